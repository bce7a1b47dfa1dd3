// The end of the own vehicle: result, kill credit, wreck, player exit; the bail-out and the
// paratroopers of bail-out objects.
#include "veh/vehend.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/marker.h"
#include "core/rand.h"
#include "ml/ezmanager.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/comm.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "fx/visdam.h"
#include "fx/visdamcanopy.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "hud/persview.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "phys/physspace.h"
#include "ui/chat_session.h"
#include "ui/ui.h"
#include "trel/view.h"
#include "ui/uiloc.h"
#include "world/ppo.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "core/world.h"
#include "net/strat.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehsupply.h"
#include "veh/vehcmp.h"
#include "veh/vehdamage.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstring>

namespace {

// Frame time of the bail-out, 0 while there is none. The setters store 1 when the clock reads 0,
// so zero keeps that one meaning.
uint32_t bailoutTime = 0;
// Not owned here. vehForgetBailoutObject has to clear it before the object is destroyed, and
// vehBailoutStep reads null as the end of the descent.
BailoutSTO* bailoutSto = nullptr;
uint32_t fallTime = 60000;
int g_cameraStage = -1;
uint32_t g_cameraNext = 0, g_cameraStart = 0;
bool g_cameraFinished = false;
bool g_playerObjectWasThere = false; // the player's object came before the camera's last stage
uint32_t g_nextCrewTime = 0;
int crewIndex = 1; // the next crew position to try
int crewCount = 1; // parachutes out, the player's among them

constexpr uint32_t kKillCreditAge = 60000; // ms of the transport clock

const char* paratrooperTypeOf(int country)
{
    switch (country) {
    case 1:
    case 2: return "uk-para-rfl";
    case 3: return "fr-para-rfl";
    case 4: return "de-para-rfl";
    default: return nullptr;
    }
}

int typeCountry(const Vehicle* v) { return v && v->type ? v->type->WeaponSpec.wCountry : 0; }

} // namespace

float vehRandomFloat(float low, float high) { return float(randNext()) / 32767.0f * (high - low) + low; }

// Judges the end of a vehicle from its state and the places around it, touching no globals, so it
// can be run on made-up input. near means a friendly place is in reach, mayReturn that this kind
// of vehicle may end there, and place is the one reported to the caller. location is reset first
// and filled only for VEH_END_RETURNED.
int vehEndResultFrom(const VehEndState& own, const std::vector<VehEndPlace>& places, VehEndLocation* location)
{
    VehEndLocation none;
    if (location)
        *location = none;
    const bool soldier = own.category == VEH_TYPE_PERSON;
    const bool air = own.category == VEH_TYPE_AIR;
    const bool ground = own.category == VEH_TYPE_GROUND;
    const bool sea = own.category == VEH_TYPE_SEA;
    bool near = false, mayReturn = false;
    const VehEndPlace* nearest = nullptr;
    const VehEndPlace* place = nullptr;
    const VehEndPlace* nearestAirfield = nullptr;
    auto returnPlace = [&](const VehEndPlace& p) {
        if (!place || p.distance < place->distance)
            place = &p;
        near = true;
        mayReturn = true;
    };
    for (const VehEndPlace& p : places) {
        if (p.subtype != 4 && (p.subtype < 7 || p.subtype > 10))
            continue;
        // nearest is taken before the side test, so it may belong to the other side.
        if (!nearest || p.distance < nearest->distance)
            nearest = &p;
        if (p.side != own.side)
            continue;
        const double d = p.distance;
        switch (p.subtype) {
        case 4:
            if (d < 500 && own.group == 2 && (own.cls == 6 || own.cls == 7))
                returnPlace(p);
            break;
        case 7:
        case 9:
            // Aircraft and ships are near but gain no right to return here: a stopped ground
            // vehicle 300 away ends as returned, an aircraft at the same distance only as near.
            if (d < 500) {
                if (soldier || ground)
                    returnPlace(p);
                else
                    near = true;
            }
            break;
        case 8:
            if (d < 1000) {
                near = true;
                if (soldier || air)
                    mayReturn = true;
                if (!nearestAirfield || d < nearestAirfield->distance)
                    nearestAirfield = &p;
            }
            break;
        case 10:
            if (d < 5000) {
                near = true;
                if (soldier)
                    mayReturn = true;
                if (sea)
                    returnPlace(p);
            }
            break;
        }
    }
    // A soldier is not covered: he may return within 1000 of such a place without it becoming the
    // reported location.
    if (nearestAirfield && (air || (own.group == 4 && own.cls == 14)))
        returnPlace(*nearestAirfield);
    // No friendly place is in range, but the closest of all is friendly, however far. That is near
    // without the right to return, as mayReturn is set only together with near.
    if (!near && nearest && nearest->side == own.side)
        near = true;
    // A soldier far from his own depot but nearer another place ends at that place.
    if (near && soldier && place && place->subtype == 4 && place->distance > 50 && nearest && nearest != place &&
        nearest->distance <= 500 && nearest->distance < place->distance)
        place = nearest;
    int r;
    if (near)
        r = mayReturn && own.stopped && !own.bailedOut ? VEH_END_RETURNED : VEH_END_NEAR;
    else
        r = VEH_END_IN_FIELD;
    // place can be null for a soldier returned on the strength of subtype 8 or 10 alone; the
    // location then stays empty.
    if (r == VEH_END_RETURNED && place && location)
        *location = place->location;
    return r;
}

