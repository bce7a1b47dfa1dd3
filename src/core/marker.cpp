/*
 * Keeps a record describing this client process and mirrors it as one line in a file named after
 * the creation time and process id. appMarkerFileCreate fills the shared appMarkerRecord and sets
 * appMarkerPath; appMarkerFileUpdate then rewrites that file from whatever the record holds, so
 * creation has to come first. The line consists of fields separated by bars and closed by EOL, and
 * appMarkerFileRead turns it back into a record. The time formatter supplies both the file name
 * and the record's time fields.
 */
#include "core/marker.h"

#include "core/appdirs.h"
#include "core/pref.h"
#include "nurl/dms.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// The tag is needed from the start: SQL_DateTimeStamp refuses to update a record without it.
ClientMarkerRecord appMarkerRecord = [] {
    ClientMarkerRecord r;
    r.tag = "RIZI";
    return r;
}();
std::string appMarkerPath;
std::string appMarkerMakerName = "TVK";

namespace {
constexpr size_t kMaxLine = 1023;
const char kTag[] = "RIZI";

void logMarker(const char* text) { dmsLog("", 0, DMS_DEBUG, "%s", text); }

// Writes the line to a temporary file beside the target and renames it over the target, so
// the target is always either the old record or the new one.
bool writeMarker(const std::string& path, const std::string& line)
{
    std::string temp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, since Windows does not normally
        // rename a file that is still open.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << line << '\n';
        // Flushing here brings out a write error, such as a full disk, while the old record is
        // still in place.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
        fs::remove(temp, ec);
    return !ec;
}

// A bar would split the field and a line break would end the record, so "a|b" is written as "a b".
std::string fieldText(const std::string& text)
{
    std::string t = text;
    std::replace_if(t.begin(), t.end(), [](char c) { return c == '|' || c == '\n' || c == '\r'; }, ' ');
    return t;
}

// The whole text must be the number: "", " 12", "12x" and values too large for T all fail.
template <typename T>
bool parseNumber(const std::string& text, T& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Ticks are 100 ns units counted from the Unix epoch. utcOut is filled only for FMT_UTC, and a
// failed local conversion gives an empty string.
std::string stampAt(int kind, int64_t ticks, struct tm* utcOut)
{
    int64_t seconds = ticks / 10000000;
    int64_t frac = ticks % 10000000;
    // Division truncates toward zero, so times before the epoch need a borrow: -1 tick becomes
    // second -1 with a fraction of 9999999.
    if (frac < 0) {
        frac += 10000000;
        --seconds;
    }
    struct tm t {};
    if (kind == FMT_UTC) {
        time_t s = time_t(seconds);
        if (const struct tm* g = gmtime(&s))
            t = *g;
        t.tm_isdst = 0;
        if (utcOut)
            *utcOut = t;
    } else if (!platLocalTime(seconds, &t)) {
        return std::string();
    }
    const char* zone = t.tm_isdst > 0 ? "DST" : "STD";
    char buf[256];
    // A fraction of 1234567 prints as 123 in the millisecond formats and as 123456 in the
    // microsecond ones.
    switch (kind) {
    case FMT_LOCAL_MS:
        snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d %s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                 t.tm_hour, t.tm_min, t.tm_sec, int(frac / 10000), zone);
        break;
    case FMT_COMPACT:
        // Gives text such as 20240305-140709042. appMarkerIsMarkerName checks for this shape of 8
        // digits, a dash and 9 digits, so the two must change together.
        snprintf(buf, sizeof buf, "%.4d%.2d%.2d-%.2d%.2d%.2d%.3d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                 t.tm_min, t.tm_sec, int(frac / 10000));
        break;
    default:
        snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.6d %s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                 t.tm_hour, t.tm_min, t.tm_sec, int(frac / 10), zone);
        break;
    }
    return buf;
}
} // namespace

std::string SQL_DateTimeStampAt(int kind, int64_t ticks)
{
    if (kind < FMT_LOCAL_MS || kind > FMT_UTC) {
        dmsLog("", 0, DMS_WARNING, "SQL_DateTimeStamp: Invalid TimeStamp Format.");
        return "Invalid TimeStamp Format";
    }
    return stampAt(kind, ticks, nullptr);
}

