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


// stand-in: the gunsights and the bombsight replace these
void persGunsightApplyMainMatrix() { persTrace("persGunsightApplyMainMatrix"); }
void persGunsightApplyInstrumentMatrix() { persTrace("persGunsightApplyInstrumentMatrix"); }
void persGunsightClearAll() { persTrace("persGunsightClearAll"); }
void persGunsightLoadMain(const char* file) { netJournal("persGunsightLoadMain %s", file); }
void persGunsightLoadInstrument(const char* file) { netJournal("persGunsightLoadInstrument %s", file); }
void persGunsightSetObject(int record, OBJECT*, OBJECT*, float fieldOfView)
{
    netJournal("persGunsightSetObject %d %.1f", record, double(fieldOfView));
}
void persGunsightClearObjects() { persTrace("persGunsightClearObjects"); }
void persBombsightUpdateIfActive() { persTrace("persBombsightUpdateIfActive"); }
// stand-in: the view modes' saved views and bomb-bay door view replace these
void persSaveViewPositions(const Vehicle*) { netJournal("persSaveViewPositions"); }
void persBombBayDoor(int open) { netJournal("persBombBayDoor %d", open); }
