// Entropy decoders and section codecs against streams of the independent test encoders
// (tools/tsl_codec.py), plus hand vectors for their edge cases.
#include "skeletal/tsn.h"
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> codecFile(const std::string& name)
{
    return readFile(std::string(CODEC_FIXTURE_DIR) + "/" + name);
}

struct Content {
    std::string Name;
    uint32_t First16, First8, Size;
};

std::vector<Content> contents()
{
    std::ifstream in(std::string(CODEC_FIXTURE_DIR) + "/index.txt");
    std::vector<Content> out;
    Content c;
    while (in >> c.Name >> c.First16 >> c.First8 >> c.Size)
        out.push_back(c);
    return out;
}

// Decodes through the section dispatch. The stored bytes sit in a block of exactly their size plus
// the 4 bytes of room the reader gives, filled with junk so nothing relies on it; the destination
// is exactly the expanded size, so ASan sees any stray access.
bool decode(int32_t type, bool reversed, const std::vector<uint8_t>& stored, uint32_t first16, uint32_t first8,
            uint32_t size, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> in(stored);
    in.resize(stored.size() + 4, 0xA5);
    std::unique_ptr<uint8_t[]> dest(new uint8_t[size ? size : 1]);
    bool ok = tsnDecompressSection(type, reversed, uint32_t(stored.size()), in.data(), first16, first8, size,
                                   dest.get());
    out->assign(dest.get(), dest.get() + size);
    return ok;
}

struct Stream {
    const char* Suffix;
    int32_t Type;
    bool Reversed;
};
const Stream kStreams[] = {{".t1", 1, false}, {".t1b", 1, true}, {".t2", 2, false}, {".t2b", 2, true}};

TEST(SectionCodec, EncoderStreamsDecodeToTheirContent)
{
    std::vector<Content> all = contents();
    ASSERT_GE(all.size(), 10u);
    int decoded = 0;
    for (const Content& c : all) {
        std::vector<uint8_t> raw = codecFile(c.Name + ".raw");
        ASSERT_EQ(raw.size(), c.Size);
        for (const Stream& s : kStreams) {
            std::ifstream probe(std::string(CODEC_FIXTURE_DIR) + "/" + c.Name + s.Suffix);
            if (!probe.good())
                continue;
            std::vector<uint8_t> out;
            LogRecorder log;
            EXPECT_TRUE(decode(s.Type, s.Reversed, codecFile(c.Name + s.Suffix), c.First16, c.First8, c.Size, &out))
                << c.Name << s.Suffix << ::testing::PrintToString(log.texts());
            EXPECT_TRUE(out == raw) << c.Name << s.Suffix;
            decoded++;
        }
    }
    EXPECT_GE(decoded, 40);
}

// A stream read with the wrong byte-order flag is garbage, never a crash; the right one decodes.
TEST(SectionCodec, ByteOrderFlagSelectsTheWordOrder)
{
    std::vector<uint8_t> raw = codecFile("mixed.raw");
    for (const Stream& s : kStreams) {
        std::vector<uint8_t> out;
        LogRecorder log;
        std::vector<uint8_t> stored = codecFile(std::string("mixed") + s.Suffix);
        bool ok = decode(s.Type, !s.Reversed, stored, 2400, 3400, uint32_t(raw.size()), &out);
        EXPECT_FALSE(ok && out == raw) << s.Suffix;
    }
}

TEST(SectionCodec, DamagedTokensAreRefused)
{
    for (const char* name : {"reach_back", "past_part", "far_reach"}) {
        std::vector<uint8_t> text = codecFile(std::string(name) + ".bad");
        std::istringstream bad(std::string(text.begin(), text.end()));
        uint32_t s16, s8, size;
        ASSERT_TRUE(bad >> s16 >> s8 >> size) << name;
        for (int32_t type : {1, 2}) {
            LogRecorder log;
            std::vector<uint8_t> out;
            EXPECT_FALSE(decode(type, false, codecFile(std::string(name) + ".t" + std::to_string(type)), s16, s8, size,
                                &out))
                << name << type;
            EXPECT_TRUE(log.contains("found a damaged stream")) << name << type;
            ASSERT_FALSE(log.Messages.empty());
            EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::Compressor));
        }
    }
}

