#pragma once
// Ragdolls of dead troopers. Least behaviour until the ragdoll pool is built: the pool set-up
// at world creation does nothing. Main thread only.

// Sets up the ragdoll pool and reads the trooper collider file (called by physCreateWorld).
void fpTPSRagdollPoolInit();
