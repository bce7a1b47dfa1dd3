// The particle passes on both GL paths (ctest runs them again with VY7_GL_PATH=core): what each
// pass draws, batches and blending read back from the window, lighting on the legacy path, the
// states left behind, and a list larger than 16-bit indices reach.
#include "world/ob.h"

#include "particle_fixture.h"

#include <set>
#include <vector>

using namespace fxtest;

namespace {

class ParticlePassTest : public ParticleFixture {
protected:
    // The frame's steps before the passes: update, lists; full light so colours show as given.
    void frame()
    {
        mgr().update();
        mgr().lightColour[0] = mgr().lightColour[1] = mgr().lightColour[2] = 1.0f;
        fxBuildParticleLists();
    }
    // The off-screen pass of the path.
    void offscreen() { legacy_ ? fxDrawParticlesLegacy() : fxDrawParticlesCore(); }
    bool interleaved(float x)
    {
        return legacy_ ? fxDrawParticlesInterleavedLegacy(x) : fxDrawParticlesInterleavedCore(x);
    }
    static uint64_t draws() { return obGetRenderStats()->counters[OB_RC_DRAW_ELEMENTS]; }
    static void grey()
    {
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    static int red(uint32_t c) { return int(c & 0xFF); }
    static int green(uint32_t c) { return int((c >> 8) & 0xFF); }
};

TEST_F(ParticlePassTest, InterleavedPassStopsAtTheObjectsDistance)
{
    std::vector<Particle2*> ps;
    for (float z : {30.0f, 20.0f, 10.0f, 5.0f})
        ps.push_back(plain(0, 0, z, 0.5f));
    frame();
    ASSERT_EQ(mgr().mainList.size(), 4u);
    setClock(1500);
    const uint64_t before = draws();
    interleaved(10);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ps[size_t(i)]->lastDrawnTime, 1500) << "distance " << ps[size_t(i)]->cameraDistance;
    EXPECT_NE(ps[3]->lastDrawnTime, 1500);
    EXPECT_EQ(mgr().resumeIndex, 3u);
    EXPECT_EQ(draws(), before + 1) << "one batch";
    // Another object at the same distance: nothing more, but the legacy form still says the list
    // holds particles; the core form only reports what it drew.
    EXPECT_EQ(interleaved(10), legacy_);
    EXPECT_TRUE(interleaved(-1));
    EXPECT_EQ(ps[3]->lastDrawnTime, 1500);
    EXPECT_EQ(mgr().resumeIndex, 4u);
    EXPECT_EQ(interleaved(-1), legacy_) << "the walk ends for the frame";

    // Outside the normal pass nothing draws.
    fxBuildParticleLists();
    scnSetRenderPass(SCN_PASS_REFLECTION);
    EXPECT_FALSE(interleaved(-1));
    EXPECT_EQ(mgr().resumeIndex, 0u);
    scnSetRenderPass(SCN_PASS_NORMAL);
}

TEST_F(ParticlePassTest, GlowMakesItsOwnAdditiveBatch)
{
    // Far to near (squared distances 629, 506, 500): right, middle, left.
    Particle2* left = plain(-10, 0, 20, 3.0f, "white", 1, 0, 0);
    Particle2* middle = plain(0, 0, 22.5f, 3.0f, "white", 1, 0, 0);
    Particle2* right = plain(10, 0, 23, 3.0f, "white", 1, 0, 0);
    for (Particle2* p : {left, middle, right})
        p->alphaKeys[0] = p->alphaKeys[1] = 0.5f;
    middle->flags |= PDEF_GLOW;
    middle->glow = -1;
    frame();
    grey();
    const uint64_t before = draws();
    offscreen();
    EXPECT_EQ(draws(), before + 3) << "plain, glowing, plain: three batches";
    const uint32_t plainPixel = pixel(kWidth / 4, kHeight / 2);
    const uint32_t glowPixel = pixel(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(red(plainPixel), 191, 4);  // 0.5 x red + 0.5 x grey
    EXPECT_NEAR(green(plainPixel), 64, 4);
    EXPECT_NEAR(red(glowPixel), 255, 4);   // grey + 0.5 x red
    EXPECT_NEAR(green(glowPixel), 128, 4);
    EXPECT_EQ(pixel(kWidth * 3 / 4, kHeight / 2), plainPixel);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_DESTBLEND), oglDisplaySettings.dstBlend) << "blend restored";
}

