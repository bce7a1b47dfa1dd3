/*
 * Tests how the server address, port, one-time password and arena are taken from the command line
 * switches or from a ticket file. Each test fills the global switch buffers, runs the resolver
 * through resolve(), and compares the global results and the captured log. A source counts only as
 * a whole: when one part is missing or bad, none of its values is stored. The ticket tests also
 * cover the file itself, its type, owner, mode and removal after use.
 */
#include "core/cmd.h"
#include "app/rnmain.h"
#include "app/serveraddr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

constexpr uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

class ServerAddr : public ::testing::Test {
protected:
    // Some tests call this again for each row, so it must also work when the folder exists and
    // must clear what the last row left in the switches.
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("serveraddr" + std::to_string(getpid()));
        fs::create_directories(dir);
        for (char* text : {cmdTicket, cmdBypass, cmdServerIp, cmdServerPort, cmdServerOtp})
            text[0] = 0;
        cmdSetServerAddress(0, 0, 0);
        // A value other than 0, so that a test can see the resolver set the arena to 0.
        cmdArenaNumber = 77;
        rnmainOnline = 0;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes a ticket (owner-only unless told otherwise) and names it in the "ticket" switch.
    std::string ticket(const std::string& content, mode_t mode = 0600)
    {
        std::string path = (dir / "ticket.txt").string();
        std::ofstream(path, std::ios::binary) << content;
        // The mode is set explicitly because that of a new file depends on the process's umask,
        // and an existing file keeps its old mode when rewritten.
        chmod(path.c_str(), mode);
        snprintf(cmdTicket, sizeof cmdTicket, "%s", path.c_str());
        return path;
    }

    // Runs the resolver and replaces log with the output of this run alone.
    void resolve()
    {
        CaptureStderr();
        cmdResolveServerAddress();
        log = GetCapturedStderr();
    }

    fs::path dir;
    std::string log;
};

void set(char* text, size_t size, const char* value) { snprintf(text, size, "%s", value); }
// The macro takes the size of the variable itself, so it works only with true arrays; for a
// pointer it would give the pointer's size.
#define SET(var, value) set(var, sizeof var, value)

TEST_F(ServerAddr, LauncherSwitchesGiveAllThree)
{
    SET(cmdServerIp, "10.1.2.3");
    SET(cmdServerPort, "4000");
    SET(cmdServerOtp, "31415926");
    resolve();
    EXPECT_EQ(cmdServerAddress, ip(10, 1, 2, 3));
    EXPECT_EQ(cmdServerPortNumber, 4000);
    EXPECT_EQ(cmdOneTimePassword, 31415926u);
    EXPECT_EQ(cmdArenaNumber, 0u); // no bypass
    // The password must not appear in the log, even on success.
    EXPECT_EQ(log.find("31415926"), std::string::npos);
}

// A port or password switch that isn't its number in range sets nothing: a wrapped value would
// log in at another port or with another password.
TEST_F(ServerAddr, LauncherSwitchesOutOfRangeSetNothing)
{
    const struct {
        const char* port;
        // Cut to its width, 65536 would become port 0 and 4294967296 password 0, while "-1" would
        // become port 65535. One bad switch is enough to drop the good one beside it.
        const char* otp;
    } rows[] = {{"65536", "5"}, {"-1", "5"}, {"0", "5"}, {"40x", "5"}, {"4000", "4294967296"}, {"4000", "-5"}, {"4000", "pw"}};
    for (const auto& row : rows) {
        SET(cmdServerIp, "10.1.2.3");
        SET(cmdServerPort, row.port);
        SET(cmdServerOtp, row.otp);
        cmdSetServerAddress(0, 0, 0);
        resolve();
        EXPECT_EQ(cmdOneTimePassword, 0u) << row.port << " " << row.otp;
        EXPECT_EQ(cmdServerPortNumber, 0u) << row.port << " " << row.otp;
    }
    // The highest values of both types are accepted, and so are spaces around the number.
    SET(cmdServerPort, " 65535 ");
    SET(cmdServerOtp, "4294967295");
    resolve();
    EXPECT_EQ(cmdServerPortNumber, 65535);
    EXPECT_EQ(cmdOneTimePassword, 4294967295u);
}

