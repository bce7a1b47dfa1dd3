// The voice datagram cipher: OCB2 against the independent peer and the published vectors, the
// receive nonce's order, loss and replay rules, refused plaintexts and the nonce lock.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "voice_peer.h"
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"

namespace zuzodu {
namespace {

using test::hex;
using test::unhex;

// Sixteen bytes, the length setKey insists on. Several tests pass the same string as the nonce
// too, since a nonce has the same length.
const std::string kKey = unhex("000102030405060708090a0b0c0d0e0f");

// Borrows the string's own storage, so the pointer lasts only as long as the string and until it
// is resized. A temporary such as u8(nonceWith(0x42)) is fine as an argument because it lives
// until the call's full expression ends.
const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Key and nonce are both kKey for every vector. Each one is encrypted, decrypted again and checked
// for text and tag in both directions.
TEST(VoiceCipherOcb2, MatchesThePublishedOcb2Vectors)
{
    const struct {
        const char* plain;
        const char* cipher;
        const char* tag;
    } vectors[] = {
        {"", "", "bf3108130773ad5ec70ec69e7875a7b0"},
        {"0001020304050607", "c636b3a868f429bb", "a45f5fdea5c088d1d7c8be37cabc8c5c"},
        {"000102030405060708090a0b0c0d0e0f", "52e48f5d19fe2d9869f0c4a4b3d2be57", "f7ee49ae7aa5b5e6645db6b3966136f9"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "f75d6bc8b4dc8d66b836a2b08b32a636cc579e145d323beb",
         "a1a50f822819d6e0a216784ac24ac84c"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "f75d6bc8b4dc8d66b836a2b08b32a636cec3c555037571709da25e1bb0421a27", "09ca6c73f0b5c6c5fd587122d75f2aa3"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627",
         "f75d6bc8b4dc8d66b836a2b08b32a6369f1cd3c5228d79fd6c267f5f6aa7b231c7dfb9d59951ae9c",
         "9db0cdf880f73e3e10d4eb3217766688"},
    };
    // setKey takes the key, the encrypt nonce and the decrypt nonce, in that order. ocbEncrypt and
    // ocbDecrypt are given their nonce explicitly, so one cipher can serve all the vectors in any
    // order.
    PacketCipherOcb2 cipher;
    ASSERT_TRUE(cipher.setKey(kKey, kKey, kKey));
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.plain);
        // The hex helpers write an empty byte string as "-", so an empty table entry is swapped
        // for it here and again where the ciphertext is compared.
        const std::string plain = unhex(*v.plain ? v.plain : "-");
        // The extra byte keeps data() pointing at real storage for the empty vector, where a
        // zero-sized std::vector may return null.
        std::vector<uint8_t> out(plain.size() + 1), back(plain.size() + 1);
        uint8_t tag[16], tagBack[16];
        ASSERT_TRUE(cipher.ocbEncrypt(u8(plain), out.data(), unsigned(plain.size()), u8(kKey), tag));
        EXPECT_EQ(hex(out.data(), plain.size()), *v.cipher ? v.cipher : "-");
        EXPECT_EQ(hex(tag, 16), v.tag);
        // No expected tag goes in: ocbDecrypt returns the tag it computed, and comparing it is
        // left to the caller. A true result therefore doesn't mean that the tag matched.
        ASSERT_TRUE(cipher.ocbDecrypt(out.data(), back.data(), unsigned(plain.size()), u8(kKey), tagBack));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data()), plain.size()), plain);
        EXPECT_EQ(hex(tagBack, 16), v.tag);
    }
}

