// Aim stations of the simplified vehicles: finding the station's mount, projecting its aim point,
// steering and correcting the turret toward the screen centre, and entering and leaving the crew
// positions that carry them.
#include "hud/ezstation.h"

#include "app/pi.h"
#include "core/world.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "ml/ezmanager.h"
#include "ml/mlmodel.h"
#include "phys/physspace.h"
#include "render/ogl.h"
#include "trel/view.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcontrols.h"
#include "veh/vehmount.h"
#include "world/ob.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int g_ezTurret = -1;
bool g_ezFreeLook = false;

constexpr uint32_t kEzAimMask = 0x800072;
constexpr int kEzCanopyToggle = 7, kEzBombBayToggle = 13;
constexpr int kEzPrimaryTrigger = 0x404, kEzSecondaryTrigger = 0x405;

VehicleMountState* ezMountState()
{
    OwnVehicleState* own = persGetOwnVehicle();
    return own ? &own->fm.mount : nullptr;
}

// The turret's traverse and elevation commands (-1000 .. 1000) for the station's turret.
void ezCommand(EZAimStation* s, int traverse, int elevation)
{
    s->traverseCommand = traverse;
    s->elevationCommand = elevation;
    VehicleMountState* m = ezMountState();
    if (!m || s->index < 0 || s->index >= 16)
        return;
    m->traverseInput[s->index] = traverse / 1000.0f;
    m->traverseAimActive[s->index] = 0;
    m->elevationInput[s->index] = elevation / 1000.0f;
    m->elevationAimActive[s->index] = 0;
}
void ezTraverseCommand(EZAimStation* s, int traverse) { ezCommand(s, traverse, s->elevationCommand); }
void ezElevationCommand(EZAimStation* s, int elevation) { ezCommand(s, s->traverseCommand, elevation); }

int ezRate(int distance, int span, bool negative)
{
    if (distance < 2)
        return 0;
    const int rate = distance <= span ? 200 + distance * 800 / span : 1000;
    return negative ? -rate : rate;
}

bool ezValidStation(const EZAimStation* s) { return s && s->index >= 0 && s->index < 16; }

} // namespace

float ezClampAngle(EZAngle* a)
{
    if (!a)
        return 0;
    float v = a->angle;
    if (!std::isfinite(v)) {
        v = a->minimum;
    } else if (v * v > 32400) {
        // A remainder rather than repeated turns: any size of angle in bounded time.
        v = std::fmod(v, 360.0f);
        if (v > 180)
            v -= 360;
        else if (v < -180)
            v += 360;
    }
    if (v < a->minimum)
        v = a->minimum;
    if (v > a->maximum)
        v = a->maximum;
    a->angle = v;
    return v;
}

bool ezStationFindMount(EZAimStation* s)
{
    if (!s)
        return false;
    if (s->mount)
        return true;
    const VehicleModelData* d = s->vehicle ? s->vehicle->modelData : nullptr;
    if (!d || !d->components)
        return false;
    for (int i = 0; i < d->components->count; ++i) {
        const VehicleComponent& c = d->components->components[i];
        if (c.type == VEH_COMP_WEAPONMOUNT && c.detail &&
            static_cast<const VehicleWeaponMount*>(c.detail)->mountIndex == s->index) {
            s->mount = static_cast<VehicleWeaponMount*>(c.detail);
            return true;
        }
    }
    return false;
}

void ezStationProject(EZAimStation* s)
{
    if (!ezStationFindMount(s))
        return;
    const OBJECT* o = s->mount->weaponObjects[0] ? s->mount->weaponObjects[0] : s->mount->mountObject;
    if (!o)
        return;
    float dir[3] = {o->matrix[4], o->matrix[5], o->matrix[6]};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (!(len > 0))
        return;
    for (float& c : dir)
        c /= len;
    for (int i = 0; i < 3; ++i)
        s->muzzle[i] = o->matrix[12 + i];
    Vec3d w;
    renderToWorld(&w, Vec3f{s->muzzle[0], s->muzzle[1], s->muzzle[2]});
    const float hit = physRayCastWorld(kEzAimMask, 1000, w.x, w.y, w.z, dir[0], dir[1], -dir[2], true);
    const float along = hit > 0 ? hit : 200.0f;
    for (int i = 0; i < 3; ++i)
        s->aim[i] = s->muzzle[i] + along * dir[i];
    float saved[16];
    std::memcpy(saved, oglGetWorldMatrix(), sizeof saved);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetWorldMatrix(id);
    double x = 0, y = 0, z = 0;
    if (piProjectPoint(s->aim[0], s->aim[1], s->aim[2], &x, &y, &z)) {
        s->screen[0] = float(x);
        s->screen[1] = float(piGetViewportHeight() - y); // from the top
        s->screen[2] = float(z);
    }
    oglSetWorldMatrix(saved);
}

void ezStationSaveState(EZAimStation* s)
{
    if (!s)
        return;
    std::memcpy(s->prevScreen, s->screen, sizeof s->screen);
    std::memcpy(s->prevAim, s->aim, sizeof s->aim);
    if (VehicleMountState* m = ezValidStation(s) ? ezMountState() : nullptr) {
        s->T0 = m->traverse[s->index];
        s->E0 = m->elevation[s->index];
    }
}

void ezStationTrack(EZAimStation* s)
{
    ezStationProject(s);
    ezStationTrackScreen(s, piGetViewportWidth(), piGetViewportHeight());
}

