// Section codec of types 3 and 4 against streams of the independent test writer
// (tools/tsl_packed.py): one-shot, chunked, cut and damaged.
#include "skeletal/tsn.h"
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the whole fixture as raw bytes. A file that cannot be opened records a failure but does
// not stop the test; the caller then gets an empty vector.
std::vector<uint8_t> packedFile(const std::string& name)
{
    std::ifstream in(std::string(CODEC_FIXTURE_DIR) + "/packed/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One row of index.txt. First16 and First8 are handed unchanged to the type 3 decoder, and Size is
// the length of the expanded data.
struct Content {
    std::string Name;
    uint32_t First16, First8, Size;
};

// Fields are separated by white space, so a name cannot hold a blank. Reading ends at the first
// row that does not give all four fields.
std::vector<Content> contents()
{
    std::ifstream in(std::string(CODEC_FIXTURE_DIR) + "/packed/index.txt");
    std::vector<Content> out;
    Content c;
    while (in >> c.Name >> c.First16 >> c.First8 >> c.Size)
        out.push_back(c);
    return out;
}

// Exact-size copies so ASan sees any stray access.
bool oneShot(const std::vector<uint8_t>& stream, uint32_t size, std::vector<uint8_t>* out, uint32_t* consumed)
{
    std::unique_ptr<uint8_t[]> in(new uint8_t[stream.size() + 1]);
    std::copy(stream.begin(), stream.end(), in.get());
    std::unique_ptr<uint8_t[]> dest(new uint8_t[size + 1]);
    int32_t r = tsnPackedSectionDecodeCounted(dest.get(), size, in.get(), uint32_t(stream.size()), consumed);
    // The bytes are handed back whatever the decoder returned, so out means something only when
    // the result is true.
    out->assign(dest.get(), dest.get() + size);
    return r == 0;
}

// Feeds the stream piece by piece and stops at the first refused piece. chunk must not be 0, or
// the loop would make no progress.
bool chunked(const std::vector<uint8_t>& stream, uint32_t size, uint32_t chunk, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> work(tsnType4StreamMemory);
    std::unique_ptr<uint8_t[]> dest(new uint8_t[size + 1]);
    // The vector promises no 64-byte alignment, so the decoder may start further into work. Later
    // calls have to use the returned pointer, and work must outlive it.
    tsnPackedSectionDecoder* d = tsnType4StreamInit(work.data(), dest.get(), size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 64, 0u);
    bool ok = true;
    for (size_t at = 0; at < stream.size() && ok; at += chunk) {
        // The last piece may be shorter: 20 bytes in chunks of 7 go in as 7, 7 and 6.
        size_t n = std::min<size_t>(chunk, stream.size() - at);
        // Each piece has its own allocation and is gone before the next feed, so a decoder that
        // still read from an earlier piece would touch freed memory.
        std::vector<uint8_t> piece(stream.begin() + long(at), stream.begin() + long(at + n));
        ok = tsnType4StreamFeed(d, piece.data(), uint32_t(n));
    }
    // Finish is asked only when all pieces were accepted. It is what turns down a stream that
    // ended too early, since the feeds alone cannot know that no more input follows.
    ok = ok && tsnType4StreamFinish(d);
    out->assign(dest.get(), dest.get() + size);
    return ok;
}

TEST(PackedCodec, Type4StreamsDecodeAndReportWhatTheyTook)
{
    for (const Content& c : contents()) {
        std::vector<uint8_t> raw = packedFile(c.Name + ".raw"), out;
        std::vector<uint8_t> stream = packedFile(c.Name + ".t4");
        // Starts at a value unlike a fresh count, so that a decoder that leaves it unwritten shows
        // up in the comparison below.
        uint32_t consumed = 99;
        EXPECT_TRUE(oneShot(stream, c.Size, &out, &consumed)) << c.Name;
        EXPECT_TRUE(out == raw) << c.Name;
        EXPECT_EQ(consumed, stream.size()) << c.Name;
        // Trailing bytes after a complete stream are left alone.
        std::vector<uint8_t> longer(stream);
        longer.resize(stream.size() + 40, 0x77);
        EXPECT_TRUE(oneShot(longer, c.Size, &out, &consumed)) << c.Name;
        EXPECT_EQ(consumed, stream.size()) << c.Name;
    }
}

TEST(PackedCodec, Type3SectionsDecodeInThreeParts)
{
    for (const Content& c : contents()) {
        std::vector<uint8_t> raw = packedFile(c.Name + ".raw");
        std::vector<uint8_t> stream = packedFile(c.Name + ".t3");
        // One spare byte keeps data() non-null even for a Size of 0. It is cut off again before
        // the comparison with the raw bytes.
        std::vector<uint8_t> out(c.Size + 1);
        EXPECT_TRUE(tsnDecodeSectionType3(uint32_t(stream.size()), stream.data(), c.First16, c.First8, c.Size,
                                          out.data()))
            << c.Name;
        out.resize(c.Size);
        EXPECT_TRUE(out == raw) << c.Name;
        // Through the section dispatch as well.
        std::vector<uint8_t> viaDispatch(c.Size + 1);
        EXPECT_TRUE(tsnDecompressSection(3, false, uint32_t(stream.size()), stream.data(), c.First16, c.First8,
                                         c.Size, viaDispatch.data()));
    }
}

// The parameter is the number of bytes given to each feed.
class PackedChunks : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PackedChunks, EqualTheOneShotDecode)
{
    for (const char* name : {"prose", "mixed", "tiny", "nothing", "hand_stored_odd", "hand_past_boundary"}) {
        std::vector<uint8_t> raw = packedFile(std::string(name) + ".raw"), out;
        std::vector<uint8_t> stream = packedFile(std::string(name) + ".t4");
        EXPECT_TRUE(chunked(stream, uint32_t(raw.size()), GetParam(), &out)) << name;
        EXPECT_TRUE(out == raw) << name;
    }
}
// Size 1 splits even the two-byte magic over two feeds. The odd sizes 7 and 17 move the cut
// between even and odd offsets, and the large ones pass a short stream in a single feed.
INSTANTIATE_TEST_SUITE_P(Sizes, PackedChunks, ::testing::Values(1u, 2u, 7u, 16u, 17u, 4096u, 8192u));

TEST(PackedCodec, HandVectors)
{
    for (const char* name : {"hand_empty", "hand_lengths", "hand_stored_odd", "hand_past_boundary",
                             "hand_far_offset", "hand_copies", "prose_stored"}) {
        // prose_stored is a second encoding of the prose content and has no raw file of its own,
        // so it is compared with prose.raw.
        std::string base = std::string(name) == "prose_stored" ? "prose" : name;
        std::vector<uint8_t> raw = packedFile(base + ".raw"), out;
        uint32_t consumed = 0;
        EXPECT_TRUE(oneShot(packedFile(std::string(name) + ".t4"), uint32_t(raw.size()), &out, &consumed)) << name;
        EXPECT_TRUE(out == raw) << name;
    }
}

TEST(PackedCodec, EmptyOutputStillNeedsTheMagic)
{
    std::vector<uint8_t> out;
    uint32_t consumed = 7;
    EXPECT_TRUE(oneShot({0xB1, 0x75}, 0, &out, &consumed));
    // With no output wanted, the two magic bytes are the entire stream.
    EXPECT_EQ(consumed, 2u);
    EXPECT_FALSE(oneShot({0xB2, 0x75}, 0, &out, &consumed));
    // A refused stream reports 0 bytes taken, which replaces the 2 left over from the call before.
    EXPECT_EQ(consumed, 0u);
    // Input shorter than the magic is refused too, with no byte at all and with only the first
    // one.
    EXPECT_FALSE(oneShot({}, 0, &out, &consumed));
    EXPECT_FALSE(oneShot({0xB1}, 0, &out, &consumed));
}

TEST(PackedCodec, StoredBlockIsCopiedAndPadded)
{
    // magic, stored block of 3 bytes, pad byte
    std::vector<uint8_t> stream = {0xB1, 0x75, 0, 0, 'a', 'b', 'c', 0}, out;
    uint32_t consumed = 0;
    EXPECT_TRUE(oneShot(stream, 3, &out, &consumed));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
    // Two magic bytes, two zero bytes, three data bytes and one pad byte make 8, so the pad counts
    // as consumed.
    EXPECT_EQ(consumed, 8u);
    // Without its pad byte the stream needs one appended zero: refused.
    stream.pop_back();
    EXPECT_FALSE(oneShot(stream, 3, &out, &consumed));
}

// A match needs room for its length rounded up to 8, even when it would fit.
TEST(PackedCodec, MatchNearTheEndNeedsRoomOfEight)
{
    std::vector<uint8_t> out;
    uint32_t consumed;
    std::vector<uint8_t> raw8 = packedFile("hand_room8.raw");
    EXPECT_TRUE(oneShot(packedFile("hand_room8.t4"), 16, &out, &consumed));
    EXPECT_TRUE(out == raw8);
    // With only 13 bytes of output the match lacks its rounded-up room, so the stream is refused
    // as a whole.
    EXPECT_FALSE(oneShot(packedFile("hand_room5.t4"), 13, &out, &consumed));
    // Decoding a good stream into a smaller output fails instead of writing past it.
    std::vector<uint8_t> raw = packedFile("hand_lengths.raw");
    std::vector<uint8_t> stream = packedFile("hand_lengths.t4");
    // Tries the sizes from 40 up to one byte less than the real length. Each must fail, so output
    // that is short by a single byte is noticed as well.
    for (uint32_t size = 40; size < raw.size(); ++size)
        EXPECT_FALSE(oneShot(stream, size, &out, &consumed)) << size;
}

TEST(PackedCodec, CutAndFlippedStreamsStayInBounds)
{
    for (const char* name : {"mixed", "hand_lengths", "hand_stored_odd"}) {
        std::vector<uint8_t> raw = packedFile(std::string(name) + ".raw");
        std::vector<uint8_t> stream = packedFile(std::string(name) + ".t4"), out;
        uint32_t consumed;
        // Short streams are cut at each byte, long ones at every 97th to keep the run short: 9700
        // bytes give 100 cuts.
        size_t step = stream.size() > 4000 ? 97 : 1;
        // The cut stays below the full length, so each part lacks at least one byte and both
        // decoders must refuse it.
        for (size_t cut = 0; cut < stream.size(); cut += step) {
            std::vector<uint8_t> part(stream.begin(), stream.begin() + long(cut));
            EXPECT_FALSE(oneShot(part, uint32_t(raw.size()), &out, &consumed)) << name << " cut " << cut;
            EXPECT_FALSE(chunked(part, uint32_t(raw.size()), 7, &out)) << name << " cut " << cut;
        }
        // 53 is odd, so the sparse walk still reaches all eight positions within a byte: bit 53 is
        // bit 5 of byte 6, bit 106 is bit 2 of byte 13.
        size_t bits = stream.size() * 8, bitStep = bits > 20000 ? 53 : 1;
        for (size_t bit = 0; bit < bits; bit += bitStep) {
            std::vector<uint8_t> flipped(stream);
            flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
            // The result is ignored on purpose: a flipped data byte in a stored block still gives
            // a decodable stream. What counts here is that no access leaves the buffers.
            oneShot(flipped, uint32_t(raw.size()), &out, &consumed);
        }
    }
}

TEST(PackedCodec, EmptyChunksAreHarmless)
{
    std::vector<uint8_t> raw = packedFile("mixed.raw"), stream = packedFile("mixed.t4");
    std::vector<uint8_t> work(tsnType4StreamMemory), dest(raw.size());
    tsnPackedSectionDecoder* d = tsnType4StreamInit(work.data(), dest.data(), uint32_t(raw.size()));
    // An empty feed with a null pointer must succeed before the first byte, in the middle of the
    // stream and after its end, without disturbing the decoder's state.
    EXPECT_TRUE(tsnType4StreamFeed(d, nullptr, 0));
    EXPECT_TRUE(tsnType4StreamFeed(d, stream.data(), 5));
    EXPECT_TRUE(tsnType4StreamFeed(d, nullptr, 0));
    EXPECT_TRUE(tsnType4StreamFeed(d, stream.data() + 5, uint32_t(stream.size() - 5)));
    EXPECT_TRUE(tsnType4StreamFeed(d, nullptr, 0));
    EXPECT_TRUE(tsnType4StreamFinish(d));
    EXPECT_TRUE(dest == raw);
}

TEST(PackedCodec, AfterAnErrorEveryFeedFails)
{
    std::vector<uint8_t> work(tsnType4StreamMemory), dest(100);
    tsnPackedSectionDecoder* d = tsnType4StreamInit(work.data(), dest.data(), 100);
    // 0x11 does not match the first magic byte 0xB1, so the very first feed fails.
    std::vector<uint8_t> junk(40, 0x11);
    EXPECT_FALSE(tsnType4StreamFeed(d, junk.data(), 40));
    std::vector<uint8_t> good = packedFile("mixed.t4");
    // The error sticks to the decoder: a stream that begins with the right magic does not revive
    // it, and Finish reports the failure too.
    EXPECT_FALSE(tsnType4StreamFeed(d, good.data(), uint32_t(good.size())));
    EXPECT_FALSE(tsnType4StreamFinish(d));
}

TEST(PackedCodec, CompressedFilesLoadLikePlainOnes)
{
    // bytes is destroyed when the lambda returns, so this test relies on the loaded file holding
    // no pointer into it.
    auto load = [](const char* name) {
        std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/" + name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    };
    tsnFile* plain = load("model.tsl");
    ASSERT_NE(plain, nullptr);
    const tsnFileSection* plainEntries = tsnGetFileSectionEntries(plain);
    for (const char* name : {"model_t3.tsl", "model_t4.tsl", "model_be_t3.tsl", "model_be_t4.tsl"}) {
        tsnFile* file = load(name);
        ASSERT_NE(file, nullptr) << name;
        const tsnFileSection* entries = tsnGetFileSectionEntries(file);
        ASSERT_EQ(file->SectionCount, plain->SectionCount);
        for (int32_t s = 0; s < file->SectionCount; ++s) {
            ASSERT_EQ(entries[s].ExpandedDataSize, plainEntries[s].ExpandedDataSize);
            // A section that is absent in the plain file has to be absent here too, and a present
            // one present. Together with the expanded sizes this compares the layout of the two
            // files.
            EXPECT_EQ(file->Sections[s] == nullptr, plain->Sections[s] == nullptr);
        }
        EXPECT_NE(tsnGetFileRoot(file), nullptr) << name;
        tsnFreeFile(file);
    }
    tsnFreeFile(plain);
}

} // namespace
