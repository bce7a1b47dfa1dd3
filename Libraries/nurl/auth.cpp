// Authentication client: the class-250 messages and the AuthConnection that drives them.
#include "nurl/auth.h"

#include "nurl/auth_local.h"
#include "nurl/nurl_local.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace {

// Runs the client side of a login and arena exchange with one status slot for the whole
// conversation. AuthConnection methods fill a record, pass it to AuthAccess::send and then set an
// event with the key "authconn.waiting". The receivers find the object through g_connection, check
// the sending endpoint, and act only while the matching event is current, replacing the key with
// the outcome. The owner collects that outcome with authTakeStatus. Requests need opened() to have
// run first, and a join is followed up by verify() and launch().
AuthConnection* g_connection = nullptr;

// Each byte becomes one UTF-16 unit without any decoding, which suits ASCII texts such as the
// decimal numbers from wideNumber.
std::u16string wideText(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::u16string wideNumber(long long value) { return wideText(std::to_string(value)); }

// Fixed-width fields of the join request and the AppVerify answer.
struct JoinRecord {
    int32_t arenaId = 0;
    uint32_t zero32 = 0;
    uint8_t zero8 = 0;
    uint32_t version = Auth::ClientJoinVersion;
    char userName[Auth::UserNameBytes] = {};
    char digest[Auth::DigestBytes] = {};
};

struct VerifyAnswer {
    // packVerifyAnswer sends these fields one by one in this order, so padding in the struct never
    // reaches the wire. What verify() does not set goes out with the defaults given here.
    char userName[Auth::UserNameBytes] = {};
    char digest[Auth::DigestBytes] = {};
    int32_t status = 0;
    int32_t v0 = 0;
    uint32_t v1 = 0;
    int32_t v3 = 0;
    uint32_t programValue = Auth::ClientProgramValue;
    int32_t textLength = 0;
    char text[Auth::TextMax + 1] = {};
    uint8_t kind = Auth::AnswerKind;
    char textA[Auth::DigestBytes] = {};
    char textB[Auth::DigestBytes] = {};
    uint32_t valueC = 0;
};

// The name zero-padded to its 16 bytes; a 16-character name keeps no terminator.
void copyField(char* field, size_t size, const char* text)
{
    // Clearing first matters for short names: "bob" in a 16-byte field is followed by 13 zero
    // bytes. strnlen keeps the copy inside the field for longer text.
    memset(field, 0, size);
    memcpy(field, text, strnlen(text, size));
}

// Packs the four fields shared by both join messages, 32 + 32 + 8 + 32 = 104 bits. It returns the
// new offset without storing it, so the caller must write a->bitOffset.
int32_t packJoinHead(ACTION_OBJECT* a, JoinRecord* r)
{
    int32_t o = nurlPackInt32(1, a->buffer, a->bitOffset, &r->arenaId, 32);
    o = nurlPackUInt32(1, a->buffer, o, &r->zero32, 32);
    o = nurlPackUInt8(1, a->buffer, o, &r->zero8, 8);
    return nurlPackUInt32(1, a->buffer, o, &r->version, 32);
}

int packShortRequest(ACTION_OBJECT* a) { return a->bitOffset = packJoinHead(a, static_cast<JoinRecord*>(a->userData)); }

int packJoin(ACTION_OBJECT* a)
{
    auto* r = static_cast<JoinRecord*>(a->userData);
    // The two byte runs add (16 + 33) * 8 = 392 bits to the head's 104, so a join request takes
    // 496 bits, or 62 bytes.
    int32_t o = packJoinHead(a, r);
    o = nurlPackBytes(1, a->buffer, o, r->userName, Auth::UserNameBytes);
    o = nurlPackBytes(1, a->buffer, o, r->digest, Auth::DigestBytes);
    return a->bitOffset = o;
}

int packVerifyAnswer(ACTION_OBJECT* a)
{
    auto* r = static_cast<VerifyAnswer*>(a->userData);
    // Checked before the first field is packed, so a refused answer leaves bitOffset where it was
    // and the text run cannot read past r->text.
    if (r->textLength < 0 || r->textLength > Auth::TextMax)
        return -NURL_EINVAL;
    uint8_t* b = a->buffer;
    int32_t o = nurlPackBytes(1, b, a->bitOffset, r->userName, Auth::UserNameBytes);
    o = nurlPackBytes(1, b, o, r->digest, Auth::DigestBytes);
    o = nurlPackInt32(1, b, o, &r->status, 32);
    o = nurlPackInt32(1, b, o, &r->v0, 32);
    o = nurlPackUInt32(1, b, o, &r->v1, 32);
    o = nurlPackInt32(1, b, o, &r->v3, 32);
    o = nurlPackUInt32(1, b, o, &r->programValue, 32);
    o = nurlPackInt32(1, b, o, &r->textLength, 32);
    o = nurlPackBytes(1, b, o, r->text, r->textLength);
    o = nurlPackUInt8(1, b, o, &r->kind, 8);
    o = nurlPackBytes(1, b, o, r->textA, Auth::DigestBytes);
    o = nurlPackBytes(1, b, o, r->textB, Auth::DigestBytes);
    o = nurlPackUInt32(1, b, o, &r->valueC, 32);
    return a->bitOffset = o;
}

// Messages of the authentication class count only on the authentication connection itself:
// any other endpoint (a game server, say) must not be able to steer the login or the launch.
AuthConnection* connectionFor(const ACTION_OBJECT* a);

} // namespace

