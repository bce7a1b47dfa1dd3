#include "core/aes.h"

#include "core/str.h"

#include <cstring>
#include <mutex>

namespace {
uint8_t g_sbox[256], g_inv[256];
uint32_t g_te[4][256], g_td[4][256];
std::once_flag g_tablesOnce;

uint8_t xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

uint32_t rotr8(uint32_t x) { return (x >> 8) | (x << 24); }

// The S-box from the multiplicative inverse and the affine map; the round tables from it.
void buildTables()
{
    uint8_t p = 1, q = 1;
    do {
        p = uint8_t(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
        q ^= uint8_t(q << 1);
        q ^= uint8_t(q << 2);
        q ^= uint8_t(q << 4);
        if (q & 0x80)
            q ^= 0x09;
        uint8_t x = uint8_t(q ^ (q << 1 | q >> 7) ^ (q << 2 | q >> 6) ^ (q << 3 | q >> 5) ^ (q << 4 | q >> 4));
        g_sbox[p] = uint8_t(x ^ 0x63);
    } while (p != 1);
    g_sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i)
        g_inv[g_sbox[i]] = uint8_t(i);
    for (int i = 0; i < 256; ++i) {
        uint8_t s = g_sbox[i];
        uint32_t te = uint32_t(gmul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | gmul(s, 3);
        uint8_t v = g_inv[i];
        uint32_t td = uint32_t(gmul(v, 14)) << 24 | uint32_t(gmul(v, 9)) << 16 | uint32_t(gmul(v, 13)) << 8 | gmul(v, 11);
        for (int t = 0; t < 4; ++t) {
            g_te[t][i] = te;
            g_td[t][i] = td;
            te = rotr8(te);
            td = rotr8(td);
        }
    }
}

uint32_t load32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t subWord(uint32_t w)
{
    return uint32_t(g_sbox[w >> 24]) << 24 | uint32_t(g_sbox[(w >> 16) & 0xFF]) << 16 |
           uint32_t(g_sbox[(w >> 8) & 0xFF]) << 8 | g_sbox[w & 0xFF];
}

int expandKey(uint32_t* rk, const uint8_t* key, int bits)
{
    int nk = bits / 32, rounds = nk + 6, total = 4 * (rounds + 1);
    for (int i = 0; i < nk; ++i)
        rk[i] = load32(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t t = rk[i - 1];
        if (i % nk == 0) {
            t = subWord((t << 8) | (t >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            t = subWord(t);
        }
        rk[i] = rk[i - nk] ^ t;
    }
    return rounds;
}

// Equivalent inverse cipher: round keys in reverse, inner ones through InvMixColumns.
void invertSchedule(uint32_t* dk, const uint32_t* ek, int rounds)
{
    for (int r = 0; r <= rounds; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t w = ek[4 * (rounds - r) + c];
            if (r > 0 && r < rounds)
                w = g_td[0][g_sbox[w >> 24]] ^ g_td[1][g_sbox[(w >> 16) & 0xFF]] ^ g_td[2][g_sbox[(w >> 8) & 0xFF]] ^
                    g_td[3][g_sbox[w & 0xFF]];
            dk[4 * r + c] = w;
        }
}

void encryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out)
{
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; ++c)
        s[c] = load32(in + 4 * c) ^ rk[c];
    for (int r = 1; r < rounds; ++r) {
        for (int c = 0; c < 4; ++c)
            t[c] = g_te[0][s[c] >> 24] ^ g_te[1][(s[(c + 1) & 3] >> 16) & 0xFF] ^ g_te[2][(s[(c + 2) & 3] >> 8) & 0xFF] ^
                   g_te[3][s[(c + 3) & 3] & 0xFF] ^ rk[4 * r + c];
        memcpy(s, t, sizeof s);
    }
    for (int c = 0; c < 4; ++c)
        t[c] = (uint32_t(g_sbox[s[c] >> 24]) << 24 | uint32_t(g_sbox[(s[(c + 1) & 3] >> 16) & 0xFF]) << 16 |
                uint32_t(g_sbox[(s[(c + 2) & 3] >> 8) & 0xFF]) << 8 | g_sbox[s[(c + 3) & 3] & 0xFF]) ^
               rk[4 * rounds + c];
    for (int c = 0; c < 4; ++c)
        store32(out + 4 * c, t[c]);
}

void decryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out)
{
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; ++c)
        s[c] = load32(in + 4 * c) ^ rk[c];
    for (int r = 1; r < rounds; ++r) {
        for (int c = 0; c < 4; ++c)
            t[c] = g_td[0][s[c] >> 24] ^ g_td[1][(s[(c + 3) & 3] >> 16) & 0xFF] ^ g_td[2][(s[(c + 2) & 3] >> 8) & 0xFF] ^
                   g_td[3][s[(c + 1) & 3] & 0xFF] ^ rk[4 * r + c];
        memcpy(s, t, sizeof s);
    }
    for (int c = 0; c < 4; ++c)
        t[c] = (uint32_t(g_inv[s[c] >> 24]) << 24 | uint32_t(g_inv[(s[(c + 3) & 3] >> 16) & 0xFF]) << 16 |
                uint32_t(g_inv[(s[(c + 2) & 3] >> 8) & 0xFF]) << 8 | g_inv[s[(c + 1) & 3] & 0xFF]) ^
               rk[4 * rounds + c];
    for (int c = 0; c < 4; ++c)
        store32(out + 4 * c, t[c]);
}

