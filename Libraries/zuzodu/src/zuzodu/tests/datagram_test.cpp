// Voice in and out of a server link: the datagram and tunnel readers on a keyed connection
// without sockets (sizes, senders, decryption, whispers, cut packets, nonce requests), and the
// pings and the choice between UDP and tunnel against our voice relay (tests/peers), on a
// clock the tests move on.
#include <QSslSocket>
#include <QUdpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "voice_peer.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"
#include "zuzodu/src/zuzodu/zuzodu_connection.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_packet.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu::test {
namespace {

// The monotonic clock plus an offset the test moves on.
std::atomic<uint64_t> g_offsetUs{0};
// Microseconds: 2 s and 500000000 ns with an offset of 0 give 2500000. The offset is atomic
// because tests move it while a started link may be reading the clock.
uint64_t shiftedClock()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000 + g_offsetUs.load();
}
// Puts the shifted clock under VoiceTimer for the life of the object and takes it out again at the
// end. The offset is global, so just one may live at a time. Real time keeps running underneath,
// so tests can rely on at least the time they added, never on exactly that.
struct ShiftedClock {
    ShiftedClock()
    {
        g_offsetUs = 0;
        VoiceTimer::setClock(&shiftedClock);
    }
    ~ShiftedClock() { VoiceTimer::setClock(nullptr); }
    // Takes microseconds: 21000000 is 21 seconds.
    void advance(uint64_t us) { g_offsetUs += us; }
};

// Records what reaches the playback side.
class RecordingPlayback : public PlaybackEngine {
public:
    // The user is kept as a pointer besides the session number, because two models can each hold a
    // user with the same session, and the pointer tells them apart.
    struct Frame {
        std::shared_ptr<PeerUser> user;
        uint32_t session;
        std::string frame;
        uint32_t sequence;
        int type;
    };
    // Frames can arrive while the test thread is reading them, hence the lock.
    void addFrameToBuffer(const std::shared_ptr<PeerUser>& user, const QByteArray& frame, uint32_t sequence,
                          int type) override
    {
        std::lock_guard<std::mutex> hold(lock);
        frames.push_back({user, user->session, frame.toStdString(), sequence, type});
    }
    // Swapping empties the list, so each call returns what came since the one before. The mutex
    // isn't recursive: a caller already holding it must not call this.
    std::vector<Frame> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Frame> out;
        out.swap(frames);
        return out;
    }
    // Public because one test looks at the frames without removing them, and has to hold this lock
    // meanwhile.
    std::mutex lock;
    std::vector<Frame> frames;
};

// Keeps control messages off the network and notes their types in order, so a test can count what
// the link wanted to send.
class QuietLink : public ServerLink {
public:
    void sendMessage(const google::protobuf::Message&, unsigned type) override { sent.push_back(type); }
    std::vector<unsigned> sent;
};

const std::string kKey(16, '\x11');
const std::string kClientNonce(16, '\x22');
const std::string kServerNonce(16, '\x33');

// A link keyed as the server keyed it, its model holding users 5 (a friend) and 6, and the
// server's half of the cipher to make datagrams with.
class Datagrams : public ::testing::Test {
protected:
    // The two ciphers get the same key with the nonces swapped, so what one side encrypts the
    // other can decrypt. The socket is never connected; datagrams and messages are handed to the
    // link directly.
    Datagrams()
    {
        takeWarnings();
        connection = std::make_shared<Connection>(nullptr, new QSslSocket, false);
        connection->cipher().setKey(kKey, kClientNonce, kServerNonce);
        server.setKey(kKey, kServerNonce, kClientNonce);
        link.attachConnection(connection, server_, kPort);
        link.setModel(model);
        // The friend name is what makes user 5 a friend. User 6 gets none, and the whisper test
        // depends on the difference.
        PeerUser::add(*model, 5)->friendName.set(QStringLiteral("Amy"));
        PeerUser::add(*model, 6);
        context->audioOutput.set(playback);
    }
    // The context's pointer is cleared so that no playback of a finished test stays published.
    ~Datagrams() override { context->audioOutput.set(nullptr); }

    // Encryption adds four bytes, so 2044 bytes of plaintext make a datagram of 2048.
    std::vector<uint8_t> datagram(const std::string& plain)
    {
        std::vector<uint8_t> out(plain.size() + 4);
        server.encrypt(reinterpret_cast<const uint8_t*>(plain.data()), out.data(), unsigned(plain.size()));
        return out;
    }
    // The defaults are the address and port the link was attached to, so a test names a sender
    // only when it wants a wrong one.
    void receive(const std::vector<uint8_t>& d, const QHostAddress& from = QHostAddress(QStringLiteral("127.0.0.9")),
                 uint16_t port = kPort)
    {
        link.processDatagram(d.data(), int(d.size()), from, port);
    }
    // Builds a packet as the server passes it on: header byte, session, sequence, rest. The stream
    // starts after the header, so its size leaves that byte out. Small numbers take one byte each,
    // which makes three bytes before the rest; the tests use this to hit exact lengths.
    static std::string voice(uint8_t header, uint32_t session, uint32_t sequence, const std::string& rest)
    {
        uint8_t buffer[4096];
        buffer[0] = header;
        VoicePacketStream s(buffer + 1, sizeof buffer - 1);
        s.writeVarint(session);
        s.writeVarint(sequence);
        s.appendBytes(rest.data(), uint32_t(rest.size()));
        return std::string(reinterpret_cast<char*>(buffer), 1 + s.size());
    }

