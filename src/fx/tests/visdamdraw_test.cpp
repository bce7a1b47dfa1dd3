// Spawn protection in a GL context under Xvfb: the colour the legacy programs draw a protected
// vehicle's nodes with.
#include "app/gmlp.h"
#include "core/fs.h"
#include "fx/visdam.h"
#include "platform/plat_window.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/shader_session.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used for the view, world, projection and node matrices alike, so vertex positions pass through
// unchanged as clip coordinates and a quad from -1 to 1 covers the whole window.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// True only when VY7_GL_PATH is exactly "core"; an unset variable or any other value selects the
// legacy path.
bool corePath()
{
    const char* v = std::getenv("VY7_GL_PATH");
    return v && std::strcmp(v, "core") == 0;
}

class VisdamDraw : public ::testing::Test {
protected:
    static constexpr int kWidth = 32, kHeight = 32;
    // The profile is chosen before the context is created, and the device start, shader load and
    // visdamInit follow once a context exists. A failed ASSERT leaves this method early, but
    // TearDown still runs.
    void SetUp() override
    {
        legacy_ = !corePath();
        oglSetLegacyProfile(legacy_);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("spawn protection", 0, 0, kWidth, kHeight, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // If the default attributes are refused, retry with 16-bit colour, 16-bit depth and no
        // alpha bits. Losing framebuffer alpha does not matter, because the test reads the colour
        // factor and no pixels.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        oglResizeClientArea(kWidth, kHeight);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ASSERT_TRUE(oglLoadShaders());
        ASSERT_EQ(visdamInit(), 1);
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
    }
    // Also runs after a partly failed set-up or a skipped test, hence the checks on the material,
    // the device and the window. The context goes last, since releasing shaders and device objects
    // needs it.
    void TearDown() override
    {
        visdamKill();
        if (node_.material)
            refDrop(node_.material);
        delete v_.objectData;
        v_.objectData = nullptr;
        oglKillShaders();
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        // The profile is process-wide state, so it is put back for whichever test runs next.
        oglSetLegacyProfile(true);
    }
    // A full-window red quad as the vehicle's whole model.
    void makeVehicle()
    {
        const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            verts_[i].pos[0] = c[i][0];
            verts_[i].pos[1] = c[i][1];
            verts_[i].normal[2] = -1;
            const uint8_t red[4] = {255, 0, 0, 255};
            std::memcpy(verts_[i].colour, red, 4);
        }
        std::memset(&node_, 0, sizeof node_);
        node_.flags = OBJECT_INDEXED | OBJECT_VISIBLE | 0x200;
        // The node only borrows the vertex and index arrays; they are fixture members and outlive
        // every use of it.
        node_.baseVertices = verts_;
        node_.indices = indices_;
        node_.vertexCount = 4;
        node_.triangleCount = 2;
        node_.materialIndex = -1;
        node_.textureIndex = -1;
        std::memcpy(node_.matrix, kIdentity, sizeof kIdentity);
        node_.material = new oglMaterial;
        // This reference is the one TearDown drops.
        refTake(node_.material);
        std::snprintf(type_.states[0].name, 32, "spawnprotect");
        type_.states[0].StateType = 6;
        type_.states[0].StateSubType = 22;
        type_.Type = VEH_TYPE_GROUND;
        v_.type = &type_;
        v_.objectData = new VehicleObjectData;
        v_.objectData->root = &node_;
    }
    bool legacy_ = true;
    PlatWindow* window_ = nullptr;
    OB_VERTEX verts_[4] = {};
    // Two triangles sharing the diagonal from corner 0 to corner 2, matching the triangleCount of
    // 2.
    uint16_t indices_[6] = {0, 1, 2, 0, 2, 3};
    OBJECT node_{}; // empty until the test fills it: the tear-down reads it either way
    VehicleType type_;
    Vehicle v_;
};

// While a protected node is drawn the legacy programs' colour is the current colour at half
// alpha; after it the full colour again.
TEST_F(VisdamDraw, AProtectedNodeDrawsWithHalfAlpha)
{
    if (!legacy_)
        GTEST_SKIP() << "the colour factor is the legacy path's";
    makeVehicle();
    gmlpFrameTime = 1000;
    // Index 0 is the state entry makeVehicle filled in; the update then has to install the
    // callback on the root node.
    visdamSetPartState(&v_, 0, 1);
    visdamUpdate(&v_);
    ASSERT_EQ(node_.stateCallback, visdamSpawnProtectCallback);
    glslProgram* def = OpenGLShader::instance().findProgram("default");
    ASSERT_NE(def, nullptr);
    def->apply();
    // The bytes give r = 0x99 / 255 = 0.6, g = 0.4, b = 0.2 and alpha 1.0.
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFF336699); // a, b, g, r
    const float r = 0x99 / 255.0f, g = 0x66 / 255.0f, b = 0x33 / 255.0f;
    // Returns a copy, so the values read between the two callback calls survive the second one.
    auto colour = [] {
        const float* c = oglGetLegacyPolyColor()->floats();
        return std::vector<float>(c, c + 4);
    };
    // The callback is called directly, with 0 for before the draw and 1 for after it; nothing is
    // rendered.
    node_.stateCallback(&node_, 0);
    const std::vector<float> during = colour();
    node_.stateCallback(&node_, 1);
    const std::vector<float> after = colour();
    const float want[2][4] = {{r, g, b, 0.5f}, {r, g, b, 1.0f}};
    for (int k = 0; k < 4; ++k) {
        // The tolerance is finer than one 8-bit step (about 0.0039), so even an alpha of 127 / 255
        // = 0.498 would fail against 0.5.
        EXPECT_NEAR(during[k], want[0][k], 1e-3) << k;
        EXPECT_NEAR(after[k], want[1][k], 1e-3) << k;
    }
}

} // namespace
