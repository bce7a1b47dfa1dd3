/*
 * Runs one voice server session from name look-up to teardown. run() starts the look-up,
 * hostnameResolved() fills `targets`, and connectLoop() takes one endpoint at a time and runs an
 * event loop for it. The slots end that loop through leave(), and the exit code decides whether
 * the next endpoint is tried. Other threads hand finished frames to the loop as posted events,
 * which customEvent() writes to the connection. Voice goes by datagram or inside the control
 * connection, according to `udpMode`, which the ping replies adjust. `udpMutex` guards the
 * connection and datagram socket that voice senders share with the link's thread.
 */
#include "zuzodu/src/zuzodu/zuzodu_link.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>

#include <log4cxx/logger.h>

#include "zuzodu/src/zuzodu/zuzodu_cipher.h"
#include "zuzodu/src/zuzodu/zuzodu_connection.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_database.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_packet.h"
#include "zuzodu/src/zuzodu/zuzodu_platform.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_ssl.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

namespace {
const log4cxx::LoggerPtr& linkLog()
{
    // The heap-held pointer is not deleted, so threads that still log while static objects are
    // being destroyed find a live logger. The function-local static also makes the first call
    // thread-safe.
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.ServerLink"));
    return *logger;
}

// The context's settings; the built-in defaults when no voice client runs (a link made alone).
const Settings& settingsNow()
{
    if (VoiceClientContext* context = VoiceClientContext::get())
        return context->settings;
    // Static because a reference is returned: it must outlive the call.
    static const Settings defaults;
    return defaults;
}

constexpr const char* kRelease = "1.4.0";
} // namespace

std::shared_ptr<QosHandle> createQoS()
{
    qWarning("ServerLink: QOS2 loaded");
    return std::make_shared<QosHandle>();
}

ServerLink::ServerLink() : QThread(nullptr)
{
    // run() looks at this result first and ends before any look-up when it is false.
    ciphersUsable_ = ZuzoduSSL::configureForLink(settingsNow().sslCiphers.get());
    qosHandle = createQoS();
    // Queued, so an emit from another thread only posts, and the ping is built on the link's
    // thread, where the TLS socket and the timers live.
    connect(this, &ServerLink::pingRequested, this, &ServerLink::sendPingInternal, Qt::QueuedConnection);
    // Its slots, timers and posted events run on its own thread.
    moveToThread(this);
}

ServerLink::~ServerLink()
{
    // The owner joins the thread before it lets go; a link dropped while it runs is a bug
    // there, and joining here is the only safe way on.
    Q_ASSERT(!isRunning());
    // In builds without assertions this branch does the work. A thread cannot wait for itself,
    // hence the second condition.
    if (isRunning() && QThread::currentThread() != this) {
        qCritical("ServerLink: destroyed while its thread runs; stopping it");
        requestDisconnect();
        wait();
    }
    {
        // After a normal run tearDownAttempt() has already cleared this pointer, and deleting null
        // does nothing.
        QMutexLocker hold(&udpMutex);
        delete udpSocket; // one attached without a session
        udpSocket = nullptr;
    }
    connection.reset();
    qosHandle.reset();
}

void ServerLink::setConnectionInfo(const QString& host, uint16_t requestedPort, const QString& user,
                                   const QString& pass)
{
    // All four values change under one lock, so a reader gets a matching set. The host is read for
    // the look-up and again for each attempt's TLS setup, the user and password only once
    // encryption is up; set them before the thread starts.
    QMutexLocker hold(&infoMutex_);
    hostName = host;
    port = requestedPort;
    userName = user;
    password = pass;
}

void ServerLink::getConnectionInfo(QString& host, uint16_t& requestedPort, QString& user, QString& pass) const
{
    QMutexLocker hold(&infoMutex_);
    host = hostName;
    requestedPort = port;
    user = userName;
    pass = password;
}

std::shared_ptr<ServerModel> ServerLink::model() const
{
    QMutexLocker hold(&infoMutex_);
    return model_;
}

void ServerLink::setModel(std::shared_ptr<ServerModel> model)
{
    QMutexLocker hold(&infoMutex_);
    // Swapping leaves the old model in the parameter, which is destroyed after `hold` has
    // unlocked. A model destructor that runs here therefore does not hold infoMutex_.
    model_.swap(model);
}

// The copy keeps the connection alive, and tearDownAttempt() waits until such copies are gone. A
// caller that stores one stalls the end of the attempt, so keep it only for a short use.
std::shared_ptr<Connection> ServerLink::currentConnection() const
{
    QMutexLocker hold(&udpMutex);
    return connection;
}

QHostAddress ServerLink::udpLocalAddress() const
{
    QMutexLocker hold(&udpMutex);
    return udpSocket ? udpSocket->localAddress() : QHostAddress();
}

HostEndpoint ServerLink::currentEndpoint() const
{
    QMutexLocker hold(&udpMutex);
    return currentTarget;
}

// --- the thread ------------------------------------------------------------------------------

