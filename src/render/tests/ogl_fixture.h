#pragma once
// A hidden window with a GL context and a started device, for tests that talk to GL.
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class OglTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("ogl test", 0, 0, width_, height_, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        ASSERT_TRUE(platGlCreateContext(window_, PlatGlAttributes{}));
        if (startDevice_) {
            ASSERT_EQ(oglStartDevice(), 1);
            // As the window layer does: the device's full-window viewport is the client area.
            oglResizeClientArea(width_, height_);
        }
    }

    void TearDown() override
    {
        if (oglIsDeviceUp())
            oglKill();
        // The context goes with the window, so no later test finds one current.
        if (window_) {
            platGlDeleteContext(window_);
            platWindowDestroy(window_);
        }
        // The video system stays up: its shutdown unloads the GL driver, and the driver's own
        // caches from the draws would then show as leaks under the sanitizers.
    }

    // The back-buffer pixel at (x, y) from the bottom left, as 0xAABBGGRR.
    static uint32_t pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | (uint32_t(rgba[1]) << 8) | (uint32_t(rgba[2]) << 16) | (uint32_t(rgba[3]) << 24);
    }

    static uint32_t rgb(uint32_t colour) { return colour & 0xFFFFFF; }

    bool startDevice_ = true;
    int width_ = kWidth, height_ = kHeight; // a fixture may ask for another size before SetUp
    PlatWindow* window_ = nullptr;
};
