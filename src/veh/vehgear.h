#pragma once
// Gear contact with the ground: a probe along the vehicle's up axis through the gear's contact
// point, a stiff penalty force out of the ground, and the bump field of the ground. Main thread.

struct VehicleComponent;
struct VehicleModelData;

// The ground hit of a world-frame segment: true with the world point and upward unit normal.
using VehGroundProbeFn = bool (*)(const double start[3], const double end[3], double point[3], double normal[3]);
// The probe the gear uses; null restores the terrain-object probe.
void vehSetGroundProbe(VehGroundProbeFn probe);
// The terrain-object probe: the closest hit of the segment among the terrain objects.
bool vehTerrainGroundProbe(const double start[3], const double end[3], double point[3], double normal[3]);

// The force pass of one gear component: static and sliding friction, rolling resistance, brakes
// and the wheel's spin in fifteen relaxation steps; the force (world frame) is added to the
// record's sums. nonContact is the tick's force without the gear's penalty forces, penaltySum
// the sum of those (world frame).
int vehGearFrictionForce(VehicleComponent* gear, VehicleModelData* data, int tickMs, const double nonContact[3],
                         const double penaltySum[3]);
// The approximate square root of the wheel's slip: half the float's bits plus 0x1FC00000.
float vehApproxSqrt(float x);
// The probe pass of one gear component: its contact point, penetration and penalty force, the
// force added to the record's sums. Returns 0.
int vehGearContact(VehicleComponent* gear, VehicleModelData* data, int tickMs);
// Probes the ground under the gear's world contact point: the penetration (negative in the
// ground, +1 without contact), normal in normal.
double vehGearProbe(VehicleComponent* gear, VehicleModelData* data, double normal[3]);
// Height of the ground's bump field at a world position. Always 0.
int vehGroundBump(double* height, const double position[3], double cellSize, double heightRange);
// The bump field's seed of a grid corner, (x + y) x 256 without overflow.
unsigned vehBumpSeed(int cornerX, int cornerY);
