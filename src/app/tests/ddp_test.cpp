// test-libs: PkgConfig::GLEW OpenGL::GL
#include "app/app.h"
#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "render/ogl_local.h"
#include "app/ddp.h"
#include "app/ddp_local.h"
#include "net/client.h"
#include "nurl/dms.h"
#include "platform/plat_display.h"
#include "platform/plat_window.h"
#include "input/dip.h"
#include "../../../tests/fakes/fake_input.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// ---- a display back end of two devices, each with its own list of modes ----

struct FakeDisplay {
    PlatDisplayDevice device;
    PlatMonitorInfo monitor;
    PlatDisplayMode desktop;
    std::vector<PlatDisplayMode> modes; // what the driver accepts
    PlatDisplayMode current;
};

std::vector<FakeDisplay> g_displays;
std::vector<PlatDisplayMode> g_changes; // every mode change asked for
bool g_noMonitors;

FakeDisplay* find(const char* name)
{
    for (auto& d : g_displays)
        if (strcmp(d.device.name, name) == 0)
            return &d;
    return nullptr;
}

const PlatDisplayBackend kFake = {
    [](int index, PlatDisplayDevice* out) {
        if (index < 0 || size_t(index) >= g_displays.size())
            return false;
        *out = g_displays[size_t(index)].device;
        return true;
    },
    [](const char* name, PlatDisplayMode* out) {
        FakeDisplay* d = find(name);
        if (!d)
            return false;
        *out = d->current;
        return true;
    },
    [](const char* name, const PlatDisplayMode* mode) {
        FakeDisplay* d = find(name);
        if (!d)
            return int(PLAT_DISP_CHANGE_FAILED);
        if (!mode) {
            d->current = d->desktop;
            return int(PLAT_DISP_CHANGE_SUCCESSFUL);
        }
        g_changes.push_back(*mode);
        for (const auto& m : d->modes)
            if (m.width == mode->width && m.height == mode->height && m.bitsPerPixel == mode->bitsPerPixel) {
                d->current = m;
                return int(PLAT_DISP_CHANGE_SUCCESSFUL);
            }
        return int(PLAT_DISP_CHANGE_BADMODE);
    },
    [](PlatMonitorInfo* out, int capacity) {
        if (g_noMonitors)
            return -1;
        int n = 0;
        for (const auto& d : g_displays)
            if (n < capacity)
                out[n++] = d.monitor;
        return n;
    },
    [](const char* name, int index, PlatDisplayMode* out) {
        FakeDisplay* d = find(name);
        if (!d || index < 0 || size_t(index) >= d->modes.size())
            return false;
        *out = d->modes[size_t(index)];
        return true;
    },
};

FakeDisplay makeDisplay(int index, PlatRect monitor, PlatRect work)
{
    FakeDisplay d{};
    snprintf(d.device.name, sizeof d.device.name, "\\\\.\\DISPLAY%d", index);
    d.device.primary = index == 1;
    snprintf(d.monitor.device, sizeof d.monitor.device, "%s", d.device.name);
    d.monitor.monitor = monitor;
    d.monitor.work = work;
    d.monitor.primary = d.device.primary;
    d.desktop = {monitor.right - monitor.left, monitor.bottom - monitor.top, 32, 60};
    d.current = d.desktop;
    d.modes = {d.desktop};
    return d;
}

class DdpDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ddpResetForTest();
        g_displays = {makeDisplay(1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                      makeDisplay(2, {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024})};
        g_changes.clear();
        g_noMonitors = false;
        platDisplaySetBackend(&kFake);
        // As the client opens it: no file, warnings and worse on standard error.
        dmsOpen(0, "ddptest");
        dmsSetLevel(2);
    }
    void TearDown() override
    {
        platDisplaySetBackend(nullptr);
        ddpResetForTest();
    }
    // Runs the full-screen choice and returns what it logged.
    std::string choose()
    {
        CaptureStderr();
        ddpSelectDisplay();
        ddpChooseScreenMode();
        return GetCapturedStderr();
    }
};

const char kNotFound[] = "Requested display '' not found. Resorting to primary display.";
const char kTryResolution[] = "Failed to go fullscreen; trying default resolution.";
const char kTryDevice[] = "Failed to go fullscreen; trying default display device.";
const char kWindowed[] = "Failed to go fullscreen. Resorting to windowed mode.";

