// Whether a vehicle stands inside a building: a short ray down from its position finds the
// object under it; an interior material means inside. The own vehicle's current building
// raises the tutorial's enter and leave events and the HUD's scripts.
#include "veh/vehdamage.h"

#include "app/gmlp.h"
#include "app/pi.h"
#include "net/strat.h"
#include "phys/phys.h"
#include "phys/physgeomobject.h"
#include "phys/physspace.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehstatus.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

namespace {

// Turns a downward ray cast into a model's interior flag and into enter and leave notices for one
// tracked building. Control runs from the timed check to the update, which drops vehicles without
// a shown model, then to the probe and the step that applies its result. The tracked building and
// its terrain object are shared by the whole file, while events are raised only through a vehicle
// with modelData.
constexpr uint32_t kBuildingMask = 2;
constexpr double kRayLength = 32.0;
constexpr double kRayAbove = 0.5;
constexpr int32_t kCheckInterval = 500; // ms between two probes of a vehicle

// Set and cleared together with g_currentEntry; nothing here frees either of them.
StratDB::StratObject* g_current = nullptr;
trnObjectEntry* g_currentEntry = nullptr;

void runOnHud(const char* script)
{
    if (Trel::View* hud = uiFindView("hud"))
        uiRunScript(hud, script);
}

void leaveCurrent()
{
    if (!g_current)
        return;
    // The event carries g_current, so it is posted before the pointer is cleared. The HUD script
    // runs afterwards, when vehGetCurrentBuilding already returns null.
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_LEAVE, TutValue(g_current, "StratDB::StratObject"));
    g_current = nullptr;
    g_currentEntry = nullptr;
    runOnHud("game.onleavebuilding()");
}

} // namespace

VehBuildingProbe vehProbeBuilding(const double position[3])
{
    VehBuildingProbe probe;
    // Starting half a metre up lets the ray meet a floor level with the position; it then reaches
    // 31.5 m below that position.
    const double from[3] = {position[0], position[1], position[2] + kRayAbove}, down[3] = {0, 0, -1};
    double local[3];
    physToLocalPosition(local, from);
    for (const colliderContact& c : physRayCast(kBuildingMask, kRayLength, local, down, false)) {
        OBJECT* object = physGeomGetObject(c.geom2);
        if (!object)
            continue;
        probe.object = object;
        probe.inside = piIsInteriorMaterial(object->materialIndex);
        probe.entry = trnFindObjectEntry(object);
        if (probe.inside && probe.entry)
            probe.building = static_cast<StratDB::StratObject*>(trncdGetStratObject(probe.entry));
        break;
    }
    return probe;
}

void vehApplyBuildingProbe(Vehicle* v, const VehBuildingProbe& probe)
{
    OBJECT* root = v && v->objectData ? v->objectData->root : nullptr;
    if (!root)
        return;
    if (probe.inside)
        root->flags3 |= OBJECT3_INTERIOR;
    else
        root->flags3 &= ~uint32_t(OBJECT3_INTERIOR);
    v->interiorLighting = probe.inside;
    if (!v->modelData)
        return;
    if (!probe.inside) {
        leaveCurrent();
        return;
    }
    // Staying in the same building is silent. Going straight from building A to B raises leave for
    // A, then enter for B; an interior without a strategic object only raises the leave.
    if (probe.building == g_current)
        return;
    leaveCurrent();
    if (!probe.building)
        return;
    g_current = probe.building;
    g_currentEntry = probe.entry;
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_ENTER, TutValue(g_current, "StratDB::StratObject"));
    runOnHud("game.onenterbuilding()");
}

void vehUpdateBuildingPresence(Vehicle* v)
{
    OBJECT* root = v && v->objectData ? v->objectData->root : nullptr;
    // A hidden model (not yet placed, or out of the world) tests nothing.
    if (!root || !(root->flags & OBJECT_VISIBLE))
        return;
    vehApplyBuildingProbe(v, vehProbeBuilding(vehPosition(v)));
}

void vehCheckBuildingPresence(Vehicle* v)
{
    if (!v || int32_t(gmlpFrameTime - v->lastBuildingCheck) <= kCheckInterval)
        return;
    vehUpdateBuildingPresence(v);
    // Stamped even when the update returned early for a hidden model, so that vehicle also waits
    // out the interval.
    v->lastBuildingCheck = gmlpFrameTime;
}

StratDB::StratObject* vehGetCurrentBuilding(trnObjectEntry** entry)
{
    if (entry)
        *entry = g_current ? g_currentEntry : nullptr;
    return g_current;
}

StratDB::StratObject* vehGetEnteredBuilding() { return vehGetCurrentBuilding(nullptr); }

// The next applied probe that finds a building raises the enter event again, even for the same
// one.
void vehForgetCurrentBuilding()
{
    g_current = nullptr;
    g_currentEntry = nullptr;
}
