// Per-server records: which channel the player sits in and which are listened to.
#include "ivc/src/client/tests/ivc_fixture.h"

#include <filesystem>

using namespace ivc::client;
using namespace ivctest;

namespace {
const std::vector<std::string> kTypes = {"target", "mission", "crew", "3dchan", "tvk", "gm",
                                         "hc",     "side",    "lobby", "squad", "ch"};

struct Master : ChannelMasterInterface {
    std::set<std::string> silenced;
    bool isChannelTypeSilenced(const ControllerChannelInfo& c) override { return silenced.count(c.channelType) != 0; }
};

ChannelSet channels(std::initializer_list<std::pair<uint32_t, const char*>> typed)
{
    ChannelSet set;
    for (auto [id, type] : typed)
        set.insert(ControllerChannelInfo{id, "vs", "F", std::string("n") + std::to_string(id), type});
    return set;
}

class Records : public VoiceTest {
protected:
    Master master;
    zuzodu::api::Client facade;
    SlaveInfo record{master, "vs", kTypes, true};
    void SetUp() override
    {
        VoiceTest::SetUp();
        record.serverId = 3;
    }
    std::vector<std::string> pass(ChannelSet set)
    {
        record.setActiveChannels(std::move(set), facade);
        return calls();
    }
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F(Records, SitInTheFirstRegisteredTypeAndListenToTheRest)
{
    const auto set = channels({{11, "mission"}, {12, "squad"}, {13, "side"}});
    // side before squad: new channels go by cci_compare.
    EXPECT_EQ(pass(set), (Calls{"join 3 11 1", "unlisten 3 11", "listen 3 13", "listen 3 12"}));
    EXPECT_EQ(record.currentChannel, 11u);
    // An unchanged set sends nothing.
    EXPECT_EQ(pass(set), Calls{});
    // The preferred type: joined, unlistened, and the channel left is heard again.
    record.preferredType = "squad";
    EXPECT_EQ(pass(set), (Calls{"join 3 12 1", "unlisten 3 12", "listen 3 11"}));
    EXPECT_EQ(record.currentChannel, 12u);
}

TEST_F(Records, DroppingTheJoinedChannelJoinsTheNextWithoutRelistening)
{
    pass(channels({{11, "mission"}, {12, "squad"}, {13, "side"}}));
    EXPECT_EQ(pass(channels({{12, "squad"}, {13, "side"}})), (Calls{"join 3 13 1", "unlisten 3 13"}));
    EXPECT_EQ(record.currentChannel, 13u);
    // A removed channel other than the joined one is unlistened.
    EXPECT_EQ(pass(channels({{13, "side"}})), (Calls{"unlisten 3 12"}));
}

TEST_F(Records, ChoiceAmongTypes)
{
    struct Row {
        const char* name;
        std::string preferred;
        std::set<std::string> silenced;
        ChannelSet set;
        Calls expected;
    } rows[] = {
        // Two of the preferred type: the first by name joined, the other listened to.
        {"two preferred", "squad", {}, channels({{21, "squad"}, {22, "squad"}}),
         {"join 3 21 1", "unlisten 3 21", "listen 3 22"}},
        // A type nobody registered is only listened to.
        {"unregistered", "", {}, channels({{31, "xyz"}}), {"listen 3 31"}},
        {"unregistered beside mission", "", {}, channels({{31, "xyz"}, {32, "mission"}}),
         {"join 3 32 1", "unlisten 3 32", "listen 3 31"}},
        // A silenced preferred type falls back to the registered order; silenced channels are not heard.
        {"silenced preferred", "squad", {"squad"}, channels({{41, "squad"}, {42, "side"}}),
         {"join 3 42 1", "unlisten 3 42"}},
        {"target first", "", {}, channels({{51, "ch"}, {52, "target"}, {53, "mission"}}),
         {"join 3 52 1", "unlisten 3 52", "listen 3 51", "listen 3 53"}},
        {"all silenced", "", {"side"}, channels({{61, "side"}}), {}},
    };
    for (Row& row : rows) {
        Master m;
        m.silenced = row.silenced;
        SlaveInfo r(m, "vs", kTypes, true);
        r.serverId = 3;
        r.preferredType = row.preferred;
        r.setActiveChannels(row.set, facade);
        EXPECT_EQ(calls(), row.expected) << row.name;
    }
}

TEST_F(Records, RefusalsAreOnlyLogged)
{
    {
        auto& r = zuzodu::api::Client::record();
        std::lock_guard<std::mutex> hold(r.lock);
        r.refusedChannels = {11};
    }
    LogCapture log;
    const auto set = channels({{11, "mission"}, {12, "squad"}});
    // Not joined, so heard as any other new channel.
    EXPECT_EQ(pass(set), (Calls{"join 3 11 1", "listen 3 11", "listen 3 12"}));
    EXPECT_EQ(record.currentChannel, 0u);
    EXPECT_EQ(log.count("Unable to join channel 11 after type status changed"), 1);
    EXPECT_EQ(record.channels.size(), 2u);
    // The next pass tries the join again.
    EXPECT_EQ(pass(set), (Calls{"join 3 11 1"}));
}

TEST_F(Records, ChannelIdOfTypeAndStop)
{
    // The idle thread waits until the stop.
    auto threads = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    const size_t before = threads();
    // A joined thread can stay listed for a moment while the kernel reaps it: wait for the count.
    auto settlesAt = [&](size_t n) {
        for (int i = 0; i < 500 && threads() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return threads();
    };
    {
        SlaveInfo other(master, "other", kTypes, true);
        EXPECT_EQ(settlesAt(before + 1), before + 1);
    }
    EXPECT_EQ(settlesAt(before), before);
    record.channels = channels({{5, "side"}, {6, "squad"}, {7, "squad"}});
    EXPECT_EQ(record.channelIdOfType("squad"), 6u);
    EXPECT_EQ(record.channelIdOfType("side"), 5u);
    EXPECT_EQ(record.channelIdOfType("Side"), 0u);
    EXPECT_EQ(record.channelIdOfType(""), 0u);
    const auto start = std::chrono::steady_clock::now();
    record.stop();
    EXPECT_FALSE(record.idleThread.joinable());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400)); // woken, not polled
    record.stop();
}
