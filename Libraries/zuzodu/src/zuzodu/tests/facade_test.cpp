// The façade on scripted links: ids, the runtime's life, per-server operations, users, talkers,
// mutes and the own state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "peer_process.h"
#include "scripted_link.h"
#include "zuzodu/src/zuzodu/zuzodu_audio.h"
#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {

// The encoded payload of a SessionReady message, used as the scripted answer that makes a new
// server count as ready.
std::string ready(uint32_t session)
{
    ZuzoduProto::SessionReady m;
    m.set_session(session);
    return encoded(m);
}

// Engines that only count, from registrars above any real back end: the runtime's audio start
// and stop seen without a sound device.
struct EngineCounts {
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
};

// One pair of counters for the whole process, shared by capture and playback, so starting both
// reads as 2. Counts carry over from test to test; a test that checks them must first empty them
// with takeEngineCounts().
EngineCounts& engineCounts()
{
    static EngineCounts counts;
    return counts;
}

class CountedCapture : public CaptureEngine {
public:
    CountedCapture() { ++engineCounts().made; }
    // The thread is stopped here, while the object is still whole: once the base destructor runs,
    // the derived part is gone and a running thread would be working on a half-destroyed engine.
    // Counting comes after the stop, so a counted engine has really ended.
    ~CountedCapture() override
    {
        stopThread();
        ++engineCounts().destroyed;
    }
};

class CountedPlayback : public PlaybackEngine {
public:
    CountedPlayback() { ++engineCounts().made; }
    ~CountedPlayback() override
    {
        stopThread();
        ++engineCounts().destroyed;
    }
};

class CountedCaptureRegistrar : public CaptureRegistrar {
public:
    // The high priority makes the runtime pick this registrar at start instead of a real back end.
    // Constructing it registers it, so it has to exist before the client.
    CountedCaptureRegistrar() : CaptureRegistrar(QStringLiteral("Counted"), 1000000) {}
    std::shared_ptr<CaptureEngine> create() override { return std::make_shared<CountedCapture>(); }
    bool supportsEchoWith(const QString&) const override { return false; }
};

class CountedPlaybackRegistrar : public PlaybackRegistrar {
public:
    CountedPlaybackRegistrar() : PlaybackRegistrar(QStringLiteral("Counted"), 1000000) {}
    std::shared_ptr<PlaybackEngine> create() override { return std::make_shared<CountedPlayback>(); }
};

// Engines made and destroyed since the last call, as (made, destroyed).
std::pair<int, int> takeEngineCounts()
{
    // Reads and resets in one step, so no count is lost or seen twice. Each counter is swapped on
    // its own; call this when no engine is being started or stopped if the pair has to match.
    return {engineCounts().made.exchange(0), engineCounts().destroyed.exchange(0)};
}

struct FacadeRig {
    TempHome home;
    CountedCaptureRegistrar countedInput;
    CountedPlaybackRegistrar countedOutput;
    ScriptedLinks links;
    TestTimes times;
    // Each link made answers with this message, session 9, so addServer returns without a real
    // server. The script is not used up: a second and a third server become ready too. Clearing it
    // leaves addServer waiting.
    FacadeRig() { links.next = {{unsigned(MessageType::SessionReady), ready(9)}}; }
};

TEST(VoiceFacade, IdsCountUpAndAreNeverReused)
{
    FacadeRig rig;
    api::Client facade;
    EXPECT_EQ(facade.addServer("a", 7000, "amy_1", "pw", false), 1);
    EXPECT_EQ(facade.addServer("b", 7000, "amy_1", "pw", false), 2);
    facade.removeServer(1);
    // Removing 1 frees no number: with 2 still present the next id is 3.
    EXPECT_EQ(facade.addServer("c", 7000, "amy_1", "pw", false), 3);
    // A server whose connection could not start: 0, yet it keeps its id and destroy stops it.
    rig.links.failNext = true;
    EXPECT_EQ(facade.addServer("d", 7000, "amy_1", "pw", false), 0);
    ASSERT_TRUE(facade.instanceOf(4));
    // This copy keeps the instance alive past destroy, which drops it from the client's list, so
    // that its stopped flag can still be read.
    std::shared_ptr<api::ServerInstance> failed = facade.instanceOf(4);
    facade.destroy();
    EXPECT_TRUE(failed->stopped.load());
    EXPECT_FALSE(facade.instanceOf(2));
    // The script keeps the links it made, so this also covers the link of server 1, removed long
    // before destroy.
    for (const auto& link : rig.links.made)
        EXPECT_FALSE(link->isRunning());
}