int authPackLogin(ACTION_OBJECT* a)
{
    auto* r = static_cast<AuthLoginRequest*>(a->userData);
    uint8_t kind = Auth::LoginKind;
    int32_t o = nurlPackString(1, a->buffer, a->bitOffset, &r->userName, Auth::UserNameMax);
    o = nurlPackString(1, a->buffer, o, &r->digest, Auth::DigestMax);
    o = nurlPackUInt8(1, a->buffer, o, &kind, 8);
    return a->bitOffset = o;
}

// Private members for the receivers and handlers of this file.
struct AuthAccess {
    // Both endpoint fields are -1 when nothing is connected, so comparing alone would let a
    // message with t = -1 match a closed connection.
    static bool fromConnection(const AuthConnection* c, int t) { return t >= 0 && t == c->m_endpoint; }

    static void opened(ENDPOINT& e)
    {
        AuthConnection* c = g_connection;
        // The endpoint is still only pending here, so it is compared with m_pendingEndpoint. The
        // event test drops a notice that arrives when the connect is no longer what the status is
        // waiting for.
        if (!c || e.index != c->m_pendingEndpoint || c->m_status.event != AUTH_EVENT_CONNECT)
            return;
        NURL_LOG(DMS_INFO, "Auth connection opened.");
        c->m_connected = true;
        c->m_endpoint = e.index;
        c->m_errorCode = 0;
        c->m_status.key = "authconn.complete";
    }

    static void failed(int t, int code)
    {
        AuthConnection* c = g_connection;
        // Either field may match, because an endpoint can fail while it is still opening as well
        // as after opened() has copied its index.
        if (!c || (t != c->m_endpoint && t != c->m_pendingEndpoint))
            return;
        NURL_LOG(DMS_WARNING, "Auth connection error: %d", code);
        c->m_connected = false;
        c->m_loggedIn = false;
        // With both indexes at -1, later sends return -NURL_ENOTCONN and a second notice for the
        // same endpoint no longer matches.
        c->m_endpoint = c->m_pendingEndpoint = -1;
        c->m_errorCode = code;
        c->setStatus(AUTH_EVENT_ERROR, "authconn.error.generic.errorcode", wideNumber(code));
    }

    static int send(AuthConnection* c, int y, void* record)
    {
        // m_endpoint is set only by opened(), so a request made while the connect is still pending
        // is refused here.
        if (c->m_endpoint < 0)
            return -NURL_ENOTCONN;
        return nurlSend(c->m_endpoint, nurlFindCallback(AUTH_CLASS, uint8_t(y)), record, NURL_ROUTE_SOCKET);
    }

