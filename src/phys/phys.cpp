/*
 * Owns the ODE world and advances it in fixed steps behind the frame time, calling the registered
 * objects before and after each step. Objects enter and leave through one address-ordered list; a
 * queued removal is carried out at the end of a step, where the object's own callback may free it.
 * Explosions are kept beside the world as short-lived records that callers sample for a push, and
 * they age by the frame time the stepping call stores. The rest converts positions, matrices and
 * quaternions between the program's layouts and ODE's. The world must be created before stepping
 * does any work, and destroying it also empties the object list, the removal queue and the
 * explosions.
 */
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "phys/fptpsdeathcam.h"
#include "phys/fptpsragdoll.h"
#include "phys/physcollider.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "script/scenario.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Explosion {
    double x, y, z;
    double radius, falloff, minPush, maxPush;
    int32_t expiry;
};

physWorldHolder* g_world;
double g_stepSize = 0.0125f;
double g_timeScale = 1.0;
double g_clock;          // ms, exact: the simulated time is carried in full
int32_t g_frameTime;
int64_t g_steps;
bool g_created;
bool g_stepping;
// The stepped set, flat and kept in address order (the order the steps have always called it in).
// Every change bumps g_objectsChanged, so a walk that changes it resumes after the object it
// last called, as a set iterator would.
std::vector<physicsObject*> g_objects;
uint64_t g_objectsChanged;
// A set, so an object queued twice before a step ends still gets one onRemoved call.
std::set<physicsObject*> g_removals;
std::vector<Explosion> g_explosions;
int32_t g_lastPurge;
double g_origin[3];
// Storage behind the pointer physExplosionPush returns: the next call overwrites it, so a caller
// that needs the value longer copies it.
double g_push[3];

void objectsInsert(physicsObject* o)
{
    // std::less gives a total order even for pointers to unrelated objects, which the plain <
    // operator does not promise. Insert, erase, search and walk must all use this same order.
    auto at = std::lower_bound(g_objects.begin(), g_objects.end(), o, std::less<physicsObject*>());
    if (at != g_objects.end() && *at == o)
        return;
    g_objects.insert(at, o);
    g_objectsChanged++;
}

void objectsErase(physicsObject* o)
{
    auto at = std::lower_bound(g_objects.begin(), g_objects.end(), o, std::less<physicsObject*>());
    if (at == g_objects.end() || *at != o)
        return;
    g_objects.erase(at);
    g_objectsChanged++;
}

void objectsClear()
{
    g_objects.clear();
    g_objectsChanged++;
}

// Calls fn on each stepped object in address order until it returns true; objects added past the
// current one during the walk are met, objects removed before they are reached are not.
template <class Fn>
void objectsWalk(Fn&& fn)
{
    for (size_t i = 0; i < g_objects.size();) {
        physicsObject* o = g_objects[i];
        const uint64_t changed = g_objectsChanged;
        if (fn(o))
            return;
        // With the list unchanged the next index is right. After a change the index may point
        // elsewhere, and o may already be freed, so only its address is used to find the first
        // entry above it. An object inserted at a lower address than o is therefore not met in
        // this walk.
        if (changed == g_objectsChanged)
            i++;
        else
            i = size_t(std::upper_bound(g_objects.begin(), g_objects.end(), o, std::less<physicsObject*>()) -
                       g_objects.begin());
    }
}

// The bone bodies' contact softness; the world keeps the library's own CFM and ERP.
const double kContactCfm = 0.0001f;
const double kContactErp = 0.9f;

void odeLog(const char* kind, int num, const char* msg, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, msg, ap);
    dbgMessage(DBG_PHYSICS | DBG_ERROR, 1, "ODE %s %d: %s", kind, num, text);
}
// ODE's error and debug reports do not return.
void odeError(int num, const char* msg, va_list ap)
{
    odeLog("error", num, msg, ap);
    std::abort();
}
void odeDebug(int num, const char* msg, va_list ap)
{
    odeLog("debug", num, msg, ap);
    std::abort();
}
void odeMessage(int num, const char* msg, va_list ap) { odeLog("message", num, msg, ap); }

} // namespace

bool physicsObject::onContact(int32_t, physicsObject*) { return false; }
void physicsObject::onRemoved() {}
physicsObject::~physicsObject() = default;

// ---------------------------------------------------------------- world

