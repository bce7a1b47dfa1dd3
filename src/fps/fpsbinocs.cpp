#include "fps/fpsbinocs.h"

#include "app/rnmain.h"
#include "fps/fpsstate.h"
#include "net/netjournal.h"

namespace {
bool g_allowed = true;
}

void fpSetBinocularsAllowed(bool allowed)
{
    // Offline nobody ranks the player: binoculars are always allowed.
    g_allowed = allowed || !rnmainOnline;
    // The weapon choice refuses the binoculars while the soldier's spawn value is 0.
    fpFPSSetSpawnValue(g_allowed ? 1 : 0);
    netJournal("fpSetBinocularsAllowed %d", g_allowed ? 1 : 0);
}

bool fpBinocularsAllowed() { return g_allowed; }
