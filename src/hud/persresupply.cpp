/*
 * Turns the game clock, the player vehicle's state and the supply sources around it into a status
 * code, re-arming or refuelling on the way. persResupplyStatus paces the checks and picks the
 * path: units and placed objects, facility buildings, or a scenario that needs no source. The
 * paths share one state of timers and remembered sources, so a source lost or used up starts a
 * pause that holds for the next one too. A refill also needs a stored code above 7 from an earlier
 * check, so a first contact yields 8.
 */
#include "hud/persresupply.h"

#include "app/gmlp.h"
#include "core/hostinfo.h"
#include "hud/pers.h"
#include "ml/ownstate.h"
#include "net/sto.h"
#include "net/strat.h"
#include "script/scenario.h"
#include "ui/uigame.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehsupply.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/trnent.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kScenarioResupplyAnywhere = 512;
// Bits of a strategic object's state flags.
constexpr uint32_t kFlagNavy = 0x4, kFlagAirForce = 0x10, kFlagCutOff = 0x20;

struct ResupplyState {
    PersResupplySettings settings;
    uint32_t nextCheck = 0;
    uint32_t pauseEnd = 0;   // 0 none
    uint32_t airWaitEnd = 0; // 0 none
    Vehicle* supplyVehicle = nullptr;
    uint64_t facilityBuilding = 0; // looked up by id each time: the database may be replaced
    int refills = 0;
};
ResupplyState g;

uint32_t now() { return gmlpFrameTime; }
// Whether time t has come (signed, so the clock's wrap runs like any other frame).
bool reached(uint32_t t) { return int32_t(now() - t) >= 0; }

int category(const Vehicle* v) { return v && v->type ? v->type->Type : VEH_TYPE_NONE; }

const double* ownPosition()
{
    const OwnVehicleState* own = persGetOwnVehicle();
    return own ? own->state.position : nullptr;
}

// With horizontal set the third elements are not read, so the two-element building positions below
// may be passed; without it both arrays need three elements.
double distanceSq(const double* a, const double* b, bool horizontal)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = horizontal ? 0 : a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

double speedOf(const Vehicle* v)
{
    const double* s = v->velocity;
    return std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
}

// The unit stands still: its speed below 0.5 m/s.
bool standsStill()
{
    const OwnVehicleState* own = persGetOwnVehicle();
    const Vehicle* v = persGetPlayerVehicle();
    if (!own || !v)
        return false;
    const double* s = own->state.velocity;
    return std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) < 0.5;
}

void startPause() { g.pauseEnd = now() + uint32_t(g.settings.pause); }

// Restarts the pause while the player's last movement lies inside the window. With a window of
// 10000, a clock of 50000 and a movement time of 45000 the difference is 5000, above 0, so with
// the default pause refills wait until 70000.
void recentMoveRule(int32_t window)
{
    const Vehicle* v = persGetPlayerVehicle();
    if (v && int32_t(v->movementTime - (now() - uint32_t(window))) > 0)
        startPause();
}

// The shared end of a refill. It sets the next check one tick ahead, so a long rearm goes on in
// steps of a tick instead of frame by frame.
int refilled()
{
    ++g.refills;
    g.nextCheck = now() + uint32_t(g.settings.tick);
    uiGameEvent(10, nullptr);
    return 9;
}

int sideOfCountry(int country)
{
    if (country == 0)
        return 0;
    if (country >= 1 && country <= 3)
        return 1;
    if (country == 4 || country == 5)
        return 2;
    return 3;
}

// Saturates instead of wrapping: a reading of 3000000000 becomes 2147483647.
int32_t clampToInt32(long long v) { return int32_t(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, v))); }

// A plain decimal reading (a non-number is 0); the server's text may hold any number.
int32_t readOption(const char* key, int32_t fallback)
{
    const auto it = hostSettings.find(key);
    return it == hostSettings.end() ? fallback : clampToInt32(std::strtoll(it->second.c_str(), nullptr, 10));
}

struct SupplySearch {
    uint32_t id = 0;
    ServerTrackedObject* object = nullptr;
};

bool findSupplyObject(ServerTrackedObject* object, void* context)
{
    auto* s = static_cast<SupplySearch*>(context);
    if (persIsSupplyObject(object, &s->id)) {
        s->object = object;
        return true;
    }
    return false;
}

