/*
 * Tests httpFetch against a small local server and httpParseHeaders on plain text. The server is
 * started once for the suite, prints its port as its first line, and is told to quit at the end. A
 * failed fetch returns false with an error whose upper 32 bits name the stage and whose lower 32
 * bits can hold the transfer library's code.
 */
#include "core/http.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
HttpRequest request(const char* method, const std::string& url)
{
    HttpRequest r;
    r.method = method;
    r.url = url;
    return r;
}

// The peer in tests/peers/http_peer.py, on a port of its choosing.
class HttpPeer : public ::testing::Test {
protected:
    static FILE* peer;
    static std::string base;
    static void SetUpTestSuite()
    {
        // Keeps a proxy set in the environment from taking the requests meant for the local
        // server.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        peer = popen(VY7_PYTHON " " VY7_SOURCE_DIR "/tests/peers/http_peer.py", "r");
        ASSERT_NE(peer, nullptr);
        char line[32] = {};
        // Waits until the server has printed its port, so no request goes out before the address
        // is known.
        ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
        base = "http://127.0.0.1:" + std::to_string(atoi(line));
    }
    static void TearDownTestSuite()
    {
        HttpResponse r;
        uint64_t e;
        // Has to come before pclose, which waits for the process to end.
        httpFetch(request("GET", base + "/quit"), r, e);
        if (peer)
            pclose(peer);
    }
    static bool get(const std::string& path, HttpResponse& r, uint64_t& error, long timeoutMs = 30000)
    {
        HttpRequest req = request("GET", base + path);
        req.timeoutMs = timeoutMs;
        return httpFetch(req, r, error);
    }
};
FILE* HttpPeer::peer;
std::string HttpPeer::base;
} // namespace

TEST_F(HttpPeer, PlainReplyWithHeaders)
{
    HttpResponse r;
    // Starts nonzero to show that success resets it.
    uint64_t error = 1;
    ASSERT_TRUE(get("/plain", r, error));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello, plain");
    EXPECT_EQ(r.headers["x-request-id"], "abc-123");
    EXPECT_EQ(r.headers["x-time"], "10:20:30"); // split at the first colon only
    // A header sent twice is joined into one value.
    EXPECT_EQ(r.headers["x-twice"], "one, two");
    EXPECT_EQ(r.headers["content-length"], "12");
}

TEST_F(HttpPeer, ChunkedReplyWithoutLength)
{
    HttpResponse r;
    uint64_t error;
    ASSERT_TRUE(get("/chunked", r, error));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "first part, second part, last");
    EXPECT_EQ(r.headers["transfer-encoding"], "chunked");
}

TEST_F(HttpPeer, RedirectsToHttpAreFollowedOthersRefused)
{
    HttpResponse r;
    uint64_t error;
    ASSERT_TRUE(get("/redirect", r, error));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello, plain");
    EXPECT_EQ(r.headers.count("location"), 0u); // the headers are the final reply's

    EXPECT_FALSE(get("/redirect-ftp", r, error));
    EXPECT_NE(error >> 32, 0u);
}

TEST_F(HttpPeer, ErrorStatusHasHeadersButNoBody)
{
    HttpResponse r;
    uint64_t error;
    // An error status is still a completed exchange, so the fetch returns true and the caller must
    // look at the status.
    ASSERT_TRUE(get("/missing", r, error));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.headers["x-why"], "gone");
    EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpPeer, PostSendsBodyHeadersAndUserAgent)
{
    HttpRequest req{"POST", base + "/echo", {{"X-Token", "t1"}}, "{\"a\":1}"};
    HttpResponse r;
    uint64_t error;
    ASSERT_TRUE(httpFetch(req, r, error));
    EXPECT_EQ(r.body, "POST /echo t1 VY7PCClient/0.1 (Windows custom) {\"a\":1}");

    // The line break in the value would otherwise start a second header, so the request is
    // refused.
    req.headers = {{"X-Token", "a\r\nX-Injected: 1"}};
    EXPECT_FALSE(httpFetch(req, r, error));
}

TEST_F(HttpPeer, ASilentServerTimesOut)
{
    HttpResponse r;
    uint64_t error = 0;
    EXPECT_FALSE(get("/slow", r, error, 300));
    EXPECT_EQ(error >> 32, 5u);          // no status line came
    EXPECT_EQ(uint32_t(error), 28u);     // the transfer library's time-out code
}

TEST(Http, FailuresNameTheirStage)
{
    HttpResponse r;
    uint64_t error = 0;
    EXPECT_FALSE(httpFetch(request("GET", "not a url"), r, error));
    EXPECT_EQ(error >> 32, 1u);
    // A port nothing listens on (port 1 is reserved and never served here).
    EXPECT_FALSE(httpFetch(request("GET", "http://127.0.0.1:1/"), r, error));
    // The address is well formed, so this fails at a later stage, 3, than the unusable address
    // above, 1.
    EXPECT_EQ(error >> 32, 3u);
}

TEST(Http, HeaderLinesSplitAtTheFirstColon)
{
    std::map<std::string, std::string> h;
    // Names are lowercased and blanks around both parts trimmed. The status line, the empty value,
    // the empty name and the line without a colon are dropped, which leaves two.
    httpParseHeaders("HTTP/1.1 200 OK\r\nDate: Mon, 01 Jan 2024 10:00:00 GMT\r\n  X-A :  b  \r\nEmpty:\r\n: novalue\r\n"
                     "no colon\r\n\r\n",
                     h);
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(h["date"], "Mon, 01 Jan 2024 10:00:00 GMT");
    EXPECT_EQ(h["x-a"], "b");
}
