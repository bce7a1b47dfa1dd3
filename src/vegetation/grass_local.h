#pragma once
// What the two grass renderers share of the load and the draws.
#include "render/glsl.h"
#include "render/uniform.h"

class ArboraGrassDeprecated;
class oglMaterial;

inline constexpr float kGrassIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sets one uniform the program has (a missing one is skipped) and uploads it.
template <class Set>
void grassSetUniform(glslProgram* program, const char* name, Set set)
{
    if (!program)
        return;
    if (Uniform* u = program->findUniform(name)) {
        set(u);
        program->applyUniform(u);
    }
}

// The atlas for the current mode (card mode 1 in a scenario, else 2) into the module's slot.
void grassLoadAtlas();
// The built-in types (the object clumps only on the legacy path).
void grassRegisterBuiltInTypes(ArboraGrassDeprecated* r, bool legacy);
void grassSetUvUniform(glslProgram* program);
glslProgram* grassProgramOf(oglMaterial* material);
extern int g_grassAtlas;
void grassSetLoaded(bool on);
bool grassIsLoaded();
