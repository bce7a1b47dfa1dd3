#pragma once
// Terrain: the per-frame loader slice, drawing and the world-origin shift. Main thread only.

// Per-frame terrain loader slice.
void trnmainUpdate();
// Legacy-path terrain drawing, called only while the world is visible.
void trnRender();
