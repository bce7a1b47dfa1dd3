// Server instances on scripted links: synchronisation, back-off and poll, the server's messages on
// the instance's own model, and the channel operations.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <log4cxx/logger.h>

#include "peer_process.h"
#include "scripted_link.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {

using api::ServerInstance;

std::string sessionReady(uint32_t session, uint64_t permissions = 0)
{
    ZuzoduProto::SessionReady m;
    m.set_session(session);
    m.set_permissions(permissions);
    return encoded(m);
}

ZuzoduProto::ChannelUpdate channelUpdate(uint32_t id, const std::string& name, uint32_t parent = 0)
{
    ZuzoduProto::ChannelUpdate m;
    m.set_channel_id(id);
    m.set_parent(parent);
    m.set_name(name);
    return m;
}

ZuzoduProto::UserUpdate userUpdate(uint32_t session, const std::string& name, int channel = -1)
{
    ZuzoduProto::UserUpdate m;
    m.set_session(session);
    if (!name.empty())
        m.set_name(name);
    if (channel >= 0)
        m.set_channel_id(uint32_t(channel));
    return m;
}

bool logged(const QString& part)
{
    for (const QString& line : takeLogLines())
        if (line.contains(part))
            return true;
    return false;
}

int countLogged(const QStringList& lines, const QString& part)
{
    int n = 0;
    for (const QString& line : lines)
        n += line.contains(part);
    return n;
}

// A context, scripted links, test times and one instance; `start` connects it with the scripted
// SessionReady of session 9.
struct Rig {
    TempHome home;
    PublishedContext context;
    ScriptedLinks links;
    TestTimes times;
    std::shared_ptr<api::LocalMuteSet> muted = std::make_shared<api::LocalMuteSet>();
    std::unique_ptr<ServerInstance> instance;

    explicit Rig(const std::function<void(api::InstanceTimes&)>& change = nullptr, int id = 1)
        : times(change)
        , instance(std::make_unique<ServerInstance>(id, muted))
    {
    }
    ~Rig()
    {
        if (instance)
            instance->stopServer();
    }
    bool start(uint32_t session = 9, bool exclusive = false, const std::string& user = "amy_1")
    {
        links.next = {{unsigned(MessageType::SessionReady), sessionReady(session)}};
        return instance->addServer(instance->id, nullptr, "vs", 7000, user, "pw", exclusive, true);
    }
    std::shared_ptr<ScriptedLink> link() { return links.last(); }
    // Delivers and waits until handled.
    void send(MessageType type, const google::protobuf::Message& m)
    {
        link()->deliver(type, m);
        ASSERT_TRUE(link()->settle());
    }
    ServerModel& model() { return *instance->serverModel(); }
    std::shared_ptr<PeerUser> user(uint32_t session) { return PeerUser::getBySession(model(), session); }
    // The UserUpdates sent so far as "session channel" or "session +listen" / "session -listen".
    std::vector<std::string> updates()
    {
        std::vector<std::string> out;
        for (const auto& u : link()->sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate)) {
            if (u.has_channel_id())
                out.push_back(std::to_string(u.session()) + " " + std::to_string(u.channel_id()));
            for (uint32_t c : u.listen_add())
                out.push_back(std::to_string(u.session()) + " +" + std::to_string(c));
            for (uint32_t c : u.listen_remove())
                out.push_back(std::to_string(u.session()) + " -" + std::to_string(c));
        }
        return out;
    }
};

// --- synchronisation, back-off, poll
// ------------------------------------------------------------

