#include "fps/fpsbinocs.h"

#include "app/rnmain.h"
#include "net/netjournal.h"

namespace {
bool g_allowed = true;
}

// stand-in: the first-person state machine takes the binocular permission from here
void fpSetBinocularsAllowed(bool allowed)
{
    // Offline nobody ranks the player: binoculars are always allowed.
    g_allowed = allowed || !rnmainOnline;
    netJournal("fpSetBinocularsAllowed %d", g_allowed ? 1 : 0);
}

bool fpBinocularsAllowed() { return g_allowed; }
