// A voice server's certificate (DER, the bytes the server sent) through the check that may
// discount the chain errors when the system's roots vouch for it. With no root trusted, no
// input is vouched for; bytes after one certificate are never taken for it; the answer is the
// same when asked twice.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool noRoots = (setenv("SSL_CERT_FILE", "/dev/null", 1), setenv("SSL_CERT_DIR", "/nonexistent", 1), true);
    (void)noRoots;
    if (size > (1u << 16))
        return 0;
    const QByteArray der(reinterpret_cast<const char*>(data), int(size));
    const uint32_t verdict = zuzodu::verifyServerCertificateWithSystem(der);
    fuzzCheck(verdict != 0);
    fuzzCheck(zuzodu::verifyServerCertificateWithSystem(der) == verdict);
    return 0;
}
