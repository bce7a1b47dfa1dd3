// The controller messages against the peer's own coder.
#include "ivc/src/client/tests/ivc_fixture.h"

#include <cstdlib>
#include <ctime>

using namespace ivc::client;
using namespace ivctest;

TEST(ControllerMessages, ThePeerReadsBothWriters)
{
    struct Row {
        bool registration;
        uint32_t id;
        std::string name;
        std::string expected; // the peer's JSON
    } rows[] = {
        {true, 4711, "Jones", R"({"playerId": 4711, "playerName": "Jones", "type": 3})"},
        {true, 0, "Jones", R"({"playerName": "Jones", "type": 3})"},
        {true, 9, "", R"({"playerId": 9, "playerName": "", "type": 3})"},
        {true, 0xFFFFFFFFu, "\xc3\xa9t\xc3\xa9", R"({"playerId": 4294967295, "playerName": "\u00e9t\u00e9", "type": 3})"},
        {false, 77, "", R"({"playerId": 77, "type": 4})"},
        {false, 0, "", R"({"type": 4})"},
    };
    std::string args = "decode";
    for (const Row& row : rows)
        args += " " + toHex(row.registration ? ivcWriteRegistration(row.id, row.name) : ivcWriteKeepAlive(row.id));
    std::string expected;
    for (const Row& row : rows)
        expected += (expected.empty() ? "" : "\n") + row.expected;
    EXPECT_EQ(runPeer(args), expected);
}

TEST(ControllerMessages, OursReadsThePeersListsInAnyFieldOrder)
{
    std::vector<std::string> jsons;
    for (const char* order : {"forward", "reverse"})
        jsons.push_back(std::string(R"({"type":1,"order":")") + order + R"(","channels":[)" +
                        channel(5, "s1", "b", "side") + "," + channel(6, "s1", "a", "lobby") + "," +
                        R"({"server":"s2","channelName":"c","channelType":"crew"})" + "," +
                        channel(8, "s3", "b", "side") + "]}");
    for (const auto& body : peerBodies(jsons)) {
        ControllerMessage m;
        ASSERT_TRUE(ivcReadControllerBody(body.data(), body.size(), &m));
        EXPECT_EQ(m.type, CONTROLLER_CHANNEL_LIST);
        EXPECT_EQ(m.listedCount, 4u);
        ASSERT_EQ(m.channels.size(), 3u);
        auto it = m.channels.begin();
        // cci_compare order; absent refId and friendly name read as 0 and empty.
        EXPECT_EQ(it->channelType, "crew");
        EXPECT_EQ(it->refId, 0u);
        EXPECT_EQ(it->friendlyName, "");
        EXPECT_EQ(it->server, "s2");
        ++it;
        EXPECT_EQ(it->channelType, "lobby");
        EXPECT_EQ(it->refId, 6u);
        EXPECT_EQ(it->friendlyName, "Fa");
        ++it;
        // A repeated (type, name) keeps the first listed.
        EXPECT_EQ(it->channelType, "side");
        EXPECT_EQ(it->refId, 5u);
        EXPECT_EQ(it->server, "s1");
    }
}

TEST(ControllerMessages, BansAndOtherTypes)
{
    struct Row {
        std::string json;
        uint8_t type;
        std::string reason;
        int64_t seconds;
        size_t listed;
    } rows[] = {
        {R"({"type":2,"reason":"abuse","banSeconds":3600})", 2, "abuse", 3600, 0},
        {R"({"type":2,"reason":"abuse","order":"reverse","banSeconds":-9223372036854775808})", 2, "abuse",
         INT64_MIN, 0},
        {R"({"type":2,"reason":"no end"})", 2, "no end", 0, 0},
        {R"({"type":2})", 2, "", 0, 0},
        {R"({"type":1,"channels":[]})", 1, "", 0, 0},
        {R"({"type":1,"no_channels":true})", 1, "", 0, 0},
        {R"({"type":3,"playerId":5,"playerName":"x"})", 3, "", 0, 0},
        {R"({"type":4})", 4, "", 0, 0},
    };
    std::vector<std::string> jsons;
    for (const Row& row : rows)
        jsons.push_back(row.json);
    const auto bodies = peerBodies(jsons);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Row& row = rows[i];
        const auto& body = bodies[i];
        ControllerMessage m;
        ASSERT_TRUE(ivcReadControllerBody(body.data(), body.size(), &m)) << row.json;
        EXPECT_EQ(m.type, row.type) << row.json;
        EXPECT_EQ(m.reason, row.reason) << row.json;
        EXPECT_EQ(m.banSeconds, row.seconds) << row.json;
        EXPECT_EQ(m.listedCount, row.listed) << row.json;
        EXPECT_TRUE(m.channels.empty());
    }
}

