/*
 * Carries protobuf messages over one TLS socket as frames of a six-byte header and a payload, and
 * marks the traffic class of sockets. Incoming bytes reach socketRead through readyRead, which
 * cuts them into frames and emits message for each; an outgoing message is framed into a cache
 * that sendFrame then writes. Socket errors and disconnects both end in connectionClosed. For
 * marking, setQosHandle has to come before addQosFlow, and the socket needs a descriptor by then;
 * the destructor gives the flow back.
 */
#include "zuzodu/src/zuzodu/zuzodu_connection.h"

#include <QSslSocket>
#include <QtGlobal>

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include <google/protobuf/message.h>

#include "zuzodu/src/zuzodu/zuzodu_cipher.h"

namespace zuzodu {
namespace {

// The option of the socket's family: IP_TOS, or the traffic class of IPv6.
bool markSocket(int descriptor, int trafficClass)
{
    // The storage fits an address of either family, so one getsockname call tells which option
    // applies. A negative descriptor, as a socket not yet opened has, gives false.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (descriptor < 0 || getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    if (address.ss_family == AF_INET)
        return setsockopt(descriptor, IPPROTO_IP, IP_TOS, &trafficClass, sizeof trafficClass) == 0;
    if (address.ss_family == AF_INET6)
        return setsockopt(descriptor, IPPROTO_IPV6, IPV6_TCLASS, &trafficClass, sizeof trafficClass) == 0;
    return false;
}

} // namespace

uint32_t QosHandle::addSocketToFlow(int descriptor, int trafficClass)
{
    // Marking comes first, so a refusal uses up no id and records no flow. Ids start at 1, which
    // leaves 0 free to mean refused.
    if (!markSocket(descriptor, trafficClass))
        return 0;
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t id = nextId_++;
    flows_.push_back({id, descriptor});
    return id;
}

bool QosHandle::removeFlow(uint32_t flowId)
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = std::find_if(flows_.begin(), flows_.end(), [&](const Flow& f) { return f.id == flowId; });
    if (it == flows_.end())
        return false;
    // The result is ignored: the flow is forgotten even when the mark can't be cleared, so true
    // only means that the id was known.
    markSocket(it->descriptor, 0);
    flows_.erase(it);
    return true;
}

Connection::Connection(QObject* parent, QSslSocket* socket, bool noDelay)
    : QObject(parent), socket_(socket), cipher_(std::make_unique<PacketCipherOcb2>())
{
    // Ownership passes to the connection: QObject's destructor deletes the socket as a child,
    // after the body of ~Connection has run.
    socket_->setParent(this);
    // A queued connection can only carry this enum once its type is registered; the static does it
    // once per process.
    static const int registered = qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    (void)registered;
    // Nagle's delay would hold back small control frames and tunnelled voice.
    if (noDelay)
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &Connection::socketError);
    connect(socket_, &QIODevice::readyRead, this, &Connection::socketRead);
    connect(socket_, &QAbstractSocket::disconnected, this, &Connection::socketDisconnected);
    connect(socket_, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            &Connection::socketSslErrors);
}

Connection::~Connection()
{
    if (qosFlowId && qosHandle && !qosHandle->removeFlow(qosFlowId))
        qWarning("Connection: Failed to remove flow from QoS");
}

void Connection::socketRead()
{
    // One readyRead may bring part of a frame or several frames, so the loop runs until the buffer
    // lacks the next piece. pendingLength keeps the place between calls: -1 waits for a header,
    // any other value for that many payload bytes.
    for (;;) {
        const qint64 available = socket_->bytesAvailable();
        if (pendingLength == -1) {
            if (available < kHeader)
                return;
            unsigned char header[kHeader];
            if (socket_->read(reinterpret_cast<char*>(header), kHeader) != kHeader)
                return;
            // For example, the header 00 03 00 00 01 02 gives type 3 and length 258, and the frame
            // is emitted once 258 more bytes are buffered.
            messageType = uint32_t(header[0]) << 8 | header[1];
            const uint32_t length = uint32_t(header[2]) << 24 | uint32_t(header[3]) << 16 | uint32_t(header[4]) << 8 |
                                    header[5];
            if (length > kMaxPayload) {
                qWarning("Peer sent an oversized frame");
                closeSocket();
                return;
            }
            // The limit checked above keeps the length within int32_t, so it can't turn negative
            // and be taken for the -1 state. A length of 0 is valid and emits an empty payload.
            pendingLength = int32_t(length);
            continue;
        }
        if (available < pendingLength)
            return;
        const QByteArray payload = socket_->read(pendingLength);
        // Reset before the signal, so a handler that closes the socket or re-enters socketRead
        // finds the reader at a frame boundary.
        pendingLength = -1;
        emit message(messageType, payload);
    }
}

