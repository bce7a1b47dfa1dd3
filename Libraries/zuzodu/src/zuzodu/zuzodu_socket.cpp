/*
 * Answers small XML requests that arrive over a local socket held in the user's runtime folder.
 * The listener checks the folder and the name, then wraps each peer that runs as the same user in
 * a client object, which owns its connection and deletes itself on disconnect. Bytes gather as
 * decoded text until a root element closes; that request is answered at once and the leftover text
 * starts the next. Input that is too long or not XML ends the connection, and later bytes are
 * ignored.
 */
#include "zuzodu/src/zuzodu/zuzodu_socket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QStandardPaths>
#include <QTextCodec>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <log4cxx/logger.h>

#include "platform/plat_localsocket.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

namespace {
const log4cxx::LoggerPtr& socketLog()
{
    // Made on first use and never deleted, so a log call during the destruction of static objects
    // still finds a logger.
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.ControlSocket"));
    return *logger;
}

// The qWarning and the log line of one text.
void warn(const QString& text)
{
    // The fixed format keeps a percent sign in the text from being read as a conversion.
    qWarning("%s", text.toUtf8().constData());
    LOG4CXX_WARN(socketLog(), text.toStdString());
}

// The address of the user's channel on the route's server, or empty. A copy of the route's link
// and its session, the channel path read under the channel table's read lock; never the
// password.
QString currentChannelUrl()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return QString();
    // The shared pointers taken from here on keep link, model and user alive until the return,
    // even if the route changes meanwhile.
    std::shared_ptr<ServerLink> link = context->route.current();
    if (!link || !link->isRunning())
        return QString();
    const uint32_t session = link->session();
    std::shared_ptr<ServerModel> model = link->model();
    if (session == 0 || !model)
        return QString();
    std::shared_ptr<PeerUser> user = PeerUser::getBySession(*model, session);
    const std::optional<int32_t> channel = user ? user->channelId() : std::nullopt;
    if (!channel)
        return QString();
    QStringList names = model->channelPath(*channel); // the channel first, the root last
    if (names.isEmpty())
        return QString();
    // The root is left out of the address: Lobby, Games, Root becomes /Games/Lobby, and a user in
    // the root gets an address without a path.
    names.removeLast();
    std::reverse(names.begin(), names.end());
    QString host, userName, password;
    uint16_t port = 0;
    link->getConnectionInfo(host, port, userName, password);
    QUrl url;
    url.setScheme(QStringLiteral("zuzodu"));
    url.setHost(host);
    url.setPort(port);
    url.setUserName(userName);
    // Absolute: next to a host a relative path makes no valid address.
    if (!names.isEmpty())
        url.setPath(QLatin1Char('/') + names.join(QLatin1Char('/')));
    return url.isValid() ? url.toString() : QString();
}
} // namespace

// --- ControlSocket ----------------------------------------------------------------------------

QString ControlSocket::runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QString::fromLocal8Bit(runtime);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// Each early return leaves server_ null, which is what isListening and serverPath go by.
ControlSocket::ControlSocket(const QString& name, QObject* parent)
    : QObject(parent)
{
    const QString folder = runtimeFolder();
    // Only a folder no other account can enter keeps other users off the socket.
    if (folder.isEmpty() || !platFolderIsPrivate(QFile::encodeName(folder).constData())) {
        warn(QStringLiteral("ControlSocket: Listen failed"));
        return;
    }
    const QString path = QDir(folder).filePath(name);
    // The listen would replace an existing file: a program answering there keeps its name; a
    // file left by one that ended without closing it goes.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // A link whose target is gone counts as not existing, hence the separate link test above.
        // The probe waits at most 200 ms for an answer.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            warn(QStringLiteral("ControlSocket: Listen failed"));
            return;
        }
        QLocalServer::removeServer(path);
    }
    auto* server = new QLocalServer(this);
    // The file for the user alone.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The access option has to be set before this call to have an effect.
    const bool listening = server->listen(path);
    if (!listening) {
        warn(QStringLiteral("ControlSocket: Listen failed"));
        delete server;
        return;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &ControlSocket::newConnection);
}

ControlSocket::~ControlSocket() = default;

QString ControlSocket::serverPath() const
{
    return server_ ? server_->fullServerName() : QString();
}

void ControlSocket::newConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (!platLocalPeerIsOwnUser(socket->socketDescriptor())) {
            socket->abort();
            // No client object takes this socket over, and as a child of the server it would
            // otherwise stay until the server goes.
            socket->deleteLater();
            continue;
        }
        // Not leaked: it is a child of this object and deletes itself when its socket disconnects.
        new ControlSocketClient(socket, this);
    }
}

// --- ControlSocketClient ----------------------------------------------------------------------

