#pragma once
// The spawn place of the next spawn. Until the own-vehicle control is built these keep the
// least behaviour: the values are stored and journalled. Main thread only.
#include <cstdint>

// A pending spawn position and orientation (three doubles each).
void mlQueueSpawnPosition(uint32_t positionKey, const double position[3], const double orientation[3]);
// The spawn place chosen for the next spawn: supercell x and y, building id, a flag (1).
void mlSetSpawnStuff(int supercellX, int supercellY, int id, int flag);