TEST(VoiceCipherOcb2, AgreesWithThePeerBothWaysForEveryLengthUpTo70)
{
    const std::vector<std::string> vectors = test::askVoicePeer({"ocbvectors 1", "ocbvectors 77"});
    // Two requests at 71 lengths each, 0 to 70, make 142 lines. Checking the count first stops a
    // short reply from passing as a smaller test.
    ASSERT_EQ(vectors.size(), 142u);
    std::vector<std::string> ours;
    // The fixed seed gives the same plaintexts on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::vector<std::string> expected;
    for (const std::string& line : vectors) {
        // The five words are key, nonce, plaintext, ciphertext and tag, all in hex.
        const std::vector<std::string> w = test::words(line);
        ASSERT_EQ(w.size(), 5u);
        const std::string key = unhex(w[0]), nonce = unhex(w[1]), plain = unhex(w[2]);
        SCOPED_TRACE(plain.size());
        PacketCipherOcb2 cipher;
        ASSERT_TRUE(cipher.setKey(key, nonce, nonce));
        std::vector<uint8_t> out(plain.size() + 1), back(plain.size() + 1);
        uint8_t tag[16];
        // The peer's plaintexts are random: none is refused.
        ASSERT_TRUE(cipher.ocbEncrypt(u8(plain), out.data(), unsigned(plain.size()), u8(nonce), tag));
        EXPECT_EQ(hex(out.data(), plain.size()), w[3]);
        EXPECT_EQ(hex(tag, 16), w[4]);
        const std::string theirs = unhex(w[3]);
        ASSERT_TRUE(cipher.ocbDecrypt(u8(theirs), back.data(), unsigned(theirs.size()), u8(nonce), tag));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data()), plain.size()), plain);
        EXPECT_EQ(hex(tag, 16), w[4]);

        // Our own random plaintext, decrypted by the peer.
        std::string mine(plain.size(), '\0');
        for (char& c : mine)
            c = char(random());
        // Finds the first byte of the full block just before the final 1 to 16 bytes and makes it
        // nonzero. For 40 bytes the index is 40 - 17 - 7 = 16, the start of block 1; for 32 it is
        // 32 - 17 - 15 = 0. Up to 16 bytes there is no such block, and the subtraction would wrap
        // below zero.
        if (mine.size() > 16)
            mine[mine.size() - 17 - (mine.size() - 1) % 16] = 1; // never a refused block
        ASSERT_TRUE(cipher.ocbEncrypt(u8(mine), out.data(), unsigned(mine.size()), u8(nonce), tag));
        // Requests are gathered and sent to the peer in one batch after the loop. `expected` grows
        // in step with `ours`, so reply i belongs to request i.
        ours.push_back("ocbdec " + w[0] + " " + w[1] + " " + hex(out.data(), mine.size()));
        expected.push_back(hex(mine) + " " + hex(tag, 16));
    }
    // Comparing whole vectors also catches a missing or extra reply. Each reply holds the
    // plaintext and the tag the peer computed, so both must agree with ours.
    const std::vector<std::string> decrypted = test::askVoicePeer(ours);
    EXPECT_EQ(decrypted, expected);
}

TEST(VoiceCipherOcb2, LongPlaintextsAgreeWithThePeerAcrossAesRuns)
{
    // The lengths sit around multiples of 16 and of the 32-block run: 512 bytes is exactly 32
    // blocks, 513 adds one byte, 528 is 33 blocks and 1024 is two full runs.
    std::mt19937 random(11);
    std::vector<std::string> commands, plains;
    const std::string nonce = unhex("f0e0d0c0b0a090807060504030201000");
    for (unsigned length : {512u, 513u, 528u, 529u, 1000u, 1024u}) {
        std::string plain(length, '\0');
        // Setting the low bit makes every byte nonzero, so no block can have 15 zero bytes and be
        // refused.
        for (char& c : plain)
            c = char(random() | 1);
        plains.push_back(plain);
        commands.push_back("ocbenc " + hex(kKey) + " " + hex(nonce) + " " + hex(plain));
    }
    const std::vector<std::string> peer = test::askVoicePeer(commands);
    ASSERT_EQ(peer.size(), plains.size());
    PacketCipherOcb2 cipher;
    ASSERT_TRUE(cipher.setKey(kKey, nonce, nonce));
    for (size_t i = 0; i < plains.size(); ++i) {
        const std::string& plain = plains[i];
        std::vector<uint8_t> out(plain.size()), back(plain.size());
        uint8_t tag[16];
        ASSERT_TRUE(cipher.ocbEncrypt(u8(plain), out.data(), unsigned(plain.size()), u8(nonce), tag));
        EXPECT_EQ(hex(out.data(), out.size()) + " " + hex(tag, 16), peer[i]) << plain.size();
        ASSERT_TRUE(cipher.ocbDecrypt(out.data(), back.data(), unsigned(out.size()), u8(nonce), tag));
        EXPECT_EQ(std::string(back.begin(), back.end()), plain);
    }
}