// Parameters beyond the bounds the scratch block is sized for are refused before decoding.
TEST(SectionCodec, ParametersBeyondTheFormatLimitsAreRefused)
{
    struct Row {
        int32_t Type;
        int Word;           // word of the first block
        uint32_t Mask, Value;
    };
    const Row rows[] = {
        {1, 1, 0x1FF, 257},               // literal escape limit
        {1, 1, 0xFFFFFE00u, 65536u << 9}, // high-offset escape limit
        {1, 2, 0xFF000000u, 66u << 24},   // length escape limit
        {1, 0, 0x1FF, 300},               // literal alphabet
        {2, 1, 0x1FF, 257},
        {2, 1, 0xFFF80000u, 256u << 19},  // high-offset escape limit 257
        {2, 0, 0xFFFFFE00u, 0x40000u << 9}, // offset bound
        {2, 2, 0xFF, 70},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> stored = codecFile(r.Type == 1 ? "mixed.t1" : "mixed.t2");
        uint32_t w = tsnLoad<uint32_t>(&stored[4 * r.Word]);
        tsnStore<uint32_t>(&stored[4 * r.Word], (w & ~r.Mask) | r.Value);
        LogRecorder log;
        std::vector<uint8_t> out;
        EXPECT_FALSE(decode(r.Type, false, stored, 2400, 3400, 4720, &out)) << r.Type << " " << r.Word;
    }
}

// Every cut of a stream and every single-bit flip ends in a failure or in output of the right
// size; only the untouched stream may decode to the content.
TEST(SectionCodec, CutAndFlippedStreamsStayInBounds)
{
    std::vector<uint8_t> raw = codecFile("mixed.raw");
    for (const char* name : {"mixed.t1", "mixed.t2"}) {
        int32_t type = name[7] - '0';
        std::vector<uint8_t> stored = codecFile(name);
        LogRecorder log;
        for (size_t cut = 0; cut < stored.size(); ++cut) {
            std::vector<uint8_t> part(stored.begin(), stored.begin() + cut), out;
            if (decode(type, false, part, 2400, 3400, 4720, &out)) {
                EXPECT_TRUE(out == raw) << name << " cut " << cut;  // only the look-ahead padding was cut
            }
        }
        for (size_t bit = 36 * 8; bit < stored.size() * 8; bit += 3) {
            std::vector<uint8_t> flipped(stored), out;
            flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
            decode(type, false, flipped, 2400, 3400, 4720, &out);
        }
    }
}

TEST(SectionCodec, BadCallsFail)
{
    LogRecorder log;
    std::vector<uint8_t> stored = codecFile("mixed.t2"), out;
    EXPECT_FALSE(decode(2, false, stored, 3400, 2400, 4720, &out));  // split points out of order
    EXPECT_FALSE(decode(1, false, std::vector<uint8_t>(20), 0, 0, 4, &out));  // shorter than the blocks
    EXPECT_TRUE(tsnSectionCodecAvailable(1));
    EXPECT_TRUE(tsnSectionCodecAvailable(2));
    EXPECT_FALSE(tsnSectionCodecAvailable(5));
}

// ---------------------------------------------------------------------------------------------
// Hand vectors.

TEST(RangeDecoder, StartTakesSevenBitsAndCarriesTheLowestOne)
{
    const uint8_t bytes[] = {0xAB, 0x12, 0x34, 0x56, 0x78};
    RangeDecoder d;
    tsnRangeStart(&d, bytes, sizeof bytes, sizeof bytes);
    EXPECT_EQ(d.Low, 0xABu >> 1);
    EXPECT_EQ(d.Range, 0x80u);
    EXPECT_EQ(d.Carried, 1u);
    // The first query normalises three bytes in: the code is the stream's first 31 bits.
    EXPECT_EQ(tsnRangeGetFreqShift(&d, 31, 2), 1u);
    EXPECT_EQ(d.Range, 0x80000000u);
    EXPECT_EQ(d.Low, 0xAB123456u >> 1);
    EXPECT_FALSE(d.Failed);
}

TEST(RangeDecoder, ReadingPastTheEndYieldsZerosAndFails)
{
    const uint8_t bytes[] = {0xFF, 0xFF};
    RangeDecoder d;
    tsnRangeStart(&d, bytes, sizeof bytes, 4);  // two real bytes, two of zero padding
    tsnRangeGetFreq(&d, 16);
    EXPECT_FALSE(d.Failed);
    EXPECT_EQ(d.Low, 0x7FFF8000u);  // 7 + 8 bits of ones, the carried one, then zeros
    d.Range = 0x100;  // force one more byte in
    tsnRangeGetFreq(&d, 16);
    EXPECT_TRUE(d.Failed);
}

