// Bit packers against bytes written out by hand, and every unpacker against short input.
#include "nurl/nurl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Packs into a zeroed buffer bounded to its size; returns the bytes up to the end offset.
template <typename F>
Bytes packed(F pack, int32_t* end, size_t room = 16)
{
    Bytes buffer(room, 0);
    NurlBitRegion bound(buffer.data(), int64_t(room) * 8);
    *end = pack(buffer.data());
    buffer.resize(*end > 0 ? size_t((*end + 7) / 8) : 0);
    return buffer;
}

TEST(NurlPack, IntegerFieldsGoMostSignificantBitFirst)
{
    struct Row {
        const char* what;
        int32_t (*pack)(uint8_t*);
        Bytes bytes;
        int32_t end;
    } rows[] = {
        {"5 in 3 bits, then 0x1234 in 16",
         [](uint8_t* b) {
             uint8_t v = 5;
             uint16_t w = 0x1234;
             return nurlPackUInt16(1, b, nurlPackUInt8(1, b, 0, &v, 3), &w, 16);
         },
         {0xA2, 0x46, 0x80}, 19},
        {"-3 signed in 5 bits",
         [](uint8_t* b) {
             int8_t v = -3;
             return nurlPackInt8(1, b, 0, &v, 5);
         },
         {0xE8}, 5},
        {"UInt16 with 0 bits is full width",
         [](uint8_t* b) {
             uint16_t v = 0xBEEF;
             return nurlPackUInt16(1, b, 0, &v, 0);
         },
         {0xBE, 0xEF}, 16},
        {"UInt32 with 40 bits is full width",
         [](uint8_t* b) {
             uint32_t v = 0x01020304;
             return nurlPackUInt32(1, b, 0, &v, 40);
         },
         {0x01, 0x02, 0x03, 0x04}, 32},
        {"UInt64 40 bits: the high 8 first",
         [](uint8_t* b) {
             uint64_t v = 0x123456789AULL;
             return nurlPackUInt64(1, b, 0, &v, 40);
         },
         {0x12, 0x34, 0x56, 0x78, 0x9A}, 40},
        {"Int64 -2 in 39 bits at offset 1",
         [](uint8_t* b) {
             int64_t v = -2;
             return nurlPackInt64(1, b, 1, &v, 39);
         },
         {0x7F, 0xFF, 0xFF, 0xFF, 0xFE}, 40},
        {"UInt64 full width",
         [](uint8_t* b) {
             uint64_t v = 0x0102030405060708ULL;
             return nurlPackUInt64(1, b, 0, &v, 0);
         },
         {1, 2, 3, 4, 5, 6, 7, 8}, 64},
        {"high bits beyond the width are ignored",
         [](uint8_t* b) {
             uint32_t v = 0xFFFFFFF5;
             return nurlPackUInt32(1, b, 0, &v, 4);
         },
         {0x50}, 4},
        {"Word32 at an odd offset",
         [](uint8_t* b) {
             uint8_t one = 1;
             uint32_t w = 0x80000001;
             return nurlPackWord32(1, b, nurlPackUInt8(1, b, 0, &one, 1), &w);
         },
         {0xC0, 0x00, 0x00, 0x00, 0x80}, 33},
        {"Float32 is its bit pattern",
         [](uint8_t* b) {
             float f = 1.0f;
             return nurlPackFloat32(1, b, 0, &f);
         },
         {0x3F, 0x80, 0x00, 0x00}, 32},
        {"bytes at offset 4",
         [](uint8_t* b) {
             uint8_t v = 0xF;
             uint8_t run[2] = {0xAB, 0xCD};
             return nurlPackBytes(1, b, nurlPackUInt8(1, b, 0, &v, 4), run, 2);
         },
         {0xFA, 0xBC, 0xD0}, 20},
        {"tagged id with tag 0 carries only the tag",
         [](uint8_t* b) {
             NurlTaggedId id{-1, -2, 0, 0};
             return nurlPackTaggedId(1, b, 0, &id);
         },
         {0x00, 0x00}, 16},
        {"object id",
         [](uint8_t* b) {
             NurlObjectId id{{-1, 2, 7, 0}, 0x11223344, 0x55667788};
             return nurlPackObjectId(1, b, 0, &id);
         },
         {0x11, 0x22, 0x33, 0x44, 0x00, 0x07, 0xFF, 0xFF, 0x00, 0x02, 0x55, 0x66, 0x77, 0x88}, 112},
    };
    for (const Row& r : rows) {
        int32_t end = 0;
        Bytes got = packed(r.pack, &end);
        EXPECT_EQ(end, r.end) << r.what;
        EXPECT_EQ(got, r.bytes) << r.what;
    }
}

