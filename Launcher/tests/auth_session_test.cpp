// The authentication session and the login dialog against the independent fake server
// (tests/peers/auth_server.py), with the session's sleeps, clock and retry question driven here.
#include "auth_session.h"
#include "game_launch.h"
#include "launcher.h"
#include "launcher_locks.h"
#include "launcher_msg.h"
#include "launcher_test_app.h"
#include "peer_process.h"
#include "login.h"
#include "region.h"
#include "server_dlg.h"
#include "survey.h"

#include "nurl/dms.h"
#include "core/appdirs.h"
#include "nurl/nurl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "../../tests/fakes/held_port.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The fake server as a child: its port and the lines it reports.
class AuthPeer : public PeerProcess {
public:
    explicit AuthPeer(const std::string& args)
        : PeerProcess({"/bin/sh", "-c",
                       std::string("exec ") + VY7_PYTHON + " " VY7_SOURCE_DIR "/tests/peers/auth_server.py --lifetime 60 " + args})
    {
    }
};

struct Status {
    std::u16string text;
    LauncherColour colour;
};

// Types the login once the dialog becomes usable.
std::function<void(CPlayerLogon&)> typeLogin(const char* account, const char* password);

class AuthSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        launcherTestApp();
        setenv("VY7_MSGBOX_ANSWER", "ok", 1);
        root = fs::temp_directory_path() / ("wendrop_auth_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        opened = root / "opened.txt";
        const fs::path opener = root / "opener.sh";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        setenv("VY7_URL_OPENER", opener.c_str(), 1);
        LoginHistorySetPath((root / "lg.dat").string());
        ASSERT_EQ(nurlInit(1, "launcher_tests", nullptr, nullptr), 0);
        dmsSetLevel(5);
        ASSERT_TRUE(RegisterAuthMessages());
        authHost = "127.0.0.1";
        authAddresses = {INADDR_LOOPBACK};
        authConnection = AuthConnectionState{};
        loginHistory = LoginHistory{};
        launcherLocks.Reset();
        launcherState = LAUNCHER_LOGIN;
        launcherFlags = patchIdle;
        saved = authTiming();
        authTiming().sleep = [this](int ms) {
            std::lock_guard<std::mutex> lock(mutex);
            sleeps.push_back(ms);
            return !launcherLocks.Stopping();
        };
        authTiming().askRetry = [this] {
            ++asked;
            return retry;
        };
        launcherStatusObserver = [this](const std::u16string& text, LauncherColour colour) {
            std::lock_guard<std::mutex> lock(mutex);
            statuses.push_back({text, colour});
        };
    }
    void TearDown() override
    {
        launcherState = LAUNCHER_CLOSING;
        launcherLocks.Stop();
        if (network.joinable())
            network.join();
        CloseAuthEndpoint();
        nurlClose();
        launcherStatusObserver = nullptr;
        authTiming() = saved;
        unsetenv("VY7_URL_OPENER");
        LoginHistorySetPath("");
        fs::remove_all(root);
    }
    // Runs the login dialog with `script` called every 20 ms on its thread until it ends (60 s at most).
    int runDialog(CPlayerLogon& logon, std::function<void(CPlayerLogon&)> script)
    {
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &logon, [&] { script(logon); });
        tick.start(20);
        QTimer::singleShot(60000, &logon, [&] { logon.reject(); });
        network = std::thread(AuthNetworkThread);
        return logon.DoModal();
    }
    std::vector<Status> shown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }
    int count(int message, LauncherColour colour, std::initializer_list<LauncherArg> args = {})
    {
        int n = 0;
        const std::u16string text = GetLocalizedMessage(message, args);
        for (const Status& s : shown())
            n += s.text == text && s.colour == colour;
        return n;
    }
    // The peer asks for the survey as the connection opens; the login is typed once it is answered.
    void surveyWhileLoggingIn(const std::string& peerArgs)
    {
        ASSERT_TRUE(RegisterSurveyCallbacks());
        AuthPeer peer("--password secret " + peerArgs);
        authPort = peer.port();
        CPlayerLogon logon;
        auto type = typeLogin("Player1", "secret");
        EXPECT_EQ(runDialog(logon,
                            [&](CPlayerLogon& d) {
                                if (peer.count("SURVEY-CLEAN yes") + peer.count("SURVEY-CLEAN no") > 0)
                                    type(d);
                            }),
                  QDialog::Accepted);
        std::string all;
        std::string gl;
        for (const std::string& line : peer.lines()) {
            all += line + "\n";
            if (line.rfind("SURVEY-GL ", 0) == 0)
                gl = line;
        }
        EXPECT_EQ(peer.count("SURVEY size=500 one=1 memory=32 colour=32 mixer=0 ddraw=0"), 1) << all;
        EXPECT_EQ(peer.count("SURVEY-CLEAN yes"), 1) << all;
        // The driver's vendor and renderer, each something, and a version of at least 1.
        ASSERT_GT(gl.size(), std::string("SURVEY-GL 00000000 |").size()) << all;
        EXPECT_NE(gl.substr(19, 1), "|") << all;
        EXPECT_NE(gl.back(), '|') << all;
        EXPECT_NE(gl.substr(10, 4), "0000") << all;
        EXPECT_TRUE(peer.waitFor("LOGIN player1 ok 3")) << all;
    }
    std::string openedPages()
    {
        std::ifstream in(opened);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path root, opened;
    AuthTiming saved;
    std::thread network;
    std::mutex mutex;
    std::vector<int> sleeps;
    std::vector<Status> statuses;
    std::atomic<int> asked{0};
    bool retry = true;
};

