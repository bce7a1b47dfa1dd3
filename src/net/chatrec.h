#pragma once
// Records of the chat host's messages (class 205) with their wire layouts, and the time-span
// text of hold and fall reports. Each serialize(mode, a) packs (1) or unpacks (0) at
// a->bitOffset, advances it and returns it (negative once a field fails, and then the fields
// after it keep their defaults). Widths in the comments are bits on the wire, MSB first.
// Main thread only.
#include "nurl/nurl.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CHAT_TEXT_MAX = 599;

// length 10 | channel 8 | text (length bytes) | map link (tagged id) | ping s32
struct ChatSend {
    uint32_t length = 0;
    uint16_t channel = 0;
    char text[600] = {};
    NurlTaggedId link;
    int32_t ping = 0;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// length 10 | kind 6 | six radio codes 6 each | sender 64 | text (length + 1 bytes, NUL
// included) into a buffer of the receiver's with room for 600 bytes
struct ChatLine {
    uint32_t length = 0;
    uint8_t kind = 0;
    uint8_t radio[6] = {};
    uint64_t sender = 0;
    char* text = nullptr; // the receiver's buffer; refused (-22) when not set
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// slot 4 | channel 12 | name 64 | receive 1 | transmit 1
struct ChannelTune {
    uint8_t slot = 0;
    uint32_t channel = 0;
    uint64_t name = 0;
    uint8_t receive = 0;
    uint8_t transmit = 0;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// slot 7 | on 1
struct ChannelReceive {
    uint8_t slot = 0;
    uint8_t on = 0;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// value 64 | slot 8 (the slot first in memory)
struct ChannelClear {
    uint8_t slot = 0;
    uint64_t value = 0;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// a 8 | b 32 | c 64 | text (at most 800 bytes)
struct Motd {
    uint32_t a = 0;
    uint32_t b = 0;
    uint64_t c = 0;
    std::string text;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// code A s12 | code B s12 | block length 16 | kind s8 | block (six NUL-ended texts)
struct ChatEvent {
    static constexpr int BlockBytes = 602;
    int32_t codeA = -1;
    int32_t codeB = -1;
    uint16_t blockLength = 1;
    int8_t kind = 0;
    char block[BlockBytes] = {};
    const char* texts[6] = {};
    ChatEvent();
    // Joins six texts into the block (capped at 599 characters and a NUL).
    void build(const char* const six[6]);
    int32_t serialize(int mode, ACTION_OBJECT* a);

private:
    void pointTexts();
};

// The squad record inside SquadMsg, in wire order:
//   id 32 | short name 64 | first value 64 | commanding officer 64 | voting 1 | recruiting 1 |
//   created 32 | rookie days 8 | minimum missions 32 | name (40) | description (255) |
//   message of the day (400) | home page (80) | second value 64 | third value 32 |
//   night day 8 | night hour 8 | timezone s8 | language 8 | slogan (80)
// Texts: a length (8 bits up to 255, else 16) and the bytes.
struct SquadRecord {
    SquadRecord() = default;
    // A new squad: the name is cut to 40 characters.
    SquadRecord(uint32_t id, uint64_t shortName, const std::string& name);

