/*
 * Implements the launcher's windows and the calls through which other threads reach them. DoModal
 * publishes a dialog as the current one while its event loop runs; status texts, queued work and
 * quit requests look it up under one lock and are carried out on the dialog's own thread. The lock
 * is held while work is handed over, so the dialog can't be destroyed in between, and it isn't
 * recursive, so code running under it must not call back into functions that take it. Labels, skin
 * bitmaps and the link panel supply what the dialogs show.
 */
#include "launcher_dlg.h"

#include "launcher.h"
#include "launcher_msg.h"
#include "patch_download.h"

#include "core/appdirs.h"
#include "nurl/dms.h"
#include "platform/plat_msgbox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex g_statusLock;
CBDialog* g_current = nullptr; // guarded by g_statusLock

// Red is the lowest byte: STATUS_ORANGE, 0x0080FF, gives red 255, green 128, blue 0.
QColor qColour(LauncherColour c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QString qText(const std::u16string& s) { return QString::fromUtf16(s.data(), int(s.size())); }

std::string utf8(const std::u16string& s) { return qText(s).toStdString(); }

// Runs `work` on the dialog's thread: now when that is this thread, else queued (dropped if the
// dialog is gone by then).
template <typename F> void onDialogThread(CBDialog* dialog, F work)
{
    // A queued call runs after the caller has returned, so `work` must capture by value whatever
    // it needs.
    if (QThread::currentThread() == dialog->thread())
        work();
    else
        QMetaObject::invokeMethod(dialog, work, Qt::QueuedConnection);
}

} // namespace

// ---- CLabel ----

CLabel::CLabel(QWidget* parent, unsigned style)
    : QWidget(parent), style_(style), defaultBrush(palette().color(QPalette::Button)), logFont(font())
{
    const QColor c = palette().color(QPalette::WindowText);
    colour_ = LauncherColour(c.red() | (c.green() << 8) | (c.blue() << 16));
}

CLabel& CLabel::SetTextColor(LauncherColour colour)
{
    colour_ = colour;
    update();
    return *this;
}

void CLabel::setText(const QString& text)
{
    text_ = text;
    update();
}

void CLabel::setTextAndColour(const QString& text, LauncherColour colour)
{
    text_ = text;
    colour_ = colour;
    update();
}

void CLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), defaultBrush);
    p.setPen(qColour(colour_));
    p.setFont(logFont);
    int flags;
    // Tested before the alignment bits, so the status line's LABEL_CENTER | LABEL_CENTERIMAGE
    // (0x201) is painted here and never reaches the switch.
    if (style_ & LABEL_CENTERIMAGE) {
        // One line, centred both ways, unless the text breaks its own lines.
        flags = text_.contains(QStringLiteral("\r\n")) ? Qt::AlignHCenter | Qt::AlignTop
                                                       : Qt::AlignCenter | Qt::TextSingleLine;
    } else {
        switch (style_ & 0x1F) {
        case LABEL_CENTER: flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap; break;
        case LABEL_RIGHT: flags = Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap; break;
        case LABEL_LEFT_NOWORDWRAP: flags = Qt::AlignLeft | Qt::AlignTop; break;
        default: flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap; break;
        }
    }
    if (text_.contains(u'\t'))
        flags |= Qt::TextExpandTabs;
    // Converted on a copy, so text() still returns the line breaks as they were set.
    QString shown = text_;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p.drawText(rect(), flags, shown);
}

void CLabel::changeEvent(QEvent* event)
{
    // The button face follows the system colours.
    if (event->type() == QEvent::PaletteChange) {
        defaultBrush = QBrush(palette().color(QPalette::Button));
        update();
    }
    QWidget::changeEvent(event);
}

// ---- CBDialog ----