TEST_F(DdpDisplay, EmptyRequestUsesThePrimaryDisplayAtItsOwnSize)
{
    std::string log = choose();
    EXPECT_THAT(log, HasSubstr(kNotFound));
    EXPECT_STREQ(ddpSelectedDisplayName(), "\\\\.\\DISPLAY1");
    EXPECT_EQ(ddpWidth, 1920);
    EXPECT_EQ(ddpHeight, 1080);
    EXPECT_FALSE(ddpWindowed);
    // The mode in force already fits: no change is made.
    EXPECT_TRUE(g_changes.empty());
    EXPECT_THAT(log, Not(HasSubstr("Failed")));
}

TEST_F(DdpDisplay, LowColourDepthIsRaisedTo32)
{
    ddpColourDepth = 16;
    ddpWidth = 1280;
    ddpHeight = 1024;
    g_displays[0].modes.push_back({1280, 1024, 32, 60});
    choose();
    EXPECT_EQ(ddpColourDepth, 32);
    ASSERT_EQ(g_changes.size(), 1u);
    EXPECT_EQ(g_changes[0].bitsPerPixel, 32);
    EXPECT_EQ(g_changes[0].width, 1280);
}

TEST_F(DdpDisplay, FallbackChainLogsEachStepInOrder)
{
    const struct {
        const char* name;
        const char* requested;
        bool primaryTakesItsSize;    // the primary accepts its own desktop size
        bool secondaryTakesItsSize;
        std::vector<const char*> lines; // failure lines expected, in order
        bool windowed;
        int width, height;
        const char* selected;
    } rows[] = {
        {"unlisted size, monitor size works", "", true, true, {kTryResolution}, false, 1920, 1080, "\\\\.\\DISPLAY1"},
        {"secondary refuses, primary works", "\\\\.\\DISPLAY2", true, false, {kTryResolution, kTryDevice}, false,
         1920, 1080, "\\\\.\\DISPLAY1"},
        {"every mode refused", "", false, false, {kTryResolution, kTryDevice, kWindowed}, true, 1024, 768,
         "\\\\.\\DISPLAY1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        snprintf(ddpRequestedDisplay, sizeof ddpRequestedDisplay, "%s", r.requested);
        ddpWidth = 800; // a size no display lists
        ddpHeight = 600;
        g_displays[0].current = {640, 480, 32, 60}; // forces a change even at the desktop size
        g_displays[1].current = {640, 480, 32, 60};
        if (!r.primaryTakesItsSize)
            g_displays[0].modes.clear();
        if (!r.secondaryTakesItsSize)
            g_displays[1].modes.clear();
        std::string log = choose();
        size_t at = 0;
        for (const char* line : r.lines) {
            size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << log;
            if (found != std::string::npos)
                at = found;
        }
        for (const char* line : {kTryResolution, kTryDevice, kWindowed}) {
            if (std::find(r.lines.begin(), r.lines.end(), line) == r.lines.end()) {
                EXPECT_THAT(log, Not(HasSubstr(line)));
            }
        }
        EXPECT_EQ(ddpWindowed, r.windowed);
        EXPECT_EQ(ddpWidth, r.width);
        EXPECT_EQ(ddpHeight, r.height);
        EXPECT_STREQ(ddpSelectedDisplayName(), r.selected);
        EXPECT_THAT(log, HasSubstr("Failed to change display settings: -2"));
    }
}

TEST_F(DdpDisplay, RequestedDisplayIsChosenByExactName)
{
    snprintf(ddpRequestedDisplay, sizeof ddpRequestedDisplay, "%s", "\\\\.\\DISPLAY2");
    std::string log = choose();
    EXPECT_THAT(log, Not(HasSubstr("not found")));
    EXPECT_STREQ(ddpSelectedDisplayName(), "\\\\.\\DISPLAY2");
    EXPECT_EQ(ddpWidth, 1280);
    EXPECT_EQ(ddpHeight, 1024);

    SetUp();
    snprintf(ddpRequestedDisplay, sizeof ddpRequestedDisplay, "%s", "\\\\.\\display2");
    log = choose();
    EXPECT_THAT(log, HasSubstr("Requested display '\\\\.\\display2' not found."));
    EXPECT_THAT(log, HasSubstr(" W :0 ")) << "a warning";
    EXPECT_THAT(log, Not(HasSubstr(" A :0 ")));
    EXPECT_STREQ(ddpSelectedDisplayName(), "\\\\.\\DISPLAY1");
}

// The pointer leaving the frame while it reads inside the client area, edges included (here the
// top-left corner, as it reads without a window), keeps the input active.
TEST_F(DdpDisplay, PointerLeavingTheFrameAtTheClientCornerKeepsInput)
{
    ddpSetInputActive(false);
    ddpWndProc(nullptr, PLAT_WM_NCMOUSELEAVE, 0, 0);
    EXPECT_TRUE(ddpInputActive());
}

// A window focused while start-up had not yet made the input devices: the focus is applied once
// they exist, and an acquire the system refused is tried again at the next drain. Without that
// the window keeps the focus with nothing acquired and its clicks never reach the page.
TEST_F(DdpDisplay, FocusBeforeTheInputDevicesIsAppliedOnceTheyExist)
{
    ddpWindowed = true; // no window to place here
    FakeInputBackend fake;
    platInputSetBackend(&fake);
    CaptureStderr();
    ddpWndProc(nullptr, PLAT_WM_SETFOCUS, 0, 0);
    ASSERT_EQ(dipInit(), 1);
    ASSERT_EQ(dipSetupKeyboard(), 1);
    ASSERT_EQ(dipSetupMouse(), 1);
    fake.acquireResult = PLAT_DIERR_OTHERAPPHASPRIO; // refused until the system lets go
    ddpApplyPendingFocus();
    EXPECT_FALSE(fake.mouse()->acquired);
    fake.acquireResult = PLAT_DI_OK;
    ddpSwapAndPump(); // the frame's drain
    EXPECT_TRUE(fake.keyboard()->acquired);
    EXPECT_TRUE(fake.mouse()->acquired);
    // Applied once: a later release is not undone by the drain.
    dipUnacquireAll();
    ddpApplyPendingFocus();
    EXPECT_FALSE(fake.mouse()->acquired);
    GetCapturedStderr();
    dipKill();
    platInputSetBackend(nullptr);
}

TEST_F(DdpDisplay, WindowedPlacementCentresInTheWorkArea)
{
    const struct {
        PlatRect work;
        int width, height;
        int x, y;
    } rows[] = {
        {{0, 0, 1920, 1040}, 0, 0, 448, 136},    // default 1024 x 768
        {{0, 0, 1100, 800}, 0, 0, 38, 33},       // never closer than 33 to the top
        {{0, 0, 1000, 700}, 0, 0, 0, 0},         // too small: the corner stays
        {{0, 0, 1920, 1040}, 1023, 767, 448, 136},
    };
    for (const auto& r : rows) {
        SetUp();
        g_displays[0].monitor.work = r.work;
        ddpWindowed = true;
        ddpWidth = r.width;
        ddpHeight = r.height;
        choose();
        PlatRect clip = ddpPlaceWindow();
        EXPECT_EQ(ddpWindowX(), r.x);
        EXPECT_EQ(ddpWindowY(), r.y);
        EXPECT_EQ(clip.right - clip.left, ddpWidth);
        EXPECT_EQ(clip.bottom - clip.top, ddpHeight);
        EXPECT_TRUE(g_changes.empty());
    }
}

TEST_F(DdpDisplay, NoMonitorAtAllEndsTheProgram)
{
    g_noMonitors = true;
    EXPECT_EXIT(ddpSelectDisplay(), testing::ExitedWithCode(255), "Could not retrieve any monitor info at all");
}

// ---- BMP files ----

uint32_t le32(const std::string& d, size_t at)
{
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}
uint16_t le16(const std::string& d, size_t at) { return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8); }

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DdpFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("ddptest" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        savedUserDir = appUserDir;
        savedScreenshotDir = appScreenshotDir;
    }
    void TearDown() override
    {
        // Nothing later in the process writes into the removed folder.
        appUserDir = savedUserDir;
        appScreenshotDir = savedScreenshotDir;
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string savedUserDir, savedScreenshotDir;
};

