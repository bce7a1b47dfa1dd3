/*
 * Loads the .cpf files of the raw terrain folder and turns their contents into packed strat
 * records, grouped by supercell. Files are first staged into a common index; the merge functions
 * then resolve references between its entries, encode each entry by its kind's layout and store
 * it. Control points, facilities and buildings are kept sorted by position and file name, so that
 * sdmStratFind can search them by halves, while links and waypoints are simply appended. Broken
 * references are logged and counted, and the run stops after the kind in which they occur.
 */
#include "world/sdmbuild.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "world/cpfindex.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

// A map keeps its elements in place, so set pointers handed out by sdmStratSetOf survive the
// creation of further sets.
std::map<std::pair<int32_t, int32_t>, SdmStratSet> g_sets;

// Position and file name offsets of the keyed kinds (CP, facility, building).
constexpr size_t kPosAt[3] = {8, 16, 12};
// These offsets must agree with the record layouts and with the matching tables used when
// instances are expanded.
constexpr size_t kFileAt[3] = {84, 92, 87};

// Built from single bytes, so the result depends neither on the host's byte order nor on
// alignment. The unsigned casts keep the top byte's shift out of the sign bit.
int32_t le32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Orders a keyed record against (x, y, file): negative, zero or positive.
int compareKey(int kind, const std::vector<uint8_t>& r, int32_t x, int32_t y, const char* file)
{
    // Compared rather than subtracted, since a difference of two large coordinates could overflow.
    const int32_t rx = le32(&r[kPosAt[kind]]), ry = le32(&r[kPosAt[kind] + 4]);
    if (rx != x)
        return rx < x ? -1 : 1;
    if (ry != y)
        return ry < y ? -1 : 1;
    // The name is padded with zeros to the full field because memcmp looks at every byte. Names
    // longer than the field are cut the same way as on encoding, so they still match.
    char key[SDM_NAME_SIZE] = {};
    std::memcpy(key, file, strnlen(file, SDM_NAME_SIZE - 1));
    return std::memcmp(&r[kFileAt[kind]], key, SDM_NAME_SIZE);
}

std::ostream* buildLog()
{
    return sdmBuildState().log;
}

// Does nothing without a log. Flushing after each line leaves the log complete when stopRun ends
// the process.
template <class... T>
void logLine(const T&... parts)
{
    if (std::ostream* log = buildLog()) {
        ((*log) << ... << parts);
        *log << "\n";
        log->flush();
    }
}

// Called only after a whole kind has been checked, so the log lists all broken references of that
// kind, not just the first.
[[noreturn]] void stopRun()
{
    logLine(" . . . Errors Encountered  ==  Stop.");
    logLine("");
    piAbort("", 0, "As described in terrainBuildLog.txt.");
}

// An object reference's first six bytes: position in cells of 800 units and the id.
void reference(std::vector<uint32_t>& v, int32_t x, int32_t y, int32_t id)
{
    // The division truncates toward zero and the low 16 bits are kept: 2400 gives 3, -799 gives 0
    // and -801 gives 65535.
    v.push_back(uint32_t(uint16_t(x / 800)));
    v.push_back(uint32_t(uint16_t(y / 800)));
    v.push_back(uint32_t(uint16_t(id)));
}

// The encoder writes into the buffer without knowing its size, so no layout may exceed 200 bytes.
// The record is then cut to the length actually written.
std::vector<uint8_t> encode(int kind, const std::vector<uint32_t>& values, const char* name, const char* file)
{
    std::vector<uint8_t> r(200);
    r.resize(sdmEncodeStratRecord(kind, values.data(), values.size(), name, file, r.data()));
    return r;
}

// One instance passes through all merge steps. The steps after the first reset errors themselves;
// checked is reset only where a count line is due.
struct Counts {
    int checked = 0, errors = 0;
};

void countLine(Counts& c, const char* text)
{
    if (c.checked > 0) {
        logLine(text, c.checked);
        logLine("");
    }
    c.checked = 0;
}

// Gives a pointer to the mapped value, or null when the key is absent. Where the map itself holds
// pointers, the result is a pointer to a pointer and needs two dereferences.
template <class M>
auto find(const M& map, const CpfKey& key) -> decltype(&map.begin()->second)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

