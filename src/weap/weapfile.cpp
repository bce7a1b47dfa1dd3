// The weapon types: "vehicles\weapons.txt" lists one file per weapon in "vehicles\weapons\".
#include "weap/weapammo.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "veh/fmammo.h"
#include "veh/fmline.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Builds the table of weapon types in two passes: the list file gives the names, then each
// weapon's own file is parsed key by key into its record. The first lookup by name triggers the
// reading if nothing has been read yet; the index functions do not, so until then they see an
// empty table. The records live in one vector sized once per read, so pointers handed out stay
// good until the next read or the free call, and whoever keeps one must drop it before either.
std::vector<weaponType> g_types;
bool g_read = false;

// A key's place in this table is its case number in readKeys, so entries can be added at the end
// but not reordered; the row width 32 and the count 26 are repeated in the lookup call.
const char kKeys[26][32] = {"none",       "mass",       "firetype",   "rateoffire",     "notused4",
                            "ammotype1",  "ammotype2",  "ammotype3",  "ammotype4",      "ammotype5",
                            "ammotype6",  "ammotype7",  "ammotype8",  "dispersion",     "ghostrof",
                            "ghostammotype", "hideonlastdrop", "cliprounds", "reloadtime", "isplaced",
                            "nomuzzlesmoke", "maxoversupply", "infresupply", "cliptype", "muzzleflash",
                            "maxplacespeed"};

bool skipped(const char* line)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line == '\0' || *line == '#';
}

void trimEnd(char* s)
{
    size_t n = std::strlen(s);
    while (n && std::isspace(static_cast<unsigned char>(s[n - 1])))
        s[--n] = '\0';
}

float toFloat(const char* v) { return v ? float(std::atof(v)) : 0.0f; }
int32_t toInt(const char* v) { return v ? int32_t(std::atoi(v)) : 0; }

// Seconds between shots of a rate per minute; a rate that is not positive and finite gives 0,
// which fires once per call at most.
float cycleOf(float perMinute) { return (perMinute > 0 && std::isfinite(perMinute)) ? 60.0f / perMinute : 0.0f; }

weapAmmoType* findAmmo(const char* key, const char* value)
{
    weapAmmoType* t = nullptr;
    if (value)
        fmFindAmmoType(&t, value);
    if (!t) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "%s %s not found", key, value ? value : "");
        dbgPrintf("%s", msg);
    }
    return t;
}

void readKeys(weaponType& w, int64_t h, const char* path)
{
    char line[256];
    while (fsReadLine(h, line, 255) > 0) {
        if (skipped(line))
            continue;
        char *name = nullptr, *value = nullptr;
        fmSplitNameValue(line, &name, &value);
        if (!name)
            continue;
        uint32_t k = 0;
        fmLookupKeyword(&k, name, kKeys[0], 32, 26);
        switch (k) {
        case 1: w.mass = toFloat(value); break;
        case 2: {
            const char* v = value ? value : "";
            // An unknown or missing word stores weapFT_NONE, unlike cliptype below, which then
            // keeps its earlier value.
            w.fireType = !strcasecmp(v, "singleshot") ? weapFT_SINGLESHOT
                         : !strcasecmp(v, "syncauto") ? weapFT_SYNCAUTO
                         : !strcasecmp(v, "auto")     ? weapFT_AUTO
                                                      : weapFT_NONE;
            break;
        }
        // 600 rounds per minute are stored as 0.1 s between shots.
        case 3: w.cycleTime = cycleOf(toFloat(value)); break;
        case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
            // Cases 5 to 12 map to ammo[0] to ammo[7]: ammotype3 is key 7 and fills ammo[2].
            w.ammo[k - 5] = findAmmo("ammotype", value);
            break;
        case 13: w.dispersion = toFloat(value); break;
        case 14: w.ghostCycleTime = cycleOf(toFloat(value)); break;
        case 15: w.ghostAmmo = findAmmo("ghostammotype", value); break;
        case 16: w.hideOnLastDrop = toInt(value); break;
        case 17: w.clipSize = toInt(value); break;
        case 18: w.reloadTime = toFloat(value); break;
        case 19:
            w.isPlaced = toInt(value);
            // Supplies a default only while no speed is set, so a maxplacespeed line counts
            // whether it stands before or after this one; a 0 given before becomes 2, one given
            // after stays 0.
            if (w.maxPlaceSpeed == 0)
                w.maxPlaceSpeed = 2.0f;
            break;
        case 20: w.noMuzzleSmoke = toInt(value); break;
        case 23: {
            const char* v = value ? value : "";
            static const char* const words[] = {"na", "clip", "magazine", "belt", "reload", "drum"};
            // The stored value is the word's index less one: na is -1, clip 0, drum 4.
            for (int i = 0; i < 6; ++i)
                if (std::strcmp(v, words[i]) == 0)
                    w.clipType = i - 1;
            break;
        }
        case 24: std::snprintf(w.muzzleFlash, sizeof w.muzzleFlash, "%s", value ? value : ""); break;
        case 25: w.maxPlaceSpeed = toFloat(value); break;
        // Also reached by listed keys without a case, such as maxoversupply.
        default: dbgPrintf("Unidentified var %s in file %s", name, path); break;
        }
    }
}

} // namespace

