// vehdata_dump DATA_DIR: loads the weapon tables, ammunition types, vehicle catalogue and component
// summaries from DATA_DIR the client's way and prints them as canonical JSON (sorted keys), in the
// shape tools/gen_vehdata.py writes what it expects.
#include "core/appdirs.h"
#include "core/fs.h"
#include "veh/ammocheck.h"
#include "veh/fmammo.h"
#include "veh/var.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "weap/weapammo.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <string>

using nlohmann::json;

namespace {

// N is deduced from the table, so tables of any row width work, but the row count is lost when the
// array is passed as a pointer: n has to stay within the real number of rows. Each row is copied
// up to its terminator. Empty rows are kept as "", so a text's place in the output is still its
// row number.
template <size_t N> json texts(const char (*rows)[N], int n)
{
    json a = json::array();
    for (int i = 0; i < n; ++i)
        a.push_back(rows[i]);
    return a;
}

json floats(const float* v, int n)
{
    json a = json::array();
    for (int i = 0; i < n; ++i)
        a.push_back(double(v[i]));
    return a;
}

json doubles3(const double* v)
{
    return json::array({v[0], v[1], v[2]});
}

// Builds the full object for gun position p in every case and reports through any, which must not
// be null, whether the position is worth printing. Not all fields count towards that: a position
// where only elevateMax is set still gives false, and vehicle() drops it. The child and parent
// links are compared with -1, not zero, because 0 is a valid position number.
json position(const VehicleType& t, int p, bool* any)
{
    json j;
    j["traverseRate"] = double(t.traverseRate[p]);
    j["elevationRate"] = double(t.elevationRate[p]);
    j["turretKind"] = t.turretKind[p];
    j["positionOrder"] = t.positionOrder[p];
    j["neutralState"] = t.neutralState[p];
    j["neutralTraverse"] = double(t.neutralTraverse[p]);
    j["neutralElevate"] = double(t.neutralElevate[p]);
    j["elevateStart"] = double(t.elevateStart[p]);
    j["elevateMax"] = double(t.elevateMax[p]);
    j["elevateMin"] = double(t.elevateMin[p]);
    j["traverseStart"] = double(t.traverseStart[p]);
    j["traverseMax"] = double(t.traverseMax[p]);
    j["traverseMin"] = double(t.traverseMin[p]);
    j["hoistTurret"] = t.hoistTurret[p];
    j["childGunPosition"] = t.childGunPosition[p];
    j["parentGunPosition"] = t.parentGunPosition[p];
    j["gunsightFile"] = t.gunsightFile[p];
    j["instGunsightFile"] = t.instGunsightFile[p];
    j["gunsightAlignMountObject"] = t.gunsightAlignMountObject[p];
    j["instGunsightAlignMountObject"] = t.instGunsightAlignMountObject[p];
    j["gunsightAlignRange"] = double(t.gunsightAlignRange[p]);
    j["gunsightBlocked"] = t.gunsightBlocked[p];
    j["instSightBlocked"] = t.instSightBlocked[p];
    j["multiCrewMode"] = t.multiCrewMode[p];
    // Starting from an explicit object makes a position without sounds print {} where a default
    // json would print null.
    json sounds = json::object();
    for (const auto& [k, v] : t.turretSounds[p])
        sounds[k] = v;
    j["sounds"] = sounds;
    *any = t.turretKind[p] || t.positionOrder[p] || t.multiCrewMode[p] || t.childGunPosition[p] != -1 ||
           t.parentGunPosition[p] != -1 || !t.turretSounds[p].empty() || t.gunsightFile[p][0] || t.traverseRate[p] != 0;
    return j;
}

// Most of the output comes from the loaded catalogue entry t, but the autopilot and cmp parts are
// read from disk again here, using t's folder and file names. index must be t's own catalogue
// number, since it is also handed to the component summary reader.
json vehicle(int index, const VehicleType& t)
{
    json j;
    j["index"] = index;
    j["Id"] = t.Id;
    j["Type"] = t.Type;
    j["WeaponSpec"] = vehtypeSpec(t);
    j["shape"] = t.shape;
    j["icon"] = t.icon;
    j["description"] = t.description;
    j["folder"] = t.folder;
    j["hasLoadout"] = t.hasLoadout;
    j["ZoduveOnly"] = t.ZoduveOnly;
    j["loadoutFilename"] = t.loadoutFilename;
    j["nonloadoutFilename"] = t.nonloadoutFilename;
    j["infoText"] = t.infoText;
    json files = json::object();
    const std::pair<const char*, const char*> named[] = {
        {"vehFile", t.vehFile},         {"controlFile", t.controlFile}, {"hitFile", t.hitFile},
        {"stateFile", t.stateFile},     {"turretFile", t.turretFile},   {"loadoutFile", t.loadoutFile},
        {"soundFile", t.soundFile},     {"autopilotFile", t.autopilotFile}};
    // A file the vehicle does not name is left out of the object altogether, so a missing key and
    // not an empty string marks it.
    for (const auto& [k, v] : named)
        if (v[0])
            files[k] = v;
    j["files"] = files;
    j["componentCount"] = t.componentCount;
    json comps = json::array();
    // componentCount bounds all the parallel component arrays. The nested braces become a JSON
    // object only because every inner pair starts with a string; one entry of another form would
    // turn the whole row into an array.
    for (int c = 0; c < t.componentCount; ++c)
        comps.push_back({{"name", t.componentNames[c]},
                         {"armour", double(t.componentArmour[c])},
                         {"v2", double(t.componentValue2[c])},
                         {"v3", double(t.componentValue3[c])},
                         {"v4", t.componentValue4[c]},
                         {"threshold", double(t.componentThreshold[c])}});
    j["components"] = comps;
    j["hitSound"] = texts(t.hitSound, 3);
    j["shrapHitSound"] = texts(t.shrapHitSound, 3);
    j["hitEnergyMaxVolume"] = double(t.hitEnergyMaxVolume);
    j["engineSound"] = texts(t.engineSound, 4);
    j["sirenSound"] = t.sirenSound;
    j["rollSound"] = t.rollSound;
    j["brakeSound"] = t.brakeSound;
    j["hasTreadSound"] = t.hasTreadSound;
    j["hasBrakeSound"] = t.hasBrakeSound;
    j["engineSpeedStart"] = floats(t.engineSpeedStart, 8);
    j["engineSpeedEnd"] = floats(t.engineSpeedEnd, 8);
    j["enginePitchStart"] = floats(t.enginePitchStart, 8);
    j["enginePitchEnd"] = floats(t.enginePitchEnd, 8);
    j["stateCount"] = t.stateCount;
    json states = json::array();
    for (int s = 0; s < t.stateCount; ++s) {
        const VehicleStateDef& d = t.states[s];
        // Several output keys differ from the fields they carry, for instance value2 is
        // secondNumber, name3 is partName and visValue is launchSpeed. Renaming a field must leave
        // its key alone.
        states.push_back({{"class", d.StateType},
                          {"kind", d.StateSubType},
                          {"value1", d.number},
                          {"value2", d.secondNumber},
                          {"crew", d.crewPosition},
                          {"name", d.name},
                          {"effectObject", d.nodeName},
                          {"name3", d.partName},
                          {"dependsOn", d.parentName},
                          {"visValue", d.launchSpeed}});
    }
    j["states"] = states;
    json masses = json::array();
    for (const VehicleMassEntry& m : t.massEntries) {
        // The first empty name ends the list, so an entry placed after a gap is not printed.
        if (!m.name[0])
            break;
        json inertia = json::array();
        for (const auto& row : m.unitInertia)
            inertia.push_back(doubles3(row));
        masses.push_back({{"name", m.name},
                          {"mass", m.massValue},
                          {"volume", m.volume},
                          {"centreOfMass", doubles3(m.centreOfMass)},
                          {"unitInertia", inertia}});
    }
    j["masses"] = masses;
    j["VehicleIsMultiCrew"] = t.VehicleIsMultiCrew;
    j["totalMass"] = double(t.totalMass);
    json used = json::array();
    // Flags are stored from 0 but printed from 1: flags set at 0 and 4 give [1, 5].
    for (int c = 0; c < VEH_MAX_HITLIST; ++c)
        if (t.hitMapUsed[c])
            used.push_back(c + 1);
    j["hitMapUsed"] = used;
    j["loadoutSounds"] = texts(t.loadoutSounds, 8);
    json mounts = json::array();
    for (int l = 0; l < VEH_LOADOUTS; ++l)
        for (int m = 0; m < VEH_MOUNTS; ++m) {
            const VehicleLoadout& lo = t.loadouts[l];
            // Mounts are printed only if they have an object, a first weapon or a sound; recoil
            // values alone do not count. As empty mounts vanish, each printed one carries its own
            // loadout and mount numbers.
            if (!lo.mountObject[m][0] && !lo.mountWeapons[m][0] && !lo.mountSound[m])
                continue;
            json weapons = json::array();
            // Null weapon slots are dropped while weaponObjects below keeps all four rows. With
            // weapons in slots 0 and 2, the second name in weapons belongs to the third row of
            // weaponObjects.
            for (int w = 0; w < 4; ++w)
                if (lo.mountWeapons[m][w])
                    weapons.push_back(lo.mountWeapons[m][w]->name);
            mounts.push_back({{"loadout", l},
                              {"mount", m},
                              {"object", lo.mountObject[m]},
                              {"sound", lo.mountSound[m]},
                              {"recoilNum", lo.recoilNum[m]},
                              {"recoilTime", double(lo.recoilTime[m])},
                              {"weapons", weapons},
                              {"weaponObjects", texts(lo.weaponObject[m], 4)}});
        }
    j["mounts"] = mounts;
    json positions = json::object();
    for (int p = 0; p < VEH_POSITIONS; ++p) {
        // Reset for every position, and the number becomes the key, so skipped positions do not
        // shift the others.
        bool any = false;
        json pj = position(t, p, &any);
        if (any)
            positions[std::to_string(p)] = pj;
    }
    j["positions"] = positions;
    j["bombSight"] = t.bombSight;
    j["bombMount"] = t.bombMount;
    j["bombSightPosition"] = t.bombSightPosition;
    j["manualBombDoor"] = t.manualBombDoor;

    if (t.autopilotFile[0]) {
        // Value-initialised so that the fields printed below are defined even when no file gets
        // read.
        AutopilotParams ap{};
        char path[128];
        // Stays -1 when the path cannot be joined; otherwise it is whatever varReadFile returned.
        // The parameters are printed in both cases, so failed has to be read along with them.
        int failed = -1;
        if (vehJoinDataPath(path, t.folder, t.autopilotFile))
            failed = varReadFile(&ap, &kAutopilotVarTable, path);
        // Turns a 3 by 3 gain table into nested arrays, one inner array per row.
        auto rows = [](const double(*m)[3]) {
            return json::array({doubles3(m[0]), doubles3(m[1]), doubles3(m[2])});
        };
        j["autopilot"] = {{"BestClimbSpeedKPH", ap.BestClimbSpeedKPH},
                          {"RotateSpeedKPH", ap.RotateSpeedKPH},
                          {"MaxTrim", doubles3(ap.MaxTrim)},
                          {"MaxAuto", doubles3(ap.MaxAuto)},
                          {"IsNoseWheel", ap.IsNoseWheel},
                          {"UseWepAutoTakeoff", ap.UseWepAutoTakeoff},
                          {"ClimbSpeedIncKPH", ap.ClimbSpeedIncKPH},
                          {"TrimP", rows(ap.TrimP)},
                          {"TrimI", rows(ap.TrimI)},
                          {"TrimD", rows(ap.TrimD)},
                          {"failed", failed}};
    } else {
        // null means the vehicle names no autopilot file, which differs from an object whose
        // failed value reports a read that went wrong.
        j["autopilot"] = nullptr;
    }

    VehicleComponentTable* table = nullptr;
    char folder[128];
    std::snprintf(folder, sizeof folder, "vehicles\\%s", t.folder);
    std::string base = t.vehFile;
    // The name is cut at the first dot, not the last: "abc.veh" gives "abc.cmp" and "a.b.veh"
    // gives "a.cmp". Without a dot, find returns npos and the whole name is kept before the suffix
    // is added.
    base = base.substr(0, base.find('.')) + ".cmp";
    // Zero means success here. The table then belongs to this function, and its values are copied
    // into rows before it is freed; vc must not be used after that.
    if (vehReadComponentSummary(&table, base.c_str(), folder, index, nullptr) == 0) {
        json rows = json::array();
        for (int c = 0; c < table->count; ++c) {
            const VehicleComponent& vc = table->components[c];
            json slots = json::array();
            for (int s = 0; s < 10; ++s)
                slots.push_back(vc.hitMap[s]);
            rows.push_back({{"name", vc.name}, {"type", vc.type}, {"hitMap", slots}, {"extended", vc.extendedHitMap}});
        }
        j["cmp"] = rows;
        vehFreeComponentTable(table);
    } else {
        j["cmp"] = nullptr;
    }
    return j;
}

} // namespace

