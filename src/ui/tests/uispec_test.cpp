// The machine as the settings pages see it: adapters, modes, sound devices, graphics options,
// and the start-up's minimum-specification questions.
#include "ui/uispec.h"

#include "core/pref.h"
#include "platform/plat_display.h"
#include "platform/plat_window.h"
#include "render/framebuffer.h"
#include "sound/audio.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Device 0 has no modes; device 1 lists a 16-bit mode, a small one and one size at two rates.
bool enumDevice(int index, PlatDisplayDevice* out)
{
    // False ends the enumeration, so exactly two devices exist.
    if (index > 1)
        return false;
    *out = {};
    snprintf(out->name, sizeof out->name, "\\\\.\\DISPLAY%d", index + 1);
    snprintf(out->description, sizeof out->description, "%s", index == 0 ? "Mirror" : "Test Card");
    out->primary = index == 1;
    return true;
}
// Two entries should survive: 1920x1080x32, listed once for its two rates, and 800x600x32. The
// 16-bit and 24-bit modes fall out by depth, 640x480 and 1024x500 are too small, and 700x900 is
// too narrow.
const PlatDisplayMode kModes[] = {{1920, 1080, 32, 60}, {1920, 1080, 32, 75}, {1024, 768, 16, 60},
                                  {640, 480, 32, 60},   {800, 600, 32, 60},   {1280, 1024, 24, 60},
                                  {1024, 500, 32, 60},  {700, 900, 32, 60}};
// Answers for the second device's name only, which is what leaves the first device without modes.
// The index check ends the list after the last entry.
bool enumMode(const char* device, int index, PlatDisplayMode* out)
{
    if (strcmp(device, "\\\\.\\DISPLAY2") != 0 || index < 0 || index >= int(std::size(kModes)))
        return false;
    *out = kModes[index];
    return true;
}
bool currentMode(const char*, PlatDisplayMode* out)
{
    *out = kModes[0];
    return true;
}
int changeMode(const char*, const PlatDisplayMode*) { return PLAT_DISP_CHANGE_SUCCESSFUL; }
int enumMonitors(PlatMonitorInfo*, int) { return 0; }
const PlatDisplayBackend kBackend = {enumDevice, currentMode, changeMode, enumMonitors, enumMode};

TEST(Display, AdaptersWithoutModesAreSkippedButKeepTheirNumber)
{
    platDisplaySetBackend(&kBackend);
    std::vector<UiAdapter> adapters;
    ASSERT_TRUE(displayListAdapters(adapters));
    ASSERT_EQ(adapters.size(), 1u);
    // The label's number comes from the device's place in the enumeration, so it is 2 although
    // this is the first adapter in the list.
    EXPECT_EQ(adapters[0].label, "Display 2 - Test Card");
    EXPECT_EQ(adapters[0].device, "\\\\.\\DISPLAY2");

    std::vector<std::string> modes;
    // The argument is a position in the filtered adapter list, not a device number: 0 means
    // DISPLAY2 here, and 1 is already out of range.
    ASSERT_TRUE(displayListModes(0, modes));
    EXPECT_EQ(modes, (std::vector<std::string>{"1920x1080x32", "800x600x32"}));
    std::vector<std::string> none;
    EXPECT_FALSE(displayListModes(1, none));
    EXPECT_FALSE(displayListModes(-1, none));
    EXPECT_TRUE(none.empty());
    platDisplaySetBackend(nullptr);
}

// Six devices more than the list may hold, with the first marked as primary.
std::vector<AudioDeviceInfo> seventy()
{
    std::vector<AudioDeviceInfo> list;
    for (int i = 0; i < 70; ++i)
        list.push_back({"Device " + std::to_string(i), "{ID-" + std::to_string(i) + "}", i == 0});
    return list;
}

TEST(Sound, TheFirst64DevicesWithThePrimaryNamedSo)
{
    uiSetSoundDeviceSourceForTest(seventy);
    std::vector<UiSoundDevice> list;
    ASSERT_TRUE(soundListDevices(list));
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[0].description, "Device 0");
    // The primary device's own id, {ID-0}, is replaced by the word Primary; the others keep
    // theirs.
    EXPECT_EQ(list[0].id, "Primary");
    EXPECT_EQ(list[63].description, "Device 63");
    EXPECT_EQ(list[63].id, "{ID-63}");
    uiSetSoundDeviceSourceForTest([] { return std::vector<AudioDeviceInfo>{}; });
    std::vector<UiSoundDevice> empty;
    // No devices at all is reported as a failure, not as an empty success.
    EXPECT_FALSE(soundListDevices(empty));
    uiSetSoundDeviceSourceForTest(nullptr);
}

