// Aim stations of the simplified vehicles: finding the station's mount, projecting its aim point,
// steering and correcting the turret toward the window centre, and entering and leaving the crew
// positions that carry them.
#include "hud/ezstation.h"
#include "hud/ezview.h"

#include "app/ddp.h"
#include "core/world.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "hud/persview.h"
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

// Keeps a turret station's aim mark moving to the window centre. Entering a crew position opens
// its view and, for each reticle, loads a mark and binds a weapon mount of the player's vehicle. A
// turret step then needs ezStationSaveState, ezStationSteer, the turret's own movement and
// ezStationTrack in that order, because tracking measures the movement against the saved settings
// and screen position. The screen field carries the projected point on to the next steering.
// Commands reach the right turret through the manager's crew override. Leaving closes the marks
// and zeroes the turret and trigger commands.
constexpr uint32_t kAimMask = 0x800072;
constexpr double kAimReach = 1000, kAimFallback = 200;

// Loading and leaving must build the same name, since leaving finds the view to close by it; index
// 3 gives reticle3.
void reticleName(char (&out)[32], int index) { std::snprintf(out, sizeof out, "reticle%d", index); }

// The rate that turns a turret towards the centre for an error of e pixels.
int rateFor(int e, int full)
{
    if (e < 2)
        return 0;
    // The rate starts above 200 so that small errors still turn the turret, and meets 1000 at
    // full: with full 60, an error of 2 gives 226, 30 gives 600 and 60 gives 1000.
    return e > full ? 1000 : 200 + e * 800 / full;
}

// One key command with the station's turret as the manager's current one, cleared after.
void asTurret(int turret, const char* name, int value)
{
    // The override goes back to -1, not to an earlier value, so a call made inside a caller's own
    // override would end that one too. Without a manager the command is still issued.
    EZManager* m = ezGetCurrentManager();
    if (m)
        m->setCrewOverride(turret);
    ezKeyCommand(name, value);
    if (m)
        m->setCrewOverride(-1);
}

// Guards the per-turret arrays in fm, which are indexed by crewPosition: only 0 to 15 pass.
// Callers take null to mean that the turret settings can't be read or corrected.
VehicleModelData* stationData(const EZReticle* s)
{
    return s && s->vehicle && s->crewPosition >= 0 && s->crewPosition < 16 ? s->vehicle->modelData : nullptr;
}

} // namespace

double ezClampAngle(EZCameraAxis* a)
{
    if (!a)
        return 0;
    double& angle = a->angle;
    // This has to come first: a NaN would fail the comparison below and pass through the clamp
    // unchanged.
    if (!std::isfinite(angle))
        angle = 0;
    // A remainder, not a loop: a huge rate or input can't spin here.
    if (angle * angle > 32400) {
        // fmod keeps the sign and leaves less than a full turn, so one shift is enough: 550 gives
        // 190 and then -170.
        angle = std::fmod(angle, 360.0);
        if (angle > 180)
            angle -= 360;
        else if (angle < -180)
            angle += 360;
    }
    // std::clamp needs the lower limit first, so the two are sorted. Limits apply after the wrap:
    // with -120 to 120, an input of 190 becomes -170 and ends at -120.
    angle = std::clamp(angle, std::min(a->minimum, a->maximum), std::max(a->minimum, a->maximum));
    return angle;
}

bool ezStationFindMount(EZReticle* s)
{
    if (!s)
        return false;
    // A mount once found is kept; a failed search leaves it null, so the next call searches again.
    if (s->mount)
        return true;
    const VehicleModelData* d = s->vehicle ? s->vehicle->modelData : nullptr;
    for (int i = 0; d && d->components && i < d->components->count; ++i) {
        VehicleComponent& k = d->components->components[i];
        // detail is read as a weapon mount only when the type says it is one; other components
        // give null and are passed over.
        const auto* w = k.type == VEH_COMP_WEAPONMOUNT ? static_cast<const VehicleWeaponMount*>(k.detail) : nullptr;
        if (w && w->mountIndex == s->crewPosition) {
            s->mount = &k;
            return true;
        }
    }
    return false;
}

// When there is no mount, no muzzle geometry or no projection, screen keeps its earlier values and
// ezStationTrack goes on with those.
void ezStationProject(EZReticle* s)
{
    if (!ezStationFindMount(s))
        return;
    const VehicleModelData* d = s->vehicle->modelData;
    float m[16];
    double model[3], world[3], velocity[3];
    if (!d || !vehMuzzleGeometryFor(static_cast<const VehicleWeaponMount*>(s->mount->detail), 0, d, m, model, world,
                                    velocity))
        return;
    std::memcpy(s->origin, world, sizeof s->origin);
    s->direction[0] = m[4];
    s->direction[1] = m[5];
    s->direction[2] = m[6];
    // The ray starts from the local position, while the aim point is built from the world origin;
    // the depth is used as a length along the same direction.
    double local[3];
    physToLocalPosition(local, s->origin);
    const float hit = physRayDepth(kAimMask, kAimReach, local, s->direction, false);
    const double reach = hit > 0 ? hit : kAimFallback;
    for (int i = 0; i < 3; ++i)
        s->aimPoint[i] = s->origin[i] + s->direction[i] * reach;
    Vec3f r;
    worldToRender(&r, Vec3d{s->aimPoint[0], s->aimPoint[1], s->aimPoint[2]});
    double wx = 0, wy = 0, wz = 0;
    if (oglProjectPoint(r.x, r.y, r.z, &wx, &wy, &wz)) {
        s->screen[0] = wx;
        s->screen[1] = ddpGetHeight() - wy; // from the top, as the window counts
        s->screen[2] = wz;
    }
}

