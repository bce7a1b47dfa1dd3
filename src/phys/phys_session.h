#pragma once
// Physics shutdown. Main thread only.

// Frees the physics world.
void physKill();