TEST(ServerInstance, TheFirstStartReportsWhetherTheServerSynchronised)
{
    {
        Rig rig;
        takeLogLines();
        takeWarnings();
        // The scripted SessionReady comes as the link starts, usually before the wait: it counts.
        EXPECT_TRUE(rig.start(9));
        EXPECT_TRUE(logged("Zuzodu server instance started, connected = 1"));
        // Each step of the synchronisation is a Qt warning as well as a log line.
        const QStringList warnings = takeWarnings();
        for (const char* text : {"Adding root channel", "Added root channel", "Have a valid server sync",
                 "Finished server sync processing"})
            EXPECT_TRUE(warnings.contains(QString::fromLatin1(text))) << text;
        EXPECT_TRUE(rig.instance->isServerReady());
        EXPECT_EQ(rig.instance->ownSession.load(), 9u);
        EXPECT_EQ(rig.link()->session(), 9u);
        EXPECT_EQ(rig.context.context->sessionId(), 9u);
    }
    {
        Rig rig([](api::InstanceTimes& t) { t.firstSyncWaitMs = 150; });
        rig.links.next.clear();
        takeLogLines();
        EXPECT_TRUE(rig.instance->addServer(1, nullptr, "vs", 7000, "amy_1", "pw", false, true));
        EXPECT_TRUE(logged("Zuzodu server instance started, connected = 0"));
        EXPECT_FALSE(rig.instance->isServerReady());
        // A SessionReady after the wait still synchronises the instance.
        rig.link()->deliverRaw(unsigned(MessageType::SessionReady), sessionReady(4));
        ASSERT_TRUE(rig.link()->settle());
        EXPECT_TRUE(rig.instance->isServerReady());
    }
}

TEST(ServerInstance, TheBackOffSpansItsRangeAndTheAdministratorsIsShort)
{
    struct Row {
        int draw;
        std::string user;
        uint32_t delay;
    };
    for (const Row& row :
        {Row{0, "amy_1", 30000}, Row{32767, "amy_1", 59999}, Row{16384, "amy_1", 45000}, Row{32767, "boss", 5000}}) {
        Rig rig([](api::InstanceTimes& t) { t.adminAccount = "boss"; });
        api::setBackoffDraw([d = row.draw] { return d; });
        ASSERT_TRUE(rig.start(9, false, row.user));
        EXPECT_EQ(rig.link()->tcpNoDelay, row.user != "boss");
        takeLogLines();
        rig.link()->drop();
        ASSERT_TRUE(rig.link()->wait(10000));
        EXPECT_EQ(rig.instance->reconnectDelayMs.load(), row.delay) << row.draw << " " << row.user;
        EXPECT_TRUE(rig.instance->terminated.load());
        EXPECT_FALSE(rig.instance->isServerReady());
        EXPECT_TRUE(logged(QString::fromStdString(
            "User " + row.user + " will attempt reconnect no sooner than " + std::to_string(row.delay) + "ms")));
        // Within the back-off a start changes nothing.
        const size_t made = rig.links.count();
        EXPECT_FALSE(rig.instance->addServer(1, nullptr, "vs", 7000, row.user, "pw", false, false));
        EXPECT_EQ(rig.links.count(), made);
    }
}

TEST(ServerInstance, PollsWaitOutTheBackOffThenReconnectAndRestoreChannelAndListens)
{
    Rig rig([](api::InstanceTimes& t) {
        t.backoffBaseMs = 2500;
        t.backoffFactor = 0;
    });
    ASSERT_TRUE(rig.start(9));
    rig.send(MessageType::ChannelUpdate, channelUpdate(5, "3dchan-a"));
    rig.send(MessageType::ChannelUpdate, channelUpdate(6, "squad"));
    ASSERT_TRUE(rig.instance->joinChannel(5, false));
    ASSERT_TRUE(rig.instance->listenChannel(6, true));
    ASSERT_TRUE(rig.instance->listenChannel(5, true));
    // The first SessionReady re-established nothing.
    EXPECT_EQ(rig.updates(), (std::vector<std::string>{"9 5", "9 +6", "9 +5"}));
    takeLogLines();
    auto first = rig.link();
    first->drop();
    ASSERT_TRUE(first->wait(10000));
    EXPECT_EQ(rig.model().userCount(), 0);
    EXPECT_EQ(rig.model().channelCount(), 0);
    // The next SessionReady is the reconnection's.
    rig.links.next = {{unsigned(MessageType::SessionReady), sessionReady(12)}};
    ASSERT_TRUE(pumpUntil([&] { return rig.links.count() == 2; }, 20000));
    const QStringList lines = takeLogLines();
    // A poll ran inside the 2.5 s back-off, only checking it.
    EXPECT_GE(countLogged(lines, "ms have transpired and will expire at 2500"), 2) << lines.join('\n').toStdString();
    auto second = rig.link();
    ASSERT_TRUE(pumpUntil([&] { return rig.instance->isServerReady(); }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return second->sent().size() >= 2; }, 10000));
    // The resync's join and listen come first (later polls may repeat the listen: the server here
    // never confirms it).
    const auto updates = rig.updates();
    ASSERT_GE(updates.size(), 2u);
    EXPECT_EQ(
        std::vector<std::string>(updates.begin(), updates.begin() + 2), (std::vector<std::string>{"12 5", "12 +6"}));
    EXPECT_EQ(rig.instance->reconnectDelayMs.load(), 0u);
    EXPECT_EQ(rig.instance->baseChannel.load(), 5);
    EXPECT_EQ(rig.instance->requested(), (std::set<int>{5, 6}));
}

