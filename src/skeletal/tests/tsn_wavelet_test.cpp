// Wavelet textures against the independent test encoder (tools/tsl_wavelet.py): whole images of
// both coder versions, single bands for the run and context rules, hand vectors of the synthesis
// and pixel conversions, and damaged streams.
#include "skeletal/tsn.h"
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixture(const std::string& name)
{
    return std::string(CODEC_FIXTURE_DIR) + "/wavelet/" + name;
}

struct Image {
    std::string Name;
    int32_t Width, Height;
    uint32_t Flags;
};

std::vector<Image> images()
{
    std::ifstream in(fixture("index.txt"));
    std::vector<Image> out;
    Image i;
    while (in >> i.Name >> i.Width >> i.Height >> i.Flags)
        out.push_back(i);
    return out;
}

Image image(const std::string& name)
{
    for (const Image& i : images())
        if (i.Name == name)
            return i;
    ADD_FAILURE() << name;
    return {};
}

// Decodes from an exact-size copy of the stream into exactly width × height RGBA8 pixels.
bool decode(const Image& im, const std::vector<uint8_t>& stream, std::vector<uint8_t>* out,
            uint32_t extraFlags = 0)
{
    std::unique_ptr<uint8_t[]> data(new uint8_t[stream.size() ? stream.size() : 1]);
    std::copy(stream.begin(), stream.end(), data.get());
    out->assign(size_t(im.Width) * im.Height * 4, 0xCD);
    return tsnDecodeWaveletTexture(im.Width, im.Height, im.Flags | extraFlags, int32_t(stream.size()), data.get(),
                                   &tsnPixelRGBA8, im.Width * 4, out->data());
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool alpha)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3 && !alpha)
            continue;
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

TEST(WaveletTexture, EncoderImagesDecodeNearTheirSource)
{
    std::vector<Image> all = images();
    ASSERT_GE(all.size(), 18u);
    for (const Image& im : all) {
        std::vector<uint8_t> source = readFile(fixture(im.Name + ".rgba"));
        std::vector<uint8_t> out;
        ASSERT_TRUE(decode(im, readFile(fixture(im.Name + ".wt")), &out)) << im.Name;
        const bool alpha = (im.Flags & WaveletTexAlpha) != 0;
        if (im.Name.rfind("noise", 0) == 0)
            continue;  // noise only has to decode; its row flags are checked below
        EXPECT_GE(psnr(source, out, alpha), 30.0) << im.Name;
        if (!alpha) {
            for (size_t i = 3; i < out.size(); i += 4)
                ASSERT_EQ(out[i], 0) << im.Name << ": a three-plane image has alpha 0";
        }
        // Raw small images are exact; a flat image is within the synthesis rounding.
        const bool raw = im.Name.rfind("raw16", 0) == 0, flat = im.Name.rfind("flat", 0) == 0;
        for (size_t i = 0; (raw || flat) && i < out.size(); ++i) {
            if (alpha || i % 4 != 3) {
                ASSERT_NEAR(out[i], source[i], raw ? 0 : 1) << im.Name << " at " << i;
            }
        }
    }
}

TEST(WaveletTexture, OtherFlagBitsChangeNothing)
{
    for (const char* name : {"gradient_v0", "direct_v1", "alpha_v1"}) {
        Image im = image(name);
        std::vector<uint8_t> stream = readFile(fixture(im.Name + ".wt")), plain, extra;
        ASSERT_TRUE(decode(im, stream, &plain));
        ASSERT_TRUE(decode(im, stream, &extra, 0xFFFFFFF8u));
        EXPECT_EQ(plain, extra) << name;
    }
}