    static int loginReply(ACTION_OBJECT* a)
    {
        AuthConnection* c = connectionFor(a);
        if (!c)
            return 0;
        AuthLoginReply reply;
        int32_t o = authReadLoginReply(a, &reply);
        // The message is read before this test, so an unexpected reply is still consumed and its
        // offset returned, but changes nothing.
        if (o < 0 || c->m_status.event != AUTH_EVENT_LOGIN)
            return o;
        NURL_LOG(DMS_INFO, "Login reply %s[%c]", reply.code.c_str(), reply.success ? 'y' : 'n');
        // The event stays AUTH_EVENT_LOGIN and only the key changes from "authconn.waiting", which
        // is what lets authTakeStatus hand out the result and clear it.
        c->m_status.key = authLoginReplyKey(reply.code);
        // The empty code marks a successful login; the success flag is only logged.
        if (reply.code.empty())
            c->m_loggedIn = true;
        return o;
    }

    static int arenaList(ACTION_OBJECT* a)
    {
        AuthConnection* c = connectionFor(a);
        if (!c || c->m_status.event != AUTH_EVENT_ARENA_UPDATE)
            return 0;
        NURL_LOG(DMS_DEBUG, "Arena update received");
        // The list is read straight into the connection's own vector, replacing the arenas of the
        // previous poll.
        int32_t o = authReadArenaList(a, &c->m_arenas);
        if (o >= 0)
            c->m_status.key = "authconn.complete";
        return o;
    }

    static int verify(ACTION_OBJECT* a)
    {
        AuthConnection* c = connectionFor(a);
        if (!c)
            return 0;
        AuthVerify request;
        int32_t o = authReadVerify(a, &request);
        if (o < 0 || c->m_status.event != AUTH_EVENT_ARENA_JOIN)
            return o;
        NURL_LOG(DMS_INFO, "AppVerify received");
        VerifyAnswer answer;
        copyField(answer.userName, sizeof answer.userName, c->m_userName.c_str());
        copyField(answer.digest, sizeof answer.digest, c->m_digest);
        // V0, V1 and V3 are echoed back to the server; V2 and V4 are read but not used. The cast
        // of V1 keeps its 32 bits, so -1 goes out as 0xFFFFFFFF.
        answer.v0 = request.v[0];
        answer.v1 = uint32_t(request.v[1]);
        answer.v3 = request.v[3];
        int rc = send(c, Auth::VerifyAnswer, &answer);
        // Wipes the stack copy of the digest whether or not the send worked; sodium_memzero is
        // used because a plain memset on a dying object may be optimised away.
        sodium_memzero(answer.digest, sizeof answer.digest);
        // Only a failed send changes the key. After a good one the join is still waiting, because
        // launch() is what ends it.
        if (rc < 0)
            c->m_status.key = "authconn.error.generic.unknown";
        return o;
    }

