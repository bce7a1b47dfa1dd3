#pragma once
// Grass renderer. Main thread only.

// Creates the grass renderer (game-loop start-up); grassKill destroys it.
void grassCreate();
void grassKill();
// Destroys and creates the renderer again (the scenario terrain's grass files differ).
void grassRecreate();
// Per-frame update of the grass renderer (terrain main); nothing to update while it holds no cells.
void grassUpdate();