    static constexpr uint16_t kPort = 64738;
    TempHome home;
    PublishedContext context;
    QHostAddress server_{QStringLiteral("127.0.0.9")};
    std::shared_ptr<Connection> connection;
    PacketCipherOcb2 server;
    QuietLink link;
    std::shared_ptr<ServerModel> model = ServerModel::create();
    std::shared_ptr<RecordingPlayback> playback = std::make_shared<RecordingPlayback>();
};

TEST_F(Datagrams, SizesSendersAndHeadersDecideWhatIsDecrypted)
{
    // 3 bytes in front and 2041 of filling make 2044, and the cipher's 4 bring the datagram to
    // exactly 2048, the largest one accepted.
    const std::string big = voice(0x80, 5, 7, std::string(2048 - 4 - 3, 'x'));
    ASSERT_EQ(big.size() + 4, 2048u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        QHostAddress from;
        uint16_t port;
        uint32_t decrypted; // good datagrams counted by the cipher
        size_t played;
    };
    const QHostAddress other(QStringLiteral("127.0.0.10"));
    // All datagrams are encrypted up front. Three of them are refused before decryption, so the
    // next accepted one also shows that the cipher copes with a gap.
    std::vector<Case> cases;
    cases.push_back({"2048 bytes", datagram(big), server_, kPort, 1, 1});
    cases.push_back({"2049 bytes", datagram(big + "y"), server_, kPort, 0, 0});
    cases.push_back({"another port", datagram(voice(0x80, 5, 1, "ab")), server_, kPort + 1, 0, 0});
    cases.push_back({"another address", datagram(voice(0x80, 5, 1, "ab")), other, kPort, 0, 0});
    cases.push_back({"4 bytes", std::vector<uint8_t>(4, 0), server_, kPort, 0, 0});
    // From here on the datagrams decrypt but can't be played, so a count of 1 goes with no frame:
    // the first two are cut short, 0xA0 is type 5 (0xA0 >> 5), and session 9 isn't in the model.
    cases.push_back({"5 bytes: a header alone, no session", datagram(std::string(1, '\x80')), server_, kPort, 1, 0});
    cases.push_back({"cut after the session", datagram(std::string("\x80\x05", 2)), server_, kPort, 1, 0});
    cases.push_back({"type 5", datagram(voice(0xA0, 5, 1, "ab")), server_, kPort, 1, 0});
    cases.push_back({"unknown session", datagram(voice(0x80, 9, 1, "ab")), server_, kPort, 1, 0});
    for (const Case& c : cases) {
        // The counter runs on through all cases, so each one is judged by its increase.
        const uint32_t before = connection->cipher().good;
        receive(c.bytes, c.from, c.port);
        EXPECT_EQ(connection->cipher().good - before, c.decrypted) << c.what;
        EXPECT_EQ(playback->take().size(), c.played) << c.what;
    }
}

TEST_F(Datagrams, VoiceReachesPlaybackAsTargetAndTheRestAfterTheSequence)
{
    // 0x80 holds type 4 in its upper three bits (0x80 >> 5) and target 0 in the lower five.
    receive(datagram(voice(0x80, 5, 42, "opus")));
    const auto frames = playback->take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].session, 5u);
    EXPECT_EQ(frames[0].sequence, 42u);
    EXPECT_EQ(frames[0].type, 4);
    // The target byte takes the place of header, session and sequence. The length is given because
    // a literal starting with a null byte would otherwise make an empty string.
    EXPECT_EQ(frames[0].frame, std::string("\x00opus", 5));
}

TEST_F(Datagrams, AWhisperFromANonFriendPlaysOnlyWithoutWhisperFriends)
{
    struct Case {
        bool whisperFriends;
        uint32_t session;
        size_t played;
    };
    // With the setting on, user 6 is silenced and the friend, user 5, is heard; with it off, user
    // 6 is heard as well.
    const Case cases[] = {{true, 6, 0}, {true, 5, 1}, {false, 6, 1}};
    for (const Case& c : cases) {
        context->settings.whisperFriends = c.whisperFriends;
        // 0x82 is voice of type 4 with target 2, which marks it as a whisper.
        receive(datagram(voice(0x82, c.session, 1, "ab")));
        const auto frames = playback->take();
        ASSERT_EQ(frames.size(), c.played) << c.whisperFriends << " " << c.session;
        if (!frames.empty()) {
            EXPECT_EQ(uint8_t(frames[0].frame[0]), 2u) << "the whisper target reaches the flags";
        }
    }
}