namespace {

int strategicOwner(const trnObjectEntry* e)
{
    const auto* so = static_cast<const StratDB::StratObject*>(trncdGetStratObject(e));
    return so ? so->GameCountry() : -1;
}

VehEndOwnerLookup g_ownerLookup = strategicOwner;

bool friendlyMobileSpawnNear(ServerTrackedObject* object, void*) { return vehIsFriendlyMobileSpawnNear(object); }

} // namespace

void vehEndSetOwnerLookup(VehEndOwnerLookup lookup) { g_ownerLookup = lookup ? lookup : strategicOwner; }

std::vector<VehEndPlace> vehEndPlacesNear(const double at[3])
{
    std::vector<VehEndPlace> places;
    for (const trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        if (!e->live || (e->objectId == 0 && e->supercellX == 0 && e->supercellY == 0))
            continue;
        if (e->modelClass != 2 || e->trnObjectState == 255)
            continue;
        // The same subtypes vehEndResultFrom accepts, tested here first to spare the owner lookup
        // for the rest. A new subtype has to be added in both places.
        if (e->subtype != 4 && (e->subtype < 7 || e->subtype > 10))
            continue;
        const int country = g_ownerLookup(e);
        if (country < 0)
            continue;
        Vec3d w;
        renderToWorld(&w, Vec3f{e->position[0], e->position[1], e->position[2]});
        VehEndPlace p;
        p.subtype = e->subtype;
        p.side = vehSideOfCountry(country);
        // Horizontal distance only: an aircraft 3000 above a depot is at distance 0.
        p.distance = std::hypot(w.x - at[0], w.y - at[1]);
        p.location = vehEndLocationOf(*e);
        places.push_back(p);
    }
    return places;
}

VehEndLocation vehEndLocationOf(const trnObjectEntry& e)
{
    VehEndLocation l;
    l.cellX16 = uint16_t(e.supercellX * 16);
    l.cellY16 = uint16_t(e.supercellY * 16);
    l.objectIndex = e.indexInCell;
    l.objectClass = e.modelClass;
    l.objectSubtype = e.subtype;
    return l;
}

bool vehIsFriendlyMobileSpawnNear(ServerTrackedObject* object)
{
    const Vehicle* own = playerGetVehicle();
    auto* spawn = dynamic_cast<MobileSpawnSTO*>(object);
    if (!own || !own->type || !spawn || spawn->type != STO_MOBILE_SPAWN)
        return false;
    if (vehSideOfCountry(spawn->country()) != own->side)
        return false;
    const double* p = vehPosition(own);
    const double dx = spawn->position[0] - p[0], dy = spawn->position[1] - p[1], dz = spawn->position[2] - p[2];
    if (dx * dx + dy * dy + dz * dz > 20.0 * 20.0)
        return false;
    return ppoIsSpawnAllowed(spawn->specNumber(), own->country, own->type->WeaponSpec.wClass, own->type->Type);
}