TEST(VoiceFacade, AnUnknownIdAnswersFalseAndChangesNothing)
{
    FacadeRig rig;
    api::Client facade;
    ASSERT_EQ(facade.addServer("a", 7000, "amy_1", "pw", false), 1);
    VoiceClientContext* context = VoiceClientContext::get();
    ASSERT_TRUE(context);
    // A known starting point: from here on, a change of the talk state or a message on the link
    // can only come from the calls with unknown ids.
    context->pushToTalk = 0;
    rig.links.last()->clearSent();
    // 0 is what a failed add answers, 2 is the id the next server would get, and -1 is out of
    // range altogether.
    for (int id : {0, 2, -1}) {
        EXPECT_FALSE(facade.isServerReady(id));
        EXPECT_FALSE(facade.joinChannel(id, 5, false));
        EXPECT_FALSE(facade.listenChannel(id, 5, true));
        EXPECT_FALSE(facade.enableTransmit(id, true, 5));
        facade.removeServer(id);
    }
    EXPECT_EQ(context->pushToTalk.load(), 0);
    EXPECT_TRUE(rig.links.last()->sent().empty());
    // removeServer returns nothing to check, so this shows that the unknown ids did not take the
    // real server with them.
    EXPECT_TRUE(facade.isServerReady(1));
}

TEST(VoiceFacade, TransmitTalksOnTheJoinedChannelAndWhispersElsewhere)
{
    FacadeRig rig;
    api::Client facade;
    ASSERT_EQ(facade.addServer("a", 7000, "amy_1", "pw", false), 1);
    VoiceClientContext* context = VoiceClientContext::get();
    auto link = rig.links.last();
    // Channel 0: the transmit path, nothing sent, also with no channel joined.
    EXPECT_TRUE(facade.enableTransmit(1, true, 0));
    EXPECT_EQ(context->pushToTalk.load(), 1);
    EXPECT_TRUE(link->sent().empty());
    // From here on, the joined channel is 4. Talking to 4 needs no message, since it is the normal
    // path, while 8 differs and needs a speech target first. The messages of the join are cleared
    // so that they are not mistaken for a whisper.
    EXPECT_TRUE(facade.joinChannel(1, 4, false));
    link->clearSent();
    EXPECT_TRUE(facade.enableTransmit(1, true, 4));
    EXPECT_TRUE(link->sent().empty());
    // Another channel: a whisper.
    EXPECT_TRUE(facade.enableTransmit(1, true, 8));
    EXPECT_EQ(link->sentOf<ZuzoduProto::SpeechTarget>(MessageType::SpeechTarget).size(), 1u);
    EXPECT_EQ(context->voiceTarget.load(), 1);
    // One release ends it after three enables (channels 0, 4 and 8): the talk state is not counted
    // up. The voice target returns to 0 as well, or the next plain talk would still go to channel
    // 8.
    EXPECT_TRUE(facade.enableTransmit(1, false, 8));
    EXPECT_EQ(context->pushToTalk.load(), 0);
    EXPECT_EQ(context->voiceTarget.load(), 0);
}

TEST(VoiceFacade, TransmitMakesItsServerTheRoute)
{
    FacadeRig rig;
    api::Client facade;
    ASSERT_EQ(facade.addServer("a", 7000, "amy_1", "pw", false), 1);
    auto a = rig.links.last();
    ASSERT_EQ(facade.addServer("b", 7000, "amy_1", "pw", false), 2);
    auto b = rig.links.last();
    VoiceClientContext* context = VoiceClientContext::get();
    // The server added last is the route until a transmit names another one.
    EXPECT_EQ(context->currentLink(), b);
    EXPECT_TRUE(facade.enableTransmit(1, true, 0));
    EXPECT_EQ(context->currentLink(), a);
    // Removing the server that is the route hands the route to the remaining one, so the runtime
    // is not left pointing at a stopped link.
    facade.removeServer(1);
    EXPECT_EQ(context->currentLink(), b);
}

