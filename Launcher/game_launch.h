#pragma once
// Game launch: which game clients are installed, the exchange that asks the server to play
// (join, AppVerify, launch request, AppLaunch) and starting the chosen client.
#include "nurl/auth_local.h"
#include "nurl/nurl_callback.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One installable game client. Folders are UTF-8 paths.
struct ClientVariant {
    std::string folderName;
    std::string foundFolder;     // the install folder when the launcher runs from here and the program is there
    std::string alternateFolder; // the other variant's folder under Program Files, when found
    std::string alternateVersion;
    bool found = false;
    bool inTree = false; // the current directory is the install folder, so the alternate was looked for
    std::string label;
    int32_t arenaId = 0;
    std::string description;
    std::string version;
};
enum ClientVariantIndex { VariantCampaign = 0, VariantPublicBeta = 1, VariantOther = 2 };
extern ClientVariant clientVariants[3];
extern bool alternateFound;
// Set by the server selection; read by the launch. Written before Play raises the pending
// request (under its lock), read after the network thread took it.
extern std::atomic<int32_t> chosenArenaId;
extern std::string chosenServerName;

// The last AppLaunch message (its arena is never sent: always 0).
extern AuthLaunch appLaunch;

// "Program Files": $VY7_PROGRAM_FILES, else "/opt".
std::string ProgramFilesFolder();

// Forgets the client variants found before and looks for the installed ones.
void DetectClientVariants();
// The arena join request's and the launch request's send codecs.
int PackArenaJoinRequest(ACTION_OBJECT* a);
int PackLaunchRequest(ACTION_OBJECT* a);
// Receivers of the server's AppVerify (203) and AppLaunch (205).
int OnAppVerify(ACTION_OBJECT* a);
int OnLaunchReply(ACTION_OBJECT* a);
// Sent by the network thread when Play raised the pending request in state 4.
void SendArenaJoinRequest();
// The launch request with AppVerify's values 1, 2 and 4; true when sent.
bool SendLaunchRequest(int32_t value1, int32_t value2, int32_t value4);
// The client version number of a version text: "localhost" 0x7F000001, a dotted quad its four
// bytes (first number highest), anything else 0.
uint32_t ClientVersionNumber(const std::string& text);
// The launch template with the AppLaunch record's values: at most 499 characters.
std::string ExpandLaunchTemplate(const std::string& templ, const AuthLaunch& launch);
extern const char launchTemplate[];
// Splits a parameter text into arguments as Windows programs' start-up code does.
std::vector<std::string> SplitWindowsCommandLine(const std::string& text);
// Starts `file` with the parameters split into its arguments, in `folder` (made the current
// directory); no shell. True when started; else message 21.
bool RunProgram(const std::string& file, const std::string& params, const std::string& folder);
// The same for the very file open at `fd` (the one that was checked): fexecve, no path.
bool RunProgramFile(int fd, const std::string& file, const std::string& params, const std::string& folder);