TEST(ServerInstance, TheAdministratorQueriesTheBanListEveryPoll)
{
    Rig rig([](api::InstanceTimes& t) { t.adminAccount = "boss"; });
    ASSERT_TRUE(rig.start(9, false, "boss"));
    ASSERT_TRUE(
        pumpUntil([&] { return rig.link()->sentOf<ZuzoduProto::BanTable>(MessageType::BanTable).size() >= 2; }));
    for (const auto& query : rig.link()->sentOf<ZuzoduProto::BanTable>(MessageType::BanTable))
        EXPECT_TRUE(query.query());
}

TEST(ServerInstance, StopServerEndsEveryStateWithNoThreadLeftBehind)
{
    enum When { Synchronised, InBackOff, InSyncWait, InReconnection };
    for (When when : {Synchronised, InBackOff, InSyncWait, InReconnection}) {
        Rig rig([](api::InstanceTimes& t) {
            t.backoffBaseMs = 400;
            t.backoffFactor = 0;
            t.firstSyncWaitMs = 60000;
            t.retrySyncWaitMs = 60000;
        });
        std::future<bool> started;
        if (when == InSyncWait) {
            rig.links.next.clear();
            started = std::async(std::launch::async,
                [&] { return rig.instance->addServer(1, nullptr, "vs", 7000, "amy_1", "pw", false, true); });
            ASSERT_TRUE(pumpUntil([&] { return rig.link() && rig.link()->isRunning(); }));
        } else {
            ASSERT_TRUE(rig.start());
        }
        if (when == InBackOff || when == InReconnection) {
            if (when == InReconnection)
                rig.links.next.clear(); // the reconnection waits for a sync that never comes
            rig.link()->drop();
            if (when == InReconnection) {
                ASSERT_TRUE(pumpUntil([&] { return rig.links.count() == 2 && rig.link()->isRunning(); }, 20000));
            }
        }
        std::shared_ptr<ScriptedLink> link = rig.link();
        const auto begin = std::chrono::steady_clock::now();
        rig.instance->stopServer();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << when;
        if (started.valid()) {
            EXPECT_TRUE(started.get());
        }
        EXPECT_FALSE(link->isRunning()) << when;
        EXPECT_TRUE(rig.instance->stopped.load());
        EXPECT_FALSE(rig.instance->isServerReady());
        EXPECT_FALSE(rig.instance->addServer(1, nullptr, "vs", 7000, "amy_1", "pw", false, true));
        const size_t made = rig.links.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_EQ(rig.links.count(), made) << "a poll after the stop " << when;
        EXPECT_EQ(rig.context.context->currentLink(), nullptr);
        rig.instance.reset();
    }
}

// --- messages
// -----------------------------------------------------------------------------------