// One clock reading feeds the returned text and the record's time fields, so they describe the
// same moment. The record is touched only for FMT_UTC with updateRecord set; if its tag is wrong,
// the text is still returned.
std::string SQL_DateTimeStamp(int kind, bool updateRecord)
{
    int64_t ticks = platWallClock100ns();
    if (kind != FMT_UTC || !updateRecord)
        return SQL_DateTimeStampAt(kind, ticks);
    struct tm utc {};
    std::string text = stampAt(FMT_UTC, ticks, &utc);
    if (appMarkerRecord.tag != kTag) {
        dmsLog("", 0, DMS_WARNING, "SQL_DateTimeStamp::FMT_UTC - Update ALL: Failed.");
        return text;
    }
    appMarkerRecord.localTimeText = stampAt(FMT_LOCAL_US, ticks, nullptr);
    appMarkerRecord.localTime = ticks / 10000000;
    appMarkerRecord.utcTimeText = text;
    utc.tm_isdst = -1;
    appMarkerRecord.utcTime = int64_t(mktime(&utc));
    return text;
}

// The tag is put back after clearing because SQL_DateTimeStamp and appMarkerFileRead both reject a
// record without it.
void appMarkerRecordReset(ClientMarkerRecord& record)
{
    record = ClientMarkerRecord{};
    record.tag = kTag;
}

// The order here is the file format. appMarkerFileRead picks the 14 fields by position, so a field
// added or moved here must be changed there too.
std::string appMarkerFormatRecord(const ClientMarkerRecord& r)
{
    std::string line;
    auto text = [&](const std::string& t) { line += fieldText(t) + "|"; };
    auto num = [&](auto v) { line += std::to_string(v) + "|"; };
    text(r.tag);
    text(r.localTimeText);
    num(r.localTime);
    text(r.utcTimeText);
    num(r.utcTime);
    num(r.processId);
    num(r.formatA);
    num(r.formatB);
    text(r.playerName);
    text(r.clientVersion);
    num(r.loginMode);
    num(r.playerPacked);
    text(r.lastActivity);
    num(r.loginNumber);
    // The end mark lets the reader tell a complete line from one that was cut short.
    line += "EOL";
    if (line.size() > kMaxLine)
        line.resize(kMaxLine);
    return line;
}

void appMarkerFileFormat(std::string& out) { out = appMarkerFormatRecord(appMarkerRecord); }

void appMarkerNoteLogin(uint32_t oneTimePassword)
{
    (void)oneTimePassword; // a secret: never written to disk or sent in a report
    appMarkerRecord.loginNumber = 0;
}

