// The view overlays' "basiccolor" program and material on both device paths.
#include "hud/persview.h"

#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/shader_session.h"
#include "../../../tests/fakes/gl_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test calls start() itself, because the profile has to be chosen before the context is
// created and SetUp takes no argument. TearDown also has to cope with a start() that stopped half
// way.
class BasicColor : public ::testing::Test {
protected:
    void start(bool legacy)
    {
        oglSetLegacyProfile(legacy);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("basiccolor test", 0, 0, 64, 48, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // When the default attributes are refused, a second try asks for less: 16 colour bits, no
        // alpha and 16 depth bits.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
    }
    void TearDown() override
    {
        // GL objects have to go while their context still exists, so the material and the shaders
        // come first, then the device, then the context and the window.
        persReleaseBasicColorMaterial();
        oglKillShaders();
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        oglSetLegacyProfile(true);
    }
    PlatWindow* window_ = nullptr;
};

TEST_F(BasicColor, TheCorePathLinksTheProgramAndMakesTheMaterial)
{
    // A failed ASSERT inside start() returns from start() alone, so this macro is needed to end
    // the test too. A skip is not a failure and gets its own check below.
    ASSERT_NO_FATAL_FAILURE(start(false));
    if (IsSkipped())
        return;
    persInitBasicColorMaterial();
    glslProgram* p = OpenGLShader::instance().findProgram("basiccolor");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isLinked());
    oglMaterial* m = persGetBasicColorMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->programName(), "basiccolor");
    EXPECT_TRUE(m->usesProgram());
    EXPECT_EQ(m->getProgram(), p);
    // A second start-up keeps the program and replaces the material.
    persInitBasicColorMaterial();
    EXPECT_EQ(OpenGLShader::instance().findProgram("basiccolor"), p);
    EXPECT_NE(persGetBasicColorMaterial(), nullptr);
}

TEST_F(BasicColor, TheLegacyPathMakesNeither)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    if (IsSkipped())
        return;
    persInitBasicColorMaterial();
    // Under the legacy profile the same call leaves no program and no material, so a caller of the
    // getter has to expect null.
    EXPECT_EQ(OpenGLShader::instance().findProgram("basiccolor"), nullptr);
    EXPECT_EQ(persGetBasicColorMaterial(), nullptr);
}

} // namespace
