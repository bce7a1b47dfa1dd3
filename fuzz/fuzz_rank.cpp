// The grade list: any bytes as "ranklist.xml" load or fail, never grow the table past the
// highest level a file may name, and every title lookup stays inside the table.
// fuzz-libs: vy7_client platform
#include "fuzz_datafile.h"
#include "ui/rank.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384 || !fuzzWriteDataFile("fuzz_rank", "ranklist.xml", data, size))
        return 0;
    rankClearForTest();
    const int result = rankLoadList("ranklist.xml");
    if (result != 0 && result != -1)
        __builtin_trap();
    if (rankGetCount() > RANK_LEVEL_MAX || (result == -1 && rankGetCount() != 0))
        __builtin_trap();
    for (int level = -1; level <= rankGetCount() + 1; ++level)
        for (int country = -1; country <= 5; ++country)
            for (int branch = -1; branch <= 4; ++branch)
                rankGetName(rankGetEntry(level), country, branch);
    return 0;
}