// Exit code 2 means a missing argument and 1 a failed load, each with a message on stderr. The
// JSON is printed in one go at the end, so a failed load leaves no partial document.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vehdata_dump DATA_DIR\n");
        return 2;
    }
    // The data directory and file system mode are set before the first loader runs, since the
    // loaders are given only relative names or none at all.
    appDataDir = argv[1];
    fsSetMode(0);
    if (!weapReadWeaponTables("th_vuvor/weapon")) {
        std::fprintf(stderr, "weapon tables did not load\n");
        return 1;
    }
    fmReadAmmoTypes(nullptr);
    // Success is zero here, the reverse of weapReadWeaponTables above, which returns true.
    if (vehReadDefinitions() != 0) {
        std::fprintf(stderr, "catalogue did not load\n");
        return 1;
    }
    vehReadComponentFiles();

    json out;
    json vehicles = json::array();
    for (int i = 0; i < vehTypeCount(); ++i)
        vehicles.push_back(vehicle(i, *vehtypeGetByIndex(i)));
    out["vehicles"] = vehicles;
    json weapons = json::array();
    for (int i = 0; i < weapEntryCount(); ++i) {
        const WeaponEntry* e = weapEntryAt(i);
        weapons.push_back({{"key", weapSpecValue(e->key)},
                           {"short", e->shortName},
                           {"long", e->longName},
                           {"code", e->code[0]},
                           {"rangeA", e->rangeA},
                           {"alertRange", e->alertRange},
                           {"valueC", e->valueC},
                           {"vehicleTypeIndex", e->vehicleTypeIndex}});
    }
    out["weapons"] = weapons;
    json lists = json::object();
    // Covers list numbers 1 to 1535. Lists without entries are skipped, and a list numbered
    // outside this range would not appear.
    for (uint32_t list = 1; list < 6 * 256; ++list) {
        const int n = weapSpawnListSize(list);
        if (!n)
            continue;
        json names = json::array();
        for (int k = 0; k < n; ++k)
            names.push_back(weapSpawnListEntry(list, k)->shortName);
        // Keys are text and sort as text, so list "10" comes before list "2" in the output.
        lists[std::to_string(list)] = names;
    }
    out["spawnLists"] = lists;
    json types = json::object();
    for (int i = 0; i < weaponTypeCount(); ++i) {
        // The weapon-type names the loadouts wrote to, through the same look-up they use.
        const std::string name = weaponTypeAt(i)->name;
        weaponType* w = nullptr;
        weapFindWeaponType(&w, name.c_str());
        // Names the look-up does not find are left out. Entries sharing a name end up under one
        // key, the later one overwriting the earlier.
        if (!w)
            continue;
        types[name] = {{"shockDust", w->shockDust}, {"MaxOverSupply", w->MaxOverSupply}, {"InfResupply", double(w->InfResupply)}};
    }
    out["weaponTypes"] = types;
    json ammo = json::array();
    for (int i = 0; i < fmAmmoTypeCount(); ++i) {
        const weapAmmoType* a = fmGetAmmoType(i);
        // Unnamed entries are skipped, so a place in the printed array need not equal the
        // ammunition type number; use the index field for that.
        if (!a->name[0])
            continue;
        ammo.push_back({{"name", a->name},
                        {"index", a->index},
                        {"kind", a->kind},
                        {"diameter", double(a->diameter)},
                        {"weight", double(a->weight)},
                        {"velocity", double(a->velocity)},
                        {"explosive", double(a->explosive)},
                        {"fuzeType", a->fuzeType},
                        {"useNewHE", a->useNewHE},
                        {"nheMinPieces", a->nheMinPieces},
                        {"nheMaxMassMult", double(a->nheMaxMassMult)},
                        {"ricochetAngle", double(a->ricochetAngle)},
                        {"hitEffect", a->hitEffect},
                        {"tracerScale", double(a->tracerScale)},
                        {"penetrationConstant", double(a->penetrationConstant)},
                        {"maxCalcDistance", a->maxCalcDistance},
                        {"check", fmAmmoCheckValue(a)}});
    }
    out["ammo"] = ammo;
    // dump(1) indents by one space and throws on text that is not valid UTF-8, so every string
    // gathered above has to be valid UTF-8.
    std::printf("%s\n", out.dump(1).c_str());
    // The tables are released only after printing. Loadouts point to weapon entries, so vehicle()
    // must not be called once these have gone; out itself holds copies.
    fmFreeAmmoTypes(nullptr);
    weapFreeTables();
    return 0;
}
