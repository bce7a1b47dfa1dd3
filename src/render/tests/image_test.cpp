// Image readers against files from the independent generator (tools/gen_texture_fixtures.py):
// sizes, mip offset lists, texels of uncompressed levels, flips, refusals of damaged files.
#include "render/image.h"
#include "render/image_format.h"
#include "render/tests/texfix.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The length test comes first because s.size() - n is unsigned and would wrap for a string shorter
// than the tail. For "a.tga" and ".tga", n is 4 and the comparison starts at index 1.
bool endsWith(const std::string& s, const char* tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Reads a fixture with the reader its extension names; BMPs without a colour key.
RefPtr<Image> readFixture(const std::string& name)
{
    if (endsWith(name, ".dds"))
        return ReadDDSFile(name.c_str());
    if (endsWith(name, ".tga"))
        return ReadTGAFile(name.c_str());
    // Every name that is neither .dds nor .tga lands here, so a fixture with a new extension needs
    // its own branch above.
    return ReadBMPFile(name.c_str(), 0xFFFFFFFFu);
}

// RGBA bytes of an uncompressed level, bottom row first.
std::vector<uint8_t> levelRgba(const Image& img, int level)
{
    int w = img.levelWidth(level), h = img.levelHeight(level);
    // The stride includes row padding, so it can exceed w * px: three GL_BGR pixels take 9 bytes,
    // but 12 with a packing of 4. Stepping by w * px would shear every row after the first.
    size_t row = Image::rowBytes(w, img.pixelFormat(), img.dataType(), img.packing());
    int px = Image::pixelBytes(img.pixelFormat(), img.dataType());
    // Stored blue-first pixels are swapped below, so callers can compare bytes with the
    // generator's RGBA whatever the storage order.
    bool bgr = img.pixelFormat() == GL_BGRA || img.pixelFormat() == GL_BGR;
    std::vector<uint8_t> out;
    const uint8_t* base = img.data() + img.levelOffset(level);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = base + size_t(y) * row + size_t(x) * size_t(px);
            out.push_back(bgr ? p[2] : p[0]);
            out.push_back(p[1]);
            out.push_back(bgr ? p[0] : p[2]);
            // Three-byte pixels store no alpha and count as opaque; reading p[3] would take the
            // next pixel's first byte or run past the last one.
            out.push_back(px == 4 ? p[3] : 255);
        }
    return out;
}

class ImageTest : public ::testing::Test {
protected:
    // Runs before each TEST_F body, since the tests open fixtures by bare file name. The size
    // arithmetic at the end needs no files and uses plain TEST.
    void SetUp() override { TexFixtures::get().use(); }
};

TEST_F(ImageTest, EveryGoodFixtureReadsWithTheGeneratorsSizesOffsetsAndTexels)
{
    const auto& fx = TexFixtures::get();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(fx.good().empty());
    for (const auto& [name, f] : fx.good()) {
        SCOPED_TRACE(name);
        RefPtr<Image> img = readFixture(name);
        // The image is dereferenced next, so this must be an ASSERT. It leaves the whole test, and
        // the remaining fixtures are then not looked at.
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width(), f.width);
        EXPECT_EQ(img->height(), f.height);
        EXPECT_EQ(img->levelCount(), f.levels);
        EXPECT_EQ(img->mipmapOffsets(), f.offsets);
        EXPECT_EQ(img->fileName(), name);
        if (img->isCompressed())
            continue; // texels of S3TC levels are compared after upload (loadtexture_test)
        // Swaps the four-character extension for the companion's suffix: "key24_4x2.bmp" looks for
        // "key24_4x2_alpha.bmp". The subtraction relies on names of at least four characters.
        bool companion = fx.good().count(name.substr(0, name.size() - 4) + "_alpha.bmp") != 0;
        for (int k = 0; k < f.levels; ++k) {
            std::vector<uint8_t> want = fx.expected(name, k), got = levelRgba(*img, k);
            // Equal sizes are required before the loop indexes both vectors with the same i.
            ASSERT_EQ(got.size(), want.size()) << "level " << k;
            for (size_t i = 0; i < got.size(); ++i) {
                // In RGBA order every fourth byte, at index 3, 7, 11 and so on, is alpha; the
                // colour bytes are still compared.
                if (companion && i % 4 == 3)
                    continue; // the companion's alpha: see BmpColourKeyAndAlphaCompanion
                ASSERT_EQ(got[i], want[i]) << "level " << k << " byte " << i;
            }
        }
    }
}

