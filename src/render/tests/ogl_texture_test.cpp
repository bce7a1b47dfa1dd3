// Texture table, bind cache, surfaces and texel reads.
#include "render/ogl_local.h"
#include "render/tests/ogl_fixture.h"

#include <cstring>
#include <vector>

namespace {

using TextureTest = OglTest;

// Reads the binding straight from GL, past the bind cache. The query only sees the active unit, so
// the unit is switched and then put back; otherwise GL's active unit would no longer match the one
// the renderer remembers.
GLint boundTexture(int unit)
{
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    // The saved value is already an enum such as GL_TEXTURE2, so GL_TEXTURE0 is not added again.
    glActiveTexture(GLenum(active));
    return name;
}

TEST_F(TextureTest, FreedEntriesComeBackAfterEveryEntryFreedBeforeThem)
{
    // An index of -1 asks for a new entry; entries are handed out from 0 upwards.
    int a = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    int b = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    oglFreeMipTextures(b);
    oglFreeMipTextures(a);
    // Never-used entries first, then b, then a, in the order they were freed.
    std::vector<int> taken;
    // With two entries already used and freed, this loop takes exactly the never-used ones, 2 to
    // OGL_MAX_TEXTURES - 1. The free entries form a queue, so an index just freed is reused as
    // late as possible.
    for (int i = 0; i < OGL_MAX_TEXTURES - 2; ++i)
        taken.push_back(oglAllocTexture());
    EXPECT_EQ(taken.front(), 2);
    EXPECT_EQ(taken.back(), OGL_MAX_TEXTURES - 1);
    EXPECT_EQ(oglAllocTexture(), b);
    EXPECT_EQ(oglAllocTexture(), a);
    EXPECT_EQ(oglGetFreeTextureCount(), 0);
}

TEST_F(TextureTest, ReferenceCountsKeepTheEntryUntilTheLastRelease)
{
    int t = oglCreateTexture(-1, 0, 8, 8, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_GE(t, 0);
    // Creation counts as the first reference, so two more make 3 and it takes three releases to
    // free the entry.
    EXPECT_EQ(oglAddTextureRef(t), 1);
    EXPECT_EQ(oglAddTextureRef(t), 1);
    oglFreeMipTextures(t);
    EXPECT_EQ(oglGetTextureEntry(t)->refCount, 2u);
    EXPECT_TRUE(oglIsTextureLevelValid(t, 0));
    // Taken while two references remain: of the next two releases only the second, from 1 to 0,
    // may raise the free count, hence + 1.
    int freeBefore = oglGetFreeTextureCount();
    oglFreeMipTextures(t);
    oglFreeMipTextures(t);
    EXPECT_FALSE(oglIsTextureLevelValid(t, 0));
    EXPECT_EQ(oglGetFreeTextureCount(), freeBefore + 1);
    // The freed entry can still be read here, and its id is its index plus one, so entry 0 has id
    // 1.
    EXPECT_EQ(oglGetTextureEntry(t)->id, t + 1);
}

TEST(TextureTableDeathTest, AFullTableStopsTheProgram)
{
    // In this style the child process runs the test again from its start, so it builds and fills
    // its own table before it reaches the allocation that ends it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(oglTextureTableCreate());
    for (int i = 0; i < OGL_MAX_TEXTURES; ++i)
        ASSERT_EQ(oglAllocTexture(), i);
    // Only the child dies. The parent's table is still there, full, and is destroyed below.
    EXPECT_DEATH(oglAllocTexture(), "Textures exhausted!");
    oglTextureTableDestroy();
}

TEST_F(TextureTest, CreationSizesScalesAndMipChains)
{
    int t = oglCreateTexture(-1, 0, 300, 200, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_GE(t, 0);
    OglTexture* e = oglGetTexture(t);
    ASSERT_NE(e, nullptr);
    // Storage is rounded up to powers of two, 300 to 512 and 200 to 256. The scale is the part of
    // it the picture covers, about 0.586 by 0.781, by which texture coordinates have to be
    // multiplied.
    EXPECT_EQ(e->allocWidth[0], 512);
    EXPECT_EQ(e->allocHeight[0], 256);
    float u = 0, v = 0;
    ASSERT_EQ(oglGetTextureScale(t, 0, &u, &v), 1);
    EXPECT_FLOAT_EQ(u, 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(v, 200.0f / 256.0f);
    // The sixth argument chooses the alpha: 0 gives three components without it, while 1 gives
    // four in the chain below.
    EXPECT_EQ(e->internalFormat[0], GL_RGB);
    EXPECT_EQ(e->components[0], 3);
    EXPECT_EQ(e->mipCount, 1);

    testing::internal::CaptureStderr();
    int m = oglCreateTexture(-1, 0, 256, 64, 0, 1, CRT_FLAG_MIPMAPS | CRT_FLAG_KEEPCOPY);
    std::string log = testing::internal::GetCapturedStderr();
    // A texture that isn't square only causes a warning; the chain is still built.
    EXPECT_NE(log.find("Texture is not square!"), std::string::npos);
    OglTexture* me = oglGetTexture(m);
    ASSERT_NE(me, nullptr);
    // Each level halves both sides but never goes below 1. The height reaches 1 at level 6 while
    // the width goes on to level 8, which makes nine levels.
    const int expected[][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(me->mipCount, 9);
    for (int l = 0; l < 9; ++l) {
        EXPECT_EQ(me->width[l], expected[l][0]) << l;
        EXPECT_EQ(me->height[l], expected[l][1]) << l;
        EXPECT_NE(me->pixels[l], nullptr);
        EXPECT_EQ(me->components[l], 4);
        EXPECT_EQ(me->internalFormat[l], GL_RGBA);
    }

    // A chain longer than an entry holds is cut at 12 levels.
    int big = oglCreateTexture(-1, 0, 4096, 4096, 0, 0, CRT_FLAG_MIPMAPS | CRT_FLAG_KEEPCOPY);
    ASSERT_GE(big, 0);
    // 4096 is 2 to the 12th, so a full chain would have 13 levels. The cut leaves 2 x 2 as the
    // smallest.
    EXPECT_EQ(oglGetTexture(big)->mipCount, OGL_MAX_MIP_LEVELS);
    // Level 0 alone takes 4096 * 4096 * 3 bytes, 48 MiB, so it is given back at once.
    oglFreeMipTextures(big);
}

TEST_F(TextureTest, CreationRefusesBadSizesAndEntries)
{
    testing::internal::CaptureStderr();
    // Twice the driver's limit is refused whatever that limit is on the machine running the test.
    EXPECT_EQ(oglCreateTexture(-1, 0, oglGetCaps().maxTextureSize * 2, 4, 0, 0, 0), -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("The requested texture dimensions are not supported"), std::string::npos);
    // An index other than -1 must name an entry in use, so 17 fails although it lies inside the
    // table; OGL_MAX_TEXTURES is the first index past the end.
    EXPECT_EQ(oglCreateTexture(17, 0, 4, 4, 0, 0, 0), -1) << "a free entry is not valid";
    EXPECT_EQ(oglCreateTexture(OGL_MAX_TEXTURES, 0, 4, 4, 0, 0, 0), -1);
    EXPECT_EQ(oglCreateTexture(-1, 0, 0, 4, 0, 0, 0), -1);
}

TEST_F(TextureTest, CompressedFormatsAreChosenWhenOffered)
{
    const OglCaps& caps = oglGetCaps();
    // Flags of 0 leave the format open to compression; with CRT_FLAG_KEEPCOPY the tests here
    // expect plain GL_RGB.
    int rgb = oglCreateTexture(-1, 0, 8, 8, 0, 0, 0);
    int oneBit = oglCreateTexture(-1, 0, 8, 8, 0, 1, 0);
    int full = oglCreateTexture(-1, 0, 8, 8, 0, 2, 0);
    // The expected format is worked out from the driver's capabilities, so the test holds with or
    // without S3TC. The order is DXT1, then DXT3, then uncompressed.
    EXPECT_EQ(oglGetTextureEntry(rgb)->internalFormat[0],
              caps.dxt1Rgb ? GLint(GL_COMPRESSED_RGB_S3TC_DXT1_EXT) : caps.dxt3 ? GLint(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) : GLint(GL_RGB));
    EXPECT_EQ(oglGetTextureEntry(oneBit)->internalFormat[0],
              caps.dxt1Rgba ? GLint(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) : caps.dxt3 ? GLint(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) : GLint(GL_RGBA));
    // Full alpha never asks for DXT1, whose alpha is a single bit.
    EXPECT_EQ(oglGetTextureEntry(full)->internalFormat[0], caps.dxt3 ? GLint(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) : GLint(GL_RGBA));

    // Without the offer the same requests stay uncompressed.
    oglTextureSetCompression(false, false, false, false);
    int plain = oglCreateTexture(-1, 0, 8, 8, 0, 2, 0);
    EXPECT_EQ(oglGetTextureEntry(plain)->internalFormat[0], GL_RGBA);
}

TEST_F(TextureTest, NamesAreFoundUpperCasedWithForwardSlashes)
{
    int t = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    // The name is stored in upper case with forward slashes and each look-up converts its argument
    // the same way, so both spellings below find it.
    ASSERT_EQ(oglSetTextureName(t, "Art\\Tanks\\hull.dds"), 1);
    EXPECT_EQ(oglFindTexture("ART/TANKS/HULL.DDS"), t);
    EXPECT_EQ(oglFindTexture("art/tanks/hull.dds"), t);
    EXPECT_EQ(oglFindTexture("art/tanks/turret.dds"), -1);
    // Only an entry in use can be named.
    EXPECT_EQ(oglSetTextureName(4000, "free entry"), 0);

    // The index keeps names of freed entries: after reuse the name finds the new texture.
    oglFreeMipTextures(t);
    // Finding a name therefore doesn't prove that the entry is alive; a caller has to check the
    // index it gets.
    EXPECT_EQ(oglFindTexture("art/tanks/hull.dds"), t);

    // Overlong names are cut to the entry's field.
    std::string longName(300, 'x');
    int u = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_EQ(oglSetTextureName(u, longName.c_str()), 1);
    // The last byte of the field is kept for the terminator. The look-up below passes all 300
    // characters and must still find the shortened name.
    EXPECT_EQ(strlen(oglGetTexture(u)->name), size_t(OGL_TEXTURE_NAME_SIZE - 1));
    EXPECT_EQ(oglFindTexture(longName.c_str()), u);
}

TEST_F(TextureTest, SelectUploadsOnceAndLeavesOnlyItsUnitBound)
{
    int a = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    int b = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_EQ(oglSelectTexture(1, a), 1);
    // The GL name is read after the select, by which time the upload must have created the
    // texture.
    GLuint nameA = oglGetTexture(a)->glName;
    ASSERT_NE(nameA, 0u);
    EXPECT_TRUE(glIsTexture(nameA));
    EXPECT_EQ(boundTexture(1), GLint(nameA));
    EXPECT_EQ(oglGetTexture(a)->loaded[0], 1);

    ASSERT_EQ(oglSelectTexture(2, b), 1);
    EXPECT_EQ(boundTexture(2), GLint(oglGetTexture(b)->glName));
    EXPECT_EQ(boundTexture(1), 0) << "the flush unbinds every other unit";

    // A repeated bind costs no GL call: a binding changed behind the cache stays.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, nameA);
    // The cache believes b is bound to unit 2, so this select does nothing and nameA, bound
    // directly, stays.
    ASSERT_EQ(oglSelectTexture(2, b), 1);
    EXPECT_EQ(boundTexture(2), GLint(nameA));
    // Puts GL back in step with what the cache believes.
    glBindTexture(GL_TEXTURE_2D, oglGetTexture(b)->glName);

    // A unit out of range fails with 0, but an invalid texture index is a request to empty the
    // unit and succeeds.
    EXPECT_EQ(oglSelectTexture(7, a), 0);
    EXPECT_EQ(oglSelectTexture(2, 4000), 1) << "an invalid entry unbinds the unit";
    EXPECT_EQ(boundTexture(2), 0);
}

TEST_F(TextureTest, EmptyingAnEmptyUnitLeavesTheActiveUnitAndABoundUnitIsEmptied)
{
    int a = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_EQ(oglSelectTexture(0, a), 1);
    const GLuint name = oglGetTexture(a)->glName;
    // Asks GL itself, so that the answer can be compared with the unit the renderer remembers.
    auto active = [] {
        GLint unit = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        return unit - GL_TEXTURE0;
    };
    // A material's unused slots empty units that hold nothing: selecting them alone makes the
    // driver take all texture state anew at the next draw.
    for (int unit = 1; unit < 4; ++unit)
        oglBindTextureToUnit(unit, 0, GL_TEXTURE_2D);
    // Units 1 to 3 were already empty, so unit 0 must still be active, both in GL and in the
    // cache.
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(oglGetActiveTextureUnit(), 0);
    EXPECT_EQ(boundTexture(0), GLint(name));

    oglBindTextureToUnit(2, name, GL_TEXTURE_2D);
    ASSERT_EQ(boundTexture(2), GLint(name));
    oglBindTextureToUnit(2, 0, GL_TEXTURE_2D);
    EXPECT_EQ(boundTexture(2), 0) << "a unit holding a texture is still emptied";
    glActiveTexture(GL_TEXTURE2);
    // Emptying a unit also switches texturing off there. The enable flag belongs to the active
    // unit, which is why unit 2 is selected first.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // The direct switch to unit 2 went past the cache, so GL is set back to the unit the cache
    // holds.
    glActiveTexture(GLenum(GL_TEXTURE0 + oglGetActiveTextureUnit()));
    // The cache and GL agree on the active unit afterwards.
    EXPECT_EQ(active(), oglGetActiveTextureUnit());
}

TEST_F(TextureTest, LockedBindCacheIgnoresBinds)
{
    int a = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_EQ(oglSelectTexture(0, a), 1);
    GLuint name = oglGetTexture(a)->glName;
    oglLockTextureBinds(1);
    // Both calls would unbind the texture, and both must do nothing while the lock is on.
    oglDeselectTexture();
    oglClearTextureUnits(0);
    EXPECT_EQ(boundTexture(0), GLint(name));
    oglLockTextureBinds(0);
    // The same call now works. Had the cache noted the ignored one as done, this one would be
    // skipped and the texture would stay bound.
    oglClearTextureUnits(0);
    EXPECT_EQ(boundTexture(0), 0);
}

TEST_F(TextureTest, UploadedAlphaTextureWithoutCopyIsStillFreed)
{
    int t = oglCreateTexture(-1, 0, 4, 4, 0, 2, 0);
    ASSERT_GE(t, 0);
    ASSERT_EQ(oglSelectTexture(0, t), 1);
    GLuint name = oglGetTextureEntry(t)->glName;
    ASSERT_TRUE(glIsTexture(name));
    // Its memory went with the upload: no longer valid for level reads.
    EXPECT_FALSE(oglIsTextureLevelValid(t, 0));
    int freeBefore = oglGetFreeTextureCount();
    // The release mustn't depend on the level check above, which already fails for this texture;
    // otherwise its GL name and its entry would never come back.
    oglFreeMipTextures(t);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(oglGetFreeTextureCount(), freeBefore + 1);
    EXPECT_EQ(oglGetTextureEntry(t)->refCount, 0u);
}

TEST_F(TextureTest, ARecycledGlNameIsBoundAgain)
{
    int a = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_EQ(oglSelectTexture(0, a), 1);
    oglFreeMipTextures(a);
    // GL drops the binding of a deleted texture by itself, and the cache has to forget it too.
    EXPECT_EQ(boundTexture(0), 0);
    // The driver may hand the deleted name out again; the cache must not think it is bound.
    int b = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    // If the driver returns the same name and the cache still held it, this bind would be skipped
    // and the unit would stay at 0.
    ASSERT_EQ(oglSelectTexture(0, b), 1);
    EXPECT_EQ(boundTexture(0), GLint(oglGetTexture(b)->glName));
}

TEST_F(TextureTest, ReleasingLevelZeroDeletesTheGlTextureAndKeepsTheEntry)
{
    int t = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_EQ(oglSelectTexture(0, t), 1);
    GLuint name = oglGetTexture(t)->glName;
    // Level 0 takes the whole GL texture with it, but the reference stays, so the owner still has
    // to free the entry.
    oglReleaseTextureLevel(t, 0);
    EXPECT_FALSE(glIsTexture(name));
    OglTexture* e = oglGetTextureEntry(t);
    EXPECT_EQ(e->glName, 0u);
    EXPECT_EQ(e->pixels[0], nullptr);
    EXPECT_EQ(e->refCount, 1u);
}

TEST_F(TextureTest, KillDeletesEveryGlTexture)
{
    std::vector<GLuint> names;
    for (int i = 0; i < 5; ++i) {
        // Bit 0 of i switches alpha and bit 1 the kept copy, so the five textures cover all four
        // combinations: 1 and 3 have alpha, 2 and 3 keep their copy.
        int t = oglCreateTexture(-1, 0, 16, 16, 0, i & 1, (i & 2) ? uint32_t(CRT_FLAG_KEEPCOPY) : 0u);
        ASSERT_EQ(oglSelectTexture(0, t), 1);
        names.push_back(oglGetTextureEntry(t)->glName);
    }
    // Entry 0 now has two references, and shutdown must delete its texture all the same.
    oglAddTextureRef(0);
    oglKill();
    for (GLuint n : names)
        EXPECT_FALSE(glIsTexture(n));
    EXPECT_FALSE(oglTextureTableExists());
    EXPECT_EQ(oglGetTexture(0), nullptr);
    oglFreeMipTextures(0); // a late release after shutdown does nothing
}

TEST_F(TextureTest, WrittenPixelsReachTheScreen)
{
    int t = oglCreateTexture(-1, 0, 2, 2, 0, 0, CRT_FLAG_KEEPCOPY);
    OglSurface s;
    ASSERT_EQ(oglLockTextureSurface(t, 0, &s), 1);
    // Two texels of three bytes; the row isn't rounded up to a multiple of four.
    EXPECT_EQ(s.pitch, 6u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            uint32_t p = oglPackSurfaceColor(s, 0xFF00FF00); // green
            // Only three bytes are copied: a fourth would spill into the next texel and, at the
            // last one, past the end of the level.
            memcpy(s.pixels + y * s.pitch + x * 3, &p, 3);
        }
    ASSERT_EQ(oglSelectTexture(0, t), 1);
    // Each vertex starts with its position and ends with its texture coordinates. Under the
    // identity matrices set below, corners at -1 and 1 fill the whole viewport.
    static const float quad[4][8] = {{-1, -1, 0, 0, 0, 1, 0, 0},
                                     {1, -1, 0, 0, 0, 1, 1, 0},
                                     {1, 1, 0, 0, 0, 1, 1, 1},
                                     {-1, 1, 0, 0, 0, 1, 0, 1}};
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetWorldMatrix(identity);
    oglSetViewMatrix(identity);
    oglSetProjectionMatrix(identity);
    // Without the depth test, nothing already in the depth buffer can hide the quad.
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_VERTEX, quad, 4);
    EXPECT_EQ(rgb(pixel(kWidth / 2, kHeight / 2)), 0x00FF00u);
}

// ---------------------------------------------------------------- surfaces and texel reads

TEST_F(TextureTest, PackingPlacesChannelsByMask)
{
    int t4 = oglCreateTexture(-1, 0, 4, 4, 0, 2, CRT_FLAG_KEEPCOPY);
    int t3 = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    OglSurface s4, s3;
    ASSERT_EQ(oglLockTextureSurface(t4, 0, &s4), 1);
    ASSERT_EQ(oglLockTextureSurface(t3, 0, &s3), 1);
    EXPECT_EQ(s4.bitCount, 32u);
    EXPECT_EQ(s4.alphaMask, 0xFF000000u);
    EXPECT_EQ(s3.bitCount, 24u);
    EXPECT_EQ(s3.alphaMask, 0u);
    // Blue 255, alpha 128: low byte blue, high byte alpha.
    EXPECT_EQ(oglPackSurfaceColor(s4, 0x80FF0000), 0x800000FFu);
    // The input holds alpha, blue, green, red from the top byte down; the surface wants alpha,
    // red, green, blue. So 0x11223344 becomes 0x11443322, and without an alpha mask the 0x11 is
    // dropped.
    EXPECT_EQ(oglPackSurfaceColor(s4, 0x11223344), 0x11443322u);
    EXPECT_EQ(oglPackSurfaceColor(s3, 0x11223344), 0x00443322u);
    // Packing needs only the masks, so a surface without pixels will do. Channels are cut to 5, 6
    // and 5 bits, and full red fills 0xF800.
    OglSurface s565 = {1, 1, 2, nullptr, 16, 0xF800, 0x07E0, 0x001F, 0};
    EXPECT_EQ(oglPackSurfaceColor(s565, 0xFFFFFFFF), 0xFFFFu);
    EXPECT_EQ(oglPackSurfaceColor(s565, 0x000000FF), 0xF800u);
}

TEST_F(TextureTest, TexelReadsWrapAndReadTheMaskedAlpha)
{
    int t = oglCreateTexture(-1, 0, 4, 4, 0, 2, CRT_FLAG_KEEPCOPY);
    OglSurface s;
    ASSERT_EQ(oglLockTextureSurface(t, 0, &s), 1);
    for (uint32_t x = 0; x < 4; ++x) {
        // Gives the four columns the alphas 0, 60, 120 and 180, so an alpha tells which column was
        // read.
        uint32_t p = oglPackSurfaceColor(s, (x * 60u) << 24);
        memcpy(s.pixels + x * 4, &p, 4);
    }
    // The column is the whole part of u * 4, wrapped to 0..3: 1.25 gives 5 and so 1, -0.25 gives
    // -1 and so 3, and 0.99 gives 3.96 and so 3.
    struct Row {
        float u;
        uint8_t alpha;
    } rows[] = {{0.0f, 0}, {0.25f, 60}, {1.25f, 60}, {-0.25f, 180}, {0.99f, 180}};
    for (const Row& r : rows) {
        // Starts at 1, which no row expects, so a call that leaves it unwritten is noticed.
        uint8_t a = 1;
        ASSERT_EQ(oglGetTexelAlpha(&a, t, 0, r.u, 0.0f), 1) << r.u;
        EXPECT_EQ(a, r.alpha) << r.u;
    }
    uint8_t a = 0;
    // The texture has a single level, so level 3 is refused.
    EXPECT_EQ(oglGetTexelAlpha(&a, t, 3, 0, 0), 0);

    int opaque = oglCreateTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    // A level without an alpha channel reads as fully opaque.
    ASSERT_EQ(oglGetTexelAlpha(&a, opaque, 0, 0.5f, 0.5f), 1);
    EXPECT_EQ(a, 255);
}

TEST_F(TextureTest, TexelReadOfA24BitLevelUsesThePaddedPitch)
{
    int t = oglCreateTexture(-1, 0, 3, 3, 0, 0, CRT_FLAG_KEEPCOPY);
    OglSurface s;
    ASSERT_EQ(oglLockTextureSurface(t, 0, &s), 1);
    // Three texels are stored in a row padded to four, and 4 * 3 = 12 bytes.
    EXPECT_EQ(s.pitch, 12u);
    // Row 2, column 1 begins at 2 * 12 + 1 * 3 = 27. With unpadded rows of 9 bytes it would be 21,
    // so a read with the wrong pitch misses it.
    s.pixels[27] = 0x30; // blue
    s.pixels[28] = 0x20; // green
    s.pixels[29] = 0x10; // red
    uint32_t colour = 0;
    // The added 0.01 keeps rounding from landing in the texel before. This call returns 0 on
    // success and -1 on failure, unlike oglGetTexelAlpha with its 1 and 0.
    ASSERT_EQ(oglGetTexelColor(&colour, t, 0, 1.0f / 3.0f + 0.01f, 2.0f / 3.0f + 0.01f), 0);
    EXPECT_EQ(colour, 0xFF302010u);
    EXPECT_EQ(oglGetTexelColor(&colour, 4000, 0, 0, 0), -1);
}

TEST(S3tcTest, DecodesBlocksByThePublishedRules)
{
    // DXT1 three-colour mode (c0 <= c1): code 3 is transparent black.
    const uint8_t dxt1[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0, 0, 0}; // codes 0,1,2,3 in the first row
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxt1, 0), 0xFF000000u);
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxt1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxt1, 2), 0xFF7F7F7Fu);
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxt1, 3), 0u);
    // Four-colour mode (c0 > c1): pure red and pure blue endpoints.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, four, 0), 0xFF0000FFu);
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, four, 1), 0xFFFF0000u);
    // Code 2 mixes two thirds of the first colour with one third of the second: red 170 (0xAA) in
    // the low byte, blue 85 (0x55) above green.
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, four, 2), 0xFF5500AAu);
    // DXT3: explicit 4-bit alpha, texel 1 has nibble 0xF, texel 0 nibble 0x2.
    uint8_t dxt3[16] = {0xF2, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    // The low nibble comes first, and a nibble is widened by repeating it: 0x2 becomes 0x22.
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, dxt3, 0), 0x220000FFu);
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, dxt3, 1) >> 24, 0xFFu);
    // DXT5: interpolated alpha, a0 = 200 > a1 = 100; codes 0, 1, 2 for texels 0, 1, 2.
    uint8_t dxt5[16] = {200, 100, 0x88, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, dxt5, 0) >> 24, 200u);
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, dxt5, 1) >> 24, 100u);
    EXPECT_EQ(oglDecodeS3tcTexel(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, dxt5, 2) >> 24, (6 * 200u + 100u) / 7);
}