void mergeCPs(const CpfIndex& ix, Counts& c)
{
    for (const auto& [key, cp] : ix.cps) {
        ++c.checked;
        const int32_t* v = cp->v;
        // The values follow the order of the layout's fields. The second one marks the record's
        // kind: 1 control point, 2 facility, 3 building, 4 link, 5 waypoint.
        const std::vector<uint32_t> values = {uint32_t(v[5]), 1u, uint32_t(v[8]), uint32_t(v[10]), uint32_t(v[1]),
                                              uint32_t(v[2]), 0u, uint32_t(v[6]), uint32_t(v[7]), uint32_t(v[9])};
        // The first record with a key stays. A duplicate is only a warning for the report and does
        // not stop the run.
        if (!sdmStratInsert(*sdmStratSetOf(v[3], v[4], true), SDM_CONTROL_POINTS,
                            encode(SDM_CONTROL_POINTS, values, cp->name, cp->filename))) {
            const std::string text = "Duplicate strat chokepoint: modelName(" + std::string(cp->filename) + "). superCell("
                                     + std::to_string(v[3]) + "," + std::to_string(v[4]) + "); position("
                                     + std::to_string(v[1]) + "," + std::to_string(v[2]) + ")";
            sdmBuildState().stratWarnings << text << "\n";
            dbgPrintf("%s", text.c_str());
        }
    }
    countLine(c, " . . . strat chokepoint Checked: ");
}

void mergeFacilities(const CpfIndex& ix, Counts& c)
{
    c.errors = 0;
    for (const auto& [key, f] : ix.facilities) {
        ++c.checked;
        const int32_t* v = f->v;
        // The three values are the key of the owning control point. The lookup goes to the staged
        // index, not to the encoded sets.
        const CpfCP* const* cp = find(ix.cps, {v[6], v[7], v[8]});
        if (!cp) {
            ++c.errors;
            logLine("fatal error - CP: ", f->name, ". ", c.errors, "/", c.checked, ". facility(", v[3], ", ", v[4], ", ",
                    v[5], ") refers to non - existent CP!");
        }
        // A missing control point is replaced by zeros, so that the later values still meet their
        // fields. The run stops at the end of this step anyway.
        std::vector<uint32_t> values = {uint32_t(v[5]), 2u, uint32_t(v[11]), uint32_t(v[14])};
        if (cp)
            reference(values, (*cp)->v[1], (*cp)->v[2], (*cp)->v[5]);
        else
            reference(values, 0, 0, 0);
        // The referenced object's kind and its v[8] complete the reference; the latter is the same
        // value that the control point's own record carries third.
        values.push_back(1u);
        values.push_back(cp ? uint32_t((*cp)->v[8]) : 0u);
        for (int i : {1, 2, 12, 9, 10, 13})
            values.push_back(uint32_t(v[i]));
        if (!sdmStratInsert(*sdmStratSetOf(v[3], v[4], true), SDM_FACILITIES,
                            encode(SDM_FACILITIES, values, f->name, f->filename))) {
            char text[512];
            std::snprintf(text, sizeof text, "Duplicate strat facility:CP(%s) modelName(%s). superCell(%d,%d); position(%d,%d)",
                          cp ? (*cp)->name : "", f->filename, v[3], v[4], v[1], v[2]);
            sdmBuildState().stratWarnings << text << "\n";
            dbgPrintf("%s", text);
        }
    }
    // The count is logged before a possible stop, so it appears in a failed run too.
    countLine(c, " . . . facility CP Checked: ");
    if (c.errors > 0)
        stopRun();
}

