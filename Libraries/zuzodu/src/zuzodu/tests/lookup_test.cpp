// Addresses and the server-name resolution, against our DNS responder (tests/peers/dns_responder.py)
// on a loopback address's port 53.
#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "link_fixture.h"
#include "peer_process.h"
#include "zuzodu/src/zuzodu/zuzodu_lookup.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {

TEST(VoiceHostAddress, Ipv4IsHeldMappedAndEqualsItsMappedForm)
{
    const HostAddress v4(QHostAddress(QStringLiteral("192.0.2.1")));
    const std::array<uint8_t, 16> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0, 0x00, 0x02, 0x01};
    EXPECT_EQ(v4.bytes, expected);
    EXPECT_FALSE(v4.isV6());
    EXPECT_EQ(v4, HostAddress(QHostAddress(QStringLiteral("::ffff:192.0.2.1"))));
    EXPECT_NE(v4, HostAddress(QHostAddress(QStringLiteral("192.0.2.2"))));
    EXPECT_EQ(v4.toString(), QStringLiteral("192.0.2.1"));
    const QHostAddress back = v4.toQtAddress();
    EXPECT_EQ(back.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_EQ(back, QHostAddress(QStringLiteral("192.0.2.1")));
    // Every octet in its own byte.
    const std::array<uint8_t, 16> four = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 20, 30, 40};
    EXPECT_EQ(HostAddress(QHostAddress(QStringLiteral("10.20.30.40"))).bytes, four);
}

// Usual IPv6 text shortens one zero run at most; toString() shortens each, so 2001:db8:0:0:1:0:0:1
// becomes [2001:db8::1::1]. Such text can't be read back as one address.
TEST(VoiceHostAddress, TextShortensEveryZeroRun)
{
    const struct {
        const char* address;
        const char* text;
    } rows[] = {
        {"2001:db8::1", "[2001:db8::1]"},
        {"2001:db8:0:0:1:0:0:1", "[2001:db8::1::1]"},
        {"::1", "[0::1]"},
        {"1::", "[1:]"},
        {"::", "[::]"},
        {"fe80::abcd:12", "[fe80::abcd:12]"},
    };
    for (const auto& row : rows) {
        const HostAddress address(QHostAddress(QString::fromLatin1(row.address)));
        EXPECT_TRUE(address.isV6()) << row.address;
        EXPECT_EQ(address.toString(), QString::fromLatin1(row.text)) << row.address;
        // The way back goes by the bytes, so the address survives even where its text is
        // ambiguous.
        EXPECT_EQ(address.toQtAddress(), QHostAddress(QString::fromLatin1(row.address))) << row.address;
    }
    EXPECT_EQ(HostAddress().toString(), QStringLiteral("[::]"));
    EXPECT_FALSE(HostAddress().isValid());
}

struct Lookup {
    HostLookup lookup;
    int resolvedCount = 0;
    Lookup(const QString& name, uint16_t port)
    {
        // Connected before the start, so that a resolved() sent from within startLookup() would be
        // counted too. The slot captures this, so a Lookup has to stay where it was built.
        QObject::connect(&lookup, &HostLookup::resolved, [this] { ++resolvedCount; });
        lookup.startLookup(name, port);
    }
    // Waits for the one resolved(), then a little longer so that a second would show.
    bool finish()
    {
        if (!pumpUntil([&] { return resolvedCount > 0; }, 30000))
            return false;
        // The condition never holds, so this pumps for its full 300 ms; a second resolved() makes
        // the count 2 and the result false.
        pumpUntil([] { return false; }, 300);
        return resolvedCount == 1;
    }
};

// Service rows are priority, weight, port, target. slow.test has the better priority (10 before
// 20) but answers late, which tells completion order from priority order. gone1.test and
// gone2.test have no entry and so fail, while empty.test answers without addresses. dead.test has
// an address of its own only so that a fall back to it would be noticed.
constexpr const char* kZone = R"({
  "srv": {"_zuzodu._tcp.two.test": [[10, 5, 1111, "slow.test"], [20, 5, 2222, "fast.test"]],
          "_zuzodu._tcp.dead.test": [[0, 0, 3333, "gone1.test"], [0, 0, 4444, "gone2.test"]],
          "_zuzodu._tcp.hollow.test": [[0, 0, 5555, "empty.test"]],
          "_zuzodu._tcp.closed.test": [[0, 0, 0, "."], [1, 0, 0, "plain.test"], [5, 0, 7777, "fast.test"]]},
  "a": {"slow.test": ["127.0.0.1"], "fast.test": ["127.0.0.3"], "plain.test": ["127.0.0.4"],
        "dead.test": ["127.0.0.5"], "both.test": ["127.0.0.6"]},
  "aaaa": {"slow.test": ["::1"], "both.test": ["::1"]},
  "empty": ["empty.test"],
  "delay": {"slow.test": 0.4}
})";

