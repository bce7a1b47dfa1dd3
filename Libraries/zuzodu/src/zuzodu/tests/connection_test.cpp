// Control framing over a loopback TCP connection: split headers, several frames a read, the
// payload limit both ways, the close reports and the traffic-class marking.
#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QTemporaryDir>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "zuzodu/src/zuzodu/zuzodu_cipher.h"
#include "zuzodu/src/zuzodu/zuzodu_connection.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

// Drives a Connection over real loopback sockets and checks what its signals report and which
// bytes leave it. Most cases build a Loopback, whose constructor connects both ends; the test then
// writes raw bytes through the accepted socket and runs the event loop until the signal handlers
// have filled frames or closes. A frame is a six-byte header, two bytes of type and four of
// payload length, both big-endian, followed by the payload. One case swaps in a TLS server, and
// the last reads the traffic class back from the kernel.
constexpr int kWaitMs = 20000;

// A connection to a loopback server whose accepted socket the test writes through.
struct Loopback {
    QTcpServer server;
    // A child of server, as pending connections are, so it needs no delete and is valid only while
    // server lives.
    QTcpSocket* peer = nullptr;
    std::unique_ptr<Connection> connection;
    QSslSocket* socket = nullptr;
    std::vector<std::pair<unsigned, QByteArray>> frames;
    std::vector<QAbstractSocket::SocketError> closes;

    Loopback()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        socket = new QSslSocket;
        connection = std::make_unique<Connection>(nullptr, socket, true);
        // Both handlers are attached before connecting, so no early signal is missed. They capture
        // this, so a Loopback must stay where it was built.
        QObject::connect(connection.get(), &Connection::message,
                         [this](unsigned type, const QByteArray& payload) { frames.emplace_back(type, payload); });
        QObject::connect(connection.get(), &Connection::connectionClosed,
                         [this](QAbstractSocket::SocketError error, const QString&) { closes.push_back(error); });
        socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Both ends live in this one thread, so the wait has to run the event loop; the accepting
        // side and the connecting side are awaited separately because either may finish first.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kWaitMs));
        peer = server.nextPendingConnection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    }
    void send(const QByteArray& bytes)
    {
        peer->write(bytes);
        // Pushes the bytes to the kernel now, so two sends with a wait between them can reach the
        // connection as separate reads.
        peer->flush();
    }
    bool waitFrames(size_t n)
    {
        return QTest::qWaitFor([&] { return frames.size() >= n; }, kWaitMs);
    }
};

QByteArray header(uint16_t type, uint32_t length)
{
    // The length loop shifts by 24, 16, 8 and 0, high byte first: header(9, 3) gives 00 09 00 00
    // 00 03.
    QByteArray h(6, '\0');
    h[0] = char(type >> 8);
    h[1] = char(type);
    for (int i = 0; i < 4; ++i)
        h[2 + i] = char(length >> (24 - 8 * i));
    return h;
}

TEST(VoiceConnection, FramesAreCutFromTheStreamHoweverTheyArrive)
{
    Loopback link;
    // A header split over two reads.
    const QByteArray first = header(9, 3) + "abc";
    // Four bytes end in the middle of the length field: 00 09 00 00 goes first, then 00 03 and
    // "abc". The pause lets the connection read the incomplete header by itself, so it has to keep
    // it for the next read.
    link.send(first.left(4));
    QTest::qWait(50);
    link.send(first.mid(4));
    ASSERT_TRUE(link.waitFrames(1));
    EXPECT_EQ(link.frames[0].first, 9u);
    EXPECT_EQ(link.frames[0].second, QByteArray("abc"));

    // Several frames in one write, one of them empty, delivered in order.
    link.send(header(3, 2) + "xy" + header(15, 0) + header(0xABCD, 1) + "z");
    ASSERT_TRUE(link.waitFrames(4));
    EXPECT_EQ(link.frames[1], std::make_pair(3u, QByteArray("xy")));
    EXPECT_EQ(link.frames[2], std::make_pair(15u, QByteArray()));
    EXPECT_EQ(link.frames[3], std::make_pair(0xABCDu, QByteArray("z")));

    // The largest payload.
    QByteArray big(int(Connection::kMaxPayload), 'q');
    link.send(header(1, Connection::kMaxPayload) + big);
    ASSERT_TRUE(link.waitFrames(5));
    EXPECT_EQ(link.frames[4].second.size(), int(Connection::kMaxPayload));
    EXPECT_TRUE(link.closes.empty());
}