// Checks a 24-bit bottom-up BMP against the RGB rows it was made from.
void expectBmp(const std::string& d, const std::vector<uint8_t>& rgb, int w, int h)
{
    size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    ASSERT_EQ(d.size(), 54 + stride * size_t(h));
    EXPECT_EQ(d.substr(0, 2), "BM");
    EXPECT_EQ(le32(d, 2), d.size());
    EXPECT_EQ(le32(d, 6), 0u);
    EXPECT_EQ(le32(d, 10), 54u);
    EXPECT_EQ(le32(d, 14), 40u);
    EXPECT_EQ(int32_t(le32(d, 18)), w);
    EXPECT_EQ(int32_t(le32(d, 22)), h); // positive: bottom-up
    EXPECT_EQ(le16(d, 26), 1);
    EXPECT_EQ(le16(d, 28), 24);
    EXPECT_EQ(le32(d, 30), 0u);
    EXPECT_EQ(le32(d, 34), stride * size_t(h));
    for (size_t at = 38; at < 54; at += 4)
        EXPECT_EQ(le32(d, at), 0u);
    for (int y = 0; y < h; ++y)
        for (size_t x = 0; x < stride; ++x) {
            uint8_t got = uint8_t(d[54 + size_t(y) * stride + x]);
            if (x >= size_t(w) * 3) {
                EXPECT_EQ(got, 0) << "padding of row " << y;
                continue;
            }
            // The file's first row is the input's first (bottom) row, blue first.
            size_t px = x / 3, ch = x % 3;
            EXPECT_EQ(got, rgb[(size_t(y) * size_t(w) + px) * 3 + (2 - ch)]) << "row " << y << " byte " << x;
        }
}

