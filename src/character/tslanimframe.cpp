// The per-frame trooper update: batches of downward rays, at most every 25 ms, align the own prone
// soldier with the ground, splash swimmers entering the water and find soldiers standing inside
// buildings; everyone else eases to the height of his posture.
#include "character/fpadjust.h"
#include "character/tslanim.h"
#include "character/tslanim_local.h"

#include "app/ddp.h"
#include "core/mat.h"
#include "core/world.h"
#include "fps/fps.h"
#include "fx/fxeffect.h"
#include "hud/pers.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/shadow.h"
#include "skeletal/tsn.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Places downward rays for the soldiers that need them, casts them as one batch and then applies
// the hits to each soldier's matrix, splash flag or shadow flag. Placing and applying are separate
// steps: the first files each trooper with a ray record in one of three lists, the second walks
// those lists and returns the records to their pool. The ray geoms stay in one shared list and are
// switched off and reused from run to run. Since the lists hold plain trooper pointers, they are
// filled and emptied within a single run.
constexpr int32_t kRunInterval = 25;  // ms
constexpr double kProneSpacing = 0.25;
constexpr double kProneStart = 0.75, kProneLength = 2.0;
constexpr uint32_t kProneBits = 0x80EA;
constexpr double kSwimLength = 1.0;
constexpr uint32_t kSwimBits = 0x10;
constexpr double kNearStart = 0.25, kNearLength = 100.0, kNearRange = 30.0;
constexpr uint32_t kNearBits = 0x20;
constexpr double kRayRange = 100.0;  // prone and swim rays
constexpr double kSplashSpeedSq = 1.0;
constexpr double kHeightSmoothing = 500.0, kProneSmoothing = 150.0;  // ms
constexpr double kMissing = -100000.0;
constexpr double kDisagree = 0.2;
constexpr double kMaxOffset = 2.0;
constexpr int kModelKindInterior = 2;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using RayMap = std::vector<std::pair<tslAnimTrooper*, RayColliders*>>;

// The rays go with the query they were added to: wherever the query is reset the list is cleared
// too, so no ray of an old query is used with a new one.
struct FrameState {
    std::unique_ptr<colliderQuery> query;
    dxSpace* root = nullptr;     // the root space the query tests
    std::vector<dxGeom*> rays;   // the query's ray list; reused run after run
    size_t raysUsed = 0;
    RayMap prone, swim, nearby;  // trooper to its rays, this run
    std::vector<colliderContact> contacts;
    int32_t nextRun = 0;
    bool ran = false;
};

FrameState& frame()
{
    static FrameState s;
    return s;
}

TSL_POOL<RayColliders>& rayPool()
{
    static TSL_POOL<RayColliders> pool(32, 32, true);
    return pool;
}

bool finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// A ray of the list, from a world origin straight down; null without a query or when the origin
// is not finite (ODE must never see such a ray).
dxGeom* takeRay(const double origin[3], double length, uint32_t bits)
{
    FrameState& s = frame();
    if (!s.query || !finite3(origin))
        return nullptr;
    // The list grows only when the rays it has are in use, so a steady number of soldiers makes no
    // new geoms.
    if (s.raysUsed == s.rays.size())
        s.rays.push_back(s.query->addGeom(dCreateRay(nullptr, 1.0), 0, bits));
    dxGeom* ray = s.rays[s.raysUsed++];
    double p[3];
    physToLocalPosition(p, origin);
    dGeomRaySetLength(ray, length);
    dGeomRaySet(ray, p[0], p[1], p[2], 0, 0, -1);
    // A ray may serve a prone soldier in one run and a swimmer in the next, so length, bits and
    // the enabled state are set at each use.
    physSetCollideBits(ray, 0, bits);
    dGeomEnable(ray);
    return ray;
}

// Only the count is set here; the caller has to fill the ray pointers, and must release the record
// if it files it in no list.
RayColliders* takeRecord(int count)
{
    RayColliders* r = rayPool().take();
    if (r)
        r->count = count;
    return r;
}

