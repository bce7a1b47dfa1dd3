// The controller link against the controller peer on loopback.
#include "ivc/src/client/tests/ivc_fixture.h"

using namespace ivc::client;
using namespace ivctest;

namespace {
const std::vector<std::string> kTypes = {"target", "mission", "crew", "3dchan", "tvk", "gm",
                                         "hc",     "side",    "lobby", "squad", "ch"};

std::string step(const std::string& op, const std::string& rest = "")
{
    return "{\"op\":\"" + op + "\"" + (rest.empty() ? "" : "," + rest) + "}";
}

std::string script(const std::vector<std::string>& steps)
{
    std::string s = "[";
    for (size_t i = 0; i < steps.size(); ++i)
        s += (i ? "," : "") + steps[i];
    return s + "]";
}

std::string sendStep(const std::string& message) { return step("send", "\"msg\":" + message); }

double secondsOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Link : public VoiceTest {
protected:
    Callback callback;
    std::shared_ptr<Client> client;
    void start(uint32_t id = 4711, const std::string& name = "Jones")
    {
        apply();
        client = std::make_shared<Client>();
        ASSERT_EQ(client->registerPlayer(id, name, "127.0.0.1", kTypes, &callback, true), ivc::api::API_OK);
    }
};
} // namespace

TEST_F(Link, AControllerNotYetListeningIsRegisteredWithOnceUp)
{
    LogCapture log;
    Peer peer(settings.controllerPort,
              script({step("sleep", "\"ms\":1000"), step("listen"), step("until", "\"type\":3,\"ms\":20000")}));
    start();
    EXPECT_EQ(peer.next(), R"({"op": "listen"})");
    // The Registration sent at start went out once the pipe came up, or failed at its time-out
    // and the restored link sent the next: either way one arrives.
    EXPECT_EQ(peer.next(), R"({"msg": {"playerId": 4711, "playerName": "Jones", "type": 3}, "op": "until", "others": 0})");
    EXPECT_TRUE(log.waitFor("Connection to IVC Server Restored"));
    EXPECT_GE(log.count("Pipe established to server"), 1);
    EXPECT_EQ(log.count("Client::+registerPlayer( 4711, Jones, 127.0.0.1, 11 )"), 1);
}

TEST_F(Link, TwoRegistrationsThenAKeepAliveAfter241CountedTimeouts)
{
    LogCapture log;
    const std::string list = listJson({channel(7, "a", "m", "mission")});
    Peer peer(settings.controllerPort,
              script({step("listen"), step("recv", "\"ms\":20000"), step("recv", "\"ms\":20000"), sendStep(list),
                      step("sleep", "\"ms\":300"), sendStep(R"({"type":2,"reason":"r","banSeconds":5})"),
                      step("sleep", "\"ms\":300"), sendStep(list), step("until", "\"type\":4,\"ms\":60000")}));
    EXPECT_EQ(peer.next(), R"({"op": "listen"})");
    start();
    const std::string registration = R"("msg": {"playerId": 4711, "playerName": "Jones", "type": 3})";
    EXPECT_NE(peer.next().find(registration), std::string::npos);
    EXPECT_NE(peer.next().find(registration), std::string::npos);
    EXPECT_EQ(peer.next(), R"({"op": "send"})");
    EXPECT_EQ(peer.next(), R"({"op": "send"})");
    EXPECT_EQ(peer.next(), R"({"op": "send"})");
    EXPECT_EQ(peer.next(), R"({"msg": {"playerId": 4711, "type": 4}, "op": "until", "others": 0})");
    ASSERT_TRUE(log.waitFor("Client::+sendKeepAlive"));
    // One time-out brought the link up; the 241 after it were counted, the messages between
    // them not resetting the count.
    int timeouts = 0;
    for (const std::string& line : log.lines()) {
        if (line.find("Client::+sendKeepAlive") != std::string::npos)
            break;
        timeouts += line.find("Client::fromControllerUnsolicited: timeout ...") != std::string::npos;
    }
    EXPECT_EQ(timeouts, 242);
    EXPECT_EQ(log.count("Connection to IVC Server Restored"), 1);
    EXPECT_EQ(callback.listCount(), 2u);
    EXPECT_EQ(callback.bans.size(), 1u);
}

