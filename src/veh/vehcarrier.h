#pragma once
// Riders on carriers: soldiers in seats or anywhere on deck, vehicles on mounts or the cargo place.
// Main thread only.
#include <cstdint>

struct Vehicle;

enum : int {
    VEH_PLACE_OK = 0,
    VEH_PLACE_NO_CARRIER = -1, // the carrier isn't listed (or no rider)
    VEH_PLACE_NO_MODEL = -2,
    VEH_PLACE_ATTACH_FAILED = -3,
    VEH_PLACE_NO_OBJECT = -4, // no such mount or seat
    VEH_PLACE_TOO_FAST = -5,  // the cargo place of a carrier above 5 m/s
    VEH_PLACE_BAD_SEAT = -99, // a soldier's seat 16 to 253
};
// Places the rider on its carrier (VEH_PLACE_OK also when it rides nothing or is towed); a
// failure hides a remote rider below the world until the next good placement.
int vehPlaceOnCarrier(Vehicle* rider);
// The first listed vehicle of the category riding the carrier at the position, or null.
Vehicle* vehFindRider(int32_t carrierId, uint32_t position, int category);
