// Reticle icon sets: any bytes as "<name>.uv" (its texture missing) read into whole rectangles
// of four numbers, up to the first line that doesn't parse.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "hud/reticle.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_reticle", "art/fuzzret.uv", data, size))
        return 0;
    PersIconSet* set = persReticleLoad("art/fuzzret");
    if (!set || set->rects.size() % 4 != 0 || set->texture != -1)
        abort();
    persReticleFree(set);
    return 0;
}
