#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehscript.h"
#include "veh/vehtype.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "ml/ezmanager.h"
#include "net/netjournal.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace {
// The head is a record never used as a vehicle; its `next` is the newest vehicle.
Vehicle* vehListHead = new Vehicle;
Vehicle vehStaticPool[VEH_POOL_SIZE];
// Pool membership is kept apart from the in-use bit: the model's release clears that bit before
// the record comes back, and a record already queued must not be queued twice.
bool g_queued[VEH_POOL_SIZE];
bool g_poolStarted;
std::deque<Vehicle*> vehFreeList;
int vehCount;
std::map<Vehicle*, uint32_t> vehDelayedDelete; // released heap records and when they may go
std::set<Vehicle*> g_heapRecords;                // records made online, until deleted
// Listed records of ours by the id they were found under: a hit is checked against the record's
// id (ids may be set after linking); unlinking drops the record's entries. Every state update
// looks its vehicle up here: open addressing in one array, at most half full.
class IdIndex {
public:
    Vehicle* find(int32_t id) const
    {
        if (slots_.empty())
            return nullptr;
        for (size_t i = home(id);; i = (i + 1) & mask()) {
            if (!slots_[i].record)
                return nullptr;
            if (slots_[i].id == id)
                return slots_[i].record;
        }
    }
    void put(int32_t id, Vehicle* record)
    {
        if (!record)
            return;
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        for (size_t i = home(id);; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (!s.record) {
                s = {id, record};
                ++count_;
                return;
            }
            if (s.id == id) {
                s.record = record;
                return;
            }
        }
    }
    void erase(int32_t id)
    {
        if (slots_.empty())
            return;
        for (size_t i = home(id); slots_[i].record; i = (i + 1) & mask())
            if (slots_[i].id == id) {
                removeAt(i);
                return;
            }
    }
    void eraseRecord(const Vehicle* record)
    {
        for (size_t i = 0; i < slots_.size();) {
            if (slots_[i].record == record)
                removeAt(i); // the slot may now hold a later entry of the run: looked at again
            else
                ++i;
        }
    }
    void clear()
    {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        count_ = 0;
    }

private:
    struct Slot {
        int32_t id = 0;
        Vehicle* record = nullptr; // null: free
    };
    size_t mask() const { return slots_.size() - 1; }
    size_t home(int32_t id) const
    {
        uint32_t h = uint32_t(id) * 0x9E3779B1u;
        h ^= h >> 15;
        return size_t(h) & mask();
    }
    void grow()
    {
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        count_ = 0;
        for (const Slot& s : old)
            if (s.record)
                put(s.id, s.record);
    }
    // Backward shift: the entries after the freed slot that can't be found past it move up.
    void removeAt(size_t i)
    {
        for (size_t j = (i + 1) & mask(); slots_[j].record; j = (j + 1) & mask()) {
            const size_t k = home(slots_[j].id);
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays)
                continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = Slot{};
        --count_;
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};
IdIndex g_byId;

int poolIndex(const Vehicle* v)
{
    if (v < vehStaticPool || v >= vehStaticPool + VEH_POOL_SIZE)
        return -1;
    return int(v - vehStaticPool);
}

// Signed, so a clock that wrapped still compares.
bool clockReached(uint32_t now, uint32_t at) { return int32_t(now - at) >= 0; }
} // namespace

namespace {
// The counts stay until the loadout binding sets them again.
void clearSlot(VehicleWeaponSlot& s)
{
    s.weapon = nullptr;
    std::memset(s.belts, 0, sizeof s.belts);
    std::memset(s.beltNames, 0, sizeof s.beltNames);
    s.nextFireTime = 0;
    s.lastBeltChange = 0;
    s.holdWord = 0;
}
} // namespace

void vehPoolReset()
{
    for (auto& [v, when] : vehDelayedDelete) {
        g_heapRecords.erase(v);
        delete v;
    }
    vehDelayedDelete.clear();
    g_byId.clear();
    vehFreeList.clear();
    for (int i = 0; i < VEH_POOL_SIZE; ++i) {
        vehFreeList.push_back(&vehStaticPool[i]);
        g_queued[i] = true;
    }
    g_poolStarted = true;
    vehCount = 0;
}

int vehFreeCount() { return int(vehFreeList.size()); }
int vehCountInUse() { return vehCount; }
int vehDelayedDeleteCount() { return int(vehDelayedDelete.size()); }
int vehHeapRecordCount() { return int(g_heapRecords.size()); }

void vehClearVehicle(Vehicle* v)
{
    if (!v)
        return;
    Vehicle* next = v->next;
    const uint8_t keep = v->stateFlags & 0xE8;
    // The slots' counts survive; everything else starts again.
    static VehicleWeaponSlot slots[VEH_WEAPON_SLOTS];
    std::memcpy(slots, v->weaponSlots, sizeof slots);
    v->~Vehicle();
    new (v) Vehicle;
    std::memcpy(v->weaponSlots, slots, sizeof slots);
    for (VehicleWeaponSlot& s : v->weaponSlots)
        clearSlot(s);
    v->next = next;
    v->stateFlags = keep;
}