// The first contact of a ray with a non-negative depth, or null.
const colliderContact* firstHit(dxGeom* ray)
{
    FrameState& s = frame();
    s.contacts.clear();
    if (!ray || !s.query->contactsOf(ray, s.contacts, true))
        return nullptr;
    for (const colliderContact& c : s.contacts)
        if (c.depth >= 0)
            return &c;
    return nullptr;
}

// The query is made on the first run in a physics world and made again for a new world.
void prepareQuery()
{
    // With no physics world the query stays null, takeRay then gives null, and the update ends
    // without a cast.
    FrameState& s = frame();
    dxSpace* root = physIsCreated() ? physGetRootSpace() : nullptr;
    if (s.query && s.root == root)
        return;
    s.query.reset();
    s.rays.clear();
    s.root = root;
    if (!root)
        return;
    s.query = std::make_unique<colliderQuery>(nullptr, true);
}

// Ground heights and normals are kept with z down, so (0, 0, -1) is level ground. Setting the time
// makes later easing start from this moment.
void resetGround(tslAnimTrooper* t, int32_t now)
{
    memcpy(t->worldMatrix, kIdentity, sizeof kIdentity);
    t->groundNormal[0] = t->groundNormal[1] = 0;
    t->groundNormal[2] = -1;
    t->groundHeight = 0;
    t->groundTime = now;
}

// The share of the remaining gap to close in this run: 25 ms at 500 gives 0.05, at 150 about 0.17.
// A long pause closes it fully, and a clock set back gives 0.
double smoothing(int32_t now, int32_t since, double ms) { return std::clamp(double(now - since) / ms, 0.0, 1.0); }

// The five prone rays: their heights agree into one offset and their normals into one ground normal.
void alignProne(tslAnimTrooper* t, RayColliders* r, bool ownFirstPerson, int32_t now)
{
    if (ownFirstPerson) {
        resetGround(t, now);
        return;
    }
    const Vehicle* v = t->vehicle;
    const double* P = v->ownControl ? v->ownControl->position : v->position;
    double h[5], N[3] = {0, 0, 0}, sum = 0;
    bool has[5];
    int hits = 0;
    for (int k = 0; k < 5; ++k) {
        const colliderContact* c = k < r->count ? firstHit(r->rays[k]) : nullptr;
        has[k] = c != nullptr;
        // A miss gets a height far below any real one, so the slopes beside it become huge; take
        // also checks the hit flag, so a missed outer ray never joins the sum.
        h[k] = c ? c->position[2] : kMissing;
        if (c) {
            for (int j = 0; j < 3; ++j)
                N[j] += c->normal[j];
            sum += h[k];
            ++hits;
        }
    }
    // Nothing under the soldier: the last ground stays.
    if (hits == 0)
        return;
    // Slopes between neighbouring rays, positive where the ground rises toward the head: rays 0.25
    // apart, so a 0.1 rise gives 0.4.
    double s[4];
    for (int k = 0; k < 4; ++k)
        s[k] = (h[k] - h[k + 1]) * -4.0;
    // The centre height is always in the mean; the others join only if they fit. For heights 0, 0,
    // 0, 0.5, 0.5 the slopes are 0, 0, 2, 0: the rear two join, ray 3 fails as 2 exceeds 0.2, ray
    // 4 fails as 0 and 2 differ by more than 0.2, and the mean stays 0.
    double total = h[2];
    int n = 1;
    auto take = [&](int k, bool agrees) {
        if (has[k] && agrees) {
            total += h[k];
            ++n;
        }
    };
    take(0, s[0] < 0 || std::fabs(s[0] - s[1]) <= kDisagree);
    take(1, s[1] <= kDisagree);
    take(3, s[2] <= kDisagree);
    take(4, s[3] < 0 || std::fabs(s[3] - s[2]) <= kDisagree);
    double mean = total / n;
    // The mean equals the missing mark when the centre ray missed and no other joined it; the
    // plain average of the real hits then takes its place. With ray 3 as the only hit, the mean is
    // that ray's height.
    if (!(mean > kMissing))
        mean = sum / hits;
    // The larger of the two keeps the body from sinking below the ground under its centre when the
    // ground falls away at the ends.
    double offset = std::max(mean - P[2], h[2] - P[2]);
    // Written as a negated test so that a value that is not a number also ends as 0, along with
    // steps of more than 2 units.
    if (!(std::fabs(offset) <= kMaxOffset))
        offset = 0;
    const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    if (len > 0 && std::isfinite(len)) {
        for (double& c : N)
            c /= len;
    } else {
        N[0] = N[1] = 0;
        N[2] = 1;
    }
    const double f = smoothing(now, t->groundTime, kProneSmoothing);
    const double target[3] = {N[0], N[1], -N[2]};
    double* g = t->groundNormal;
    for (int j = 0; j < 3; ++j)
        g[j] += f * (target[j] - g[j]);
    // Blending two unit vectors shortens the result, so it is normalised again before it serves as
    // a direction.
    const double gl = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (gl > 0 && std::isfinite(gl)) {
        for (int j = 0; j < 3; ++j)
            g[j] /= gl;
    } else {
        g[0] = g[1] = 0;
        g[2] = -1;
    }
    t->groundHeight += f * (offset - t->groundHeight);
    t->groundTime = now;
    // The normal in the soldier's frame (his axes turned half round about the vertical), z down.
    const double* O = v->orientation;
    const double up[3] = {g[0], g[1], -g[2]};
    double local[3];
    for (int i = 0; i < 3; ++i) {
        const double sign = i < 2 ? -1.0 : 1.0;
        local[i] = sign * (up[0] * O[i * 3] + up[1] * O[i * 3 + 1] + up[2] * O[i * 3 + 2]);
    }
    // Back to z down, matching the reference direction below: on level ground both are (0, 0, -1)
    // and no rotation results.
    local[2] = -local[2];
    if (!finite3(local)) {
        memcpy(t->worldMatrix, kIdentity, sizeof kIdentity);
    } else {
        matRotationBetweend(t->worldMatrix, Vec3d{0, 0, -1}, Vec3d{local[0], local[1], local[2]});
        t->worldMatrix[12] = t->worldMatrix[13] = 0;
    }
    // Set after either branch, so the height still applies when the normal could not be used.
    t->worldMatrix[14] = float(t->groundHeight);
}