    static int launch(ACTION_OBJECT* a)
    {
        AuthConnection* c = connectionFor(a);
        if (!c)
            return 0;
        AuthLaunch l;
        int32_t o = authReadLaunch(a, &l);
        if (o < 0 || c->m_status.event != AUTH_EVENT_ARENA_JOIN)
            return o;
        NURL_LOG(DMS_INFO, "AppLaunch received");
        switch (l.flag) {
        case AUTH_LAUNCH_UPDATE:
        case AUTH_LAUNCH_UPDATE_7:
        case AUTH_LAUNCH_UPDATE_9: {
            std::string url, second;
            // A second part selects "authconn.ftpresponse" instead of "authconn.urlresponse". The
            // prefix test on the first part is case-sensitive, and text shorter than eight
            // characters fails it too.
            bool twoParts = authSplitLaunchText(l, &url, &second);
            // The location goes on to a browser: only a secure web address is handed on.
            if (url.compare(0, 8, "https://") != 0) {
                NURL_LOG(DMS_WARNING, "AppLaunch update location is not an https address, ignored");
                c->m_status.key = "authconn.error.generic.unknown";
                break;
            }
            c->m_status.url = url;
            if (twoParts) {
                c->m_status.key = "authconn.ftpresponse";
                c->m_status.ftp = second;
            } else {
                c->m_status.key = "authconn.urlresponse";
            }
            break;
        }
        case AUTH_LAUNCH_GO:
            // The port arrives as 32 bits but the handler takes 16, so the range is checked before
            // the cast: 65537 would otherwise turn into port 1.
            if (l.address == 0 || l.port == 0 || l.port > 0xFFFF) {
                NURL_LOG(DMS_WARNING, "AppLaunch game server %s port %u refused", nurlFormatAddress(l.address), l.port);
                c->m_status.key = "authconn.error.generic.unknown";
                break;
            }
            // The handler is optional and runs inside the receiver, before the status shows
            // completion.
            if (c->m_onLaunch)
                c->m_onLaunch(l.address, uint16_t(l.port), l.oneTimePassword);
            c->m_status.key = "authconn.complete";
            break;
        case AUTH_LAUNCH_DENIED:
            c->m_status.key = "authconn.error.launch.denied";
            break;
        default:
            NURL_LOG(DMS_WARNING, "Unknown APP_LAUNCH flag '%d'", l.flag);
            c->m_status.key = "authconn.error.generic.unknown";
            break;
        }
        // The record holds the one-time password. Each case leaves the switch with break rather
        // than return, so the wipe is reached whichever flag came.
        sodium_memzero(&l, sizeof l);
        return o;
    }

    static void setEvent(int event)
    {
        // Only the event moves; the key keeps its value, and without a current connection the call
        // does nothing.
        if (g_connection)
            g_connection->m_status.event = event;
    }
};

namespace {

AuthConnection* connectionFor(const ACTION_OBJECT* a)
{
    AuthConnection* c = g_connection;
    if (!c)
        return nullptr;
    // Receivers treat the null result as "not ours" and return 0 without reading the message or
    // touching the status.
    if (!AuthAccess::fromConnection(c, a->t)) {
        NURL_LOG(DMS_WARNING, "t:%d authentication message cb:%u,%u from another endpoint ignored", a->t,
                 AUTH_CLASS, a->callback ? unsigned(a->callback->y) : 0u);
        return nullptr;
    }
    return c;
}

} // namespace

int authReceiveLoginReply(ACTION_OBJECT* a) { return AuthAccess::loginReply(a); }
int authReceiveArenaList(ACTION_OBJECT* a) { return AuthAccess::arenaList(a); }
int authReceiveVerify(ACTION_OBJECT* a) { return AuthAccess::verify(a); }
int authReceiveLaunch(ACTION_OBJECT* a) { return AuthAccess::launch(a); }
void authSetEventForTest(int event) { AuthAccess::setEvent(event); }

// --- readers -------------------------------------------------------------------------------

int32_t authReadLoginReply(ACTION_OBJECT* a, AuthLoginReply* reply)
{
    // The flag takes a single bit, so the code text that follows does not start on a byte
    // boundary. Only the last offset is tested, which relies on the packers passing a negative
    // offset along; bitOffset moves only on success.
    int32_t o = nurlPackUInt8(0, a->buffer, a->bitOffset, &reply->success, 1);
    o = nurlPackString(0, a->buffer, o, &reply->code, Auth::ReplyCodeMax);
    return o < 0 ? o : (a->bitOffset = o);
}

int32_t authReadArenaList(ACTION_OBJECT* a, std::vector<AuthArena>* arenas)
{
    uint8_t count = 0;
    int32_t o = nurlPackUInt8(0, a->buffer, a->bitOffset, &count, 8);
    if (o < 0)
        return o;
    // The count is 8 bits wide, so at most 255 entries are made. Fresh entries ensure that nothing
    // from an earlier list survives in fields this message does not carry.
    arenas->assign(count, AuthArena{});
    for (AuthArena& arena : *arenas) {
        o = nurlPackString(0, a->buffer, o, &arena.name, Auth::ArenaNameMax);
        o = nurlPackUInt8(0, a->buffer, o, &arena.id, 8);
        o = nurlPackInt8(0, a->buffer, o, &arena.state, 8);
        o = nurlPackUInt8(0, a->buffer, o, &arena.load, 8);
        if (o < 0)
            return o;
    }
    // A second loop is needed because the details follow after all the basic entries. With 20
    // arenas, entries 0 to 14 get details and 15 to 19 keep zeros; with 3, all get them.
    for (int i = 0; i < count && i < Auth::ArenaDetailCount; ++i) {
        AuthArena& arena = (*arenas)[size_t(i)];
        o = nurlPackUInt8(0, a->buffer, o, &arena.flags, 8);
        o = nurlPackUInt32(0, a->buffer, o, &arena.valueA, 32);
        o = nurlPackUInt32(0, a->buffer, o, &arena.valueB, 32);
        if (o < 0)
            return o;
    }
    return a->bitOffset = o;
}

