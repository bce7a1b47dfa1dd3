#pragma once
// Command-line switches, parsed twice around the preferences so that switches win.
//
// A switch is a dash and a name, followed by its value except for flags. A token without a
// leading dash ends the parse; a switch token holding "=" is fatal ("Invalid argument.").
// Names are lower-cased; values too, except file paths ("ticket", "datadir"), which keep
// their case. A value longer than its buffer, or a "serverport" outside 1..65535, is refused
// with a log line and leaves its variable unchanged. Main thread only.
#include <cstdint>

// Parses the process command line into the bound variables. Returns 1.
int cmdParseCommandLine();
// The same on a given command line (program name first). Returns 1.
int cmdParseText(const char* commandLine);

enum CmdKind : int32_t {
    CMD_FLAG = 0,
    CMD_BOOL = 1,
    CMD_INT = 2,
    CMD_FLOAT = 3,
    CMD_DOUBLE = 4,
    CMD_TEXT = 5,
    CMD_WIDE = 6,
};

struct CmdSwitch {
    const char* name; // without the dash, lower case; null ends the table
    int32_t kind;
    void* target;
    uint64_t maximum; // buffer size of kinds 5 (bytes) and 6 (characters), terminator included
    uint32_t flags;   // CMD_KEEP_CASE
};
enum : uint32_t { CMD_KEEP_CASE = 1 };

// The 44 switches in table order, ended by an entry without a name.
extern const CmdSwitch cmdSwitchTable[];

// Bound variables. Display, session and interface modules read them.
extern int cmdWidth, cmdHeight, cmdBpp, cmdAlpha;
extern int cmdHdw, cmdStencil, cmdFullscreen, cmdWindow, cmdStaccato;
extern char cmdTicket[260];
extern char cmdBypass[64];
extern char cmdServerIp[64];
extern char cmdServerPort[64];
extern char cmdServerOtp[64];
extern char cmdApid[64];
extern int cmdSteamLogin, cmdSettings, cmdLog, cmdSide, cmdData;
extern int cmdNoWor, cmdNoInf, cmdNoIvc, cmdBuild;
extern int cmdLogComm, cmdLogFps, cmdLogWeap;
extern char cmdScreen[64]; // the display device; before the preference "app.video"
extern int cmdConsole, cmdRagdolls, cmdOne, cmdBuildSdm, cmdTestRaw, cmdFixMoveFac, cmdFixRemove;
extern int cmdTestDtlx, cmdBuildTerrain, cmdAltFont;
extern char cmdAuthServer[128];
extern char cmdAuthServerPort[64];
extern char cmdAuthRelayUrl[128];
extern char cmdArena[8];
extern char cmdClientV[32];
extern char16_t cmdDataDir[261]; // loose data files; defaults to the data folder
