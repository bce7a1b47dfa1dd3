/*
 * Runs the game client's side of a host session: it starts and stops the transport, keeps the
 * login values, opens the map and chat connections and waits for host replies. A login passes from
 * clientLogin to Client::Login, which stores the values, gets the single GameClient and calls
 * Connect; Connect polls until the map host answers and then brings up chat. The waiting loops
 * call nurlPoll themselves, so receivers run inside them and write the state the loops watch. The
 * network has to be started before a login, or clientSetLoginValues drops the values. Login
 * failures travel as ClientNetError until clientLogin turns them into -1 and keeps their key and
 * code.
 */
#include "net/client.h"

#include "core/str.h"
#include "core/dbg.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "net/dispatch.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "nurl/nurl_names.h"
#include "platform/plat_thread.h"
#include "sn/ivcSupport.h"

#include <cstdarg>
#include <cstdio>
#include <string>

int cellactive;

namespace {

// Null until GameClient::instance() first creates it and again after destroyInstance(); the
// connection lookups then answer -1.
GameClient* g_client;
bool g_networkStarted;
bool g_loggedIn;
uint32_t g_loginValues[3]; // player id, login word, client version
uint32_t g_instances;

ClientLoginHook g_loginHook;
int g_hookCellFlags = -1;
int g_hookChat = -1;
bool g_hookLoggedIn;
// Why the last clientLogin failed, for the page that tells the player.
std::string g_loginFailureKey;
int g_loginFailureCode;
bool g_data;

void wipeLoginValues()
{
    // Writing through a volatile pointer obliges the compiler to carry out the stores, even if it
    // finds nobody reading the values afterwards.
    volatile uint32_t* v = g_loginValues;
    v[0] = 0;
    v[1] = 0;
    v[2] = 0;
}

} // namespace

// --- client log, network start and stop ----------------------------------------------------

void clientPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = strFormatV(format, args);
    va_end(args);
    // The finished text goes in as an argument of "%s", so a percent sign inside it is not read as
    // a conversion a second time.
    dbgMessage(DBG_ERROR, 0, "%s", text.c_str());
    netJournal("clientPrintf %s", text.c_str());
}

bool clientNetworkStarted() { return g_networkStarted; }
bool clientIsLoggedIn() { return g_loggedIn; }

bool clientNetworkStart()
{
    if (g_networkStarted)
        return true;
    char name[31];
    snprintf(name, sizeof name, "morvClient_%d", int(platProcessId()));
    int result = nurlInit(0, name, clientTransportError, nullptr);
    if (result >= 0) {
        nurlSetIndicationHandler(clientTransportIndication);
        // Bitwise or runs every installer even after one has failed, and a single negative result
        // sets the sign bit of the whole: 0 | -1 | 0 is -1.
        result = commInstallClientCallbacks() | clientInstallChatCallbacks() | clientInstallAlertCallbacks() |
                 clientInstallLobbyCallbacks() | clientInstallMissionCallbacks() | clientInstallSpawnCallbacks() |
                 clientInstallHostCallbacks() | clientInstallInstanceCallbacks();
    }
    g_networkStarted = result >= 0;
    return g_networkStarted;
}

void clientNetworkStop()
{
    // A start whose installers failed leaves the flag false after the transport came up, so the
    // transport is asked as well.
    const bool wasStarted = g_networkStarted || nurlIsInitialized();
    g_networkStarted = false;
    g_loggedIn = false;
    // Wiped before the early return below, so a stop without a started network clears the stored
    // login too.
    wipeLoginValues();
    if (!wasStarted)
        return;
    // The host states let go of their connections first; the call after this block deletes the
    // connection objects and would leave these pointers dangling.
    if (g_client) {
        for (int kind = 0; kind < 3; ++kind) {
            if (vy7::HostState* hs = g_client->GetHostState(kind)) {
                hs->Drop();
                hs->connection = nullptr;
            }
        }
    }
    clientDeleteAllConnections();
    // Taken out before the shutdown, so closing the transport cannot call the client's handler any
    // more.
    nurlSetIndicationHandler(nullptr);
    if (nurlIsInitialized() && !nurlIsClosing())
        nurlShutdown();
    clientHostReset();
    // With no cell connection left, a flag still set would keep the window ignoring Alt+F4.
    cellactive = 0;
}

