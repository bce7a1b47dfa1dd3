// Render states and texture-stage states read back from GL.
#include "render/tests/ogl_fixture.h"

#include <cstring>

namespace {

using StateTest = OglTest;

// The query may write more than one value for some states, so the buffer takes four and only the
// first is returned. An enum GL rejects leaves the zeroed buffer alone, and the result is then 0.
GLint getInt(GLenum pname)
{
    GLint v[4] = {};
    glGetIntegerv(pname, v);
    return v[0];
}

uint32_t floatBits(float f)
{
    uint32_t v;
    memcpy(&v, &f, sizeof v);
    return v;
}

TEST_F(StateTest, StartUpSetsTheDefaultStates)
{
    // A fresh GL context has the depth test off and GL_LESS as its function, so these two values
    // show that start-up really sent its states.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // Here 0xFFFFFFFF is a real value, opaque white; for FOGSTART below the same bits mean that
    // nothing has been sent yet.
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_COLOR), 0xFFFFFFFFu);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_CLEARCOLOR), 0xFF000000u);
    // States without a GL query start unknown, so their first set always reaches GL.
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_FOGSTART), 0xFFFFFFFFu);
}

TEST_F(StateTest, AValueSetTwiceReachesGlOnce)
{
    // Start-up left the depth test on, so going to 0 first makes the following 1 a real change
    // that has to reach GL.
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Changed behind the cache's back: an equal value must not be sent again.
    glDisable(GL_DEPTH_TEST);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(StateTest, ALockedStateRefusesChangesAndKeepsItsCachedValue)
{
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, true);
    // The refusal has to cover the cache as well as GL. Had the cache taken this 0, the equal set
    // after unlocking would look unchanged and blending would stay on.
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE), 1u);
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, false);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(StateTest, LightingOnLightsInsideAPassThatLocksItOffAndGivesThePassItsStateBack)
{
    for (bool locked : {true, false}) {
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
        // The lock comes after the 0, since a state locked earlier would refuse its own starting
        // value.
        oglLockRenderState(oglRENDERSTATE_LIGHTING, locked);
        {
            // The switch lasts as long as this object: it turns lighting on when built and puts
            // the old state back at the closing brace. GL and the cache are both checked inside
            // and after, because a cache that disagreed with GL would swallow later sets.
            OglLightingOn lit;
            EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << locked;
            EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 1u) << locked;
        }
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << locked;
        EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 0u) << locked;
        EXPECT_EQ(oglRenderStateLocked(oglRENDERSTATE_LIGHTING), locked);
        // A locked pass stays locked: the switch is refused again.
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), !locked) << locked;
        // Unlocks for the next round and leaves no lock behind after the last one.
        oglLockRenderState(oglRENDERSTATE_LIGHTING, false);
    }
}

TEST_F(StateTest, PushAndPopRestoreAndPopWithoutPushUsesTheSlot)
{
    oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LESS);
    // The push keeps GL_LESS in the state's slot. The pop has to send it to GL again, not just put
    // it back in the cache.
    oglPushRenderState(oglRENDERSTATE_ZFUNC);
    oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_ALWAYS);
    EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_ALWAYS);
    oglPopRenderState(oglRENDERSTATE_ZFUNC);
    EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LESS);

    // The slot of a never-pushed state is 0 at first and 0xFFFFFFFF after a pop.
    oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    // Each pop applies whatever the slot holds, so culling goes from 1 to 0 and then to
    // 0xFFFFFFFF, which counts as on because it isn't zero.
    oglPopRenderState(oglRENDERSTATE_CULLENABLE);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_CULLENABLE), 0u);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    oglPopRenderState(oglRENDERSTATE_CULLENABLE);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_CULLENABLE), 0xFFFFFFFFu);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(StateTest, IdentifiersOutsideTheTablesAreRefused)
{
    // -1 and 256 lie just outside the two ends of the table. These calls return nothing, so the
    // test is that they run through and that the reads below give 0, not the 5.
    oglSetRenderState(-1, 5);
    oglSetRenderState(256, 5);
    oglPushRenderState(-7);
    oglPopRenderState(300);
    oglLockRenderState(1000, true);
    EXPECT_EQ(oglGetRenderState(-1), 0u);
    EXPECT_EQ(oglGetRenderState(256), 0u);
    EXPECT_EQ(oglSetTextureStageState(9, oglTEXSTAGE_ENVMODE, GL_REPLACE), 0);
    EXPECT_EQ(oglSetTextureStageState(-1, oglTEXSTAGE_ENVMODE, GL_REPLACE), 0);
    EXPECT_EQ(oglSetTextureStageState(0, 32, 1), 0);
    EXPECT_EQ(oglSetTextureStageState(0, -1, 1), 0);
    // An unknown stage state reads as 0xFFFFFFFF, while an unknown render state reads as 0.
    EXPECT_EQ(oglGetTextureStageState(0, 40), 0xFFFFFFFFu);
}

