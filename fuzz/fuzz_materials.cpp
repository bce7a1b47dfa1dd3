// Material library: any bytes as "materials.xml" load or fail cleanly; entry names and texture
// names stay within their fields, whatever their length.
// fuzz-libs: vy7_render
#include "core/appdirs.h"
#include "core/fs.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"

#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
void quiet(void*, const char*, ...) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = "/tmp/fuzz_materials_" + std::to_string(getpid());
    static bool ready = [] {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        appDataDir = dir;
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    FILE* f = fopen((dir + "/materials.xml").c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    fsSetMode(0);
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