void ServerLink::run()
{
    // Starts as stopped, so that a stop requested before the look-up takes the quiet branch below.
    int result = kStopped;
    if (!ciphersUsable_) {
        LOG4CXX_ERROR(linkLog(), "No usable TLS cipher list; not connecting");
        emit error(QAbstractSocket::SslInvalidUserDataError, tr("Invalid cipher list setting"));
        // Early exits pass through endRun() too, because the owner relies on the final null
        // callback.
        endRun();
        return;
    }
    if (!stop_) {
        QString host;
        uint16_t requested = 0;
        {
            QMutexLocker hold(&infoMutex_);
            host = hostName;
            requested = port;
        }
        HostLookup lookup;
        connect(&lookup, &HostLookup::resolved, this, &ServerLink::hostnameResolved);
        lookup.startLookup(host, requested);
        inLoop_ = true;
        // Returns what leave() was given: 0 with endpoints found, kLookupFailed, or kStopped.
        result = exec();
        inLoop_ = false;
    }
    // Tested before the general negative case: kStopped is -3 and would otherwise be reported as a
    // host that could not be resolved.
    if (result == kStopped || stop_) {
        LOG4CXX_INFO(linkLog(), "Stopped before connecting");
    } else if (result < 0) {
        qWarning("ServerLink: failed to resolve hostname");
        LOG4CXX_ERROR(linkLog(), "ServerLink: failed to resolve hostname");
        emit error(QAbstractSocket::HostNotFoundError, tr("Unable to resolve hostname"));
    } else {
        connectLoop();
    }
    endRun();
}

// Flattens the look-up into one ordered list: a record with two addresses followed by one with a
// single address gives three endpoints, each with its own record's port. sender() is set only
// while a signal is being delivered, so a direct call finds no look-up and ends as a failure.
void ServerLink::hostnameResolved()
{
    auto* lookup = qobject_cast<HostLookup*>(sender());
    const QList<ResolvedServerRecord> records = lookup ? lookup->results() : QList<ResolvedServerRecord>();
    if (records.isEmpty()) {
        LOG4CXX_ERROR(linkLog(), "Hostname lookup failed");
        leave(kLookupFailed);
        return;
    }
    QList<HostEndpoint> endpoints;
    for (const ResolvedServerRecord& record : records)
        for (const HostAddress& address : record.addresses)
            endpoints.append(HostEndpoint(address, record.port));
    {
        QMutexLocker hold(&udpMutex);
        targets = endpoints;
    }
    LOG4CXX_INFO(linkLog(), "Hostname lookup successful");
    leave(0);
}

void ServerLink::leave(int code)
{
    // exit() outside exec() would end the next attempt's loop at once.
    if (inLoop_)
        exit(code);
}

// One pass is one attempt. If the first of three endpoints refuses, the exit code is kTryNext and
// the second pass takes the next, leaving one in `targets`. Any other exit code ends the loop, as
// does a stop. The per-attempt state is reset here, before the socket can report anything.
void ServerLink::connectLoop()
{
    const Settings& settings = settingsNow();
    bool tryNext = true;
    while (tryNext && !stop_) {
        tryNext = false;
        {
            QMutexLocker hold(&udpMutex);
            if (targets.isEmpty())
                break;
            currentTarget = targets.takeFirst();
        }
        connectTimeoutTimer = nullptr;
        serverDigest.clear();
        // Assumed until setSslErrors() is left with an error it does not discount.
        strong = true;
        QString host;
        {
            QMutexLocker hold(&infoMutex_);
            host = hostName;
        }
        tlsSocket = new QSslSocket(this);
        ZuzoduSSL::configureSocket(*tlsSocket, host, settings);
        auto made = std::make_shared<Connection>(nullptr, tlsSocket, tcpNoDelay);
        made->setQosHandle(qosHandle);
        {
            QMutexLocker hold(&udpMutex);
            // From here other threads can obtain the connection, so its QoS handle is set
            // beforehand.
            connection = made;
        }
        synchronized = false;
        peerCertificates.clear();
        // The session opening waits for the encrypted signal, not the connected one, so the
        // password is not sent before the TLS handshake has finished.
        connect(tlsSocket, &QSslSocket::encrypted, this, &ServerLink::serverConnectionConnected);
        connect(tlsSocket, &QAbstractSocket::stateChanged, this, &ServerLink::serverConnectionStateChanged);
        connect(made.get(), &Connection::connectionClosed, this, &ServerLink::serverConnectionClosed);
        connect(made.get(), &Connection::message, this, &ServerLink::message);
        connect(made.get(), &Connection::handleSslErrors, this, &ServerLink::setSslErrors);
        made.reset(); // the teardown waits for `connection`'s last other copy
        udpMode = false;
        tlsSocket->connectToHost(currentTarget.host.toQtAddress(), currentTarget.port, QIODevice::ReadWrite);
        // Zero point for the ping timestamps and for the grace period in applyTransportRule().
        timestamp.restart();
        pingTimer = new QTimer(this);
        connect(pingTimer, &QTimer::timeout, this, &ServerLink::sendPing);
        // At least 1 ms: a QTimer with interval 0 fires on every pass of the event loop. The timer
        // already ticks during the handshake, when sendPingInternal() simply returns.
        pingTimer->start(std::max(1, int(settings.pingIntervalMsec)));
        {
            QMutexLocker hold(&statsMutex_);
            // cleanPingStats receives no samples, so copying it empties both sets, and figures
            // from an earlier attempt do not mix with this one.
            tcpPingStats = cleanPingStats;
            udpPingStats = cleanPingStats;
        }

        inLoop_ = true;
        const int result = exec();
        inLoop_ = false;
        if (result == kTryNext) {
            LOG4CXX_WARN(linkLog(), "Should try next target server");
            tryNext = true;
        } else {
            LOG4CXX_WARN(linkLog(), "connectToHost finished normally");
        }
        tearDownAttempt();
    }
}

