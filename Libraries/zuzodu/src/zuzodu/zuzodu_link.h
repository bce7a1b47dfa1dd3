#pragma once
// One voice server connection on a thread of its own: name resolution, TLS attempts over the
// resolved endpoints, the session opening, message delivery and the teardown.
//
// The owner (its server instance) constructs it (it moves itself into its own thread, so its
// slots, timers and posted events run there), sets messageCallback and the connection info,
// and starts it. The
// thread never reconnects: every end of run, a failed look-up and a stop included, calls
// messageCallback exactly once with null, as its last act. requestDisconnect (any thread)
// ends a session, a look-up or the gap between two attempts. The owner joins the thread
// (wait) before it drops its last reference; the destructor only checks that it did.
//
// Threads: run, every slot and every messageCallback call on the link's thread. sendMessage,
// the request senders, requestDisconnect and the accessors from any thread. `connection` is
// copied and replaced under udpMutex.
#include <QByteArray>
#include <QEvent>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/count.hpp>
#include <boost/accumulators/statistics/mean.hpp>
#include <boost/accumulators/statistics/stats.hpp>
#include <boost/accumulators/statistics/sum.hpp>
#include <boost/accumulators/statistics/variance.hpp>

#include "zuzodu/src/zuzodu/zuzodu_lookup.h"
#include "zuzodu/src/zuzodu/zuzodu_timer.h"

namespace google::protobuf {
class Message;
}
class QSslSocket;
class QTimer;
class QUdpSocket;

namespace zuzodu {

class Connection;
class PacketCipher;
class VoicePacketStream;
class Database;
class QosHandle;
class ServerModel;

// Frames and stops to the link's thread (type 0 or 1, posted); received messages to the
// callback (their type number). An empty payload of type 0 is a stop.
class ServerLinkEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1101);
    ServerLinkEvent(const QByteArray& payload, unsigned type, bool flush = false)
        : QEvent(kType), type(type), payload(payload), flush(flush)
    {
    }
    ~ServerLinkEvent() override = default;

    unsigned type;
    QByteArray payload;
    bool flush;
};

// The link's traffic marking; never null here (no platform service can be missing).
std::shared_ptr<QosHandle> createQoS();

class ServerLink : public QThread {
    Q_OBJECT
public:
    using PingStats = boost::accumulators::accumulator_set<
        double, boost::accumulators::stats<boost::accumulators::tag::count, boost::accumulators::tag::sum,
                                           boost::accumulators::tag::mean, boost::accumulators::tag::variance>>;

    ServerLink();
    ~ServerLink() override;

    void setConnectionInfo(const QString& host, uint16_t port, const QString& user, const QString& pass);
    void getConnectionInfo(QString& host, uint16_t& port, QString& user, QString& pass) const;
    bool isStrong() const { return strong.load(); }
    bool isSynchronized() const { return synchronized.load(); }
    void setSynchronized(bool value) { synchronized.store(value); }

    // The own session the server gave this link; 0 before SessionReady.
    uint32_t session() const { return session_.load(std::memory_order_acquire); }
    void setSession(uint32_t session) { session_.store(session, std::memory_order_release); }
    // The server model this link's messages change (its instance's).
    std::shared_ptr<ServerModel> model() const;
    void setModel(std::shared_ptr<ServerModel> model);

    // The current attempt's connection, a copy (null between attempts).
    std::shared_ptr<Connection> currentConnection() const;

    // Virtual: a test link records what it would send.
    virtual void sendMessage(const google::protobuf::Message& message, unsigned type);
    void requestDisconnect();
    bool stopRequested() const { return stop_.load(); }

    void joinChannel(uint32_t session, uint32_t channel, const QStringList& tokens = QStringList());
    void startListening(uint32_t channel);
    void stopListening(uint32_t channel);
    void createChannel(uint32_t parent, const QString& name, const QString& description, int position,
                       bool temporary, uint32_t maxUsers);
    void requestBanList();
    void removeChannel(uint32_t channel);
    void setSelfMuteDeafState(bool mute, bool deaf);

    // Set before start; called on the link's thread (takes ownership of the event).
    std::function<void(ServerLinkEvent*)> messageCallback;
    bool tcpNoDelay = true;

