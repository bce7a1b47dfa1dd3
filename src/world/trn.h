#pragma once
// Terrain main: start-up and shutdown of the terrain pieces, the per-frame work, the supercell
// grid around the camera and the floating world origin. Main thread only.
#include "core/vec.h"
#include "world/trnslot.h"
#include <cstdint>

// Per-frame terrain work: loader slice, centre update on 200 ms ticks, terrain objects, water,
// clutter and grass. 1, or 0 when the centre update failed.
int trnmainUpdate();
// Terrain drawing of the frame (trndraw.h).
int trnRender();

// The terrain's minimal horizon distance: 8000 times the world scale.
int trnGetHorizonDistance(float* distance);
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

// The slot records (trnslot.h) as the world frame's ground-height lookup reads them: a slot is
// in use while it holds a supercell whose file was read.
int trnIsSlotInUse(int index);
// Whether any slot is in use (one call where a walk of all the slots would make 25).
bool trnAnySlotInUse();
// Sets or clears the file-read flag of a slot (tests and the loader).
void trnSetSlotInUse(int index, int inUse);
// Computes the triangle planes of the mesh into the slot.
void trnComputeSlotPlanes(OBJECT* mesh, SupercellSlot* slot);

// ---------------------------------------------------------------- terrain main

// Start-up with the terrain name and the map coordinates (degrees) that place the world origin:
// light and fog, loader, collision database, origin, the 25 slots with their meshes, sky, water
// and the first centre update. 1, or 0 when a step failed (nothing started is undone).
int trnmainInit(const char* name, float a, float b);
// Shutdown in the reverse order of the pieces; safe after a failed start-up.
void trnmainKill();
// Copies the terrain name (at most TRN_NAME_SIZE bytes with the terminator); returns 1.
constexpr int TRN_NAME_SIZE = 96;
int trnGetTerrainName(char* out);
// Mode 1 forces a full reload. 1 when the centre update succeeded.
int trnForceReload(int mode);
int trnSetLightingDirty(int value);
using TrnObjectPlaceFn = void (*)();
using TrnObjectRemoveFn = int (*)(OBJECT* object, int, void*, void*, int);
int trnSetObjectPlaceCallback(TrnObjectPlaceFn fn);
int trnSetObjectRemoveCallback(TrnObjectRemoveFn fn);
TrnObjectRemoveFn trnGetObjectRemoveCallback();
// The map origin computed at start-up (x, y).
void trnGetMapOrigin(double* x, double* y);
// Square width (400 x world scale).
float trnGetSquareSize();

// 1 while every slot is idle (or failed); written by the loader and the grid.
extern int trnLoaderIdle;

// ---------------------------------------------------------------- supercell grid

// Re-evaluates the centre supercell from the camera and moves, reloads or warps the window.
// Mode 1 forces a full reload. 1, or 0 when a synchronous load of a warp failed.
int trnUpdateCenterSquare(int mode);
// The first inner slot holding (x, y) (compared as 16-bit) whose strategic block is loaded.
SupercellSlot* trnFindLoadedSupercell(int x, int y);
// The centre supercell, TRN_NO_SUPERCELL each before the first update.
void trnGetCenterSupercell(int16_t* x, int16_t* y);
// Back to the start-up state: no centre, the one-shot (0, 0) guard armed.
void trnResetCenter();
// Disarms the one-shot (0, 0) guard: a scenario's terrain at the origin is a real place to load.
void trnAcceptOriginCenter();

// Camera world position (x, y) as the grid and loader see it. The hook (tests, the scripted
// camera path) replaces the view point; null restores it.
using TrnCameraFn = void (*)(float* x, float* y);
void trnSetCameraHook(TrnCameraFn fn);
void trnGetCameraWorldXY(float* x, float* y);