// Gathers the own vehicle's state, has vehEndResultFrom judge it and hands the outcome back
// through result; the return value is 0 in all cases. Without a vehicle, without model data or
// when persIsBadlyHurt holds nothing is judged, and the result is VEH_END_IN_FIELD after a
// bail-out or else VEH_END_NOT_JUDGED.
int vehEndResult(EndResult* result, VehEndLocation* location)
{
    EndResult r = bailoutTime ? VEH_END_IN_FIELD : VEH_END_NOT_JUDGED;
    if (location)
        *location = VehEndLocation{};
    const Vehicle* own = playerGetVehicle();
    if (own && own->modelData && !persIsBadlyHurt()) {
        VehEndState s;
        s.category = own->type ? own->type->Type : 0;
        s.group = own->type ? own->type->WeaponSpec.wCategory : 0;
        s.cls = own->type ? own->type->WeaponSpec.wClass : 0;
        s.side = own->side;
        s.bailedOut = bailoutTime != 0;
        const double* at = vehPosition(own);
        if (s.category == VEH_TYPE_AIR) {
            // Stopped: on (or just over) the ground and slow.
            const VehicleDynamicsState& w = own->modelData->worldState;
            const double speed = std::sqrt(w.velocity[0] * w.velocity[0] + w.velocity[1] * w.velocity[1] +
                                           w.velocity[2] * w.velocity[2]);
            // The ray starts 3 above the aircraft, so 3 is taken off again: a hit at 10 means 7
            // above ground, which is under the limit of 25. A hit of 0 counts as no ground found.
            const float hit = physRayCastWorld(0x800000, 10000, at[0], at[1], at[2] + 3, 0, 0, -1, true);
            s.stopped = hit != 0 && std::fabs(double(hit) - 3.0) < 25.0 && speed < 25.0;
        } else if (s.category == VEH_TYPE_PERSON && own->carrierId) {
            const Vehicle* carrier = vehFindById(own->carrierId);
            s.stopped = !(carrier && carrier->type && carrier->type->Type == VEH_TYPE_AIR);
        }
        // The mobile spawn is tried only after the fixed places give no return, and then even for
        // a player who bailed out. The location stays empty in that case, since it is written only
        // for a return to a fixed place.
        r = vehEndResultFrom(s, vehEndPlacesNear(at), location);
        if ((r == VEH_END_NEAR || r == VEH_END_IN_FIELD) && stoForEach(friendlyMobileSpawnNear, nullptr))
            r = VEH_END_RETURNED;
    }
    if (result)
        *result = r;
    return 0;
}

// Names the shooter of the latest hit by someone else, if it is no older than kKillCreditAge;
// otherwise 0. Hits are walked from the newest.
uint32_t vehKillerFromHits(const Vehicle* own, uint64_t now)
{
    if (!own)
        return 0;
    const auto& hits = vehReceivedHits();
    const uint32_t self = uint32_t(own->vehicleId);
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (it->shooter == 0 || it->shooter == self)
            continue;
        // A hit stamped after now gets age 0 rather than wrapping to a huge one. With now at
        // 100000 and a hit at 30000 the age is 70000, over the limit of 60000, and nobody is
        // credited.
        const uint64_t age = now >= it->time ? now - it->time : 0;
        if (age > kKillCreditAge)
            return 0; // older ones are older still
        dbgMessage(DBG_VEHICLE, 2, "Bailoutkill Determined by last hit from %u %ums ago", it->shooter, unsigned(age));
        return it->shooter;
    }
    return 0;
}