// A keyed pair: the sender's encrypt nonce is the receiver's decrypt nonce.
struct Pair {
    PacketCipherOcb2 sender, receiver;
    // The 0x55 nonces fill the direction that the pair doesn't use. The checks are EXPECT because
    // gtest's ASSERT macros return from the function, which a constructor or a function with a
    // result doesn't allow.
    explicit Pair(const std::string& nonce = std::string(16, '\0'))
    {
        EXPECT_TRUE(sender.setKey(kKey, nonce, std::string(16, '\x55')));
        EXPECT_TRUE(receiver.setKey(kKey, std::string(16, '\x55'), nonce));
    }
    // The next datagram of the sender.
    std::string next(const std::string& plain = "voice packet bytes")
    {
        // Four bytes of header come before the ciphertext: one nonce byte and three tag bytes. The
        // sender's nonce moves on with each call, so the order of calls to next() fixes each
        // datagram's nonce.
        std::string datagram(plain.size() + 4, '\0');
        EXPECT_TRUE(sender.encrypt(u8(plain), reinterpret_cast<uint8_t*>(datagram.data()), unsigned(plain.size())));
        return datagram;
    }
    bool receive(const std::string& datagram, std::string* plain = nullptr)
    {
        // The datagram's full size is more than the plaintext needs. *plain is written only on
        // success, which also keeps `size - 4` from wrapping for a datagram shorter than its
        // header.
        std::vector<uint8_t> out(datagram.size());
        const bool ok = receiver.decrypt(u8(datagram), out.data(), unsigned(datagram.size()));
        if (ok && plain)
            plain->assign(reinterpret_cast<char*>(out.data()), datagram.size() - 4);
        return ok;
    }
    // A snapshot of all that a datagram can change in the receiver's counters and nonce. Tests
    // compare it before and after to show that a refused datagram left no mark.
    struct Stats {
        uint32_t good, late, lost;
        std::string nonce;
        bool operator==(const Stats& o) const
        {
            return good == o.good && late == o.late && lost == o.lost && nonce == o.nonce;
        }
    };
    Stats stats() { return {receiver.good, receiver.late, receiver.lost, receiver.getDecryptNonce()}; }
};

// The nonce counts with byte 0 as its lowest byte, so one step after nonceWith(0xFF) is
// nonceWith(0, 1). Bytes 2 to 15 stay zero.
std::string nonceWith(uint8_t byte0, uint8_t byte1 = 0)
{
    std::string n(16, '\0');
    n[0] = char(byte0);
    n[1] = char(byte1);
    return n;
}

TEST(VoiceCipherOcb2, TheDatagramCarriesNonceByte0AndThreeTagBytes)
{
    Pair pair(nonceWith(0x41));
    const std::string plain = "abc";
    const std::string datagram = pair.next(plain);
    ASSERT_EQ(datagram.size(), 7u);
    // The nonce is incremented before it is used: starting from 0x41, the first datagram is sealed
    // with 0x42 and carries 0x42.
    EXPECT_EQ(uint8_t(datagram[0]), 0x42);
    EXPECT_EQ(pair.sender.getEncryptNonce(), nonceWith(0x42));
    uint8_t cipher[3], tag[16];
    PacketCipherOcb2 check;
    ASSERT_TRUE(check.setKey(kKey, kKey, kKey));
    // Seals the same text directly under the incremented nonce to get the full 16-byte tag. The
    // datagram must hold the first three of those bytes at 1 to 3 and the ciphertext from 4.
    ASSERT_TRUE(check.ocbEncrypt(u8(plain), cipher, 3, u8(nonceWith(0x42)), tag));
    EXPECT_EQ(hex(datagram.substr(1, 3)), hex(tag, 3));
    EXPECT_EQ(hex(datagram.substr(4)), hex(cipher, 3));
    std::string back;
    EXPECT_TRUE(pair.receive(datagram, &back));
    EXPECT_EQ(back, plain);
}

