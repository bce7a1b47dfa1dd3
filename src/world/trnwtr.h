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
// The two stages of the layer: unit 0 the stage-0 texture (a normal map under the module's water
// matrix) dotted with the light vector the vertex colours carry, unit 1 the stage-1 texture under
// its matrix modulating that; unit 1 reads 2 texture coordinates of 36-byte vertices. 1.
int trnwtrSetupStages(OBJECT* mesh, const float textureMatrix1[16], int texture1, int texture0,
                      const float* texCoords1);
void trnwtrRestoreStates();
// The animation step (0-31) and the texture of the layer at that step.
int trnwtrGetAnimationStep();
int trnwtrLayerTexture();
