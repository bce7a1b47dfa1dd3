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


// stand-in: the view modes' saved views and bomb-bay door view replace these
void persSaveViewPositions(const Vehicle*) { netJournal("persSaveViewPositions"); }
void persBombBayDoor(int open) { netJournal("persBombBayDoor %d", open); }
