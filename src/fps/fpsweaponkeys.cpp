// The direct weapon keys, counted for the input tests.
#include "fps/fps.h"

void fpFPSRequestWeaponSlot(int row)
{
    if (row < 0 || row > 9)
        return;
    FpsCounters& t = fpsCounters();
    ++t.weaponRequests;
    t.lastWeaponRow = row;
    fpFPSRequestWeaponSwitch(row, false);
}