// Finds who damaged the given component: the newest hit that lists one of k's hitMap values names
// the shooter. It only returns the id and sends nothing itself; first governs nothing but the log.
uint32_t vehSendKilledBy(const VehicleComponent* k)
{
    const Vehicle* own = playerGetVehicle();
    if (!own)
        return 0;
    const bool first = !own->modelData || own->modelData->killerSent == 0;
    const auto& hits = vehReceivedHits();
    for (auto it = hits.rbegin(); k && it != hits.rend(); ++it)
        for (uint32_t i = 0; i < it->count && i < sizeof it->components; ++i) {
            const int c = it->components[i];
            // Slot value 0 is an unused slot, never a component.
            if (c == 0 || c >= 128)
                continue;
            for (int s = 0; s < 4; ++s) {
                if (k->hitMap[s] != c)
                    continue;
                if (first) {
                    dbgMessage(DBG_WEAP, 2, "WEAP Determined KilledBy due to damage to hitmap %d .. shooter = %u", c,
                               it->shooter);
                    dbgMessage(DBG_COMM, 2, "COMM Sending KilledBy message to host .. vehicle index = %u",
                               uint32_t(own->vehicleId));
                }
                return it->shooter;
            }
        }
    // The own id means no other shooter was found, also when k is null. For an aircraft,
    // vehEndOwnVehicle still looks through the recent hits when it finds that value in killerSent.
    return uint32_t(own->vehicleId);
}

bool vehMayLeaveHulk()
{
    const Vehicle* own = playerGetVehicle();
    if (!own || !own->modelData || !own->type || own->type->Type != VEH_TYPE_GROUND || !vehCheckModelFlag(own))
        return false;
    // vehEndOwnVehicle stamps endedTime after asking, so a second end of the same vehicle leaves
    // no second wreck.
    if (own->endedTime != 0)
        return false;
    const Vehicle* carrier = own->carrierId ? vehFindById(own->carrierId) : nullptr;
    if (carrier && carrier->type && carrier->type->Type == VEH_TYPE_SEA)
        return false;
    // No wreck stays on a bridge or on a firebase's spawn object: the first terrain object on the
    // vertical through the vehicle decides.
    const double* p = vehPosition(own);
    Vec3f a, b;
    worldToRender(&a, Vec3d{p[0], p[1], p[2] - 20000});
    worldToRender(&b, Vec3d{p[0], p[1], p[2] + 20000});
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    trncdHitRecord hits[32];
    int count = 32;
    if (trncdObjectsOnSegment(from, to, hits, &count, 0xFFFFFFFFu) > 0 && hits[0].entry) {
        const trnObjectEntry* e = hits[0].entry;
        if ((e->modelClass == 1 && e->subtype == 5) || e->modelClass == 3)
            return false;
    }
    return true;
}

// Closes the own vehicle's life: wreck first, then the result, kill credit and exit message, and
// after them the release of controls and handlers. The order matters, because the wreck test needs
// endedTime still 0 and the messages need the result and killer settled.
void vehEndOwnVehicle(uint32_t reason)
{
    // The journal keeps each end as it came (the spawn road and physics tests read it).
    netJournal("vehEndOwnVehicle %u", reason);
    Vehicle* own = playerGetVehicle();
    if (!own)
        return;
    GameClient* client = GameClient::existing();
    if (vehMayLeaveHulk()) {
        HulkSTO hulk;
        std::memcpy(hulk.position, vehPosition(own), sizeof hulk.position);
        for (int i = 0; i < 3; ++i)
            hulk.orientation[i] = float(own->motion.display.angles[i]);
        nurlUpdateClock64();
        hulk.created = nurlClock64;
        hulk.classId = own->type ? weapSpecValue(own->type->WeaponSpec) : 0;
        if (rnmainOnline && client)
            hulk.sendUpdate(clientChatConnection(client));
    }
    int32_t r = 0;
    VehEndLocation location;
    vehEndResult(&r, &location);
    if (reason == 5) {
        chatWPrintfColored(0xff007fff, chatLocStringById(0, 602).c_str());
        r = VEH_END_RETURNED;
        vehupdateSendDamageReports(1);
    } else if (r == VEH_END_NOT_JUDGED && own->type && own->type->Type == VEH_TYPE_PERSON && !own->dead) {
        vehupdateSendDamageReports(1);
    }
    // The first end's time is kept; 1 replaces a clock of 0, because 0 means not ended.
    if (own->endedTime == 0)
        own->endedTime = gmlpFrameTime ? gmlpFrameTime : 1;
    VehicleModelData* d = own->modelData;
    uint32_t killer = d ? uint32_t(d->killerSent) : 0;
    // An aircraft lost with no killer on record, or only itself, is credited to the last recent
    // shooter. The find is stored in killerSent, so a later call starts from it.
    if (own->type && own->type->Type == VEH_TYPE_AIR && r != VEH_END_RETURNED && d) {
        if (killer == 0 || killer == uint32_t(own->vehicleId)) {
            nurlUpdateClock64();
            if (const uint32_t shooter = vehKillerFromHits(own, nurlClock64)) {
                killer = shooter;
                d->killerSent = int32_t(shooter);
            }
        }
    }
    if (killer != 0 && rnmainOnline && client)
        commSendKillCredit(clientCellConnection(client), uint32_t(own->vehicleId), killer);
    if (rnmainOnline && client) {
        NurlTaggedId place;
        place.a = int16_t(location.cellX16);
        place.b = int16_t(location.cellY16);
        place.tag = location.objectIndex;
        commSendPlayerExit(clientCellConnection(client), uint32_t(r), place);
    }
    // The simplified controls never outlive the vehicle they drive.
    ezForgetVehicle(own);
    vehSetDeploymentState(VEH_DEPLOY_IDLE);
    imapSetFunctionHandler(IMAP_TMP_EXIT_VEHICLE, nullptr);
    // The handlers the vehicle's parts and views bound for this life go with it.
    imapClearFunctionHandlers();
    ppoCancel(false);
    // The marker file (online only) notes the return to the interface.
    if (!appMarkerPath.empty()) {
        appMarkerRecord.lastActivity = "UI[" + SQL_DateTimeStamp(FMT_LOCAL_US, false) + "]";
        appMarkerFileUpdate();
    }
}

