/*
 * Turns a command line into values of global variables through a table that binds a switch name to
 * its target, kind and buffer size. cmdParseText first fills in the folder defaults, then skips
 * the program name, splits the rest at white space and walks the tokens; applySwitch converts a
 * value and stores it. A variable whose switch is absent keeps what it held, so a second parse
 * puts the switches' values back over anything set in between.
 */
#include "core/cmd.h"
#include "core/str.h"

#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "nurl/dms.h"
#include "platform/plat_process.h"
#include "platform/plat_utf.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Static storage starts these at 0 or as empty text, which is what a switch that was never given
// reads as.
int cmdWidth, cmdHeight, cmdBpp, cmdAlpha;
int cmdHdw, cmdStencil, cmdFullscreen, cmdWindow, cmdStaccato;
char cmdTicket[260];
char cmdBypass[64];
char cmdServerIp[64];
char cmdServerPort[64];
char cmdServerOtp[64];
char cmdApid[64];
int cmdSteamLogin, cmdSettings, cmdLog, cmdSide, cmdData;
int cmdNoWor, cmdNoInf, cmdNoIvc, cmdBuild;
int cmdLogComm, cmdLogFps, cmdLogWeap;
char cmdScreen[64];
int cmdConsole, cmdRagdolls, cmdOne, cmdBuildSdm, cmdTestRaw, cmdFixMoveFac, cmdFixRemove;
int cmdTestDtlx, cmdBuildTerrain, cmdAltFont;
char cmdAuthServer[128];
char cmdAuthServerPort[64];
char cmdAuthRelayUrl[128];
char cmdArena[8];
char cmdClientV[32];
char16_t cmdDataDir[261];

// Takes the size with sizeof, so buf must be a real array; a pointer would give the pointer's size
// as the limit.
#define CMD_T(name, buf) {name, CMD_TEXT, buf, sizeof(buf), 0}
const CmdSwitch cmdSwitchTable[] = {
    {"width", CMD_INT, &cmdWidth, 0, 0},
    {"height", CMD_INT, &cmdHeight, 0, 0},
    {"bpp", CMD_INT, &cmdBpp, 0, 0},
    {"alpha", CMD_INT, &cmdAlpha, 0, 0},
    {"hdw", CMD_BOOL, &cmdHdw, 0, 0},
    {"stencil", CMD_BOOL, &cmdStencil, 0, 0},
    {"fullscreen", CMD_BOOL, &cmdFullscreen, 0, 0},
    {"window", CMD_BOOL, &cmdWindow, 0, 0},
    {"staccato", CMD_BOOL, &cmdStaccato, 0, 0},
    {"ticket", CMD_TEXT, cmdTicket, sizeof cmdTicket, CMD_KEEP_CASE},
    CMD_T("bypass", cmdBypass),
    CMD_T("serverip", cmdServerIp),
    CMD_T("serverport", cmdServerPort),
    CMD_T("serverotp", cmdServerOtp),
    CMD_T("apid", cmdApid),
    {"steamlogin", CMD_FLAG, &cmdSteamLogin, 0, 0},
    {"settings", CMD_FLAG, &cmdSettings, 0, 0},
    {"log", CMD_BOOL, &cmdLog, 0, 0},
    {"side", CMD_INT, &cmdSide, 0, 0},
    {"data", CMD_BOOL, &cmdData, 0, 0},
    {"nowor", CMD_FLAG, &cmdNoWor, 0, 0},
    {"noinf", CMD_FLAG, &cmdNoInf, 0, 0},
    {"noivc", CMD_FLAG, &cmdNoIvc, 0, 0},
    {"build", CMD_FLAG, &cmdBuild, 0, 0},
    {"logcomm", CMD_FLAG, &cmdLogComm, 0, 0},
    {"logfps", CMD_FLAG, &cmdLogFps, 0, 0},
    {"logweap", CMD_FLAG, &cmdLogWeap, 0, 0},
    CMD_T("screen", cmdScreen),
    {"console", CMD_FLAG, &cmdConsole, 0, 0},
    {"ragdolls", CMD_BOOL, &cmdRagdolls, 0, 0},
    {"one", CMD_BOOL, &cmdOne, 0, 0},
    {"buildsdm", CMD_FLAG, &cmdBuildSdm, 0, 0},
    {"testraw", CMD_FLAG, &cmdTestRaw, 0, 0},
    {"fixmovefac", CMD_FLAG, &cmdFixMoveFac, 0, 0},
    {"fixremove", CMD_FLAG, &cmdFixRemove, 0, 0},
    {"testdtlx", CMD_FLAG, &cmdTestDtlx, 0, 0},
    {"buildterrain", CMD_FLAG, &cmdBuildTerrain, 0, 0},
    {"altfont", CMD_FLAG, &cmdAltFont, 0, 0},
    CMD_T("authserver", cmdAuthServer),
    CMD_T("authserverport", cmdAuthServerPort),
    CMD_T("authrelayurl", cmdAuthRelayUrl),
    CMD_T("arena", cmdArena),
    CMD_T("clientv", cmdClientV),
    {"datadir", CMD_WIDE, cmdDataDir, sizeof cmdDataDir / sizeof cmdDataDir[0], CMD_KEEP_CASE},
    {nullptr, 0, nullptr, 0, 0},
};
#undef CMD_T

