// The patch server's reply, through the launcher's stepped download: a TLS server of the
// target's own on loopback (a certificate it makes, the only one the download trusts) answers
// the request with the input, headers and body as they come. However the reply reads, the
// steps are Headers once before any Data, the file holds exactly the bytes the Data steps
// reported, a finished download with a length has that length, and the download ends.
// fuzz-libs: platform ssl crypto
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_common.h"
#include "platform/plat_download.h"

namespace {

std::mutex g_replyLock;
std::vector<uint8_t> g_reply;

// A self-signed certificate for 127.0.0.1, written where the download reads its authorities.
SSL_CTX* makeServerContext(const std::string& caFile)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert)
        return nullptr;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_version(cert, 2);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    X509_sign(cert, key, EVP_sha256());
    FILE* f = fopen(caFile.c_str(), "w");
    if (!f)
        return nullptr;
    PEM_write_X509(f, cert);
    fclose(f);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)
        return nullptr;
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
}

void serve(SSL_CTX* ctx, int listener)
{
    for (;;) {
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            std::vector<uint8_t> reply;
            {
                std::lock_guard<std::mutex> hold(g_replyLock);
                reply = g_reply;
            }
            if (!reply.empty())
                SSL_write(ssl, reply.data(), int(reply.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(c);
    }
}

// The server's port, or 0 when it can't be had.
int startServer()
{
    static const std::string ca = fuzzTempPath("fuzz_patch_reply", ".pem");
    SSL_CTX* ctx = makeServerContext(ca);
    if (!ctx)
        return 0;
    setenv("VY7_CA_FILE", ca.c_str(), 1);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 0;
    std::thread(serve, ctx, listener).detach();
    return ntohs(a.sin_port);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int port = startServer();
    if (!port || size > 65536)
        return 0;
    {
        std::lock_guard<std::mutex> hold(g_replyLock);
        g_reply.assign(data, data + size);
    }
    const int fd = memfd_create("patch", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    PlatDownloadOptions options;
    options.url = "https://127.0.0.1:" + std::to_string(port) + "/ok/update.exe";
    options.userAgent = "fuzz";
    options.readBuffer = 4096;
    options.connectTimeoutMs = 2000;
    options.lowSpeedSeconds = 2;
    PlatDownload download;
    if (download.Start(options, fd)) {
        bool headers = false;
        uint64_t reported = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            size_t got = 0;
            const PlatDownload::Step step = download.Pump(&got);
            if (step == PlatDownload::Headers) {
                fuzzCheck(!headers && reported == 0);
                headers = true;
            } else if (step == PlatDownload::Data) {
                fuzzCheck(headers && got > 0);
                reported += got;
            } else if (step == PlatDownload::Finished) {
                fuzzCheck(headers);
                if (download.contentLength() >= 0)
                    fuzzCheck(reported == uint64_t(download.contentLength()));
                break;
            } else if (step == PlatDownload::Failed) {
                break;
            } else {
                // The deadline lies past every time-out the download was given.
                fuzzCheck(std::chrono::steady_clock::now() < deadline);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        fuzzCheck(uint64_t(lseek(fd, 0, SEEK_END)) == reported);
    }
    close(fd);
    return 0;
}
