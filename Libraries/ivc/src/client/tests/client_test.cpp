// The voice client's life cycle and its channel-list passes, driven with the peer's bodies.
#include "ivc/src/client/tests/ivc_fixture.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

using namespace ivc::client;
using namespace ivctest;
using ivc::api::ApiReturnCode;

namespace {
using Calls = std::vector<std::string>;
const std::vector<std::string> kTypes = {"target", "mission", "crew", "3dchan", "tvk", "gm",
                                         "hc",     "side",    "lobby", "squad", "ch"};

// Used on /proc/self/task, with one entry per thread, and on /proc/self/fd, with one per open
// descriptor. Listing the latter opens a descriptor itself, but does so at every count, so two
// counts can still be compared.
size_t entries(const char* folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// Gives each test a fresh client and no real controller. Bodies go straight into
// handleControllerBody on the test's own thread, so what they cause can be checked as soon as
// deliver returns.
class Voice : public VoiceTest {
protected:
    // The callback outlives the client: the client's end stops its controller thread, which may
    // still be calling the callback until then.
    Callback callback;
    std::shared_ptr<Client> client;

    void SetUp() override
    {
        VoiceTest::SetUp();
        client = std::make_shared<Client>();
    }

    // Registered against a port nobody listens on: the dial is refused and retried.
    void registerLinked(bool exclusive = true)
    {
        ASSERT_EQ(client->registerPlayer(4711, "Jones", "127.0.0.1", kTypes, &callback, exclusive), ivc::api::API_OK);
    }
    void deliver(const std::vector<uint8_t>& body) { client->handleControllerBody(body.data(), body.size()); }
    void deliver(const std::string& json) { deliver(peerBody(json)); }
    std::vector<ivc::api::ChannelInfo> lastList()
    {
        // The controller thread may report through the same callback, so the lists are copied out
        // under its lock.
        std::lock_guard<std::mutex> hold(callback.lock);
        return callback.lists.empty() ? std::vector<ivc::api::ChannelInfo>{} : callback.lists.back();
    }
    // Host to server id for every record the client holds, including a server that didn't start,
    // whose id is 0.
    std::map<std::string, int32_t> records()
    {
        std::map<std::string, int32_t> out;
        client->inspect([&](auto& servers) {
            for (auto& [host, record] : servers)
                out[host] = record->serverId;
        });
        return out;
    }
};
} // namespace

// A client that was only made must not reach the façade at all: not even the "destroy" that ends a
// registered client's calls may show up.
TEST_F(Voice, NeverRegisteredTouchesNothing)
{
    client->shutdown();
    client.reset();
    auto made = ivc::api::createVoiceClient();
    made.reset();
    EXPECT_EQ(calls(), Calls{});
}

TEST_F(Voice, PlayerIdZeroHasNoLink)
{
    const size_t threads = entries("/proc/self/task");
    EXPECT_EQ(client->registerPlayer(0, "Jones", "127.0.0.1", kTypes, &callback, true), ivc::api::API_OK);
    // An unchanged thread count shows that player id 0 starts no controller thread.
    EXPECT_EQ(entries("/proc/self/task"), threads);
    bool available = false;
    float p[3], f[3], t[3];
    EXPECT_FALSE(client->getPositionalData(available, p, f, t));
    // A list still updates the records, and nothing is reported. No types were registered:
    // the channel is only listened to.
    deliver(listJson({channel(7, "a", "m", "mission")}));
    // The server is added under the voice name "_0", not "Jones_0": the name given together with
    // player id 0 isn't used. The last 1 is the exclusive flag.
    EXPECT_EQ(calls(), (Calls{"add a 7000 _0 1", "listen 1 7"}));
    client->shutdown();
    client->shutdown();
    // Two shutdowns, one set of calls: the second adds nothing. calls() gives what was recorded
    // since it was last asked, so the earlier add and listen don't show again.
    EXPECT_EQ(calls(), (Calls{"remove 1", "destroy"}));
    EXPECT_EQ(callback.listCount(), 0u);
    EXPECT_TRUE(callback.bans.empty());
}

// The second registration answers API_ALREADY_REGISTERED and still has effects: the ban is cleared
// and the new exclusive flag taken over. Player id and name stay those of the first.
TEST_F(Voice, SecondRegistrationClearsTheBanAndReplacesExclusivity)
{
    ASSERT_EQ(client->registerPlayer(0, "", "127.0.0.1", kTypes, &callback, true), ivc::api::API_OK);
    deliver(R"({"type":2,"reason":"abuse","banSeconds":100})");
    EXPECT_EQ(client->getBanStatus().banned, 1);
    EXPECT_EQ(client->registerPlayer(5, "Jones", "127.0.0.1", kTypes, &callback, false),
              ivc::api::API_ALREADY_REGISTERED);
    const auto ban = client->getBanStatus();
    EXPECT_EQ(ban.banned, 0);
    EXPECT_EQ(ban.reason, "");
    EXPECT_EQ(ban.banUntil, ivc::api::kNoTime);
    deliver(listJson({channel(7, "a", "m", "mission")}));
    // "_0" is still the first registration's player, while the final 0 is the second one's
    // exclusive flag.
    EXPECT_EQ(calls(), (Calls{"add a 7000 _0 0", "listen 1 7"}));
}

TEST_F(Voice, DialResults)
{
    // Nobody listens: refused, retried in the background.
    registerLinked();
    // An address the dialer can't take is refused at once, and the client stays unregistered.
    auto other = std::make_shared<Client>();
    EXPECT_EQ(other->registerPlayer(5, "Jones", "[::1", kTypes, &callback, true),
              ivc::api::API_SERVICES_UNAVAILABLE);
    // The refused dial must leave nothing behind that would make this second try answer
    // API_ALREADY_REGISTERED.
    EXPECT_EQ(other->registerPlayer(5, "Jones", "127.0.0.1", kTypes, &callback, true), ivc::api::API_OK);
}

TEST_F(Voice, ShutdownOnceAndDestructionDoTheSame)
{
    // Both ways to end a client must give the same calls in the same order: each server removed,
    // then the façade destroyed.
    for (bool explicitShutdown : {true, false}) {
        client = std::make_shared<Client>();
        registerLinked();
        deliver(listJson({channel(7, "a", "m", "mission"), channel(8, "b", "n", "mission")}));
        // Drops the calls made while connecting, so that only those of the ending are compared.
        calls();
        if (explicitShutdown) {
            client->shutdown();
            client->shutdown();
        }
        client.reset();
        // The recording façade goes on counting server ids from one client to the next: the first
        // round uses 1 and 2, the second 3 and 4.
        const Calls expected = explicitShutdown ? Calls{"remove 1", "remove 2", "destroy"}
                                                : Calls{"remove 3", "remove 4", "destroy"};
        EXPECT_EQ(calls(), expected) << explicitShutdown;
    }
}

// Also the close order: hundreds of closes while a dial is still pending aborted inside the
// messaging library ("pthread_mutex_lock: Invalid argument") when the socket closed first.
TEST_F(Voice, RegisterAndShutdownCyclesLeaveNothingBehind)
{
    auto cycle = [&] {
        auto c = ivc::api::createVoiceClient();
        ASSERT_EQ(c->registerPlayer(4711, "Jones", "127.0.0.1", kTypes, &callback, true), ivc::api::API_OK);
        c->shutdown();
    };
    cycle(); // the messaging library's own threads start once
    // The baseline is taken after one full cycle, otherwise threads that start once and stay would
    // look like a leak.
    const size_t threads = entries("/proc/self/task"), fds = entries("/proc/self/fd");
    for (int i = 0; i < 500; ++i)
        cycle();
    // The messaging library closes a socket's connections on its own reaper thread after the close
    // returns; give it a moment, a real leak of 500 cycles stays.
    for (int i = 0; i < 100; ++i) {
        // Polls for up to 100 times 50 ms, five seconds in all, and stops as soon as both counts
        // are back at the baseline.
        if (entries("/proc/self/task") <= threads && entries("/proc/self/fd") <= fds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // At most, not equal: something from the first cycle may still have been closing when the
    // baseline was counted.
    EXPECT_LE(entries("/proc/self/task"), threads);
    EXPECT_LE(entries("/proc/self/fd"), fds);
}

// The order of the three bodies is the point. A list with channels, then a ban, then an empty list
// must leave the ban as it was; only a later list with channels lifts it.
TEST_F(Voice, AnEmptyListBlocksKeepsTheBanAndStopsEveryServer)
{
    registerLinked();
    const auto bodies = peerBodies({listJson({channel(7, "a", "m", "mission"), channel(8, "b", "n", "mission")}),
                                    R"({"type":2,"reason":"abuse","banSeconds":100})", listJson({})});
    deliver(bodies[0]);
    deliver(bodies[1]);
    // Kept to compare the end of the ban afterwards: the empty list must neither clear it nor work
    // it out again.
    const auto banned = client->getBanStatus();
    calls();
    deliver(bodies[2]);
    const auto after = client->getBanStatus();
    EXPECT_EQ(after.banned, 1);
    EXPECT_EQ(after.reason, "abuse");
    EXPECT_EQ(after.banUntil, banned.banUntil);
    EXPECT_EQ(calls(), (Calls{"remove 1", "remove 2"}));
    EXPECT_TRUE(records().empty());
    // The first list and the empty one were each reported; the ban between them isn't a list and
    // doesn't count here.
    EXPECT_EQ(callback.listCount(), 2u);
    EXPECT_TRUE(lastList().empty());
    // A list after the ban clears it.
    deliver(bodies[0]);
    const auto cleared = client->getBanStatus();
    EXPECT_EQ(cleared.banned, 0);
    EXPECT_EQ(cleared.reason, "");
    EXPECT_EQ(cleared.banUntil, ivc::api::kNoTime);
}

TEST_F(Voice, ServersFollowTheLists)
{
    registerLinked();
    // Listed b first: connected in ascending host order all the same.
    deliver(listJson({channel(8, "b", "n", "mission"), channel(7, "a", "m", "mission")}));
    // Each server is handled completely before the next: added, its mission channel joined, then
    // that channel taken off listening. In "join 1 7 1" the numbers are server id, channel id and
    // the exclusive flag.
    EXPECT_EQ(calls(), (Calls{"add a 7000 Jones_4711 1", "join 1 7 1", "unlisten 1 7", "add b 7000 Jones_4711 1",
                              "join 2 8 1", "unlisten 2 8"}));
    // Only b: a removed, b keeps its id, no new connection; b gets its new channel set.
    deliver(listJson({channel(8, "b", "n", "mission"), channel(9, "b", "s", "side")}));
    // The server that stays is updated before the one no longer listed is removed. Channel 8 is
    // already joined on b, so only the new side channel 9 causes a call.
    EXPECT_EQ(calls(), (Calls{"listen 2 9", "remove 1"}));
    EXPECT_EQ(records(), (std::map<std::string, int32_t>{{"b", 2}}));
    const auto list = lastList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].channelType, "mission");
    EXPECT_EQ(list[0].refId, 8u);
    EXPECT_EQ(list[0].friendlyName, "Fn");
    EXPECT_EQ(list[1].channelType, "side");
}

// Server a has nothing but a side channel, so silencing that type leaves it without a channel, and
// the next pass treats it like a server missing from the list.
TEST_F(Voice, ASilencedServerCountsAsNotNamed)
{
    registerLinked();
    deliver(listJson({channel(7, "a", "s", "side"), channel(8, "b", "n", "mission")}));
    calls();
    EXPECT_EQ(client->silenceChannelByType("side", true), ivc::api::API_OK);
    EXPECT_EQ(client->silenceChannelByType("", true), ivc::api::API_FAILED);
    client->processChannelListLocal();
    EXPECT_EQ(calls(), (Calls{"remove 1"}));
    // The silenced type is left out of the reported list as well, not just out of the connections.
    ASSERT_EQ(lastList().size(), 1u);
    EXPECT_EQ(lastList()[0].channelType, "mission");
    client->silenceChannelByType("side", false);
    client->processChannelListLocal();
    // The delivered list is remembered, so no new body is needed to bring a back. It returns as a
    // new connection with id 3, since 1 and 2 were given out before.
    EXPECT_EQ(calls(), (Calls{"add a 7000 Jones_4711 1", "join 3 7 1", "unlisten 3 7"}));
    EXPECT_EQ(lastList().size(), 2u);
}

TEST_F(Voice, BansSetTheEndAndReportIt)
{
    // The log text is compared below with one made by gmtime, so local time has to be UTC for the
    // two to agree.
    setenv("TZ", "UTC", 1);
    tzset();
    registerLinked();
    LogCapture log;
    // The client reads the clock somewhere between before and after, so the end of the ban can
    // only be checked against this span.
    const std::time_t before = std::time(nullptr);
    deliver(R"({"type":2,"reason":"","banSeconds":50})");
    const std::time_t after = std::time(nullptr);
    // An empty reason unblocks but still sets and reports the end.
    const auto ban = client->getBanStatus();
    EXPECT_EQ(ban.banned, 0);
    // banUntil counts 10,000,000 to the second; the division brings it back to whole seconds for
    // the comparison with time().
    EXPECT_GE(ban.banUntil / 10000000, int64_t(before) + 50);
    EXPECT_LE(ban.banUntil / 10000000, int64_t(after) + 50);
    ASSERT_EQ(callback.bans.size(), 1u);
    EXPECT_EQ(callback.bans[0].banUntil, ban.banUntil);
    EXPECT_EQ(callback.bans[0].banned, 0);
    bool found = false;
    // Which second the client saw isn't known, so each one in the span is tried. With before 1000
    // and after 1001, the texts for 1050 and 1051 are looked for.
    for (std::time_t t = before; t <= after; ++t) {
        std::time_t end = t + 50;
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %X", std::gmtime(&end));
        found |= log.count(std::string("Received updated ban information state = 0, reason = , banUntil = ") + text +
                           ", from secs = 50") == 1;
    }
    EXPECT_TRUE(found);
    // Without banSeconds the length reads as 0, yet the client counts as banned: the reason
    // decides that, not the time.
    deliver(R"({"type":2,"reason":"abuse"})");
    EXPECT_EQ(client->getBanStatus().banned, 1);
    EXPECT_EQ(client->getBanStatus().reason, "abuse");
}

TEST_F(Voice, AServerThatCouldNotStartIsRemovedWithoutId)
{
    {
        auto& r = zuzodu::api::Client::record();
        std::lock_guard<std::mutex> hold(r.lock);
        r.failingHosts = {"a"};
    }
    registerLinked();
    LogCapture log;
    deliver(listJson({channel(7, "a", "m", "mission")}));
    // The failed server keeps a record, with id 0 as the sign that the façade has no server for
    // it.
    EXPECT_EQ(records(), (std::map<std::string, int32_t>{{"a", 0}}));
    EXPECT_EQ(log.count("Error occurred by underlying API while connecting with server a"), 1);
    EXPECT_EQ(log.count("Not updating channel list for server a could not identify server"), 1);
    // The failure doesn't hold back the report: the channel is still listed.
    EXPECT_EQ(lastList().size(), 1u);
    calls();
    deliver(listJson({channel(8, "b", "n", "mission")}));
    EXPECT_EQ(log.count("No slave ID found in slave info object"), 1);
    EXPECT_EQ(records(), (std::map<std::string, int32_t>{{"b", 1}}));
    // No "remove" for a, as there is no id to remove. Server b gets id 1, so the failed attempt
    // used up none.
    EXPECT_EQ(calls(), (Calls{"add b 7000 Jones_4711 1", "join 1 8 1", "unlisten 1 8"}));
}

TEST_F(Voice, MalformedBodiesAreLoggedAndDropped)
{
    registerLinked();
    LogCapture log;
    const uint8_t junk[] = {8, 0, 0, 0, 1, 2};
    client->handleControllerBody(junk, sizeof junk);
    // This body is well formed but of a type the client only sends, so it is logged as unhandled
    // and not as malformed.
    deliver(R"({"type":4,"playerId":3})");
    EXPECT_EQ(log.count("malformed message of 6 bytes dropped"), 1);
    EXPECT_EQ(log.count("Client::fromControllerUnsolicited: Unhandled message type 4"), 1);
    EXPECT_EQ(callback.listCount(), 0u);
    EXPECT_EQ(client->getBanStatus().banned, 0);
}

// Two clients live at once while the library has a single position hook. It asks the client
// registered last, goes back to the earlier one when that shuts down, and finds nobody after both
// have.
TEST_F(Voice, PositionReadsGoToTheLatestClientAndNoneAfterShutdown)
{
    registerLinked();
    auto second = std::make_shared<Client>();
    Callback secondCallback;
    ASSERT_EQ(second->registerPlayer(5, "Smith", "127.0.0.1", kTypes, &secondCallback, true), ivc::api::API_OK);
    deliver(listJson({channel(7, "a", "m", "mission")}));
    auto body = peerBody(listJson({channel(8, "b", "n", "mission")}));
    second->handleControllerBody(body.data(), body.size());

    bool available = false;
    float p[3] = {}, f[3] = {}, t[3] = {};
    ASSERT_TRUE(zuzodu::api::zuzoduReadPosition(available, p, f, t));
    EXPECT_TRUE(available);
    EXPECT_EQ(secondCallback.positionReads, 1);
    EXPECT_EQ(callback.positionReads, 0);
    // The game's vertical third axis becomes the library's second.
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], f[0], f[1], f[2], t[0], t[1], t[2]}),
              (std::vector<float>{1, -3, 2, 4, 0, 5, 0, 1, 0}));
    second->shutdown();
    ASSERT_TRUE(zuzodu::api::zuzoduReadPosition(available, p, f, t));
    // Now the first client's callback is the one read, for the first time.
    EXPECT_EQ(callback.positionReads, 1);
    client->shutdown();
    EXPECT_FALSE(zuzodu::api::zuzoduReadPosition(available, p, f, t));
    // One read for each callback: the last call, after both shutdowns, must have asked neither.
    EXPECT_EQ(callback.positionReads + secondCallback.positionReads, 2);
}
