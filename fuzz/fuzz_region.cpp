// Ambience region files: any text reads through the file layer into one rectangle per line,
// without reading past a line.
// fuzz-libs: vy7_client platform
#include "sound/fxamb.h"

#include "core/fs.h"
#include "core/pref.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("vy7_region_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d.string();
    }();
    const std::string file = dir + "/r.txt";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    prefAppBsoundenable = 1;
    fsSetMode(0);
    fsSetLooseDataDir(dir);
    if (fxAmbInitRegion(1, "r.txt") != 1)
        __builtin_trap();
    // At most one rectangle per line end, plus a last line without one.
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' || data[i] == '\r';
    if (size_t(fxAmbRegionCount(1)) > lines + size / 79)
        __builtin_trap();
    fxAmbKill();
    std::remove(file.c_str());
    return 0;
}
