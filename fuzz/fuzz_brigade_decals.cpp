// Brigade decal file: any bytes as "vehicles/brigadedecals.xml" read into a table whose every
// entry is a valid marking, then brigade look-ups and handle hashes over names from the input.
// Textures come from a loader that fails for some names (no GL context).
// fuzz-libs: vy7_weap
#include "fuzz_datafile.h"
#include "ui/hcunit.h"
#include "weap/decal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int fakeTexture(const char* path)
{
    const size_t n = std::strlen(path);
    return n % 4 == 0 ? -1 : int(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16) || !fuzzWriteDataFile("fuzz_brigade_decals", "vehicles/brigadedecals.xml", data, size))
        return 0;
    decalBrigadeMap table;
    {
        BrigadeDecalLoader loader("vehicles/brigadedecals.xml", fakeTexture);
        loader.read(table);
    }
    for (const auto& [id, record] : table) {
        if (id.empty() || record.id != id || record.entries.empty())
            __builtin_trap();
        for (const decalBrigadeEntry& e : record.entries)
            if (e.category < 1 || e.category > 5 || e.texture < 0 || e.row < 0 || e.column < 0)
                __builtin_trap();
    }
    decalBrigadeTable().swap(table);

    // Unit names and handles straight from the input, unterminated where it runs out.
    HCUnit unit(1, HCU_BRIGADE);
    const size_t n = size < sizeof unit.name - 1 ? size : sizeof unit.name - 1;
    std::memcpy(unit.name, data, n);
    unit.name[n] = '\0';
    unit.branch = size ? data[0] % 5 : 0;
    int texture = -1;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    if (decalGetBrigadeDecal(&unit, &texture, &u0, &v0, &u1, &v1) && (texture < 0 || u1 != u0 + 0.125f))
        __builtin_trap();
    char handle[14];
    std::memset(handle, 'x', sizeof handle);
    std::memcpy(handle, data, size < sizeof handle ? size : sizeof handle);
    (void)decalHandleHash(handle);
    decalBrigadeTable().clear();
    return 0;
}