    uint32_t id = 0;
    uint64_t shortName = 0; // PackedName
    uint64_t firstValue = 0;
    uint64_t commandingOfficer = 0; // PackedName; 0: none named
    uint64_t secondValue = 0;
    uint32_t created = 0; // seconds since 1970
    uint32_t thirdValue = 0;
    uint32_t rookieDays = 7; // 8 bits on the wire
    uint32_t minimumMissions = 5;
    uint8_t nightDay = 0;
    uint8_t nightHour = 0;
    uint8_t language = 0;
    int8_t timezone = 0; // hours from UTC
    bool voting = true;
    bool recruiting = false;
    std::string name;        // at most 40
    std::string description; // at most 255
    std::string motd;        // at most 400
    std::string homePage;    // at most 80
    std::string furtherText; // not carried in the messages
    std::string slogan;      // at most 80
    // Mode 1 packs, mode 0 unpacks at the message's bit position; the new position, or a negative
    // error with the record as it was.
    int32_t serialize(int mode, ACTION_OBJECT* a);
};
// squadPackRecord is the record's own packer.
inline int32_t squadPackRecord(SquadRecord* record, int mode, ACTION_OBJECT* a) { return record->serialize(mode, a); }

// One squad of a squad search, in wire order:
//   value 64 | value 64 | five values of 8 | name (40) | text (80) | tagged id (tag 16 [| 16 | 16])
struct SquadListEntry {
    uint64_t values[2] = {};
    uint8_t small[5] = {};
    std::string name; // at most 40
    std::string text; // at most 80
    NurlTaggedId id;
};
// Mode 1 packs, mode 0 unpacks at the message's bit position; the new position, or a negative
// error with the entry as it was.
int32_t squadPackListEntry(SquadListEntry* entry, int mode, ACTION_OBJECT* a);

// kind 8 | squad record when kind > 2 | inviter 64 | rank 8 when inviter is not 0
struct SquadMsg {
    uint8_t kind = 0;
    SquadRecord squad;
    uint64_t inviter = 0;
    uint8_t rank = 0;
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// type 8, then by type (see the table of the squad commands)
struct SquadRequest {
    uint32_t type = 0;
    uint64_t value = 0;
    std::string text;
    std::vector<uint64_t> members; // a receiver keeps at most 4
    uint32_t a = 0; // type 10: index; type 14: the 8-bit value
    uint32_t b = 0; // type 14: the 32-bit value
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// result 8 | second 8 | name 64
struct SquadReply {
    uint8_t result = 0;
    uint8_t second = 0;
    uint64_t name = 0;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

namespace Chat {
// An element of WHO_LIST (wire order in its serializer).
struct Who {
    uint64_t name = 0;
    uint8_t flagA = 0, flagB = 0, away = 0, highCommand = 0, inGame = 0, hasPlace = 0, missionLeader = 0, extra = 0;
    uint8_t rankLevel = 0, rankKey1 = 0, rankKey2 = 0;
    uint16_t unit = 0;
    NurlTaggedId place;
    uint8_t v = 0;
    uint32_t values[2] = {};
    uint32_t lastSeen = 0; // transport seconds
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};
} // namespace Chat

// name 64 | value 32
struct IGNORE_HANDLE {
    uint64_t name = 0;
    uint32_t value = 0;
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// id 64 | value 64 | five 8-bit values | text ≤40 | text ≤80 | place
struct Recruiter {
    uint64_t id = 0;
    uint64_t value = 0;
    uint8_t bytes[5] = {};
    std::string name, text;
    NurlTaggedId place;
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// name 64 | active 8 | [four bytes as one 32-bit word (first in the low byte) |
// [position flag 1 | [y s31 | x s32]]]
struct MissionMember {
    static constexpr int32_t None = 0x7FFFFFFF;
    uint64_t name = 0;
    uint8_t active = 0;
    uint8_t bytes[4] = {};
    int32_t x = None;
    int32_t y = None;
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// id 64 | owner 64 | type 8 | second 8 | x s24 | y s24 | age 16 | text (C text ≤256, 16-bit length)
struct Waypoint {
    uint64_t local = 0; // not sent
    uint64_t id = 0;
    uint64_t owner = 0;
    uint32_t type = 0;
    uint8_t second = 0;
    int32_t x = 0, y = 0;
    uint32_t created; // transport seconds
    char text[257] = {};
    uint8_t flag = 1; // not sent
    Waypoint();
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// Carries nothing beyond its envelope.
struct WaypointControlMsg {
    int32_t pack(int, ACTION_OBJECT* a) { return a->bitOffset; }
};

// kind 8 | id 64 | code 8 | text (≤1000) when the code is 0
struct EditString {
    uint8_t kind = 0;
    uint64_t id = 0;
    uint8_t code = 0;
    std::string text;
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// value 32 | a 4 | b 4 | unit 16 | c 64 | d 64 | flag 1
struct MissionInvite {
    uint32_t value = 0;
    uint8_t a = 0, b = 0;
    uint16_t unit = 0;
    uint64_t c = 0, d = 0;
    uint8_t flag = 0;
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// id 32 | value 64
struct StoDamage {
    uint32_t id = 0;
    uint64_t value = 0;
    int32_t pack(int mode, ACTION_OBJECT* a) { return serialize(mode, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// HC_COMMAND: the record's first six bytes (action LE32, country, branch) | officer present 1 |
// sponsor present 1 | country 5 | branch 3 | brigade unit 16 | officer 64 when present |
// sponsor 64 when present | target strat | origin strat
struct HCCommand {
    int32_t action = 0;
    uint8_t country = 0;
    uint8_t branch = 0;
    uint32_t brigade = 0;
    uint64_t officer = 0; // a player's handle, or the place key of a place command
    uint64_t sponsor = 0;
    NurlTaggedId target;
    NurlTaggedId origin;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// HCCommand | notice 8 | error 16 when the notice is 0 | window 16 | veto rule 8
struct HCCommandNotice {
    HCCommand command;
    uint32_t notice = 0;
    uint32_t error = 0;
    uint32_t window = 0;
    uint8_t vetoRule = 0;
    int32_t received = 0; // game clock at reception
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// row 10 | column 12 | 4 zero bits | flag 1
struct AwsRequest {
    uint16_t row = 0, column = 0;
    uint8_t flag = 0;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// row 10 | column 11 | present 1 | 16 rows: flag 1 [16 cells: 0 | 10 | 11]
struct AwsGrid {
    uint16_t row = 0, column = 0;
    uint8_t present = 0;
    uint8_t cells[16][16] = {};
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// reporter 64 | place | kind 8 | seconds 16 | five values 8 each
struct HoldFallReport {
    uint64_t reporter = 0;
    NurlTaggedId place;
    uint32_t kind = 0;
    uint16_t seconds = 0;
    uint8_t values[5] = {};
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// Short English text of a span of seconds ("moments", "1 second", "01m01", "2 days", ...), in
// one of two static buffers: valid until the next call but one.
const char* chatFormatTimeSpan(uint32_t seconds);
