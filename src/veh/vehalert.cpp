/*
 * Finds the control point, facilities and enemy building nearest the own vehicle and reports that
 * building as an enemy spotting when the weapon's alert range allows. At most every 5 s, the check
 * turns the terrain entries into candidates, picks the nearest of each kind and stores their keys
 * in the vehicle's model data. Range and quiet-time tests then decide whether a report is built,
 * and it is sent only online. The check time and the cached weapon entry are file-wide state,
 * cleared by the reset.
 */
#include "veh/vehalert.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "net/spawn.h"
#include "net/strat.h"
#include "net/stratowner.h"
#include "net/vy7client.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int32_t kAlertEveryMs = 5000;
constexpr double kLeastAlertRangeSq = 160000.0; // 400 m
constexpr uint32_t kQuietSeconds = 60;
constexpr int kCpNoAlert = 5;      // control points of this type are never the nearest
constexpr int kOwnedFacility = 7;  // facilities of this type count only when owned

int32_t g_alertTime = 0;
const WeaponEntry* g_alertEntry = nullptr;
uint32_t g_alertEntryVehicleId = 0;
bool g_alertEntryKnown = false;

// Packs cellX into bits 0 to 15, cellY into 16 to 31 and id from 32 up; cells 2 and 3 with id 5
// give 0x500030002. The report unpacks parent keys by the same layout, so change both together.
uint64_t keyOf(const FULL_OBJ_ID& id)
{
    return uint64_t(id.cellX) | uint64_t(id.cellY) << 16 | uint64_t(id.id) << 32;
}

} // namespace

// Distances are squared, and a key of 0 means nothing found yet. On a tie the earlier candidate
// stays. The building result points into the candidates, so that vector must outlive it and not
// grow meanwhile.
VehAlertNearest vehAlertPickNearest(const std::vector<VehAlertCandidate>& candidates, int side)
{
    VehAlertNearest n;
    double cpQ = 0, friendQ = 0, enemyQ = 0, buildingQ = 0;
    auto nearer = [](uint64_t have, double haveQ, double q) { return have == 0 || q < haveQ; };
    for (const VehAlertCandidate& c : candidates) {
        if (c.kind == CLASS_CP && c.type != kCpNoAlert) {
            if (nearer(n.controlPoint, cpQ, c.q))
                n.controlPoint = c.id, cpQ = c.q;
        } else if (c.kind == CLASS_FACILITY && (c.type != kOwnedFacility || c.ownerBit)) {
            if (c.ownerSide == side) {
                if (nearer(n.friendlyFacility, friendQ, c.q))
                    n.friendlyFacility = c.id, friendQ = c.q;
            } else if (nearer(n.enemyFacility, enemyQ, c.q)) {
                n.enemyFacility = c.id, enemyQ = c.q;
            }
        } else if (c.kind == CLASS_BUILDING && c.ownerSide != side && !c.parentIsFacility7 && c.entryState != 4 &&
                   c.entryState != 6) {
            if (!n.building || c.q < buildingQ)
                n.building = &c, buildingQ = c.q;
        }
    }
    return n;
}

bool vehAlertInRange(const WeaponEntry* entry, bool floater, double q)
{
    if (floater || !entry || entry->alertRange == 0)
        return false;
    const double range = double(entry->alertRangeSquared);
    // Short ranges are raised to 400 m: with a 300 m range (90000), a building 350 m away (122500)
    // still passes.
    return q <= (range > kLeastAlertRangeSq ? range : kLeastAlertRangeSq);
}

// A stamp of 0 means never alerted. The subtraction is unsigned, so a stamp later than the current
// second wraps to a large age and normally counts as quiet.
bool vehAlertQuiet(uint32_t last, uint32_t nowSecond) { return last == 0 || nowSecond - last >= kQuietSeconds; }

int vehAlertHeading(double yaw)
{
    const double degrees = -yaw / 3.141592653589793 * 180.0;
    if (!std::isfinite(degrees))
        return 0;
    // The cast drops the fraction and the remainder keeps the sign, hence the added turn: yaw 1.0
    // gives -57.3, then -57, then 303.
    int h = int(degrees) % 360;
    return h < 0 ? h + 360 : h;
}