TEST(VoiceCipherOcb2, TheReceiveNonceFollowsOrderLossAndLateness)
{
    // Each row runs on a receiver whose newest datagram had nonce byte 0 `start` (sent by a
    // sender that started one before), then offers the datagram `offset` away from it.
    struct Row {
        const char* name;
        uint8_t start;
        int offset; // from the newest accepted
        bool accepted;
        // These are changes caused by the offered datagram, not totals. A late arrival had already
        // been counted as lost when it was skipped, so it takes one back: uint32_t(-1) is that
        // decrease in unsigned arithmetic.
        uint32_t late, lost;
        int nonceMoves; // the receive nonce afterwards, relative to the newest
    };
    // Only byte 0 of the nonce travels, so distance is judged modulo 256. From 100, a datagram 129
    // ahead carries 229, the same byte as one 127 behind, and is refused; 128 ahead is still taken
    // as a skip and counts 127 lost.
    const Row rows[] = {
        {"in order", 100, 1, true, 0, 0, 1},
        {"duplicate", 100, 0, false, 0, 0, 0},
        {"29 late", 100, -29, true, 1, uint32_t(-1), 0},
        {"30 late", 100, -30, false, 0, 0, 0},
        {"128 ahead", 100, 128, true, 0, 127, 128},
        {"129 ahead", 100, 129, false, 0, 0, 0},
        {"ahead across the wrap", 250, 10, true, 0, 9, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sender and receiver both start at byte 0 of 0x80 in byte 1 (the history's zero
        // entries never match), `start` datagrams before the newest.
        const std::string base = nonceWith(0, 0x80);
        PacketCipherOcb2 sender, receiver;
        ASSERT_TRUE(sender.setKey(kKey, base, base));
        ASSERT_TRUE(receiver.setKey(kKey, base, base));
        std::vector<std::string> sent;
        // sent[i] carries nonce byte (i + 1) mod 256, so the newest accepted is sent[start - 1].
        // An offset ahead needs that many more datagrams: 250 + 10 makes 260, the last carrying
        // byte 4.
        const int total = row.start + std::max(row.offset, 0);
        const std::string plain = "0123456789";
        for (int i = 0; i < total; ++i) {
            std::string d(plain.size() + 4, '\0');
            ASSERT_TRUE(sender.encrypt(u8(plain), reinterpret_cast<uint8_t*>(d.data()), unsigned(plain.size())));
            sent.push_back(d);
        }
        std::vector<uint8_t> out(64);
        // Deliver datagrams 1..start in order, except a late one offered afterwards.
        for (int i = 0; i < row.start; ++i)
            if (row.offset >= 0 || i != row.start - 1 + row.offset) {
                // For the row 29 late, index 100 - 1 - 29 = 70 is held back, which is the datagram
                // with nonce byte 71. The next one is then 2 ahead and counts it as lost.
                ASSERT_TRUE(receiver.decrypt(u8(sent[i]), out.data(), unsigned(sent[i].size())));
            }
        const std::string newest = receiver.getDecryptNonce();
        // Taken after the deliveries, so the loss caused by a held-back datagram is already in the
        // baseline and only the offered datagram's effect is measured.
        const uint32_t good = receiver.good, late = receiver.late, lost = receiver.lost;
        // offset 0 is the newest again; negative is an earlier one; positive skips ahead.
        const std::string& offered = sent[size_t(row.start - 1 + row.offset)];
        const bool ok = receiver.decrypt(u8(offered), out.data(), unsigned(offered.size()));
        EXPECT_EQ(ok, row.accepted);
        EXPECT_EQ(receiver.good - good, row.accepted ? 1u : 0u);
        EXPECT_EQ(receiver.late - late, row.late);
        EXPECT_EQ(receiver.lost - lost, row.lost);
        // Builds the expected nonce by adding one at a time; the inner loop goes to the next byte
        // only when the current one wrapped to zero. From 250 with ten steps, the sixth turns byte
        // 0 to 0 and byte 1 from 0x80 to 0x81, and byte 0 ends at 4.
        std::string expect = newest;
        for (int i = 0; i < row.nonceMoves; ++i)
            for (int b = 0; b < 16 && ++reinterpret_cast<uint8_t&>(expect[b]) == 0; ++b) {
            }
        EXPECT_EQ(hex(receiver.getDecryptNonce()), hex(expect));
        if (ok) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), plain.size()), plain);
        }
    }
}

