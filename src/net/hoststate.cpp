/*
 * Runs the client's connections to its map, chat and cell hosts: connect, send a hello, wait for
 * the reply, and recover from errors. A connection object carries the transport side, while a
 * HostState per host kind carries the client's view, going from 0 (dropped) to 1 (hello sent) to 2
 * (accepted), or to -1 after a reported failure. Closing only marks a connection;
 * clientSweepConnections deletes it later. Code that calls handlers or polls must raise held
 * around it, because such calls can reach the sweep. The waits here poll the transport themselves,
 * so receivers can run inside them.
 */
#include "net/hoststate.h"

#include "app/rnmain.h"
#include "net/client.h"
#include "net/dispatch.h"
#include "net/netjournal.h"
#include "nurl/dms.h"
#include "nurl/nurl_record.h"
#include "nurl/nurl_names.h"
#include "ui/chat_session.h"
#include "vegetation/atf.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Index → the connection started on it; every connection alive, by serial (the sweep deletes
// closed ones too, which have left the index registry).
// Both live until the process ends, so connections left at exit stay reachable.
std::map<int, ClientHostConnection*>& g_registry = *new std::map<int, ClientHostConnection*>;
std::map<int32_t, Nurl::Connection*>& g_live = *new std::map<int32_t, Nurl::Connection*>;
// Raised before use, so the first connection gets 1. The number is the key in g_live and also goes
// out in the hello.
int32_t g_serial;
NURL_CALLBACK* g_helloHandle;
NURL_CALLBACK* g_closeHandle;
// Latched by clientSendCloseNotice, so a second call sends nothing.
bool g_closeNoticeSent;
uint32_t g_theme;

// Indexed by the theme number the host sends, so the order must not change: 11 selects "_green".
const char* const kThemes[25] = {"",        "_xmas",   "_vets",  "_spooky",  "_fools", "_memorial", "_indep",
                                 "_aux7",   "_aux8",   "_aux9",  "_aux10",   "_green", "_dday",     "_flag",
                                 "_pearl",  "_ve",     "_vj",    "_army",    "_navy",  "_af",       "_marines",
                                 "_guard",  "_charm",  "_love",  "_peace"};

// What a player id of 0 sends in place of its decimal text: 75 characters.
const char kBanner[] = "VY7 game client connection hello; no player id was given for this login....";
// clientHelloText copies the banner with its terminator into a 76-byte field; a longer text would
// run past the end.
static_assert(sizeof kBanner == 76, "the banner fills the hello text");

// INT_MIN has no positive twin: it reads as the largest code.
int magnitude(int code) { return code == INT_MIN ? INT_MAX : code < 0 ? -code : code; }

// Called once the transport connects, before the host has accepted the player. held keeps the
// object alive while OnConnected may close it or send.
void clientOnConnect(ENDPOINT& endpoint)
{
    int t = nurlEndpointIndex(endpoint);
    vy7::Client* client = vy7::Client::FromNurlIndex(t);
    if (!client)
        return;
    ClientHostConnection* c = clientFindConnection(t);
    if (!c)
        return;
    c->connected = 1;
    ++c->held;
    c->OnConnected(client);
    --c->held;
}

void clientOnConnectError(int t, const uint8_t*, int, const NURL_CALLBACK*, int code)
{
    vy7::Client* client = vy7::Client::FromNurlIndex(t);
    if (!client)
        return;
    ClientHostConnection* c = clientFindConnection(t);
    if (!c)
        return;
    // Its error handling may reconnect, and the reconnect's sweep must not delete it meanwhile.
    ++c->held;
    c->OnError(client, magnitude(code));
    --c->held;
}

// userData is the hello on SendHello's stack, valid only during that send.
int clientPackHello(ACTION_OBJECT* a)
{
    auto* hello = static_cast<NurlHelloRecord*>(a->userData);
    if (!hello)
        return -NURL_EINVAL;
    return a->bitOffset = nurlRecordHello(1, a->buffer, a->bitOffset, hello);
}

// Polls until the connection is answered or accepted, the deadline passes (false) or it is
// no longer alive; the connection is held so the sweep can't delete it meanwhile.
void pollForAnswer(Nurl::Connection* c, uint64_t deadline, bool sweep)
{
    ++c->held;
    while (!c->answered && !c->accepted && nurlClock64 < deadline) {
        // The poll runs the receivers and error callbacks that set answered or accepted, which is
        // what ends this loop early.
        nurlPoll(1);
        if (sweep)
            clientSweepConnections();
    }
    --c->held;
}

} // namespace

