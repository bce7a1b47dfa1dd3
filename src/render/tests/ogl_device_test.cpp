// Device start-up, its log and error box, and shutdown.
#include "render/ogl_local.h"
#include "render/tests/ogl_fixture.h"

#include <string>

namespace {

// Starts the GL device by hand, checks the log text, the capabilities and the texture and material
// tables, and shuts it down again. The constructor clears startDevice_ so that the fixture tests
// make the oglStartDevice call themselves, one of them inside a stderr capture. The version parser
// is tested without a device, and the failure test brings up the video layer with no window or
// context, so start-up has to give up. The shutdown test runs start, kill, kill, start to show
// that nothing is left over.
class DeviceTest : public OglTest {
protected:
    DeviceTest() { startDevice_ = false; }
};

TEST_F(DeviceTest, StartUpLogsWhatTheDriverOffers)
{
    testing::internal::CaptureStderr();
    ASSERT_EQ(oglStartDevice(), 1);
    std::string log = testing::internal::GetCapturedStderr();
    const char* lines[] = {
        "Vendor:    ",
        "Version:   ",
        "OpenGL version: ",
        "Renderer:  ",
        "Resizing OGL client area to (64, 48)",
        "Number of compressed texture formats supported: ",
        "[oglInit] Max Texture Units: ",
        "Completed oglInit",
    };
    for (const char* line : lines)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    const OglCaps& caps = oglGetCaps();
    // Ten times the major plus the minor gives one number to compare: 1.1 makes 11, the lowest
    // accepted, and 4.5 makes 45.
    EXPECT_GE(caps.versionMajor * 10 + caps.versionMinor, 11);
    EXPECT_GT(caps.maxTextureSize, 0);
    EXPECT_GT(caps.maxLights, 0);
    if (caps.dxt1Rgb) {
        EXPECT_NE(log.find("DXT1 - RGB  (0x000083f0)"), std::string::npos);
    }
    EXPECT_TRUE(oglIsDeviceUp());
    EXPECT_EQ(oglGetFreeTextureCount(), OGL_MAX_TEXTURES);
    // With a null list the call still returns the count. Start-up leaves 16 materials, and the
    // shutdown test expects 0 after oglKill.
    EXPECT_EQ(oglGetMaterials(nullptr), 16);
}

TEST(DeviceVersionTest, MajorAndMinorComeFromTheVersionText)
{
    struct Row {
        const char* text;
        int major, minor;
    } rows[] = {
        {"1.0.3", 1, 0}, {"1.1", 1, 1}, {"2.0", 2, 0}, {"4", 4, 0}, {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"", 0, 0},
    };
    for (const Row& r : rows) {
        // Starting from -1 shows that both outputs are written for every row: "4" has no minor
        // part and must give 0, and the empty text must give 0 for both.
        int major = -1, minor = -1;
        oglParseVersion(r.text, &major, &minor);
        EXPECT_EQ(major, r.major) << r.text;
        EXPECT_EQ(minor, r.minor) << r.text;
    }
}

TEST(DeviceFailureTest, WithoutAContextStartUpFailsWithTheVersionText)
{
    ASSERT_TRUE(platVideoInit());
    testing::internal::CaptureStderr();
    EXPECT_EQ(oglStartDevice(), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error during OpenGL Initialization: OpenGL drivers 1.1 or higher are required"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The game was unable to initialize the video display: OpenGL drivers 1.1 or higher are "
                       "required\nPlease check your video card configuration and try again."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Video initialization error"), std::string::npos);
    EXPECT_FALSE(oglIsDeviceUp());
    // What start-up allocated before failing goes with the shutdown.
    oglKill();
    EXPECT_FALSE(oglTextureTableExists());
    platVideoQuit();
}

TEST_F(DeviceTest, KillFreesEverythingAndTheDeviceStartsAgain)
{
    ASSERT_EQ(oglStartDevice(), 1);
    // A texture selected on unit 0 and an added material give the shutdown something to release
    // while it is in use.
    int t = oglCreateTexture(-1, 0, 32, 32, 0, 0, 0);
    ASSERT_EQ(oglSelectTexture(0, t), 1);
    oglAddMaterial(nullptr);
    testing::internal::CaptureStderr();
    oglKill();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Texture memory (before free): total = 0, free = 0, in use = 0"), std::string::npos);
    EXPECT_NE(log.find("Texture memory (after free): total = 0, free = 0, in use = 0"), std::string::npos);
    EXPECT_FALSE(oglTextureTableExists());
    EXPECT_EQ(oglGetMaterials(nullptr), 0);
    oglKill(); // a second shutdown finds nothing to free

    ASSERT_EQ(oglStartDevice(), 1);
    EXPECT_EQ(oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY), 0);
}

} // namespace
