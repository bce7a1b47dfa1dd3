// Reticle icon sets: any bytes as "<name>.uv" (its texture missing) read into whole rectangles
// of four numbers, up to the first line that doesn't parse; the storage grows in blocks of 64 and
// an index at the count reads as zeros.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "hud/reticle.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_reticle", "art/fuzzret.uv", data, size))
        return 0;
    RETICLE* set = persReticleLoad("art/fuzzret");
    if (!set || set->texture != -1 || set->count() < 0 || size_t(set->count()) > size / 7 + 1)
        __builtin_trap();
    if (set->rectangles.capacity() % 64 != 0)
        __builtin_trap();
    float u0 = 1, v0 = 1, u1 = 1, v1 = 1;
    persReticleGetRect(set, set->count(), &u0, &v0, &u1, &v1);
    if (u0 != 0 || v0 != 0 || u1 != 0 || v1 != 0)
        __builtin_trap();
    persReticleFree(set);
    return 0;
}