TEST_F(StateTest, ValuesTranslateToTheirGlState)
{
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE);
    // GL sets both blend factors in one call, so the destination factor set before must survive
    // this one. The source factor reaches GL as GL_DST_COLOR, yet the cache keeps the value the
    // caller gave, as later sets are compared with that.
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_ONE_MINUS_SRC_COLOR);
    EXPECT_EQ(getInt(GL_BLEND_SRC), GL_DST_COLOR);
    EXPECT_EQ(getInt(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_SRCBLEND), uint32_t(GL_ONE_MINUS_SRC_COLOR));

    // Red is the lowest byte and alpha the highest, so 0xFF0000FF is opaque red: 1, 0, 0, 1.
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFF0000FF);
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);

    oglSetRenderState(oglRENDERSTATE_FOGSTART, floatBits(10.0f));
    GLfloat fogStart = 0;
    glGetFloatv(GL_FOG_START, &fogStart);
    EXPECT_FLOAT_EQ(fogStart, 10.0f);

    // One byte per channel, red lowest: 0x01000000 leaves only alpha writable, and 0x01010101
    // opens all four again.
    oglSetRenderState(oglRENDERSTATE_COLORWRITEMASK, 0x01000000);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    EXPECT_FALSE(mask[1]);
    EXPECT_FALSE(mask[2]);
    EXPECT_TRUE(mask[3]);
    oglSetRenderState(oglRENDERSTATE_COLORWRITEMASK, 0x01010101);

    oglSetRenderState(oglRENDERSTATE_LINEPATTERN, 1);
    EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE));
    // The value isn't a plain switch: 1 turns stippling on, but 2 turns it off although it isn't
    // zero.
    oglSetRenderState(oglRENDERSTATE_LINEPATTERN, 2);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));

    oglSetRenderState(oglRENDERSTATE_ALPHAFUNC, GL_LESS);
    // The reference is a byte scaled to 0..1, so 51 / 255 = 0.2. GL takes function and reference
    // together, so sending the reference must repeat GL_LESS.
    oglSetRenderState(oglRENDERSTATE_ALPHAREF, 51);
    GLfloat ref = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_NEAR(ref, 0.2f, 1e-6);
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_LESS);
}

TEST_F(StateTest, AlphaTestOnTheCorePathIsOnlyStored)
{
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    // The legacy path is off for this one set only: the 1 goes into the cache and GL keeps the
    // test disabled.
    oglSetLegacyProfile(false);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    oglSetLegacyProfile(true);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ALPHATESTENABLE), 1u);
    // Back on the legacy path the cache still compares with the stored value.
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    // Only a real change gets through, so the state goes to 0 and back to 1 before GL enables the
    // test.
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(StateTest, TextureStageEnvironmentIsCachedPerUnitButTextureParametersAlwaysGo)
{
    oglSetTextureStageState(1, oglTEXSTAGE_ENVMODE, GL_REPLACE);
    GLint mode = 0;
    // The environment queries work on the active unit, so unit 1 is selected before the mode is
    // read or changed behind the cache.
    glActiveTexture(GL_TEXTURE1);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    oglSetTextureStageState(1, oglTEXSTAGE_ENVMODE, GL_REPLACE);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_ADD) << "an unchanged stage value was sent again";

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    oglSetTextureStageState(1, oglTEXSTAGE_MAGFILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The filter is stored in the texture object, not in the unit. A value remembered per unit
    // would be wrong as soon as another texture was bound, so even an equal value has to be sent.
    oglSetTextureStageState(1, oglTEXSTAGE_MAGFILTER, GL_NEAREST);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST) << "texture parameters belong to the bound texture and go every time";
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &tex);
}

TEST_F(StateTest, UnimplementedStatesLogOncePerChange)
{
    testing::internal::CaptureStderr();
    oglSetRenderState(oglRENDERSTATE_STENCILENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_STENCILENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ROP2, 3);
    std::string log = testing::internal::GetCapturedStderr();
    size_t first = log.find("Unimplemented render state set: oglRENDERSTATE_STENCILENABLE 1");
    ASSERT_NE(first, std::string::npos) << log;
    // The state's name begins 32 characters into the message, so a search from first + 40 starts
    // inside that name and can only hit a second message.
    EXPECT_EQ(log.find("oglRENDERSTATE_STENCILENABLE", first + 40), std::string::npos);
    EXPECT_NE(log.find("Unimplemented oglRENDERSTATE_ROP2 3"), std::string::npos);
}

} // namespace
