// The authentication client against the independent fake server (tests/peers/auth_server.py).
// test-libs: vy7_client
#include "app/serveraddr.h"
#include "nurl/auth.h"
#include "core/authrec.h"
#include "nurl/auth_local.h"
#include "nurl/dms.h"
#include "nurl/nurl_local.h"
#include "nurl_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using nurltest::LogWatch;
using nurltest::pollUntil;

// The login digest as the client's login record makes it.
std::string passwordDigest(const std::string& ascii)
{
    // Each char is widened to one UTF-16 unit by plain conversion, so this holds for ASCII
    // passwords only; a byte above 127 could be sign-extended.
    AuthLoginRecord record;
    authMakeLoginRecord(&record, "user", std::u16string(ascii.begin(), ascii.end()));
    return record.digestText;
}

// Made once during static initialization. The 144-byte check in the join test holds only if this
// text is 32 characters long.
const std::string kDigest = passwordDigest("secret");

// The fake server: its port, and the report lines it prints for each message it receives. A
// thread reads them, so that the transport keeps being polled while a test waits for one.
class AuthServer {
public:
    // The server's first output line is read here, before the reader thread exists, so port() is
    // valid on return and needs no lock. If the server fails to start, the port stays 0.
    explicit AuthServer(const std::string& args = "")
    {
        std::string command = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/auth_server.py --lifetime 20 " + args;
        m_pipe = popen(command.c_str(), "r");
        char first[64] = {};
        if (m_pipe && fgets(first, sizeof first, m_pipe))
            sscanf(first, "PORT %hu", &m_port);
        // Started last, in the body rather than the initializer list: the mutex, queue and flag
        // are declared after the thread but already constructed by now, and no other code is
        // reading the pipe.
        if (m_pipe)
            m_reader = std::thread([this] { read(); });
    }
    // Tests declare the server before the connection that uses it, so the connection object is
    // destroyed first and the join below waits for a server that has lost its peer.
    ~AuthServer()
    {
        // The server ends with its connection (or its lifetime), which ends the reader's stream.
        if (m_reader.joinable())
            m_reader.join();
        // Only after the join, because the reader thread uses the stream until it sees the end of
        // it.
        if (m_pipe)
            pclose(m_pipe);
    }
    uint16_t port() const { return m_port; }
    // The next report line, polling the transport until it comes.
    std::string line()
    {
        // The result is not checked: a wait that fails, like a server that has ended, leads to the
        // empty string below, which then fails the caller's comparison. The lock is held only
        // while the condition is looked at, so the reader can add lines between polls.
        pollUntil([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return !m_lines.empty() || m_ended;
        });
        // The condition's lock is gone by now, so it is taken again. Only this method removes
        // lines, so one seen by the wait is still there. Lines queued before the server ended are
        // handed out before the empty result.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lines.empty())
            return {};
        std::string s = m_lines.front();
        m_lines.pop_front();
        return s;
    }

private:
    // Runs on the reader thread. It blocks in fgets without holding the mutex and locks only to
    // store a line. A line over 1023 characters would arrive as two entries; the longest one
    // expected here, the ANSWER line, has 7 + 288 characters.
    void read()
    {
        char text[1024];
        while (fgets(text, sizeof text, m_pipe)) {
            std::string s = text;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(s);
        }
        // The end of the stream is recorded under the lock too, so that line() stops waiting for a
        // server that will print nothing more.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }

    // Used by the constructor, then by the reader thread alone, then by the destructor after the
    // join.
    FILE* m_pipe = nullptr;
    uint16_t m_port = 0;
    std::thread m_reader;
    // Guards m_lines and m_ended, the two members that both threads touch.
    std::mutex m_mutex;
    std::deque<std::string> m_lines;
    bool m_ended = false;
};

// True for failures as well as successes, since any key but the waiting one counts. Callers must
// check the key afterwards.
bool answered(const AuthConnection& c) { return c.status().key != "authconn.waiting"; }

// Connects and waits for the opened notification.
void open(AuthConnection& c)
{
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_EQ(c.status().event, AUTH_EVENT_CONNECT);
    ASSERT_TRUE(pollUntil([&] { return answered(c); }));
    AuthStatus s = c.authTakeStatus();
    ASSERT_EQ(s.key, "authconn.complete");
    ASSERT_TRUE(c.authIsConnected());
}

// The caller must have opened the connection. Waiting for the server's report already polls the
// transport, so the reply may have arrived before the second wait starts.
void login(AuthConnection& c, AuthServer& server, const std::string& user = "Okay")
{
    c.authSendLogin({user, kDigest});
    ASSERT_EQ(c.status().event, AUTH_EVENT_LOGIN);
    ASSERT_EQ(server.line(), "LOGIN " + user + " ok 3");
    ASSERT_TRUE(pollUntil([&] { return answered(c); }));
    ASSERT_EQ(c.authTakeStatus().key, "authconn.complete");
}

// The transport is shared by the whole process, so each test starts it and clears it again.
// TearDown runs after the test body's locals, the server and connection objects among them, are
// destroyed.
class AuthTest : public testing::Test {
protected:
    void SetUp() override
    {
        nurltest::startTransport();
        dmsSetLevel(DMS_DEBUG);
    }
    // Whatever a test left open is closed and recycled, partly read packets included.
    void TearDown() override
    {
        nurlOrderlyShutdown(0);
        nurlReapDeadEndpoints();
        // The pool's lists are static: datagrams still in them at exit would show as leaks.
        nurlFreeDatagramPool();
    }
};

// The loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xF9 becomes "f9",
// where a signed char would index before the table.
std::string hexOf(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char ch : bytes) {
        s += kHex[ch >> 4];
        s += kHex[ch & 15];
    }
    return s;
}

