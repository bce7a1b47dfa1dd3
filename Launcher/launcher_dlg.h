#pragma once
// Skinned dialogs: every launcher window is a CBDialog with a bitmap background, texts from the
// numbered messages and a status line (a CLabel) that every part of the launcher reports to.
#include <QDialog>
#include <QBrush>
#include <QFont>
#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

class QPushButton;

// Colours are 0x00BBGGRR values.
using LauncherColour = uint32_t;
enum : LauncherColour {
    STATUS_BLACK = 0x000000,
    STATUS_RED = 0x0000FF,
    STATUS_ORANGE = 0x0080FF,
    STATUS_BLUE = 0xFF0000,
};

// Static-control styles the label paints by.
enum : unsigned {
    LABEL_LEFT = 0,
    LABEL_CENTER = 1,
    LABEL_RIGHT = 2,
    LABEL_LEFT_NOWORDWRAP = 12,
    LABEL_CENTERIMAGE = 0x200,
};

// A static text painted in a colour of its own over the button-face colour.
class CLabel : public QWidget {
public:
    explicit CLabel(QWidget* parent, unsigned style = LABEL_LEFT);
    // Stores the colour and redraws; returns the label.
    CLabel& SetTextColor(LauncherColour colour);
    void setText(const QString& text);
    // Text and colour together, as one change.
    void setTextAndColour(const QString& text, LauncherColour colour);
    QString text() const { return text_; }
    LauncherColour textColour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    unsigned style_;
    QString text_;
    LauncherColour colour_;
    QBrush defaultBrush; // the button face, remade when the system colours change
    QFont logFont;       // the control's font when the label was made
};

class CBDialog : public QDialog {
public:
    explicit CBDialog(int resource, QWidget* parent = nullptr);
    ~CBDialog() override;

    // Message numbers of the window title, the two buttons and the status line's first text.
    virtual int TitleText() const { return 0; }
    virtual int OkText() const { return 68; }
    virtual int CancelText() const { return 69; }
    virtual int HintText() const { return 70; }

    // Sets icon and texts; subclasses that override it call it first. Returns true.
    virtual bool OnInitDialog();
    // Runs the dialog modally as the current dialog; returns QDialog::Accepted or Rejected.
    int DoModal();
    // Cancels the dialog after `ms` (the QUIT timer, 0x51554954).
    void StartQuitTimer(int ms);
    // The dialog's size from its template, in dialog units.
    void SetTemplateSize(int w, int h);

    QImage background;
    int backgroundMode = 1; // 0 tile, 1 centre, 2 stretch
    CLabel* hint() const { return hint_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    int resource() const { return resource_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int resource_;
    CLabel* hint_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

constexpr uint32_t QuitTimer = 0x51554954; // "QUIT"

// Dialog units to pixels as the dialog font ("MS Shell Dlg", 8 point) measures them: x by a
// quarter of its average character width, y by an eighth of its height.
QRect launcherDialogRect(int x, int y, int w, int h);

// The account site's page in a dialog. No browser engine here: the panel shows the address as a
// link, and a click opens it in the user's browser (OpenInBrowser). Each navigation is logged.
class CExplorer2 : public QWidget {
public:
    explicit CExplorer2(QWidget* parent);
    void Navigate(const std::string& address);
    const std::string& address() const { return address_; }
    QPushButton* link() const { return link_; }

private:
    std::string address_;
    QPushButton* link_;
};

// The launcher's icon, drawn (the program has no resources).
QIcon launcherIcon();

// "<install>/data/wendrop/<name>" as a BMP; a null image when it can't be read, or when its
// header claims a side longer than SKIN_BITMAP_MAX_SIDE (a few bytes could ask for gigabytes).
constexpr int SKIN_BITMAP_MAX_SIDE = 4096;
QImage LoadSkinBitmap(const char* name);

// Shows the text in the current dialog's status line in that colour (text and colour change
// together, on the dialog's thread), then pauses the calling thread 250 ms. Nothing, and no
// pause, without a current dialog. Any thread.
void SetStatusText(const std::u16string& text, LauncherColour colour);
// Sees every status text a dialog shows (tests).
extern std::function<void(const std::u16string&, LauncherColour)> launcherStatusObserver;
// The current dialog (null when none); read and changed under the status lock.
CBDialog* launcherCurrentDialog();
// A box owned by the current dialog: caption message 0, the text, OK. Nothing without one.
void ShowLauncherMessage(const std::u16string& text);
// Runs `work` on the current dialog's thread (queued from another thread; dropped when the
// dialog is gone by then). Nothing without a current dialog. Any thread.
void OnCurrentDialog(std::function<void(CBDialog&)> work);
// Asks the current dialog to close (its QUIT timer, 100 ms).
void QuitLauncher();