TEST_F(Datagrams, TunnelledVoiceIsBoundLikeDatagramsAndNeverAPing)
{
    struct Case {
        const char* what;
        std::string payload;
        size_t played;
    };
    // Tunnelled packets aren't encrypted, so the limit of 2048 applies to the packet itself: 3
    // bytes in front and 2045 of filling. As a datagram the same limit leaves 2044.
    const std::string fits = voice(0x80, 5, 3, std::string(2048 - 3, 'x'));
    ASSERT_EQ(fits.size(), 2048u);
    // Header 0x20 is type 1, a ping, which is dropped in the tunnel, while type 2 (0x40) is still
    // played.
    const Case cases[] = {
        {"voice", voice(0x80, 5, 3, "ab"), 1},
        {"2048 bytes", fits, 1},
        {"2049 bytes", fits + "y", 0},
        {"ping type", voice(0x20, 5, 3, "ab"), 0},
        {"empty", std::string(), 0},
        {"cut", std::string("\x80\x05", 2), 0},
        {"old codec", voice(0x40, 6, 3, "ab"), 1},
    };
    for (const Case& c : cases) {
        link.message(unsigned(MessageType::VoiceTunnel), QByteArray::fromStdString(c.payload));
        EXPECT_EQ(playback->take().size(), c.played) << c.what;
    }
}

TEST_F(Datagrams, AnUdpPingEchoIsARoundTripSample)
{
    // A ping is the header 0x20 followed by a time stamp as a varint, with no session or sequence.
    uint8_t ping[16] = {0x20};
    VoicePacketStream s(ping + 1, 15);
    s.writeVarint(0);
    receive(datagram(std::string(reinterpret_cast<char*>(ping), 1 + s.size())));
    // The echo counts as a sample for the statistics and must not reach playback.
    EXPECT_EQ(link.pingSummary().udpPackets, 1u);
    EXPECT_TRUE(playback->take().empty());
}

TEST_F(Datagrams, UndecryptableDatagramsAskForANonceAtMostEveryFiveSeconds)
{
    ShiftedClock clock;
    // Both timers start again on the shifted clock, so neither has reached its five seconds when
    // the first bad datagram arrives.
    connection->cipher().lastGood.restart();
    connection->cipher().lastRequest.restart();
    std::vector<uint8_t> bad = datagram(voice(0x80, 5, 1, "ab"));
    // One flipped bit is enough to make decryption fail.
    bad[2] ^= 1;
    receive(bad);
    EXPECT_TRUE(link.sent.empty()) << "good datagrams within 5 s";
    // On the shifted clock a request goes out at 5.1 s, none at once after it or at 7.1 s, and the
    // second at 10.2 s, which is 5.1 s after the first.
    clock.advance(5100000);
    receive(bad);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], unsigned(MessageType::CipherSync));
    receive(bad);
    clock.advance(2000000);
    receive(bad);
    EXPECT_EQ(link.sent.size(), 1u) << "the next request waits 5 s";
    clock.advance(3100000);
    receive(bad);
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(Datagrams, RoundTripsRunFromTheEchoedStampToNow)
{
    ShiftedClock clock;
    // Taken before the link is made, so the real time measured from here can't be shorter than
    // what the link saw.
    const uint64_t startUs = shiftedClock();
    QuietLink timed; // its clock starts now
    timed.attachConnection(connection, server_, kPort);
    clock.advance(50000);
    uint8_t ping[16] = {0x20};
    VoicePacketStream s(ping + 1, 15);
    // A stamp of 10 ms, echoed when the link's clock is at 50 ms, gives a round trip of 40 ms.
    s.writeVarint(10000);
    std::vector<uint8_t> d = datagram(std::string(reinterpret_cast<char*>(ping), 1 + s.size()));
    timed.processDatagram(d.data(), int(d.size()), server_, kPort);
    ZuzoduProto::Ping reply;
    // The control ping carries 20 ms, so its round trip is 30 ms. The differing stamps show that
    // the two paths are kept apart.
    reply.set_timestamp(20000);
    const std::string bytes = reply.SerializeAsString();
    timed.message(unsigned(MessageType::Ping), QByteArray::fromStdString(bytes));
    const ServerLink::PingSummary sum = timed.pingSummary();
    ASSERT_EQ(sum.udpPackets, 1u);
    ASSERT_EQ(sum.tcpPackets, 1u);
    // 50 ms on the clock, and the real time the test took (long on a loaded machine), less the stamps.
    const double realMs = double(shiftedClock() - g_offsetUs.load() - startUs) / 1000.0;
    EXPECT_GE(sum.udpMean, 40.0);
    EXPECT_LT(sum.udpMean, 40.0 + realMs + 1.0);
    EXPECT_GE(sum.tcpMean, 30.0);
    EXPECT_LT(sum.tcpMean, 30.0 + realMs + 1.0);
    // A single sample has no spread.
    EXPECT_EQ(sum.udpVariance, 0.0);
}