bool isBuilding(StratDB::StratObject* o) { return o && (o->StratClass == CLASS_BUILDING || trnHasObjectName(o->Name.c_str())); }

// Climbs the parents, starting above the object itself, to the nearest control point; null when
// the chain ends without one.
StratDB::StratObject* controlPointOf(StratDB::StratObject* o)
{
    for (StratDB::StratObject* p = o ? o->ParentStratObject() : nullptr; p; p = p->ParentStratObject())
        if (p->StratClass == CLASS_CP)
            return p;
    return nullptr;
}

double facilityRadiusSq(int c)
{
    return c == VEH_TYPE_AIR ? g.settings.radiusAirSq : c == VEH_TYPE_SEA ? g.settings.radiusSeaSq : g.settings.radiusSq;
}

} // namespace

void persResupplyInit()
{
    PersResupplySettings& s = g.settings;
    s = PersResupplySettings{};
    // Read before the air tick, whose option counts ticks: with a tick of 5000, an option of 4
    // gives 20000 ms. The product is made in 64 bits and then clamped.
    s.tick = readOption("resupply_tick", s.tick);
    if (hostSettings.count("resupply_airtick"))
        s.airTick = clampToInt32((long long)readOption("resupply_airtick", 0) * s.tick);
    s.pause = readOption("resupply_pause", s.pause);
    auto sq = [](int32_t r) { return double(r) * double(r); };
    s.radiusSq = sq(readOption("resupply_radius", 10));
    s.radiusAirPpoSq = sq(readOption("resupply_radius_air_ppo", 50));
    s.radiusAirSq = sq(readOption("resupply_radius_air", 500));
    s.radiusSeaSq = sq(readOption("resupply_radius_sea", 800));
    // Zero means that no timer runs. The refill count is left alone, so it goes on across a new
    // initialisation.
    g.nextCheck = g.pauseEnd = g.airWaitEnd = 0;
    g.supplyVehicle = nullptr;
    g.facilityBuilding = 0;
}

const PersResupplySettings& persResupplySettings() { return g.settings; }
int persResupplyRefills() { return g.refills; }

bool persIsSupplyVehicle(const Vehicle* player, const Vehicle* v)
{
    const double* own = ownPosition();
    if (!v || !player || v == player || !own || vehCheckModelFlag(v) || v->side != player->side || !v->type)
        return false;
    if (v->type->WeaponSpec.wClass != 6 || v->type->WeaponSpec.wType != 2)
        return false;
    // The candidate must have been still for longer than a tick: with a tick of 5000 and a
    // movement time of 10000, it counts once the clock is past 15000. The signed difference keeps
    // this right across the clock's wrap.
    if (!(int32_t(v->movementTime + uint32_t(g.settings.tick) - now()) < 0))
        return false;
    if (distanceSq(vehPosition(v), own, false) > g.settings.radiusSq)
        return false;
    // The vehicle that carries the player passes without the speed test below, as the two move
    // together.
    if (player->carrierId != 0 && player->carrierId == v->vehicleId)
        return true;
    return speedOf(v) < 0.5;
}

bool persIsSupplyObject(ServerTrackedObject* o, void* idOut)
{
    const Vehicle* player = persGetPlayerVehicle();
    const double* own = ownPosition();
    if (!o || !player || !own)
        return false;
    const double d2 = distanceSq(o->position, own, false);
    const int kind = o->type;
    const uint32_t type = o->classId;
    bool source = false;
    // For these objects the extra value is a country, which is mapped to a side before it is
    // compared with the player's side.
    if (kind == STO_MOBILE_SPAWN ||
        (kind == STO_PLAYER_PLACED && (type == 4 || type == 27 || type == 28 || type == 29 || type == 30 || type == 50)))
        source = sideOfCountry(int(o->extra)) == player->side && d2 <= g.settings.radiusSq;
    // Placed objects that did not match above get a second test by the player's category; aircraft
    // use a wider radius there, 50 m by default.
    if (!source && kind == STO_PLAYER_PLACED) {
        const int c = category(player);
        if (c == VEH_TYPE_AIR)
            source = (type == 25 || type == 26) && d2 <= g.settings.radiusAirPpoSq;
        else if (c == VEH_TYPE_GROUND)
            source = (type == 24 || type == 51) && d2 <= g.settings.radiusSq;
        else
            source = type == 51 && d2 <= g.settings.radiusSq;
    }
    if (source && idOut)
        *static_cast<uint32_t*>(idOut) = o->id;
    return source;
}

