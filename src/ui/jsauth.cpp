/*
 * Gives page scripts the login service: an AuthHandler object whose methods send requests over one
 * connection shared by the whole process, and client functions for the Steam login and the start
 * of play. Requests return at once; the page polls CheckMessages, which takes one status from the
 * connection and calls the matching On... method on the handler. A Connect or Disconnect made
 * inside such a method is only noted, and carried out when the method has returned. The Steam
 * functions keep a step of their own, which selects the request the next call makes.
 */
#include "ui/jsauth.h"
#include "ui/jsclient.h"

#include "app/app.h"
#include "app/clientneterror.h"
#include "app/rnmain.h"
#include "app/serveraddr.h"
#include "core/authrec.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "net/arena.h"
#include "nurl/auth.h"
#include "nurl/dms.h"
#include "trel/message.h"
#include "ui/chat_session.h"

#include <cstdlib>
#include <memory>

using Trel::js::PROP_PERMANENT;
using Trel::js::PROP_READONLY;

namespace {

// Null while there is no connection, in which case CheckMessages, Login, PollArenas and JoinArena
// fail. The handlers hold no connection themselves, so a Connect on one replaces what the others
// use.
std::unique_ptr<AuthConnection> g_connection;
// The Steam road: step and the last answer's text (no Steam here: no ticket is ever held).
int g_steamStep = 0;
std::string g_lastAnswer;

// Without the "authserver" switch: a host of this machine.
constexpr const char* kDefaultAuthHost = "localhost";

// An empty, non-numeric or out-of-range switch falls back to the default port: "abc" is read as 0
// and "70000" is above 65535, so both give AUTH_DEFAULT_PORT.
uint16_t authPort()
{
    const int port = cmdAuthServerPort[0] ? atoi(cmdAuthServerPort) : 0;
    return port > 0 && port < 65536 ? uint16_t(port) : AUTH_DEFAULT_PORT;
}

// Does nothing without a connection, so callers need not test for one.
void closeConnection()
{
    if (g_connection)
        g_connection->authClose();
    g_connection.reset();
}

// Makes the connection; false with the thrown key set as the script's exception.
bool openConnection(JSContext* cx, const std::string& host)
{
    // The old connection goes first, so a failed attempt leaves none instead of the previous one.
    closeConnection();
    try {
        g_connection = std::make_unique<AuthConnection>(host.c_str(), authPort(), cmdSetServerAddress);
    } catch (const std::exception& e) {
        g_connection.reset();
        if (cx) {
            // The exception text is the key itself. The native then returns false, which makes the
            // engine throw the pending exception in the script.
            JS::RootedValue error(cx, Trel::js::ToJSStringA(e.what()));
            JS_SetPendingException(cx, error);
        }
        return false;
    }
    return true;
}

// Calls a method of the page's handler with one text or, when both texts are null, with no
// argument. text16 wins over text8 if both are given. The values are rooted because building
// strings and running script can start a garbage collection.
void callMethod(jsAuthHandler* self, const char* name, const char* text8, const char16_t* text16 = nullptr)
{
    JSContext* cx = self->Context();
    if (!cx)
        return;
    JS::RootedValueVector args(cx);
    if (text8 || text16) {
        JS::RootedValue v(cx, text16 ? Trel::js::ToJSString(text16) : Trel::js::ToJSString(Trel::ToWide(text8)));
        if (!args.append(v))
            return;
    }
    JS::RootedValue ignored(cx);
    // A method the page did not define is skipped.
    self->CallFunctionName(name, args, &ignored);
}

jsAuthHandler* handlerThis(const JS::CallArgs& args) { return Trel::js::NativeThis<jsAuthHandler>(args); }

bool auth_Connect(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsAuthHandler* self = handlerThis(args);
    if (!self)
        return false;
    std::string host = args.length() >= 1 ? Trel::ToUtf8(Trel::js::ToWideString(args[0])) : std::string();
    // The host is the script's argument, else the "authserver" switch, else localhost.
    if (host.empty())
        host = cmdAuthServer[0] ? cmdAuthServer : kDefaultAuthHost;
    // When the call is deferred, true says only that the request was noted; a failure then
    // surfaces as an exception from CheckMessages.
    args.rval().setBoolean(true);
    // Opening now would replace the connection while CheckMessages is still handling a status from
    // it. A second Connect in the same callback overwrites the host, so the last one counts.
    if (self->inCallback) {
        self->connectRequested = true;
        self->connectHost = host;
        return true;
    }
    if (!openConnection(cx, host))
        return false;
    return true;
}

bool auth_Disconnect(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsAuthHandler* self = handlerThis(args);
    if (!self)
        return false;
    // Deferred for the same reason as in Connect; outside a callback the connection closes at
    // once.
    if (self->inCallback)
        self->disconnectRequested = true;
    else
        closeConnection();
    args.rval().setBoolean(true);
    return true;
}

// Handles at most one status a call, so the page has to keep polling. Without a connection it
// fails, even after a Disconnect the page asked for itself.
bool auth_CheckMessages(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsAuthHandler* self = handlerThis(args);
    if (!self || !g_connection)
        return false;
    args.rval().setBoolean(true);
    const AuthStatus& pending = g_connection->status();
    // A waiting status is left in the connection untaken, so the page gets no call for it.
    if (pending.event == AUTH_EVENT_NONE || pending.key == "authconn.waiting")
        return true;
    // Held locally, so the texts handed to the page outlive whatever happens to the connection.
    const AuthStatus status = g_connection->authTakeStatus();
    // The page may drop its last reference to the handler inside the callback; the root keeps the
    // object alive for the deferred work below.
    JS::RootedObject keep(cx, self->ScriptObject());
    self->inCallback = true;
    // Indexed by the event number: 2 gives OnConnect, 5 gives OnArenaJoin. The range test before
    // the call keeps other values out of the table.
    static const char* const kMethods[] = {"OnError", "OnError", "OnConnect", "OnLogin", "OnArenaUpdate", "OnArenaJoin"};
    if (status.key == "authconn.complete") {
        // The list is rebuilt before OnArenaUpdate runs, so the page reads the new arenas from
        // within that method.
        if (status.event == AUTH_EVENT_ARENA_UPDATE && self->arenas) {
            self->arenas->clear();
            const std::vector<AuthArena>& list = g_connection->arenas();
            // The access argument 0 means an arena in state 8 or above is shown as not joinable.
            for (size_t i = 0; i < list.size(); ++i)
                self->arenas->setAt(*new jsGameArena(list[i], 0), uint32_t(i));
        }
        if (status.event >= 1 && status.event <= 5)
            callMethod(self, kMethods[status.event], nullptr);
    } else if (status.key == "authconn.urlresponse") {
        callMethod(self, "OnURLResponse", status.url.c_str());
    } else if (status.key == "authconn.ftpresponse") {
        callMethod(self, "OnFTPResponse", status.ftp.c_str());
    } else {
        // Keys not handled above are errors: the key selects a localised text, the detail fills
        // its argument, and the page gets the result in OnError.
        const std::string text = locFormatArgs(status.key.c_str(), {Trel::ToUtf8(status.detail.c_str())});
        callMethod(self, "OnError", text.c_str());
    }
    self->inCallback = false;
    // The disconnect runs before the connect whatever order the page used, so a page that asked
    // for both ends up with a new connection. Each flag is cleared before its work, so it is not
    // repeated at the next poll.
    if (self->disconnectRequested) {
        self->disconnectRequested = false;
        closeConnection();
    }
    if (self->connectRequested) {
        self->connectRequested = false;
        // The script exception is already set at this point, so false passes the failure to the
        // page that polled.
        if (!openConnection(cx, self->connectHost))
            return false;
    }
    return true;
}

bool auth_Login(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsAuthHandler* self = handlerThis(args);
    if (!self || !g_connection || args.length() < 3)
        return false;
    // The user name in the engine's byte form; the password as UTF-16, digested, never kept.
    std::u16string wideUser = Trel::js::ToWideString(args[0]);
    std::string user;
    // Each UTF-16 unit keeps its low byte: "é", U+00E9, becomes the single byte 0xE9, not its two
    // UTF-8 bytes.
    for (char16_t c : wideUser)
        user += char(c & 0xFF);
    const std::u16string password = Trel::js::ToWideString(args[1]);
    AuthLoginRecord record;
    authMakeLoginRecord(&record, user, password);
    AuthLoginRequest request;
    // The request takes the user name and the digest text from the record; the password itself is
    // not put in it.
    request.userName = record.userName;
    request.digest = record.digestText;
    g_connection->authSendLogin(request);
    // True means the request was handed over. The outcome comes through CheckMessages, as OnLogin
    // or OnError.
    args.rval().setBoolean(true);
    return true;
}

bool auth_PollArenas(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsAuthHandler* self = handlerThis(args);
    if (!self || !g_connection)
        return false;
    // Nothing is returned here but true; the arenas property changes when CheckMessages takes an
    // arena update.
    g_connection->authPollArenas();
    args.rval().setBoolean(true);
    return true;
}

bool auth_JoinArena(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsAuthHandler* self = handlerThis(args);
    if (!self || !g_connection || args.length() < 1 || !args[0].isObject())
        return false;
    // The cast refuses script objects that are not arenas. The id is then read from the native
    // object, not from the script property.
    auto* arena = dynamic_cast<jsGameArena*>(Trel::js::Object::FromScriptObject(&args[0].toObject()));
    if (!arena)
        return false;
    g_connection->authJoinArena(arena->Id());
    args.rval().setBoolean(true);
    return true;
}

// Ids that tie the entries of kProperties to the cases of GetProperty; a new property needs both.
enum : int8_t { A_GOOD = 0, A_CONNECTED = 1, A_LOGGEDIN = 2, A_ARENAS = 3 };

} // namespace

