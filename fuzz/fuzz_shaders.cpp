// Shader definitions (fx/xml/shaders.xml): any bytes load into programs, uniforms and
// attributes, compiled and linked on a real GL context (a hidden window: run under Xvfb), or
// fail cleanly. Two small shader files are there to name; the registry is emptied after each
// input.
// fuzz-libs: vy7_render vy7_app platform
// fuzz-needs: display
#include "fuzz_datafile.h"
#include "platform/plat_window.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void put(const char* relative, const char* text)
{
    const std::string path = appDataDir + "/" + relative;
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fputs(text, f);
        fclose(f);
    }
}

bool startDevice()
{
    if (!platVideoInit())
        return false;
    PlatWindow* window = platWindowCreate("fuzz shaders", 0, 0, 64, 48, PLAT_WINDOW_HIDDEN, nullptr);
    if (!window)
        return false;
    if (!platGlCreateContext(window, PlatGlAttributes{})) {
        PlatGlAttributes small;
        small.colourBits = 16;
        small.alphaBits = 0;
        small.depthBits = 16;
        if (!platGlCreateContext(window, small))
            return false;
    }
    return oglStartDevice() == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        oglSetLegacyProfile(true);
        const uint8_t none = 0;
        if (!fuzzWriteDataFile("fuzz_shaders", "fx/shaders/GLSL/p.vert", &none, 0))
            return false;
        put("fx/shaders/GLSL/p.vert", "#version 120\nattribute vec3 position;\nuniform mat4 m;\n"
                                      "void main() { gl_Position = m * vec4(position, 1.0); }\n");
        put("fx/shaders/GLSL/p.frag", "#version 120\nuniform float f;\nuniform sampler2D s;\n"
                                      "void main() { gl_FragColor = texture2D(s, vec2(f)); }\n");
        return startDevice();
    }();
    if (!ready || !fuzzWriteDataFile("fuzz_shaders", "fx/xml/shaders.xml", data, size))
        return 0;
    oglReadShaderDefinitions("fx/xml/shaders.xml");
    oglUseNoProgram();
    OpenGLShader::instance().clear();
    return 0;
}
