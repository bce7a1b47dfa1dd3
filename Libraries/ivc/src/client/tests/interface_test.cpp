// The voice interface's operations over the recording façade, with lists from the controller peer.
#include "ivc/src/client/tests/ivc_fixture.h"

#include <condition_variable>

using namespace ivc::client;
using namespace ivctest;
using ivc::api::API_FAILED;
using ivc::api::API_OK;
using ivc::api::API_SERVICES_UNAVAILABLE;
using ivc::api::API_TYPE_NOT_REGISTERED;
using ivc::api::ChannelInfo;
using ivc::api::DeviceInfo;
using ivc::api::User;

namespace {
using Calls = std::vector<std::string>;
const std::vector<std::string> kTypes = {"target", "mission", "crew", "3dchan", "tvk", "gm",
                                         "hc",     "side",    "lobby", "squad", "ch"};

// Holds the controller thread inside its first channel-list report until opened.
class GatedCallback : public Callback {
public:
    void OnChannelList(std::vector<ChannelInfo>& list) override
    {
        // The base class records the list before the gate holds the thread, so listCount already
        // includes the report that is being held.
        Callback::OnChannelList(list);
        std::unique_lock<std::mutex> hold(gateLock);
        entered = true;
        gateWake.notify_all();
        // With the gate open the condition is true at once and the report passes without waiting.
        gateWake.wait(hold, [this] { return open; });
    }
    void waitEntered()
    {
        std::unique_lock<std::mutex> hold(gateLock);
        // The limit keeps the test from hanging for good should no report arrive.
        gateWake.wait_for(hold, std::chrono::seconds(20), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> hold(gateLock);
        open = true;
        gateWake.notify_all();
    }
    std::mutex gateLock;
    std::condition_variable gateWake;
    bool entered = false, open = false;
};

// The fixture for the interface's operations. The log is captured throughout, as several refusals
// differ only in their message, and lists are delivered on the test's own thread while passes
// asked for by silencing run on the controller thread.
class Interface : public VoiceTest {
protected:
    GatedCallback callback;
    std::shared_ptr<Client> client;
    LogCapture log;