TEST_F(ParticlePassTest, GlowLastsItsTime)
{
    Particle2* p = plain(0, 0, 20, 3.0f, "white", 1, 0, 0);
    p->alphaKeys[0] = p->alphaKeys[1] = 0.5f;
    p->flags |= PDEF_GLOW;
    p->glow = 200;
    struct Row {
        uint32_t now;
        int green;
    } rows[] = {{1100, 128}, {1199, 128}, {1200, 64}, {1500, 64}};
    for (const Row& r : rows) {
        setClock(r.now);
        frame();
        grey();
        offscreen();
        EXPECT_NEAR(green(pixel(kWidth / 2, kHeight / 2)), r.green, 4) << r.now;
    }
}

TEST_F(ParticlePassTest, LegacyLightingDarkensACopyOnce)
{
    if (!legacy_)
        GTEST_SKIP() << "the core path lights particles in its program";
    Particle2* white = plain(0, 0, 20, 3.0f, "white");
    Particle2* rain = plain(0, 0, 20, 3.0f, "rain");
    rain->visible = 0;
    frame();
    mgr().lightColour[0] = mgr().lightColour[1] = mgr().lightColour[2] = 0.5f;
    clear();
    fxDrawParticlesLegacy();
    EXPECT_NEAR(red(pixel(kWidth / 2, kHeight / 2)), 128, 3) << "white under light 0.5 is grey";
    EXPECT_FLOAT_EQ(white->colour[0], 1.0f) << "the stored colour stays";
    // The interleaved pass of the same frame: darkened once more it would be 64.
    clear();
    fxDrawParticlesInterleavedLegacy(-1);
    EXPECT_NEAR(red(pixel(kWidth / 2, kHeight / 2)), 128, 3);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_FOGENABLE), 1u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 1u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE), 1u);

    // The rain image: lit off screen, not in the interleaved pass.
    white->visible = 0;
    rain->visible = 1;
    oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0); // left on by the interleaved pass
    frame();
    mgr().lightColour[0] = mgr().lightColour[1] = mgr().lightColour[2] = 0.5f;
    // The rain image is a thin line: filtered down on a small card it covers part of a pixel, so
    // the two passes are compared with each other.
    clear();
    fxDrawParticlesLegacy();
    const int lit = red(pixel(kWidth / 2, kHeight / 2));
    clear();
    fxDrawParticlesInterleavedLegacy(-1);
    const int unlit = red(pixel(kWidth / 2, kHeight / 2));
    EXPECT_GT(unlit, 40) << "the line shows";
    EXPECT_NEAR(lit, unlit / 2, 3) << "rain is darkened in the off-screen pass, not here";
}

// A rain card is drawn over the columns of its streak alone: the clear rest of the image costs
// fragments (blended, on a software rasterizer) and shows nothing. The same card size in white
// counts the whole card.
TEST_F(ParticlePassTest, ARainCardCoversItsStreakAlone)
{
    auto fragments = [&](const char* image) {
        Particle2* p = plain(0, 0, 20, 10.0f, image);
        frame();
        grey();
        GLuint q = 0;
        glGenQueries(1, &q);
        glBeginQuery(GL_SAMPLES_PASSED, q);
        offscreen();
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint n = 0;
        glGetQueryObjectuiv(q, GL_QUERY_RESULT, &n);
        glDeleteQueries(1, &q);
        p->visible = 0;
        return n;
    };
    const GLuint white = fragments("white");
    // The streak: brighter than the grey in the middle column, grey well to the side.
    const GLuint rain = fragments("rain");
    int brightest = 0, at = -1;
    for (int x = 0; x < kWidth; ++x)
        if (red(pixel(x, kHeight / 2)) > brightest) {
            brightest = red(pixel(x, kHeight / 2));
            at = x;
        }
    EXPECT_GT(brightest, 128 + 20) << "the line shows";
    EXPECT_NEAR(at, kWidth / 2, 3);
    EXPECT_EQ(red(pixel(kWidth / 4, kHeight / 2)), red(pixel(2, 2)));
    ASSERT_GT(white, 500u);
    EXPECT_GT(rain, 0u);
    EXPECT_LT(rain, white / 4) << "the card's clear columns are not drawn";
}