// Types the login once the dialog becomes usable.
std::function<void(CPlayerLogon&)> typeLogin(const char* account, const char* password)
{
    auto done = std::make_shared<bool>(false);
    return [=](CPlayerLogon& d) {
        if (*done || !d.account()->isEnabled())
            return;
        *done = true;
        d.account()->setText(account);
        d.password()->clear();
        d.password()->insert(password);
        emit d.password()->textEdited(d.password()->text());
        d.okButton()->click();
    };
}

} // namespace

TEST_F(AuthSession, SurveyWithoutPayloadIsAnsweredDuringTheLogin) { surveyWhileLoggingIn("--survey 0"); }

TEST_F(AuthSession, SurveyWithAPayloadIsAnsweredDuringTheLogin) { surveyWhileLoggingIn("--survey 300"); }

// The length runs past the payload: read past only as far as there is, and still answered.
TEST_F(AuthSession, SurveyWithALyingLengthIsAnsweredDuringTheLogin)
{
    surveyWhileLoggingIn("--survey 3 --survey-claim 60000");
}

TEST_F(AuthSession, LogsInThroughThePeer)
{
    AuthPeer peer("--password secret --notice");
    authPort = peer.port();
    CPlayerLogon logon;
    auto type = typeLogin("Player1", "secret");
    bool sawDisabled = false;
    EXPECT_EQ(runDialog(logon,
                        [&](CPlayerLogon& d) {
                            if (!d.account()->isEnabled() && !sawDisabled) {
                                // Until connected, nothing can be used.
                                sawDisabled = true;
                                EXPECT_FALSE(d.password()->isEnabled());
                                EXPECT_FALSE(d.persistentBox()->isEnabled());
                                EXPECT_FALSE(d.okButton()->isEnabled());
                            }
                            type(d);
                        }),
              QDialog::Accepted);
    EXPECT_TRUE(sawDisabled);
    EXPECT_EQ(launcherState.load(), LAUNCHER_LOGGED_IN);
    EXPECT_EQ(peer.count("POLL"), 0); // no list requests until the server dialog asks for them
    // The server dialog switches them on: the next pass asks, and the next is 10 s later.
    serverListDue = 1;
    EXPECT_TRUE(peer.waitFor("POLL"));
    for (int i = 0; i < 500 && serverListDue.load() == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    nurlUpdateClock64();
    EXPECT_GE(serverListDue.load(), uint32_t(nurlClockSeconds) + 9);
    EXPECT_EQ(peer.count("POLL"), 1);
    EXPECT_TRUE(launcherFlags.load() & maintenanceAccess);
    ASSERT_TRUE(peer.waitFor("LOGIN player1 ok 3"));
    EXPECT_EQ(count(25, STATUS_BLACK, {authHost, 1u}), 1);
    EXPECT_EQ(count(27, STATUS_BLUE, {authHost}), 1);
    EXPECT_EQ(count(30, STATUS_BLACK), 1); // the notice
    EXPECT_EQ(count(32, STATUS_BLACK), 1);
    EXPECT_EQ(count(33, STATUS_BLUE), 1);
    EXPECT_EQ(asked.load(), 0);
    EXPECT_TRUE(sleeps.empty()); // the first attempt at once
    EXPECT_EQ(LoginHistoryAccount(), u"Player1");
    EXPECT_EQ(DigestTextFromHalves(loginHistory.digestHigh, loginHistory.digestLow), PasswordDigestText("secret"));
}

// An empty code logs in whatever `maintenanceAccess` was before: the reply's flag sets or
// clears it, and the dialog ends with OK.
TEST_F(AuthSession, EmptyCodeTakesMaintenanceAccessFromTheFlag)
{
    struct Row {
        const char* flag;
        uint8_t before;
        bool after;
    };
    for (const Row& r : {Row{"0", uint8_t(patchIdle | maintenanceAccess), false}, Row{"1", patchIdle, true}}) {
        AuthPeer peer(std::string("--password secret --login-flag ") + r.flag);
        authPort = peer.port();
        authConnection = AuthConnectionState{};
        launcherLocks.Reset();
        launcherState = LAUNCHER_LOGIN;
        launcherFlags = r.before;
        CPlayerLogon logon;
        EXPECT_EQ(runDialog(logon, typeLogin("player1", "secret")), QDialog::Accepted) << r.flag;
        EXPECT_EQ(launcherState.load(), LAUNCHER_LOGGED_IN);
        EXPECT_EQ((launcherFlags.load() & maintenanceAccess) != 0, r.after) << r.flag;
        EXPECT_TRUE(launcherFlags.load() & patchIdle);
        EXPECT_EQ(count(33, STATUS_BLUE), 1);
        launcherLocks.Stop();
        network.join();
        CloseAuthEndpoint();
        std::lock_guard<std::mutex> lock(mutex);
        statuses.clear();
    }
}

// A reply cut inside its code is ignored: no state change, no message, no timer.
TEST_F(AuthSession, TruncatedLoginReplyIsIgnored)
{
    AuthPeer peer("--password secret --login-truncate");
    authPort = peer.port();
    launcherFlags = patchIdle | maintenanceAccess;
    CPlayerLogon logon;
    auto type = typeLogin("player1", "secret");
    int after = -1; // ticks since the peer answered
    EXPECT_EQ(runDialog(logon,
                        [&](CPlayerLogon& d) {
                            type(d);
                            if (after < 0 && peer.count("LOGIN player1 ok 3") > 0)
                                after = 0;
                            else if (after >= 0 && ++after == 50) // a second of the dialog's loop
                                d.reject();
                        }),
              QDialog::Rejected);
    EXPECT_EQ(launcherState.load(), LAUNCHER_LOGIN);
    EXPECT_EQ(launcherFlags.load(), patchIdle | maintenanceAccess);
    EXPECT_EQ(count(33, STATUS_BLUE), 0);
    for (const Status& s : shown())
        EXPECT_NE(s.colour, STATUS_RED);
    EXPECT_FALSE(logon.timer(TimerKOA).isActive());
    EXPECT_FALSE(logon.timer(TimerAERR).isActive());
    EXPECT_FALSE(logon.account()->isEnabled()); // still waiting for an answer
}

// Each refusal in words; "install" also opens the reinstall page; the fields come back.
TEST_F(AuthSession, RefusalsShowTheirMessage)
{
    struct Row {
        const char* account;
        int message;
    };
    const Row rows[] = {{"full", 34},   {"login", 40}, {"internal", 40}, {"unknown", 40}, {"game", 41},
                        {"install", 42}, {"locked", 59}, {"invuser", 43}, {"invpass", 44}, {"weird", 46}};
    AuthPeer peer("--password secret");
    authPort = peer.port();
    CPlayerLogon logon;
    size_t next = 0;
    bool typed = false;
    int result = runDialog(logon, [&](CPlayerLogon& d) {
        if (!d.account()->isEnabled() || d.timer(TimerAERR).isActive())
            return;
        if (typed) {
            ++next;
            typed = false;
        }
        if (next == std::size(rows)) {
            d.reject();
            return;
        }
        if (!d.okButton()->isEnabled() && !d.account()->text().isEmpty() && count(rows[next].message, STATUS_RED) == 0)
            return;
        d.account()->setText(rows[next].account);
        d.password()->setText("secret");
        emit d.password()->textEdited("secret");
        d.okButton()->click();
        typed = true;
    });
    EXPECT_EQ(result, QDialog::Rejected);
    for (const Row& r : rows)
        EXPECT_GE(count(r.message, STATUS_RED), 1) << r.account;
    EXPECT_EQ(openedPages(), "https://www" + currentWebSuffix + "/support?error=reinstall\n");
    EXPECT_EQ(launcherState.load(), LAUNCHER_LOGIN);
}

// Names are lower-cased, then checked here: refused ones never reach the server. A one-letter
// name can't even be sent (OK wants two characters).
TEST_F(AuthSession, AccountNamesAreCheckedBeforeTheyAreSent)
{
    struct Row {
        const char* typed;
        bool ok;          // OK enabled
        const char* sent; // what the server sees, or null: refused here
    };
    const Row rows[] = {{"a", false, nullptr},       {"1abc", true, nullptr}, {"abcdefghijk", true, nullptr},
                        {"Ab1", true, "LOGIN ab1 bad 3"}, {"abcdefghij", true, "LOGIN abcdefghij bad 3"}};
    AuthPeer peer("--password other");
    authPort = peer.port();
    CPlayerLogon logon;
    size_t next = 0;
    bool waiting = false;
    int refused = 0;
    runDialog(logon, [&](CPlayerLogon& d) {
        if (!d.account()->isEnabled() || d.timer(TimerAERR).isActive())
            return;
        if (waiting) {
            if (rows[next].sent && !peer.waitFor(rows[next].sent))
                ADD_FAILURE() << rows[next].typed;
            waiting = false;
            ++next;
        }
        if (next == std::size(rows)) {
            d.reject();
            return;
        }
        const Row& r = rows[next];
        d.account()->setText(r.typed);
        d.password()->setText("secret");
        emit d.password()->textEdited("secret");
        EXPECT_EQ(d.okButton()->isEnabled(), r.ok) << r.typed;
        if (!r.ok) {
            ++next;
            return;
        }
        refused += r.sent == nullptr;
        d.okButton()->click();
        waiting = true;
    });
    EXPECT_EQ(next, std::size(rows));
    EXPECT_EQ(count(43, STATUS_RED), refused);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(count(32, STATUS_BLACK), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int logins = 0;
    for (const std::string& l : peer.lines())
        logins += l.rfind("LOGIN", 0) == 0;
    EXPECT_EQ(logins, 2);
}

// A saved password shows one '*' a character and OK sends the saved digest; the same number of
// asterisks typed by hand is a password of its own.
TEST_F(AuthSession, SavedPasswordSendsTheSavedDigestTypedAsterisksTheirOwn)
{
    struct Row {
        bool retype; // type "******" over the field
        const char* seen;
    };
    for (const Row& r : {Row{false, "LOGIN player1 ok 3"}, Row{true, "LOGIN player1 bad 3"}}) {
        AuthPeer peer("--password secret");
        authPort = peer.port();
        loginHistory = LoginHistory{};
        LoginHistorySetAccount(u"player1");
        loginHistory.persistent = 1;
        loginHistory.passwordLength = 6;
        DigestTextToHalves(PasswordDigestText("secret"), &loginHistory.digestHigh, &loginHistory.digestLow);
        authConnection = AuthConnectionState{};
        launcherLocks.Reset();
        launcherState = LAUNCHER_LOGIN;
        CPlayerLogon logon;
        bool done = false;
        runDialog(logon, [&](CPlayerLogon& d) {
            if (done && peer.count(r.seen) > 0)
                d.reject();
            if (done || !d.account()->isEnabled())
                return;
            done = true;
            EXPECT_EQ(d.password()->text(), "******");
            EXPECT_TRUE(d.persistentBox()->isChecked());
            if (r.retype) {
                d.password()->setText("******");
                emit d.password()->textEdited("******");
            }
            d.okButton()->click();
        });
        EXPECT_TRUE(peer.waitFor(r.seen)) << r.seen;
        launcherLocks.Stop();
        network.join();
        CloseAuthEndpoint();
    }
}

// An unreachable host: the first attempt at once, the question after two failures; Yes gives
// pairs of attempts 6 s apart and no further question.
TEST_F(AuthSession, UnreachableHostAsksOnceThenRetriesInPairs)
{
    HeldPort closed; // bound, never listening: refused
    authPort = closed.port;
    authTiming().sleep = [this](int ms) {
        std::lock_guard<std::mutex> lock(mutex);
        sleeps.push_back(ms);
        if (sleeps.size() == 3)
            launcherLocks.Stop();
        return !launcherLocks.Stopping();
    };
    CPlayerLogon logon;
    runDialog(logon, [&](CPlayerLogon& d) {
        if (launcherLocks.Stopping())
            d.reject();
    });
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(sleeps, (std::vector<int>{6000, 6000, 6000}));
    EXPECT_EQ(authConnection.attempt, 6u);
    EXPECT_EQ(count(48, STATUS_ORANGE), 3);
    EXPECT_EQ(count(25, STATUS_BLACK, {authHost, 1u}), 1);
    EXPECT_EQ(count(25, STATUS_BLACK, {authHost, 6u}), 1);
    const auto s = shown();
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0].text, GetLocalizedMessage(25, {authHost, 1u})); // no pause, no 48 before it
    int failed = 0;
    for (const Status& st : s)
        failed += st.colour == STATUS_RED && st.text.rfind(GetLocalizedMessage(26, {0}).substr(0, 8), 0) == 0;
    EXPECT_EQ(failed, 6);
    EXPECT_FALSE(logon.account()->isEnabled()); // never connected
}

