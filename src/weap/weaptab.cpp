// Weapon and spawn tables: countries, classes, the entries of every country and branch, and the
// spawn lists, read from sectioned table files.
#include "core/dbg.h"
#include "script/sect.h"
#include "weap/weap.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace {

// The index is the branch number stored in wCategory and used to build file names, so the order
// must not change. 0 stands for no branch.
constexpr const char* kBranchPrefix[6] = {"", "AC_", "GV_", "SV_", "IN_", "MN_"};
// Indexed by prefix, not by country row: DE_ is 3 here, while row 3 below is MORV_FRANCE. The
// country table joins the two through prefixIndex.
constexpr const char* kCountryPrefix[8] = {"ND_", "UK_", "US_", "DE_", "FR_", "IT_", "FY_", "EY_"};
// The index is the country number stored in wCountry.
constexpr const char* kCountryName[8] = {"",           "MORV_ENGLAND", "MORV_USA",   "MORV_FRANCE",
                                         "MORV_GERMANY", "MORV_ITALY", "MORV_CHINA", "MORV_RUSSIA"};
constexpr const char* kSideName[4] = {"", "ALLIED", "AXIS", "NEUTRAL"};

struct CountryRow {
    uint32_t prefixIndex;
    uint32_t enabled;
    uint32_t side;
    char name[32];
};
// A slot's index is its class number. The hash is kept beside the name so that a lookup can skip
// most string compares.
struct ClassSlot {
    uint32_t number;
    uint32_t used;
    std::string name;
    uint32_t hash;
};

// 64-bit FNV-1a. Reading the bytes as unsigned char keeps those above 127 from being
// sign-extended.
struct Fnv1a {
    size_t operator()(const std::string& s) const
    {
        uint64_t h = 14695981039346656037ull;
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return size_t(h);
    }
};

// entries owns the weapons; the maps hold plain pointers into it and must be emptied whenever it
// is. byName is keyed by the lower-case short name. byVehicleType is not filled by reading files
// but by weapFindWeaponByName.
struct Tables {
    CountryRow countries[8] = {};
    ClassSlot classes[64] = {};
    uint32_t highestClass = 0;
    std::vector<std::unique_ptr<WeaponEntry>> entries;
    std::map<uint32_t, WeaponEntry*> byKey;
    std::unordered_map<std::string, WeaponEntry*, Fnv1a> byName;
    std::map<uint32_t, WeaponEntry*> byVehicleType;
    std::map<uint32_t, std::map<uint32_t, WeaponEntry*>> spawnLists;
    bool read = false;
} g;

// What the running file's handlers need: sect handlers take no context.
struct FileRun {
    enum Kind { Country, Class, Weapon, Spawn } kind = Country;
    const char* path = "";
    // Points at a local counter of runFile, so it is valid only while a file is being read.
    unsigned* line = nullptr;
    int country = 0, branch = 0;
    WEAPON_SPEC key = {};
    char section[32] = {}; // upper case, for messages
    std::map<uint32_t, WeaponEntry*>* list = nullptr;
} g_run;

// The data lines' function: its name follows the section; the spawn files' is fixed.
SectFunction g_functions[2] = {};

// Cuts to width - 1 characters and always terminates; null becomes an empty string.
void copyCut(char* dst, size_t width, const char* src)
{
    std::snprintf(dst, width, "%s", src ? src : "");
}

void lowerInPlace(char* s)
{
    for (; *s; ++s)
        *s = char(std::tolower(static_cast<unsigned char>(*s)));
}

// Compares just the first three characters, without regard to case, so "gv_tank" gives 2. 0 means
// no match.
int branchOfPrefix(const char* s)
{
    if (!s)
        return 0;
    for (int b = 1; b <= 5; ++b)
        if (strncasecmp(s, kBranchPrefix[b], 3) == 0)
            return b;
    return 0;
}

// 0 is a real match for ND_, so no match has to be -1.
int countryPrefixIndex(const char* s)
{
    for (int p = 0; p < 8; ++p)
        if (strncasecmp(s, kCountryPrefix[p], 3) == 0)
            return p;
    return -1;
}

// The entries go last: the maps point at them, and the loop still reads their names.
void dropEntries()
{
    g.byKey.clear();
    g.spawnLists.clear();
    g.byVehicleType.clear();
    for (auto& e : g.entries) {
        auto it = g.byName.find(e->shortName);
        if (it != g.byName.end() && it->second == e.get())
            g.byName.erase(it);
    }
    g.byName.clear();
    g.entries.clear();
}

