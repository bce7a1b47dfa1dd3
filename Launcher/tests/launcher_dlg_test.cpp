// The skinned dialogs and their status line, shown on the X server when there is one (the tests
// run under Xvfb) and read back from it.
// test-libs: Qt5::Test
#include "launcher.h"
#include "launcher_dlg.h"
#include "launcher_msg.h"
#include "launcher_test_app.h"
#include "patch_download.h"
#include "terms_dlg.h"

#include "core/appdirs.h"
#include "nurl/dms.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the display shows of the widget's window: the X server's pixels when there is one.
QImage readBack(QWidget* w)
{
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(150);
    QImage image;
    if (QGuiApplication::platformName() == "xcb")
        image = QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
    if (image.isNull())
        image = w->grab().toImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb a, QColor b) { return std::abs(qRed(a) - b.red()) < 12 && std::abs(qGreen(a) - b.green()) < 12 && std::abs(qBlue(a) - b.blue()) < 12; }

std::string generate(const std::string& args)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_launcher_data.py " + args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return args;
}

class LauncherDialogs : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override
    {
        launcherTestApp();
        root = fs::temp_directory_path() / ("launcher_dlg_" + std::to_string(getpid()));
        fs::create_directories(root / "data" / "wendrop");
        fs::create_directories(root / "docs");
        appDataDir = (root / "data").string();
        appDocsDir = (root / "docs").string();
    }
    void TearDown() override
    {
        launcherSetLanguage(0);
        unsetenv("VY7_URL_OPENER");
        fs::remove_all(root);
    }
    // The opener records its argument in a file; returns that file.
    fs::path recordingOpener()
    {
        const fs::path opened = root / "opened.txt";
        const fs::path opener = root / "opener.sh";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << opened.string() << ".part'\nmv '"
                              << opened.string() << ".part' '" << opened.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        setenv("VY7_URL_OPENER", opener.c_str(), 1);
        return opened;
    }
    static std::string waitForLine(const fs::path& file)
    {
        for (int i = 0; i < 1000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line;
    }
    QImage bitmap(int w, int h)
    {
        const fs::path p = root / "data" / "wendrop" / ("q" + std::to_string(w) + "x" + std::to_string(h) + ".bmp");
        generate("quadrants " + p.string() + " " + std::to_string(w) + " " + std::to_string(h));
        return LoadSkinBitmap(p.filename().c_str());
    }
};

} // namespace

TEST_F(LauncherDialogs, BackgroundIsTiledCentredOrStretched)
{
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255);
    struct Probe {
        int x, y;
        QColor colour;
    };
    struct Row {
        int mode, w, h;
        std::vector<Probe> probes;
    };
    // The dialog is 480 x 320; probes stay above the buttons and the status line.
    const Row rows[] = {
        {0, 100, 80, {{5, 5, red}, {105, 5, red}, {155, 5, green}, {5, 45, blue}, {5, 85, red}, {455, 205, white}}},
        {1, 100, 80, {{195, 125, red}, {285, 125, green}, {195, 195, blue}, {285, 195, white}}},
        {2, 100, 80, {{10, 10, red}, {470, 10, green}, {10, 200, blue}, {470, 200, white}}},
        {1, 600, 400, {{5, 5, red}, {310, 5, green}, {5, 205, blue}, {310, 205, white}}}, // from the top-left
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        CBDialog d(133);
        d.OnInitDialog();
        d.background = bitmap(r.w, r.h);
        ASSERT_FALSE(d.background.isNull());
        d.backgroundMode = r.mode;
        // The first paint reaches the server in its own time: look again for a while.
        QImage shown = readBack(&d);
        for (int attempt = 0; attempt < 40 && !near(shown.pixel(r.probes[0].x, r.probes[0].y), r.probes[0].colour); ++attempt)
            shown = readBack(&d);
        ASSERT_GE(shown.width(), 480);
        for (const Probe& p : r.probes)
            EXPECT_TRUE(near(shown.pixel(p.x, p.y), p.colour)) << p.x << "," << p.y << " " << std::hex << shown.pixel(p.x, p.y);
        d.hide();
    }
    // In centre mode nothing is drawn outside the bitmap.
    CBDialog d(133);
    d.background = bitmap(100, 80);
    const QImage shown = readBack(&d);
    for (QColor c : {red, green, blue})
        EXPECT_FALSE(near(shown.pixel(5, 5), c));
}