void vehResetBuildingAlert()
{
    g_alertTime = 0;
    g_alertEntry = nullptr;
    g_alertEntryKnown = false;
}

void vehCheckBuildingAlert(Vehicle* own)
{
    VehicleModelData* m = own ? own->modelData : nullptr;
    if (!m)
        return;
    const int32_t now = int32_t(gmlpFrameTime);
    // Widening to 64 bits keeps the subtraction from overflowing, and the absolute value lets a
    // clock that jumped back 5 s or more pass too.
    if (std::abs(int64_t(now) - int64_t(g_alertTime)) < kAlertEveryMs)
        return;
    m->nearestControlPoint = m->nearestFriendlyFacility = m->nearestEnemyFacility = m->nearestEnemyBuilding = 0;
    g_alertTime = now;

    std::vector<VehAlertCandidate> candidates;
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        auto* s = static_cast<StratDB::StratObject*>(trncdGetStratObject(e));
        if (!s)
            continue;
        VehAlertCandidate c;
        c.id = keyOf(s->FullObjID);
        c.kind = s->StratClass;
        c.type = s->StratType;
        c.ownerSide = s->GameSide();
        c.ownerBit = c.kind == CLASS_FACILITY && c.type == kOwnedFacility && (stratGetOwner(s, 0) & 1);
        if (StratDB::StratObject* parent = c.kind == CLASS_BUILDING ? s->ParentStratObject() : nullptr) {
            c.parentId = keyOf(parent->FullObjID);
            c.parentIsFacility7 = parent->StratClass == CLASS_FACILITY && parent->StratType == kOwnedFacility;
        }
        c.entryState = e->trnObjectState;
        const double dx = double(s->PosX) - m->state.position[0], dy = double(s->PosY) - m->state.position[1];
        c.q = dx * dx + dy * dy;
        c.entry = e;
        candidates.push_back(c);
    }
    const VehAlertNearest n = vehAlertPickNearest(candidates, own->side);
    m->nearestControlPoint = n.controlPoint;
    m->nearestFriendlyFacility = n.friendlyFacility;
    m->nearestEnemyFacility = n.enemyFacility;
    m->nearestEnemyBuilding = n.building ? n.building->id : 0;
    if (!n.building)
        return;

    // A failed lookup is cached as well, which is why a separate flag is kept instead of testing
    // the entry for null. Only a changed hostVehicleId or a reset repeats the lookup.
    if (!g_alertEntryKnown || g_alertEntryVehicleId != own->hostVehicleId) {
        g_alertEntry = weapFindWeapon(own->identity);
        g_alertEntryVehicleId = own->hostVehicleId;
        g_alertEntryKnown = true;
    }
    const bool floater = own->type && own->type->Type == VEH_TYPE_FLOATER;
    if (!vehAlertInRange(g_alertEntry, floater, n.building->q))
        return;
    trnObjectEntry* e = n.building->entry;
    const uint32_t second = uint32_t(now / 1000);
    if (!vehAlertQuiet(e->trnLastAlertTime, second))
        return;
    // The stamp sits on the terrain entry, so each building has its own 60 s pause. It is set
    // offline too, before the online test.
    e->trnLastAlertTime = second;

    StratEnemySpotted alert;
    const uint64_t parent = n.building->parentId;
    alert.place.a = int16_t(uint16_t(parent));
    alert.place.b = int16_t(uint16_t(parent >> 16));
    alert.place.tag = uint16_t(parent >> 32);
    std::memcpy(static_cast<void*>(&alert.object.tagged), &own->hostKey, sizeof alert.object.tagged);
    alert.object.id = own->hostVehicleId;
    alert.object.second = weapSpecValue(own->identity);
    Vec3f eye, view;
    persGetEyePosition(&eye, &view);
    const double* v = m->state.velocity;
    // Whole metres, fraction dropped; this distance is horizontal, while the speed below includes
    // the vertical part.
    alert.values[0] = uint32_t(std::sqrt(n.building->q));
    alert.values[1] = uint32_t(vehAlertHeading(view.z));
    alert.values[2] = uint32_t(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    netJournal("building alert %llu at %u m", (unsigned long long)parent, alert.values[0]);
    if (rnmainOnline)
        stratSendEnemySpotted(clientMapConnection(GameClient::existing()), &alert);
}
