// The trace of the player view's steps, the external camera's saved positions per vehicle type
// and the bomb-bay door view.
#include "hud/persview.h"
#include "hud/pers.h"

#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cstring>
#include <vector>

namespace {
PersTraceHook g_trace = nullptr;

// The orbit camera's angles as the player last left them in a vehicle type (by its id). The
// distance and the field of view are not kept: they follow each new vehicle's size and seat.
struct SavedView {
    char id[32];
    float heading, pitch, roll;
};
std::vector<SavedView> g_saved;

SavedView* savedFor(const char* id)
{
    for (SavedView& v : g_saved)
        if (std::strncmp(v.id, id, sizeof v.id) == 0)
            return &v;
    return nullptr;
}

bool atBombsight(const PersPlayerState& s)
{
    const VehicleType* t = s.vehicle ? s.vehicle->type : nullptr;
    return t && t->bombSightPosition != 0 && int(s.crewPosition) == t->bombSightPosition;
}
} // namespace

void persSetTraceHook(PersTraceHook hook) { g_trace = hook; }
void persTrace(const char* step)
{
    if (g_trace)
        g_trace(step);
}

void persRememberViewPositions()
{
    const PersPlayerState* s = persGetPlayerState();
    const Vehicle* v = s ? s->vehicle : nullptr;
    // The chase camera keeps its distance in the heading, and a death view's angles are not the
    // player's.
    if (!v || !v->type || !v->type->Id[0] || s->deathKind != 0 || s->externalKind != PERS_CAMERA_ORBIT ||
        s->cameraCallback)
        return;
    SavedView* saved = savedFor(v->type->Id);
    if (!saved) {
        g_saved.push_back(SavedView{});
        saved = &g_saved.back();
        std::strncpy(saved->id, v->type->Id, sizeof saved->id - 1);
    }
    saved->heading = s->orbitHeading;
    saved->pitch = s->orbitPitch;
    saved->roll = s->orbitRoll;
}

void persSaveViewPositions(const Vehicle* vehicle)
{
    PersPlayerState* s = persGetPlayerState();
    const SavedView* saved = s && vehicle && vehicle->type ? savedFor(vehicle->type->Id) : nullptr;
    if (!saved)
        return;
    s->orbitHeading = saved->heading;
    s->orbitPitch = saved->pitch;
    s->orbitRoll = saved->roll;
}

void persForgetViewPositions() { g_saved.clear(); }

// The bomb aimer looks down through the bay: opening the doors at the bombsight position shows
// its gunsight view point, closing them takes the normal view back. Elsewhere, or in a vehicle
// without a bombsight, the doors leave the view alone.
void persBombBayDoor(int open)
{
    PersPlayerState* s = persGetPlayerState();
    if (!s || !atBombsight(*s) || s->viewMode != 0)
        return;
    if (open)
        persSelectViewPoint(PERS_VIEWPOINT_GUNSIGHT, 0);
    else if (s->viewPointKind == PERS_VIEWPOINT_GUNSIGHT)
        persShowNormalView();
}
