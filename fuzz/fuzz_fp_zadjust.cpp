// The position adjustment file over arbitrary bytes: the loader never stops the program or
// expands entities; every key holds a pose of -3 to 4 and a move of -1 to 13 and a value that
// is not 0, and every request answers a number.
// fuzz-libs: vy7_client
#include "character/fpadjust.h"
#include "fuzz_datafile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_fp_zadjust", "vehicles/ground/groundman/zadjust.xml", data, size))
        return 0;
    fpAdjustReset();
    fpLoadAdjustments(0, 0, 0);
    for (const fpAdjustMap* map : {&fpAdjustFirstPerson(), &fpAdjustThirdPerson()})
        for (const auto& [key, value] : *map) {
            fuzzCheck(key.first >= -3 && key.first <= 4 && key.second >= -1 && key.second <= 13);
            fuzzCheck(value != 0 && !std::isnan(value));
        }
    for (int pose = -3; pose <= 4; ++pose)
        for (int move = -1; move <= 13; ++move)
            fuzzCheck(!std::isnan(fpLoadAdjustments(pose, move, pose & 1)));
    return 0;
}
