/*
 * Turns a voice server name into groups of addresses, each with the port to use. An SRV query runs
 * first; its finished signal starts one host look-up per usable record, or a single fallback
 * look-up of the plain name when there is none. Each answer adds to the results, and resolved()
 * follows the last one. The slots share the record list, the id map and the pending count without
 * a lock, so they rely on all running on the object's own thread. Addresses are converted to the
 * 16-byte form on the way in.
 */
#include "zuzodu/src/zuzodu/zuzodu_lookup.h"

#include <QDnsLookup>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace zuzodu {

// Qt hands the records in priority order, randomised by weight: the first ones are kept.
constexpr int kMostServiceRecords = 32;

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

// An address is IPv4 only with ten zero bytes followed by FF FF. The all-zero address lacks that
// marker, so it counts as IPv6 here.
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
    // The all-zero address needs its own case: the shortening below would turn its eight zero
    // groups into "[0:]".
    if (!isValid())
        return QStringLiteral("[::]");
    QString text = QStringLiteral("[");
    for (int group = 0; group < 8; ++group) {
        if (group)
            text += QLatin1Char(':');
        text += QString::number(uint(bytes[size_t(2 * group)]) << 8 | bytes[size_t(2 * group + 1)], 16);
    }
    text += QLatin1Char(']');
    // Groups are written without leading zeros, so ":0" can only match a whole zero group.
    // 2001:db8:0:0:0:0:0:1 becomes [2001:db8::1], while 1:0:0:2:0:0:0:3 becomes [1::2::3], with
    // two gaps.
    static const QRegularExpression zeroRuns(QStringLiteral("(:0)+"));
    return text.replace(zeroRuns, QStringLiteral(":"));
}

// The QDnsLookup objects are children and go with this object. Look-ups made through QHostInfo are
// not, so they are cancelled by id.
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
        nameserver_ = QHostAddress(server);
        if (nameserver_.isNull())
            nameserver_ = QHostAddress(server.section(QLatin1Char(':'), 0, 0));
        if (!nameserver_.isNull())
            dns->setNameserver(nameserver_);
    }
    dns->lookup();
}

void HostLookupPrivate::srvResolved()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot
    // returns without doing anything.
    auto* dns = qobject_cast<QDnsLookup*>(sender());
    if (!dns)
        return;
    serviceRecords = dns->serviceRecords();
    // A record with port 0 or the target "." says the service isn't there: not an address to
    // try. Past a few dozen, records are no server's configuration but a flood of look-ups.
    serviceRecords.erase(std::remove_if(serviceRecords.begin(), serviceRecords.end(),
                                        [](const QDnsServiceRecord& r) {
                                            return r.port() == 0 || r.target().isEmpty() || r.target() == QLatin1String(".");
                                        }),
                         serviceRecords.end());
    if (serviceRecords.size() > kMostServiceRecords)
        serviceRecords = serviceRecords.mid(0, kMostServiceRecords);
    // The count is set before any look-up starts and covers only the records kept: 40 usable
    // records leave 32 pending. hostResolved counts it down once per answer, so it must match the
    // number of look-ups started below.
    pending = serviceRecords.size();
    if (dns->error() == QDnsLookup::NoError && pending > 0) {
        for (int i = 0; i < serviceRecords.size(); ++i)
            lookupToRecord.insert(lookupHost(serviceRecords[i].target(), false), i);
    } else {
        lookupHost(hostName, true);
    }
    // The object is still emitting finished() at this point, so it is deleted later, from the
    // event loop.
    dns->deleteLater();
}

