/*
 * Keeps editable copies of the default and user key maps, looks bindings up across them and writes
 * edited user maps to disk. vy7KeymapInit fills the tables and the calibration set; the edit calls
 * then change user maps alone and mark them changed, and imapSaveKeymaps writes the marked ones.
 * imapLoadKeymaps reads files, not these copies, so an edit takes effect in play once it is saved
 * and the maps are loaded again. Calibration edits stay in one set until
 * imapKeymapEditReleaseCalibration writes and frees it.
 */
#include "input/keymapedit.h"

#include "core/appdirs.h"
#include "core/fs.h"
#include "input/calibration.h"
#include "input/imapname.h"
#include "input/keymaps.h"
#include "input/keymaps_local.h"
#include "veh/vehtype.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

struct MapDeleter {
    void operator()(keymap* m) const { keymapFree(m); }
};
using MapPtr = std::unique_ptr<keymap, MapDeleter>;

// Both pointers are null until ensure runs and again after freeMaps, so code that reaches a table
// entry directly calls ensure before it uses a map.
struct EditMaps {
    MapPtr defaults;
    MapPtr user;
    bool changed = false;
    bool hasUser = false;

    void ensure()
    {
        if (!defaults)
            defaults.reset(keymapCreate());
        if (!user)
            user.reset(keymapCreate());
    }
};

EditMaps g_groups[IMAP_GROUPS];
// Indexed by vehicle type, not by ordinal. One entry per type is enough because imapGroupVehicle
// places a type in at most one group.
EditMaps g_vehicles[IMAP_MAX_VEHICLE_TYPES];
// Owned here; null before vy7KeymapInit and after a release, when the sensitivity getters fall
// back to constants and the setters do nothing.
calibrationSet* g_calibration = nullptr;
char g_keyname[128];

const char* const kGlobalCalibration = "cfml/global.calib";

bool validGroup(int group) { return group >= 0 && group < IMAP_GROUPS; }

// The vehicle type of the group's ordinal-th member; -1 when there is none.
int memberType(int group, int ordinal)
{
    if (!validGroup(group) || ordinal < 0)
        return -1;
    const int type = imapGroupVehicle(group, ordinal);
    return type >= 0 && type < IMAP_MAX_VEHICLE_TYPES ? type : -1;
}

// The maps (group, ordinal) addresses, created empty on first use; null when it names nothing.
EditMaps* mapsOf(int group, int ordinal)
{
    if (!validGroup(group))
        return nullptr;
    EditMaps* m = nullptr;
    if (ordinal < 0) {
        m = &g_groups[group];
    } else {
        const int type = memberType(group, ordinal);
        if (type < 0)
            return nullptr;
        m = &g_vehicles[type];
    }
    m->ensure();
    return m;
}

// The user file's base name of (group, ordinal); empty when it has none.
std::string userBase(int group, int ordinal)
{
    if (ordinal < 0)
        return imapGroupName(group);
    const VehicleType* v = vehtypeGetByIndex(memberType(group, ordinal));
    return v ? std::string(vehtypeControlSetName(*v)) : std::string();
}

// Compares byte for byte from numKeys to the end of the struct; members declared before numKeys
// are left out, so moving one across it changes what counts as the same binding.
bool samePayload(const keymapEntry& a, const keymapEntry& b)
{
    return memcmp(&a.numKeys, &b.numKeys, sizeof(keymapEntry) - offsetof(keymapEntry, numKeys)) == 0;
}

// Both reads clear their map first, so a missing file leaves an empty map and unsaved edits are
// lost.
void readMaps(EditMaps& m, const std::string& defaultPath, const std::string& base)
{
    m.ensure();
    imapReadDefaultMap(m.defaults.get(), defaultPath, {});
    m.hasUser = imapReadUserMap(m.user.get(), base, {});
    m.changed = false;
}

void freeMaps(EditMaps& m)
{
    m.defaults.reset();
    m.user.reset();
    m.changed = false;
    m.hasUser = false;
}

// Finds the entry for a control or adds one at the front, so a null result means just that no
// calibration set is held. The pointer is into the set and ends with it.
controlCalibration* controlOf(uint32_t code)
{
    if (!g_calibration)
        return nullptr;
    for (controlCalibration& c : g_calibration->controls)
        if (c.code == code)
            return &c;
    controlCalibration fresh;
    fresh.code = code;
    g_calibration->controls.push_front(fresh);
    return &g_calibration->controls.front();
}

} // namespace

void imapKeymapEditReleaseCalibration()
{
    if (!g_calibration)
        return;
    // Saved before it is freed, or the edits would be lost.
    imapSaveCalibration(g_calibration, kGlobalCalibration);
    imapFreeCalibration(g_calibration);
    g_calibration = nullptr;
}

