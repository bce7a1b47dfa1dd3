/*
 * Checks the AES functions against published ciphertexts and against themselves. A test expands a
 * key for one direction, sets a mode and vector with aesCipherInit, then passes data to the block
 * functions, which count in bits. ECB and CBC need a second key made for decryption, while CFB1
 * runs both ways on the encrypting one. A cipher object can carry its vector onwards, so the round
 * trips initialise it again before decrypting.
 */
#include "core/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Two digits make one byte: "2b7e" gives 0x2B and 0x7E. The bound i + 1 < size drops an odd last
// digit and turns an empty string into no bytes.
std::vector<uint8_t> hex(const std::string& s)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Lower-case digits, high nibble first, because the result is compared as text with the
// ciphertexts in the table.
std::string toHex(const uint8_t* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
} // namespace

// FIPS-197 appendix C and SP 800-38A F.1 (ECB), F.2 (CBC), F.3.1 (CFB1, first 16 bits).
TEST(Aes, PublishedVectors)
{
    // iv stays hexadecimal text, since aesCipherInit takes it undecoded; ECB rows pass null.
    // compareBytes is how much output the cipher column covers: 2 for CFB1, where 16 bytes are
    // encrypted but only "68b3" is compared.
    struct Row {
        int mode;
        const char* key;
        const char* iv;
        const char* plain;
        const char* cipher;
        size_t compareBytes;
    } rows[] = {
        {AES_MODE_ECB, "000102030405060708090a0b0c0d0e0f", nullptr, "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a", 16},
        {AES_MODE_ECB, "000102030405060708090a0b0c0d0e0f1011121314151617", nullptr, "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191", 16},
        {AES_MODE_ECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", nullptr,
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 16},
        {AES_MODE_ECB, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", nullptr,
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870", 32},
        {AES_MODE_CBC, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d", 32},
        {AES_MODE_CFB1, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172a", "68b3", 2},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> key = hex(r.key), plain = hex(r.plain), out(plain.size()), back(plain.size());
        AesKey ek, dk;
        AesCipher c;
        ASSERT_EQ(aesMakeKey(&ek, AES_DIR_ENCRYPT, int(key.size() * 8), key.data()), 1);
        ASSERT_EQ(aesMakeKey(&dk, AES_DIR_DECRYPT, int(key.size() * 8), key.data()), 1);
        ASSERT_EQ(aesCipherInit(&c, r.mode, r.iv), 1);
        EXPECT_EQ(aesBlockEncrypt(&c, &ek, plain.data(), int(plain.size() * 8), out.data()), int(plain.size() * 8));
        EXPECT_EQ(toHex(out.data(), r.compareBytes), r.cipher) << r.key;
        // CFB1 moved its vector on while encrypting, so decryption must start again from r.iv to
        // get the text back.
        ASSERT_EQ(aesCipherInit(&c, r.mode, r.iv), 1);
        // CFB runs the forward cipher on the vector in both directions, so only ECB and CBC take
        // the decryption key.
        const AesKey* decKey = r.mode == AES_MODE_CFB1 ? &ek : &dk;
        EXPECT_EQ(aesBlockDecrypt(&c, decKey, out.data(), int(out.size() * 8), back.data()), int(out.size() * 8));
        EXPECT_EQ(back, plain) << r.key;
    }
}

TEST(Aes, ErrorsAndPartialBlocks)
{
    uint8_t key[32] = {};
    AesKey k;
    AesCipher c;
    EXPECT_EQ(aesMakeKey(&k, 2, 256, key), AES_BAD_KEY_DIR);
    EXPECT_EQ(aesMakeKey(&k, AES_DIR_ENCRYPT, 320, key), AES_BAD_KEY_MAT);
    EXPECT_EQ(aesMakeKey(nullptr, AES_DIR_ENCRYPT, 256, key), AES_BAD_KEY_INSTANCE);
    EXPECT_EQ(aesCipherInit(&c, 4, nullptr), AES_BAD_CIPHER_MODE);
    // The vector has its full 32 characters but ends in XX, so it is refused for its digits, not
    // its length.
    EXPECT_EQ(aesCipherInit(&c, AES_MODE_CBC, "000102030405060708090a0b0c0d0eXX"), AES_BAD_CIPHER_INSTANCE);

    ASSERT_EQ(aesMakeKey(&k, AES_DIR_ENCRYPT, 256, key), 1);
    ASSERT_EQ(aesCipherInit(&c, AES_MODE_ECB, nullptr), 1);
    uint8_t in[32] = {}, out[32];
    // The fill shows which output bytes were written: 200 bits are 25 bytes, 16 of them a block,
    // and the other 9 must leave no trace.
    memset(out, 0xAB, sizeof out);
    EXPECT_EQ(aesBlockEncrypt(&c, &k, in, 200, out), 128); // one whole block of 200 bits
    EXPECT_EQ(out[16], 0xAB);                               // the partial block is left alone
    EXPECT_EQ(aesBlockDecrypt(&c, &k, in, 128, out), AES_BAD_CIPHER_STATE);
    AesKey d;
    ASSERT_EQ(aesMakeKey(&d, AES_DIR_DECRYPT, 256, key), 1);
    EXPECT_EQ(aesBlockEncrypt(&c, &d, in, 128, out), AES_BAD_CIPHER_STATE);
    EXPECT_EQ(aesBlockEncrypt(nullptr, &k, in, 128, out), AES_BAD_CIPHER_STATE);
}

// Whole blocks in one call or one call per block give the same bytes, in place or not: CFB1
// carries its vector from call to call, CBC starts from it every call.
TEST(Aes, CallsSplitAtBlocksAndInPlaceAgree)
{
    const std::vector<uint8_t> key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const char* iv = "000102030405060708090a0b0c0d0e0f";
    std::vector<uint8_t> plain(64);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 11 + 5);
    AesKey ek, dk;
    ASSERT_EQ(aesMakeKey(&ek, AES_DIR_ENCRYPT, 256, key.data()), 1);
    ASSERT_EQ(aesMakeKey(&dk, AES_DIR_DECRYPT, 256, key.data()), 1);
    // CBC is left out: it starts from the vector at every call, so four one-block calls would not
    // match one call of four blocks.
    for (int mode : {AES_MODE_ECB, AES_MODE_CFB1}) {
        AesCipher c;
        ASSERT_EQ(aesCipherInit(&c, mode, iv), 1);
        std::vector<uint8_t> whole(plain.size());
        ASSERT_EQ(aesBlockEncrypt(&c, &ek, plain.data(), 512, whole.data()), 512);
        ASSERT_EQ(aesCipherInit(&c, mode, iv), 1);
        std::vector<uint8_t> pieces = plain;
        for (size_t at = 0; at < pieces.size(); at += 16)
            ASSERT_EQ(aesBlockEncrypt(&c, &ek, pieces.data() + at, 128, pieces.data() + at), 128);
        EXPECT_EQ(pieces, whole) << mode;
        ASSERT_EQ(aesCipherInit(&c, mode, iv), 1);
        const AesKey* back = mode == AES_MODE_CFB1 ? &ek : &dk;
        // Two calls of 32 bytes undo four calls of 16, so the result can't depend on using the
        // same split both ways.
        for (size_t at = 0; at < pieces.size(); at += 32)
            ASSERT_EQ(aesBlockDecrypt(&c, back, pieces.data() + at, 256, pieces.data() + at), 256);
        EXPECT_EQ(pieces, plain) << mode;
    }
    AesCipher cbc;
    ASSERT_EQ(aesCipherInit(&cbc, AES_MODE_CBC, iv), 1);
    uint8_t first[16], again[16];
    // No aesCipherInit stands between these two calls: equal output shows that the first left the
    // starting vector as it was.
    ASSERT_EQ(aesBlockEncrypt(&cbc, &ek, plain.data(), 128, first), 128);
    ASSERT_EQ(aesBlockEncrypt(&cbc, &ek, plain.data(), 128, again), 128);
    EXPECT_EQ(memcmp(first, again, 16), 0);
}