TEST(VoiceFacade, CreateSetsTheFixedSettingsAndDestroyTearsDown)
{
    FacadeRig rig;
    // Discards what earlier tests in this process left in the shared counters.
    takeEngineCounts();
    {
        api::Client facade;
        VoiceClientContext* context = VoiceClientContext::get();
        ASSERT_TRUE(context);
        // Lives inside the context, so it must not be used after destroy.
        const Settings& s = context->settings;
        EXPECT_TRUE(s.positionalAudio.load());
        EXPECT_TRUE(s.positionalHeadphone.load());
        EXPECT_TRUE(s.transmitPosition.load());
        EXPECT_EQ(s.minLoudness.load(), 10000);
        EXPECT_FALSE(s.mute.load());
        EXPECT_FALSE(s.deaf.load());
        EXPECT_EQ(s.minDistance.load(), 1.0f);
        EXPECT_EQ(s.maxDistance.load(), 100.0f);
        EXPECT_EQ(s.maxDistanceVolume.load(), 0.0f);
        EXPECT_EQ(s.bloom.load(), 0.5f);
        EXPECT_EQ(s.noiseCancelMode.load(), int(Settings::NoiseCancelSpeex));
        EXPECT_EQ(s.loopMode.load(), LoopbackMode::None);
        EXPECT_EQ(s.transmitMode.load(), TransmitMode::PushToTalk);
        EXPECT_TRUE(context->logEmitter.get());
        // One capture and one playback engine. Taking the counts also resets them, so the next
        // pair shows destroy alone.
        EXPECT_EQ(takeEngineCounts(), std::make_pair(2, 0)) << "capture and playback started";
        // No server: destroy still stops audio and frees the context.
        facade.destroy();
        EXPECT_EQ(takeEngineCounts(), std::make_pair(0, 2)) << "both stopped";
        EXPECT_EQ(VoiceClientContext::get(), nullptr);
        // A repeated destroy does nothing, and so does the client's destructor that follows at the
        // end of the block.
        facade.destroy();
        EXPECT_EQ(takeEngineCounts(), std::make_pair(0, 0));
    }
    EXPECT_EQ(VoiceClientContext::get(), nullptr);
}

TEST(VoiceFacade, TransmitAndLoopModesTakeOnlyTheirValues)
{
    FacadeRig rig;
    api::Client facade;
    Settings& s = VoiceClientContext::get()->settings;
    // The order counts: 2 is the last accepted value, so 3 and -1, being ignored, must both leave
    // 2 in place.
    for (int mode : {0, 1, 2, 3, -1}) {
        facade.setTransmitMode(mode);
        facade.setLoopMode(mode);
        const int expected = mode >= 0 && mode <= 2 ? mode : 2;
        EXPECT_EQ(int(s.transmitMode.load()), expected) << mode;
        EXPECT_EQ(int(s.loopMode.load()), expected) << mode;
    }
}

TEST(VoiceFacade, ASecondClientKeepsTheRuntimeAfterTheFirstGoes)
{
    FacadeRig rig;
    takeEngineCounts();
    auto first = std::make_unique<api::Client>();
    // Kept only to compare addresses: the second client must find this same context, not make its
    // own.
    VoiceClientContext* shared = VoiceClientContext::get();
    auto second = std::make_unique<api::Client>();
    EXPECT_EQ(first->ordinal(), 0);
    EXPECT_EQ(second->ordinal(), 1);
    EXPECT_EQ(VoiceClientContext::get(), shared);
    ASSERT_EQ(first->addServer("a", 7000, "amy_1", "pw", false), 1);
    first->destroy();
    first.reset();
    // The runtime stays for the second; its server works on it.
    EXPECT_EQ(VoiceClientContext::get(), shared);
    // Two clients started just one pair of engines, and the first one's destroy stopped neither.
    EXPECT_EQ(takeEngineCounts(), std::make_pair(2, 0)) << "capture and playback started";
    // Server ids belong to the client: this one starts at 1 again, although the first client had
    // used 1 on the same runtime.
    ASSERT_EQ(second->addServer("b", 7000, "amy_1", "pw", false), 1);
    EXPECT_TRUE(second->isServerReady(1));
    EXPECT_EQ(VoiceClientContext::get()->currentLink(), rig.links.last());
    // The last client to go takes the runtime with it.
    second->destroy();
    EXPECT_EQ(takeEngineCounts(), std::make_pair(0, 2)) << "both stopped";
    EXPECT_EQ(VoiceClientContext::get(), nullptr);
}

