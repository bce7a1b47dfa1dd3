#pragma once
// The voice client's TLS: library set-up, the process default configuration every control
// socket starts from (the filtered CA list and the cipher preference), and the settings each
// control socket receives.
#include <QList>
#include <QSslCertificate>
#include <QSslCipher>
#include <QString>

#include "zuzodu/src/zuzodu/zuzodu_settings.h"

class QSslSocket;

namespace zuzodu {

class ZuzoduSSL {
public:
    static void initialize();
    // OpenSSL 3 locks itself: nothing to release.
    static void destroy() {}
    static QString defaultCipherString();
    // The ciphers the string selects that Qt's back end knows, in the library's order; empty
    // on any failure (each logged but the unknown names).
    static QList<QSslCipher> ciphersFromOpenSSLCipherString(const QString& cipherString);
    // Appends the system roots to the default CA list and drops those whose subject
    // organisation names "ExcludedOrg" (any case). The injected form takes the roots to add.
    static void addSystemCA();
    static void addSystemCA(const QList<QSslCertificate>& systemRoots);

    // The configuration steps of a new server link. The CA list is built once per process (a
    // second link would append the roots again); the ciphers are set each time. False, with the
    // error logged, when the cipher setting selects nothing: that link's attempts fail.
    static bool configureForLink(const QString& cipherString);
    // The socket steps: the name the certificate must carry, the client certificate when one is
    // configured and not suppressed, TLS 1.2 or later.
    static void configureSocket(QSslSocket& socket, const QString& hostName, const Settings& settings);
};

bool isCertificateUsable(const Settings::ClientCertificate& pair);

} // namespace zuzodu