TEST_F(Datagrams, SentVoiceIsOneEncryptedDatagramNoLargerThanAReceiverTakes)
{
    QUdpSocket sink;
    // Port 0 lets the system pick a free port, which the link is then told to send to.
    ASSERT_TRUE(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    auto* udp = new QUdpSocket;
    ASSERT_TRUE(udp->bind(QHostAddress(QHostAddress::LocalHost), 0));
    QuietLink sender;
    sender.attachConnection(connection, QHostAddress(QHostAddress::LocalHost), sink.localPort(), udp);
    // With the cipher's four bytes these become 9, 2048 and 2049; the last is over the limit and
    // must not be sent. It comes last, so nothing later can be mistaken for it.
    for (const int length : {5, 2044, 2045}) {
        const std::string packet = voice(0x80, 0, 1, std::string(size_t(length - 3), 'v'));
        ASSERT_EQ(int(packet.size()), length);
        sender.sendVoicePacket(packet.data(), length);
        const bool arrives = length + 4 <= 2048;
        if (!arrives) {
            // Silence can be shown only by waiting. The 300 ms are spent in full when the test
            // passes.
            EXPECT_FALSE(sink.waitForReadyRead(300)) << length;
            continue;
        }
        ASSERT_TRUE(pumpUntil([&] { return sink.hasPendingDatagrams(); }, 5000)) << length;
        std::vector<uint8_t> got(size_t(sink.pendingDatagramSize()));
        sink.readDatagram(reinterpret_cast<char*>(got.data()), qint64(got.size()));
        ASSERT_EQ(got.size(), size_t(length) + 4) << length;
        std::vector<uint8_t> plain(got.size() - 4);
        // The server's half decrypts with the client's nonce, so success shows that the link
        // encrypted with the right one.
        ASSERT_TRUE(server.decrypt(got.data(), plain.data(), unsigned(got.size()))) << length;
        EXPECT_EQ(std::string(plain.begin(), plain.end()), packet) << length;
    }
}

TEST_F(Datagrams, UdpFailsAfterTwentySecondsAndReturnsOnlyWhenBothGoodCountersPassThree)
{
    ShiftedClock clock;
    QuietLink timed;
    timed.attachConnection(connection, server_, kPort);
    PacketCipher& cipher = connection->cipher();
    // Delivers a control ping reply that says how many good datagrams the server has counted. The
    // link makes its choice between UDP and tunnel when such a reply comes.
    const auto reply = [&](uint32_t remoteGood) {
        ZuzoduProto::Ping ping;
        ping.set_timestamp(0);
        ping.set_good(remoteGood);
        timed.message(unsigned(MessageType::Ping), QByteArray::fromStdString(ping.SerializeAsString()));
    };
    reply(0);
    EXPECT_TRUE(timed.isUdpMode()) << "within the first 20 s";
    // Past the first 20 s, both counters still at zero mean that UDP doesn't work.
    clock.advance(21000000);
    reply(0);
    ASSERT_FALSE(timed.isUdpMode());
    struct Step {
        uint32_t good, remoteGood;
        bool udp;
    };
    // More than three is needed on both sides: 10 with 2, 3 with 10 and 3 with 3 stay in the
    // tunnel, and 4 with 4 goes back to UDP.
    const Step steps[] = {{10, 2, false}, {3, 10, false}, {3, 3, false}, {4, 4, true}};
    for (const Step& s : steps) {
        // The link's own counter is set by hand in place of receiving that many datagrams.
        cipher.good = s.good;
        reply(s.remoteGood);
        EXPECT_EQ(timed.isUdpMode(), s.udp) << s.good << " " << s.remoteGood;
    }
    // The counter from the last reply is kept in the cipher.
    EXPECT_EQ(cipher.remoteGood, 4u);
}

// ---- against the relay ----

// A link that keys its cipher from the relay's CipherSync, as the instance does.
class RelayLink : public RecordedLink {
public:
    RelayLink(uint16_t port) : RecordedLink(QStringLiteral("voice.test"), port, QStringLiteral("amy"), QString(), false)
    {
        // The handler is set before start(), so the first key message can't slip past it. It reads
        // the message from the newest recorded event.
        onMessage = [this](unsigned type) {
            if (type != unsigned(MessageType::CipherSync))
                return;
            ZuzoduProto::CipherSync m;
            m.ParseFromArray(events.back().second.constData(), events.back().second.size());
            // The connection may be gone by the time the message is handled. keyed takes setKey's
            // result, so a refused key leaves a waiting test to time out.
            if (auto c = link->currentConnection())
                keyed = c->cipher().setKey(m.key(), m.client_nonce(), m.server_nonce());
        };
        link->start();
    }
    std::atomic<bool> keyed{false};
};

class Relay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.ready());
        // A ping every 150 ms gives the tests several round trips in well under a second.
        env.context->settings.pingIntervalMsec = 150;
        takeWarnings();
    }
    LinkEnvironment env;
    // Declared after the environment, so the clock is put in last and taken out before the
    // environment ends.
    ShiftedClock clock;
};

// Looks for a word starting with the name and '=', so for "good" the word "good=3" gives "3". A
// missing name and an empty value both give an empty string.
std::string field(const std::string& line, const std::string& name)
{
    for (const std::string& w : words(line))
        if (w.compare(0, name.size() + 1, name + "=") == 0)
            return w.substr(name.size() + 1);
    return std::string();
}

