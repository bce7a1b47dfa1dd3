// The fast decoders and models of the section codecs against the plain ones: the same symbols,
// states and failures over random streams (any bytes decode to something), and the same results
// for whole sections, intact, cut and damaged.
#include "skeletal/tsn.h"
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_codec_fast.h"
#include "skeletal/tsn_local.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

// Streams biased towards small targets as well as plain noise, so models see both skewed and
// flat use (skewed streams keep a few symbols hot and reach rescales with many slots alive).
std::vector<uint8_t> streamFor(std::mt19937& rng, size_t n, int kind)
{
    std::vector<uint8_t> s = randomBytes(rng, n);
    if (kind == 1)
        for (auto& b : s)
            b = uint8_t(b & rng() & 0xF7);
    return s;
}

struct ModelCase {
    uint32_t Capacity, EscapeLimit, Alphabet;
};
// Alphabets the codecs use: literals, lengths, low offsets, large high-offset models; and ones
// with fewer than 6 slots, or an escape limit of 1.
const ModelCase kModelCases[] = {{256, 256, 256}, {65, 65, 65}, {4, 4, 4}, {4, 1, 4}, {65535, 65535, 1u << 21},
                                 {300, 40, 300}, {5, 5, 5}, {16, 16, 16}, {71, 71, 71}, {65, 9, 65}, {263, 263, 263},
                                 {256, 17, 256}, {640, 640, 640}, {2000, 513, 2000}};

// Both forms of a model hold the same counts and symbols in slots 0..top.
template <typename Plain, typename Fast>
void expectSameSlots(const Plain& plain, const Fast& fast, uint32_t top, int i)
{
    for (uint32_t s = 0; s <= top; ++s) {
        ASSERT_EQ(plain.Counts[s], fast.Counts[s]) << "decode " << i << " slot " << s;
        if (s > 0) {
            ASSERT_EQ(plain.Symbols[s], fast.Symbols[s]) << "decode " << i << " slot " << s;
        }
    }
}

