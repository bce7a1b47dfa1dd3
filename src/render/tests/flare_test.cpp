// Sun glare on a scripted depth buffer: the covered part, the intensities and what is drawn,
// read back from the framebuffer on either GL path.
#include "render/flare.h"
#include "core/pref.h"
#include "render/framebuffer.h"
#include "render/glsl.h"
#include "render/texture.h"
#include "render/ogl_shader.h"
#include "render/scn.h"
#include "render/uniform.h"
#include "ogl_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Plays a scripted depth buffer to the sun glare code and checks the resulting state and pixels.
// In the depth tests a reference read around the sun comes first, then depth() draws the cover,
// then glareFinish reads again and turns the share of changed samples into the intensity and
// glareAmount. glareDrawFlare draws from that state to the screen or to the glare target. The
// SUN_GLARE record and the CFlare singleton outlive a test, so SetUp prepares them and TearDown
// restores the sprites and clears the intensities.
bool glareOnCorePath()
{
    const char* v = getenv("VY7_GL_PATH");
    return v && std::strcmp(v, "core") == 0;
}

class Glare : public OglTest {
protected:
    static constexpr int W = 320, H = 256;
    void SetUp() override
    {
        width_ = W, height_ = H;
        oglSetLegacyProfile(!glareOnCorePath());
        OglTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const float white[3] = {1, 1, 1};
        glareConfigure(true, false, 1.0f, white);
        SUN_GLARE& g = glareState();
        g.sunInFront = 1;
        g.samplesRead = 0;
        g.flareEnabled = 1;
        g.whiteoutEnabled = 1;
        // Both sample squares start equal, so a comparison without a read finds nothing covered.
        std::fill_n(g.referenceSamples, GLARE_SAMPLE * GLARE_SAMPLE, 0.0f);
        std::fill_n(g.currentSamples, GLARE_SAMPLE * GLARE_SAMPLE, 0.0f);
        // The elements belong to the singleton; TearDown writes this copy back before the test's
        // texture is deleted.
        saved_ = CFlare::instance()->elements;
        scnSetRenderPass(SCN_PASS_NORMAL);
        prefAppPostrenderfilter = 0;
        depth(1.0f, 0, 0, W, H);
        oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000);
        oglClear(1);
    }
    void TearDown() override
    {
        CFlare::instance()->elements = saved_;
        if (sprite_)
            glDeleteTextures(1, &sprite_);
        glareKill();
        // program_ belongs to the shader registry, so it goes when that is cleared and is not
        // deleted here.
        if (program_)
            OpenGLShader::instance().clear();
        scnSetRenderPass(0);
        prefAppPostrenderfilter = 0;
        glareState().intensity = glareState().secondaryIntensity = 0;
        // The client size outlives the device: give the next test the fixture's usual one.
        if (oglIsDeviceUp())
            oglResizeClientArea(kWidth, kHeight);
        OglTest::TearDown();
        oglSetLegacyProfile(true);
    }
    // Depth written over a window rectangle (scissored clear): the "world" drawn over the sun.
    static void depth(float value, int x, int y, int w, int h)
    {
        // glClear respects the scissor box and the depth mask, so the mask must be on for the
        // value to be written; the clear depth goes back to 1 afterwards.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glDepthMask(GL_TRUE);
        glClearDepth(value);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1.0);
    }
    static void sunAt(float x, float y, float intensity)
    {
        glareSetScreenPosition(x, y);
        glareSetIntensity(0.45f * intensity, intensity);
    }
    // A white sprite in element 0, the other elements without textures (they draw nothing).
    void whiteSprite()
    {
        const uint8_t texels[16 * 4] = {};
        std::vector<uint8_t> white(16 * 4, 0xFF);
        (void)texels;
        glGenTextures(1, &sprite_);
        glBindTexture(GL_TEXTURE_2D, sprite_);
        // The texture has one level; the default mipmapping filter would make it incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        auto& e = CFlare::instance()->elements;
        e.assign(8, CFlare::Element{0, 0, 0, nullptr});
        for (int i = 0; i < 8; ++i)
            e[size_t(i)] = CFlare::Element{0, 0, i == 0 ? 100.0f : 0.0f, glareElementColour(i)};
        e[0].glName = sprite_;
        if (!oglIsLegacyProfile())
            coreProgram();
    }
    // Core path: the flare material's program, here a small one over window pixels.
    void coreProgram()
    {
        const char* vs = R"(#version 130
in vec3 position; in vec2 texcoord0; in vec4 colour; out vec2 t; out vec4 c; uniform vec2 window;
void main() { t = texcoord0; c = colour;
  gl_Position = vec4(position.x / window.x * 2.0 - 1.0, position.y / window.y * 2.0 - 1.0, 0.0, 1.0); })";
        const char* fs = R"(#version 130
