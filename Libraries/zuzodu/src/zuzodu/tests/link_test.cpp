// The server link against our voice server and DNS responder: the connection loop over the
// resolved addresses, stops, the session opening, message delivery, request senders and trust.
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "../../../../../tests/fakes/held_port.h"
#include "link_fixture.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"
#include "zuzodu/src/zuzodu/zuzodu_platform.h"
#include "zuzodu/src/zuzodu/zuzodu_ssl.h"

namespace zuzodu::test {
namespace {


// The match is a substring test, so a caller can look for the fixed part of a line and leave out
// what varies. The list is passed in rather than taken here, which lets one batch of warnings
// answer several checks.
bool anyWarning(const QStringList& warnings, const QString& part)
{
    return std::any_of(warnings.begin(), warnings.end(), [&](const QString& w) { return w.contains(part); });
}

// Each test gets a fresh environment, built before SetUp and destroyed after the test body's own
// links and servers. A link declared in a test is therefore joined while its resolver, trust store
// and context still stand.
class VoiceLink : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test starts without its DNS
    // responder or certificates. The warnings taken and dropped are those of the set-up, so later
    // checks see only what the test caused.
    void SetUp() override
    {
        ASSERT_TRUE(env.ready());
        takeWarnings();
    }
    LinkEnvironment env;
};

TEST_F(VoiceLink, ARefusingAddressPassesToTheNext)
{
    // 127.0.0.1 listens; ::1 on the same port is held without listening, so it refuses.
    VoiceServer server("server-chain.pem", "server.key", {"--reserve", "::1"});
    // The port stays 0 when the server never printed its PORT line, so this stops the test before
    // it connects to nothing.
    ASSERT_NE(server.port, 0);
    RecordedLink run(QStringLiteral("dual.test"), server.port);
    ASSERT_TRUE(run.waitConnected());
    EXPECT_TRUE(server.waitFor("RECV Version"));
    EXPECT_TRUE(run.link->isStrong());
    EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("connecting to [0::1]:%1 failed").arg(server.port)));
    run.link->requestDisconnect();
    ASSERT_TRUE(run.waitEnd());
    EXPECT_EQ(run.endCount(), 1);
    EXPECT_TRUE(server.waitFor("CLOSED"));
}

TEST_F(VoiceLink, TheLastRefusalEndsWithDisconnectedAndOneCallback)
{
    {
        // Declared before the link, so it is released after the link has been joined: the port
        // cannot pass to another listener while an attempt may still run.
        HeldPort refusing; // bound, not listening: refuses
        ASSERT_NE(refusing.port, 0);
        RecordedLink run(QStringLiteral("refuse.test"), refusing.port);
        ASSERT_TRUE(run.waitEnd());
        // The predicate is never true, so this simply runs for 300 ms. A second null callback or
        // signal would arrive in that time and show in the counts below.
        pumpUntil([] { return false; }, 300);
        EXPECT_EQ(run.endCount(), 1);
        // The recorded text is the signal's name, the error number and the reason. The prefix
        // stops after the number, here "disconnected 0", so the wording of the reason does not
        // matter.
        EXPECT_EQ(run.countSignals("disconnected " + std::to_string(int(QAbstractSocket::ConnectionRefusedError))),
                  1);
        EXPECT_FALSE(run.saw("connected"));
    }
    // Joined before it went: the destructor had nothing to stop.
    EXPECT_FALSE(anyWarning(takeWarnings(), QStringLiteral("destroyed while its thread runs")));
}

TEST_F(VoiceLink, ASilentListenerTimesOutAndTheNextIsTried)
{
    // Set before the link is built, because RecordedLink starts its thread in the constructor. The
    // silent address then uses up 1.5 s of the 30 s that waitConnected allows.
    env.context->settings.connectionTimeoutDurationMsec = 1500;
    VoiceServer server("server-chain.pem", "server.key", {"--silent", "::1"});
    ASSERT_NE(server.port, 0);
    RecordedLink run(QStringLiteral("silent.test"), server.port);
    ASSERT_TRUE(run.waitConnected());
    // By now the link is connected through the other address, so the silent accept lies in the
    // past and one second is enough to read its line.
    EXPECT_TRUE(server.waitFor("SILENT accept", nullptr, 1000));
    // Kept in a variable because the warnings serve twice: for the check and for the failure text.
    const QStringList warnings = takeWarnings();
    EXPECT_TRUE(anyWarning(warnings, QStringLiteral("failed: Connection timed out (%1); trying the next address")
                                         .arg(int(QAbstractSocket::SocketTimeoutError))))
        << warnings.join('\n').toStdString();
}