TEST_F(LauncherDialogs, TextsComeFromTheMessagesOfTheLanguage)
{
    launcherSetLanguage(3);
    CTermsOfServiceDlg d;
    d.OnInitDialog();
    EXPECT_EQ(d.windowTitle(), "Morv Zireza: Terms of Service."); // German lacks 71
    EXPECT_EQ(d.okButton()->text(), "Zustimmen.");
    EXPECT_EQ(d.cancelButton()->text(), "Abbrechen");
    EXPECT_EQ(d.hint()->text(), "Mit 'Zustimmen' werden die Nutzungsbedingungen angenommen.");
    EXPECT_FALSE(d.windowIcon().isNull());
}

TEST_F(LauncherDialogs, SkinBitmapsLoadFromTheInstallOnly)
{
    generate("skins " + (root / "data" / "wendrop").string());
    EXPECT_EQ(LoadSkinBitmap("bg.bmp").size(), QSize(480, 320));
    EXPECT_EQ(LoadSkinBitmap("bg-tos.bmp").size(), QSize(800, 640));
    EXPECT_TRUE(LoadSkinBitmap("missing.bmp").isNull());
    std::ofstream(root / "data" / "wendrop" / "broken.bmp") << "BM not a bitmap";
    EXPECT_TRUE(LoadSkinBitmap("broken.bmp").isNull());
    EXPECT_TRUE(LoadSkinBitmap(nullptr).isNull());
}

// A bitmap's header decides what is allocated before a pixel is read: past the bound, a few
// bytes that claim a large bitmap get none, and a side of the bound itself still loads.
TEST_F(LauncherDialogs, SkinBitmapsHaveABoundedSize)
{
    const fs::path folder = root / "data" / "wendrop";
    generate("quadrants " + (folder / "edge.bmp").string() + " " + std::to_string(SKIN_BITMAP_MAX_SIDE) + " 2");
    EXPECT_EQ(LoadSkinBitmap("edge.bmp").size(), QSize(SKIN_BITMAP_MAX_SIDE, 2));
    generate("quadrants " + (folder / "wide.bmp").string() + " 2 " + std::to_string(SKIN_BITMAP_MAX_SIDE + 1));
    EXPECT_TRUE(LoadSkinBitmap("wide.bmp").isNull());
    // "BM", file size, reserved, pixel offset; then a 40-byte header of width x height at 24
    // bits (a negative height: rows stored top-down), and the given pixel bytes.
    auto write = [&](const char* name, int32_t width, int32_t height, const std::string& pixels) {
        unsigned char header[54] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
        const uint32_t size = uint32_t(sizeof header + pixels.size());
        std::memcpy(header + 2, &size, 4);
        std::memcpy(header + 18, &width, 4);
        std::memcpy(header + 22, &height, 4);
        header[26] = 1;
        header[28] = 24;
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<char*>(header), sizeof header);
        out << pixels;
    };
    const int32_t over = SKIN_BITMAP_MAX_SIDE + 1;
    write("claims.bmp", over, over, "");
    write("tall.bmp", 1, -over, "");
    testing::internal::CaptureStderr();
    dmsResetForTest();
    dmsOpen(1, nullptr);
    dmsSetLevel(5);
    EXPECT_TRUE(LoadSkinBitmap("claims.bmp").isNull());
    EXPECT_TRUE(LoadSkinBitmap("tall.bmp").isNull()) << "top-down, a side past the bound";
    dmsResetForTest();
    // Refused on the header's word, before any pixel was read.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("claims.bmp refused: 4097 x 4097 is larger than 4096 x 4096"), std::string::npos) << log;
    EXPECT_NE(log.find("tall.bmp refused: 1 x -4097"), std::string::npos) << log;
    // Two rows of one pixel, top-down: red above blue, each row padded to four bytes.
    write("topdown.bmp", 1, -2, std::string("\0\0\xff\0\xff\0\0\0", 8));
    const QImage topdown = LoadSkinBitmap("topdown.bmp");
    ASSERT_EQ(topdown.size(), QSize(1, 2));
    write("tallest.bmp", 1, -SKIN_BITMAP_MAX_SIDE, std::string(4 * SKIN_BITMAP_MAX_SIDE, '\0'));
    EXPECT_EQ(LoadSkinBitmap("tallest.bmp").size(), QSize(1, SKIN_BITMAP_MAX_SIDE));
    EXPECT_EQ(topdown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(topdown.pixel(0, 1), qRgb(0, 0, 255));
}

