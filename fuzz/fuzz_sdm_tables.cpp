// Supercell files through the section readers of partial loads (the strategic loader and the
// cell tables): the first byte picks the path, the rest is the file, read from an exact-size
// copy so a read past its end is caught. Whatever is accepted keeps its counts in capacity.
// fuzz-libs: vy7_client
#include "app/sdm.h"
#include "fuzz_common.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint8_t* g_file = nullptr;
size_t g_size = 0;
size_t g_at = 0;

int readMem(int, void* dest, int count)
{
    if (count < 0)
        return -1;
    const size_t n = std::min(size_t(count), g_size - g_at);
    if (n)
        memcpy(dest, g_file + g_at, n);
    g_at += n;
    return int(n);
}

int skipMem(int, int count)
{
    if (count < 0 || size_t(count) > g_size - g_at)
        return -1;
    g_at += size_t(count);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static auto tables = std::make_unique<SdmTables>();
    static auto strat = std::make_unique<SdmStrat>();
    static std::vector<int16_t> heights(SDM_HEIGHT_BUFFER);
    std::vector<uint8_t> file(data + 1, data + size);
    file.shrink_to_fit();
    g_file = file.data();
    g_size = file.size();
    g_at = 0;
    SdmHeader header{};
    switch (data[0] % 3) {
    case 0:
        if (sdmReadHeader(0, readMem, &header, skipMem) == 0 && sdmReadTables(0, readMem, &header, tables.get()) == 0) {
            fuzzCheck(tables->textureCount >= 0 && tables->textureCount <= SDM_MAX_TEXTURES);
            fuzzCheck(tables->editCount >= 0 && tables->editCount <= SDM_MAX_EDITS);
            fuzzCheck(tables->objectCount >= 0 && tables->objectCount <= SDM_MAX_OBJECTS);
            for (int i = 0; i < tables->textureCount; ++i)
                fuzzCheck(memchr(tables->textures[i], 0, sizeof tables->textures[i]) != nullptr);
            sdmReadStrat(0, readMem, nullptr, strat.get());
        }
        break;
    case 1:
        if (sdmReadHeader(0, readMem, &header, skipMem) == 0 && sdmSkipTables(0, readMem, &header, skipMem) == 0 &&
            sdmReadStrat(0, readMem, nullptr, strat.get()) == 0) {
            for (int t = 0; t < SDM_STRAT_TABLES; ++t)
                fuzzCheck(strat->counts[t] <= SDM_MAX_STRAT);
        }
        break;
    default:
        if (sdmReadHeights(0, readMem, &header, heights.data()) == 0)
            fuzzCheck(heights[0] >= 0 && heights[0] <= SDM_HEIGHTS && heights[1090] >= 0 && heights[1090] <= SDM_HEIGHTS);
        g_at = 0;
        sdmReadHeights(0, readMem, &header, nullptr);
        break;
    }
    fuzzCheck(g_at <= g_size);
    return 0;
}
