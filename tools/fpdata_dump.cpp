// fpdata_dump DATA_DIR: runs the infantry data loads of the trooper start-up over DATA_DIR
// and prints the 65 weapon records, the 142 tuning values, the visible loadouts, the position
// adjustments (both sets and the answer of every query) and the third-person data (timings, hit
// locations, surface sounds, kit tables, blend table) as canonical JSON (sorted keys), in the
// shape tools/gen_infantry.py writes what it expects.
#include "character/fpadjust.h"
#include "character/fpkits.h"
#include "character/fptpsdata.h"
#include "character/tslmodel.h"
#include "character/fpsdata.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "character/tsltps.h"
#include "core/appdirs.h"
#include "core/fs.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <vector>

using nlohmann::json;

namespace {

// Keeps a null pointer apart from an empty string: null prints as JSON null, "" as "". The test is
// needed because a JSON string cannot be built from a null char pointer.
json text(const char* s) { return s ? json(s) : json(nullptr); }

// The macros turn each member's name into its JSON key, so NUM(aimFOV) stores w.aimFOV under
// "aimFOV". Renaming a member therefore renames the key in the output, and the expected data has
// to change with it.
json weapon(const FPSWeaponData& w)
{
    json r;
#define NUM(f) r[#f] = w.f
#define TXT(f) r[#f] = text(w.f)
    NUM(muzzleRise); NUM(muzzleReturn); NUM(muzzleClimbRate); NUM(bulletJitter); NUM(horizJitterMult);
    NUM(speedMultiplier); NUM(weaponType); NUM(firepointDisplacement); NUM(firepointZDistance);
    NUM(firepointHorizOffset); NUM(firepointVertOffset); NUM(grenadeVisDelay); NUM(fireDelay);
    NUM(minimumDispersion); NUM(unaimedDispersionMod); NUM(controlability); NUM(aimFOV);
    TXT(reloadSound); TXT(reload2Sound); TXT(reload3Sound); TXT(recycleSound); TXT(rgReloadSound);
    TXT(deploySound); TXT(undeploySound); TXT(weaponModel); TXT(weaponConnectTo); TXT(weaponConnect);
    TXT(clipModel); TXT(clipConnectTo); TXT(clipConnect); TXT(hiddenMeshes); TXT(auxRGCupModel);
    TXT(auxRGCupConnectTo); TXT(auxRGGrenadeConnectTo); TXT(auxRGCupConnect); TXT(auxRGGrenadeConnect);
    TXT(auxRGCupConnectToAlt); TXT(auxRGGrenadeConnectToAlt); NUM(auxAltRGCupConnectTime);
    NUM(auxAltRGGrenadeConnectTime); NUM(auxAltRGCupDisconnectTime); NUM(grenadeDelayTime);
    NUM(aimVerticalCorrection); NUM(aimHorizontalCorrection); NUM(convergenceDistance); NUM(hudIconType);
    NUM(holdfire); NUM(ejectDelay); NUM(shellScale); NUM(weaponMoveMultiplier); NUM(weaponHeartMultiplier);
    NUM(weaponBreathMultiplier); NUM(weaponPoseMultiplier); TXT(deployPivotBone); NUM(rgFiringRules);
    NUM(rgFiringAngle); NUM(weapDeployUpAngleStand); NUM(weapDeployUpAngleCrouch); NUM(weapDeployUpAngleProne);
    NUM(weapDeployDownAngleStand); NUM(weapDeployDownAngleCrouch); NUM(weapDeployDownAngleProne);
    NUM(weapDeployKneelDeployUpAngle); NUM(weapDeployKneelDeployDownAngle); NUM(numConvDists);
    NUM(startConvDists); NUM(incConvDists); NUM(sightAdjustTime); TXT(sightAdjustSound); NUM(dryFireSoundLength);
    TXT(dryFireSound); TXT(sniperGunSight); NUM(sniperScopeDelay); NUM(sniperScopeEndDelay); NUM(flags);
    NUM(placedObject); NUM(clipBullets); NUM(suppressAim); NUM(perBulletATP); NUM(delayAfterFire);
    NUM(tpsTurnLeft); NUM(tpsTurnRight);
#undef NUM
#undef TXT
    // Floats as the doubles they widen to, so that both sides print one number.
    for (auto& [key, value] : r.items())
        if (value.is_number_float())
            value = double(value.get<double>());
    return r;
}

// The timing record, hit locations, surface records, kit tables, blend table and weapon table.
json thirdPerson()
{
    json tps;
    const fpTPSTimings& t = fpTPSGetTimings();
    json timings;
// Same stringizing as in weapon(), but each value is widened to double at once. A float 0.1 then
// prints as 0.10000000149011612, the exact float's value and not the rounded decimal.
#define NUM(f) timings[#f] = double(t.f)
    NUM(toProneInTime); NUM(toProneOutTime); NUM(toProneWeight); NUM(toStandInTime); NUM(toStandOutTime);
    NUM(toStandWeight); NUM(emoteCombatMaxDistance); NUM(emoteFullBodyMaxDistance); NUM(waterSoundHalfDistance);
    NUM(waterSoundMaxDistance); NUM(fireSnapUpTime); NUM(fireSnapDownTime); NUM(fireHoldTime); NUM(deathSoundFMin);
    NUM(deathSoundFMax);
#undef NUM
    timings["waterSound"] = text(t.waterSound);
    // The landing sounds as the trooper animation plays them.
    timings["landingSound"] = text(tslTPSGetData().landingSound.empty() ? nullptr : tslTPSGetData().landingSound.c_str());
    // An empty string is passed on as a null pointer, so a sound that is not set prints as null
    // here, like the char pointer fields.
    timings["paraLandingSound"] =
        text(tslTPSGetData().paraLandingSound.empty() ? nullptr : tslTPSGetData().paraLandingSound.c_str());
    tps["timings"] = timings;
    tps["hitLocations"] = json(std::vector<int32_t>(tslHitLocationClasses, tslHitLocationClasses + kTslHitLocationTable));

    const tslTPSData& d = tslTPSGetData();
    // The std::string counterpart of text(): these members cannot be null, so emptiness stands for
    // "no sound" and prints as null.
    auto name = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
    json surfaces = json::array();
    for (int i = 0; i < 10; ++i) {
        json fp = json::array();
        for (const char* s : fpGetSurfaceFirstPerson(i).sounds)
            fp.push_back(text(s));
        // Starts as an object so that a surface with no filled cell prints {} and not null. The
        // arrays in this program are created explicitly for the same reason.
        json cells = json::object();
        const tslTPSSurfaceSounds& r = d.surfaces[i];
        for (int p = 0; p < 5; ++p)
            for (int m = 0; m < 14; ++m) {
                // Only cells that hold something are written, which keeps the 5 by 14 grid sparse.
                // One non-empty sound or one non-zero distance is enough to keep a cell; its key
                // is "p,m", so p = 2 and m = 7 gives "2,7".
                if (r.loop[p][m].empty() && r.step[p][m][0].empty() && r.step[p][m][1].empty() && r.loopMin[p][m] == 0 &&
                    r.loopMax[p][m] == 0)
                    continue;
                cells[std::to_string(p) + "," + std::to_string(m)] = {
                    {"Sound", name(r.loop[p][m])}, {"LeftStep", name(r.step[p][m][0])},
                    {"RightStep", name(r.step[p][m][1])}, {"SoundHalfDistance", double(r.loopMin[p][m])},
                    {"SoundMaxDistance", double(r.loopMax[p][m])}};
            }
        surfaces.push_back({{"fps", fp}, {"cells", cells}});
    }
    tps["surfaces"] = surfaces;

    // References by the names of the entries they point at.
    const fpKitTables& k = fpKitGetTables();
    // Turns pointers back into keys by comparing addresses, so refs must point at the entries
    // inside the very table passed in; an equal copy would not match. The output keeps the order
    // of refs and repeats a key for a repeated reference, while a pointer with no match adds
    // nothing.
    auto names = [](const auto& table, const auto& refs) {
        json out = json::array();
        for (const auto* ref : refs)
            for (const auto& [key, entry] : table)
                if (&entry == ref)
                    out.push_back(key);
        return out;
    };
    // Each level names its members through the table one level down: objects list models, kits
    // list objects, troopers list kits. A section appears only once its first entry is stored, so
    // an empty table leaves its key out.
    json kits;
    for (const auto& [key, m] : k.models) {
        json files = json::array();
        for (const fpKitFile& f : m.files)
            files.push_back({f.path, f.lod});
        kits["models"][key] = {{"attach", m.attach}, {"files", files}};
    }
    for (const auto& [key, o] : k.objects)
        kits["objects"][key] = names(k.models, o);
    for (const auto& [key, kit] : k.kits)
        kits["kits"][key] = names(k.objects, kit);
    for (const auto& [key, trooper] : k.troopers)
        kits["troopers"][key] = names(k.kits, trooper);
    tps["kits"] = kits;

    json blends = json::array();
    // Pairs the lookup key with the name held by the blend it leads to, so a key that resolves to
    // another blend shows up in a comparison.
    for (const auto& [key, blend] : d.blends)
        blends.push_back({key, blend->name});
    tps["blends"] = blends;
    json weaponTable = json::object();
    // JSON object keys are strings and sort as text, so id 10 comes before id 2 in the output.
    for (const auto& [id, w] : d.weapons)
        weaponTable[std::to_string(id)] = json::array({w.kind, double(w.turnLeft), double(w.turnRight)});
    tps["weaponTable"] = weaponTable;
    tps["twitchCounts"] = json(std::vector<int32_t>(d.twitchCount, d.twitchCount + 5));
    auto blendName = [](const tslAnimationBlend* b) { return b ? json(b->name) : json(nullptr); };
    // The three poses print the name of their blend, or null when unset; faces prints only whether
    // it is present.
    tps["specials"] = {{"paraDeath", blendName(d.paraDeath)}, {"basePose", blendName(d.basePose)},
                       {"interfacePose", blendName(d.interfacePose)}, {"faces", d.faces != nullptr}};
    return tps;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fpdata_dump DATA_DIR\n");
        return 2;
    }
    // The data folder and file mode are set before the first load below.
    appDataDir = argv[1];
    fsSetMode(0);
    // The trooper start-up's order: the blend table with the third-person data, the first-person
    // data, the weapon table, the kits.
    tslLoadBlendSets();
    fpLoadFPSAnimationSets();
    tslFillWeaponTable();
    fpKitLoad();