// Handles the exit key in one of three ways: a flying aircraft is offered the bail-out view or
// refused with an alert, a destroyed but whole vehicle breaks up and has its exit delayed, and
// otherwise the exit view is due at once. The vehicle itself is not ended here.
int vehOnExitVehicleKey(int pressed)
{
    if (pressed != 1 || vehHasBailedOut())
        return 0;
    Vehicle* own = playerGetVehicle();
    if (!own)
        return 0;
    VehicleModelData* d = own->modelData;
    const int category = own->type ? own->type->Type : 0;
    const bool air = category == VEH_TYPE_AIR;
    if (air && d) {
        const double* p = vehPosition(own);
        const float hit = physRayCastWorld(0x800000, 10000, p[0], p[1], p[2] + 3, 0, 0, -1, true);
        const double h = hit != 0 ? std::fabs(double(hit) - 3.0) : 0.0;
        const double* u = d->worldState.velocity;
        const double speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        // A pilot who can still fly leaves a moving aircraft by parachute, and only high enough.
        if (!persIsPositionIncapacitated(0) && d->controlMode <= 1 && !vehCheckModelFlag(own) && speed > 3) {
            // No ground found (0) or 180 and up offers the bail-out. Above 6 and below 180 gives
            // the alert, so 100 is refused. At 6 or less the code goes on to the ordinary exit.
            if (h == 0 || h >= 180) {
                if (!uiFindView("bailout"))
                    uiLoadView("bailout", true, true);
                return 0;
            }
            if (h > 6) {
                uiGameEventCall(30, uiLocString2("hud.alerts.30.minalt"));
                return 0;
            }
        }
    }
    uint32_t end = gmlpFrameTime ? gmlpFrameTime : 1;
    int32_t result = 0;
    if (air)
        vehEndResult(&result, nullptr);
    // A destroyed vehicle that is still whole breaks up first and is left ten seconds later.
    if ((air || category == VEH_TYPE_GROUND) && d && d->killerSent && d->destroyed && !vehCheckModelFlag(own) &&
        (!air || (result != VEH_END_RETURNED && !vehHasBailedOut()))) {
        visdamMakeWreck(own, 1);
        end += 10000;
    }
    persSetExitViewTime(end);
    ppoCancel(false);
    return 0;
}

bool vehExitViewShown()
{
    const Trel::View* view = uiFindView("exitvehicle");
    return view && view->IsVisible();
}

