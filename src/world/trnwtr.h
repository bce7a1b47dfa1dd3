#pragma once
// The terrain's water: the set of water textures loaded at start-up, the per-frame texture
// matrices and animation counter of the water layer, and the drawing of that layer over water
// meshes. Main thread only.
#include <cstdint>

struct OBJECT;

// Loads the eight water textures of "Terrain\" (magenta keyed) through the terrain loader's
// texture service. 1 when all loaded; 0 at the first
// that doesn't (the ones before stay in the set).
int trnwtrInit(const char* name);
// Releases one reference of each and empties the set; logs "[trnwtrKill]".
void trnwtrKill();
// 1 when the texture-table index is one of the water textures, else 0.
int trnwtrIsWaterTexture(int texture);
// Per frame: texture matrices reset, animation counter advanced one step per 50 ms boundary.
void trnwtrUpdate();
// A water mesh without draw callback: its matrix, material and texture, its draw list, then the layer.
int trnwtrDrawWaterObject(OBJECT* mesh);
// Layer set-up over the mesh (texture coordinates from the mesh's vertices, or from a draw
// list when given), and the restore after the layer's draw.
void trnwtrSetLayer(OBJECT* mesh, const void* drawList = nullptr);
void trnwtrRestoreStates();
// The animation step (0-31) and the texture of the layer at that step.
int trnwtrGetAnimationStep();
int trnwtrLayerTexture();