int32_t authReadVerify(ACTION_OBJECT* a, AuthVerify* verify)
{
    int32_t o = a->bitOffset;
    for (int32_t& v : verify->v)
        o = nurlPackInt32(0, a->buffer, o, &v, 32);
    o = nurlPackBytes(0, a->buffer, o, verify->bytes, sizeof verify->bytes);
    return o < 0 ? o : (a->bitOffset = o);
}

int32_t authReadLaunch(ACTION_OBJECT* a, AuthLaunch* l)
{
    uint8_t* b = a->buffer;
    int32_t o = nurlPackInt32(0, b, a->bitOffset, &l->flag, 32);
    o = nurlPackInt32(0, b, o, &l->version, 32);
    o = nurlPackInt32(0, b, o, &l->textLength, 32);
    if (o < 0)
        return o;
    // The length comes from the message, so it is checked before it sizes the copy. The largest
    // value, 255, leaves the last of the 256 bytes for the terminator written below.
    if (l->textLength < 0 || l->textLength > Auth::TextMax)
        return -NURL_EINVAL;
    o = nurlPackBytes(0, b, o, l->text, l->textLength);
    if (o < 0)
        return o;
    l->text[l->textLength] = 0;
    o = nurlPackUInt32(0, b, o, &l->address, 32);
    o = nurlPackUInt32(0, b, o, &l->port, 32);
    o = nurlPackUInt32(0, b, o, &l->valueD, 32);
    o = nurlPackUInt32(0, b, o, &l->oneTimePassword, 32);
    o = nurlPackInt32(0, b, o, &l->state, 32);
    o = nurlPackBytes(0, b, o, l->bytes, sizeof l->bytes);
    o = nurlPackUInt32(0, b, o, &l->valueE, 32);
    o = nurlPackInt32(0, b, o, &l->valueF, 32);
    return o < 0 ? o : (a->bitOffset = o);
}

bool authSplitLaunchText(const AuthLaunch& l, std::string* url, std::string* second)
{
    size_t length = l.textLength < 0 ? 0 : size_t(l.textLength);
    size_t first = strnlen(l.text, length);
    url->assign(l.text, first);
    second->clear();
    if (length <= first + 1)
        return false;
    const char* rest = l.text + first + 1;
    second->assign(rest, strnlen(rest, length - first - 1));
    return true;
}

const char* authLoginReplyKey(const std::string& code)
{
    struct Row {
        const char* code;
        const char* key;
    };
    static const Row kRows[] = {
        {"", "authconn.complete"},
        {"full", "authconn.error.login.arenafull"},
        {"login", "authconn.error.login.system"},
        {"internal", "authconn.error.login.system"},
        {"unknown", "authconn.error.login.system"},
        {"game", "authconn.error.login.game"},
        {"install", "authconn.error.login.version"},
        {"locked", "authconn.error.login.locked"},
        {"invuser", "authconn.error.login.username"},
        {"invpass", "authconn.error.login.password"},
    };
    for (const Row& row : kRows)
        if (code == row.code)
            return row.key;
    // Reached by codes that have no row. The literal code "unknown" does have one and gives the
    // system key instead.
    return "authconn.error.login.unknown";
}

