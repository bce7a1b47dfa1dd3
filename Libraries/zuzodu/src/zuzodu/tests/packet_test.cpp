// Voice packets and the protocol's varints: the byte forms, the packets the capture side builds
// and the server relays, and a full stream's overshoot.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "voice_peer.h"
#include "zuzodu/src/zuzodu/zuzodu_packet.h"

namespace zuzodu {
namespace {

using test::hex;
using test::unhex;

// Writes one value to a fresh stream and returns its hex. Sixteen bytes leave room to spare: the
// longest form in the table below takes nine.
std::string written(uint64_t value)
{
    uint8_t buffer[16];
    VoicePacketStream stream(buffer, sizeof buffer);
    stream.writeVarint(value);
    EXPECT_TRUE(stream.ok());
    return hex(buffer, stream.size());
}

// The value is signed so that negative rows read naturally. The tests cast it to uint64_t, the
// two's complement form that the stream writes and returns.
struct VarintRow {
    int64_t value;
    const char* bytes;
};

// The rows sit on both sides of each length limit. The first byte's leading bits give the form: 0
// carries 7 bits, 10 carries 14, 110 carries 21, 1110 carries 28, f0 is followed by 32 bits and f4
// by 64, high byte first. For 300 = 0x12c, the low byte 2c comes second and the remaining 1 joins
// the prefix 0x80, which gives 81 2c.
const VarintRow kVarints[] = {
    {0, "00"},
    {127, "7f"},
    {128, "8080"},
    {300, "812c"},
    {16383, "bfff"},
    {16384, "c04000"},
    {2097151, "dfffff"},
    {2097152, "e0200000"},
    {268435455, "efffffff"},
    {268435456, "f010000000"},
    {4294967295LL, "f0ffffffff"},
    {4294967296LL, "f40000000100000000"},
    {-1, "fc"},
    {-4, "ff"},
    {-5, "f804"},
    {-300, "f8812b"},
    {-4294967296LL, "f8f0ffffffff"},
    {-4294967297LL, "f4fffffffeffffffff"},
    {0x2035, "a035"}, // Opus size word 53 with the terminator
    {960, "83c0"},    // Opus size word 960
};

TEST(VoiceVarint, EveryFormIsWrittenAndReadBackAsTheTableAndThePeerGiveIt)
{
    std::vector<std::string> commands;
    for (const VarintRow& row : kVarints)
        commands.push_back("varint " + std::to_string(row.value));
    const std::vector<std::string> peer = test::askVoicePeer(commands);
    ASSERT_EQ(peer.size(), std::size(kVarints));
    for (size_t i = 0; i < std::size(kVarints); ++i) {
        const VarintRow& row = kVarints[i];
        SCOPED_TRACE(row.value);
        // Negative values are written through their complement. -4 becomes 3, which fits the two
        // low bits of fc and gives ff; -5 becomes 4, written as f8 and then 04. For -4294967297
        // the complement no longer fits 32 bits, so the plain 64-bit form f4 is used instead.
        EXPECT_EQ(written(uint64_t(row.value)), row.bytes);
        EXPECT_EQ(peer[i], row.bytes);
        const std::string bytes = unhex(row.bytes);
        VoicePacketStream reader(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        EXPECT_EQ(reader.readVarint(), uint64_t(row.value));
        EXPECT_TRUE(reader.ok());
        // On a reader, size() counts the bytes consumed, so this shows that the form's length was
        // recognised exactly.
        EXPECT_EQ(reader.size(), bytes.size());
    }
}

TEST(VoiceVarint, TheIgnoredLowBitsOfTheLongFormsReadAsTheirForm)
{
    // f0 to f3, f4 to f7 and f8 to fb are three forms whose two low bits carry nothing. In fc to
    // ff those bits are the value, so fd reads as the complement of 1, which is -2. In fb812b the
    // inner 812b is 299, and its complement is -300.
    const struct {
        std::string bytes;
        uint64_t value;
    } rows[] = {
        {unhex("f112345678"), 0x12345678},
        {unhex("f212345678"), 0x12345678},
        {unhex("f312345678"), 0x12345678},
        {unhex("f50102030405060708"), 0x0102030405060708ULL},
        {unhex("f60102030405060708"), 0x0102030405060708ULL},
        {unhex("f70102030405060708"), 0x0102030405060708ULL},
        {unhex("f904"), ~uint64_t(4)},
        {unhex("fa04"), ~uint64_t(4)},
        {unhex("fb812b"), ~uint64_t(299)},
        {unhex("fd"), ~uint64_t(1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(hex(row.bytes));
        VoicePacketStream reader(reinterpret_cast<const uint8_t*>(row.bytes.data()), uint32_t(row.bytes.size()));
        EXPECT_EQ(reader.readVarint(), row.value);
        EXPECT_TRUE(reader.ok());
        EXPECT_EQ(reader.size(), row.bytes.size());
    }
}

TEST(VoiceVarint, MissingBytesReadAsZerosAndClearOk)
{
    const uint8_t bytes[] = {0xC1, 0x02};
    VoicePacketStream reader(bytes, sizeof bytes);
    // c1 opens the three-byte form with 1 as its top bits: 1 << 16, then 02 << 8, then a zero in
    // place of the absent third byte.
    EXPECT_EQ(reader.readVarint(), 0x010200u);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.size(), 2u);

    // With a length of 0 even the first byte is missing. It reads as 0, which is itself the form
    // for the value 0, so only ok() tells the two apart.
    VoicePacketStream empty(bytes, 0);
    EXPECT_EQ(empty.readVarint(), 0u);
    EXPECT_FALSE(empty.ok());
}

// The long forms cut short: the bytes present are the high-order ones, zeros fill the rest.
TEST(VoiceVarint, TruncatedLongFormsKeepTheirBytesHighAndFillWithZeros)
{
    // In f012 the one byte present is the top one of four, hence 0x12000000. In e012 the prefix
    // byte already holds the highest bits, so 12 lands one byte lower, at 0x00120000. After an f8
    // prefix the inner value is filled with zeros first and complemented afterwards.
    const struct {
        const char* bytes;
        uint64_t value;
    } rows[] = {
        {"f0", 0},
        {"f012", 0x12000000},
        {"f0123456", 0x12345600},
        {"f3123456", 0x12345600},
        {"f4", 0},
        {"f401", 0x0100000000000000ULL},
        {"f4010203", 0x0102030000000000ULL},
        {"f401020304050607", 0x0102030405060700ULL},
        {"f7010203040506", 0x0102030405060000ULL},
        {"e012", 0x00120000},
        {"f8f012", ~uint64_t(0x12000000)},
        {"f8f4010203", ~uint64_t(0x0102030000000000ULL)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        const std::string bytes = unhex(row.bytes);
        VoicePacketStream reader(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        EXPECT_EQ(reader.readVarint(), row.value);
        EXPECT_FALSE(reader.ok());
        EXPECT_EQ(reader.size(), bytes.size()) << "every byte present is consumed, none beyond";
    }
}

TEST(VoiceVarint, ANestedNegativePrefixIsRefusedNotRecursed)
{
    // Megabytes of 0xF8 (a hostile tunnelled payload) must not recurse once per byte.
    std::vector<uint8_t> prefixes(4 << 20, 0xF8);
    VoicePacketStream reader(prefixes.data(), uint32_t(prefixes.size()));
    // The first f8 asks for an inner varint and the second one is refused there, so the value is 0
    // and just two bytes are consumed out of four million.
    EXPECT_EQ(reader.readVarint(), 0u);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.size(), 2u);

    // fb is a negative prefix as well, despite its low bits, so it is refused inside f8 in the
    // same way.
    const uint8_t twice[] = {0xF8, 0xFB, 0x04};
    VoicePacketStream second(twice, sizeof twice);
    EXPECT_EQ(second.readVarint(), 0u);
    EXPECT_FALSE(second.ok());

    // fc carries its value in its own byte and needs no further varint, so it is allowed after f8.
    // The result is 0 as in the refused cases, but ok() stays true.
    const uint8_t onceThenMinusOne[] = {0xF8, 0xFC};
    VoicePacketStream minus(onceThenMinusOne, sizeof onceThenMinusOne);
    EXPECT_EQ(minus.readVarint(), 0u); // NOT of -1
    EXPECT_TRUE(minus.ok());
}

TEST(VoicePacketStream, FloatsAreFourLittleEndianBytes)
{
    uint8_t buffer[8];
    VoicePacketStream writer(buffer, sizeof buffer);
    writer.writeFloat(1.0f);
    writer.writeFloat(-2.5f);
    // 1.0f is 0x3f800000 and -2.5f is 0xc0200000; each appears with its lowest byte first.
    EXPECT_EQ(hex(buffer, writer.size()), "0000803f000020c0");
    VoicePacketStream reader(buffer, sizeof buffer);
    EXPECT_EQ(reader.readFloat(), 1.0f);
    EXPECT_EQ(reader.readFloat(), -2.5f);
    EXPECT_TRUE(reader.ok());

    // Three bytes left: they fill the low end, the missing top byte is 0.
    const uint8_t short3[] = {0x01, 0x02, 0x03};
    VoicePacketStream partial(short3, sizeof short3);
    const float value = partial.readFloat();
    uint32_t bits;
    // Copying the bits out compares the exact pattern, without treating the float's storage as
    // another type.
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, 0x00030201u);
    EXPECT_FALSE(partial.ok());
}

TEST(VoicePacketStream, BlocksPastTheEndFillWithZerosAndCountTheOvershoot)
{
    uint8_t buffer[6];
    std::memset(buffer, 0xAA, sizeof buffer);
    // The stream is told of 4 bytes out of 6. The last two keep their 0xAA and would reveal a
    // write past the limit.
    VoicePacketStream writer(buffer, 4);
    writer.appendBytes("\x01\x02", 2);
    EXPECT_TRUE(writer.ok());
    // Three bytes meet two free places. The block is not cut to fit: the free places become zeros,
    // none of its bytes are stored, and the one byte too many counts as overshoot.
    writer.appendBytes("\x03\x04\x05", 3);
    EXPECT_FALSE(writer.ok());
    EXPECT_EQ(writer.size(), 4u);
    EXPECT_EQ(writer.overshoot(), 1u);
    EXPECT_EQ(hex(buffer, 6), "01020000aaaa");
    writer.writeVarint(300);
    writer.writeFloat(1.0f);
    // The counter goes on after the stream is full: 1 from before, 2 for the varint 300 and 4 for
    // the float make 7.
    EXPECT_EQ(writer.overshoot(), 7u);
    EXPECT_EQ(writer.size(), 4u);
    EXPECT_EQ(hex(buffer, 6), "01020000aaaa");

    VoicePacketStream reader(buffer, 4);
    EXPECT_EQ(reader.readBytes(3), unhex("010200"));
    // One byte is left and two are asked for, so the result is empty and nothing is consumed. That
    // is why the single byte can still be read below.
    EXPECT_EQ(reader.readBytes(2), "");
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.size(), 3u);
    EXPECT_EQ(reader.readByte(), 0u); // ok never comes back, but the byte still reads
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
}

// Stands in for an Opus frame: 53 different bytes, 0x10 to 0x44, so that a shifted or cut copy
// cannot compare equal. 53 is 0x35 and fits a one-byte varint.
std::string opus53()
{
    std::string data;
    for (int i = 0; i < 53; ++i)
        data += char(0x10 + i);
    return data;
}

TEST(VoicePacket, TheCaptureSidesPacketsAreTheBytesReceiversRead)
{
    const std::string opus = opus53();
    uint8_t buffer[packet::kBufferSize];

    // Opus, target 0, sequence 2, not the last packet, no position.
    buffer[0] = packet::header(packet::kTypeOpus, packet::kTargetNormal);
    // The header byte lies outside the stream, which starts one byte later with one byte less.
    // Every packet length below is therefore 1 + size().
    VoicePacketStream plain(buffer + 1, packet::kBufferSize - 1);
    plain.writeVarint(2);
    plain.writeVarint(opus.size());
    plain.appendBytes(opus.data(), uint32_t(opus.size()));
    // 1 header, 1 sequence, 1 size and 53 Opus bytes make 56.
    ASSERT_EQ(1 + plain.size(), 56u);
    EXPECT_EQ(hex(buffer, 3), "800235");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 3, 53), opus);