// The status line shows each text in its colour, on the screen.
TEST_F(LauncherDialogs, StatusLineShowsTextInItsColour)
{
    SetStatusText(u"nobody sees this", STATUS_RED); // no current dialog: nothing
    CBDialog d(135);
    d.resize(480, 320);
    struct Row {
        LauncherColour colour;
        QColor expected;
    };
    const Row rows[] = {{STATUS_RED, QColor(255, 0, 0)}, {STATUS_BLUE, QColor(0, 0, 255)},
                        {STATUS_ORANGE, QColor(255, 128, 0)}, {STATUS_BLACK, QColor(0, 0, 0)}};
    std::vector<int> counts;
    QTimer::singleShot(0, [&] {
        readBack(&d);
        EXPECT_EQ(launcherCurrentDialog(), &d);
        for (const Row& r : rows) {
            SetStatusText(u"WWWWWWWW status", r.colour);
            EXPECT_EQ(d.hint()->textColour(), r.colour);
            // The repaint reaches the server in its own time: look again for a while.
            int count = 0;
            for (int attempt = 0; attempt < 120 && count <= 20; ++attempt) {
                const QImage shown = readBack(&d);
                const QRect at = d.hint()->geometry();
                count = 0;
                for (int y = at.top(); y <= at.bottom(); ++y)
                    for (int x = at.left(); x <= at.right(); ++x)
                        count += near(shown.pixel(x, y), r.expected);
            }
            counts.push_back(count);
        }
        d.accept();
    });
    EXPECT_EQ(d.DoModal(), QDialog::Accepted);
    EXPECT_EQ(launcherCurrentDialog(), nullptr);
    ASSERT_EQ(counts.size(), 4u);
    for (int c : counts)
        EXPECT_GT(c, 20);
    SetStatusText(u"gone", STATUS_RED); // the dialog is no longer current
    EXPECT_EQ(d.hint()->text(), "WWWWWWWW status");
}

// A text that breaks its own lines is drawn from the top; a single line is centred.
TEST_F(LauncherDialogs, CrLfTextIsDrawnOnSeveralLinesFromTheTop)
{
    auto inkRows = [](const QString& text) {
        QWidget window;
        window.resize(240, 70);
        CLabel label(&window, LABEL_CENTER | LABEL_CENTERIMAGE);
        label.setGeometry(0, 0, 240, 70);
        label.setTextAndColour(text, STATUS_BLACK);
        // The paint reaches the server in its own time: read until two reads agree.
        QImage shown = readBack(&window), before;
        for (int attempt = 0; attempt < 40 && shown != before; ++attempt) {
            before = shown;
            shown = readBack(&window);
        }
        std::vector<int> rows;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 240; ++x)
                if (qGray(shown.pixel(x, y)) < 80) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    const std::vector<int> two = inkRows("First line\r\nSecond line");
    const std::vector<int> one = inkRows("Only line");
    ASSERT_FALSE(two.empty());
    ASSERT_FALSE(one.empty());
    EXPECT_LT(two.front(), 8);            // from the top
    EXPECT_GT(two.back() - two.front(), 18); // more than one line of ink
    EXPECT_GT(one.front(), 20);           // centred in 70 pixels
    EXPECT_LT(one.back() - one.front(), 18);
}

