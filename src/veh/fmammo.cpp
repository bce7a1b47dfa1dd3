// Ammunition types: list file, key files, look-ups and the check value.
#include "veh/fmammo.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "veh/ammocheck.h"
#include "veh/fmkeys.h"
#include "veh/fmline.h"
#include "veh/vehfile_local.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Allocated with calloc and released with free. Pointers handed out by the look-ups stay good only
// until the next successful list read or fmFreeAmmoTypes.
weapAmmoType* g_types = nullptr;
// Counts the usable lines of the list, not the files that opened, so records at the end can be all
// zero with an empty name.
int g_count = 0;

// pi / 180 rounded to single precision: 90 becomes about 1.570796.
constexpr double kDegToRad = 0.01745329238474369;

// Cuts spaces and the codes 9 to 13 (tab to carriage return) from the end in place; a blank line
// ends up empty.
void stripTrailing(char* s)
{
    size_t n = std::strlen(s);
    while (n && (s[n - 1] == ' ' || (s[n - 1] >= 9 && s[n - 1] <= 13)))
        s[--n] = '\0';
}

void resetNewHE(weapAmmoType& t)
{
    t.nheDiameter = 0.001f;
    t.nheWeight = 0.001f;
    t.nheMinPenConst = 1e-8f;
    t.nheRicochetAngle = 89.9999f;
    t.nheEnergyMult = 0.3f;
    t.nheMinPieces = 500;
    t.nheMaxPieces = 750;
    t.nheMaxPerVehicle = 75;
    t.nheAddSpeed = 300.0f;
    t.nheTimeout = 0.03f;
    t.nheMaxMassMult = 2.0f;
}

