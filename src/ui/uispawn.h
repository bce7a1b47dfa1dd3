#pragma once
// The spawn building that serves a vehicle type under a strategic object. Main thread only.
namespace StratDB {
class StratObject;
}
struct VehicleType;

// Among the object's children (class and type 3), the spawn point for the vehicle's kind:
// ground vehicles take "gv" points (guns and the heavy classes the "gv_spawng" ones), soldiers
// "in", ships "sv" (sea-going classes "svz"), floaters the first point and aircraft none.
// Offline a child of class 3 named as a terrain object serves when no point is found. Null
// when none.
const StratDB::StratObject* uiFindSpawnPoint(const StratDB::StratObject* object, const VehicleType* type);
