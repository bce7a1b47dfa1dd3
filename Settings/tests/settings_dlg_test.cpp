// The dialog on the display layer's test back end and a fake list of sound outputs.
// test-libs: Qt5::Test
#include "settings_dlg.h"
#include "settings_fixture.h"

#include "platform/plat_audio.h"
#include "platform/plat_display.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace fs = std::filesystem;

namespace {

// One display card of the fake platform. The order of modes matters: the back end hands them out
// by index and reports the first as the card's current mode.
struct FakeDevice {
    PlatDisplayDevice device;
    std::vector<PlatDisplayMode> modes;
};
// The lambdas in kFakeDisplays capture nothing, so the cards they report live here. SetUp replaces
// the whole list, which ends any pointer findDevice returned before.
std::vector<FakeDevice> g_devices;
size_t g_soundCount = 3;

// Null for a name no card has; the callers turn that into false.
FakeDevice* findDevice(const char* name)
{
    for (auto& d : g_devices)
        if (strcmp(d.device.name, name) == 0)
            return &d;
    return nullptr;
}

// Answers the display layer from g_devices alone. Both enumerations end by returning false at the
// first index past the end. Every mode change fails and the monitor query gives -1, so a test
// can't disturb the real screen.
const PlatDisplayBackend kFakeDisplays = {
    [](int index, PlatDisplayDevice* out) {
        if (index < 0 || size_t(index) >= g_devices.size())
            return false;
        *out = g_devices[size_t(index)].device;
        return true;
    },
    [](const char* name, PlatDisplayMode* out) {
        FakeDevice* d = findDevice(name);
        // A card without modes, such as "Mirror", also has no current mode; without this check
        // modes[0] would read an empty vector.
        if (!d || d->modes.empty())
            return false;
        *out = d->modes[0];
        return true;
    },
    [](const char*, const PlatDisplayMode*) { return int(PLAT_DISP_CHANGE_FAILED); },
    [](PlatMonitorInfo*, int) { return -1; },
    [](const char* name, int index, PlatDisplayMode* out) {
        FakeDevice* d = findDevice(name);
        // The negative test comes first because the cast to size_t would turn -1 into a huge
        // index.
        if (!d || index < 0 || size_t(index) >= d->modes.size())
            return false;
        *out = d->modes[size_t(index)];
        return true;
    },
};

// Builds the card numbered n: 3 gives the name \\.\DISPLAY3, and only number 1 is marked primary.
FakeDevice device(int n, const char* description, std::vector<PlatDisplayMode> modes)
{
    FakeDevice d{};
    snprintf(d.device.name, sizeof d.device.name, "\\\\.\\DISPLAY%d", n);
    snprintf(d.device.description, sizeof d.device.description, "%s", description);
    d.device.primary = n == 1;
    d.modes = std::move(modes);
    return d;
}

// A distinct identifier for each output number, in upper-case hexadecimal: 1 gives a first group
// of 00000001, 63 gives 0000003F.
std::string guidOf(size_t i)
{
    char buf[40];
    snprintf(buf, sizeof buf, "{0000%04X-1111-2222-3333-444455556666}", unsigned(i));
    return buf;
}

// The primary driver first, then outputs with identifiers.
void fakeSound(SettingsSoundReport report, void* context)
{
    for (size_t i = 0; i < g_soundCount; ++i) {
        SoundDeviceEntry e;
        e.hasIdentifier = i > 0;
        e.identifier = i > 0 ? guidOf(i) : std::string();
        // Letters start at B, since i is at least 1 here, and repeat after 26 outputs: 1 and 27
        // are both "Output B". Only the identifier tells such outputs apart.
        e.description = i == 0 ? u"Primary Sound Driver" : u"Output " + std::u16string(1, char16_t(u'A' + i % 26));
        // The receiver ends the enumeration early by returning false.
        if (!report(e, context))
            return;
    }
}

// Creates the single QApplication on the first call and returns the same one afterwards, since Qt
// allows just one at a time. It is never deleted. The argument count and array are static because
// Qt keeps referring to them for the application's whole life.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "settings_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        // Must be set before the constructor runs, which is when Qt picks its platform plugin;
        // offscreen lets the tests run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

std::string s(const QString& t) { return t.toStdString(); }

// Opens the dialog on fake cards and sounds inside the folder tree of the base fixture. Cards,
// sound count, current language and store are globals, so SetUp sets the first three anew and the
// dialog's end empties the store.
class SettingsDialog : public SettingsFolders {
protected:
    void SetUp() override
    {
        // Has to come first: it creates root, which the generator call below writes into, and
        // clears the language tables.
        SettingsFolders::SetUp();
        app();
        ASSERT_TRUE(generate("loc " + root + "/data"));
        // Card One repeats a size and depth with different last numbers and adds a small and a
        // 16-bit mode, to exercise filtering. Mirror has no modes, so the listed cards are
        // numbered 1 and 3.
        g_devices = {
            device(1, "Card One", {{1024, 768, 32, 60}, {1024, 768, 32, 75}, {640, 480, 32, 60}, {1280, 1024, 16, 60},
                                   {1280, 1024, 32, 60}, {1024, 768, 32, 85}}),
            device(2, "Mirror", {}),
            device(3, "Card Three", {{1920, 1080, 32, 60}, {800, 600, 32, 60}}),
        };
        platDisplaySetBackend(&kFakeDisplays);
        g_soundCount = 3;
        settingsSetSoundEnumerator(fakeSound);
        settingsCurrentLanguage = 0;
    }
    void TearDown() override
    {
        // The dialog goes first, while the fakes and folders it was opened on still exist; the
        // base call goes last because it deletes the folders.
        dialog.reset();
        platDisplaySetBackend(nullptr);
        settingsSetSoundEnumerator(nullptr);
        SettingsFolders::TearDown();
    }
    // Constructs, initialises and shows the dialog in that order. A test that opens several must
    // reset the member in between: make_unique builds the new dialog before the assignment
    // destroys the old one, whose end empties the shared store.
    CsettingsDlg& open()
    {
        dialog = std::make_unique<CsettingsDlg>(root + "/data", prefs);
        dialog->OnInitDialog();
        dialog->show();
        return *dialog;
    }
    // A user's choice in a list: select, then the list's handler.
    static void choose(QComboBox* list, int index)
    {
        // setCurrentIndex alone never emits activated, which Qt reserves for the user's own
        // choice, so the signal is emitted by hand.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    void writeDocument(const std::string& values)
    {
        // SetUp only names the preferences folder, so it may not exist yet. The stream is a
        // temporary, closed at the end of its statement, so the document is complete before a
        // dialog reads it.
        fs::create_directories(prefs);
        std::ofstream(prefs + "/zararu.xml") << "<?xml version=\"1.0\"?>\n<message what=\"0\">\n" << values << "</message>\n";
    }
    std::unique_ptr<CsettingsDlg> dialog;
};

} // namespace

// Makes each choice at a row other than the first, then changes the language last, so a
// relabelling that refilled a list and lost its selection would show.
TEST_F(SettingsDialog, LanguageChangeRelabelsEverythingAndKeepsTheChoices)
{
    CsettingsDlg& d = open();
    EXPECT_EQ(s(d.windowTitle()), "Game Settings");
    // The card is chosen before the resolution because the resolution list belongs to the card:
    // row 1 is Card Three, whose row 1 is 800x600x32.
    choose(d.videoList(), 1);
    choose(d.resolutionList(), 1);
    choose(d.connectionList(), 2);
    choose(d.soundList(), 1);
    choose(d.languageList(), 3); // German
    EXPECT_EQ(s(d.windowTitle()), "Einstellungen");
    EXPECT_EQ(s(d.cancelButton()->text()), "Abbrechen");
    const char* labels[] = {"Sprache", "Verbindung", "Grafikkarte", "Aufl\xc3\xb6sung", "Soundkarte"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s(d.label(i)->text()), labels[i]);
    EXPECT_EQ(s(d.group(0)->title()), "Grafik");
    EXPECT_EQ(s(d.group(1)->title()), "Ton");
    // Language names aren't translated: row 0 stays "English" in the German dialog.
    EXPECT_EQ(s(d.languageList()->itemText(0)), "English");
    EXPECT_EQ(d.languageList()->currentIndex(), 3);
    EXPECT_EQ(s(d.videoList()->currentText()), "Display 3 - Card Three");
    EXPECT_EQ(s(d.resolutionList()->currentText()), "800x600x32");
    EXPECT_EQ(d.connectionList()->currentIndex(), 2);
    EXPECT_EQ(s(d.connectionList()->currentText()), "Sekund\xc3\xa4re Route");
    EXPECT_EQ(d.soundList()->currentIndex(), 1);
    // German lacks the Save text: it shows the mark and still saves.
    EXPECT_EQ(s(d.saveButton()->text()), "#######");
    QTest::mouseClick(d.saveButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The single quotes keep the shell from eating the backslashes in the display name.
    ASSERT_TRUE(generate("compare " + prefs + "/zararu.xml " + prefs +
                         "/zararu.xml app.language=3 app.usenetworkroute=2 'app.video=\\\\.\\DISPLAY3' "
                         "app.resolution=800x600x32 app.sound=" + guidOf(1)));
}

TEST_F(SettingsDialog, VideoCardsSkipDevicesWithoutModesAndKeepTheirNumbers)
{
    CsettingsDlg& d = open();
    // The dialog keeps all three devices though it lists two, so a list row isn't an index into
    // videoDevices: row 1 stands for the device at index 2.
    ASSERT_EQ(d.videoDevices().size(), 3u);
    ASSERT_EQ(d.videoList()->count(), 2);
    EXPECT_EQ(s(d.videoList()->itemText(0)), "Display 1 - Card One");
    EXPECT_EQ(s(d.videoList()->itemText(1)), "Display 3 - Card Three");
    // The default video text names no device: the first entry.
    EXPECT_EQ(d.videoList()->currentIndex(), 0);
    // One entry per size and depth, in the platform's order; small and 16-bit modes left out.
    ASSERT_EQ(d.resolutionList()->count(), 2);
    // Card One's six modes give two rows: the three 1024x768x32 modes merge, and 640x480 and the
    // 16-bit 1280x1024 drop out.
    EXPECT_EQ(s(d.resolutionList()->itemText(0)), "1024x768x32");
    EXPECT_EQ(s(d.resolutionList()->itemText(1)), "1280x1024x32");
    // The second card lists its own modes, and the store names that card.
    choose(d.videoList(), 1);
    ASSERT_EQ(d.resolutionList()->count(), 2);
    EXPECT_EQ(s(d.resolutionList()->itemText(0)), "1920x1080x32");
    // The store follows the choice at once, before any save.
    EXPECT_EQ(settingsWideToUtf8(settingsStore.textOf("app.video")), "\\\\.\\DISPLAY3");
}

// Each row gives a document and the list rows it must select. The numbers are positions in the
// lists, so video 1 means display 3, and -1 means nothing is selected.
TEST_F(SettingsDialog, StoredChoicesAreSelectedAndUnknownOnesFallBack)
{
    struct Row {
        const char* document;
        int language, video, resolution, connection, sound;
    };
    const Row rows[] = {
        // Stored resolution the card lacks: the first; empty sound: the last row with an identifier.
        {"<value name=\"app.video\" type=\"string\" value=\"\\\\.\\DISPLAY3\"/>"
         "<value name=\"app.resolution\" type=\"string\" value=\"1024x768x32\"/>"
         "<value name=\"app.sound\" type=\"string\" value=\"\"/>",
         0, 1, 0, 0, 2},
        // "Primary" matches no identifier: row 0. Language 9 shows English; route 7 no route.
        {"<value name=\"app.language\" type=\"long\" value=\"9\"/>"
         "<value name=\"app.usenetworkroute\" type=\"long\" value=\"7\"/>"
         "<value name=\"app.sound\" type=\"string\" value=\"Primary\"/>",
         0, 0, 0, -1, 0},
        // Case ignored, over the stored text's length.
        {"<value name=\"app.sound\" type=\"string\" value=\"{00000001-1111\"/>"
         "<value name=\"app.resolution\" type=\"string\" value=\"1280x1024x32\"/>"
         "<value name=\"app.language\" type=\"long\" value=\"6\"/>",
         6, 0, 1, 0, 1},
    };
    for (const Row& r : rows) {
        writeDocument(r.document);
        CsettingsDlg& d = open();
        EXPECT_EQ(d.languageList()->currentIndex(), r.language) << r.document;
        EXPECT_EQ(d.videoList()->currentIndex(), r.video) << r.document;
        EXPECT_EQ(d.resolutionList()->currentIndex(), r.resolution) << r.document;
        EXPECT_EQ(d.connectionList()->currentIndex(), r.connection) << r.document;
        EXPECT_EQ(d.soundList()->currentIndex(), r.sound) << r.document;
        // Ends the dialog before the store is checked and before the next document is opened.
        dialog.reset();
        EXPECT_TRUE(settingsStore.entries().empty()); // the dialog's end empties the store
    }
}

TEST_F(SettingsDialog, OutOfRangeValuesSaveAsTheDialogShowsThem)
{
    writeDocument("<value name=\"app.language\" type=\"long\" value=\"9\"/>"
                  "<value name=\"app.usenetworkroute\" type=\"long\" value=\"7\"/>");
    CsettingsDlg& d = open();
    EXPECT_EQ(s(d.windowTitle()), "Game Settings");
    QTest::keyClick(&d, Qt::Key_Return); // Enter saves
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // A fresh store without defaults, so whatever it holds came from the saved file.
    PreferenceStore saved;
    ASSERT_TRUE(settingsLoadDocument(saved, prefs + "/zararu.xml"));
    // The fallback passed to number differs from the expected value here and on the next line, so
    // a missing entry fails the test instead of passing by accident.
    EXPECT_EQ(saved.number("app.language", -1), 0);
    EXPECT_EQ(saved.number("app.usenetworkroute", 7), -1); // no selection is written as -1
    EXPECT_EQ(settingsWideToUtf8(saved.textOf("app.video")), "\\\\.\\DISPLAY1");
    EXPECT_EQ(settingsWideToUtf8(saved.textOf("app.resolution")), "1024x768x32");
    EXPECT_EQ(settingsWideToUtf8(saved.textOf("app.sound")), "Primary");
}

TEST_F(SettingsDialog, SaveAfterStartUpWritesTheLoadedValuesBack)
{
    ASSERT_TRUE(generate("document " + prefs + "/zararu.xml full"));
    const std::string before = slurp(prefs + "/zararu.xml");
    // The save replaces the original, so a copy outside the preferences folder is kept for the
    // comparison.
    std::ofstream(root + "/before.xml") << before;
    CsettingsDlg& d = open();
    EXPECT_EQ(d.languageList()->currentIndex(), 1);
    // The stored second display has no modes and isn't listed: the first card stands in.
    EXPECT_EQ(s(d.videoList()->currentText()), "Display 1 - Card One");
    d.settingsOnSave();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(generate("compare " + root + "/before.xml " + prefs +
                         "/zararu.xml app.language=1 app.usenetworkroute=2 'app.video=\\\\.\\DISPLAY1' "
                         "app.resolution=1024x768x32 app.sound=Primary"));
}

// Leaves by button, Escape and window close in turn. Each must reject, keep the file byte for byte
// and leave no backup, which a completed write would have made.
TEST_F(SettingsDialog, CancelAfterChangingEveryListLeavesTheDocument)
{
    ASSERT_TRUE(generate("document " + prefs + "/zararu.xml full"));
    const std::string before = slurp(prefs + "/zararu.xml");
    for (int way = 0; way < 3; ++way) {
        CsettingsDlg& d = open();
        choose(d.languageList(), 4);
        choose(d.videoList(), 0);
        choose(d.resolutionList(), 1);
        choose(d.connectionList(), 0);
        choose(d.soundList(), 2);
        if (way == 0)
            QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            d.close();
        EXPECT_EQ(d.result(), QDialog::Rejected) << way;
        EXPECT_EQ(slurp(prefs + "/zararu.xml"), before) << way;
        EXPECT_FALSE(fs::exists(prefs + "/zararu.xml.bak")) << way;
        dialog.reset();
    }
}

TEST_F(SettingsDialog, FailedWriteIsShownAndTheDialogStaysOpen)
{
    // A folder takes the document's place. A file can't be renamed over a folder, so the write
    // fails even for a user whom file permissions wouldn't stop.
    fs::create_directories(prefs + "/zararu.xml");
    CsettingsDlg& d = open();
    // The error text is read from standard error, so capturing has to start before the save.
    testing::internal::CaptureStderr();
    d.settingsOnSave();
    const std::string box = testing::internal::GetCapturedStderr();
    EXPECT_NE(box.find("The settings could not be saved"), std::string::npos) << box;
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(fs::is_directory(prefs + "/zararu.xml"));
}

TEST_F(SettingsDialog, SoundListHoldsAtMost64Devices)
{
    g_soundCount = 70;
    settingsSetSoundEnumerator(fakeSound);
    CsettingsDlg& d = open();
    // Of 70 outputs offered, 64 stay, the primary row included, so the last row is 63 and holds
    // guidOf(63).
    EXPECT_EQ(d.soundList()->count(), 64);
    EXPECT_EQ(settingsSoundDevices.size(), 64u);
    choose(d.soundList(), 63);
    EXPECT_EQ(settingsWideToUtf8(settingsStore.textOf("app.sound")), guidOf(63));
    // Row 0 has no identifier and is stored as the word "Primary".
    choose(d.soundList(), 0);
    EXPECT_EQ(settingsWideToUtf8(settingsStore.textOf("app.sound")), "Primary");
}

// Checks relations between controls instead of pixel positions, which vary with the font.
TEST_F(SettingsDialog, ControlsSitAtTheirDialogUnitPlaces)
{
    CsettingsDlg& d = open();
    // Save on the left, Cancel on the right, both on one row below the sound group.
    EXPECT_LT(d.saveButton()->x(), d.cancelButton()->x());
    EXPECT_EQ(d.saveButton()->y(), d.cancelButton()->y());
    EXPECT_GT(d.saveButton()->y(), d.group(1)->geometry().bottom());
    // Geometry is relative to a widget's parent, so these two checks mean something only while the
    // lists and group boxes share one.
    EXPECT_TRUE(d.group(0)->geometry().contains(d.resolutionList()->geometry().topLeft()));
    EXPECT_TRUE(d.group(1)->geometry().contains(d.soundList()->geometry().topLeft()));
    EXPECT_LE(d.cancelButton()->geometry().right(), d.width());
    EXPECT_GT(d.width(), d.height());
    EXPECT_FALSE(d.windowIcon().isNull());
}

TEST_F(SettingsDialog, ClientsSoundOutputsAreListedUnderTheTextsTheClientMatches)
{
    // SDL's dummy driver, from the test environment: the primary row, then the client's outputs.
    settingsSetSoundEnumerator(nullptr);
    CsettingsDlg& d = open();
    // Requires one output beside the primary row, so the loop below can't pass by running zero
    // times.
    ASSERT_GE(settingsSoundDevices.size(), 2u);
    EXPECT_FALSE(settingsSoundDevices[0].hasIdentifier);
    EXPECT_EQ(d.soundList()->itemText(0).toStdString(), "Primary Sound Driver");
    for (size_t i = 1; i < settingsSoundDevices.size(); ++i) {
        const SoundDeviceEntry& e = settingsSoundDevices[i];
        ASSERT_TRUE(e.hasIdentifier);
        EXPECT_FALSE(e.description.empty());
        // The identifier has to follow from the description alone, through the same function.
        EXPECT_EQ(e.identifier, platAudioDeviceIdText(settingsWideToUtf8(e.description)));
    }
}

TEST_F(SettingsDialog, DialogHasTheSizeItsTemplateGivesForASmallSansFont)
{
    CsettingsDlg& d = open();
    // 285 by 206 dialog units; a template font of 6 to 8 pixels across and 13 to 15 high.
    EXPECT_GE(d.width(), 285 * 6 / 4);
    EXPECT_LE(d.width(), 285 * 8 / 4);
    EXPECT_GE(d.height(), 206 * 13 / 8);
    EXPECT_LE(d.height(), 206 * 15 / 8);
    // Positions scale with the actual size: at a height of 334, Save belongs at 334 * 180 / 206 =
    // 291. The 2 pixels absorb rounding.
    EXPECT_NEAR(d.saveButton()->y(), d.height() * 180 / 206, 2);
    EXPECT_NEAR(d.cancelButton()->x(), d.width() * 204 / 285, 2);
}