void ezStationSaveState(EZReticle* s)
{
    if (!s)
        return;
    std::memcpy(s->prevScreen, s->screen, sizeof s->screen);
    // The older settings move back before the current ones are read; in the other order both pairs
    // would hold the same values.
    s->prevTraverse = s->traverse;
    s->prevElevation = s->elevation;
    if (const VehicleModelData* d = stationData(s)) {
        s->traverse = d->fm.mount.traverse[s->crewPosition];
        s->elevation = d->fm.mount.elevation[s->crewPosition];
    }
}

void ezStationSteer(EZReticle* s)
{
    if (!s)
        return;
    EZManager* m = ezGetCurrentManager();
    const int self = s->crewPosition;
    // Three zeros count as no projected point. Then, and in free look, both axes get 0 so that an
    // earlier rate doesn't keep turning the turret.
    if ((s->screen[0] == 0 && s->screen[1] == 0 && s->screen[2] == 0) || (m && m->testFlags(EZ_FLAG_FREELOOK))) {
        asTurret(self, "turretraverse", 0);
        asTurret(self, "turretelevate", 0);
        return;
    }
    const int width = ddpGetWidth(), height = ddpGetHeight();
    const int cx = width / 2, cy = height / 2;
    const double x = s->screen[0], y = s->screen[1];
    const bool front = s->screen[2] < 1;
    int traverse;
    if (front) {
        // Full traverse is reached at 60 pixels. In a window 800 wide, x = 430 is 30 off and gives
        // -600.
        traverse = rateFor(std::abs(int(x) - cx), 60);
        if (x > width / 2.0)
            traverse = -traverse;
    } else {
        // Behind the eye the projection is mirrored: full rate toward the side it shows on.
        traverse = x > width / 2.0 ? 1000 : x < width / 2.0 ? -1000 : 0;
    }
    // y measured on the mirrored side behind the eye; the sign still follows y itself.
    const int yy = front ? int(y) : int(height - y);
    // Elevation reaches full rate at 30 pixels, half the traverse distance. In front, with a
    // height of 600, y = 315 gives -600.
    int elevate = rateFor(std::abs(yy - cy), 30);
    if (y > height / 2.0)
        elevate = -elevate;
    if (m)
        m->setCrewOverride(self);
    ezKeyCommand("turretraverse", traverse);
    if (yy != cy) // exactly level: the elevation is left as it is
        ezKeyCommand("turretelevate", elevate);
    if (m)
        m->setCrewOverride(-1);
}

void ezStationTrack(EZReticle* s)
{
    if (!s)
        return;
    ezStationProject(s);
    // The position is mirrored behind the eye, so a change of side there wouldn't show that the
    // barrel passed the centre.
    if (s->screen[2] >= 1)
        return;
    VehicleModelData* d = stationData(s);
    const int turret = s->crewPosition;
    const int cx = ddpGetWidth() / 2, cy = ddpGetHeight() / 2;
    const int x = int(s->screen[0]), y = int(s->screen[1]);
    const int px = int(s->prevScreen[0]), py = int(s->prevScreen[1]);
    float* t = d ? &d->fm.mount.traverse[turret] : nullptr;
    float* e = d ? &d->fm.mount.elevation[turret] : nullptr;
    if (std::abs(x - cx) < 2) {
        asTurret(turret, "turretraverse", 0);
    } else if (t && x != px && ((px < cx && x > cx) || (px > cx && x < cx))) {
        // Crossed the centre this step: take back the share of the step that overshot.
        const float step = std::fabs(*t - s->traverse);
        // The overshoot is a share of the pixels moved: with the centre at 400, going from 390 to
        // 405 overshoots by 5 of 15, so a third of the step is taken back. The x != px test keeps
        // the divisor above zero.
        if (px < cx)
            *t += float(x - cx) / float(std::abs(x - px)) * step;
        else
            *t -= float(cx - x) / float(std::abs(x - px)) * step;
        // The corrected value goes to both traverse fields so that they agree.
        d->fm.turretTraverse[turret] = *t;
        s->prevTraverse = *t;
        asTurret(turret, "turretraverse", 0);
    }
    // Elevation uses the same share, with the signs opposite to those of traverse.
    if (std::abs(y - cy) < 2) {
        asTurret(turret, "turretelevate", 0);
    } else if (e && y != py && ((py < cy && y > cy) || (py > cy && y < cy))) {
        const float step = std::fabs(*e - s->elevation);
        if (py < cy)
            *e -= float(y - cy) / float(std::abs(y - py)) * step;
        else
            *e += float(cy - y) / float(std::abs(y - py)) * step;
        d->fm.mount.elevationAimTarget[turret] = *e;
        s->prevElevation = *e;
        asTurret(turret, "turretelevate", 0);
    }
    // The vertical band is one pixel wider than in the test above, so an error of exactly 2 also
    // stops elevation here.
    if (std::abs(x - cx) <= 1 && std::abs(y - cy) <= 2) {
        asTurret(turret, "turretraverse", 0);
        asTurret(turret, "turretelevate", 0);
        s->centring = 0;
    }
}