int vehExitVehicle() { return uiCallScriptAnswer("exitvehicle"); }

namespace {
// Folds nonzero values into 1, the only value vehOnExitVehicleKey acts on.
void exitKey(int value, int, const int*) { vehOnExitVehicleKey(value != 0 ? 1 : 0); }
} // namespace

// vehEndOwnVehicle removes this handler, so it has to be bound again for the next vehicle.
void vehBindExitKey() { imapSetFunctionHandler(IMAP_TMP_EXIT_VEHICLE, exitKey); }

// ---- bail-out ---------------------------------------------------------------------------------

uint32_t vehBailoutTime() { return bailoutTime; }
BailoutSTO* vehBailoutObject() { return bailoutSto; }
// Only the current object is forgotten, so the end of a crew member's parachute leaves the
// player's in place.
void vehForgetBailoutObject(const BailoutSTO* object)
{
    if (object && object == bailoutSto)
        bailoutSto = nullptr;
}

int vehHasBailedOut() { return bailoutTime > 0; }
void vehSetBailoutTime(uint32_t time) { bailoutTime = time ? time : 1; }
void vehSetBailedOutStandIn(int flag) { bailoutTime = flag ? (gmlpFrameTime ? gmlpFrameTime : 1) : 0; }

void vehEndReset()
{
    bailoutTime = 0;
    bailoutSto = nullptr;
    fallTime = 60000;
    g_cameraStage = -1;
    g_cameraFinished = false;
    g_playerObjectWasThere = false;
    crewIndex = crewCount = 1;
}

const VehicleType* vehParatrooperWeapon(const Vehicle* v)
{
    if (!v || !v->type || v->type->Type != VEH_TYPE_AIR)
        return nullptr;
    const char* id = paratrooperTypeOf(typeCountry(v));
    return id ? vehTypeGetById(id) : nullptr;
}

namespace {

// The parachutist's object at the own vehicle's place plus offset: type 8, the paratrooper's
// model, the vehicle's heading, stamped now.
BailoutSTO* makeParachutist(const Vehicle* own, const VehicleType* trooper, const double offset[3], uint32_t lifetime)
{
    auto* o = new BailoutSTO;
    const double* p = vehPosition(own);
    for (int i = 0; i < 3; ++i)
        o->position[i] = p[i] + offset[i];
    o->orientation[2] = float(own->motion.display.angles[2]);
    nurlUpdateClock64();
    o->created = nurlClock64;
    o->classId = weapSpecValue(trooper->WeaponSpec);
    o->lifetime = lifetime;
    o->word = own->callsignKey;
    return o;
}

// Online the host makes the object (and echoes it); offline it is made here.
void launch(BailoutSTO* o, bool keep)
{
    GameClient* client = GameClient::existing();
    // The local object serves only as the message here and is deleted once sent; the host's echo
    // reaches vehBailout, which keeps it in bailoutSto.
    if (rnmainOnline && client) {
        o->sendUpdate(clientChatConnection(client));
        delete o;
        return;
    }
    if (stoRegister(o) != 0) {
        delete o;
        return;
    }
    if (keep)
        bailoutSto = o;
}

bool hasCrewPositions(const VehicleType* t)
{
    if (t)
        for (int i = 0; i < VEH_POSITIONS; ++i)
            if (t->stationNumber[i] != 0)
                return true;
    return false;
}

// The player view's camera hook: the bail-out camera in the view's frame.
bool cameraHook(float* eye, float* target)
{
    if (!eye && !target)
        return vehBailoutCamera(nullptr, nullptr);
    double e[3] = {}, t[3] = {};
    vehBailoutCamera(e, t);
    Vec3f re, rt;
    worldToRender(&re, Vec3d{e[0], e[1], e[2]});
    worldToRender(&rt, Vec3d{t[0], t[1], t[2]});
    // The view takes the negated position in render coordinates, unlike the world position
    // vehBailoutCamera computes.
    if (eye)
        eye[0] = -re.x, eye[1] = -re.y, eye[2] = -re.z;
    if (target)
        target[0] = -rt.x, target[1] = -rt.y, target[2] = -rt.z;
    return true;
}

} // namespace