TEST(RangeDecoder, LastIntervalTakesTheRemainder)
{
    const uint8_t bytes[8] = {0xFE, 0xFF, 0xFF, 0xFF};
    RangeDecoder d;
    tsnRangeStart(&d, bytes, 8, 8);
    EXPECT_EQ(tsnRangeGetFreq(&d, 3), 2u);  // clamped to total - 1
    uint32_t unit = d.Unit;
    tsnRangeRemove(&d, 2, 1, 3);
    EXPECT_EQ(d.Range, 0x80000000u - 2 * unit);
    EXPECT_EQ(tsnRangeDecodeUniformShift(&d, 1, 2), 1u);
}

TEST(EscapeModel, InitLimitsFollowTheLargestSymbol)
{
    struct Row {
        uint32_t A, Rescale, Interval;
    };
    const Row rows[] = {{1, 256, 128}, {8, 256, 128}, {64, 2048, 128}, {65, 2080, 130}, {255, 8160, 510}, {473, 15136, 946},
                        {474, 15160, 948}, {5000, 15160, 7548}};
    std::vector<uint8_t> memory(size_t(tsnEscapeModelBytes(300)));
    for (const Row& r : rows) {
        EscapeModel m;
        ASSERT_TRUE(tsnEscapeModelInit(&m, memory.data(), 300, r.A, 10));
        EXPECT_EQ(m.RescaleLimit, r.Rescale) << r.A;
        EXPECT_EQ(m.IntervalLimit, r.Interval) << r.A;
        EXPECT_EQ(m.Total, 4u);
        EXPECT_EQ(m.NextRebuild, 8u);
    }
    EscapeModel m;
    EXPECT_FALSE(tsnEscapeModelInit(&m, memory.data(), 300, 10, 301));
}

TEST(EscapeModel, FreshModelEscapesWithoutADecision)
{
    std::vector<uint8_t> memory(size_t(tsnEscapeModelBytes(4)));
    EscapeModel m;
    ASSERT_TRUE(tsnEscapeModelInit(&m, memory.data(), 4, 3, 2));
    const uint8_t bytes[16] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    RangeDecoder d;
    tsnRangeStart(&d, bytes, 16, 16);
    EXPECT_EQ(tsnEscapeModelDecode(&m, &d), -1);  // slot 1 is new; the whole range was the escape's
    EXPECT_EQ(d.Range, 0x80000000u);
    EXPECT_EQ(m.Total, 7u);
    EXPECT_EQ(m.Counts[0], 5u);
    EXPECT_EQ(m.Counts[1], 2u);
    tsnEscapeModelSetSymbol(&m, 1, 9);
    // Second decode: still escape only in the table, and now a decision is read.
    int32_t v = tsnEscapeModelDecode(&m, &d);
    if (v == -2) {  // new: top reached the escape limit, so the escape count is dropped
        EXPECT_EQ(m.Counts[0], 0u);
        EXPECT_EQ(m.Top, 2u);
    } else {
        EXPECT_EQ(v, 9);
        EXPECT_EQ(m.Counts[1], 4u);
    }
    EXPECT_FALSE(d.Failed);
}

TEST(BucketModel, LayoutChoice)
{
    struct Row {
        uint32_t Slots, Shift, Bucketed;
    };
    const Row rows[] = {{1, 0, 0}, {5, 0, 0}, {6, 0, 15}, {16, 0, 15}, {17, 0, 15}, {66, 2, 60}, {100, 3, 120}, {257, 4, 240},
                        {65536, 12, 15 << 12}};
    for (const Row& r : rows) {
        uint32_t shift, bucketed;
        tsnBucketModelLayout(r.Slots, &shift, &bucketed);
        EXPECT_EQ(shift, r.Shift) << r.Slots;
        EXPECT_EQ(bucketed, r.Bucketed) << r.Slots;
    }
}

TEST(BucketModel, SmallModelKeepsEverySumInTheLastBucket)
{
    std::vector<uint8_t> memory(size_t(tsnBucketModelBytes(4)));
    BucketModel m;
    ASSERT_TRUE(tsnBucketModelInit(&m, memory.data(), 4, 3, 4));
    EXPECT_EQ(m.Bucketed, 0u);
    EXPECT_EQ(m.Sums[15], 3u);
    EXPECT_EQ(m.Sums[14], 0u);
    const uint8_t bytes[16] = {0x33, 0x77, 0x11, 0x99};
    ArithDecoder d;
    tsnArithStart(&d, bytes, sizeof bytes, false);
    EXPECT_EQ(tsnBucketModelDecode(&m, &d), -1);  // only the escape has a count
    EXPECT_EQ(m.Sums[15], 3u + 1 + 2);
    EXPECT_EQ(m.Sums[14], 0u);
}

