// Record helpers against bytes worked out by hand.
#include "nurl/nurl.h"
#include "nurl/nurl_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each row writes the record, checks both ends of it against fixed bytes, then reads it back
// through the same function. The fixed bytes matter because a field order that is wrong in both
// directions would still survive the round trip.
TEST(NurlRecord, HelloGoesP2P1TextP0)
{
    // At offset 0 the record is byte aligned; at offset 3 every byte straddles two.
    struct Row {
        int32_t offset;
        Bytes head; // the first bytes
        Bytes tail; // the last bytes (P0 and what follows)
    } rows[] = {
        {0, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD, 'R', '7', 0x00}, {0x01, 0x02, 0x03, 0x04}},
        // 3 leading zero bits shift everything right by 3: 0x11 >> 3 = 0x02, then (0x11 << 5 | 0x22 >> 3).
        {3, {0x02, 0x24, 0x46, 0x68, 0x95, 0x57, 0x79, 0x9B, 0xAA}, {0x00, 0x20, 0x40, 0x60, 0x80}},
    };
    for (const Row& r : rows) {
        NurlHelloRecord hello;
        hello.p2 = 0x11223344;
        hello.p1 = 0xAABBCCDD;
        hello.p0 = 0x01020304;
        std::strcpy(hello.text, "R7");
        // The record takes 88 bytes, or 89 when it starts 3 bits in, so 96 leaves room for either
        // row.
        Bytes buffer(96, 0);
        // The record call is given no length; this bound, counted in bits, says where the buffer
        // ends.
        NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
        int32_t end = nurlRecordHello(1, buffer.data(), r.offset, &hello);
        ASSERT_EQ(end, r.offset + 704) << r.offset;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(r.head.size())), r.head) << r.offset;
        // Rounds a part byte up: (707 + 7) / 8 = 89 at offset 3. The five tail bytes then start at
        // byte 84, whose top three bits still belong to the end of the text.
        size_t last = size_t((end + 7) / 8);
        EXPECT_EQ(Bytes(buffer.begin() + long(last - r.tail.size()), buffer.begin() + long(last)), r.tail) << r.offset;

        NurlHelloRecord back;
        ASSERT_EQ(nurlRecordHello(0, buffer.data(), r.offset, &back), end);
        EXPECT_EQ(back.p0, hello.p0);
        EXPECT_EQ(back.p1, hello.p1);
        EXPECT_EQ(back.p2, hello.p2);
        EXPECT_STREQ(back.text, "R7");
    }
}

TEST(NurlRecord, HelloTextIsTerminatedOnReceiptAndShortInputRefused)
{
    // No byte is zero, so the text can end only where the reader itself puts a terminator.
    Bytes buffer(88, 'x');
    NurlHelloRecord back;
    {
        NurlBitRegion bound(buffer.data(), 704);
        ASSERT_EQ(nurlRecordHello(0, buffer.data(), 0, &back), 704);
    }
    EXPECT_EQ(std::strlen(back.text), size_t(NURL_HELLO_TEXT_BYTES - 1));
    {
        // One bit short of the 704 that the record needs.
        NurlBitRegion bound(buffer.data(), 703);
        EXPECT_LT(nurlRecordHello(0, buffer.data(), 0, &back), 0);
    }
    // A negative offset gives an error again, so the result of a failed step can be handed on as
    // the next offset.
    EXPECT_EQ(nurlRecordHello(0, buffer.data(), -22, &back), -22);
    EXPECT_EQ(nurlRecordHello(0, buffer.data(), 0, nullptr), -22);
}

// Stands in for a real sub-record. The zero defaults show whether readBody ran and how far it got.
struct Sub : NurlSubRecord {
    int bits;
    uint32_t seen = 0;
    uint8_t body = 0;
    explicit Sub(int b) : bits(b) {}
    int presenceBits() const override { return bits; }
    void readBody(ACTION_OBJECT* a, int mode, uint32_t presence) override
    {
        // Kept before the body is read, so the row whose body is cut off still reports its
        // presence value of 1.
        seen = presence;
        a->bitOffset = nurlPackUInt8(mode, a->buffer, a->bitOffset, &body, 8);
    }
};

TEST(NurlRecord, OptionalSubRecordReadsOnAByteBoundary)
{
    struct Row {
        const char* what;
        int32_t start;
        int presenceBits;
        Bytes bytes;
        // False both for an absent sub-record and for a failed read; end tells them apart, 16
        // against -22 in the rows below.
        bool present;
        uint32_t presence;
        uint8_t body;
        int32_t end;
    } rows[] = {
        // offset 3 rounds to 8; 5 presence bits round up to 8: byte 1 = 0x05, byte 2 = body.
        {"5 bits at offset 3", 3, 5, {0xFF, 0x05, 0x7E}, true, 5, 0x7E, 24},
        // 9 bits round to 16: 0x0102.
        {"9 bits at offset 8", 8, 9, {0x00, 0x01, 0x02, 0x42}, true, 0x0102, 0x42, 32},
        {"absent on 0", 1, 8, {0xFF, 0x00, 0x42}, false, 0, 0, 16},
        {"body past the payload", 0, 8, {0x01}, false, 1, 0, -22},
        {"presence past the payload", 1, 8, {0x01}, false, 0, 0, -22},
        {"presence wider than 32 bits", 0, 33, {0x01, 0, 0, 0, 0, 0}, false, 0, 0, -22},
    };
    for (const Row& r : rows) {
        // The object takes a writable pointer and the row is const, hence the copy.
        Bytes buffer = r.bytes;
        NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
        ACTION_OBJECT a{};
        a.buffer = buffer.data();
        a.bitOffset = r.start;
        a.size = int32_t(buffer.size());
        Sub sub(r.presenceBits);
        EXPECT_EQ(nurlRecordReadOptional(&sub, &a, 0), r.present) << r.what;
        EXPECT_EQ(sub.seen, r.presence) << r.what;
        EXPECT_EQ(sub.body, r.body) << r.what;
        EXPECT_EQ(a.bitOffset < 0 ? -22 : a.bitOffset, r.end) << r.what;
    }
}

TEST(NurlRecord, IdentifierConstantsMadeAtLoad)
{
    EXPECT_EQ(nurlIdentifierKind0, NurlIdentifier(0, 0, 0, 0));
    EXPECT_EQ(nurlIdentifierKind1, NurlIdentifier(1, 0, 1, 0));
    EXPECT_EQ(nurlIdentifierKind2, NurlIdentifier(0, 0, 2, 0));
    EXPECT_EQ(nurlIdentifierKind20, NurlIdentifier(0, 0, 20, 0));
    // Four different values, so two swapped arguments would show.
    NurlIdentifier id(7, 8, 9, 10);
    EXPECT_EQ(id.first, 7u);
    EXPECT_EQ(id.second, 8u);
    EXPECT_EQ(id.kind, 9);
    EXPECT_EQ(id.subKind, 10);
}

} // namespace
