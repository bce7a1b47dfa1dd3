#pragma once
// A small hidden window with a GL device on either path, the sample grass images and the
// packaged programs loaded, a camera looking along +y from just above the ground, and a frame
// that culls and draws the grass and counts the pixels that are not black.
#include "app/cam.h"
#include "app/gmlp.h"
#include "core/fs.h"
#include "core/world.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/shadow.h"
#include "vegetation/grass.h"
#include "../../../tests/fakes/gl_window.h"
#include "sample_trees.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

constexpr int kGrassScreenSize = 96;

class GrassScreen : public ::testing::Test {
protected:
    void StartScreen(bool legacy)
    {
        oglSetLegacyProfile(legacy);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("grass drawing", 0, 0, kGrassScreenSize, kGrassScreenSize, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        oglResizeClientArea(kGrassScreenSize, kGrassScreenSize);
        dir_ = std::filesystem::temp_directory_path() / ("vy7grassdraw_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        ASSERT_TRUE(copySampleTrees(dir_));
        std::filesystem::create_directory_symlink(std::filesystem::path(VY7_SOURCE_DIR) / "data" / "sample" / "fx" / "fx",
                                                  dir_ / "fx");
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
        ASSERT_TRUE(oglLoadShaders());
        // The cards are lit as the ground: a white ambient light, as at noon.
        oglSetRenderState(oglRENDERSTATE_AMBIENT, 0xFFFFFFFF);
        oglApplyLights();
        worldSetOrigin(Vec3d{0, 0, 0});
        savedReceivers_ = shadowReceivers;
        shadowReceivers = 0;
        gmlpFrameTime = 50000;
        View(Vec3f{0, 0, -0.6f});
    }

    void TearDown() override
    {
        grassKill();
        grassClearRequests();
        shadowReceivers = savedReceivers_;
        oglKillShaders();
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        std::filesystem::remove_all(dir_);
        oglSetLegacyProfile(true);
    }

    // The eye at a render-frame position looking horizontally along +y (up is -z); the sphere
    // test's coefficients and the box test's planes, as the frame builds them before the passes.
    static void View(Vec3f eye)
    {
        CamViewPoint v{};
        v.eyeOffset = Vec3f{-eye.x, -eye.y, -eye.z};
        v.xAxis = Vec3f{1, 0, 0};
        v.yAxis = Vec3f{0, 0, -1};
        v.zAxis = Vec3f{0, 1, 0};
        auto dot = [](Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        v.viewTranslation = Vec3f{dot(v.eyeOffset, v.xAxis), dot(v.eyeOffset, v.yAxis), dot(v.eyeOffset, v.zAxis)};
        camSetViewPoint(v);
        const float m[16] = {v.xAxis.x, v.yAxis.x, v.zAxis.x, 0, v.xAxis.y, v.yAxis.y, v.zAxis.y, 0,
                             v.xAxis.z, v.yAxis.z, v.zAxis.z, 0, v.viewTranslation.x, v.viewTranslation.y,
                             v.viewTranslation.z, 1};
        oglSetViewMatrix(m);
        oglSetPerspective(45.0f, 1.0f, 6000.0f);
        frustumUpdate(1);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetWorldMatrix(identity);
        frustumBuildPlanes();
    }

    // One frame: cleared to black, the grass culled and drawn; the pixels that are not black.
    static int Frame()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        grassCull();
        grassDraw();
        glFinish();
        std::vector<uint8_t> rgba(size_t(kGrassScreenSize * kGrassScreenSize * 4));
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kGrassScreenSize, kGrassScreenSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int lit = 0;
        for (int i = 0; i < kGrassScreenSize * kGrassScreenSize; ++i) {
            const uint8_t* p = &rgba[size_t(4 * i)];
            lit += (p[0] > 8 || p[1] > 8 || p[2] > 8) ? 1 : 0;
        }
        return lit;
    }

    PlatWindow* window_ = nullptr;
    std::filesystem::path dir_;
    int savedReceivers_ = 0;
};