TEST_F(VoiceLink, ATlsFailureEndsTheLoopWithAddressesLeft)
{
    // The first server holds 127.0.0.1 on its port too, which the second takes over.
    VoiceServer refusing("selfsigned.pem", "selfsigned.key", {"--host", "::1", "--reserve", "127.0.0.1"});
    ASSERT_NE(refusing.port, 0);
    VoiceServer unused("server-chain.pem", "server.key", {"--port", std::to_string(refusing.port)});
    // Both servers must share one port number, since the link uses a single port for all the
    // addresses of a name. On different ports the zero ACCEPT count below would prove nothing.
    ASSERT_EQ(unused.port, refusing.port);
    RecordedLink run(QStringLiteral("split.test"), refusing.port);
    ASSERT_TRUE(run.waitEnd());
    EXPECT_TRUE(refusing.waitFor("TLS failed"));
    EXPECT_EQ(run.countSignals("disconnected " + std::to_string(int(QAbstractSocket::SslHandshakeFailedError))), 1);
    // Checked after waitEnd has joined the link's thread, so no later attempt can still arrive.
    EXPECT_EQ(unused.count("ACCEPT"), 0);
    EXPECT_FALSE(run.link->isStrong());
}

TEST_F(VoiceLink, TwoCloseReportsAreHandledOnce)
{
    VoiceServer server;
    RecordedLink run(QStringLiteral("voice.test"), server.port);
    ASSERT_TRUE(run.waitConnected());
    // Waiting for Authenticate makes sure the server holds an opened session, so the close falls
    // on a running session and not on the opening.
    ASSERT_TRUE(server.waitFor("RECV Authenticate"));
    server.command("close");
    ASSERT_TRUE(run.waitEnd());
    pumpUntil([] { return false; }, 300);
    // The prefix has no error number, so a second signal with a different code would be counted as
    // well.
    EXPECT_EQ(run.countSignals("disconnected"), 1);
    EXPECT_TRUE(run.saw("disconnected " + std::to_string(int(QAbstractSocket::RemoteHostClosedError))));
    EXPECT_EQ(run.endCount(), 1);
}

TEST_F(VoiceLink, AnOversizedFrameEndsTheSession)
{
    VoiceServer server;
    RecordedLink run(QStringLiteral("voice.test"), server.port);
    ASSERT_TRUE(run.waitConnected());
    ASSERT_TRUE(server.waitFor("RECV Authenticate"));
    // The peer sends the frame on an open session. The link has to end the run itself, with its
    // one null callback, and say why in a warning.
    server.command("oversize");
    ASSERT_TRUE(run.waitEnd());
    EXPECT_EQ(run.endCount(), 1);
    EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("Peer sent an oversized frame")));
}

TEST_F(VoiceLink, AnUnresolvableNameEmitsErrorAndStillCallsBack)
{
    // The zone has no entry for this name, so the look-up fails and the port is never used. This
    // failure is reported by the error signal, and the null callback still follows, so a waiting
    // owner is released either way.
    RecordedLink run(QStringLiteral("nowhere.test"), 64738);
    ASSERT_TRUE(run.waitEnd());
    EXPECT_EQ(run.endCount(), 1);
    // The text sought is "error 2 Unable to resolve hostname": the number of HostNotFoundError,
    // then the start of the reason.
    EXPECT_TRUE(run.saw("error " + std::to_string(int(QAbstractSocket::HostNotFoundError)) +
                        " Unable to resolve hostname"));
    EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("ServerLink: failed to resolve hostname")));
}

// Whatever the link is doing when the stop arrives, the run must end with exactly one null
// callback. Four moments are tried in turn, each in its own block so that its link is joined
// before the next begins.
TEST_F(VoiceLink, EveryStopEndsTheRunWithOneCallback)
{
    // In a session.
    {
        VoiceServer server;
        RecordedLink run(QStringLiteral("voice.test"), server.port);
        ASSERT_TRUE(run.waitConnected());
        run.link->requestDisconnect();
        ASSERT_TRUE(run.waitEnd());
        EXPECT_EQ(run.endCount(), 1);
        EXPECT_TRUE(server.waitFor("CLOSED"));
    }
    // In the look-up: its answer would come much later, and a lost stop would end with the
    // look-up's error instead.
    {
        RecordedLink run(QStringLiteral("slow.test"), 64738);
        // The responder has seen the query and is holding back its answer, so the stop is sure to
        // fall inside the look-up.
        ASSERT_TRUE(env.dns.peer().waitFor("Q SRV _zuzodu._tcp.slow.test"));
        run.link->requestDisconnect();
        // The limit is 8 s in place of the usual 30 s, so a stop that only took effect at a late
        // stage would fail here.
        ASSERT_TRUE(run.waitEnd(8000));
        EXPECT_EQ(run.endCount(), 1);
        EXPECT_FALSE(run.saw("error"));
    }
    // Before the thread runs, and so before any attempt.
    {
        VoiceServer server;
        // The last argument keeps the constructor from starting the thread. The stop is then
        // requested first and has to survive the start that follows it.
        RecordedLink run(QStringLiteral("voice.test"), server.port, QStringLiteral("u"), QStringLiteral("p"), false);
        run.link->requestDisconnect();
        run.link->start();
        ASSERT_TRUE(run.waitEnd());
        EXPECT_EQ(run.endCount(), 1);
        pumpUntil([] { return false; }, 300);
        // The 300 ms above give a stray attempt time to reach the server, so a count of zero means
        // that none was made.
        EXPECT_EQ(server.count("ACCEPT"), 0);
    }
    // While an attempt waits on a silent address.
    {
        VoiceServer server("server-chain.pem", "server.key", {"--silent", "::1"});
        RecordedLink run(QStringLiteral("silent.test"), server.port);
        // The silent listener has accepted, so the link is now waiting on it and the stop
        // interrupts that wait.
        ASSERT_TRUE(server.waitFor("SILENT accept"));
        run.link->requestDisconnect();
        ASSERT_TRUE(run.waitEnd(8000));
        EXPECT_EQ(run.endCount(), 1);
        EXPECT_EQ(server.count("ACCEPT"), 0);
    }
}

