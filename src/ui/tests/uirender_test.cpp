// The interface's draw over a live device, and the icon sets start-up loads and shutdown frees.
// test-libs: vy7_render platform
#include "ui/ui_local.h"

#include "core/fs.h"
#include "hud/reticle.h"
#include "render/glsl.h"
#include "render/tests/ogl_fixture.h"
#include "app/pi.h"
#include "trel/builder.h"
#include "trel/viewport.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

GLuint linkedProgram()
{
    const char* vs = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
    const char* fs = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    GLuint p = glCreateProgram();
    for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glLinkProgram(p);
    return p;
}

class UiRender : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        viewport_ = std::make_unique<Trel::Viewport>(nullptr, 0, 0, float(kWidth), float(kHeight));
        uiSetViewportForTest(viewport_.get());
    }
    void TearDown() override
    {
        uiSetViewportForTest(nullptr);
        viewport_.reset();
        OglTest::TearDown();
    }
    std::unique_ptr<Trel::Viewport> viewport_;
};

// What the 3-D passes left bound is reset through the device, so the device's caches still
// match GL: binding the same program and texture again after the interface really binds them.
TEST_F(UiRender, LeavesTheDevicesCachesTrueToGl)
{
    GLuint program = linkedProgram();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    oglUseProgram(program);
    oglBindTextureToUnit(3, texture, GL_TEXTURE_2D);
    static const float points[9] = {};
    oglSetVertexPointer(3, GL_FLOAT, 0, points);
    uiRender();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    oglUseProgram(program);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program);
    oglBindTextureToUnit(3, texture, GL_TEXTURE_2D);
    oglSetActiveTextureUnit(3);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);
    oglSetActiveTextureUnit(0);
    oglUseProgram(0);
    oglClearTextureUnits(0);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
}

// The toolkit's blank textures are texture-table entries whose corners reach the part of the
// texture the size fills; releasing one frees its entry.
TEST_F(UiRender, BlankTexturesCoverTheirSizeAndReleaseFreesThem)
{
    uiInstallTextureHooks();
    const Trel::ImageRef image = Trel::CreateTexture(100, 50, 24);
    ASSERT_GE(image.texture, 0);
    EXPECT_TRUE(piIsTextureValid(image.texture, 0));
    float u = 0, v = 0;
    ASSERT_TRUE(piGetTextureCoordScale(image.texture, 0, &u, &v));
    EXPECT_LT(u, 1.0f) << "100 wide in a 128-wide level";
    EXPECT_FLOAT_EQ(image.uv[2][0], u);
    EXPECT_FLOAT_EQ(image.uv[2][1], v);
    EXPECT_FLOAT_EQ(image.uv[1][0], u);
    EXPECT_FLOAT_EQ(image.uv[3][1], v);
    Trel::ReleaseTexture(image.texture);
    EXPECT_FALSE(piIsTextureValid(image.texture, 0));
    Trel::SetTextureCreation(nullptr);
    Trel::SetTextureRelease(nullptr);
}

TEST_F(UiRender, StartUpLoadsTheIconSetsAndShutdownFreesThem)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("uirender_" + std::to_string(::getpid()));
    fs::create_directories(dir / "ui" / "textures");
    fs::create_directories(dir / "ui" / "uidata" / "chat");
    std::ofstream(dir / "ui" / "textures" / "mapvehicles.uv") << "0 0 0.5 0.5\n0.5 0 1 0.5\n";
    std::ofstream(dir / "ui" / "uidata" / "chat" / "commicons3.uv") << "0 0 1 1\n";
    fsSetMode(0);
    fsSetLooseDataDir(dir.string());
    UiState& ui = uiState();
    uiLoadIconSets();
    ASSERT_NE(ui.mapVehicleIcons, nullptr);
    ASSERT_NE(ui.chatIcons, nullptr);
    EXPECT_EQ(ui.mapVehicleIcons->count(), 2);
    EXPECT_EQ(ui.chatIcons->count(), 1);
    ui.mapKeyIcons = persReticleLoad("ui/uidata/map/mapkey"); // as a first use would
    EXPECT_EQ(uiKill(), 0);
    EXPECT_EQ(ui.mapVehicleIcons, nullptr);
    EXPECT_EQ(ui.chatIcons, nullptr);
    EXPECT_EQ(ui.mapKeyIcons, nullptr);
    EXPECT_EQ(uiKill(), 0); // nothing left to free
    fsSetLooseDataDir("");
    fs::remove_all(dir);
}

} // namespace
