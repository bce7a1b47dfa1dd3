/*
 * Keeps a set of registered object trees and, at most every 100 ms, sums how near the eye is to
 * their node boxes into one strength. A strength above 0.001 spawns a particle near the eye, half
 * the strength in size. The set, the last run time and the strength persist between calls until
 * the reset.
 */
#include "ml/fxprox.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/mat.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/particlemgr.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr uint32_t kInterval = 100; // ms of the game clock
constexpr double kReach = 50;
constexpr uint32_t kOvercastOnly = 0x400;

std::set<OBJECT*> g_objects;
uint32_t g_lastRun = 0;
bool g_ran = false;
double g_strength = 0;

// One node box's share: 1 inside, falling with the squared distance outside it.
void addNode(const OBJECT* n, const Vec3d& eye, double& s)
{
    Vec3d lo{0, 0, 0}, hi{0, 0, 0};
    for (int k = 0; k < 2; ++k) {
        const float* corner = k ? n->boxMax : n->boxMin;
        Vec3d p;
        matTransformPointd(&p, Vec3d{n->pivot[0] + corner[0], n->pivot[1] + corner[1], n->pivot[2] + corner[2]},
                           n->matrix);
        Vec3d w;
        renderToWorldD(&w, p);
        if (k == 0)
            lo = hi = w;
        // Lower and upper are sorted again in world space, because the change of frame can swap
        // the two corners on an axis.
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    const double e[3] = {eye.x, eye.y, eye.z}, a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
    double m = 0;
    for (int i = 0; i < 3; ++i) {
        const double out = e[i] < a[i] ? a[i] - e[i] : e[i] > b[i] ? e[i] - b[i] : 0;
        if (out >= kReach)
            return;
        m += out;
    }
    // An eye 25 outside on one axis and within the box on the others gives 1 - 0.25 = 0.75.
    const double term = 1 - (m / kReach) * (m / kReach);
    if (term < 0)
        s = 0;
    s += term;
}

void walk(const OBJECT* n, const Vec3d& eye, double& s)
{
    for (; n; n = n->sibling) {
        addNode(n, eye, s);
        walk(n->child, eye, s);
    }
}

} // namespace

void fxRegisterProximityObject(OBJECT* object)
{
    if (!object)
        return;
    obSetFlags3Tree(object, object->name[0] == 'r' ? 1024 : 512);
    obSetFlagsTree(object, 0x2000000);
    g_objects.insert(object);
}

void fxUnregisterProximityObject(OBJECT* object) { g_objects.erase(object); }

void fxUpdateProximityObjects()
{
    const uint32_t now = gmlpFrameTime;
    // The unsigned difference stays right when the clock wraps, and g_ran lets the first call act
    // even when the clock is still below 100.
    if (g_ran && now - g_lastRun < kInterval)
        return;
    g_ran = true;
    g_lastRun = now;
    Vec3d w{0, 0, 0};
    if (const VehicleModelData* d = persGetOwnVehicle())
        w = {d->worldState.velocity[0], d->worldState.velocity[1], d->worldState.velocity[2]};
    Vec3d eye;
    renderToWorld(&eye, camEyePosition());
    double s = 0;
    for (const OBJECT* o : g_objects) {
        if ((o->flags & kOvercastOnly) && !fxIsOvercast())
            continue;
        // The root is added by itself and the walk starts at its child, since walk follows
        // siblings and would otherwise count the root's neighbours.
        addNode(o, eye, s);
        walk(o->child, eye, s);
    }
    // Stored before the early return, so a strength too weak to spawn is still reported.
    g_strength = s;
    ParticleMgr* particles = fxGetParticleMgr();
    if (s <= 0.001 || !particles)
        return;
    // Half the own vehicle's velocity moves the spot ahead along its travel, with up to 15 of
    // scatter on each axis; without a vehicle the velocity is zero.
    const Vec3d at{eye.x + w.x / 2 + persRandomRange(-15, 15), eye.y + w.y / 2 + persRandomRange(-15, 15),
                   eye.z + w.z / 2 + persRandomRange(-15, 15)};
    const float size = float(s / 2);
    const float sizes[4] = {size, size, size, size};
    const float alphas[4] = {75, 75, 75, 75};
    const int32_t times[4] = {0, 666, 1333, 2000};
    particles->spawn(at, Vec3f{0, 0, 0}, sizes, alphas, times, "old11",
                     persRandomRange(0, 6.2831853f), 0);
}

double fxProximityStrength() { return g_strength; }
int fxProximityObjectCount() { return int(g_objects.size()); }

void fxResetProximityObjects()
{
    g_objects.clear();
    g_ran = false;
    g_lastRun = 0;
    g_strength = 0;
}
