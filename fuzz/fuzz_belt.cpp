// Belt files: any bytes as a belt read cleanly into a slot, never more than 8 entries, each a
// type of the ammunition list.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "veh/fmammo.h"
#include "veh/vehmount.h"

#include <cstdlib>

// Sets up a two-type ammunition list on the first call, then writes each input as a belt file,
// reads it into belt 1 of a fresh slot and traps unless length and entries agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        const char list[] = "bullet\nshell\n";
        const char round[] = "type=ballistic\nweight=0.01\nvelocity=800\nbc=0.3\nlifetime=5\n";
        // The length leaves out the literal's closing NUL, so the file holds text alone.
        fuzzWriteDataFile("fuzz_belt", "vehicles/ammo.txt", reinterpret_cast<const uint8_t*>(list), sizeof list - 1);
        fuzzWriteDataFile("fuzz_belt", "vehicles/ammo/bullet", reinterpret_cast<const uint8_t*>(round),
                          sizeof round - 1);
        fuzzWriteDataFile("fuzz_belt", "vehicles/ammo/shell", reinterpret_cast<const uint8_t*>(round),
                          sizeof round - 1);
        return fmReadAmmoTypes(nullptr) == 0;
    }();
    (void)ready;
    if (!fuzzWriteDataFile("fuzz_belt", "vehicles/ammo/fuzzbelt", data, size))
        return 0;
    VehicleWeaponSlot slot{};
    if (vehReadBeltFile(&slot, "fuzzbelt", 1) != 0)
        __builtin_trap();
    // The loop can't catch this: a length of 9 with all eight entries set would pass it.
    if (slot.beltLength[1] > 8)
        __builtin_trap();
    for (int i = 0; i < 8; ++i) {
        const weapAmmoType* t = slot.belts[1][i];
        // Entries fill from the front without gaps: length 3 means 0 to 2 set, 3 to 7 null.
        if ((i < slot.beltLength[1]) != (t != nullptr))
            __builtin_trap();
        if (t && t != fmGetAmmoType(0) && t != fmGetAmmoType(1))
            __builtin_trap();
    }
    return 0;
}
