// Voice settings from the environment; the password only from a file no one else may read.
#include "ivc/src/client/tests/ivc_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ivc::client;

// Runs ivcSettingsFromEnvironment against a temporary password file and then against bad option
// values. The rows expect exactly twelve characters, with a trailing newline dropped, and a mode
// that gives group and others no access; otherwise the password is empty, as it is when the file
// is gone.
TEST(VoiceSettings, FromTheEnvironment)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("ivcpw" + std::to_string(getpid()))).string();
    struct Row {
        const char* content;
        mode_t mode;
        const char* expected;
    } rows[] = {
        {"abcdefghijkl\n", 0600, "abcdefghijkl"},
        {"abcdefghijkl", 0400, "abcdefghijkl"},
        {"abcdefghijkl\n", 0640, ""}, // group may read it
        {"abcdefghijkl", 0604, ""},
        {"short\n", 0600, ""},
        {"abcdefghijklm", 0600, ""},
    };
    setenv("VY7_VOICE_PASSWORD_FILE", path.c_str(), 1);
    for (const Row& row : rows) {
        // The old file goes first: one left at mode 0400 by an earlier row could not be opened for
        // writing by an ordinary user.
        std::filesystem::remove(path);
        std::ofstream(path) << row.content;
        // An explicit chmod gives the exact mode whatever the umask.
        chmod(path.c_str(), row.mode);
        EXPECT_EQ(ivcSettingsFromEnvironment().password, row.expected) << row.content << " " << row.mode;
    }
    std::filesystem::remove(path);
    EXPECT_EQ(ivcSettingsFromEnvironment().password, "");

    setenv("VY7_VOICE_PORT", "4000", 1);
    // 70000 is above the largest port, 65535, so the default 56213 is expected; likewise "12x"
    // must not be read as 12.
    setenv("VY7_VOICE_CONTROLLER_PORT", "70000", 1);
    setenv("VY7_VOICE_LOG_LEVEL", "loud", 1);
    setenv("VY7_VOICE_KEEPALIVE_TIMEOUTS", "12x", 1);
    const IvcSettings s = ivcSettingsFromEnvironment();
    EXPECT_EQ(s.voiceServerPort, 4000);
    EXPECT_EQ(s.controllerPort, 56213);
    EXPECT_EQ(s.logLevel, "trace");
    EXPECT_EQ(s.keepAliveTimeouts, 240);
    EXPECT_EQ(s.recvTimeoutMs, 1000);
    EXPECT_EQ(s.sendTimeoutMs, 10000);
    EXPECT_EQ(s.pauseMs, 15000);
}