void mergeBuildings(const CpfIndex& ix, Counts& c)
{
    c.errors = 0;
    for (const auto& [key, b] : ix.buildings) {
        ++c.checked;
        const int32_t* v = b->v;
        // Found by the facility's key. A building without one is an error, but checking goes on so
        // that the others are reported as well.
        const CpfFacility* const* f = find(ix.facilities, {v[6], v[7], v[8]});
        if (!f) {
            ++c.errors;
            logLine("fatal error - facility: ", b->name, ". ", c.errors, "/", c.checked, ". building(", v[3], ",", v[4],
                    ",", v[5], ") refers to non-existent facility!");
        }
        const std::vector<uint32_t> values = {uint32_t(v[5]), 3u, uint32_t(v[10]), uint32_t(v[13]),
                                              f ? uint32_t((*f)->v[5]) : 0u, 3u, f ? uint32_t((*f)->v[11]) : 0u,
                                              uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[11]), uint32_t(v[12])};
        if (!sdmStratInsert(*sdmStratSetOf(v[3], v[4], true), SDM_BUILDINGS,
                            encode(SDM_BUILDINGS, values, b->name, b->filename))) {
            std::ostringstream text;
            text << "Duplicate strat building: modelName(" << b->filename << "); superCell(" << v[3] << "," << v[4]
                 << "); position(" << v[1] << "," << v[2] << ")";
            sdmBuildState().stratWarnings << text.str() << "\n";
            dbgPrintf("Duplicate strat building: modelName(%s). superCell(%d,%d); position(%d,%d)", b->filename, v[3],
                      v[4], v[1], v[2]);
        }
    }
    // The checked count runs on into the links' count line.
    if (c.errors > 0)
        stopRun();
}

void mergeLinks(const CpfIndex& ix, Counts& c)
{
    c.errors = 0;
    for (const auto& [key, owned] : ix.links) {
        ++c.checked;
        const CpfLink* k = owned.record;
        const int32_t* v = k->v;
        // The facility is optional: when it is absent the link gets zeros and no error is counted,
        // unlike the depots and the first waypoint.
        const CpfFacility* const* f = find(ix.facilities, {v[21], v[22], v[23]});
        const CpfBuilding* const* start = find(ix.buildings, {v[9], v[10], v[11]});
        const CpfBuilding* const* end = find(ix.buildings, {v[18], v[19], v[20]});
        const CpfWaypoint* first = k->waypoints;
        const CpfOwned<CpfWaypoint>* firstStaged =
            first ? find(ix.waypoints, {first->v[2], first->v[3], first->v[4]}) : nullptr;
        // One link can raise several errors, so the error count may exceed the checked count.
        auto fatal = [&](const char* what, const char* tail) {
            ++c.errors;
            logLine("fatal error - ", what, ": ", k->name, ". ", c.errors, "/", c.checked, ". link(", v[0], ",", v[1],
                    ",", v[2], ") refers to non-existent ", tail, "!");
        };
        if (!start)
            fatal("start depot", "start depot");
        if (!end)
            fatal("end depot", "end depot");
        if (first && !firstStaged)
            fatal("waypoint", "waypoint");
        std::vector<uint32_t> values = {uint32_t(v[2]), 4u, 0u, uint32_t(v[26])};
        // The start depot's reference must come first, then the end depot's, each five values long
        // even when the depot is missing.
        for (const CpfBuilding* const* depot : {start, end}) {
            if (depot)
                reference(values, (*depot)->v[1], (*depot)->v[2], (*depot)->v[5]);
            else
                reference(values, 0, 0, 0);
            values.push_back(3u);
            values.push_back(depot ? uint32_t((*depot)->v[10]) : 0u);
        }
        if (f) {
            reference(values, (*f)->v[1], (*f)->v[2], (*f)->v[5]);
            values.push_back(2u);
            values.push_back(uint32_t((*f)->v[11]));
        } else {
            // Five zeros stand for the three reference values, the kind and the value after it.
            values.insert(values.end(), 5, 0u);
        }
        int32_t distance = 0;
        // The waypoints run from the end depot to the start depot. This is the first leg,
        // truncated to whole units: 300 by 400 gives 500. mergeWaypoints stores the remaining
        // legs. Without an end depot or first waypoint it stays 0.
        if (end && firstStaged) {
            const float dx = float((*end)->v[1]) - float(firstStaged->record->v[0]);
            const float dy = float((*end)->v[2]) - float(firstStaged->record->v[1]);
            distance = int32_t(std::sqrt(dx * dx + dy * dy));
        }
        values.push_back(uint32_t(distance));
        values.push_back(uint32_t(v[25]));
        // Appended in key order of the index with no duplicate check. sdmStratFind and
        // sdmStratInsert have no key offsets for this kind and must not be used on it.
        sdmStratSetOf(v[0], v[1], true)->records[SDM_LINKS].push_back(encode(SDM_LINKS, values, k->name, ""));
    }
    countLine(c, " . . . Start/End Depot, Waypoint Checked: ");
    if (c.errors > 0)
        stopRun();
}

