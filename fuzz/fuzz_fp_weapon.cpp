// Infantry weapon files over arbitrary bytes: the input up to its first zero byte is the weapon
// file, the rest every kind's default file. The reader never stops the program, reads past a
// line or nests default files; the kind it stores is one of the 15, and its texts are terminated
// and no longer than a line.
// fuzz-libs: vy7_client
#include "character/fpweapon.h"
#include "fuzz_datafile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
    const size_t first = split ? size_t(split - data) : size;
    const uint8_t* rest = split ? split + 1 : data + size;
    const size_t restSize = size_t(data + size - rest);
    if (!fuzzWriteDataFile("fuzz_fp_weapon", "vehicles/ground/groundman/weapons/w.txt", data, first))
        return 0;
    for (int kind = 0; kind < FPS_WEAPONTYPE_NUM_TYPES; ++kind) {
        const std::string name = std::string("vehicles/ground/groundman/weapons/default_") + fpWeaponKindWord(kind) + ".txt";
        if (!fuzzWriteDataFile("fuzz_fp_weapon", name.c_str(), rest, restSize))
            return 0;
    }
    FPSWeaponData* w = fpWeaponData(1);
    fpResetWeaponData(w);
    fpLoadWeaponFile(1, "w.txt");
    fpApplySightRangeDefaults();
    fuzzCheck(w->weaponType >= 0 && w->weaponType < FPS_WEAPONTYPE_NUM_TYPES);
    for (const char* text : {w->reloadSound, w->weaponModel, w->hiddenMeshes, w->sniperGunSight, w->deployPivotBone})
        fuzzCheck(!text || strlen(text) <= size_t(kFpDataLineLength) + 4);
    fuzzCheck(w->numConvDists == 0 || (w->startConvDists != 0 && w->incConvDists != 0));
    return 0;
}
