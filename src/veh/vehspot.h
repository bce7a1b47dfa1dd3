#pragma once
// What the chat code asks of the vehicle list: a player's vehicle by callsign, spotting marks
// and the own vehicle. Main thread only.
#include "core/pname.h"

#include <cstdint>

struct Vehicle;

// The first listed vehicle whose callsign, folded to lower case, equals the name folded alike;
// null for none (and for the empty name).
Vehicle* vehFindByKey(PackedName player);
// The first listed vehicle whose owner key (chat handle) is the player id; null for none and 0.
Vehicle* vehFindVehicleByChatHandle(uint64_t player);
// Game-clock time the vehicle last fired (a shot through the weapons code), 0 for never.
uint32_t vehLastFiredTime(const Vehicle* vehicle);
// Marks the vehicle spotted for ms of game clock from now (0 clears).
void vehMarkSpotted(Vehicle* vehicle, uint32_t ms);
// The player's own vehicle, or null.
Vehicle* vehSpotOwnVehicle();
// The vehicle's 4-byte weapon key as one number (variant low, country high) and its category.
uint32_t vehSpotKey(const Vehicle* vehicle);
int vehSpotCategory(const Vehicle* vehicle);

// Tests: a listed vehicle of a player with a type of that category (0: no type); own makes it
// the player's vehicle. vehSpotClear releases every listed vehicle.
Vehicle* vehSpotAdd(PackedName player, bool own, int category = 0);
void vehSpotClear();
