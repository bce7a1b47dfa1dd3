#pragma once
// Terrain: the per-frame loader slice, drawing and the world-origin shift. Main thread only.

// Per-frame terrain loader slice.
void trnmainUpdate();
// Legacy-path terrain drawing, called only while the world is visible.
void trnRender();
// Records a pending origin shift when the eye offset (origin minus eye, render frame) is more
// than 2000 units away on x and/or y; returns 1 when a shift was recorded, else 0.
int trnSetOriginShift(const float eyeOffset[3]);
// Applies a pending shift (or, with nothing pending and force 0, clears the shifted-this-frame
// flag); returns 0.
int trnApplyOriginShift(int force);
