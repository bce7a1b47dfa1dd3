/*
 * Works out where the camera's eye and look-at point go while the own soldier is dead. The update
 * sets the scene up once from the vehicle, then follows the ragdoll's main body, lets a high fall
 * play out under the orbit camera, and after that keeps the eye at a spot with a clear line to the
 * body. The centre hook gives the orbit camera its pivot from the same state. World, interface and
 * scenario are reached through a table of function pointers, and the state lasts from frame to
 * frame until a reset.
 */
#include "phys/fptpsdeathcam.h"
#include "phys/fptpsragdoll.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "app/gmlp.h"
#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "net/netjournal.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <ode/ode.h>

namespace {
DeathCameraState g_state;
bool g_ragdollSeen = false; // logged once per set-up
constexpr int kProbes = 16;
colliderQuery* g_query = nullptr;
// The first 16 rays probe for a free spot; the last one is the line of sight from the look-at
// point to the eye.
dGeomID g_rays[kProbes + 1] = {};

// Uniform in [0, 1]: rand() spans 0 to RAND_MAX here, not 0 to 32767.
double rand01() { return double(rand()) / double(RAND_MAX); }
int32_t now() { return int32_t(gmlpFrameTime); }
bool isZero(const double p[3]) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// The own soldier's state from the first-person system and the player view's orbit camera.
bool defaultDead() { return fpFPSIsDead(); }
// The const is cast away because the update writes the vehicle's position during a fall and its
// endedTime when the life ends.
Vehicle* defaultVehicle() { return const_cast<Vehicle*>(persGetPlayerVehicle()); }
double defaultHeight()
{
    const FPSUnitState* u = fpFPSOwnUnit();
    return u ? u->fallHeight : 0;
}
// The eye stands 1.7 m above the body's base, moved by the posture's eye offset.
double defaultEyeHeight() { return 1.7 + double(fpFPSGetState().eyeOffset); }
void defaultOrbit(float h, float p, float d) { persSetOrbitCamera(h, p, d, true); }
void defaultSweep(float deg, float s) { persStartOrbitMove(deg, 0, 0, s); }
// The orbit's centre hook: the centre goes into the target; the orientation is not wanted there.
bool centreAsPan(float*, float* target)
{
    float centre[3], orientation[16];
    if (!target || !fpTPSDeathCameraCentre(centre, orientation))
        return false;
    std::memcpy(target, centre, sizeof centre);
    return true;
}
void defaultCentreHook() { persSetPanCallback(centreAsPan); }
bool defaultDespawn() { return uiFindView("despawn") != nullptr; }
bool defaultScenario() { return ScenarioManager::GetInstance()->IsActive(); }
void defaultEndLife()
{
    ScenarioManager::GetInstance()->SetFlag(ScenarioManager::RESPAWN_ME, true);
    vehEndOwnVehicle(2);
}

// The order must match the fields of DeathCameraServices. Several entries share a signature, such
// as defaultDead, defaultDespawn and defaultScenario, so a swapped pair would still compile.
DeathCameraServices g_services{defaultDead,   defaultVehicle,    defaultHeight,  defaultEyeHeight,
                               defaultOrbit,  defaultSweep,      defaultCentreHook, defaultDespawn,
                               defaultScenario, defaultEndLife};

// The camera's form of a world point: the render-frame position, all negated.
void cameraPoint(float out[3], const double w[3])
{
    Vec3f r;
    worldToRender(&r, Vec3d{w[0], w[1], w[2]});
    out[0] = -r.x, out[1] = -r.y, out[2] = -r.z;
}

void setRay(dGeomID ray, const double start[3], const double dir[3], double length)
{
    dGeomRaySetLength(ray, length);
    dGeomRaySet(ray, start[0], start[1], start[2], dir[0], dir[1], dir[2]);
}

// A zero vector stays zero instead of turning into NaN.
void normalise(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        v[0] /= l, v[1] /= l, v[2] /= l;
}
} // namespace

// Handed out by reference: a function replaced here is used from the next call on, since the
// camera goes through this table.
DeathCameraServices& fpTPSDeathCameraServices() { return g_services; }
DeathCameraState& fpTPSDeathCameraState() { return g_state; }

