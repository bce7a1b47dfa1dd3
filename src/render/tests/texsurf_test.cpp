// Painting texture surfaces: rectangles, clipping, keyed copies, and a fill that reaches GL.
#include "render/texsurf.h"
#include "ogl_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A surface over its own memory with a guard band on both sides, so a stray write shows.
struct Mem {
    // Guard width in bytes at each end. The 0xCD fill survives only there, since the constructor
    // zeroes the pixels in between.
    static constexpr int kGuard = 64;
    std::vector<uint8_t> bytes;
    TextureSurface s{};
    // s.pixels points into bytes, so a copied Mem would still paint the original's memory. The
    // tests build each one in place.
    Mem(int width, int height, int bits, uint32_t alphaMask = 0)
    {
        // Bytes per pixel, not bits: 32 bits give 4, so a 20 x 10 surface takes 800 bytes plus 128
        // of guard.
        const int bpp = bits / 8;
        bytes.assign(size_t(width * bpp * height + 2 * kGuard), 0xCD);
        s.width = uint32_t(width);
        s.height = uint32_t(height);
        s.pitch = uint32_t(width * bpp);
        s.pixels = bytes.data() + kGuard;
        s.bitCount = uint32_t(bits);
        // 0xAABBGGRR: for 8 bits only red, for 16 bits 5-6-5, 32 bits ARGB.
        if (bits == 8) {
            s.redMask = 0xFF;
        } else if (bits == 16) {
            s.redMask = 0xF800, s.greenMask = 0x07E0, s.blueMask = 0x001F;
        } else {
            s.redMask = 0xFF0000, s.greenMask = 0xFF00, s.blueMask = 0xFF;
        }
        s.alphaMask = alphaMask;
        // Untouched pixels must read 0, because expectRect takes 0 as the sign that nothing was
        // painted there.
        std::memset(s.pixels, 0, s.pitch * s.height);
    }
    uint32_t at(int x, int y) const
    {
        uint32_t v = 0;
        // Copies 1, 2 or 4 bytes into the low end of a zeroed value, so one reader serves each
        // depth and also works on unaligned rows. A bitCount above 32 would write past v.
        std::memcpy(&v, s.pixels + size_t(y) * s.pitch + size_t(x) * (s.bitCount / 8), s.bitCount / 8);
        return v;
    }
    bool guardsIntact() const
    {
        // Walks inwards from both ends at once; i = 0 checks the first and the last byte of the
        // allocation.
        for (int i = 0; i < kGuard; ++i)
            if (bytes[size_t(i)] != 0xCD || bytes[bytes.size() - 1 - size_t(i)] != 0xCD)
                return false;
        return true;
    }
    // Pixels inside [x0,x1) x [y0,y1) equal `in`, the rest 0.
    void expectRect(int x0, int y0, int x1, int y1, uint32_t in) const
    {
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                const bool inside = int(x) >= x0 && int(x) < x1 && int(y) >= y0 && int(y) < y1;
                // A failed ASSERT leaves only this helper: the guard check below is then skipped,
                // but the calling test goes on.
                ASSERT_EQ(at(int(x), int(y)), inside ? in : 0u) << x << "," << y;
            }
        EXPECT_TRUE(guardsIntact());
    }
};

// Each depth is paired with each rectangle on a fresh surface, so paint from one case can't hide a
// miss in the next.
TEST(TexsurfPaint, RectanglesOnEveryDepth)
{
    struct Depth {
        int bits;
        // colour is 0xAABBGGRR and packed is what the surface must hold. At 32 bits 0x80112233 has
        // red 0x33, which the red mask puts in the third byte: 0x00332211. The 0x80 alpha is
        // dropped because the surface has no alpha mask.
        uint32_t colour, packed;
    } depths[] = {
        {8, 0x000000A5, 0xA5},
        {16, 0x0000FF00, 0x07E0}, // green
        {32, 0x80112233, 0x00332211},
    };
    struct Rect {
        const char* what;
        int x0, y0, x1, y1;
        // The area expected after the corners are put in order and cut to 20 x 10. The right and
        // bottom ends are exclusive, so four zeros mean that no pixel is painted: -5..400 becomes
        // 0..20, while 3..3 is empty.
        int ex0, ey0, ex1, ey1;
    } rects[] = {
        {"plain", 2, 1, 7, 4, 2, 1, 7, 4},
        {"corners swapped", 7, 4, 2, 1, 2, 1, 7, 4},
        {"x swapped only", 7, 1, 2, 4, 2, 1, 7, 4},
        {"past every edge", -5, -3, 400, 300, 0, 0, 20, 10},
        {"past left and top", -9, -9, 3, 2, 0, 0, 3, 2},
        {"past right and bottom", 18, 8, 99, 99, 18, 8, 20, 10},
        {"wholly outside", 25, 12, 40, 20, 0, 0, 0, 0},
        {"wholly left", -10, 0, -1, 5, 0, 0, 0, 0},
        {"empty width", 3, 0, 3, 9, 0, 0, 0, 0},
        {"a long 8-bit span", 0, 9, 20, 10, 0, 9, 20, 10},
    };
    for (const Depth& d : depths)
        for (const Rect& r : rects) {
            SCOPED_TRACE(testing::Message() << d.bits << " bits, " << r.what);
            Mem m(20, 10, d.bits);
            texsurfFillRect(m.s, d.colour, r.x0, r.y0, r.x1, r.y1);
            m.expectRect(r.ex0, r.ey0, r.ex1, r.ey1, d.packed);
        }
}