// The value is parsed as a number up front whatever the key; plain text gives 0, which does no
// harm because the text cases use v itself. A key the file lacks leaves its field as the reader
// set it up.
void applyKey(weapAmmoType& t, uint32_t k, const char* v, const char* path)
{
    const double d = std::atof(v);
    const int i = std::atoi(v);
    const float f = float(d);
    switch (k) {
    // Accepted so that it isn't logged as unidentified; nothing is stored, but an extension
    // handler can still act on it.
    case 1: break;
    case 2: t.kind = int32_t(fmKeyword(v, kFmAmmoKinds)); break;
    case 3: t.diameter = f; break;
    case 4: t.weight = f; break;
    case 5: t.ammoWeight = f; break;
    case 6: t.velocity = f; break;
    case 7: t.tracerTime = f; break;
    case 8: t.tracerScale = f; break;
    case 9:
        if (std::strcmp(v, "bullet1") == 0)
            t.bulletObject = 1;
        break;
    case 10: t.explosive = f; break;
    case 11: t.fuzeTime = f; break;
    case 12: t.armingTime = f; break;
    case 13: t.ballisticCoefficient = f; break;
    case 14: t.lifetime = f; break;
    case 15: t.stretchObject = i; break;
    case 16: t.dontDisplayFirstFrame = i; break;
    case 17: t.penetrationConstant = f; break;
    case 18: t.ricochetAngle = float(d * kDegToRad); break;
    case 19: t.fuzeStartSpeedLoss = f; break;
    case 20: t.modelSpall = i; break;
    case 21: t.numShrapnelPieces = i; break;
    case 22: t.totalShrapnelMass = f; break;
    case 23: vehCopyText(t.explosionSoundNear, sizeof t.explosionSoundNear, v, path); break;
    case 24: vehCopyText(t.explosionSoundFar, sizeof t.explosionSoundFar, v, path); break;
    case 25: t.nearFarDistance = f; break;
    case 26: t.selfDestructTime = f; break;
    case 27: t.isPlaced = i; break;
    // Turns per second in the file: 2 becomes about 12.57.
    case 28: t.grenadeRotateRate = f * 2.0f * 3.1415927f; break;
    // Millimetres in the file: 500 becomes 0.5.
    case 29: t.shapedChargePenetration = float(d * 0.001); break;
    case 30: t.torpedoRunDepth = f; break;
    case 31: t.torpedoRunSpeed = f; break;
    case 32:
        t.fuzeType = int32_t(fmKeyword(v, kFmFuzeTypes));
        // The fuze type is stored either way; values other than 0 and 4 only add a log message.
        if (t.fuzeType != 0 && t.fuzeType != 4)
            dbgMessage(DBG_WEAP, 1, "fuze type %s not supported yet", v);
        break;
    case 33: t.isSmokeGrenade = i; break;
    case 34: t.shrapnelPenetration = f; break;
    case 35:
        t.useNewHE = i;
        // Order in the file matters: a nonzero value resets the whole nhe group, so keys 36 to 46
        // must follow this one or their values are lost.
        if (i)
            resetNewHE(t);
        break;
    case 36: t.nheDiameter = f; break;
    case 37: t.nheWeight = f; break;
    case 38: t.nheMinPenConst = f; break;
    // Kept as read, unlike key 18, which is converted to radians.
    case 39: t.nheRicochetAngle = f; break;
    case 40: t.nheEnergyMult = f; break;
    case 41: t.nheMinPieces = i; break;
    case 42: t.nheMaxPieces = i; break;
    case 43: t.nheMaxPerVehicle = i; break;
    case 44: t.nheAddSpeed = f; break;
    case 45: t.nheTimeout = f; break;
    case 46: t.nheMaxMassMult = f < 1.0f ? 1.0f : f; break;
    case 47: t.muzzleFlash = i; break;
    // Keys 48, 49 and 50 fill elements 0, 1 and 2.
    case 48: case 49: case 50: t.modelCM[k - 48] = d; break;
    case 51: t.unitInertiaXX = d; break;
    case 52: t.unitInertiaYY = d; break;
    case 53: t.unitInertiaZZ = d; break;
    case 54: t.unitInertiaXY = d; break;
    case 55: t.unitInertiaXZ = d; break;
    case 56: t.unitInertiaYZ = d; break;
    // The sign is flipped as well as the unit: 30 becomes about -0.5236.
    case 57: t.grenadeOrientation = float(-(d * kDegToRad)); break;
    case 58: t.grenadeRestitution = f; break;
    case 59: vehCopyText(t.hitEffect, sizeof t.hitEffect, v, path); break;
    case 60: t.ghostRoundsTo = i; break;
    // Parsed again as unsigned, since i can't hold values above 2147483647.
    case 61: t.maxCalcDistance = uint32_t(std::strtoul(v, nullptr, 10)); break;
    default: break;
    }
}

// Applies the key file line by line, so a repeated key normally takes its last value. The handle
// stays open for the caller to close.
void readTypeFile(weapAmmoType& t, int64_t h, const char* path, const FmAmmoHandlers* handlers, int index)
{
    char line[256];
    while (fsReadLine(h, line, 255) > 0) {
        stripTrailing(line);
        if (line[0] == '#')
            continue;
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (!name || !value)
            continue;
        const uint32_t k = fmKeyword(name, kFmAmmoKeys);
        if (k == 0)
            dbgMessage(DBG_WEAP, 1, "Unidentified var %s in file %s", name, path);
        else
            applyKey(t, k, value, path);
        if (handlers) {
            // Runs after applyKey, so a handler sees the stored value and may override it.
            // Unidentified names arrive here too, as key 0.
            auto it = handlers->find(k);
            if (it != handlers->end() && it->second)
                it->second(value, &t, index);
        }
    }
}

} // namespace