// With a GL that offers frame buffers and both ARB programs (as the test X server's does), the
// rows that need frame buffers are offered: they ask the context's frame-buffer record.
TEST(Features, FrameBufferRowsFollowTheContextsRecord)
{
    ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
    PlatWindow* window = platWindowCreate("spec test", 0, 0, 64, 48, PLAT_WINDOW_HIDDEN, nullptr);
    VY7_ASSERT_GL_WINDOW(window);
    ASSERT_TRUE(platGlCreateContext(window, PlatGlAttributes{}));
    // The record belongs to a context, so it is asked for only after the context has been created.
    const FBOExtensions* fbo = fboGetExtensions(0, true);
    ASSERT_NE(fbo, nullptr);
    const bool programs = GLEW_ARB_fragment_program && GLEW_ARB_vertex_program;
    // GTEST_SKIP returns from the test at once, so the context and the window have to be released
    // before it.
    if (!fbo->supported() || !programs) {
        platGlDeleteContext(window);
        platWindowDestroy(window);
        GTEST_SKIP() << "this GL offers no frame buffers or ARB programs";
    }
    for (int row : {23, 24, 52})
        EXPECT_TRUE(specIsFeatureSupported(row)) << row;
    platGlDeleteContext(window);
    platWindowDestroy(window);
}

TEST(Features, RowsOutsideTheTableAreNeverSupported)
{
    EXPECT_TRUE(specIsFeatureSupported(105));
    EXPECT_FALSE(specIsFeatureSupported(0));
    EXPECT_FALSE(specIsFeatureSupported(-1));
    EXPECT_FALSE(specIsFeatureSupported(500));
    // These keys pin the row numbers used in the tests here: a row inserted earlier in the table
    // would shift them and make the wrong preference be asked about.
    EXPECT_STREQ(prefKeys[12].key, "app.enableh2oshaders");
    EXPECT_STREQ(prefKeys[105].key, "app.combatsmoke");
    EXPECT_STREQ(prefKeys[52].key, "app.postrenderfilter");
    EXPECT_STREQ(prefKeys[23].key, "app.waterreflections");
}

const char* g_version = "4.6";
const char* g_shading = "4.60";
uint64_t g_bytes = 8ull << 30;
// 0x1F02 asks for the version text; another name gets the shading language text. Either may be
// null, as on a context that gives no answer.
const char* glText(unsigned name) { return name == 0x1F02 ? g_version : g_shading; }
uint64_t memory() { return g_bytes; }

class MinimumSpec : public ::testing::Test {
protected:
    void SetUp() override { uiSetSpecSourcesForTest(glText, memory); }
    void TearDown() override
    {
        uiSetSpecSourcesForTest(nullptr, nullptr);
        // The environment outlives the test, so a leftover answer would silently reply to boxes in
        // later tests.
        unsetenv("VY7_MSGBOX_ANSWER");
        g_version = "4.6";
        g_shading = "4.60";
        g_bytes = 8ull << 30;
    }
    // The check's answer and how many questions were asked, with every answer `answer`.
    std::pair<bool, int> check(const char* answer)
    {
        // Set before the check so that no box waits for a person; the same answer goes to every
        // question of this run.
        setenv("VY7_MSGBOX_ANSWER", answer, 1);
        ::testing::internal::CaptureStderr();
        const bool ok = uiCheckMinimumSpec();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Each box's text ends in the continue question; the log's note of a missing key is no box.
        int boxes = 0;
        // The text key itself shows up in a box's output, so counting the key counts the boxes.
        std::istringstream lines(err);
        // One line can hold the key more than once, so the search goes on behind each hit until
        // none is left.
        for (std::string line; std::getline(lines, line);)
            if (line.find("Missing text key:") == std::string::npos)
                for (size_t at = line.find("spec.bad.continue"); at != std::string::npos;
                     at = line.find("spec.bad.continue", at + 1))
                    ++boxes;
        return {ok, boxes};
    }
};

TEST_F(MinimumSpec, EachRequirementAsksAndANoStopsAtOnce)
{
    // The memory limit lies at 1.8 * 2^30 bytes. 1932735284 bytes, one above the truncated
    // product, asks nothing, while 1.79 * 2^30, about 1921997864, asks once. Version 2.1 with
    // shading 1.20 passes, also with a word after the number; 1.5, 1.10 and a null text each ask.
    // With "yes" all failing requirements are asked in turn and the check still succeeds.
    struct Case {
        const char* version;
        const char* shading;
        uint64_t bytes;
        const char* answer;
        bool ok;
        int asked;
    } cases[] = {
        {"4.6", "4.60", 8ull << 30, "no", true, 0},
        {"2.1 Mesa", "1.20", uint64_t(1.8 * 1073741824.0) + 1, "no", true, 0},
        {"1.5", "4.60", 8ull << 30, "no", false, 1},
        {"1.5", "1.10", 1ull << 30, "no", false, 1},     // "No" at the first question skips the rest
        {"1.5", "1.10", 1ull << 30, "yes", true, 3},
        {nullptr, "4.60", 8ull << 30, "no", false, 1},
        {"3.0", "1.10", 8ull << 30, "no", false, 1},
        {"3.0", nullptr, 8ull << 30, "yes", true, 1},
        {"3.0", "4.60", uint64_t(1.79 * 1073741824.0), "no", false, 1},
        {"3.0", "4.60", uint64_t(1.79 * 1073741824.0), "yes", true, 1},
    };
    for (const Case& c : cases) {
        g_version = c.version;
        g_shading = c.shading;
        g_bytes = c.bytes;
        const auto [ok, asked] = check(c.answer);
        EXPECT_EQ(ok, c.ok) << (c.version ? c.version : "na") << " " << (c.shading ? c.shading : "na") << " " << c.bytes;
        EXPECT_EQ(asked, c.asked) << (c.version ? c.version : "na") << " " << (c.shading ? c.shading : "na");
    }
}

} // namespace