TEST_F(Relay, PingsGoOnBothPathsAndTheirRepliesBecomeStatistics)
{
    VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
    ASSERT_NE(relay.port, 0);
    RelayLink a(relay.port);
    ASSERT_TRUE(a.waitConnected());
    // UDP pings are encrypted, so they can't go out before the key has arrived.
    ASSERT_TRUE(pumpUntil([&] { return a.keyed.load(); }));
    std::string first, udp;
    ASSERT_TRUE(relay.waitFor("PING ", &first));
    // The connection cipher's four counters, zero on a fresh link, always sent.
    for (const char* counter : {"good", "late", "lost", "resync"})
        EXPECT_EQ(field(first, counter), "0") << counter;
    // Before the first reply the packet counts are sent as zero and the averages are left out or
    // empty.
    EXPECT_EQ(field(first, "udp_packets"), "0");
    EXPECT_EQ(field(first, "tcp_packets"), "0");
    EXPECT_EQ(field(first, "udp_ping_avg"), "");
    EXPECT_EQ(field(first, "tcp_ping_avg"), "");
    ASSERT_TRUE(relay.waitFor("UDPPING ", &udp));
    // The last word of the line is the decrypted ping as hex.
    const std::string plain = unhex(words(udp).back());
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(uint8_t(plain[0]), 0x20);
    VoicePacketStream s(reinterpret_cast<const uint8_t*>(plain.data()) + 1, uint32_t(plain.size() - 1));
    const uint64_t stamp = s.readVarint();
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(s.remaining(), 0u) << "the varint is the whole rest";
    // The stamp is in microseconds and has to be below a minute, so it counts from the link's own
    // start.
    EXPECT_LT(stamp, 60000000u);
    ASSERT_TRUE(pumpUntil([&] {
        const auto sum = a.link->pingSummary();
        return sum.udpPackets >= 2 && sum.tcpPackets >= 2;
    }));
    std::string later;
    // The line is fetched again until both averages are in it. A short timeout per try keeps the
    // loop turning, and later holds the last line received.
    ASSERT_TRUE(pumpUntil([&] {
        relay.waitFor("PING ", &later, 100);
        return !field(later, "udp_ping_avg").empty() && !field(later, "tcp_ping_avg").empty();
    }));
    // Floats come as the hex of their four little-endian bytes.
    const std::string average = unhex(field(later, "tcp_ping_avg"));
    ASSERT_EQ(average.size(), 4u);
    float tcpAverage = -1;
    // Copying the bytes straight into a float relies on a little-endian machine.
    std::memcpy(&tcpAverage, average.data(), 4);
    EXPECT_GE(tcpAverage, 0.0f);
    EXPECT_GE(std::stoi(field(later, "good")), 1) << "the echoes the link decrypted";
    EXPECT_LT(tcpAverage, 10000.0f) << "milliseconds";
    EXPECT_LE(a.link->pingsInFlight(), 1) << "every ping but the newest was answered";
}

TEST_F(Relay, TheWatchdogClosesAfterFourUnansweredPingsUnlessDisabled)
{
    VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
    ASSERT_NE(relay.port, 0);
    {
        // Zero turns the watchdog off. Eight unanswered pings are twice the limit used further
        // down, and the link still has to be up.
        env.context->settings.maxInFlightTcpPings = 0;
        RelayLink a(relay.port);
        ASSERT_TRUE(a.waitConnected());
        relay.command("silent on");
        ASSERT_TRUE(pumpUntil([&] { return a.link->pingsInFlight() >= 8; }));
        EXPECT_EQ(a.endCount(), 0);
        EXPECT_FALSE(a.saw("disconnected"));
    }
    // The relay answers again before the second link starts, so that link first gets a normal
    // reply.
    relay.command("silent off");
    // Four pings at 150 ms each mean that the link ends after roughly 600 ms of silence.
    env.context->settings.maxInFlightTcpPings = 4;
    RelayLink b(relay.port);
    ASSERT_TRUE(b.waitConnected());
    // One answered ping first, so that the silence is what ends the link and not a failed start.
    ASSERT_TRUE(pumpUntil([&] { return b.link->pingSummary().tcpPackets >= 1; }));
    relay.command("silent on");
    // A reply that does not parse is no reply.
    relay.command("frame 3 ff");
    ASSERT_TRUE(b.waitEnd());
    EXPECT_EQ(b.endCount(), 1);
    EXPECT_TRUE(b.saw("disconnected -1 Voice server no longer answers control pings"));
}

TEST_F(Relay, BlockedUdpMovesVoiceToTheTunnelAndIsRememberedUntilItWorksAgain)
{
    VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
    ASSERT_NE(relay.port, 0);
    // What a client sends has no session: header 0x80, sequence 0, size 2 and two bytes of
    // payload. The explicit length keeps the null byte from ending the string.
    const std::string packet("\x80\x00\x02\x01\x02", 5);
    relay.command("udp off");
    {
        RelayLink a(relay.port);
        ASSERT_TRUE(a.waitConnected());
        // Replies keep coming on the control connection, so the link stays up while its datagrams
        // vanish.
        ASSERT_TRUE(pumpUntil([&] { return a.keyed.load() && a.link->pingSummary().tcpPackets >= 2; }));
        EXPECT_TRUE(a.link->isUdpMode()) << "the first 20 s keep datagrams";
        // Still within the first 20 s, so this packet goes out as a datagram and is lost.
        a.link->sendVoicePacket(packet.data(), int(packet.size()));
        // Moves past the 20 s, so that the next ping reply makes the link switch.
        clock.advance(21000000);
        ASSERT_TRUE(pumpUntil([&] { return !a.link->isUdpMode(); }));
        a.link->sendVoicePacket(packet.data(), int(packet.size()));
        std::string line;
        ASSERT_TRUE(relay.waitFor("VOICE ", &line));
        EXPECT_EQ(field(line, "via"), "tcp");
        // Two packets were sent and one arrived, which shows that nothing is sent a second time
        // after the switch.
        EXPECT_EQ(relay.count("VOICE "), 1) << "the datagram before the switch was lost";
    }
    relay.command("udp on");
    {
        RelayLink b(relay.port);
        ASSERT_TRUE(b.waitConnected());
        // The first link left a record of the failure, so a new link to the same server starts in
        // the tunnel without waiting 20 s.
        EXPECT_FALSE(b.link->isUdpMode()) << "the server is on the UDP failure list";
        // Pings still go by datagram in this state, and their echoes are what raise the counters
        // and bring UDP back.
        ASSERT_TRUE(pumpUntil([&] { return b.link->isUdpMode(); }));
        const auto conn = b.link->currentConnection();
        ASSERT_TRUE(conn);
        EXPECT_GE(conn->cipher().good, 4u) << "both good counters reached 4 first";
        b.link->sendVoicePacket(packet.data(), int(packet.size()));
        std::string line;
        ASSERT_TRUE(relay.waitFor("VOICE ", &line));
        EXPECT_EQ(field(line, "via"), "udp");
    }
    // A third link starts with datagrams again, because the recovery removed the record.
    RelayLink c(relay.port);
    ASSERT_TRUE(c.waitConnected());
    EXPECT_TRUE(c.link->isUdpMode()) << "the row went";
}

