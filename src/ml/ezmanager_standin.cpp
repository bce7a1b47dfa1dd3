#include "ml/ezmanager.h"

#include "net/netjournal.h"

// stand-in: the simplified-control framework makes its managers; until then none is made
int ezCreateManager(Vehicle*)
{
    netJournal("ezCreateManager");
    return 0;
}

void ezDestroyCurrentManager() { netJournal("ezDestroyCurrentManager"); }

bool ezManagerActive() { return false; }
