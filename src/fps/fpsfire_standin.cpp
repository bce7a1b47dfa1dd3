// stand-in: the soldier's firing, recoil and reloading fill the rounds by the magazine rules
#include "fps/fpsfire.h"

#include "character/fpweapon.h"
#include "fps/fpsarms.h"
#include "fps/fpsstate.h"
#include "veh/vehmount.h"
#include "weap/weap.h"

#include <algorithm>

// Sets a weapon's loaded rounds from its group's belt count, or to a full clip when the row has no
// group.
void fpFPSRefreshRounds(int row)
{
    FPSState& s = fpFPSGetState();
    if (row < 0 || row >= FPS_NUM_SLOTS)
        return;
    FPSWeaponData* w = fpWeaponData(s.slotWeapons[row]);
    const VehicleWeaponSlot* g = fpFPSRowGroup(row);
    if (!w)
        return;
    const int capacity = g && g->weapon && g->weapon->clipSize > 0 ? g->weapon->clipSize : w->clipBullets;
    const int rounds = g ? g->rounds[g->currentBelt < 4 ? g->currentBelt : 0] : capacity;
    // With capacity 30, a count of 45 gives 30, 12 stays 12, and a negative count means full.
    w->roundsInWeapon = rounds < 0 ? capacity : std::min(capacity, rounds);
}
