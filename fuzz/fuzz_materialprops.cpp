// Material hit properties ("fx/xml/materialprops.xml"): any bytes load or are refused cleanly,
// and every lookup afterwards answers within the loaded records.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"

#include "fx/fxutil.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_materialprops", "fx/xml/materialprops.xml", data, size))
        return 0;
    const int result = fxUtlInit();
    if (result != 0 && result != 1)
        __builtin_trap();
    for (const char* name : {"dirt", "metal", "", "x"}) {
        const char* sound = nullptr;
        float lo = 0, hi = 0;
        if (fxMaterialRandomSound(name, &sound, &lo, &hi) == 1 && !sound)
            __builtin_trap();
        const char* effect = fxMaterialBulletEffect(name);
        if (effect && !*effect)
            __builtin_trap();
        if (fxMaterialBulletType(name) == -1 && effect)
            __builtin_trap();
    }
    fxUtlKill();
    return 0;
}
