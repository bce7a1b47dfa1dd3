#pragma once
// Drop shadows of world objects. Main thread only.

// Object manager start-up: nothing to prepare yet.
void obdshadInit();
// Per-frame drop-shadow update (legacy path).
void obdshadPerFrame();
// Frees the drop shadows.
void obdshadKill();