TEST(VoiceCipherOcb2, AWrapCarriesIntoByte1AndALateCopyIsRefusedByTheHistory)
{
    const std::string base = nonceWith(0, 0x80);
    Pair pair(base);
    // sent[i] carries byte (i + 1) mod 256, so sent[254] holds 255 and sent[255] holds 0, the
    // first after the wrap. Swapping those two makes the late one cross back over the wrap.
    std::vector<std::string> sent;
    for (int i = 0; i < 258; ++i)
        sent.push_back(pair.next());
    for (int i = 0; i < 254; ++i)
        ASSERT_TRUE(pair.receive(sent[i])); // bytes 1 .. 254
    ASSERT_TRUE(pair.receive(sent[255]));   // byte 0 (0x81 in byte 1): lost 1, across the wrap
    EXPECT_EQ(pair.receiver.getDecryptNonce(), nonceWith(0, 0x81));
    EXPECT_EQ(pair.receiver.lost, 1u);
    ASSERT_TRUE(pair.receive(sent[254])); // 255 of before the wrap: decrypted with byte 1 = 0x80
    EXPECT_EQ(pair.receiver.late, 1u);
    // The late arrival repays the loss counted when it was skipped, while the receive nonce stays
    // at the newest datagram.
    EXPECT_EQ(pair.receiver.lost, 0u);
    EXPECT_EQ(pair.receiver.getDecryptNonce(), nonceWith(0, 0x81));
    EXPECT_FALSE(pair.receive(sent[254])); // its second copy
    // 254 in order, one after the wrap and one late make 256; the refused copy adds nothing.
    EXPECT_EQ(pair.receiver.good, 256u);
    EXPECT_EQ(pair.receiver.getDecryptNonce(), nonceWith(0, 0x81));
    EXPECT_TRUE(pair.receive(sent[256]));
}

TEST(VoiceCipherOcb2, ALateDatagramFromBeforeAFullWrapBorrowsThroughEveryByte)
{
    // The receive nonce has just wrapped to 02 00 .. 00: a datagram from before the wrap
    // borrows through bytes 1-15 and no further.
    PacketCipherOcb2 oldSender, newSender, receiver;
    // The old sender starts at F9 FF .. FF, so its datagram is sealed with FA FF .. FF. Seen from
    // 02 00 .. 00 that is 8 behind, well within the late range.
    std::string beforeWrap(16, '\xFF');
    beforeWrap[0] = char(249);
    ASSERT_TRUE(oldSender.setKey(kKey, beforeWrap, beforeWrap));
    ASSERT_TRUE(newSender.setKey(kKey, std::string(16, '\xFF'), beforeWrap)); // its next is 00 .. 00
    ASSERT_TRUE(receiver.setKey(kKey, beforeWrap, nonceWith(2)));
    const std::string plain = "late voice";
    std::string late(plain.size() + 4, '\0'), zero(plain.size() + 4, '\0');
    ASSERT_TRUE(oldSender.encrypt(u8(plain), reinterpret_cast<uint8_t*>(late.data()), unsigned(plain.size())));
    ASSERT_TRUE(newSender.encrypt(u8(plain), reinterpret_cast<uint8_t*>(zero.data()), unsigned(plain.size())));
    std::vector<uint8_t> out(64);
    // The tag can match only if the receiver rebuilds FA FF .. FF, with all fifteen upper bytes
    // borrowed from zero to FF. The next check shows that this nonce was used for the one datagram
    // and then put back.
    EXPECT_TRUE(receiver.decrypt(u8(late), out.data(), unsigned(late.size())));
    EXPECT_EQ(receiver.getDecryptNonce(), nonceWith(2));
    // Nonce 00 .. 00 is late too; its history entry is still the fresh zero: a replay.
    EXPECT_FALSE(receiver.decrypt(u8(zero), out.data(), unsigned(zero.size())));
    EXPECT_EQ(receiver.good, 1u);
}

