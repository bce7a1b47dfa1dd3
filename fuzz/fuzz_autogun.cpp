// The automatic-gun file: any bytes as "vehicles\autogun.txt" read cleanly, every slot's texts
// terminated within their fields, every group within its 16 keys.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "ml/autoguns.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_autogun", "vehicles/autogun.txt", data, size))
        return 0;
    trnResetAutoGunsForTest();
    if (trnReadAutoGunFile() != 1)
        __builtin_trap();
    for (int t = 0; t < AUTOGUN_TYPES; ++t) {
        const AutoGunType* type = trnAutoGunType(t);
        if (!type || type->number != t)
            __builtin_trap();
        for (const AutoGunSlot& s : type->slots)
            for (const char* text : {s.weaponName, s.modelName, s.beltName, s.fireSound, s.cycleSound})
                if (!std::memchr(text, 0, 64))
                    __builtin_trap();
        for (const char* text : {type->slots[0].modelName, type->slots[0].weaponName})
            if (text[0])
                __builtin_trap(); // slot 0 is never filled
    }
    for (int g = 0; g < AUTOGUN_GROUPS; ++g) {
        int n = -1;
        trnAutoGunGroup(g, &n);
        if (n < 0 || n > AUTOGUN_GROUP_KEYS)
            __builtin_trap();
    }
    return 0;
}
