/*
 * Turns an OpenSSL cipher string and the system's root certificates into Qt's default TLS
 * configuration, then adjusts single sockets on top of it. configureForLink does the shared part
 * under one lock and has to run before a socket that should inherit the result is made, because a
 * new default leaves existing connections as they were. configureSocket changes just the socket it
 * is given.
 */
#include "zuzodu/src/zuzodu/zuzodu_ssl.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>

#include <mutex>

#include <log4cxx/logger.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

namespace zuzodu {

namespace {
// The pointer is allocated once and never freed, so code that logs during static destruction at
// exit still finds it.
const log4cxx::LoggerPtr& linkLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.ServerLink"));
    return *logger;
}

// The read-change-write sequences on Qt's default configuration.
std::mutex g_defaultsLock;
// Guarded by g_defaultsLock.
bool g_caFiltered = false;
} // namespace

void ZuzoduSSL::initialize()
{
    // Called for its side effect: Qt loads its TLS back end here.
    QSslSocket::supportsSsl();
    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

QString ZuzoduSSL::defaultCipherString() { return QStringLiteral("ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM"); }

// OpenSSL itself parses the string, through a context and connection object made for the purpose
// and freed again. The cipher string governs TLS 1.2 and below, so the library's TLS 1.3 suites
// appear in the result as well.
QList<QSslCipher> ZuzoduSSL::ciphersFromOpenSSLCipherString(const QString& cipherString)
{
    QList<QSslCipher> out;
    const QByteArray text = cipherString.toLatin1();
    const SSL_METHOD* method = TLS_server_method();
    if (!method) {
        qWarning("ZuzoduSSL: unable to get SSL method");
        return out;
    }
    SSL_CTX* context = SSL_CTX_new(method);
    if (!context) {
        qWarning("ZuzoduSSL: unable to allocate SSL_CTX");
        return out;
    }
    // Fails only if the string selects nothing at all: an unknown name beside a valid one is
    // passed over.
    if (SSL_CTX_set_cipher_list(context, text.constData()) != 1) {
        qWarning("ZuzoduSSL: error parsing OpenSSL cipher string in ciphersFromOpenSSLCipherString");
        SSL_CTX_free(context);
        return out;
    }
    SSL* ssl = SSL_new(context);
    if (!ssl) {
        qWarning("ZuzoduSSL: unable to create SSL object in ciphersFromOpenSSLCipherString");
        SSL_CTX_free(context);
        return out;
    }
    for (int n = 0;; ++n) {
        const char* name = SSL_get_cipher_list(ssl, n);
        if (!name)
            break;
        const QSslCipher cipher(QString::fromLatin1(name));
        // A QSslCipher built from a name Qt doesn't support is null.
        if (!cipher.isNull())
            out.append(cipher);
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    return out;
}

void ZuzoduSSL::addSystemCA() { addSystemCA(QSslConfiguration::systemCaCertificates()); }

// Takes no lock: configureForLink already holds g_defaultsLock, which isn't recursive.
void ZuzoduSSL::addSystemCA(const QList<QSslCertificate>& systemRoots)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(systemRoots);
    QSslConfiguration::setDefaultConfiguration(config);

    // Read back so that the filter covers the whole default list, including roots that were there
    // before this call.
    config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> all = config.caCertificates();
    QList<QSslCertificate> kept;
    for (const QSslCertificate& certificate : all) {
        bool excluded = false;
        // A subject may carry several organisation entries; one match is enough, so "EXCLUDEDORG
        // Ltd" drops the certificate.
        for (const QString& organisation : certificate.subjectInfo(QSslCertificate::Organization))
            excluded = excluded || organisation.contains(QLatin1String("ExcludedOrg"), Qt::CaseInsensitive);
        if (!excluded)
            kept.append(certificate);
    }
    config.setCaCertificates(kept);
    QSslConfiguration::setDefaultConfiguration(config);
    qWarning("TLS: root certificates filtered, %i kept of %i", int(kept.size()), int(all.size()));
}

bool ZuzoduSSL::configureForLink(const QString& cipherString)
{
    const QString available = QStringLiteral("TLS library available: %1 (%2)")
                                  .arg(QSslSocket::supportsSsl() ? 1 : 0)
                                  .arg(QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)));
    qWarning("%s", qPrintable(available));
    LOG4CXX_INFO(linkLog(), available.toStdString());

    std::lock_guard<std::mutex> hold(g_defaultsLock);
    if (!g_caFiltered) {
        addSystemCA();
        g_caFiltered = true;
    }
    const QList<QSslCipher> ciphers = ciphersFromOpenSSLCipherString(cipherString);
    // Returns before the defaults are touched, so the ciphers of an earlier link stay in force.
    if (ciphers.isEmpty()) {
        const QString text =
            QStringLiteral("Invalid cipher list setting: the string is malformed or names no available cipher: \"%1\"")
                .arg(cipherString);
        LOG4CXX_ERROR(linkLog(), text.toStdString());
        qCritical("%s", qPrintable(text));
        return false;
    }
    // Read after addSystemCA(), so the filtered CA list is carried along with the new ciphers.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCiphers(ciphers);
    QSslConfiguration::setDefaultConfiguration(config);
    QStringList names;
    for (const QSslCipher& cipher : ciphers)
        names.append(cipher.name());
    const QString offered = QStringLiteral("ServerLink: ciphers offered: \"%1\"").arg(names.join(QLatin1Char(':')));
    qWarning("%s", qPrintable(offered));
    LOG4CXX_INFO(linkLog(), offered.toStdString());
    return true;
}

void ZuzoduSSL::configureSocket(QSslSocket& socket, const QString& hostName, const Settings& settings)
{
    socket.setPeerVerifyName(hostName);
    // One local copy, so the pair that is checked is also the pair that is used.
    const Settings::ClientCertificate pair = settings.clientCertificate.get();
    if (!settings.suppressIdentity && isCertificateUsable(pair)) {
        socket.setPrivateKey(pair.key);
        socket.setLocalCertificate(pair.chain.first());
        // Read after the key and certificate are set: a configuration taken earlier would wipe
        // them when it is written back.
        QSslConfiguration config = socket.sslConfiguration();
        config.addCaCertificates(pair.chain);
        socket.setSslConfiguration(config);
    }
    // Nothing older: TLS 1.0 and 1.1 are broken and every current server speaks 1.2.
    socket.setProtocol(QSsl::TlsV1_2OrLater);
}

bool isCertificateUsable(const Settings::ClientCertificate& pair)
{
    // The loop alone would pass an empty chain, on which configureSocket's chain.first() is
    // invalid.
    bool usable = !pair.key.isNull() && !pair.chain.isEmpty();
    for (const QSslCertificate& certificate : pair.chain)
        usable = usable && !certificate.isNull();
    return usable;
}

} // namespace zuzodu