// The group defaults come from the preset selected at this moment, so imapLoadPresets has to run
// first, and a later preset change does not alter the copies held here.
int vy7KeymapInit(int)
{
    if (!appUserDir.empty())
        pathMakeDirChain((appUserDir + "/cfml").c_str());
    for (int g = 0; g < IMAP_GROUPS; ++g) {
        readMaps(g_groups[g], imapGroupDefaultPath(g), imapGroupName(g));
        for (int n = 0; n < IMAP_MAX_VEHICLE_TYPES; ++n) {
            const int type = memberType(g, n);
            if (type < 0)
                break;
            const VehicleType* v = vehtypeGetByIndex(type);
            readMaps(g_vehicles[type], imapVehicleDefaultPath(*v), vehtypeControlSetName(*v));
        }
    }
    if (g_calibration)
        imapFreeCalibration(g_calibration);
    g_calibration = imapReadCalibration(kGlobalCalibration);
    return 0;
}

void vy7KeymapKill()
{
    for (EditMaps& m : g_groups)
        freeMaps(m);
    for (EditMaps& m : g_vehicles)
        freeMaps(m);
    imapKeymapEditReleaseCalibration();
}

// Searches from the most specific map to the least and stops at the first hit: with one binding in
// the vehicle's default map and another in the group's user map, the vehicle's wins and level is
// 2. An ordinal without a member is no error, as the search goes on with the group. out and level
// are written on success alone.
int imapGetKeymapEntry(int group, int ordinal, int32_t function, int32_t id, int32_t type, keymapEntry* out,
                       int* level)
{
    if (!validGroup(group))
        return -1;
    keymapEntry found{};
    int where = -1;
    if (ordinal >= 0) {
        const int vehicle = memberType(group, ordinal);
        if (vehicle >= 0) {
            EditMaps& v = g_vehicles[vehicle];
            v.ensure();
            if (keymapFind(v.user.get(), function, id, type, &found) == 0 ||
                keymapFind(v.defaults.get(), function, id, type, &found) == 0)
                where = 2;
        }
    }
    if (where < 0) {
        EditMaps& g = g_groups[group];
        g.ensure();
        if (keymapFind(g.user.get(), function, id, type, &found) == 0)
            where = 1;
        else if (keymapFind(g.defaults.get(), function, id, type, &found) == 0)
            where = 0;
    }
    if (where < 0)
        return IMAP_ERR_NOT_FOUND;
    if (out)
        *out = found;
    if (level)
        *level = where;
    return 0;
}

int imapSetKeymapEntry(int group, int ordinal, int32_t function, int32_t id, const keymapEntry& entry)
{
    EditMaps* m = mapsOf(group, ordinal);
    if (!m)
        return -1;
    keymapEntry e = entry;
    e.functionCode = function;
    e.id = id;
    // Compares with the binding in force at any level, not just this user map: giving a vehicle
    // the keys its group already has stores nothing and leaves the changed flag alone.
    keymapEntry current;
    if (imapGetKeymapEntry(group, ordinal, function, id, e.keymapType, &current, nullptr) == 0 &&
        samePayload(current, e))
        return 0;
    // With bit 8 set, the caller's release settings for an absolute key are overwritten: control
    // bits of 10 (8 and 2) give a releasePercent of 0, and 8 alone gives 0.5.
    const int32_t bits = imapFunctionControlBits(function);
    if (e.keymapType == KEYMAP_KEYABSOLUTE && (bits & 8)) {
        e.onrelease = 1;
        e.releasePercent = (bits & 2) ? 0.0f : 0.5f;
    }
    m->changed = true;
    return keymapInsert(m->user.get(), e);
}

void imapClearKeymap(int group, int ordinal, int32_t function, int32_t id, int32_t type)
{
    EditMaps* m = mapsOf(group, ordinal);
    if (!m)
        return;
    // Stored rather than removed, because the lookup must find an entry here to stop before the
    // default. An axis keeps a key count of 0, which AxisFindings reads as no input.
    keymapEntry e{};
    e.functionCode = function;
    e.id = id;
    e.keymapType = type;
    if (type != KEYMAP_AXIS)
        e.numKeys = 1; // one control, input code 0: bound to nothing
    keymapInsert(m->user.get(), e);
    m->changed = true;
}

void imapResetKeymap(int group, int ordinal, int32_t function, int32_t id, int32_t type)
{
    EditMaps* m = mapsOf(group, ordinal);
    if (!m)
        return;
    keymapRemove(m->user.get(), function, id, type);
    m->changed = true;
}

void imapRemoveAll(int group, int ordinal)
{
    EditMaps* m = mapsOf(group, ordinal);
    if (!m)
        return;
    keymapClear(m->user.get());
    m->changed = true;
}

int imapRestoreKeymap(int group, int ordinal)
{
    EditMaps* m = mapsOf(group, ordinal);
    if (!m)
        return -1;
    // Read aside first: without a file the edited map stays as it is.
    MapPtr fresh(keymapCreate());
    if (fresh && imapReadUserMap(fresh.get(), userBase(group, ordinal), {}))
        m->user = std::move(fresh);
    m->changed = false;
    return -1;
}

int imapIsDirty(int group, int ordinal)
{
    EditMaps* m = mapsOf(group, ordinal);
    return m ? int(m->changed) : -1;
}