// Takes an attempt apart in a fixed order: datagram socket, ping timer, connection, then the
// objects that nobody can reach any more. The connection is unpublished before the wait, so no new
// copies can be taken and the count can only fall.
void ServerLink::tearDownAttempt()
{
    {
        // sendVoicePacket() holds this lock through its write, so the socket cannot disappear in
        // the middle of a send.
        QMutexLocker hold(&udpMutex);
        if (udpSocket) {
            // The flow is removed while its socket still exists. Id 0 means that none was added.
            if (qosHandle && udpFlowId && !qosHandle->removeFlow(udpFlowId))
                qWarning("ServerLink: Failed to remove UDP from QoS: %s", strerror(errno));
            udpFlowId = 0;
            delete udpSocket;
            udpSocket = nullptr;
        }
    }
    if (pingTimer)
        pingTimer->stop();
    std::shared_ptr<Connection> last;
    {
        QMutexLocker hold(&udpMutex);
        last = connection;
    }
    // Called while `connection` is still set, so a close reported during the call still passes
    // through serverConnectionClosed(). Its leave() has no effect, because inLoop_ is already
    // false.
    if (last)
        last->closeSocket();
    {
        QMutexLocker hold(&udpMutex);
        // `last` still holds the object, which keeps its destruction on this thread and after the
        // socket's.
        connection.reset();
    }
    // Other threads hold copies only for one send.
    while (last && last.use_count() > 1)
        QThread::msleep(100);
    delete tlsSocket; // a child of the connection: it leaves it
    tlsSocket = nullptr;
    delete connectTimeoutTimer;
    connectTimeoutTimer = nullptr;
    delete pingTimer;
    pingTimer = nullptr;
    last.reset();
}

// Common end of every path through run(). The null callback stays last: by then the store is
// closed and the session flag is down, so the receiver can take it as the end of the link's work.
void ServerLink::endRun()
{
    synchronized = false;
    // The store was opened on this thread and closes on it.
    delete database;
    database = nullptr;
    if (messageCallback)
        messageCallback(nullptr);
}

// --- socket states and closes ------------------------------------------------------------------

void ServerLink::serverConnectionStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectingState) {
        LOG4CXX_DEBUG(linkLog(), "Connecting state in progress");
        delete connectTimeoutTimer;
        // Has no parent, so it is deleted by hand here and in tearDownAttempt(). It covers the TCP
        // connect and the TLS handshake together, since serverConnectionConnected() is what stops
        // it.
        connectTimeoutTimer = new QTimer();
        connectTimeoutTimer->setSingleShot(true);
        connect(connectTimeoutTimer, &QTimer::timeout, this, &ServerLink::serverConnectionTimeoutOnConnect);
        connectTimeoutTimer->start(std::max(1, int(settingsNow().connectionTimeoutDurationMsec)));
    } else if (state == QAbstractSocket::ConnectedState) {
        LOG4CXX_DEBUG(linkLog(), "Encryption state in progress");
        // connectToHost() opens a plain TCP connection, so the handshake has to be started
        // explicitly.
        if (tlsSocket)
            tlsSocket->startClientEncryption();
    }
}

void ServerLink::serverConnectionTimeoutOnConnect()
{
    LOG4CXX_WARN(linkLog(), "Server connection timed out");
    // The time-out is handled before the abort: a socket already connected reports its own
    // close while it aborts, and that report would end the loop instead of trying the next
    // address.
    serverConnectionClosed(QAbstractSocket::SocketTimeoutError, tr("Connection timed out"));
    if (connection)
        connection->closeSocket();
}

// Handles the first close of each connection and ignores later ones through closeHandled. A
// refusal or time-out with endpoints left moves on without emitting disconnected. With one
// endpoint left, a refusal leads to kTryNext; if that last one refuses too, disconnected is
// emitted and the loop ends with 0. Other errors end the run even when endpoints remain.
void ServerLink::serverConnectionClosed(QAbstractSocket::SocketError socketError, const QString& reason)
{
    if (!connection || connection->closeHandled)
        return;
    connection->closeHandled = true;
    LOG4CXX_WARN(linkLog(), "Server connection closed");
    // Drops the sound still queued for playback from this connection. Both the context and the
    // output may be absent.
    if (VoiceClientContext* context = VoiceClientContext::get())
        if (std::shared_ptr<PlaybackEngine> output = context->audioOutput.get())
            output->dropAllBuffers();
    bool more = false;
    {
        QMutexLocker hold(&udpMutex);
        more = !targets.isEmpty();
    }
    if (more && !stop_ &&
        (socketError == QAbstractSocket::ConnectionRefusedError || socketError == QAbstractSocket::SocketTimeoutError)) {
        qWarning("ServerLink: connecting to %s:%i failed: %s (%li); trying the next address",
                 qPrintable(currentTarget.host.toString()), int(currentTarget.port), qPrintable(reason),
                 long(socketError));
        leave(kTryNext);
        return;
    }
    emit disconnected(socketError, reason);
    leave(0);
}

