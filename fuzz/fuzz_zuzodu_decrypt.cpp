// Voice datagrams under a fixed key: decrypt refuses or accepts within its bounds, and a
// refused datagram changes neither the receive nonce nor the statistics.
// fuzz-libs: vy7_zuzodu
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    static zuzodu::PacketCipherOcb2* cipher = [] {
        auto* c = new zuzodu::PacketCipherOcb2;
        const std::string key = "0123456789abcdef";
        c->setKey(key, std::string(16, '\x01'), std::string(16, '\x02'));
        return c;
    }();
    // An exact copy that is never null, even empty (new[] of 0 still gives an address).
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::copy(data, data + size, copy.get());
    const uint8_t* datagram = copy.get();
    std::vector<uint8_t> plain(size > 4 ? size - 4 : 1);
    const std::string nonce = cipher->getDecryptNonce();
    const uint32_t good = cipher->good, late = cipher->late, lost = cipher->lost;
    if (!cipher->decrypt(datagram, plain.data(), unsigned(size)))
        fuzzCheck(cipher->getDecryptNonce() == nonce && cipher->good == good && cipher->late == late &&
                  cipher->lost == lost);
    // Encryption of the same bytes round-trips unless the plaintext is refused.
    const std::string before = cipher->getEncryptNonce();
    std::vector<uint8_t> sealed(size + 4);
    if (cipher->encrypt(datagram, sealed.data(), unsigned(size))) {
        zuzodu::PacketCipherOcb2 receiver;
        receiver.setKey("0123456789abcdef", std::string(16, '\x02'), before);
        std::vector<uint8_t> back(size + 1);
        fuzzCheck(receiver.decrypt(sealed.data(), back.data(), unsigned(size + 4)));
        fuzzCheck(std::equal(datagram, datagram + size, back.begin()));
    }
    return 0;
}