// --- connections ---------------------------------------------------------------------------

namespace Nurl {

// stamp starts at creation, so the sweep's limit first covers the connect phase; SendHello starts
// it again for the reply.
Connection::Connection(int kind_, uint32_t address_, uint16_t port_, uint32_t playerId_, uint32_t loginWord_,
                       uint32_t version_)
    : kind(kind_), address(address_), port(port_), playerId(playerId_), loginWord(loginWord_), version(version_),
      serial(++g_serial), stamp(nurlClock64)
{
    g_live[serial] = this;
}

Connection::~Connection()
{
    // Named with its class because the derived part is already gone. Close takes the object out of
    // the index registry, then the erase takes it out of g_live, so neither map keeps a dangling
    // pointer.
    Connection::Close();
    g_live.erase(serial);
}

bool Connection::Start(vy7::Client* client)
{
    int t = nurlConnect(address, uint16_t(port), clientOnConnect, int(timeout), PROTOCOL_TCP, clientOnConnectError,
                        false);
    // On failure nothing has been registered; the caller has to mark the object deletable so that
    // the sweep frees it.
    if (t < 0)
        return false;
    index = t;
    connected = 0;
    owner = client;
    nurlSetEndpointOwner(t, client);
    // The cast requires this to be a ClientHostConnection. From here on callbacks that know only
    // the index can find the object.
    g_registry[t] = static_cast<ClientHostConnection*>(this);
    return true;
}

void Connection::Close()
{
    if (index >= 0) {
        int t = index;
        // Cleared before the endpoint is closed, so a nested Close finds no index and skips this
        // block.
        index = -1;
        auto it = g_registry.find(t);
        // The entry is removed only if it is still this object's, since the index may have been
        // given to a newer connection.
        if (it != g_registry.end() && it->second == this)
            g_registry.erase(it);
        nurlSetEndpointOwner(t, nullptr);
        ENDPOINT* e = nurlEndpointByIndex(t);
        if (e && e->inUse && e->state != NURL_STATE_CLOSED)
            nurlCloseEndpoint(e);
    }
    // answered releases a loop waiting for the reply, and deletable lets the sweep free the
    // object. Both are set even if there was no endpoint to close.
    answered = 1;
    deletable = 1;
}

void Connection::OnError(vy7::Client*, int code)
{
    // These codes leave the connection as it is; other codes mark it for deletion. With -22, for
    // example, the magnitude is 22 and nothing changes.
    switch (magnitude(code)) {
    case 0: case 1: case 4: case 11: case 22: case 103: case 140: case 20000:
        return;
    default:
        break;
    }
    // The endpoint is not closed here: the index stays set until the sweep deletes the object and
    // its destructor closes it.
    answered = 1;
    deletable = 1;
    clientPrintf("t:%d got %s:%d", index, nurlErrorName(magnitude(code)), magnitude(code));
}

void Connection::SendHello()
{
    NurlHelloRecord hello;
    hello.p2 = loginWord;
    hello.p1 = version;
    hello.p0 = uint32_t(serial);
    clientHelloText(kind, playerId, hello.text);
    nurlSend(index, g_helloHandle, &hello, NURL_ROUTE_SOCKET);
    // The login word stays in memory no longer than the send.
    volatile uint32_t* word = &hello.p2;
    *word = 0;
    // A hello opens a new wait: acceptance is withdrawn and the sweep's time limit counts from
    // now.
    accepted = 0;
    stamp = nurlClock64;
}

} // namespace Nurl

// Runs before the base destructor, while the host state can still be matched to this object. A
// connection that outlived its client has a null owner and skips this.
ClientHostConnection::~ClientHostConnection()
{
    // The sweep deletes a closed connection that its host state may still name: it names none.
    if (vy7::HostState* hs = owner ? owner->GetHostState(kind) : nullptr; hs && hs->connection == this) {
        hs->connection = nullptr;
        hs->index = -1;
        hs->state = 0;
    }
}

