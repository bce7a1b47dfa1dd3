// The building-icon table "ui/textures/atlas/mapbld_small.xy": any bytes as the table, then the
// icons of a few models looked up through it, give finite offsets and sizes or no icon.
// fuzz-libs: vy7_client trel_ui
#include "core/fs.h"
#include "fuzz_common.h"
#include "map/maplayers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = "/tmp/fuzz_mapbld_xy_" + std::to_string(getpid());
    static const bool once = [] {
        std::filesystem::create_directories(dir + "/ui/textures/atlas");
        fsSetMode(0);
        fsSetLooseDataDir(dir);
        atexit([] { std::filesystem::remove_all(dir); });
        return true;
    }();
    (void)once;
    if (!fuzzWriteFile(dir + "/ui/textures/atlas/mapbld_small.xy", data, size))
        return 0;
    mapResetBuildingIcons();
    for (const char* model : {"terrain/bld/barn", "to/farmruin", "to/barn", "buildings/tower", "", "x"}) {
        int index = 0, x = 0, y = 0, width = 0, height = 0;
        float corners[8] = {};
        const int r = mapLoadBuildingIcons(model, &index, &x, &y, &width, &height, corners);
        fuzzCheck(r == 0 || r == -1);
        if (r == 0)
            for (float c : corners)
                fuzzCheck(std::isfinite(c));
    }
    mapResetBuildingIcons();
    return 0;
}