// New system colours: the status line repaints over the new button face.
TEST_F(LauncherDialogs, StatusLineFollowsTheButtonFaceColour)
{
    CLabel label(nullptr, LABEL_CENTER | LABEL_CENTERIMAGE);
    label.resize(120, 30);
    label.setTextAndColour("x", STATUS_BLACK);
    for (QColor face : {QColor(200, 30, 30), QColor(30, 200, 60)}) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::Button, face);
        label.setPalette(palette);
        const QImage shown = label.grab().toImage();
        EXPECT_TRUE(near(shown.pixel(3, 3), face)) << std::hex << shown.pixel(3, 3);
    }
}

// The network thread and the dialog thread set the status at once: the line never shows one
// text in the other's colour.
TEST_F(LauncherDialogs, TwoThreadsNeverMixTextAndColour)
{
    CBDialog d(136);
    std::atomic<bool> mixed{false};
    std::atomic<int> samples{0};
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const QString t = d.hint()->text();
        const LauncherColour c = d.hint()->textColour();
        if ((t == "red" && c != STATUS_RED) || (t == "blue" && c != STATUS_BLUE))
            mixed = true;
        ++samples;
    });
    QTimer::singleShot(0, [&] {
        sampler.start(1);
        std::thread other([] {
            for (int i = 0; i < 6; ++i)
                SetStatusText(u"blue", STATUS_BLUE);
        });
        for (int i = 0; i < 6; ++i) {
            SetStatusText(u"red", STATUS_RED);
            QTest::qWait(5);
        }
        while (!other.joinable())
            ;
        // Keep the dialog's loop running while the other thread finishes.
        while (true) {
            QTest::qWait(20);
            if (other.joinable()) {
                other.join();
                break;
            }
        }
        sampler.stop();
        d.accept();
    });
    d.DoModal();
    EXPECT_FALSE(mixed);
    EXPECT_GT(samples.load(), 5);
}

TEST_F(LauncherDialogs, QuitLauncherCancelsTheCurrentDialog)
{
    QuitLauncher(); // none: nothing
    CBDialog d(134);
    QTimer::singleShot(0, [] { QuitLauncher(); });
    EXPECT_EQ(d.DoModal(), QDialog::Rejected);
}

// The terms: the file's text with its bold and italic, addresses shown as links that open
// nothing, Cancel the default; Agree ends the dialog with OK.
TEST_F(LauncherDialogs, TermsShowLicenseRtfAndAgreeEndsWithOk)
{
    const fs::path opened = recordingOpener();
    std::ofstream(root / "docs" / "license.rtf")
        << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b Terms of Service}\\par "
           "You agree to {\\i play fair}.\\par See https://www.quillon.example/terms for more.\\par}";
    CTermsOfServiceDlg d;
    EXPECT_TRUE(d.cancelButton()->isDefault());
    EXPECT_FALSE(d.okButton()->isDefault());
    EXPECT_TRUE(d.text()->isReadOnly());
    QString shown;
    bool bold = false, italic = false, link = false;
    QPoint offCentre;
    QTimer::singleShot(0, [&] {
        offCentre = d.geometry().center() - QGuiApplication::primaryScreen()->geometry().center();
        readBack(&d);
        QTextDocument* doc = d.text()->document();
        shown = doc->toPlainText();
        for (QTextBlock b = doc->begin(); b != doc->end(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                bold |= it.fragment().text() == "Terms of Service" && f.fontWeight() == QFont::Bold;
                italic |= it.fragment().text() == "play fair" && f.fontItalic();
                link |= f.isAnchor() && f.anchorHref() == "https://www.quillon.example/terms";
            }
        // A click on the address follows nothing.
        const QTextCursor at = doc->find("quillon");
        QTest::mouseClick(d.text()->viewport(), Qt::LeftButton, {}, d.text()->cursorRect(at).center());
        QTest::qWait(200);
        d.okButton()->click();
    });
    EXPECT_EQ(d.DoModal(), QDialog::Accepted);
    EXPECT_EQ(shown, "Terms of Service\nYou agree to play fair.\nSee https://www.quillon.example/terms for more.");
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    EXPECT_TRUE(link);
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_EQ(d.width(), launcherDialogRect(0, 0, 425, 343).width());
    EXPECT_LE(offCentre.manhattanLength(), 4); // centred on the screen
}