int imapHasUserKeymap(int group, int ordinal)
{
    EditMaps* m = mapsOf(group, ordinal);
    return m ? int(m->hasUser) : -1;
}

int imapSaveKeymaps()
{
    int result = -1;
    for (int g = 0; g < IMAP_GROUPS; ++g) {
        EditMaps& group = g_groups[g];
        if (group.changed) {
            group.ensure();
            result = imapWriteKeymapFile(group.user.get(), g, -1);
            group.changed = false;
        }
        for (int n = 0; n < IMAP_MAX_VEHICLE_TYPES; ++n) {
            const int type = memberType(g, n);
            if (type < 0)
                break;
            EditMaps& v = g_vehicles[type];
            if (!v.changed)
                continue;
            v.ensure();
            result = imapWriteKeymapFile(v.user.get(), g, n);
            v.changed = false;
        }
    }
    return result;
}

const char* vy7imapGetFuncKeyname(int group, int vehicleType, int32_t function, int32_t id, int32_t type)
{
    g_keyname[0] = 0;
    if (group < 0) {
        const VehicleType* v = vehicleType >= 0 ? vehtypeGetByIndex(vehicleType) : nullptr;
        group = imapFunctionGroup(function, v ? v->Type : 0);
    }
    if (!validGroup(group))
        return g_keyname;
    const bool axis = imapFunctionValueKind(function) == IMAP_VALUE_AXIS;
    if (type == -1)
        type = axis ? KEYMAP_AXIS : KEYMAP_KEYPRESS;
    // Filled just on success; the order of the tests below keeps an unset entry from being read.
    keymapEntry e;
    // The group's maps only: vehicle maps are not consulted here.
    if (imapGetKeymapEntry(group, -1, function, id, type, &e, nullptr) != 0 || e.numKeys < 1 || e.keys[0] == 0)
        return g_keyname;
    const int count = axis ? 1 : (e.numKeys < 4 ? e.numKeys : 4);
    std::string text;
    for (int i = 0; i < count; ++i) {
        char part[128];
        imapControlDisplayText(e.keys[i], part, sizeof part);
        if (i)
            text += ", ";
        text += part;
    }
    snprintf(g_keyname, sizeof g_keyname, "%s", text.c_str());
    return g_keyname;
}

float imapGetMouseSensitivity() { return g_calibration ? g_calibration->mouseXScale : 1.5f; }
float imapGetAimSensitivity() { return g_calibration ? g_calibration->aimScale1 : 0.9f; }

void imapSetMouseSensitivity(float scale)
{
    if (g_calibration)
        g_calibration->mouseXScale = g_calibration->mouseYScale = scale;
}

// Both aim scales move together: the getter reads aimScale1, while applyCalibration takes
// aimScale2.
void imapSetAimSensitivity(float scale)
{
    if (g_calibration)
        g_calibration->aimScale1 = g_calibration->aimScale2 = scale;
}

void imapSetControlCalibration(uint32_t code, float low, float high, float bendX, float bendY)
{
    if (controlCalibration* c = controlOf(code)) {
        c->low = low;
        c->high = high;
        c->bendX = bendX;
        c->bendY = bendY;
    }
}

// Asking about a control without an entry adds one through controlOf, and it is saved with the
// set. The zeros in none serve when no set is held.
void imapGetControlCalibration(uint32_t code, float* low, float* high, float* bendX, float* bendY)
{
    const controlCalibration* c = controlOf(code);
    const controlCalibration none{code, 0.0f, 0.0f, 0.0f, 0.0f};
    if (!c)
        c = &none;
    if (low)
        *low = c->low;
    if (high)
        *high = c->high;
    if (bendX)
        *bendX = c->bendX;
    if (bendY)
        *bendY = c->bendY;
}

// imapBindingIndex tests the same style bits and must stay in step, as type and id together name
// one binding. Style 0x40 gives absolute keys with id 4 for slot 1 and 6 for slot 2; style 0 gives
// delta keys with ids 2 and 3.
int32_t imapBindingType(int32_t function, int slot)
{
    if (imapFunctionValueKind(function) != IMAP_VALUE_AXIS)
        return KEYMAP_KEYPRESS;
    if (slot == 0)
        return KEYMAP_AXIS;
    const int32_t style = imapFunctionControlBits(function) & 0xF0;
    return (style & 0x10) || style == 0 || (style & 0x80) ? KEYMAP_KEYDELTA : KEYMAP_KEYABSOLUTE;
}

int32_t imapBindingIndex(int32_t function, int slot)
{
    if (imapFunctionValueKind(function) != IMAP_VALUE_AXIS || slot == 0 || (slot != 1 && slot != 2))
        return slot;
    const int32_t style = imapFunctionControlBits(function) & 0xF0;
    const bool first = slot == 1;
    if ((style & 0x10) || style == 0)
        return first ? 2 : 3;
    if (style & 0x80)
        return first ? 0 : 1;
    if (!(style & 0x40))
        return first ? 0 : 10;
    return first ? 4 : 6;
}