    void SetUp() override
    {
        VoiceTest::SetUp();
        // The gate starts open, so reports run through; a test that wants to hold one closes it
        // first.
        callback.release();
        client = std::make_shared<Client>();
    }
    // Stops the controller thread while the callback and the log capture still exist. Tests that
    // shut down themselves run it a second time, which does nothing more.
    void TearDown() override { client->shutdown(); }
    // Registered, with the controller link seen up (no peer: the pipe event stands for one).
    void ready(ivc::api::Client::CallbackInterface* cb = nullptr)
    {
        ASSERT_EQ(client->registerPlayer(4711, "Jones", "127.0.0.1", kTypes, cb ? cb : static_cast<ivc::api::Client::CallbackInterface*>(&callback), true), API_OK);
        Client::g_pipe_callback(nng_pipe{}, NNG_PIPE_EV_ADD_POST, nullptr);
        // Operations that need readiness are refused until the link counts as up, so the test goes
        // on only after the client has logged it.
        ASSERT_TRUE(log.waitFor("Connection to IVC Server Restored"));
    }
    void deliver(const std::vector<uint8_t>& body) { client->handleControllerBody(body.data(), body.size()); }
    void deliver(const std::string& json) { deliver(peerBody(json)); }
    // Server a (id 1): mission 11 joined, squad 12 and side 13 listened to.
    void standard()
    {
        deliver(listJson({channel(11, "a", "m", "mission"), channel(12, "a", "q", "squad"), channel(13, "a", "s", "side")}));
        // The squad channel is listed before the side channel but listened to after it: channels
        // are walked by type, and "side" sorts before "squad".
        ASSERT_EQ(calls(), (Calls{"add a 7000 Jones_4711 1", "join 1 11 1", "unlisten 1 11", "listen 1 13", "listen 1 12"}));
    }
    // Waits until the controller thread has run n passes asked for and reported each.
    bool passesReach(int n, size_t lists)
    {
        // Gives up after 2000 times 5 ms, ten seconds. The list count includes delivered bodies,
        // so one delivery and one pass make lists 2 for n 1.
        for (int i = 0; i < 2000; ++i) {
            if (client->requestedPasses() >= n && callback.listCount() >= lists)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Changes how the recording façade answers. The lock is needed because the controller thread
    // may be calling the façade meanwhile.
    static void recordSet(const std::function<void(zuzodu::api::Client::Record&)>& change)
    {
        auto& r = zuzodu::api::Client::record();
        std::lock_guard<std::mutex> hold(r.lock);
        change(r);
    }
    bool hasType(const std::string& type)
    {
        std::lock_guard<std::mutex> hold(callback.lock);
        // Looks at the latest report only, so at least one list must have been delivered before.
        for (const ChannelInfo& c : callback.lists.back())
            if (c.channelType == type)
                return true;
        return false;
    }
};
} // namespace

// At most one type transmits at a time: enabling one first switches off the one that is on. The
// calls read server id, on or off, channel id.
TEST_F(Interface, PushToTalkKeepsOneTypeTransmitting)
{
    ready();
    standard();
    EXPECT_EQ(client->enableTransmit(true, "squad"), API_OK);
    EXPECT_EQ(calls(), Calls{"transmit 1 1 12"});
    // Squad off first, then mission on.
    EXPECT_EQ(client->enableTransmit(true, "mission"), API_OK);
    EXPECT_EQ(calls(), (Calls{"transmit 1 0 12", "transmit 1 1 11"}));
    EXPECT_EQ(log.count("Disabling transmit on type squad before enabling mission"), 1);
    // A type that went off stays in the map as false; it isn't erased.
    EXPECT_EQ(client->transmittingTypes(), (std::map<std::string, bool>{{"mission", true}, {"squad", false}}));
    // The current state again: nothing sent, refused.
    EXPECT_EQ(client->enableTransmit(true, "mission"), API_FAILED);
    EXPECT_EQ(calls(), Calls{});
    EXPECT_EQ(log.count("Ignoring mission transmit state transition to 1 as it is the current state"), 1);
    EXPECT_EQ(client->enableTransmit(false, "mission"), API_OK);
    EXPECT_EQ(calls(), Calls{"transmit 1 0 11"});
    // No channel of the type on any server; an empty type talks on the first server's own channel.
    EXPECT_EQ(client->enableTransmit(true, "crew"), API_FAILED);
    EXPECT_EQ(log.count("No valid channel to transmit on for type specified"), 1);
    EXPECT_EQ(client->enableTransmit(true, ""), API_OK);
    // Channel 0 stands for the server's own channel here. Mission went off two steps earlier, so
    // there is no switching off before it.
    EXPECT_EQ(calls(), Calls{"transmit 1 1 0"});
    // A refusal of the façade leaves the type's state.
    recordSet([](auto& r) { r.refusedChannels = {12}; });
    EXPECT_EQ(client->enableTransmit(true, "squad"), API_FAILED);
    EXPECT_EQ(log.count("zuzodu returned failure on transmit set"), 1);
    // The request was refused, so squad must not be marked as transmitting. The empty type had
    // already been switched off by then, which leaves nobody transmitting after the failure.
    EXPECT_EQ(client->transmittingTypes()["squad"], false);
    EXPECT_EQ(client->transmittingTypes()[""], false) << "the other type went off first";
}

// Walks through what readiness needs, one condition at a time: a registration with the link up, a
// server, at least one server the façade calls ready, and no ban.
TEST_F(Interface, ReadinessComesFirst)
{
    // Not registered, no link: unavailable before anything else.
    EXPECT_FALSE(client->isVoiceReady());
    EXPECT_EQ(client->enableTransmit(true, "mission"), API_SERVICES_UNAVAILABLE);
    EXPECT_EQ(client->setAudioOption(0, 0, 1, 0), API_SERVICES_UNAVAILABLE);
    EXPECT_EQ(client->setUserLocalMute(12, "Smith", true), API_SERVICES_UNAVAILABLE);
    EXPECT_TRUE(client->getUsers("").empty());
    // The refused operations must stop before the façade, so not one call is recorded.
    EXPECT_EQ(calls(), Calls{});
    ready();
    EXPECT_FALSE(client->isVoiceReady()) << "no server";
    standard();
    EXPECT_TRUE(client->isVoiceReady());
    // One ready server is enough; none is not.
    deliver(listJson({channel(11, "a", "m", "mission"), channel(21, "b", "m2", "mission")}));
    calls();
    // Only server 1 is unready; b, with id 2, is enough for the client to count as ready.
    recordSet([](auto& r) { r.unreadyServers = {1}; });
    EXPECT_TRUE(client->isVoiceReady());
    recordSet([](auto& r) { r.unreadyServers = {1, 2}; });
    EXPECT_FALSE(client->isVoiceReady());
    // Both servers are made ready again, so that the ban alone can explain the refusal that
    // follows.
    recordSet([](auto& r) { r.unreadyServers.clear(); });
    // Blocked by a ban: not ready though both servers are.
    deliver(R"({"type":2,"reason":"abuse","banSeconds":100})");
    EXPECT_FALSE(client->isVoiceReady());
    EXPECT_EQ(client->enableTransmit(true, "mission"), API_SERVICES_UNAVAILABLE);
    EXPECT_EQ(calls(), Calls{});
}

TEST_F(Interface, SilencedTypesRefuseTransmitAndChannelChoice)
{
    ready();
    standard();
    EXPECT_EQ(client->silenceChannelByType("squad", true), API_OK);
    EXPECT_EQ(client->enableTransmit(true, "squad"), API_FAILED);
    EXPECT_EQ(log.count("enableTransmit::Channel type squad is currently silenced, returning no channel"), 1);
    // A silenced type is treated like one that was not registered. The refusal must come before
    // anything is stored, which the check of the server record below confirms.
    EXPECT_EQ(client->setTransmitChannel("squad", false), API_TYPE_NOT_REGISTERED);
    EXPECT_EQ(client->getChannelIdFromType("squad", ""), 0u);
    EXPECT_EQ(log.count("getChannelIdFromType::Channel type squad not available."), 1);
    client->inspect([](auto& servers) {
        EXPECT_EQ(servers.at("a")->preferredType, "");
        EXPECT_TRUE(servers.at("a")->exclusive);
    });
    // Two lists: the delivered one and the report of the pass that silencing asked for. The next
    // silencing waits for this, so the two can't merge into one pass.
    ASSERT_TRUE(passesReach(1, 2));
    calls();
    EXPECT_EQ(client->silenceChannelByType("squad", false), API_OK);
    ASSERT_TRUE(passesReach(2, 3));
    // Squad 12 is listened to again from the remembered list, without a new one from the
    // controller.
    EXPECT_EQ(calls(), Calls{"listen 1 12"});
    // The chosen type: joined at once, the records keep the channel left as current...
    EXPECT_EQ(client->setTransmitChannel("squad", false), API_OK);
    // The final 0 is the exclusive flag given to setTransmitChannel, which replaces the one from
    // the registration.
    EXPECT_EQ(calls(), Calls{"join 1 12 0"});
    client->inspect([](auto& servers) {
        EXPECT_EQ(servers.at("a")->currentChannel, 11u);
        EXPECT_EQ(servers.at("a")->preferredType, "squad");
        EXPECT_FALSE(servers.at("a")->exclusive);
    });
    // ...and the next pass moves into it and listens to the one left.
    client->processChannelListLocal();
    // The join is sent again because the record still names 11 as the current channel, so the pass
    // sees a move from 11 to 12.
    EXPECT_EQ(calls(), (Calls{"join 1 12 0", "unlisten 1 12", "listen 1 11"}));
    // A type with no channel joins nothing.
    EXPECT_EQ(client->setTransmitChannel("", true), API_OK);
    EXPECT_EQ(calls(), Calls{});
}

// Silencing stores the type and returns; the calls to the façade and the report come from a later
// pass. Each step therefore waits with passesReach before it looks at the calls.
TEST_F(Interface, SilencingAsksForAPassOnTheControllerThread)
{
    ready();
    standard();
    // The baseline counts the list already reported, so the waits below ask for one and two more.
    const size_t lists = callback.listCount();
    EXPECT_EQ(client->silenceChannelByType("side", true), API_OK);
    EXPECT_EQ(log.count("Remembering type side to 1 where there were 1 voice servers notified"), 1);
    EXPECT_EQ(log.count("+@ivc::client::Client::silenceChannelByType(side,enable)"), 1);
    ASSERT_TRUE(passesReach(1, lists + 1));
    EXPECT_EQ(calls(), Calls{"unlisten 1 13"});
    EXPECT_FALSE(hasType("side"));
    EXPECT_TRUE(hasType("mission"));
    EXPECT_EQ(client->silenceChannelByType("side", false), API_OK);
    ASSERT_TRUE(passesReach(2, lists + 2));
    EXPECT_EQ(calls(), Calls{"listen 1 13"});
    EXPECT_TRUE(hasType("side"));
    // An empty type: refused, nothing stored, no pass.
    EXPECT_EQ(client->silenceChannelByType("", true), API_FAILED);
    EXPECT_EQ(log.count("-@ivc::client::Client::silenceChannelByType( no type provided "), 1);
    // That something doesn't happen can only be seen by waiting a little; a pass asked for by
    // mistake would raise the count to 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client->requestedPasses(), 2);
}

// Requests made while a pass is still running must end in a single further pass, which then works
// with the last state of each type.
TEST_F(Interface, SilencesInARowCoalesce)
{
    ready();
    standard();
    {
        std::lock_guard<std::mutex> hold(callback.gateLock);
        callback.open = false;
        // The report of the standard list has already set this flag; left at true, waitEntered
        // would return before the pass had started.
        callback.entered = false;
    }
    client->silenceChannelByType("side", true);
    callback.waitEntered(); // the first pass reports and is held there
    // None of these calls waits for the held thread. The five requests together make one pass.
    for (const char* type : {"side", "squad", "lobby", "squad", "side"})
        EXPECT_EQ(client->silenceChannelByType(type, false), API_OK);
    callback.release();
    // Three lists: the standard one, the one held at the gate, and the one from the merged pass.
    ASSERT_TRUE(passesReach(2, 3));
    // Leaves time for further passes to show themselves, so that a count of exactly 2 means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(client->requestedPasses(), 2);
    EXPECT_TRUE(hasType("side"));
}

// Player id 0 has no controller thread, so nobody runs a pass on request; the stored type takes
// effect with the next pass, whoever runs it.
TEST_F(Interface, WithoutAControllerThreadSilencingOnlyStores)
{
    ASSERT_EQ(client->registerPlayer(0, "", "127.0.0.1", kTypes, &callback, true), API_OK);
    deliver(listJson({channel(11, "a", "m", "mission"), channel(13, "a", "s", "side")}));
    calls();
    EXPECT_EQ(client->silenceChannelByType("side", true), API_OK);
    // Time for a pass that must not come, before the count and the calls are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client->requestedPasses(), 0);
    EXPECT_EQ(calls(), Calls{});
    // It holds for the next list.
    client->processChannelListLocal();
    EXPECT_EQ(calls(), Calls{"unlisten 1 13"});
}

TEST_F(Interface, ChannelLookupsByTypeAndName)
{
    ready();
    // b listed first: a is the first by host all the same.
    deliver(listJson({channel(31, "b", "l2", "lobby"), channel(21, "a", "l1", "lobby"), channel(22, "a", "l0", "lobby")}));
    // Two orders meet here: hosts ascending, so a before b, then channels by name, so l0 with id
    // 22 before l1 with id 21.
    EXPECT_EQ(client->getChannelIdFromType("lobby", ""), 22u) << "a's first lobby channel by name";
    EXPECT_EQ(client->getChannelIdFromType("lobby", "b"), 31u);
    EXPECT_EQ(client->getChannelIdFromType("squad", "b"), 0u);
    // An unknown host gives 0, just like a type the host lacks; the log line tells the two apart
    // for a reader.
    EXPECT_EQ(client->getChannelIdFromType("lobby", "zz"), 0u);
    EXPECT_EQ(log.count("getChannelIdFromType::Channel type lobby not found on Server: zz"), 1);
    EXPECT_EQ(client->getChannelIdByFriendlyName("Fl1", ""), 21u);
    // Naming a host confines the search to it: Fl1 exists on a but isn't found through b.
    EXPECT_EQ(client->getChannelIdByFriendlyName("Fl1", "b"), 0u);
    EXPECT_EQ(client->getChannelIdByChannelName("l2", "b"), 31u);
    EXPECT_EQ(client->getChannelIdByChannelName("l2", "zz"), 0u);
}

// The player name ends at the first underscore and the id is the whole number after it, ended by
// the first other character. "Ann_5_6" gives Ann and 5, while "A_B_3" gives A and 0, as "B_3" has
// no leading digits. An empty name gives no user at all.
TEST_F(Interface, VoiceUserNames)
{
    // The id is read with 64 bits and its low 32 are kept: 4294967297 is 2^32 + 1 and becomes 1.
    // Numbers out of range stop at the nearest 64-bit limit first, whose low bits are all ones at
    // the top, giving 4294967295, and all zeros at the bottom, giving 0. Leading zeros don't count
    // as size.
    struct Row {
        const char* name;
        bool some;
        uint32_t id;
        const char* player;
    } rows[] = {
        {"Smith_12", true, 12, "Smith"}, {"Smith", true, 0, "Smith"},   {"A_B_3", true, 0, "A"},
        {"", false, 0, ""},              {"_7", true, 7, ""},           {"Lee_ 42x", true, 42, "Lee"},
        {"Lee_-1", true, 4294967295u, "Lee"}, {"Lee_99999999999999999999", true, 4294967295u, "Lee"},
        {"Ann_5_6", true, 5, "Ann"},     {"a_9223372036854775807", true, 4294967295u, "a"},
        {"a_-9223372036854775808", true, 0, "a"}, {"a_-9223372036854775809", true, 0, "a"},
        {"a_9223372036854775808", true, 4294967295u, "a"},
        {"a_0000000000000000000009223372036854775808", true, 4294967295u, "a"},
        {"a_0000000000000000000042", true, 42, "a"},
        {"a_+4294967297", true, 1, "a"}, {"a_\t\n -42_7", true, uint32_t(-42), "a"}, {"a_-_3", true, 0, "a"},
    };
    for (const Row& row : rows) {
        auto user = Client::parseVoiceUserName(row.name);
        ASSERT_EQ(user.has_value(), row.some) << row.name;
        if (user) {
            // The row's name is part of the message, as the loop would not show otherwise which
            // row failed.
            EXPECT_EQ(*user, (User{row.id, row.player})) << row.name;
        }
    }
    EXPECT_EQ(Client::voiceUserName("Jones", 4711), "Jones_4711");
}

// Users and talkers are filtered differently: a voice name without a player id stays among the
// users with id 0 but is dropped from the talkers. The empty name appears in neither.
TEST_F(Interface, UsersKeepEveryNameAndTalkersOnlyPlayers)
{
    ready();
    standard();
    recordSet([](auto& r) {
        r.users = {{11, "Smith_12"}, {11, "Smith"}, {12, "A_B_3"}, {11, ""}};
        r.talkers = {{11, "Smith_12"}, {11, "Smith"}, {12, "Lee_5"}};
    });
    EXPECT_EQ(client->getUsers("mission"), (std::vector<User>{{12, "Smith"}, {0, "Smith"}}));
    EXPECT_EQ(client->getTalkers("mission"), (std::vector<User>{{12, "Smith"}}));
    // The type has been turned into its channel id, 11, before the façade is asked.
    EXPECT_EQ(calls(), (Calls{"users 11", "talkers 11"}));
    // Every channel.
    EXPECT_EQ(client->getUsers(""), (std::vector<User>{{12, "Smith"}, {0, "Smith"}, {0, "A"}}));
    EXPECT_EQ(client->getTalkers(""), (std::vector<User>{{12, "Smith"}, {5, "Lee"}}));
    // For the empty type the façade is asked once with channel 0, which gives the people of every
    // channel.
    EXPECT_EQ(calls(), (Calls{"users 0", "talkers 0"}));
    // No squad channel on any server: empty, without asking.
    deliver(listJson({channel(11, "a", "m", "mission"), channel(13, "a", "s", "side")}));
    calls();
    EXPECT_TRUE(client->getUsers("squad").empty());
    EXPECT_TRUE(client->getTalkers("squad").empty());
    EXPECT_EQ(calls(), Calls{});
    // Takes effect at once for the two queries below; they don't wait for the pass.
    client->silenceChannelByType("mission", true);
    EXPECT_TRUE(client->getTalkers("mission").empty());
    EXPECT_TRUE(client->getUsers("mission").empty());
    EXPECT_EQ(log.count("getTalkers::Channel type mission not enabled"), 1);
    EXPECT_EQ(log.count("getUsers::Channel type mission not available"), 1);
}

// The façade and the interface number the kinds the other way round: the façade's 1 is an input,
// reported as 2, and its 2 is an output, reported as 1. Zero or an unknown kind finds either.
TEST_F(Interface, DevicesTranslateTheirKinds)
{
    recordSet([](auto& r) {
        // Each entry holds the id, the façade's kind, the name and the uid.
        r.devices = {{1, 1, "Mic", "in-uid"}, {2, 2, "Speakers", "out-uid"}, {3, 2, "Phones", "phones"}};
    });
    // Kind 0 finds input and output alike and reports the found kind.
    const DeviceInfo in = client->getDeviceByUid(0, "in-uid");
    EXPECT_EQ(in.id, 1u);
    EXPECT_EQ(in.kind, 2);
    EXPECT_EQ(in.name, "Mic");
    EXPECT_EQ(client->getDeviceByUid(0, "out-uid").kind, 1);
    // Nothing found is not an error but an empty device: id 0 and empty strings.
    EXPECT_EQ(client->getDeviceByUid(1, "in-uid").id, 0u) << "an input is no output";
    EXPECT_EQ(client->getDeviceByUid(2, "in-uid").id, 1u);
    EXPECT_EQ(client->getDeviceByUid(2, "nothing").uid, "");
    EXPECT_EQ(client->getDeviceById(1, 3).name, "Phones");
    EXPECT_EQ(client->getDeviceById(2, 3).id, 0u);
    EXPECT_EQ(client->getDeviceIdByName(0, "Speakers"), 2u);
    EXPECT_EQ(client->getDeviceIdByName(2, "Speakers"), 0u);
    EXPECT_EQ(client->getDeviceUidByName(1, "Phones"), "phones");
    EXPECT_EQ(client->getDeviceUidByName(5, "Mic"), "in-uid") << "another kind is either";
    const auto outputs = client->getDevices(1);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].uid, "out-uid");
    EXPECT_EQ(outputs[0].kind, 1);
    EXPECT_EQ(client->getDevices(0).size(), 3u);
    // Selection and volume need no readiness.
    EXPECT_EQ(client->setOutputDevice(2), API_OK);
    EXPECT_EQ(client->setInputDevice(9), API_FAILED);
    EXPECT_EQ(client->setDeviceProperty(3, 1, 0, 0.25), API_OK);
    EXPECT_EQ(client->setDeviceProperty(9, 1, 0, 0.25), API_FAILED);
    EXPECT_EQ(client->setDeviceProperty(3, 1, 1, 0.25), API_OK) << "another property changes nothing";
    // Refused requests for device 9 are recorded too, since they did reach the façade. The call
    // with property 1 left no trace, as only property 0 is the volume.
    EXPECT_EQ(calls(), (Calls{"select 2", "select 9", "volume 3 0.25", "volume 9 0.25"}));
}

// Option 1 sets the transmit mode with the numbers reversed, so 0, 1 and 2 become 2, 1 and 0;
// option 2 passes its value on unchanged. A value outside the range or an unknown option sends
// nothing and still answers API_OK.
TEST_F(Interface, AudioOptions)
{
    ready();
    standard();
    struct Row {
        int option, value;
        Calls expected;
    } rows[] = {
        {1, 0, {"transmit mode 2"}}, {1, 1, {"transmit mode 1"}}, {1, 2, {"transmit mode 0"}}, {1, 3, {}},
        {2, 0, {"loop mode 0"}},     {2, 2, {"loop mode 2"}},     {2, -1, {}},                 {3, 1, {}},
    };
    for (const Row& row : rows) {
        // The arguments 77 and 9 are arbitrary: the outcome depends on option and value alone.
        EXPECT_EQ(client->setAudioOption(77, 9, row.option, row.value), API_OK);
        EXPECT_EQ(calls(), row.expected) << row.option << " " << row.value;
    }
}

// A mute is sent directly in each case. For a player who isn't among the active users the
// remembered set changes as well and is sent whole, so that the mute holds once he turns up.
TEST_F(Interface, LocalMutesRememberPlayersNotSeenLately)
{
    ready();
    standard();
    recordSet([](auto& r) { r.activeUsers = {"Smith_12"}; });
    EXPECT_EQ(client->setUserLocalMute(12, "Smith", true), API_OK);
    EXPECT_EQ(calls(), Calls{"mute Smith_12 1"});
    // Not talked lately: still muted, in the set the façade applies when he appears.
    EXPECT_EQ(client->setUserLocalMute(4, "Ann", true), API_OK);
    // The second call carries the complete set and not only the addition, which is why Smith_12,
    // muted earlier, is in it.
    EXPECT_EQ(calls(), (Calls{"mute Ann_4 1", "muted Ann_4 Smith_12"}));
    EXPECT_EQ(client->setUserLocalMute(4, "Ann", false), API_OK);
    EXPECT_EQ(calls(), (Calls{"mute Ann_4 0", "muted Smith_12"}));
    EXPECT_EQ(client->setUserLocalMute(4, "Ann", false), API_OK);
    EXPECT_EQ(calls(), Calls{"mute Ann_4 0"}) << "nothing to forget";
    // The set form needs no readiness and does the same for every pair.
    EXPECT_EQ(client->setUsersLocalMute({{12, "Smith"}, {3, "Bo"}}, false), API_OK);
    // The pairs are handled in ascending order, not in the order written here.
    EXPECT_EQ(calls(), (Calls{"mute Bo_3 0", "mute Smith_12 0"}));
    EXPECT_EQ(client->setLocalMutedUsers({{3, "Bo"}, {1, "Cy"}}), API_OK);
    // Sent as one set in place of single mutes: no "mute" call appears for either player.
    EXPECT_EQ(calls(), Calls{"muted Bo_3 Cy_1"});
    EXPECT_EQ(client->setSelfDeaf(true), API_OK);
    EXPECT_EQ(client->setSelfMute(false), API_OK);
    EXPECT_EQ(calls(), (Calls{"deaf 1", "self mute 0"}));
}

TEST_F(Interface, PositionsAndReservedSlots)
{
    bool available = true;
    float p[3] = {9, 9, 9}, f[3] = {9, 9, 9}, t[3] = {9, 9, 9};
    // Without a registered callback nobody can be asked, so the call returns false and must leave
    // even the available flag as it was.
    EXPECT_FALSE(client->getPositionalData(available, p, f, t));
    EXPECT_TRUE(available);
    EXPECT_EQ((std::vector<float>{p[0], f[1], t[2]}), (std::vector<float>{9, 9, 9})) << "outputs untouched";
    struct Facing : Callback {
        bool there = true;
        bool GetListenerPosition(double position[3], double facing[3]) override
        {
            position[0] = 1, position[1] = 2, position[2] = 3;
            facing[0] = 4, facing[1] = 5, facing[2] = 6;
            return there;
        }
    } facing;
    ready(&facing);
    ASSERT_TRUE(client->getPositionalData(available, p, f, t));
    EXPECT_TRUE(available);
    // Traced with the values above: position 1, 2, 3 becomes 1, -3, 2, the third value negated and
    // moved to the second place. Facing 4, 5, 6 becomes 4, 0, 5: its third value is dropped, which
    // keeps the direction level. The last three are a fixed up vector.
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], f[0], f[1], f[2], t[0], t[1], t[2]}),
              (std::vector<float>{1, -3, 2, 4, 0, 5, 0, 1, 0}));
    facing.there = false;
    // Here the callback was asked and had no position, so unlike before registration the available
    // flag is written, as false.
    EXPECT_FALSE(client->getPositionalData(available, p, f, t));
    EXPECT_FALSE(available);
    EXPECT_EQ(client->reservedOperation4(), u"");
    EXPECT_EQ(client->reservedOperation14(), API_SERVICES_UNAVAILABLE);
    EXPECT_EQ(client->reservedOperation15(), API_SERVICES_UNAVAILABLE);
    EXPECT_EQ(client->reservedOperation16(), API_OK);
    EXPECT_EQ(client->reservedOperation17({1, "x"}), API_OK);
    EXPECT_EQ(client->reservedOperation18("x"), API_OK);
    // The facing callback is local to this test and gone before TearDown runs, so the client has
    // to be stopped while it still exists.
    client->shutdown();
}

