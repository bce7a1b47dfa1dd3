// The trooper timing file and a surface sound file over the same arbitrary bytes (bone
// assignments among them): the readers never stop the program or read past a line, the hit
// table keeps locations 0 to 4, and the surface cells hold no more than a line.
// fuzz-libs: vy7_client
#include "character/fptpsdata.h"
#include "character/fpweapon.h"
#include "character/tsltps.h"
#include "fuzz_datafile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_fp_tpsdata", "vehicles/ground/groundman/tpsData.txt", data, size) ||
        !fuzzWriteDataFile("fuzz_fp_tpsdata", "vehicles/ground/groundman/surfaces/surface_04.txt", data, size))
        return 0;
    for (int32_t& c : tslHitLocationClasses)
        c = 0;
    fpLoadPostureTimings();
    fpLoadSurfaceSounds();
    for (int32_t c : tslHitLocationClasses)
        fuzzCheck(c >= 0 && c <= 4);
    const tslTPSSurfaceSounds& s = tslTPSGetData().surfaces[4];
    for (int p = 0; p < 5; ++p)
        for (int m = 0; m < 14; ++m)
            fuzzCheck(s.loop[p][m].size() <= size_t(kFpDataLineLength) && s.step[p][m][0].size() <= size_t(kFpDataLineLength));
    const char* water = fpTPSGetTimings().waterSound;
    fuzzCheck(!water || strlen(water) <= size_t(kFpDataLineLength));
    // One assignment straight from the bytes, as a text.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    fpTPSDataReadHitLocation(text.c_str());
    for (int32_t c : tslHitLocationClasses)
        fuzzCheck(c >= 0 && c <= 4);
    return 0;
}
