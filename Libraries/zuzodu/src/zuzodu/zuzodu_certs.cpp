/*
 * Checks one DER certificate against OpenSSL's default certificate store for use as a TLS server.
 * It returns 0 when a chain verifies, OpenSSL's positive verify error when it does not, and
 * kNoChain when no verdict could be reached.
 */
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

namespace {
constexpr uint32_t kNoChain = 0xFFFFFFFFu;
}

uint32_t verifyServerCertificateWithSystem(const QByteArray& der)
{
    if (der.isEmpty())
        return kNoChain;
    const auto* begin = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509 moves the cursor past what it parsed, so begin is kept to detect trailing bytes.
    const unsigned char* cursor = begin;
    X509* certificate = d2i_X509(nullptr, &cursor, long(der.size()));
    if (!certificate) {
        ERR_clear_error();
        return kNoChain;
    }
    uint32_t result = kNoChain;
    // Bytes after the certificate: not the one certificate the caller meant.
    if (cursor == begin + der.size()) {
        // No intermediates are passed in, so the chain can use only this certificate and the
        // store.
        X509_STORE* store = X509_STORE_new();
        X509_STORE_CTX* chain = X509_STORE_CTX_new();
        // The default paths honour SSL_CERT_FILE and SSL_CERT_DIR, as the system's TLS does.
        if (store && chain && X509_STORE_set_default_paths(store) == 1 &&
            X509_STORE_CTX_init(chain, store, certificate, nullptr) == 1 &&
            X509_STORE_CTX_set_purpose(chain, X509_PURPOSE_SSL_SERVER) == 1) {
            // A negative return is a failure to run the check, and leaves kNoChain in place.
            const int verified = X509_verify_cert(chain);
            if (verified == 1) {
                result = 0;
            } else if (verified == 0) {
                const int error = X509_STORE_CTX_get_error(chain);
                result = error > 0 ? uint32_t(error) : kNoChain;
            }
        }
        // Both free calls accept null, so a failed allocation needs no branch of its own.
        X509_STORE_CTX_free(chain);
        X509_STORE_free(store);
    }
    X509_free(certificate);
    // The error queue belongs to the thread; leftovers could be mistaken for errors of a later
    // OpenSSL call.
    ERR_clear_error();
    return result;
}

} // namespace zuzodu
