/*
 * Holds the vehicle types in one table and finds records in it by index, by Id or by weapon spec.
 * The Id and spec searches walk from the front and stop at the first match, so an earlier record
 * hides a later one with the same key. The remaining functions work on a single record: they lay
 * out its turret controls, map a loadout's mount to a weapon group and build its display text and
 * key-map names.
 */
#include "veh/vehtype.h"

#include "core/dbg.h"
#include "ui/uiloc.h"
#include "weap/weap.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
std::vector<VehicleType> g_types;
std::u16string g_lastName;
} // namespace

VehicleType::VehicleType()
{
    // Everything after the maps and the text is plain data.
    char* first = reinterpret_cast<char*>(&VehicleTypeNum);
    // Runs after the members are constructed, so a member with its own constructor must be
    // declared before VehicleTypeNum or its state is wiped here.
    std::memset(first, 0, size_t(reinterpret_cast<char*>(this + 1) - first));
    for (int p = 0; p < VEH_POSITIONS; ++p) {
        // Position 0 is a real position, so zero can't stand for no link.
        leaveTarget[p] = linkedPosition[p] = -1;
        // No data file names stations (the turret, loadout and crew position files key their
        // data by position), so each crew position is a station of its own: position p is
        // station p + 1, every position can be taken and a station the host gives names one.
        stationNumber[p] = p + 1;
    }
    multiStation = 1;
}

void vehTurretControls(VehicleType* type)
{
    if (!type)
        return;
    // Kind 0 marks an unused entry, so a second call leaves nothing stale behind the new ones.
    std::memset(type->controls, 0, sizeof type->controls);
    int slots = 0;
    for (int p = 0; p < VEH_POSITIONS && slots < 8; ++p)
        if (type->turretKind[p] == 1 || type->turretKind[p] == 2) {
            // Slots count only the turrets taken: with kinds 0, 1, 3, 2 in the first four
            // positions, position 2 gets surface 1 and position 4 gets surface 2.
            type->controls[slots] = {VEH_CONTROL_TURRET, slots + 1, p + 1};
            ++slots;
        }
}

std::vector<VehicleType>& vehtypeTable() { return g_types; }

int vehKillDefinitions() { return 0; }

int vehTypeCount() { return int(g_types.size()); }

const VehicleType* vehtypeGetByIndex(int index) { return vehtypeGetByIndexMutable(index); }

VehicleType* vehtypeGetByIndexMutable(int index)
{
    return index >= 0 && index < int(g_types.size()) ? &g_types[size_t(index)] : nullptr;
}

void vehtypeSetTable(std::vector<VehicleType> table) { g_types = std::move(table); }

const VehicleType* vehTypeGetById(const char* id)
{
    if (!id)
        return nullptr;
    for (const VehicleType& t : g_types)
        if (std::strcmp(t.Id, id) == 0)
            return &t;
    return nullptr;
}

const VehicleType* vehTypeGetBySpec(WEAPON_SPEC spec) { return vehTypeGetBySpec(weapSpecValue(spec)); }

// Without a match *index keeps its old value, so test the returned pointer first. A spec of 0
// finds the first hidden type, if there is one.
const VehicleType* vehTypeGetBySpec(uint32_t spec, int* index)
{
    for (size_t i = 0; i < g_types.size(); ++i) {
        if (vehtypeSpec(g_types[i]) == spec) {
            if (index)
                *index = int(i);
            return &g_types[i];
        }
    }
    return nullptr;
}

int vehTypeWeaponGroup(const VehicleType* type, int loadout, int mountNumber)
{
    if (!type || loadout < 1 || loadout > VEH_LOADOUTS || mountNumber < 1 || mountNumber > VEH_MOUNTS)
        return -1;
    const VehicleLoadout& l = type->loadouts[loadout - 1];
    const int m = mountNumber - 1;
    if (l.mountObject[m][0])
        return m;
    for (const weaponType* w : l.mountWeapons[m])
        if (w)
            return m;
    return -1;
}

WEAPON_SPEC vehTypeGetSpecByIndex(int index)
{
    const VehicleType* t = vehtypeGetByIndex(index);
    return t ? t->WeaponSpec : WEAPON_SPEC{};
}

const char16_t* vehGetLocalizedNameKey(int kind, const VehicleType* type)
{
    // Cleared before the checks, so a refused call returns empty text and not the previous answer.
    g_lastName.clear();
    if (!type || kind < 1 || kind > 4)
        return g_lastName.c_str();
    const WEAPON_SPEC& s = type->WeaponSpec;
    char key[128];
    switch (kind) {
    case 1:
        std::snprintf(key, sizeof key, "common.vehicles.categories.%d", s.wCategory);
        break;
    case 2:
        std::snprintf(key, sizeof key, "common.vehicles.classes.%d", s.wClass);
        break;
    default:
        std::snprintf(key, sizeof key, kind == 3 ? "vehicles.%d.%d.%d.%d" : "vehicles.%d.%d.%d.%d.icon", s.wCountry,
                      s.wCategory, s.wClass, s.wType);
        break;
    }
    const char16_t* text = uiLocString(key);
    g_lastName = text ? text : u"";
    // A leading question mark counts as no translation. Categories and classes have no field to
    // fall back on, so theirs is returned as it came.
    if (kind >= 3 && (g_lastName.empty() || g_lastName[0] == u'?')) {
        const char* own = kind == 3 ? type->description : type->icon;
        g_lastName.assign(own, own + std::strlen(own)); // ASCII fields: widening is exact
    }
    return g_lastName.c_str();
}

std::string vehtypeKeymapClass(const VehicleType& type)
{
    const char* name = weapClassName(type.WeaponSpec.wClass);
    std::string s = name ? name : "";
    // The cast matters: tolower is undefined for negative values, which a plain char can hold.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* vehtypeControlSetName(const VehicleType& type) { return type.Id; }

bool vehtypeHidden(const VehicleType& type) { return vehtypeSpec(type) == 0; }