// No: the support page and the launcher closes.
TEST_F(AuthSession, RefusingToRetryOpensSupportAndQuits)
{
    HeldPort closed; // bound, never listening: refused
    authPort = closed.port;
    retry = false;
    CPlayerLogon logon;
    EXPECT_EQ(runDialog(logon, [](CPlayerLogon&) {}), QDialog::Rejected);
    network.join();
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(authConnection.attempt, 2u);
    EXPECT_EQ(openedPages(), "https://www" + currentWebSuffix + "/support?error=authconnect\n");
}

// A drop while the login dialog is up: message 48 and a new connection, no question.
TEST_F(AuthSession, DropDuringLoginReconnectsWithoutAsking)
{
    AuthPeer peer("--connections 2 --hangup open --drops 1 --password secret --say-open");
    authPort = peer.port();
    CPlayerLogon logon;
    EXPECT_EQ(runDialog(logon, typeLogin("player1", "secret")), QDialog::Accepted);
    EXPECT_EQ(peer.count("OPEN"), 2);
    EXPECT_TRUE(peer.waitFor("LOGIN player1 ok 3"));
    EXPECT_EQ(asked.load(), 0);
    EXPECT_EQ(sleeps, std::vector<int>{6000});
    EXPECT_EQ(count(48, STATUS_ORANGE), 1);
    EXPECT_EQ(count(27, STATUS_BLUE, {authHost}), 2);
}