void ClientHostConnection::OnConnected(vy7::Client* client)
{
    vy7::HostState* hs = client->GetHostState(kind);
    if (!hs)
        return;
    if (hs->CanConnect()) {
        // The old connection is dropped first, because Drop also resets state and index and would
        // undo the values set below.
        if (hs->connection)
            hs->Drop();
        hs->connection = this;
        hs->state = 1;
        hs->error = 0;
        hs->index = index;
        // Sent last, when the host state already names this connection and a reply can be matched
        // to it.
        SendHello();
    } else {
        Close();
    }
    // One pending word per host kind. Clearing it says that the connect step is over, whether the
    // hello went out or the connection was closed.
    client->_statedata.replystatus[vy7::kReplyHostPending + kind] = 0;
}

void ClientHostConnection::OnAccepted(vy7::Client* client)
{
    vy7::HostState* hs = client->GetHostState(kind);
    if (!hs)
        return;
    // Asked again, since the host may have been disabled, or its parent lost, between the hello
    // and the reply.
    if (hs->CanConnect()) {
        ++hs->connectCount;
        // An accepted hello gives the host its full number of reconnect attempts again.
        hs->reconnectCounter = 0;
        hs->connection = this;
        hs->state = 2;
        hs->error = 0;
        hs->index = index;
        accepted = 1;
    } else {
        Close();
    }
    client->_statedata.replystatus[vy7::kReplyHostPending + kind] = 0;
}

void ClientHostConnection::OnRefused(vy7::Client* client, int code)
{
    vy7::HostState* hs = client->GetHostState(kind);
    if (!hs)
        return;
    // This may reconnect and sweep, and kind is read from this object afterwards, so the caller
    // must hold the connection.
    hs->OnError(this, magnitude(code));
    client->_statedata.replystatus[vy7::kReplyHostPending + kind] = 0;
}

void ClientHostConnection::OnError(vy7::Client* client, int code)
{
    // This code just writes a journal line; the connection and the host state stay as they are.
    if (magnitude(code) == 654323) {
        netJournal("chatWPrintfColored 0xff00ffff %s", "connect.netcode3.disabled");
        return;
    }
    // The base goes first because ErrorActions looks at deletable. Code 22 leaves it 0 on a live
    // connection, giving flags 0, so ReportError does nothing.
    Nurl::Connection::OnError(client, code);
    vy7::HostState* hs = client->GetHostState(kind);
    if (!hs)
        return;
    client->_statedata.replystatus[vy7::kReplyHostPending + kind] = 0;
    hs->OnError(this, magnitude(code));
}

// Finds open connections only: Close removes the entry, so a closed one gives null even before it
// is deleted.
ClientHostConnection* clientFindConnection(int t)
{
    auto it = g_registry.find(t);
    return it == g_registry.end() ? nullptr : it->second;
}

// Includes closed connections that still wait for the sweep.
size_t clientConnectionCount() { return g_live.size(); }

// Handles at most one connection per call. Deleting one erases its map entry and a refusal handler
// may change the maps, so the walk can't go on afterwards; the remaining ones wait for later
// calls.
void clientSweepConnections()
{
    // Closed connections first: they have left the index registry but still need deleting.
    for (auto& [serial, c] : g_live) {
        if (c->deletable && !c->held && c->index < 0) {
            delete c;
            return;
        }
    }
    for (auto& [t, c] : g_registry) {
        if (c->deletable) {
            if (c->held)
                continue;
            // The destructor closes the endpoint and removes the entries from both maps.
            delete c;
            return;
        }
        // Gives up on a hello that stays unaccepted: with stamp 100000 the limit is exceeded from
        // clock 160001 on.
        if (!c->accepted && c->stamp + 60000 < nurlClock64) {
            // Its handler may close, reconnect and poll, changing the registry: the walk ends.
            Nurl::Connection* held = c;
            ++held->held;
            if (vy7::Client* client = vy7::Client::FromNurlIndex(t))
                held->OnRefused(client, -NURL_ETIMEDOUT);
            // Set even when no client was found, so that a loop waiting on this connection ends.
            held->answered = 1;
            --held->held;
            return;
        }
    }
}

void clientDeleteConnectionsOf(const vy7::Client* client)
{
    for (auto it = g_live.begin(); it != g_live.end();) {
        Nurl::Connection* c = it->second;
        // Advanced before the delete, because the destructor erases the current entry and with it
        // the iterator's position.
        ++it;
        if (c->owner != client)
            continue;
        if (c->held)
            c->owner = nullptr; // outlives its client: it must not reach the client's states
        else
            delete c;
    }
}

// Ignores held, so it must not run from inside a handler or a polling loop. Each delete erases its
// own entry, which is why the loop takes begin() anew.
void clientDeleteAllConnections()
{
    while (!g_live.empty())
        delete g_live.begin()->second;
    g_registry.clear();
}