TEST_F(ImageTest, SourcePixelFormatAndComponentsComeOnlyFromDds)
{
    struct Row {
        const char* name;
        uint32_t source;
        int components;
    } rows[] = {
        {"rgba8_4x4.dds", GL_RGBA, 4},
        {"bgr8_3x2.dds", GL_BGR, 3},
        {"dxt1_8x8_full.dds", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3},
        {"dxt5_8x8.dds", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
        {"dxt3_8x4.dds", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4},
        {"raw32_top_4x3.tga", 0, 0},
        {"bgr24_3x2.bmp", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RefPtr<Image> img = readFixture(r.name);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->sourcePixelFormat(), r.source);
        // For the TGA and BMP rows this also pins down that components(0) is 0 rather than a guess
        // from an unknown format.
        EXPECT_EQ(Image::components(img->sourcePixelFormat()), r.components);
    }
}

TEST_F(ImageTest, DamagedFilesAreRefusedWithTheirNameInTheLog)
{
    const auto& fx = TexFixtures::get();
    ASSERT_FALSE(fx.bad().empty());
    for (const std::string& name : fx.bad()) {
        SCOPED_TRACE(name);
        // Each capture has to be closed by GetCapturedStderr before the next starts, because
        // googletest allows one stderr capture at a time. Keep both calls in the same pass, with
        // no ASSERT between them.
        CaptureStderr();
        RefPtr<Image> img = readFixture(name);
        std::string log = GetCapturedStderr();
        EXPECT_FALSE(img);
        EXPECT_NE(log.find(name), std::string::npos) << log;
    }
}

TEST_F(ImageTest, EveryTruncationOfAGoodFileIsRefused)
{
    for (const char* name : {"bgra8_8x4_mips.dds", "dxt5_16x8_partial.dds", "raw24_bottom_5x3.tga",
                             "rle32_bottom_5x4.tga", "pal8_5x3_16.bmp", "bgr24_3x2.bmp"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = TexFixtures::get().read(name);
        // With no bytes the cut loop would run zero times and the test would pass unnoticed.
        ASSERT_FALSE(bytes.empty());
        // Lengths run from 0 to size - 1, so the intact file is left out. At cut 0 the vector is
        // empty and data() may be null, which the readers must accept together with size 0.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            // An exact-size copy: a read past it is caught by the address sanitizer.
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
            CaptureStderr();
            RefPtr<Image> img;
            if (endsWith(name, ".dds"))
                img = ReadDDSMemory(part.data(), part.size(), name);
            else if (endsWith(name, ".tga"))
                img = ReadTGAMemory(part.data(), part.size(), name);
            else
                img = ReadBMPMemory(part.data(), part.size(), 0xFFFFFFFFu, nullptr, 0, name);
            // Ends the capture and drops the text; only the refusal matters here, and thousands of
            // expected messages would bury a real failure.
            GetCapturedStderr();
            EXPECT_FALSE(img) << "cut at " << cut;
        }
    }
}

TEST_F(ImageTest, FlipsOfUncompressedImagesMoveEveryLevel)
{
    const auto& fx = TexFixtures::get();
    for (const char* name : {"bgra8_8x4_mips.dds", "rgb8_5x3.dds", "raw24_bottom_5x3.tga", "pal8_5x3_16.bmp"}) {
        // The image is read afresh for each direction, so each flip is compared with unflipped
        // expected texels and not with the result of the previous flip.
        for (bool vertical : {true, false}) {
            SCOPED_TRACE(std::string(name) + (vertical ? " vertical" : " horizontal"));
            RefPtr<Image> img = readFixture(name);
            ASSERT_TRUE(img);
            // Taken before the flip, because the flip has to change the serial when it changes the
            // texels.
            uint64_t before = img->serial();
            ASSERT_TRUE(vertical ? img->flipVertical() : img->flipHorizontal());
            EXPECT_NE(img->serial(), before);
            const TexFixture& f = fx.at(name);
            for (int k = 0; k < f.levels; ++k)
                EXPECT_EQ(levelRgba(*img, k),
                          texFlip(fx.expected(name, k), img->levelWidth(k), img->levelHeight(k), vertical))
                    << "level " << k;
        }
    }
}

TEST_F(ImageTest, CompressedFlipsAreTheirOwnInverseAndKeepTheOffsets)
{
    for (const char* name : {"dxt1_8x8_full.dds", "dxt5_16x8_partial.dds", "dxt3_8x4.dds", "dxt1_16x4_full.dds"}) {
        SCOPED_TRACE(name);
        RefPtr<Image> img = readFixture(name);
        ASSERT_TRUE(img);
        // A copy, not a pointer: the flips change the image's data, and the final comparison needs
        // the bytes as they were read.
        std::vector<uint8_t> original(img->data(), img->data() + img->totalBytes());
        std::vector<uint32_t> offsets = img->mipmapOffsets();
        ASSERT_TRUE(img->flipVertical());
        std::vector<uint8_t> once(img->data(), img->data() + img->totalBytes());
        // Without this, a flip that did nothing would pass the there-and-back comparison below.
        EXPECT_NE(once, original);
        ASSERT_TRUE(img->flipVertical());
        ASSERT_TRUE(img->flipHorizontal());
        ASSERT_TRUE(img->flipHorizontal());
        EXPECT_EQ(std::vector<uint8_t>(img->data(), img->data() + img->totalBytes()), original);
        EXPECT_EQ(img->mipmapOffsets(), offsets);
    }
}

TEST_F(ImageTest, ACompressedLevelThatCannotMoveWholeBlocksLosesTheData)
{
    RefPtr<Image> img = readFixture("dxt1_12x6.dds");
    ASSERT_TRUE(img);
    // The order matters: the failing vertical flip drops the data, so the one that succeeds has to
    // come first.
    EXPECT_TRUE(img->flipHorizontal()); // 12 columns: three whole blocks
    EXPECT_FALSE(img->flipVertical());  // 6 rows: one block row and a half
    EXPECT_FALSE(img->hasData());
}

TEST_F(ImageTest, BmpColourKeyAndAlphaCompanion)
{
    const auto& fx = TexFixtures::get();
    // Both expectations are RGBA. The companion is an image of its own, and its red byte at p * 4
    // serves as the alpha of pixel p.
    std::vector<uint8_t> colour = fx.expected("key24_4x2.bmp", 0), alpha = fx.expected("key24_4x2_alpha.bmp", 0);
    // Opaque magenta key: the companion gives the other pixels their alpha.
    RefPtr<Image> img = ReadBMPFile("key24_4x2.bmp", 0xFFFF00FFu);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->pixelFormat(), uint32_t(GL_BGRA));
    std::vector<uint8_t> got = levelRgba(*img, 0);
    int keyed = 0;
    for (size_t p = 0; p < got.size() / 4; ++p) {
        bool magenta = colour[p * 4] == 255 && colour[p * 4 + 1] == 0 && colour[p * 4 + 2] == 255;
        keyed += magenta;
        // A keyed pixel loses its colour as well as its alpha, whatever the companion holds at
        // that place.
        std::vector<uint8_t> want = magenta ? std::vector<uint8_t>{0, 0, 0, 0}
                                            : std::vector<uint8_t>{colour[p * 4], colour[p * 4 + 1],
                                                                   colour[p * 4 + 2], alpha[p * 4]};
        EXPECT_EQ(std::vector<uint8_t>(got.begin() + long(p * 4), got.begin() + long(p * 4 + 4)), want) << p;
    }
    // Guards the loop above: with no magenta pixel in the fixture, the keyed branch would never be
    // tested.
    EXPECT_EQ(keyed, 3);

    // Without the companion and with a key whose alpha byte is 0: three components, magenta black.
    fx.write("nocomp.bmp", fx.read("key24_4x2.bmp"));
    img = ReadBMPFile("nocomp.bmp", 0x00FF00FFu);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelFormat(), uint32_t(GL_BGR));
    got = levelRgba(*img, 0);
    for (size_t p = 0; p < got.size() / 4; ++p) {
        bool magenta = colour[p * 4] == 255 && colour[p * 4 + 1] == 0 && colour[p * 4 + 2] == 255;
        // Magenta already has green 0, so turning a keyed pixel black changes only red and blue,
        // the two bytes compared here.
        EXPECT_EQ(got[p * 4], magenta ? 0 : colour[p * 4]) << p;
        EXPECT_EQ(got[p * 4 + 2], magenta ? 0 : colour[p * 4 + 2]) << p;
    }
}

