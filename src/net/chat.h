#pragma once
// The chat host's traffic (message class 205): the senders, the receivers the installer
// registers, the map link, the player flag word, the host's chat command list and the mission
// status record. Every send goes on the connection index given (the chat host's, from
// clientChatConnection); a negative index is refused by the transport. Main thread only.
#include "net/chatrec.h"
#include "net/strat.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Chat {
struct MissionStatus;
}

// The 88 raw bytes of CLIENT_GCI_MESSAGE, read by the chat code.
struct CaptureNotice {
    static constexpr int Bytes = 88;
    uint8_t bytes[Bytes];
};

// The ignore list as the client keeps it: (value, name text), ordered by value, then bytewise
// by text; equal pairs once.
struct IgnoreSet {
    std::set<std::pair<uint32_t, std::string>> entries;
};

// One 13-byte record of BRIGADE_CONTROL_LIST, little-endian: unit id 16 | officer name 64 |
// value 16 | byte 8 (the same bytes read as a 64-bit key, a 32-bit and an 8-bit value).
struct UnitOfficer {
    static constexpr int Bytes = 13;
    uint16_t unit = 0;
    uint64_t officer = 0;
    uint16_t value = 0;
    uint8_t last = 0;
    static UnitOfficer fromBytes(const uint8_t* p);
};

// Lobby notices of the map host that reach the command events.
struct HCUnitLocation {
    uint32_t unitId = 0;
    FULL_OBJ_ID location{};
};
struct HCUnitCountryChange {
    uint32_t unitId = 0;
    uint32_t country = 0;     // the new country
    uint32_t replacement = 0; // the replacement unit id
    uint32_t kind = 0;        // 0: no new persona; 1 to 4: which of country, side, branch changed
};

// --- senders: nurlSend's result (bits sent, or negative) ---------------------------------
// The text is cut to 599 bytes; the record carries the map link and the last ping.
int chatSendMessage(int t, int channel, const char* text);
// Receive and transmit on, no name; posts the tuning tutorial event first.
int chatTuneChannel(int t, int slot, int channel);
// Channel 7 to the named player.
int chatTunePrivate(int t, int slot, uint64_t name);
int chatSetChannelReceive(int t, int slot, bool on);
int chatRequestMotd(int t, uint32_t value);
int chatRequestRecruiters(int t, uint32_t value);
int chatSendPlayerFlags(int t, uint32_t flags);
// BRIGADE_CONTROL (205/242) with a command record.
int chatSendCommand(int t, HCCommand* command);
// True when the send did not fail.
bool chatSendJoin(uint64_t name, int t);
bool chatSendAwsRequest(AwsRequest* request, int t);
// -22 for a negative index; otherwise fills type, value and text into record and sends it.
int squadSendRequest(SquadRequest* record, int t, uint32_t type, uint64_t value, const char* text);
// WAYPOINT with key 1, value 0, action 1 around the waypoint; WAYPOINT_CTRL with key id,
// value 3, action 0.
int chatSendWaypoint(int t, const Waypoint& waypoint);
int chatSendWaypointControl(int t, uint64_t id);

// CLIENT_OPTIONS (224): the preferences' option pairs as their payload bytes.
int chatSendClientOptions(int t, std::vector<uint8_t>* payload);
// The report counter of waypoints without an id: 1 to 1000, then 1 again.
uint64_t chatNextReportId();
void chatResetReportCounter();

// Reads a WHO_LIST payload from bit offset: the list's key and its records; the new offset,
// or -22 (list emptied) when the payload ends inside it.
int32_t chatReadWhoArray(const uint8_t* payload, int32_t size, int32_t offset, uint64_t* key,
                         std::vector<Chat::Who>* out);

// --- process-wide state -------------------------------------------------------------------
// Packed strat id (x bits 0-15, y 16-31, id 32-47; 0 none) that every chat line carries.
void chatSetMapLink(uint64_t link);
uint64_t chatGetMapLink();
// The player flag word (bit 0: away).
uint32_t chatGetPlayerFlags();
void chatAddPlayerFlags(uint32_t flags);
void chatClearPlayerFlags(uint32_t flags);
// The away bit from the interface's input step: set after five minutes without input, cleared
// by the next input (an away set on request also lasts until then); each change goes to the chat
// host on the connection. Nothing without a connection (negative).
void chatTrackAway(int connection, uint32_t idleMs, bool input);
// Round-trip time to the game host in ms, as the status line shows it.
void chatSetPing(int32_t ms);

struct ChatHostCommand {
    uint8_t value = 0;
    std::string name;
    uint16_t a = 0, b = 0;
};
const std::vector<ChatHostCommand>& chatHostCommands();
// Longest host command name kept; longer names are cut.
constexpr size_t CHAT_HOST_COMMAND_MAX = 63;
// Parses a CMD_LIST payload: LE count 16, then per entry value 8 | NUL-ended name | LE 16 | LE 16.
// False (out untouched) when the payload ends inside the list.
bool chatParseHostCommands(const uint8_t* payload, int32_t size, std::vector<ChatHostCommand>* out);
// The mission status record, or null before the first OMG.
const Chat::MissionStatus* chatMissionStatus();

// EDIT_STRING (229) and SQUAD (227): the record as an object (type 1) on connection t.
int chatSendEditString(int t, const EditString& record);
int chatSendSquadMessage(int t, const SquadMsg& message);
// Registers class 205 (the installer).
int clientInstallChatCallbacks();
// The last round trip set (the HUD's game information panel shows it).
int32_t chatGetPing();