// Runs for each section line and prepares g_run for the rows under it: the key they start from
// and, for spawn files, the list they fill. Returning false refuses the section.
bool weapParseCategory(int count, SectToken* t)
{
    char name[32];
    copyCut(name, sizeof name, count >= 1 ? t[0].text : "");
    // Class lookup is case sensitive and gets this lowered name, so a class is found from a
    // section only if the class table spells it in lower case.
    lowerInPlace(name);
    std::snprintf(g_functions[0].name, sizeof g_functions[0].name, "%s", g_run.kind == FileRun::Spawn ? "spawn" : name);
    switch (g_run.kind) {
    case FileRun::Country:
        break;
    case FileRun::Class: {
        const int b = branchOfPrefix(name);
        if (!b)
            return false;
        g_run.key = WEAPON_SPEC{0, 0, uint8_t(b), 0};
        break;
    }
    case FileRun::Weapon: {
        const int c = weapClassByName(name);
        if (!c) {
            dbgMessage(DBG_OLD, 2, "invlid class name %s", name);
            return false;
        }
        g_run.key = WEAPON_SPEC{0, uint8_t(c), uint8_t(g_run.branch), uint8_t(g_run.country)};
        break;
    }
    // "category" selects the list of the whole branch, numbered branch * 256, so branch 2 gives
    // 512. Any other section is a class and uses its number, 1 to 63, so the two ranges cannot
    // meet. Class lists are not split by country or branch.
    case FileRun::Spawn: {
        int c = 0;
        uint32_t list = 0;
        if (std::strcmp(name, "category") == 0) {
            list = uint32_t(g_run.branch) * 256;
        } else {
            c = weapClassByName(name);
            if (!c)
                return false;
            list = uint32_t(c);
        }
        // Creates the list if it is new, so a section without rows still leaves an empty list.
        // Addresses in a std::map stay valid as later lists are added.
        g_run.list = &g.spawnLists[list];
        g_run.key = WEAPON_SPEC{0, uint8_t(c), uint8_t(g_run.branch), uint8_t(g_run.country)};
        break;
    }
    }
    std::snprintf(g_run.section, sizeof g_run.section, "%s", name);
    for (char* s = g_run.section; *s; ++s)
        *s = char(std::toupper(static_cast<unsigned char>(*s)));
    return true;
}

// The row is chosen by the country's name, not by the number in the first column. A second line
// for the same country overwrites the first.
bool countryRow(int count, SectToken* t)
{
    static const SectParam params[5] = {
        {SECT_P_INTEGER, 4}, {SECT_P_TEXT, 4}, {SECT_P_TEXT, 32}, {SECT_P_TEXT, 16}, {SECT_P_INTEGER, 1}};
    if (count < 5 || !sectConvertParam(params, t, 5, g_run.section))
        return false;
    const int row = weapCountryByName(t[2].text);
    if (!row)
        return false;
    CountryRow& c = g.countries[row];
    copyCut(c.name, sizeof c.name, t[2].text);
    const int prefix = countryPrefixIndex(t[1].text);
    // An unknown prefix becomes 0, the same as ND_, and the next lines then leave the country
    // disabled. The row itself is still accepted.
    c.prefixIndex = prefix < 0 ? 0 : uint32_t(prefix);
    c.side = uint32_t(weapSideByName(t[3].text));
    c.enabled = t[4].intValue != 0 && c.prefixIndex != 0 && c.side != 0;
    return true;
}

// Numbers run from 1 to 63, since 0 means no class everywhere else. A number may be used once.
bool classRow(int count, SectToken* t)
{
    static const SectParam params[2] = {{SECT_P_INTEGER, 4}, {SECT_P_TEXT, 64}};
    if (count < 2 || !sectConvertParam(params, t, 2, g_run.section))
        return false;
    const uint32_t n = t[0].intValue;
    if (n < 1 || n > 63) {
        dbgMessage(DBG_OLD, 1, "invalid weapClass '%s' (%s)", t[0].text, t[1].text);
        return false;
    }
    ClassSlot& s = g.classes[n];
    if (s.used) {
        dbgMessage(DBG_OLD, 1, "duplicate weapClass %u (%s and %s)", n, s.name.c_str(), t[1].text);
        return false;
    }
    s.name = t[1].text;
    s.used = 1;
    s.number = n;
    s.hash = weapHashName(t[1].text);
    if (n > g.highestClass)
        g.highestClass = n;
    return true;
}

