// The arena web service requests against the HTTP peer's arena replies.
#include "core/cmd.h"
#include "net/arena.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The leading zero byte and the bytes from 0x80 up catch a hex conversion that drops zeros or
// extends signs: 0x01 must give "01" and 0xFF "ff".
const uint8_t kTicket[] = {0x00, 0x01, 0x7F, 0xFF, 0x80, 0xFE};

class Arena : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string command = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/http_peer.py";
        s_pipe = popen(command.c_str(), "r");
        char line[32] = {};
        // fgets blocks until the peer prints its first line, which carries its port. If the peer
        // does not start, s_port stays 0 and RepliesRowByRow stops at its first assertion.
        if (s_pipe && fgets(line, sizeof line, s_pipe))
            s_port = atoi(line);
    }
    static void TearDownTestSuite()
    {
        if (s_pipe) {
            // The quit request goes first because pclose waits for the child to exit.
            HttpQuit();
            pclose(s_pipe);
        }
    }
    static void HttpQuit();
    void useCase(const char* name)
    {
        // The case name becomes a path segment, and the final slash lets arenaUrl append the
        // method name directly: case "login" gives ".../arena/login/login".
        snprintf(cmdAuthRelayUrl, sizeof cmdAuthRelayUrl, "http://127.0.0.1:%d/arena/%s/", s_port, name);
    }
    // An empty switch sends arenaUrl back to the relay base, so later tests do not inherit the
    // peer's address.
    void TearDown() override { cmdAuthRelayUrl[0] = 0; }
    static FILE* s_pipe;
    static int s_port;
};
FILE* Arena::s_pipe;
int Arena::s_port;

} // namespace

#include "core/http.h"

namespace {

void Arena::HttpQuit()
{
    HttpRequest request;
    request.method = "GET";
    request.url = "http://127.0.0.1:" + std::to_string(s_port) + "/quit";
    HttpResponse response;
    uint64_t error = 0;
    // The outcome is dropped on purpose: the call is there to deliver the request, and the peer
    // may close without a reply.
    httpFetch(request, response, error);
}

TEST_F(Arena, RepliesRowByRow)
{
    ASSERT_NE(s_port, 0);
    struct Row {
        const char* kase;
        bool login;
        int32_t result;
        const char* context;
        uint32_t otp, port;
    } rows[] = {
        {"login", true, 0, "", 123456, 27015},
        {"charset", true, 6, "rid-charset", 0, 0}, // "application/json; charset=utf-8" is not JSON here
        {"portstring", true, 6, "rid-port", 0, 0},
        {"noarena", true, 6, "rid-noarena", 0, 0},
        {"result0", false, 0, "rid-0", 0, 0},
        {"result3", false, 3, "rid-3", 0, 0},
        {"result15", true, 6, "rid-15", 0, 0},
        {"negative", false, 6, "rid-neg", 0, 0},
        {"array", false, 6, "rid-array", 0, 0},
        {"garbage", true, 6, "rid-garbage", 0, 0},
        {"status500", true, 6, "20000000-0000-0000-0000-0000000001f4", 0, 0},
        {"noid", true, 6, "30000000-0000-0000-0000-000000000000", 0, 0},
    };
    for (const Row& r : rows) {
        useCase(r.kase);
        ArenaReply reply = r.login ? arenaRequestLogin(kTicket, sizeof kTicket, 12)
                                   : arenaRequestSignup(kTicket, sizeof kTicket, "Callsign", "a@b.c");
        EXPECT_EQ(reply.result, r.result) << r.kase;
        EXPECT_EQ(reply.contextId, r.context) << r.kase;
        EXPECT_EQ(reply.oneTimePassword, r.otp) << r.kase;
        EXPECT_EQ(reply.serverPort, r.port) << r.kase;
        // The row "result0" also succeeds, but as a signup, so the login condition keeps it out of
        // the arena id and address checks.
        if (r.result == 0 && r.login) {
            EXPECT_EQ(reply.arenaId, 7u);
            EXPECT_EQ(reply.serverAddress, 0x7F000001u);
        }
    }
}

TEST_F(Arena, RequestsCarryTheirMembersAndHeaders)
{
    useCase("check");
    EXPECT_EQ(arenaRequestLogin(kTicket, sizeof kTicket, 12).contextId, "ok");
    EXPECT_EQ(arenaRequestSignup(kTicket, sizeof kTicket, "Callsign", "a@b.c").contextId, "ok");
    EXPECT_EQ(arenaRequestEmail(kTicket, sizeof kTicket, "a@b.c").contextId, "ok");
}

TEST_F(Arena, LocalFailures)
{
    // Nothing listens on port 1: the fetch fails before any reply.
    snprintf(cmdAuthRelayUrl, sizeof cmdAuthRelayUrl, "http://127.0.0.1:1/");
    ArenaReply reply = arenaRequestEmail(kTicket, sizeof kTicket, "a@b.c");
    EXPECT_EQ(reply.result, 6);
    // rfind with position 0 is a prefix test; the rest of the id is left open and printed on
    // failure.
    EXPECT_EQ(reply.contextId.rfind("10000000-0000-0000-", 0), 0u) << reply.contextId;
    // No ticket: a failed request, not a stop of the program.
    EXPECT_EQ(arenaRequestLogin(nullptr, 0, 1).result, 6);
    // A valid pointer with length 0 counts as no ticket too.
    EXPECT_EQ(arenaRequestLogin(kTicket, 0, 1).result, 6);
}

TEST(ArenaUrl, SwitchOrRelayBase)
{
    cmdAuthRelayUrl[0] = 0;
    arenaSetRelayBase("https://relay.example");
    // The relay base gains "/v2/" before the method, while the switch below is used as it stands,
    // with the bare method name appended.
    EXPECT_EQ(arenaUrl("login"), "https://relay.example/v2/login");
    snprintf(cmdAuthRelayUrl, sizeof cmdAuthRelayUrl, "http://h/base/");
    EXPECT_EQ(arenaUrl("login"), "http://h/base/login");
    cmdAuthRelayUrl[0] = 0;
    EXPECT_EQ(arenaTicketHex(kTicket, sizeof kTicket), "00017fff80fe");
    EXPECT_EQ(arenaTicketHex(kTicket, 0), "");
    // 404 is 0x194, padded with zeros to twelve hex digits.
    EXPECT_EQ(arenaFormat("20000000-0000-0000-0000-%012x", 404u), "20000000-0000-0000-0000-000000000194");
}

} // namespace