// --- client object -------------------------------------------------------------------------


namespace vy7 {

Client::Client()
{
    _statedata.instanceNumber = g_instances++;
    // The map state has to exist first, because the chat and cell states are both handed a pointer
    // to it.
    _classdata.hosts[HOST_MAP] = new MapHostState(*this, HOST_MAP, nullptr);
    _classdata.hosts[HOST_CHAT] = new ChatHostState(*this, HOST_CHAT, _classdata.hosts[HOST_MAP]);
    _classdata.hosts[HOST_CELL] = new CellHostState(*this, HOST_CELL, _classdata.hosts[HOST_MAP]);
    // Takes the values stored at this moment; a later login reaches an existing client through
    // clientSetLoginValues instead.
    _classdata.playerId = g_loginValues[0];
    _classdata.loginWord = g_loginValues[1];
    _classdata.clientVersion = g_loginValues[2];
}

Client::~Client()
{
    for (int kind = 0; kind < 3; ++kind) {
        // A reference to the table slot, so the null written after the delete lands in the table
        // and not in a copy.
        HostState*& hs = _classdata.hosts[kind];
        if (!hs)
            continue;
        // The connections are touched only while the network runs; clientNetworkStop has already
        // deleted them otherwise.
        if (g_networkStarted) {
            hs->state = 0;
            if (hs->connection)
                hs->connection->Close();
            hs->connection = nullptr;
            hs->error = 0;
            hs->errorKey.clear();
        }
        delete hs;
        hs = nullptr;
    }
    // A connection whose owner is gone must not call back into it.
    if (g_networkStarted)
        for (int t = 0; t < Nurl::MaxConnections; ++t)
            if (nurlGetEndpointOwner(t) == this)
                nurlSetEndpointOwner(t, nullptr);
    clientDeleteConnectionsOf(this);
    // Volatile again: the object is about to end, so a plain store here would count as dead and
    // could be dropped.
    volatile uint32_t* word = &_classdata.loginWord;
    *word = 0;
}

// Finds the client that owns a transport index. A negative index gives null, and so does an index
// whose owner the destructor has cleared.
Client* Client::FromNurlIndex(int t)
{
    if (t < 0)
        return nullptr;
    return static_cast<Client*>(nurlGetEndpointOwner(t));
}

// Keeps the part of the channel name between its first two dashes: "a-b-c" gives "b", "a-b" also
// gives "b", and a name without a dash empties the stored one. Only the first entry of type "ch"
// is used; a list without one leaves the old name standing.
void Client::OnChannelList(std::vector<ivc::api::ChannelInfo>& list)
{
    std::lock_guard<std::mutex> hold(voicelock);
    for (const ivc::api::ChannelInfo& entry : list) {
        if (entry.channelType != "ch")
            continue;
        const std::string& name = entry.channelName;
        size_t first = name.find('-');
        if (first == std::string::npos) {
            voicechannelname.clear();
        } else {
            size_t second = name.find('-', first + 1);
            voicechannelname = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        }
        break;
    }
    // Raised for every list, even one that changes nothing, so a reader can tell by comparing
    // numbers that a list has arrived.
    ++channellistversion;
}

void Client::OnVoiceText(std::string) {}
void Client::OnVoiceEvent() {}
void Client::OnVoiceTextList(std::string, std::vector<std::string>) {}
void Client::OnBanStatus(ivc::api::BanStatus&)
{
    // Only a flag is raised here; TakeVoiceRefresh collects it later under the same lock.
    std::lock_guard<std::mutex> hold(voicelock);
    _classdata.voicerefresh = 1;
}
void Client::Service() { nurlPoll(0); }

// Returns false and leaves both arrays untouched while the position record has no cell up with a
// vehicle.
bool Client::GetListenerPosition(double position[3], double facing[3])
{
    GmlpPosition p;
    gmlpReadPosition(&p); // under the frame loop's position mutex
    if (!p.cellUpWithVehicle)
        return false;
    position[0] = p.x;
    position[1] = p.y;
    // The third coordinate changes sign on the way out: 120 becomes -120. The facing is flat, with
    // a third component of 0.
    position[2] = -p.z;
    facing[0] = p.dirX;
    facing[1] = p.dirY;
    facing[2] = 0;
    return true;
}

void Client::DoVehicleJoin()
{
    for (HostState* hs : _classdata.hosts)
        if (hs)
            hs->Service();
}

void Client::Spare9() {}

void Client::LeaveWorld()
{
    for (HostState* hs : _classdata.hosts)
        if (hs)
            hs->LeaveWorld();
}

void Client::SetChatFlagMode(bool on) { _statedata.chatflagmode = on; }
void Client::SetHC(bool on) { _statedata.ishc = on; }
void Client::SetKilledByAI(bool on) { _classdata.killedbyai = on; }
bool Client::WasKilledByAI() { return _classdata.killedbyai; }
// Reads and clears the flag under one lock, so a ban status that comes between the two steps is
// not lost.
bool Client::TakeVoiceRefresh()
{
    std::lock_guard<std::mutex> hold(voicelock);
    bool was = _classdata.voicerefresh;
    _classdata.voicerefresh = 0;
    return was;
}
bool Client::IsHC() { return _statedata.ishc; }

void Client::SetHostAddress(uint32_t address, uint16_t port)
{
    _statedata.hostaddress.address = address;
    _statedata.hostaddress.port = port;
}


void Client::ProcessChatServerInfo(const ChatServerInfo& r)
{
    // Connect sets wantchat before it polls; information arriving while chat is not wanted is
    // dropped.
    if (!_statedata.wantchat)
        return;
    _statedata.chatserver.loginWord = r.loginWord;
    _statedata.chatserver.address = r.address;
    _statedata.chatserver.port = r.port;
    // This is the flag that Connect's chat wait watches, so the address, port and word are written
    // before it.
    _statedata.chatserver.known = 1;
    // From here on the client logs in with the word sent for the chat host; ConnectChat passes
    // this field on.
    _classdata.loginWord = r.loginWord;
}

void Client::ProcessChatLine(const ChatLine&) {}
void Client::ProcessChannelTuned(const ChannelTune&) {}
void Client::ProcessChannelCleared(const ChannelClear&) {}
void Client::ProcessChatEvent(const ChatEvent&) {}
void Client::ProcessCaptureNotice(const CaptureNotice&) {}
void Client::ProcessChatWhoEmpty(uint32_t) {}
void Client::ProcessSquadControl(const SquadReply&) {}
void Client::ProcessSwingMeter(const SwingMeter& r)
{
    _statedata.sidebalance = r.sideBalance;
    _statedata.spawndelay = r.spawnDelay;
    _statedata.sidedelay = r.sideDelay;
}

void Client::ProcessOpinionPoll(const OpinionPoll& r) { _classdata.poll = r; }
void Client::Spare102() {}
void Client::ProcessStratOwnership(const Strat::EventPacket&) {}
void Client::ProcessVehicleState(const VehicleState&) {}
void Client::ProcessVehicleRemoval(uint64_t) {}
void Client::ProcessVehicleHit(const VehicleHitMessage&) {}
void Client::ProcessHCUnitLocation(const HCUnitLocation&) {}
void Client::ProcessUnitCountryChange(const HCUnitCountryChange&) {}
void Client::Spare119() {}
bool Client::ProcessStoUpdate(uint32_t, ACTION_OBJECT*) { return false; }
void Client::OnReconnected() {}
void Client::OnRedirect() {}

bool Client::HasChatServer() { return g_loggedIn && _statedata.wantchat && _statedata.chatserver.known; }

// Opens the chat connection. Without wait, true means only that the start worked, not that the
// host accepted. With wait it polls for up to 30000 ms and returns true only if the connection is
// accepted and still alive at the end.
bool Client::ConnectChat(bool wait)
{
    if (!g_loggedIn || !_statedata.wantchat || !_statedata.chatserver.known)
        return false;
    auto* c = new ClientHostConnection(HOST_CHAT, _statedata.chatserver.address, uint16_t(_statedata.chatserver.port),
                                       _classdata.playerId, _classdata.loginWord, _classdata.clientVersion);
    if (!c->Start(this)) {
        // A connection that did not start is only marked; the sweep is what deletes it.
        c->deletable = 1;
        return false;
    }
    if (!wait)
        return true;
    const uint64_t deadline = nurlClock64 + 30000;
    // The hold keeps a sweep from deleting the connection while this loop still reads it, so each
    // way out has to give it back.
    ++c->held;
    for (;;) {
        if (c->accepted)
            break;
        // Accepted was tested first, so an answer seen here is a refusal.
        if (c->answered) {
            --c->held;
            clientSweepConnections();
            return false;
        }
        if (nurlClock64 > deadline) {
            --c->held;
            clientPrintf("failed connecting to chat");
            return false;
        }
        nurlPoll(1);
    }
    --c->held;
    // The index is copied before the sweep, which may delete the connection now that the hold is
    // gone. Afterwards the pointer is only compared, never followed.
    const int t = c->index;
    clientSweepConnections();
    int code = 0;
    uint64_t since = 0;
    return t >= 0 && clientFindConnection(t) == c && nurlEndpointStatus(t, &code, &since);
}

void Client::OnConnectionLost() {}
void Client::OnConnectionError(HostState*, uint32_t) {}
void Client::OnKickBan() {}
void Client::ShowLoadingText(const char*) {}
bool Client::IsVoiceBlocked() { return false; }

int Client::Login(uint32_t address, uint32_t playerId, uint32_t loginWord, uint32_t version, uint16_t port)
{
    GameClient* client = nullptr;
    try {
        // Stored before instance(), because a client created there copies the values in its
        // constructor.
        clientSetLoginValues(playerId, loginWord, version);
        client = GameClient::instance();
        if (client->Connect(address, port, true) != 0)
            throw ClientNetError(-1, "connect.login.badlogin");
        // Connect can succeed without a chat connection, for instance while the chat state is
        // reconnecting, but a login needs one.
        if (clientChatConnection(client) < 0)
            throw ClientNetError(410, "connect.login.nochat");
    } catch (const ClientNetError& e) {
        dbgMessage(DBG_COMM, 1, "Client::Login generated an error: %d, %s", e.code(), e.key());
        throw;
    }
    dbgMessage(DBG_COMM, 2, "Connected to host");
    return clientMapConnection(client);
}

// Returns -NURL_EINVAL without a login or a map host state, otherwise the map state's error, where
// 0 is success. Failures during the connection are thrown as ClientNetError.
int Client::Connect(uint32_t address, uint16_t port, bool wantChat)
{
    if (!g_loggedIn)
        return -NURL_EINVAL;
    // Both 0 and 27017 are replaced, so a caller may pass 0 for the usual game port.
    if (port == 0 || port == 27017)
        port = 27015;
    _statedata.wantchat = wantChat;
    SetHostAddress(address, port);
    ShowLoadingText("loading.network.host");
    HostState* map = _classdata.hosts[HOST_MAP];
    if (!map)
        return -NURL_EINVAL;
    ClientHostConnection* c = nullptr;
    bool holding = false;
    try {
        c = new ClientHostConnection(HOST_MAP, address, port, _classdata.playerId, _classdata.loginWord,
                                     _classdata.clientVersion);
        if (!c->Start(this)) {
            c->deletable = 1;
            dmsLog(__FILE__, __LINE__, DMS_INFO, "Failed to start host connection");
            throw ClientNetError(-1, "connect.login.auth.failed");
        }
        ShowLoadingText("loading.network.loggingin");
        // The sweep runs too, so a host that never answers the hello fails it at 60000 ms.
        ++c->held;
        holding = true;
        while (!c->answered && !c->accepted) {
            nurlPoll(1);
            clientSweepConnections();
        }
        --c->held;
        holding = false;
        // Three endings are told apart: never connected is a timeout, connected but not accepted
        // is a refusal, and accepted goes on. The refusal's key depends on whether the map state
        // was reconnecting.
        if (!c->connected)
            throw ClientNetError(-1, "connect.login.auth.timeout");
        if (!c->accepted)
            throw ClientNetError(-1, map->reconnectCounter <= 0 ? "connect.login.auth.failed"
                                                               : "connect.login.auth.reconnectfailed");
        RequestPlayerMetaData();
    } catch (const ClientNetError&) {
        // The flag tells whether the error came out of the polling loop; the checks after the loop
        // throw with the hold already returned, and a second decrement would unbalance the count.
        if (c && holding)
            --c->held;
        clientSweepConnections();
        throw;
    }
    HostState* chat = _classdata.hosts[HOST_CHAT];
    if (!wantChat || (chat && chat->connection) || (chat && chat->reconnectCounter > 0)) {
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "not looking for chat");
    } else {
        ShowLoadingText("loading.network.chat");
        if (!_statedata.chatserver.known) {
            // The chat address arrives through ProcessChatServerInfo during these polls; after
            // 30000 ms without it the login fails.
            const uint64_t deadline = nurlClock64 + 30000;
            while (!_statedata.chatserver.known) {
                if (nurlClock64 >= deadline)
                    throw ClientNetError(-1, "connect.login.chat.timeout");
                nurlPoll(1);
                clientSweepConnections();
            }
        }
        dmsLog(__FILE__, __LINE__, DMS_INFO, "connecting to chat");
        if (!ConnectChat(true))
            throw ClientNetError(-1, "connect.login.chat.timeout");
    }
    ShowLoadingText("loading.network.complete");
    return map->error;
}