uniform sampler2D texture0; in vec2 t; in vec4 c; out vec4 o;
void main() { o = texture(texture0, t) * c; })";
        program_ = OpenGLShader::instance().getProgram("flare");
        for (auto [kind, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs}}) {
            RefPtr<glslShader> s = new glslShader(kind);
            s->setSource(text);
            program_->addShader(s.get());
        }
        program_->setAttributeLocation("position", 0);
        program_->setAttributeLocation("colour", 8);
        program_->setAttributeLocation("texcoord0", 2);
        // Here y counts up from the bottom, as it does in at(), so the shader needs no flip.
        program_->getUniform("window", GL_FLOAT_VEC2)->setVec2(float(W), float(H));
    }
    static uint32_t at(int x, int y) { return rgb(pixel(x, y)); }
    static int channel(uint32_t c, int k) { return int((c >> (8 * k)) & 0xFF); }

    std::vector<CFlare::Element> saved_;
    GLuint sprite_ = 0;
    glslProgram* program_ = nullptr;
};

TEST_F(Glare, IntensityFollowsTheCoveredPart)
{
    struct Row {
        const char* what;
        int coverX, coverW; // depth drawn over columns of the square (sun at 160, 128)
        int pass;
        float intensity, amount;
    } rows[] = {
        {"clear sun", 0, 0, SCN_PASS_NORMAL, 0.8f, 0.8f * 0.425f},
        {"fully covered", 150, 20, SCN_PASS_NORMAL, 0.0f, 0.85f},
        {"half covered", 150, 10, SCN_PASS_NORMAL, 0.4f, (0.4f * 0.5f + 0.5f) * 0.85f},
        {"covered in the reflection pass", 150, 20, SCN_PASS_REFLECTION, 0.8f, (0.8f * 0.5f + 1.0f) * 0.85f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        depth(1.0f, 0, 0, W, H);
        sunAt(160, 128, 0.8f);
        glareState().samplesRead = 0;
        // The reference is read with the sun clear; the cover drawn next is what glareFinish finds
        // changed. The sample square is 20 pixels wide, columns 150 to 169, so a cover of 10
        // columns changes half of it.
        glareReadDepth(glareState().referenceSamples);
        EXPECT_EQ(glareState().samplesRead, 1);
        if (r.coverW)
            depth(0.5f, r.coverX, 0, r.coverW, H);
        scnSetRenderPass(r.pass);
        glareFinish();
        EXPECT_NEAR(glareGetIntensity(), r.intensity, 1e-5);
        EXPECT_NEAR(glareState().glareAmount, r.amount, 1e-5);
        scnSetRenderPass(SCN_PASS_NORMAL);
    }
}

// The positions lie 10 pixels or less from an edge: 310 is 320 - 10 and 246 is 256 - 10, so the
// limit itself counts as too near.
TEST_F(Glare, NearAnEdgeTheLastSamplesStay)
{
    sunAt(160, 128, 1.0f);
    glareReadDepth(glareState().referenceSamples);
    glareFinish(); // current = reference
    ASSERT_NEAR(glareGetIntensity(), 1.0f, 1e-6);
    const std::vector<float> before(glareState().currentSamples, glareState().currentSamples + 400);
    for (auto [x, y] : {std::pair{10.0f, 128.0f}, std::pair{160.0f, 10.0f}, std::pair{310.0f, 128.0f},
                        std::pair{160.0f, 246.0f}, std::pair{5.0f, 5.0f}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        // The new depth differs from the 400 kept samples, so finding them unchanged proves that
        // nothing was read.
        depth(0.25f, 0, 0, W, H); // the whole screen covered now
        sunAt(x, y, 1.0f);
        glareState().samplesRead = 0;
        glareReadDepth(glareState().referenceSamples);
        EXPECT_EQ(glareState().samplesRead, 0) << "no read within 10 pixels of an edge";
        glareFinish();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), glareState().currentSamples));
        EXPECT_NEAR(glareGetIntensity(), 1.0f, 1e-6) << "the previous samples still agree";
    }
    // A NaN pair counts as changed.
    glareState().currentSamples[7] = std::nanf("");
    glareState().sunInFront = 0; // nothing read: the comparison alone
    glareFinish();
    // One changed sample of 400 adds 1 / 400 = 0.0025. The intensity is read after glareFinish, as
    // the amount is built from the value it leaves.
    EXPECT_NEAR(glareState().glareAmount, (glareGetIntensity() * 0.5f + 1.0f / 400.0f) * 0.85f, 1e-6);
}