TEST_F(VoiceLink, TheSessionOpensWithVersionThenAuthenticate)
{
    const QString store = env.home.path() + QStringLiteral("/store.sqlite");
    // The helper fills the token store for the server's certificate with two tokens. Its DIGEST
    // line means the store is written, so the settings may point to it from then on.
    PeerProcess tokens("voice_server.py", {"tokens", store.toStdString(), cert("server.pem"), "alpha", "beta"});
    ASSERT_TRUE(tokens.waitFor("DIGEST"));
    env.context->settings.databaseLocation.set(store);
    VoiceServer server;
    {
        RecordedLink run(QStringLiteral("voice.test"), server.port);
        ASSERT_TRUE(run.waitConnected());
        std::string version, authenticate;
        // Both waits use the same prefix and take the next matching line, so the first must give
        // Version and the second Authenticate. If the link sent them the other way round, both
        // comparisons would fail.
        ASSERT_TRUE(server.waitFor("RECV ", &version));
        ASSERT_TRUE(server.waitFor("RECV ", &authenticate));
        EXPECT_EQ(version, "RECV Version version=66560 release=1.4.0 os=" + PlatformInfo::getOS() +
                               " os_version=" + PlatformInfo::getOSVersion());
        EXPECT_EQ(authenticate, "RECV Authenticate username=amy_5150 password=secret-pass1 tokens=alpha "
                                "tokens=beta opus=true");
        EXPECT_TRUE(run.link->isStrong());
    }
    // From here on Version must leave out both os and os_version, not send them empty. The first
    // link has been joined at the end of its block, so the setting changes between two runs.
    env.context->settings.hideOs = true;
    {
        // The null password must still give a "password=" field with nothing after it, and the
        // same two tokens are sent for another user name.
        RecordedLink run(QStringLiteral("voice.test"), server.port, QStringLiteral("bob_7"), QString());
        ASSERT_TRUE(run.waitConnected());
        std::string version, authenticate;
        ASSERT_TRUE(server.waitFor("RECV ", &version));
        ASSERT_TRUE(server.waitFor("RECV ", &authenticate));
        EXPECT_EQ(version, "RECV Version version=66560 release=1.4.0");
        EXPECT_EQ(authenticate, "RECV Authenticate username=bob_7 password= tokens=alpha tokens=beta opus=true");
    }
    // The password reaches no log line.
    EXPECT_FALSE(anyWarning(takeWarnings(), QStringLiteral("secret-pass1")));
}

TEST_F(VoiceLink, MessagesReachTheCallbackInStreamOrderButNeverVoiceOrPings)
{
    VoiceServer server;
    RecordedLink run(QStringLiteral("voice.test"), server.port);
    ASSERT_TRUE(run.waitConnected());
    ASSERT_TRUE(server.waitFor("RECV Authenticate")); // the server side has its client
    // Eight frames go out together. The two raw frames of types 1 and 3 and the Ping must be held
    // back, while the raw frame of type 25 is delivered though its payload is empty.
    server.command("burst ChatText message=one ; frame:1:00aa ; Ping timestamp=5 ; UserUpdate session=3 ; "
                   "ChannelDelete channel_id=4 ; frame:3:0801 ; SessionReady session=9 ; frame:25:");
    ASSERT_TRUE(pumpUntil([&] { return run.types().size() >= 5; }));
    // The wait above ends at the fifth event, so a held-back type that was wrongly delivered last
    // could still be on its way. These 300 ms let it show.
    pumpUntil([] { return false; }, 300);
    // In the order sent: ChatText is 11, UserUpdate 9, ChannelDelete 6 and SessionReady 5, then
    // the raw 25.
    EXPECT_EQ(run.types(), (std::vector<unsigned>{11, 9, 6, 5, 25}));
    // The link still runs, so its thread may add to events while they are read here. types() takes
    // this same mutex and must not be called from here on. The guard is declared after the link
    // and so is released first; otherwise the link's destructor would wait for a thread that is
    // itself waiting for this lock in its last callback.
    std::lock_guard<std::mutex> hold(run.lock);
    auto chat = parseMessage(11, run.events[0].second.constData(), run.events[0].second.size(), true);
    ASSERT_TRUE(chat);
    EXPECT_EQ(static_cast<ZuzoduProto::ChatText&>(*chat).message(), "one");
}

