// VY7_SPAWN: spawns a vehicle type offline once the vehicle update first runs, as the
// interface's spawn natives do: "Id" at the default spawn place, "Id scx,scy,id,n" at a supercell
// spawn, or "Id x,y,z[,heading[,pitch[,roll]]]" at a world position (metres, angles in radians; a
// pitch above 0 is nose down, as the vehicle trace has it). "Id:n" asks for loadout n (1-255) as
// the spawn list's loadout choice does; without it, loadout 0.
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "ml/ez.h"
#include "ml/mlspawn.h"
#include "script/scenario.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool g_done;
constexpr const char* kExpected =
    "a vehicle type id (\":loadout\" after it), then \"scx,scy,id,n\" or \"x,y,z[,heading[,pitch[,roll]]]\"";
} // namespace

bool vehSpawnFromSetting(const char* setting)
{
    char id[32] = "";
    int used = 0;
    if (!setting || std::sscanf(setting, "%31s%n", id, &used) != 1)
        return false;
    int loadout = 0;
    if (char* colon = std::strchr(id, ':')) {
        char* end = nullptr;
        const long n = std::strtol(colon + 1, &end, 10);
        // No digits read as 0, which is refused with the rest.
        if (*end || n < 1 || n > 255) {
            dbgSettingRefused("VY7_SPAWN", setting, kExpected);
            return false;
        }
        loadout = int(n);
        *colon = 0;
    }
    int index = -1;
    for (int i = 0; i < vehTypeCount() && index < 0; ++i)
        if (std::strcmp(vehtypeGetByIndex(i)->Id, id) == 0)
            index = i;
    if (index < 0) {
        dbgSettingRefused("VY7_SPAWN", setting, kExpected);
        return false;
    }
    const char* rest = setting + used;
    // While a scenario runs its masks and spawn points choose the place, as its spawn button does.
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    if (scenario->IsActive() && !rest[std::strspn(rest, " ")])
        return scenario->Spawn(vehtypeGetByIndex(index));
    // Up to six numbers, comma-separated, and nothing after them.
    double n[6] = {};
    int count = 0;
    for (const char* at = rest; count < 6;) {
        int used = 0;
        if (std::sscanf(at, count ? ",%lf%n" : " %lf%n", &n[count], &used) != 1)
            break;
        at += used;
        rest = at;
        ++count;
    }
    if (rest[std::strspn(rest, " ")])
        count = -1; // refused below
    // Four whole numbers name a supercell spawn; a fourth with a fraction is a heading, and a
    // pitch or roll after it makes it a place whatever the heading.
    if (count == 3 || (count == 4 && n[3] != int(n[3])) || count == 5 || count == 6) {
        const double pos[3] = {n[0], n[1], n[2]}, angles[3] = {n[5], n[4], n[3]};
        mlQueueSpawnPosition(0, pos, angles);
    } else if (count == 4) {
        mlSetSpawnStuff(int(n[0]), int(n[1]), int(n[2]), int(n[3]));
    } else if (count > 0 || rest[std::strspn(rest, " ")]) {
        dbgSettingRefused("VY7_SPAWN", setting, kExpected);
        return false;
    }
    vehcommSendVehicleRequest(index, nullptr, uint8_t(loadout));
    return true;
}

void vehSpawnSettingOnce()
{
    if (g_done)
        return;
    // A scenario started with the session spawns the player once it is loaded.
    const char* scenario = std::getenv("VY7_SCENARIO");
    if (scenario && *scenario && scenNameUsable(scenario) && !ScenarioManager::GetInstance()->IsActive())
        return;
    g_done = true;
    ezApplyLevelSetting();
    const char* setting = std::getenv("VY7_SPAWN");
    // Online only a running scenario spawns (through the host's spawn-at request).
    if (!setting || !*setting || (rnmainOnline && !ScenarioManager::GetInstance()->IsActive()))
        return;
    vehSpawnFromSetting(setting);
}