// --- trust and the session opening -------------------------------------------------------------

void ServerLink::setSslErrors(const QList<QSslError>& errors)
{
    if (!connection)
        return;
    peerCertificates = connection->certificateChain();
    // Only the two chain errors may be discounted when the system's roots vouch for the
    // chain: that check reads no name, so a name mismatch always refuses (any publicly trusted
    // certificate could otherwise pose as this server).
    const auto chainError = [](const QSslError& e) {
        return e.error() == QSslError::SelfSignedCertificateInChain ||
               e.error() == QSslError::UnableToGetLocalIssuerCertificate;
    };
    QList<QSslError> left = errors;
    // The system check runs only when one of the two chain errors is present. Given a chain error
    // and a name mismatch, a passing check removes the first, the mismatch stays in `left`, and
    // the certificate is refused.
    if (std::any_of(left.begin(), left.end(), chainError) && !peerCertificates.isEmpty() &&
        verifyServerCertificateWithSystem(peerCertificates.first().toDer()) == 0)
        left.erase(std::remove_if(left.begin(), left.end(), chainError), left.end());
    if (left.isEmpty()) {
        connection->proceedAnyway();
        return;
    }
    // Stays false for the rest of this attempt; connectLoop() sets it again for the next.
    strong = false;
    for (const QSslError& e : left)
        LOG4CXX_WARN(linkLog(), "Server certificate refused: " << e.errorString().toStdString());
}

// Opens the session once encryption is up: version first, then authentication, then the datagram
// socket, and connected last, so its receivers find the UDP state already set up. Runs on the
// link's thread, so both messages go straight to the connection in this order.
void ServerLink::serverConnectionConnected()
{
    if (!connection)
        return;
    const Settings& settings = settingsNow();
    tcpPingsInFlight = 0;
    // The handshake is complete, so the connect time-out must not end a working session.
    if (connectTimeoutTimer)
        connectTimeoutTimer->stop();
    if (settings.qos)
        connection->addQosFlow();
    peerCertificates = connection->certificateChain();
    if (peerCertificates.isEmpty()) {
        qCritical("Server must have a certificate. Dropping connection");
        LOG4CXX_ERROR(linkLog(), "Server must have a certificate. Dropping connection");
        // An empty payload of type 0 makes customEvent() leave the loop with 0, so the remaining
        // endpoints are not tried.
        QCoreApplication::postEvent(this, new ServerLinkEvent(QByteArray(), 0));
        return;
    }
    LOG4CXX_DEBUG(linkLog(), "Server connection connected");
    // Key for what the store remembers about this server: whether UDP worked, and its access
    // tokens. It hashes the public key of the chain's last certificate, so a renewed certificate
    // with the same key finds the same entries.
    serverDigest = QCryptographicHash::hash(peerCertificates.last().publicKey().toDer(), QCryptographicHash::Sha1);
    // Opened on first use, on this thread.
    if (!database)
        database = new Database(QStringLiteral("ServerLink"));
    // Begins with what was learnt last time, and applyTransportRule() corrects it from the ping
    // replies.
    udpMode = database->isUdpOk(serverDigest);

    QString user, pass;
    {
        QMutexLocker hold(&infoMutex_);
        user = userName;
        pass = password;
    }
    ZuzoduProto::Version version;
    version.set_release(kRelease);
    // A result of 0 leaves the numeric field unset, and the text form is sent either way.
    if (const uint32_t number = VersionText::toNumber(kRelease))
        version.set_version(number);
    if (!settings.hideOs) {
        version.set_os(PlatformInfo::getOS());
        version.set_os_version(PlatformInfo::getOSVersion());
    }
    LOG4CXX_DEBUG(linkLog(), "Sending version message");
    sendMessage(version, unsigned(MessageType::Version));

    ZuzoduProto::Authenticate authenticate;
    authenticate.set_username(user.toStdString());
    authenticate.set_password(pass.toStdString());
    for (const QString& token : database->getTokens(serverDigest))
        authenticate.add_tokens(token.toStdString());
    authenticate.set_opus(true);
    LOG4CXX_DEBUG(linkLog(), "Sending authentication message");
    sendMessage(authenticate, unsigned(MessageType::Authenticate));

    // The failure is only noted under the lock and acted on after it is released:
    // serverConnectionClosed() locks udpMutex itself, and the mutex is not recursive, so calling
    // it inside the block would deadlock.
    bool nullLocal = false;
    {
        QMutexLocker hold(&udpMutex);
        remoteAddress = connection->peerAddress();
        localAddress = connection->localAddress();
        resolvedPort = connection->peerPort();
        if (localAddress.isNull()) {
            nullLocal = true;
        } else {
            udpSocket = new QUdpSocket(this);
            // Port 0 lets the system choose a free one. The forced setting binds to the local
            // address the control connection uses; otherwise the wildcard of the server's address
            // family is taken, since an IPv4 socket cannot send to an IPv6 peer.
            if (settings.udpForceTcpAddr)
                udpSocket->bind(localAddress, 0);
            else if (remoteAddress.protocol() == QAbstractSocket::IPv6Protocol)
                udpSocket->bind(QHostAddress(QHostAddress::AnyIPv6), 0);
            else
                udpSocket->bind(QHostAddress(QHostAddress::Any), 0);
            connect(udpSocket, &QUdpSocket::readyRead, this, &ServerLink::udpReady);
            LOG4CXX_DEBUG(linkLog(), "Setting up UDP");
            if (settings.qos && qosHandle) {
                // Comes after bind(), because the socket has no descriptor before that.
                udpFlowId = qosHandle->addSocketToFlow(int(udpSocket->socketDescriptor()), QosHandle::kVoice);
                if (!udpFlowId)
                    qWarning("ServerLink: Failed to add UDP to QOS");
            }
        }
    }
    if (nullLocal) {
        // A connected socket always has one; should it not, this attempt ends, not the game.
        LOG4CXX_ERROR(linkLog(), "local address is null");
        qCritical("ServerLink: local address unexpectedly null");
        serverConnectionClosed(QAbstractSocket::UnknownSocketError, tr("Local address unexpectedly null"));
        return;
    }
    emit connected();
}

