#pragma once
// Collision and physics. Main thread only.
#include <cstdint>

// Creates the physics world (game-loop start-up).
void physCreateWorld();
// Steps the world in fixed steps up to the given time (ms).
void physStepWorld(uint32_t currentTimeMs);

// Frees the physics world.
void physKill();

struct OBJECT;
// Destroys and clears the object's instance collider (none is built yet).
void physDestroyObjectCollider(OBJECT* object);
