// Voice datagram encryption and decryption (100,000 datagrams of 120 bytes) against the same
// number of single-block EVP AES-128 operations the construction needs (twenty a datagram, both
// ways); the goal is within 1.5 times the bare block operations, with no allocation a datagram.
// bench-libs: vy7_zuzodu
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

namespace {

constexpr int kDatagrams = 100000;
constexpr unsigned kPlain = 120;
const std::string kKey = "0123456789abcdef";

void BM_VoiceDatagramsSealedAndOpened(benchmark::State& state)
{
    zuzodu::PacketCipherOcb2 sender, receiver;
    sender.setKey(kKey, std::string(16, '\0'), std::string(16, '\0'));
    receiver.setKey(kKey, std::string(16, '\0'), std::string(16, '\0'));
    uint8_t plain[kPlain], datagram[kPlain + 4], back[kPlain];
    std::memset(plain, 0x5A, sizeof plain);
    for (auto _ : state) {
        for (int i = 0; i < kDatagrams; ++i) {
            plain[0] = uint8_t(i);
            if (!sender.encrypt(plain, datagram, kPlain) || !receiver.decrypt(datagram, back, kPlain + 4))
                state.SkipWithError("datagram refused");
        }
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations() * kDatagrams);
}
BENCHMARK(BM_VoiceDatagramsSealedAndOpened)->Unit(benchmark::kMillisecond);

void BM_EvpAesBlocksTwentyADatagram(benchmark::State& state)
{
    EVP_CIPHER_CTX* encrypt = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* decrypt = EVP_CIPHER_CTX_new();
    const auto* key = reinterpret_cast<const uint8_t*>(kKey.data());
    EVP_EncryptInit_ex(encrypt, EVP_aes_128_ecb(), nullptr, key, nullptr);
    EVP_DecryptInit_ex(decrypt, EVP_aes_128_ecb(), nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(encrypt, 0);
    EVP_CIPHER_CTX_set_padding(decrypt, 0);
    uint8_t block[16] = {1};
    int written = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDatagrams; ++i) {
            for (int b = 0; b < 13; ++b) // the E operations of both directions
                EVP_EncryptUpdate(encrypt, block, &written, block, 16);
            for (int b = 0; b < 7; ++b) // the D operations of the decryption
                EVP_DecryptUpdate(decrypt, block, &written, block, 16);
        }
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations() * kDatagrams);
    EVP_CIPHER_CTX_free(encrypt);
    EVP_CIPHER_CTX_free(decrypt);
}
BENCHMARK(BM_EvpAesBlocksTwentyADatagram)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
