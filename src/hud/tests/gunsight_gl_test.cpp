// The gunsight drawn through the device on both paths, read back from the window: black reticle
// lines where the file puts them on a white view.
#include "hud/gunsight.h"

#include "../../render/tests/ogl_fixture.h"

#include "core/fs.h"
#include "render/ogl_shader.h"
#include "render/shader_session.h"

#include <string>

namespace {

class GunsightPixels : public OglTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        oglSetLegacyProfile(GetParam());
        OglTest::SetUp();
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ::testing::internal::CaptureStderr();
        if (!GetParam())
            oglLoadShaders(); // as the client's start-up does on the core path
        persGunsightLoadTextures(); // no pictures here: logged, the materials are made anyway
        ::testing::internal::GetCapturedStderr();
        // 64 x 48 at 90 degrees: one mil is 1/1000 of the half width across, 1/750 of the half height.
        oglSetPerspective(90.0f, 1.0f, 10000.0f);
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetViewMatrix(id);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        persGunsightFreeTextures();
        oglKillShaders();
        fsSetLooseDataDir("");
        OglTest::TearDown();
        oglSetLegacyProfile(true);
    }
    static bool dark(uint32_t c) { return (c & 0xFF) < 64 && ((c >> 8) & 0xFF) < 64 && ((c >> 16) & 0xFF) < 64; }
    static bool light(uint32_t c) { return (c & 0xFF) > 192 && ((c >> 8) & 0xFF) > 192 && ((c >> 16) & 0xFF) > 192; }
};

TEST_P(GunsightPixels, ReticleLinesAreBlackWhereTheFilePutsThem)
{
    // 15.625 mils up is the middle of row 24 (half a row of the 48 rows' 1500 mils).
    const std::string text = "thinline -500 15.625 500 15.625\n" // across row 24, x 16 .. 48
                             "thickline 250 -250 250 250 20\n" // a band at x 40, rows 16 .. 32
                             "triangle -700 300 -600 300 -650 360\n";
    GUNSIGHT* r = persGunsightRecord(0);
    persGunsightReset(r);
    ::testing::internal::CaptureStderr();
    persGunsightLoadText(r, "pixels.gs", text.data(), int(text.size()));
    ::testing::internal::GetCapturedStderr();
    persGunsightBeginFrame();
    ASSERT_EQ(persGunsightDraw(0), 1);
    EXPECT_TRUE(dark(pixel(32, 24))) << std::hex << pixel(32, 24);
    EXPECT_TRUE(dark(pixel(20, 24))) << std::hex << pixel(20, 24);
    EXPECT_TRUE(light(pixel(8, 24))) << "beyond the line's end";
    EXPECT_TRUE(light(pixel(56, 24)));
    EXPECT_TRUE(light(pixel(32, 40))) << "off the line";
    EXPECT_TRUE(dark(pixel(40, 28))) << std::hex << pixel(40, 28);
    EXPECT_TRUE(dark(pixel(40, 20)));
    EXPECT_TRUE(light(pixel(40, 44))) << "above the band's end";
    EXPECT_TRUE(light(pixel(48, 28)));
    // The pass leaves the matrices as it found them.
    const float* view = oglGetViewMatrix();
    EXPECT_EQ(view[0], 1);
    EXPECT_EQ(view[14], 0);
    persGunsightReset(r);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, GunsightPixels, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Legacy" : "Core"; });

} // namespace
