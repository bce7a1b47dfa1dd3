/*
 * Builds the settings window in code and keeps its lists in step with one shared preference store.
 * The constructor only lays out and connects the controls; OnInitDialog then loads texts and
 * preferences and fills the lists, so it has to run before the window is shown. After that a
 * choice in a list goes through its OnSelchange handler into settingsStore, and a changed language
 * refills every list. settingsOnSave runs the same handlers again and passes the store to
 * settingsWritePreferences.
 */
#include "settings_dlg.h"

#include "platform/plat_msgbox.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

// Two dialogs alive at once would share this store, and the first one destroyed would empty it for
// both.
PreferenceStore settingsStore;
// An index into settingsTexts; settingsFillLanguages keeps it within 0 to SETTINGS_LANGUAGE_COUNT
// - 1.
int settingsCurrentLanguage = 0;

namespace {

QString q(const std::u16string& s) { return QString::fromUtf16(s.data(), int(s.size())); }
// Both types hold 16-bit units, so the cast changes only the pointer type and surrogate pairs pass
// through unchanged.
std::u16string w(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }

// The template's font, "MS Shell Dlg" 8 at 96 dots per inch, on the face fontconfig gives for it.
QFont templateFont()
{
    QFont f(QStringLiteral("MS Shell Dlg"));
    f.setStyleHint(QFont::SansSerif);
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    f.setPixelSize(11);
    return f;
}

// Dialog units to pixels as Windows converts them: x by a quarter of the font's average
// character width, y by an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        QFontMetrics m(font);
        const int width = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The string has 52 letters, so width / 26 is twice the average; adding 1 before halving
        // rounds to nearest. A width of 338 gives 13, then 14 / 2 = 7.
        baseX_ = (width / 26 + 1) / 2;
        baseY_ = m.height();
    }
    int x(int du) const { return du * baseX_ / 4; }
    int y(int du) const { return du * baseY_ / 8; }
    // Width and height are converted by themselves, not from the far edge. With baseX_ 6, x 19 and
    // width 83 give 28 + 124 = 152, while x(102) is 153.
    QRect rect(int x0, int y0, int w0, int h0) const { return QRect(x(x0), y(y0), x(w0), y(h0)); }

private:
    int baseX_;
    int baseY_;
};

// "arial", 14 pixels of cell height, normal weight, Swiss family.
QFont dialogFont()
{
    QFont f(QStringLiteral("arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setWeight(QFont::Normal);
    int size = 14;
    f.setPixelSize(size);
    // setPixelSize sets the em size, not the full height, so the size shrinks until the measured
    // height fits 14. It stops at 6 even if the face is still taller.
    while (size > 6 && QFontMetrics(f).height() > 14)
        f.setPixelSize(--size);
    return f;
}

} // namespace

QIcon settingsMakeIcon()
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap image(size, size);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3a, 0x5a, 0x40));
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        // Three sliders: what a settings program is.
        p.setBrush(QColor(0xe8, 0xe0, 0xc8));
        for (int i = 0; i < 3; ++i) {
            // For size 32 the tracks lie at y 8, 16 and 24, and their knobs at x 9.6, 16 and 22.4.
            const qreal y = size * (0.25 + 0.25 * i);
            p.drawRect(QRectF(size * 0.15, y - size * 0.03, size * 0.7, size * 0.06));
            p.drawEllipse(QPointF(size * (0.3 + 0.2 * i), y), size * 0.09, size * 0.09);
        }
        // Painting ends before the icon takes the pixmap, so no painter still has it open.
        p.end();
        icon.addPixmap(image);
    }
    return icon;
}