// ---- arenas ------------------------------------------------------------------------------------

const char* jsArenaStateWord(int s)
{
    // Positive states are settled first, so the switch sees only 0 and below: 5 is "locked", 8 is
    // "maintenance", -2 is "starting" and -4 is "offline".
    if (s >= 8)
        return "maintenance";
    if (s >= 1)
        return "locked";
    switch (s) {
    case 0: return "zoduve";
    case -1: return "syncing";
    case -2: return "starting";
    case -3: return "loading";
    default: return "offline";
    }
}

// Joining depends on the number, not on the state word: state 3 reads "locked" and can still be
// joined, and 8 can be joined only with maintenance access.
bool jsArenaCanJoin(int s, int maintenanceAccess) { return (s >= 0 && s <= 7) || (s >= 8 && maintenanceAccess != 0); }

const JSClass jsGameArena::kClass = Trel::js::MakeClass("GameArena");

// The properties are a snapshot, read-only and permanent, so a changed arena needs a new object;
// CheckMessages makes one for each list entry at every update.
jsGameArena::jsGameArena(const AuthArena& arena, int maintenanceAccess) : Object(&kClass, nullptr, nullptr), id_(arena.id)
{
    JSContext* cx = Context();
    // Without a script engine or object the arena still holds its id, but has no properties.
    if (!cx || !ScriptObject())
        return;
    // Nothing in the script refers to the object yet, so it is rooted while the strings and
    // properties are made, any of which may start a collection.
    AddRoot();
    const unsigned fixed = PROP_PERMANENT | PROP_READONLY;
    // The name arrives from the server: a new string, not a word interned for the process.
    JS::RootedValue v(cx, Trel::js::ToJSString(Trel::ToWide(arena.name.substr(0, 128).c_str())));
    DefineProperty("name", v, fixed);
    v.setInt32(arena.id);
    DefineProperty("id", v, fixed);
    // The state words are a small fixed set, so interning them cannot grow without limit as it
    // could with names from the server.
    v.set(Trel::js::InternString(jsArenaStateWord(arena.state)));
    DefineProperty("state", v, fixed);
    v.setBoolean(jsArenaCanJoin(arena.state, maintenanceAccess));
    DefineProperty("can_join", v, fixed);
    RemoveRoot();
}

