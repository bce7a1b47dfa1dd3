// The town altitude file ("terrain\town_alts.txt", "name,altitude" lines) as any bytes, loaded
// over a file that named a town "Stale": that town is gone unless the bytes name it again.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "net/strat.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char before[] = "Stale,5\n";
    if (!fuzzWriteDataFile("fuzz_town_alts", "terrain/town_alts.txt", reinterpret_cast<const uint8_t*>(before),
                           strlen(before)) ||
        !stratInit(nullptr))
        return 0;
    fuzzCheck(StratDB::TownAltitude("Stale", nullptr));
    if (!fuzzWriteDataFile("fuzz_town_alts", "terrain/town_alts.txt", data, size))
        return 0;
    fuzzCheck(stratInit(nullptr));
    const std::string text(reinterpret_cast<const char*>(data), size);
    int altitude = -1;
    if (StratDB::TownAltitude("Stale", &altitude))
        fuzzCheck(text.find("Stale") != std::string::npos);
    else
        fuzzCheck(altitude == 0);
    stratKill();
    return 0;
}
