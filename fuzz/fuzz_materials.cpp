// Material library: any bytes as "materials.xml" load or fail cleanly; entry names and texture
// names stay within their fields, whatever their length.
// fuzz-libs: vy7_render
#include "fuzz_datafile.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_materials", "materials.xml", data, size))
        return 0;
    if (!oglMaterialTableCreate())
        return 0;
    oglLoadMaterialLibrary("materials.xml");
    OglMaterial* table = nullptr;
    int n = oglGetMaterials(&table);
    for (int i = 0; i < n; ++i)
        if (table[i].useCount && (strnlen(table[i].name, sizeof table[i].name) == sizeof table[i].name ||
                                  strnlen(table[i].users, sizeof table[i].users) == sizeof table[i].users))
            __builtin_trap();
    oglMaterialTableDestroy();
    return 0;
}