// --- messages ----------------------------------------------------------------------------------

void ServerLink::message(unsigned int type, const QByteArray& payload)
{
    // Tunnelled voice and ping replies are used up here; every other type goes to the callback
    // unparsed.
    if (type == unsigned(MessageType::VoiceTunnel)) {
        // Tunnelled voice gets the datagram path's bound: the frame limit is far larger.
        if (payload.isEmpty() || payload.size() > kMaxTunnelledVoice)
            return;
        const auto* bytes = reinterpret_cast<const uint8_t*>(payload.constData());
        const uint8_t kind = packet::typeOf(bytes[0]);
        // Pings belong to the datagram path and are ignored in a tunnel frame, as are types above
        // the last known one.
        if (kind == packet::kTypePing || kind > packet::kTypeOpus)
            return;
        VoicePacketStream stream(bytes + 1, uint32_t(payload.size() - 1));
        deliverVoice(packet::targetOf(bytes[0]), stream, kind);
        return;
    }
    if (type == unsigned(MessageType::Ping)) {
        ZuzoduProto::Ping reply;
        if (!reply.ParseFromArray(payload.constData(), payload.size()) || !connection)
            return;
        std::shared_ptr<Connection> current = connection;
        // One reply clears the whole count instead of lowering it by one: with three pings
        // outstanding, a single answer shows that the server is alive.
        tcpPingsInFlight = 0;
        PacketCipher& cipher = current->cipher();
        // Stored before applyTransportRule() runs, which compares the server's good count with the
        // link's own.
        cipher.remoteGood = reply.good();
        cipher.remoteLate = reply.late();
        cipher.remoteLost = reply.lost();
        cipher.remoteResync = reply.resync();
        {
            QMutexLocker hold(&statsMutex_);
            addSample(tcpPingStats, reply.timestamp());
        }
        applyTransportRule(cipher);
        return;
    }
    if (messageCallback)
        messageCallback(new ServerLinkEvent(payload, type));
}

// Entry point for work from other threads. A payload is a complete frame and is written as it
// stands; an empty one is a stop. Qt delivers events of equal priority in posting order, so frames
// posted before a stop reach the connection first. Frames that arrive when there is no connection
// are dropped.
void ServerLink::customEvent(QEvent* event)
{
    if (event->type() != ServerLinkEvent::kType)
        return;
    auto* linkEvent = static_cast<ServerLinkEvent*>(event);
    if (!connection) {
        // A stop while no connection exists (look-up, between attempts) still ends the run.
        if (linkEvent->payload.isEmpty() && stop_)
            leave(kStopped);
        return;
    }
    if (!linkEvent->payload.isEmpty()) {
        connection->sendFrame(linkEvent->payload);
        // Set for tunnelled voice, which should not wait in the socket's buffer.
        if (linkEvent->flush)
            connection->flushIfEncrypted();
    } else {
        leave(0);
    }
}

// On the link's own thread the message goes directly to the connection, so it can overtake frames
// that other threads have posted but the loop has not yet handled. Elsewhere it is framed before
// posting, so the caller may destroy the message on return.
void ServerLink::sendMessage(const google::protobuf::Message& message, unsigned type)
{
    if (QThread::currentThread() == thread()) {
        if (connection) {
            QByteArray cache;
            connection->sendMessage(message, type, cache);
        }
        return;
    }
    QByteArray frame;
    Connection::frameMessage(message, type, frame);
    // An oversized message frames to nothing, and an empty frame is the stop request.
    if (frame.isEmpty())
        return;
    QCoreApplication::postEvent(this, new ServerLinkEvent(frame, 0));
}

