#pragma once
// Grass renderer. Main thread only.

// Creates the grass renderer (game-loop start-up); grassKill destroys it.
void grassCreate();
void grassKill();