int weapReadWeaponsFile()
{
    g_types.clear();
    // Set before the list is opened, so a missing file is tried once and not again at every
    // lookup.
    g_read = true;
    int64_t h = fsOpen("vehicles\\weapons.txt", true);
    if (h < 0) {
        dbgPrintf("Can't find data/vehicles/weapons.txt file!");
        return int(h);
    }
    std::vector<std::string> names;
    char line[256];
    while (fsReadLine(h, line, 255) > 0) {
        if (skipped(line))
            continue;
        trimEnd(line);
        const char* s = line;
        while (*s == ' ' || *s == '\t')
            ++s;
        // A name the record can't hold would be found under another name: refused.
        if (std::strlen(s) > 31) {
            WEAPLOG(1, nullptr, "weapon name %s is longer than 31 characters: skipped", s);
            continue;
        }
        names.emplace_back(s);
    }
    fsClose(h);
    g_types.assign(names.size(), weaponType{});
    for (size_t i = 0; i < names.size(); ++i) {
        // A listed weapon without its file keeps its name (and nothing else), so that the
        // loadouts that name it still bind.
        weaponType& w = g_types[i];
        std::snprintf(w.name, sizeof w.name, "%s", names[i].c_str());
        // Only the stored name is lowered; the path keeps the list's spelling. weapFindWeaponType
        // compares exactly, so callers must pass lower case: "GunA" in the list is found as
        // "guna".
        for (char* c = w.name; *c; ++c)
            *c = char(std::tolower(static_cast<unsigned char>(*c)));
        char path[300];
        std::snprintf(path, sizeof path, "%s\\%s", "vehicles\\weapons", names[i].c_str());
        const int64_t f = fsOpen(path, true);
        if (f < 0)
            continue;
        readKeys(w, f, path);
        fsClose(f);
    }
    return 0;
}

int weapFreeWeaponsFile()
{
    g_types.clear();
    g_types.shrink_to_fit();
    // Lets the next weapFindWeaponType read the files again.
    g_read = false;
    return 0;
}

int weaponTypeCount() { return int(g_types.size()); }
weaponType* weaponTypeAt(int index) { return index >= 0 && index < int(g_types.size()) ? &g_types[index] : nullptr; }

// Returns 0 also when nothing matches, so the caller has to check out for null. Of two records
// with the same name the first is found.
int weapFindWeaponType(weaponType** out, const char* name)
{
    if (!out || !name)
        return 1;
    *out = nullptr;
    if (!g_read)
        weapReadWeaponsFile();
    for (weaponType& t : g_types)
        if (t.name[0] && std::strcmp(t.name, name) == 0) {
            *out = &t;
            break;
        }
    return 0;
}

int weapStoreHandle(weaponType** out, weaponType* value)
{
    if (!out || !value)
        return 1;
    *out = value;
    return 0;
}