TEST_F(ServerAddr, AnyLauncherSwitchMissingSetsNothing)
{
    // The port is the switch left out here.
    SET(cmdServerIp, "10.1.2.3");
    SET(cmdServerOtp, "5");
    resolve();
    EXPECT_EQ(cmdOneTimePassword, 0u);
    EXPECT_EQ(cmdServerAddress, 0u);
}

TEST_F(ServerAddr, HostNameIsNotLookedUp)
{
    // The host must be a numeric address; a name is reported and refused along with the valid port
    // and password.
    SET(cmdServerIp, "game.example");
    SET(cmdServerPort, "4000");
    SET(cmdServerOtp, "5");
    resolve();
    EXPECT_NE(log.find("Unable to translate host address"), std::string::npos);
    EXPECT_EQ(cmdOneTimePassword, 0u);
}

TEST_F(ServerAddr, BypassTakesArenaAndFixedPort)
{
    struct Row {
        const char* bypass;
        uint32_t arena;
        bool set;
    } rows[] = {{"12", 12, true}, {"R12", 12, true}, {"r12", 0, false}, {"0", 0, false}};
    // An arena is a number with an optional capital R before it. "r12" and "0" both give arena 0,
    // and then the address and password are not taken either.
    for (const Row& r : rows) {
        SetUp();
        SET(cmdBypass, r.bypass);
        SET(cmdServerIp, "10.1.2.3");
        SET(cmdServerOtp, "99");
        resolve();
        EXPECT_EQ(cmdArenaNumber, r.arena) << r.bypass;
        EXPECT_EQ(cmdOneTimePassword, r.set ? 99u : 0u) << r.bypass;
        if (r.set) {
            EXPECT_EQ(cmdServerAddress, ip(10, 1, 2, 3));
            // No port switch is set in this test, so the number comes from the bypass path itself.
            EXPECT_EQ(cmdServerPortNumber, 27015);
        }
    }
}

TEST_F(ServerAddr, GoodTicketIsReadWholeAndRemoved)
{
    // CR LF endings, trailing white space after the host, several spaces in a line.
    std::string path = ticket("user name\r\nx y\r\nhost 10.1.2.3 \t\r\nport 4001\r\nz\r\notp 2718281828\r\n"
                              "arena R42\r\n");
    resolve();
    EXPECT_EQ(cmdServerAddress, ip(10, 1, 2, 3)); // the whole address, never its leading digits
    EXPECT_EQ(cmdServerPortNumber, 4001);
    // This value is above 2147483647, so the password has to be read as unsigned.
    EXPECT_EQ(cmdOneTimePassword, 2718281828u);
    // The arena text is stored as if it had been the bypass switch, and its number is taken from
    // it: "R42" gives 42.
    EXPECT_STREQ(cmdBypass, "R42");
    EXPECT_EQ(cmdArenaNumber, 42u);
    EXPECT_FALSE(fs::exists(path)); // a one-time password is never left behind
    EXPECT_EQ(log.find("2718281828"), std::string::npos);
}

TEST_F(ServerAddr, TicketWithEmptyOrMissingArenaLineKeepsArena)
{
    // The arena is the seventh line and may be blank or absent; the six lines before it are
    // required.
    for (const char* tail : {"arena\n", "arena \n", ""}) {
        SetUp();
        cmdArenaNumber = 0;
        ticket(std::string("a\nb\nhost 10.1.2.3\nport 4001\nc\notp 7\n") + tail);
        resolve();
        EXPECT_EQ(cmdServerAddress, ip(10, 1, 2, 3)) << tail;
        EXPECT_EQ(cmdOneTimePassword, 7u) << tail;
        EXPECT_EQ(cmdArenaNumber, 0u) << tail;
    }
}