void splash(tslAnimTrooper* t, RayColliders* r)
{
    const colliderContact* c = firstHit(r->rays[0]);
    if (!c)
        return;
    double at[3];
    physToWorldPosition(at, c->position);
    sndSlotPlay("sounds/grenadesplash.wav", 5.0f, 100.0f, 0, at[0], at[1], at[2]);
    // Gives 3 to 6 splashes, each shifted by up to half a unit along x and y from the point of
    // entry.
    const int count = 3 + std::rand() % 4;
    for (int i = 0; i < count; ++i) {
        const double dx = double(std::rand()) / RAND_MAX - 0.5, dy = double(std::rand()) / RAND_MAX - 0.5;
        if (TransformEffect* fx = fxSpawnEffect("deadtroopersplash", Vec3f{0, 0, 0}, 0, nullptr)) {
            Vec3f p;
            worldToRender(&p, Vec3d{at[0] + dx, at[1] + dy, at[2]});
            float m[16];
            memcpy(m, kIdentity, sizeof m);
            m[12] = p.x, m[13] = p.y, m[14] = p.z;
            fxSetEffectState(fx, 1);
            fxSetEffectPosition(fx, m);
        }
    }
    // Set only after a hit: a swimmer whose ray has not met the water yet is tried again in the
    // next run.
    t->flags |= TSLANIM_SPLASHED;
}

