/*
 * Encrypts and authenticates voice datagrams with AES-128 in OCB2 mode, and tracks the nonces that
 * keep both ends in step. Installing a full key set builds the AES contexts through schedule(),
 * and until that succeeds the cipher calls return false. encrypt() advances its nonce and sends
 * only the lowest nonce byte and three tag bytes ahead of the data. decrypt() rebuilds the full
 * nonce from that byte, so it copes with lost and late datagrams. Both run through ocb(), each
 * direction with its own contexts.
 */
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"

#include <cstring>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zuzodu {
namespace {

constexpr unsigned kBlock = PacketCipherOcb2::kBlock;

// Working on local copies lets out be the same block as a or b, and puts no demand on alignment.
void xorBlock(uint8_t* out, const uint8_t* a, const uint8_t* b)
{
    uint64_t x[2], y[2];
    std::memcpy(x, a, kBlock);
    std::memcpy(y, b, kBlock);
    x[0] ^= y[0];
    x[1] ^= y[1];
    std::memcpy(out, x, kBlock);
}

uint64_t loadBig(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

void storeBig(uint8_t* p, uint64_t v)
{
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// 2·X over GF(2^128), the block read big-endian.
void times2(uint8_t* block)
{
    // Both halves are read before either is written. The bit shifted out at the top returns as
    // 0x87 in the last byte, which is the field's reduction.
    const uint64_t high = loadBig(block), low = loadBig(block + 8);
    storeBig(block, (high << 1) | (low >> 63));
    storeBig(block + 8, (low << 1) ^ ((high >> 63) ? 0x87 : 0));
}

void times3(uint8_t* block)
{
    uint8_t doubled[kBlock];
    std::memcpy(doubled, block, kBlock);
    times2(doubled);
    xorBlock(block, block, doubled);
}

// The 128-bit counter, least significant byte first; `from` 1 leaves byte 0 alone.
void increment(uint8_t* nonce, unsigned from = 0)
{
    // The carry goes on only while a byte wraps to 0: FF 01 becomes 00 02.
    for (unsigned i = from; i < kBlock; ++i)
        if (++nonce[i])
            break;
}

void decrement(uint8_t* nonce, unsigned from)
{
    // The test sees the value before the decrement, so the borrow goes on only past a byte that
    // was 0: 00 02 becomes FF 01.
    for (unsigned i = from; i < kBlock; ++i)
        if (nonce[i]--)
            break;
}

// The caller owns the context and frees it. Null means that OpenSSL could not set it up.
EVP_CIPHER_CTX* makeContext(const uint8_t* key, bool encrypting)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return nullptr;
    if (EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypting ? 1 : 0) != 1) {
        EVP_CIPHER_CTX_free(context);
        return nullptr;
    }
    // Without padding, whole blocks in give the same number of blocks out; with it, decryption
    // would hold back the last block.
    EVP_CIPHER_CTX_set_padding(context, 0);
    return context;
}

std::string bytes(const uint8_t* data) { return std::string(reinterpret_cast<const char*>(data), kBlock); }

bool is16(const std::string& text) { return text.size() == kBlock; }

} // namespace

PacketCipherOcb2::PacketCipherOcb2() = default;

PacketCipherOcb2::~PacketCipherOcb2()
{
    for (Aes* aes : {&sender_, &receiver_}) {
        EVP_CIPHER_CTX_free(aes->encrypt);
        EVP_CIPHER_CTX_free(aes->decrypt);
    }
    // Unlike a plain memset, OPENSSL_cleanse is not optimised away just before the object ends.
    OPENSSL_cleanse(rawKey, sizeof rawKey);
}

bool PacketCipherOcb2::isKeyed() const
{
    std::lock_guard<std::mutex> hold(nonceLock_);
    return keyed;
}