TEST_F(Link, ADropEmptiesTheListAndKeepsTheBan)
{
    settings.pauseMs = 15000;
    settings.sendTimeoutMs = 10000;
    LogCapture log;
    Peer peer(settings.controllerPort,
              script({step("listen"), step("recv", "\"ms\":20000"), step("recv", "\"ms\":20000"),
                      sendStep(listJson({channel(7, "a", "m", "mission"), channel(8, "b", "n", "side")})),
                      sendStep(R"({"type":2,"reason":"abuse","banSeconds":100})"), step("sleep", "\"ms\":500"),
                      step("close"), step("sleep", "\"ms\":1500")}));
    EXPECT_EQ(peer.next(), R"({"op": "listen"})");
    start();
    ASSERT_TRUE(log.waitFor("Connection to IVC Server Lost", 20000));
    ASSERT_TRUE(log.waitFor("Client::-processChannelList( )"));
    // Both passes ran: the list's and the drop's.
    for (int i = 0; i < 200 && callback.listCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(callback.listCount(), 2u);
    EXPECT_EQ(callback.lists[0].size(), 2u);
    EXPECT_TRUE(callback.lists[1].empty());
    const auto recorded = calls();
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "remove 1"), recorded.end());
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "remove 2"), recorded.end());
    const auto ban = client->getBanStatus();
    EXPECT_EQ(ban.banned, 1);
    EXPECT_EQ(ban.reason, "abuse");
    // Closing ends the link at once, whatever the 15 s pause and the 10 s send time-out.
    EXPECT_LT(secondsOf([&] { client->shutdown(); }), 3.0);
    EXPECT_EQ(calls(), std::vector<std::string>{"destroy"});
}

TEST_F(Link, AWaitingPassBlocksNeitherQueriesNorShutdown)
{
    {
        auto& r = zuzodu::api::Client::record();
        std::lock_guard<std::mutex> hold(r.lock);
        r.addWaitMs = 10000;
    }
    LogCapture log;
    Peer peer(settings.controllerPort,
              script({step("listen"), step("recv", "\"ms\":20000"),
                      sendStep(listJson({channel(7, "a", "m", "mission")})), step("sleep", "\"ms\":3000")}));
    EXPECT_EQ(peer.next(), R"({"op": "listen"})");
    start();
    ASSERT_TRUE(log.waitFor("need to connect to Server a", 20000));
    ivc::api::BanStatus ban;
    std::thread other([&] { EXPECT_LT(secondsOf([&] { ban = client->getBanStatus(); }), 1.0); });
    other.join();
    EXPECT_LT(secondsOf([&] { client->shutdown(); }), 2.0);
    // The pass was abandoned: no list reached the game, and none comes later.
    EXPECT_EQ(callback.listCount(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(callback.listCount(), 0u);
}

namespace {
// Receives normally until told to fail with an error the loop has no case for.
class FailingReceive : public Client {
public:
    std::atomic<int> failWith{0};

protected:
    int receive(nng_msg** msg) override
    {
        const int error = failWith.load();
        return error ? error : Client::receive(msg);
    }
};
} // namespace

TEST_F(Link, AnotherReceiveErrorEndsTheThreadAndShutdownStillCleansUp)
{
    LogCapture log;
    Peer peer(settings.controllerPort, script({step("listen"), step("until", "\"type\":3,\"ms\":20000"),
                                               sendStep(listJson({channel(7, "a", "m", "mission")})),
                                               step("sleep", "\"ms\":3000")}));
    apply();
    auto failing = std::make_shared<FailingReceive>();
    ASSERT_EQ(failing->registerPlayer(4711, "Jones", "127.0.0.1", kTypes, &callback, true), ivc::api::API_OK);
    for (int i = 0; i < 1000 && callback.listCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(callback.listCount(), 1u);
    calls();
    failing->failWith = NNG_ENOMEM;
    EXPECT_TRUE(log.waitFor("Unexpected error " + std::to_string(NNG_ENOMEM) + " shutting down"));
    // The thread is gone: no time-out passes, no keep-alive, no second error line.
    const int timeouts = log.count("timeout ...");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(log.count("timeout ..."), timeouts);
    EXPECT_EQ(log.count("Unexpected error"), 1);
    EXPECT_LT(secondsOf([&] { failing->shutdown(); }), 1.0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"remove 1", "destroy"}));
}
