#pragma once
// The interval history of world updates, shown with the network statistics. Main thread only.
#include <cstdint>

// Records the game-clock interval since the previous world update (last 75, magnitude < 200).
void hudNoteWorldUpdate();
// Number of intervals held and the newest (tests).
int hudWorldUpdateCount();
int32_t hudWorldUpdateLast();