StratDB::StratObject* persFindResupplyFacility()
{
    const Vehicle* player = persGetPlayerVehicle();
    const OwnVehicleState* own = persGetOwnVehicle();
    // An air or sea category also proves that the player vehicle exists, so its side can be read
    // below.
    const int c = category(player);
    if (!own || (c != VEH_TYPE_AIR && c != VEH_TYPE_SEA))
        return nullptr;
    StratDB::StratObject* facility = FindStratObject(own->spawnPlaceId);
    if (!facility || facility->GameSide() != player->side)
        return nullptr;
    // The facility must not be cut off, and must hold an air force or navy for the unit.
    const uint32_t flags = facility->GetStratFlags(false);
    if ((flags & kFlagCutOff) || !(flags & (c == VEH_TYPE_AIR ? kFlagAirForce : kFlagNavy)))
        return nullptr;
    const int childKind = c == VEH_TYPE_AIR ? FACILITY_AIRBASE : FACILITY_NAVALBASE;
    std::vector<StratDB::StratObject*> children;
    facility->GetChildren(children);
    StratDB::StratObject* best = nullptr;
    double bestSq = 0;
    for (StratDB::StratObject* part : children) {
        if (!part || part->StratClass != CLASS_FACILITY || part->StratType != childKind)
            continue;
        std::vector<StratDB::StratObject*> buildings;
        part->GetChildren(buildings);
        for (StratDB::StratObject* b : buildings) {
            if (!isBuilding(b))
                continue;
            const double p[2] = {double(b->PosX), double(b->PosY)};
            const double d2 = distanceSq(p, own->state.position, true);
            // The first building is taken whatever its distance; bestSq means nothing until best
            // is set.
            if (!best || d2 < bestSq)
                best = b, bestSq = d2;
        }
    }
    return best;
}

int persResupplyFromUnits()
{
    Vehicle* player = persGetPlayerVehicle();
    const bool hadVehicle = g.supplyVehicle != nullptr;
    // A vehicle found in this call has just passed the test, so it is not tested twice.
    bool foundNow = false;
    if (!g.supplyVehicle) {
        for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
            if (persIsSupplyVehicle(player, v)) {
                g.supplyVehicle = v;
                foundNow = true;
                break;
            }
    }
    bool airObject = false, groundObject = false, anyObject = false;
    // Objects are searched when no vehicle is remembered or found, so a supply vehicle takes
    // precedence. If a remembered vehicle fails the test below, no other source is sought until a
    // later check.
    if (!g.supplyVehicle) {
        SupplySearch s;
        stoForEach(findSupplyObject, &s);
        if (s.object) {
            anyObject = true;
            const uint32_t type = s.object->classId;
            const bool kind6 = s.object->type == STO_PLAYER_PLACED;
            airObject = category(player) == VEH_TYPE_AIR && kind6 && (type == 25 || type == 26);
            groundObject = kind6 && (type == 24 || type == 51);
        }
    }
    // A remembered vehicle may have gone: only a listed one is read.
    if (g.supplyVehicle && !foundNow &&
        !(vehIsListed(g.supplyVehicle) && persIsSupplyVehicle(player, g.supplyVehicle)))
        g.supplyVehicle = nullptr;
    if (!g.supplyVehicle && !anyObject) {
        // Losing a remembered vehicle costs a pause, so driving away and back gives no quicker
        // refill.
        if (hadVehicle)
            startPause();
        g.supplyVehicle = nullptr;
        return 7;
    }
    g.nextCheck = now() + uint32_t(g.settings.tick);
    recentMoveRule(10000);
    const bool attached = g.supplyVehicle && player->carrierId != 0 && player->carrierId == g.supplyVehicle->vehicleId;
    const int last = persGetPlayerState()->lastResupplyCode;
    if (!attached && !standsStill())
        return 8;
    if (last <= 7)
        return 8;
    if (g.pauseEnd != 0) {
        if (!reached(g.pauseEnd))
            return 8;
        g.pauseEnd = 0;
    }
    // One kind of supply per check: fuel is tried when rearming had nothing to do. The
    // groundObject kinds skip rearming, and an object that is neither airObject nor groundObject
    // does not refuel.
    if (!groundObject && vehRearm(player) > 0)
        return refilled();
    if ((airObject || groundObject || g.supplyVehicle) && vehRefuel(player) > 0)
        return refilled();
    // Nothing was left to fill, so the vehicle is forgotten and a pause starts.
    startPause();
    g.supplyVehicle = nullptr;
    return 8;
}

