// The first-person data file over arbitrary bytes, with one weapon file its keys may name: the
// reader never stops the program or reads past a line, its texts are terminated and no longer
// than a line, and the derived value is finite.
// fuzz-libs: vy7_client
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "fuzz_datafile.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool weaponFile = [] {
        static const char text[] = "weaponType = SMG\nfireDelay = 0.1\n";
        return fuzzWriteDataFile("fuzz_fpsdata", "vehicles/ground/groundman/weapons/w.txt",
                                 reinterpret_cast<const uint8_t*>(text), sizeof text - 1);
    }();
    if (!weaponFile || !fuzzWriteDataFile("fuzz_fpsdata", "vehicles/ground/groundman/fpsData.txt", data, size))
        return 0;
    fpResetTuning();
    fpLoadFPSData();
    fpComputeDerivedTuning();
    for (int n = 1; n <= kFpTuningValues; ++n) {
        const char* text = fpTuningText(n);
        fuzzCheck(!text || strlen(text) <= size_t(kFpDataLineLength));
        fuzzCheck(fpTuningTypeOf(n) == fpTuningType::Text || !std::isnan(fpTuning(n)));
    }
    fuzzCheck(std::isfinite(fpTuning(111)));
    return 0;
}
