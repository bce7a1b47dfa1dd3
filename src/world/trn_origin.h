#pragma once
// World-origin shift of the terrain. Once per frame, after the eye is computed, the frame passes
// the view offset (origin - eye on x and y, single precision) to trnSetOriginShift, then runs
// trnApplyOriginShift(0). Least behaviour until the terrain exists: it holds no render-frame
// data of its own, so applying a shift moves the origin and the player view's free-camera
// point only. Main thread only.
#include "app/vec.h"

// Records a pending shift when |x| or |y| exceeds WORLD_SHIFT_LIMIT (only the axes that do);
// returns 1 then, else 0 and nothing is recorded.
int trnSetOriginShift(const Vec3f& viewOffset);
// Applies the pending shift s: origin -= s, render-frame holders += s, sets the shifted-this-
// frame flag. Nothing pending and force 0: clears that flag. Force 1 sets it even with s = 0.
// Returns 0.
int trnApplyOriginShift(int force);
// The shifted-this-frame flag.
int trnIsShiftActive();