    // The last packet, sequence 300, whispered, with a position.
    buffer[0] = packet::header(packet::kTypeOpus, packet::kTargetWhisper);
    VoicePacketStream last(buffer + 1, packet::kBufferSize - 1);
    last.writeVarint(300);
    // The last-packet mark shares the size word with the length: 53 with the terminator is 0x2035,
    // which needs the two-byte form a0 35.
    last.writeVarint(opus.size() | packet::kOpusTerminator);
    last.appendBytes(opus.data(), uint32_t(opus.size()));
    last.writeFloat(1.0f);
    last.writeFloat(2.0f);
    last.writeFloat(-3.0f);
    // 1 header, 2 sequence, 2 size word, 53 Opus and 12 position bytes make 70.
    ASSERT_EQ(1 + last.size(), 70u);
    EXPECT_EQ(hex(buffer, 5), "81812ca035");

    // Read back as the decoder does.
    VoicePacketStream reader(buffer + 1, 69);
    EXPECT_EQ(packet::typeOf(buffer[0]), packet::kTypeOpus);
    EXPECT_EQ(packet::targetOf(buffer[0]), packet::kTargetWhisper);
    EXPECT_EQ(reader.readVarint(), 300u);
    const uint64_t word = reader.readVarint();
    EXPECT_TRUE(word & packet::kOpusTerminator);
    // The mask has to come off before the word serves as a length: unmasked, 0x2035 would ask for
    // 8245 bytes.
    EXPECT_EQ(reader.readBytes(uint32_t(word & packet::kOpusLengthMask)), opus);
    // No field announces the position. It shows only in what remains after the Opus bytes, here
    // exactly three floats of four bytes.
    ASSERT_EQ(reader.remaining(), packet::kPositionBytes);
    EXPECT_EQ(reader.readFloat(), 1.0f);
    EXPECT_EQ(reader.readFloat(), 2.0f);
    EXPECT_EQ(reader.readFloat(), -3.0f);
    EXPECT_TRUE(reader.ok());
}

TEST(VoicePacket, ARelayedPacketCarriesTheSpeakersSessionBeforeTheSequence)
{
    const std::string opus = opus53();
    // Header 80, session 05, sequence 02 and size 35. The literal is split only to set the size
    // apart; adjacent literals join.
    const std::string relayed = unhex("800502" "35") + opus;
    VoicePacketStream reader(reinterpret_cast<const uint8_t*>(relayed.data()) + 1, uint32_t(relayed.size() - 1));
    EXPECT_EQ(packet::typeOf(uint8_t(relayed[0])), packet::kTypeOpus);
    EXPECT_EQ(reader.readVarint(), 5u);
    EXPECT_EQ(reader.readVarint(), 2u);
    EXPECT_EQ(reader.readVarint(), 53u);
    EXPECT_EQ(reader.readBytes(53), opus);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_TRUE(reader.ok());

    // Skipping the Opus bytes: exactly what remains is fine, one more is not.
    VoicePacketStream skipper(reinterpret_cast<const uint8_t*>(relayed.data()) + 4, uint32_t(relayed.size() - 4));
    EXPECT_TRUE(skipper.skip(53));
    EXPECT_TRUE(skipper.ok());
    // A refused skip does not move the position, so size() still says 53 below.
    EXPECT_FALSE(skipper.skip(1));
    EXPECT_FALSE(skipper.ok());
    EXPECT_EQ(skipper.size(), 53u);
}

TEST(VoicePacket, AFullStreamKeepsCapacityPlusOneBytesAndCountsTheRest)
{
    uint8_t buffer[8];
    buffer[0] = packet::header(packet::kTypeOpus, 0);
    // Of the 7 bytes, the two varints take one each, which leaves 5 for the Opus data. The block
    // does not fit, so the stream ends up full and the other 48 bytes are only counted.
    VoicePacketStream stream(buffer + 1, 7);
    stream.writeVarint(2);
    stream.writeVarint(53);
    const std::string opus = opus53();
    stream.appendBytes(opus.data(), uint32_t(opus.size()));
    EXPECT_FALSE(stream.ok());
    EXPECT_EQ(1 + stream.size(), 8u);
    EXPECT_EQ(stream.overshoot(), 53u - 5u);
}

} // namespace
} // namespace zuzodu