TEST(ServerInstance, ChannelNamesMarkPositionalChannels)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    struct Row {
        uint32_t id;
        const char* name;
        bool positional;
    };
    for (const Row& row : {Row{1, "3dchan", true}, Row{2, "3dchan-x", true}, Row{3, "3DCHAN", false},
             Row{4, "3dcha", false}, Row{5, "x3dchan", false}})
        rig.send(MessageType::ChannelUpdate, channelUpdate(row.id, row.name));
    auto table = rig.instance->positional();
    for (const Row& row : {Row{1, "", true}, Row{2, "", true}, Row{3, "", false}, Row{4, "", false}, Row{5, "", false}})
        EXPECT_EQ(table[row.id], row.positional) << row.id;
    // A rename updates the flag; an update without a name changes no table.
    rig.send(MessageType::ChannelUpdate, channelUpdate(3, "3dchan-now"));
    ZuzoduProto::ChannelUpdate nameless;
    nameless.set_channel_id(9);
    rig.send(MessageType::ChannelUpdate, nameless);
    EXPECT_TRUE(rig.instance->positional()[3]);
    EXPECT_EQ(rig.instance->known().count(9), 0u);
    // The channels are in the model under the root; a delete takes one out of both.
    EXPECT_EQ(rig.model().channelCount(), 6);
    ZuzoduProto::ChannelDelete gone;
    gone.set_channel_id(2);
    rig.send(MessageType::ChannelDelete, gone);
    EXPECT_EQ(rig.model().channelCount(), 5);
    EXPECT_EQ(rig.instance->known().count(2), 0u);
    EXPECT_EQ(rig.instance->positional().count(2), 0u);
}

TEST(ServerInstance, UserUpdatesKeepUsersListensAndLocalMutes)
{
    Rig rig;
    ASSERT_TRUE(rig.start(9));
    rig.send(MessageType::ChannelUpdate, channelUpdate(7, "squad"));
    // Listens confirmed for the own session count; another's don't.
    ZuzoduProto::UserUpdate own = userUpdate(9, "");
    own.add_listen_add(5);
    own.add_listen_add(7);
    takeLogLines();
    rig.send(MessageType::UserUpdate, own);
    ZuzoduProto::UserUpdate other = userUpdate(10, "");
    other.add_listen_add(8);
    rig.send(MessageType::UserUpdate, other);
    EXPECT_EQ(rig.instance->active(), (std::set<int>{5, 7}));
    ZuzoduProto::UserUpdate unlisten = userUpdate(9, "");
    unlisten.add_listen_remove(5);
    rig.send(MessageType::UserUpdate, unlisten);
    EXPECT_EQ(rig.instance->active(), (std::set<int>{7}));
    // The debug line of each update names its listens.
    const QStringList lines = takeLogLines();
    EXPECT_EQ(countLogged(lines, "Added listening channels: , 5, 7"), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(countLogged(lines, "Added listening channels: , 8"), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(countLogged(lines, "Added unlistening channels: , 5"), 1) << lines.join('\n').toStdString();
    // Above debug level no line is made, and the listens still count.
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getInfo());
    ZuzoduProto::UserUpdate quiet = userUpdate(9, "");
    quiet.add_listen_add(6);
    quiet.add_listen_remove(7);
    rig.send(MessageType::UserUpdate, quiet);
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getDebug());
    EXPECT_EQ(rig.instance->active(), (std::set<int>{6}));
    EXPECT_EQ(countLogged(takeLogLines(), "listening channels"), 0);
    own.clear_listen_add();
    own.add_listen_add(7);
    rig.send(MessageType::UserUpdate, own);
    EXPECT_EQ(rig.instance->active(), (std::set<int>{6, 7}));
    EXPECT_FALSE(rig.user(10)); // no name: not created

    // A new user with a name and a channel: created there, moved once.
    takeWarnings();
    rig.send(MessageType::UserUpdate, userUpdate(11, "bob_2", 7));
    ASSERT_TRUE(rig.user(11));
    EXPECT_EQ(rig.user(11)->channelId().value_or(-1), 7);
    const QStringList warnings = takeWarnings();
    EXPECT_EQ(countLogged(warnings, "new user placed on channel 7"), 1);
    EXPECT_EQ(countLogged(warnings, "user moved to"), 0);
    // The lines as the formatter would make them, UTF-8 name and decimal channel alike.
    EXPECT_TRUE(warnings.contains(QStringLiteral("userUpdate(): new user placed on channel 7")));
    rig.send(MessageType::ChannelUpdate, channelUpdate(1234567, "alpha"));
    rig.send(MessageType::UserUpdate, userUpdate(12, "z\xc3\xbcrich_3", 7));
    EXPECT_TRUE(takeWarnings().contains(QString::fromUtf8("userUpdate(): user added z\xc3\xbcrich_3")));
    rig.send(MessageType::UserUpdate, userUpdate(12, "", 1234567));
    EXPECT_EQ(rig.user(12)->channelId().value_or(-1), 1234567);
    EXPECT_EQ(takeWarnings(), QStringList{QStringLiteral("zuzodu.api.userUpdate(): user moved to 1234567")});
    // An unknown channel puts him in the root.
    rig.send(MessageType::UserUpdate, userUpdate(11, "", 99));
    EXPECT_EQ(rig.user(11)->channelId().value_or(-1), 0);

    // The mute set is read on every update carrying the name.
    {
        std::lock_guard<std::mutex> hold(rig.muted->lock);
        rig.muted->names = {"bob_2"};
    }
    rig.send(MessageType::UserUpdate, userUpdate(11, "bob_2"));
    EXPECT_TRUE(rig.user(11)->localMute.load());
    {
        std::lock_guard<std::mutex> hold(rig.muted->lock);
        rig.muted->names.clear();
    }
    rig.send(MessageType::UserUpdate, userUpdate(11, "bob_2"));
    EXPECT_FALSE(rig.user(11)->localMute.load());

    // A UserDelete removes him; the own user is never removed.
    rig.send(MessageType::UserUpdate, userUpdate(9, "amy_1", 7));
    ZuzoduProto::UserDelete del;
    del.set_session(11);
    rig.send(MessageType::UserDelete, del);
    del.set_session(9);
    rig.send(MessageType::UserDelete, del);
    EXPECT_FALSE(rig.user(11));
    EXPECT_TRUE(rig.user(9));
}