// Made once per key installation, never per datagram; called under nonceLock_.
void PacketCipherOcb2::schedule()
{
    for (Aes* aes : {&sender_, &receiver_}) {
        // Freeing null is allowed, so the first installation needs no special case.
        EVP_CIPHER_CTX_free(aes->encrypt);
        EVP_CIPHER_CTX_free(aes->decrypt);
        aes->encrypt = makeContext(rawKey, true);
        aes->decrypt = makeContext(rawKey, false);
    }
    // A single failed context leaves the cipher unkeyed, so ocb() never runs on a null one.
    keyed = sender_.encrypt && sender_.decrypt && receiver_.encrypt && receiver_.decrypt;
}

void PacketCipherOcb2::generateKey()
{
    std::lock_guard<std::mutex> hold(nonceLock_);
    RAND_bytes(rawKey, kBlock);
    RAND_bytes(encryptNonce, kBlock);
    RAND_bytes(decryptNonce, kBlock);
    schedule();
}

bool PacketCipherOcb2::setKey(const std::string& key, const std::string& encrypt, const std::string& decrypt)
{
    // Sizes are checked before anything is copied, so a refused call leaves the old key and nonces
    // whole.
    if (!is16(key) || !is16(encrypt) || !is16(decrypt))
        return false;
    std::lock_guard<std::mutex> hold(nonceLock_);
    std::memcpy(rawKey, key.data(), kBlock);
    std::memcpy(encryptNonce, encrypt.data(), kBlock);
    std::memcpy(decryptNonce, decrypt.data(), kBlock);
    schedule();
    return keyed;
}

bool PacketCipherOcb2::setRawKey(const std::string& key)
{
    if (!is16(key))
        return false;
    std::lock_guard<std::mutex> hold(nonceLock_);
    std::memcpy(rawKey, key.data(), kBlock);
    return true;
}

bool PacketCipherOcb2::setEncryptNonce(const std::string& nonce)
{
    if (!is16(nonce))
        return false;
    std::lock_guard<std::mutex> hold(nonceLock_);
    std::memcpy(encryptNonce, nonce.data(), kBlock);
    return true;
}

bool PacketCipherOcb2::setDecryptNonce(const std::string& nonce)
{
    if (!is16(nonce))
        return false;
    std::memcpy(decryptNonce, nonce.data(), kBlock);
    return true;
}

std::string PacketCipherOcb2::getRawKey()
{
    std::lock_guard<std::mutex> hold(nonceLock_);
    return bytes(rawKey);
}

std::string PacketCipherOcb2::getEncryptNonce()
{
    std::lock_guard<std::mutex> hold(nonceLock_);
    return bytes(encryptNonce);
}

std::string PacketCipherOcb2::getDecryptNonce() { return bytes(decryptNonce); }

// The contexts run in ECB mode without padding, so length must be a multiple of 16. Nothing is
// then carried over to the next call.
void PacketCipherOcb2::forward(EVP_CIPHER_CTX* context, const uint8_t* in, uint8_t* out, unsigned length)
{
    int written = 0;
    EVP_CipherUpdate(context, out, &written, in, int(length));
}