TEST(VoiceCipherOcb2, TheFreshHistoryRefusesAnOutOfOrderDatagramWhoseByte1IsZero)
{
    // With byte 1 at zero, an out-of-order datagram looks like one the untouched history has
    // already seen. Tests that skip or reorder datagrams start byte 1 at 0x80 for this reason.
    Pair pair(nonceWith(0));
    const std::string first = pair.next();
    const std::string second = pair.next();
    const Pair::Stats before = pair.stats();
    EXPECT_FALSE(pair.receive(second)); // 2 ahead, byte 1 0: the zero history matches
    EXPECT_EQ(pair.stats(), before);
    EXPECT_TRUE(pair.receive(first)); // in order: no history check
}

TEST(VoiceCipherOcb2, RefusedPlaintextsAndForgedDatagramsFail)
{
    // 32 bytes whose first 15 are zero: refused, and the nonce stays used.
    Pair pair(nonceWith(0x10));
    // Block 0 is all zero, and the 7 at byte 20 lies in the final block, which doesn't count for
    // the refusal. Setting byte 3 afterwards puts a nonzero byte inside the examined 15, and the
    // same buffer is accepted.
    std::string zeros(32, '\0');
    zeros[20] = 7;
    std::string d(36, '\0');
    EXPECT_FALSE(pair.sender.encrypt(u8(zeros), reinterpret_cast<uint8_t*>(d.data()), 32));
    EXPECT_EQ(pair.sender.getEncryptNonce(), nonceWith(0x11));
    zeros[3] = 1;
    EXPECT_TRUE(pair.sender.encrypt(u8(zeros), reinterpret_cast<uint8_t*>(d.data()), 32));

    // 16 bytes or fewer never fail.
    for (unsigned n = 0; n <= 16; ++n) {
        // Up to 16 bytes are all final bytes with no full block before them, so even all-zero text
        // is encrypted.
        const std::string blank(n, '\0');
        std::string out(n + 4, '\0');
        EXPECT_TRUE(pair.sender.encrypt(u8(blank), reinterpret_cast<uint8_t*>(out.data()), n)) << n;
    }

    // A ciphertext whose last block decrypts to Δ in bytes 0-14 is refused.
    PacketCipherOcb2 raw;
    ASSERT_TRUE(raw.setKey(kKey, kKey, kKey));
    uint8_t empty[16], tag[16];
    ASSERT_TRUE(raw.ocbDecrypt(empty, empty, 0, u8(kKey), tag)); // nothing: T is pad, not Δ

    Pair forged(nonceWith(0, 0x80));
    const std::string good = forged.next();
    const Pair::Stats before = forged.stats();
    // One altered bit in the tag (byte 2), one in the ciphertext (byte 10), and a datagram shorter
    // than the 4-byte header. They are offered before the genuine one, which would otherwise make
    // them duplicates; its later acceptance shows that they didn't use up the nonce.
    std::string wrongTag = good;
    wrongTag[2] ^= 1;
    std::string flipped = good;
    flipped[10] ^= 0x20;
    EXPECT_FALSE(forged.receive(wrongTag));
    EXPECT_FALSE(forged.receive(flipped));
    EXPECT_FALSE(forged.receive(good.substr(0, 3)));
    EXPECT_EQ(forged.stats(), before);
    PacketCipherOcb2 otherKey;
    // The decrypt nonce is the one the datagram expects, so the key alone is what makes this
    // receiver refuse it.
    ASSERT_TRUE(otherKey.setKey(unhex("ffeeddccbbaa99887766554433221100"), kKey, nonceWith(0, 0x80)));
    std::vector<uint8_t> out(good.size());
    EXPECT_FALSE(otherKey.decrypt(u8(good), out.data(), unsigned(good.size())));
    EXPECT_EQ(otherKey.getDecryptNonce(), nonceWith(0, 0x80));
    EXPECT_TRUE(forged.receive(good));

    // An empty plaintext: a datagram of 4 bytes.
    const std::string header = forged.next("");
    EXPECT_EQ(header.size(), 4u);
    // Starts nonempty so that the check proves the text was replaced by an empty one.
    std::string back = "x";
    EXPECT_TRUE(forged.receive(header, &back));
    EXPECT_EQ(back, "");
}