TEST(ServerInstance, SessionReadyAsksForBansOnlyWithWriteOrBanPermission)
{
    for (uint64_t permissions :
        {uint64_t(0), uint64_t(0x1), uint64_t(0x20000), uint64_t(0xFFFFFFFF00000000ull | 0x2)}) {
        Rig rig;
        rig.links.next = {{unsigned(MessageType::SessionReady), sessionReady(3, permissions)}};
        ASSERT_TRUE(rig.instance->addServer(1, nullptr, "vs", 7000, "amy_1", "pw", false, true));
        ASSERT_TRUE(rig.link()->settle());
        const bool asked = !rig.link()->sentOf<ZuzoduProto::BanTable>(MessageType::BanTable).empty();
        EXPECT_EQ(asked, (permissions & 0x20001) != 0) << permissions;
        EXPECT_EQ(rig.context.context->permissions.load(), uint32_t(permissions)) << permissions;
    }
}

TEST(ServerInstance, UntrackedRefusedAndMalformedMessages)
{
    Rig rig;
    ASSERT_TRUE(rig.start());
    // Untracked types: one line each on standard output.
    testing::internal::CaptureStdout();
    for (unsigned type : {0u, 13u, 14u, 20u, 21u, 22u, 24u, 25u})
        rig.link()->deliverRaw(type, std::string());
    ASSERT_TRUE(rig.link()->settle());
    const std::string out = testing::internal::GetCapturedStdout();
    for (unsigned type : {0u, 13u, 14u, 20u, 21u, 22u, 24u, 25u})
        EXPECT_NE(out.find("zuzodu.api.intentionally untracked message()Message type: " + std::to_string(type) + "\n"),
            std::string::npos)
            << type;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 8);

    takeLogLines();
    ZuzoduProto::Reject reject;
    reject.set_type(ZuzoduProto::Reject::ServerFull);
    reject.set_reason("busy");
    rig.send(MessageType::Reject, reject);
    ZuzoduProto::AccessRefused refused;
    refused.set_permission(4);
    refused.set_channel_id(6);
    refused.set_type(ZuzoduProto::AccessRefused::ChannelFull);
    refused.set_name("amy_1");
    rig.send(MessageType::AccessRefused, refused);
    const QStringList lines = takeLogLines();
    EXPECT_TRUE(lines.contains("ERROR Login Reject: ServerFull: busy")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("DEBUG Permission denied: , perm - 4, chan - 6, "
                               "type - ChannelFull, user - amy_1"))
        << lines.join('\n').toStdString();

    // A payload that does not parse is dropped without a line; the next one is handled.
    rig.link()->deliverRaw(unsigned(MessageType::ChannelUpdate), std::string("\x0a\xff\xff", 3));
    rig.link()->deliverRaw(unsigned(MessageType::UserDelete),
        std::string()); // required session missing
    rig.send(MessageType::ChannelUpdate, channelUpdate(4, "ok"));
    EXPECT_EQ(rig.instance->known(), (std::set<uint32_t>{4}));
}

