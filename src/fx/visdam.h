#pragma once
// Visible vehicle damage and vehicle states.
//
// Effect rows: a fixed table of 256 rows, one per person, air, ground or sea vehicle, on a free
// list and a used list. A row holds the effect instances and sound slots of the vehicle's fires,
// smoke, wakes, tracks and turrets so that they stop together, and the state of a sinking hulk.
// A vehicle names its row by number (table index + 1) in `Vehicle::visDamageId`; 0 is none.
// Every row operation takes the row number and does nothing (result 0) for any other number.
//
// States: each vehicle carries the current and previous value of its type's 64 states
// (`Vehicle::stateValue`, `statePrevious`); once per frame visdamUpdate turns them into model
// changes, emitter states, sounds and one-shot effects. Main thread only.
#include "fx/visdam_state.h"

#include <cstdint>

struct OBJECT;
struct Vehicle;
struct VehicleType;
struct VehicleStateDef;

constexpr int VISDAM_RECORDS = 256;
constexpr int VISDAM_DEBRIS = 32;
constexpr int32_t VISDAM_HULK_SMOKE_STARTED = 2147483647;

struct TransformEffect;

struct VehicleEffectRow {
    VehicleEffectRow* next; // null while in neither list
    VehicleEffectRow* prev;
    uint16_t index;         // place in the table, kept through every reset
    int32_t hullFire;       // effect in use (1), VISDAM_HULK_SMOKE_STARTED, or 0
    int32_t fires[7];       // effect instances of fires and smoke, stopped together
    int32_t smoke[8];
    int32_t fuelFires[8];   // per fuel fire emitter
    int32_t wake[16];       // ship wake and trail effects
    int32_t screws[2];
    int32_t trackSounds[8], brakeSounds[8]; // sound slots; their end callbacks write 0 back
    int32_t tankBurnSound;
    int32_t sinkStart, sinkDuration; // ms
    int32_t turretTraverseSound[16], turretGeneralSound[16], turretElevateSound[16];
    float sinkRate;
    uint8_t flags; // bit 0 sinking
    uint8_t done;  // sinking finished
    Vehicle* vehicle; // owner; null while free
    TransformEffect* hullFireEffect; // the hull fire or hulk smoke group while it runs
};
using VisDamageRecord = VehicleEffectRow;

// Makes the table with every row free in index order, and the pool of 32 "debris2" pieces (none
// when the model pool has no such model). Returns 0 when memory can't be had.
int visdamInitEffectRows();
// Stops what the rows hold, frees the table and the debris pieces.
void visdamKillEffectRows();
inline int visdamInit() { return visdamInitEffectRows(); }
inline void visdamKill() { visdamKillEffectRows(); }
// The first free row, unlinked; when none is free the oldest used row is reset first (its
// effects and sounds stopped, its former owner's number zeroed). 0 when none is left.
int visdamTakeRow(VehicleEffectRow** place);
inline int visdamTakeFreeRecord(VehicleEffectRow** place) { return visdamTakeRow(place); }
// Gives a new vehicle of category 2 to 5 a row, linked first in the used list, and writes its
// number into `id`. Returns 0 for a missing vehicle or type, else 1 (also when no row is given;
// `id` then keeps its value).
int32_t visdamCreateVehicleRecord(Vehicle* vehicle, int32_t* id);
// Stops the row's fires, smoke and sounds and every effect instance its vehicle owns, unlinks it
// and returns it reset to the back of the free list. 1, or 0 for a bad row.
int visdamFreeRow(int32_t row);
// visdamFreeRow, refused (0) when the row is not `owner`'s.
int visdamReleaseRecord(int32_t id, const Vehicle* owner);
// The row of a number 1 to 256 while the table exists, else null.
VehicleEffectRow* visdamGetRecord(int32_t id);

// Stops the hull fire, the fire and smoke instances and the vehicle's tank fire instances.
void visdamStopFires(int32_t row);
// Stops both exhaust instances of every exhaust emitter that no longer puffs.
void visdamStopExhaust(int32_t row);
// Aircraft: the fuel fire instances of emitters with a node whose state is off.
void visdamStopFuelFires(int32_t row);
// Ships: the sixteen wake instances.
void visdamStopWake(int32_t row);
inline void visdamStopShipEffects(int32_t row) { visdamStopWake(row); }
// Up to 10 debris pieces thrown from the visible-damage node of the ordinal (0 to 15).
void visdamDebrisBurst(int32_t row, int ordinal, float scale);
void visdamRequestedDebris(int32_t row);
void visdamRequestedExplosions(int32_t row);
void visdamPartDamage(int32_t row, int ordinal);
void visdamHullFire(int32_t row);
void visdamHulkSmoke(int32_t row);
// Debris pieces waiting in the pool (tests).
int visdamDebrisAvailable();

// ---------------------------------------------------------------- states