TEST_F(Relay, TcpOnlyAlwaysTunnelsVoiceButPingsStillGoByDatagram)
{
    VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
    ASSERT_NE(relay.port, 0);
    env.context->settings.tcpOnly = true;
    const std::string packet("\x80\x00\x02\x01\x02", 5);
    relay.command("udp off");
    {
        RelayLink a(relay.port);
        ASSERT_TRUE(a.waitConnected());
        ASSERT_TRUE(pumpUntil([&] { return a.keyed.load() && a.link->pingSummary().tcpPackets >= 1; }));
        // The link leaves UDP mode here just as it would without the setting, which prepares the
        // check on the failure list below.
        clock.advance(21000000);
        ASSERT_TRUE(pumpUntil([&] { return !a.link->isUdpMode(); }));
        a.link->sendVoicePacket(packet.data(), int(packet.size()));
        std::string line;
        ASSERT_TRUE(relay.waitFor("VOICE ", &line));
        EXPECT_EQ(field(line, "via"), "tcp");
    }
    relay.command("udp on");
    RelayLink b(relay.port);
    ASSERT_TRUE(b.waitConnected());
    // The previous link saw UDP fail, but with tcpOnly set the failure isn't recorded.
    EXPECT_TRUE(b.link->isUdpMode()) << "the failure list was left alone";
    ASSERT_TRUE(pumpUntil([&] { return b.keyed.load(); }));
    // The second link's UDP ping has reached the relay, so the path works and the tunnel below is
    // the setting's choice.
    ASSERT_TRUE(relay.waitFor("UDPPING from=2"));
    b.link->sendVoicePacket(packet.data(), int(packet.size()));
    std::string line;
    ASSERT_TRUE(relay.waitFor("VOICE ", &line));
    EXPECT_EQ(field(line, "via"), "tcp");
}

TEST_F(Relay, ADatagramFromAnotherPortIsDropped)
{
    VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
    ASSERT_NE(relay.port, 0);
    // The relay goes silent below: with its pings unanswered, four in flight (600 ms at this
    // interval) would end the link before a loaded machine gets the datagrams to it.
    env.context->settings.maxInFlightTcpPings = 0;
    RelayLink a(relay.port);
    ASSERT_TRUE(a.waitConnected());
    // An answered UDP ping shows that the relay knows the address to send its datagrams to.
    ASSERT_TRUE(pumpUntil([&] { return a.link->pingSummary().udpPackets >= 1; }));
    const auto conn = a.link->currentConnection();
    ASSERT_TRUE(conn);
    relay.command("silent on");
    // Lets echoes already on their way arrive, so that the count read next stays still and exactly
    // one more can be expected.
    QThread::msleep(400);
    const uint32_t before = conn->cipher().good;
    // The datagram from the other port is sent first, so by the time the relay's own has been
    // counted it has had its chance.
    relay.command("foreign");
    ASSERT_TRUE(relay.waitFor("DONE foreign"));
    relay.command("datagram 8000");
    ASSERT_TRUE(relay.waitFor("DONE datagram"));
    ASSERT_TRUE(pumpUntil([&] { return conn->cipher().good > before; }));
    // A little longer, so that a datagram counted late would still show as a second one.
    QThread::msleep(200);
    EXPECT_EQ(conn->cipher().good, before + 1) << "only the relay's own port's datagram was decrypted";
}