TEST(WaveletTexture, SmallImagesAreRawAndSeventeenColumnsAreAStream)
{
    // 16 × 16 without alpha: 3 bytes a pixel, alpha 0 in the destination.
    Image raw = image("raw16");
    std::vector<uint8_t> stream = readFile(fixture("raw16.wt")), out;
    ASSERT_EQ(stream.size(), 16u * 16u * 3u);
    ASSERT_TRUE(decode(raw, stream, &out));
    for (size_t p = 0; p < 256; ++p) {
        EXPECT_EQ(out[4 * p], stream[3 * p]);
        EXPECT_EQ(out[4 * p + 2], stream[3 * p + 2]);
        EXPECT_EQ(out[4 * p + 3], 0);
    }
    // Short raw data is refused.
    stream.pop_back();
    EXPECT_FALSE(decode(raw, stream, &out));

    // 17 × 16 is decoded at 32 × 16: only 17 columns reach the destination; the guard after them
    // in each row stays untouched.
    Image odd = image("odd_v1");
    std::vector<uint8_t> s = readFile(fixture("odd_v1.wt"));
    const int32_t stride = 17 * 4 + 12;
    std::vector<uint8_t> dest(size_t(stride) * 16, 0xEE);
    ASSERT_TRUE(tsnDecodeWaveletTexture(17, 16, odd.Flags, int32_t(s.size()), s.data(), &tsnPixelRGBA8, stride,
                                        dest.data()));
    for (int y = 0; y < 16; ++y)
        for (int x = 17 * 4; x < stride; ++x)
            ASSERT_EQ(dest[size_t(y) * stride + x], 0xEE) << y;
}

TEST(WaveletTexture, OtherLayoutsAreTheConvertedImage)
{
    // Both pixel conversions: colour differences (alpha_v0) and direct samples (direct_v1).
    for (const char* name : {"alpha_v0", "direct_v1"}) {
        Image im = image(name);
        std::vector<uint8_t> stream = readFile(fixture(im.Name + ".wt")), rgba;
        ASSERT_TRUE(decode(im, stream, &rgba)) << name;
        for (const pixel_layout* layout : {&tsnPixelBGRA8, &tsnPixelBGR8, &tsnPixelLayouts[1], &tsnPixelLayouts[3]}) {
            const int32_t bpp = layout->BytesPerPixel;
            std::vector<uint8_t> direct(size_t(im.Width) * im.Height * bpp), converted(direct.size());
            ASSERT_TRUE(tsnDecodeWaveletTexture(im.Width, im.Height, im.Flags, int32_t(stream.size()), stream.data(),
                                                layout, im.Width * bpp, direct.data()));
            tsnConvertPixels(im.Width, im.Height, &tsnPixelRGBA8, im.Width * 4, rgba.data(), layout, im.Width * bpp,
                             converted.data());
            EXPECT_EQ(direct, converted) << name << " " << bpp;
        }
    }
}

TEST(WaveletTexture, AlphaComesFromTheLayoutWithoutTheFlag)
{
    Image im = image("alpha_v1");
    std::vector<uint8_t> stream = readFile(fixture(im.Name + ".wt")), expected;
    ASSERT_TRUE(decode(im, stream, &expected));
    texture_mip_level mip{0, int32_t(stream.size()), stream.data()};
    texture_image img{1, &mip};
    texture t{};
    t.Width = im.Width;
    t.Height = im.Height;
    t.Encoding = tsnTextureWavelet;
    t.SubFormat = int32_t(im.Flags & ~uint32_t(WaveletTexAlpha));
    t.Layout = tsnPixelRGBA8;
    t.ImageCount = 1;
    t.Images = &img;
    std::vector<uint8_t> out(expected.size());
    ASSERT_TRUE(tsnCopyTextureImage(&t, 0, 0, &tsnPixelRGBA8, im.Width, im.Height, im.Width * 4, out.data()));
    EXPECT_EQ(out, expected);
}

// ---------------------------------------------------------------------------------------------