// The braces build the string from four chars, so zero bytes are kept: 0x00010109 gives 00 01 01
// 09.
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// All rows share one connection, which shows that a failed login leaves it usable. The row that
// succeeds must stay last, because a logged-in connection refuses another login.
TEST_F(AuthTest, EveryLoginOutcomeAndTheNameChecks)
{
    AuthServer server;
    AuthConnection c("127.0.0.1", server.port());
    open(c);
    LogWatch log;
    struct Row {
        const char* user;
        const char* password;
        const char* key;
        // A positive value is also a local refusal and is the code of the offending character,
        // expected as decimal text in the detail: 45 for '-', 32 for a space. 0 means the login is
        // sent.
        int rejected; // -1: refused here, nothing sent
    };
    // The first two names have 1 and 17 characters, both refused for length. For the names that
    // are sent with the right password, the fake server picks its reply by the name.
    const Row rows[] = {
        {"a", "secret", "authconn.error.badusername.length", -1},
        {"abcdefghijklmnopq", "secret", "authconn.error.badusername.length", -1},
        {"ab-c", "secret", "authconn.error.badusername.char", 45},
        {"a b", "secret", "authconn.error.badusername.char", 32},
        {"Okay", "wrong", "authconn.error.login.password", 0},
        {"full", "secret", "authconn.error.login.arenafull", 0},
        {"login", "secret", "authconn.error.login.system", 0},
        {"internal", "secret", "authconn.error.login.system", 0},
        {"unknown", "secret", "authconn.error.login.system", 0},
        {"game", "secret", "authconn.error.login.game", 0},
        {"install", "secret", "authconn.error.login.version", 0},
        {"locked", "secret", "authconn.error.login.locked", 0},
        {"invuser", "secret", "authconn.error.login.username", 0},
        {"invpass", "secret", "authconn.error.login.password", 0},
        {"weird", "secret", "authconn.error.login.unknown", 0},
        {"under_score", "secret", "authconn.complete", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user);
        std::string digest = passwordDigest(row.password);
        c.authSendLogin({row.user, digest});
        // A refusal is in the status at once, without polling. Had the login been sent after all,
        // its report line would stay queued and upset the comparison of a later row.
        if (row.rejected != 0) {
            EXPECT_EQ(c.status().event, AUTH_EVENT_ERROR);
            EXPECT_EQ(c.status().key, row.key);
            std::u16string detail = row.rejected > 0 ? u"" : u"";
            if (row.rejected > 0) {
                std::string d = std::to_string(row.rejected);
                detail.assign(d.begin(), d.end());
            }
            EXPECT_EQ(c.status().detail, detail);
            c.authTakeStatus();
            continue;
        }
        EXPECT_EQ(c.status().event, AUTH_EVENT_LOGIN);
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address. The report tells whether the digest matched, so "full" is reported
        // as ok although its login fails.
        EXPECT_EQ(server.line(), std::string("LOGIN ") + row.user + (row.password == std::string("secret") ? " ok 3" : " bad 3"));
        ASSERT_TRUE(pollUntil([&] { return answered(c); }));
        AuthStatus s = c.authTakeStatus();
        EXPECT_EQ(s.event, AUTH_EVENT_LOGIN);
        EXPECT_EQ(s.key, row.key);
    }
    EXPECT_TRUE(c.authIsLoggedIn());
    // Refused immediately, with no polling and no report from the server.
    c.authSendLogin({"Okay", kDigest});
    EXPECT_EQ(c.status().key, "authconn.error.alreadyloggedin");
    // Neither the digest nor the password reaches the log.
    EXPECT_FALSE(log.has(kDigest));
    EXPECT_FALSE(log.has(passwordDigest("wrong")));
    // Shows that the login's log lines were captured, so the two absence checks above do not pass
    // on an empty log.
    EXPECT_TRUE(log.has("Login reply internal[n]"));
}

