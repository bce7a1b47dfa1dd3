#pragma once
// The launcher's process-wide settings and state, its command line, and the small services
// every part of it uses: the language choice, the single-instance lock, opening web pages.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Filled by the command line and start-up; read-only once the network thread runs.
struct LaunchOptions {
    std::u16string gameProgram = u"/VY7"; // appended to the install folder unchanged
    std::u16string gameParams;             // appended to the game's command line
    std::u16string productFolder = u"MorvZoduve";
    uint32_t launcherVersion = 0; // "2.1.1.9" read as a dotted quad, first number highest
};
extern LaunchOptions launchOptions;
extern const char launcherVersionText[];

// The authentication host: given on the command line ("authserver"), else built from the
// region. UTF-8, at most 255 bytes. The command line's host is also kept apart, so that a host
// built for one region is never taken for one the user gave.
extern std::string authHost;
extern std::string commandLineAuthHost;

// Start-up writes it, the network thread reads it; it only ever grows.
enum LauncherState : int {
    LAUNCHER_REGIONS = 1,
    LAUNCHER_REGION_FOLLOW_UP = 2,
    LAUNCHER_LOGIN = 3,
    LAUNCHER_LOGGED_IN = 4,
    LAUNCHER_CLOSING = 5,
};
extern std::atomic<int> launcherState;

enum : uint8_t {
    patchIdle = 1 << 0,         // no patch is being fetched, so a game may start
    maintenanceAccess = 1 << 1, // the account may choose servers closed for maintenance
};
extern std::atomic<uint8_t> launcherFlags;

// One argument of the command line, as the parser sees it: one leading '-' or '/' already
// removed. "key=value" with a key of the table (case-sensitive) sets its launch option.
class CommandLineParser {
public:
    // False for an argument without '=' or with a key not in the table.
    static bool Apply(std::string_view param);
    // Applies it; an invalid one shows the "Invalid Parameters" box and ends the process with 0.
    void ParseParam(const char* param, bool flag, bool last);
    // Every argument after the program name, each without one leading '-' or '/'.
    void ParseCommandLine(int argc, char** argv);
};

// "Italian" 1, "French" 2, "German" 3, "Spanish" 4, "Chinese" 5, "Russian" 6, else 0: the
// English name of a language, compared exactly.
int launcherLanguageFromName(std::string_view englishName);
// The user locale's language, by its English name.
int launcherUserLanguage();

// Takes the per-user lock "wendrop-single-instance" in $XDG_RUNTIME_DIR (else the user's state
// folder), held until the process ends. False when another process holds it.
bool launcherClaimSingleInstance();

// The maker's web domain with its leading '.', and the suffix of the current region's site
// (the region choice sets it; the maker's domain until then).
extern const char launcherMakerDomain[];
extern std::string currentWebSuffix;
// The base address of the current region's web site: "https://www" plus currentWebSuffix.
std::string launcherWebBase();
// Opens a web page in the user's browser: "@page" names a page of the current region's site
// (base address, '/', page); any other target must be an http or https address. Anything
// else (a file, a program, another scheme, control characters) is logged and refused. True
// when the opener started.
bool OpenInBrowser(const char* target);