void fpTPSDeathCameraShutdown()
{
    delete g_query; // its space owns the rays
    // A null query makes the next eye placement build the query and its rays again, against the
    // object space of that time.
    g_query = nullptr;
    std::memset(g_rays, 0, sizeof g_rays);
}

void fpTPSDeathCameraReset()
{
    // The own ragdoll goes too, or the next update would read its position back into lastBody. The
    // timers and the fall height stay as they are, since the set-up writes them anew.
    fpTPSSetOwnRagdoll(nullptr);
    std::memset(g_state.lookAt, 0, sizeof g_state.lookAt);
    std::memset(g_state.eye, 0, sizeof g_state.eye);
    std::memset(g_state.lastBody, 0, sizeof g_state.lastBody);
    g_state.setUp = false;
}

void fpTPSDeathCameraPlaceEye(double E[3], const double T[3], double maxDistance)
{
    if (!physIsCreated())
        return;
    // The rays live in the physics world's local frame, while E and T are world positions. The
    // result is turned back before E is written.
    double tl[3];
    physToLocalPosition(tl, T);
    if (!g_query) {
        g_query = new colliderQuery(nullptr, false);
        g_query->addTestGeom((dGeomID)physGetObjectSpace());
        g_query->setMaxContacts(1);
        // Normalised this is about (0, 0.949, 0.316), 18 degrees above the horizontal. Turning it
        // by 45 degrees about z eight times gives the upper ring of probes.
        double u[3] = {0, 1, 1.0 / 3.0};
        normalise(u);
        const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
        double dirs[kProbes][3];
        for (int i = 0; i < 8; i++) {
            std::memcpy(dirs[i], u, sizeof u);
            const double x = u[0] * c - u[1] * s, y = u[0] * s + u[1] * c;
            u[0] = x, u[1] = y;
        }
        // The second ring has the same eight headings with a tenth of the rise, about 2 degrees
        // above the horizontal.
        for (int i = 0; i < 8; i++) {
            double d[3] = {dirs[i][0], dirs[i][1], 0.1 * dirs[i][2]};
            normalise(d);
            std::memcpy(dirs[8 + i], d, sizeof d);
        }
        for (int i = 0; i < kProbes; i++) {
            g_rays[i] = dCreateRay(nullptr, 5);
            setRay(g_rays[i], tl, dirs[i], 5);
            g_query->addGeom(g_rays[i], 0, 0x62);
        }
        g_rays[kProbes] = dCreateRay(nullptr, 1);
        g_query->addGeom(g_rays[kProbes], 0, 0x62);
    } else {
        // The directions do not depend on T, so they are read back from the rays and only the
        // start moves.
        for (int i = 0; i < kProbes; i++) {
            dVector3 start, dir;
            dGeomRayGet(g_rays[i], start, dir);
            const double d[3] = {dir[0], dir[1], dir[2]};
            setRay(g_rays[i], tl, d, 5);
        }
    }
    // D is a difference of world positions but directs a ray in the local frame, so the two frames
    // may differ by a shift only.
    double D[3] = {E[0] - T[0], E[1] - T[1], E[2] - T[2]};
    const double L = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    // An eye on the look-at point has no direction: keep the sight ray's last one.
    if (L > 0) {
        normalise(D);
        setRay(g_rays[kProbes], tl, D, L);
    }
    const bool hit = g_query->run(true);
    // With no contact at all and the eye within maxDistance, E keeps its value.
    if (!hit && !(L > maxDistance))
        return;
    g_query->sortContacts(false);
    std::vector<colliderContact>& contacts = g_query->contacts(false);
    // Contacts are matched by geom1, the ray's side of the pair; null means that the ray met
    // nothing.
    auto first = [&](dGeomID ray) -> const colliderContact* {
        for (const colliderContact& c : contacts)
            if (c.geom1 == ray)
                return &c;
        return nullptr;
    };
    // Hits on the probes alone do not move the eye. It moves only if the line of sight is blocked
    // or the eye is too far off: at 120 m with a limit of 100 it moves even with a clear view.
    if (!first(g_rays[kProbes]) && !(L > maxDistance))
        return;
    // A random first probe varies the chosen side, since the first free one wins. From 14 the
    // order is 14, 15, 0, 1 and so on.
    const int start = rand() % kProbes;
    double best[3] = {tl[0], tl[1], tl[2]};
    double bestDepth = 0;
    bool haveBest = false, free = false;
    double P[3] = {0, 0, 0};
    for (int k = 0; k < kProbes; k++) {
        const int i = (start + k) % kProbes;
        const colliderContact* c = first(g_rays[i]);
        if (!c) {
            // Nothing within 5 m this way: the ray's far end becomes the new spot.
            dVector3 s, d;
            dGeomRayGet(g_rays[i], s, d);
            P[0] = s[0] + 5 * d[0], P[1] = s[1] + 5 * d[1], P[2] = s[2] + 5 * d[2];
            free = true;
            break;
        }
        // For a ray, ODE's contact depth is the distance from its start, so without a free probe
        // the farthest hit is taken. haveBest lets the first hit count even at depth 0.
        if (!haveBest || c->depth > bestDepth) {
            std::memcpy(best, c->position, sizeof best);
            bestDepth = c->depth;
            haveBest = true;
        }
    }
    if (!free)
        std::memcpy(P, best, sizeof P);
    double pw[3];
    physToWorldPosition(pw, P);
    // The eye is set half a metre back towards the look-at point, off the surface that was hit. A
    // free probe thus puts it 4.5 m from T, and a wall 3 m away puts it at 2.5 m.
    double back[3] = {T[0] - pw[0], T[1] - pw[1], T[2] - pw[2]};
    normalise(back);
    for (int i = 0; i < 3; i++)
        E[i] = pw[i] + 0.5 * back[i];
}

