#include "ui/uispawned.h"

#include "net/netjournal.h"

namespace {
int switches = 0;
}

// stand-in: the interface's spawned state (views, HUD pages) replaces this count
void uiSwitchToSpawned()
{
    ++switches;
    netJournal("uiSwitchToSpawned");
}

int uiSpawnedSwitchCount() { return switches; }