// --- host states ---------------------------------------------------------------------------

namespace vy7 {

HostState::HostState(Client& client_, int kind_, HostState* parent_) : client(client_), kind(kind_), parent(parent_) {}

HostState::~HostState() = default;

// The index is tested as well as the state: a connection closed on its own has index -1 while the
// state may still read 2.
bool HostState::IsConnected() const { return connection && connection->index >= 0 && state == 2; }

// Closes the connection and forgets it without deleting it; Close has marked it for the sweep.
// With keepError the last error survives for the caller.
void HostState::Drop(bool keepError)
{
    state = 0;
    if (connection)
        connection->Close();
    connection = nullptr;
    index = -1;
    if (!keepError)
        error = 0;
    errorKey.clear();
}

// A host with a parent can connect only while the parent is accepted.
bool HostState::CanConnect() { return enabled && !quitting && (!parent || parent->IsConnected()); }

// Counts attempts and drops the old connection. Starting from 0, three calls return true and leave
// 1, 2 and 3; the fourth sees 3, sets -1 and returns false. -1 tells ReportError that reconnecting
// has been given up.
bool HostState::BeginReconnect()
{
    if (!CanConnect()) {
        reconnectCounter = -1;
        return false;
    }
    Drop();
    int n = reconnectCounter;
    reconnectCounter = n + 1;
    if (n > 2) {
        reconnectCounter = -1;
        return false;
    }
    return true;
}

// The plain host has no way to reconnect, so it reports giving up at once.
bool HostState::Reconnect()
{
    reconnectCounter = -1;
    return false;
}

const char* HostState::ExitAction() { return "quit"; }
const char* HostState::ConnectKey() { return "connect.host"; }
std::string HostState::ConnectText() { return chatLocString(ConnectKey()); }

const std::string& HostState::ErrorKey(int code)
{
    std::string name = nurlErrorName(magnitude(code));
    // The cast is needed because tolower is undefined for negative char values.
    for (char& ch : name)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // Kept in the member so that the returned reference stays valid, but only until the next
    // ErrorKey or Drop.
    errorKey = "connect.error." + name;
    return errorKey;
}

// Turns an error code into HOST_ACT_ bits for ReportError. A host that never got through its
// connect always yields 47, and so do codes from 40100 up.
uint32_t HostState::ErrorActions(int code)
{
    code = magnitude(code);
    if (!connection || !connection->connected)
        return 47;
    if (code >= 40100)
        return 47;
    // A connection already marked for deletion adds 24, so code 20000 gives 3 on a live connection
    // and 24 | 3 = 27 on a marked one.
    uint32_t r = connection->deletable ? 24 : 0;
    switch (code) {
    case 1: case 22:
        return r;
    case 20000:
        return r | 3;
    case 102: case 107: case 110: case 116: case 117: case 118: case 20002: case 20036:
        return 47;
    case 126: case 20033:
        return 27;
    default:
        // Other codes depend on the reconnect counter: 47 once it is negative, 27 before that.
        return reconnectCounter < 0 ? 47 : 27;
    }
}

void HostState::ReportError(int code, uint32_t flags)
{
    if (flags == 0)
        return;
    // Drop resets both error and state, so they are written after it. code is a copy, which lets
    // Service pass the error member itself.
    if (flags & HOST_ACT_DROP) {
        Drop();
        error = code;
        state = code != 0 ? -1 : 0;
    }
    // While the parent is connecting or reconnecting, its outcome decides what this host can do.
    // The flags are stored and Service tries them again later.
    if (parent && ((parent->state == 1 && parent->connection && parent->connection->index >= 0) ||
                   parent->reconnectCounter > 0)) {
        deferredActions = flags;
        return;
    }
    deferredActions = 0;
    if (!(flags & HOST_ACT_NOW)) {
        // A successful reconnect ends the matter silently. After a failure, -1 reports with 47, a
        // positive counter stays quiet because attempts remain, and 0 reports the original flags.
        if (flags & HOST_ACT_RECONNECT) {
            if (Reconnect())
                return;
            if (reconnectCounter == -1)
                flags = 47;
            else if (reconnectCounter > 0)
                return;
        } else if (reconnectCounter > 0) {
            // An error that asks for no reconnect isn't shown while a series of attempts is
            // running.
            return;
        }
    }
    client.OnConnectionError(this, flags);
}

// Blocks new connects and further error reports, but leaves an open connection alone.
void HostState::SetQuitting()
{
    enabled = 0;
    quitting = 1;
}

void HostState::Service()
{
    // ReportError clears the stored flags, or stores them again if the parent is still busy.
    if (deferredActions)
        ReportError(error, deferredActions);
}

void HostState::OnError(Nurl::Connection*, int code)
{
    if (quitting)
        return;
    error = magnitude(code);
    uint32_t flags = ErrorActions(error);
    ReportError(error, flags);
}

void HostState::LeaveWorld() {}

void HostState::Quit()
{
    enabled = 0;
    quitting = 1;
}

// Leaves out the parent check of the base class, so the map host can connect on its own.
bool MapHostState::CanConnect() { return enabled && !quitting; }

bool MapHostState::Reconnect()
{
    if (!BeginReconnect())
        return false;
    try {
        // A nonzero result leaves the counter positive, so more attempts may follow, whereas the
        // exception below sets it to -1 and ends them.
        if (client.Connect(client._statedata.hostaddress.address, client._statedata.hostaddress.port,
                           client._statedata.wantchat != 0) != 0)
            return false;
    } catch (const ClientNetError& e) {
        clientPrintf("Network connection error#%d: %s", e.code(), e.key());
        reconnectCounter = -1;
        return false;
    }
    client.OnReconnected();
    reconnectCounter = 0;
    return true;
}

void MapHostState::LeaveWorld()
{
    // The despawn message needs the open connection, so this has to come before a Drop.
    if (IsConnected())
        clientSendDespawn(connection->index);
}

// Beyond the base conditions, the client must know a chat server.
bool ChatHostState::CanConnect() { return HostState::CanConnect() && client.HasChatServer(); }

bool ChatHostState::Reconnect()
{
    if (!BeginReconnect())
        return false;
    try {
        if (!client.ConnectChat(true))
            return false;
    } catch (const ClientNetError& e) {
        clientPrintf("Network error#%d: %s", e.code(), e.key());
        reconnectCounter = -1;
        return false;
    }
    reconnectCounter = 0;
    return true;
}

bool CellHostState::Reconnect()
{
    if (!BeginReconnect())
        return false;
    ClientGameData& d = client._classdata;
    // Uses the address last stored in _classdata. g_live keeps track of the object, so the pointer
    // isn't freed here.
    auto* c = new ClientHostConnection(HOST_CELL, d.cellAddress, d.cellPort, d.playerId, d.loginWord, d.clientVersion);
    if (!c->Start(&client)) {
        c->deletable = 1;
        return false;
    }
    // The hello may stay unanswered: give up where the sweep would.
    pollForAnswer(c, nurlClock64 + 60000 + c->timeout, true);
    // May delete c, so from here on only the host state is asked for the outcome.
    clientSweepConnections();
    if (!IsConnected())
        return false;
    reconnectCounter = 0;
    return true;
}

void CellHostState::LeaveWorld()
{
    if (IsConnected())
        Drop();
}

} // namespace vy7