// While one pass waits on a server, the calls made from other threads must still be answered, so
// the pass can't be holding a lock they need.
TEST_F(Interface, APassHeldUpByASilentServerDelaysNoFrameCall)
{
    ready();
    standard();
    // Makes adding a server wait for up to two minutes, far longer than the test should take.
    recordSet([](auto& r) { r.addWaitMs = 120000; });
    const size_t lists = callback.listCount();
    // The controller thread's pass, waiting on a new server that never answers.
    const auto body = peerBody(listJson({channel(11, "a", "m", "mission"), channel(41, "c", "m3", "mission")}));
    std::thread controller([&] { deliver(body); });
    // Only after this line is the pass known to have reached the new server; checks made earlier
    // would prove nothing.
    EXPECT_TRUE(log.waitFor("need to connect to Server c"));
    EXPECT_TRUE(client->isVoiceReady());
    EXPECT_EQ(client->getTalkers("mission"), std::vector<User>{});
    EXPECT_EQ(client->enableTransmit(true, "mission"), API_OK);
    EXPECT_EQ(client->getChannelIdFromType("mission", ""), 11u);
    // Returns at once as well, since it stores the type and leaves the work to a later pass.
    EXPECT_EQ(client->silenceChannelByType("side", true), API_OK);
    EXPECT_EQ(callback.listCount(), lists) << "the pass is still waiting";
    // Has to come before the join, which would otherwise sit out the whole wait.
    client->shutdown(); // ends the wait
    controller.join();
}

