#pragma once
struct VehicleType;
// The cockpit's gear handles of a vehicle definition, found when the player takes a position.
void visdamGearHandles(const VehicleType* type);
// Forgets the cockpit handle bindings (the player left the vehicle).
void visdamClearHandleStates();