// --- hello text, hello reply, transfer, transport errors -----------------------------------

void clientHelloText(int kind, uint32_t playerId, char out[76])
{
    // The field is cleared in full because the text is usually shorter than it, and the rest must
    // not carry stack contents.
    std::memset(out, 0, NURL_HELLO_TEXT_BYTES);
    if (playerId == 0)
        std::memcpy(out, kBanner, sizeof kBanner);
    else
        snprintf(out, NURL_HELLO_TEXT_BYTES, kind == vy7::HOST_MAP ? "%u" : "R%u", playerId);
}

int clientHelloReply(ACTION_OBJECT* a)
{
    uint32_t unused = 0;
    int32_t result = 0;
    // This word is read only to reach the result behind it.
    int32_t at = nurlPackUInt32(0, a->buffer, a->bitOffset, &unused, 0);
    at = nurlPackInt32(0, a->buffer, at, &result, 0);
    if (at < 0)
        return -NURL_EINVAL;
    a->bitOffset = at;
    ClientHostConnection* c = clientFindConnection(a->t);
    if (!c)
        return -NURL_EINVAL;
    // Both handlers can close the connection or go on to reconnect and sweep, and c is still
    // written to afterwards.
    ++c->held;
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t)) {
        // A negative result is a refusal; 0 and above accept the player.
        if (result < 0)
            c->OnRefused(client, result);
        else
            c->OnAccepted(client);
    }
    // Set after the handlers, so a waiting loop that sees it finds the host state already updated.
    c->answered = 1;
    --c->held;
    return at;
}

