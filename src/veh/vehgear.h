#pragma once
// Gear contact with the ground: a probe along the vehicle's up axis through the gear's contact
// point, a stiff penalty force out of the ground, friction, brakes and the wheel's spin, the strut,
// and the bump field of the ground. Main thread.

struct OBJECT;
struct VehicleComponent;
struct VehicleGear;
struct VehicleModelData;

// A ground hit of a world-frame segment: true with the world point, the upward unit normal and
// the object hit (null when none is known: the gear keeps its ground values).
using VehGroundProbeFn = bool (*)(const double start[3], const double end[3], double point[3], double normal[3],
                                  OBJECT** object);
// A probe that replaces the record's own (tests); null restores it.
void vehSetGroundProbe(VehGroundProbeFn probe);
// The record's probe: its tick's collision candidates (the first solid hit of at most 32), then
// the ground of the loaded cells.
bool vehNearGroundProbe(const VehicleModelData* data, const double start[3], const double end[3], double point[3],
                        double normal[3], OBJECT** object);

// The nearest ground hit of a world-frame segment among all terrain objects and the ground of
// the loaded cells: true with the world point and upward unit normal (long rays, no record).
bool vehTerrainGroundProbe(const double start[3], const double end[3], double point[3], double normal[3]);
// Whether the segment meets the ground: through the probe set for tests, else every terrain
// object and the ground of the loaded cells.
bool vehGroundOnSegment(const double start[3], const double end[3]);
// 0 at most damage level 1, 1 above it, 2 above level 2, 3 above level 3.
int vehGearDamageLevel(const VehicleComponent* gear);
// The probe pass of one gear component: its contact point and velocity, penetration and penalty
// force (world frame), which is added to contactB when given. Returns 0.
int vehGearContact(VehicleComponent* gear, VehicleModelData* data, int tickMs, double contactB[3]);
// Probes the ground under the gear's world contact point and reads the ground values of the object
// hit into the gear: the penetration (negative in the ground, +1 without contact), normal in normal.
double vehGearProbe(VehicleComponent* gear, VehicleModelData* data, double normal[3]);
// The force pass of one gear component: static and sliding friction, rolling resistance, brakes
// (left, right, both) and the wheel's spin in fifteen relaxation steps. The contact force (the
// normal load and friction, world frame) is left in the gear's frictionForce. contactA is the
// tick's force without the gear's penalty forces, contactB the sum of those (world frame).
int vehGearFrictionForce(VehicleComponent* gear, VehicleModelData* data, int tickMs, const double contactA[3],
                         const double contactB[3], const double brakes[3]);
// Integrates the strut under the contact force (world frame) in fifty steps; its position stays
// within 0 and 1. 0.
int vehGearStrut(VehicleGear* gear, double mass, const double force[3], int tickMs, const VehicleModelData* data,
                 const VehicleComponent* component);
// The turn part's animation value back to 0 and its object to the start of its range.
void vehGearResetVisuals(VehicleGear* gear);
// The approximate square root of the wheel's slip: half the float's bits plus 0x1FC00000.
float vehApproxSqrt(float x);
// Height of the ground's bump field at a world position. Always 0.
int vehGroundBump(double* height, const double position[3], double cellSize, double heightRange);
// The bump field's seed of a grid corner, (x + y) x 256 without overflow.
unsigned vehBumpSeed(int cornerX, int cornerY);
