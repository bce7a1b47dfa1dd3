#pragma once
// One hidden window and GL context for the whole test program (textures made by one test stay
// valid for the next), a 2-D projection in pixels and back-buffer reads.
#include "platform/plat_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace trel_test {

constexpr int kGlWidth = 640;
constexpr int kGlHeight = 64;

// Why the window could not be made (empty when it was), and whether the screen is too shallow
// for any GL visual.
struct GlEnvFailure {
    std::string reason;
    bool depth = false;
};
inline GlEnvFailure& glEnvFailure()
{
    static GlEnvFailure failure;
    return failure;
}

inline bool glEnvUp()
{
    static bool up = [] {
        if (!platVideoInit()) {
            glEnvFailure().reason = "no display (run under xvfb-run)";
            return false;
        }
        PlatWindow* w = platWindowCreate("trel test", 0, 0, kGlWidth, kGlHeight, PLAT_WINDOW_HIDDEN, nullptr);
        if (!w) {
            glEnvFailure() = {std::string("no GL window: ") + platWindowCreateError(), platWindowCreateFailedForDepth()};
            return false;
        }
        if (!platGlCreateContext(w, PlatGlAttributes{})) {
            glEnvFailure().reason = "no GL context";
            return false;
        }
        return true;
    }();
    return up;
}

// Clears to black and sets a pixel projection with the origin at the lower left.
inline void glFrame()
{
    glViewport(0, 0, kGlWidth, kGlHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kGlWidth, 0, kGlHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    for (int i = 0; i < 4; ++i)
        glDisable(GL_CLIP_PLANE0 + i);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
}

// The colour at (x, y) as three bits, red 1, green 2, blue 4, each set when the channel is
// above half: the same at any display depth.
inline int colourAt(int x, int y)
{
    uint8_t rgba[4] = {};
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (rgba[0] > 128 ? 1 : 0) | (rgba[1] > 128 ? 2 : 0) | (rgba[2] > 128 ? 4 : 0);
}

enum { BLACK = 0, RED = 1, GREEN = 2, YELLOW = 3, BLUE = 4, WHITE = 7 };

// A 2x2 texture, texel (0,0) red, (1,0) green, (0,1) blue, (1,1) white; nearest sampling.
inline GLuint fourColourTexture()
{
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

} // namespace trel_test

// Skipped on a screen with no GL visual at all (8 bits deep), failed for any other reason.
#define TREL_REQUIRE_GL()                                                                               \
    do {                                                                                                \
        if (!trel_test::glEnvUp()) {                                                                    \
            if (trel_test::glEnvFailure().depth)                                                        \
                GTEST_SKIP() << trel_test::glEnvFailure().reason << ": GL tests need a screen of 16 or 24 bits"; \
            FAIL() << trel_test::glEnvFailure().reason;                                                 \
        }                                                                                               \
    } while (0)