// Stores the value into the first state of exactly that name (case-sensitive), except on the
// own vehicle when the player's crew position there is not 0 and differs from the state's.
// Null vehicle or a name no state has: nothing. 0.
int visdamSetPartStateByName(Vehicle* vehicle, const char* name, int value);
// The same by index; indices outside 0 to 63 are refused. 0.
int visdamSetPartState(Vehicle* vehicle, int index, int value);
// Index 0 to 63 of the first state of that name, or -1.
int visdamFindPart(const Vehicle* vehicle, const char* name);
// The named state's current value (0 when no state has the name).
int visdamPartState(const Vehicle* vehicle, const char* name);
// The per-frame walk: moving parts, node lists, spawn protection, every state's handler, the
// emitter markers, the DOF drive. Nothing without a type or model. 0.
int visdamUpdate(Vehicle* vehicle);
// visdamUpdate, then the gear, flap and propeller node lists forced to the current positions. 0.
int visdamSyncNodeLists(Vehicle* vehicle);
// Handlers by state type: 1, 2 and 4; 5; 3. 0.
int visdamUpdateStateEffects(Vehicle* vehicle, const VehicleStateDef* def, int value, int previous);
int HandleVisDamage(Vehicle* vehicle, const VehicleStateDef* def, int value, int previous);
int visdamSoundState(Vehicle* vehicle, const VehicleStateDef* def, int value, int previous);
// 1 when no parent state of def is on, else 0.
int visdamParentsUndamaged(const Vehicle* vehicle, const VehicleStateDef* def);
// The exhaust emitter's state: 1 for an emitter number below 1, else 0.
int visdamExhaustState(Vehicle* vehicle, const VehicleStateDef* def, int value, int previous);
// The per-frame marker step and the crash explosion it fires.
void visdamEffectMarkers(Vehicle* vehicle);
void visdamCrashExplosion(Vehicle* vehicle);
// The crash explosion's test for a remote aircraft: whether the line from 100 m below to 100 m
// above the world point meets anything (the terrain objects' line of sight by default; null
// restores it).
using VisdamLineTest = bool (*)(const double world[3]);
void visdamSetLineTest(VisdamLineTest test);
// The render callback of spawn-protected nodes: half transparent while drawn.
void visdamSpawnProtectCallback(OBJECT* node, int phase);
// Whether the state has a valid value from the server (the own vehicle's crew position above 1,
// or a host-driven vehicle).
bool visdamValidFromServer(const Vehicle* vehicle);
// ---------------------------------------------------------------- damaged models and wrecks

// A visible-damage state turned on: the intact nodes tagged "visdamage=<name>" hidden, their
// replacement shown (when the parents are undamaged), loose parts detached (with `detach`: the
// vehicle was updated before), the own vehicle's components of that damage destroyed; a fatal
// damage makes the wreck. -1 without model data, else 0.
int visdamApplyDamagedModel(Vehicle* vehicle, const char* stateName, int parentsUndamaged, int detach);
void visdamShowDamaged(Vehicle* vehicle, const char* stateName, int showReplacement, int detachParts, int fatal);
// The hulk model in place of the vehicle, its hulk body or colliders, the crash explosion. -1
// without model data, hulk node, "hulk" state or a player vehicle with a type; else 0.
int visdamMakeWreck(Vehicle* vehicle, int detach);
// One flying body for a detached node (number: the part's number after "_", 0 none).
void visdamCreateDamageBodies(Vehicle* vehicle, OBJECT* node, const char* stateName, int fatal, int number);
// Per frame: every vehicle's bodies move their nodes; expired ones hide their node and go.
void visdamUpdateBodies();
// Destroys all the vehicle's bodies (its record is being released).
void visdamFreeBodies(Vehicle* vehicle);
// The camera and target of the player's destroyed ground vehicle, relative to the world origin
// (x and y as origin minus position). Null pointers start it again. Always true.
bool visdamDeathCamera(double* camera, double* target);
// A hulk the server removed sinks: duration in ms, rate in metres per ms.
void visdamHulkSink(int32_t row, int32_t duration, float rate);
// Per frame: sinking hulks go down; one whose time is up is released the frame after.
void visdamSinkUpdate();

// ---------------------------------------------------------------- DOF drive

// Sets the root when it is a DOF node, then walks its first child's tree.
void visdamDriveDofs(OBJECT* root, const VisdamPositions* published, const VehicleType* type, Vehicle* vehicle);
void visdamDriveDofTree(OBJECT* node, const VisdamPositions* published, const VehicleType* type, Vehicle* vehicle);
// Per frame for every vehicle but soldiers, before visdamUpdate: wheel phases, tread offsets,
// the motion's control values, the tread meshes and (remote vehicles) the recoil pulses.
void visdamWheelUpdate(Vehicle* vehicle);
void visdamRecoilPulses(Vehicle* vehicle);
void visdamTreadMeshes(Vehicle* vehicle, int links);

// ---------------------------------------------------------------- vehicle sounds

// Rolling and brake sounds at the track nodes: 1, or 0 when stopped early.
int visdamTrackSounds(int32_t row, int moving);
int visdamTrackSoundsRemote(int32_t row, int moving);
int visdamBrakeSounds(int32_t row, int on);
// The pitch for the vehicle's speed over its engine speed range; 1 without a range.
float visdamSpeedPitch(const Vehicle* vehicle);
void visdamUpdateTurretSounds(int32_t row);
void visdamTurretSounds(int32_t row, int turret);
void visdamTurretElevateSound(int32_t row, int turret);

// Whether visual damage effects are shown at all.
bool visdamEffectsOn();
// The moving and braking sounds of a vehicle's row, on or off (the own vehicle's damage sounds).
void visdamSetMovingSounds(Vehicle* vehicle, int on);
void visdamSetBrakingSounds(Vehicle* vehicle, int on);
