// The launcher's "regions.txt": any bytes give only regions whose columns passed their checks,
// each bad line logged and skipped, nothing read past the file.
// fuzz-libs: launcher_lib
#include "region.h"

#include "core/appdirs.h"
#include "fuzz_common.h"
#include "nurl/dms.h"

#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        dmsOpen(0, nullptr); // no log file: lines are formatted, then dropped
        const std::filesystem::path d = fuzzTempPath("wendrop_regions");
        std::filesystem::create_directories(d);
        return d.string();
    }();
    appDocsDir = dir;
    if (!fuzzWriteFile(dir + "/regions.txt", data, size))
        return 0;
    regions.clear();
    fuzzCheck(ReadRegions());
    for (const RegionEntry& r : regions) {
        fuzzCheck(!r.name.empty() && r.name.find(u',') == std::u16string::npos);
        for (const std::string* column : {&r.authSuffix, &r.webSuffix}) {
            fuzzCheck(!column->empty());
            for (char c : *column)
                fuzzCheck((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.');
        }
    }
    return 0;
}