TEST(TexsurfPaint, ClearCoversTheWholeSurfaceAndOddDepthsStayAlone)
{
    Mem m(9, 5, 32);
    texsurfClear(m.s, 0x000000FF);
    m.expectRect(0, 0, 9, 5, 0x00FF0000);
    Mem odd(4, 4, 32);
    // Only the stated depth changes; the memory stays 4 x 4 at 32 bits. An unsupported depth must
    // give 0 pixels a row and make the clear a no-op.
    odd.s.bitCount = 64;
    EXPECT_EQ(texsurfRowPixels(odd.s), 0);
    texsurfClear(odd.s, 0xFFFFFFFF);
    // Put back before reading, because at() copies bitCount / 8 bytes into a 4-byte value.
    odd.s.bitCount = 32;
    odd.expectRect(0, 0, 0, 0, 0);
    // A 16-bit surface whose rows are not 2-aligned still fills.
    Mem un(6, 3, 16);
    // One byte of offset plus three rows of 11 makes 34 bytes, which still fits the 36 allocated
    // for pixels, so an intact guard remains a fair check.
    un.s.pixels += 1;
    un.s.pitch = 11; // five whole pixels a row
    texsurfClear(un.s, 0x00FF0000);
    uint16_t v;
    // The fifth and last whole pixel of the last row, at byte 2 * 11 + 4 * 2 = 30. It lies at an
    // odd address, hence memcpy. Blue 0xFF shrinks to five bits, 0x1F.
    std::memcpy(&v, un.s.pixels + 2 * 11 + 4 * 2, 2);
    EXPECT_EQ(v, 0x001F);
    EXPECT_TRUE(un.guardsIntact());
}