TEST_F(Interface, ASilenceWakesTheControllerOutOfItsReceive)
{
    // A receive that would wait two minutes: only the wake-up can start the pass in time.
    settings.recvTimeoutMs = 120000;
    apply();
    // Replaces the client from SetUp, so the one under test is created with the long time-out
    // already applied.
    client = std::make_shared<Client>();
    ASSERT_EQ(client->registerPlayer(4711, "Jones", "127.0.0.1", kTypes, &callback, true), API_OK);
    deliver(listJson({channel(11, "a", "m", "mission"), channel(13, "a", "s", "side")}));
    calls();
    // The registration fails at its send time-out (nobody listens); then the thread receives.
    ASSERT_TRUE(log.waitFor("error sending login"));
    // After the failed login the thread needs a moment to get into its receive; the request should
    // meet it waiting there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(client->silenceChannelByType("side", true), API_OK);
    // passesReach gives up after ten seconds, far below the two-minute receive, so success means
    // the thread was woken.
    ASSERT_TRUE(passesReach(1, 2));
    EXPECT_EQ(calls(), Calls{"unlisten 1 13"});
}

// Mission is on a and b, squad on b and c. Servers are tried in host order and the first one that
// has the type settles the result, good or bad.
TEST_F(Interface, PushToTalkGoesToTheFirstServerWithTheType)
{
    ready();
    deliver(listJson({channel(11, "a", "m", "mission"), channel(21, "b", "m2", "mission"), channel(22, "b", "q", "squad"),
                      channel(31, "c", "q2", "squad")}));
    calls();
    EXPECT_EQ(client->enableTransmit(true, "mission"), API_OK);
    EXPECT_EQ(calls(), Calls{"transmit 1 1 11"});
    // A refusal there ends the walk too: the next server is not tried.
    recordSet([](auto& r) { r.refusedChannels = {22}; });
    EXPECT_EQ(client->enableTransmit(true, "squad"), API_FAILED);
    // Mission goes off on a before squad is tried on b. Channel 31 on c would be next, but no call
    // for it may appear.
    EXPECT_EQ(calls(), (Calls{"transmit 1 0 11", "transmit 2 1 22"}));
}