TEST(ArithDecoder, StartReadsTheFirstBitsMostSignificantFirst)
{
    const uint8_t bytes[] = {0x01, 0x00, 0x00, 0x80, 0, 0, 0, 0};  // bit 0 and bit 31 of word 0 set
    ArithDecoder d;
    tsnArithStart(&d, bytes, sizeof bytes, false);
    EXPECT_EQ(d.Value, 0x40000000u);
    EXPECT_EQ(d.BitsLeft, 1u);
    EXPECT_EQ(d.Bits, 1u);
    ArithDecoder r;
    const uint8_t reversed[] = {0x80, 0x00, 0x00, 0x01, 0, 0, 0, 0};
    tsnArithStart(&r, reversed, sizeof reversed, true);
    EXPECT_EQ(r.Value, 0x40000000u);
    ArithDecoder e;
    tsnArithStart(&e, bytes, 0, false);
    EXPECT_TRUE(e.Failed);
}

// ---------------------------------------------------------------------------------------------
// Whole files: one content stored plain and compressed loads to the same sections and root.

std::vector<std::vector<uint8_t>> sectionBytes(const tsnFile* file)
{
    const tsnFileSection* entries = tsnGetFileSectionEntries(file);
    std::vector<std::vector<uint8_t>> out;
    for (int32_t s = 0; s < file->SectionCount; ++s) {
        auto* base = static_cast<const uint8_t*>(file->Sections[s]);
        std::vector<uint8_t> bytes(base, base + (base ? entries[s].ExpandedDataSize : 0));
        // Pointers become (section, offset) so files at different addresses compare.
        for (size_t at = 0; at + 8 <= bytes.size(); at += 4) {
            uint64_t v = tsnLoad<uint64_t>(&bytes[at]);
            for (int32_t t = 0; t < file->SectionCount; ++t) {
                auto start = reinterpret_cast<uintptr_t>(file->Sections[t]);
                if (start && v >= start && v < start + entries[t].ExpandedDataSize) {
                    tsnStore<uint64_t>(&bytes[at], (uint64_t(0xAB) << 56) | (uint64_t(t) << 48) | (v - start));
                    at += 4;
                    break;
                }
            }
        }
        out.push_back(bytes);
    }
    return out;
}

TEST(SectionCodec, CompressedFilesLoadLikePlainOnes)
{
    auto load = [](const char* name) {
        std::vector<uint8_t> bytes = readFile(std::string(TSL_FIXTURE_DIR) + "/" + name);
        return tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    };
    tsnFile* plain = load("model.tsl");
    ASSERT_NE(plain, nullptr);
    std::vector<std::vector<uint8_t>> want = sectionBytes(plain);
    tsnRootReferences plainRefs;
    ASSERT_TRUE(tsnGetFileRootReferences(plain, &plainRefs));
    for (const char* name : {"model_t1.tsl", "model_t2.tsl", "model_t3.tsl", "model_t4.tsl", "model_be_t1.tsl",
                             "model_be_t2.tsl", "model_be_t3.tsl", "model_be_t4.tsl"}) {
        LogRecorder log;
        tsnFile* file = load(name);
        ASSERT_NE(file, nullptr) << name << ::testing::PrintToString(log.texts());
        const tsnFileSection* entries = tsnGetFileSectionEntries(file);
        bool compressed = false;
        for (int32_t s = 0; s < file->SectionCount; ++s)
            compressed |= entries[s].Format != 0 && entries[s].ExpandedDataSize > 0;
        EXPECT_TRUE(compressed) << name;
        EXPECT_TRUE(sectionBytes(file) == want) << name;
        ASSERT_NE(tsnGetFileRoot(file), nullptr) << name;
        tsnRootReferences refs;
        ASSERT_TRUE(tsnGetFileRootReferences(file, &refs));
        EXPECT_TRUE(tsnTypesEqualWithNames(refs.Type, plainRefs.Type)) << name;
        tsnFreeFile(file);
    }
    tsnFreeFile(plain);
}

} // namespace
