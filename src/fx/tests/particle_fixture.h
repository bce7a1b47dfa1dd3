#pragma once
// A started device on either GL path (VY7_GL_PATH=core for the core path) with the sample data
// (atlas, definitions and shaders from tools/gen_fx.py and the sample programs), the particle
// definitions and manager made, and a camera at the render-frame origin looking along +z, so
// camera distances are render-frame z values (world z negated).
#include "app/cam.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "fx/datafx.h"
#include "fx/particlemgr.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/shader_session.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fxtest {

inline bool corePath()
{
    const char* v = getenv("VY7_GL_PATH");
    return v && strcmp(v, "core") == 0;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class ParticleFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override
    {
        legacy_ = !corePath();
        oglSetLegacyProfile(legacy_);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("particle test", 0, 0, kWidth, kHeight, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        oglResizeClientArea(kWidth, kHeight);
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ASSERT_TRUE(oglLoadShaders());
        setClock(1000);
        float end = 5000.0f;
        uint32_t bits;
        memcpy(&bits, &end, sizeof bits);
        oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
        camUpdateShadowView(kIdentity);
        oglSetViewport(0, 0, kWidth, kHeight);
        oglSetViewMatrix(kIdentity);
        oglSetWorldMatrix(kIdentity);
        oglSetPerspective(90.0f, 1.0f, 1000.0f);
        frustumUpdate(1);
        // The device's default blend factors in GL too, as the frame's earlier passes leave them.
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_ONE);
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, oglDisplaySettings.dstBlend);
        scnSetRenderPass(SCN_PASS_NORMAL);
        fxInitDataFx();
        fxInitParticleMgr();
        ASSERT_NE(fxGetParticleMgr(), nullptr);
    }

    void TearDown() override
    {
        fxKillParticleMgr();
        fxKillDataFx();
        scnSetRenderPass(0);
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

    static void setClock(uint32_t ms) { gmlpFrameTime = ms; }
    static ParticleMgr& mgr() { return *fxGetParticleMgr(); }
    static int atlas(const char* name) { return fxGetDataFx()->findAtlasIndex(name); }

    // A live particle at render-frame (x, y, z), drawn with the atlas image and colour for the
    // whole of a long life; updated once so it is drawable.
    static Particle2* plain(float x, float y, float z, float size = 1.0f, const char* image = "white",
                            float red = 1, float green = 1, float blue = 1)
    {
        Particle2* p = mgr().newParticle();
        p->atlasIndex = int16_t(atlas(image));
        p->position = p->previousPosition = p->spawnPosition = {x, y, -double(z)};
        p->lifetime = -1;
        p->t0 = int32_t(gmlpFrameTime);
        p->t3 = p->t0 + 100000;
        p->alphaKeys[0] = p->alphaKeys[1] = 1;
        p->sizeKeys[0] = p->sizeKeys[1] = size;
        p->colourKeys[0] = p->colourKeys[1] = {red, green, blue};
        p->flags = PDEF_NOMOVE;
        p->material = -1;
        return p;
    }

    // The back-buffer pixel at (x, y) from the bottom left, as 0xBBGGRR.
    static uint32_t pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | (uint32_t(rgba[1]) << 8) | (uint32_t(rgba[2]) << 16);
    }

    static void clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    bool legacy_ = true;
    PlatWindow* window_ = nullptr;
};

} // namespace fxtest