const char* authCheckUserName(const std::string& name, int* rejected)
{
    // This return leaves *rejected untouched, so a caller that set it to 0 can tell a bad length
    // from a refused character.
    if (name.size() < 2 || name.size() > 16)
        return "authconn.error.badusername.length";
    // Reading the bytes as unsigned makes those above 127 compare greater than 'z', so they are
    // refused and reported as 128 to 255 rather than as negative numbers.
    for (unsigned char ch : name) {
        bool digit = ch >= '0' && ch <= '9';
        // The range runs straight through ASCII, so the six characters between 'Z' and 'a', such
        // as '_' and '[', are accepted as well.
        if (!digit && !(ch >= 'A' && ch <= 'z')) {
            *rejected = ch;
            return "authconn.error.badusername.char";
        }
    }
    return nullptr;
}

// --- AuthConnection ------------------------------------------------------------------------

void authInstallCallbacks()
{
    static bool installed = false;
    if (installed)
        return;
    try {
        nurlSetCallbackClass(AUTH_CLASS, "");
        // A number can serve both directions: 221 packs the request and receives the reply. A null
        // receiver marks a message that is only sent, a null packer one that is only received.
        nurlMakeCallback(AUTH_CLASS, Auth::LoginRequest, "", authPackLogin, authReceiveLoginReply);
        nurlMakeCallback(AUTH_CLASS, Auth::ArenaList, "", nurlEmptyPacker, authReceiveArenaList);
        nurlMakeCallback(AUTH_CLASS, Auth::ShortRequest, "", packShortRequest, nullptr);
        nurlMakeCallback(AUTH_CLASS, Auth::JoinRequest, "", packJoin, nullptr);
        nurlMakeCallback(AUTH_CLASS, Auth::VerifyAnswer, "", packVerifyAnswer, nullptr);
        nurlMakeCallback(AUTH_CLASS, Auth::Verify, "", nullptr, authReceiveVerify);
        nurlMakeCallback(AUTH_CLASS, Auth::Launch, "", nullptr, authReceiveLaunch);
    } catch (const std::exception&) {
        dmsFatal(__FILE__, __LINE__, -1, "authInstallCallbacks", "network error");
    }
    installed = true;
    nurlSetLastError(0);
}

AuthConnection::AuthConnection(const char* host, uint16_t port, AuthLaunchHandler onLaunch)
    : m_onLaunch(std::move(onLaunch))
{
    // The log format and the std::string built from host further down both need a real string, so
    // null becomes empty text.
    if (!host)
        host = "";
    NURL_LOG(DMS_INFO, "Creating connection to %s", host);
    // Thrown before anything is changed. The destructor does not run for an object whose
    // constructor throws, so the existing connection stays in place.
    if (g_connection)
        throw std::runtime_error("authconn.error.init.multipleconnections");
    authInstallCallbacks();
    uint32_t address = nurlResolveHost(host);
    if (address == 0) {
        setStatus(AUTH_EVENT_ERROR, "authconn.error.init.couldnotresolve", wideText(host));
        return;
    }
    int t = nurlConnect(
        address, port, [](ENDPOINT& e) { AuthAccess::opened(e); }, 3000, PROTOCOL_TCP,
        [](int index, const uint8_t*, int, const NURL_CALLBACK*, int code) { AuthAccess::failed(index, code); },
        false);
    if (t < 0) {
        // Widened before negating, so that even the smallest int has a positive counterpart; a
        // result of -5 is shown as "5".
        setStatus(AUTH_EVENT_ERROR, "authconn.error.generic.errorcode", wideNumber(-(long long)t));
        return;
    }
    m_pendingEndpoint = t;
    setStatus(AUTH_EVENT_CONNECT, "authconn.waiting");
    // Reached only when the connect has started. After the early returns above, g_connection stays
    // null and another AuthConnection can be constructed.
    g_connection = this;
}

AuthConnection::~AuthConnection()
{
    // An object whose resolve or connect failed is not g_connection and holds no endpoint, so it
    // has nothing to close.
    if (g_connection == this)
        authClose();
    sodium_memzero(m_digest, sizeof m_digest);
}

