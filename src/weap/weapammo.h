#pragma once
// Projectiles in flight: the pool of 1024 records, the per-frame flight, the ballistics chart,
// weapon types and firing, launching, hits, armour and ground strikes. Main thread only (the
// collision worker only ever sets weapAF_KILL and clears weapAF_IN_WORKER).
#include "weap/weap.h"
#include "world/scnutil.h"
#include "world/trncd.h"

#include <cmath>
#include <cstdint>

struct OBJECT;
struct Vehicle;
struct VehicleWeaponSlot;
struct weapAmmoType;
class OrdnanceSTO;

// ---- Flag bits of a projectile -----------------------------------------------------------------
enum : uint32_t {
    weapAF_FIRST_STEP = 1u << 0,
    weapAF_APPLIES_DAMAGE = 1u << 1,
    weapAF_LIST_BUILDINGS = 1u << 4,
    weapAF_NO_TERRAIN_OBJECTS = 1u << 5,
    weapAF_NO_VEHICLES = 1u << 6,
    weapAF_NOT_OWN_VEHICLE = 1u << 7,
    weapAF_NO_MUZZLE_FLASH = 1u << 8,
    weapAF_NO_GROUND = 1u << 9,
    weapAF_NO_EFFECTS = 1u << 10,
    weapAF_REMOTE = 1u << 12,
    weapAF_PLAYER_ONLY_DAMAGE = 1u << 13,
    weapAF_ONLY_OWN_VEHICLE = 1u << 14,
    weapAF_AUTOGUN = 1u << 15,
    weapAF_ATTACHED = 1u << 16,
    weapAF_NO_MUZZLE_SMOKE = 1u << 17,
    weapAF_INFANTRY = 1u << 18,
    weapAF_JET = 1u << 20,
    weapAF_SKIP_SHOOTER = 1u << 21,
    weapAF_MODEL_AMMO_CHOICE = 1u << 22,
    weapAF_SETTLED = 1u << 24,
    weapAF_GHOST = 1u << 25,
    weapAF_IN_WORKER = 1u << 26,
    weapAF_KILL = 1u << 27,
    weapAF_FRAGMENT = 1u << 29,
    weapAF_DETONATED = 1u << 30,
    weapAF_STRUCK_VEHICLE = 1u << 31,
};
// State word.
enum : uint32_t {
    weapAS_UNSTEPPED = 1u << 0,
    weapAS_DEAD = 1u << 1,
};
// Ammunition kinds (weapAmmoType::kind).
enum : int32_t {
    weapAT_BALLISTIC = 0,
    weapAT_GRENADE = 1,
    weapAT_AIRBURST = 2,
    weapAT_BOMB = 3,
    weapAT_TORPEDO = 4,
    weapAT_ROCKET = 5,
    weapAT_PLACED = 6,
    weapAT_NUKE = 7,
    weapAT_KNIFE = 8,
    weapAT_MORTAR = 9,
    weapAT_ARTILLERY = 10,
};
constexpr int weapFUZE_VARTIME = 4;
constexpr int WEAP_POOL_SIZE = 1024;
constexpr int WEAP_CHART_SIZE = 1001;
constexpr int WEAP_MAX_HITS = 32;

// One projectile in flight. Position and velocity (world frame) come first, as the ordnance
// record that an attached sound slot follows.
struct weapAmmo : weapOrdnanceRecord {
    weapAmmo* next;
    weapAmmo* previous;
    uint32_t id;
    uint32_t flags;
    int32_t soundSlot;
    int32_t trailStarted;
    uint8_t inUse;
    weapAmmoType* type;
    OBJECT* attached;
    void (*drawCallback)(OBJECT* node, int pass);
    Vehicle* carrierVehicle;
    void* carrierRecord;
    Vehicle* shooter;
    Vehicle* lastVehicleStruck;
    void* physicsBody;
    int32_t torpedoRunning;
    uint32_t state;
    uint8_t flyByPlayed;
    double previousPosition[3];
    double stepStart[3];
    double dragAcceleration[3];
    double previousVelocity[3];
    double bodyOrientation[3];
    double launchTime;
    double updateTime;
    double previousUpdateTime;
    double stepTime;
    double fuseStart;
    float localPosition[3];
    float localNormal[3];
    float localInwardNormal[3];
    float runDepth;
    float launchMatrix[16];
    float variableFuse;
    uint32_t ownerId;
    uint32_t ownerSide;
    double detonationFraction;
    float extraLifetime; // s beyond the type's lifetime (a settled smoke grenade while it smokes)
};