TEST_F(VoiceLink, RequestSendersFromAnyThread)
{
    VoiceServer server;
    RecordedLink run(QStringLiteral("voice.test"), server.port);
    ASSERT_TRUE(run.waitConnected());
    ASSERT_TRUE(server.waitFor("RECV Authenticate"));
    // Listening requests carry this session number, while joinChannel names its session itself.
    // The values 5 and 7 differ so that the expected lines show which of the two was used.
    run.link->setSession(5);
    ServerLink& link = *run.link;
    // These calls come from the test's thread, not the link's. The frames must reach the server
    // complete and in the order of the calls.
    link.joinChannel(7, 12);
    link.startListening(9);
    link.stopListening(10);
    // The arguments are parent 1, name, description, position 3, temporary and user limit 8.
    // Distinct numbers make a swapped pair show in the line the server prints.
    link.createChannel(1, QStringLiteral("Room"), QStringLiteral("Desc"), 3, true, 8);
    link.requestBanList();
    link.removeChannel(4);
    link.setSelfMuteDeafState(true, false);
    const char* expected[] = {
        "RECV UserUpdate session=7 channel_id=12",
        "RECV UserUpdate session=5 listen_add=9",
        "RECV UserUpdate session=5 listen_remove=10",
        "RECV ChannelUpdate parent=1 name=Room description=Desc temporary=true position=3 user_limit=8",
        "RECV BanTable query=true",
        "RECV ChannelDelete channel_id=4",
        "RECV UserUpdate own_mute=true own_deaf=false",
    };
    // Each wait takes the next RECV line whatever it holds, so a missing, extra or misplaced
    // request fails at the first line that differs.
    for (const char* line : expected) {
        std::string got;
        ASSERT_TRUE(server.waitFor("RECV ", &got)) << line;
        EXPECT_EQ(got, line);
    }
    // On the link's own thread (inside the callback) the frame goes out at once.
    {
        // The callback reads onMessage under this lock on the link's thread, so it must be set
        // under the lock too. The handler runs with the lock held and therefore may not call note,
        // saw or the other methods of RecordedLink that take it; it uses the link directly.
        std::lock_guard<std::mutex> hold(run.lock);
        run.onMessage = [&](unsigned type) {
            if (type == 11) {
                EXPECT_EQ(QThread::currentThread(), run.link.get());
                run.link->removeChannel(77);
            }
        };
    }
    // This message starts the handler, which is the only source of the ChannelDelete expected
    // next.
    server.command("pb ChatText message=now");
    std::string got;
    ASSERT_TRUE(server.waitFor("RECV ", &got));
    EXPECT_EQ(got, "RECV ChannelDelete channel_id=77");
}

TEST_F(VoiceLink, TheDatagramSocketBindsToTheControlAddressOrAny)
{
    VoiceServer server;
    for (const bool force : {true, false}) {
        env.context->settings.udpForceTcpAddr = force;
        RecordedLink run(QStringLiteral("voice.test"), server.port);
        ASSERT_TRUE(run.waitConnected());
        EXPECT_EQ(run.link->udpLocalAddress(), force ? QHostAddress(QHostAddress::LocalHost)
                                                    : QHostAddress(QHostAddress::Any))
            << force;
    }
}

TEST_F(VoiceLink, UntrustedOrWronglyNamedCertificatesRefuse)
{
    const struct {
        const char* chain;
        const char* key;
        const char* trustStore;
    } rows[] = {
        {"selfsigned.pem", "selfsigned.key", "ca.pem"},
        {"expired-chain.pem", "expired.key", "ca.pem"},
        // A chain the system trusts, for another name: never discounted.
        {"wrongname-chain.pem", "wrongname.key", "ca.pem"},
        // The right certificate, its root not among the system's.
        {"server-chain.pem", "server.key", "org-none.pem"},
    };
    for (const auto& row : rows) {
        // Replaces the fixture's trust store for one row. It is declared before the server and the
        // link, so it is undone only after that row's link has been joined.
        ScopedEnv store("SSL_CERT_FILE", cert(row.trustStore).c_str());
        VoiceServer server(row.chain, row.key);
        ASSERT_NE(server.port, 0);
        RecordedLink run(QStringLiteral("voice.test"), server.port);
        ASSERT_TRUE(run.waitEnd()) << row.chain;
        EXPECT_FALSE(run.saw("connected")) << row.chain;
        EXPECT_FALSE(run.link->isStrong()) << row.chain;
        // The refusal must appear as a handshake failure, "disconnected 13", and not merely as
        // some lost connection.
        EXPECT_EQ(run.countSignals("disconnected " + std::to_string(int(QAbstractSocket::SslHandshakeFailedError))), 1)
            << row.chain;
        EXPECT_EQ(run.endCount(), 1) << row.chain;
        // No message arrived at all, so neither Version nor the user name and password went to a
        // server whose certificate was refused.
        EXPECT_EQ(server.count("RECV"), 0) << row.chain;
    }
}