TEST(VoiceFacade, EndedWaitsMakeAddServerAnswerZero)
{
    FacadeRig rig;
    // Without a scripted answer the server never becomes ready, so addServer has something to wait
    // for.
    rig.links.next.clear();
    api::Client facade;
    // Called before any wait begins, so the end has to be remembered: a wait that starts later
    // must return at once too.
    facade.endWaits();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(facade.addServer("a", 7000, "amy_1", "pw", false), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

TEST(VoiceFacade, TheRecordingFacadesWaitEndsWhenTheOwnerShutsDown)
{
    // The record is shared by all clients in the process and guarded by its own lock. The lock is
    // held only in short blocks, because the client writes its calls into the same record.
    auto& r = api::Client::record();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        r.recording = true;
        r.addWaitMs = 60000;
    }
    {
        api::Client facade;
        // A recording client makes no runtime, which is why this test needs neither a rig nor
        // scripted links.
        EXPECT_EQ(VoiceClientContext::get(), nullptr);
        // Ends the wait from a second thread, as an owner shutting down would. The scripted wait
        // is 60 seconds and the limit below is 20, so passing means the wait was cut short, not
        // that it ran out.
        std::thread shutdown([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            facade.endWaits();
        });
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(facade.addServer("a", 7000, "amy_1", "pw", false), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
        // The thread uses the client by reference, so it has to finish before the client goes;
        // destroying a std::thread that was not joined would end the process.
        shutdown.join();
        facade.destroy();
    }
    std::lock_guard<std::mutex> hold(r.lock);
    // The recorded add has the address, port and user name but not the password.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"add a 7000 amy_1 0", "destroy"}));
    // Puts the shared record back, or clients in later tests would go on recording instead of
    // starting a runtime.
    r.calls.clear();
    r.recording = false;
    r.addWaitMs = 0;
}

// --- users, talkers, mutes
// ----------------------------------------------------------------------

struct Populated : FacadeRig {
    // A member of the derived part, so it is made after the registrars and links of the base and
    // destroyed before them.
    api::Client facade;
    std::shared_ptr<ScriptedLink> a, b;
    Populated()
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(facade.addServer("a", 7000, "amy_1", "pw", false), 1);
        a = links.last();
        EXPECT_EQ(facade.addServer("b", 7000, "amy_1", "pw", false), 2);
        b = links.last();
        // Equal ids on both: channel 7, sessions 20 and 21.
        for (auto& link : {a, b}) {
            ZuzoduProto::ChannelUpdate c;
            c.set_channel_id(7);
            c.set_parent(0);
            c.set_name("squad");
            link->deliver(MessageType::ChannelUpdate, c);
        }
        // Session 20 is bob_2 on the first server and dan_4 on the second, while bob_2 is there
        // twice, as 20 and as 22. Code that mixes up sessions across servers, or stops at the
        // first match of a name, gives wrong answers here.
        user(a, 20, "bob_2", 7);
        user(a, 21, "cat_3", 0);
        user(b, 20, "dan_4", 7);
        user(b, 22, "bob_2", 7);
        EXPECT_TRUE(a->settle());
        EXPECT_TRUE(b->settle());
    }
    static void user(
        const std::shared_ptr<ScriptedLink>& link, uint32_t session, const std::string& name, uint32_t channel)
    {
        ZuzoduProto::UserUpdate u;
        u.set_session(session);
        u.set_name(name);
        u.set_channel_id(channel);
        link->deliver(MessageType::UserUpdate, u);
    }
    // The server has to be named because session numbers repeat between servers. The id must be a
    // known one: the instance is used without a check.
    std::shared_ptr<PeerUser> on(int server, uint32_t session)
    {
        return PeerUser::getBySession(*facade.instanceOf(server)->serverModel(), session);
    }
};

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(VoiceFacade, UsersAndTalkersComeFromEveryServer)
{
    Populated rig;
    // Channel 0 asks for users in any channel, and a name present on two servers is returned
    // twice. With 7, cat_3 drops out, being in channel 0.
    EXPECT_EQ(sorted(rig.facade.getUsers(0)), (std::vector<std::string>{"bob_2", "bob_2", "cat_3", "dan_4"}));
    EXPECT_EQ(sorted(rig.facade.getUsers(7)), (std::vector<std::string>{"bob_2", "bob_2", "dan_4"}));
    rig.on(1, 20)->setTalking(Settings::Shouting);
    rig.on(2, 20)->setTalking(Settings::Talking);
    EXPECT_EQ(sorted(rig.facade.getTalkers(0)), (std::vector<std::string>{"bob_2", "dan_4"}));
    // A shout is not a talker of his channel.
    EXPECT_EQ(rig.facade.getTalkers(7), std::vector<std::string>{"dan_4"});
}

TEST(VoiceFacade, LocalMutesReachEveryServerAndLaterArrivals)
{
    Populated rig;
    // Not active (never talked): nothing found, nothing remembered.
    FakeClock clock;
    clock.advanceSeconds(10);
    // Nobody has talked yet, so the single mute finds no active user and, unlike the set below,
    // does not keep the name for later.
    EXPECT_FALSE(rig.facade.setUserLocalMute("bob_2", true));
    EXPECT_TRUE(rig.facade.localMutedNames().empty());
    // Talking on both servers: muted on both.
    rig.on(1, 20)->setTalking(Settings::Talking);
    rig.on(2, 22)->setTalking(Settings::Talking);
    EXPECT_TRUE(rig.facade.setUserLocalMute("bob_2", true));
    EXPECT_TRUE(rig.on(1, 20)->localMute.load());
    EXPECT_TRUE(rig.on(2, 22)->localMute.load());
    EXPECT_EQ(rig.facade.localMutedNames(), std::set<std::string>{"bob_2"});

    // The set: at once for present users, later for a newcomer.
    takeLogLines();
    // Replaces the whole list instead of adding to it: bob_2 is missing from it and is heard
    // again. cat_3 is muted without ever having talked, and eve_5, who is on neither server, is
    // kept by name.
    rig.facade.setLocalMuted({"cat_3", "eve_5"});
    EXPECT_TRUE(rig.on(1, 21)->localMute.load());
    EXPECT_FALSE(rig.on(1, 20)->localMute.load());
    EXPECT_TRUE(takeLogLines().contains("DEBUG User eve_5 was not active, saved for future"));
    Populated::user(rig.b, 30, "eve_5", 7);
    ASSERT_TRUE(rig.b->settle());
    EXPECT_TRUE(rig.on(2, 30)->localMute.load());
    // An empty list lifts the mutes, including the one eve_5 got on arrival.
    rig.facade.setLocalMuted({});
    EXPECT_FALSE(rig.on(1, 21)->localMute.load());
    EXPECT_FALSE(rig.on(2, 30)->localMute.load());
    EXPECT_TRUE(rig.facade.localMutedNames().empty());
}

TEST(VoiceFacade, TheOwnStateIsAnnouncedToEveryReadyServer)
{
    Populated rig;
    rig.a->clearSent();
    rig.b->clearSent();
    EXPECT_TRUE(rig.facade.setSelfMute(true));
    // Deaf was already off, yet it is announced again: each call sends one message to each server.
    // Each message has both flags, so both of them say muted and not deaf.
    EXPECT_TRUE(rig.facade.setSelfDeaf(false));
    for (auto& link : {rig.a, rig.b}) {
        const auto sent = link->sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate);
        ASSERT_EQ(sent.size(), 2u);
        for (const auto& u : sent) {
            EXPECT_TRUE(u.own_mute());
            EXPECT_FALSE(u.own_deaf());
        }
    }
    EXPECT_TRUE(VoiceClientContext::get()->settings.mute.load());
}

} // namespace
} // namespace zuzodu::test