// Always returns false, so a row handler can report and refuse in one statement.
bool rowError(const char* name, const char* message, bool colon)
{
    dbgMessage(DBG_WEAP, 0, colon ? "%s:%u %s/%s: %s" : "%s:%u %s/%s %s", g_run.path, g_run.line ? *g_run.line : 0u,
               g_run.section, name, message);
    return false;
}

// Skips at most one leading character that is not a digit: "A12" and "12" both give 12. Text
// without a number there gives 0.
uint16_t codeNumber(const char* s)
{
    if (*s && !std::isdigit(static_cast<unsigned char>(*s)))
        ++s;
    return uint16_t(std::strtoul(s, nullptr, 10));
}

// Country, branch and class come from g_run.key, set by the file and section; the row adds only
// the variant, cut to 8 bits. Both duplicate tests run before anything is stored, so a refused row
// leaves no trace in the tables.
bool weaponRow(int count, SectToken* t)
{
    static const SectParam params[7] = {{SECT_P_INTEGER, 4}, {SECT_P_TEXT, 32},    {SECT_P_TEXT, 32},
                                        {SECT_P_TEXT, 3},    {SECT_P_INTEGER, 4}, {SECT_P_INTEGER, 4},
                                        {SECT_P_INTEGER, 4}};
    const char* name = count >= 2 ? t[1].text : "";
    if (count < 7 || !sectConvertParam(params, t, 7, g_run.section))
        return rowError(name, "invalid entry", false);
    WEAPON_SPEC key = g_run.key;
    key.wType = uint8_t(t[0].intValue);
    if (g.byKey.count(weapSpecValue(key)))
        return rowError(name, "multiple definitions of vehicle", false);
    auto e = std::make_unique<WeaponEntry>();
    // Requires WeaponEntry to stay a plain struct: a member such as std::string would be destroyed
    // by this.
    std::memset(e.get(), 0, sizeof(WeaponEntry));
    e->key = key;
    const uint16_t code = codeNumber(t[3].text);
    e->code[0] = e->code[1] = e->code[2] = code;
    // The table gives this range in hundreds: 15 becomes 1500, and its square 2250000. alertRange
    // is taken as written. Squares are formed in 64 bits.
    e->rangeA = t[4].intValue * 100u;
    e->alertRange = t[5].intValue;
    e->valueC = t[6].intValue;
    e->rangeASquared = uint64_t(e->rangeA) * e->rangeA;
    e->alertRangeSquared = uint64_t(e->alertRange) * e->alertRange;
    copyCut(e->shortName, sizeof e->shortName, t[1].text);
    lowerInPlace(e->shortName);
    copyCut(e->longName, sizeof e->longName, t[2].text);
    // Tested after lowering and cutting, so names that differ only in case, or only beyond the
    // field's width, count as duplicates.
    if (g.byName.count(e->shortName))
        return rowError(name, e->shortName, false);
    // Taken before the move, which leaves e empty. The entry itself does not move when the vector
    // grows.
    WeaponEntry* raw = e.get();
    g.byName[raw->shortName] = raw;
    g.entries.push_back(std::move(e));
    g.byKey[weapSpecValue(key)] = raw;
    return true;
}

// Whether a weapon of category c may stand in a spawn file of branch f. Branch 4 files take every
// category, and category 2 goes into every file. Category 4 goes anywhere but branch 3: c = 4, f =
// 1 fits, c = 4, f = 3 does not, nor does c = 1, f = 2.
bool fits(int c, int f) { return c == f || f == 4 || c == 2 || (c == 4 && f != 3); }