// A building interior under the soldier: no shadow of his own.
void checkInterior(tslAnimTrooper* t, RayColliders* r)
{
    FrameState& s = frame();
    s.contacts.clear();
    if (!s.query->contactsOf(r->rays[0], s.contacts, false))
        return;
    for (const colliderContact& c : s.contacts) {
        // The ray can be either geom of the contact, so the other one is taken as what was hit.
        dxGeom* hit = c.geom1 == r->rays[0] ? c.geom2 : c.geom1;
        auto* o = static_cast<OBJECT*>(dGeomGetData(hit));
        if (obIsRegistered(o) && o->modelClass == kModelKindInterior) {
            if (t->object)
                t->object->flags3 &= ~OBJECT3_CASTER;
            return;
        }
    }
}

// Chooses the soldier's rays for this run, or eases him at once where no ray is needed. The own
// soldier's position comes from his control state, and from the vehicle for the others.
void placeRays(Vehicle* v, tslAnimTrooper* t, int32_t now)
{
    FrameState& s = frame();
    OBJECT* o = t->object;
    const bool own = v->ownControl != nullptr;
    const bool ownFirstPerson = own && !persIsExternalView();
    const double d = o->viewDistance;
    const double* P = own ? v->ownControl->position : v->position;
    if (t->pose == TPS_POSETYPE_PRONE && d <= kRayRange && t->move != TPS_MOVETYPE_DEPLOYED) {
        // Another soldier lying prone within range also takes this branch, but gets no ground rays
        // and keeps the matrix he has.
        if (own) {
            if (RayColliders* r = takeRecord(5)) {
                // Along the forward axis (the soldier's -y), behind to ahead.
                const double* O = v->orientation;
                const double fwd[3] = {-O[3], -O[4], -O[5]};
                for (int k = 0; k < 5; ++k) {
                    // Offsets run from -0.5 to 0.5 in steps of 0.25. Each ray starts 0.75 above
                    // the soldier and is 2 long, so it reaches 1.25 below him.
                    const double off = (k - 2) * kProneSpacing;
                    const double at[3] = {P[0] + fwd[0] * off, P[1] + fwd[1] * off, P[2] + kProneStart};
                    r->rays[k] = takeRay(at, kProneLength, kProneBits);
                }
                // Aligning needs the complete set; if one ray could not be placed, the record goes
                // back and the last ground stays.
                if (std::all_of(r->rays, r->rays + 5, [](dxGeom* g) { return g != nullptr; }))
                    s.prone.emplace_back(t, r);
                else
                    rayPool().release(r);
            }
        }
    } else if (!ownFirstPerson) {
        if (t->pose == TPS_POSETYPE_SWIM && d <= kRayRange && !(t->flags & TSLANIM_SPLASHED)) {
            const double* u = own ? v->ownControl->velocity : v->velocity;
            const double speedSq = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
            // At a speed of 1 or less there is no splash, and the flag stops further tries. From
            // then on this swimmer takes the posture branch below.
            if (!(speedSq > kSplashSpeedSq)) {
                t->flags |= TSLANIM_SPLASHED;
            } else if (RayColliders* r = takeRecord(1)) {
                r->rays[0] = takeRay(P, kSwimLength, kSwimBits);
                if (r->rays[0])
                    s.swim.emplace_back(t, r);
                else
                    rayPool().release(r);
            }
            resetGround(t, now);
        } else {
            const double f = smoothing(now, t->groundTime, kHeightSmoothing);
            const double target = fpLoadAdjustments(t->pose, t->move, 1);
            // Closes part of the gap to the posture's height in each run, so a change of stance
            // glides instead of jumping.
            t->groundHeight += f * (tslAnimFinite(target) - t->groundHeight);
            memcpy(t->worldMatrix, kIdentity, sizeof kIdentity);
            t->worldMatrix[14] = float(t->groundHeight);
            t->groundNormal[0] = t->groundNormal[1] = 0;
            t->groundNormal[2] = -1;
            t->groundTime = now;
        }
    } else {
        resetGround(t, now);
    }
    // Switched on again in each run before the interior ray is judged; checkInterior can then
    // clear it, and a soldier who leaves a building gets his shadow back.
    o->flags3 |= OBJECT3_CASTER;
    if (!ownFirstPerson && shadowReceivers != 0 && d <= kNearRange) {
        const double at[3] = {P[0], P[1], P[2] + kNearStart};
        if (RayColliders* r = takeRecord(1)) {
            r->rays[0] = takeRay(at, kNearLength, kNearBits);
            if (r->rays[0])
                s.nearby.emplace_back(t, r);
            else
                rayPool().release(r);
        }
    }
}

} // namespace

