#pragma once
// The spawn building that serves a vehicle type under a strategic object. Main thread only.
namespace StratDB {
class StratObject;
}
struct VehicleType;

// Among the object's children, a spawn building (class 3, type 3); null when none.
// stand-in: the game script object's spawn search (by the vehicle type's category) replaces this.
const StratDB::StratObject* uiFindSpawnPoint(const StratDB::StratObject* object, const VehicleType* type);