TEST(WaveletTexture, PixelConversions)
{
    // Direct: samples shifted right by 2 and clamped.
    struct Row {
        int16_t Sample;
        uint8_t Byte;
    };
    const Row direct[] = {{1023, 255}, {1024, 255}, {-1, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {3, 0}, {-32768, 0}};
    for (const Row& r : direct) {
        int16_t p[4] = {r.Sample, 0, r.Sample, r.Sample};
        uint8_t px[4];
        tsnWaveletDirectPlanesToRGBA(px, &p[0], &p[1], &p[2], &p[3], 4, 1, 1);
        EXPECT_EQ(px[0], r.Byte) << r.Sample;
        EXPECT_EQ(px[3], r.Byte) << r.Sample;
    }
    // Luma and differences: q = (U + V) / 4 cut toward zero.
    struct Yuv {
        int16_t Y, U, V, A;
        uint8_t R, G, B, Alpha;
    };
    const Yuv yuv[] = {
        {100, -3, -2, 7, 98, 101, 99, 7},  // q = -1, not -2: G = Y + 1
        {100, 3, 2, 255, 102, 99, 101, 255},
        {10, -40, -40, 300, 0, 30, 0, 255},
        {250, 40, 40, -5, 255, 230, 255, 0},
    };
    for (const Yuv& r : yuv) {
        uint8_t px[4];
        tsnWaveletPlanesToRGBA(px, &r.Y, &r.U, &r.V, &r.A, 4, 1, 1);
        EXPECT_EQ(px[0], r.R);
        EXPECT_EQ(px[1], r.G);
        EXPECT_EQ(px[2], r.B);
        EXPECT_EQ(px[3], r.Alpha);
    }
}

int16_t roundTap(int64_t v)
{
    return int16_t((v + 32767) >> 16);  // floor((v + 32767) / 65536)
}

TEST(WaveletTexture, SynthesisRows)
{
    // Two-tap: L = -1, H = 0 -> -2, -2; L = 1, H = 0 -> 1, 1; L = 3, H = -5 -> 1, 6.
    {
        const int16_t row[] = {-1, 1, 3, 0, 0, -5};
        int16_t out[6];
        tsnWaveletSynthRows2(row, 6, 6, 0, 1, out);
        const int16_t expect[] = {-2, -2, 1, 1, 1, 6};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], expect[i]) << i;
    }
    // 9/7 with constant lows and zero highs: R(46340 c) everywhere, with and without the row-flag
    // shortcut, at the smallest width that takes the 9/7 filter.
    for (int16_t c : {int16_t(1), int16_t(-1), int16_t(3), int16_t(1000), int16_t(-1000)}) {
        int16_t row[12] = {};
        for (int i = 0; i < 6; ++i)
            row[i] = c;
        const uint8_t zero = 0, one = 1;
        for (const uint8_t* flag : {&zero, &one, static_cast<const uint8_t*>(nullptr)}) {
            int16_t out[12];
            tsnWaveletSynthRows97(row, 12, 12, 0, 1, flag, out);
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(out[i], roundTap(46340 * int64_t(c))) << c << " " << i;
        }
    }
    // One high sample in the middle: the odd output beside it carries the centre tap 55882.
    {
        int16_t row[16] = {};
        row[8 + 4] = 100;  // H[4]
        int16_t out[16];
        tsnWaveletSynthRows97(row, 16, 16, 0, 1, nullptr, out);
        EXPECT_EQ(out[9], roundTap(-55882 * 100));
        EXPECT_EQ(out[8], roundTap(24733 * 100));
        EXPECT_EQ(out[10], roundTap(24733 * 100));
        EXPECT_EQ(out[7], roundTap(7250 * 100));
        EXPECT_EQ(out[6], roundTap(-1563 * 100));
        EXPECT_EQ(out[5], roundTap(-2479 * 100));
    }
}

