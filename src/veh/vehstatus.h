#pragma once
// The own vehicle's return-to-base status and the building the player is in. Main thread only.
#include <cstdint>

namespace StratDB {
class StratObject;
}

// The status code (0 none) and, when facility is given, the packed strat id it names (0 none).
int vehGetRtbStatus(uint64_t* facility);
// The strat object of the building the player is inside; null outside.
StratDB::StratObject* vehGetEnteredBuilding();