int Client::ReplyHost(int index)
{
    // Indexes from kReplyHostPending upward carry the host kind as their offset: kReplyHostPending
    // + 2 gives 2.
    if (index >= kReplyHostPending)
        return index - kReplyHostPending;
    // The message of the day, the recruiter lists and the squad join come from the chat host.
    if (index == 5 || index == 13 || index == 15)
        return HOST_CHAT;
    return HOST_MAP;
}

// Marks the reply word as pending with 1 and polls until a receiver changes it, then returns the
// new value: 0 for done, -1 for refused. A timeout also returns -1, so a caller that must tell the
// two apart checks whether the word is still 1.
int Client::WaitForReply(int index, uint32_t seconds)
{
    if (index < 0 || index >= kReplyWords)
        return -NURL_EINVAL;
    nurlUpdateClock64();
    const int kind = ReplyHost(index);
    const HostState* host = GetHostState(kind);
    // The serial tells a new connection from the one that left a wait unanswered, so a reconnected
    // host is waited for again.
    const int32_t connection = host && host->connection ? host->connection->serial : -1;
    UnansweredWait& last = m_unanswered[kind];
    // Waits run inside receivers: a host that answers nothing must not stack them up.
    const bool unanswering = last.set && last.connection == connection && nurlClock64 < last.until &&
                             _statedata.replystatus[last.slot] == 1;
    if (last.set && !unanswering)
        last.set = false;
    int32_t& word = _statedata.replystatus[index];
    // Written only after the test above, which may read this very word: set earlier, it would hide
    // a late answer to the previous wait.
    word = 1;
    if (unanswering) {
        // As a wait of no time: an answer that comes later still writes the word.
        netJournal("WaitForReply %d not waited for", index);
        return -1;
    }
    // The product is 32 bits wide: 10 seconds give 10000 ms, and anything above 4294967 seconds
    // wraps. With 0 the loop does not run at all.
    const uint64_t deadline = nurlClock64 + uint32_t(seconds * 1000u);
    while (nurlClock64 < deadline) {
        if (nurlIsInitialized()) {
            nurlPoll(0);
            clientSweepConnections();
        } else {
            // With no transport to poll, the clock has to be moved by hand or the deadline would
            // never be reached.
            nurlUpdateClock64();
        }
        if (word != 1)
            return word;
    }
    // A wait of no time proves nothing about the host, so it does not block later waits.
    if (seconds > 0)
        last = UnansweredWait{true, connection, index, nurlClock64 + kNoBlockAfterUnansweredMs};
    return -1;
}