// One crossing of a segment with a polygon: the record the terrain-object tests fill. object is
// the node, vehicle the owner vehicle (vehicle and soldier hits), entry the terrain object,
// triangle the polygon (or a soldier's body part), local the crossing in the node's frame,
// solid the opacity and flags the kind bits below.
using weapHitRecord = trncdSegmentHit;
enum : uint32_t {
    weapHK_TERRAIN_OBJECT = 1,
    weapHK_VEHICLE = 2,
    weapHK_GROUND = 4,
    weapHK_INTERNAL = 8,
    weapHK_EXTERNAL = 16,
    weapHK_BODY_PART = 32,
    weapHK_AUTOGUN = 64,
};

// ---- Pool and flight -----------------------------------------------------------------------------
int weapReadBallisticsChart();
int weapAmmoKill();
int weapKillAllAmmo();
void weapForgetCarrier(const Vehicle* vehicle);
void weapMarkAmmoDead(weapAmmo* ammo);
void weapSetTorpedoDepth(float metres);
float weapGetTorpedoDepth();
void weapSetVariableFuzeTime(float seconds);
float weapGetVariableFuzeTime();
int weapAllocAmmo(weapAmmo** out);
int _KillAmmo(weapAmmo* ammo);
int weapFlyAmmo(weapAmmo* ammo);
int weapFlyBallistic(weapAmmo* ammo);
int weapFlyAttached(weapAmmo* ammo);
int weapFlyTorpedo(weapAmmo* ammo);
// The thrown-body flight (weapbody.cpp); ballistic for a throw without a body.
int weapFlyPhysicsBody(weapAmmo* ammo);
// Drag coefficient at a Mach number (one division and one interpolation).
double weapDragCoefficient(double mach);
const float* weapBallisticsChart();
// Live projectiles, newest first (follow next until null).
weapAmmo* weapFirstLiveAmmo();
int weapLiveCount();
// True for a record of the pool (live or free); stack pseudo-projectiles are not.
bool weapIsPoolRecord(const weapAmmo* ammo);
// The next projectile id (the running counter, +1 per call).
uint32_t weapNextAmmoId();
// Copies a projectile into a free record for a ricochet (links kept, the sound slot moved):
// the copy, or null when the pool is empty.
weapAmmo* weapCopyForRicochet(weapAmmo* ammo, double t);