TEST(VoiceConnection, AnOversizedHeaderClosesAtOnce)
{
    // The second length is -1 when read as a signed 32-bit number, so a signed comparison with the
    // limit would let it pass.
    for (uint32_t length : {0x800000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        Loopback link;
        // Called before sending, so the check further down looks at warnings from this length.
        test::takeWarnings();
        link.send(header(7, 1) + "k" + header(7, length)); // no payload follows
        // The header has to be enough to close. A connection that waited for the announced payload
        // would run into the timeout here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.closes.empty(); }, kWaitMs));
        ASSERT_EQ(link.frames.size(), 1u); // the earlier frame stays delivered
        EXPECT_TRUE(test::takeWarnings().contains("Peer sent an oversized frame"));
        EXPECT_EQ(link.socket->state(), QAbstractSocket::UnconnectedState);
    }
}

TEST(VoiceConnection, MessagesAreFramedOnceAndOversizedOnesWriteNothing)
{
    Loopback link;
    ZuzoduProto::Version version;
    version.set_release("1.4.0");
    QByteArray cache;
    link.connection->sendMessage(version, unsigned(MessageType::Version), cache);
    // The payload is 7 bytes: 0x12 is the protobuf key for field 2 with a length prefix, 0x05 the
    // length, then five characters. The literal is split because "\x051" would be read as one
    // longer hex escape.
    EXPECT_EQ(cache, header(0, 7) + QByteArray("\x12\x05" "1.4.0", 7));
    version.set_release("changed"); // the cache is what goes out again
    link.connection->sendMessage(version, unsigned(MessageType::Version), cache);
    // Two frames of 6 + 7 = 13 bytes. Had the second call serialised "changed", its payload would
    // be 9 bytes and the comparison would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.peer->bytesAvailable() >= 26; }, kWaitMs));
    EXPECT_EQ(link.peer->readAll(), cache + cache);

    ZuzoduProto::VoiceTunnel huge;
    huge.set_packet(std::string(Connection::kMaxPayload, 'v')); // plus its key and length
    QByteArray none;
    Connection::frameMessage(huge, 1, none);
    EXPECT_TRUE(none.isEmpty());
    // The cache is still empty, so this call has to frame the message again and again gets nothing
    // to send.
    link.connection->sendMessage(huge, 1, none);
    link.connection->sendFrame(QByteArray());
    // Gives any wrongly written bytes time to arrive; without the pause, finding zero bytes would
    // prove little.
    QTest::qWait(100);
    EXPECT_EQ(link.peer->bytesAvailable(), 0);
    EXPECT_EQ(link.socket->bytesToWrite(), 0);
}

TEST(VoiceConnection, OnlyAnEncryptedSocketIsFlushedAtOnce)
{
    Loopback link;
    link.connection->sendFrame(header(1, 2) + "vv");
    link.connection->flushIfEncrypted(); // plain TCP: left to the event loop
    // Must be read before the event loop runs again, as the loop would drain the buffer. The 8
    // bytes are the six-byte header and "vv".
    EXPECT_EQ(link.socket->bytesToWrite(), 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.peer->bytesAvailable() >= 8; }, kWaitMs));
}

TEST(VoiceConnection, ClosesAreReported)
{
    // Never connected: reported synchronously.
    auto* idle = new QSslSocket;
    Connection never(nullptr, idle, false);
    QSignalSpy closed(&never, &Connection::connectionClosed);
    never.closeSocket();
    // No event loop runs between the call and this check, so a queued report would be counted as
    // zero.
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0][0].value<QAbstractSocket::SocketError>(), QAbstractSocket::UnknownSocketError);
    EXPECT_EQ(closed[0][1].toString(), QString());
    EXPECT_TRUE(never.certificateChain().isEmpty());
    EXPECT_FALSE(never.cipher().isKeyed());

    // The peer goes away: an error or a disconnection, each reported.
    Loopback link;
    EXPECT_TRUE(link.connection->certificateChain().isEmpty()); // no TLS, no certificate
    EXPECT_EQ(link.connection->peerPort(), link.server.serverPort());
    EXPECT_EQ(link.connection->peerAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(link.connection->localAddress(), QHostAddress(QHostAddress::LocalHost));
    link.peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.closes.empty(); }, kWaitMs));
}

// A TLS server on loopback with a self-signed certificate made for the test.
class TlsServer : public QTcpServer {
public:
    QSslCertificate certificate;
    QSslKey key;
    QSslSocket* accepted = nullptr;

