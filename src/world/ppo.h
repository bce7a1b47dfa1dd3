#pragma once
// Player-placed objects. Main thread only.

// Loads the player-placed object specifications (game-loop start-up).
void ppoLoadSpecs();
