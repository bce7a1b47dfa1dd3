// Uniform uploads of a GLSL program: applyUniforms over 64 unchanged uniforms against the 64
// glUniform calls a program without change tracking would send each draw. Run under a display
// (xvfb-run -a); the goal is at most 10 % of the direct calls' time.
// bench-libs: vy7_render vy7_app platform
#include "platform/plat_window.h"
#include "render/glsl.h"
#include "render/ogl.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kUniforms = 64;

// Entry i of both vectors belongs to the uniform named u followed by i. Locations are looked up
// once, so the direct loop does not pay for name lookups.
struct Fixture {
    glslProgram* program = nullptr;
    std::vector<Uniform*> uniforms;
    std::vector<GLint> locations;
};

Fixture* fixture()
{
    static Fixture f;
    static int state = 0; // 0 not tried, 1 up, -1 failed
    if (state != 0)
        return state == 1 ? &f : nullptr;
    // Marked failed up front, so every early return below leaves a lasting failure and the second
    // benchmark gets null without a new attempt.
    state = -1;
    PlatWindow* window = platVideoInit() ? platWindowCreate("bench", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr) : nullptr;
    if (!window || !platGlCreateContext(window, PlatGlAttributes{}) || oglStartDevice() != 1)
        return nullptr;
    std::string decl, sum = "vec4(0.0)";
    for (int i = 0; i < kUniforms; ++i) {
        decl += "uniform vec4 u" + std::to_string(i) + ";\n";
        // Adding each uniform into the output colour keeps it active. The GLSL compiler may drop
        // an unused one, whose location would then be -1 and whose upload GL would ignore.
        sum += " + u" + std::to_string(i);
    }
    auto* vs = new glslShader(GL_VERTEX_SHADER);
    vs->setSource("#version 120\nvoid main() { gl_Position = gl_Vertex; }\n");
    auto* fs = new glslShader(GL_FRAGMENT_SHADER);
    fs->setSource(("#version 120\n" + decl + "void main() { gl_FragColor = " + sum + "; }\n").c_str());
    f.program = new glslProgram("bench");
    f.program->ref();
    f.program->addShader(vs);
    f.program->addShader(fs);
    f.program->apply();
    // Uniform locations exist only for a linked program, so this check comes before the lookups.
    if (!f.program->isLinked())
        return nullptr;
    for (int i = 0; i < kUniforms; ++i) {
        std::string name = "u" + std::to_string(i);
        Uniform* u = f.program->getUniform(name.c_str(), GL_FLOAT_VEC4);
        u->setVec4(float(i), 1, 2, 3);
        f.uniforms.push_back(u);
        f.locations.push_back(glGetUniformLocation(f.program->glName(), name.c_str()));
    }
    // Uploads the first values before any timing, so the timed calls find nothing changed.
    f.program->applyUniforms();
    state = 1;
    return &f;
}

void BM_ApplyUniformsUnchanged(benchmark::State& state)
{
    Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state)
        f->program->applyUniforms();
}
BENCHMARK(BM_ApplyUniformsUnchanged);

// glUniform4fv writes to the program in use, so this relies on the fixture's program still being
// current. It sends the same stored values each time.
void BM_DirectUniformCalls(benchmark::State& state)
{
    Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kUniforms; ++i)
            glUniform4fv(f->locations[size_t(i)], 1, f->uniforms[size_t(i)]->floats());
    }
}
BENCHMARK(BM_DirectUniformCalls);

} // namespace