void ezStationTrackScreen(EZAimStation* s, int width, int height)
{
    if (!ezValidStation(s) || s->screen[2] >= 1)
        return;
    const int c = width / 2, k = height / 2;
    const float x = s->screen[0], y = s->screen[1], px = s->prevScreen[0], py = s->prevScreen[1];
    const int tx = int(std::trunc(x)), ty = int(std::trunc(y));
    const int tpx = int(std::trunc(px)), tpy = int(std::trunc(py));
    OwnVehicleState* own = persGetOwnVehicle();
    VehicleMountState* m = own ? &own->fm.mount : nullptr;
    float T = m ? m->traverse[s->index] : 0, E = m ? m->elevation[s->index] : 0;
    // Horizontal: a crossing of the centre since the last position moves the turret back by the
    // share of the last step that overshot.
    if (std::abs(tx - c) < 2) {
        ezTraverseCommand(s, 0);
    } else if ((tpx < c && c < tx) || (c < tpx && tx < c)) {
        const float step = std::fabs(x - px);
        if (step > 0) {
            if (tpx < c)
                T += (x - width / 2.0f) / step * std::fabs(T - s->T0);
            else
                T -= (width / 2.0f - x) / step * std::fabs(T - s->T0);
        }
        if (m) {
            m->traverse[s->index] = T;
            own->fm.turretTraverse[s->index] = T;
        }
        ezTraverseCommand(s, 0);
    }
    // Vertical, with the signs reversed (screen y grows downward).
    if (std::abs(ty - k) < 2) {
        ezElevationCommand(s, 0);
    } else if ((tpy < k && k < ty) || (k < tpy && ty < k)) {
        const float step = std::fabs(y - py);
        if (step > 0) {
            if (tpy < k)
                E -= (y - height / 2.0f) / step * std::fabs(E - s->E0);
            else
                E += (height / 2.0f - y) / step * std::fabs(E - s->E0);
        }
        if (m) {
            m->elevation[s->index] = E;
            m->elevationAimTarget[s->index] = E;
        }
        ezElevationCommand(s, 0);
    }
    if (std::abs(tx - c) <= 1 && std::abs(ty - k) <= 2) {
        ezCommand(s, 0, 0);
        s->centring = 0;
    }
}

void ezStationSteer(EZAimStation* s) { ezStationSteerScreen(s, piGetViewportWidth(), piGetViewportHeight()); }

void ezStationSteerScreen(EZAimStation* s, int width, int height)
{
    if (!ezValidStation(s))
        return;
    g_ezTurret = s->index;
    const float x = s->screen[0], y = s->screen[1], depth = s->screen[2];
    if ((x == 0 && y == 0 && depth == 0) || g_ezFreeLook) {
        ezCommand(s, 0, 0);
        g_ezTurret = -1;
        return;
    }
    const bool front = depth < 1;
    int traverse;
    if (front) {
        traverse = ezRate(std::abs(int(std::trunc(x)) - width / 2), 60, x > width / 2.0f);
    } else {
        // Behind the eye: turn at full rate toward the side the point is on.
        traverse = x > width / 2.0f ? 1000 : x < width / 2.0f ? -1000 : 0;
    }
    const float yy = front ? y : height - y;
    const int elevation = ezRate(std::abs(int(std::trunc(yy)) - height / 2), 30, y > height / 2.0f);
    ezCommand(s, traverse, elevation);
    g_ezTurret = -1;
}

void ezSetFreeLook(bool on) { g_ezFreeLook = on; }
int ezCurrentTurret() { return g_ezTurret; }

void ezEnterCrewView(int crew, int viewKind, int viewPoint)
{
    persOnPositionKey(1, 1536 + crew);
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
        std::snprintf(name, sizeof name, "reticle%d", index);
        v->SetName(name);
    }
    return v;
}

int ezPositionEnter(EZCrewPosition* p)
{
    if (!p)
        return 1;
    ezEnterCrewView(p->crew, p->viewKind, p->viewPoint);
    if (p->canopy == 2)
        vehControlToggle(0, kEzCanopyToggle, nullptr);
    if (p->bombBay == 2)
        vehControlToggle(0, kEzBombBayToggle, nullptr);
    for (size_t i = 0; i < p->stations.size(); ++i) {
        EZAimStation& s = p->stations[i];
        ezLoadReticleView(int(i));
        s.vehicle = persGetPlayerVehicle();
        ezStationFindMount(&s);
    }
    return 1;
}

void ezPositionLeave(EZCrewPosition* p)
{
    if (!p)
        return;
    if (p->canopy == 2)
        vehControlToggle(0, kEzCanopyToggle, nullptr);
    if (p->bombBay == 2)
        vehControlToggle(0, kEzBombBayToggle, nullptr);
    for (EZAimStation& s : p->stations) {
        g_ezTurret = s.index;
        ezCommand(&s, 0, 0);
        vehControlAxis(0, kEzPrimaryTrigger, nullptr);
        vehControlAxis(0, kEzSecondaryTrigger, nullptr);
        g_ezTurret = -1;
    }
}

void ezGroupEnterCurrent(EZPositionGroup* g)
{
    ezPositionEnter(ezGroupCurrentPosition(g));
    g_ezTurret = -1;
}

bool ezGroupCurrentIncapacitated(const EZPositionGroup* g)
{
    const EZCrewPosition* p = ezGroupCurrentPosition(const_cast<EZPositionGroup*>(g));
    return p && persIsPositionIncapacitated(p->crew);
}

EZCrewPosition* ezGroupCurrentPosition(EZPositionGroup* g)
{
    if (!g || g->current < 0 || g->current >= int(g->positions.size()))
        return nullptr;
    return &g->positions[size_t(g->current)];
}
