// The player view's services over the simplified-control records: entering and leaving a view,
// the gun reticles that steer a turret towards the window centre, and the camera-axis wrap.
#include "hud/ezview.h"
#include "hud/ezstation.h"

#include "app/ddp.h"
#include "core/world.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "ml/ezmanager.h"
#include "ml/mlmodel.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/ogl.h"
#include "trel/view.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Gives the simplified-control records their own view and aiming methods. EZView::enter opens the
// crew view and binds each reticle to a mount, and leave undoes the marks and stops the turret.
// For aiming, align turns the last screen position into key commands, and after the turret has
// moved correctAim calls track for a new position and takes back any overshoot. That correction
// relies on prevScreen, traverse and elevation still holding the values from before the movement,
// and nothing here saves them. Camera axes are wrapped and limited separately.
constexpr uint32_t kAimMask = 0x800072;
constexpr double kAimReach = 1000, kAimFallback = 200;

// The name links enter and leave: the view is named on loading and found again by the same crew
// position.
void reticleName(char (&out)[32], int crewPosition) { std::snprintf(out, sizeof out, "reticle%d", crewPosition); }

// The speed that turns a turret towards the centre for an error of e pixels.
int speedFor(int e, int full)
{
    // Errors of 0 and 1 pixel count as centred and give a stop.
    if (e < 2)
        return 0;
    // With full 30, an error of 2 gives 253, 15 gives 600 and 30 gives 1000; the division is in
    // integers, so fractions are dropped and full must not be 0.
    return e > full ? 1000 : 200 + e * 800 / full;
}

// One key command at crew position p on the manager's behalf.
void asPosition(int p, const char* name, int value)
{
    // The manager may be null, in which case the command goes out without an override. Otherwise
    // the override ends at -1 whatever it was before, so this must not be used between a caller's
    // own pair of override calls.
    EZManager* m = ezGetCurrentManager();
    if (m)
        m->setCrewOverride(p);
    ezKeyCommand(name, value);
    if (m)
        m->setCrewOverride(-1);
}

} // namespace

void EZCameraAxis::wrapAndClamp()
{
    // A remainder, not a loop: a huge rate or input can't spin here.
    if (!std::isfinite(angle))
        angle = 0;
    // The square compares both signs at once: only angles beyond 180 either way are wrapped, and
    // exactly 180 or -180 stays. An input of -550 becomes -190 and then 170.
    if (angle * angle > 32400) {
        angle = std::fmod(angle, 360.0);
        if (angle > 180)
            angle -= 360;
        else if (angle < -180)
            angle += 360;
    }
    // Sorting the limits lets an axis hold them in either order, which std::clamp itself doesn't
    // allow.
    angle = std::clamp(angle, std::min(minimum, maximum), std::max(minimum, maximum));
}

// The result points into views, so it must not be kept across a change to that container. A
// negative or too large currentView gives null, which callers treat as no view.
EZView* EZPosition::activeView()
{
    return currentView >= 0 && currentView < int(views.size()) ? &views[size_t(currentView)] : nullptr;
}

bool EZPosition::isCrewDisabled()
{
    const EZView* v = activeView();
    return v && persIsPositionIncapacitated(v->crewPosition);
}

bool EZPosition::enterCurrentView()
{
    if (EZView* v = activeView())
        v->enter();
    if (EZManager* m = ezGetCurrentManager())
        m->setCrewOverride(-1);
    return true;
}

int EZView::enter()
{
    // Opening the crew view comes first, so the commands below are issued after the change of
    // position.
    ezEnterCrewView(crewPosition, viewKind, viewNumber);
    if (hatchMode == EZ_STATE_ONLOAD)
        ezKeyCommand("canopycontrol", 1);
    if (deployMode == EZ_STATE_ONLOAD) {
        ezKeyCommand("bombbaydoor", 1);
        ezKeyCommand("deployweapon", 1);
    }
    for (EZReticle& r : reticles) {
        ezLoadReticleView(r.crewPosition);
        // bindMount looks through this vehicle's components, so the assignment has to come before
        // it.
        r.vehicle = persGetPlayerVehicle();
        r.bindMount();
    }
    return 1;
}