    json out;
    json weapons = json::array();
    // Records carry no id of their own in the output: the position in the array is the weapon id,
    // so none may be skipped.
    for (int id = 0; id < NUM_WEAPONS; ++id)
        weapons.push_back(weapon(*fpWeaponData(id)));
    out["weapons"] = weapons;
    json tuning = json::array();
    // Tuning values are numbered from 1 but the array starts at 0, so value n lands at index n -
    // 1. The type is asked first because text values and numbers are read through different calls.
    for (int n = 1; n <= kFpTuningValues; ++n)
        tuning.push_back(fpTuningTypeOf(n) == fpTuningType::Text ? text(fpTuningText(n)) : json(fpTuning(n)));
    out["tuning"] = tuning;
    json loadouts = json::object();
    for (const auto& [id, l] : fpVisLoadouts()) {
        json entries = json::array();
        for (const fpVisLoadoutWeapon& w : l.weapons)
            entries.push_back({{"weapon", w.weapon}, {"slot", w.slot}, {"aux", w.aux}, {"lastResort", w.lastResort}});
        loadouts[id] = {{"arms", l.arms}, {"para", l.para}, {"atp", double(l.atp)}, {"weapons", entries}};
    }
    out["loadouts"] = loadouts;
    json adjust = json::object();
    json answers = json::array();
    // Asks for each combination of 8 poses, 15 moves and 2 sets, 240 rows in all, with set
    // changing fastest. Pose 0, move 0, set 0 is row 3 * 30 + 1 * 2 + 0 = 92. Each row repeats its
    // three inputs, so a differing answer can be traced to its query.
    for (int pose = -3; pose <= 4; ++pose)
        for (int move = -1; move <= 13; ++move)
            for (int set = 0; set < 2; ++set)
                answers.push_back({pose, move, set, double(fpLoadAdjustments(pose, move, set))});
    adjust["answers"] = answers;
    // The pair type is spelled out because the loop cannot deduce it from nested braces. Holding
    // the maps by pointer avoids copying them.
    for (const auto& [name, map] : {std::pair<const char*, const fpAdjustMap*>{"firstPerson", &fpAdjustFirstPerson()},
                                    {"thirdPerson", &fpAdjustThirdPerson()}}) {
        json entries = json::array();
        for (const auto& [key, value] : *map)
            entries.push_back({key.first, key.second, double(value)});
        adjust[name] = entries;
    }
    out["adjust"] = adjust;
    out["tps"] = thirdPerson();
    // dump builds the whole text before anything is printed, with one space of indent per level.
    // It throws on a string that is not valid UTF-8, so text taken from the data must be UTF-8 to
    // get through.
    std::printf("%s\n", out.dump(1).c_str());
    // The trooper shutdown's releases, then the model layer's.
    tslFreeBlendSets();
    tslKill();
    return 0;
}