// Called in two ways. With null it is the player's own request, checked for a pilot able to act,
// an aircraft and a known paratrooper type. With an object it is the host's echo: during a running
// bail-out only the pointer is taken, otherwise the camera and the bail-out start from it.
void vehBailout(ServerTrackedObject* object)
{
    netJournal("vehBailout");
    if (object) {
        bailoutSto = dynamic_cast<BailoutSTO*>(object);
        // The host's echo confirms a bail-out already under way: its camera goes on.
        if (bailoutTime)
            return;
    } else {
        Vehicle* own = playerGetVehicle();
        if (!own)
            return;
        if (persIsPositionIncapacitated(0)) {
            uiGameEventCall(30, uiLocString2("hud.alerts.30.deadpilot"));
            return;
        }
        if (!own->type || own->type->Type != VEH_TYPE_AIR)
            return;
        const VehicleType* trooper = vehParatrooperWeapon(own);
        if (!trooper)
            return;
        fallTime = 60000;
        const double* p = vehPosition(own);
        // The parachute sinks 10 units a second and the ray starts 1 above the vehicle: a hit at
        // 501 gives 500 / 10 = 50 s, or 50000 ms. With no hit the 60000 set above stands.
        const float b = physRayCastWorld(0x800000, 10000, p[0], p[1], p[2] + 1, 0, 0, -1, true);
        if (b > 1)
            fallTime = uint32_t(std::lround((double(b) - 1.0) / 10.0 * 1000.0));
        crewIndex = 1;
        // Offline no object is made yet; the camera's last stage makes it, after the canopy step.
        if (rnmainOnline) {
            const double below[3] = {0, 0, vehRandomFloat(-2.0f, -0.5f)};
            launch(makeParachutist(own, trooper, below, fallTime), false);
        }
    }
    persSetCameraCallback(cameraHook);
    vehBailoutCamera(nullptr, nullptr);
    // The empty aircraft flies on with centred stick, rudder and throttle off.
    mlResetControlInputs();
    bailoutTime = gmlpFrameTime ? gmlpFrameTime : 1;
}

// Runs the bail-out frame by frame: two nulls reset it, other calls advance it and, once stage 2
// has been reached, fill eye and target. If stage 0 comes at 10000, stage 1 follows from 11000,
// and stage 2 from 13000 when a canopy was thrown, or else at the call after stage 1. Until then
// the outputs are left untouched.
bool vehBailoutCamera(double* eye, double* target)
{
    const uint32_t now = gmlpFrameTime;
    if (!eye && !target) {
        g_cameraStage = -1;
        g_cameraNext = now;
        g_cameraFinished = false;
        return true;
    }
    const Vehicle* own = playerGetVehicle();
    if (g_cameraStage < 2) {
        // The signed difference keeps working when the 32-bit clock wraps.
        if (int32_t(now - g_cameraNext) < 0)
            return true;
        ++g_cameraStage;
        if (g_cameraStage == 0) {
            persSetOrbitCamera(0, 20, 25, true);
            g_cameraNext = now + 1000;
        } else if (g_cameraStage == 1) {
            g_cameraNext = now + (visdamThrowCanopy(const_cast<Vehicle*>(own)) ? 2000 : 0);
        } else {
            const VehicleType* trooper = own ? vehParatrooperWeapon(own) : nullptr;
            // Noted before the object may be made below: vehBailoutCrew launches nobody when the
            // object had come first.
            g_playerObjectWasThere = bailoutSto != nullptr;
            if (!bailoutSto && own && trooper) {
                const double below[3] = {0, 0, vehRandomFloat(-2.0f, -0.5f)};
                launch(makeParachutist(own, trooper, below, fallTime), true);
            }
            if (bailoutSto)
                bailoutSto->lifetime = fallTime;
            g_cameraStart = now;
            g_nextCrewTime = now + 1000 + uint32_t(randNext() % 1001);
            crewCount = 1;
        }
        return true;
    }
    if (own) {
        const double* at = vehPosition(own);
        if (target)
            std::memcpy(target, at, 3 * sizeof(double));
        // From behind and beside the parachutist, looking at the aircraft he left.
        const Vehicle* chute = bailoutSto ? bailoutSto->getVehicle() : nullptr;
        const double* from = chute ? vehPosition(chute) : at;
        double yaw = own->motion.display.angles[2];
        if (chute) {
            const double dx = at[0] - from[0], dy = at[1] - from[1];
            if (dx * dx + dy * dy > 1e-6)
                yaw = std::atan2(-dx, dy);
        }
        if (eye) {
            // The eye sits 30 back along the line of sight and 5 to the side: with the aircraft
            // due +y of the parachutist, yaw is 0 and the eye is at (+5, -30) from him.
            const double c = std::cos(yaw), sn = std::sin(yaw);
            eye[0] = from[0] + 5 * c + 30 * sn;
            eye[1] = from[1] + 5 * sn - 30 * c;
            eye[2] = from[2];
        }
        vehBailoutCrew(now);
    }
    vehBailoutStep();
    return true;
}

