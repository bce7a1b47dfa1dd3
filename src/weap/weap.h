#pragma once
// Weapons, ballistics and damage. Main thread only.

void weapInit();
void weapKill();
// Per-frame weapons update (worker queues, then ammunition in flight).
void weapUpdate();
// Draws tracers and ammunition in flight (kind-2 pass).
void weapDrawAmmo();
