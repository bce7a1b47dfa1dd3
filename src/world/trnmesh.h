#pragma once
// Supercell terrain mesh, tile textures and edit list: the loader's mesh steps. A slot's mesh has
// 16 x 16 fans of 9 vertices and 8 triangles (fan fy * 16 + fx: vertices 9 n.., triangles
// 8 n..); texturing moves fans out of the mesh into up to 32 texture objects "<mesh>_t<k>".
// Results: 1 success (the sequenced steps: 1 done, 0 call again), 0 failure. Main thread only.
#include "world/trnslot.h"

constexpr int TRN_FANS = 256;
constexpr int TRN_MESH_VERTICES = 9 * TRN_FANS;
constexpr int TRN_MESH_TRIANGLES = 8 * TRN_FANS;
constexpr uint32_t TRN_TERRAIN_OBJECT_FLAGS = 0x801022F;

int trnldrApplyNormals(SupercellSlot* slot);
int trnldrApplyHeights(SupercellSlot* slot);
int trnldrComputeMeshFaces(SupercellSlot* slot);
int trnldrCopyCollisionTerrain(SupercellSlot* slot);
// One texture (or, without named textures, one fan by height) per call: 1 done, 0 call again,
// -1 when a texture can't be loaded (the state fails instead of waiting forever).
int LoadTexturesSequenced(SupercellSlot* slot);
int loadTextures(SupercellSlot* slot);
int trnldrComputeCollisionPlanes(SupercellSlot* slot);
// One edit entry per call (the slot's step counter is the entry index).
int trnldrApplyNextEdit(SupercellSlot* slot);
int trnldrApplyEditList(SupercellSlot* slot);
// Flat mesh at the slot's supercell.
int trnBuildFlatMesh(SupercellSlot* slot);
// Identity with the translation of the object's world position minus the world origin.
int trnResetObjectMatrix(OBJECT* object);

// Plane (a, b, c, d) of every triangle of the object, in triangle order, into planes.
void trnComputeTrianglePlanes(const OBJECT* object, float (*planes)[4], int capacity);
// Moves fan `fan` of src to the end of dst with the rotation; reserved values go to the edit
// entry recorded outside loading in the edit list of the source's owning slot. 1, or 0 on
// failure (nothing past dst's capacity is written).
int trnMoveFan(OBJECT* dst, OBJECT* src, int fan, int srcIndex, int a, int b, int c, int rot);
// Fan moves made from Begin to End (nested: each End) are gathered: a source's gaps close up
// once, at End, when anything here touches it, or when a sequenced step's run of moves is over,
// as moving the fans one at a time leaves them. Between Begin and End nothing outside this file
// may read a texture object or mesh; Close closes them all up meanwhile. The loader brackets each
// run of one slot's steps.
void trnBeginFanMoves();
void trnEndFanMoves();
void trnCloseFanMoves();
// Texture coordinates of one fan of the object for rotation rot & 3, scaled to the part of the
// texture's first level its image fills; a water texture switches the object to the water
// drawing and takes rotation 0. 1, 0 for none.
int trnSetFanTexCoords(OBJECT* object, int rot, int fan);
// Texture object for the named texture (found, reused or made) with fan `fan` of the mesh moved
// into it; 1, or 0 on failure.
int trnAssignFanTexture(SupercellSlot* slot, OBJECT** out, int fan, const char* name);
// Edit entries whose texture byte is the index.
int trnCountEditsForTexture(const SupercellSlot* slot, int texture);
// The texture of the mean height h (world scale s) of a fan.
const char* trnTextureForHeight(float h, float s);
// The slot's ground in the physics world: the collision terrain as ground and the water tiles'
// texture objects as water, triangle meshes in the tile space. Replaces what the slot had there;
// 0 (nothing added) without a physics world (the first frame with one adds them) or a collision
// terrain. Detach takes them out again.
int trnldrAttachGround(SupercellSlot* slot);
void trnldrDetachGround(SupercellSlot* slot);
// The supercell is unloading: the skeletal bodies still moving over its ground are stopped
// before the ground leaves the physics world.
void trnldrStopBodiesOver(SupercellSlot* slot);
// The world's terrain as ground of the physics world, on at start-up. Off takes every slot's
// ground out and keeps slots loaded meanwhile out too; on brings them all in again.
void trnldrSetWorldGround(bool on);
// Whether the world's terrain is ground now: the collision database's ground tests skip it too.
bool trnldrIsWorldGround();
// Per frame: re-places every slot's ground when the physics origin moved, and attaches the ground
// of slots that finished loading before the physics world existed.
void trnldrFollowPhysicsGround();
// Queues a texture object or collision terrain for release.
void trnReleaseTerrainObject(OBJECT* object);
// Capacity (fans) of a texture object made here; 0 for objects made elsewhere.
int trnFanCapacity(const OBJECT* object);