TEST_F(TextureTest, TexelAlphaOfACompressedLevelDecodesItsBlock)
{
    // Turns every format on, whatever the driver offers. That works because nothing here is
    // uploaded; the blocks are only read from memory.
    oglTextureSetCompression(true, true, true, true);
    int t = oglCreateTexture(-1, 0, 8, 8, 0, 1, 0);
    OglTexture* e = oglGetTexture(t);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->internalFormat[0], GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    // Block 1 (columns 4-7 of the first block row) in three-colour mode with code 3 at texel 0.
    uint8_t* block = e->pixels[0] + 8;
    block[0] = 0x00;
    block[1] = 0x00;
    block[2] = 0xFF;
    block[3] = 0xFF;
    block[4] = 0x03;
    uint8_t a = 1;
    // u = 4 / 8 is column 4, the first texel of that block; the read at 0 below falls in block 0,
    // which wasn't changed.
    ASSERT_EQ(oglGetTexelAlpha(&a, t, 0, 4.0f / 8.0f, 0.0f), 1);
    EXPECT_EQ(a, 0);
    ASSERT_EQ(oglGetTexelAlpha(&a, t, 0, 0.0f, 0.0f), 1);
    EXPECT_EQ(a, 255);

    // A level too small to hold one whole block is refused, not read past.
    int tiny = oglCreateTexture(-1, 0, 1, 1, 0, 2, 0);
    // A DXT3 block takes 16 bytes however small the level is.
    ASSERT_EQ(oglGetTexture(tiny)->internalFormat[0], GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    EXPECT_EQ(oglGetTexelAlpha(&a, tiny, 0, 0.5f, 0.5f), 0);
    uint32_t colour = 0;
    EXPECT_EQ(oglGetTexelColor(&colour, tiny, 0, 0.5f, 0.5f), -1);
}

} // namespace