// The TLS layer's roots lack the issuer (never the test's, and the organisation filter would
// drop this one) but the system's trust store has it: a self-signed root in the chain is
// discounted and the session opens, still strong. Other chain errors are not discounted.
TEST_F(VoiceLink, ChainErrorsTheSystemVouchesForAreDiscounted)
{
    const struct {
        const char* chain;
        const char* trustStore;
        bool opens;
    } rows[] = {
        {"excluded-chain.pem", "excluded-trust.pem", true}, // the issuer in the chain: self-signed in chain
        {"excluded-chain.pem", "ca.pem", false},            // the system doesn't know the issuer either
        {"excluded.pem", "excluded-trust.pem", false},      // the leaf alone: its first certificate can't be verified
    };
    for (const auto& row : rows) {
        // Names the row in any failure below, since the checks in both branches are the same for
        // several rows.
        SCOPED_TRACE(row.chain + std::string(" trusting ") + row.trustStore);
        ScopedEnv store("SSL_CERT_FILE", cert(row.trustStore).c_str());
        // One key fits all rows because both chain files hold the same kind of leaf: what varies
        // is whether the issuer is sent along and whether the system trusts it.
        VoiceServer server(row.chain, "excluded.key");
        ASSERT_NE(server.port, 0);
        RecordedLink run(QStringLiteral("voice.test"), server.port);
        if (row.opens) {
            ASSERT_TRUE(run.waitConnected());
            // A discounted chain error must not lower the link's own verdict on the connection.
            EXPECT_TRUE(run.link->isStrong());
            EXPECT_TRUE(server.waitFor("RECV Version"));
        } else {
            ASSERT_TRUE(run.waitEnd());
            EXPECT_FALSE(run.saw("connected"));
            EXPECT_FALSE(run.link->isStrong());
            EXPECT_EQ(run.countSignals("disconnected " + std::to_string(int(QAbstractSocket::SslHandshakeFailedError))), 1);
        }
    }
}

TEST_F(VoiceLink, ABadCipherSettingEndsTheRunNotTheProgram)
{
    env.context->settings.sslCiphers.set(QStringLiteral("NO-SUCH-CIPHER-AT-ALL"));
    RecordedLink run(QStringLiteral("voice.test"), 64738);
    ASSERT_TRUE(run.waitEnd());
    EXPECT_EQ(run.endCount(), 1);
    EXPECT_TRUE(run.saw("error"));
    EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("names no available cipher: \"NO-SUCH-CIPHER-AT-ALL\"")));
    // The cipher setting is checked before the look-up, so the run ends without a single SRV query
    // and neither the name nor the port matters.
    EXPECT_EQ(env.dns.peer().count("Q SRV"), 0);
}

// --- TLS set-up --------------------------------------------------------------------------------

QSslCertificate loadCert(const char* name)
{
    QFile file(QString::fromStdString(cert(name)));
    file.open(QIODevice::ReadOnly);
    // Takes the first PEM certificate of the file, or a null one when there is none. Callers first
    // assert that certFolder() is not empty, so that a null certificate does not slip into their
    // comparisons.
    return QSslCertificate(&file, QSsl::Pem);
}

TEST(VoiceTls, CipherStrings)
{
    ASSERT_FALSE(certFolder().isEmpty());
    takeWarnings();
    const QList<QSslCipher> chosen = ZuzoduSSL::ciphersFromOpenSSLCipherString(ZuzoduSSL::defaultCipherString());
    ASSERT_FALSE(chosen.isEmpty());
    // Pins the length of the default string, so an accidental edit fails here even if the ciphers
    // it selects still pass the checks below.
    EXPECT_EQ(ZuzoduSSL::defaultCipherString().size(), 38);
    for (const QSslCipher& c : chosen)
        EXPECT_TRUE(c.name().startsWith(QLatin1String("ECDHE-")) || c.name().startsWith(QLatin1String("DHE-")) ||
                    c.name().startsWith(QLatin1String("TLS_"))) // the TLS 1.3 suites, always listed
            << c.name().toStdString();
    EXPECT_TRUE(takeWarnings().isEmpty());

    // A string that cannot be parsed must give an empty list and a warning. A link can then end
    // its run on the empty list.
    EXPECT_TRUE(ZuzoduSSL::ciphersFromOpenSSLCipherString(QStringLiteral("!!!(((")).isEmpty());
    EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("error parsing OpenSSL cipher string")));

    // A string the library takes whose ciphers Qt's back end does not offer: they are left out
    // quietly (the TLS 1.3 suites, which no string removes, stay).
    for (const QSslCipher& c : ZuzoduSSL::ciphersFromOpenSSLCipherString(QStringLiteral("aNULL")))
        EXPECT_TRUE(c.name().startsWith(QLatin1String("TLS_"))) << c.name().toStdString();
    EXPECT_FALSE(anyWarning(takeWarnings(), QStringLiteral("ZuzoduSSL")));

    // A link's construction logs the names it offers, in the library's order, and its marking.
    { ServerLink link; }
    // Joined in the order of the chosen list, so the log line below only matches when the link
    // offers the same ciphers in the same order.
    QStringList names;
    for (const QSslCipher& c : chosen)
        names << c.name();
    const QStringList made = takeWarnings();
    EXPECT_TRUE(anyWarning(made, QStringLiteral("ServerLink: ciphers offered: \"%1\"").arg(names.join(':'))));
    // This count compares whole lines, unlike anyWarning, and demands exactly one.
    EXPECT_EQ(made.count(QStringLiteral("ServerLink: QOS2 loaded")), 1);
}