// Moves the client to a new cell host and waits for the outcome: 0 is returned only once the new
// host has accepted the hello.
int clientTransportIndication(const nurlIndicationRecord& ind, int t)
{
    clientPrintf("tciRx ro:%u ip:%s:%u", ind.route, nurlFormatAddress(ind.address), unsigned(ind.port));
    vy7::Client* client = vy7::Client::FromNurlIndex(t);
    if (!client) {
        clientPrintf("tciNoClient");
        return -NURL_EINVAL;
    }
    vy7::HostState* cell = client->GetCellHostState();
    if (!cell || !cell->CanConnect()) {
        clientPrintf("tciNoCell");
        return -NURL_EINVAL;
    }
    if (cell->connection && cell->connection->index >= 0) {
        clientPrintf("*tciClose*");
        cell->Drop();
    }
    vy7::ClientGameData& d = client->_classdata;
    // Stored before connecting, so that a later CellHostState::Reconnect goes to the same host.
    d.cellAddress = ind.address;
    d.cellPort = ind.port;
    auto* c = new ClientHostConnection(vy7::HOST_CELL, d.cellAddress, d.cellPort, d.playerId, d.loginWord,
                                       d.clientVersion);
    if (!c->Start(client)) {
        c->deletable = 1;
        clientPrintf("tci!Start");
        return -NURL_EINVAL;
    }
    uint64_t deadline = nurlClock64 + c->timeout + 5000;
    // A reference into the client's data, so the client must stay alive throughout the wait.
    int32_t& pending = client->_statedata.replystatus[vy7::kReplyHostPending + vy7::HOST_CELL];
    pending = 1;
    // The connect callback clears the pending word before the hello is answered: wait for
    // the answer as well, so an accepted cell host is not taken for a failure.
    ++c->held;
    // After the connect, pending is 0 but answered and accepted are both 0, so the loop goes on
    // until the reply. State -1 ends it early when an error has been reported.
    while ((pending != 0 || (!c->answered && !c->accepted)) && cell->state != -1) {
        if (nurlClock64 > deadline) {
            // Released first, so that the closed connection can be deleted by a later sweep.
            --c->held;
            cell->Drop(true);
            // If the connect callback never ran, the cell state doesn't name c and Drop has not
            // closed it.
            if (cell->connection == nullptr && c->index >= 0)
                c->Close();
            // Written after Drop, which has just set the state to 0.
            cell->error = 1;
            cell->state = -1;
            clientPrintf("Connection timed out!");
            clientPrintf("tci!Rdy");
            return -NURL_EINVAL;
        }
        nurlPoll(1);
        clientSweepConnections();
    }
    --c->held;
    if (cell->IsConnected())
        return 0;
    clientPrintf("tciNoCnx");
    return -NURL_EINVAL;
}

void clientTransportError(int t, const uint8_t*, int, const NURL_CALLBACK*, int code)
{
    if (!clientNetworkStarted())
        return;
    vy7::Client* client = vy7::Client::FromNurlIndex(t);
    if (!client) {
        clientPrintf("t:%d err:%d transport error/no client", t, code);
        return;
    }
    int m = magnitude(code);
    // A closed connection has index -1, so a negative t could match one by accident.
    if (t >= 0) {
        for (int kind = 0; kind < 3; ++kind) {
            vy7::HostState* hs = client->GetHostState(kind);
            if (hs && hs->connection && hs->connection->index == t) {
                clientPrintf("t:%d err:%d transport error", t, m);
                hs->OnError(hs->connection, m);
                return;
            }
        }
    }
    clientPrintf("t:%d err:%d transport error/no state", t, m);
}

// --- host assignment, theme, close notice, installers ---------------------------------------