    bool make(const QString& folder)
    {
        const QString keyPath = folder + "/key.pem", certPath = folder + "/cert.pem";
        const QString command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=voice.test -days 2 -keyout " +
                                keyPath + " -out " + certPath + " 2>/dev/null";
        if (std::system(command.toLocal8Bit().constData()) != 0)
            return false;
        QFile certFile(certPath), keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        certificate = QSslCertificate(&certFile, QSsl::Pem);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        // Listening comes last, after both files have parsed, so no client can be accepted without
        // a usable key pair.
        return !certificate.isNull() && !key.isNull() && listen(QHostAddress::LocalHost);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The socket is kept in accepted and not added to the pending connections, so
        // nextPendingConnection() would not return it. The server is its parent and deletes it.
        accepted = new QSslSocket(this);
        accepted->setSocketDescriptor(descriptor);
        accepted->setLocalCertificate(certificate);
        accepted->setPrivateKey(key);
        // The certificate and key are set first because the handshake started here presents them.
        accepted->startServerEncryption();
    }
};

TEST(VoiceConnection, TheCertificateChainEndsWithThePeerCertificateAgain)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS back end";
    QTemporaryDir folder;
    TlsServer server;
    ASSERT_TRUE(server.make(folder.path()));
    auto* socket = new QSslSocket;
    Connection connection(nullptr, socket, true);
    int reported = 0;
    // Self-signed: the owner accepts it from its TLS-error handler.
    QObject::connect(&connection, &Connection::handleSslErrors, [&](const QList<QSslError>& errors) {
        reported += errors.isEmpty() ? 0 : 1;
        // QSslSocket gives up the handshake unless its errors are ignored while they are being
        // reported, so the answer is given inside the handler.
        connection.proceedAnyway();
    });
    socket->connectToHostEncrypted("127.0.0.1", server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->isEncrypted(); }, kWaitMs));
    EXPECT_EQ(reported, 1);
    const QList<QSslCertificate> chain = connection.certificateChain();
    // The peer certificate is appended to the socket's own chain. For a self-signed server a chain
    // of one becomes two entries, both the same certificate, so first and last match.
    ASSERT_EQ(chain.size(), socket->peerCertificateChain().size() + 1);
    EXPECT_EQ(chain.last(), server.certificate);
    EXPECT_EQ(chain.first(), server.certificate);
    EXPECT_FALSE(connection.sessionCipher().isNull());

    // An encrypted socket is flushed at once.
    connection.sendFrame(header(1, 2) + "vv");
    connection.flushIfEncrypted();
    // Checked with no event loop pass in between, so the flush itself must have emptied the
    // buffer.
    EXPECT_EQ(socket->bytesToWrite(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.accepted && server.accepted->bytesAvailable() >= 8; }, kWaitMs));
}

int trafficClassOf(int descriptor)
{
    // If getsockopt fails the value stays -1, which no expected class equals. IP_TOS is the IPv4
    // option, which fits the IPv4 loopback address used here.
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(descriptor, IPPROTO_IP, IP_TOS, &value, &length);
    return value;
}

TEST(VoiceConnection, EachConnectionMarksWithItsOwnLinksHandle)
{
    Loopback a, b;
    auto handleA = std::make_shared<QosHandle>();
    auto handleB = std::make_shared<QosHandle>();
    a.connection->addQosFlow(); // no handle: nothing happens, nothing is said
    EXPECT_EQ(trafficClassOf(int(a.socket->socketDescriptor())), 0);
    a.connection->setQosHandle(handleA);
    b.connection->setQosHandle(handleB);
    a.connection->addQosFlow();
    a.connection->addQosFlow(); // already in a flow
    b.connection->addQosFlow();
    const int fdA = int(a.socket->socketDescriptor());
    const int fdB = int(b.socket->socketDescriptor());
    EXPECT_EQ(trafficClassOf(fdA), QosHandle::kControl);
    EXPECT_EQ(trafficClassOf(fdB), QosHandle::kControl);
    // One server's teardown leaves the other's marking alone.
    handleA.reset();
    a.connection.reset();
    EXPECT_EQ(trafficClassOf(fdB), QosHandle::kControl);
    // An unknown flow is refused with false, and an invalid descriptor yields flow 0, the value
    // for no flow.
    EXPECT_FALSE(handleB->removeFlow(99));
    EXPECT_EQ(handleB->addSocketToFlow(-1, QosHandle::kVoice), 0u);
}

} // namespace
} // namespace zuzodu
