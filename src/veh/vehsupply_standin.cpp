#include "veh/vehsupply.h"

namespace {
VehRefillStandIn g_refill;
}

// stand-in: the carriers and resupply issue's refills of weapons and tanks replace these
VehRefillStandIn& vehRefillStandIn() { return g_refill; }
int vehRearm(Vehicle*)
{
    ++g_refill.rearmCalls;
    return g_refill.rearmResult;
}
int vehRefuel(Vehicle*)
{
    ++g_refill.refuelCalls;
    return g_refill.refuelResult;
}
// stand-in: the loadouts' standard load replaces this
bool vehIsOversupplied(const Vehicle*) { return false; }