TEST(ControllerMessages, MalformedBodiesAreRefused)
{
    const auto good = peerBody(listJson({channel(5, "s1", "b", "side"), channel(6, "s2", "a", "lobby")}));
    ControllerMessage m;
    ASSERT_TRUE(ivcReadControllerBody(good.data(), good.size(), &m));
    m.reason = "untouched";
    // Every truncation.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(ivcReadControllerBody(cut.data(), cut.size(), &m)) << n;
    }
    EXPECT_EQ(m.reason, "untouched");
    // Every 32-bit word made to point far outside.
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        std::vector<uint8_t> bad = good;
        bad[at] = 0xF0, bad[at + 1] = 0xFF, bad[at + 2] = 0xFF, bad[at + 3] = 0x7F;
        ControllerMessage out;
        if (ivcReadControllerBody(bad.data(), bad.size(), &out)) {
            EXPECT_LE(out.channels.size(), 2u) << at; // a scalar changed, not an offset
        }
    }
    // A list or ban whose table is missing.
    for (const auto& body : peerBodies({R"({"type":1,"no_message":true})", R"({"type":2,"no_message":true})"}))
        EXPECT_FALSE(ivcReadControllerBody(body.data(), body.size(), &m));
    const uint8_t junk[] = {1, 2, 3};
    EXPECT_FALSE(ivcReadControllerBody(junk, sizeof junk, &m));
    EXPECT_FALSE(ivcReadControllerBody(nullptr, 0, &m));
}

TEST(ControllerMessages, BanEndSaturates)
{
    const int64_t max = INT64_MAX, min = INT64_MIN;
    struct Row {
        int64_t now, seconds, expected;
    } rows[] = {
        {1000, 0, 1000},
        {1000, 2, 20001000},
        {0, max, max},
        {max - 5, 1, max},
        {0, min, min + 1},
        {-5, -1, -10000005},
        {min + 10000000, -1, min + 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ivcBanEnd(row.now, row.seconds), row.expected) << row.now << " " << row.seconds;
}

// The ban line's end in local time, under fixed zones: whole seconds rounded down (also before
// 1970), the zone's offset and its summer time applied.
TEST(ControllerMessages, BanLineLocalTime)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const int64_t s = 10000000;
    struct Row {
        const char* tz;
        int64_t ticks;
        const char* expected;
    } rows[] = {
        {"UTC", 0, "1970-01-01 00:00:00"},
        {"UTC", 1, "1970-01-01 00:00:00"},
        {"UTC", 2 * s - 1, "1970-01-01 00:00:01"},
        {"UTC", -1, "1969-12-31 23:59:59"},
        {"UTC", -31536000 * s, "1969-01-01 00:00:00"},
        {"UTC", 1766063696 * s + 9999999, "2025-12-18 13:14:56"},
        {"UTC", 253402300799 * s, "9999-12-31 23:59:59"},
        {"XST-5:30", 0, "1970-01-01 05:30:00"},
        {"XST+3", 0, "1969-12-31 21:00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1704067200 * s, "2024-01-01 01:00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719792000 * s, "2024-07-01 02:00:00"},
    };
    for (const Row& row : rows) {
        setenv("TZ", row.tz, 1);
        tzset();
        EXPECT_EQ(localTime(row.ticks), row.expected) << row.tz << " " << row.ticks;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