// ---- the handler -------------------------------------------------------------------------------

const JSClass jsAuthHandler::kClass = Trel::js::MakeClass("AuthHandler");
// The natives test their own argument counts, so the numbers here protect nothing. The null entry
// ends the table.
const Trel::js::FunctionSpec jsAuthHandler::kFunctions[] = {
    {"Connect", auth_Connect, 1, 0, 0},     {"Disconnect", auth_Disconnect, 0, 0, 0},
    {"CheckMessages", auth_CheckMessages, 0, 0, 0}, {"Login", auth_Login, 3, 0, 0},
    {"PollArenas", auth_PollArenas, 3, 0, 0}, {"JoinArena", auth_JoinArena, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};
const Trel::js::PropertySpec jsAuthHandler::kProperties[] = {
    {"connection_good", A_GOOD, PROP_PERMANENT | PROP_READONLY},
    {"connected", A_CONNECTED, PROP_PERMANENT | PROP_READONLY},
    {"logged_in", A_LOGGEDIN, PROP_PERMANENT | PROP_READONLY},
    {"arenas", A_ARENAS, PROP_PERMANENT | PROP_READONLY},
    {nullptr, 0, 0},
};

jsAuthHandler::jsAuthHandler() : Object(&kClass, kFunctions, kProperties)
{
    arenas = new Trel::js::Array();
    // Two holds are taken: the reference keeps the native array, the root keeps its script object
    // from being collected. The destructor gives both back.
    arenas->ref();
    arenas->AddRoot();
}

jsAuthHandler::~jsAuthHandler()
{
    // At shutdown the script engine can be gone before the handler, and then there is no root left
    // to remove; the reference is given back in either case.
    if (Trel::js::Context())
        arenas->RemoveRoot();
    arenas->unref();
}

bool jsAuthHandler::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // The three flags describe the shared connection and are false when there is none; arenas
    // belongs to this handler and remains readable after a disconnect.
    AuthConnection* c = g_connection.get();
    switch (id) {
    case A_GOOD: vp.setBoolean(c && c->endpoint() >= 0); break;
    case A_CONNECTED: vp.setBoolean(c && c->authIsConnected()); break;
    case A_LOGGEDIN: vp.setBoolean(c && c->authIsLoggedIn()); break;
    case A_ARENAS: vp.set(arenas->ScriptValue()); break;
    default: break;
    }
    return true;
}