int persResupplyAtFacility()
{
    Vehicle* player = persGetPlayerVehicle();
    const int c = category(player);
    const bool hadBuilding = g.facilityBuilding != 0;
    // A remembered building is looked up again by its id. If it is gone, b is null, and the
    // failure branch below starts the pause instead of seeking another building at once.
    StratDB::StratObject* b = hadBuilding ? FindStratObject(g.facilityBuilding) : persFindResupplyFacility();
    if (!hadBuilding && !b)
        return 7;
    const double* own = ownPosition();
    bool ok = b && own && isBuilding(b);
    if (ok) {
        StratDB::StratObject* cp = controlPointOf(b);
        const double p[2] = {double(b->PosX), double(b->PosY)};
        ok = cp && cp->GameSide() == player->side && !(cp->GetStratFlags(false) & kFlagCutOff) && distanceSq(p, own, true) <= facilityRadiusSq(c);
    }
    if (!ok) {
        if (hadBuilding)
            startPause();
        g.facilityBuilding = 0;
        return 7;
    }
    g.facilityBuilding = stratIdToU64(b->FullObjID);
    g.nextCheck = now() + uint32_t(g.settings.tick);
    recentMoveRule(10000);
    if (!(standsStill() && persGetPlayerState()->lastResupplyCode > 7))
        return 8;
    // The wait starts once the unit stands in reach and is kept after a refill, so further refills
    // follow tick by tick. With an air tick of 20000 and a start at 105000, an aircraft gets code
    // 9 until 125000. A running pause clears the wait, which then starts anew.
    if (g.airWaitEnd == 0)
        g.airWaitEnd = now() + uint32_t(g.settings.airTick);
    if (g.pauseEnd != 0 && !reached(g.pauseEnd)) {
        g.airWaitEnd = 0;
        return 8;
    }
    g.pauseEnd = 0;
    if (c == VEH_TYPE_AIR && !reached(g.airWaitEnd))
        return 9;
    if (vehRearm(player) > 0 || vehRefuel(player) > 0)
        return refilled();
    startPause();
    g.facilityBuilding = 0;
    g.airWaitEnd = 0;
    return 8;
}

int persResupplyStatus()
{
    PersPlayerState* s = persGetPlayerState();
    // Between checks the code stored in the player state is handed back; this function does not
    // write that field itself.
    if (g.nextCheck != 0 && !reached(g.nextCheck))
        return s->lastResupplyCode;
    g.nextCheck = now() + 1000;
    Vehicle* player = persGetPlayerVehicle();
    if (!player || !persGetOwnVehicle() || persIsBadlyHurt())
        return 7;
    const int c = category(player);
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    if (!(scenario->IsActive() && scenario->HasFlag(kScenarioResupplyAnywhere))) {
        if (c == VEH_TYPE_PERSON || c == VEH_TYPE_GROUND)
            return persResupplyFromUnits();
        // A supply object in reach has precedence over the facility. persResupplyFromUnits then
        // makes its own search, which looks at supply vehicles first.
        if (c == VEH_TYPE_AIR) {
            SupplySearch search;
            stoForEach(findSupplyObject, &search);
            return search.object ? persResupplyFromUnits() : persResupplyAtFacility();
        }
        return persResupplyAtFacility();
    }
    if (c == VEH_TYPE_FLOATER)
        return 7;
    g.nextCheck = now() + uint32_t(g.settings.tick);
    recentMoveRule(1000);
    if (!(standsStill() && s->lastResupplyCode > 7))
        return 8;
    if (g.airWaitEnd == 0)
        g.airWaitEnd = now() + uint32_t(g.settings.airTick);
    if (g.pauseEnd == 0 || reached(g.pauseEnd)) {
        g.pauseEnd = 0;
        if (c == VEH_TYPE_AIR && !reached(g.airWaitEnd))
            return 9;
        if (vehRearm(player) > 0)
            return refilled();
        startPause();
    }
    g.airWaitEnd = 0;
    return 8;
}