QRect launcherDialogRect(int x, int y, int w, int h)
{
    // "MS Shell Dlg" 8 point at 96 dots per inch, on the face fontconfig gives for it.
    static const auto base = [] {
        QFont font(QStringLiteral("MS Shell Dlg"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(11);
        const QFontMetrics m(font);
        // The 52 letters' width divided by 26 is twice the average; adding 1 and halving rounds
        // it. A total of 312 gives 12, then 13 / 2 = 6.
        const int width = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        return QSize((width / 26 + 1) / 2, m.height());
    }();
    // Multiplying before dividing keeps the fractions: with a 6 by 13 base, 100 by 80 units become
    // 150 by 130 pixels, and a width of 3 gives 4, not 0.
    return QRect(x * base.width() / 4, y * base.height() / 8, w * base.width() / 4, h * base.height() / 8);
}

QIcon launcherIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 70, 40));
    p.setPen(QPen(QColor(200, 180, 90), 2));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(QPen(QColor(230, 220, 160), 3));
    p.drawLine(8, 9, 12, 23);
    p.drawLine(12, 23, 16, 13);
    p.drawLine(16, 13, 20, 23);
    p.drawLine(20, 23, 24, 9);
    // Painting ends before the image is converted, so no painter is still active on it.
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

CBDialog::CBDialog(int resource, QWidget* parent)
    : QDialog(parent), resource_(resource), hint_(new CLabel(this, LABEL_CENTER | LABEL_CENTERIMAGE)),
      ok_(new QPushButton(this)), cancel_(new QPushButton(this))
{
    setWindowIcon(launcherIcon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(480, 320);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The status line across the bottom, the buttons above its right end.
    hint_->setGeometry(8, height() - 30, width() - 16, 22);
    // Measured from the size set above, so resize must come first: at 480 by 320 the buttons start
    // at x 392 and 304, both at y 258.
    cancel_->setGeometry(width() - 88, height() - 62, 80, 26);
    ok_->setGeometry(width() - 176, height() - 62, 80, 26);
}

CBDialog::~CBDialog()
{
    // Waits for a thread that is just handing work to this dialog, then withdraws the pointer so
    // that no later call finds it.
    std::lock_guard<std::mutex> lock(g_statusLock);
    if (g_current == this)
        g_current = nullptr;
}

// The message numbers come from virtual functions, so the texts can't be set in the constructor,
// where a subclass's overrides aren't in effect yet.
bool CBDialog::OnInitDialog()
{
    setWindowIcon(launcherIcon());
    setWindowTitle(qText(GetLocalizedMessage(TitleText())));
    ok_->setText(qText(GetLocalizedMessage(OkText())));
    cancel_->setText(qText(GetLocalizedMessage(CancelText())));
    hint_->setText(qText(GetLocalizedMessage(HintText())));
    return true;
}

int CBDialog::DoModal()
{
    OnInitDialog();
    {
        std::lock_guard<std::mutex> lock(g_statusLock);
        g_current = this;
    }
    // Runs without the lock; holding it here would block every status text until the dialog
    // closed.
    const int result = exec();
    std::lock_guard<std::mutex> lock(g_statusLock);
    // Clears only its own entry, so another dialog that has become current meanwhile stays so.
    if (g_current == this)
        g_current = nullptr;
    return result;
}

void CBDialog::StartQuitTimer(int ms) { QTimer::singleShot(ms, this, &QDialog::reject); }

void CBDialog::SetTemplateSize(int w, int h) { setFixedSize(launcherDialogRect(0, 0, w, h).size()); }

void CBDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    // Also protects the tiling loops, which would never advance with a zero width or height.
    if (background.isNull())
        return;
    const int W = width(), H = height(), w = background.width(), h = background.height();
    switch (backgroundMode) {
    case 0:
        for (int y = 0; y < H; y += h)
            for (int x = 0; x < W; x += w)
                p.drawImage(x, y, background);
        break;
    case 2: p.drawImage(rect(), background); break;
    // A smaller bitmap is centred: 300 pixels in a 480 wide window start at 90. A larger one
    // starts at 0 and loses its right or bottom part.
    default: p.drawImage(w < W ? (W - w) / 2 : 0, h < H ? (H - h) / 2 : 0, background); break;
    }
}

// ---- CExplorer2 ----

