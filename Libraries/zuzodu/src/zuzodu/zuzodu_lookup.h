#pragma once
// Voice server name resolution: one SRV query for "_zuzodu._tcp.<host>", then the addresses of
// each answer's target with its port; without an answer, the host's own addresses with the
// requested port. Lives on the thread that makes it; Qt delivers every answer there.
//
// VY7_VOICE_DNS_SERVER (an address, optionally ":port") sends the SRV query to that server in
// place of the system's resolver; tests run their own responder with it.
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QDnsServiceRecord>

#include <array>
#include <cstdint>

namespace zuzodu {

// One IPv4 or IPv6 address in a 16-byte form; IPv4 is held IPv4-mapped (::ffff:a.b.c.d), so an
// IPv4 address equals its mapped IPv6 form. All zeros is the empty address.
class HostAddress {
public:
    HostAddress() = default;
    explicit HostAddress(const QHostAddress& address);

    bool isV6() const;
    bool isValid() const;
    QHostAddress toQtAddress() const;
    // For logs only: every run of zero groups shortens (see the tests), so it does not parse
    // back in general.
    QString toString() const;
    bool operator==(const HostAddress& other) const { return bytes == other.bytes; }
    bool operator!=(const HostAddress& other) const { return !(*this == other); }

    std::array<uint8_t, 16> bytes{};
};

struct HostEndpoint {
    HostEndpoint() = default;
    HostEndpoint(const HostAddress& host, uint16_t port) : host(host), port(port) {}
    HostAddress host;
    uint16_t port = 0;
};

struct ResolvedServerRecord {
    uint16_t port = 0;
    QList<HostAddress> addresses;
};

class HostLookupPrivate : public QObject {
    Q_OBJECT
public:
    explicit HostLookupPrivate(QObject* parent) : QObject(parent) {}
    ~HostLookupPrivate() override;

    void startLookup(const QString& hostName, uint16_t port);

    QString hostName;
    uint16_t port = 0;
    QList<QDnsServiceRecord> serviceRecords;
    QMap<int, int> lookupToRecord;
    int pending = 0;
    QList<ResolvedServerRecord> results;

signals:
    void resolved();

public slots:
    void srvResolved();
    void hostResolved(const QHostInfo& info);
    void hostFallbackResolved(const QHostInfo& info);

private:
    // A host look-up through the system's resolver, or, with a test DNS server named, its
    // AAAA and A answers (in that order) from that server; the answer reaches `fallback`'s or
    // the service record's slot.
    int lookupHost(const QString& name, bool fallback);

    QHostAddress nameserver_;
    int localIds_ = 0;   // ids of the test server's look-ups: negative, apart from Qt's
    QList<int> running_; // host look-ups still to cancel when this goes
};

class HostLookup : public QObject {
    Q_OBJECT
public:
    explicit HostLookup(QObject* parent = nullptr);
    ~HostLookup() override;

    // Emits resolved() once, when every look-up of this start has answered.
    void startLookup(const QString& hostName, uint16_t port);
    QList<ResolvedServerRecord> results() const;

signals:
    void resolved();

private:
    HostLookupPrivate* d;
};

} // namespace zuzodu
