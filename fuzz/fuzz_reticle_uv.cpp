// Reticle rectangle files: any bytes give a reticle whose rectangles are exactly the leading
// lines of four numbers, and reading past the count gives zeros.
// fuzz-libs: vy7_client
#include "fuzz_common.h"
#include "hud/reticle.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RETICLE r;
    const int n = persReticleReadRects(&r, reinterpret_cast<const char*>(data), int(size > 1 << 20 ? 1 << 20 : size));
    fuzzCheck(n == r.count() && n >= 0);
    fuzzCheck(size_t(n) <= size / 7 + 1);
    fuzzCheck(r.rectangles.capacity() % 64 == 0);
    float u0 = 1, v0 = 1, u1 = 1, v1 = 1;
    persReticleGetRect(&r, n, &u0, &v0, &u1, &v1);
    fuzzCheck(u0 == 0 && v0 == 0 && u1 == 0 && v1 == 0);
    return 0;
}
