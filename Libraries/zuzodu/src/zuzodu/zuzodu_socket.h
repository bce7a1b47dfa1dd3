#pragma once
// The local control socket: the user's own programs send XML requests ("focus", "self", "url")
// and get one XML reply each. It listens as a socket file in the user's runtime folder, which
// must be the user's alone; the file itself grants nothing to group or others, and a peer that
// runs as another user is dropped. A request is bounded; a longer one, or text that is not
// XML, drops the connection with "Malformed". Requests on one connection are answered in order.
//
// Everything here lives on the thread that made the socket (the game's), run by its Qt pump.
#include <QByteArray>
#include <QLocalSocket>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTextDecoder>

#include <memory>

class QLocalServer;

namespace zuzodu {

class ControlSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 64 * 1024;

    // Listens under `name` in the user's runtime folder; on failure logs "ControlSocket: Listen
    // failed" and never accepts a connection.
    explicit ControlSocket(const QString& name, QObject* parent = nullptr);
    ~ControlSocket() override;

    bool isListening() const { return server_ != nullptr; }
    // The socket file's full path (empty when not listening).
    QString serverPath() const;
    // The folder the socket files go in: $XDG_RUNTIME_DIR, else Qt's runtime location.
    static QString runtimeFolder();

public slots:
    void newConnection();

private:
    QLocalServer* server_ = nullptr;
};

class ControlSocketClient : public QObject {
    Q_OBJECT
public:
    ControlSocketClient(QLocalSocket* socket, QObject* parent);

    // Feeds bytes as they arrive; tests and the fuzz target call it without a socket.
    void receive(const QByteArray& bytes);
    // The replies written so far, when made without a socket (tests).
    QByteArray takeWritten();
    bool aborted() const { return aborted_; }

public slots:
    void disconnected();
    void error(QLocalSocket::LocalSocketError socketError);
    void readyRead();

private:
    // One request: its command and parameters (children replace attributes of their name).
    struct Request {
        QString command;
        QMap<QString, QString> parameters;
    };
    QByteArray processRequest(const Request& request);
    void malformed(int code);
    void write(const QByteArray& reply);

    QLocalSocket* socket_ = nullptr;
    std::unique_ptr<QTextDecoder> decoder_;
    // What arrived and is not yet a whole request, decoded; a request ends with its root element,
    // and whatever follows is the next one's start.
    QString pending_;
    int pendingBytes_ = 0;
    QByteArray written_;
    bool aborted_ = false;
};

} // namespace zuzodu