TEST_F(ParticlePassTest, AtlasImagesAreTheRightWayUp)
{
    // Row 0 of the atlas is white, row 7 blue: a v turned over would draw blue.
    Particle2* white = plain(0, 0, 20, 3.0f, "white");
    frame();
    clear();
    offscreen();
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), 0xFFFFFFu);
    white->atlasIndex = int16_t(atlas("fx56")); // the first image of row 7
    frame();
    clear();
    offscreen();
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), 0xFF0000u);
}

TEST_F(ParticlePassTest, TwentyThousandParticlesDrawWhole)
{
    // Far on one side, near on the other, the rest small in between: more vertices than 16-bit
    // indices reach, so the list is drawn in two batches and the last particle still lands.
    Particle2* far = plain(-10, 0, 30, 4.0f, "white", 1, 0, 0);
    Particle2* near = plain(14.0f / 3.0f, 0, 14, 2.0f, "white", 0, 1, 0); // as far across as `far`
    std::vector<Particle2*> all{far, near};
    for (int i = 0; i < 19998; ++i)
        all.push_back(plain(0, 0, 20.0f - float(i) * 0.0001f, 0.05f, "white", 0, 0, 1));
    frame();
    ASSERT_EQ(mgr().mainList.size(), 20000u);
    EXPECT_EQ(mgr().mainList.front(), far);
    EXPECT_EQ(mgr().mainList.back(), near);
    clear();
    setClock(1700);
    const uint64_t before = draws();
    offscreen();
    EXPECT_EQ(draws(), before + 2);
    for (Particle2* p : all)
        ASSERT_EQ(p->lastDrawnTime, 1700);
    // Either side, whichever way the projection turns x.
    const int across = kWidth / 2 * 10 / 30;
    const std::set<uint32_t> sides{pixel(kWidth / 2 - across, kHeight / 2), pixel(kWidth / 2 + across, kHeight / 2)};
    EXPECT_EQ(sides, (std::set<uint32_t>{0x0000FFu, 0x00FF00u}));
}

TEST_F(ParticlePassTest, StatesAfterTheOffscreenPass)
{
    plain(0, 0, 20);
    frame();
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    offscreen();
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 1u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE), 1u);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_SRCBLEND), oglDisplaySettings.srcBlend);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
}

TEST_F(ParticlePassTest, AnEmptyListChangesNoState)
{
    frame();
    ASSERT_TRUE(mgr().mainList.empty());
    const int states[] = {oglRENDERSTATE_ZWRITEENABLE, oglRENDERSTATE_LIGHTING, oglRENDERSTATE_FOGENABLE,
                          oglRENDERSTATE_ALPHABLENDENABLE, oglRENDERSTATE_SRCBLEND, oglRENDERSTATE_DESTBLEND};
    for (int s : states)
        oglSetRenderState(s, 0);
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    oglSetWorldMatrix(m);
    const uint64_t before = draws();
    offscreen();
    EXPECT_FALSE(interleaved(-1));
    mgr().drawOffscreenCore();
    mgr().drawOffscreenLegacy();
    EXPECT_EQ(draws(), before);
    for (int s : states)
        EXPECT_EQ(oglGetRenderState(s), 0u) << s;
    EXPECT_FLOAT_EQ(oglGetWorldMatrix()[12], 1.0f);
}

TEST_F(ParticlePassTest, BadAtlasIndexDrawsNothing)
{
    Particle2* bad = plain(0, 0, 20, 3.0f);
    bad->atlasIndex = 5000;
    Particle2* good = plain(-10, 0, 30, 3.0f);
    frame();
    clear();
    setClock(1800);
    offscreen();
    EXPECT_EQ(pixel(kWidth / 2, kHeight / 2), 0u);
    EXPECT_NE(bad->lastDrawnTime, 1800);
    EXPECT_EQ(good->lastDrawnTime, 1800);
}

} // namespace