TEST_F(ImageTest, BmpBlockChecks)
{
    struct Row {
        const char* name;
        int code;
    } rows[] = {
        {"bgr24_3x2.bmp", BMP_OK},
        {"pal8_4x2_256.bmp", BMP_OK},
        {"bmp_4bit.bmp", BMP_ERR_FORMAT},
        {"bmp_16bit.bmp", BMP_ERR_FORMAT},
        {"bmp_32bit.bmp", BMP_ERR_FORMAT},
        {"bmp_300_colours.bmp", BMP_ERR_PALETTE},
        {"bmp_palette_past_end.bmp", BMP_ERR_PALETTE},
        {"bmp_height0.bmp", BMP_ERR_HEADER},
        {"bmp_height_negative.bmp", BMP_ERR_HEADER},
        {"bmp_planes2.bmp", BMP_ERR_HEADER},
        {"bmp_header_size.bmp", BMP_ERR_HEADER},
        {"bmp_size_past_end.bmp", BMP_ERR_PIXELS},
        {"bmp_size_small.bmp", BMP_ERR_PIXELS},
        {"bmp_cut.bmp", BMP_ERR_PIXELS},
        {"bmp_header_cut.bmp", BMP_ERR_SHORT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> file = TexFixtures::get().read(r.name);
        // Keeps begin() + 14 within the vector for the shortest fixtures.
        ASSERT_GE(file.size(), 14u);
        // The checker takes the data from the info header on, so the 14-byte file header is cut
        // off first.
        std::vector<uint8_t> block(file.begin() + 14, file.end());
        BmpInfo info;
        EXPECT_EQ(bmpCheckBlock(block.data(), block.size(), &info), r.code);
    }
    // Colours used 0: the indices start 1,024 bytes after the header; image size 0: padded rows.
    std::vector<uint8_t> file = TexFixtures::get().read("pal8_4x2_256.bmp");
    BmpInfo info;
    ASSERT_EQ(bmpCheckBlock(file.data() + 14, file.size() - 14, &info), BMP_OK);
    // info.pixels points into the buffer that was passed in, so file must stay unchanged until
    // this line. The distance is the 40-byte header plus 256 palette entries of 4 bytes.
    EXPECT_EQ(info.pixels - (file.data() + 14), 40 + 1024);
    file = TexFixtures::get().read("bgr24_2x2_size0.bmp");
    ASSERT_EQ(bmpCheckBlock(file.data() + 14, file.size() - 14, &info), BMP_OK);
    // Two 24-bit pixels take 6 bytes, padded to a multiple of 4, which gives 8; two such rows make
    // the 16 below.
    EXPECT_EQ(info.rowStride, 8u);
    EXPECT_EQ(info.imageSize, 16u);
}

TEST(ImageSizes, RowBytesLevelSizesAndComponents)
{
    // Expected values can be worked out by hand. Five RGBA pixels are 20 bytes, rounded up to 24
    // by a packing of 8. A 6x5 DXT5 level needs 2 by 2 blocks of 16 bytes, so 32 per block row and
    // 64 in all. A width of 0 gives 0 for both sizes.
    struct Row {
        int width, height;
        uint32_t format;
        unsigned packing;
        size_t row, level;
        int components;
    } rows[] = {
        {3, 2, GL_BGR, 1, 9, 18, 3},
        {3, 2, GL_BGR, 4, 12, 24, 3},
        {5, 1, GL_RGBA, 8, 24, 24, 4},
        {1, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, 8, 8, 3},
        {8, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4, 16, 32, 4},
        {6, 5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, 32, 64, 4},
        {4, 4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 1, 16, 16, 4},
        {0, 4, GL_RGBA, 1, 0, 0, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " 0x" << std::hex << r.format);
        EXPECT_EQ(Image::rowBytes(r.width, r.format, GL_UNSIGNED_BYTE, r.packing), r.row);
        EXPECT_EQ(Image::levelSize(r.width, r.height, r.format, GL_UNSIGNED_BYTE, r.packing), r.level);
        EXPECT_EQ(Image::components(r.format), r.components);
    }
    RefPtr<Image> img(new Image);
    // The buffer matches the packing of 4: two rows of 9 bytes padded to 12 make 24, where tight
    // rows would make 18.
    img->setImage(3, 2, 1, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, std::vector<uint8_t>(24), 4);
    EXPECT_EQ(img->byteSize(), 24u);
}

} // namespace
