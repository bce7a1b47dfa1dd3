// Resupply requests and refills of the own vehicle, and its deployment state.
#include "veh/vehsupply.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "ml/mlmodel.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/netjournal.h"
#include "net/client.h"
#include "nurl/nurl.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uigame.h"
#include "ui/uiloc.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehcontrols.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "world/dof.h"
#include "world/ppo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint64_t kAmmoRequestSpacing = 30000; // ms of the transport clock
// The transport clock time from which the next request is accepted; 0 lets the next one through at
// once.
uint64_t g_nextAmmoRequest = 0;
int32_t g_deployment = VEH_DEPLOY_NONE;
VehRefillLog g_log;

void say(const char* key) { chatPrintLoc("%s", uiLocString2(key)); }

// A missing vehicle or type gives VEH_TYPE_NONE, so a result of person, ground or air also proves
// that the vehicle pointer is not null. Callers rely on this before they dereference it.
int category(const Vehicle* v) { return v && v->type ? v->type->Type : VEH_TYPE_NONE; }

// Every weapon mount of the vehicle's simulated component table.
template <class F> void forEachMount(const Vehicle* v, F&& f)
{
    const VehicleModelData* d = v ? v->modelData : nullptr;
    // Without a vehicle, model data or component table the loop body never runs, so callers need
    // no checks of their own. The type test must come before the cast, as detail points to a
    // different structure for other component types.
    for (int i = 0; d && d->components && i < d->components->count; ++i) {
        VehicleComponent& k = d->components->components[i];
        if (k.type == VEH_COMP_WEAPONMOUNT && k.detail)
            f(*static_cast<VehicleWeaponMount*>(k.detail));
    }
}

int mountRounds(const Vehicle* v)
{
    int n = 0;
    forEachMount(v, [&](const VehicleWeaponMount& m) {
        for (const VehicleWeaponSlot& slot : m.slots)
            for (int g = 0; g < 4; ++g)
                n += std::max(0, int(slot.rounds[g]));
    });
    return n;
}

int mountFullLoad(const Vehicle* v)
{
    int n = 0;
    forEachMount(v, [&](const VehicleWeaponMount& m) {
        for (const VehicleWeaponSlot& slot : m.slots)
            for (int g = 0; g < 4; ++g)
                n += std::max(0, int(slot.fullLoad[g]));
    });
    return n;
}

// More rounds in some belt than the belt's full load; a belt without a full load has no standard.
bool aboveFullLoad(const VehicleWeaponSlot& s)
{
    // Each belt is judged alone: with a full load of 200, 201 rounds are too many and 200 are not,
    // and a shortage in another belt doesn't make up for it.
    for (int b = 0; b < 4; ++b)
        if (s.fullLoad[b] != 0 && s.rounds[b] > int(s.fullLoad[b]))
            return true;
    return false;
}

// Sends two waypoints from one object: type 12 first, then type 17, which keeps the owner and
// creation time and adds the vehicle's position cut to whole numbers (1234.9 becomes 1234).
void sendRequest(const Vehicle* v)
{
    GameClient* client = GameClient::existing();
    if (!client)
        return;
    const int t = clientCellConnection(client);
    Waypoint w;
    w.owner = v->callsignKey;
    w.type = 12;
    w.created = uint32_t(nurlClockSeconds);
    chatSendWaypoint(t, w);
    w.type = 17;
    w.x = int32_t(v->position[0]);
    w.y = int32_t(v->position[1]);
    chatSendWaypoint(t, w);
}

} // namespace

VehRefillLog& vehRefillLog() { return g_log; }

void vehResetAmmoRequest() { g_nextAmmoRequest = 0; }

int vehRequestAmmo(const char* text)
{
    netJournal("vehRequestAmmo %s", text ? text : "");
    nurlUpdateClock64();
    // A request handled at 50000 moves the limit to 80000: one at 79999 is turned away and one at
    // 80000 passes. Being turned away here doesn't extend the wait.
    if (nurlClock64 < g_nextAmmoRequest) {
        say("request.ammo.toosoon");
        return 0;
    }
    const Vehicle* v = playerGetVehicle();
    const int c = category(v);
    // A soldier needs no model data, while a ground vehicle must have it and be marked as able to
    // resupply.
    if (c == VEH_TYPE_PERSON || (c == VEH_TYPE_GROUND && v->modelData && v->modelData->resupplyCapable)) {
        sendRequest(v);
        say("request.ammo.ok");
    } else if (c == VEH_TYPE_GROUND) {
        say("request.ammo.na");
    } else {
        say("request.ammo.onlyground");
    }
    g_nextAmmoRequest = nurlClock64 + kAmmoRequestSpacing;
    return 0;
}

int vehRearm(Vehicle* v)
{
    ++g_log.rearmCalls;
    if (!v)
        return 0;
    // Counts the slots that weapResupply reports a result above 0 for, not the rounds. A soldier's
    // slots lie in the vehicle record itself, those of other vehicles in their weapon mounts.
    int n = 0;
    if (category(v) == VEH_TYPE_PERSON) {
        for (VehicleWeaponSlot& slot : v->weaponSlots)
            if (weapResupply(&slot, 0, 0) > 0)
                ++n;
        return n;
    }
    const float fraction = category(v) == VEH_TYPE_AIR ? 1.0f : 0.0f;
    // Taken before the refill changes the belts, so that the message can show both totals.
    const int before = mountRounds(v);
    forEachMount(v, [&](VehicleWeaponMount& m) {
        for (int s = 0; s < 8; ++s)
            if (weapResupply(&m.slots[s], fraction, 0) > 0) {
                // A store that was dropped is carried again.
                if (m.weaponHideObjects[s])
                    obtreeShow(m.weaponHideObjects[s]);
                ++n;
            }
    });
    if (n > 0)
        dbgMessage(DBG_VEHICLE, 1, "Rearmed %d belts: rounds %d -> %d of %d", n, before, mountRounds(v), mountFullLoad(v));
    return n;
}

