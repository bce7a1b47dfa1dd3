// BMP surfaces: bitmaps from the independent generator into raw texture entries as keyed colour
// or as alpha; the pixel writers on surfaces of other layouts.
#include "app/pi.h"
#include "render/image_format.h"
#include "render/ldbmp.h"
#include "render/ldpix.h"
#include "render/loadtexture.h"
#include "render/ogl_load.h"
#include "render/tests/ogl_fixture.h"
#include "render/tests/texfix.h"

#include <cstdlib>
#include <cstring>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Resets the theme suffix on both sides of a test, so a suffix set by one can't choose the files
// of the next. The two helpers work as a pair: one reads a surface pixel, the other builds the
// bytes it should hold, and both return as many bytes as the surface has per pixel, so whole
// vectors compare.
class LdbmpTest : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        TexFixtures::get().use();
        setTextureThemeSuffix("");
    }
    void TearDown() override
    {
        setTextureThemeSuffix("");
        OglTest::TearDown();
    }

    // Level-0 surface bytes (B, G, R, A) of pixel (x, y).
    static std::vector<uint8_t> surfacePixel(int index, int x, int y)
    {
        OglSurface s;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(oglLockTextureSurface(index, 0, &s), 1);
        int bytes = int(s.bitCount / 8);
        // Rows are stepped by the pitch, which may exceed width times pixel size. With a pitch of
        // 16 and 4 bytes a pixel, pixel (2, 1) starts at 16 + 8 = 24.
        const uint8_t* p = s.pixels + size_t(y) * s.pitch + size_t(x) * size_t(bytes);
        return std::vector<uint8_t>(p, p + bytes);
    }

    // Expected surface bytes from the generator's RGBA: the key colour (0xRRGGBB) all zero.
    static std::vector<uint8_t> want(const std::vector<uint8_t>& rgba, int w, int x, int y, uint32_t key, int bytes)
    {
        const uint8_t* p = &rgba[size_t((y * w + x) * 4)];
        // The generator's alpha takes no part in the key test: bytes FF 00 FF give 0xFF00FF
        // whatever the fourth byte holds.
        if (((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]) == key)
            return std::vector<uint8_t>(size_t(bytes), 0);
        std::vector<uint8_t> out = {p[2], p[1], p[0]};
        // An unkeyed pixel is opaque on a 32-bit surface; on a 24-bit one there is no fourth byte
        // to compare.
        if (bytes == 4)
            out.push_back(255);
        return out;
    }
};

TEST_F(LdbmpTest, ColourBitmapsFillRawEntriesWithTheKeyTransparent)
{
    const auto& fx = TexFixtures::get();
    struct Row {
        const char* name;
        // The low 24 bits are the key, the top byte the alpha argument: 0xFFFF00FF splits into
        // 0xFF and 0xFF00FF.
        uint32_t keyAndAlpha;
        int bytes;
    } rows[] = {
        {"key24_4x2.bmp", 0xFFFF00FFu, 4},    // opaque magenta key: magenta to transparent black
        {"key24_4x2.bmp", 0x00FF00FFu, 3},    // no alpha argument: three components, magenta black
        {"bgr24_3x2.bmp", 0xFF000000u, 4},    // odd width: padded rows
        {"bgr24_2x2_size0.bmp", 0xFF000000u, 4}, // image size 0: rows of 8 bytes
        {"pal8_5x3_16.bmp", 0xFF000000u, 4},  // 16 colours; indices past them read black, keyed
        {"pal8_4x2_256.bmp", 0x00000001u, 3}, // colours used 0: 1,024-byte palette
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.name << " 0x" << std::hex << r.keyAndAlpha);
        int index = ldbmpLoadBMPFileToTexture(r.name, r.keyAndAlpha, 0);
        ASSERT_GE(index, 0);
        const OglTexture* t = oglGetTexture(index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->fileKind, OGL_FILE_BMP);
        EXPECT_NE(t->pixelCopy, 0);
        EXPECT_EQ(t->components[0], r.bytes);
        const TexFixture& f = fx.at(r.name);
        std::vector<uint8_t> rgba = fx.expected(r.name, 0);
        // Without the mask a top byte of 0xFF would make the key unequal to every 24-bit colour,
        // and want() would never return the transparent pixel.
        uint32_t key = r.keyAndAlpha & 0xFFFFFF;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                EXPECT_EQ(surfacePixel(index, x, y), want(rgba, f.width, x, y, key, r.bytes)) << x << "," << y;

        // The first bind uploads what the surface holds.
        ASSERT_EQ(oglSelectTexture(0, index), 1);
        // Sized by the allocated level, not the bitmap, since glGetTexImage writes the whole
        // level. The index below steps rows by allocWidth for the same reason.
        std::vector<uint8_t> gl(size_t(t->allocWidth[0]) * size_t(t->allocHeight[0]) * 4);
        // An alignment of 8 would pad a 3-wide row from 12 to 16 bytes and upset that index.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, gl.data());
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                std::vector<uint8_t> w = want(rgba, f.width, x, y, key, r.bytes);
                const uint8_t* p = &gl[size_t((y * t->allocWidth[0] + x) * 4)];
                // Alpha is left out, because a three-component row has only three expected bytes
                // while the BGRA read always returns four.
                EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(w.begin(), w.begin() + 3))
                    << x << "," << y;
            }
        oglFreeMipTextures(index);
    }
}