TEST(VoiceTls, TheOrganisationFilterReadsOnlyTheSubjectsOrganisation)
{
    ASSERT_FALSE(certFolder().isEmpty());
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // With an empty root list as the start, whatever the default configuration holds afterwards
    // was put there by addSystemCA, and the comparison can be exact.
    QSslConfiguration empty = saved;
    empty.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(empty);
    takeWarnings();
    const char* all[] = {"org-o.pem", "org-cn.pem", "org-caps.pem", "org-ou.pem", "org-none.pem", "org-issued.pem"};
    QList<QSslCertificate> roots;
    for (const char* name : all)
        roots << loadCert(name);
    ZuzoduSSL::addSystemCA(roots);
    const QList<QSslCertificate> kept = QSslConfiguration::defaultConfiguration().caCertificates();
    // Of the six roots, numbers 0 (org-o) and 2 (org-caps) are dropped. The name in the common
    // name, in the organisational unit or in the issuer does not count, and the kept ones stay in
    // their order.
    EXPECT_EQ(kept, (QList<QSslCertificate>{roots[1], roots[3], roots[4], roots[5]}));
    EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("TLS: root certificates filtered, 4 kept of 6")));
    // The default configuration belongs to the whole process, so later tests would run without
    // roots if it were not put back. The checks above are EXPECTs, which do not return early, so
    // this line is reached even when they fail.
    QSslConfiguration::setDefaultConfiguration(saved);
}

TEST(VoiceTls, ASecondLinkLeavesTheRootListAlone)
{
    { ServerLink first; }
    // Measured after one link has come and gone, because the first one may still change the list.
    // Only later links must leave it alone.
    const int size = QSslConfiguration::defaultConfiguration().caCertificates().size();
    { ServerLink second; }
    { ServerLink third; }
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), size);
}

TEST(VoiceTls, CertificatePairsAndTheSocketSteps)
{
    ASSERT_FALSE(certFolder().isEmpty());
    QFile keyFile(QString::fromStdString(cert("server.key")));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // The algorithm has to be named when a key is read: the same file read as another kind would
    // give a null key.
    const QSslKey key(&keyFile, QSsl::Ec);
    ASSERT_FALSE(key.isNull());
    const QSslCertificate own = loadCert("server.pem"), root = loadCert("ca.pem");
    // A pair is usable only with a key and a chain that is not empty and has no null certificate.
    // The last row puts the null one in the middle, so checking just the first certificate would
    // not be enough.
    const struct {
        QList<QSslCertificate> chain;
        bool withKey;
        bool usable;
    } rows[] = {
        {{own, root}, true, true},
        {{}, true, false},
        {{own, root}, false, false},
        {{own, QSslCertificate(), root}, true, false},
    };
    for (const auto& row : rows) {
        Settings::ClientCertificate pair{row.chain, row.withKey ? key : QSslKey()};
        EXPECT_EQ(isCertificateUsable(pair), row.usable) << row.chain.size();
    }

    Settings settings;
    settings.clientCertificate.set({{own, root}, key});
    {
        QSslSocket socket;
        ZuzoduSSL::configureSocket(socket, QStringLiteral("voice.test"), settings);
        EXPECT_EQ(socket.peerVerifyName(), QStringLiteral("voice.test"));
        EXPECT_EQ(socket.protocol(), QSsl::TlsV1_2OrLater);
        EXPECT_EQ(socket.localCertificate(), own);
        const QList<QSslCertificate> cas = socket.sslConfiguration().caCertificates();
        // Guards the mid() call below, which needs at least two entries to look back over.
        ASSERT_GE(cas.size(), 2);
        // The pair's chain is appended behind the roots already there. With 140 roots the list has
        // 142 entries, and mid(140) gives the own certificate and its root.
        EXPECT_EQ(cas.mid(cas.size() - 2), (QList<QSslCertificate>{own, root}));
    }
    // The pair stays in the settings, yet a new socket must get no local certificate. The protocol
    // floor does not depend on it.
    settings.suppressIdentity = true;
    {
        QSslSocket socket;
        ZuzoduSSL::configureSocket(socket, QStringLiteral("voice.test"), settings);
        EXPECT_TRUE(socket.localCertificate().isNull());
        EXPECT_EQ(socket.protocol(), QSsl::TlsV1_2OrLater);
    }
}

} // namespace
} // namespace zuzodu::test

// --- the façade's servers against the peer -------------------------------------------------------

#include <future>

#include "zuzodu/src/zuzodu/zuzodu_api.h"
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"
#include "zuzodu/src/zuzodu/zuzodu_connection.h"
#include "zuzodu/src/zuzodu/zuzodu_instance.h"
#include "voice_peer.h"