void Connection::socketError(QAbstractSocket::SocketError error) { emit connectionClosed(error, socket_->errorString()); }

// A peer's close can raise both an error and a disconnect, so connectionClosed may arrive twice;
// closeHandled lets the owner act on the first alone.
void Connection::socketDisconnected() { emit connectionClosed(QAbstractSocket::UnknownSocketError, QString()); }

void Connection::socketSslErrors(const QList<QSslError>& errors) { emit handleSslErrors(errors); }

void Connection::proceedAnyway() { socket_->ignoreSslErrors(); }

void Connection::frameMessage(const google::protobuf::Message& message, unsigned type, QByteArray& out)
{
    const size_t size = message.ByteSizeLong();
    // An oversized message leaves the buffer as it was; from sendMessage that is an empty cache,
    // which sendFrame doesn't write.
    if (size > kMaxPayload)
        return;
    out.resize(int(size) + kHeader);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    bytes[0] = uint8_t(type >> 8);
    bytes[1] = uint8_t(type);
    bytes[2] = uint8_t(size >> 24);
    bytes[3] = uint8_t(size >> 16);
    bytes[4] = uint8_t(size >> 8);
    bytes[5] = uint8_t(size);
    message.SerializePartialToArray(bytes + kHeader, int(size));
}

void Connection::sendMessage(const google::protobuf::Message& message, unsigned type, QByteArray& cache)
{
    // A filled cache is sent without a look at the message or type, so the caller needs a separate
    // or emptied cache for different content.
    if (cache.isEmpty())
        frameMessage(message, type, cache);
    sendFrame(cache);
}

void Connection::sendFrame(const QByteArray& frame)
{
    if (!frame.isEmpty())
        socket_->write(frame);
}

void Connection::flushIfEncrypted()
{
    if (socket_->state() == QAbstractSocket::ConnectedState && socket_->isEncrypted())
        socket_->flush();
}

void Connection::closeSocket()
{
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        emit connectionClosed(QAbstractSocket::UnknownSocketError, QString());
        return;
    }
    // Drops unsent data instead of waiting for it; the close is then reported through
    // socketDisconnected.
    socket_->abort();
}

void Connection::setQosHandle(std::shared_ptr<QosHandle> handle) { qosHandle = std::move(handle); }

void Connection::addQosFlow()
{
    // One flow per connection: a repeated call does nothing, while a refused one leaves the id at
    // 0 and can be tried again.
    if (qosFlowId || !qosHandle)
        return;
    qosFlowId = qosHandle->addSocketToFlow(int(socket_->socketDescriptor()), QosHandle::kControl);
    if (!qosFlowId)
        qWarning("Connection: Failed to add flow to QOS");
}

QList<QSslCertificate> Connection::certificateChain() const
{
    const QSslCertificate peer = socket_->peerCertificate();
    if (peer.isNull())
        return {};
    QList<QSslCertificate> chain = socket_->peerCertificateChain();
    chain << peer;
    return chain;
}

QSslCipher Connection::sessionCipher() const { return socket_->sessionCipher(); }
QHostAddress Connection::peerAddress() const { return socket_->peerAddress(); }
quint16 Connection::peerPort() const { return socket_->peerPort(); }
QHostAddress Connection::localAddress() const { return socket_->localAddress(); }

} // namespace zuzodu
