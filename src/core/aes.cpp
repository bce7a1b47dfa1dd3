#include "core/aes.h"

#include "core/str.h"

#include <openssl/evp.h>

#include <cstring>
#include <mutex>

namespace {

// Ciphers fetched once (an explicit fetch spares the library a look-up on every call); they
// live as long as the process.
EVP_CIPHER* g_ciphers[3][3]; // [mode - 1][key length / 64 - 2]
std::once_flag g_fetchOnce;

void fetchCiphers()
{
    static const char* const names[3][3] = {
        {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"},
        {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"},
        {"AES-128-CFB1", "AES-192-CFB1", "AES-256-CFB1"},
    };
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 3; ++k)
            g_ciphers[m][k] = EVP_CIPHER_fetch(nullptr, names[m][k], nullptr);
}

// One context per thread, set up anew for every call: instances stay plain records.
struct ThreadContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~ThreadContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Runs whole blocks through the library; false when it refuses (no cipher, no memory).
bool run(const AesCipher* cipher, const AesKey* key, bool encrypt, const uint8_t* in, int bytes, uint8_t* out)
{
    std::call_once(g_fetchOnce, fetchCiphers);
    const EVP_CIPHER* evp = g_ciphers[cipher->mode - 1][key->keyLen / 64 - 2];
    thread_local ThreadContext local;
    EVP_CIPHER_CTX* ctx = local.ctx;
    if (!evp || !ctx)
        return false;
    const uint8_t* iv = cipher->mode == AES_MODE_ECB ? nullptr : cipher->iv;
    if (EVP_CipherInit_ex2(ctx, evp, key->keyMaterial, iv, encrypt ? 1 : 0, nullptr) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int written = 0;
    // The context keeps the library's cipher state for the next call rather than building it anew.
    return EVP_CipherUpdate(ctx, out, &written, in, bytes) == 1 && written == bytes;
}

int process(AesCipher* cipher, const AesKey* key, bool encrypt, const uint8_t* input, int inputBits, uint8_t* out)
{
    if (!input || inputBits <= 0)
        return 0;
    if (cipher->mode != AES_MODE_ECB && cipher->mode != AES_MODE_CBC && cipher->mode != AES_MODE_CFB1)
        return AES_BAD_CIPHER_STATE;
    const int bytes = inputBits / 128 * 16;
    if (bytes == 0)
        return 0;
    // After whole CFB1 blocks the shift register holds the last cipher-text block; keep it
    // for the next call before an in-place decipher overwrites it.
    uint8_t nextIv[16];
    if (cipher->mode == AES_MODE_CFB1 && !encrypt)
        memcpy(nextIv, input + bytes - 16, 16);
    if (!run(cipher, key, encrypt, input, bytes, out))
        return AES_BAD_CIPHER_STATE;
    if (cipher->mode == AES_MODE_CFB1)
        memcpy(cipher->iv, encrypt ? out + bytes - 16 : nextIv, 16);
    return bytes * 8;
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
    key->direction = direction;
    key->keyLen = keyLen;
    memset(key->keyMaterial, 0, sizeof key->keyMaterial);
    memcpy(key->keyMaterial, keyBytes, size_t(keyLen / 8));
    return 1;
}

int aesCipherInit(AesCipher* cipher, int mode, const char* ivHex)
{
    if (!cipher || (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CFB1))
        return AES_BAD_CIPHER_MODE;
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
    return process(cipher, key, true, input, inputBits, out);
}

int aesBlockDecrypt(AesCipher* cipher, const AesKey* key, const uint8_t* input, int inputBits, uint8_t* out)
{
    // CFB1 deciphers with the forward cipher, so either key direction serves it.
    if (!cipher || !key || (cipher->mode != AES_MODE_CFB1 && key->direction == AES_DIR_ENCRYPT))
        return AES_BAD_CIPHER_STATE;
    return process(cipher, key, false, input, inputBits, out);
}