TEST(NurlPack, UnpackingExtendsBySignOrZero)
{
    uint8_t b[2] = {0xE8, 0};
    int8_t s8 = 0;
    int16_t s16 = 0;
    int32_t s32 = 0;
    int64_t s64 = 0;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    EXPECT_EQ(nurlPackInt8(0, b, 0, &s8, 5), 5);
    EXPECT_EQ(nurlPackInt16(0, b, 0, &s16, 5), 5);
    EXPECT_EQ(nurlPackInt32(0, b, 0, &s32, 5), 5);
    EXPECT_EQ(nurlPackInt64(0, b, 0, &s64, 5), 5);
    EXPECT_EQ(nurlPackUInt8(0, b, 0, &u8, 5), 5);
    EXPECT_EQ(nurlPackUInt16(0, b, 0, &u16, 5), 5);
    EXPECT_EQ(nurlPackUInt32(0, b, 0, &u32, 5), 5);
    EXPECT_EQ(s8, -3);
    EXPECT_EQ(s16, -3);
    EXPECT_EQ(s32, -3);
    EXPECT_EQ(s64, -3);
    EXPECT_EQ(u8, 29);
    EXPECT_EQ(u16, 29);
    EXPECT_EQ(u32, 29u);

    uint8_t c[3] = {0xA2, 0x46, 0x80};
    EXPECT_EQ(nurlPackUInt8(0, c, 0, &u8, 3), 3);
    EXPECT_EQ(nurlPackUInt16(0, c, 3, &u16, 16), 19);
    EXPECT_EQ(u8, 5);
    EXPECT_EQ(u16, 0x1234);

    uint8_t d[5] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(nurlPackInt64(0, d, 1, &s64, 39), 40);
    EXPECT_EQ(s64, -2);
}

TEST(NurlPack, WritesKeepEarlierBitsAndTouchNothingPastTheField)
{
    uint8_t b[3] = {0xFF, 0xFF, 0xFF};
    uint8_t v = 0;
    EXPECT_EQ(nurlPackUInt8(1, b, 3, &v, 2), 5);
    // Bits before stay, the rest of the last byte is cleared, the next byte is untouched.
    EXPECT_EQ(b[0], 0xE0);
    EXPECT_EQ(b[1], 0xFF);
}

// A bit at a time, the slowest way there is: the model the word-wide moves must match.
struct BitModel {
    static void put(Bytes& b, int32_t o, uint64_t v, int n)
    {
        for (int k = 0; k < n; ++k) {
            int bit = o + k;
            uint8_t mask = uint8_t(0x80 >> (bit & 7));
            if ((v >> (n - 1 - k)) & 1)
                b[size_t(bit >> 3)] |= mask;
            else
                b[size_t(bit >> 3)] &= uint8_t(~mask);
        }
        // The rest of the last byte touched is cleared.
        for (int bit = o + n; bit & 7; ++bit)
            b[size_t(bit >> 3)] &= uint8_t(~(0x80 >> (bit & 7)));
    }
    static uint64_t get(const Bytes& b, int32_t o, int n)
    {
        uint64_t v = 0;
        for (int k = 0; k < n; ++k)
            v = v << 1 | ((b[size_t((o + k) >> 3)] >> (7 - ((o + k) & 7))) & 1);
        return v;
    }
};