// Past two blocks only the full block just before the final bytes is examined, across the
// cipher's runs of 32 blocks too.
TEST(VoiceCipherOcb2, OnlyTheBlockBeforeTheFinalBytesIsExaminedForRefusal)
{
    // The examined block is (length - 1) / 16 - 1. For 33 bytes that is 32 / 16 - 1 = 1, and for
    // 544 it is 33 - 1 = 32, the first block of the second run. The rows pair that block with a
    // neighbour that must be ignored.
    const struct {
        unsigned length;
        unsigned zeroBlock; // the 16-byte block whose bytes 0-14 are zero
        bool refused;
    } rows[] = {
        {48, 1, true},  {48, 0, false}, {48, 2, false}, {33, 1, true},   {33, 0, false}, {47, 1, true},
        {64, 2, true},  {64, 1, false}, {544, 32, true}, {544, 31, false}, {560, 33, true}, {560, 32, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " zero block " + std::to_string(row.zeroBlock));
        std::string plain(row.length, '\x5a');
        // Clears bytes 0 to 14 of the chosen block in text that is otherwise nonzero. The minimum
        // keeps the write inside the buffer if a row names a short final block; the present rows
        // all have at least 15 bytes there.
        std::memset(plain.data() + 16 * row.zeroBlock, 0, std::min<size_t>(15, row.length - 16 * row.zeroBlock));
        Pair pair(nonceWith(0x20));
        std::string d(row.length + 4, '\0');
        EXPECT_EQ(pair.sender.encrypt(u8(plain), reinterpret_cast<uint8_t*>(d.data()), row.length), !row.refused);
        EXPECT_EQ(pair.sender.getEncryptNonce(), nonceWith(0x21)) << "the nonce is used either way";
    }
    // Bytes 0-14 only: a last byte of its own doesn't save the block, one among the 15 does.
    std::string plain(48, '\x5a');
    // Clears bytes 16 to 30 and leaves byte 31 at 0x5a, which isn't enough to avoid the refusal.
    // Byte 30, set below, is the last of the 15 that count.
    std::memset(plain.data() + 16, 0, 15);
    Pair pair;
    std::string d(52, '\0');
    EXPECT_FALSE(pair.sender.encrypt(u8(plain), reinterpret_cast<uint8_t*>(d.data()), 48));
    plain[16 + 14] = 1;
    EXPECT_TRUE(pair.sender.encrypt(u8(plain), reinterpret_cast<uint8_t*>(d.data()), 48));
}

TEST(VoiceCipherOcb2, ALastBlockThatDecryptsToDeltaIsRefused)
{
    // The peer makes the ciphertext for this key and nonce, so the calls below must use the same
    // two or the block would no longer decrypt to Δ.
    const std::vector<std::string> forged = test::askVoicePeer({"ocbforge " + hex(kKey) + " " + hex(kKey)});
    ASSERT_EQ(forged.size(), 1u);
    const std::string cipherText = unhex(forged[0]);
    ASSERT_EQ(cipherText.size(), 16u);
    PacketCipherOcb2 cipher;
    ASSERT_TRUE(cipher.setKey(kKey, kKey, kKey));
    uint8_t plain[16], tag[16];
    EXPECT_FALSE(cipher.ocbDecrypt(u8(cipherText), plain, 16, u8(kKey), tag));
    std::string other = cipherText;
    other[15] ^= 1; // byte 15 is not compared
    EXPECT_FALSE(cipher.ocbDecrypt(u8(other), plain, 16, u8(kKey), tag));
    // OCB2 XORs the final block with a pad, so a flipped ciphertext bit flips the same plaintext
    // bit. Byte 14 then differs from Δ and the call succeeds, though no tag has been verified.
    other[14] ^= 1;
    EXPECT_TRUE(cipher.ocbDecrypt(u8(other), plain, 16, u8(kKey), tag));
}