TEST_F(AuthTest, ArenaPollAndList)
{
    // Twenty arenas go past the 15 that carry flags and two values; the remaining five must read
    // as zeros.
    AuthServer server("--arenas 20");
    AuthConnection c("127.0.0.1", server.port());
    open(c);
    login(c, server);
    c.authPollArenas();
    EXPECT_EQ(c.status().event, AUTH_EVENT_ARENA_UPDATE);
    EXPECT_EQ(server.line(), "POLL");
    ASSERT_TRUE(pollUntil([&] { return answered(c); }));
    EXPECT_EQ(c.status().key, "authconn.complete");
    ASSERT_EQ(c.arenas().size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const AuthArena& a = c.arenas()[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.name, "Arena" + std::to_string(i));
        EXPECT_EQ(a.id, i + 1);
        // Arena 1 checks that the state is signed. The other states repeat after nine: arena 10
        // has state 1.
        EXPECT_EQ(a.state, i == 1 ? -1 : i % 9);
        // Reaches 190 for the last arena, which would come out as -66 if it were read as a signed
        // byte.
        EXPECT_EQ(a.load, 10 * i);
        EXPECT_EQ(a.flags, i < 15 ? (i | 0x80) : 0);
        EXPECT_EQ(a.valueA, i < 15 ? uint32_t(1000 + i) : 0u);
        EXPECT_EQ(a.valueB, i < 15 ? 0xFFFFFFF0u - uint32_t(i) : 0u);
    }
}

TEST_F(AuthTest, TruncatedArenaListLeavesTheStatusWaiting)
{
    AuthServer server("--arenas 6 --truncate");
    AuthConnection c("127.0.0.1", server.port());
    open(c);
    login(c, server);
    LogWatch log;
    c.authPollArenas();
    EXPECT_EQ(server.line(), "POLL");
    // The wait is for the log line, because answered() would never turn true: a list that cannot
    // be read leaves the key at waiting.
    ASSERT_TRUE(pollUntil([&] { return log.has("callback x:250() y:220() err:22"); }));
    EXPECT_EQ(c.status().event, AUTH_EVENT_ARENA_UPDATE);
    EXPECT_EQ(c.status().key, "authconn.waiting");
}