void mergeWaypoints(const CpfIndex& ix, Counts& c)
{
    c.errors = 0;
    for (const auto& [key, owned] : ix.waypoints) {
        ++c.checked;
        const CpfWaypoint* w = owned.record;
        const int32_t* v = w->v;
        // Kind 5 says that the next object is another waypoint. The last one of a chain changes
        // this to 4, the link.
        int32_t nextX = 0, nextY = 0, nextId = 0, nextKind = 5;
        if (w->next) {
            nextX = w->next->v[0], nextY = w->next->v[1], nextId = w->next->v[4];
        } else {
            // The last waypoint refers back to its link by id, but takes its position from the
            // link's start depot, where the path ends. Both lookups must succeed or the run stops
            // after this step.
            const CpfOwned<CpfLink>* link = find(ix.links, {v[5], v[6], v[7]});
            const CpfBuilding* const* start = nullptr;
            if (!link) {
                ++c.errors;
                logLine("fatal error - link ", c.errors, "/", c.checked, ". waypoint(", v[2], ",", v[3], ",", v[4],
                        ") refers to non-existent link!");
            } else {
                const int32_t* l = link->record->v;
                start = find(ix.buildings, {l[9], l[10], l[11]});
                if (!start) {
                    ++c.errors;
                    logLine("fatal error - building ", c.errors, "/", c.checked, ". link(", l[9], ", ", l[10], ", ",
                            l[11], ") refers to inexistent building!");
                }
                nextId = l[2];
            }
            if (start)
                nextX = (*start)->v[1], nextY = (*start)->v[2];
            nextKind = 4;
        }
        // Bit 0 of v[13] decides three fields together: v[10] or 0, 1 or 0, and 2 or 1. The whole
        // of v[13] is stored later as well.
        const bool referenced = (v[13] & 1) != 0;
        std::vector<uint32_t> values = {uint32_t(v[4]),
                                        5u,
                                        uint32_t(v[11]),
                                        uint32_t(v[14]),
                                        referenced ? uint32_t(v[10]) : 0u,
                                        referenced ? 1u : 0u,
                                        0u,
                                        uint32_t(v[0]),
                                        uint32_t(v[1]),
                                        referenced ? 2u : 1u};
        reference(values, nextX, nextY, nextId);
        values.push_back(uint32_t(nextKind));
        values.push_back(0u);
        // This reference joins the position of the staged building with the id of the link, so
        // staging must have set the building pointer of each waypoint.
        reference(values, owned.building->v[1], owned.building->v[2], v[7]);
        values.push_back(4u);
        values.push_back(0u);
        // The length of the leg to the next waypoint or, for the last one, to the start depot.
        const double dx = double(nextX) - double(v[0]), dy = double(nextY) - double(v[1]);
        values.push_back(uint32_t(int32_t(std::sqrt(dx * dx + dy * dy))));
        values.push_back(uint32_t(v[13]));
        sdmStratSetOf(v[2], v[3], true)->records[SDM_WAYPOINTS].push_back(encode(SDM_WAYPOINTS, values, "", ""));
    }
    if (c.checked > 0) {
        logLine(" . . . Building, Waypoint Checked: ", c.checked);
        logLine("");
    }
    c.checked = 0;
    if (c.errors > 0)
        stopRun();
    logLine(" . . . done.");
    logLine("");
}

bool isCpf(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string suffix = name.substr(name.size() - 4);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII names.
    for (char& ch : suffix)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return suffix == ".cpf";
}

} // namespace

// Walks the kind's layout letter by letter, taking the next value for each numeric field, and
// returns the number of bytes written. out must have room for the whole layout.
size_t sdmEncodeStratRecord(int kind, const uint32_t* values, size_t count, const char* name, const char* file,
                            uint8_t* out)
{
    uint8_t* p = out;
    size_t used = 0;
    // Fields beyond the supplied values become 0.
    auto next = [&]() { return used < count ? values[used++] : 0u; };
    auto text = [&](const char* s, size_t size) {
        // Clearing first and copying at most size - 1 bytes leaves each text field zero-terminated
        // and padded, as compareKey needs. A null text gives an empty field.
        std::memset(p, 0, size);
        if (s)
            std::memcpy(p, s, strnlen(s, size - 1));
        p += size;
    };
    for (const char* c = SDM_STRAT_LAYOUTS[kind]; *c; ++c) {
        switch (*c) {
        case 'H':
        case 'M': {
            // Low byte first, with higher bits dropped: 65537 is stored as 1.
            const uint32_t v = next();
            *p++ = uint8_t(v), *p++ = uint8_t(v >> 8);
            break;
        }
        case 'B': *p++ = uint8_t(next()); break;
        case 'x': *p++ = 0; break;
        case 'I': {
            const uint32_t v = next();
            for (int i = 0; i < 4; ++i)
                *p++ = uint8_t(v >> (8 * i));
            break;
        }
        case 'N': text(name, 64); break;
        case 'K': text(file, SDM_NAME_SIZE); break;
        }
    }
    return size_t(p - out);
}