bool appMarkerIsMarkerName(const std::string& name)
{
    // RIZI_ + 8 digits + "-" + 9 digits + "_" + digits + ".bin"
    auto digits = [&](size_t from, size_t count) {
        if (from + count > name.size())
            return false;
        return std::all_of(name.begin() + long(from), name.begin() + long(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The shortest name has 29 characters: 24 up to and including the second underscore, one digit
    // and the 4 of ".bin".
    if (name.size() < 29 || name.compare(0, 5, "RIZI_") != 0 || !digits(5, 8) || name[13] != '-' || !digits(14, 9) ||
        name[23] != '_' || name.compare(name.size() - 4, 4, ".bin") != 0)
        return false;
    // RIZI_20240305-140709042_1234.bin has 32 characters, which leaves 4 for the process id. Ten
    // digits are enough for any 32-bit id.
    size_t pidLen = name.size() - 4 - 24;
    return pidLen >= 1 && pidLen <= 10 && digits(24, pidLen);
}

bool appMarkerFileCreate()
{
    std::string path = appUserWorkDir + "/" + kTag + "_" + SQL_DateTimeStamp(FMT_COMPACT, false) + "_" +
                       std::to_string(platProcessId()) + ".bin";
    appMarkerRecordReset(appMarkerRecord);
    // Must follow the reset, which would wipe the times, and precede lastActivity, which quotes
    // localTimeText.
    SQL_DateTimeStamp(FMT_UTC, true);
    appMarkerRecord.processId = platProcessId();
    appMarkerRecord.formatA = 1;
    appMarkerRecord.formatB = 1;
    appMarkerRecord.playerName = "Not Known";
    appMarkerRecord.clientVersion = "0.0.0.0";
    appMarkerRecord.loginMode = 0;
    appMarkerRecord.playerPacked = 0;
    appMarkerRecord.lastActivity = "LOGIN[" + appMarkerRecord.localTimeText + "]";
    appMarkerRecord.loginNumber = 0;
    // Set before the write, so after a failed creation a later appMarkerFileUpdate still tries
    // this path.
    appMarkerPath = path;
    if (!writeMarker(path, appMarkerFormatRecord(appMarkerRecord))) {
        logMarker("Client Marker File - Cannot Create.");
        return false;
    }
    return true;
}

bool appMarkerFileUpdate()
{
    // An empty path means appMarkerFileCreate has not run yet; it is tested first so that no write
    // is attempted.
    if (appMarkerPath.empty() || !writeMarker(appMarkerPath, appMarkerFormatRecord(appMarkerRecord))) {
        logMarker("Client Marker File - Unable to Update.");
        return false;
    }
    return true;
}

bool appMarkerFileRemove(const std::string& path)
{
    if (path.empty()) {
        logMarker("Client Marker File - Invalid Target file.");
        return false;
    }
    std::error_code ec;
    // A missing file is not an error to fs::remove: it returns false with ec clear, so that case
    // is tested separately below.
    bool removed = fs::remove(path, ec);
    if (ec) {
        dmsLog("", 0, DMS_DEBUG, "ClientMarkerFile - filesystem error: %s", ec.message().c_str());
        return false;
    }
    if (!removed) {
        logMarker("Client Marker File - Not Found.");
        return false;
    }
    return true;
}

// The caller's record must already carry the tag. It is replaced only when every field parses; a
// bad number resets it, and the other failures leave it alone. Once the file opens, line receives
// the text even if parsing then fails.
bool appMarkerFileRead(ClientMarkerRecord& record, std::string& line, const std::string& path)
{
    if (record.tag != kTag) {
        logMarker("Client Marker File - Invalid Read_RIZI.");
        return false;
    }
    if (path.empty()) {
        logMarker("Client Marker File - Invalid Target file.");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logMarker("Client Marker File - Cannot Open the file for Reading.");
        return false;
    }
    // Our lines are at most 1023 bytes; anything much longer is not a marker line.
    char buf[4096];
    in.read(buf, sizeof buf);
    std::string data(buf, size_t(in.gcount()));
    size_t newline = data.find('\n');
    // A full buffer without a line break means the line goes on past 4096 bytes. A shorter file
    // that lacks the final line break is still accepted.
    bool tooLong = newline == std::string::npos && data.size() == sizeof buf;
    line = data.substr(0, newline);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty()) {
        logMarker("Client Marker File - Invalid file content.");
        return false;
    }
    std::vector<std::string> fields;
    bool ended = false;
    // Using <= lets a trailing bar yield a last empty field: "a|" splits into "a" and "".
    for (size_t start = 0; start <= line.size();) {
        size_t bar = line.find('|', start);
        std::string field = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (field == "EOL") {
            ended = true;
            break;
        }
        fields.push_back(field);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    if (tooLong || !ended || fields.size() != MARKER_FIELD_COUNT) {
        logMarker("Client Marker File - the contents of the file Cannot be Read.");
        return false;
    }
    ClientMarkerRecord r;
    appMarkerRecordReset(r);
    r.tag = fields[0];
    r.localTimeText = fields[1];
    r.utcTimeText = fields[3];
    r.playerName = fields[8];
    r.clientVersion = fields[9];
    r.lastActivity = fields[12];
    // Field numbers count from 1 for the log message, so field 3 is fields[2]. All the numbers are
    // parsed up front, and the loop below reports the first that failed.
    struct Num {
        int field;
        bool ok;
    } nums[] = {
        {3, parseNumber(fields[2], r.localTime)},   {5, parseNumber(fields[4], r.utcTime)},
        {6, parseNumber(fields[5], r.processId)},   {7, parseNumber(fields[6], r.formatA)},
        {8, parseNumber(fields[7], r.formatB)},     {11, parseNumber(fields[10], r.loginMode)},
        {12, parseNumber(fields[11], r.playerPacked)}, {14, parseNumber(fields[13], r.loginNumber)},
    };
    for (const Num& n : nums) {
        if (!n.ok) {
            std::string why = "field " + std::to_string(n.field) + " is not a number: " + fields[size_t(n.field - 1)];
            dmsLog("", 0, DMS_DEBUG, "Client Marker File - Cannot be Read: '%s'", why.c_str());
            appMarkerRecordReset(record);
            return false;
        }
    }
    record = r;
    return true;
}