TEST_F(Relay, AnOversizedDatagramIsSkippedAndTheNextOneRead)
{
    VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
    ASSERT_NE(relay.port, 0);
    // The relay goes silent below: with its pings unanswered, four in flight (600 ms at this
    // interval) would end the link before a loaded machine gets the datagrams to it.
    env.context->settings.maxInFlightTcpPings = 0;
    RelayLink a(relay.port);
    ASSERT_TRUE(a.waitConnected());
    ASSERT_TRUE(pumpUntil([&] { return a.link->pingSummary().udpPackets >= 1; }));
    const auto conn = a.link->currentConnection();
    ASSERT_TRUE(conn);
    relay.command("silent on");
    QThread::msleep(400);
    const uint32_t before = conn->cipher().good;
    // 2045 bytes of plaintext: a 2049-byte datagram; then one of 2048 bytes.
    relay.command("datagram 80" + std::string(2044 * 2, '0'));
    // Two hex digits make a byte: the header and 2043 zero bytes are 2044, which the cipher brings
    // to 2048. That this one arrives shows that the larger one before it doesn't block the socket.
    relay.command("datagram 80" + std::string(2043 * 2, '0'));
    ASSERT_TRUE(pumpUntil([&] { return conn->cipher().good > before; }));
    QThread::msleep(200);
    EXPECT_EQ(conn->cipher().good, before + 1) << "only the datagram of 2048 bytes was decrypted";
}

// Two links on the relay: what one sends reaches the other's playback as its session's voice,
// by datagram or through the tunnel, and a server-loop packet comes back to its sender.
class Pair {
public:
    explicit Pair(uint16_t port, PublishedContext& context) : a(port), b(port)
    {
        // Each link gets its own model with sessions 1 to 4, filled by hand, so that voice from
        // either session finds its user.
        for (RelayLink* l : {&a, &b}) {
            auto model = ServerModel::create();
            for (uint32_t s = 1; s <= 4; ++s)
                PeerUser::add(*model, s);
            l->link->setModel(model);
        }
        // Both links play into the same engine, so a frame's user pointer is what tells which of
        // them heard it.
        context->audioOutput.set(playback);
    }
    bool ready() { return a.waitConnected() && b.waitConnected() && pumpUntil([&] { return a.keyed && b.keyed; }); }
    std::shared_ptr<RecordingPlayback> playback = std::make_shared<RecordingPlayback>();
    // Declared after the playback, so the links are destroyed first. Tests read the sender's
    // session from the relay's line and don't assume that a is the first.
    RelayLink a, b;
};

TEST_F(Relay, VoiceReachesTheOtherClientByDatagramOrTunnelAndServerLoopReturnsIt)
{
    struct Case {
        const char* what;
        bool tcpOnly;
        uint8_t header;
        const char* via;
        bool toSender;
    };
    // 0x9F is type 4 with target 31, the server loop, which the relay sends back to its sender.
    // The other two rows have target 0.
    const Case cases[] = {
        {"datagrams", false, 0x80, "udp", false},
        {"tunnel", true, 0x80, "tcp", false},
        {"server loop", false, 0x9F, "udp", true},
    };
    for (const Case& c : cases) {
        VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
        ASSERT_NE(relay.port, 0);
        env.context->settings.tcpOnly = c.tcpOnly;
        if (c.tcpOnly)
            relay.command("udp off");
        Pair pair(relay.port, env.context);
        ASSERT_TRUE(pair.ready()) << c.what;
        if (!c.tcpOnly) {
            // The relay can send to a client by datagram only once it has seen one from it, so
            // both must have pinged.
            ASSERT_TRUE(pumpUntil([&] { return relay.count("UDPPING from=1") > 0 && relay.count("UDPPING from=2") > 0; }))
                << c.what;
        }
        // Header, sequence 6, size 4, then the four bytes "opus".
        const std::string packet = std::string(1, char(c.header)) + std::string("\x06\x04opus", 6);
        // The first packets may pass before both addresses are known: send until one arrives.
        ASSERT_TRUE(pumpUntil([&] {
            pair.a.link->sendVoicePacket(packet.data(), int(packet.size()));
            QThread::msleep(50);
            // Looks at the list under its lock instead of calling take(), which would remove the
            // frame that is examined below.
            std::lock_guard<std::mutex> hold(pair.playback->lock);
            return !pair.playback->frames.empty();
        })) << c.what;
        const auto frames = pair.playback->take();
        std::string line;
        ASSERT_TRUE(relay.waitFor("VOICE ", &line)) << c.what;
        EXPECT_EQ(field(line, "via"), c.via) << c.what;
        // Heard as the sender's session, in the model of the link it was meant for.
        const uint32_t sender = uint32_t(std::stoul(field(line, "from")));
        EXPECT_EQ(frames[0].session, sender) << c.what;
        const auto& hearer = c.toSender ? pair.a : pair.b;
        // Comparing pointers shows that the frame belongs to the model of the link that should
        // hear it, not just to a user with the same number.
        EXPECT_EQ(PeerUser::getBySession(*hearer.link->model(), sender), frames[0].user) << c.what;
        EXPECT_EQ(frames[0].sequence, 6u) << c.what;
        // Relayed voice keeps the target bits, so the first byte is 0, or 31 for the server loop.
        // The size and the payload follow unchanged.
        EXPECT_EQ(frames[0].frame, std::string(1, char(c.header & 0x1F)) + std::string("\x04opus", 5)) << c.what;
        // The next turn makes a new Pair with its own playback, so this one is withdrawn first.
        env.context->audioOutput.set(nullptr);
    }
    env.context->settings.tcpOnly = false;
}