TEST_F(ServerAddr, BrokenTicketsSetNothing)
{
    struct Row {
        const char* what;
        std::string content;
        mode_t mode;
        const char* logged;
    } rows[] = {
        {"five lines", "a\nb\nhost 10.1.2.3\nport 4001\nc\n", 0600, "incomplete"},
        {"host name", "a\nb\nhost game.example\nport 4001\nc\notp 7\n\n", 0600, "Unable to translate host address"},
        {"port text", "a\nb\nhost 10.1.2.3\nport http\nc\notp 7\n\n", 0600, "bad port"},
        {"port range", "a\nb\nhost 10.1.2.3\nport 70000\nc\notp 7\n\n", 0600, "bad port"},
        {"password text", "a\nb\nhost 10.1.2.3\nport 4001\nc\notp seven\n\n", 0600, "bad one-time password"},
        {"others may read", "a\nb\nhost 10.1.2.3\nport 4001\nc\notp 7\n\n", 0644, "accessible to other users"},
        {"group may write", "a\nb\nhost 10.1.2.3\nport 4001\nc\notp 7\n\n", 0620, "accessible to other users"},
    };
    for (const Row& r : rows) {
        SetUp();
        // Values from an earlier, successful call. A broken ticket must leave all three alone but
        // still end the online state.
        cmdSetServerAddress(ip(1, 1, 1, 1), 11, 111);
        rnmainOnline = 1;
        // The ticket is read by line position: host in the third line, port in the fourth and
        // password in the sixth. The last two rows have valid content and fail by their mode
        // alone.
        ticket(r.content, r.mode);
        resolve();
        EXPECT_EQ(cmdServerAddress, ip(1, 1, 1, 1)) << r.what;
        EXPECT_EQ(cmdServerPortNumber, 11) << r.what;
        EXPECT_EQ(cmdOneTimePassword, 111u) << r.what;
        EXPECT_EQ(rnmainOnline, 0) << r.what;
        EXPECT_NE(log.find(r.logged), std::string::npos) << r.what << ": " << log;
        // The messages must not repeat the ticket's password line.
        EXPECT_EQ(log.find("otp 7"), std::string::npos) << r.what;
    }
}

TEST_F(ServerAddr, TicketThatIsMissingOrALinkIsRefused)
{
    SET(cmdTicket, (dir / "absent.txt").c_str());
    resolve();
    EXPECT_EQ(cmdOneTimePassword, 0u);
    EXPECT_NE(log.find("not found"), std::string::npos);

    // The target is a valid ticket, so only the link can be the reason for the refusal. It must
    // also survive, since a refused ticket isn't removed.
    std::string real = ticket("a\nb\nhost 10.1.2.3\nport 4001\nc\notp 7\n\n");
    fs::create_symlink(real, dir / "link.txt");
    SET(cmdTicket, (dir / "link.txt").c_str());
    resolve();
    EXPECT_EQ(cmdOneTimePassword, 0u);
    EXPECT_NE(log.find("not a regular file"), std::string::npos);
    EXPECT_TRUE(fs::exists(real));
}

TEST_F(ServerAddr, TicketOfAnotherUserIsRefused)
{
    // Only root can give a file away. Root can also read it whatever its mode, so the refusal has
    // to come from the comparison of owners.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to hand a file to another user";
    std::string path = ticket("a\nb\nhost 10.1.2.3\nport 4001\nc\notp 7\n\n");
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    resolve();
    EXPECT_EQ(cmdOneTimePassword, 0u);
    EXPECT_NE(log.find("another user"), std::string::npos);
}

TEST_F(ServerAddr, SetServerAddressStoresThree)
{
    cmdSetServerAddress(ip(127, 0, 0, 1), 27015, 12345);
    EXPECT_EQ(cmdServerAddress, ip(127, 0, 0, 1));
    EXPECT_EQ(cmdServerPortNumber, 27015);
    EXPECT_EQ(cmdOneTimePassword, 12345u);
}

} // namespace
