#pragma once
// What scripts ask of the vehicle list beyond its records: local server-tracked vehicles and a
// notice when a record goes back to the list. Main thread only.
#include <cstdint>

struct Vehicle;
struct VehicleType;

// A local vehicle object of the type at (x, y, z), offsets from the own vehicle when relative
// (absolute without one), the handle (12 characters at most) its name and chat handle: its
// object id, or 0 for no type, while online (logged) or when it can't be registered.
uint32_t vehmainAddSTO(const VehicleType* type, double x, double y, double z, float heading, bool relative,
                       const char* handle);
// Removes the local object: false when no object has that id, or while online (logged).
bool vehmainRemoveSTO(uint32_t id);

// Called with every record vehRelease takes back (one observer; null removes it).
using VehReleaseObserver = void (*)(const Vehicle* vehicle);
void vehSetReleaseObserver(VehReleaseObserver observer);
void vehNotifyRelease(const Vehicle* vehicle);
