// The numbered messages: blocks, fall-back, the wide formatter and the build's placeholder check.
#include "launcher_msg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct Language {
    explicit Language(int l) { launcherSetLanguage(l); }
    ~Language() { launcherSetLanguage(0); }
};
} // namespace

TEST(LauncherMessages, BlocksFallBackToEnglish)
{
    struct Row {
        int language;
        int n;
        const char16_t* text;
    };
    const Row rows[] = {
        {0, 79, u"Account"},
        {3, 79, u"Account"},              // German lacks it
        {3, 35, u"You have been disconnected from the Authentication Server. Please restart the application."},
        {3, 69, u"Abbrechen"},
        {3, 70, u"Initializing"},         // the same in every block
        {6, 69, u"Cancel"},               // Russian has no block
        {6, 49, u"Wendrop is already running."},
        {0, 10, u"?"},                    // no block has it
        {3, 81, u"?"},
        {0, 88, u"?"},
        {0, -1, u"?"},
        {7, 69, u"Cancel"},               // out of range: English
        // Each translation lacks exactly its own messages.
        {1, 35, u"You have been disconnected from the Authentication Server. Please restart the application."},
        {1, 69, u"Annulla"},
        {2, 35, u"Vous avez \u00e9t\u00e9 d\u00e9connect\u00e9 du serveur d'authentification. Veuillez red\u00e9marrer l'application."},
        {2, 79, u"Compte"},
        {4, 35, u"You have been disconnected from the Authentication Server. Please restart the application."},
        {4, 80, u"Contrase\u00f1a"},
        {5, 71, u"Morv Zireza: Terms of Service."},
        {5, 72, u"\u540c\u610f\u3002"},
        {5, 35, u"\u60a8\u5df2\u4e0e\u9a8c\u8bc1\u670d\u52a1\u5668\u65ad\u5f00\u8fde\u63a5\u3002\u8bf7\u91cd\u65b0\u542f\u52a8\u7a0b\u5e8f\u3002"},
        {1, 70, u"Initializing"},
        {5, 30, u"RX Wendrop OK"},
    };
    EXPECT_EQ(launcherLanguage(), 0); // English until start-up says otherwise
    for (const Row& r : rows) {
        Language l(r.language);
        EXPECT_EQ(launcherLanguage(), r.language < LAUNCHER_LANGUAGE_COUNT ? r.language : 0);
        EXPECT_EQ(GetLocalizedMessage(r.n), r.text) << r.language << " " << r.n;
    }
}

TEST(LauncherMessages, RussianHasNoBlockAndReadsEnglishThroughout)
{
    for (int n = 0; n < LAUNCHER_MESSAGE_COUNT; ++n) {
        const std::u16string english = GetLocalizedMessage(n, {"a", 1u, 2.5});
        Language russian(6);
        EXPECT_EQ(GetLocalizedMessage(n, {"a", 1u, 2.5}), english) << n;
    }
}

TEST(LauncherMessages, EveryEnglishMessageIsThere)
{
    const int numbers[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 14, 15, 16, 17, 18, 19, 21, 23, 24, 25, 26,
                           27, 28, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44, 46, 47, 48, 49, 52, 53, 54,
                           56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
                           80, 82, 83, 84, 85, 86, 87};
    for (int n : numbers)
        EXPECT_NE(GetLocalizedMessage(n), u"?") << n;
    EXPECT_EQ(GetLocalizedMessage(47), u"Unable to open an Internet connection to the authentication server.\n\n"
                                       u"Do you wish to keep retrying?");
}

TEST(LauncherMessages, ArgumentsAreFormattedByKind)
{
    EXPECT_EQ(GetLocalizedMessage(8, {50u, "patch.exe", 1.5, 3.0, 0.25}),
              u"Downloaded 50% of patch.exe (1.50/3.00Mb @ 0.25Mb/s)");
    EXPECT_EQ(GetLocalizedMessage(25, {"auth.example", 3u}), u"Connecting to auth.example [attempt 3]");
    EXPECT_EQ(GetLocalizedMessage(21, {u"/opt/g\u00e4me/VY7"}), u"Unable to start /opt/g\u00e4me/VY7");
    EXPECT_EQ(GetLocalizedMessage(36, {-5}), u"Got an init error: -5");
    Language german(3);
    EXPECT_EQ(GetLocalizedMessage(25, {"h", 2u}), u"Verbindung zu h [Versuch 2]");
    // Translations take the same arguments in the same order.
    launcherSetLanguage(2);
    EXPECT_EQ(GetLocalizedMessage(8, {50u, "p.exe", 1.5, 3.0, 0.25}), u"50% de p.exe t\u00e9l\u00e9charg\u00e9s (1.50/3.00Mo @ 0.25Mo/s)");
    launcherSetLanguage(5);
    EXPECT_EQ(GetLocalizedMessage(25, {"h", 2u}), u"\u6b63\u5728\u8fde\u63a5 h [\u7b2c 2 \u6b21\u5c1d\u8bd5]");
}

