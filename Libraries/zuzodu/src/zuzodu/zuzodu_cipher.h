#pragma once
// The voice datagram cipher: OCB2 over AES-128, one 16-byte nonce per direction, a replay
// history and the packet statistics reported in pings.
//
//   byte 0     byte 0 of the sender's nonce for this datagram
//   bytes 1-3  the first three bytes of the OCB2 tag
//   bytes 4-   ciphertext, as long as the voice packet
//
// Threads: `encrypt` runs on the capture thread, the rest on the connection thread. The encrypt
// nonce and the key are guarded by the cipher's own small lock, taken innermost (under the
// link's datagram lock), so `getEncryptNonce` and key installation never race an encryption.
// Keys and nonces never reach a log.
#include <cstdint>
#include <mutex>
#include <string>

#include "zuzodu/src/zuzodu/zuzodu_timer.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace zuzodu {

class PacketCipher {
public:
    PacketCipher() : lastGood(true), lastRequest(true) {}
    virtual ~PacketCipher() = default;
    PacketCipher(const PacketCipher&) = delete;
    PacketCipher& operator=(const PacketCipher&) = delete;

    virtual bool isKeyed() const { return keyed; }
    virtual void generateKey() = 0;
    virtual bool setKey(const std::string& key, const std::string& encryptNonce, const std::string& decryptNonce) = 0;
    virtual bool setRawKey(const std::string& key) = 0;
    virtual bool setEncryptNonce(const std::string& nonce) = 0;
    virtual bool setDecryptNonce(const std::string& nonce) = 0;
    virtual std::string getRawKey() = 0;
    virtual std::string getEncryptNonce() = 0;
    virtual std::string getDecryptNonce() = 0;
    virtual bool decrypt(const uint8_t* source, uint8_t* destination, unsigned length) = 0;
    virtual bool encrypt(const uint8_t* source, uint8_t* destination, unsigned length) = 0;

    uint32_t good = 0;
    uint32_t late = 0;
    uint32_t lost = 0;
    uint32_t resync = 0;
    uint32_t remoteGood = 0;
    uint32_t remoteLate = 0;
    uint32_t remoteLost = 0;
    uint32_t remoteResync = 0;
    VoiceTimer lastGood;
    VoiceTimer lastRequest;

protected:
    bool keyed = false;
};

class PacketCipherOcb2 : public PacketCipher {
public:
    static constexpr unsigned kBlock = 16;
    static constexpr unsigned kHeader = 4;

    PacketCipherOcb2();
    ~PacketCipherOcb2() override;

    bool isKeyed() const override;
    void generateKey() override;
    bool setKey(const std::string& key, const std::string& encryptNonce, const std::string& decryptNonce) override;
    bool setRawKey(const std::string& key) override;
    bool setEncryptNonce(const std::string& nonce) override;
    bool setDecryptNonce(const std::string& nonce) override;
    std::string getRawKey() override;
    std::string getEncryptNonce() override;
    std::string getDecryptNonce() override;
    bool decrypt(const uint8_t* source, uint8_t* destination, unsigned length) override;
    bool encrypt(const uint8_t* source, uint8_t* destination, unsigned length) override;

    // The OCB2 construction itself, with a nonce of the caller's: false when the plaintext is
    // refused (encryption) or the last block is Δ (decryption).
    bool ocbEncrypt(const uint8_t* plain, uint8_t* encrypted, unsigned length, const uint8_t* nonce, uint8_t* tag);
    bool ocbDecrypt(const uint8_t* encrypted, uint8_t* plain, unsigned length, const uint8_t* nonce, uint8_t* tag);

private:
    // Each thread's AES work has its own context: the capture thread's encryption and the
    // connection thread's decryption (which needs both directions) never share one.
    struct Aes {
        EVP_CIPHER_CTX* encrypt = nullptr;
        EVP_CIPHER_CTX* decrypt = nullptr;
    };
    void schedule();
    static void forward(EVP_CIPHER_CTX* context, const uint8_t* in, uint8_t* out, unsigned length);
    bool ocb(bool encrypting, Aes& aes, const uint8_t* in, uint8_t* out, unsigned length, const uint8_t* nonce,
             uint8_t* tag);

    mutable std::mutex nonceLock_; // innermost: the encrypt nonce, the key and its schedules
    uint8_t rawKey[kBlock] = {};
    uint8_t encryptNonce[kBlock] = {};
    uint8_t decryptNonce[kBlock] = {};
    uint8_t decryptHistory[256] = {};
    Aes sender_;   // capture thread, under nonceLock_
    Aes receiver_; // connection thread
};

} // namespace zuzodu