TEST_F(DdpFiles, BmpRowsArePaddedToFourBytesForOddWidths)
{
    for (int w : {1, 2, 3, 5, 7, 1023})
        for (int h : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
            for (size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = uint8_t(i * 7 + 1); // never zero-looking padding
            fs::path p = dir / "out.bmp";
            ASSERT_TRUE(ddpWriteBmp(rgb.data(), w, h, p.c_str()));
            expectBmp(readFile(p), rgb, w, h);
        }
}

TEST_F(DdpFiles, BadSizesWriteNothing)
{
    uint8_t px[3] = {1, 2, 3};
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 1}, {1, -5}}) {
        fs::path p = dir / "bad.bmp";
        EXPECT_FALSE(ddpWriteBmp(px, w, h, p.c_str()));
        EXPECT_FALSE(fs::exists(p));
    }
    EXPECT_FALSE(ddpWriteBmp(px, 1, 1, (dir / "missing" / "x.bmp").c_str()));
}

TEST_F(DdpFiles, ScreenshotNamesNeverReplaceAFile)
{
    std::string folder = dir.string() + "/";
    {
        std::ofstream(dir / "SShot_20240229-134507089.bmp") << "keep";
    }
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string path;
        FILE* f = ddpOpenScreenshotFile(folder, "20240229-134507089", &path);
        ASSERT_NE(f, nullptr);
        fclose(f);
        names.push_back(fs::path(path).filename().string());
    }
    EXPECT_THAT(names, testing::ElementsAre("SShot_20240229-134507089_1.bmp", "SShot_20240229-134507089_2.bmp",
                                            "SShot_20240229-134507089_3.bmp"));
    EXPECT_EQ(readFile(dir / "SShot_20240229-134507089.bmp"), "keep");
    EXPECT_EQ(ddpOpenScreenshotFile(folder + "missing/", "x", nullptr), nullptr);
}

TEST_F(DdpFiles, CompactStampIsLocalTimeToTheMillisecond)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-02-29 13:45:07.089 UTC
    int64_t ticks = int64_t(1709214307) * 10000000 + 89 * 10000 + 1234;
    EXPECT_EQ(ddpCompactStamp(ticks), "20240229-134507089");
}

// ---- a real window under the X server ----

int g_frameResult = 1;
int g_frames;
int frameCallback()
{
    ++g_frames;
    return g_frameResult;
}