// Inputs are clamped to 0 to 1 first and then multiplied by the maximum: with 0.5, 7 becomes 1 and
// then 0.5, and 0.25 becomes 0.125.
TEST_F(Glare, IntensitiesAreClampedAndScaled)
{
    struct Row {
        float max, a, b, secondary, main;
    } rows[] = {
        {1.0f, 2.0f, -1.0f, 1.0f, 0.0f},
        {0.5f, 0.5f, 0.25f, 0.25f, 0.125f},
        {0.5f, 7.0f, 7.0f, 0.5f, 0.5f},
    };
    for (const Row& r : rows) {
        const float white[3] = {1, 1, 1};
        glareConfigure(true, false, r.max, white);
        glareSetIntensity(r.a, r.b);
        EXPECT_FLOAT_EQ(glareState().secondaryIntensity, r.secondary);
        EXPECT_FLOAT_EQ(glareGetIntensity(), r.main);
    }
    const float white[3] = {1, 1, 1};
    // While disabled both setters are ignored: 0.5 is what the last row left.
    glareConfigure(false, false, 1.0f, white);
    glareSetIntensity(1, 1);
    glareSetScreenPosition(3, 4);
    EXPECT_FLOAT_EQ(glareGetIntensity(), 0.5f) << "disabled: unchanged";
    EXPECT_NE(glareState().screenX, 3.0f);
    glareConfigure(true, false, 1.0f, white);
    glareSetScreenPosition(80, 64);
    EXPECT_FLOAT_EQ(glareState().screenX01, 0.25f);
    EXPECT_FLOAT_EQ(glareState().screenY01, 0.25f);
    // The sky's thin forms land in the same record.
    CFlare::instance()->setSunVisible(false);
    EXPECT_FALSE(CFlare::instance()->sunVisible());
    EXPECT_EQ(glareState().sunInFront, 0);
    CFlare::instance()->setSunVisible(true);
    EXPECT_TRUE(CFlare::instance()->sunVisible());
    CFlare::instance()->setIntensity(0.2f, 0.6f);
    EXPECT_FLOAT_EQ(CFlare::instance()->intensity(0), 0.2f);
    EXPECT_FLOAT_EQ(CFlare::instance()->sunVisibility(), 0.6f);
}

// The eighth colour stays out of the change. Copies are taken first because glareElementColour
// points into the live table, and the end writes them back through a const_cast so that other
// tests find the old colours.
TEST_F(Glare, ColourRewritesTheFirstSevenEntries)
{
    std::vector<float> table(8 * 4);
    for (int i = 0; i < 8; ++i)
        std::memcpy(&table[size_t(i) * 4], glareElementColour(i), sizeof(float) * 4);
    const float sun[3] = {0.9f, 0.8f, 0.7f};
    glareSetColour(sun);
    for (int i = 0; i < 8; ++i) {
        const float* c = glareElementColour(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c[k], i < 7 ? sun[k] : table[size_t(i) * 4 + size_t(k)]) << i;
        EXPECT_EQ(c[3], table[size_t(i) * 4 + 3]) << "alpha kept";
    }
    EXPECT_EQ(glareState().colour[1], 0.8f);
    for (int i = 0; i < 8; ++i)
        std::memcpy(const_cast<float*>(glareElementColour(i)), &table[size_t(i) * 4], sizeof(float) * 4);
}