TEST(ServerInstance, TwoServersWithEqualSessionsAndChannelsNeverMeet)
{
    TempHome home;
    PublishedContext context;
    ScriptedLinks links;
    TestTimes times;
    auto muted = std::make_shared<api::LocalMuteSet>();
    ServerInstance a(1, muted), b(2, muted);
    links.next = {{unsigned(MessageType::SessionReady), sessionReady(5)}};
    ASSERT_TRUE(a.addServer(1, nullptr, "a", 7000, "amy_1", "pw", false, true));
    auto linkA = links.last();
    EXPECT_EQ(context.context->currentLink(), linkA);
    links.next = {{unsigned(MessageType::SessionReady), sessionReady(5)}};
    ASSERT_TRUE(b.addServer(2, nullptr, "b", 7000, "amy_1", "pw", false, true));
    auto linkB = links.last();
    // The newest start is the route's.
    EXPECT_EQ(context.context->currentLink(), linkB);
    for (auto& link : {linkA, linkB}) {
        link->deliver(MessageType::ChannelUpdate, channelUpdate(7, "squad"));
        link->deliver(MessageType::UserUpdate, userUpdate(20, "bob_2", 7));
        ASSERT_TRUE(link->settle());
    }
    ZuzoduProto::UserDelete del;
    del.set_session(20);
    linkA->deliver(MessageType::UserDelete, del);
    ASSERT_TRUE(linkA->settle());
    EXPECT_FALSE(PeerUser::getBySession(*a.serverModel(), 20));
    EXPECT_TRUE(PeerUser::getBySession(*b.serverModel(), 20));
    // Each listen carries its own server's session (here both 5, then one changes).
    linkB->deliverRaw(unsigned(MessageType::SessionReady), sessionReady(6));
    ASSERT_TRUE(linkB->settle());
    EXPECT_TRUE(a.listenChannel(7, true));
    EXPECT_TRUE(b.listenChannel(7, true));
    auto listenOf = [](ScriptedLink& link) {
        auto updates = link.sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate);
        return updates.empty() ? 0u : updates.back().session();
    };
    EXPECT_EQ(listenOf(*linkA), 5u);
    EXPECT_EQ(listenOf(*linkB), 6u);
    // Transmit chosen on a: its link is current over b's, until a stops.
    a.chooseRoute();
    EXPECT_EQ(context.context->currentLink(), linkA);
    a.stopServer();
    EXPECT_EQ(context.context->currentLink(), linkB);
    b.stopServer();
}

// --- channel operations
// -------------------------------------------------------------------------

TEST(ServerInstance, ListensAreSentOnceAndExclusivityKeepsOnlyPositionalOnes)
{
    Rig rig;
    ASSERT_TRUE(rig.start(9));
    rig.send(MessageType::ChannelUpdate, channelUpdate(5, "squad"));
    rig.send(MessageType::ChannelUpdate, channelUpdate(6, "3dchan-x"));
    EXPECT_TRUE(rig.instance->listenChannel(5, true));
    EXPECT_TRUE(rig.instance->listenChannel(5, true));
    EXPECT_TRUE(rig.instance->listenChannel(8, false)); // never requested
    EXPECT_EQ(rig.updates(), std::vector<std::string>{"9 +5"});
    // Confirmed, then unlistened: one unlisten.
    ZuzoduProto::UserUpdate confirm = userUpdate(9, "");
    confirm.add_listen_add(5);
    rig.send(MessageType::UserUpdate, confirm);
    EXPECT_TRUE(rig.instance->listenChannel(5, false));
    EXPECT_EQ(rig.updates(), (std::vector<std::string>{"9 +5", "9 -5"}));
    ZuzoduProto::UserUpdate left = userUpdate(9, "");
    left.add_listen_remove(5);
    rig.send(MessageType::UserUpdate, left);
    rig.link()->clearSent();

    // Exclusive: a positional channel is listened to, another known one refused.
    ASSERT_TRUE(rig.instance->joinChannel(1, true));
    EXPECT_TRUE(rig.instance->listenChannel(6, true));
    EXPECT_FALSE(rig.instance->listenChannel(5, true));
    EXPECT_EQ(rig.instance->requested(), std::set<int>{6});
    EXPECT_EQ(rig.updates(), (std::vector<std::string>{"9 1", "9 +6"}));
}