TEST(VoiceHostLookup, ServiceRecordsComeInCompletionOrderWithTheirPorts)
{
    DnsResponder dns(kZone);
    ASSERT_TRUE(dns.ready());
    // The requested port, 64738, must not turn up in the results: with service records, each
    // record's own port counts.
    Lookup run(QStringLiteral("two.test"), 64738);
    ASSERT_TRUE(run.finish());
    const QList<ResolvedServerRecord> records = run.lookup.results();
    ASSERT_EQ(records.size(), 2);
    // The first record's target answers later, so it stands second.
    EXPECT_EQ(records[0].port, 2222);
    ASSERT_EQ(records[0].addresses.size(), 1);
    EXPECT_EQ(records[0].addresses[0], HostAddress(QHostAddress(QStringLiteral("127.0.0.3"))));
    EXPECT_EQ(records[1].port, 1111);
    // slow.test has an address of both kinds, and the IPv6 one is expected first.
    ASSERT_EQ(records[1].addresses.size(), 2);
    EXPECT_EQ(records[1].addresses[0], HostAddress(QHostAddress(QStringLiteral("::1"))));
    EXPECT_EQ(records[1].addresses[1], HostAddress(QHostAddress(QStringLiteral("127.0.0.1"))));
    EXPECT_TRUE(dns.peer().waitFor("Q SRV _zuzodu._tcp.two.test", nullptr, 1000));
}

// Port 0 or the target "." says there is no service there: such a record is no address to try.
TEST(VoiceHostLookup, RecordsWithoutAServiceAreLeftOut)
{
    DnsResponder dns(kZone);
    ASSERT_TRUE(dns.ready());
    Lookup run(QStringLiteral("closed.test"), 64738);
    ASSERT_TRUE(run.finish());
    const QList<ResolvedServerRecord> records = run.lookup.results();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].port, 7777);
    // plain.test does have an address, so its record is missing because of port 0 and not because
    // a query failed. No query at all shows that the record was left out before its target was
    // looked up.
    EXPECT_EQ(dns.peer().count("Q A plain.test"), 0);
}

TEST(VoiceHostLookup, FailingTargetsGiveNothingAndNoFallBack)
{
    DnsResponder dns(kZone);
    ASSERT_TRUE(dns.ready());
    // Service records exist here, so they decide alone: when both targets fail, the result is
    // empty, though dead.test itself would resolve to 127.0.0.5.
    Lookup run(QStringLiteral("dead.test"), 64738);
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.lookup.results().isEmpty());
    // The host's own address (which exists) is never asked for.
    EXPECT_EQ(dns.peer().count("Q A dead.test"), 0);
}

TEST(VoiceHostLookup, WithoutServiceRecordsTheHostHasTheRequestedPort)
{
    DnsResponder dns(kZone);
    ASSERT_TRUE(dns.ready());
    // The last two rows are literal addresses: they too end in one resolved() with one record, so
    // a caller needs no separate path for them.
    const struct {
        const char* name;
        std::vector<const char*> addresses;
    } rows[] = {
        {"plain.test", {"127.0.0.4"}},
        {"both.test", {"::1", "127.0.0.6"}},
        {"127.0.0.9", {"127.0.0.9"}},
        {"::1", {"::1"}},
    };
    for (const auto& row : rows) {
        Lookup run(QString::fromLatin1(row.name), 4321);
        ASSERT_TRUE(run.finish()) << row.name;
        const QList<ResolvedServerRecord> records = run.lookup.results();
        ASSERT_EQ(records.size(), 1) << row.name;
        EXPECT_EQ(records[0].port, 4321) << row.name;
        ASSERT_EQ(records[0].addresses.size(), int(row.addresses.size())) << row.name;
        for (size_t i = 0; i < row.addresses.size(); ++i)
            EXPECT_EQ(records[0].addresses[int(i)], HostAddress(QHostAddress(QString::fromLatin1(row.addresses[i]))))
                << row.name;
    }
}

TEST(VoiceHostLookup, AnUnknownNameResolvesOnceToNothing)
{
    DnsResponder dns(kZone);
    ASSERT_TRUE(dns.ready());
    Lookup run(QStringLiteral("nowhere.test"), 4321);
    // Failure has no signal of its own here: it shows as one resolved() with an empty list.
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.lookup.results().isEmpty());
}

TEST(VoiceHostLookup, AnEmptyAnswerStillAddsARecord)
{
    DnsResponder dns(kZone);
    ASSERT_TRUE(dns.ready());
    Lookup run(QStringLiteral("hollow.test"), 4321);
    ASSERT_TRUE(run.finish());
    const QList<ResolvedServerRecord> records = run.lookup.results();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].port, 5555);
    // A target that answers without addresses differs from one that fails: its record stays, with
    // an empty list. Code that reads the results has to check the list before it takes a first
    // address.
    EXPECT_TRUE(records[0].addresses.isEmpty());
}

TEST(VoiceHostLookup, DestroyedWhileAskingDeliversNothing)
{
    DnsResponder dns(kZone);
    ASSERT_TRUE(dns.ready());
    // Declared outside the inner block, since the slot refers to it and a late call would come
    // after the Lookup is gone.
    int resolved = 0;
    {
        Lookup run(QStringLiteral("two.test"), 1);
        QObject::connect(&run.lookup, &HostLookup::resolved, [&] { ++resolved; });
        // This query shows that the service records have arrived and the address queries are under
        // way, so the block's end destroys the lookup in the middle of its work.
        ASSERT_TRUE(dns.peer().waitFor("Q AAAA slow.test", nullptr, 20000));
    }
    pumpUntil([] { return false; }, 800);
    EXPECT_EQ(resolved, 0);
}

} // namespace
} // namespace zuzodu::test