// The caller does not own the result and must not keep it: the next Connect or close destroys the
// connection.
AuthConnection* jsAuthConnection() { return g_connection.get(); }
void jsAuthClose() { closeConnection(); }

// ---- the client object's login functions -------------------------------------------------------

namespace {
bool onClient(const JS::CallArgs& args) { return Trel::js::NativeThis<jsClient>(args) != nullptr; }
} // namespace

bool client_createauthhandler(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args))
        return false;
    auto* handler = new jsAuthHandler();
    // Without a script object the handler is of no use to the page, so taking and dropping a
    // reference disposes of it through its own count, and the script gets null.
    if (!handler->ScriptObject()) {
        handler->ref();
        handler->unref();
        args.rval().setNull();
        return true;
    }
    args.rval().set(handler->ScriptValue());
    return true;
}

bool client_connecttoarena(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args))
        return false;
    try {
        rnmainConnectToArena();
        args.rval().setBoolean(true);
    } catch (const ClientNetError& e) {
        // A ClientNetError becomes a logged key and a false result, so the page sees a refused
        // connection as a value, not as an exception.
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "connecttoarena: %s", e.key());
        args.rval().setBoolean(false);
    }
    return true;
}

bool client_startofflinemode(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args))
        return false;
    rnmainStartOfflineMode();
    args.rval().setUndefined();
    return true;
}