void tslAnimUpdateTroopers()
{
    if (!uiInGame())
        return;
    FrameState& s = frame();
    const int32_t now = int32_t(tslClockMs());
    // A clock set back (a new session) does not wait for the old run time.
    if (s.ran && now < s.nextRun && s.nextRun - now <= kRunInterval)
        return;
    s.ran = true;
    // Field of view in radians as the angle, the window width in pixels as n.
    const float fov = persGetFieldOfView() * float(3.14159265358979323846 / 180.0);
    tslAnimSetLodScale(tsnHalfAngleTangentScale(20.0f, ddpGetWidth(), fov, 1.0f));
    s.prone.clear();
    s.swim.clear();
    s.nearby.clear();
    prepareQuery();
    s.nextRun = now + kRunInterval;
    // Rays of the last run must not be cast again unless reused. The second bound matters when
    // prepareQuery has just emptied the list while raysUsed still holds the old count.
    for (size_t i = 0; i < s.raysUsed && i < s.rays.size(); ++i)
        dGeomDisable(s.rays[i]);
    s.raysUsed = 0;

    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (!v->type || v->type->Type != VEH_TYPE_PERSON || v->interiorLighting)
            continue;
        tslAnimTrooper* t = tslAnimGetTrooper(v->trooperObject);
        // The check that the record points back to this vehicle matters later: the results are
        // applied through t->vehicle, which is then known not to be null.
        if (!t || !t->active || (t->flags & TSLANIM_FALLING) || t->vehicle != v)
            continue;
        placeRays(v, t, now);
    }
    // No list can hold an entry without a ray, so there is nothing to apply or release here.
    if (s.raysUsed == 0)
        return;
    // The rays were moved and switched since the last cast, so the query is told before it runs.
    s.query->markDirty();
    s.query->run(true);
    for (auto& [t, r] : s.prone) {
        alignProne(t, r, t->vehicle->ownControl && !persIsExternalView(), now);
        rayPool().release(r);
    }
    for (auto& [t, r] : s.swim) {
        splash(t, r);
        rayPool().release(r);
    }
    for (auto& [t, r] : s.nearby) {
        checkInterior(t, r);
        rayPool().release(r);
    }
    s.prone.clear();
    s.swim.clear();
    s.nearby.clear();
}

int tslAnimRaysInUse() { return int(frame().raysUsed); }

// The lists are emptied before the record pool is drained, so no entry outlives its record.
// Clearing ran lets the next update run without waiting.
void tslAnimFreeRays()
{
    FrameState& s = frame();
    s.prone.clear();
    s.swim.clear();
    s.nearby.clear();
    s.query.reset();
    s.rays.clear();
    s.raysUsed = 0;
    s.root = nullptr;
    s.ran = false;
    s.nextRun = 0;
    rayPool().drain();
}

// A named sound once on a world object (secondary once kind, attached to the object).
int tslAnimPlaySound(const char* name, OBJECT* object, float minDistance, float maxDistance)
{
    if (!name) {
        tslLog("nullptr sound");
        return -1;
    }
    tslLog("Playing sound %s", name);
    const int id = sndSlotAlloc();
    if (id < 0)
        return -1;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, SND_KIND_ONCE_SECONDARY);
    sndSlotSetMode(id, SND_MODE_OBJECT);
    sndSlotSetPriority(id, 1);
    sndSlotInitVolume(id, 1.0f);
    // A distance of 0 means that the slot keeps the one it has.
    if (minDistance != 0)
        sndSlotInitMinDistance(id, minDistance);
    if (maxDistance != 0)
        sndSlotInitMaxDistance(id, maxDistance);
    sndSlotAttachObject(id, object);
    return sndSlotStart(id) ? id : -1;
}
