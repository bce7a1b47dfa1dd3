#pragma once
// Drop shadows of world objects. Main thread only.

// Per-frame drop-shadow update (legacy path).
void obdshadPerFrame();
// Frees the drop shadows.
void obdshadKill();