// Lets at most one crew member out per call and two in all, since crewCount starts at 1 for the
// player.
void vehBailoutCrew(uint32_t now)
{
    const Vehicle* own = playerGetVehicle();
    if (!own || g_playerObjectWasThere || int32_t(now - g_nextCrewTime) < 0 || !hasCrewPositions(own->type))
        return;
    const VehicleType* trooper = vehParatrooperWeapon(own);
    if (!trooper)
        return;
    while (crewIndex < 16 && crewCount < 3) {
        // Advanced before the checks, so an empty seat or an incapacitated man is passed over for
        // good.
        const int position = crewIndex++;
        if (own->type->stationNumber[position] == 0 || persIsPositionIncapacitated(position))
            continue;
        const double offset[3] = {vehRandomFloat(-5, 5), vehRandomFloat(-5, 5), vehRandomFloat(-5, -1)};
        // Crew leave later, so their time is cut by what has passed since the bail-out: of a fall
        // of 50000 with 4000 gone, 46000 remains. The floor of 1 avoids an unsigned wrap.
        const uint32_t since = now - bailoutTime;
        const uint32_t lifetime = fallTime > since ? fallTime - since : 1;
        launch(makeParachutist(own, trooper, offset, lifetime), false);
        dbgMessage(DBG_VEHICLE, 2, "Crew position %d bails out", position);
        ++crewCount;
        g_nextCrewTime = now + 1000 + uint32_t(randNext() % 1001);
        return;
    }
}

// Ends the vehicle once per bail-out, when the player's object is gone or expired or 30 seconds of
// the last stage have passed. The finished flag is set before the call, so later frames return at
// the top.
void vehBailoutStep()
{
    if (g_cameraFinished || g_cameraStage < 2)
        return;
    const bool landed = bailoutSto && bailoutSto->isExpired();
    if (int32_t(gmlpFrameTime - g_cameraStart) >= 30000 || !bailoutSto || landed) {
        g_cameraFinished = true;
        vehEndOwnVehicle(2);
    }
}

// Lowers a falling object's vehicle by the whole drop since its stamp, 10 units a second, and says
// whether it is still in the air. Because the full drop is subtracted at each call, v must come in
// at its starting height; calling twice on one position would lower it twice.
bool vehBailoutFall(VehicleSTO* object, Vehicle* v, double h, uint64_t now)
{
    if (!object || !v)
        return false;
    const uint64_t age = now > object->created ? now - object->created : 0;
    const double fallen = double(age) / 1000.0 * 10.0;
    // With h = 101 and an age of 4 s the drop is 40, 61 remains, and the lifetime becomes 10000
    // ms.
    if (h != 0 && h - fallen > 1.0) {
        v->motion.received.position[2] -= fallen;
        v->motion.predicted.position[2] -= fallen;
        // Lands (h - 1) / 10 s after its stamp: the object ends as it touches down.
        object->lifetime = uint32_t(std::lround((h - 1.0) / 10.0 * 1000.0));
        return true;
    }
    // Down, or no height known (h = 0): a stamp and lifetime of 1 leave the object long past its
    // time.
    object->created = 1;
    object->lifetime = 1;
    return false;
}
