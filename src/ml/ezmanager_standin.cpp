#include "ml/ezmanager.h"

#include "net/netjournal.h"

namespace {
EZManager* g_current = nullptr;
}

// stand-in: the simplified-control framework makes its managers; until then none is made
int ezCreateManager(Vehicle*)
{
    netJournal("ezCreateManager");
    return 0;
}

void ezDestroyCurrentManager()
{
    netJournal("ezDestroyCurrentManager");
    g_current = nullptr;
}

bool ezManagerActive() { return g_current != nullptr; }

EZManager* ezCurrentManager() { return g_current; }

void ezSetCurrentManager(EZManager* manager) { g_current = manager; }