TEST_F(LdbmpTest, ReadingFillsInAMissingImageSize)
{
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ldbmpReadBMPFile("bgr24_2x2_size0.bmp", &block, &size), 1);
    // The returned block starts after the 14-byte file header, so its size is the file's less 14.
    EXPECT_EQ(size, TexFixtures::get().read("bgr24_2x2_size0.bmp").size() - 14);
    EXPECT_EQ(imgLe32(block + bmp::kImageSize), 16u); // two rows of 8 bytes
    free(block);
    // block still holds the freed address here, so the null check that follows proves that a
    // failed read clears the pointer itself.
    EXPECT_EQ(ldbmpReadBMPFile("nothere.bmp", &block, &size), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(ldbmpReadBMPFile("rgba8_4x4.dds", &block, &size), 0);
}

TEST_F(LdbmpTest, OtherBitCountsAndDamagedBlocksLeaveNoEntry)
{
    // Failed loads must give their entry back; comparing this count afterwards shows a leak that
    // the -1 alone would hide.
    int freeBefore = oglGetFreeTextureCount();
    for (const char* name : {"bmp_4bit.bmp", "bmp_16bit.bmp", "bmp_32bit.bmp"}) {
        SCOPED_TRACE(name);
        CaptureStderr();
        EXPECT_EQ(ldbmpLoadBMPFileToTexture(name, 0xFFFF00FFu, 0), -1);
        std::string log = GetCapturedStderr();
        EXPECT_NE(log.find("Invalid BMP image format"), std::string::npos) << log;
    }
    for (const std::string& name : TexFixtures::get().bad()) {
        if (name.find(".bmp") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        // The text is dropped, but each capture must be ended before the next begins, as
        // googletest allows one stderr capturer at a time.
        CaptureStderr();
        EXPECT_EQ(ldbmpLoadBMPFileToTexture(name.c_str(), 0xFF000000u, 0), -1);
        GetCapturedStderr();
    }
    EXPECT_EQ(oglGetFreeTextureCount(), freeBefore);
    // A width its rows can't hold.
    std::vector<uint8_t> file = TexFixtures::get().read("bgr24_3x2.bmp");
    std::vector<uint8_t> block(file.begin() + 14, file.end());
    // 1,048,576 pixels of 3 bytes need 3,145,728 bytes a row, while the block holds two padded
    // rows of 12.
    int32_t wide = 1 << 20;
    memcpy(block.data() + bmp::kWidth, &wide, 4);
    EXPECT_EQ(ldbmpCreateTextureFromBMP(block.data(), uint32_t(block.size()), 0xFF000000u, 0), -1);
    EXPECT_EQ(oglGetFreeTextureCount(), freeBefore);
}

TEST_F(LdbmpTest, AnAlphaBitmapWritesOnlyTheAlphaBits)
{
    const auto& fx = TexFixtures::get();
    int index = ldbmpLoadBMPFileToTexture("key24_4x2.bmp", 0xFFFF00FFu, 0);
    ASSERT_GE(index, 0);
    // Four bytes per pixel, row by row. The loops below advance i in the same order, so pixel (1,
    // 1) is compared with bytes 20 to 23.
    std::vector<uint8_t> before;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            std::vector<uint8_t> p = surfacePixel(index, x, y);
            before.insert(before.end(), p.begin(), p.end());
        }

    // A 24-bit alpha bitmap is refused and the alpha stays.
    CaptureStderr();
    EXPECT_EQ(ldbmpLoadBMPAlphaFileToSurface("bgr24_3x2.bmp", index, 0), 0);
    std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("[ldbmpLoadBMPAlphaFileToSurface] **ERROR** bgr24_3x2.bmp needs 8 bit count."),
              std::string::npos)
        << log;
    for (int y = 0, i = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x, i += 4)
            EXPECT_EQ(surfacePixel(index, x, y), std::vector<uint8_t>(before.begin() + i, before.begin() + i + 4));

    // The bind sets loaded[0] to 1. Without it, the 0 expected after the alpha load would prove
    // nothing.
    ASSERT_EQ(oglSelectTexture(0, index), 1);
    EXPECT_EQ(oglGetTexture(index)->loaded[0], 1);
    ASSERT_EQ(ldbmpLoadBMPAlphaFileToSurface("key24_4x2_alpha.bmp", index, 0), 1);
    EXPECT_EQ(oglGetTexture(index)->loaded[0], 0); // sent again at the next bind
    // Grey texels have equal R, G and B, so the first byte of each texel is the value expected in
    // the surface's alpha.
    std::vector<uint8_t> grey = fx.expected("key24_4x2_alpha.bmp", 0);
    for (int y = 0, i = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x, i += 4) {
            std::vector<uint8_t> p = surfacePixel(index, x, y);
            EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 3),
                      std::vector<uint8_t>(before.begin() + i, before.begin() + i + 3));
            EXPECT_EQ(p[3], grey[size_t(i)]) << x << "," << y;
        }
    EXPECT_EQ(ldbmpSetSurfaceAlpha(-1, 0, grey.data(), 4, 2, 0), 0);
    EXPECT_EQ(ldbmpLoadBMPAlphaFileToSurface("bmp_cut.bmp", index, 0), 0);
}