// Every width at every offset within two words, over a patterned buffer, bounded exactly
// to the field's last byte so a move past it is refused or caught by the sanitizer.
TEST(NurlPack, WordMovesMatchABitAtATime)
{
    for (int n = 1; n <= 64; ++n) {
        for (int32_t o = 0; o < 24; ++o) {
            const size_t room = size_t((o + n + 7) / 8);
            Bytes model(room), got(room);
            for (size_t i = 0; i < room; ++i)
                model[i] = got[i] = uint8_t(0xA5 ^ (i * 37));
            const uint64_t value = 0xF0E1D2C3B4A59687ULL ^ (uint64_t(n) << 40) ^ uint64_t(o);
            BitModel::put(model, o, value, n);
            auto field = std::make_unique<uint8_t[]>(room);
            memcpy(field.get(), got.data(), room);
            {
                NurlBitRegion bound(field.get(), int64_t(room) * 8);
                uint64_t v = value;
                if (n <= 32) {
                    uint32_t w = uint32_t(v);
                    ASSERT_EQ(nurlPackUInt32(1, field.get(), o, &w, n), o + n) << n << "@" << o;
                } else {
                    ASSERT_EQ(nurlPackUInt64(1, field.get(), o, &v, n), o + n) << n << "@" << o;
                }
            }
            got.assign(field.get(), field.get() + room);
            ASSERT_EQ(got, model) << n << " bits at " << o;
            NurlBitRegion bound(field.get(), int64_t(room) * 8);
            uint64_t back = 0;
            if (n <= 32) {
                uint32_t w = 0;
                ASSERT_EQ(nurlPackUInt32(0, field.get(), o, &w, n), o + n);
                back = w;
            } else {
                ASSERT_EQ(nurlPackUInt64(0, field.get(), o, &back, n), o + n);
            }
            EXPECT_EQ(back, BitModel::get(model, o, n)) << n << " bits at " << o;
            int64_t signedBack = 0;
            ASSERT_EQ(nurlPackInt64(0, field.get(), o, &signedBack, n), o + n);
            const uint64_t raw = BitModel::get(model, o, n);
            const bool negative = n < 64 && ((raw >> (n - 1)) & 1);
            EXPECT_EQ(uint64_t(signedBack), negative ? raw | (~uint64_t(0) << n) : raw) << n << " bits at " << o;
        }
    }
}