int HostLookupPrivate::lookupHost(const QString& name, bool fallback)
{
    if (nameserver_.isNull()) {
        const int id = fallback ? QHostInfo::lookupHost(name, this, SLOT(hostFallbackResolved(QHostInfo)))
                                : QHostInfo::lookupHost(name, this, SLOT(hostResolved(QHostInfo)));
        running_.append(id);
        return id;
    }
    // Ids count down from -1. They are not put in running_, because QHostInfo knows nothing of
    // them and the DNS objects behind them are children of this one.
    const int id = --localIds_;
    struct Answer {
        QHostInfo info;
        QList<QHostAddress> v6, v4;
        int left = 2;
        bool anyAnswered = false;
    };
    // Both queries and the delivery share this one answer, which lives until the last of their
    // closures is gone. Keeping v6 and v4 apart puts IPv6 first whichever query finishes first.
    auto answer = std::make_shared<Answer>();
    answer->info = QHostInfo(id);
    answer->info.setHostName(name);
    const auto deliver = [this, answer, fallback] {
        // One answered query is enough: if AAAA fails and A returns an address, that address is
        // delivered. If both answer without records, the result is a success with an empty address
        // list.
        if (answer->anyAnswered) {
            answer->info.setAddresses(answer->v6 + answer->v4);
        } else {
            answer->info.setError(QHostInfo::HostNotFound);
            answer->info.setErrorString(QStringLiteral("Host not found"));
        }
        if (fallback)
            hostFallbackResolved(answer->info);
        else
            hostResolved(answer->info);
    };
    const QHostAddress literal(name);
    if (!literal.isNull()) {
        answer->anyAnswered = true;
        (literal.protocol() == QAbstractSocket::IPv6Protocol ? answer->v6 : answer->v4).append(literal);
        // Queued, not called at once: srvResolved stores the returned id in lookupToRecord only
        // after this function returns, and hostResolved needs to find it there.
        QMetaObject::invokeMethod(this, deliver, Qt::QueuedConnection);
        return id;
    }
    for (const QDnsLookup::Type type : {QDnsLookup::AAAA, QDnsLookup::A}) {
        auto* dns = new QDnsLookup(type, name, nameserver_, this);
        connect(dns, &QDnsLookup::finished, this, [dns, answer, deliver, type] {
            // No records under a known name is an answer too, an empty one; QDnsLookup reports
            // it as an invalid reply (from the test's own server, nothing else gives one).
            if (dns->error() == QDnsLookup::NoError || dns->error() == QDnsLookup::InvalidReplyError) {
                answer->anyAnswered = true;
                for (const QDnsHostAddressRecord& record : dns->hostAddressRecords())
                    (type == QDnsLookup::AAAA ? answer->v6 : answer->v4).append(record.value());
            }
            dns->deleteLater();
            if (--answer->left == 0)
                deliver();
        });
        dns->lookup();
    }
    return id;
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
    // The map leads from the look-up id to the record's index and so to its port; serviceRecords
    // must therefore stay unchanged while answers are due. Results are added in the order of the
    // answers, which can differ from the order of the records.
    if (it != lookupToRecord.constEnd() && info.error() == QHostInfo::NoError)
        results.append({serviceRecords.value(it.value()).port(), converted(info)});
    // Failed look-ups count too, so resolved() still comes when no target has an address; the
    // results are then empty, and the plain host name isn't tried.
    if (--pending == 0)
        emit resolved();
}

// The fallback is a single look-up outside the pending count, so it signals the end itself, on
// failure with no result added.
void HostLookupPrivate::hostFallbackResolved(const QHostInfo& info)
{
    running_.removeAll(info.lookupId());
    if (info.error() == QHostInfo::NoError)
        results.append({port, converted(info)});
    emit resolved();
}

// The private object is a child of this one, so Qt's parent ownership deletes it and the
// destructor has nothing to do.
HostLookup::HostLookup(QObject* parent) : QObject(parent), d(new HostLookupPrivate(this)) {}

HostLookup::~HostLookup() = default;

void HostLookup::startLookup(const QString& hostName, uint16_t port)
{
    // Start once per object: each call adds another connection, and the earlier results are not
    // cleared.
    connect(d, &HostLookupPrivate::resolved, this, &HostLookup::resolved);
    d->startLookup(hostName, port);
}

QList<ResolvedServerRecord> HostLookup::results() const { return d->results; }

} // namespace zuzodu
