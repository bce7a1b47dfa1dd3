#include "ui/jsclient.h"

#include "net/netjournal.h"

namespace {
bool g_ingameMapUp;
}

void jsClientRebuildPersonas() { netJournal("jsClient RebuildPersonas"); }

void jsClientUpdateWeaponList()
{
    netJournal("jsClient UpdateWeaponList");
    netJournal("jsClient onweaponlist()");
}

void jsClientUpdateLaunch(uint32_t missionId) { netJournal("jsClient UpdateLaunch %u", missionId); }
void jsClientSetInstanceResult(uint32_t result) { netJournal("jsClient SetInstanceResult %u", result); }
void jsClientRebuildInstances() { netJournal("jsClient RebuildInstances"); }
void jsClientSetCurrentMission(uint32_t missionId) { netJournal("jsClient SetCurrentMission %u", missionId); }

void uiShowSideBalance(int country) { netJournal("uiShowSideBalance %d", country); }

bool uiMapIngameMapUp() { return g_ingameMapUp; }

void uiMapToggleIngameMap()
{
    g_ingameMapUp = !g_ingameMapUp;
    netJournal("uiMapToggleIngameMap");
}

void uiMapSetIngameMapUpStandIn(bool up) { g_ingameMapUp = up; }