// A playback engine whose periods the test mixes itself.
class MixedByHand : public PlaybackEngine {
public:
    // Frequency and channel count are set before the mixer is initialised, and there is one
    // speaker mask for each of the two channels.
    MixedByHand()
    {
        mixerFrequency = 48000;
        channelCount = 2;
        const uint32_t masks[2] = {0x1, 0x2};
        initializeMixer(masks, false);
    }
    // 960 frames at 48000 Hz are 20 ms, the length of one packet. The mix itself is thrown away;
    // what counts is that mixing moves the talk states on.
    void period()
    {
        std::vector<float> out(960 * 2);
        mix(out.data(), 960);
    }
};

TEST_F(Relay, ATransmissionsTalkStateFollowsOnTheOtherClient)
{
    VoiceServer relay("server-chain.pem", "server.key", {"--relay"});
    ASSERT_NE(relay.port, 0);
    // Declared before the links, so it outlives them; the pointer in the context is cleared at the
    // end of the test.
    OpusCodec codec;
    env.context->opusCodec = &codec;
    Pair pair(relay.port, env.context);
    ASSERT_TRUE(pair.ready());
    ASSERT_TRUE(pumpUntil([&] { return relay.count("UDPPING from=1") > 0 && relay.count("UDPPING from=2") > 0; }));
    auto hearing = std::make_shared<MixedByHand>();
    // Takes the place of the recorder that Pair published, so voice is now really decoded and
    // mixed.
    env.context->audioOutput.set(hearing);
    // B's users sit in its root channel, where talkers are listed.
    {
        const std::shared_ptr<ServerModel> model = pair.b.link->model();
        Channel* root = Channel::add(*model, 0, "Root");
        for (uint32_t s = 1; s <= 4; ++s)
            root->addPeerUser(PeerUser::getBySession(*model, s).get());
    }

    // A speaks a tone in 20 ms packets as its capture engine packs them: header, sequence, size
    // word (the terminator's bit on the last), Opus.
    OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
    uint64_t sequence = 0, t = 0;
    // t runs on from one call to the next, so the tone has no break between packets. At 500 Hz and
    // 48000 samples a second a period is 96 samples, ten to a packet.
    auto speak = [&](bool last) {
        float pcm[960];
        for (float& v : pcm)
            v = float(0.4 * std::sin(2 * M_PI * 500 * double(t++) / 48000));
        unsigned char opus[512];
        const int n = opus_encode_float(encoder, pcm, 960, opus, sizeof opus);
        uint8_t packet[600];
        VoicePacketStream out(packet, sizeof packet);
        out.writeByte(0x80);
        out.writeVarint(sequence);
        // The terminator is the bit 0x2000. The size is at most 512, so the two can't overlap: 60
        // bytes give 0x3C, or 0x203C on the last packet.
        out.writeVarint(uint64_t(n) | (last ? 0x2000u : 0u));
        out.appendBytes(opus, uint32_t(n));
        // The sequence counts in steps of 10 ms, so a packet of 20 ms moves it by two.
        sequence += 2;
        pair.a.link->sendVoicePacket(reinterpret_cast<const char*>(packet), int(out.size()));
    };
    std::shared_ptr<PeerUser> a;
    // Until the sender is known, the state reads as not talking, so the loop below keeps going.
    auto talkState = [&] { return a ? a->talkState.load() : Settings::NotTalking; };
    // Until B hears A talking (the first packets may pass before the relay knows both addresses).
    ASSERT_TRUE(pumpUntil([&] {
        // Each turn sends one packet and mixes one period, so B's playback is fed at the rate it
        // plays.
        speak(false);
        QThread::msleep(20);
        hearing->period();
        std::string line;
        if (!a && relay.waitFor("VOICE ", &line, 0))
            a = PeerUser::getBySession(*pair.b.link->model(), uint32_t(std::stoul(field(line, "from"))));
        return talkState() == Settings::Talking;
    }, 30000)) << "B never saw A talk";
    ASSERT_NE(a, nullptr);
    const auto talking = PeerUser::getTalkingUsers(*pair.b.link->model());
    EXPECT_NE(std::find(talking.begin(), talking.end(), a), talking.end()) << "A is among B's talkers";
    // A's model isn't touched by its own sending, and B sends nothing.
    EXPECT_EQ(PeerUser::getTalkingUsers(*pair.a.link->model()).size(), 0u) << "nobody talks on A's side";
    for (int i = 0; i < 10; i++) {
        speak(false);
        QThread::msleep(20);
        hearing->period();
        // Checked after every period, so a short dropout between packets would show as well.
        EXPECT_EQ(talkState(), Settings::Talking) << "packet " << i;
    }
    // The end of the transmission: B's side turns passive once the terminator is played.
    speak(true);
    // The terminator is sent once. Further periods are mixed until the buffered voice has been
    // played, since the state changes with playback and not on arrival.
    EXPECT_TRUE(pumpUntil([&] {
        QThread::msleep(20);
        hearing->period();
        return talkState() == Settings::NotTalking;
    })) << "A still talks on B's side";
    EXPECT_TRUE(PeerUser::getTalkingUsers(*pair.b.link->model()).empty());
    opus_encoder_destroy(encoder);
    // The playback is withdrawn before the codec, and both before the local objects they point to
    // go away.
    env.context->audioOutput.set(nullptr);
    env.context->opusCodec = nullptr;
}

} // namespace
} // namespace zuzodu::test