TEST(ServerInstance, AnExclusiveJoinDropsOnlyListensOnNeverAnnouncedChannels)
{
    Rig rig;
    ASSERT_TRUE(rig.start(9));
    rig.send(MessageType::ChannelUpdate, channelUpdate(5, "squad"));
    EXPECT_TRUE(rig.instance->listenChannel(5, true));
    EXPECT_TRUE(rig.instance->listenChannel(40, true)); // never announced: sent after the wait
    ZuzoduProto::UserUpdate confirm = userUpdate(9, "");
    confirm.add_listen_add(40);
    rig.send(MessageType::UserUpdate, confirm);
    rig.link()->clearSent();
    ASSERT_TRUE(rig.instance->joinChannel(2, true));
    EXPECT_EQ(rig.instance->requested(), std::set<int>{5});
    EXPECT_EQ(rig.updates(), (std::vector<std::string>{"9 2", "9 -40"}));
}

TEST(ServerInstance, AJoinWhileDownIsRecordedAndMadeAfterTheResync)
{
    Rig rig([](api::InstanceTimes& t) {
        t.backoffBaseMs = 300;
        t.backoffFactor = 0;
    });
    // A first connection not yet synchronised: the join is only recorded.
    rig.links.next.clear();
    {
        api::InstanceTimes t = api::instanceTimes();
        t.firstSyncWaitMs = 100;
        api::setInstanceTimes(t);
    }
    ASSERT_TRUE(rig.instance->addServer(1, nullptr, "vs", 7000, "amy_1", "pw", false, true));
    EXPECT_FALSE(rig.instance->joinChannel(3, false));
    EXPECT_FALSE(rig.instance->listenChannel(3, true));
    EXPECT_EQ(rig.instance->baseChannel.load(), 3);
    rig.link()->deliverRaw(unsigned(MessageType::SessionReady), sessionReady(9));
    ASSERT_TRUE(rig.link()->settle());
    EXPECT_TRUE(rig.updates().empty());
    // Lost, joined while down, then back.
    rig.links.next = {{unsigned(MessageType::SessionReady), sessionReady(10)}};
    rig.link()->drop();
    ASSERT_TRUE(pumpUntil([&] { return rig.instance->terminated.load(); }));
    EXPECT_FALSE(rig.instance->joinChannel(4, false));
    ASSERT_TRUE(pumpUntil([&] { return rig.links.count() == 2 && !rig.link()->sent().empty(); }, 20000));
    EXPECT_EQ(rig.updates(), std::vector<std::string>{"10 4"});
}

