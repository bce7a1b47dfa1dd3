/*
 * Decides once per update what each vehicle's marker shows and leaves the answer in the vehicle
 * record, where the drawing code picks it up. Distance to the player vehicle, side and category
 * choose the flag bits; distance fade times view fade gives the opacity; relation and rank give
 * the colour. The icon mode is kept apart from the record and is applied only when drawing. The
 * previous update's opacity and time stamp feed the next one, so the record carries state between
 * frames.
 */
#include "render/wm.h"

#include "render/ogl.h"
#include "render/wm_local.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/pref.h"
#include "core/world.h"
#include "hud/pers.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "net/online.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kIconModeRow = 31; // "app.iconmode"
constexpr uint32_t kOpaque = 0xFF000000u;

int g_iconMode = 0;

void cycleHandler(int value, int, const int*) { wmCycleIconMode(value); }

void setBits(Vehicle* v, uint8_t bits, bool on)
{
    v->markerFlags = uint8_t(on ? v->markerFlags | bits : v->markerFlags & ~bits);
}

} // namespace

// The stored mode goes through wmSetIconMode, so an out-of-range preference becomes 0. With no
// stored value the current mode stays.
int wmInit()
{
    wmLoadResources();
    imapSetFunctionHandler(IMAP_CYCLE_ICON_MODE, cycleHandler);
    int32_t mode = 0;
    if (prefGetByIndex(kIconModeRow, &mode, true))
        wmSetIconMode(mode);
    return 0;
}

int wmKill()
{
    wmFreeResources();
    return 0;
}

namespace {

// Tells whether the player may know who this is. A floater on either end is enough, then flag 0x8
// while clientZoduve is off, the same side, or a highlight. A null player skips the tests that
// need one.
bool identified(const Vehicle* v, const Vehicle* p)
{
    if (wmCategory(v) == VEH_TYPE_FLOATER || (p && wmCategory(p) == VEH_TYPE_FLOATER))
        return true;
    if (!clientZoduve && (v->flagWord & 0x8))
        return true;
    if (p && v->side == p->side)
        return true;
    return (v->status & VEH_STATUS_HIGHLIGHT) != 0;
}

// The first match wins: no player, floater, highlight, other side. Only vehicles of the player's
// side reach the relation colours, and there rank 1 overrides whichever relation was found.
uint32_t markerColor(const Vehicle* v, const Vehicle* p)
{
    if (!p)
        return kOpaque;
    if (wmCategory(v) == VEH_TYPE_FLOATER)
        return 0xFF00FFFFu;
    if (v->status & VEH_STATUS_HIGHLIGHT)
        return kOpaque | WM_HIGHLIGHT_COLOR;
    if (v->side != p->side)
        return kOpaque | uint32_t(prefAppEnemycolor);
    uint32_t c;
    if (v->relations & VEH_IS_MY_MISS_LEADER)
        c = uint32_t(prefAppMissionleadercolor);
    else if (v->markerFlags & VEH_IS_SQUAD_MATE)
        c = uint32_t(prefAppSquadcolor);
    else if (v->relations & VEH_IS_MISS_MATE)
        c = uint32_t(prefAppMissioncolor);
    else
        c = uint32_t(prefAppFriendlycolor);
    if (v->rank == 1)
        c = uint32_t(prefAppNoobcolor);
    return kOpaque | (c & 0xFFFFFFu);
}

} // namespace

bool wmIsIdentified(const Vehicle* v) { return identified(v, persGetPlayerVehicle()); }

uint32_t wmGetMarkerColor(const Vehicle* v) { return markerColor(v, persGetPlayerVehicle()); }

void wmGetMarkerColorRGB(const Vehicle* v, float* red, float* green, float* blue)
{
    const uint32_t c = wmGetMarkerColor(v);
    *red = float(c & 0xFF) / 255.0f;
    *green = float((c >> 8) & 0xFF) / 255.0f;
    *blue = float((c >> 16) & 0xFF) / 255.0f;
}

// Stores an end time rather than a duration: 3000 at frame time 50000 gives 53000.
void wmSetBlink(Vehicle* v, int32_t ms)
{
    if (v)
        v->blinkUntil = ms ? int32_t(gmlpFrameTime) + ms : 0;
}

int wmGetIconMode() { return g_iconMode; }

void wmSetIconMode(int mode) { g_iconMode = mode >= 0 && mode <= 2 ? mode : 0; }

int wmCycleIconMode(int press)
{
    if (press != 1)
        return 0;
    // Steps 0, 1, 2 and back to 0.
    int32_t mode = (g_iconMode + 1) % 3;
    g_iconMode = mode;
    prefSetByIndex(kIconModeRow, &mode, true);
    return 0;
}

bool wmIsTransport(const Vehicle* v)
{
    if (!v->type)
        return false;
    const std::string n = v->type->description;
    return n == "Ju 52" || n == "c47" || n == "Dakota";
}