void Client::SetReplyPending(int index)
{
    if (index >= 0 && index < kReplyWords)
        _statedata.replystatus[index] = 1;
}

void Client::ClearReplyStatus(int index)
{
    if (index >= 0 && index < kReplyWords)
        _statedata.replystatus[index] = 0;
}

void Client::Quit()
{
    for (HostState* hs : _classdata.hosts)
        if (hs)
            hs->Quit();
}

void Client::CreateVoiceClient()
{
    netJournal("createVoiceClient");
    _classdata.voiceclient = ivc::api::createVoiceClient();
}

// Registers the player with the voice service and passes this client as the receiver of its
// callbacks. CreateVoiceClient has to come first; without a voice client the result is -1.
int Client::RegisterVoice()
{
    voicechanneltypes = {"target", "mission", "crew", "3dchan", "tvk", "gm", "hc", "side", "lobby", "squad", "ch"};
    const uint32_t a = _statedata.hostaddress.address;
    char host[16];
    // The top byte is printed first, so 0xC0 there starts the text with 192. Four numbers of three
    // digits, three dots and the terminator fill the 16 bytes exactly.
    snprintf(host, sizeof host, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    if (!_classdata.voiceclient)
        return -1;
    char name[24];
    // The player name is a number here and is sent in decimal; the largest 64-bit value has 20
    // digits and fits.
    snprintf(name, sizeof name, "%llu", static_cast<unsigned long long>(GetPlayerName(_classdata.playerId)));
    netJournal("registerPlayer %u %s %s %zu %d", _classdata.playerId, name, host, voicechanneltypes.size(), 1);
    int r = _classdata.voiceclient->registerPlayer(_classdata.playerId, name, host, voicechanneltypes, this, true);
    if (r != 0) {
        clientPrintf("ivc!Err");
        netJournal("uiSetVoiceAvailable 0");
    }
    return r;
}

void Client::ReleaseVoiceTransmit() {}

} // namespace vy7