TEST(ServerInstance, WhisperTransmitAndOwnState)
{
    Rig rig;
    ASSERT_TRUE(rig.start(9));
    rig.send(MessageType::ChannelUpdate, channelUpdate(6, "3dchan-a"));
    VoiceClientContext& context = *rig.context.context;
    EXPECT_TRUE(rig.instance->whisperChannel(6, true));
    EXPECT_EQ(context.voiceTarget.load(), 1);
    EXPECT_FALSE(context.suppressPosition.load());
    EXPECT_TRUE(rig.instance->whisperChannel(6, false));
    EXPECT_EQ(context.voiceTarget.load(), 0);
    const auto targets = rig.link()->sentOf<ZuzoduProto::SpeechTarget>(MessageType::SpeechTarget);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].id(), 1u);
    ASSERT_EQ(targets[0].targets_size(), 1);
    EXPECT_EQ(targets[0].targets(0).channel_id(), 6u);
    EXPECT_EQ(targets[0].targets(0).session_size(), 0);
    EXPECT_FALSE(targets[0].targets(0).has_group());
    EXPECT_EQ(targets[1].id(), 1u);
    EXPECT_EQ(targets[1].targets_size(), 0);

    // Transmit sends nothing, and records an unannounced channel as not positional.
    rig.link()->clearSent();
    EXPECT_TRUE(rig.instance->transmitChannel(30, true));
    EXPECT_TRUE(rig.link()->sent().empty());
    EXPECT_TRUE(context.suppressPosition.load());
    EXPECT_EQ(rig.instance->positional().at(30), false);

    rig.instance->updateSelf(true, false);
    const auto self = rig.link()->sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate);
    ASSERT_EQ(self.size(), 1u);
    EXPECT_TRUE(self[0].own_deaf());
    EXPECT_FALSE(self[0].own_mute());
    EXPECT_FALSE(self[0].has_session());
}

TEST(ServerInstance, TheReconciliationComparesMembersNotSizes)
{
    Rig rig;
    ASSERT_TRUE(rig.start(9));
    rig.send(MessageType::ChannelUpdate, channelUpdate(5, "a"));
    rig.send(MessageType::ChannelUpdate, channelUpdate(6, "b"));
    EXPECT_TRUE(rig.instance->listenChannel(5, true));
    // The server confirms 6 instead: equal sizes, different members.
    ZuzoduProto::UserUpdate confirm = userUpdate(9, "");
    confirm.add_listen_add(6);
    rig.send(MessageType::UserUpdate, confirm);
    rig.link()->clearSent();
    rig.instance->reconcileListens();
    EXPECT_EQ(rig.updates(), (std::vector<std::string>{"9 +5", "9 -6"}));
    // In step: nothing.
    rig.link()->clearSent();
    ZuzoduProto::UserUpdate fix = userUpdate(9, "");
    fix.add_listen_add(5);
    fix.add_listen_remove(6);
    rig.send(MessageType::UserUpdate, fix);
    rig.instance->reconcileListens();
    EXPECT_TRUE(rig.updates().empty());
}

TEST(ServerInstance, ListenWaitEndsWhenTheInstanceStops)
{
    Rig rig([](api::InstanceTimes& t) {
        t.listenWaitSteps = 200;
        t.listenWaitStepMs = 100;
    });
    ASSERT_TRUE(rig.start(9));
    auto listened = std::async(std::launch::async, [&] { return rig.instance->listenChannel(77, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto begin = std::chrono::steady_clock::now();
    rig.instance->stopServer();
    EXPECT_FALSE(listened.get());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

// Many losses and reconnections while the caller joins and listens.
TEST(ServerInstance, StressLossAndReconnectCycles)
{
    Rig rig([](api::InstanceTimes& t) {
        t.backoffBaseMs = 0;
        t.backoffFactor = 0;
        t.retrySyncWaitMs = 2000;
        t.listenWaitSteps = 0;
    });
    ASSERT_TRUE(rig.start(9));
    std::atomic<bool> done{false};
    std::thread caller([&] {
        int i = 0;
        while (!done) {
            rig.instance->joinChannel(i % 3, false);
            rig.instance->listenChannel(10 + i % 4, i % 2 == 0);
            ++i;
        }
    });
    for (int cycle = 0; cycle < 200; ++cycle) {
        rig.links.next = {{unsigned(MessageType::SessionReady), sessionReady(uint32_t(100 + cycle))}};
        const size_t made = rig.links.count();
        rig.link()->drop();
        // The poll's job, here on the test's thread as well as on the poll thread (which may
        // reconnect first).
        ASSERT_TRUE(pumpUntil(
            [&] {
                rig.instance->queryBans();
                return rig.links.count() > made && rig.instance->isServerReady();
            },
            20000))
            << cycle;
    }
    done = true;
    caller.join();
    rig.instance->stopServer();
    for (const auto& link : rig.links.made)
        EXPECT_FALSE(link->isRunning());
}

} // namespace
} // namespace zuzodu::test