// Fills the back buffer with one colour whose channels all differ. (A scissored clear would
// draw two halves, but llvmpipe runs that through generated code whose allocations the leak
// checker can't attribute.)
void fill()
{
    glClearColor(1.0f, 0.0f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<fs::path> shots(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("SShot_", 0) == 0)
            found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(DdpFiles, WindowPresentsFramesTakesScreenshotsAndCloses)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X server";
    ddpResetForTest();
    appScreenshotDir = dir.string();
    appUserDir = dir.string();
    dbgSetCategories(DBG_ALL, true);
    ddpWindowed = true;
    ddpWidth = 101; // 303-byte rows: padded to 304
    ddpHeight = 37;
    // The session's start-up loads the font pages: from the generated sample archive into the
    // texture table.
    fsSetMode(1);
    ASSERT_GE(fsArchiveInit(VY7_BINARY_DIR "/src/program/quilarc/fonts.vy7"), 0);
    // ... and the strategic database its town altitudes, from the core archive.
    ASSERT_GE(fsArchiveInit(VY7_BINARY_DIR "/src/program/quilarc/core.vy7"), 0);
    ASSERT_TRUE(oglTextureTableCreate());
    ASSERT_EQ(ddpInit(), 1);
    // Running before the window as in the program: the start-up's loading page would take a
    // stopped program for a closed window and end it.
    appRunning = 1;
    if (!ddpCreateWindow()) {
        // Nothing of the half-made start-up is left to the program's later tests.
        ddpKill();
        ddpResetForTest();
        oglTextureTableDestroy();
        appRunning = 0;
        appStartExitCode = 0;
        VY7_ASSERT_GL_WINDOW(ddpGetWindow());
    }
    ASSERT_NE(ddpGetWindow(), nullptr);
    // The start-up's loading end hands the frames to the game loop; the test's frame takes over.
    ddpSetFrameCallback(frameCallback);

    // A frame that fails presents nothing and takes no screenshot.
    ddpRequestScreenshot();
    g_frameResult = 0;
    fill();
    EXPECT_EQ(ddpRunFrame(), 0);
    EXPECT_EQ(ddpPendingScreenshots(), 1);
    EXPECT_TRUE(shots(dir).empty());

    // Two requests: one screenshot per presented frame, each logged with its file.
    g_frameResult = 1;
    ddpRequestScreenshot();
    CaptureStderr();
    fill();
    EXPECT_EQ(ddpRunFrame(), 1);
    EXPECT_EQ(ddpPendingScreenshots(), 1);
    fill();
    EXPECT_EQ(ddpRunFrame(), 1);
    EXPECT_EQ(ddpPendingScreenshots(), 0);
    const std::string shotLog = GetCapturedStderr();
    auto files = shots(dir);
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files)
        EXPECT_NE(shotLog.find("Screenshot written: " + f.string()), std::string::npos) << shotLog;
    EXPECT_EQ(shotLog.find("not written"), std::string::npos) << shotLog;
    for (const auto& f : files) {
        std::string d = readFile(f);
        ASSERT_EQ(d.size(), 54u + 304u * 37u);
        EXPECT_EQ(le32(d, 18), 101u);
        EXPECT_EQ(le32(d, 22), 37u);
        // Every pixel stored blue, green, red; rows padded with zeros. A 16-bit display keeps
        // five bits of blue, so 51 may come back a step away.
        for (size_t row = 0; row < 37; ++row) {
            size_t at = 54 + 304 * row;
            EXPECT_NEAR(uint8_t(d[at]), 51, 4);
            EXPECT_EQ(uint8_t(d[at + 1]), 0);
            EXPECT_EQ(uint8_t(d[at + 2]), 255);
            EXPECT_NEAR(uint8_t(d[at + 300]), 51, 4);
            EXPECT_EQ(uint8_t(d[at + 302]), 255);
            EXPECT_EQ(uint8_t(d[at + 303]), 0);
        }
    }

    // Alt+F4 while connected to a cell host is ignored.
    cellactive = 1;
    platPostMessage(ddpGetWindow(), PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE, 0);
    EXPECT_EQ(ddpRunFrame(), 1);
    EXPECT_NE(ddpGetWindow(), nullptr);
    EXPECT_EQ(appRunning, 1);
    cellactive = 0;

    // Closing the window ends the run and logs the paint statistics.
    CaptureStderr();
    platPostMessage(ddpGetWindow(), PLAT_WM_SYSCOMMAND, PLAT_SC_CLOSE, 0);
    EXPECT_EQ(ddpRunFrame(), 1);
    std::string log = GetCapturedStderr();
    EXPECT_EQ(appRunning, 0);
    EXPECT_EQ(ddpGetWindow(), nullptr);
    EXPECT_THAT(log, HasSubstr("Total number of paints performed was"));
    EXPECT_THAT(log, HasSubstr("Completed OnClose"));
    EXPECT_THAT(log, HasSubstr("WM_DESTROY"));
    CaptureStderr();
    EXPECT_EQ(ddpRunFrame(), 0);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("Not a window"));

    ddpKill();
    ddpKill();
    ddpResetForTest();
}

} // namespace
