// Shader include expansion: any bytes as a shader source (which may include itself, another
// file or nothing) expand within the buffer limit and keep the text zero-terminated.
// fuzz-libs: vy7_render vy7_app platform
#include "fuzz_common.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "render/ogl_shader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = fuzzTempPath("fuzz_shader_include");
    static bool ready = [] {
        std::error_code ec;
        std::filesystem::create_directories(dir + "/fx/shaders/GLSL", ec);
        const char inc[] = "inc line\n#include \"self.glsl\"\n";
        writeFile(dir + "/fx/shaders/GLSL/inc.glsl", reinterpret_cast<const uint8_t*>(inc), strlen(inc));
        appDataDir = dir;
        return true;
    }();
    (void)ready;
    fsSetMode(0);
    fsSetLooseDataDir("");
    // The input is both the source and "self.glsl", so it can include itself.
    writeFile(dir + "/src.glsl", data, size);
    writeFile(dir + "/fx/shaders/GLSL/self.glsl", data, size);
    oglResetShaderText();
    int n = oglExpandShaderIncludes("src.glsl", kOglShaderIncludeBase);
    if (n < 0 || n > kOglShaderTextLimit || size_t(n) != strlen(oglShaderText()))
        __builtin_trap();
    return 0;
}
