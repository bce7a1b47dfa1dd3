// The world script's command files ("rivizOri.csv", "online.csv", "offline.csv"): any bytes as
// the play mode's script run through the world commands and the "cp", "facility", "building"
// and "depot_link" sections, in a private data folder that holds nothing else; the run answers
// 1 or 0 and the sections' counts stay counts. A terrain a script started is stopped again.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "world/obpool.h"
#include "world/obwld.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384 || !fuzzWriteDataFile("fuzz_world_script", "offline.csv", data, size))
        return 0;
    const int ran = obwldRunModeScript("offline.csv");
    fuzzCheck(ran == 0 || ran == 1);
    for (const char* section : {"cp", "facility", "building", "depot_link"})
        fuzzCheck(obwldSectionRows(section) >= 0);
    fuzzCheck(obwldSectionRows("another") == -1);
    if (obwldTerrainStarted())
        obwldKill();
    obpoolRunReleases();
    obpoolRunReleases();
    return 0;
}