namespace {
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The program name ends at its closing quote or the first space; null when nothing follows.
const char* skipProgramName(const char* p)
{
    if (*p == '"') {
        // A run of quotes counts as one, at the start and at the end of the name. An unclosed
        // quote leaves no switches to parse.
        while (*p == '"')
            ++p;
        p = strchr(p, '"');
        if (!p)
            return nullptr;
        while (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ')
            ++p;
    }
    while (*p == ' ')
        ++p;
    return *p ? p : nullptr;
}

// Quotes have no meaning here: a quoted value with a space in it becomes two tokens.
std::vector<std::string> splitTokens(const char* p)
{
    std::vector<std::string> out;
    while (*p) {
        while (*p && isWhite(*p))
            ++p;
        const char* start = p;
        while (*p && !isWhite(*p))
            ++p;
        if (p > start)
            out.emplace_back(start, p);
    }
    return out;
}

const CmdSwitch* findSwitch(const std::string& name)
{
    for (const CmdSwitch* s = cmdSwitchTable; s->name; ++s)
        if (name == s->name)
            return s;
    return nullptr;
}

bool validPort(const std::string& v)
{
    // At most five characters keeps strtol far from overflow. "70000" gets past this test and the
    // digit test, and fails on the range; "00080" is accepted as 80.
    if (v.empty() || v.size() > 5)
        return false;
    for (char c : v)
        if (c < '0' || c > '9')
            return false;
    long n = strtol(v.c_str(), nullptr, 10);
    return n >= 1 && n <= 65535;
}

// A refused value leaves the target as it was. When the command line ends right after the switch,
// value is empty: a number becomes 0, a text is cleared, and a boolean is logged as invalid and
// kept.
void applySwitch(const CmdSwitch& s, const std::string& token, const std::string& value)
{
    switch (s.kind) {
    case CMD_FLAG:
        *static_cast<int*>(s.target) = 1;
        break;
    case CMD_BOOL:
        if (value == "0" || value == "false")
            *static_cast<int*>(s.target) = 0;
        else if (value == "1" || value == "true")
            *static_cast<int*>(s.target) = 1;
        else
            dbgPrintf("Invalid boolean switch '%s', '%s'", token.c_str(), value.c_str());
        break;
    // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives 10.
    // Text that doesn't start with a number gives 0.
    case CMD_INT:
        *static_cast<int*>(s.target) = int(strtol(value.c_str(), nullptr, 0));
        break;
    case CMD_FLOAT:
        *static_cast<float*>(s.target) = strtof(value.c_str(), nullptr);
        break;
    case CMD_DOUBLE:
        *static_cast<double*>(s.target) = strtod(value.c_str(), nullptr);
        break;
    case CMD_TEXT:
        // maximum counts the terminator, so a size equal to it is already too long: the 8 bytes of
        // cmdArena take 7 characters. The copy below relies on this, as it writes size() + 1
        // bytes.
        if (value.size() >= s.maximum) {
            dbgPrintf("Command line switch '%s' refused: value longer than %u characters", token.c_str(),
                      unsigned(s.maximum - 1));
            break;
        }
        // The switch is recognised by its target's address, so the port rule covers cmdServerPort
        // and not cmdAuthServerPort.
        if (s.target == cmdServerPort && !validPort(value)) {
            dbgPrintf("Command line switch '%s' refused: '%s' is not a port from 1 to 65535", token.c_str(),
                      value.c_str());
            break;
        }
        memcpy(s.target, value.c_str(), value.size() + 1);
        break;
    case CMD_WIDE: {
        std::u16string wide;
        if (!platUtf8ToUtf16(value, wide)) {
            dbgPrintf("Command line switch '%s' refused: value is not UTF-8", token.c_str());
            break;
        }
        // The length is compared after conversion, in UTF-16 units, because that is what
        // cmdDataDir holds: 260 units and a terminator. A character outside the basic plane uses
        // two of them.
        if (wide.size() >= s.maximum) {
            dbgPrintf("Command line switch '%s' refused: value longer than %u characters", token.c_str(),
                      unsigned(s.maximum - 1));
            break;
        }
        memcpy(s.target, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        break;
    }
    default:
        break;
    }
}

// Runs before the tokens are read, so cmdDataDir and cmdData hold here what an earlier parse or
// other code left in them. A "data" switch on this command line therefore counts only from the
// next call on. A folder that is already set is not replaced.
void applyFolderDefaults()
{
    if (!cmdDataDir[0]) {
        std::u16string wide;
        if (platUtf8ToUtf16(appDataDir, wide) && wide.size() < sizeof cmdDataDir / sizeof cmdDataDir[0])
            memcpy(cmdDataDir, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    }
    if (fsGetLooseDataDir().empty() && cmdData == 1) {
        std::u16string dir(cmdDataDir);
        // Drops a single trailing separator, from a copy; cmdDataDir keeps its own.
        if (!dir.empty() && (dir.back() == u'\\' || dir.back() == u'/'))
            dir.pop_back();
        std::string narrow;
        if (platUtf16ToUtf8(dir, narrow))
            fsSetLooseDataDir(narrow);
    }
}
} // namespace

int cmdParseText(const char* commandLine)
{
    applyFolderDefaults();
    const char* rest = commandLine ? skipProgramName(commandLine) : nullptr;
    if (!rest)
        return 1;
    std::vector<std::string> tokens = splitTokens(rest);
    for (size_t i = 0; i < tokens.size();) {
        std::string token = strTrimCopy(strToLower(tokens[i]));
        // The next token is taken as the value whatever it looks like, so "-side -1" stores -1 and
        // isn't read as two switches.
        std::string raw = i + 1 < tokens.size() ? strTrimCopy(tokens[i + 1]) : std::string();
        if (token.empty() || token[0] != '-')
            break;
        // Looks at the switch token alone; a value may hold "=".
        if (token.find('=') != std::string::npos)
            dmsFatal("cmd", 0, 0, "=", "Invalid argument.");
        const CmdSwitch* s = findSwitch(token.substr(1));
        if (!s) {
            dbgPrintf("Unknown Command Line switch:\n '%s', '%s'\n", token.c_str(), strToLower(raw).c_str());
            // An unknown switch is assumed to have a value, so the token after it is skipped too.
            i += 2;
            continue;
        }
        applySwitch(*s, token, (s->flags & CMD_KEEP_CASE) ? raw : strToLower(raw));
        // Must agree with applySwitch, where CMD_FLAG is the one kind that ignores the value. In
        // "-console -width 800" the step of 1 makes "-width" the next switch instead of swallowing
        // it.
        i += s->kind == CMD_FLAG ? 1 : 2;
    }
    return 1;
}

int cmdParseCommandLine() { return cmdParseText(platGetCommandLine()); }