// Byte runs of every length from 0 to 40 at every shift, both ways.
TEST(NurlPack, ByteRunsAtEveryShiftMatchABitAtATime)
{
    for (int count = 0; count <= 40; ++count) {
        for (int32_t o = 0; o < 16; ++o) {
            const size_t room = size_t((o + 8 * count + 7) / 8) + 1;
            Bytes source(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                source[size_t(i)] = uint8_t(i * 29 + 3);
            Bytes model(room);
            for (size_t i = 0; i < room; ++i)
                model[i] = uint8_t(0x3C + i);
            Bytes got = model;
            for (int i = 0; i < count; ++i)
                BitModel::put(model, o + 8 * i, source[size_t(i)], 8);
            auto field = std::make_unique<uint8_t[]>(room);
            memcpy(field.get(), got.data(), room);
            NurlBitRegion bound(field.get(), int64_t(room) * 8);
            ASSERT_EQ(nurlPackBytes(1, field.get(), o, source.data(), count), o + 8 * count);
            got.assign(field.get(), field.get() + room);
            ASSERT_EQ(got, model) << count << " bytes at " << o;
            Bytes back(size_t(count) + 1, 0xEE);
            ASSERT_EQ(nurlPackBytes(0, field.get(), o, back.data(), count), o + 8 * count);
            EXPECT_EQ(back[size_t(count)], 0xEE);
            back.resize(size_t(count));
            EXPECT_EQ(back, source) << count << " bytes at " << o;
        }
    }
}

TEST(NurlPack, StringsCarryALengthSizedByTheirMaximum)
{
    struct Row {
        std::string text;
        int maximum;
        Bytes bytes;
    } rows[] = {
        {"abc", 48, {0x03, 'a', 'b', 'c'}},
        {"abc", 300, {0x00, 0x03, 'a', 'b', 'c'}},
        {"abc", 0, {0, 0, 0, 0}},
        {"abc", 70000, {0, 0, 0, 3, 'a', 'b', 'c'}},
        {"abcdef", 2, {0x02, 'a', 'b'}},
        {std::string(255, 'z'), 255, {}},
    };
    rows[5].bytes.push_back(0xFF);
    rows[5].bytes.insert(rows[5].bytes.end(), 255, 'z');
    for (Row& r : rows) {
        int32_t end = 0;
        Bytes got = packed([&](uint8_t* b) { return nurlPackString(1, b, 0, &r.text, r.maximum); }, &end, 300);
        EXPECT_EQ(got, r.bytes) << r.maximum;
        EXPECT_EQ(end, int32_t(r.bytes.size() * 8));
        Bytes c(300, 0);
        std::vector<char> text(r.text.begin(), r.text.end());
        text.push_back(0);
        int32_t cend = nurlPackCString(1, c.data(), 0, text.data(), r.maximum);
        EXPECT_EQ(cend, end);
        EXPECT_EQ(Bytes(c.begin(), c.begin() + cend / 8), r.bytes);

        std::string back = "junk";
        EXPECT_EQ(nurlPackString(0, got.data(), 0, &back, r.maximum), end);
        EXPECT_EQ(back, r.text.substr(0, size_t(r.maximum)));
    }
}

TEST(NurlPack, OverlongReceivedTextsAreRefusedAndLeaveTheTargetEmpty)
{
    Bytes b = {49};
    b.insert(b.end(), 49, 'x');
    std::string text = "old";
    EXPECT_EQ(nurlPackString(0, b.data(), 0, &text, 48), -42);
    EXPECT_TRUE(text.empty());
    char c[49] = "old";
    EXPECT_EQ(nurlPackCString(0, b.data(), 0, c, 48), -22);
    EXPECT_EQ(c[0], 0);
}

TEST(NurlPack, AReceivedLengthCannotForceAHugeAllocation)
{
    // A 32-bit length of 2 GB in a 6-byte payload, under a maximum that allows it.
    Bytes b = {0x7F, 0xFF, 0xFF, 0xF0, 'a', 'b'};
    NurlBitRegion bound(b.data(), int64_t(b.size()) * 8);
    std::string text;
    EXPECT_EQ(nurlPackString(0, b.data(), 0, &text, 0x7FFFFFFF), -22);
    EXPECT_TRUE(text.empty());
    EXPECT_LT(text.capacity(), 1000u);
}

TEST(NurlPack, TimesTravelRelativeToNow)
{
    nurlUpdateClock64();
    uint8_t b[8] = {};
    uint32_t when = uint32_t(nurlClockSeconds + 10);
    EXPECT_EQ(nurlPackClockTime(1, b, 0, &when, 32), 32);
    EXPECT_EQ(b[3], 11);
    when = uint32_t(nurlClockSeconds - 5);
    nurlPackClockTime(1, b, 0, &when, 32);
    EXPECT_EQ(b[3], 0);
    b[3] = 1;
    EXPECT_EQ(nurlPackClockTime(0, b, 0, &when, 0), 32);
    EXPECT_EQ(when, uint32_t(nurlClockSeconds));
    b[3] = 0;
    nurlPackClockTime(0, b, 0, &when, 0);
    EXPECT_EQ(when, 0u);

    // 1000 ms ahead: flag 1, then 50 in 23 bits.
    memset(b, 0, sizeof b);
    EXPECT_EQ(nurlPackTimeMs(b, 0, nurlClock64 + 1000, 0), 24);
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[2], 50);
    uint64_t back = 0;
    EXPECT_EQ(nurlUnpackTimeMs(b, 0, &back, 0), 24);
    EXPECT_EQ(back, nurlClock64 + 1000);
    // 100,000,000 ms ahead: flag 0 and 39 bits.
    memset(b, 0xFF, sizeof b);
    EXPECT_EQ(nurlPackTimeMs(b, 0, nurlClock64 + 100000000, 0), 40);
    EXPECT_EQ(b[0] & 0x80, 0);
    EXPECT_EQ(nurlUnpackTimeMs(b, 0, &back, 0), 40);
    EXPECT_EQ(back, nurlClock64 + 100000000);
    // A fixed width has no flag; the past is negative.
    EXPECT_EQ(nurlPackTimeMs(b, 0, nurlClock64 - 40, 8), 8);
    EXPECT_EQ(b[0], 0xFE);
}

TEST(NurlPack, ANegativeOffsetStopsAChainWithoutWriting)
{
    uint8_t b[4] = {0x11, 0x22, 0x33, 0x44};
    uint32_t v = 0xFFFFFFFF;
    std::string s = "x";
    NurlTaggedId id;
    EXPECT_EQ(nurlPackUInt32(1, b, -22, &v, 32), -22);
    EXPECT_EQ(nurlPackUInt8(1, b, -42, reinterpret_cast<uint8_t*>(&v), 8), -22);
    EXPECT_EQ(nurlPackBytes(1, b, -22, &v, 2), -22);
    EXPECT_EQ(nurlPackString(1, b, -22, &s, 10), -22);
    EXPECT_EQ(nurlPackTaggedId(1, b, -22, &id), -22);
    EXPECT_EQ(nurlPackUInt32(1, nullptr, 0, &v, 32), -22);
    EXPECT_EQ(nurlPackUInt32(1, b, 0, nullptr, 32), -22);
    const uint8_t same[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(memcmp(b, same, 4), 0);
}

TEST(NurlPack, PackingPastTheRegionIsRefusedAndWritesNothing)
{
    uint8_t b[5] = {0, 0, 0, 0, 0x5A};
    NurlBitRegion bound(b, 32);
    uint32_t v = 0xFFFFFFFF;
    EXPECT_EQ(nurlPackUInt32(1, b, 1, &v, 32), -22);
    std::string s = "abcd";
    EXPECT_EQ(nurlPackString(1, b, 0, &s, 10), -22);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[4], 0x5A);
    EXPECT_EQ(nurlPackUInt32(1, b, 0, &v, 32), 32);
}