// Log lines under the weapons category: with a projectile "%s:%d WEAP(T) type(id) message".
void weapLog(const char* file, int line, int level, const weapAmmo* ammo, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
#define WEAPLOG(level, ammo, ...) weapLog(__FILE__, __LINE__, level, ammo, __VA_ARGS__)

// Game clock in seconds.
double weapNow();

// ---- Weapon types and firing ---------------------------------------------------------------------
int weapReadWeaponsFile();
int weapFreeWeaponsFile();
int weapStoreHandle(weaponType** out, weaponType* value);
int weaponTypeCount();
weaponType* weaponTypeAt(int index);
// Fires the slot for this frame: 1 when at least one shot left, else 0 (see weapfire.cpp).
int weapFire(double force[3], VehicleWeaponSlot* slot, const double position[3], const double carrierVelocity[3],
             const float matrix[16], double frameTime, double now, int damage, int remote, uint32_t flags,
             OBJECT* object, const float muzzle[3], double* nextFire, Vehicle* vehicle);
weapAmmoType* weapSelectAmmoType(VehicleWeaponSlot* slot, uint32_t flags, Vehicle* vehicle, int remote);
int weapIsReloading(const VehicleWeaponSlot* slot, double now);
// 1 while the slot's next fire time lies ahead of now (s): less than a cycle has passed.
int weapIsCycling(const VehicleWeaponSlot* slot, double now);
int weapResupply(VehicleWeaponSlot* slot, float fraction, int flag);
void weapPreviewPlacedCharge(VehicleWeaponSlot* slot, Vehicle* vehicle, const float matrix[16], const double position[3],
                             int remote, uint32_t flags);
void weapClearPlacementPreview();
weapAmmo* weapGetPlacementPreview();
int weapGetPlacementValid();
void weapSetPlacementValid(int valid);
// Game clock (ms) of the last shot.
uint32_t weapLastShotClock();

// ---- Launching -------------------------------------------------------------------------------------
int weapLaunchAmmo(double recoil[3], weapAmmoType* type, const double point[3], const double carrierVelocity[3],
                   const float matrix[16], double launchTime, uint32_t flags, OBJECT* object, const float muzzle[3],
                   const VehicleWeaponSlot* slot, Vehicle* shooter);
int weapPlaceCharge(const float point[3], const float normal[3], const float inward[3], uint32_t flags, double time,
                    weapAmmoType* type, OBJECT* object, void* carrierRecord, weapAmmo** out);
int weapMovePlacedCharge(weapAmmo* ammo, const float point[3], const float normal[3], const float inward[3],
                         uint32_t flags, double time, weapAmmoType* type, OBJECT* object, void* carrierRecord);
// The ordnance creation slot: a ghost projectile from a server record; 0 when none was made.
int weapCreateGhostAmmo(const OrdnanceSTO& record);

// ---- Hits ------------------------------------------------------------------------------------------
int weapMoveAmmo(weapAmmo* ammo, const double previous[3], double stepLength, double now);
int weapFindSegmentHits(weapAmmo* ammo, uint32_t flags, weapHitRecord* hits, int capacity, const float start[3],
                        const float end[3], double stepLength, double now);
int weapCollideWithVehicles(weapHitRecord** cursor, int* placesLeft, const float start[3], const float end[3],
                            double startTime, double endTime, int includeOwn, int onlyOwn, int coarse, int skipId,
                            uint32_t flags);
int weapTestSegmentAgainstTree(weapHitRecord** cursor, int* placesLeft, OBJECT* first, void* owner,
                               const float start[3], const float end[3], int twoSided, int single);
// A sphere without a finite size or place reaches nothing: an endless discriminant is no hit.
inline int weapSegmentSphereHit(int* hit, const float centre[3], const float start[3], const float end[3], float radius)
{
    if (hit && !(std::isfinite(radius) && std::isfinite(centre[0]) && std::isfinite(centre[1]) &&
                 std::isfinite(centre[2]))) {
        *hit = 0;
        return 0;
    }
    return segmentSphereIntersect(hit, centre, start, end, radius);
}
int weapRefreshVehicleHitBoxes(Vehicle* vehicle);
// Around the weapons step: the vehicles' positions are taken once for all its segments.
void weapBeginStepVehicles(); // also files the terrain objects for the step
void weapEndStepVehicles();
// Around one caller's batch of segments in which no vehicle moves: the same single taking of the
// vehicles' positions. Inside the weapons step (or another batch) the outer one holds.
void weapBeginVehicleBatch();
void weapEndVehicleBatch();
int weapProcessHits(weapAmmo* ammo, const float start[3], const float end[3], double stepLength, double now,
                    weapHitRecord* hits, int count);
int weapDetonate(weapAmmo* ammo, const float start[3], const float end[3], double stepLength, double now, double f);
int weapApplyShapedChargeDamage(weapAmmo* ammo, const weapHitRecord* hit, double stepLength, double now);

// ---- Armour ----------------------------------------------------------------------------------------
// The penetration law: a = cos(angle)^1.5 x max(1e-7, K); the thickness penetrable at speed,
// P = a speed^1.6; the threshold speed of thickness T, V = (T / a)^0.625.
struct weapPenetration {
    double a, P, V;
};
weapPenetration weapPenetrationLaw(double speed, double angle, double thickness, double K);
int weapPenetrateArmour(weapAmmo* ammo, const weapHitRecord* hit, const weapHitRecord* first, const float start[3],
                        const float end[3], double stepLength, double now);
void weapCollideMoved(double out[3], const weapAmmo* ammo, const weapHitRecord* hit);
int weapSpall(weapAmmo* ammo, double before, double after, double factor, const weapHitRecord* hit, const float end[3],
              const float start[3]);

// ---- Ground, water and objects -----------------------------------------------------------------
int weapStrikeTerrain(weapAmmo* ammo, const weapHitRecord* hit, const float start[3], const float end[3],
                      double stepLength, double now);
int weapIsWaterSurface(const OBJECT* node);
bool weapIsRicochetSurface(const OBJECT* node);
int weapFindGroundBelow(weapAmmo* ammo);

// ---- Shared helpers of the module ------------------------------------------------------------------
namespace weapmath {
// Row-vector point and direction transforms (translation in 12..14).
void xformPoint(float out[3], const float m[16], const float p[3]);
void xformDir(double out[3], const float m[16], const double d[3]);
// The inverse of an affine 4 x 4 (false when singular).
bool invertAffine(float out[16], const float m[16]);
// Rodrigues: v rotated about unit axis k by angle.
void rotateAbout(double out[3], const double v[3], const double k[3], double angle);
double dot(const double a[3], const double b[3]);
double length(const double a[3]);
void renderOf(float out[3], const double world[3]);
void worldOf(double out[3], const float render[3]);
// Uniform 0..1 from the process generator.
double unit();
} // namespace weapmath
