#pragma once
// The own trooper's probe cage: segments around his body per posture that keep him out of walls,
// objects and vehicles, the run-over test, and the trooper's tick (wounds, death). Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Vehicle;
struct VehicleModelData;

enum { VEH_POSTURE_STAND = 0, VEH_POSTURE_CROUCH = 1, VEH_POSTURE_PRONE = 2, VEH_POSTURE_CHANGE = 3 };

// The posture's probe segments (model frame, metres, z up): 24, 24, 12 or 36; 0 for another.
int vehTrooperProbes(int posture, const float (**segments)[2][3]);
// 1 when some probe met a solid obstacle. The velocity (world, changed in place) loses what
// drives into it; with runOver a moving vehicle within 0.45 m kills the trooper. *first gets
// the first vehicle touched.
int vehTestCollideVector(VehicleModelData* data, double velocity[3], int posture, int runOver, int trees,
                         Vehicle** first);
// A trooper's tick in place of the component loop.
void vehTrooperTick(VehicleModelData* data, int tickMs);
// The scripted enemy's round of the offline tests: a hit of that energy on the own soldier's body,
// as the host's hit message brings it. 1 when it was the own soldier.
int vehEnemyShot(Vehicle* vehicle, double joules);
// The energy a VY7_ENEMY_SHOT value gives (1 to 1000000 J), 0 for anything else.
double vehEnemyShotJoules(const char* text);
// A VY7_ENEMY_SHOT list: energies separated by commas, each as above; empty when any is refused.
std::vector<double> vehEnemyShotList(const char* text);
// The energy of round n (from 0) of such a list: the n-th, the last one repeating; 0 for none.
double vehEnemyShotPick(const std::vector<double>& joules, size_t n);