// At the sun whiteout and sprite add up and red stops at 255, while yellow adds no blue, which
// stays at 127. The point (300, 240) is outside the sprite around (60, 60), so it shows the
// whiteout alone.
TEST_F(Glare, WhiteoutAndSpritesOnScreen)
{
    whiteSprite();
    struct Row {
        const char* what;
        int pass;
        bool target; // the glare target with post-processing on
        float intensity;
        int far, nearRed, nearBlue; // expected channels: far from the sun, at the sun
    } rows[] = {
        // Whiteout 0.5 x 255 white added; element 0 yellow (1, 1, 0) x sqrt(1) on top.
        {"normal pass", SCN_PASS_NORMAL, false, 1.0f, 127, 255, 127},
        {"reflection: white sprite, no whiteout", SCN_PASS_REFLECTION, false, 1.0f, 0, 255, 255},
        {"glare target: nothing on the screen", SCN_PASS_NORMAL, true, 1.0f, 0, 0, 0},
        {"covered sun: nothing", SCN_PASS_NORMAL, false, 0.0f, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        oglClear(1);
        if (r.target) {
            glareInit(nullptr);
            // Sets the count and the sprite's name again after glareInit, so that this row draws
            // with the same sprite as the others.
            CFlare::instance()->elements.resize(8); // the sprites of the test stay
            CFlare::instance()->elements[0].glName = sprite_;
            prefAppPostrenderfilter = 1;
            ASSERT_NE(glareGetTexture(), nullptr);
        }
        sunAt(60, 60, r.intensity);
        // No depth is read here; the flag is set by hand as if the samples had been taken.
        glareState().samplesRead = 1;
        scnSetRenderPass(r.pass);
        glareDrawFlare();
        scnSetRenderPass(SCN_PASS_NORMAL);
        const uint32_t far = at(300, 240), near = at(60, 60);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(channel(far, k), r.far, 9) << k;
        EXPECT_NEAR(channel(near, 0), r.nearRed, 9);
        EXPECT_NEAR(channel(near, 2), r.nearBlue, 9);
        EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_COLOR), 0xFFFFFFFFu);
        // Without this the covered-sun row would still run with the target in place, and its empty
        // screen would prove nothing.
        if (r.target) {
            prefAppPostrenderfilter = 0;
            glareKill();
        }
    }
}

// glareInit comes before whiteSprite, which then replaces the elements. The target has a quarter
// of the window's width and height, 80 x 64, so the sun at (160, 128) falls on texel (40, 32),
// that is W / 8, H / 8.
TEST_F(Glare, SpritesInTheTargetAreReadBack)
{
    glareInit(nullptr);
    ASSERT_NE(glareGetTexture(), nullptr);
    EXPECT_EQ(glareGetTexture()->getTextureWidth(), W / 4);
    EXPECT_EQ(glareGetTexture()->getTextureHeight(), H / 4);
    whiteSprite();
    prefAppPostrenderfilter = 1;
    sunAt(160, 128, 1.0f);
    glareState().samplesRead = 1;
    scnSetRenderPass(SCN_PASS_REFLECTION); // white, whatever the intensity
    glareDrawFlare();
    scnSetRenderPass(SCN_PASS_NORMAL);
    ASSERT_TRUE(CFlare::instance()->glowTarget()->bind());
    uint16_t texel[4] = {};
    glReadPixels(W / 8, H / 8, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT, texel);
    fboBindDefault();
    // Full white is 65535, so the limit asks for about 92 percent of it.
    EXPECT_GT(texel[0], 60000) << "the sprite in the target's middle";
    EXPECT_EQ(at(160, 128), 0u) << "nothing on the screen";
    // TearDown calls glareKill again, so it has to bear a second call with nothing left to
    // release.
    glareKill();
    EXPECT_EQ(glareGetTexture(), nullptr);
    EXPECT_EQ(CFlare::instance()->glowTarget(), nullptr);
}

} // namespace
