#pragma once
// The effect nodes and control values of a vehicle's owned effects: the vehicle's damage code
// finds the nodes and writes the controls (0 off, non-zero on); the effect groups made by
// fxCreateVehicleEffects read the controls every frame. One record per vehicle record, kept for
// the process (vehicle records are pooled, so the number of records is bounded). Main thread only.
#include <cstdint>

struct OBJECT;
struct Vehicle;

struct VehicleEffectNodes {
    OBJECT* fuelFire[8] = {};
    int32_t fuelFireControl[8] = {};
    OBJECT* wingTip[2] = {};
    int32_t vortexControl[2] = {};
    OBJECT* glycol[32] = {}; // 8 engines x 4
    int32_t glycolControl[32] = {};
    OBJECT* oil[8] = {};
    int32_t oilControl[8] = {};
    OBJECT* exhaust[16] = {}; // nodes 2e and 2e + 1 share control e
    int32_t exhaustControl[8] = {};
    OBJECT* fuelLeak[8] = {};
    int32_t fuelLeakControl[8] = {};
    OBJECT* engineFire[8] = {};
    int32_t engineFireControl[8] = {};
    OBJECT* tankFire[8] = {}; // found by "tfire1" to "tfire8"
    OBJECT* treadDust[8] = {};
    int32_t treadDustControl[8] = {};
    OBJECT* debris[16] = {};
    int32_t debrisControl[16] = {};
    OBJECT* runningGear = nullptr; // the second model tree (wheels), or null
    const Vehicle* owner = nullptr; // whose damage states the controls follow; null: none
};

// The record of a vehicle (made on first use); null for a null vehicle. The vehicle code clears
// it (fxReleaseVehicleEffectNodes) when it frees the vehicle record, so that a record made at the
// same address never starts with the last vehicle's nodes (cleared, not freed: groups that still
// hold its controls read 0 until their vehicle check ends them).
VehicleEffectNodes* fxVehicleEffectNodes(const Vehicle* vehicle);
void fxReleaseVehicleEffectNodes(const Vehicle* vehicle);
// Fills the vehicle's record from its type's smoke states: each emitter state's node, found by
// name below the model's "efx" node, goes into the slot of its kind and number (an exhaust's
// first two nodes of that name into slots 2e and 2e + 1); the running gear is the model root.
// From then on fxSyncVehicleEffectControls keeps the controls equal to the damage code's emitter
// states. Call after the model's setup, before fxCreateVehicleEffects.
void fxFindVehicleEffectNodes(Vehicle* vehicle);
// Every filled record's controls from its vehicle's emitter states (the particle frame's start).
void fxSyncVehicleEffectControls();
// The control value "app.combatsmoke" as the groups read it, refreshed every particle frame.
const int32_t* fxCombatSmokeControl();
void fxRefreshCombatSmoke();