void ezEnterCrewView(int crew, int viewKind, int viewPoint)
{
    persOnPositionKey(1, 1536 + crew);
    // Clearing the callback first keeps the simplified camera out of view kinds 0 to 2; only the
    // other branch installs it again.
    persSetCameraCallback(nullptr);
    if (viewKind >= 0 && viewKind <= 2) {
        persSelectViewPoint(viewKind, viewPoint);
    } else {
        persSelectViewPoint(0, 0);
        persSetExternalView(1, 0);
        persSetCameraCallback(ezCameraHook); // the simplified vehicle's own camera
    }
}

Trel::View* ezLoadReticleView(int index)
{
    EZManager* m = ezGetCurrentManager();
    const EZPosition* position = m ? m->positionAt(-1) : nullptr;
    if (!position || position->reticleView.empty())
        return nullptr;
    Trel::View* v = uiLoadView(position->reticleView.c_str(), true, true);
    if (v) {
        char name[32];
        reticleName(name, index);
        v->SetName(name);
    }
    return v;
}

int ezPositionEnter(EZView* p)
{
    if (!p)
        return 1;
    // The crew position is taken before any command is sent or reticle is bound.
    ezEnterCrewView(p->crewPosition, p->viewKind, p->viewNumber);
    if (p->hatchMode == EZ_STATE_ONLOAD)
        ezKeyCommand("canopycontrol", 1);
    if (p->deployMode == EZ_STATE_ONLOAD) {
        ezKeyCommand("bombbaydoor", 1);
        ezKeyCommand("deployweapon", 1);
    }
    for (EZReticle& r : p->reticles) {
        ezLoadReticleView(r.crewPosition);
        // The vehicle must be set before the search, which goes through its components. A failed
        // search is not an error here, as projecting tries again.
        r.vehicle = persGetPlayerVehicle();
        ezStationFindMount(&r);
    }
    return 1;
}

int ezPositionLeave(EZView* p)
{
    if (!p)
        return 1;
    // Leaving sends the same value 1 as entering, not 0.
    if (p->hatchMode == EZ_STATE_ONLOAD)
        ezKeyCommand("canopycontrol", 1);
    if (p->deployMode == EZ_STATE_ONLOAD) {
        ezKeyCommand("bombbaydoor", 1);
        ezKeyCommand("deployweapon", 1);
    }
    for (EZReticle& r : p->reticles) {
        char name[32];
        reticleName(name, r.crewPosition);
        if (Trel::View* v = uiFindView(name))
            v->Close();
        EZManager* m = ezGetCurrentManager();
        if (m)
            m->setCrewOverride(r.crewPosition);
        // Zeroing these under the station's override keeps its turret from turning on and its
        // triggers from staying held once the position is left.
        for (const char* c : {"turretraverse", "turretelevate", "primarytrigger", "secondarytrigger"})
            ezKeyCommand(c, 0);
        if (m)
            m->setCrewOverride(-1);
    }
    return 1;
}

EZView* ezGroupCurrentPosition(EZPosition* g)
{
    if (!g || g->currentView < 0 || g->currentView >= int(g->views.size()))
        return nullptr;
    return &g->views[size_t(g->currentView)];
}

bool ezGroupCurrentIncapacitated(const EZPosition* g)
{
    // The cast only serves the shared lookup; nothing is changed through it. Without a current
    // view the answer is false.
    const EZView* v = ezGroupCurrentPosition(const_cast<EZPosition*>(g));
    return v && persIsPositionIncapacitated(v->crewPosition);
}

// An invalid current view enters nothing, but the override is still cleared.
void ezGroupEnterCurrent(EZPosition* g)
{
    ezPositionEnter(ezGroupCurrentPosition(g));
    if (EZManager* m = ezGetCurrentManager())
        m->setCrewOverride(-1);
}

bool EZPosition::enterCurrentView()
{
    ezGroupEnterCurrent(this);
    return true;
}