CExplorer2::CExplorer2(QWidget* parent) : QWidget(parent), link_(new QPushButton(this))
{
    link_->setFlat(true);
    link_->setCursor(Qt::PointingHandCursor);
    QFont font = link_->font();
    font.setUnderline(true);
    link_->setFont(font);
    link_->setStyleSheet(QStringLiteral("color: #1a4fd0; text-align: left; border: none;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(link_, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    // Reads the address at the time of the click, so the link follows the latest Navigate; before
    // the first one it does nothing.
    connect(link_, &QPushButton::clicked, this, [this] {
        if (!address_.empty())
            OpenInBrowser(address_.c_str());
    });
}

void CExplorer2::Navigate(const std::string& address)
{
    address_ = address;
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Navigate %s", address.c_str());
    link_->setText(QString::fromStdString(address));
}

// ---- services ----

QImage LoadSkinBitmap(const char* name)
{
    if (!name)
        return QImage();
    const std::string path = appDataDir + "/wendrop/" + name;
    QImageReader reader(QString::fromStdString(path), "BMP");
    // The header's own numbers: a negative height is a bitmap stored top-down.
    const QSize claimed = reader.size();
    // Sides are widened to 64 bits because negating the lowest 32-bit value, -2147483648, would
    // overflow an int. An unreadable header gives -1 by -1, which passes here and fails in the
    // read below.
    const auto tooLong = [](int64_t side) { return side > SKIN_BITMAP_MAX_SIDE || -side > SKIN_BITMAP_MAX_SIDE; };
    if (tooLong(claimed.width()) || tooLong(claimed.height())) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "skin bitmap %s refused: %d x %d is larger than %d x %d", path.c_str(),
               claimed.width(), claimed.height(), SKIN_BITMAP_MAX_SIDE, SKIN_BITMAP_MAX_SIDE);
        return QImage();
    }
    QImage image;
    if (!reader.read(&image) || tooLong(image.width()) || tooLong(image.height()))
        return QImage();
    return image;
}

CBDialog* launcherCurrentDialog()
{
    // The lock covers only the read. The dialog may end right after, so another thread can rely on
    // the result only as a null test and uses OnCurrentDialog to act on it.
    std::lock_guard<std::mutex> lock(g_statusLock);
    return g_current;
}

std::function<void(const std::u16string&, LauncherColour)> launcherStatusObserver;

void SetStatusText(const std::u16string& text, LauncherColour colour)
{
    {
        std::lock_guard<std::mutex> lock(g_statusLock);
        if (!g_current)
            return;
        // Called with the status lock held, on the reporting thread: an observer that calls
        // SetStatusText or launcherCurrentDialog would deadlock.
        if (launcherStatusObserver)
            launcherStatusObserver(text, colour);
        CLabel* hint = g_current->hint();
        const QString shown = qText(text);
        onDialogThread(g_current, [hint, shown, colour] {
            // Visibility is checked when the work runs, on the dialog's thread, not when the text
            // was reported.
            if (hint->isVisible())
                hint->setTextAndColour(shown, colour);
        });
    }
    // Outside the block, so the lock is free during the pause and other threads can still report.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

void ShowLauncherMessage(const std::u16string& text)
{
    if (!launcherCurrentDialog())
        return;
    platMessageBox(launcherMessageUtf8(0).c_str(), utf8(text).c_str(), PLAT_MB_OK);
}

void OnCurrentDialog(std::function<void(CBDialog&)> work)
{
    // On the dialog's own thread `work` runs at once, with the lock held, so it must not call
    // SetStatusText, ShowLauncherMessage or QuitLauncher.
    std::lock_guard<std::mutex> lock(g_statusLock);
    if (CBDialog* d = g_current)
        onDialogThread(d, [d, work] { work(*d); });
}

void QuitLauncher()
{
    // Done before the lock is taken, since SetStatusText takes it too. An empty message 2 skips
    // both the text and its pause.
    if (downloadActive) {
        const std::u16string cancelled = GetLocalizedMessage(2);
        if (!cancelled.empty())
            SetStatusText(cancelled, STATUS_BLACK);
        CloseDownload();
    }
    std::lock_guard<std::mutex> lock(g_statusLock);
    // The timer ends in reject, so DoModal returns Rejected. It is started on the dialog's thread,
    // whose event loop fires it.
    if (CBDialog* d = g_current)
        onDialogThread(d, [d] { d->StartQuitTimer(100); });
}