TEST_F(LauncherDialogs, TermsWithoutLicenseAreEmptyAndAgreeStillWorks)
{
    for (const char* file : {"", "not rtf at all"}) {
        if (*file)
            std::ofstream(root / "docs" / "license.rtf") << file;
        CTermsOfServiceDlg d;
        QString shown = "unset";
        QTimer::singleShot(0, [&] {
            shown = d.text()->toPlainText();
            d.okButton()->click();
        });
        EXPECT_EQ(d.DoModal(), QDialog::Accepted) << file;
        EXPECT_EQ(shown, "") << file;
    }
    CTermsOfServiceDlg refused;
    QTimer::singleShot(0, [&] { refused.cancelButton()->click(); });
    EXPECT_EQ(refused.DoModal(), QDialog::Rejected);
}

// Dialog units follow the dialog font, the same factor for every rectangle.
TEST_F(LauncherDialogs, DialogUnitsScaleByTheFontsCharacterSize)
{
    const QRect unit = launcherDialogRect(0, 0, 400, 800);
    EXPECT_GT(unit.width(), 400);  // about 1.5 pixels a unit across
    EXPECT_LT(unit.width(), 1000);
    EXPECT_GT(unit.height(), 800); // about 1.6 down
    EXPECT_LT(unit.height(), 2000);
    EXPECT_EQ(launcherDialogRect(8, 16, 4, 8), QRect(unit.width() / 50, unit.height() / 50, unit.width() / 100,
                                                      unit.height() / 100));
}

TEST_F(LauncherDialogs, QuitDuringADownloadCancelsItFirst)
{
    CBDialog d(136);
    downloadActive = true;
    launcherFlags &= uint8_t(~patchIdle);
    QTimer::singleShot(0, [] { QuitLauncher(); });
    EXPECT_EQ(d.DoModal(), QDialog::Rejected);
    EXPECT_EQ(d.hint()->text(), "Patch download cancelled!");
    EXPECT_EQ(d.hint()->textColour(), STATUS_BLACK);
    EXPECT_FALSE(downloadActive);
    EXPECT_TRUE(launcherFlags & patchIdle);
    // Without a download the status line is left alone.
    CBDialog e(136);
    QTimer::singleShot(0, [] { QuitLauncher(); });
    EXPECT_EQ(e.DoModal(), QDialog::Rejected);
    EXPECT_EQ(e.hint()->text(), "Initializing");
}

// The account page panel: the address as a link that opens in the browser, each navigation logged.
TEST_F(LauncherDialogs, ExplorerShowsTheAddressAndOpensItWhenClicked)
{
    const fs::path opened = recordingOpener();
    QWidget window;
    window.resize(400, 200);
    CExplorer2 page(&window);
    page.setGeometry(0, 0, 400, 200);
    QTest::mouseClick(page.link(), Qt::LeftButton); // nowhere yet: nothing opens
    testing::internal::CaptureStderr();
    dmsResetForTest();
    dmsOpen(1, nullptr);
    page.Navigate("https://www.quillon.example/wdlogin.html");
    dmsResetForTest();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Navigate https://www.quillon.example/wdlogin.html"), std::string::npos) << log;
    EXPECT_EQ(page.link()->text(), "https://www.quillon.example/wdlogin.html");
    readBack(&window);
    EXPECT_FALSE(fs::exists(opened));
    QTest::mouseClick(page.link(), Qt::LeftButton);
    EXPECT_EQ(waitForLine(opened), "https://www.quillon.example/wdlogin.html");
    // A page the panel is sent to is still only opened if it is a web address.
    fs::remove(opened);
    page.Navigate("file:///etc/passwd");
    QTest::mouseClick(page.link(), Qt::LeftButton);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(opened));
}
