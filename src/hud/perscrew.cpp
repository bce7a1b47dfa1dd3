#include "hud/perscrew.h"

#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"

#include <algorithm>

namespace {

struct Crew {
    double wound = 0, secondWound = 0;
    bool manned = false;
};
Crew crew[PERS_CREW_POSITIONS];

bool valid(int p) { return p >= 0 && p < PERS_CREW_POSITIONS; }

} // namespace

void persApplyDamage(double amount, int p, int part, int)
{
    if (!valid(p) || !(amount > 0))
        return;
    // stand-in: the player view's wound model; here a kilojoule is a full wound, the head's doubly
    const double w = amount / 1000 * (part == 0 ? 2 : 1);
    crew[p].wound = std::min(1.0, crew[p].wound + w);
    if (part == 3)
        crew[p].secondWound = std::min(1.0, crew[p].secondWound + w);
    netJournal("persApplyDamage %d %d %.1f", p, part, amount);
}

bool persIsPositionIncapacitated(int p) { return valid(p) && crew[p].wound > 0.8; }

int persIsPositionDisabled(int p)
{
    return valid(p) && (crew[p].wound > 0.8 || crew[p].secondWound > 0.375) ? 1 : 0;
}

void persMarkPositionManned(int p)
{
    if (valid(p))
        crew[p].manned = true;
}

bool persIsPositionManned(int p) { return valid(p) && crew[p].manned; }
double persGetCrewWound(int p) { return valid(p) ? crew[p].wound : 0.0; }

void persKillAllCrew()
{
    if (vehHasBailedOut())
        return;
    for (Crew& c : crew)
        c.wound = 1.0;
    Vehicle* v = playerGetVehicle();
    if (v && v->modelData)
        v->modelData->crewKilled = 1;
    // stand-in: the tutorial event 0x2000000 and the placement view's refresh
    netJournal("persKillAllCrew");
}

void persResetCrew()
{
    for (Crew& c : crew)
        c = Crew{};
}

// stand-in: the player view's saved views, bomb-bay view and per-position values
void persSaveViewPositions(const Vehicle*) { netJournal("persSaveViewPositions"); }
void persBombBayDoor(int open) { netJournal("persBombBayDoor %d", open); }
void persClearPositionValues() { netJournal("persClearPositionValues"); }
