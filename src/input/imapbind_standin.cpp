#include "input/imapbind.h"

#include "net/netjournal.h"

namespace {
Vehicle* bound = nullptr;
}

// stand-in: the vehicle control table's handlers take the bound vehicle once they are built
void imapBindVehicle(Vehicle* vehicle)
{
    bound = vehicle;
    netJournal("imapBindVehicle");
}

Vehicle* imapBoundVehicle() { return bound; }
