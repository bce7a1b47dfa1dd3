// The visible-loadouts file over arbitrary bytes: the loader never stops the program, reaches
// outside the data folder or expands entities; every entry names a weapon of the table or -1,
// and every body an infantry type or -1.
// fuzz-libs: vy7_client
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "fuzz_datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_fp_visloadouts", "vehicles/ground/groundman/visloadouts.xml", data, size))
        return 0;
    std::map<std::string, fpVisLoadout> table;
    fpFPSVisLoadoutsLoader loader;
    loader.read(table);
    for (const auto& [id, loadout] : table) {
        fuzzCheck(loadout.id == id);
        fuzzCheck(loadout.arms >= -1 && loadout.arms < NUM_INFANTRY_TYPES);
        for (const fpVisLoadoutWeapon& w : loadout.weapons)
            fuzzCheck(w.weapon >= -1 && w.weapon < NUM_WEAPONS && w.aux <= 1 && w.lastResort <= 1);
    }
    return 0;
}
