#include "zuzodu/src/zuzodu/zuzodu_lookup.h"

#include <QDnsLookup>
#include <QRegularExpression>

namespace zuzodu {

HostAddress::HostAddress(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        for (int i = 0; i < 16; ++i)
            bytes[size_t(i)] = v6[i];
        return;
    }
    const quint32 v4 = address.toIPv4Address();
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    bytes[12] = uint8_t(v4 >> 24);
    bytes[13] = uint8_t(v4 >> 16);
    bytes[14] = uint8_t(v4 >> 8);
    bytes[15] = uint8_t(v4);
}

bool HostAddress::isV6() const
{
    for (int i = 0; i < 10; ++i)
        if (bytes[size_t(i)] != 0)
            return true;
    return bytes[10] != 0xFF || bytes[11] != 0xFF;
}

bool HostAddress::isValid() const
{
    for (uint8_t b : bytes)
        if (b)
            return true;
    return false;
}

QHostAddress HostAddress::toQtAddress() const
{
    if (!isV6())
        return QHostAddress(quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 | bytes[15]);
    Q_IPV6ADDR v6;
    for (int i = 0; i < 16; ++i)
        v6[i] = bytes[size_t(i)];
    return QHostAddress(v6);
}

QString HostAddress::toString() const
{
    if (!isV6())
        return toQtAddress().toString();
    if (!isValid())
        return QStringLiteral("[::]");
    QString text = QStringLiteral("[");
    for (int group = 0; group < 8; ++group) {
        if (group)
            text += QLatin1Char(':');
        text += QString::number(uint(bytes[size_t(2 * group)]) << 8 | bytes[size_t(2 * group + 1)], 16);
    }
    text += QLatin1Char(']');
    static const QRegularExpression zeroRuns(QStringLiteral("(:0)+"));
    return text.replace(zeroRuns, QStringLiteral(":"));
}

HostLookupPrivate::~HostLookupPrivate()
{
    // Answers still on their way go nowhere.
    for (int id : running_)
        QHostInfo::abortHostLookup(id);
}

void HostLookupPrivate::startLookup(const QString& name, uint16_t requestedPort)
{
    hostName = name;
    port = requestedPort;
    auto* dns = new QDnsLookup(this);
    connect(dns, &QDnsLookup::finished, this, &HostLookupPrivate::srvResolved);
    dns->setType(QDnsLookup::SRV);
    dns->setName(QStringLiteral("_zuzodu._tcp.") + name);
    const QString server = qEnvironmentVariable("VY7_VOICE_DNS_SERVER");
    if (!server.isEmpty()) {
        // QDnsLookup always asks port 53; a port written after the address is ignored.
        QHostAddress address(server);
        if (address.isNull())
            address = QHostAddress(server.section(QLatin1Char(':'), 0, 0));
        if (!address.isNull())
            dns->setNameserver(address);
    }
    dns->lookup();
}

void HostLookupPrivate::srvResolved()
{
    auto* dns = qobject_cast<QDnsLookup*>(sender());
    if (!dns)
        return;
    serviceRecords = dns->serviceRecords();
    pending = serviceRecords.size();
    if (dns->error() == QDnsLookup::NoError && pending > 0) {
        for (int i = 0; i < serviceRecords.size(); ++i) {
            const int id = QHostInfo::lookupHost(serviceRecords[i].target(), this, SLOT(hostResolved(QHostInfo)));
            running_.append(id);
            lookupToRecord.insert(id, i);
        }
    } else {
        running_.append(QHostInfo::lookupHost(hostName, this, SLOT(hostFallbackResolved(QHostInfo))));
    }
    dns->deleteLater();
}

static QList<HostAddress> converted(const QHostInfo& info)
{
    QList<HostAddress> out;
    for (const QHostAddress& address : info.addresses())
        out.append(HostAddress(address));
    return out;
}

void HostLookupPrivate::hostResolved(const QHostInfo& info)
{
    running_.removeAll(info.lookupId());
    const auto it = lookupToRecord.constFind(info.lookupId());
    if (it != lookupToRecord.constEnd() && info.error() == QHostInfo::NoError)
        results.append({serviceRecords.value(it.value()).port(), converted(info)});
    if (--pending == 0)
        emit resolved();
}

void HostLookupPrivate::hostFallbackResolved(const QHostInfo& info)
{
    running_.removeAll(info.lookupId());
    if (info.error() == QHostInfo::NoError)
        results.append({port, converted(info)});
    emit resolved();
}

HostLookup::HostLookup(QObject* parent) : QObject(parent), d(new HostLookupPrivate(this)) {}

HostLookup::~HostLookup() = default;

void HostLookup::startLookup(const QString& hostName, uint16_t port)
{
    connect(d, &HostLookupPrivate::resolved, this, &HostLookup::resolved);
    d->startLookup(hostName, port);
}

QList<ResolvedServerRecord> HostLookup::results() const { return d->results; }

} // namespace zuzodu