// A drop after the login (server selection): the launcher closes.
TEST_F(AuthSession, DropAfterLoginEndsTheLauncher)
{
    AuthPeer peer("--hangup open --drops 1");
    authPort = peer.port();
    launcherState = LAUNCHER_LOGGED_IN;
    CPlayerLogon logon;
    EXPECT_EQ(runDialog(logon, [](CPlayerLogon&) {}), QDialog::Rejected);
    network.join(); // ended by itself
    EXPECT_FALSE(launcherLocks.Stopping());
    EXPECT_EQ(authConnection.attempt, 1u);
    EXPECT_EQ(asked.load(), 0);
}

// A connect that neither completes nor fails is dropped after 45 s of the transport clock and
// the next address is tried.
TEST_F(AuthSession, SilentServerIsDroppedAfter45Seconds)
{
    AuthPeer peer("--silent --connections 1");
    authPort = peer.port();
    uint64_t fake = 0;
    int reads = 0;
    authTiming().clockMs = [&] {
        ++reads;
        return fake += 1000;
    };
    authAddresses = {INADDR_LOOPBACK, INADDR_LOOPBACK + 1}; // nothing listens on the second
    EXPECT_FALSE(ConnectAuthServer());
    EXPECT_TRUE(peer.waitFor("ACCEPT"));
    EXPECT_GE(reads, 46);
    EXPECT_LE(reads, 50);
    EXPECT_NE(nurlGetLastError(), 0); // the second address answered with a refusal
    EXPECT_EQ(authConnection.endpoint, -1);
}

