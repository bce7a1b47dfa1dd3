#pragma once
// The own vehicle's near objects: the terrain objects within reach sorted by distance, their
// physics colliders while within 2000 m, the (object, node) pairs whose boxes overlap the
// vehicle's each tick, and the hull crash test of ground and sea vehicles. Main thread only.
#include <cstdint>

struct Vehicle;
struct VehicleModelData;
struct trnObjectEntry;
struct OBJECT;

constexpr int ML_NEAR_OBJECTS = 4096;
constexpr int ML_VERY_NEAR_OBJECTS = 192;
constexpr int ML_CANDIDATE_PAIRS = 4096;
constexpr int ML_CELL_OBJECTS = 8;
constexpr double ML_VERY_NEAR_RANGE = 250;
constexpr double ML_COLLIDER_RANGE = 2000;
constexpr double ML_LONG_COLLIDER_RANGE = 6000; // ships of the "SV_sea.1" class
constexpr double ML_CRASH_SPEED = 30;

// The near-object scan: at most once a second of model time, and only after a move of 50 m, soon
// after placement or a change of the terrain objects, unless forced. 0.
int mlUpdateNearObjects(VehicleModelData* data, int force);
// The tick's collision candidates and ground meshes under the vehicle's box (grown by 2 m). 0.
int mlGatherCollisionCandidates(VehicleModelData* data);
// The hull's hit-box segments against the candidates, the ground and other vehicles: the
// closing speed is taken out, and above 30 m/s the vehicle is wrecked. 0.
int mlCollideHullSegments(VehicleModelData* data, double tickSeconds);
// While a scenario runs: the contacts of the vehicle's collider query (its hit box against the
// scenario's blocks). A block the scenario finds relevant to the player runs its action; each
// closing contact takes out its closing speed like a segment hit and above 30 m/s wrecks the
// vehicle. 1 when it crashed the vehicle.
int mlCollideScenarioContacts(VehicleModelData* data, double tickSeconds);
// One segment of the hull test (render frame, a to b). 1 when it crashed the vehicle.
int mlCollideHullSegment(VehicleModelData* data, const float a[3], const float b[3], double tickSeconds);
// 1 when the vehicle stands within 1 m of a surface that is not water, or nothing is below it.
int mlIsOnGround(const Vehicle* vehicle);
// The crash of the own vehicle: its crew dies and, once, it becomes a wreck with an explosion;
// with freeze its motion stops (crashed).
void mlWreckOwnVehicle(VehicleModelData* data, int freeze);
// The terrain check after a frame's ticks: a vehicle under the terrain, or past its edge below
// -100 m, is wrecked (a sea vehicle keeps moving above -1000 m). 1 when it was.
int mlTerrainCheck(VehicleModelData* data);
// Whether an entry has colliders built by the scan (tests and the benchmark look).
bool mlNearObjectHasColliders(const trnObjectEntry* entry);
// Forgets the scan's collider records (the terrain objects went).
void mlForgetNearColliders();
// The box body the scan gave an entry whose pool model asks for one, or null.
struct dxGeom;
dxGeom* mlNearObjectBox(const trnObjectEntry* entry);