void AuthConnection::authClose()
{
    NURL_LOG(DMS_INFO, "Closing AuthConnection");
    // Taken as a copy because failed() may reset both fields while the endpoint closes.
    int t = m_endpoint >= 0 ? m_endpoint : m_pendingEndpoint;
    // Closed first, so the close's 126 still reaches this connection's error notice.
    if (t >= 0)
        nurlCloseByIndex(t);
    if (g_connection == this)
        g_connection = nullptr;
    // Resetting after the close also removes an error status that failed() may have set on the
    // way. The user name, digest and error code are kept.
    m_endpoint = m_pendingEndpoint = -1;
    m_connected = m_loggedIn = false;
    m_arenas.clear();
    m_status = AuthStatus{};
}

void AuthConnection::setStatus(int event, const char* key, const std::u16string& detail)
{
    // There is one slot, so a new request replaces the event of an earlier one; a login reply
    // arriving after authPollArenas is read but ignored.
    m_status.event = event;
    m_status.key = key;
    m_status.detail = detail;
}

AuthStatus AuthConnection::authTakeStatus()
{
    // While a connect is pending, each call returns event 2 with "authconn.waiting". Once opened()
    // has changed the key, the next call returns "authconn.complete" and the one after that event
    // 0.
    AuthStatus taken = m_status;
    // An unanswered request stays, so that its answer still finds the event it belongs to.
    if (m_status.key != "authconn.waiting")
        m_status = AuthStatus{};
    return taken;
}

void AuthConnection::authSendLogin(const AuthLoginRequest& request)
{
    NURL_LOG(DMS_INFO, "Sending login request");
    if (authIsLoggedIn()) {
        setStatus(AUTH_EVENT_ERROR, "authconn.error.alreadyloggedin");
        return;
    }
    int rejected = 0;
    if (const char* key = authCheckUserName(request.userName, &rejected)) {
        // For the name "a b" the space is refused and the detail is "32"; for a bad length
        // rejected is still 0 and the detail stays empty.
        setStatus(AUTH_EVENT_ERROR, key, rejected ? wideNumber(rejected) : std::u16string());
        return;
    }
    m_userName = request.userName;
    memset(m_digest, 0, sizeof m_digest);
    // At most 64 of the 65 bytes are filled, so the cleared last byte always ends the text. The
    // member must outlive the login because verify() puts it into its answer.
    memcpy(m_digest, request.digest.data(), request.digest.size() < 64 ? request.digest.size() : 64);
    AuthLoginRequest record{m_userName, m_digest};
    int rc = AuthAccess::send(this, Auth::LoginRequest, &record);
    sodium_memzero(record.digest.data(), record.digest.size());
    // Setting the event after the send is early enough, because receivers run inside nurlPoll and
    // so cannot see the reply before this method returns.
    if (rc < 0)
        setStatus(AUTH_EVENT_ERROR, "authconn.error.generic.unknown");
    else
        setStatus(AUTH_EVENT_LOGIN, "authconn.waiting");
}

void AuthConnection::authPollArenas()
{
    NURL_LOG(DMS_DEBUG, "Polling arenas");
    // The poll has no content and is registered with nurlEmptyPacker, so no record is passed.
    if (AuthAccess::send(this, Auth::ArenaList, nullptr) < 0)
        setStatus(AUTH_EVENT_ERROR, "authconn.error.generic.unknown");
    else
        setStatus(AUTH_EVENT_ARENA_UPDATE, "authconn.waiting");
}

void AuthConnection::authJoinArena(int32_t arenaId)
{
    NURL_LOG(DMS_INFO, "Requesting to join arena %d", arenaId);
    JoinRecord record;
    record.arenaId = arenaId;
    // The name is the one stored by the last authSendLogin that passed the checks, at most 16
    // characters, so it fits the field whole. Before any login it is all zeros.
    copyField(record.userName, sizeof record.userName, m_userName.c_str());
    if (AuthAccess::send(this, Auth::JoinRequest, &record) < 0)
        setStatus(AUTH_EVENT_ERROR, "authconn.error.generic.unknown");
    else
        setStatus(AUTH_EVENT_ARENA_JOIN, "authconn.waiting");
}