TEST(TexsurfPaint, KeyedCopies)
{
    // Source 6 x 4, 32 bits: pixel value = 0x100 * y + x, the key colour is red 0x000000FF,
    // which packs to 0x00FF0000 and is put at (1, 1).
    std::vector<uint32_t> src(24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            src[size_t(y * 6 + x)] = uint32_t(0x100 * y + x + 1);
    src[1 * 6 + 1] = 0x00FF0000;
    const TexsurfImage image{6, 4, reinterpret_cast<const uint8_t*>(src.data())};

    struct Row {
        const char* what;
        int w, h, sx, sy, dx, dy;
        uint32_t key;
        // The size left after cutting the request to what remains of the source and of the 5 x 3
        // surface. From source (2, 1) a 9 x 9 request has 4 x 3 pixels left; at target (3, 1) only
        // 2 x 2 fit.
        int copiedW, copiedH;
        bool keyKept; // the keyed source pixel lands and stays untouched
    } rows[] = {
        {"keyed", 3, 3, 0, 0, 1, 1, 0x000000FF, 3, 2, true},
        {"no key copies all", 3, 3, 0, 0, 1, 1, TEXSURF_NO_KEY, 3, 2, false},
        {"larger than the surface is cut", 50, 50, 0, 0, 0, 0, TEXSURF_NO_KEY, 5, 3, false},
        {"near the right and bottom edge", 6, 4, 0, 0, 3, 1, TEXSURF_NO_KEY, 2, 2, false},
        {"larger than the source is cut", 9, 9, 2, 1, 0, 0, TEXSURF_NO_KEY, 4, 3, false},
        {"target outside", 3, 3, 0, 0, 7, 0, TEXSURF_NO_KEY, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // With this alpha mask each copied pixel is nonzero, so it can't be mistaken for an
        // untouched one, which reads 0.
        Mem m(5, 3, 32, 0xFF000000u);
        // The result is true in each row, even where the target lies wholly outside and nothing is
        // copied.
        EXPECT_TRUE(texsurfCopyKeyed(r.w, r.h, r.sx, r.sy, image, r.dx, r.dy, m.s, r.key));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Position within the copied block. In the keyed row, surface pixel (2, 2) gives
                // (1, 1), which is the key pixel in the source, so 0 is expected there.
                const int ix = x - r.dx, iy = y - r.dy;
                const bool copied = ix >= 0 && iy >= 0 && ix < r.copiedW && iy < r.copiedH;
                uint32_t want = 0;
                if (copied) {
                    const uint32_t p = src[size_t((iy + r.sy) * 6 + ix + r.sx)];
                    want = (r.keyKept && p == 0x00FF0000) ? 0 : (p | 0xFF000000u);
                }
                ASSERT_EQ(m.at(x, y), want) << x << "," << y;
            }
        EXPECT_TRUE(m.guardsIntact());
    }
}

TEST(TexsurfPaint, KeyedCopyOnNarrowPixels)
{
    // 16 bits: the key is compared in the packed format; alpha bits are ORed in.
    const uint16_t src[4] = {0xF800, 0x0001, 0x0002, 0xF800}; // red, x, x, red
    // The source pixels are already in the surface's 16-bit format. The key is the one that gets
    // packed: red 0x000000FF becomes 0xF800 and matches both end pixels.
    const TexsurfImage image{4, 1, reinterpret_cast<const uint8_t*>(src)};
    Mem m(4, 1, 16);
    m.s.alphaMask = 0x8000;
    texsurfCopyKeyed(4, 1, 0, 0, image, 0, 0, m.s, 0x000000FF);
    EXPECT_EQ(m.at(0, 0), 0u);
    EXPECT_EQ(m.at(1, 0), 0x8001u);
    EXPECT_EQ(m.at(2, 0), 0x8002u);
    EXPECT_EQ(m.at(3, 0), 0u);
    const uint8_t bytes[3] = {7, 0xA5, 9};
    // At 8 bits the key packs to itself, and with no alpha mask the other bytes arrive unchanged.
    Mem b(3, 1, 8);
    texsurfCopyKeyed(3, 1, 0, 0, TexsurfImage{3, 1, bytes}, 0, 0, b.s, 0xA5);
    EXPECT_EQ(b.at(0, 0), 7u);
    EXPECT_EQ(b.at(1, 0), 0u);
    EXPECT_EQ(b.at(2, 0), 9u);
}

using TexsurfDevice = OglTest;

TEST_F(TexsurfDevice, FillPaintsTheLevelAndUploadsIt)
{
    const int t = oglCreateTexture(-1, 0, 4, 4, 32, 2, CRT_FLAG_KEEPCOPY);
    ASSERT_GE(t, 0);
    ASSERT_TRUE(texsurfFill(t, 0, 0xFF00FF00)); // opaque green
    TextureSurface s{};
    // The fill is read back through a second lock, which also supplies the masks and the pitch
    // used below.
    ASSERT_TRUE(texsurfLock(t, 0, &s));
    const int bytes = int(s.bitCount / 8);
    for (uint32_t y = 0; y < s.height; ++y)
        for (int x = 0; x < texsurfRowPixels(s); ++x) {
            uint32_t v = 0;
            std::memcpy(&v, s.pixels + y * s.pitch + size_t(x * bytes), size_t(bytes));
            // The expected value is packed with the locked surface's own masks, so the test does
            // not depend on the format the texture was given.
            ASSERT_EQ(v, oglPackSurfaceColor(s, 0xFF00FF00)) << x << "," << y;
        }
    // The GL texture holds the colour too.
    const OglTexture* e = oglGetTexture(t);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->glName, 0u);
    // Reading from GL shows that the fill went beyond the locked memory. Only red, green and blue
    // are compared, not alpha.
    glBindTexture(GL_TEXTURE_2D, e->glName);
    std::vector<uint8_t> rgba(4 * 4 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rgba[i * 4 + 0], 0) << i;
        EXPECT_EQ(rgba[i * 4 + 1], 255) << i;
        EXPECT_EQ(rgba[i * 4 + 2], 0) << i;
    }
    EXPECT_FALSE(texsurfFill(t, 5, 0)); // no such level
    EXPECT_FALSE(texsurfFill(-1, 0, 0));
    oglFreeMipTextures(t);
}

} // namespace