// --- GameClient ----------------------------------------------------------------------------

GameClient* GameClient::instance()
{
    if (!g_client)
        g_client = new GameClient;
    return g_client;
}

// Does not create the client, so a status query before the first login has no side effect.
GameClient* GameClient::existing() { return g_client; }

void GameClient::destroyInstance()
{
    delete g_client;
    g_client = nullptr;
    // Its connections are closed: the window's close is no longer held back for a cell host.
    cellactive = 0;
}

void GameClient::ShowLoadingText(const char* key) { netJournal("ShowLoadingText %s", key); }


void GameClient::LeaveWorld()
{
    Client::LeaveWorld();
    spawnstate = 0;
}

void GameClient::ApplyVoiceChannelList()
{
    // Several lists that arrive between two calls lead to one update, since only the latest number
    // is compared.
    const uint64_t version = GetChannelListVersion();
    if (version != appliedChannelListVersion) {
        appliedChannelListVersion = version;
        if (GetData())
            UpdateCurrentChannelType();
    }
}

// --- connection indexes, login values, listener snapshot ----------------------------------

namespace {
int connectionOf(const vy7::Client* client, int kind)
{
    if (!client)
        return -1;
    const vy7::HostState* hs = client->_classdata.hosts[kind];
    if (!hs || !hs->connection)
        return -1;
    return hs->connection->index;
}
} // namespace