int vehAllocVehicle(Vehicle** out)
{
    if (!out)
        return 1;
    if (!g_poolStarted)
        vehPoolReset();
    Vehicle* v;
    if (rnmainOnline) {
        v = new Vehicle;
        g_heapRecords.insert(v);
    } else {
        if (vehFreeList.empty())
            return 1;
        v = vehFreeList.front();
        vehFreeList.pop_front();
        g_queued[poolIndex(v)] = false;
    }
    vehClearVehicle(v);
    // The newest record comes first in the list: a look-up must find it before an older one.
    g_byId.clear();
    v->next = vehListHead->next;
    vehListHead->next = v;
    ++vehCount;
    *out = v;
    return 0;
}

int vehRelease(Vehicle* v)
{
    if (!v)
        return 1;
    ezForgetVehicle(v);
    vehNotifyRelease(v);
    const int index = poolIndex(v);
    if (index >= 0) {
        if (g_queued[index])
            return 1; // already back
        v->stateFlags &= ~VEH_STATE_IN_USE;
        vehFreeList.push_back(v);
        g_queued[index] = true;
        return 0;
    }
    // A record made online goes the delayed way even once the client is offline again (the
    // shutdown releases them offline); any other record is no record of ours.
    if (!g_heapRecords.count(v))
        return 1;
    v->stateFlags &= ~VEH_STATE_IN_USE;
    const uint32_t now = gmlpFrameTime;
    for (auto it = vehDelayedDelete.begin(); it != vehDelayedDelete.end();) {
        if (it->first != v && clockReached(now, it->second)) {
            g_heapRecords.erase(it->first);
            delete it->first;
            it = vehDelayedDelete.erase(it);
        } else {
            ++it;
        }
    }
    vehDelayedDelete[v] = now + 10000;
    return 0;
}

void vehUnlink(Vehicle* v)
{
    for (Vehicle* p = vehListHead; p; p = p->next) {
        if (p->next == v) {
            p->next = v->next;
            v->next = nullptr;
            --vehCount;
            g_byId.eraseRecord(v);
            return;
        }
    }
}

Vehicle* vehGetFirstVehicle() { return vehListHead ? vehListHead->next : nullptr; }

void vehSetVehicleListStandIn(Vehicle* first)
{
    g_byId.clear();
    if (vehListHead)
        vehListHead->next = first;
}

Vehicle* vehFindById(int32_t id)
{
    if (Vehicle* hit = g_byId.find(id)) {
        if (hit->vehicleId == id)
            return hit;
        g_byId.erase(id);
    }
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next) {
        if (v->vehicleId != id)
            continue;
        // Only records of the pool or the heap set: a caller's own records may go unannounced.
        if (poolIndex(v) >= 0 || g_heapRecords.count(v))
            g_byId.put(id, v);
        return v;
    }
    return nullptr;
}

Vehicle* vehFindVehicle(uint32_t hostIndex) { return vehFindById(int32_t(hostIndex)); }

int vehIsListed(const Vehicle* vehicle)
{
    if (!vehicle)
        return 0;
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (v == vehicle)
            return 1;
    return 0;
}

void vehStampAllVehicles()
{
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        v->stampTime = gmlpFrameTime;
}

bool vehCheckModelFlag(const Vehicle* v)
{
    if (!v)
        return false;
    if (v->status & VEH_STATUS_DESTROYED)
        return true;
    const OBJECT* hulk = v->objectData ? v->objectData->lodHulk : nullptr;
    if (hulk && obIsRegistered(hulk))
        return hulk->flags & 1;
    // Records made before model setup keep their root's flag.
    return !v->objectData && v->modelRoot && (v->modelRoot->flags & 1);
}

const double* vehPosition(const Vehicle* v)
{
    return v->modelData ? v->modelData->state.position : v->motion.received.position;
}

double vehDistanceTo(const Vehicle* v, double x, double y, double z)
{
    const double* p = vehPosition(v);
    const double dx = p[0] - x, dy = p[1] - y, dz = p[2] - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool vehGroupFlag(const Vehicle* v, int group)
{
    if (!v || group < 0 || group > 15)
        return false;
    if (v->modelData)
        return v->modelData->groupFiring[group] != 0;
    return v->groupFlags[group] != 0;
}

namespace {
constexpr double kRadToDeg = 57.29578;
constexpr double kTurnToRad = 6.2831855;

double yawDegrees(const Vehicle* v)
{
    if (v->modelData)
        return v->modelData->state.angles[2] * kRadToDeg;
    return -v->motion.received.angles[2] * kRadToDeg;
}
} // namespace

double vehVehicle::GetYaw(const Vehicle* v) { return v ? yawDegrees(v) : 0.0; }

double vehVehicle::GetPos(const Vehicle* v, int axis)
{
    if (!v || axis < 1 || axis > 3)
        return 0.0;
    return vehPosition(v)[axis - 1];
}

double vehVehicle::GetTraverse(const Vehicle* v, int index, bool relative)
{
    if (!v)
        return 0.0;
    const double traverse = index >= 0 && index <= 7 ? v->groupTraverse[index] * kTurnToRad * kRadToDeg : 0.0;
    double r = relative ? yawDegrees(v) - traverse : -traverse;
    while (r * r > 32400.0)
        r += r > 0 ? -360.0 : 360.0;
    return r;
}

double vehVehicle::GetElevation(const Vehicle* v, int index)
{
    if (!v || index < 0 || index > 7)
        return 0.0;
    return v->groupElevation[index] * kTurnToRad * kRadToDeg;
}
