/*
 * Decides which default control set each group uses and stacks default and user key maps into the
 * source slots for the vehicle being played. imapLoadPresets comes first: it selects a preset per
 * group, and without one imapGroupDefaultPath gives no path and the group's default map stays
 * empty. imapLoadKeymaps then fills the slots from the general groups up to the vehicle's own
 * maps, each default before its user map, notes whether looking and aiming share an input, and
 * applies the calibration. The key editor uses the same readers, writer and group numbering.
 */
#include "input/keymaps.h"

#include "core/pref.h"
#include "input/dip.h"
#include "input/imapname.h"

#include <cstdio>
#include <algorithm>
#include <strings.h>

namespace {
keymapGroup g_groups[IMAP_GROUPS];

bool present(int32_t required)
{
    switch (required) {
    case IMAP_REQUIRES_JOYSTICK:
        return dipJoystickCount() > 0;
    case IMAP_REQUIRES_MOUSE:
        return dipHasMouse();
    case IMAP_REQUIRES_KEYBOARD:
        return dipHasKeyboard();
    default:
        return true;
    }
}

std::string prefKey(int group)
{
    char key[32];
    snprintf(key, sizeof key, "input.presets.%d", group);
    return key;
}

std::string attribute(xmlNodePtr node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}
} // namespace

ImapPresetLoader::ImapPresetLoader(const char* path) : XMLLoader2(path)
{
    setElementHandler("category", this, &ImapPresetLoader::category);
    setElementHandler("preset", this, &ImapPresetLoader::preset);
}

ImapPresetLoader::~ImapPresetLoader() = default;

// Sets the group that the preset handler files its presets under. Leaving the element, or a name
// no group has, puts it back to -1, and presets met then are ignored.
bool ImapPresetLoader::category(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering) {
        m_group = -1;
        return true;
    }
    const std::string name = attribute(node, "name");
    m_group = -1;
    for (int g = 0; g < IMAP_GROUPS; ++g)
        if (strcasecmp(name.c_str(), imapGroupName(g)) == 0)
            m_group = g;
    return m_group >= 0;
}

bool ImapPresetLoader::preset(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || m_group < 0)
        return true;
    keymapPreset p;
    p.group = m_group;
    p.path = attribute(node, "path");
    p.ez = int32_t(strtol(attribute(node, "ez").c_str(), nullptr, 10));
    const std::string name = attribute(node, "name");
    p.name = imapGroupName(m_group);
    if (!name.empty())
        p.name += "." + name;
    const std::string required = attribute(node, "requires");
    p.required = !strcasecmp(required.c_str(), "joystick") ? IMAP_REQUIRES_JOYSTICK
                 : !strcasecmp(required.c_str(), "mouse")  ? IMAP_REQUIRES_MOUSE
                 : !strcasecmp(required.c_str(), "keyboard") ? IMAP_REQUIRES_KEYBOARD
                                                             : IMAP_REQUIRES_ANY;
    // The position in this list is what the preference stores, so reordering the presets in the
    // XML file changes which one a saved choice means.
    g_groups[m_group].presets.push_back(p);
    return true;
}

void imapLoadPresets()
{
    for (keymapGroup& g : g_groups) {
        g.presets.clear();
        g.selected = 0; // an index into the list before would be stale
    }
    {
        ImapPresetLoader loader("cfml/presets.xml");
        loader.load(nullptr);
    }
    for (int group = 0; group < IMAP_GROUPS; ++group) {
        keymapGroup& g = g_groups[group];
        const int32_t p = prefGetInt(prefKey(group).c_str(), -1);
        // A saved index is kept only while the list still has it: 5 with three presets falls
        // through to the first preset whose device is present. If none is, index 0 stays selected.
        if (p >= 0 && p < int32_t(g.presets.size())) {
            g.selected = p;
            continue;
        }
        for (size_t i = 0; i < g.presets.size(); ++i)
            if (present(g.presets[i].required)) {
                g.selected = int(i);
                break;
            }
    }
}

// An index outside the list changes neither selection nor preference. Nothing is reloaded here;
// the choice counts the next time imapGroupDefaultPath is asked.
bool imapSetKeymapPreset(int group, int index)
{
    if (group < 0 || group >= IMAP_GROUPS)
        return false;
    keymapGroup& g = g_groups[group];
    if (index >= 0 && index < int(g.presets.size())) {
        g.selected = index;
        prefSetInt(prefKey(group).c_str(), index);
    }
    return g.selected == index;
}

