#pragma once
// Riding, embarking and towing of the own vehicle, from the "towbar" and "ridetransport" keys.
// Main thread only.
#include <cstdint>

struct VehicleComponent;
struct VehicleModelData;

// Riding: on the ground, gets off the carrier (message 500); in the air, message 517. Not riding:
// looks for a carrier to board.
void mlToggleCarrierAttach(VehicleModelData* data);
// While riding: onto a free seat of a ship; otherwise as mlToggleCarrierAttach.
void mlEmbarkOnShip(VehicleModelData* data);
// Towed: unhooks (message 532 when it was hooked to a vehicle, which also stops the vehicle).
// With the bomb bay open, message 273. Otherwise hooks the tow point to a haul point near it.
void mlToggleTowHook(VehicleModelData* data);
// A component failed: state failed; a destroyed canopy counts as jettisoned (and stays live), a
// wing tip's vortex and an engine's sounds stop; a propeller stays live unless keep.
void mlComponentFailed(VehicleModelData* data, VehicleComponent* component, int keep);
// The end callback of the sound slots the own vehicle starts: the holder of that slot becomes -1.
void mlSoundSlotEnded(int slot, int32_t* holder);