// A valid list built by hand (2 arenas) for the receivers called directly.
std::string twoArenas()
{
    // Layout: a count, then for each arena a length-prefixed name and three single bytes, the
    // second being the signed state; after all of these, nine more bytes per arena. In total 1 + 2
    // * 6 + 2 * 9 = 31 bytes.
    std::string p;
    p += char(2);
    p += char(2) + std::string("A1") + char(5) + char(0) + char(50);
    p += char(2) + std::string("B2") + char(6) + char(-3) + char(100);
    for (int i = 0; i < 2; ++i)
        p += char(1) + be32(7) + be32(8);
    return p;
}

// Hands a payload straight to a receiver as if it had come from endpoint t. The payload is taken
// by value so that the receiver gets a writable buffer that lasts for the call. The tests expect 0
// for an ignored message and more than 0 for one that was read.
int receive(int (*receiver)(ACTION_OBJECT*), int t, std::string payload)
{
    ACTION_OBJECT a{};
    a.t = t;
    a.buffer = reinterpret_cast<uint8_t*>(payload.data());
    a.size = int32_t(payload.size());
    // Counted in bits: 248 for the 31 bytes of twoArenas(). It is a named local so that it lives
    // until the receiver returns.
    NurlBitRegion bound(a.buffer, 8 * int64_t(payload.size()));
    return receiver(&a);
}

TEST_F(AuthTest, MessagesInTheWrongStateOrFromAnotherEndpointChangeNothing)
{
    AuthServer server;
    AuthConnection c("127.0.0.1", server.port());
    open(c);
    int t = c.endpoint();
    // A list while a login is pending is not read.
    authSetEventForTest(AUTH_EVENT_LOGIN);
    EXPECT_EQ(receive(authReceiveArenaList, t, twoArenas()), 0);
    EXPECT_TRUE(c.arenas().empty());
    authSetEventForTest(AUTH_EVENT_ARENA_UPDATE);
    // The same list from any other endpoint is ignored.
    EXPECT_EQ(receive(authReceiveArenaList, t + 1, twoArenas()), 0);
    EXPECT_TRUE(c.arenas().empty());
    // The same bytes are accepted once event and endpoint fit, so the zeros above came from those
    // two conditions and not from a malformed list.
    EXPECT_GT(receive(authReceiveArenaList, t, twoArenas()), 0);
    ASSERT_EQ(c.arenas().size(), 2u);
    EXPECT_EQ(c.arenas()[1].state, -3);
    // A launch from another endpoint never reaches the game-server address.
    authSetEventForTest(AUTH_EVENT_ARENA_JOIN);
    c.authTakeStatus();
    std::string launch = be32(1) + be32(0) + be32(0) + be32(0x7F000001) + be32(80) + be32(0) + be32(5) + be32(0) +
                         "ABCD" + be32(0) + be32(0);
    cmdSetServerAddress(0, 0, 0);
    EXPECT_EQ(receive(authReceiveLaunch, t + 1, launch), 0);
    EXPECT_EQ(cmdServerAddress, 0u);
}