int clientMapConnection(const vy7::Client* client) { return connectionOf(client, vy7::HOST_MAP); }
int clientChatConnection(const vy7::Client* client) { return connectionOf(client, vy7::HOST_CHAT); }
int clientCellConnection(const vy7::Client* client) { return connectionOf(client, vy7::HOST_CELL); }

// Returns -1 before the network start. Once logged in it returns 0 and keeps the first values,
// until clientNetworkStop clears the flag.
int clientSetLoginValues(uint32_t playerId, uint32_t loginWord, uint32_t version)
{
    if (!g_networkStarted)
        return -1;
    if (g_loggedIn)
        return 0;
    g_loginValues[0] = playerId;
    g_loginValues[1] = loginWord;
    g_loginValues[2] = version;
    // A client built earlier holds its own copies, which would otherwise stay at the old login.
    if (g_client) {
        g_client->_classdata.playerId = playerId;
        g_client->_classdata.loginWord = loginWord;
        g_client->_classdata.clientVersion = version;
    }
    g_loggedIn = true;
    return 0;
}

bool clientCellHostConnected()
{
    GameClient* client = GameClient::existing();
    vy7::HostState* cell = client ? client->GetCellHostState() : nullptr;
    return cell && cell->IsConnected();
}

// --- what the shell calls ------------------------------------------------------------------