TEST(VoiceCipherOcb2, KeyMaterialOfTheWrongLengthChangesNothing)
{
    PacketCipherOcb2 cipher;
    EXPECT_FALSE(cipher.isKeyed());
    // Each call has one argument of the wrong length, first the key, then each nonce. The getters
    // below must still show zeros, so a valid key passed beside a bad nonce isn't stored either.
    EXPECT_FALSE(cipher.setKey(std::string(15, 'k'), nonceWith(1), nonceWith(2)));
    EXPECT_FALSE(cipher.setKey(kKey, std::string(17, 'n'), nonceWith(2)));
    EXPECT_FALSE(cipher.setKey(kKey, nonceWith(1), ""));
    EXPECT_FALSE(cipher.isKeyed());
    EXPECT_EQ(cipher.getRawKey(), std::string(16, '\0'));
    EXPECT_EQ(cipher.getEncryptNonce(), std::string(16, '\0'));
    ASSERT_TRUE(cipher.setKey(kKey, nonceWith(1), nonceWith(2)));
    // The single setters follow the same rule on a keyed cipher: a short or long value is refused
    // and the old one kept.
    EXPECT_FALSE(cipher.setRawKey("short"));
    EXPECT_FALSE(cipher.setEncryptNonce(std::string(15, 'x')));
    EXPECT_FALSE(cipher.setDecryptNonce(std::string(32, 'x')));
    EXPECT_EQ(cipher.getRawKey(), kKey);
    EXPECT_EQ(cipher.getEncryptNonce(), nonceWith(1));
    EXPECT_EQ(cipher.getDecryptNonce(), nonceWith(2));
    EXPECT_TRUE(cipher.setDecryptNonce(nonceWith(9)));
    EXPECT_EQ(cipher.getDecryptNonce(), nonceWith(9));
    EXPECT_TRUE(cipher.setEncryptNonce(nonceWith(8)));
    EXPECT_EQ(cipher.getEncryptNonce(), nonceWith(8));

    // An unkeyed cipher neither encrypts nor decrypts.
    PacketCipherOcb2 unkeyed;
    uint8_t out[32] = {};
    // Input starts at 0 and output at 8, so the two don't overlap: 4 bytes of text need 8 bytes of
    // datagram.
    EXPECT_FALSE(unkeyed.encrypt(out, out + 8, 4));
    EXPECT_FALSE(unkeyed.decrypt(out, out + 8, 8));

    PacketCipherOcb2 generated;
    generated.generateKey();
    EXPECT_TRUE(generated.isKeyed());
    EXPECT_NE(generated.getRawKey(), std::string(16, '\0'));
    // One key serves both directions, and OCB must not see the same nonce twice under one key, so
    // the two counters may not start at the same value.
    EXPECT_NE(generated.getEncryptNonce(), generated.getDecryptNonce());
}

// One thread encrypts without pause, which advances the nonce, while this one reads the nonce and
// replaces the key. The exact nonce can't be predicted, so only its length and the progress made
// are checked.
TEST(VoiceCipherOcb2, EncryptionOnOneThreadRacesNeitherNonceReadsNorKeyChanges)
{
    PacketCipherOcb2 cipher;
    ASSERT_TRUE(cipher.setKey(kKey, nonceWith(0), nonceWith(0)));
    std::atomic<bool> stop{false};
    std::atomic<int> encrypted{0};
    std::thread capture([&] {
        uint8_t plain[120], out[124];
        // A nonzero fill keeps the 120 bytes from being refused, so each encryption under a valid
        // key counts. The output has room for the 4 header bytes.
        std::memset(plain, 0x5A, sizeof plain);
        while (!stop.load()) {
            if (cipher.encrypt(plain, out, sizeof plain))
                encrypted.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(cipher.getEncryptNonce().size(), 16u);
        // Changes the key material 40 times in the 2000 rounds. The cast keeps the low byte of i:
        // 300 becomes 44.
        if (i % 50 == 0) {
            EXPECT_TRUE(cipher.setKey(kKey, nonceWith(uint8_t(i)), nonceWith(0)));
        }
    }
    // The loop above may finish before the capture thread has done much, so this waits for at
    // least 100 encryptions before stopping it.
    while (encrypted.load() < 100)
        std::this_thread::yield();
    stop = true;
    // The thread holds references to locals, and destroying a joinable std::thread ends the
    // program. The checks after its start are therefore EXPECT: an ASSERT would return before this
    // join.
    capture.join();
    EXPECT_GE(encrypted.load(), 100);
}

} // namespace
} // namespace zuzodu