const keymapGroup* imapGetKeymapGroup(int group)
{
    return group >= 0 && group < IMAP_GROUPS ? &g_groups[group] : nullptr;
}

// Picks the smallest ez that is not below level, the earlier preset on a tie: ez values 1, 3, 2
// with level 2 select index 2. The choice is not written to the preferences, so the next
// imapLoadPresets goes by the saved index again. True means the selection changed.
bool imapSelectPresetForLevel(int group, int level)
{
    if (level == 0 || group < 0 || group >= IMAP_GROUPS || g_groups[group].presets.empty())
        return false;
    keymapGroup& g = g_groups[group];
    int best = -1;
    for (size_t i = 0; i < g.presets.size(); ++i)
        if (g.presets[i].ez >= level && (best < 0 || g.presets[i].ez < g.presets[size_t(best)].ez))
            best = int(i);
    if (best < 0 || best == g.selected)
        return false;
    g.selected = best;
    return true;
}

std::string imapGroupDefaultPath(int group)
{
    const keymapGroup* g = imapGetKeymapGroup(group);
    if (!g || g->selected < 0 || g->selected >= int(g->presets.size()))
        return {};
    return "cfml/" + g->presets[size_t(g->selected)].path;
}

// ---- key maps of the player's vehicle ----

#include "app/look.h"
#include "core/fs.h"
#include "input/calibration.h"
#include "input/controlset.h"
#include "input/imap.h"
#include "input/keymaps_local.h"
#include "veh/vehtype.h"

#include <memory>

namespace {

int g_sharedMouse = 0;
int g_torsoSharesMouse = 1;

constexpr int kMaxVehicleTypes = IMAP_MAX_VEHICLE_TYPES;

// The vehicle Type that belongs to each group; 0 marks a group without vehicles. Groups 3 to 5 all
// take type 4 and are told apart by kGroupClass. groupOfVehicle holds the reverse mapping and has
// to change along with it.
const int kGroupCategory[IMAP_GROUPS] = {0, 0, 3, 4, 4, 4, 2, 5, 0};
const char* const kGroupClass[IMAP_GROUPS] = {"", "", "", "tank", "truck", "gun", "", "", ""};

using MapPtr = std::unique_ptr<keymap, void (*)(keymap*)>;
MapPtr newMap() { return MapPtr(keymapCreate(), keymapFree); }

// Collects the input bound to each look and aim axis while slots 4 to 7 are filled; 0 means none.
// scan runs after each slot in rising order, so a later slot overrides an earlier one, and an axis
// it does not mention keeps its value.
struct AxisFindings {
    uint32_t m = 0, th = 0, tv = 0, tt = 0, te = 0;
    void scan(const keymap* map)
    {
        auto find = [&](const char* name, uint32_t* out) {
            keymapEntry e;
            // An entry without keys sets 0, so a cleared user binding cancels the default found
            // before it.
            if (keymapFind(map, imapFunctionByName(name), 0, KEYMAP_AXIS, &e) == 0)
                *out = e.numKeys > 0 ? e.keys[0] : 0;
        };
        find("mouselookx", &m);
        find("mouselooky", &m);
        find("fptorsohorizontalaxis", &th);
        find("fptorsoverticalaxis", &tv);
        find("turretraverse", &tt);
        find("turretelevate", &te);
    }
    // Separate (0) needs both aim axes bound and neither on the look input. With m at 5, a 7 and b
    // 8 give 0, while a 5 or b 0 gives 1.
    static int shares(uint32_t m, uint32_t a, uint32_t b) { return (m != a && b != 0 && m != b && a != 0) ? 0 : 1; }
};

// Type 4 without a class falls back to group 0, while an unknown class gives -1, as do the types
// not listed. With -1, imapLoadKeymaps reads no maps beyond groups 0 and 1.
int groupOfVehicle(const VehicleType& v)
{
    const std::string className = vehtypeKeymapClass(v);
    switch (v.Type) {
    case 2:
        return 6;
    case 3:
        return 2;
    case 5:
        return 7;
    case 4:
        if (className.empty())
            return 0;
        for (int g = 3; g <= 5; ++g)
            if (className == kGroupClass[g])
                return g;
        return -1;
    default:
        return -1;
    }
}

void applyCalibration(int group, const VehicleType* v)
{
    // Writes pending edits to global.calib first, since that file may be the one read below.
    imapKeymapEditReleaseCalibration();
    std::string path = "cfml/global.calib";
    // A file for the group wins over one for the vehicle, and global.calib serves when neither
    // exists.
    if (group >= 0 && fsUserFileExists(("cfml/" + std::string(imapGroupName(group)) + ".calib").c_str()))
        path = "cfml/" + std::string(imapGroupName(group)) + ".calib";
    else if (v && imapPlainName(vehtypeControlSetName(*v)) &&
             fsUserFileExists(("cfml/" + std::string(vehtypeControlSetName(*v)) + ".calib").c_str()))
        path = "cfml/" + std::string(vehtypeControlSetName(*v)) + ".calib";
    calibrationSet* set = imapReadCalibration(path.c_str());
    if (!set)
        return;
    set->aimScale1 = set->aimScale2;
    imapMouseScale = set->mouseXScale;
    imapAimScalar = set->aimScale2;
    imapClearCalibrationCurves();
    for (const controlCalibration& c : set->controls) {
        const float values[4] = {c.low, c.bendX, c.bendY, c.high};
        imapAddCalibrationCurve(c.code, 2, 4, values);
    }
    imapFreeCalibration(set);
}

} // namespace