ControlSocketClient::ControlSocketClient(QLocalSocket* socket, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , decoder_(QTextCodec::codecForName("UTF-8")->makeDecoder())
{
    // Without a socket, bytes come in through receive and the replies gather in written_.
    if (!socket_)
        return;
    // Moves the socket from the server to this object, so that deleting the client ends the
    // connection too.
    socket_->setParent(this);
    connect(socket_, &QLocalSocket::disconnected, this, &ControlSocketClient::disconnected);
    connect(socket_, &QLocalSocket::errorOccurred, this, &ControlSocketClient::error);
    connect(socket_, &QLocalSocket::readyRead, this, &ControlSocketClient::readyRead);
}

void ControlSocketClient::disconnected()
{
    // Deferred, because the socket that is emitting the signal belongs to this object and must
    // outlive the call.
    deleteLater();
}

void ControlSocketClient::error(QLocalSocket::LocalSocketError) { }

void ControlSocketClient::readyRead()
{
    if (socket_)
        receive(socket_->readAll());
}

void ControlSocketClient::receive(const QByteArray& bytes)
{
    if (aborted_)
        return;
    // Counts raw bytes of everything not yet answered, before any request is taken out, so several
    // short requests arriving together share the limit. A total of 65536 passes, 65537 does not.
    pendingBytes_ += bytes.size();
    if (pendingBytes_ > ControlSocket::kMaxRequestBytes) {
        malformed(int(QXmlStreamReader::CustomError));
        return;
    }
    // The decoder remembers a character split between two reads, so half a UTF-8 sequence is
    // completed by the next bytes.
    pending_ += decoder_->toUnicode(bytes);
    // Each whole request in order; a request's reply is written before the next is read.
    while (!aborted_) {
        // Parsing starts again at the first pending character, so a request that comes in pieces
        // is reread from its beginning each time.
        QXmlStreamReader reader(pending_);
        reader.setNamespaceProcessing(false);
        Request request;
        QString childName, childText;
        int depth = 0;
        bool complete = false;
        while (!complete) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                if (depth == 1) {
                    request.command = reader.name().toString();
                    for (const QXmlStreamAttribute& a : reader.attributes())
                        request.parameters.insert(a.qualifiedName().toString(), a.value().toString());
                } else if (depth == 2) {
                    childName = reader.qualifiedName().toString();
                    childText.clear();
                }
            } else if (token == QXmlStreamReader::Characters && depth >= 2) {
                // Text nested deeper is added to the child at depth 2; text directly under the
                // root is dropped.
                childText += reader.text();
            } else if (token == QXmlStreamReader::EndElement) {
                // Attributes are stored first and insert replaces, so a url request with an href
                // attribute of a and an href child of b ends with b.
                if (depth == 2)
                    request.parameters.insert(childName, childText);
                // Reading stops at the root's end tag; going on would run into the next request,
                // which one document can't hold, and fail.
                if (--depth == 0)
                    complete = true;
            }
        }
        if (!complete) {
            // Empty text ends here as well, which is how the loop finishes after the last whole
            // request.
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return; // more is on its way
            malformed(int(reader.error()));
            return;
        }
        const QString rest = pending_.mid(int(reader.characterOffset()));
        pending_ = rest;
        // The limit is in bytes while the text is in characters, so the leftover is measured again
        // as UTF-8.
        pendingBytes_ = rest.toUtf8().size();
        write(processRequest(request));
    }
}

QByteArray ControlSocketClient::processRequest(const Request& request)
{
    QMap<QString, QString> reply;
    // Returned unchanged, so the sender can match the reply to its request.
    if (request.parameters.contains(QStringLiteral("reqid")))
        reply.insert(QStringLiteral("reqid"), request.parameters.value(QStringLiteral("reqid")));
    bool ack = false;
    if (request.command == QLatin1String("focus") || request.command == QLatin1String("self")) {
        // No window and no state of its own to change here.
        ack = true;
    } else if (request.command == QLatin1String("url")) {
        const QString href = currentChannelUrl();
        if (!href.isEmpty())
            reply.insert(QStringLiteral("href"), href);
        // Without an href parameter the request succeeds even when there is no channel to report;
        // with one, only its form and scheme are checked and nothing is opened.
        ack = true;
        if (request.parameters.contains(QStringLiteral("href"))) {
            const QUrl asked(request.parameters.value(QStringLiteral("href")), QUrl::TolerantMode);
            ack = asked.isValid() && asked.scheme() == QLatin1String("zuzodu");
        }
    }
    // An unknown command leaves ack false, so it too gets a reply.
    reply.insert(QStringLiteral("succeeded"), ack ? QStringLiteral("true") : QStringLiteral("false"));

    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartElement(QStringLiteral("reply"));
    // The map is sorted by key, so the order is href, reqid, succeeded.
    for (auto it = reply.constBegin(); it != reply.constEnd(); ++it)
        writer.writeTextElement(it.key(), it.value());
    writer.writeEndDocument();
    // Without a declaration the writer still starts a new line first.
    while (out.startsWith('\n'))
        out.remove(0, 1);
    return out;
}

void ControlSocketClient::malformed(int code)
{
    warn(QStringLiteral("Malformed ") + QString::number(code));
    // Stops the loop in receive and makes later calls return at once; replies already in written_
    // stay available.
    aborted_ = true;
    pending_.clear();
    if (socket_)
        socket_->abort();
}

void ControlSocketClient::write(const QByteArray& reply)
{
    if (socket_)
        socket_->write(reply);
    else
        written_ += reply;
}

QByteArray ControlSocketClient::takeWritten()
{
    // The swap leaves written_ empty, so each reply is handed out once.
    QByteArray out;
    out.swap(written_);
    return out;
}

} // namespace zuzodu