bool fpTPSDeathCameraUpdate(float* eyeOut, float* lookOut)
{
    DeathCameraServices& s = g_services;
    // While the own soldier lives, both outputs keep what the caller put in them.
    if (!s.ownDead())
        return true;
    Vehicle* v = s.ownVehicle();
    const int32_t h = v ? int32_t(s.heightAboveGround()) : 0;
    DeathCameraState& st = g_state;
    // A call without an eye asks for a fresh set-up, which happens in this same call if there is a
    // vehicle.
    if (!eyeOut)
        st.setUp = false;
    if (!st.setUp && v) {
        st.eye[0] = v->position[0] + rand01() * 10 - 5;
        st.eye[1] = v->position[1] + 5;
        st.eye[2] = v->position[2] + 3;
        st.lookAt[0] = v->position[0], st.lookAt[1] = v->position[1], st.lookAt[2] = v->position[2] + 0.5;
        if (h > 30)
            s.orbit(float(rand01() * 360 - 180), 45, 8);
        s.installCentreHook();
        s.sweep(3.1415927f, 10);
        // 0 also marks that the eye has not been placed since the set-up; the end of a fall tests
        // for it.
        st.nextEyeTime = 0;
        st.fallHeight = h;
        std::memset(st.lastTarget, 0, sizeof st.lastTarget);
        st.setUp = true;
        // The ground's height in whole metres: a look-at point at 120.7 with h = 50 gives 120 - 50
        // = 70.
        st.groundLevel = int32_t(st.lookAt[2]) - h;
        st.stillUntil = now() + 1000;
        g_ragdollSeen = false;
        dbgPrintf("Death camera set up at (%.1f, %.1f, %.1f), %d m above the ground", st.lookAt[0], st.lookAt[1],
                  st.lookAt[2], int(h));
    }
    fpTPSRagdoll* r = fpTPSOwnRagdoll();
    // lastBody keeps its value when the ragdoll is gone, so the camera goes on looking at the
    // place where the body was last seen.
    if (r && r->mainBody) {
        r->mainBody->getWorldPosition(st.lastBody);
        if (!g_ragdollSeen && st.setUp) {
            g_ragdollSeen = true;
            dbgPrintf("Death camera follows the ragdoll at (%.1f, %.1f, %.1f)", st.lastBody[0], st.lastBody[1],
                      st.lastBody[2]);
        }
    }
    if (!isZero(st.lastBody)) {
        std::memcpy(st.lookAt, st.lastBody, sizeof st.lookAt);
    } else if (v) {
        st.lookAt[0] = v->position[0], st.lookAt[1] = v->position[1];
        st.lookAt[2] = v->position[2] + s.eyeHeight();
    }
    if (st.fallHeight > 30) {
        // The own vehicle is carried along with the falling body.
        if (!isZero(st.lastBody) && v)
            std::memcpy(v->position, st.lookAt, sizeof st.lookAt);
        // With the ground at 70, the fall counts as high while the body is at 87 or above.
        if (st.lookAt[2] > st.groundLevel && int32_t(st.lookAt[2]) - st.groundLevel > 16) {
            // In each update each hand and foot has a chance of 1 in 100 of a random change of up
            // to 1.75 m/s per axis, so the limbs flail on the way down.
            if (r && r->isActive())
                for (const char* n : {"Bip01 L Hand", "Bip01 R Hand", "Bip01 L Foot", "Bip01 R Foot"})
                    if (tslPhysicsBone* b = r->findBodyByName(n))
                        if (rand01() < 0.01) {
                            double vel[3];
                            b->getLinearVel(vel);
                            for (double& c : vel)
                                c += rand01() * 3.5 - 1.75;
                            b->setLinearVel(vel);
                        }
            // Returns before the outputs are written, so during the fall the view is left to the
            // orbit camera.
            s.sweep(360, 30);
            return true;
        }
        // The fall is over: the eye starts from where the orbit camera had it. The negation undoes
        // the camera's form before the point goes back to the world frame.
        if (st.nextEyeTime == 0 && eyeOut) {
            Vec3d w;
            renderToWorld(&w, Vec3f{-eyeOut[0], -eyeOut[1], -eyeOut[2]});
            st.eye[0] = w.x, st.eye[1] = w.y, st.eye[2] = w.z;
        }
        // Ends the fall for good; only a new set-up can start another.
        st.fallHeight = 0;
        st.groundLevel = 0;
    }
    // The rays are run at most once in 500 ms. In between the eye stays put while the look-at
    // point follows the body.
    if (now() >= st.nextEyeTime) {
        fpTPSDeathCameraPlaceEye(st.eye, st.lookAt, 100);
        st.nextEyeTime = now() + 500;
    }
    if (eyeOut)
        cameraPoint(eyeOut, st.eye);
    if (lookOut) {
        cameraPoint(lookOut, st.lookAt);
        if (s.scenarioActive() && v && v->endedTime == 0) {
            // The comparison is bit for bit, so the slightest movement of the target starts the
            // second of stillness again.
            if (std::memcmp(lookOut, st.lastTarget, sizeof st.lastTarget) != 0) {
                std::memcpy(st.lastTarget, lookOut, sizeof st.lastTarget);
                st.stillUntil = now() + 1000;
            }
            // An open despawn view holds the end of the life back without restarting the wait.
            if (now() > st.stillUntil && !s.despawnOpen()) {
                s.endLife();
                // Dated four seconds back. Once endedTime is not 0, this block no longer runs.
                v->endedTime = uint32_t(now() - 4000);
            }
        }
    }
    return true;
}

bool fpTPSDeathCameraCentre(float* centre, float* orientation)
{
    DeathCameraServices& s = g_services;
    if (!s.ownDead())
        return false;
    DeathCameraState& st = g_state;
    // The body's position is read here as well, so the centre does not depend on an update having
    // run first.
    if (fpTPSRagdoll* r = fpTPSOwnRagdoll())
        if (r->mainBody)
            r->mainBody->getWorldPosition(st.lastBody);
    Vehicle* v = s.ownVehicle();
    double t[3] = {0, 0, 0};
    if (!isZero(st.lastBody))
        std::memcpy(t, st.lastBody, sizeof t);
    else if (v)
        std::memcpy(t, v->position, sizeof t);
    t[2] -= 1;
    if (isZero(t))
        return false;
    cameraPoint(centre, t);
    // Without a vehicle the orientation is left as the caller had it.
    if (v && orientation) {
        // The vehicle's own rotation (its angles as a matrix).
        matIdentity4x4f(orientation);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                orientation[r * 4 + c] = float(v->orientation[r * 3 + c]);
    }
    return true;
}
