#pragma once
// The own vehicle's weapon mounts in the modelling tick, its trigger words and the small
// questions the HUD and the crew-position change ask. Main thread only.
#include "ml/mlcollide.h"
#include "ml/mldeploy.h"
#include "veh/vehtrooper.h"

#include <cstdint>

struct Vehicle;
struct VehicleComponent;
struct VehicleModelData;

// A weapon-mount component's tick. Pass 0: reload and fire (recoil at its offset, the fired and
// firing flags); pass 1: the HUD readouts of the player's mount. Both run the critical check
// (failed: jammed). 0.
int mlUpdateWeaponMount(VehicleComponent* component, VehicleModelData* data, int tickMs, int pass);
// The per-tick readouts start again: rounds, the secondary weapon, the ordnance count (-1).
void mlBeginMountTick(VehicleModelData* data);

// The trigger words of the own vehicle: the press words that pickle mounts use once.
int mlPrimaryTriggerPressed();
int mlSecondaryTriggerPressed();
void mlClearPrimaryTrigger();
void mlClearSecondaryTrigger();
// Triggers 1028 and 1029 (primary and secondary) with value 0: held and pressed words cleared.
void mlReleaseTriggers();
// Sets a trigger (1028 primary, 1029 secondary) held or released; a press also arms it once.
void mlSetTrigger(VehicleModelData* data, int code, int on);

// Whether the crew position's turret traverse is exactly the type's rest traverse.
int mlTurretAtRest(const Vehicle* vehicle, int crewPosition);
// The two gear values (selected and engaged) summed over the gearbox components.
int mlGearboxSum(const Vehicle* vehicle);
// Appends every component of the type whose detail has that kind (engine systems, airfoils):
// the list's length. list holds at most capacity entries; *count is the running length.
int mlCollectComponents(VehicleModelData* data, VehicleComponent** list, int capacity, int* count, int type, int kind);
