#pragma once
// What the two grass renderers share of the load.
class ArboraGrassDeprecated;
class glslProgram;
class oglMaterial;

// The atlas for the current mode (card mode 1 in a scenario, else 2) into the module's slot.
void grassLoadAtlas();
// The built-in types (the object clumps only on the legacy path).
void grassRegisterBuiltInTypes(ArboraGrassDeprecated* r, bool legacy);
void grassSetUvUniform(glslProgram* program);
glslProgram* grassProgramOf(oglMaterial* material);
extern int g_grassAtlas;
void grassSetLoaded(bool on);
bool grassIsLoaded();
