#pragma once
// Terrain: the per-frame loader slice, drawing and the world-origin shift. Main thread only.
#include "core/vec.h"
#include <cstdint>

// Per-frame terrain loader slice.
void trnmainUpdate();
// Legacy-path terrain drawing, called only while the world is visible.
void trnRender();

// The terrain's minimal horizon distance: 8000 times the world scale.
void trnGetHorizonDistance(float* distance);
// Clears the timed script callbacks at session start.
void skyResetScriptTimers();

// Records a pending shift when |x| or |y| exceeds WORLD_SHIFT_LIMIT (only the axes that do);
// returns 1 then, else 0 and nothing is recorded.
int trnSetOriginShift(const Vec3f& viewOffset);
// Applies the pending shift s: origin -= s, render-frame holders += s, sets the shifted-this-
// frame flag. Nothing pending and force 0: clears that flag. Force 1 sets it even with s = 0.
// Returns 0.
int trnApplyOriginShift(int force);
// The shifted-this-frame flag.
int trnIsShiftActive();

// Supercell slots as the world frame's ground-height lookup reads them. Least behaviour until the
// terrain loader exists: 25 slots, none in use, no meshes; plane computation leaves the planes.

constexpr int TRN_SLOT_COUNT = 25;
constexpr uint32_t TRN_SLOT_PLANES_READY = 0x40;

struct TrnMesh {
    float x, y; // render-frame position of the mesh
};

struct SupercellSlot {
    int16_t supercellX, supercellY;
    uint32_t flags;       // TRN_SLOT_PLANES_READY once planes[] holds the mesh's planes
    TrnMesh* mesh;        // null: no terrain mesh
    float planes[2048][4]; // (A, B, C, D) of each ground triangle, in mesh coordinates
};

// Slot 0..24, null outside.
SupercellSlot* trnGetSlot(int index);
int trnIsSlotInUse(int index);
void trnSetSlotInUse(int index, int inUse);
// Computes the triangle planes of the mesh into the slot.
void trnComputeSlotPlanes(TrnMesh* mesh, SupercellSlot* slot);
