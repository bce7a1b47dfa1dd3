// Program-interface layer: its own logic and the forwarding that swaps or checks arguments.
// test-libs: vy7_render platform
#include "app/pi.h"
#include "render/tests/ogl_fixture.h"

#include <cstring>

namespace {

TEST(PiBitsTest, LowestBitAndBitCount)
{
    // An empty mask has no lowest bit and answers 32, one past the last valid index. For
    // 0x00F0F0F0 the lowest set bit is 4, and three groups of four give 12.
    struct Row {
        uint32_t mask;
        int lowest;
        int count;
    } rows[] = {
        {0, 32, 0}, {1, 0, 1}, {0x80000000u, 31, 1}, {0xFFFFFFFFu, 0, 32}, {0xFF00, 8, 8}, {0x00F0F0F0, 4, 12},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(piLowestBitIndex(r.mask), r.lowest) << std::hex << r.mask;
        EXPECT_EQ(piBitCount(r.mask), r.count) << std::hex << r.mask;
    }
    // These reinterpret the IEEE 754 bits and do not convert the number: 1.0f is 0x3F800000, not
    // 1.
    EXPECT_EQ(piBitsFromFloat(1.0f), 0x3F800000u);
    EXPECT_EQ(piFloatFromBits(0x41200000u), 10.0f);
}

TEST(PiBitsTest, ConvertColourFollowsTheMasksAndSkipsEmptyOnes)
{
    PiSurface bgra = {1, 1, 4, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    PiSurface bgr = bgra;
    bgr.alphaMask = 0;
    bgr.bitCount = 24;
    // The colour's low byte goes to the first mask: 0x44 moves up under 0xFF0000, 0x33 stays, 0x22
    // moves down under 0xFF and 0x11 lands under the alpha mask. With that mask empty, as in the
    // next check, the top byte stays zero.
    EXPECT_EQ(piConvertColour(bgra, 0x11223344), 0x11443322u);
    EXPECT_EQ(piConvertColour(bgr, 0x11223344), 0x00443322u);
    // Every mask empty: nothing placed (and no shift by the width of the word).
    PiSurface none = {};
    EXPECT_EQ(piConvertColour(none, 0xFFFFFFFF), 0u);
    // 4-4-4-4 and a mask wider than a byte.
    PiSurface argb4444 = {1, 1, 2, nullptr, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    // A narrow mask keeps the top bits of each byte: 0x10 gives 1 under 0x0F00, 0x00 gives 0, 0xFF
    // gives F under 0x000F and 0x80 gives 8 under 0xF000, so 0x810F.
    EXPECT_EQ(piConvertColour(argb4444, 0x80FF0010), 0x810Fu);
    PiSurface wide = {1, 1, 4, nullptr, 32, 0x3FF00000, 0, 0, 0};
    // The mask is ten bits wide from bit 20. 0xFF is shifted up two places to 0x3FC, and the two
    // spare low bits stay zero.
    EXPECT_EQ(piConvertColour(wide, 0x000000FF), 0x3FC00000u);
}

using PiTest = OglTest;

TEST_F(PiTest, SurfaceLockDescribesTheLevel)
{
    // 5 by 3 is stored as 8 by 4, the next powers of two, and the lock reports the stored size.
    int rgb = piCreateRawTexture(-1, 0, 5, 3, 0, 0, CRT_FLAG_KEEPCOPY);
    int rgba = piCreateRawTexture(-1, 0, 5, 3, 0, 1, CRT_FLAG_KEEPCOPY);
    PiSurface s;
    ASSERT_TRUE(piLockTextureMemorySurface(rgb, 0, &s));
    EXPECT_EQ(s.width, 8u);
    EXPECT_EQ(s.height, 4u);
    // Eight stored texels of three bytes each.
    EXPECT_EQ(s.pitch, 24u);
    EXPECT_EQ(s.bitCount, 24u);
    EXPECT_EQ(s.alphaMask, 0u);
    EXPECT_NE(s.pixels, nullptr);
    ASSERT_TRUE(piLockTextureMemorySurface(rgba, 0, &s));
    EXPECT_EQ(s.bitCount, 32u);
    EXPECT_EQ(s.alphaMask, 0xFF000000u);
    // The locked masks can be passed straight to the colour conversion, with the same result as
    // the hand-made surface above.
    EXPECT_EQ(piConvertColour(s, 0x11223344), 0x11443322u);
    EXPECT_FALSE(piLockTextureMemorySurface(rgb, 1, &s));
    EXPECT_FALSE(piLockTextureMemorySurface(-1, 0, &s));
    EXPECT_TRUE(piTextureHasAlpha(rgba));
    EXPECT_FALSE(piTextureHasAlpha(rgb));
    EXPECT_FALSE(piTextureHasAlpha(-1));
    EXPECT_TRUE(piMarkTextureUsed(rgb, 0));
    EXPECT_FALSE(piInvalidateTextureLevel(rgb, 4));
    float u, v;
    ASSERT_TRUE(piGetTextureCoordScale(rgb, 0, &u, &v));
    // Five of the eight stored columns hold the image, so texture coordinates have to be scaled by
    // 5/8 to stay within it.
    EXPECT_FLOAT_EQ(u, 5.0f / 8.0f);
    EXPECT_EQ(piGetVolumeTexture(0), nullptr);
}

TEST_F(PiTest, SetTextureTakesTextureThenStage)
{
    int t = -1;
    // Textures are created until index 5 exists. Index and stage then differ, so swapped arguments
    // would show up.
    for (int i = 0; i <= 5; ++i)
        t = piCreateRawTexture(-1, 0, 4, 4, 0, 0, CRT_FLAG_KEEPCOPY);
    ASSERT_EQ(t, 5);
    EXPECT_EQ(piSetTexture(5, 2), 1);
    // The binding query answers for the active unit, so unit 2 must be selected first.
    glActiveTexture(GL_TEXTURE2);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, GLint(piGetTextureRecord(5)->glName));
    // Stored with mixed case and a backslash but looked up in upper case with a forward slash;
    // both spellings must meet.
    EXPECT_EQ(piSetTextureName(5, "Terrain\\grass.dds"), 1);
    EXPECT_EQ(piFindTextureUpper("TERRAIN/GRASS.DDS"), 5);
}

TEST_F(PiTest, RenderStateLookUpsAreRangeChecked)
{
    piSetRenderState(oglRENDERSTATE_ZFUNC, GL_GREATER);
    EXPECT_EQ(piGetRenderState(oglRENDERSTATE_ZFUNC), uint32_t(GL_GREATER));
    // Out-of-range states read as 0 and do not index past the table.
    EXPECT_EQ(piGetRenderState(256), 0u);
    EXPECT_EQ(piGetRenderState(-5), 0u);
    EXPECT_EQ(piSetTextureStageState(3, 99, 1), 0);
    piSetAmbient(0xFF336699);
    EXPECT_EQ(piGetAmbient(), 0xFF336699u);
    GLfloat ambient[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // The low byte is red here: 0x99 / 255 is 0.6, and the top byte 0xFF becomes an alpha of 1.
    EXPECT_NEAR(ambient[0], 0x99 / 255.0f, 1e-5);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);
}

TEST_F(PiTest, FrameServicesAnswerWithoutADisplayLayer)
{
    EXPECT_EQ(piScreenshot(2, 0, 0), 1);
    EXPECT_EQ(piScreenshot(1, 0, 0), 1);
    EXPECT_EQ(piSwapBuffers(), 1);
    EXPECT_EQ(piGetMaxIndexCount(), 65535);
    EXPECT_EQ(piGetViewportWidth(), kWidth);
    EXPECT_EQ(piGetViewportHeight(), kHeight);
    EXPECT_EQ(piClear(1), 1);
}

TEST_F(PiTest, InteriorMaterialsAreTakenOnceByPrefix)
{
    const char* names[] = {"interior_wall", "int_floor", "dark interior", "med int 2", "exterior", "Interior"};
    int first = -1;
    for (const char* n : names) {
        int m = piCreateMaterial(nullptr);
        oglSetMaterialEntryName(m, n);
        // The checks below address the materials as first + i, so they count on consecutive
        // indexes.
        if (first < 0)
            first = m;
    }
    EXPECT_FALSE(piIsInteriorMaterial(-1));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(piIsInteriorMaterial(first + i)) << names[i];
    EXPECT_FALSE(piIsInteriorMaterial(first + 4));
    EXPECT_FALSE(piIsInteriorMaterial(first + 5)) << "prefixes compare case-sensitively";
    // Created after the queries above have built the set, so even a matching name comes too late.
    int later = piCreateMaterial(nullptr);
    oglSetMaterialEntryName(later, "interior_late");
    EXPECT_FALSE(piIsInteriorMaterial(later)) << "the set is built once";
}

TEST_F(PiTest, NoTexelAlphaFromAnInvalidTexture)
{
    uint8_t alpha = 7;
    EXPECT_FALSE(piGetTexelAlpha(&alpha, 9999, 0, 0.5f, 0.5f));
    EXPECT_FALSE(piGetTexelAlpha(&alpha, -1, 0, 0.5f, 0.5f));
    EXPECT_FALSE(piGetTexelAlpha(nullptr, 0, 0, 0.5f, 0.5f));
}

TEST_F(PiTest, MaterialTextureNameIsCutToTheCallersBuffer)
{
    int m = piCreateMaterial(nullptr);
    OglMaterial* table = nullptr;
    piGetMaterials(&table);
    strcpy(table[m].textureFile, "textures/brick.dds");
    table[m].textureIndex = 12;
    char out[8];
    EXPECT_TRUE(piGetMaterialTextureName(m, out, sizeof out));
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(out, "texture");
    EXPECT_EQ(piGetMaterialTexture(m), 12);
    piReleaseMaterial(m);
    EXPECT_FALSE(piGetMaterialTextureName(m, out, sizeof out));
    // A failed call empties the buffer, so the earlier "texture" can't be mistaken for an answer.
    EXPECT_STREQ(out, "");
    EXPECT_EQ(piGetMaterialTexture(m), -1);
}

TEST_F(PiTest, DrawArraysSharesOneStride)
{
    // With identity matrices the vertex positions are already clip coordinates, and with depth
    // testing off z = 0 can't be rejected.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    piSetWorldMatrix(identity);
    piSetViewMatrix(identity);
    oglSetProjectionMatrix(identity);
    piSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    // Position, coordinates and colour are interleaved, so every array pointer advances by
    // sizeof(V). The oversized triangle covers the whole viewport, centre pixel included. Its
    // third colour byte, 255, must come out as red.
    struct V {
        float pos[3];
        float uv[2];
        uint8_t colour[4];
    } v[3] = {{{-1, -1, 0}, {0, 0}, {0, 0, 255, 255}}, {{3, -1, 0}, {0, 0}, {0, 0, 255, 255}},
              {{-1, 3, 0}, {0, 0}, {0, 0, 255, 255}}};
    piDrawArrays(GL_TRIANGLES, v, nullptr, v[0].uv, v[0].colour, nullptr, sizeof(V), 3, 0);
    EXPECT_EQ(rgb(pixel(kWidth / 2, kHeight / 2)), 0xFF0000u);
}

} // namespace
