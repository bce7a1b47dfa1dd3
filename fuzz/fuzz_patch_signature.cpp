// The launcher's patch signature check: any bytes split into a signature (its length from the
// first byte), a key text (from the second) and the patch file. Nothing made from the input is
// ever valid under the target's own key, a signature the target makes over the same file is,
// and one changed bit of it is not. Key texts of any length or digits are refused cleanly.
// fuzz-libs: launcher_lib
#include "patch_download.h"
#include "fuzz_common.h"

#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

struct Keys {
    unsigned char pub[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    std::string hex;
};

const Keys& keys()
{
    static const Keys k = [] {
        Keys made{};
        fuzzCheck(sodium_init() >= 0);
        unsigned char seed[crypto_sign_SEEDBYTES] = {7, 1, 2, 3};
        crypto_sign_seed_keypair(made.pub, made.secret, seed);
        char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
        sodium_bin2hex(hex, sizeof hex, made.pub, sizeof made.pub);
        made.hex = hex;
        return made;
    }();
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const Keys& k = keys();
    const size_t signatureSize = std::min<size_t>(data[0] % 80, size - 2);
    const size_t keySize = std::min<size_t>(data[1] % 72, size - 2 - signatureSize);
    const uint8_t* signature = data + 2;
    const std::string keyText(reinterpret_cast<const char*>(data + 2 + signatureSize), keySize);
    const uint8_t* file = data + 2 + signatureSize + keySize;
    const size_t fileSize = size - 2 - signatureSize - keySize;

    static const std::string path = fuzzTempPath("fuzz_patch_signature", ".exe");
    if (!fuzzWriteFile(path, file, fileSize))
        return 0;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    const int fd = fileno(f);
    // A forged signature under our key would be a break of Ed25519 itself.
    fuzzCheck(!PatchSignatureValid(fd, signature, signatureSize, k.hex));
    PatchSignatureValid(fd, signature, signatureSize, keyText);
    unsigned char made[crypto_sign_BYTES];
    crypto_sign_detached(made, nullptr, file, fileSize, k.secret);
    // An empty file is never a patch.
    fuzzCheck(PatchSignatureValid(fd, made, sizeof made, k.hex) == (fileSize > 0));
    fuzzCheck(!PatchSignatureValid(fd, made, sizeof made - 1, k.hex));
    made[data[0] % sizeof made] ^= uint8_t(1u << (data[1] % 8));
    fuzzCheck(!PatchSignatureValid(fd, made, sizeof made, k.hex));
    fclose(f);
    return 0;
}
