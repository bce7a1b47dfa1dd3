// The first-person data load of the trooper start-up.
#include "character/fpsdata.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "character/tsltps.h"

void fpLoadFPSAnimationSets()
{
    for (int id = 0; id < NUM_WEAPONS; ++id)
        fpResetWeaponData(fpWeaponData(id));
    fpResetTuning();
    fpLoadFPSData();
    fpComputeDerivedTuning();
    fpApplySightRangeDefaults();
    fpLoadVisLoadouts();
}