void ServerLink::requestDisconnect()
{
    // Set before posting, since both are needed: the flag stops run() and connectLoop() between
    // event loops, and the event wakes a loop that is already running. customEvent() also reads
    // the flag when there is no connection.
    stop_ = true;
    QCoreApplication::postEvent(this, new ServerLinkEvent(QByteArray(), 0));
}

// The tokens travel with this one request and are not written to the store.
void ServerLink::joinChannel(uint32_t userSession, uint32_t channel, const QStringList& tokens)
{
    ZuzoduProto::UserUpdate update;
    update.set_session(userSession);
    update.set_channel_id(channel);
    for (const QString& token : tokens)
        update.add_extra_tokens(token.toStdString());
    sendMessage(update, unsigned(MessageType::UserUpdate));
}

void ServerLink::startListening(uint32_t channel)
{
    ZuzoduProto::UserUpdate update;
    // session() is 0 until the server has assigned one, so call this after that.
    update.set_session(session());
    update.add_listen_add(channel);
    sendMessage(update, unsigned(MessageType::UserUpdate));
}

void ServerLink::stopListening(uint32_t channel)
{
    ZuzoduProto::UserUpdate update;
    update.set_session(session());
    update.add_listen_remove(channel);
    sendMessage(update, unsigned(MessageType::UserUpdate));
}

void ServerLink::createChannel(uint32_t parent, const QString& name, const QString& description, int position,
                               bool temporary, uint32_t maxUsers)
{
    ZuzoduProto::ChannelUpdate update;
    update.set_parent(parent);
    update.set_name(name.toStdString());
    update.set_description(description.toStdString());
    update.set_position(position);
    update.set_temporary(temporary);
    update.set_user_limit(maxUsers);
    sendMessage(update, unsigned(MessageType::ChannelUpdate));
}

void ServerLink::requestBanList()
{
    ZuzoduProto::BanTable table;
    // Marks the message as a request for the list. The answer arrives through messageCallback like
    // other messages.
    table.set_query(true);
    sendMessage(table, unsigned(MessageType::BanTable));
}

void ServerLink::removeChannel(uint32_t channel)
{
    ZuzoduProto::ChannelDelete remove;
    remove.set_channel_id(channel);
    sendMessage(remove, unsigned(MessageType::ChannelDelete));
}

void ServerLink::setSelfMuteDeafState(bool mute, bool deaf)
{
    ZuzoduProto::UserUpdate update;
    update.set_own_mute(mute);
    update.set_own_deaf(deaf);
    sendMessage(update, unsigned(MessageType::UserUpdate));
}

// --- pings and datagrams -----------------------------------------------------------------------

void ServerLink::sendPing() { emit pingRequested(); }

// The settings are read at each call, so a change applies from the next packet. Without a context,
// UDP stays allowed.
bool isTcpModeEnabled()
{
    VoiceClientContext* context = VoiceClientContext::get();
    return context && (context->settings.tcpOnly.load() || context->settings.proxyType.load() != 0);
}

// Call with statsMutex_ held. Turns an echoed send time in microseconds into a round trip in
// milliseconds: elapsed 5250000 and echoed 5200000 add a sample of 50.0. The signed cast turns an
// echo later than the present clock into a small negative number instead of a huge positive one.
void ServerLink::addSample(PingStats& stats, uint64_t echoed)
{
    stats(double(int64_t(timestamp.elapsed() - echoed)) * 0.001);
}

// Copies everything under one lock, so counts and means belong to the same moment. Mean and
// variance are read only when samples exist; with none they would divide by zero, and the fields
// stay 0.
ServerLink::PingSummary ServerLink::pingSummary() const
{
    namespace acc = boost::accumulators;
    QMutexLocker hold(&statsMutex_);
    PingSummary out;
    out.udpPackets = uint32_t(acc::count(udpPingStats));
    out.tcpPackets = uint32_t(acc::count(tcpPingStats));
    if (out.udpPackets) {
        out.udpMean = acc::mean(udpPingStats);
        out.udpVariance = acc::variance(udpPingStats);
    }
    if (out.tcpPackets) {
        out.tcpMean = acc::mean(tcpPingStats);
        out.tcpVariance = acc::variance(tcpPingStats);
    }
    return out;
}