void physCreateWorld()
{
    if (g_created)
        return;
    // The handlers go in before dInitODE so that reports raised during initialisation reach the
    // log too.
    dSetErrorHandler(odeError);
    dSetDebugHandler(odeDebug);
    dSetMessageHandler(odeMessage);
    dInitODE();
    // The code passes double arrays straight to ODE, so a single-precision library would misread
    // them. On a mismatch g_created stays false, and physStepWorld then runs no steps.
    if (!dCheckConfiguration("ODE_double_precision")) {
        dbgMessage(DBG_PHYSICS | DBG_ERROR, 1, "physCreateWorld: ODE is not a double-precision build (%s); physics off",
                   dGetConfiguration());
        dCloseODE();
        return;
    }
    dAllocateODEDataForThread(dAllocateMaskAll);
    g_world = new physWorldHolder{dWorldCreate()};
    dWorldSetGravity(g_world->world, 0, 0, -9.8);
    g_stepSize = 0.0125f;
    g_timeScale = 1.0;
    g_clock = 0;
    g_steps = 0;
    dWorldSetContactMaxCorrectingVel(g_world->world, 100);
    dWorldSetContactSurfaceLayer(g_world->world, 0.01);
    // ODE puts a body to sleep once it stays under both speed thresholds for five steps, about
    // 62.5 ms at the default step size. Sleeping bodies cost little until something wakes them.
    dWorldSetAutoDisableFlag(g_world->world, 1);
    dWorldSetAutoDisableLinearThreshold(g_world->world, 0.1);
    dWorldSetAutoDisableAngularThreshold(g_world->world, 0.1);
    dWorldSetAutoDisableSteps(g_world->world, 5);
    physCreateSpaces();
    fpTPSRagdollPoolInit();
    g_created = true;
    dbgMessage(DBG_PHYSICS | DBG_ERROR, 2, "[physCreateWorld] %s", dGetConfiguration());
}

void physDestroyWorld()
{
    if (!g_created)
        return;
    // The pooled ragdolls hold bodies of this world (normally the trooper animation's shutdown
    // has emptied the pool already).
    fpTPSRagdollPoolKill();
    fpTPSDeathCameraShutdown();
    // Empties the list without calling onRemoved on anything in it.
    physClearObjects();
    // What was queued for removal belongs to this world and may be freed with it: the next
    // world must not call it back.
    g_removals.clear();
    physRayCastShutdown();
    physColliderShutdown();
    dWorldDestroy(g_world->world);
    delete g_world;
    g_world = nullptr;
    physDestroySpaces();
    dCloseODE();
    // Explosions belong to the world's time: a later world must not be pushed by them.
    g_explosions.clear();
    g_lastPurge = 0;
    g_frameTime = 0;
    g_created = false;
    dbgMessage(DBG_PHYSICS | DBG_ERROR, 2, "[physDestroyWorld]");
}

bool physIsCreated() { return g_created; }
physWorldHolder* physGetWorld() { return g_world; }
dxWorld* physGetWorldId() { return g_world ? g_world->world : nullptr; }
double physGetContactCfm() { return kContactCfm; }
double physGetContactErp() { return kContactErp; }
double physSetStepSize(double seconds) { return g_stepSize = seconds; }
double physSetTimeScale(double scale) { return g_timeScale = scale; }
double physGetStepSize() { return g_stepSize; }
int32_t physGetClock() { return (int32_t)std::floor(g_clock); }
int32_t physGetFrameTime() { return g_frameTime; }
int64_t physGetStepCount() { return g_steps; }

void physStepWorld(int32_t now)
{
    g_frameTime = now;
    if (now - g_lastPurge > 5000) {
        // This only keeps the vector short. An expired explosion already stops pushing at its
        // expiry, because physExplosionPush tests that itself.
        std::erase_if(g_explosions, [now](const Explosion& e) { return e.expiry <= now; });
        g_lastPurge = now;
    }
    if (!g_created || g_stepSize <= 0 || g_timeScale <= 0)
        return;
    // Seconds to simulate since the clock. With now = 1000, a clock of 960 and scale 1, d is 0.04,
    // which gives n = 3 steps of 0.0125; the clock then moves 37.5 ms to 997.5 and the other 2.5
    // ms count towards the next call.
    double d = (now - g_clock) / 1000.0 * g_timeScale;
    // A gap of more than half a simulated second, such as a long load, is skipped instead of
    // caught up, which would otherwise take over 40 steps in one frame at the default step size.
    if (d > 0.5) {
        g_clock = now;
        d = 0;
    }
    int n = (int)(d / g_stepSize);
    // Queued removals alone are enough to run the steps, since the queue is only drained inside
    // the loop.
    if (n > 0 && (!g_objects.empty() || !g_removals.empty())) {
        g_stepping = true;
        for (int i = 0; i < n; i++) {
            objectsWalk([](physicsObject* o) {
                o->preStep();
                return false;
            });
            dWorldQuickStep(g_world->world, g_stepSize);
            g_steps++;
            objectsWalk([](physicsObject* o) {
                o->postStep();
                return false;
            });
            // onRemoved may queue further removals: take the set first.
            std::set<physicsObject*> removals;
            // What onRemoved queues lands in the emptied g_removals and waits for the end of the
            // next step.
            removals.swap(g_removals);
            for (physicsObject* o : removals) {
                // Taken off the list first, because onRemoved may delete the object, as
                // fpTPSWeapon does.
                objectsErase(o);
                o->onRemoved();
            }
        }
        g_stepping = false;
    }
    // Whole steps of simulated time, also when none ran; the remainder waits for the next frame.
    g_clock += n * g_stepSize * 1000.0 / g_timeScale;
}