void clientNotifyMapHostClose() { clientSendCloseNotice(); }
void clientSendQueued() {}

int clientLogin(uint32_t address, uint32_t playerId, uint32_t oneTimePassword, uint32_t version, uint16_t port)
{
    // An earlier failure is forgotten first; an empty key is how clientLoginFailure knows there is
    // nothing to report.
    g_loginFailureKey.clear();
    g_loginFailureCode = 0;
    if (g_loginHook) {
        int result = g_loginHook(address, playerId, oneTimePassword, version, port);
        g_hookLoggedIn = result >= 0;
        return result;
    }
    try {
        return vy7::Client::Login(address, playerId, oneTimePassword, version, port);
    } catch (const ClientNetError& e) {
        // The host's own refusal (its code, kept by the map host state) says more than the
        // login's key; a login that never got an answer has only the key.
        GameClient* client = GameClient::existing();
        vy7::HostState* map = client ? client->GetHostState(0) : nullptr;
        if (map && map->error != 0) {
            g_loginFailureCode = map->error;
            g_loginFailureKey = map->ErrorKey(map->error);
        } else {
            // The login's own codes are no host's (-1: none given).
            g_loginFailureCode = e.code() > 0 ? e.code() : 0;
            g_loginFailureKey = e.key();
        }
        return -1;
    }
}

bool clientLoginFailure(std::string* errorKey, int* code)
{
    if (g_loginFailureKey.empty())
        return false;
    *errorKey = g_loginFailureKey;
    *code = g_loginFailureCode;
    return true;
}

int clientChatConnection()
{
    if (g_loginHook)
        return g_hookLoggedIn ? g_hookChat : -1;
    return clientChatConnection(GameClient::existing());
}

int clientCellFlags()
{
    if (g_loginHook)
        return g_hookLoggedIn ? g_hookCellFlags : -1;
    return clientChatConnection(GameClient::existing());
}

bool clientGetData() { return g_data; }
void clientCreateData() { g_data = true; }

void clientGoOffline()
{
    // The hook's login is kept apart from the network's, and the stop below does not reset it.
    g_hookLoggedIn = false;
    clientNetworkStop();
}

void clientSetLoginHook(ClientLoginHook hook, int cellFlagsEndpoint, int chatEndpoint)
{
    g_loginHook = hook;
    g_hookCellFlags = cellFlagsEndpoint;
    g_hookChat = chatEndpoint;
    // The given indexes stay hidden behind -1 until a hooked login succeeds. A null hook brings
    // back the real network path.
    g_hookLoggedIn = false;
}