bool vehIsOversupplied(const Vehicle* v)
{
    if (!v)
        return false;
    bool over = false;
    if (category(v) == VEH_TYPE_PERSON)
        for (const VehicleWeaponSlot& slot : v->weaponSlots)
            over = over || aboveFullLoad(slot);
    // Runs for soldiers too, so any mounts in their component table count as well as their own
    // slots.
    forEachMount(v, [&](const VehicleWeaponMount& m) {
        for (const VehicleWeaponSlot& slot : m.slots)
            over = over || aboveFullLoad(slot);
    });
    return over;
}

int vehRefillTanks(Vehicle* v)
{
    // Counted before the checks, so calls that fill nothing are included, as are those made
    // through vehRefuel.
    ++g_log.refuelCalls;
    if (!v || category(v) == VEH_TYPE_PERSON || !v->modelData)
        return 0;
    int n = 0;
    const VehicleComponentTable* t = v->modelData->components;
    for (int i = 0; t && i < t->count; ++i) {
        const VehicleComponent& k = t->components[i];
        // detail is read as engine data only for engine components; the others give null and are
        // skipped.
        auto* e = k.type == VEH_COMP_ENGINE ? static_cast<EngineData*>(k.detail) : nullptr;
        if (!e || (e->kind != ENGINE_FUELTANK && e->kind != ENGINE_OILTANK && e->kind != ENGINE_RADIATOR))
            continue;
        // A tank short by 0.1 or less is left alone and not counted: at 49.95 of 50 nothing
        // happens, at 49.5 it is filled.
        if (e->fullContents - e->contents > 0.1) {
            e->contents = e->fullContents;
            ++n;
        }
    }
    return n;
}

int vehRefuel(Vehicle* v) { return vehRefillTanks(v); }

void vehSetDeploymentState(int32_t state) { g_deployment = state; }
int32_t vehDeploymentState() { return g_deployment; }
bool vehOwnStateIsPlacing() { return g_deployment == VEH_DEPLOY_PLACING; }
bool vehOwnStateIsCountdown() { return g_deployment == VEH_DEPLOY_COUNTDOWN; }

void vehStopDeployment()
{
    Vehicle* v = playerGetVehicle();
    VehicleModelData* d = v ? v->modelData : nullptr;
    // In these control modes both the deployment state and the doors stay as they are.
    if (d && d->controlMode > 1)
        return;
    g_deployment = VEH_DEPLOY_STOPPED;
    // The handler toggles, so it may run only while the doors are open; otherwise it would open
    // them. The stopped state is stored even without a vehicle.
    if (d && d->bombBayOpen)
        for (const VehControlRow* r = vehControlTable(); r->code != 0; ++r)
            if (r->code == 13 && r->handler) // "bombbaydoor" toggles the doors shut
                r->handler(0, r->code, nullptr);
}

int vehCanDeployHere()
{
    const Vehicle* v = playerGetVehicle();
    if (category(v) != VEH_TYPE_GROUND || !vehOwnStateIsCountdown())
        return 0;
    return (v->modelData && v->modelData->bombBayOpen) || v->carrierId != 0 ? 1 : 0;
}

OBJECT* vehCreateFru()
{
    PPOPlacementList& list = ppoPlacementList();
    // An index past the end falls back to the first entry. With an empty list 0 is still out of
    // range, so the next check returns null.
    if (list.current >= int(list.items.size()))
        list.current = 0;
    if (!playerGetVehicle() || list.current < 0 || list.current >= int(list.items.size()))
        return nullptr;
    const PPOPlacementItem item = list.items[size_t(list.current)];
    // Leadership is asked for only online; offline any entry may be placed.
    if (item.requiresLeader && rnmainIsOnline()) {
        GameClient* client = GameClient::existing();
        if (!client || !client->IsMissionLeader()) {
            ppoShowMessage("ppos.fru.notleader");
            return nullptr;
        }
    }
    // Must be read before the create call, which may itself change the active placement.
    const bool replacing = ppoGetActive() != nullptr;
    OBJECT* placed = fpPPOCreate(item.id, nullptr, nullptr, nullptr, 0);
    if (!placed) {
        dbgMessage(DBG_VEHICLE, 1, "Failed to create fru - fpPPOCreate for index %d and id %d\n", list.current,
                   int(item.id));
        return nullptr;
    }
    uiGameEvent(11, "%s", uiLocString2("ppos.truck.alert"));
    if (Trel::View* hud = uiFindView("hud")) {
        // Large enough for any id: the fixed text takes 15 characters and a 32-bit number at most
        // 11, plus the terminator.
        char script[48];
        std::snprintf(script, sizeof script, "updatePpoName(%d)", int(item.id));
        uiRunScript(hud, "updatePrimaryView(true)");
        uiRunScript(hud, script);
    }
    // Null here doesn't mean failure: the new object exists, but it took the place of an active
    // one.
    return replacing ? nullptr : placed;
}