// One CFB1 block: 128 cipher calls, one bit each, the vector shifting in the cipher text.
void cfb1Block(AesCipher* cipher, const AesKey* key, const uint8_t* in, uint8_t* out, bool decrypt)
{
    uint8_t buf[16], block[16];
    memcpy(buf, in, 16);
    for (int k = 0; k < 128; ++k) {
        encryptBlock(key->ek, key->rounds, cipher->iv, block);
        int bit = 7 - (k & 7);
        uint8_t cbit = decrypt ? uint8_t((buf[k >> 3] >> bit) & 1) : 0;
        buf[k >> 3] ^= uint8_t((block[0] & 0x80) >> (k & 7));
        if (!decrypt)
            cbit = uint8_t((buf[k >> 3] >> bit) & 1);
        for (int t = 0; t < 15; ++t)
            cipher->iv[t] = uint8_t((cipher->iv[t] << 1) | (cipher->iv[t + 1] >> 7));
        cipher->iv[15] = uint8_t((cipher->iv[15] << 1) | cbit);
    }
    memcpy(out, buf, 16);
}
} // namespace

int aesMakeKey(AesKey* key, int direction, int keyLen, const uint8_t* keyBytes)
{
    if (!key)
        return AES_BAD_KEY_INSTANCE;
    if (direction != AES_DIR_ENCRYPT && direction != AES_DIR_DECRYPT)
        return AES_BAD_KEY_DIR;
    if ((keyLen != 128 && keyLen != 192 && keyLen != 256) || !keyBytes)
        return AES_BAD_KEY_MAT;
    std::call_once(g_tablesOnce, buildTables);
    key->direction = direction;
    key->keyLen = keyLen;
    memset(key->keyMaterial, 0, sizeof key->keyMaterial);
    memcpy(key->keyMaterial, keyBytes, size_t(keyLen / 8));
    key->rounds = expandKey(key->ek, keyBytes, keyLen);
    invertSchedule(key->dk, key->ek, key->rounds);
    return 1;
}

int aesCipherInit(AesCipher* cipher, int mode, const char* ivHex)
{
    if (!cipher || (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CFB1))
        return AES_BAD_CIPHER_MODE;
    std::call_once(g_tablesOnce, buildTables);
    cipher->mode = mode;
    memset(cipher->iv, 0, sizeof cipher->iv);
    if (ivHex) {
        for (int i = 0; i < 32; ++i)
            if (strHexValue(ivHex[i]) < 0)
                return AES_BAD_CIPHER_INSTANCE;
        for (int i = 0; i < 16; ++i)
            cipher->iv[i] = uint8_t(strHexValue(ivHex[2 * i]) << 4 | strHexValue(ivHex[2 * i + 1]));
    }
    return 1;
}

int aesBlockEncrypt(AesCipher* cipher, const AesKey* key, const uint8_t* input, int inputBits, uint8_t* out)
{
    if (!cipher || !key || key->direction == AES_DIR_DECRYPT)
        return AES_BAD_CIPHER_STATE;
    if (!input || inputBits <= 0)
        return 0;
    int blocks = inputBits / 128;
    switch (cipher->mode) {
    case AES_MODE_ECB:
        for (int i = 0; i < blocks; ++i)
            encryptBlock(key->ek, key->rounds, input + 16 * i, out + 16 * i);
        break;
    case AES_MODE_CBC: {
        uint8_t chain[16], block[16];
        memcpy(chain, cipher->iv, 16);
        for (int i = 0; i < blocks; ++i) {
            for (int b = 0; b < 16; ++b)
                block[b] = uint8_t(input[16 * i + b] ^ chain[b]);
            encryptBlock(key->ek, key->rounds, block, out + 16 * i);
            memcpy(chain, out + 16 * i, 16);
        }
        break;
    }
    case AES_MODE_CFB1:
        for (int i = 0; i < blocks; ++i)
            cfb1Block(cipher, key, input + 16 * i, out + 16 * i, false);
        break;
    default:
        return AES_BAD_CIPHER_STATE;
    }
    return 128 * blocks;
}

int aesBlockDecrypt(AesCipher* cipher, const AesKey* key, const uint8_t* input, int inputBits, uint8_t* out)
{
    if (!cipher || !key || (cipher->mode != AES_MODE_CFB1 && key->direction == AES_DIR_ENCRYPT))
        return AES_BAD_CIPHER_STATE;
    if (!input || inputBits <= 0)
        return 0;
    int blocks = inputBits / 128;
    switch (cipher->mode) {
    case AES_MODE_ECB:
        for (int i = 0; i < blocks; ++i)
            decryptBlock(key->dk, key->rounds, input + 16 * i, out + 16 * i);
        break;
    case AES_MODE_CBC: {
        uint8_t chain[16], next[16];
        memcpy(chain, cipher->iv, 16);
        for (int i = 0; i < blocks; ++i) {
            memcpy(next, input + 16 * i, 16); // input and output may be the same buffer
            decryptBlock(key->dk, key->rounds, next, out + 16 * i);
            for (int b = 0; b < 16; ++b)
                out[16 * i + b] ^= chain[b];
            memcpy(chain, next, 16);
        }
        break;
    }
    case AES_MODE_CFB1:
        for (int i = 0; i < blocks; ++i)
            cfb1Block(cipher, key, input + 16 * i, out + 16 * i, true);
        break;
    default:
        return AES_BAD_CIPHER_STATE;
    }
    return 128 * blocks;
}
