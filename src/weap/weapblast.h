#pragma once
// Explosion blast and fragments (computed on the collision worker or at once).
#include <cstdint>

struct OBJECT;
struct Vehicle;
struct weapAmmo;

// Explosive energies above the limit destroy what they reach: the blast passes the marker on.
constexpr double WEAP_DESTRUCTION_LIMIT = 1.691583e9;
constexpr double WEAP_DESTRUCTION_MARKER = -1691582932.0;

// The energy the blast passes on (the marker above the limit).
double weapBlastEnergy(double explosive);
// Squared reach of the blast (m²): explosive / 50000, or 10 for the marker.
double weapBlastReachSquared(double explosive);
// Inverse-square blast at a distance: min(E, E / (95 max(0.01, d))²); the marker stays.
double weapBlastAt(double energy, double distance);
// One hit-box component at distance l from the blast of energy E.
double weapComponentBlast(double energy, double distance, int category, bool internal, bool inside, double divisor);
// Fragments made of a configured count: 0.5 to 1.5 times it (this thread's generator).
int weapFragmentCount(int configured);

int _DoExplosionShrapnel(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments);
int _DoExplosionConcussion(weapAmmo* ammo, const double point[3], int inside);
// Blast of every component node of a hit-box tree; *marker becomes 1 when one took damage.
int weapConcussionToComponent(weapAmmo* ammo, Vehicle* vehicle, OBJECT* root, double energy, const double point[3],
                              uint32_t id, int siblings, int internal, int inside, int* marker);
struct trncdSegmentHit;
// The jet directions of a shaped charge along velocity: the axis, then 12 on a 30-degree cone,
// each as long as velocity. The number written (13).
int weapJetDirections(double out[][3], const double velocity[3]);
int weapShapedChargeHit(weapAmmo* ammo, const double point[3], const double velocity[3], double time);
// Fragment targets within radius of a world point (offsets, unit directions and cone cosines in
// the world frame); *inside when the point lies within 45 degrees of some target's reach.
int weapVehiclesInRange(weapAmmo* ammo, trncdSegmentHit* targets, int capacity, const double point[3], double radius,
                        int* inside);
// Fragments, then blast.
void weapExplode(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments,
                 uint32_t flags);
double vehInternalBlastDivisor(const Vehicle* vehicle);
double infBlastFactor();