int EZView::leave()
{
    if (hatchMode == EZ_STATE_ONLOAD)
        ezKeyCommand("canopycontrol", 1);
    if (deployMode == EZ_STATE_ONLOAD) {
        ezKeyCommand("bombbaydoor", 1);
        ezKeyCommand("deployweapon", 1);
    }
    // Each reticle is released under its own crew position: the mark is closed if it is still
    // found, then movement and triggers are set to 0 so that no command stays active after
    // leaving.
    for (EZReticle& r : reticles) {
        char name[32];
        reticleName(name, r.crewPosition);
        if (Trel::View* v = uiFindView(name))
            v->Close();
        EZManager* m = ezGetCurrentManager();
        if (m)
            m->setCrewOverride(r.crewPosition);
        for (const char* c : {"turretraverse", "turretelevate", "primarytrigger", "secondarytrigger"})
            ezKeyCommand(c, 0);
        if (m)
            m->setCrewOverride(-1);
    }
    return 1;
}

bool EZReticle::bindMount()
{
    // The search runs only while no mount is bound. Without a vehicle, model data or component
    // list, the loop body never runs and the result is false.
    if (mount)
        return true;
    const VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
    for (int i = 0; d && d->components && i < d->components->count; ++i) {
        VehicleComponent& k = d->components->components[i];
        const auto* w = k.type == VEH_COMP_WEAPONMOUNT ? static_cast<const VehicleWeaponMount*>(k.detail) : nullptr;
        // The first weapon mount with the reticle's crew position wins. The reticle keeps a
        // pointer into the vehicle's component array and doesn't own it.
        if (w && w->crewPosition == crewPosition) {
            mount = &k;
            return true;
        }
    }
    return false;
}

// Follows the barrel from the muzzle to its aim point and on to window pixels. An early return or
// a failed projection leaves screen as it was, so callers may see the previous position.
void EZReticle::track()
{
    if (!bindMount())
        return;
    const VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
    float m[16];
    double model[3], world[3], velocity[3];
    if (!d || !vehMuzzleGeometryFor(static_cast<const VehicleWeaponMount*>(mount->detail), 0, d, m, model, world,
                                    velocity))
        return;
    std::memcpy(origin, world, sizeof origin);
    // Elements 4 to 6 of the muzzle matrix serve as the barrel direction, scaled below by the
    // distance to the aim point.
    direction[0] = m[4];
    direction[1] = m[5];
    direction[2] = m[6];
    double local[3];
    physToLocalPosition(local, origin);
    const float hit = physRayDepth(kAimMask, kAimReach, local, direction, false);
    // A depth of zero or less counts as no hit, and the fallback distance still gives a point to
    // project.
    const double reach = hit > 0 ? hit : kAimFallback;
    for (int i = 0; i < 3; ++i)
        aimPoint[i] = origin[i] + direction[i] * reach;
    Vec3f r;
    worldToRender(&r, Vec3d{aimPoint[0], aimPoint[1], aimPoint[2]});
    double wx = 0, wy = 0, wz = 0;
    if (oglProjectPoint(r.x, r.y, r.z, &wx, &wy, &wz)) {
        screen[0] = wx;
        screen[1] = ddpGetHeight() - wy; // from the top, as the window counts
        screen[2] = wz;
    }
}

