#pragma once
// The framed TLS control connection of one voice server, and the owner of its datagram cipher.
//
//   frame: u16 type (big-endian) | u32 payload length (big-endian, at most 0x7FFFFF) | payload
//
// Everything but frameMessage runs on the connection's own thread.
#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslError>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace google::protobuf {
class Message;
}
class QSslSocket;

namespace zuzodu {

class PacketCipher;

// Marks a socket's traffic class (IP_TOS / IPV6_TCLASS), in place of a platform QoS flow. One
// per server link; each connection holds its own link's, so one server's teardown never
// switches off another's marking.
class QosHandle {
public:
    static constexpr int kVoice = 0xB8;   // DSCP EF: the voice datagrams
    static constexpr int kControl = 0x88; // DSCP AF41: the control connection

    // Marks the socket; a flow id above 0, or 0 when the system refused.
    uint32_t addSocketToFlow(int descriptor, int trafficClass);
    // Clears the mark of a flow this handle made; false for an unknown flow.
    bool removeFlow(uint32_t flowId);

private:
    struct Flow {
        uint32_t id;
        int descriptor;
    };
    std::mutex lock_;
    uint32_t nextId_ = 1;
    std::vector<Flow> flows_;
};

class Connection : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kMaxPayload = 0x7FFFFF;
    static constexpr int kHeader = 6;

    Connection(QObject* parent, QSslSocket* socket, bool noDelay);
    ~Connection() override;

    // One frame of the message: empty when its encoding exceeds the payload limit. Touches only
    // its arguments: any thread may call it.
    static void frameMessage(const google::protobuf::Message& message, unsigned type, QByteArray& out);
    // Frames into the cache once (a message sent several times is encoded once) and writes it.
    void sendMessage(const google::protobuf::Message& message, unsigned type, QByteArray& cache);
    void sendFrame(const QByteArray& frame);
    void flushIfEncrypted();
    // Aborts the socket; one that never connected reports its close at once, since it won't.
    void closeSocket();
    void addQosFlow();
    void setQosHandle(std::shared_ptr<QosHandle> handle);

    QList<QSslCertificate> certificateChain() const;
    QSslCipher sessionCipher() const;
    QHostAddress peerAddress() const;
    quint16 peerPort() const;
    QHostAddress localAddress() const;
    PacketCipher& cipher() { return *cipher_; }

    // Set by the owner the first time it handles this connection's close.
    bool closeHandled = false;

signals:
    void connectionClosed(QAbstractSocket::SocketError error, const QString& reason);
    void message(unsigned int type, const QByteArray& payload);
    void handleSslErrors(const QList<QSslError>& errors);

public slots:
    void socketRead();
    void socketError(QAbstractSocket::SocketError error);
    void socketDisconnected();
    void socketSslErrors(const QList<QSslError>& errors);
    void proceedAnyway();

private:
    QSslSocket* socket_;
    uint32_t messageType = 0;
    int32_t pendingLength = -1;
    uint32_t qosFlowId = 0;
    std::shared_ptr<QosHandle> qosHandle;
    std::unique_ptr<PacketCipher> cipher_;
};

} // namespace zuzodu
