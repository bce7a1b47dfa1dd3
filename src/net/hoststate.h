#pragma once
// Host connections and host states: the connection hello, error actions, reconnects, the cell
// host transfer and the host assignment. Main thread only (inside nurlPoll and the client's
// blocking loops).
#include "net/vy7client.h"
#include "nurl/nurl.h"

#include <cstdint>
#include <map>
#include <string>

namespace Nurl {

// A connection over the transport; entered in the registry while its index is set.
class Connection {
public:
    Connection(int kind, uint32_t address, uint16_t port, uint32_t playerId, uint32_t loginWord, uint32_t version);
    virtual ~Connection();
    virtual void Close();
    virtual void OnConnected(vy7::Client* client) = 0;
    virtual void OnError(vy7::Client* client, int code);
    virtual void OnAccepted(vy7::Client* client) = 0;
    virtual void OnRefused(vy7::Client* client, int code) = 0;

    // Opens the transport connection for client; false when it can't be made.
    bool Start(vy7::Client* client);
    void SendHello();

    int kind;
    uint32_t address;
    uint32_t port;
    uint32_t playerId;
    uint32_t loginWord;
    uint32_t version;
    uint64_t timeout = 30000;
    int32_t index = -1;
    int32_t serial;
    uint64_t stamp;
    uint8_t connected = 0;
    uint8_t accepted = 0;
    uint8_t answered = 0;
    uint8_t deletable = 0;
    vy7::Client* owner = nullptr; // the client it was started for
    int held = 0; // blocking loops or handlers use it: the sweep leaves it for later
};

} // namespace Nurl

class ClientHostConnection : public Nurl::Connection {
public:
    using Nurl::Connection::Connection;
    ~ClientHostConnection() override;
    void OnConnected(vy7::Client* client) override;
    void OnError(vy7::Client* client, int code) override;
    void OnAccepted(vy7::Client* client) override;
    void OnRefused(vy7::Client* client, int code) override;
};

namespace vy7 {

// Action flags of the error handling.
enum : uint32_t {
    HOST_ACT_REPORT_MASK = 0x07,
    HOST_ACT_DROP = 0x08,
    HOST_ACT_RECONNECT = 0x10,
    HOST_ACT_NOW = 0x20,
};

class HostState {
public:
    HostState(Client& client, int kind, HostState* parent);
    virtual ~HostState();
    virtual bool CanConnect();
    virtual bool Reconnect();
    virtual const char* ExitAction();
    virtual const char* ConnectKey();
    virtual std::string ConnectText();
    virtual const std::string& ErrorKey(int code);
    virtual uint32_t ErrorActions(int code);
    virtual void ReportError(int code, uint32_t flags);
    virtual void SetQuitting();
    virtual void Service();
    virtual void OnError(Nurl::Connection* connection, int code);
    virtual void LeaveWorld();
    virtual void Quit();

    // Connection index not negative and state 2.
    bool IsConnected() const;
    // State 0, close and forget the connection, error key empty; error 0 unless keepError.
    void Drop(bool keepError = false);

    Client& client;
    ClientHostConnection* connection = nullptr;
    int32_t kind;
    int32_t error = 0;
    int32_t index = -1;
    int32_t state = 0;
    int32_t restState = 0;
    uint32_t connectCount = 0;
    int32_t reconnectCounter = 0;
    std::string errorKey;
    HostState* parent;
    uint8_t enabled = 1;
    uint8_t quitting = 0;
    uint32_t deferredActions = 0;

protected:
    // Shared head of every reconnect form: false (counter -1) when it may not; else drops the
    // connection and counts the attempt, false when this would be a fourth in a row.
    bool BeginReconnect();
};

class MapHostState : public HostState {
public:
    using HostState::HostState;
    bool CanConnect() override;
    bool Reconnect() override;
    const char* ConnectKey() override { return "connect.host.map"; }
    void LeaveWorld() override;
};

class ChatHostState : public HostState {
public:
    using HostState::HostState;
    bool CanConnect() override;
    bool Reconnect() override;
    const char* ConnectKey() override { return "connect.host.chat"; }
};

class CellHostState : public HostState {
public:
    using HostState::HostState;
    bool Reconnect() override;
    const char* ExitAction() override { return "despawn"; }
    const char* ConnectKey() override { return "connect.host.cell"; }
    uint32_t ErrorActions(int code) override { return HostState::ErrorActions(code) & ~HOST_ACT_NOW; }
    void SetQuitting() override {}
    void LeaveWorld() override;
};

} // namespace vy7

// The registered connection of transport index t, or null.
ClientHostConnection* clientFindConnection(int t);
// Number of connections in the registry (tests).
size_t clientConnectionCount();
// The connection sweep of every blocking loop.
void clientSweepConnections();
// Deletes every connection (the network stop), or those started for one client.
void clientDeleteAllConnections();
void clientDeleteConnectionsOf(const vy7::Client* client);
// The transport's connection indication: moves the cell host. 0 or -22.
int clientTransportIndication(const nurlIndicationRecord& indication, int t);
// The transport's error callback.
void clientTransportError(int t, const uint8_t* data, int size, const NURL_CALLBACK* callback, int code);
// The receivers of 250/213 and 128/3.
int clientHelloReply(ACTION_OBJECT* a);
int clientHostAssignment(ACTION_OBJECT* a);
// Installers of classes 250 and 128 (the second runs the first): 0.
int clientInstallHelloCallbacks();
int clientInstallHostCallbacks();
// 128/2 on the cell host connection, at most once per process.
void clientSendCloseNotice();
// The texture theme by index (0..24); the current index.
void clientSetTextureTheme(uint32_t index);
uint32_t clientTextureTheme();
const char* clientThemeSuffix(uint32_t index);
// The hello text for a host kind and player id ("%u", "R%u", or the banner for id 0).
void clientHelloText(int kind, uint32_t playerId, char out[76]);
// Resets the process-wide values of this module (tests and a new network start).
void clientHostReset();

// The host assignment record (128/3).
struct HostAssignment {
    uint32_t type = 0;
    uint16_t port = 0;
    uint32_t address = 0;
    uint32_t spare = 0;
    int32_t backchannel = -1;
    uint32_t enable = 0;
    uint32_t passed = 0;
    uint32_t theme = 0;
    uint8_t keys[64] = {};
    bool hasKeys = false;
};
// Unpacks the record at a->bitOffset: the next offset or -22.
int clientUnpackHostAssignment(ACTION_OBJECT* a, HostAssignment* out);