    // Voice out: an encrypted datagram, or a tunnel frame over the control connection when UDP
    // does not work (or may not be used); `forceUdp` for the UDP ping. Any thread. Packets that
    // no receiver would accept (over 2048 bytes on the wire) are refused.
    virtual void sendVoicePacket(const char* data, int length, bool forceUdp = false);
    // Voice in (link thread): the speaker's session and sequence, then the frame to playback.
    // A packet cut before its sequence is dropped.
    void deliverVoice(uint8_t target, VoicePacketStream& stream, uint8_t type);
    // One received datagram, as udpReady reads it (link thread; the fuzz target's entry).
    void processDatagram(const uint8_t* data, int size, const QHostAddress& from, uint16_t fromPort);

    // The largest datagram read, and the largest voice packet a tunnel frame may carry.
    static constexpr int kMaxDatagram = 2048;
    static constexpr int kMaxTunnelledVoice = 2048;

    // Statistics of the current attempt (any thread).
    struct PingSummary {
        uint32_t udpPackets = 0, tcpPackets = 0;
        double udpMean = 0, udpVariance = 0, tcpMean = 0, tcpVariance = 0;
    };
    PingSummary pingSummary() const;
    int pingsInFlight() const { return tcpPingsInFlight.load(); }
    bool isUdpMode() const { return udpMode.load(); }

    // Fuzzing, tests and benchmarks without a session: an attempt's connection, peer endpoint
    // and (taken over) datagram socket.
    void attachConnection(std::shared_ptr<Connection> made, const QHostAddress& remote, uint16_t remotePort,
                          QUdpSocket* socket = nullptr);

    // The address and port of the current session's UDP socket (null when none).
    QHostAddress udpLocalAddress() const;
    // The endpoint of the current attempt.
    HostEndpoint currentEndpoint() const;

signals:
    void error(QAbstractSocket::SocketError error, const QString& reason);
    void disconnected(QAbstractSocket::SocketError error, const QString& reason);
    void connected();
    void pingRequested();

public slots:
    void message(unsigned int type, const QByteArray& payload);
    void serverConnectionConnected();
    void serverConnectionTimeoutOnConnect();
    void serverConnectionStateChanged(QAbstractSocket::SocketState state);
    void serverConnectionClosed(QAbstractSocket::SocketError error, const QString& reason);
    void setSslErrors(const QList<QSslError>& errors);
    void udpReady();
    void hostnameResolved();
    void sendPingInternal();
    void sendPing();

protected:
    void run() override;
    void customEvent(QEvent* event) override;

private:
    static constexpr int kTryNext = -2;
    static constexpr int kLookupFailed = -1;
    static constexpr int kStopped = -3;

    void connectLoop();
    void leave(int code);
    void tearDownAttempt();
    void endRun();

    Database* database = nullptr; // made and destroyed by run
    QString hostName;
    QString userName;
    QString password;
    uint16_t port = 0;
    uint16_t resolvedPort = 0;
    std::atomic<bool> udpMode{true};
    std::atomic<bool> strong{false};
    std::atomic<bool> synchronized{false};
    std::shared_ptr<QosHandle> qosHandle;
    uint32_t udpFlowId = 0;
    QHostAddress remoteAddress;
    QHostAddress localAddress;
    QUdpSocket* udpSocket = nullptr;
    mutable QMutex udpMutex;
    VoiceTimer timestamp{true};
    std::atomic<int> tcpPingsInFlight{0};
    QTimer* connectTimeoutTimer = nullptr;
    QTimer* pingTimer = nullptr;
    QList<QSslCertificate> peerCertificates;
    std::shared_ptr<Connection> connection;
    QByteArray serverDigest;
    QSslSocket* tlsSocket = nullptr;
    QList<HostEndpoint> targets;
    HostEndpoint currentTarget;
    void applyTransportRule(PacketCipher& cipher);
    void addSample(PingStats& stats, uint64_t echoed);

    PingStats tcpPingStats, udpPingStats, cleanPingStats; // under statsMutex_
    mutable QMutex statsMutex_;

    bool ciphersUsable_ = true;
    std::atomic<bool> stop_{false};
    bool inLoop_ = false; // exec() runs
    std::atomic<uint32_t> session_{0};
    std::shared_ptr<ServerModel> model_;
    mutable QMutex infoMutex_; // the connection info and the model, read by other threads
};

// Voice must always go through the control connection: "tcpOnly" is on or a proxy is set.
bool isTcpModeEnabled();

} // namespace zuzodu