void EZReticle::align()
{
    EZManager* m = ezGetCurrentManager();
    const int self = crewPosition;
    // All zeros count as no position yet. Stopping both axes, rather than just returning, ends any
    // rate given before free look began.
    if ((screen[0] == 0 && screen[1] == 0 && screen[2] == 0) || (m && m->testFlags(EZ_FLAG_FREELOOK))) {
        asPosition(self, "turretraverse", 0);
        asPosition(self, "turretelevate", 0);
        return;
    }
    const int cx = ddpGetWidth() / 2, cy = ddpGetHeight() / 2;
    const int x = int(screen[0]), y = int(screen[1]);
    int traverse, elevate = 0;
    bool issueElevate = true;
    if (screen[2] < 1) {
        traverse = speedFor(std::abs(x - cx), 60);
        if (x > cx)
            traverse = -traverse;
        // On an exact match no elevation command is sent at all, so the previous one stands; one
        // pixel off sends 0 instead.
        if (y == cy)
            issueElevate = false;
        else {
            elevate = speedFor(std::abs(y - cy), 30);
            if (y > cy)
                elevate = -elevate;
        }
    } else {
        traverse = x > cx ? -1000 : 1000;
        const int yb = ddpGetHeight() - y;
        if (yb == cy)
            issueElevate = false;
        else {
            elevate = speedFor(std::abs(yb - cy), 30);
            if (yb > cy)
                elevate = -elevate;
        }
    }
    // One override spans both commands, since asPosition would set and clear it for each.
    if (m)
        m->setCrewOverride(self);
    ezKeyCommand("turretraverse", traverse);
    if (issueElevate)
        ezKeyCommand("turretelevate", elevate);
    if (m)
        m->setCrewOverride(-1);
}

void EZReticle::correctAim()
{
    track();
    if (screen[2] >= 1)
        return;
    VehicleModelData* d = vehicle ? vehicle->modelData : nullptr;
    const int turret = crewPosition;
    const int cx = ddpGetWidth() / 2, cy = ddpGetHeight() / 2;
    const int x = int(screen[0]), y = int(screen[1]);
    const int px = int(prevScreen[0]), py = int(prevScreen[1]);
    // The index is checked here because crewPosition selects an array element. With a null pointer
    // the overshoot correction is skipped, but the stop commands near the centre still go out.
    float* t = d && turret >= 0 && turret < 16 ? &d->fm.mount.traverse[turret] : nullptr;
    float* e = d && turret >= 0 && turret < 16 ? &d->fm.mount.elevation[turret] : nullptr;
    if (std::abs(x - cx) < 2) {
        asPosition(turret, "turretraverse", 0);
    } else if (t && x != px && ((px < cx && x > cx) || (px > cx && x < cx))) {
        // Crossed the centre this step: take back the share of the step that overshot.
        const float step = std::fabs(*t - traverse);
        // The share is overshoot over pixels moved: with the centre at 400, a move from 410 to 395
        // overshoots by 5 of 15, so a third of the step is taken back.
        if (px < cx)
            *t += float(x - cx) / float(std::abs(x - px)) * step;
        else
            *t -= float(cx - x) / float(std::abs(x - px)) * step;
        prevTraverse = *t;
        asPosition(turret, "turretraverse", 0);
    }
    if (std::abs(y - cy) < 2) {
        asPosition(turret, "turretelevate", 0);
    } else if (e && y != py && ((py < cy && y > cy) || (py > cy && y < cy))) {
        // Elevation is handled like traverse but with opposite signs: with the centre at 300,
        // going from 294 to 302 gives back 2 of 8, a quarter of the step.
        const float step = std::fabs(*e - elevation);
        if (py < cy)
            *e -= float(y - cy) / float(std::abs(y - py)) * step;
        else
            *e += float(cy - y) / float(std::abs(y - py)) * step;
        prevElevation = *e;
        asPosition(turret, "turretelevate", 0);
    }
    // With x centred, a vertical error of exactly 2 pixels also counts as on target, which the
    // stricter test above doesn't accept.
    if (std::abs(x - cx) <= 1 && std::abs(y - cy) <= 2) {
        asPosition(turret, "turretraverse", 0);
        asPosition(turret, "turretelevate", 0);
    }
}