bool client_issteamcopy(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args))
        return false;
    args.rval().setBoolean(steamIsAvailable());
    return true;
}

// Steps are 0 login, 1 signup and 2 email confirmation, as client_steamconnect uses them. From
// login, code 2 leads to signup and 7 to confirmation; 9 moves on only from signup, so at step 0
// it stays at 0. Codes without a case are logged and start again at login.
int jsSteamNextStep(int step, int code)
{
    switch (code) {
    case 0: case 1: case 6: case 10: case 11: return 0;
    case 2: return 1;
    case 7: return 2;
    case 9: return step == 1 ? 2 : step;
    case 3: case 4: case 5: case 8: case 12: case 13: case 14: return step;
    default:
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Unknown login response %u", unsigned(code));
        return 0;
    }
}

bool client_steamconnect(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args) || args.length() < 1)
        return false;
    // The arena switch on the command line overrides the script's argument; an argument that is
    // not a number counts as arena 0.
    const uint32_t arenaId = cmdArena[0]         ? uint32_t(strtoul(cmdArena, nullptr, 10))
                             : args[0].isNumber() ? uint32_t(int32_t(args[0].toNumber()))
                                                  : 0;
    // Arguments the page left out are read as empty text.
    auto text = [&](unsigned i) {
        return args.length() > i ? Trel::ToUtf8(Trel::js::ToWideString(args[i])) : std::string();
    };
    const std::string email = text(1), callsign = text(2);
    // No Steam library here: no session ticket is ever held, so each request refuses at once with
    // the service's local failure code and nothing leaves the machine.
    const uint8_t* ticket = nullptr;
    const int ticketLength = 0;
    ArenaReply reply;
    switch (g_steamStep) {
    case 0: reply = arenaWebLogin(ticket, ticketLength, arenaId); break;
    case 1: reply = arenaWebSignup(ticket, ticketLength, callsign, email); break;
    default: reply = arenaWebConfirmEmail(ticket, ticketLength, email); break;
    }
    // Only a login may end with 0, since that result hands a game server to rnmainSetGameServer
    // below. A signup that succeeds is reported as 10 instead, and jsSteamNextStep turns 10 into
    // step 0, so the page's next call logs in.
    if (g_steamStep != 0 && reply.result == 0)
        reply.result = 10;
    g_lastAnswer = reply.contextId;
    g_steamStep = jsSteamNextStep(g_steamStep, reply.result);
    if (reply.result == 0)
        rnmainSetGameServer(reply.serverAddress, uint16_t(reply.serverPort), reply.oneTimePassword);
    args.rval().setInt32(reply.result);
    return true;
}

bool client_getLastUnknownErrorCode(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args))
        return false;
    // The context id from the latest client_steamconnect, whatever its result; empty text before
    // the first call.
    args.rval().set(Trel::js::ToJSString(Trel::ToWide(g_lastAnswer.c_str())));
    return true;
}

bool client_emailReset(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args) || args.length() < 1)
        return false;
    // True makes the next client_steamconnect an email confirmation; false, or a value that is not
    // a boolean, sends it back to login.
    g_steamStep = args[0].isBoolean() && args[0].toBoolean() ? 2 : 0;
    args.rval().setUndefined();
    return true;
}

bool client_releasesteamticket(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args))
        return false;
    args.rval().setUndefined(); // no ticket is ever held
    return true;
}

bool client_loadrootwindow(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!onClient(args))
        return false;
    initPersonaList();
    args.rval().setUndefined();
    return true;
}