// Adds an already read weapon to the current list; it creates no entries. A row before the first
// section has no list and is refused, and a weapon with variant 0 is treated as not found.
bool weapSpawnRow(int count, SectToken* t)
{
    static const SectParam params[1] = {{SECT_P_TEXT, 32}};
    const char* text = count >= 1 ? t[0].text : "";
    if (count < 1 || !sectConvertParam(params, t, 1, g_run.section) || !g_run.list)
        return rowError(text, "invalid entry", true);
    char name[128];
    copyCut(name, sizeof name, text);
    lowerInPlace(name);
    auto it = g.byName.find(name);
    if (it == g.byName.end() || it->second->key.wType == 0)
        return rowError(name, "weapon not found", true);
    WeaponEntry* e = it->second;
    if (e->key.wCountry != g_run.country)
        return rowError(name, "country mismatch", true);
    if (!fits(e->key.wCategory, g_run.branch))
        return rowError(name, "category mismatch", true);
    // The key orders the list, so entries come out sorted by key value and not in file order.
    const uint32_t k = weapSpecValue(e->key);
    if (g_run.list->count(k))
        return rowError(name, "multiple spawn list entries", true);
    (*g_run.list)[k] = e;
    return true;
}

// The handlers share g_run and g_functions, so files must be read one at a time.
bool runFile(const char* path, FileRun::Kind kind, int country, int branch)
{
    static const SectFunction sections[] = {{"section", weapParseCategory}, {"", nullptr}};
    unsigned line = 0;
    g_run = FileRun{};
    g_run.kind = kind;
    g_run.path = path;
    g_run.line = &line;
    g_run.country = country;
    g_run.branch = branch;
    SectHandler h = kind == FileRun::Country ? countryRow
                    : kind == FileRun::Class ? classRow
                    : kind == FileRun::Weapon ? weaponRow
                                              : weapSpawnRow;
    g_functions[0] = SectFunction{};
    // Spawn rows use a fixed function name; for the other files it stays empty until a section
    // supplies it.
    std::snprintf(g_functions[0].name, sizeof g_functions[0].name, "%s", kind == FileRun::Spawn ? "spawn" : "");
    g_functions[0].handler = h;
    g_functions[1] = SectFunction{};
    const bool ok = sectRunFile(path, sections, g_functions, &line);
    // Drops the pointers to line and path before they go out of scope.
    g_run = FileRun{};
    return ok;
}

bool weapReadCountryTable(const char* path) { return runFile(path, FileRun::Country, 0, 0); }
bool weapReadClassTable(const char* path) { return runFile(path, FileRun::Class, 0, 0); }
bool weapReadWeaponTable(const char* path, int country, int branch) { return runFile(path, FileRun::Weapon, country, branch); }
bool weapReadSpawnTable(const char* path, int country, int branch) { return runFile(path, FileRun::Spawn, country, branch); }

} // namespace

// Countries and classes are kept, so class and side lookups go on working. Every WeaponEntry
// pointer handed out earlier becomes invalid.
void weapFreeTables()
{
    dropEntries();
    g.read = false;
}

bool weapTablesRead() { return g.read; }

// Countries come first because they decide which files are opened, then classes, because the
// sections of the later files name them. After a failure the rows read so far remain, but
// weapTablesRead gives false.
bool weapReadWeaponTables(const char* folder)
{
    if (!folder)
        folder = "";
    // Old contents go before the first file is opened, so a failed read does not bring the earlier
    // tables back.
    dropEntries();
    g.read = false;
    for (CountryRow& c : g.countries)
        c = CountryRow{};
    for (ClassSlot& s : g.classes)
        s = ClassSlot{};
    g.highestClass = 0;

    char path[512];
    std::snprintf(path, sizeof path, "%s\\%s", folder, "weapCountry.csv");
    if (!weapReadCountryTable(path)) {
        dbgMessage(DBG_OLD, 1, "couldnt parse countries file (%s)", path);
        return false;
    }
    std::snprintf(path, sizeof path, "%s\\%s", folder, "weapClasses.csv");
    if (!weapReadClassTable(path)) {
        dbgMessage(DBG_OLD, 1, "couldnt parse class file (%s)", path);
        return false;
    }
    // All weapon files are read before any spawn file. A spawn file may name a weapon of another
    // branch, which a single pass might not have reached yet.
    for (int spawn = 0; spawn < 2; ++spawn) {
        for (int i = 1; i <= 7; ++i) {
            if (!g.countries[i].enabled)
                continue;
            for (int j = 1; j <= 5; ++j) {
                // With prefix 2 and branch 2 this gives US_GV_weap.csv, then US_GV_spawn.csv in
                // the second pass.
                std::snprintf(path, sizeof path, "%s\\%s%s%s", folder, kCountryPrefix[g.countries[i].prefixIndex],
                              kBranchPrefix[j], spawn ? "spawn.csv" : "weap.csv");
                // Branch 5 files may fail without ending the read. For any other branch of an
                // enabled country a failure ends it.
                if ((spawn ? weapReadSpawnTable(path, i, j) : weapReadWeaponTable(path, i, j)) || j == 5)
                    continue;
                if (spawn)
                    dbgMessage(DBG_OLD, 1, "couldn't parse spawn file for %s", path);
                else
                    dbgMessage(DBG_OLD, 1, "couldn't parse %u.%u weapons file (%s)", unsigned(i), unsigned(j), path);
                return false;
            }
        }
    }
    g.read = true;
    dbgMessage(DBG_WEAP, 1, "WEAP weapon tables read: %u entries, %u spawn lists", unsigned(g.entries.size()),
               unsigned(g.spawnLists.size()));
    return true;
}