TEST(WaveletTexture, InverseLevelPicksTheFilterBySize)
{
    // Width 10 (two-tap) against 12 (9/7), heights 8 (two-tap) against 10 (9/7): constant lows c
    // come out as c through the two-tap filter and as R(46340 c) through the 9/7.
    struct Case {
        int32_t W, H;
        bool RowsLong, ColumnsLong;
    };
    const Case cases[] = {{10, 8, false, false}, {12, 8, true, false}, {10, 10, false, true}, {12, 10, true, true}};
    const int16_t c = 200;
    for (const Case& k : cases) {
        std::vector<int16_t> plane(size_t(k.W) * k.H, 0), scratch(plane.size());
        for (int y = 0; y < k.H; y += 2)
            for (int x = 0; x < k.W / 2; ++x)
                plane[size_t(y) * k.W + x] = c;
        // A spacing in samples, or an odd one, is no grid of this plane: nothing is touched.
        const std::vector<int16_t> before = plane;
        tsnWaveletInverseLevel(plane.data(), k.W, k.W, k.H, nullptr, scratch.data());
        tsnWaveletInverseLevel(plane.data(), 2 * int64_t(k.W) + 1, k.W, k.H, nullptr, scratch.data());
        ASSERT_EQ(plane, before);
        tsnWaveletInverseLevel(plane.data(), 2 * int64_t(k.W), k.W, k.H, nullptr, scratch.data()); // bytes
        int16_t across = k.RowsLong ? roundTap(46340 * int64_t(c)) : c;
        int16_t down = k.ColumnsLong ? roundTap(46340 * int64_t(across)) : across;
        for (size_t i = 0; i < plane.size(); ++i)
            ASSERT_EQ(plane[i], down) << k.W << "x" << k.H << " at " << i;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(WaveletTexture, BandVectors)
{
    std::ifstream in(fixture("bands/index.txt"));
    std::string name, kind;
    int version, w, h;
    int count = 0;
    while (in >> name >> kind >> version >> w >> h) {
        ++count;
        std::vector<uint8_t> section = readFile(fixture("bands/" + name + ".band"));
        std::vector<uint8_t> expectBytes = readFile(fixture("bands/" + name + ".expect"));
        ASSERT_GE(section.size(), 8u);
        uint32_t a = tsnLoad<uint32_t>(section.data()), b = tsnLoad<uint32_t>(section.data() + 4);
        ASSERT_EQ(section.size(), 8u + a + b);
        // The band sits in a wider buffer (spacing 2w + 3) whose other samples must stay.
        const int64_t spacing = 2 * w + 3;
        std::vector<int16_t> plane(size_t(spacing) * h, int16_t(0x5A5A));
        std::vector<uint8_t> models(1 << 20);
        tsnWaveletBitReader bits;
        tsnWaveletBitsStart(&bits, section.data() + 8 + a, b);
        bool ok;
        if (version == 1) {
            RangeDecoder d;
            tsnRangeStart(&d, section.data() + 8, a, a);
            ok = kind == "low" ? tsnWaveletDecodeLowBandV1(&d, &bits, plane.data(), spacing, w, h, models.data(),
                                                           models.size())
                               : tsnWaveletDecodeHighBandV1(&d, &bits, plane.data(), spacing, w, h, models.data(),
                                                            models.size());
        } else {
            ArithDecoder d;
            tsnArithStart(&d, section.data() + 8, a, false);
            ok = kind == "low" ? tsnWaveletDecodeLowBandV0(&d, &bits, plane.data(), spacing, w, h, models.data(),
                                                           models.size())
                               : tsnWaveletDecodeHighBandV0(&d, &bits, plane.data(), spacing, w, h, models.data(),
                                                            models.size());
        }
        ASSERT_TRUE(ok) << name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < spacing; ++x) {
                int16_t got = plane[size_t(y) * spacing + x];
                if (x < w)
                    ASSERT_EQ(got, tsnLoad<int16_t>(expectBytes.data() + 2 * (size_t(y) * w + x)))
                        << name << " at " << x << "," << y;
                else
                    ASSERT_EQ(got, int16_t(0x5A5A)) << name << " wrote outside the band";
            }
        // The same band with too little model memory fails instead of overrunning it.
        if (kind == "high" && name.rfind("const", 0) != 0) {
            std::vector<uint8_t> small(64);
            tsnWaveletBitsStart(&bits, section.data() + 8 + a, b);
            RangeDecoder d1;
            ArithDecoder d0;
            tsnRangeStart(&d1, section.data() + 8, a, a);
            tsnArithStart(&d0, section.data() + 8, a, false);
            EXPECT_FALSE(version ? tsnWaveletDecodeHighBandV1(&d1, &bits, plane.data(), spacing, w, h, small.data(),
                                                              small.size())
                                 : tsnWaveletDecodeHighBandV0(&d0, &bits, plane.data(), spacing, w, h, small.data(),
                                                              small.size()))
                << name;
        }
    }
    EXPECT_GE(count, 16);
}

TEST(WaveletTexture, RowFlags)
{
    // A flat image's level-1 rows have no detail (N0 = Hp: every flag 0); noise has detail in every
    // row (N0 = 0: every flag 1).
    struct Case {
        const char* Name;
        uint8_t Flag;
    };
    for (Case c : {Case{"flat_v1", 0}, Case{"flat_v0", 0}, Case{"noise_v1", 1}, Case{"noise_v0", 1}}) {
        Image im = image(c.Name);
        std::vector<uint8_t> stream = readFile(fixture(im.Name + ".wt"));
        const int32_t wp = tsnWaveletPadDimension(im.Width), hp = tsnWaveletPadDimension(im.Height);
        std::vector<int16_t> plane(size_t(wp) * hp);
        std::vector<uint8_t> flags(size_t(hp), 0x77), work(1 << 20);
        uint64_t used = im.Flags & WaveletTexCoderV1
                            ? tsnWaveletDecodePlaneV1(stream.data() + 4, stream.size() - 4, plane.data(), wp, hp,
                                                      flags.data(), work.data(), work.size())
                            : tsnWaveletDecodePlaneV0(stream.data() + 4, stream.size() - 4, plane.data(), wp, hp,
                                                      flags.data(), work.data(), work.size());
        ASSERT_GT(used, 8u) << c.Name;
        for (uint8_t f : flags)
            ASSERT_EQ(f, c.Flag) << c.Name;
    }
}

// Without a scratch the drivers take their own and synthesise every row in full: the row-flag
// shortcut only skips zero highs, so the planes come out the same.
TEST(WaveletTexture, DriversWithoutScratchGiveTheSamePlanes)
{
    for (const char* name : {"photo_v0", "photo_v1", "checker_v1"}) {
        Image im = image(name);
        std::vector<uint8_t> stream = readFile(fixture(im.Name + ".wt"));
        const int32_t wp = tsnWaveletPadDimension(im.Width), hp = tsnWaveletPadDimension(im.Height);
        const size_t samples = size_t(wp) * hp;
        std::vector<int16_t> with(3 * samples), without(3 * samples);
        int16_t* a[3] = {with.data(), with.data() + samples, with.data() + 2 * samples};
        int16_t* b[3] = {without.data(), without.data() + samples, without.data() + 2 * samples};
        const bool v1 = (im.Flags & WaveletTexCoderV1) != 0;
        uint64_t need = v1 ? tsnWaveletScratchSizeV1(stream.data(), stream.size(), wp, hp)
                           : tsnWaveletScratchSizeV0(stream.data(), stream.size(), wp, hp);
        std::vector<uint8_t> scratch(need);
        auto run = [&](int16_t* const* planes, void* memory, uint64_t bytes) {
            return v1 ? tsnWaveletDecodePlanesV1(planes, 3, stream.data(), stream.size(), wp, hp, memory, bytes)
                      : tsnWaveletDecodePlanesV0(planes, 3, stream.data(), stream.size(), wp, hp, memory, bytes);
        };
        ASSERT_TRUE(run(a, scratch.data(), scratch.size())) << name;
        ASSERT_TRUE(run(b, nullptr, 0)) << name;
        EXPECT_EQ(with, without) << name;
    }
}

// The scratch follows the stream's first word only within what the image can use.
uint64_t gLargest = 0;
void* countingAllocate(const char* file, int32_t line, uint64_t alignment, uint64_t size, tsnAllocationIntent intent)
{
    gLargest = size > gLargest ? size : gLargest;
    return tsnDefaultAllocate(file, line, alignment, size, intent);
}

TEST(WaveletTexture, ScratchSizeFromTheStreamIsBounded)
{
    Image im = image("photo_v1");
    std::vector<uint8_t> stream = readFile(fixture(im.Name + ".wt")), good, out;
    ASSERT_TRUE(decode(im, stream, &good));
    const uint64_t wp = 96, hp = 80;
    for (uint32_t s : {0xFFFFFFFFu, 0x7FFFFFF0u}) {
        tsnStore<uint32_t>(stream.data(), s);
        gLargest = 0;
        tsnSetAllocator(countingAllocate, tsnDefaultDeallocate);
        bool ok = decode(im, stream, &out);
        tsnSetAllocator(tsnDefaultAllocate, tsnDefaultDeallocate);
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, good);
        EXPECT_LE(gLargest, 64 * wp * hp) << "allocated " << gLargest;
    }
    // Too little scratch for a band's models: the image fails (or decodes), never overruns.
    tsnStore<uint32_t>(stream.data(), 0);
    decode(im, stream, &out);
}