// When encrypting, in and out must not overlap, because the checksum reads in after out has been
// written. The tag depends on the plaintext checksum, which both directions compute alike, so
// equal tags mean that the data matches. On false, out and tag have still been written and must
// not be used.
bool PacketCipherOcb2::ocb(bool encrypting, Aes& aes, const uint8_t* in, uint8_t* out, unsigned length,
                           const uint8_t* nonce, uint8_t* tag)
{
    // The full blocks go through AES a run at a time (their offsets depend only on Δ), which
    // lets the cipher pipeline them; the work stays on the stack.
    constexpr unsigned kRun = 32;
    uint8_t delta[kBlock], checksum[kBlock] = {}, block[kBlock], pad[kBlock];
    uint8_t offsets[kRun * kBlock], work[kRun * kBlock];
    bool refused = false;
    forward(aes.encrypt, nonce, delta, kBlock);

    // The last block is kept apart even when it is full: 40 bytes give 2 full blocks and 8 left
    // over, 32 give 1 and 16. A length of 0 gives an empty last block.
    unsigned full = length ? (length - 1) / kBlock : 0;
    length -= full * kBlock;
    while (full) {
        const unsigned run = full < kRun ? full : kRun;
        for (unsigned j = 0; j < run; ++j) {
            // Each block gets its own offset by one more doubling, and the offset is stored
            // because it is needed again after AES.
            times2(delta);
            std::memcpy(offsets + j * kBlock, delta, kBlock);
            xorBlock(work + j * kBlock, in + j * kBlock, delta);
        }
        forward(encrypting ? aes.encrypt : aes.decrypt, work, work, run * kBlock);
        for (unsigned j = 0; j < run; ++j) {
            xorBlock(out + j * kBlock, work + j * kBlock, offsets + j * kBlock);
            xorBlock(checksum, checksum, encrypting ? in + j * kBlock : out + j * kBlock);
        }
        full -= run;
        in += run * kBlock;
        out += run * kBlock;
        // The block before the last: a plaintext of 15 zero bytes there is refused.
        if (encrypting && !full) {
            static const uint8_t zero[kBlock - 1] = {};
            // in has already moved on, so in - kBlock is the block just handled. Its last byte may
            // hold anything.
            refused = std::memcmp(in - kBlock, zero, kBlock - 1) == 0;
        }
    }

    times2(delta);
    std::memset(block, 0, kBlock);
    // The last block's pad depends on its length in bits. With at most 16 bytes that is at most
    // 128, so only block[15] is ever set.
    const uint32_t bits = length * 8;
    block[12] = uint8_t(bits >> 24);
    block[13] = uint8_t(bits >> 16);
    block[14] = uint8_t(bits >> 8);
    block[15] = uint8_t(bits);
    xorBlock(block, block, delta);
    forward(aes.encrypt, block, pad, kBlock);
    if (encrypting) {
        // The unused tail is filled with pad bytes, so the checksum covers the plaintext followed
        // by the pad's tail. The decrypting branch arrives at the same tail by XORing zeros with
        // the pad.
        std::memcpy(block, pad, kBlock);
        std::memcpy(block, in, length);
        xorBlock(checksum, checksum, block);
        xorBlock(block, block, pad);
        std::memcpy(out, block, length);
    } else {
        std::memset(block, 0, kBlock);
        std::memcpy(block, in, length);
        xorBlock(block, block, pad);
        std::memcpy(out, block, length);
        xorBlock(checksum, checksum, block);
        // Refuses a recovered last block that equals the current offset in its first 15 bytes.
        refused = std::memcmp(block, delta, kBlock - 1) == 0;
    }

    // Tripling gives the tag an offset unlike those of the data blocks.
    times3(delta);
    xorBlock(block, delta, checksum);
    forward(aes.encrypt, block, tag, kBlock);
    return !refused;
}

bool PacketCipherOcb2::ocbEncrypt(const uint8_t* plain, uint8_t* encrypted, unsigned length, const uint8_t* nonce,
                                  uint8_t* tag)
{
    std::lock_guard<std::mutex> hold(nonceLock_);
    return keyed && ocb(true, sender_, plain, encrypted, length, nonce, tag);
}

bool PacketCipherOcb2::ocbDecrypt(const uint8_t* encrypted, uint8_t* plain, unsigned length, const uint8_t* nonce,
                                  uint8_t* tag)
{
    return keyed && ocb(false, receiver_, encrypted, plain, length, nonce, tag);
}

