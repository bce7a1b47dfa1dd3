#pragma once
// The rigid-body world: creation and shutdown, the fixed-step loop and its stepped set, the
// explosion list, the physics world origin, and the conversions between the game's row-vector
// matrices / (x, y, z, w) quaternions and ODE's forms. Main thread only.
//
// Frames: physics position = world position - physics world origin (z up). The render frame
// (render origin, z negated) is converted by the colliders and bodies.
#include <cstddef>
#include <cstdint>
#include <set>

struct OBJECT;
struct dxWorld;
struct dxGeom;

// Base of everything stepped with the world. The stepped set never owns its members.
class physicsObject {
public:
    virtual void preStep() = 0;
    virtual void postStep() = 0;
    // A body of this object touched something of the given categories.
    virtual bool onContact(int32_t categories, physicsObject* other);
    // The object has left the stepped set.
    virtual void onRemoved();
    virtual ~physicsObject();
};

struct physWorldHolder {
    dxWorld* world;
};

// ---------------------------------------------------------------- world

// Creates the world and the collision spaces. When ODE is not a double-precision build the
// failure is logged and physics stays off (every later call is harmless).
void physCreateWorld();
// Steps the world in fixed steps up to the frame clock `now` (ms). The clock advances by the
// simulated time exactly; the fraction of a step left over is carried to the next frame.
// Elapsed time above 0.5 s is dropped.
void physStepWorld(int32_t now);
// Shuts down in order: stepped set emptied (no onRemoved), world, spaces, ODE.
void physDestroyWorld();
// Former name of physDestroyWorld.
inline void physKill() { physDestroyWorld(); }
bool physIsCreated();

physWorldHolder* physGetWorld();
dxWorld* physGetWorldId();
double physGetContactCfm();
double physGetContactErp();
double physSetStepSize(double seconds);
double physSetTimeScale(double scale);
double physGetStepSize();
// Frame-clock time (ms) up to which the world has been stepped.
int32_t physGetClock();
// Frame clock as last given to physStepWorld; explosions and bodies read the time from it.
int32_t physGetFrameTime();
// The number of world steps run since creation.
int64_t physGetStepCount();

// ---------------------------------------------------------------- stepped set

void physRegisterObject(physicsObject* object);
// now: erase at once and call onRemoved (also for a non-member). Otherwise queue it; it leaves
// at the end of the next world step that runs. Never now=true while a step is running.
void physUnregisterObject(physicsObject* object, bool now);
void physClearObjects();
// Takes the object out of the stepped set and out of a queued removal, without calling onRemoved
// (its destructor uses it, so that no deleted object is called back).
void physForgetObject(physicsObject* object);
bool physIsRegistered(const physicsObject* object);
size_t physObjectCount();
using physFindCallback = int64_t (*)(physicsObject* object, void* user);
int64_t physFindObject(physFindCallback callback, void* user);
using physCollectCallback = bool (*)(physicsObject* object, void* user);
bool physCollectObjects(std::set<physicsObject*>& out, physCollectCallback callback, void* user);

// ---------------------------------------------------------------- explosions

// Appends an explosion (class by energy in joules), live 3000 ms; the number of records.
int32_t physAddExplosion(const double position[3], double energy);
// The push velocity of the live explosions at a position; a module-level vector overwritten by
// the next call. With no explosion near and randomIfNone, a small random push.
const double* physExplosionPush(const double position[3], bool randomIfNone);
int32_t physExplosionCount();

// ---------------------------------------------------------------- origin

void physSetWorldOriginXY(double x, double y);
const double* physGetWorldOrigin();
// out = in + origin / out = in - origin; out may be in.
double* physToWorldPosition(double out[3], const double in[3]);
double* physToLocalPosition(double out[3], const double in[3]);
// World height of the ground under (x, y) from top down 50 m, water over ground passed through
// (a water tile with no ground under it is its own bed); NaN when nothing is there.
double physGroundUnder(double x, double y, double top);

// ---------------------------------------------------------------- conversions
// ODE rotations are 3 x 4 (rows of four, three read); quaternions (w, x, y, z).

void physMatrixToOde(const float m[16], double r[12]);
void physMatrixToOded(const double m[16], double r[12]);
// Writes the 3 x 3 part only.
void physRotationFromOde(const double r[12], float m[16]);
double* physVecCopy(double dst[3], const double src[3]);
void physQuatFromOde(double q[4], const double o[4]);
void physQuatToOde(double o[4], const double q[4]);
// End points of a ray geom, or of the ray inside a geom transform (in the transform's frame).
// False for any other geom; nothing written then.
bool physRayEndpoints(dxGeom* geom, double start[3], double end[3]);

// Destroys and clears the object's instance collider (world objects call it on deletion).
void physDestroyObjectCollider(OBJECT* object);