// Sends one ping on each path with the same timestamp. The UDP ping needs a socket and a keyed
// cipher; the control ping also reports the link's packet counters and round-trip figures to the
// server.
void ServerLink::sendPingInternal()
{
    if (!connection || !tlsSocket || tlsSocket->state() != QAbstractSocket::ConnectedState ||
        !tlsSocket->isEncrypted())
        return;
    // A limit of 0 or less turns the check off. With a limit of 2, two ticks send pings, and if
    // neither is answered the third closes the connection instead of sending.
    const int max = settingsNow().maxInFlightTcpPings.load();
    if (max > 0 && tcpPingsInFlight >= max) {
        serverConnectionClosed(QAbstractSocket::UnknownSocketError, tr("Voice server no longer answers control pings"));
        return;
    }
    const uint64_t now = timestamp.elapsed();
    bool haveUdp = false;
    {
        // Released before sendVoicePacket(), which takes the same lock.
        QMutexLocker hold(&udpMutex);
        haveUdp = udpSocket != nullptr;
    }
    if (haveUdp) {
        uint8_t buffer[256];
        buffer[0] = packet::header(packet::kTypePing, 0);
        VoicePacketStream stream(buffer + 1, sizeof buffer - 1);
        stream.writeVarint(now);
        // Forced onto UDP even while voice is tunnelled. These probes keep the good counters
        // moving, so applyTransportRule() can notice that UDP works again.
        sendVoicePacket(reinterpret_cast<const char*>(buffer), int(1 + stream.size()), true);
    }
    std::shared_ptr<Connection> current = connection;
    const PacketCipher& cipher = current->cipher();
    const PingSummary summary = pingSummary();
    ZuzoduProto::Ping ping;
    ping.set_timestamp(now);
    ping.set_good(cipher.good);
    ping.set_late(cipher.late);
    ping.set_lost(cipher.lost);
    ping.set_resync(cipher.resync);
    ping.set_udp_packets(summary.udpPackets);
    if (summary.udpPackets) {
        ping.set_udp_ping_avg(float(summary.udpMean));
        ping.set_udp_ping_var(float(summary.udpVariance));
    }
    ping.set_tcp_packets(summary.tcpPackets);
    if (summary.tcpPackets) {
        ping.set_tcp_ping_avg(float(summary.tcpMean));
        ping.set_tcp_ping_var(float(summary.tcpVariance));
    }
    sendMessage(ping, unsigned(MessageType::Ping));
    ++tcpPingsInFlight;
}

// Chooses the voice path after each control ping reply. UDP is given up when either side has
// received nothing good once the grace period is over, and taken up again when both counts are at
// least 4. With 0 here and 12 at the server after 21 seconds, voice moves to the tunnel; at 4 and
// 3 it stays there, and at 4 and 4 it returns to UDP. Counts from 1 to 3 change nothing, which
// keeps the mode from flapping.
void ServerLink::applyTransportRule(PacketCipher& cipher)
{
    // 20 seconds, measured from the start of the attempt, because the counters are naturally 0
    // until the first packets have crossed.
    constexpr uint64_t kGraceUs = 20000000;
    const uint32_t g = cipher.good;
    const uint32_t r = cipher.remoteGood;
    if (udpMode && (g == 0 || r == 0) && timestamp.elapsed() > kGraceUs) {
        udpMode = false;
        LOG4CXX_INFO(linkLog(), "UDP does not work; voice goes through the control connection");
        // When the settings force TCP the result is not stored, so it does not replace what is
        // remembered for normal use.
        if (!isTcpModeEnabled() && database)
            database->setUdpOk(serverDigest, false);
    } else if (!udpMode && g > 3 && r > 3) {
        udpMode = true;
        LOG4CXX_INFO(linkLog(), "UDP works; voice goes by datagram");
        if (!isTcpModeEnabled() && database)
            database->setUdpOk(serverDigest, true);
    }
}