// destination needs room for kHeader + length bytes and must not overlap source. ocb() is called
// directly because ocbEncrypt would lock the same non-recursive mutex again.
bool PacketCipherOcb2::encrypt(const uint8_t* source, uint8_t* destination, unsigned length)
{
    uint8_t tag[kBlock];
    std::lock_guard<std::mutex> hold(nonceLock_);
    if (!keyed)
        return false;
    // The nonce moves on before use and is not put back on a refusal, so no value serves two
    // packets.
    increment(encryptNonce);
    if (!ocb(true, sender_, source, destination + kHeader, length, encryptNonce, tag))
        return false;
    destination[0] = encryptNonce[0];
    std::memcpy(destination + 1, tag, 3);
    return true;
}

bool PacketCipherOcb2::decrypt(const uint8_t* source, uint8_t* destination, unsigned length)
{
    if (length < kHeader || !keyed)
        return false;

    uint8_t saved[kBlock];
    // Kept so that a failed or late datagram can put the nonce back to the newest one accepted.
    std::memcpy(saved, decryptNonce, kBlock);
    const uint8_t b = source[0];
    const uint8_t c = decryptNonce[0];
    int lateDelta = 0;
    int lostDelta = 0;
    bool restore = false;

    // The expected next datagram. When the byte wraps from 255 to 0, the carry goes into the
    // higher bytes.
    if (b == uint8_t(c + 1)) {
        decryptNonce[0] = b;
        if (b < c)
            increment(decryptNonce, 1);
    } else {
        // The distance is taken the short way round the byte: from c = 2 to b = 254 the raw 252
        // becomes -4, four behind.
        int diff = int(b) - int(c);
        if (diff > 128)
            diff -= 256;
        else if (diff < -128)
            diff += 256;
        // Late within the same round, as with c = 100 and b = 98. It was counted lost when it was
        // skipped, so lost goes down by one.
        if (b < c && diff > -30 && diff < 0) {
            decryptNonce[0] = b;
            lateDelta = 1;
            lostDelta = -1;
            // Late from before the wrap: the higher bytes must step back one round for this
            // datagram only.
            restore = true;
        } else if (b > c && diff > -30 && diff < 0) {
            decryptNonce[0] = b;
            decrement(decryptNonce, 1);
            lateDelta = 1;
            lostDelta = -1;
            restore = true;
        } else if (b > c && diff > 0) {
            // With c = 100 and b = 103, datagrams 101 and 102 are missing, so 2 are lost.
            lostDelta = b - c - 1;
            decryptNonce[0] = b;
        } else if (b < c && diff > 0) {
            // Ahead across the wrap: c = 250 and b = 3 give 256 - 250 + 3 - 1 = 8 lost, namely 251
            // to 255 and 0 to 2.
            lostDelta = 256 - c + b - 1;
            decryptNonce[0] = b;
            increment(decryptNonce, 1);
        } else {
            // A repeat of the current byte, or one 30 or more behind, ends here with the nonce
            // still unchanged.
            return false;
        }
        // The history holds, for each lowest nonce byte, the second byte at its last acceptance. A
        // match means this datagram was already taken.
        if (decryptHistory[decryptNonce[0]] == decryptNonce[1]) {
            std::memcpy(decryptNonce, saved, kBlock);
            return false;
        }
    }

    uint8_t tag[kBlock];
    const bool decrypted = ocb(false, receiver_, source + kHeader, destination, length - kHeader, decryptNonce, tag);
    // The nonce is kept only once the tag matches, so a damaged datagram cannot shift the state.
    // destination may already have been written by then.
    if (!decrypted || std::memcmp(tag, source + 1, 3) != 0) {
        std::memcpy(decryptNonce, saved, kBlock);
        return false;
    }
    // Must come before the restore, while decryptNonce still belongs to this datagram.
    decryptHistory[decryptNonce[0]] = decryptNonce[1];
    if (restore)
        std::memcpy(decryptNonce, saved, kBlock);

    good += 1;
    late += uint32_t(lateDelta);
    // A delta of -1 converts to the largest 32-bit value, and adding that to a 32-bit counter
    // takes one off.
    lost += uint32_t(lostDelta);
    lastGood.restart();
    return true;
}

} // namespace zuzodu