// Every unpacker, on every cut of a payload that holds its field, refuses what is missing.
TEST(NurlPack, EveryUnpackerRefusesTruncatedInput)
{
    struct Row {
        const char* what;
        int32_t (*unpack)(uint8_t*);
        int bytes; // payload that holds the field exactly
    } rows[] = {
        {"UInt8", [](uint8_t* b) { uint8_t v; return nurlPackUInt8(0, b, 0, &v, 8); }, 1},
        {"Int8", [](uint8_t* b) { int8_t v; return nurlPackInt8(0, b, 4, &v, 5); }, 2},
        {"UInt16", [](uint8_t* b) { uint16_t v; return nurlPackUInt16(0, b, 0, &v, 16); }, 2},
        {"Int16", [](uint8_t* b) { int16_t v; return nurlPackInt16(0, b, 3, &v, 16); }, 3},
        {"UInt32", [](uint8_t* b) { uint32_t v; return nurlPackUInt32(0, b, 0, &v, 32); }, 4},
        {"Int32", [](uint8_t* b) { int32_t v; return nurlPackInt32(0, b, 7, &v, 25); }, 4},
        {"UInt64", [](uint8_t* b) { uint64_t v; return nurlPackUInt64(0, b, 0, &v, 64); }, 8},
        {"Int64", [](uint8_t* b) { int64_t v; return nurlPackInt64(0, b, 1, &v, 39); }, 5},
        {"Word32", [](uint8_t* b) { uint32_t v; return nurlPackWord32(0, b, 0, &v); }, 4},
        {"Float32", [](uint8_t* b) { float v; return nurlPackFloat32(0, b, 0, &v); }, 4},
        {"ClockTime", [](uint8_t* b) { uint32_t v; return nurlPackClockTime(0, b, 0, &v, 32); }, 4},
        {"TimeMs", [](uint8_t* b) { uint64_t v; return nurlUnpackTimeMs(b, 0, &v, 0); }, 5},
        {"Bytes", [](uint8_t* b) { uint8_t v[6]; return nurlPackBytes(0, b, 2, v, 6); }, 7},
        {"String", [](uint8_t* b) { std::string s; return nurlPackString(0, b, 0, &s, 48); }, 6},
        {"CString", [](uint8_t* b) { char s[49]; return nurlPackCString(0, b, 0, s, 48); }, 6},
        {"TaggedId", [](uint8_t* b) { NurlTaggedId id; return nurlPackTaggedId(0, b, 0, &id); }, 6},
        {"ObjectId", [](uint8_t* b) { NurlObjectId id; return nurlPackObjectId(0, b, 0, &id); }, 14},
    };
    for (const Row& r : rows) {
        // Texts say 5 bytes follow; ids carry a non-zero tag; flags pick the short form.
        Bytes full(size_t(r.bytes), 0x01);
        full[0] = 0x05;
        for (int cut = 0; cut <= r.bytes; ++cut) {
            Bytes payload(full.begin(), full.begin() + cut);
            payload.resize(size_t(r.bytes) + 8, 0xEE); // room the region must keep the reader out of
            NurlBitRegion bound(payload.data(), int64_t(cut) * 8);
            int32_t end = r.unpack(payload.data());
            if (cut < r.bytes)
                EXPECT_EQ(end, -22) << r.what << " cut to " << cut;
            else
                EXPECT_GT(end, 0) << r.what;
        }
    }
}

TEST(NurlPack, StreamFormsAdvanceTheActionObject)
{
    uint8_t b[8] = {};
    ACTION_OBJECT a{};
    a.buffer = b;
    EXPECT_EQ(nurlStreamPack32(&a, 0xCAFEBABE), 32);
    EXPECT_EQ(a.bitOffset, 32);
    EXPECT_EQ(b[0], 0xCA);
    a.bitOffset = 0;
    uint32_t w = 0;
    EXPECT_EQ(nurlStreamUnpack32(&a, &w), 32);
    EXPECT_EQ(w, 0xCAFEBABEu);
}

} // namespace