int wmUpdateVehicleMarker(Vehicle* v)
{
    if (!v || !v->type)
        return -1;
    const Vehicle* p = persGetPlayerVehicle();
    if (!p)
        return 0;
    const double dx = v->position[0] - p->position[0];
    const double dy = v->position[1] - p->position[1];
    const double dz = v->position[2] - p->position[2];
    const float d = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    const float previousAlpha = v->markerAlpha;
    const bool floater = wmCategory(v) == VEH_TYPE_FLOATER;
    const bool playerFloater = wmCategory(p) == VEH_TYPE_FLOATER;

    // The tag also needs last update's final opacity above 0.1, so a marker that has faded out of
    // view gets no tag.
    if (identified(v, p)) {
        setBits(v, WM_SHOW_TAG, d < 1500.0f && previousAlpha > 0.1f);
        setBits(v, WM_NEAR_100, d < 100.0f);
        setBits(v, WM_NEAR_500, d < 500.0f);
        setBits(v, WM_NEAR_20, d < 20.0f);
    }
    // Comes after the distance rules to override them: a floater's tag depends on its state alone,
    // not on distance.
    if (floater && !playerFloater) {
        setBits(v, WM_SHOW_TAG, v->floaterState != 0);
        setBits(v, WM_SHOW_TYPE | WM_NEAR_100 | WM_NEAR_500, false);
    }
    // Replaces the tag choice made above for aircraft: the player's side gets the name tag, the
    // other side the type label, even if identified.
    if (wmCategory(v) == VEH_TYPE_AIR) {
        setBits(v, WM_SHOW_TAG | WM_SHOW_TYPE, false);
        if (d < 1500.0f && previousAlpha > 0.1f)
            setBits(v, v->side == p->side ? WM_SHOW_TAG : WM_SHOW_TYPE, true);
        setBits(v, WM_SHOW_RING, true);
        // The square root gives near aircraft more of the ring: distance 1000 fills half of it,
        // 4000 all.
        v->ringFraction = d > 4000.0f ? 1.0f : std::sqrt(d) * 0.015811388f; // 1 / sqrt(4000)
    }
    // Full up to 100, then linear down to nothing at 4000; 2050 gives 0.5.
    float alpha = d > 4000.0f ? 0.0f : d < 100.0f ? 1.0f : 1.0f - (d - 100.0f) / 3900.0f;
    v->markerAlpha = alpha;
    // Runs between storing the distance alpha and reading it back below, so a value changed in the
    // record here still counts.
    ScenarioManager::GetInstance()->ApplyEnemyIcon(v);

    // View cone. A vehicle at the eye has no direction and counts as in view.
    const int32_t now = int32_t(gmlpFrameTime);
    const float dt = float(now - v->markerTime);
    const CamViewPoint& cam = camGetViewPoint();
    Vec3f r;
    worldToRender(&r, Vec3d{v->position[0], v->position[1], v->position[2]});
    Vec3f dir{r.x + cam.eyeOffset.x, r.y + cam.eyeOffset.y, r.z + cam.eyeOffset.z};
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    bool inView = true;
    if (len > 0.0f) {
        // Outside the cone when the angle to the forward row exceeds 0.7 of the field of view:
        // compared as cosines, the threshold's cosine kept until the field of view changes.
        static float cachedFov = -1.0f, cosLimit = -1.0f;
        const float fov = oglGetFieldOfView();
        if (fov != cachedFov) {
            cachedFov = fov;
            const float limit = fov * 0.5f * 1.4f;
            // At a field of view of 90 the limit is 63 degrees, cosine about 0.454. From 180
            // degrees on the cosine would rise again, so -2 is used, which no direction falls
            // below.
            cosLimit = limit >= 180.0f ? -2.0f : std::cos(limit / 57.29578f);
        }
        // The direction isn't normalised; the limit is multiplied by its length instead.
        const float dot = dir.x * cam.zAxis.x + dir.y * cam.zAxis.y + dir.z * cam.zAxis.z;
        inView = !(dot < cosLimit * len);
    }
    // Fading in takes 10 seconds from 0 to 1, fading out 5. The step uses the time since this
    // vehicle's own last update, so it doesn't depend on the frame rate.
    if (inView)
        v->viewFade = std::fmin(1.0f, v->viewFade + dt / 10000.0f);
    else
        v->viewFade = std::fmax(0.0f, v->viewFade - dt / 5000.0f);
    v->markerTime = now;

    alpha = v->viewFade * v->markerAlpha;
    // A player in a floater sees markers at full opacity, while the model callback below still
    // gets the faded value.
    v->markerAlpha = playerFloater ? 1.0f : alpha;
    v->markerColor = d > 1500.0f ? kOpaque : markerColor(v, p);
    // A true answer from the model's callback hides everything but the WM_NEAR_20 bit.
    if (v->modelRoot && v->modelRoot->markerCallback &&
        v->modelRoot->markerCallback(v->modelRoot, alpha))
        v->markerFlags = uint8_t(v->markerFlags & ~(WM_MARKER_BITS & ~WM_NEAR_20));
    // Must follow the aircraft step, which turns these bits on again at every update.
    if (v->side != p->side && wmIsTransport(v))
        setBits(v, WM_SHOW_RING | WM_SHOW_TYPE, false);
    return 0;
}