TEST_F(AuthTest, JoinRequestBytesAndTheAppVerifyAnswer)
{
    AuthServer server;
    AuthConnection c("127.0.0.1", server.port(), cmdSetServerAddress);
    open(c);
    login(c, server, "Okay");
    // A negative id travels as its two's complement, so -7 is expected as ff ff ff f9.
    c.authJoinArena(-7);
    EXPECT_EQ(c.status().event, AUTH_EVENT_ARENA_JOIN);
    std::string user("Okay", 4);
    user.resize(16, '\0');
    // 4 + 4 + 1 + 4 + 16 + 33 = 62 bytes. The zero runs use the count constructor, since a "\0"
    // literal would convert to an empty string.
    std::string join = be32(uint32_t(-7)) + be32(0) + std::string(1, '\0') + be32(0x00010109) + user + std::string(33, '\0');
    EXPECT_EQ(server.line(), "JOIN " + hexOf(join));
    // V0 0x11111111, V1 -2, V3 -4 come back; then program value, no text, kind 2, two empty texts, C 0.
    std::string answer = user + kDigest + std::string(1, '\0') + be32(0) + be32(0x11111111) + be32(uint32_t(-2)) +
                         be32(uint32_t(-4)) + be32(0x01260402) + be32(0) + std::string(1, '\2') +
                         std::string(66, '\0') + be32(0);
    // 16 name + 32 digest + 1 + six 4-byte values + 1 + 66 + 4 = 144. This catches a miscount in
    // the expected bytes before they are compared.
    ASSERT_EQ(answer.size(), 144u);
    // No call in the test sends the answer: the client produces it while line() polls, repeating
    // the name and digest of the login.
    EXPECT_EQ(server.line(), "ANSWER " + hexOf(answer));
}

// One launch case: the argument for the server's --launch option, then the status key and texts
// expected from it, and whether the game-server globals get set.
struct LaunchRow {
    const char* kind;
    const char* key;
    const char* url;
    const char* ftp;
    bool launches;
};

class AuthLaunchTest : public AuthTest, public testing::WithParamInterface<LaunchRow> {};

TEST_P(AuthLaunchTest, EachLaunchFlag)
{
    const LaunchRow& row = GetParam();
    AuthServer server(std::string("--launch ") + row.kind);
    AuthConnection c("127.0.0.1", server.port(), cmdSetServerAddress);
    open(c);
    login(c, server);
    // These globals outlive a test. Without the reset, rows that must not launch would find the
    // values left by the "go" row.
    cmdSetServerAddress(0, 0, 0);
    LogWatch log;
    c.authJoinArena(3);
    EXPECT_EQ(server.line().substr(0, 5), "JOIN ");
    EXPECT_EQ(server.line().substr(0, 7), "ANSWER ");
    // Three ways to finish, because "textlen300" never leaves the waiting key and only a log line
    // can end its wait.
    ASSERT_TRUE(pollUntil([&] { return answered(c) || log.has("AppLaunch received") || log.has("y:205() err:"); }));
    EXPECT_EQ(c.status().event, AUTH_EVENT_ARENA_JOIN);
    EXPECT_EQ(c.status().key, row.key);
    EXPECT_EQ(c.status().url, row.url);
    EXPECT_EQ(c.status().ftp, row.ftp);
    EXPECT_EQ(cmdServerAddress, row.launches ? 0x0A010203u : 0u);
    EXPECT_EQ(cmdServerPortNumber, row.launches ? 27016 : 0);
    EXPECT_EQ(cmdOneTimePassword, row.launches ? 987654321u : 0u);
    // The password must reach its global in the row that launches, yet its digits must not appear
    // in the log in any row.
    EXPECT_FALSE(log.has("987654321"));
}

// Only "go" launches. Port 70000 does not fit 16 bits and would turn into 4464 if it were cut
// down; it is refused just like port 0 and address 0.
INSTANTIATE_TEST_SUITE_P(
    Flags, AuthLaunchTest,
    testing::Values(LaunchRow{"go", "authconn.complete", "", "", true},
                    LaunchRow{"update", "authconn.urlresponse", "https://up.example/v2", "", false},
                    LaunchRow{"update-ftp", "authconn.ftpresponse", "https://a.example/up", "ftp-reply", false},
                    LaunchRow{"7", "authconn.urlresponse", "https://up.example/v7", "", false},
                    LaunchRow{"9", "authconn.urlresponse", "https://up.example/v9", "", false},
                    LaunchRow{"http", "authconn.error.generic.unknown", "", "", false},
                    LaunchRow{"denied", "authconn.error.launch.denied", "", "", false},
                    LaunchRow{"unknown", "authconn.error.generic.unknown", "", "", false},
                    LaunchRow{"port70000", "authconn.error.generic.unknown", "", "", false},
                    LaunchRow{"port0", "authconn.error.generic.unknown", "", "", false},
                    LaunchRow{"address0", "authconn.error.generic.unknown", "", "", false},
                    LaunchRow{"textlen300", "authconn.waiting", "", "", false}),
    [](const testing::TestParamInfo<LaunchRow>& info) {
        // Test names may hold only letters, digits and underscores, so "update-ftp" becomes
        // "kupdate_ftp". Two kinds that differ only in a replaced character would clash.
        std::string name = info.param.kind;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return "k" + name;
    });

