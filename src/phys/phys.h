#pragma once
// Collision and physics. Main thread only.
#include <cstdint>

// Creates the physics world (game-loop start-up).
void physCreateWorld();
// Steps the world in fixed steps up to the given time (ms).
void physStepWorld(uint32_t currentTimeMs);

// Frees the physics world.
void physKill();
