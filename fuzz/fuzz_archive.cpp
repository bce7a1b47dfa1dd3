// Archive reader: any bytes as a ".vy7" file are either refused or read within their bounds.
// fuzz-libs: vy7_core
#include "core/arc.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzTempPath("fuzz_archive", ".vy7");
    if (!fuzzWriteFile(path, data, size))
        return 0;
    // Opening an archive makes its folder current; libFuzzer's corpus paths are relative.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    ArchiveSet* set = arcNewSet();
    if (set && arcOpenArchive(set, path.c_str(), "rb") >= 0) {
        for (const std::string& name : arcListEntries(set)) {
            uint8_t* entry = nullptr;
            uint32_t length = 0;
            if (arcFindEntry(set, name.c_str(), &entry, &length) == 0 && entry) {
                volatile uint8_t sum = 0;
                for (uint32_t i = 0; i <= length; ++i)
                    sum = uint8_t(sum + entry[i]);
                free(entry);
            }
        }
    }
    arcCloseSet(set);
    remove(path.c_str());
    if (!folder.empty())
        std::filesystem::current_path(folder, ec);
    return 0;
}
