// fpdata_dump DATA_DIR: runs the first-person data load of the trooper start-up over DATA_DIR
// and prints the 65 weapon records, the 142 tuning values, the visible loadouts and the position
// adjustments (both sets and the answer of every query) as canonical JSON (sorted keys), in the
// shape tools/gen_infantry.py writes what it expects.
#include "character/fpadjust.h"
#include "character/fpsdata.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "character/tsltps.h"
#include "core/appdirs.h"
#include "core/fs.h"

#include <nlohmann/json.hpp>

#include <cstdio>

using nlohmann::json;

namespace {

json text(const char* s) { return s ? json(s) : json(nullptr); }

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
#undef NUM
#undef TXT
    // Floats as the doubles they widen to, so that both sides print one number.
    for (auto& [key, value] : r.items())
        if (value.is_number_float())
            value = double(value.get<double>());
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fpdata_dump DATA_DIR\n");
        return 2;
    }
    appDataDir = argv[1];
    fsSetMode(0);
    fpLoadFPSAnimationSets();

    json out;
    json weapons = json::array();
    for (int id = 0; id < NUM_WEAPONS; ++id)
        weapons.push_back(weapon(*fpWeaponData(id)));
    out["weapons"] = weapons;
    json tuning = json::array();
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
    for (int pose = -3; pose <= 4; ++pose)
        for (int move = -1; move <= 13; ++move)
            for (int set = 0; set < 2; ++set)
                answers.push_back({pose, move, set, double(fpLoadAdjustments(pose, move, set))});
    adjust["answers"] = answers;
    for (const auto& [name, map] : {std::pair<const char*, const fpAdjustMap*>{"firstPerson", &fpAdjustFirstPerson()},
                                    {"thirdPerson", &fpAdjustThirdPerson()}}) {
        json entries = json::array();
        for (const auto& [key, value] : *map)
            entries.push_back({key.first, key.second, double(value)});
        adjust[name] = entries;
    }
    out["adjust"] = adjust;
    std::printf("%s\n", out.dump(1).c_str());
    return 0;
}
