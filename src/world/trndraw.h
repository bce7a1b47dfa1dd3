#pragma once
// Terrain drawing: the slot meshes of the loaded supercells culled group by group (eight
// triangles around a centre vertex) and triangle by triangle into per-mesh draw lists, the draw
// maps the shadow-receiving pass copies, and the shift of the meshes when the world origin
// moves. The water layer is in trnwtr.h. Main thread only.
#include "core/vec.h"

#include <cstdint>
#include <vector>

struct OBJECT;
struct OB_VERTEX;

// Draws the meshes of every slot whose draw flag is set (terrain mesh, then its 32 texture
// meshes). Nothing, maps untouched, while terrain drawing is switched off. 1; 0 when a mesh
// draw failed.
int trnRender();
// Builds the mesh's draw list from its visible front-facing triangles and returns the number of
// draw-list vertices (also stored as the mesh's ownVertexCount). The list lives in this module
// and stays valid until the mesh's next build.
int trnBuildDrawList(OBJECT* mesh);
// The mesh's current draw list (null before its first build).
const OB_VERTEX* trnGetDrawList(const OBJECT* mesh, int* count);
// Draw-list vertices produced this frame.
int trnGetFrameVertexTotal();

// Empties the draw maps and restarts the group ids at 0 (trnRender does this each frame while the
// scene feature mask is set).
void trnResetDrawMaps();
// Draw maps of the frame (group ids 0 .. count - 1), rebuilt while the scene feature mask is set.
int trnGetDrawMapCount();
// Three floats per position, three positions per kept triangle; null past the count.
const std::vector<float>* trnGetDrawMapPositions(int group);
OBJECT* trnGetDrawMapMesh(int group);

// Slot draw table: initially the inner 3 x 3 slots.
void trnDrawInit();
void trnSetSlotDrawn(int slot, bool on);
bool trnIsSlotDrawn(int slot);

// Test seams: the frustum sphere test (with it the mesh box test is left out) and the camera's
// render-frame position. Null members restore the frustum and the camera update.
struct TrnDrawHooks {
    int (*sphereVisible)(const float centre[3], float radius);
    void (*camera)(float position[3]);
};
void trnDrawSetHooks(const TrnDrawHooks& hooks);

// Adds the shift to the translation of every texture mesh of every slot and of its collision
// copy when that has triangles.
void trnShiftMeshes(const Vec3f& shift);
