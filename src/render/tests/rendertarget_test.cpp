// Off-screen targets: their size, the clear to opaque black, the pixel projection, the colour
// texture that samples what was drawn, and the window's frame buffer afterwards.
#include "render/rendertarget.h"
#include "render/framebuffer.h"

#include "ogl_fixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class RenderTargetTest : public OglTest {};

TEST_F(RenderTargetTest, DrawsOffScreenAndSamplesAsATexture)
{
    RefPtr<oglRenderTarget> target = new oglRenderTarget(32, 16, 4, GL_RGBA8);
    EXPECT_EQ(target->width(), 32);
    EXPECT_EQ(target->height(), 16);
    EXPECT_EQ(target->colorTexture(), 0u) << "no texture before the first begin";
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(target->begin(true));
    EXPECT_NE(target->colorTexture(), 0u);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
    // Cleared to opaque black, depth 1.
    uint8_t rgba[4] = {9, 9, 9, 9};
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);
    float depth = 0;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    // In target pixels: the right half of the target red.
    target->pixelProjection();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 32);
    EXPECT_FLOAT_EQ(projection[5], 2.0f / 16);
    EXPECT_FLOAT_EQ(projection[10], -1.0f) << "depth -1 to 1";
    EXPECT_FLOAT_EQ(projection[12], -1.0f);
    EXPECT_FLOAT_EQ(projection[13], -1.0f);
    float modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    EXPECT_EQ(modelView[12], 0);
    EXPECT_EQ(modelView[0], 1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(16, 0);
    glVertex2f(32, 0);
    glVertex2f(32, 16);
    glVertex2f(16, 16);
    glEnd();
    target->end();
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    // The colour texture holds the picture.
    std::vector<uint8_t> texels(32 * 16 * 4);
    glBindTexture(GL_TEXTURE_2D, target->colorTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels[(8 * 32 + 4) * 4], 0) << "left half black";
    EXPECT_EQ(texels[(8 * 32 + 24) * 4], 255) << "right half red";
    EXPECT_EQ(texels[(8 * 32 + 24) * 4 + 1], 0);
    // Without a clear the target keeps its picture.
    ASSERT_TRUE(target->begin(false));
    glReadPixels(24, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    target->end();
}

// The caller's masks and scissor would keep parts of the last picture: the clear takes all of it
// and leaves them as they were.
TEST_F(RenderTargetTest, TheClearTakesTheWholeTargetWhateverTheMasks)
{
    RefPtr<oglRenderTarget> target = new oglRenderTarget(16, 16, 4, GL_RGBA8);
    ASSERT_TRUE(target->begin(false));
    glClearColor(1, 1, 1, 1);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    ASSERT_TRUE(target->begin(true));
    uint8_t rgba[4] = {};
    float depth = 0;
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    GLboolean mask = GL_TRUE, colour[4] = {};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    EXPECT_EQ(mask, GL_FALSE);
    EXPECT_EQ(colour[1], GL_FALSE);
    EXPECT_EQ(colour[0], GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    target->end();
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

TEST_F(RenderTargetTest, ASizeBelowOneIsOnePixel)
{
    for (const auto& size : {std::array<int, 2>{0, -3}, std::array<int, 2>{-3, 0}}) {
        RefPtr<oglRenderTarget> t = new oglRenderTarget(size[0], size[1], 3, GL_RGB8);
        EXPECT_EQ(t->width(), 1);
        EXPECT_EQ(t->height(), 1);
    }
    RefPtr<oglRenderTarget> target = new oglRenderTarget(0, -3, 3, GL_RGB8);
    ASSERT_TRUE(target->begin(true));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1);
    EXPECT_EQ(viewport[3], 1);
    target->end();
}

// A colour format the driver can't draw into: no target, and the window's frame buffer is bound.
TEST_F(RenderTargetTest, AnIncompleteTargetRefusesToBegin)
{
    RefPtr<oglRenderTarget> target = new oglRenderTarget(8, 8, 4, GL_COMPRESSED_RGBA);
    static_cast<void>(glGetError());
    if (target->begin(true)) {
        target->end();
        GTEST_SKIP() << "this driver draws into a compressed format";
    }
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    static_cast<void>(glGetError());
}

// The settings page asks this record whether water reflections can be offered.
TEST_F(RenderTargetTest, TheFrameBufferRecordIsMadeOnDemandOncePerContext)
{
    EXPECT_EQ(fboGetExtensions(7, false), nullptr) << "asked without create";
    FBOExtensions* made = fboGetExtensions(7, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(fboGetExtensions(7, false), made);
    EXPECT_EQ(fboGetExtensions(7, true), made);
    EXPECT_NE(fboGetExtensions(0, true), made) << "each context has its own";
    // This GL offers frame buffers with every entry point.
    EXPECT_EQ(made->loadedEntryPoints(), 13);
    EXPECT_TRUE(made->supported());
}

} // namespace