// Base names are joined into "cfml/" paths, so separators, colons and the dot names are refused,
// and a zero byte too, as c_str() would end the path there. "a.b" passes, "a/b" does not.
bool imapPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == 0)
            return false;
    return true;
}

void imapReadDefaultMap(keymap* map, const std::string& path, const std::vector<int32_t>& filter)
{
    // Cleared before anything can fail: imapLoadKeymaps reuses one map for slot after slot, and a
    // missing file must not leave the previous slot's bindings in it.
    keymapClear(map);
    if (path.empty())
        return;
    int64_t h = fsOpen(path.c_str(), true);
    if (h < 0)
        return;
    imapReadControlSetFiltered(map, filter, h);
    fsClose(h);
}

bool imapReadUserMap(keymap* map, const std::string& base, const std::vector<int32_t>& filter)
{
    keymapClear(map);
    if (!imapPlainName(base))
        return false;
    int64_t h = fsOpenUserFile(imapUserMapPath(base).c_str());
    if (h < 0)
        return false;
    imapReadControlSetFiltered(map, filter, h);
    fsClose(h);
    return true;
}

std::string imapUserMapPath(const std::string& base) { return "cfml/" + base + ".cfml"; }

std::string imapVehicleDefaultPath(const VehicleType& v)
{
    const std::string base = vehtypeControlSetName(v);
    return imapPlainName(base) ? "cfml/" + base + ".cfml" : std::string();
}

const VehicleType* imapGetKeymapVehicles(int group, int n)
{
    const int index = imapGroupVehicle(group, n);
    return index < 0 ? nullptr : vehtypeGetByIndex(index);
}

// n counts matching visible types only, so ordinals have no gaps and a caller can stop at the
// first -1. With Types 3, 2, 2 in the table, group 6 has index 1 as ordinal 0 and index 2 as
// ordinal 1.
int imapGroupVehicle(int group, int n)
{
    if (group < 0 || group >= IMAP_GROUPS || kGroupCategory[group] == 0 || n < 0 || n >= vehTypeCount())
        return -1;
    const int count = std::min(vehTypeCount(), kMaxVehicleTypes);
    for (int i = 0; i < count; ++i) {
        const VehicleType* v = vehtypeGetByIndex(i);
        if (!v || vehtypeHidden(*v) || v->Type != kGroupCategory[group])
            continue;
        if (group >= 3 && group <= 5 && vehtypeKeymapClass(*v) != kGroupClass[group])
            continue;
        if (n-- == 0)
            return i;
    }
    return -1;
}

int imapMouseLookSharesAim() { return g_sharedMouse; }
int imapTorsoSharesMouse() { return g_torsoSharesMouse; }

