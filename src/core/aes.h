#pragma once
// The AES block cipher (FIPS-197) behind the interface of the AES-submission reference code,
// run by OpenSSL's libcrypto so that the processor's AES instructions serve.
//
// Results are 1 (or the bits processed) on success and negative codes on misuse. Instances
// belong to the caller and hold no library state (nothing to free); any thread may use its
// own instances.
#include <cstdint>

enum : int {
    AES_DIR_ENCRYPT = 0,
    AES_DIR_DECRYPT = 1,
    AES_MODE_ECB = 1,
    AES_MODE_CBC = 2,
    AES_MODE_CFB1 = 3,
    AES_BAD_KEY_DIR = -1,
    AES_BAD_KEY_MAT = -2,
    AES_BAD_KEY_INSTANCE = -3,
    AES_BAD_CIPHER_MODE = -4,
    AES_BAD_CIPHER_STATE = -5,
    AES_BAD_CIPHER_INSTANCE = -7,
};

struct AesKey {
    int direction;
    int keyLen; // bits
    uint8_t keyMaterial[32];
};

struct AesCipher {
    int mode;
    uint8_t iv[16]; // CBC starts every call from it; CFB1 carries it from call to call
};

// keyLen / 8 raw key bytes. 1; -1 bad direction; -2 key length not 128, 192 or 256; -3 no key.
int aesMakeKey(AesKey* key, int direction, int keyLen, const uint8_t* keyBytes);
// ivHex: 32 hexadecimal characters, or null for a zero vector. 1; -4 bad mode; -7 bad vector.
int aesCipherInit(AesCipher* cipher, int mode, const char* ivHex);
// Processes the whole 128-bit blocks of inputBits; the rest is left alone. Returns the bits
// processed, or -5 for a missing instance, a key of the wrong direction or an unknown mode.
int aesBlockEncrypt(AesCipher* cipher, const AesKey* key, const uint8_t* input, int inputBits, uint8_t* out);
int aesBlockDecrypt(AesCipher* cipher, const AesKey* key, const uint8_t* input, int inputBits, uint8_t* out);