// The scratch a stream asks for: its first word (plus 4096 for version 0), never below the rows
// and two planes of samples, never above what the image can use.
TEST(WaveletTexture, ScratchSizeIsTheStreamsWordWithinTheImagesRange)
{
    const int32_t wp = 96, hp = 80;
    const uint64_t floor = 80 + 2 * 96 * 80;
    uint8_t stream[8] = {};
    tsnStore<uint32_t>(stream, 0);
    EXPECT_EQ(tsnWaveletScratchSizeV1(stream, sizeof stream, wp, hp), floor);
    EXPECT_EQ(tsnWaveletScratchSizeV0(stream, sizeof stream, wp, hp), floor);
    tsnStore<uint32_t>(stream, uint32_t(floor) + 100);
    EXPECT_EQ(tsnWaveletScratchSizeV1(stream, sizeof stream, wp, hp), floor + 100);
    EXPECT_EQ(tsnWaveletScratchSizeV0(stream, sizeof stream, wp, hp), floor + 100 + 4096);
    EXPECT_EQ(tsnWaveletScratchSizeV1(stream, 3, wp, hp), 0u) << "no word";
}

// Every cut and single-bit flip of each stream: either a failure or a decoded image, and nothing
// read or written outside (the sanitizers watch the exact-size buffers).
TEST(WaveletTexture, DamagedStreamsStayInside)
{
    for (const Image& im : images()) {
        std::vector<uint8_t> stream = readFile(fixture(im.Name + ".wt")), out;
        const size_t step = stream.size() > 2500 ? 7 : 1;
        for (size_t n = 0; n < stream.size(); n += step) {
            std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(n));
            decode(im, cut, &out);
        }
        for (size_t i = 0; i < stream.size(); i += step) {
            std::vector<uint8_t> flipped(stream);
            flipped[i] ^= uint8_t(1u << (i % 8));
            decode(im, flipped, &out);
        }
    }
}

TEST(WaveletTexture, BadArguments)
{
    uint8_t px[64] = {}, data[16] = {};
    EXPECT_FALSE(tsnDecodeWaveletTexture(4, 4, 0, 16, data, nullptr, 16, px));
    EXPECT_FALSE(tsnDecodeWaveletTexture(-1, 4, 0, 16, data, &tsnPixelRGBA8, 16, px));
    EXPECT_FALSE(tsnDecodeWaveletTexture(100000, 100000, 0, 16, data, &tsnPixelRGBA8, 16, px));
    EXPECT_FALSE(tsnDecodeWaveletTexture(40, 40, 0, 3, data, &tsnPixelRGBA8, 160, px));  // no scratch word
    EXPECT_TRUE(tsnDecodeWaveletTexture(0, 4, 0, 0, nullptr, &tsnPixelRGBA8, 0, px));
}

} // namespace