// Callable from any thread, holding udpMutex to the end so that the socket, the connection and the
// cipher's sending state are used by one sender at a time. Packets are dropped silently when there
// is no socket, no key or no room.
void ServerLink::sendVoicePacket(const char* data, int length, bool forceUdp)
{
    QMutexLocker hold(&udpMutex);
    if (!udpSocket || !connection || length <= 0)
        return;
    std::shared_ptr<Connection> current = connection;
    PacketCipher& cipher = current->cipher();
    if (!cipher.isKeyed())
        return;
    if (forceUdp || (!isTcpModeEnabled() && udpMode)) {
        // The cipher puts its own header in front, so the limit applies to the sum: the largest
        // packet accepted is kMaxDatagram minus that header.
        if (length + int(PacketCipherOcb2::kHeader) > kMaxDatagram)
            return;
        uint8_t encrypted[kMaxDatagram];
        if (cipher.encrypt(reinterpret_cast<const uint8_t*>(data), encrypted, unsigned(length)))
            udpSocket->writeDatagram(reinterpret_cast<const char*>(encrypted), length + int(PacketCipherOcb2::kHeader),
                                     remoteAddress, resolvedPort);
        return;
    }
    if (length > kMaxTunnelledVoice)
        return;
    // Builds the control frame by hand: two bytes of type, four of length, high byte first, then
    // the packet. A length of 300 is written as 0, 0, 1, 44. The packet cipher is not applied,
    // since the TLS connection already encrypts the frame.
    QByteArray frame(Connection::kHeader + length, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(frame.data());
    const auto kind = uint16_t(MessageType::VoiceTunnel);
    out[0] = uint8_t(kind >> 8);
    out[1] = uint8_t(kind);
    out[2] = uint8_t(uint32_t(length) >> 24);
    out[3] = uint8_t(uint32_t(length) >> 16);
    out[4] = uint8_t(uint32_t(length) >> 8);
    out[5] = uint8_t(length);
    std::memcpy(out + Connection::kHeader, data, size_t(length));
    // Posted because the TLS socket may be used only on the link's thread, while voice can come
    // from another one.
    QCoreApplication::postEvent(this, new ServerLinkEvent(frame, unsigned(MessageType::VoiceTunnel), true));
}

void ServerLink::udpReady()
{
    // Reads until nothing is pending: QUdpSocket does not signal readyRead again while an earlier
    // datagram is still waiting.
    while (udpSocket && udpSocket->hasPendingDatagrams()) {
        const qint64 size = udpSocket->pendingDatagramSize();
        if (size > kMaxDatagram || size < 0) {
            // A zero-length read discards the datagram. Left in place it would stay pending, and
            // the loop would not get past it.
            udpSocket->readDatagram(nullptr, 0);
            continue;
        }
        uint8_t buffer[kMaxDatagram];
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 read = udpSocket->readDatagram(reinterpret_cast<char*>(buffer), kMaxDatagram, &from, &fromPort);
        if (read < 0)
            continue;
        processDatagram(buffer, int(read), from, fromPort);
    }
}

// Repeats the size check because it can be called without udpReady(). Order matters: sender,
// connection, minimum size and key are checked before the cipher sees the data.
void ServerLink::processDatagram(const uint8_t* data, int size, const QHostAddress& from, uint16_t fromPort)
{
    if (size > kMaxDatagram || size < 0)
        return;
    if (!(HostAddress(from) == HostAddress(remoteAddress)) || fromPort != resolvedPort)
        return;
    std::shared_ptr<Connection> current;
    {
        QMutexLocker hold(&udpMutex);
        current = connection;
    }
    // One byte beyond the cipher's header is the least that leaves a type byte in plain[0].
    if (!current || size < int(PacketCipherOcb2::kHeader) + 1)
        return;
    PacketCipher& cipher = current->cipher();
    if (!cipher.isKeyed())
        return;
    uint8_t plain[kMaxDatagram];
    if (!cipher.decrypt(data, plain, unsigned(size))) {
        constexpr uint64_t kRequestAfterUs = 5000000;
        // Asks for a cipher resync only if nothing has decrypted for 5 seconds and the last
        // request is as old. With failures 6 and 8 seconds after the last good packet, the first
        // sends a request and the second does not, so a run of bad datagrams does not flood the
        // control connection.
        if (cipher.lastGood.elapsed() > kRequestAfterUs && cipher.lastRequest.elapsed() > kRequestAfterUs) {
            cipher.lastRequest.restart();
            sendMessage(ZuzoduProto::CipherSync(), unsigned(MessageType::CipherSync));
        }
        return;
    }
    const uint8_t kind = packet::typeOf(plain[0]);
    // Covers the plaintext after the type byte: the datagram's size less the cipher header and
    // that byte.
    VoicePacketStream stream(plain + 1, uint32_t(size - int(PacketCipherOcb2::kHeader) - 1));
    if (kind == packet::kTypePing) {
        const uint64_t echoed = stream.readVarint();
        if (stream.ok()) {
            QMutexLocker hold(&statsMutex_);
            addSample(udpPingStats, echoed);
        }
    } else if (kind <= packet::kTypeOpus) {
        deliverVoice(packet::targetOf(plain[0]), stream, kind);
    }
}

// Both voice paths meet here. The stream holds the speaker's session, the sequence number and then
// the audio, and must be read in that order. An unknown speaker, or no context, model or output,
// drops the packet.
void ServerLink::deliverVoice(uint8_t target, VoicePacketStream& stream, uint8_t type)
{
    const uint32_t speaker = uint32_t(stream.readVarint());
    if (!stream.ok())
        return;
    VoiceClientContext* context = VoiceClientContext::get();
    const std::shared_ptr<ServerModel> users = model();
    if (!context || !users)
        return;
    std::shared_ptr<PeerUser> user = PeerUser::getBySession(*users, speaker);
    std::shared_ptr<PlaybackEngine> output = context->audioOutput.get();
    if (!user || !output)
        return;
    // With whispers limited to friends, one from a speaker without a friend name is dropped before
    // its sequence is read.
    if (target == packet::kTargetWhisperToMe && context->settings.whisperFriends.load() && user->friendName.get().isEmpty())
        return;
    const uint32_t sequence = uint32_t(stream.readVarint());
    if (!stream.ok())
        return;
    // The target byte goes in front of whatever remains in the stream, so 60 remaining bytes make
    // a frame of 61.
    QByteArray frame(1, char(target));
    frame.append(reinterpret_cast<const char*>(stream.current()), int(stream.remaining()));
    output->addFrameToBuffer(user, frame, sequence, type);
}

// Takes ownership of `socket` and deletes the one it replaces; a null argument keeps the present
// socket. It does not connect readyRead, so received data has to be passed to processDatagram() or
// read through udpReady() by the caller.
void ServerLink::attachConnection(std::shared_ptr<Connection> made, const QHostAddress& remote, uint16_t remotePort,
                                  QUdpSocket* socket)
{
    QMutexLocker hold(&udpMutex);
    if (socket) {
        delete udpSocket;
        udpSocket = socket;
    }
    connection = std::move(made);
    remoteAddress = remote;
    resolvedPort = remotePort;
}

} // namespace zuzodu
