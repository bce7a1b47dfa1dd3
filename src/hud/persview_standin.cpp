// The view modes, cameras, wound effects and sights the player update calls, with their least
// behaviour until they are built.
#include "hud/persview.h"
#include "hud/pers.h"

#include "net/netjournal.h"

namespace {
PersTraceHook g_trace = nullptr;
}

void persSetTraceHook(PersTraceHook hook) { g_trace = hook; }
void persTrace(const char* step)
{
    if (g_trace)
        g_trace(step);
}

// stand-in: the view modes' orbit camera replaces these
void persSetOrbitCamera(float, float, float, bool) { persTrace("persSetOrbitCamera"); }
void persStepOrbitMove() { persTrace("persStepOrbitMove"); }
// stand-in: the death view replaces this
void persOnOwnDeath(int kind)
{
    persTrace("persOnOwnDeath");
    netJournal("persOnOwnDeath %d", kind);
}
// stand-in: the camera placement's head motion replaces this
void persUpdateHeadMotion() { persTrace("persUpdateHeadMotion"); }
// stand-in: the wound effects (ear ringing, pain, breathing) replace these
void persWoundEffects() { persTrace("persWoundEffects"); }
void persCancelDelayedHitSounds() { persTrace("persCancelDelayedHitSounds"); }
// stand-in: the camera placement replaces these; the eye stays where the caller had it
void persInternalCamera(float*, float*) { persTrace("persInternalCamera"); }
void persExternalCamera(float*, float*) { persTrace("persExternalCamera"); }
void persClearCameraCallback() { persTrace("persClearCameraCallback"); }
// stand-in: the view points of the view modes replace this
void persFindViewPoints(OBJECT*, int) { persTrace("persFindViewPoints"); }
// stand-in: the view keys replace this
void persBindViewKeys(bool, bool) { persTrace("persBindViewKeys"); }

// stand-in: the view modes' saved views and bomb-bay door view replace these
void persSaveViewPositions(const Vehicle*) { netJournal("persSaveViewPositions"); }
void persBombBayDoor(int open) { netJournal("persBombBayDoor %d", open); }