template <typename Fast>
void expectPlainBucketModel(uint32_t maxCapacity)
{
    std::mt19937 rng(7);
    for (int kind = 0; kind < 2; ++kind) {
        for (const ModelCase& mc : kModelCases) {
            if (mc.Capacity > maxCapacity)
                continue;
            SCOPED_TRACE(::testing::Message() << "capacity " << mc.Capacity << " limit " << mc.EscapeLimit << " kind "
                                              << kind);
            // Long enough for several rescales, then on past the end of the stream (a model down to
            // one symbol takes no bits and never gets there).
            std::vector<uint8_t> stream = streamFor(rng, 60000, kind);
            std::vector<uint8_t> plainMemory(size_t(tsnBucketModelBytes(mc.Capacity)));
            std::vector<uint8_t> fastMemory(size_t(Fast::bytes(mc.Capacity)));
            BucketModel plain;
            Fast fast;
            ASSERT_TRUE(tsnBucketModelInit(&plain, plainMemory.data(), mc.Capacity, mc.Alphabet - 1, mc.EscapeLimit));
            ASSERT_TRUE(fast.init(fastMemory.data(), mc.Capacity, mc.EscapeLimit));
            ArithDecoder pd;
            tsnfast::Arith fd;
            tsnArithStart(&pd, stream.data(), stream.size(), kind == 1);
            fd.start(stream.data(), stream.size(), kind == 1);
            for (int i = 0; i < 200000; ++i) {
                int32_t p = tsnBucketModelDecode(&plain, &pd);
                int32_t f = fast.decode(fd);
                ASSERT_EQ(p, f) << "decode " << i;
                if (p < 0) {
                    uint32_t n = mc.Alphabet;
                    uint32_t pv = tsnArithDecodeUniform(&pd, n), fv = fd.uniform(n);
                    ASSERT_EQ(pv, fv) << "decode " << i;
                    tsnBucketModelSetSymbol(&plain, -p, pv);
                    fast.Symbols[-f] = uint16_t(fv);
                }
                ASSERT_EQ(pd.Low, fd.Low) << "decode " << i;
                ASSERT_EQ(pd.High, fd.High) << "decode " << i;
                ASSERT_EQ(pd.Value, fd.value()) << "decode " << i;
                ASSERT_EQ(pd.Failed, fd.failed()) << "decode " << i;
                ASSERT_EQ(plain.Top, fast.Top) << "decode " << i;
                ASSERT_EQ(plain.Sums[15], fast.Total) << "decode " << i;
                if (i % 997 == 0 || plain.Sums[15] < 16) {
                    expectSameSlots(plain, fast, plain.Top, i);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
                if (pd.Failed)
                    break;
            }
        }
    }
}

// The running-sum tables of lengths and low offsets, and of literals.
TEST(FastBucketModel, SmallTableMatchesThePlainModelOverRandomStreams)
{
    expectPlainBucketModel<tsnfast::SmallBucket>(tsnfast::SmallBucket::kCapacity);
}

TEST(FastBucketModel, LiteralTableMatchesThePlainModelOverRandomStreams)
{
    expectPlainBucketModel<tsnfast::LiteralBucket>(tsnfast::LiteralBucket::kCapacity);
}

// Two levels of running sums for large alphabets (high offsets), across block and group ends.
TEST(FastBucketModel, BlockTableMatchesThePlainModelOverRandomStreams)
{
    expectPlainBucketModel<tsnfast::BlockBucket>(UINT32_MAX);
}

// Uniform decodes on either side of the reciprocal table's end, of one and of none, with the
// renormalisation after each: the same values, registers and failures as the plain decoder.
TEST(FastArithDecoder, UniformMatchesThePlainDecoder)
{
    std::mt19937 rng(3);
    const uint32_t sizes[] = {1, 2, 3, 65, 256, tsnfast::kReciprocals - 2, tsnfast::kReciprocals - 1,
                              tsnfast::kReciprocals, tsnfast::kReciprocals + 1, 65535, (1u << 21) + 1};
    for (int kind = 0; kind < 2; ++kind) {
        for (int round = 0; round < 6; ++round) {
            std::vector<uint8_t> stream = streamFor(rng, 30000 + rng() % 4, kind);
            ArithDecoder pd;
            tsnfast::Arith fd;
            tsnArithStart(&pd, stream.data(), stream.size(), round % 2 == 1);
            fd.start(stream.data(), stream.size(), round % 2 == 1);
            for (int i = 0; i < 20000; ++i) {
                uint32_t n = i == 19999 ? 0 : sizes[rng() % std::size(sizes)];  // none fails
                ASSERT_EQ(tsnArithDecodeUniform(&pd, n), fd.uniform(n)) << "decode " << i << " over " << n;
                ASSERT_EQ(pd.Low, fd.Low) << "decode " << i;
                ASSERT_EQ(pd.High, fd.High) << "decode " << i;
                ASSERT_EQ(pd.Value, fd.value()) << "decode " << i;
                ASSERT_EQ(pd.Failed, fd.failed()) << "decode " << i;
                if (pd.Failed)
                    break;
            }
        }
    }
}

struct EscapeCase {
    uint32_t Capacity, Largest, EscapeLimit;
};
// Type 2's literal, length, low, high and middle models, and small or early-complete alphabets.
const EscapeCase kEscapeCases[] = {{256, 255, 256}, {65, 64, 65}, {4, 3, 4}, {4, 1, 1}, {256, 255, 40},
                                   {8, 7, 8},       {256, 3, 256}, {65, 64, 9}};

// One symbol from both forms, an escape's uniform decode included; the symbols must agree.
void decodeBoth(EscapeModel& plain, RangeDecoder& pd, tsnfast::Escape& fast, tsnfast::Range& fd, uint32_t largest,
                int i)
{
    int32_t p = tsnEscapeModelDecode(&plain, &pd);
    int32_t f = fast.decode(fd);
    ASSERT_EQ(p, f) << "decode " << i;
    if (p < 0) {
        uint32_t pv = tsnRangeDecodeUniform(&pd, largest + 1), fv = fd.uniform(largest + 1);
        ASSERT_EQ(pv, fv) << "decode " << i;
        tsnEscapeModelSetSymbol(&plain, -p, pv);
        fast.Symbols[-f] = uint16_t(fv);
    }
}

TEST(FastEscapeModel, MatchesThePlainModelOverRandomStreams)
{
    std::mt19937 rng(5);
    for (int kind = 0; kind < 2; ++kind) {
        for (const EscapeCase& ec : kEscapeCases) {
            SCOPED_TRACE(::testing::Message() << "capacity " << ec.Capacity << " largest " << ec.Largest << " limit "
                                              << ec.EscapeLimit << " kind " << kind);
            std::vector<uint8_t> stream = streamFor(rng, 40000 + rng() % 4, kind);
            uint64_t limit = (stream.size() + 3) & ~uint64_t(3);  // read as zeros up to a whole word
            std::vector<uint8_t> plainMemory(size_t(tsnEscapeModelBytes(ec.Capacity)));
            std::vector<uint8_t> fastMemory(size_t(tsnfast::Escape::bytes(ec.Capacity)), 0xCD);
            EscapeModel plain;
            tsnfast::Escape fast;
            ASSERT_TRUE(tsnEscapeModelInit(&plain, plainMemory.data(), ec.Capacity, ec.Largest, ec.EscapeLimit));
            ASSERT_TRUE(fast.init(fastMemory.data(), ec.Capacity, ec.Largest, ec.EscapeLimit));
            RangeDecoder pd;
            tsnfast::Range fd;
            tsnRangeStart(&pd, stream.data(), stream.size(), limit);
            fd.start(stream.data(), stream.size(), limit);
            for (int i = 0; i < 300000; ++i) {
                decodeBoth(plain, pd, fast, fd, ec.Largest, i);
                if (HasFatalFailure())
                    return;
                ASSERT_EQ(pd.Low, fd.Low) << "decode " << i;
                ASSERT_EQ(pd.Range, fd.Range_) << "decode " << i;
                ASSERT_EQ(pd.Failed, fd.Failed) << "decode " << i;
                ASSERT_EQ(plain.Top, fast.Top) << "decode " << i;
                ASSERT_EQ(plain.Mark, fast.Mark) << "decode " << i;
                ASSERT_EQ(plain.Total, fast.Total) << "decode " << i;
                ASSERT_EQ(plain.NextRebuild, fast.NextRebuild) << "decode " << i;
                if (i % 1009 == 0 || plain.Total < 16) {
                    expectSameSlots(plain, fast, plain.Top, i);
                    if (HasFatalFailure())
                        return;
                }
                if (pd.Failed)
                    break;
            }
        }
    }
}

// Decoder states at the edges of every interval of a model's table: a quotient just below, on
// and just above each entry, the largest Low a range allows (which takes the quotient past 0x3FFF
// when the range is just above 2^23), and ranges from the smallest to the largest. Each probe
// decodes one symbol from the same state with both forms and is then undone.
TEST(FastEscapeModel, IntervalEdgesDecodeAsThePlainModel)
{
    std::mt19937 rng(9);
    const uint32_t ranges[] = {0x800001u, 0x80FFFFu, 0x803FFFu, 0x1234567u, 0x7FFFFFFFu, 0x80000000u};
    for (const EscapeCase& ec : kEscapeCases) {
        SCOPED_TRACE(::testing::Message() << "capacity " << ec.Capacity << " largest " << ec.Largest << " limit "
                                          << ec.EscapeLimit);
        std::vector<uint8_t> stream = streamFor(rng, 20000, 1);
        std::vector<uint8_t> plainMemory(size_t(tsnEscapeModelBytes(ec.Capacity)));
        std::vector<uint8_t> fastMemory(size_t(tsnfast::Escape::bytes(ec.Capacity)));
        EscapeModel plain;
        tsnfast::Escape fast;
        ASSERT_TRUE(tsnEscapeModelInit(&plain, plainMemory.data(), ec.Capacity, ec.Largest, ec.EscapeLimit));
        ASSERT_TRUE(fast.init(fastMemory.data(), ec.Capacity, ec.Largest, ec.EscapeLimit));
        RangeDecoder pd;
        tsnfast::Range fd;
        tsnRangeStart(&pd, stream.data(), stream.size(), stream.size());
        fd.start(stream.data(), stream.size(), stream.size());
        int probes = 0;
        for (int i = 0; i < 3000 && !pd.Failed; ++i) {
            // Probe at a few points of the model's life: fresh, after the first rebuilds, and late.
            if (i == 0 || i == 9 || i == 40 || i % 700 == 0) {
                EscapeModel plainSaved = plain;
                tsnfast::Escape fastSaved = fast;
                std::vector<uint8_t> plainBytes(plainMemory), fastBytes(fastMemory);
                RangeDecoder pdSaved = pd;
                tsnfast::Range fdSaved = fd;
                // The table the next decode will use (a due rebuild is made by a throwaway decode).
                std::vector<uint32_t> lows;
                for (uint32_t range : ranges) {
                    uint32_t unit = range >> 14;
                    lows.clear();
                    lows.push_back(0);
                    lows.push_back(range - 1);
                    for (uint32_t s = 1; s <= plain.Top + 1; ++s) {
                        uint64_t at = uint64_t(uint16_t(plain.Cumulative[s] - 0x8000)) * unit;
                        for (int64_t d : {int64_t(-1), int64_t(0), int64_t(1), int64_t(unit) - 1, int64_t(unit)})
                            if (int64_t(at) + d >= 0 && int64_t(at) + d < int64_t(range))
                                lows.push_back(uint32_t(at + d));
                    }
                    for (uint32_t low : lows) {
                        pd.Low = fd.Low = low;
                        pd.Range = fd.Range_ = range;
                        pd.Carried = stream[pd.Next - 1] & 1;
                        int32_t p = tsnEscapeModelDecode(&plain, &pd);
                        int32_t f = fast.decode(fd);
                        ASSERT_EQ(p, f) << "range " << range << " low " << low;
                        ASSERT_EQ(pd.Low, fd.Low) << "range " << range << " low " << low;
                        ASSERT_EQ(pd.Range, fd.Range_) << "range " << range << " low " << low;
                        ASSERT_EQ(pd.Failed, fd.Failed) << "range " << range << " low " << low;
                        ASSERT_EQ(plain.Total, fast.Total) << "range " << range << " low " << low;
                        probes++;
                        plain = plainSaved;
                        fast = fastSaved;
                        plainMemory = plainBytes;
                        fastMemory = fastBytes;
                        pd = pdSaved;
                        fd = fdSaved;
                    }
                }
            }
            decodeBoth(plain, pd, fast, fd, ec.Largest, i);
            if (HasFatalFailure())
                return;
        }
        EXPECT_GT(probes, 20);
    }
}

// Uniform decodes divide the range by a reciprocal: every alphabet size the codecs use, with the
// range and Low at their edges.
TEST(FastRangeDecoder, UniformDecodesAsThePlainDecoder)
{
    std::vector<uint8_t> stream(64, 0x5B);
    const uint32_t ranges[] = {0x800001u, 0x80FFFFu, 0xFFFFFFu, 0x1000000u, 0x7FFFFFFFu, 0x80000000u};
    for (uint32_t n = 1; n <= 0x4010 + 2; n += n < 300 ? 1 : 97) {
        for (uint32_t range : ranges) {
            uint32_t unit = range / n;
            const uint32_t lows[] = {0, unit - 1, unit, (n - 1) * unit - 1, (n - 1) * unit, range - 1};
            for (uint32_t low : lows) {
                if (low >= range)
                    continue;
                RangeDecoder pd;
                tsnfast::Range fd;
                tsnRangeStart(&pd, stream.data(), stream.size(), stream.size());
                fd.start(stream.data(), stream.size(), stream.size());
                pd.Next = fd.Next = 8;
                pd.Carried = stream[7] & 1;
                pd.Low = fd.Low = low;
                pd.Range = fd.Range_ = range;
                ASSERT_EQ(tsnRangeDecodeUniform(&pd, n), fd.uniform(n)) << n << " " << range << " " << low;
                ASSERT_EQ(pd.Low, fd.Low) << n << " " << range << " " << low;
                ASSERT_EQ(pd.Range, fd.Range_) << n << " " << range << " " << low;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Whole sections.

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Result {
    bool Ok;
    std::vector<uint8_t> Out;
};

Result decodeWith(bool fast, int32_t type, bool reversed, const std::vector<uint8_t>& stored, uint32_t first16,
                  uint32_t first8, uint32_t size)
{
    std::vector<uint8_t> in(stored);
    in.resize(stored.size() + 4, 0xA5);
    std::vector<uint8_t> out(size ? size : 1, 0x5A);
    LogRecorder log;
    bool ok = fast ? tsnDecompressSection(type, reversed, uint32_t(stored.size()), in.data(), first16, first8, size,
                                          out.data())
                   : tsnSqueezeDecompressPlain(type, reversed, uint32_t(stored.size()), in.data(), first16, first8,
                                               size, out.data());
    out.resize(size);
    return {ok, out};
}

void expectSame(int32_t type, bool reversed, const std::vector<uint8_t>& stored, uint32_t first16, uint32_t first8,
                uint32_t size, const std::string& what)
{
    Result plain = decodeWith(false, type, reversed, stored, first16, first8, size);
    Result fast = decodeWith(true, type, reversed, stored, first16, first8, size);
    ASSERT_EQ(plain.Ok, fast.Ok) << what;
    if (plain.Ok) {
        ASSERT_TRUE(plain.Out == fast.Out) << what;
    }
}

struct Content {
    std::string Name;
    uint32_t First16, First8, Size;
};

TEST(FastSectionCodec, DecodesAsThePlainCodecs)
{
    std::ifstream index(std::string(CODEC_FIXTURE_DIR) + "/index.txt");
    std::vector<Content> all;
    Content c;
    while (index >> c.Name >> c.First16 >> c.First8 >> c.Size)
        all.push_back(c);
    ASSERT_GE(all.size(), 10u);
    std::mt19937 rng(11);
    struct Stream {
        const char* Suffix;
        int32_t Type;
        bool Reversed;
    };
    const Stream streams[] = {{".t1", 1, false}, {".t1b", 1, true}, {".t2", 2, false}, {".t2b", 2, true}};
    int compared = 0;
    for (const Content& ct : all) {
        for (const Stream& s : streams) {
            std::vector<uint8_t> stored = readFile(std::string(CODEC_FIXTURE_DIR) + "/" + ct.Name + s.Suffix);
            if (stored.empty())
                continue;
            std::string what = ct.Name + s.Suffix;
            expectSame(s.Type, s.Reversed, stored, ct.First16, ct.First8, ct.Size, what);
            // Cut short at spread lengths, and with single bit flips in the blocks and the stream.
            for (size_t cut = 36; cut < stored.size(); cut += 1 + stored.size() / 23) {
                std::vector<uint8_t> part(stored.begin(), stored.begin() + long(cut));
                expectSame(s.Type, s.Reversed, part, ct.First16, ct.First8, ct.Size, what + " cut");
            }
            for (int flip = 0; flip < 12; ++flip) {
                std::vector<uint8_t> bad(stored);
                size_t at = rng() % bad.size();
                bad[at] = uint8_t(bad[at] ^ (1u << (rng() % 8)));
                expectSame(s.Type, s.Reversed, bad, ct.First16, ct.First8, ct.Size, what + " flipped");
            }
            // The blocks of the content in front of noise: tokens decoded from junk.
            std::vector<uint8_t> junk(stored.begin(), stored.begin() + 36);
            std::vector<uint8_t> tail = streamFor(rng, stored.size(), int(rng() % 2));
            junk.insert(junk.end(), tail.begin(), tail.end());
            expectSame(s.Type, s.Reversed, junk, ct.First16, ct.First8, ct.Size, what + " junk");
            compared++;
        }
    }
    EXPECT_GE(compared, 40);
}

} // namespace