int imapLoadKeymaps(int vehicleType)
{
    const VehicleType* v = nullptr;
    // An invalid vehicle type is turned away before the slots are emptied, so the bindings in
    // force survive that error.
    if (vehicleType >= 0) {
        v = vehicleType < kMaxVehicleTypes ? vehtypeGetByIndex(vehicleType) : nullptr;
        if (!v)
            return -1;
    }
    // Vehicles fill different numbers of slots; emptying them all keeps the last vehicle's maps
    // from showing through.
    for (int s = 0; s < IMAP_SOURCE_SLOTS; ++s)
        imapSetSourceSlot(nullptr, s);
    MapPtr map = newMap(), part = newMap();
    if (!map || !part)
        return IMAP_ERR_MEMORY;

    // Without a vehicle just the four voice functions are bound, gathered from every group:
    // defaults in slot 0, user maps in slot 1.
    if (!v) {
        const std::vector<int32_t> voice = {imapFunctionByName("ivctransmitchat"), imapFunctionByName("ivctransmitradio"),
                                            imapFunctionByName("ivctransmitcycle"), imapFunctionByName("ivctoggleactive")};
        for (int user = 0; user < 2; ++user) {
            keymapClear(map.get());
            for (int g = 0; g < IMAP_GROUPS; ++g) {
                if (user)
                    imapReadUserMap(part.get(), imapGroupName(g), voice);
                else
                    imapReadDefaultMap(part.get(), imapGroupDefaultPath(g), voice);
                for (int i = 0; i < keymapCount(part.get()); ++i)
                    keymapInsertNextId(map.get(), *keymapAt(part.get(), i));
            }
            imapSetSourceSlot(map.get(), user);
        }
        g_sharedMouse = 1;
        applyCalibration(-1, nullptr);
        return 0;
    }

    imapReadDefaultMap(map.get(), imapGroupDefaultPath(0), {});
    imapSetSourceSlot(map.get(), 0);
    imapReadUserMap(map.get(), imapGroupName(0), {});
    imapSetSourceSlot(map.get(), 1);
    if (v->Type != 2) {
        imapReadDefaultMap(map.get(), imapGroupDefaultPath(1), {});
        imapSetSourceSlot(map.get(), 2);
        imapReadUserMap(map.get(), imapGroupName(1), {});
        imapSetSourceSlot(map.get(), 3);
    }
    const int group = groupOfVehicle(*v);
    if (group >= 0) {
        AxisFindings f;
        // Slots 4 and 5 hold the vehicle's group, 6 and 7 the vehicle type itself. The map is
        // scanned after each read, as the next read overwrites it.
        for (int s = 4; s < 8; ++s) {
            switch (s) {
            case 4:
                imapReadDefaultMap(map.get(), imapGroupDefaultPath(group), {});
                break;
            case 5:
                imapReadUserMap(map.get(), imapGroupName(group), {});
                break;
            case 6:
                imapReadDefaultMap(map.get(), imapVehicleDefaultPath(*v), {});
                break;
            default:
                imapReadUserMap(map.get(), vehtypeControlSetName(*v), {});
                break;
            }
            imapSetSourceSlot(map.get(), s);
            f.scan(map.get());
        }
        if (v->Type == 2) {
            g_torsoSharesMouse = AxisFindings::shares(f.m, f.th, f.tv);
            // The soldier's mouse look steps aside while his aim has the mouse.
            lookSetAimSharesMouseLook(g_torsoSharesMouse);
        } else
            g_sharedMouse = AxisFindings::shares(f.m, f.tt, f.te);
    } else {
        g_sharedMouse = 1;
    }
    applyCalibration(group, v);
    // Type 1 has no group, so the loop above did not run and slot 6 is free for this fixed map.
    if (v->Type == 1) {
        keymapClear(map.get());
        auto add = [&](const char* function, int32_t type, uint32_t input) {
            keymapEntry e{};
            e.functionCode = imapFunctionByName(function);
            e.keymapType = type;
            e.numKeys = 1;
            e.keys[0] = input;
            keymapInsertNextId(map.get(), e);
        };
        add("mouselookx", KEYMAP_AXIS, 0x80000000u);
        add("mouselooky", KEYMAP_AXIS, 0x80000001u);
        add("changefovup", KEYMAP_KEYPRESS, 0x70001000u);
        add("changefovdown", KEYMAP_KEYPRESS, 0x70001001u);
        imapSetSourceSlot(map.get(), 6);
    }
    return 0;
}

// Writes to the path that imapReadUserMap reads from. The checks on group, vehicle and name come
// before fsCreateUserFile, so a refused call creates no file.
int imapWriteKeymapFile(const keymap* map, int group, int ordinal)
{
    std::string base;
    if (ordinal < 0) {
        if (group < 0 || group >= IMAP_GROUPS)
            return -1;
        base = imapGroupName(group);
    } else {
        const int type = imapGroupVehicle(group, ordinal);
        const VehicleType* v = type >= 0 ? vehtypeGetByIndex(type) : nullptr;
        if (!v)
            return -1;
        base = vehtypeControlSetName(*v);
    }
    if (!imapPlainName(base))
        return -1;
    const int64_t h = fsCreateUserFile(imapUserMapPath(base).c_str());
    if (h < 0)
        return -1;
    const int result = imapWriteControlSet(map, h);
    fsClose(h);
    return result;
}