const WeaponEntry* weapFindWeapon(WEAPON_SPEC key)
{
    auto it = g.byKey.find(weapSpecValue(key));
    return it == g.byKey.end() ? nullptr : it->second;
}

// More than a lookup: it also ties the entry to vehicleTypeIndex, and weapFindWeaponByVehicleType
// finds nothing for an index until this has run. If several indexes name one weapon, each finds
// it, but the entry's own field keeps the last. An unknown name leaves a zero key and logs a
// message.
WEAPON_SPEC* weapFindWeaponByName(WEAPON_SPEC* out, const char* name, uint32_t vehicleTypeIndex)
{
    if (!out)
        return out;
    *out = WEAPON_SPEC{};
    char lower[32];
    copyCut(lower, sizeof lower, name);
    lowerInPlace(lower);
    auto it = g.byName.find(lower);
    if (it == g.byName.end()) {
        dbgMessage(DBG_OLD, 1, "weapon %s not defined li:%u", lower, vehicleTypeIndex);
        return out;
    }
    it->second->vehicleTypeIndex = vehicleTypeIndex;
    g.byVehicleType[vehicleTypeIndex] = it->second;
    *out = it->second->key;
    return out;
}

// Unlike weapFindWeaponByName it ties nothing, logs nothing and does not lower the name, so the
// caller must pass it in lower case.
WEAPON_SPEC* weapKeyByName(WEAPON_SPEC* out, const char* name)
{
    if (!out)
        return out;
    *out = WEAPON_SPEC{};
    if (!name || !*name)
        return out;
    auto it = g.byName.find(name);
    if (it != g.byName.end())
        *out = it->second->key;
    return out;
}

const WeaponEntry* weapFindWeaponByVehicleType(uint32_t vehicleTypeIndex)
{
    auto it = g.byVehicleType.find(vehicleTypeIndex);
    return it == g.byVehicleType.end() ? nullptr : it->second;
}

// Reads text such as US_GV_tank.12 backward from the last underscore: variant 12, class "tank",
// branch 2 from "GV_", and the country whose prefix is "US_". Without a dot or an underscore, or
// with a variant above 255, the whole key stays zero. An unknown class, branch or country only
// zeroes its own field.
WEAPON_SPEC* weapParseIdentString(WEAPON_SPEC* out, const char* text)
{
    if (!out)
        return out;
    *out = WEAPON_SPEC{};
    if (!text)
        return out;
    const char* dot = std::strchr(text, '.');
    if (!dot)
        return out;
    const unsigned long variant = std::strtoul(dot + 1, nullptr, 10);
    if (variant > 255)
        return out;
    const char* under = std::strrchr(text, '_');
    if (!under)
        return out;
    WEAPON_SPEC s{uint8_t(variant), 0, 0, 0};
    // If the last underscore comes after the dot there is no class text between them, and the
    // class stays 0.
    if (under < dot) {
        char cls[65];
        const size_t n = std::min<size_t>(size_t(dot - under - 1), 64);
        std::memcpy(cls, under + 1, n);
        cls[n] = '\0';
        s.wClass = std::strcmp(cls, "null") == 0 ? 0 : uint8_t(weapClassByName(cls));
    }
    const size_t before = size_t(under - text);
    // The prefix ends in the underscore already found, so it starts two characters before it. The
    // length tests keep both reads inside the text.
    if (before >= 2)
        s.wCategory = uint8_t(branchOfPrefix(under - 2));
    if (before >= 5) {
        const int p = countryPrefixIndex(under - 5);
        // Takes the lowest row that was read and has this prefix; the country need not be enabled.
        // An empty name marks a row that was not in the table.
        for (int row = 1; row <= 7 && p >= 0; ++row)
            if (g.countries[row].name[0] && g.countries[row].prefixIndex == uint32_t(p)) {
                s.wCountry = uint8_t(row);
                break;
            }
    }
    *out = s;
    return out;
}