TEST_F(AuthTest, OneConnectionPerProcess)
{
    AuthServer server;
    AuthConnection first("127.0.0.1", server.port());
    try {
        // The constructor itself must throw; reaching the next line fails the test.
        AuthConnection second("127.0.0.1", server.port());
        FAIL() << "a second connection was made";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "authconn.error.init.multipleconnections");
    }
    // Closing is enough to free the process's single place, although the first object still
    // exists.
    first.authClose();
    AuthConnection again("127.0.0.1", server.port());
    EXPECT_EQ(again.status().event, AUTH_EVENT_CONNECT);
}

TEST_F(AuthTest, UnresolvableHost)
{
    // A label over 63 characters fails inside the resolver, without a query on the network.
    std::string host = std::string(70, 'x') + ".invalid";
    // Unlike a second connection, a failed lookup does not throw: the object is built and carries
    // the error in its status, with the host name as detail.
    AuthConnection c(host.c_str());
    EXPECT_EQ(c.status().event, AUTH_EVENT_ERROR);
    EXPECT_EQ(c.status().key, "authconn.error.init.couldnotresolve");
    EXPECT_EQ(c.status().detail, std::u16string(host.begin(), host.end()));
    EXPECT_FALSE(c.authIsConnected());
    // It never became the process's connection.
    AuthServer server;
    AuthConnection next("127.0.0.1", server.port());
    EXPECT_EQ(next.status().event, AUTH_EVENT_CONNECT);
}

TEST_F(AuthTest, ServerHangUp)
{
    AuthServer server("--hangup login");
    AuthConnection c("127.0.0.1", server.port());
    open(c);
    c.authSendLogin({"Okay", kDigest});
    EXPECT_EQ(server.line(), "LOGIN Okay ok 3");
    ASSERT_TRUE(pollUntil([&] { return answered(c); }));
    // The hang-up turns the pending login into an error event, with the code as decimal text in
    // the detail.
    EXPECT_EQ(c.status().event, AUTH_EVENT_ERROR);
    EXPECT_EQ(c.status().key, "authconn.error.generic.errorcode");
    EXPECT_EQ(c.status().detail, u"126");
    EXPECT_FALSE(c.authIsConnected());
    // A later request fails plainly.
    c.authTakeStatus();
    // Fails at once, without polling, because the connection is already gone.
    c.authPollArenas();
    EXPECT_EQ(c.status().key, "authconn.error.generic.unknown");
}

} // namespace

// The close is reported inside authClose(), so nothing is polled before the checks. The code is
// 126 as after a server's hang-up, but the status key stays empty here, open() having taken the
// connect status.
TEST_F(AuthTest, ClosingReportsTheCloseThenForgetsTheConnection)
{
    AuthServer server;
    AuthConnection c("127.0.0.1", server.port());
    open(c);
    nurltest::LogWatch log;
    c.authClose();
    EXPECT_TRUE(log.has("Closing AuthConnection"));
    EXPECT_TRUE(log.has("Auth connection error: 126")) << "the close reaches the error notice";
    EXPECT_EQ(c.errorCode(), 126);
    EXPECT_FALSE(c.authIsConnected());
    EXPECT_TRUE(c.status().key.empty());
    // No longer the process's connection.
    AuthConnection next("127.0.0.1", server.port());
    EXPECT_EQ(next.status().event, AUTH_EVENT_CONNECT);
}