TEST(LauncherMessages, FormatterReadsOnlyTheArgumentsGiven)
{
    struct Row {
        const char16_t* format;
        std::vector<LauncherArg> args;
        const char16_t* out;
    };
    const Row rows[] = {
        {u"%s|%hs|%ls", {u"w", "n", u"l"}, u"w|n|l"},
        {u"%s %hs", {"narrow", u"wide"}, u"narrow wide"}, // the argument knows its width
        {u"%d %u %d", {-1, -1, 4294967295u}, u"-1 4294967295 -1"},
        {u"%5d|%-4u|%05.1f|%x", {42, 7u, 2.25, 255}, u"   42|7   |002.2|ff"},
        {u"%.3s", {u"abcdef"}, u"abc"},
        {u"100%%", {}, u"100%"},
        {u"%s and %d", {}, u" and 0"},      // missing arguments
        {u"%d", {u"text"}, u"0"},           // wrong kind
        {u"%q %", {}, u"%q %"},             // not conversions
        {u"%9999999d", {1}, u"%9999999d"},   // a width beyond bounds ends the spec
        {u"%.9999f", {1.0}, u"%.9999f"},
        {u"%c", {65}, u"A"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(launcherFormat(r.format, r.args.data(), r.args.size()), r.out)
            << std::string(r.format, r.format + std::char_traits<char16_t>::length(r.format));
    // The result is bounded.
    const std::u16string bigText(10000, u'x');
    const LauncherArg big(bigText);
    EXPECT_EQ(launcherFormat(u"%s%s", &big, 1).size(), LAUNCHER_MESSAGE_MAX);
}

// Both launcher threads look texts up; each call's text is its own.
TEST(LauncherMessages, TwoThreadsEachGetTheirOwnText)
{
    auto run = [](int code, bool* ok) {
        const std::string digits = std::to_string(code);
        const std::u16string expected = u"Got an init error: " + std::u16string(digits.begin(), digits.end());
        for (int i = 0; i < 20000; ++i)
            if (GetLocalizedMessage(36, {code}) != expected) {
                *ok = false;
                return;
            }
    };
    bool ok1 = true, ok2 = true;
    std::thread a(run, 1111, &ok1), b(run, 2222, &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

// The build refuses message files whose translations don't carry English's placeholders.
TEST(LauncherMessages, BuildCheckRejectsTranslationsThatDontMatchEnglish)
{
    const fs::path dir = fs::temp_directory_path() / ("launcher_msgs_" + std::to_string(getpid()));
    struct Row {
        const char* german;
        bool accepted;
    };
    const Row rows[] = {
        {"25\tVerbindung zu %hs [Versuch %u]\n", true},
        {"25\tVersuch %u: Verbindung zu %hs\n", false}, // swapped
        {"25\tVerbindung zu %s [Versuch %u]\n", false}, // wide for narrow
        {"25\tVerbindung zu %hs\n", false},             // one lost
        {"8\t%u%% von %hs (%.2f/%.2fMb @ %.2fMb/s)\n", true},
        {"10\tkein Englisch\n", false},                  // English lacks it
        {"25 ohne Tabulator\n", false},
        {"25\tzweimal %hs %u\n25\tzweimal %hs %u\n", false},
    };
    for (const Row& r : rows) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "english.txt") << "8\tDownloaded %u%% of %hs (%.2f/%.2fMb @ %.2fMb/s)\n"
                                              "25\tConnecting to %hs [attempt %u]\n";
        std::ofstream(dir / "german.txt") << r.german;
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_launcher_messages.py " +
                                (dir / "out.inc").string() + " " + dir.string() + " 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()) == 0, r.accepted) << r.german;
    }
    fs::remove_all(dir);
}