// The controls are children of the dialog, so Qt deletes them with it. The English texts given
// here stand until applyTexts replaces them.
CsettingsDlg::CsettingsDlg(std::string dataFolder, std::string prefsFolder)
    : dataFolder_(std::move(dataFolder)), prefsFolder_(std::move(prefsFolder))
{
    setWindowTitle(QStringLiteral("settings"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Positions are measured with the template's font, not the one OnInitDialog sets later, so
    // changing dialogFont moves nothing.
    const DialogUnits du(templateFont());
    auto makeList = [&](int x, int y, int width) {
        auto* box = new QComboBox(this);
        // The height comes from the style's size hint, so the template supplies only position and
        // width.
        box->setGeometry(du.x(x), du.y(y), du.x(width), box->sizeHint().height());
        box->setFocusPolicy(Qt::StrongFocus);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return box;
    };
    auto makeLabel = [&](const char* text, int x, int y, int width, int height) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setGeometry(du.rect(x, y, width, height));
        return label;
    };
    auto makeGroup = [&](const char* text, int x, int y, int width, int height) {
        auto* box = new QGroupBox(QString::fromLatin1(text), this);
        box->setGeometry(du.rect(x, y, width, height));
        box->lower(); // behind the controls inside it
        return box;
    };
    labels_[0] = makeLabel("Language", 19, 10, 83, 10);
    language_ = makeList(19, 22, 83);
    labels_[1] = makeLabel("Connection", 114, 10, 150, 10);
    connection_ = makeList(114, 22, 150);
    groups_[0] = makeGroup("Video", 12, 42, 264, 79);
    labels_[2] = makeLabel("Video Card", 19, 53, 245, 10);
    video_ = makeList(19, 65, 245);
    labels_[3] = makeLabel("Resolution", 19, 84, 245, 10);
    resolution_ = makeList(19, 96, 245);
    groups_[1] = makeGroup("Sound", 12, 126, 264, 46);
    labels_[4] = makeLabel("Sound Card", 17, 137, 247, 10);
    sound_ = makeList(17, 149, 247);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setGeometry(du.rect(18, 180, 60, 16));
    save_->setDefault(true);
    save_->setAutoDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(du.rect(204, 180, 62, 16));
    // With autoDefault off, Cancel doesn't become the default button when it gets the focus; Save
    // stays the default.
    cancel_->setAutoDefault(false);
    setFixedSize(du.x(285), du.y(206));
    // Tab order follows the template.
    setTabOrder(language_, connection_);
    setTabOrder(connection_, video_);
    setTabOrder(video_, resolution_);
    setTabOrder(resolution_, sound_);
    setTabOrder(sound_, save_);
    setTabOrder(save_, cancel_);

    // Only a user's choice runs a handler; the fills select without notifying, as the lists do.
    connect(language_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnSelchangeLanguage(); });
    connect(video_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnSelchangeVideoCard(); });
    connect(resolution_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnSelchangeResolution(); });
    connect(connection_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnSelchangeConnection(); });
    connect(sound_, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnSelchangeSoundCard(); });
    connect(save_, &QPushButton::clicked, this, [this] { settingsOnSave(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The store's libxml2 trees are freed here, not left to its own destructor at program exit.
CsettingsDlg::~CsettingsDlg() { settingsStore.clear(); }

void CsettingsDlg::OnInitDialog()
{
    const QIcon icon = settingsMakeIcon();
    setWindowIcon(icon);
    font_ = dialogFont();
    setFont(font_);
    for (QWidget* child : findChildren<QWidget*>())
        child->setFont(font_);
    // Texts come first: the default preferences take their video and sound names from the language
    // 0 table.
    settingsLoadLanguages(dataFolder_);
    settingsLoadPreferences(settingsStore, prefsFolder_);
    settingsFillLanguages();
    setWindowTitle(q(settingsLookupText(settingsCurrentLanguage, "settings.text.title")));
}

void CsettingsDlg::settingsFillLanguages()
{
    settingsBuildVideoTable(videoDevices_);
    // A stored language outside the range, such as -1, counts as 0. Without an entry the current
    // language stays as it is.
    if (settingsStore.find("app.language")) {
        const int32_t stored = settingsStore.number("app.language", 0);
        settingsCurrentLanguage = stored >= 0 && stored < SETTINGS_LANGUAGE_COUNT ? int(stored) : 0;
    }
    settingsFillLanguageList(language_, settingsCurrentLanguage);
    settingsFillVideoCards(video_, videoDevices_, settingsStore);
    // The resolution fill is given the video list, so that list must be filled and selected before
    // it.
    settingsFillResolutions(resolution_, video_, settingsStore);
    settingsFillSoundCards(sound_, settingsStore);
    settingsFillConnections(connection_, settingsCurrentLanguage, settingsStore);
    applyTexts();
}

// A text missing from the current language shows as "#######". The names in kLabels must keep the
// order of labels_, which the constructor sets.
void CsettingsDlg::applyTexts()
{
    const int l = settingsCurrentLanguage;
    setWindowTitle(q(settingsLookupText(l, "settings.text.title")));
    save_->setText(q(settingsLookupText(l, "settings.button.save")));
    cancel_->setText(q(settingsLookupText(l, "settings.button.cancel")));
    static const char* const kLabels[5] = {"settings.text.language", "settings.text.connection", "settings.text.videocard",
                                           "settings.text.resolution", "settings.text.soundcard"};
    for (int i = 0; i < 5; ++i)
        labels_[i]->setText(q(settingsLookupText(l, kLabels[i])));
    groups_[0]->setTitle(q(settingsLookupText(l, "settings.text.video")));
    groups_[1]->setTitle(q(settingsLookupText(l, "settings.text.sound")));
}

void CsettingsDlg::OnSelchangeLanguage()
{
    const int chosen = language_->currentIndex();
    // Stored before the refill, because settingsFillLanguages takes the new language from the
    // store; the other way round the old one would come back.
    settingsStore.setLong("app.language", chosen);
    if (chosen != settingsCurrentLanguage)
        settingsFillLanguages();
}

void CsettingsDlg::OnSelchangeVideoCard()
{
    if (video_->currentIndex() < 0)
        return;
    // The item's data is stored, not the text it shows. The resolutions are refilled afterwards,
    // since that call works from the selected card and the store.
    settingsStore.setString("app.video", w(video_->currentData().toString()));
    settingsFillResolutions(resolution_, video_, settingsStore);
}

void CsettingsDlg::OnSelchangeResolution()
{
    if (resolution_->currentIndex() >= 0)
        settingsStore.setString("app.resolution", w(resolution_->currentText()));
}

void CsettingsDlg::OnSelchangeConnection()
{
    // Unlike the other lists, no selection is stored too: as -1.
    settingsStore.setLong("app.usenetworkroute", connection_->currentIndex());
}

void CsettingsDlg::OnSelchangeSoundCard()
{
    if (sound_->currentIndex() >= 0)
        settingsStore.setString("app.sound", settingsSoundChoiceText(sound_));
}

// Running the handlers also stores selections the user never touched. The language goes first
// because it may refill all lists, and the video card goes before the resolution because it
// refills that list; the user's earlier resolution is already in the store for that refill.
void CsettingsDlg::settingsOnSave()
{
    OnSelchangeLanguage();
    OnSelchangeVideoCard();
    OnSelchangeResolution();
    OnSelchangeConnection();
    OnSelchangeSoundCard();
    std::string error;
    if (!settingsWritePreferences(settingsStore, prefsFolder_, &error)) {
        const std::string text = "The settings could not be saved: " + error + ".";
        platMessageBox(windowTitle().toUtf8().constData(), text.c_str(), PLAT_MB_OK | PLAT_MB_ICONERROR);
        // The store keeps the choices, so Save can be tried again.
        return;
    }
    accept();
}