// ---------------------------------------------------------------- stepped set

void physRegisterObject(physicsObject* object)
{
    if (object)
        objectsInsert(object);
}

void physUnregisterObject(physicsObject* object, bool now)
{
    if (!object)
        return;
    // The immediate path may free the object before returning, so the caller must not touch the
    // pointer afterwards. The queued path leaves it registered, and still stepped, until a step
    // ends.
    if (now) {
        objectsErase(object);
        object->onRemoved();
    } else {
        g_removals.insert(object);
    }
}

void physClearObjects() { objectsClear(); }

void physForgetObject(physicsObject* object)
{
    // Drops the object from both the list and the queue without calling onRemoved, so neither
    // keeps a pointer to it.
    objectsErase(object);
    g_removals.erase(object);
}
bool physIsRegistered(const physicsObject* object)
{
    return std::binary_search(g_objects.begin(), g_objects.end(), const_cast<physicsObject*>(object),
                              std::less<physicsObject*>());
}
size_t physObjectCount() { return g_objects.size(); }

int64_t physFindObject(physFindCallback callback, void* user)
{
    if (!callback)
        return 0;
    int64_t found = 0;
    // The walk ends at the first nonzero answer, which becomes the result; 0 means no object
    // matched.
    objectsWalk([&](physicsObject* o) { return (found = callback(o, user)) != 0; });
    return found;
}

bool physCollectObjects(std::set<physicsObject*>& out, physCollectCallback callback, void* user)
{
    if (callback)
        objectsWalk([&](physicsObject* o) {
            if (callback(o, user))
                out.insert(o);
            return false;
        });
    // Entries the caller already had in out count as well, so pass an empty set to learn whether
    // this call found something.
    return !out.empty();
}

// ---------------------------------------------------------------- explosions

int32_t physAddExplosion(const double p[3], double energy)
{
    // Starts as the largest of three sizes; the energy limits below replace it with a smaller one.
    // A limit value itself belongs to the smaller size.
    Explosion e{p[0], p[1], p[2], 50, 35, 20, 50, g_frameTime + 3000};
    if (energy <= 1000000.0) {
        e.radius = 20, e.falloff = 15, e.minPush = 8, e.maxPush = 18;
    } else if (energy <= 200000000.0) {
        e.radius = 30, e.falloff = 20, e.minPush = 15, e.maxPush = 40;
    }
    g_explosions.push_back(e);
    // The count after adding, not a lasting handle: purging shifts and shrinks the vector.
    return (int32_t)g_explosions.size();
}

int32_t physExplosionCount() { return (int32_t)g_explosions.size(); }