TEST_F(AuthSession, NoAddressFailsAtOnce)
{
    authAddresses.clear();
    CPlayerLogon logon;
    std::thread attempt;
    bool result = true;
    QTimer::singleShot(0, &logon, [&] {
        result = ConnectAuthServer();
        logon.reject();
    });
    logon.DoModal();
    EXPECT_FALSE(result);
    const auto s = shown();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].colour, STATUS_BLACK);
    EXPECT_EQ(s[1].text, GetLocalizedMessage(26, {0}));
    EXPECT_EQ(s[1].colour, STATUS_RED);
}

// A registration the transport refuses stops the rest and reports its position.
TEST(AuthRegistration, FailureReportsItsPosition)
{
    launcherTestApp();
    auto saved = authRegister;
    std::vector<int> methods;
    authRegister = [&](int x, int y, NurlCallbackFn, NurlCallbackFn) -> NURL_CALLBACK* {
        methods.push_back(y);
        if (y == 205)
            throw std::runtime_error("callback allocation failed");
        static NURL_CALLBACK dummy;
        EXPECT_EQ(x, 250);
        return &dummy;
    };
    std::vector<Status> seen;
    launcherStatusObserver = [&](const std::u16string& t, LauncherColour c) { seen.push_back({t, c}); };
    CBDialog dialog(0);
    bool result = true;
    QTimer::singleShot(0, &dialog, [&] {
        result = RegisterAuthMessages();
        dialog.reject();
    });
    dialog.DoModal();
    authRegister = saved;
    launcherStatusObserver = nullptr;
    EXPECT_FALSE(result);
    EXPECT_EQ(methods, (std::vector<int>{202, 216, 204, 205}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, GetLocalizedMessage(19, {4}));
    EXPECT_EQ(seen[0].colour, STATUS_RED);
}

// The connection counts as up only with an endpoint, connected, and no "not connected" code;
// a 126 while up drops it once and a later one only records the code.
TEST(AuthConnectionCallbacks, ErrorsWhileUpAndAfter)
{
    struct Row {
        AuthConnectionState before;
        int code;
        int endpoint;
        bool connected;
        int lastError;
    };
    auto up = [] {
        AuthConnectionState s;
        s.endpoint = 3;
        s.connected = true;
        return s;
    };
    AuthConnectionState down;
    AuthConnectionState notConnected = up();
    notConnected.lastError = 126;
    const Row rows[] = {
        {up(), 126, -1, false, 126},
        {up(), 104, -1, false, 104},
        {down, 111, -1, false, 111},
        {notConnected, 104, 3, true, 104}, // already not up: the code only
    };
    for (const Row& r : rows) {
        authConnection = r.before;
        OnAuthConnectionError(r.code);
        EXPECT_EQ(authConnection.endpoint, r.endpoint) << r.code;
        EXPECT_EQ(authConnection.connected, r.connected) << r.code;
        EXPECT_EQ(authConnection.lastError, r.lastError) << r.code;
    }
    EXPECT_FALSE(notConnected.Up());
    EXPECT_TRUE(up().Up());
    authConnection = AuthConnectionState{};
    ENDPOINT e;
    e.index = 7;
    authConnection.lastError = 5;
    OnAuthConnected(e);
    EXPECT_TRUE(authConnection.Up());
    EXPECT_EQ(authConnection.endpoint, 7);
    EXPECT_EQ(authConnection.lastError, 0);
    authConnection = AuthConnectionState{};
}

namespace {

std::string fileText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Logged in, with the Campaign installed and the Public Beta beside it, the server dialog up and
// Play pressed for `arena`: the exchange runs against the peer until `done` says so (60 s at most).
class LaunchExchange : public AuthSession {
protected:
    void SetUp() override
    {
        AuthSession::SetUp();
        install = root / "TVK" / "MorvZoduve";
        beta = root / "ProgramFiles" / "TVK" / "MorvZoduve PublicBeta";
        fs::create_directories(install);
        fs::create_directories(beta);
        fs::copy_file(LAUNCHER_STUB_CLIENT_b, install / "VY7");
        fs::copy_file(LAUNCHER_STUB_CLIENT_a, beta / "VY7");
        setenv("VY7_PROGRAM_FILES", (root / "ProgramFiles").c_str(), 1);
        record = root / "record.txt";
        setenv("STUB_RECORD", record.c_str(), 1);
        savedDir = fs::current_path();
        appInstallDir = install.string();
        fs::current_path(install);
        DetectClientVariants();
        launchOptions.launcherVersion = 0x02010109;
        launchOptions.gameParams = u"-windowed \"two words\"";
        LoginHistorySetAccount(u"player1");
        loginHistory.passwordLength = 6;
        DigestTextToHalves(PasswordDigestText("secret"), &loginHistory.digestHigh, &loginHistory.digestLow);
        launcherState = LAUNCHER_LOGGED_IN;
        authHostForced = false;
    }
    void TearDown() override
    {
        AuthSession::TearDown();
        fs::current_path(savedDir);
        unsetenv("VY7_PROGRAM_FILES");
        unsetenv("STUB_RECORD");
        launchOptions.gameParams.clear();
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    int exchange(AuthPeer& peer, int32_t arena, std::function<bool()> done)
    {
        authPort = peer.port();
        loginHistory.lastArenaId = arena;
        chosenArenaId = arena;
        chosenServerName = "Chosen";
        CWendropDlg servers;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &servers, [&] {
            if (done())
                servers.reject();
        });
        tick.start(20);
        QTimer::singleShot(60000, &servers, [&] { servers.reject(); });
        launcherLocks.OpenGate();
        launcherLocks.SetPending(); // Play, as the dialog's button raises it
        network = std::thread(AuthNetworkThread);
        return servers.DoModal();
    }
    std::string line(AuthPeer& peer, const std::string& prefix)
    {
        for (const std::string& l : peer.lines())
            if (l.rfind(prefix, 0) == 0)
                return l;
        return {};
    }
    fs::path install, beta, record, savedDir;
};

} // namespace

// Play for a Public Beta server from the Campaign's folder: the join, AppVerify answered with the
// Public Beta client's version, and AppLaunch starts that client in its folder; the launcher ends.
TEST_F(LaunchExchange, PlayStartsTheChosenClientWithTheServersValues)
{
    AuthPeer peer("--decode --launch go");
    const int result = exchange(peer, 222, [] { return false; });
    EXPECT_EQ(result, QDialog::Rejected); // the quit timer
    const std::string digest = PasswordDigestText("secret");
    EXPECT_EQ(line(peer, "JOIN-FIELDS "), "JOIN-FIELDS arena=222 zero=0 zero8=0 version=02010109 name=player1 digest=" +
                                              digest + " size=62");
    EXPECT_EQ(line(peer, "ANSWER-FIELDS "), "ANSWER-FIELDS name=player1 digest=" + digest +
                                                " zero=0 v1=11111111 v2=fffffffe v4=fffffffc version=03040506 length=0 "
                                                "kind=2 rest=zero size=144");
    for (int i = 0; i < 500 && fileText(record).find("end\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fileText(record), "cwd=" + beta.string() + "\narg=" + (beta / "VY7").string() +
                                    "\narg=-serverip\narg=10.1.2.3\narg=-serverport\narg=27016\narg=-serverotp\n"
                                    "arg=987654321\narg=-side\narg=0\narg=-windowed\narg=two words\nend\n");
    EXPECT_EQ(count(17, STATUS_BLUE), 1);
}

// Arena 22 is a Campaign server: the Campaign's own client, in the install folder.
TEST_F(LaunchExchange, Arena22IsACampaignServer)
{
    AuthPeer peer("--decode --launch go");
    exchange(peer, 22, [] { return false; });
    EXPECT_NE(line(peer, "ANSWER-FIELDS ").find(" version=01260402 "), std::string::npos) << line(peer, "ANSWER-FIELDS ");
    for (int i = 0; i < 500 && fileText(record).find("end\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fileText(record).substr(0, fileText(record).find('\n')), "cwd=" + install.string());
}

// Pages: an https page opens and the launcher closes; a "file:" page is refused, and it closes too.
TEST_F(LaunchExchange, PagesOpenAndCloseTheLauncher)
{
    struct Row {
        const char* args;
        const char* opened;
    };
    for (const Row& r : {Row{"--launch page --page-flag 8", "https://www.quillon.example/news\n"},
                         Row{"--launch page --page-flag 9", "https://www.quillon.example/news\n"},
                         Row{"--launch page --page file:///etc/passwd", ""}}) {
        fs::remove(opened);
        authConnection = AuthConnectionState{};
        launcherLocks.Reset();
        AuthPeer peer(r.args);
        EXPECT_EQ(exchange(peer, 1, [] { return false; }), QDialog::Rejected) << r.args;
        for (int i = 0; i < 1000 && *r.opened && openedPages() != r.opened; ++i) // the opener runs on its own
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(openedPages(), r.opened) << r.args;
        EXPECT_FALSE(fs::exists(record)) << r.args; // no game
        launcherLocks.Stop();
        network.join();
        CloseAuthEndpoint();
    }
}

// Malformed or unanswerable messages: nothing is started and the dialog stays.
TEST_F(LaunchExchange, MalformedMessagesStartNothing)
{
    struct Row {
        const char* args;
        bool forced;
        bool answered;
        int aborted; // message 18 shown
    };
    for (const Row& r : {Row{"--verify-truncate", false, false, 1}, Row{"--launch textlen256", false, true, 0},
                         Row{"--launch textlen300", false, true, 0}, Row{"--launch go", true, false, 1}}) {
        authConnection = AuthConnectionState{};
        launcherLocks.Reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            statuses.clear();
        }
        authHostForced = r.forced;
        if (r.forced) // the forced host's client has no version
            appInstallDir = root.string();
        AuthPeer peer(std::string("--decode ") + r.args);
        int ticks = -1;
        const int result = exchange(peer, 1, [&] {
            if (ticks < 0 && !line(peer, "JOIN ").empty())
                ticks = 0;
            return ticks >= 0 && ++ticks == 100; // two seconds after the join
        });
        EXPECT_EQ(result, QDialog::Rejected) << r.args;
        EXPECT_EQ(!line(peer, "ANSWER ").empty(), r.answered) << r.args;
        EXPECT_EQ(count(18, STATUS_RED), r.aborted) << r.args;
        EXPECT_EQ(count(17, STATUS_BLUE), 0) << r.args;
        EXPECT_FALSE(fs::exists(record)) << r.args;
        launcherLocks.Stop();
        network.join();
        CloseAuthEndpoint();
        appInstallDir = install.string();
        authHostForced = false;
    }
}