int fmReadAmmoTypes(const FmAmmoHandlers* handlers)
{
    int64_t list = fsOpen("vehicles\\ammo.txt");
    if (list < 0) {
        dbgMessage(DBG_OLD, 1, "Can't find data/vehicles/ammo.txt file!");
        return -1;
    }
    // The names are gathered first because the table is allocated once at full size and its
    // records must not move afterwards.
    std::vector<std::string> lines;
    char line[256];
    while (fsReadLine(list, line, 255) > 0) {
        stripTrailing(line);
        if (line[0] && line[0] != '#')
            lines.emplace_back(line);
    }
    fsClose(list);
    // Reached only once the list has opened; when it is missing, the previous table stays in use.
    std::free(g_types);
    g_count = int(lines.size());
    // Zero fill gives absent keys their 0 and unused records their empty name. At least one record
    // is allocated, as calloc of size 0 may return null.
    g_types = static_cast<weapAmmoType*>(std::calloc(size_t(g_count ? g_count : 1), sizeof(weapAmmoType)));
    int used = 0;
    for (const std::string& name : lines) {
        const std::string path = "vehicles\\ammo\\" + name;
        int64_t h = fsOpen(path.c_str());
        if (h < 0)
            continue;
        // Only files that open take a record, so indices have no gaps: with three names and the
        // second missing, records 0 and 1 are filled and record 2 stays empty.
        weapAmmoType& t = g_types[used];
        t.index = used;
        vehCopyText(t.name, sizeof t.name, name.c_str(), "vehicles\\ammo.txt");
        // Lowered after the path was built, so the file is opened with the spelling of the list
        // while look-ups compare lower case.
        for (char* c = t.name; *c; ++c)
            *c = char(std::tolower(static_cast<unsigned char>(*c)));
        // Nonzero defaults, set before the file is read so that its keys can replace them.
        t.penetrationConstant = 1e-11f;
        t.tracerScale = 4.0f;
        readTypeFile(t, h, path.c_str(), handlers, used);
        fsClose(h);
        ++used;
    }
    return 0;
}

// The result is 0 even when nothing matches, so callers must test *out. Of two types with the same
// name the first in the list wins.
int fmFindAmmoType(weapAmmoType** out, const char* name)
{
    if (!out)
        return 0;
    *out = nullptr;
    for (int i = 0; name && i < g_count; ++i)
        if (g_types[i].name[0] && std::strcmp(g_types[i].name, name) == 0) {
            *out = &g_types[i];
            return 0;
        }
    dbgMessage(DBG_OLD, 1, "Cannot find ammo type %s", name ? name : "");
    return 0;
}

// The range check covers the whole table, so an index past the last opened file yields an empty
// record, not null.
weapAmmoType* fmGetAmmoType(int index) { return index >= 0 && index < g_count ? &g_types[index] : nullptr; }

int fmAmmoTypeCount() { return g_count; }

// Objects are released before the table that points to them is freed. A second call finds a count
// of 0 and does nothing.
int fmFreeAmmoTypes(const std::function<void(void*)>& release)
{
    for (int i = 0; i < g_count; ++i)
        if (g_types[i].attachedObject) {
            if (release)
                release(g_types[i].attachedObject);
            g_types[i].attachedObject = nullptr;
        }
    std::free(g_types);
    g_types = nullptr;
    g_count = 0;
    return 0;
}

// Hashes the name, then five fields, by xor and multiply per byte. Changing their order or number
// changes the value for every type; a null type gives 0.
uint64_t fmAmmoCheckValue(const weapAmmoType* type)
{
    if (!type)
        return 0;
    uint64_t h = kAmmoCheckBasis;
    auto byte = [&h](uint8_t b) {
        h ^= b;
        h *= kAmmoCheckPrime;
    };
    for (const char* c = type->name; *c; ++c)
        byte(uint8_t(*c));
    // Low byte first whatever the machine's byte order: 0x01020304 feeds 04, 03, 02, 01.
    auto word = [&byte](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            byte(uint8_t(w >> (8 * i)));
    };
    // Takes the exact bit pattern, so even the smallest difference in a float alters the value.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    word(uint32_t(type->kind));
    word(bits(type->diameter));
    word(bits(type->weight));
    word(bits(type->velocity));
    word(bits(type->explosive));
    return h;
}