TEST_F(LdbmpTest, TheThemeVariantIsPreferred)
{
    const auto& fx = TexFixtures::get();
    fx.write("t.bmp", fx.read("bgr24_3x2.bmp"));
    fx.write("t_xmas.bmp", fx.read("pal8_5x3_16.bmp"));
    setTextureThemeSuffix("_xmas");
    int index = ldbmpLoadBMPFileToTexture("t.bmp", 0, 0);
    ASSERT_GE(index, 0);
    // The two files differ in width, 3 against 5, so the width tells which one was read.
    EXPECT_EQ(oglGetTexture(index)->width[0], 5);
}

// Needs no fixture: the writers work from a surface descriptor laid over local memory.
TEST(BlitTest, KeysCompareInTheSurfaceLayout)
{
    // A 16-bit 5-6-5 surface with no alpha, and one with a 1-bit alpha (5-5-5-1).
    struct Row {
        uint32_t r, g, b, a;
        uint8_t pixel[3];
        // 0x1000000 lies above every 24-bit colour, so it matches no pixel and turns keying off.
        uint32_t key;
        // A keyed pixel is written as 0, alpha bit included. FB 01 FA is keyed too, because
        // dropping the low bits gives 31, 0, 31, the same as FF 00 FF. Green in 5-5-5-1 is 0x3E0
        // plus the alpha bit 0x8000, so 0x83E0.
        uint16_t expect;
    } rows[] = {
        {0xF800, 0x7E0, 0x1F, 0, {0xFF, 0x00, 0xFF}, 0xFF00FF, 0},            // the key itself
        {0xF800, 0x7E0, 0x1F, 0, {0xFB, 0x01, 0xFA}, 0xFF00FF, 0},            // same 5-6-5 value
        {0xF800, 0x7E0, 0x1F, 0, {0x00, 0xFF, 0x00}, 0xFF00FF, 0x07E0},       // green
        {0x7C00, 0x3E0, 0x1F, 0x8000, {0x00, 0xFF, 0x00}, 0xFF00FF, 0x83E0},  // alpha bit set
        {0x7C00, 0x3E0, 0x1F, 0x8000, {0xFF, 0x00, 0xFF}, 0x1000000, 0xFC1F}, // no key
    };
    for (const Row& r : rows) {
        uint16_t mem[2] = {0x5555, 0x5555};
        OglSurface s{1, 1, 2, reinterpret_cast<uint8_t*>(mem), 16, r.r, r.g, r.b, r.a};
        EXPECT_EQ(oglBlitBGRToSurface(r.pixel, 0, 1, 1, &s, r.key), 1);
        EXPECT_EQ(mem[0], r.expect);
        EXPECT_EQ(mem[1], 0x5555); // nothing past the surface
    }
    // The thin forms write the same.
    uint32_t a = 0, b = 0, c = 0;
    uint8_t px[3] = {1, 2, 3};
    OglSurface s{1, 1, 4, reinterpret_cast<uint8_t*>(&a), 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    oglBlitBGRToSurface(px, 0, 1, 1, &s, 0x1000000);
    // One descriptor is pointed at a fresh word for each writer, so none can pass on what another
    // wrote.
    s.pixels = reinterpret_cast<uint8_t*>(&b);
    piConvertRGB24ToSurface(px, 0, 1, 1, &s, 0x1000000);
    s.pixels = reinterpret_cast<uint8_t*>(&c);
    ldpixCopyBitsToSurface(px, 0, 1, 1, &s, 0x1000000);
    // The source bytes are B, G, R: 1, 2, 3 become 0x030201, with the alpha mask filled.
    EXPECT_EQ(a, 0xFF030201u);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
    EXPECT_EQ(oglBlitBGRToSurface(nullptr, 0, 1, 1, &s, 0), 0);
}

TEST(BlitTest, AlphaGoesIntoTheMaskWidthAndClipsToTheSurface)
{
    uint16_t mem[4] = {0x0123, 0x0456, 0xFFFF, 0xFFFF};
    OglSurface s{1, 2, 4, reinterpret_cast<uint8_t*>(mem), 16, 0xF00, 0xF0, 0xF, 0xF000};
    uint8_t values[3] = {0xFF, 0x80, 0x11}; // the third lies outside the surface
    // Clipping still counts as success. 0xFF and 0x80 shrink to the 4-bit values F and 8 above the
    // untouched low 12 bits; a third write would have turned mem[2] into 0x1FFF.
    EXPECT_EQ(oglBlitAlphaToSurface(values, 0, 3, 1, &s), 1);
    EXPECT_EQ(mem[0], 0xF123);
    EXPECT_EQ(mem[1], 0x8456);
    EXPECT_EQ(mem[2], 0xFFFF);
}

TEST(BlitTest, PaletteExpansionReadsBlackPastAShortPalette)
{
    uint8_t palette[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    uint8_t indices[4] = {0, 1, 2, 255};
    uint8_t* out = oglExpandPalettedBMP(2, 2, palette, 2, indices);
    ASSERT_NE(out, nullptr);
    // 2 x 2 pixels of 3 bytes, with no row padding. Indices 2 and 255 lie past the two-colour
    // palette and give the six trailing zeros.
    std::vector<uint8_t> got(out, out + 12);
    free(out);
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(oglExpandPalettedBMP(0, 2, palette, 2, indices), nullptr);
    EXPECT_EQ(oglExpandPalettedBMP(2, 2, nullptr, 2, indices), nullptr);
}

} // namespace