// The strongest single explosion in reach decides the push; several are not summed.
const double* physExplosionPush(const double p[3], bool randomIfNone)
{
    double best[3] = {0, 0, 0};
    double* r = g_push;
    r[0] = r[1] = r[2] = 0;
    for (const Explosion& e : g_explosions) {
        if (!(g_frameTime < e.expiry))
            continue;
        double dx = p[0] - e.x, dy = p[1] - e.y, dz = p[2] - e.z;
        if (!(dx * dx + dy * dy + dz * dz < e.radius * e.radius))
            continue;
        dz += 1.5; // the push comes from below the centre
        double u = std::sqrt(dx * dx + dy * dy + dz * dz);
        // w falls from 1 at the centre to 0 at the falloff distance. For the smallest size, u =
        // 7.5 gives w = 0.5 and a = 2/3 * 10 + 8 = 14.7. From the falloff out to the radius a
        // stays at 1/3 * 10 + 8 = 11.3.
        float w = 1.0f - (float)(u / e.falloff);
        if (w < 0)
            w = 0;
        double a = (2.0 * w + 1.0) / 3.0 * (e.maxPush - e.minPush) + e.minPush;
        if (a > e.maxPush)
            a = e.maxPush;
        double v[3] = {dx, dy, dz};
        if (u != 0)
            v[0] /= u, v[1] /= u, v[2] /= u;
        v[0] *= a, v[1] *= a, v[2] *= a;
        if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > best[0] * best[0] + best[1] * best[1] + best[2] * best[2]) {
            physVecCopy(best, v);
            physVecCopy(r, v);
        }
    }
    if (r[0] != 0 || r[1] != 0 || r[2] != 0) {
        double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        // Extra lift of half the push's length plus a random share of the other half. It is added
        // after the strongest was chosen, so it does not affect that choice.
        r[2] += l / 2 + randNext() / 32767.0 * (l - l / 2);
        ScenarioManager* s = ScenarioManager::GetInstance();
        if (s && s->IsActive())
            r[0] *= 5, r[1] *= 5, r[2] *= 5;
    } else if (randomIfNone) {
        r[0] = randNext() / 32767.0 * 14 - 7;
        r[1] = randNext() / 32767.0 * 14 - 7;
        r[2] = randNext() / 32767.0 * 3 - 2;
    }
    return r;
}

// ---------------------------------------------------------------- origin

void physSetWorldOriginXY(double x, double y)
{
    g_origin[0] = x;
    g_origin[1] = y;
    g_origin[2] = 0;
}
const double* physGetWorldOrigin() { return g_origin; }

double* physToWorldPosition(double out[3], const double in[3])
{
    // Copied first, so out and in may be the same array.
    double t[3] = {in[0], in[1], in[2]};
    for (int i = 0; i < 3; i++)
        out[i] = t[i] + g_origin[i];
    return out;
}

double* physToLocalPosition(double out[3], const double in[3])
{
    double t[3] = {in[0], in[1], in[2]};
    for (int i = 0; i < 3; i++)
        out[i] = t[i] - g_origin[i];
    return out;
}

// ---------------------------------------------------------------- conversions

void physMatrixToOde(const float m[16], double r[12])
{
    // Transposes the rotation: r[1] comes from m[4]. The translation in m[12] to m[14] is not
    // carried over, and the fourth element of each row of r is left as it was.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i * 4 + j] = m[j * 4 + i];
}

void physMatrixToOded(const double m[16], double r[12])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i * 4 + j] = m[j * 4 + i];
}

void physRotationFromOde(const double r[12], float m[16])
{
    // Writes just the nine rotation elements, so the caller must fill the rest of m.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[j * 4 + i] = (float)r[i * 4 + j];
}

double* physVecCopy(double dst[3], const double src[3])
{
    dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
    return dst;
}

void physQuatFromOde(double q[4], const double o[4])
{
    // ODE stores w first, here it is last: the identity (1, 0, 0, 0) becomes (0, 0, 0, 1). The
    // temporary allows converting in place.
    double t[4] = {o[1], o[2], o[3], o[0]};
    for (int i = 0; i < 4; i++)
        q[i] = t[i];
}

void physQuatToOde(double o[4], const double q[4])
{
    double t[4] = {q[3], q[0], q[1], q[2]};
    for (int i = 0; i < 4; i++)
        o[i] = t[i];
}

bool physRayEndpoints(dxGeom* g, double start[3], double end[3])
{
    if (!g)
        return false;
    dGeomID ray = g;
    bool transformed = dGeomGetClass(g) == dGeomTransformClass;
    if (transformed)
        ray = physTransformGeom(g);
    // On failure start and end are left untouched.
    if (!ray || dGeomGetClass(ray) != dRayClass)
        return false;
    dVector3 s, d;
    dGeomRayGet(ray, s, d);
    double len = dGeomRayGetLength(ray);
    double a[3] = {s[0], s[1], s[2]};
    double b[3] = {s[0] + d[0] * len, s[1] + d[1] * len, s[2] + d[2] * len};
    // A ray inside a transform geom is given relative to that wrapper, so both ends are rotated
    // and moved by the wrapper's pose.
    if (transformed) {
        const dReal* R = dGeomGetRotation(g);
        const dReal* P = dGeomGetPosition(g);
        for (double* p : {a, b}) {
            double t[3] = {p[0], p[1], p[2]};
            for (int i = 0; i < 3; i++)
                p[i] = R[i * 4] * t[0] + R[i * 4 + 1] * t[1] + R[i * 4 + 2] * t[2] + P[i];
        }
    }
    physVecCopy(start, a);
    physVecCopy(end, b);
    return true;
}
