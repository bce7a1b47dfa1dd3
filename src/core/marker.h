#pragma once
// Client marker file: a one-line record in the user working folder that lives while the
// client is online, so that a run that didn't end in order is noticed at the next online
// start. Also the time-stamp texts used in file names and logs. Main thread only.
//
// File: "RIZI_<FMT_COMPACT stamp>_<process id>.bin", one line of the 14 record fields in
// table order, each followed by "|", then "EOL" and a newline; texts as they are (a "|" or
// line break inside a text is written as a space), integers in decimal.
#include <cstdint>
#include <string>

enum SqlStampFormat : int {
    FMT_LOCAL_MS = 0, // "2024-03-05 07:08:09.012 STD"
    FMT_COMPACT = 1,  // "20240305-070809012"
    FMT_LOCAL_US = 2, // "2024-03-05 07:08:09.012345 DST"
    FMT_UTC = 3,      // the FMT_LOCAL_US layout in UTC (always "STD")
};

struct ClientMarkerRecord {
    std::string tag;            // 1 "RIZI"
    std::string localTimeText;  // 2
    int64_t localTime = 0;      // 3 seconds since 1970
    std::string utcTimeText;    // 4
    int64_t utcTime = 0;        // 5 the UTC breakdown read back as local time
    uint32_t processId = 0;     // 6
    uint32_t formatA = 0;       // 7
    uint32_t formatB = 0;       // 8
    std::string playerName;     // 9
    std::string clientVersion;  // 10
    uint32_t loginMode = 0;     // 11
    uint64_t playerPacked = 0;  // 12
    std::string lastActivity;   // 13
    uint32_t loginNumber = 0;   // 14 never the one-time password
};

constexpr int MARKER_FIELD_COUNT = 14;

// The current record and this run's marker path.
extern ClientMarkerRecord appMarkerRecord;
extern std::string appMarkerPath;
// Named in the incomplete-shutdown question.
extern std::string appMarkerMakerName;

// Stamp of the current time. With FMT_UTC and updateRecord, also fills fields 2 to 5 of the
// current record (when its tag is "RIZI"). An unknown kind gives "Invalid TimeStamp Format".
std::string SQL_DateTimeStamp(int kind, bool updateRecord);
// The same for a given moment (100-ns ticks since 1970); for tests and callers with a time.
std::string SQL_DateTimeStampAt(int kind, int64_t ticks100ns);

// Creates this run's marker file from a fresh record; false when it can't be written (the
// path stays set, so the next update tries again).
bool appMarkerFileCreate();
// Rewrites the marker file from the current record: the new file is complete before it
// replaces the old one.
bool appMarkerFileUpdate();
// Deletes one marker file; false for an empty path, a missing file or an error.
bool appMarkerFileRemove(const std::string& path);
// Reads a marker file into `record` (whose tag must be "RIZI"); `line` receives the line.
bool appMarkerFileRead(ClientMarkerRecord& record, std::string& line, const std::string& path);
void appMarkerFileFormat(std::string& out);
std::string appMarkerFormatRecord(const ClientMarkerRecord& record);
void appMarkerRecordReset(ClientMarkerRecord& record);
// The one-time login value of the game-server login. It is a secret: the record keeps 0, and
// the spawn request fills field 14 from the login data instead.
void appMarkerNoteLogin(uint32_t oneTimePassword);
// True for a name of the form RIZI_<8 digits>-<9 digits>_<digits>.bin.
bool appMarkerIsMarkerName(const std::string& fileName);