int clientUnpackHostAssignment(ACTION_OBJECT* a, HostAssignment* r)
{
    *r = HostAssignment{};
    int32_t at = nurlPackUInt32(0, a->buffer, a->bitOffset, &r->type, 8);
    at = nurlPackUInt16(0, a->buffer, at, &r->port, 0);
    at = nurlPackUInt32(0, a->buffer, at, &r->address, 0);
    at = nurlPackUInt32(0, a->buffer, at, &r->spare, 0);
    at = nurlPackInt32(0, a->buffer, at, &r->backchannel, 0);
    at = nurlPackUInt32(0, a->buffer, at, &r->enable, 0);
    at = nurlPackUInt32(0, a->buffer, at, &r->passed, 0);
    at = nurlPackUInt32(0, a->buffer, at, &r->theme, 0);
    // The key bytes are present only when both words are nonzero; reading them otherwise would run
    // into whatever follows.
    if (at >= 0 && r->backchannel != 0 && r->enable != 0) {
        at = nurlPackBytes(0, a->buffer, at, r->keys, int(sizeof r->keys));
        r->hasKeys = at >= 0;
    }
    return at < 0 ? -NURL_EINVAL : at;
}

int clientHostAssignment(ACTION_OBJECT* a)
{
    HostAssignment r;
    int at = clientUnpackHostAssignment(a, &r);
    if (at < 0)
        return at;
    a->bitOffset = at;
    // Type 5 assigns a map host and type 6 a cell host; another type is consumed without effect.
    if (r.type == 5) {
        if (r.theme != g_theme)
            clientSetTextureTheme(r.theme);
        clientMapAssigned(a->t, 1, r.address, r.port);
    } else if (r.type == 6) {
        // Without keys this call just stops the channel in place. It comes before the cell
        // assignment, which may connect and poll.
        clientBackchannelConnect(r.backchannel, r.port, a->t, r.enable != 0, r.hasKeys ? r.keys : nullptr);
        clientCellAssigned(a->t, 1, r.address, r.port);
    }
    // Key data is a secret: nothing of it outlives the receiver.
    volatile uint8_t* keys = r.keys;
    for (size_t i = 0; i < sizeof r.keys; ++i)
        keys[i] = 0;
    return at;
}

const char* clientThemeSuffix(uint32_t index) { return index < 25 ? kThemes[index] : nullptr; }
uint32_t clientTextureTheme() { return g_theme; }

void clientSetTextureTheme(uint32_t index)
{
    if (index == g_theme)
        return;
    // A number past the table, such as 25, keeps the current suffix, but the textures and trees
    // are still reloaded.
    if (index < 25) {
        g_theme = index;
        netJournal("setTextureThemeSuffix \"%s\"", kThemes[index]);
    }
    netJournal("reloadThemedTextures");
    atfLoadForest(); // the season's trees; the reload below brings the tree layers back
    netJournal("trnForceReload 1");
}

void clientSendCloseNotice()
{
    // Goes out at most once, and only while online with an accepted cell host.
    if (g_closeNoticeSent || !rnmainOnline)
        return;
    GameClient* client = GameClient::existing();
    if (!client)
        return;
    vy7::HostState* cell = client->GetCellHostState();
    int t = clientCellConnection(client);
    if (!cell || !cell->IsConnected() || t < 0)
        return;
    // The message has no body: its packer is nurlEmptyPacker, so no record is passed.
    nurlSend(t, g_closeHandle, nullptr, NURL_ROUTE_SOCKET);
    g_closeNoticeSent = true;
}

// After this the handles are null, so the installers must run again before a hello or close notice
// is sent.
void clientHostReset()
{
    g_helloHandle = nullptr;
    g_closeHandle = nullptr;
    g_theme = 0;
}

int clientInstallHelloCallbacks()
{
    try {
        nurlSelectClass(250, "");
        g_helloHandle = nurlMakeCallback(250, 212, "", clientPackHello, nullptr);
        nurlMakeCallback(250, 213, "", nullptr, clientHelloReply);
    } catch (const std::exception& e) {
        dmsFatal(__FILE__, __LINE__, -1, "network error", "callback allocation failed: %s", e.what());
    }
    // Clears an error code that registration may have left behind, so later checks don't pick it
    // up.
    nurlSetLastError(0);
    return 0;
}

int clientInstallHostCallbacks()
{
    // The hello class comes along with the host class, because each host connection starts with a
    // hello.
    clientInstallHelloCallbacks();
    try {
        nurlSelectClass(128, "");
        nurlMakeCallback(128, 3, "", nullptr, clientHostAssignment);
        g_closeHandle = nurlMakeCallback(128, 2, "", nurlEmptyPacker, nullptr);
    } catch (const std::exception& e) {
        dmsFatal(__FILE__, __LINE__, -1, "network error", "callback allocation failed: %s", e.what());
    }
    nurlSetLastError(0);
    return 0;
}