// Values are cut to 8 bits without a check, so a variant of 256 becomes 0.
WEAPON_SPEC weapCreateSpec(int country, int branch, int weaponClass, int variant)
{
    return WEAPON_SPEC{uint8_t(variant), uint8_t(weaponClass), uint8_t(branch), uint8_t(country)};
}

WEAPON_SPEC* weapMakeBranchKey(WEAPON_SPEC* out, const char* prefix)
{
    if (out)
        *out = WEAPON_SPEC{0, 0, uint8_t(branchOfPrefix(prefix)), 0};
    return out;
}

// Each byte is mixed in and the value rotated left by 3; the length goes in last. Bytes above 127
// are sign-extended and so flip the upper bits too. "a" gives 7503457; null hashes like an empty
// string.
uint32_t weapHashName(const char* name)
{
    uint32_t h = 937901;
    size_t n = 0;
    for (; name && name[n]; ++n) {
        h ^= uint32_t(int32_t(static_cast<signed char>(name[n])));
        h = (h << 3) | (h >> 29);
    }
    return h ^ uint32_t(n);
}

// The hash only filters; length and bytes decide, so case matters. If two numbers share a name,
// the lower one is returned. 0 means not found.
int weapClassByName(const char* name)
{
    if (!name)
        return 0;
    const uint32_t h = weapHashName(name);
    const size_t n = std::strlen(name);
    for (uint32_t i = 1; i <= g.highestClass && i < 64; ++i) {
        const ClassSlot& s = g.classes[i];
        if (s.used && s.hash == h && s.name.size() == n && std::memcmp(s.name.data(), name, n) == 0)
            return int(i);
    }
    return 0;
}

const char* weapClassName(int weaponClass)
{
    if (weaponClass < 1 || weaponClass > 63 || !g.classes[weaponClass].used)
        return nullptr;
    return g.classes[weaponClass].name.c_str();
}

void weapSetClassForTest(int number, const char* name)
{
    if (number < 1 || number > 63 || !name)
        return;
    // The name means this number alone, whatever tables an earlier test read.
    for (ClassSlot& s : g.classes)
        if (s.used && s.name == name)
            s = ClassSlot{};
    // Replaces whatever class held this number. highestClass must cover it, or weapClassByName
    // would stop short of the slot.
    g.classes[number] = ClassSlot{uint32_t(number), 1, name, weapHashName(name)};
    if (uint32_t(number) > g.highestClass)
        g.highestClass = uint32_t(number);
}

int weapCountryByName(const char* name)
{
    if (!name)
        return 0;
    for (int i = 1; i <= 7; ++i)
        if (strcasecmp(name, kCountryName[i]) == 0)
            return i;
    return 0;
}

int weapSideByName(const char* name)
{
    if (!name)
        return 0;
    for (int i = 1; i <= 3; ++i)
        if (strcasecmp(name, kSideName[i]) == 0)
            return i;
    return 0;
}

int weapCountrySide(int country) { return country >= 1 && country <= 7 ? int(g.countries[country].side) : 0; }

int weapSpawnListSize(uint32_t list)
{
    auto it = g.spawnLists.find(list);
    return it == g.spawnLists.end() ? 0 : int(it->second.size());
}

// Steps through the map from its start, so the cost grows with n. The order is by key value, and
// an unknown list or an n out of range gives null.
const WeaponEntry* weapSpawnListEntry(uint32_t list, int n)
{
    auto it = g.spawnLists.find(list);
    if (it == g.spawnLists.end() || n < 0 || n >= int(it->second.size()))
        return nullptr;
    auto e = it->second.begin();
    std::advance(e, n);
    return e->second;
}

int weapEntryCount() { return int(g.entries.size()); }
// Entries are numbered in the order they were read, and the pointer lasts until the tables are
// freed or read again.
const WeaponEntry* weapEntryAt(int n) { return n >= 0 && n < int(g.entries.size()) ? g.entries[size_t(n)].get() : nullptr; }