// Returns an index that is good only until the next insert or erase in that list, or -1. The list
// must be sorted by compareKey, and kind must be one of the three keyed kinds.
int sdmStratFind(const SdmStratSet& set, int kind, int32_t x, int32_t y, const char* file)
{
    const auto& v = set.records[kind];
    // The 0 is a dummy, since the comparison uses the captured key instead.
    const auto it = std::lower_bound(v.begin(), v.end(), 0, [&](const std::vector<uint8_t>& r, int) {
        return compareKey(kind, r, x, y, file) < 0;
    });
    return it != v.end() && compareKey(kind, *it, x, y, file) == 0 ? int(it - v.begin()) : -1;
}

// Takes the key out of the encoded record itself. Returns false and leaves the set unchanged when
// the key exists.
bool sdmStratInsert(SdmStratSet& set, int kind, std::vector<uint8_t> record)
{
    const size_t at = kPosAt[kind];
    char file[SDM_NAME_SIZE];
    std::memcpy(file, &record[kFileAt[kind]], SDM_NAME_SIZE);
    file[SDM_NAME_SIZE - 1] = 0;
    const int32_t x = le32(&record[at]), y = le32(&record[at + 4]);
    auto& v = set.records[kind];
    const auto it = std::lower_bound(v.begin(), v.end(), 0, [&](const std::vector<uint8_t>& r, int) {
        return compareKey(kind, r, x, y, file) < 0;
    });
    if (it != v.end() && compareKey(kind, *it, x, y, file) == 0)
        return false;
    // The lower bound is the one position that keeps the list sorted for later searches.
    v.insert(it, std::move(record));
    return true;
}

// With create set, an absent set is added empty and the result is never null; otherwise null means
// that the supercell has none.
SdmStratSet* sdmStratSetOf(int32_t x, int32_t y, bool create)
{
    const auto key = std::make_pair(x, y);
    if (create)
        return &g_sets[key];
    const auto it = g_sets.find(key);
    return it == g_sets.end() ? nullptr : &it->second;
}

// Invalidates the set pointers held by tiles and the record pointers held by placements, so none
// of them may be used afterwards.
void sdmFreeStratData()
{
    g_sets.clear();
}

void sdmMergeStratData()
{
    logLine("");
    logLine("");
    logLine("Merging Strat Data . . .");
    const CpfIndex& ix = cpfIndex();
    Counts c;
    // References are resolved through the index, so they don't depend on this order, but links
    // must directly follow buildings because their count line includes both.
    mergeCPs(ix, c);
    mergeFacilities(ix, c);
    mergeBuildings(ix, c);
    mergeLinks(ix, c);
    mergeWaypoints(ix, c);
}

void sdmLoadStratData()
{
    const std::string folder = sdmBuildState().workingFolder + "/rawTerrain/";
    logLine("");
    logLine("");
    logLine("Loading Strat Data . . .");
    logLine("searchPattern              : ", folder, "*.cpf");
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code overloads don't throw. A folder that can't be opened yields no names, and the
    // function returns without merging.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && isCpf(it->path().filename().string()))
            names.push_back(it->path().filename().string());
    if (names.empty())
        return;
    // Sorted, so that which of two equal keys wins is the same on every file system.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + name;
        // An unreadable file is logged and the remaining files are still staged.
        if (!cpfStageFile(path.c_str()))
            logLine(" . . . Error Reading: ", path);
    }
    logLine(" . . . Loaded Strat Data Files: ", names.size());
    logLine(" . . . done.");
    // The merge copies what it needs into the records, so staging can be cleared after it but not
    // before.
    sdmMergeStratData();
    cpfClearStaging();
}