namespace zuzodu::test {
namespace {

// Short back-off and poll for one test; the defaults again after it.
struct QuickTimes {
    explicit QuickTimes(unsigned backoffMs = 300)
    {
        // Starts from the current times, so that the fields not named here keep their values, and
        // keeps an unchanged copy for the destructor.
        api::InstanceTimes t = api::instanceTimes();
        saved = t;
        t.backoffBaseMs = backoffMs;
        t.backoffFactor = 0;
        t.pollIntervalMs = 500;
        t.retrySyncWaitMs = 5000;
        api::setInstanceTimes(t);
    }
    // The times are shared by the whole process. An object of this type should outlive the client
    // it is meant for, as it does below, where the client lives in an inner block.
    ~QuickTimes() { api::setInstanceTimes(saved); }
    api::InstanceTimes saved;
};

// Lines are taken from the log into the caller's list and stay there. A line picked up during one
// search can thus still be found by the next, whatever their order, but an old line also satisfies
// a repeated search for the same text.
bool logHas(QStringList& seen, const QString& part, int limitMs = 20000)
{
    return pumpUntil(
        [&] {
            seen += takeLogLines();
            for (const QString& line : seen)
                if (line.contains(part))
                    return true;
            return false;
        },
        limitMs);
}

TEST(VoiceFacade, AServerSynchronisesJoinsAndComesBackAfterALoss)
{
    ASSERT_FALSE(certFolder().isEmpty());
    TempHome home;
    ScopedEnv certFile("SSL_CERT_FILE", cert("ca.pem").c_str());
    DnsResponder dns(R"({"a": {"voice.test": ["127.0.0.1"]}})");
    ASSERT_TRUE(dns.ready());
    VoiceServer server;
    QuickTimes quick;
    takeLogLines();
    QStringList seen;
    {
        api::Client facade;
        ASSERT_TRUE(VoiceClientContext::get());
        // addServer waits for the session to be synchronised, and it is this test that makes the
        // server send SessionReady. The call therefore runs on another thread while this one plays
        // the server's part.
        auto added = std::async(std::launch::async, [&] {
            return facade.addServer("voice.test", server.port, "amy_5150", "pw-twelve-ch", false);
        });
        ASSERT_TRUE(server.waitFor("RECV Authenticate username=amy_5150 password=pw-twelve-ch"));
        // Sent before SessionReady, so channel 7 has been announced by the time the server counts
        // as ready and is joined.
        server.command("pb ChannelUpdate channel_id=7 parent=0 name=3dchan-a");
        server.command("pb SessionReady session=42");
        const int id = added.get();
        ASSERT_EQ(id, 1);
        EXPECT_TRUE(logHas(seen, "Zuzodu server instance started, connected = 1"));
        EXPECT_TRUE(logHas(seen, "Have a valid server sync"));
        // This copy keeps the link object alive past removeServer, so that its thread can be asked
        // about at the end.
        std::shared_ptr<ServerLink> link = facade.linkOf(id);
        ASSERT_TRUE(link);
        EXPECT_EQ(VoiceClientContext::get()->currentLink(), link);
        EXPECT_EQ(VoiceClientContext::get()->sessionId(), 42u);
        EXPECT_TRUE(facade.isServerReady(id));
        EXPECT_TRUE(facade.joinChannel(id, 7, false));
        EXPECT_TRUE(server.waitFor("RECV UserUpdate session=42 channel_id=7"));

        // The peer drops the connection: the reconnect line, then the first poll after the
        // back-off connects again, and the new session is put back in channel 7.
        server.command("close");
        // The 300 ms are the base from QuickTimes, which shows that the shortened times are in
        // use.
        EXPECT_TRUE(logHas(seen, "User amy_5150 will attempt reconnect no sooner than 300ms"));
        EXPECT_TRUE(pumpUntil([&] { return !facade.isServerReady(id); }));
        ASSERT_TRUE(server.waitFor("RECV Authenticate username=amy_5150", nullptr, 30000));
        server.command("pb SessionReady session=43");
        // The test does not call joinChannel again: the facade remembers channel 7 and asks for it
        // under the new session number, 43 instead of 42.
        EXPECT_TRUE(server.waitFor("RECV UserUpdate session=43 channel_id=7"));
        EXPECT_TRUE(pumpUntil([&] { return facade.isServerReady(id); }));
        // A successful return clears the delay, so a later loss begins again from the base.
        EXPECT_EQ(facade.instanceOf(id)->reconnectDelayMs.load(), 0u);

        facade.removeServer(id);
        EXPECT_FALSE(facade.linkOf(id));
        EXPECT_FALSE(facade.isServerReady(id));
        EXPECT_TRUE(server.waitFor("CLOSED"));
        EXPECT_FALSE(link->isRunning());
    }
    // Checked outside the block, since the published context goes with the client.
    EXPECT_EQ(VoiceClientContext::get(), nullptr);
}

TEST(VoiceFacade, CipherSyncKeysResynchronisesAndAnswersTheConnectionsCipher)
{
    ASSERT_FALSE(certFolder().isEmpty());
    TempHome home;
    ScopedEnv certFile("SSL_CERT_FILE", cert("ca.pem").c_str());
    DnsResponder dns(R"({"a": {"voice.test": ["127.0.0.1"]}})");
    ASSERT_TRUE(dns.ready());
    VoiceServer server;
    api::Client facade;
    auto added = std::async(std::launch::async, [&] {
        return facade.addServer("voice.test", server.port, "amy_5150", "pw-twelve-ch", false);
    });
    ASSERT_TRUE(server.waitFor("RECV Authenticate"));
    server.command("pb SessionReady session=42");
    const int id = added.get();
    ASSERT_EQ(id, 1);
    std::shared_ptr<api::ServerInstance> instance = facade.instanceOf(id);
    // Holding the connection keeps its cipher alive for the reference taken below. That reference
    // must not be used once the pointer is reset at the end.
    std::shared_ptr<Connection> connection = facade.linkOf(id)->currentConnection();
    ASSERT_TRUE(connection);
    PacketCipher* cipherOf = &connection->cipher();
    PacketCipher& cipher = *cipherOf;
    // Each step ends with a channel announcement, so the test knows it was handled.
    int marker = 100;
    // Messages are handled in stream order, so once the announced channel is known the command
    // before it has been handled as well. Each step uses a new number, 101, 102 and so on, because
    // a channel seen earlier would end the wait at once. The result is false if the channel does
    // not turn up in time.
    auto step = [&](const std::string& command) {
        server.command(command);
        server.command("pb ChannelUpdate channel_id=" + std::to_string(++marker) + " parent=0 name=m");
        return pumpUntil([&] { return instance->known().count(uint32_t(marker)) != 0; });
    };
    const std::string key = "00112233445566778899aabbccddeeff";
    const std::string clientNonce = "0102030405060708090a0b0c0d0e0f10";
    const std::string serverNonce = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
    takeWarnings();
    ASSERT_TRUE(step("pb CipherSync key=" + key + " client_nonce=" + clientNonce + " server_nonce=" + serverNonce));
    // The server's client_nonce becomes the nonce this side encrypts with, and the key is taken
    // over as it stands.
    EXPECT_EQ(hex(cipher.getRawKey()), key);
    EXPECT_EQ(hex(cipher.getEncryptNonce()), clientNonce);
    // The key material is never written out.
    for (const QString& line : takeWarnings() + takeLogLines())
        EXPECT_FALSE(line.contains(QString::fromStdString(key))) << line.toStdString();
    const uint32_t resync = cipher.resync;
    // The nonce loses its first byte and gains a zero byte at the end: 32 hex digits, the full 16
    // bytes, but a different value. Sent alone, it counts as one resynchronisation.
    ASSERT_TRUE(step("pb CipherSync server_nonce=" + serverNonce.substr(2) + "00"));
    EXPECT_EQ(cipher.resync, resync + 1);
    // Now only 30 digits remain, which is 15 bytes. A nonce of the wrong length must be ignored,
    // so the counter stays where the step before left it.
    ASSERT_TRUE(step("pb CipherSync server_nonce=" + serverNonce.substr(2)));
    EXPECT_EQ(cipher.resync, resync + 1);
    // Nothing set: the server asks for the client nonce.
    server.command("pb CipherSync");
    // The answer still carries the nonce from the first message, since the messages with only a
    // server nonce left it alone.
    EXPECT_TRUE(server.waitFor("RECV CipherSync client_nonce=" + clientNonce));
    // The link's end waits for the last copy of its connection.
    connection.reset();
    facade.destroy();
}

TEST(VoiceFacade, TheStandaloneServerComesFromTheEnvironment)
{
    ASSERT_FALSE(certFolder().isEmpty());
    TempHome home;
    ScopedEnv certFile("SSL_CERT_FILE", cert("ca.pem").c_str());
    DnsResponder dns(R"({"a": {"voice.test": ["127.0.0.1"]}})");
    ASSERT_TRUE(dns.ready());
    api::InstanceTimes saved = api::instanceTimes();
    api::InstanceTimes quick = saved;
    // No SessionReady is sent in this test, so the start would otherwise sit out the full first
    // wait. It reports success even so.
    quick.firstSyncWaitMs = 200;
    api::setInstanceTimes(quick);
    // Among the refused values are a missing port, port 0, a port that is no number, a missing
    // host and 70000, which is above the 65535 a port can hold.
    for (const char* bad : {"voice.test", "voice.test:0", "voice.test:x", ":5", "voice.test:70000", ""}) {
        ScopedEnv named("VY7_VOICE_SERVER", bad);
        EXPECT_FALSE(api::startStandaloneServer("amy_1", "pw")) << bad;
    }
    // A refused value must not leave a half-started client behind, so no context may be published
    // at this point.
    EXPECT_EQ(VoiceClientContext::get(), nullptr);
    VoiceServer server;
    {
        ScopedEnv named("VY7_VOICE_SERVER", ("voice.test:" + std::to_string(server.port)).c_str());
        ASSERT_TRUE(api::startStandaloneServer("amy_1", "pw-twelve-ch"));
        ASSERT_TRUE(server.waitFor("RECV Authenticate username=amy_1 password=pw-twelve-ch"));
        // After the stop the server sees its connection closed and the context is withdrawn, so
        // another start would begin from nothing.
        api::stopStandaloneServer();
        EXPECT_TRUE(server.waitFor("CLOSED"));
        EXPECT_EQ(VoiceClientContext::get(), nullptr);
    }
    // Puts the shared times back for the tests that run after this one.
    api::setInstanceTimes(saved);
}

} // namespace
} // namespace zuzodu::test
