// Vehicle effect rows: the table, its two lists, the stops, the debris pool and the fires and
// smoke that visible damage starts.
#include "fx/visdam.h"

#include "core/rand.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "fx/fxinst.h"
#include "fx/fxutil.h"
#include "fx/visdam_local.h"
#include "sound/sndslot.h"
#include "world/dof.h"
#include "world/obpool.h"

#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// Keeps a fixed block of effect rows, one per vehicle, that own the handles of the vehicle's
// fires, smoke, wakes and sounds, and starts or stops those effects. A row sits in the free list
// or, once given to a vehicle, at the front of the used list; when no row is free, the one at the
// back of the used list is stopped and reused. Callers name a row by its index plus one, so 0
// means no row. The debris pool lives beside the table: a burst takes pieces from the queue and
// the end callback of their effect instances puts them back. visdamInitEffectRows must run first,
// since without the block the lookups give null and no row can be taken.
struct Table {
    VehicleEffectRow* rows; // one block, never moved while it exists
    // Sentinel nodes, not usable rows: with them a linked row has a neighbour on both sides, so
    // linking needs no case for an empty list.
    VehicleEffectRow freeHead, freeTail, usedHead, usedTail;
    std::deque<OBJECT*> debris; // pieces waiting; a piece in flight is out of the queue
    // The pieces of the pool whether waiting or in flight, so the shutdown can delete those
    // missing from the queue.
    OBJECT* debrisPieces[VISDAM_DEBRIS];
    int debrisCount;
};
Table g;

// The index must survive the wipe because it ties the row to its place in the block and so to its
// number. The links are wiped too, so a row has to be unlinked first or its neighbours would still
// point at it.
void resetRow(VehicleEffectRow* r)
{
    const uint16_t index = r->index;
    std::memset(r, 0, sizeof *r);
    r->index = index;
}

void makeEmpty(VehicleEffectRow& head, VehicleEffectRow& tail)
{
    std::memset(&head, 0, sizeof head);
    std::memset(&tail, 0, sizeof tail);
    head.next = &tail;
    tail.prev = &head;
}

// Works for either list. A row in no list has null links and passes through unchanged.
void unlink(VehicleEffectRow* r)
{
    if (r->next && r->prev) {
        r->prev->next = r->next;
        r->next->prev = r->prev;
    }
    r->next = r->prev = nullptr;
}

// Rows join at the back and are taken from the front, so a row just released is the last to be
// used again.
void appendFree(VehicleEffectRow* r)
{
    r->prev = g.freeTail.prev;
    r->next = &g.freeTail;
    g.freeTail.prev->next = r;
    g.freeTail.prev = r;
}

// Clears the caller's slot through the reference, so stopping the same slot twice does nothing the
// second time.
void stopInstance(int32_t& slot)
{
    if (slot > 0)
        fxInstanceStop(slot);
    slot = 0;
}

void stopFires(VehicleEffectRow* r)
{
    // Hulk smoke outlives this stop: both its effect and its mark stay, and the mark keeps a new
    // hull fire from starting on the wreck.
    if (r->hullFire != VISDAM_HULK_SMOKE_STARTED) {
        if (r->hullFireEffect && fxGroupIsActive(r->hullFireEffect))
            fxFinishEffect(r->hullFireEffect);
        r->hullFireEffect = nullptr;
        r->hullFire = 0;
    }
    for (int32_t& s : r->fires)
        stopInstance(s);
    for (int32_t& s : r->smoke)
        stopInstance(s);
    if (r->vehicle)
        for (int32_t& s : r->vehicle->vis.tankFireInstance)
            stopInstance(s);
}

// Everything the row holds ends: its owner must not drive effects through a row another vehicle
// will own.
void stopAll(VehicleEffectRow* r)
{
    stopFires(r);
    // stopFires leaves the hulk smoke running, but the row is about to change hands, so that
    // effect is finished here as well.
    if (r->hullFireEffect && fxGroupIsActive(r->hullFireEffect))
        fxFinishEffect(r->hullFireEffect);
    r->hullFireEffect = nullptr;
    for (int32_t& s : r->fuelFires)
        stopInstance(s);
    for (int32_t& s : r->wake)
        stopInstance(s);
    for (int32_t& s : r->screws)
        stopInstance(s);
    for (int32_t* group : {r->trackSounds, r->brakeSounds, r->turretTraverseSound, r->turretGeneralSound,
                           r->turretElevateSound})
        for (int i = 0; i < (group == r->trackSounds || group == r->brakeSounds ? 8 : 16); ++i)
            if (group[i] > 0) {
                const int id = group[i];
                group[i] = 0;
                sndSlotFree(id);
            }
    if (r->tankBurnSound > 0) {
        const int id = r->tankBurnSound;
        r->tankBurnSound = 0;
        sndSlotFree(id);
    }
    if (r->vehicle)
        fxInstanceRemoveForOwner(r->vehicle);
}

// The row used longest goes back to the free list; its owner loses the number.
bool reclaimOldest()
{
    // New rows enter behind usedHead, so the one before usedTail has been held longest. If that is
    // usedHead itself, the list is empty and there is nothing to reclaim.
    VehicleEffectRow* r = g.usedTail.prev;
    if (!r || r == &g.usedHead)
        return false;
    unlink(r);
    // Must come before resetRow, which wipes the handles and the vehicle pointer that the stops
    // read.
    stopAll(r);
    visdam::forgetSinking(int32_t(r->index) + 1);
    // The owner's number is cleared only if it still names this row; with index 4 that is number
    // 5. A vehicle that has since got another row keeps its number.
    if (r->vehicle && r->vehicle->visDamageId == int32_t(r->index) + 1)
        r->vehicle->visDamageId = 0;
    resetRow(r);
    appendFree(r);
    return true;
}

void makeDebrisPool()
{
    g.debris.clear();
    g.debrisCount = 0;
    for (int i = 0; i < VISDAM_DEBRIS; ++i) {
        // The pool may end up smaller than VISDAM_DEBRIS: the first failed request ends the
        // filling, and debrisCount holds what was obtained.
        OBJECT* piece = obpoolGetInstance("debris2");
        if (!piece)
            break;
        piece->flags |= OBJECT_DEBRIS;
        obUnlinkTree(piece);
        g.debrisPieces[g.debrisCount++] = piece;
        g.debris.push_back(piece);
    }
}

// A piece back from its flight: identity matrices again, at the back of the queue.
void debrisReturn(uint64_t data)
{
    OBJECT* piece = reinterpret_cast<OBJECT*>(uintptr_t(data));
    if (!piece || !g.rows)
        return;
    // The pointer is only compared with the current pool before it is used, so a piece from an
    // earlier pool is dropped without being touched.
    bool ours = false;
    for (int i = 0; i < g.debrisCount; ++i)
        ours = ours || g.debrisPieces[i] == piece;
    if (!ours)
        return;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    fxSetNodeMatrix(piece, identity);
    g.debris.push_back(piece);
}

// An ordinal out of range gives null, but the row must have a vehicle, which callers ensure
// through rowWithVehicle.
OBJECT* damageNode(const VehicleEffectRow* r, int ordinal)
{
    if (ordinal < 0 || ordinal >= VISDAM_ORDINALS)
        return nullptr;
    return r->vehicle->vis.damageNode[ordinal];
}

// "hfire1" below "efx" as a DOF node, or null.
OBJECT* hullNode(const VehicleEffectRow* r)
{
    OBJECT* n = visdam::findEffectNode(r->vehicle, "hfire1");
    return visdam::isDofNode(n) ? n : nullptr;
}

} // namespace

namespace visdam {

// Also gives null for a valid number whose row has no vehicle, such as a free one.
VehicleEffectRow* rowWithVehicle(int32_t row)
{
    VehicleEffectRow* r = visdamGetRecord(row);
    return r && r->vehicle ? r : nullptr;
}

} // namespace visdam

// A second call tears the old table down first. Rows are appended in index order, so the first one
// taken is index 0, number 1. Returns 0 if the block can't be allocated.
int visdamInitEffectRows()
{
    if (g.rows)
        visdamKillEffectRows();
    g.rows = static_cast<VehicleEffectRow*>(std::calloc(VISDAM_RECORDS, sizeof(VehicleEffectRow)));
    if (!g.rows)
        return 0;
    makeEmpty(g.freeHead, g.freeTail);
    makeEmpty(g.usedHead, g.usedTail);
    for (int i = 0; i < VISDAM_RECORDS; ++i) {
        g.rows[i].index = uint16_t(i);
        appendFree(&g.rows[i]);
    }
    makeDebrisPool();
    return 1;
}

void visdamKillEffectRows()
{
    // Free rows are zeroed, so stopping them does nothing. Rows in use still read their vehicle,
    // which must therefore exist until this has run.
    if (g.rows)
        for (int i = 0; i < VISDAM_RECORDS; ++i)
            stopAll(&g.rows[i]);
    std::free(g.rows);
    // From here on debrisReturn ignores pieces that come back, so none is queued again while the
    // pool is being deleted.
    g.rows = nullptr;
    for (int i = 0; i < g.debrisCount; ++i)
        if (obIsRegistered(g.debrisPieces[i]))
            obDeleteTree(g.debrisPieces[i]);
    g.debrisCount = 0;
    g.debris.clear();
    std::memset(&g.freeHead, 0, sizeof g.freeHead);
    std::memset(&g.freeTail, 0, sizeof g.freeTail);
    std::memset(&g.usedHead, 0, sizeof g.usedHead);
    std::memset(&g.usedTail, 0, sizeof g.usedTail);
}

// The row handed out is in neither list; the caller has to link it. With the free list empty, the
// oldest used row is reclaimed, lands in the free list and is taken at once.
int visdamTakeRow(VehicleEffectRow** place)
{
    if (!place || !g.rows)
        return 0;
    if (g.freeHead.next == &g.freeTail && !reclaimOldest())
        return 0;
    VehicleEffectRow* r = g.freeHead.next;
    if (r == &g.freeTail)
        return 0;
    unlink(r);
    *place = r;
    return 1;
}

// Returns 0 only for a missing vehicle or type. A category outside 2 to 5, or no row to be had,
// still returns 1 but leaves the id as it was, so the caller must set it to 0 beforehand to tell
// the cases apart.
int32_t visdamCreateVehicleRecord(Vehicle* vehicle, int32_t* id)
{
    if (!vehicle || !vehicle->type)
        return 0;
    const int category = vehicle->type->Type;
    if (category < 2 || category > 5)
        return 1;
    VehicleEffectRow* r = nullptr;
    if (!visdamTakeFreeRecord(&r) || !r)
        return 1;
    // Linked at the front, which keeps the used list ordered from newest to oldest as
    // reclaimOldest expects.
    r->next = g.usedHead.next;
    r->prev = &g.usedHead;
    g.usedHead.next->prev = r;
    g.usedHead.next = r;
    r->vehicle = vehicle;
    *id = int32_t(r->index) + 1;
    return 1;
}

int visdamFreeRow(int32_t row)
{
    VehicleEffectRow* r = visdamGetRecord(row);
    if (!r)
        return 0;
    // The stops need the handles, and unlinking needs the links, so both come before the wipe. A
    // row already free just moves to the back of the free list.
    stopAll(r);
    visdam::forgetSinking(row);
    unlink(r);
    resetRow(r);
    appendFree(r);
    return 1;
}

// The owner check matters because rows are reclaimed: a number whose row has gone to another
// vehicle frees nothing and returns 0.
int visdamReleaseRecord(int32_t id, const Vehicle* owner)
{
    VehicleEffectRow* r = visdamGetRecord(id);
    if (!r || !owner || r->vehicle != owner)
        return 0;
    return visdamFreeRow(id);
}

// Number 1 is rows[0] and VISDAM_RECORDS the last row; 0, negative or larger numbers give null. It
// doesn't tell whether the row is in use.
VehicleEffectRow* visdamGetRecord(int32_t id)
{
    return g.rows && id >= 1 && id <= VISDAM_RECORDS ? &g.rows[id - 1] : nullptr;
}

void visdamStopFires(int32_t row)
{
    if (VehicleEffectRow* r = visdamGetRecord(row))
        stopFires(r);
}

void visdamStopExhaust(int32_t row)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (!r)
        return;
    VehicleVisualState& s = r->vehicle->vis;
    // Only emitters whose flag has dropped to 0 are stopped; those still flagged keep their
    // exhaust.
    for (int e = 0; e < VISDAM_EMITTERS; ++e)
        if (s.exhaustFlag[e] == 0)
            for (int32_t& slot : s.exhaustInstance[e])
                stopInstance(slot);
}

void visdamStopFuelFires(int32_t row)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (!r || visdam::category(r->vehicle) != VEH_TYPE_AIR)
        return;
    const VehicleVisualState& s = r->vehicle->vis;
    for (int e = 0; e < VISDAM_EMITTERS; ++e)
        if (s.fuelFireNode[e] && s.fuelFire[e] == 0)
            stopInstance(r->fuelFires[e]);
}

void visdamStopWake(int32_t row)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (!r || visdam::category(r->vehicle) != VEH_TYPE_SEA)
        return;
    for (int32_t& s : r->wake)
        stopInstance(s);
}

void visdamDebrisBurst(int32_t row, int ordinal, float scale)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (!r)
        return;
    OBJECT* node = damageNode(r, ordinal);
    double p[3];
    if (!visdam::isDofNode(node) || !visdam::dofWorldPosition(node, p))
        return;
    const Vehicle* v = r->vehicle;
    // At most 10 pieces a burst, fewer when the queue runs dry. The slot is allocated before a
    // piece leaves the queue, so a failed allocation loses no piece.
    for (int n = 0; n < 10 && !g.debris.empty(); ++n) {
        const int slot = fxInstanceAlloc();
        if (slot < 0)
            break;
        OBJECT* piece = g.debris.front();
        g.debris.pop_front();
        const int32_t t = visdam::now();
        fxInstanceSetKind(slot, FXI_MODEL);
        fxInstanceSetFlags(slot, FXIF_MODEL | FXIF_SPIN | 0x400);
        fxInstanceSetUserData(slot, uint64_t(uintptr_t(piece)));
        // Set before the start, because the callback with the piece as user data is the only way
        // back into the queue.
        fxInstanceSetEndCallback(slot, debrisReturn);
        fxInstanceSetTime0(slot, t);
        // The flight lasts 5000 ms: a piece thrown at 7000 ends at 12000.
        fxInstanceSetTime3(slot, t + 5000);
        fxInstanceSetDirection(slot, 0, 1, 0);
        fxInstanceSetPosition(slot, p[0], p[1], p[2]);
        fxInstanceSetModel(slot, piece);
        fxInstanceSetRate(slot, persRandomUnit() * scale);
        fxInstanceSetScale(slot, 1);
        fxInstanceSetSpin(slot, float(persRandomShort() % 20), float(persRandomShort() % 20),
                          float(persRandomShort() % 20));
        Vec3f dir{persRandomUnit() - 0.5f, persRandomUnit() - 0.5f, persRandomUnit() - 0.5f};
        fxNormalizeFast(&dir);
        // The direction has about unit length, so pieces scatter at a speed near 10 on top of the
        // vehicle's own motion.
        fxInstanceSetVelocity(slot, 10 * dir.x + float(v->velocity[0]), 10 * dir.y - float(v->velocity[1]),
                              10 * dir.z + float(v->velocity[2]));
        if (!fxInstanceStart(slot))
            fxInstanceStop(slot); // its end callback puts the piece back
    }
}

// Requests are read but not cleared here, so one left set throws another burst at the next call.
void visdamRequestedDebris(int32_t row)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (!r)
        return;
    for (int i = 0; i < VISDAM_ORDINALS; ++i)
        if (r->vehicle->vis.debrisRequest[i])
            visdamDebrisBurst(row, i, 0.75f);
}

void visdamRequestedExplosions(int32_t row)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (!r)
        return;
    for (int i = 0; i < VISDAM_ORDINALS; ++i) {
        OBJECT* node = damageNode(r, i);
        double p[3];
        // The order counts: the node is checked as a DOF node before its position is asked for,
        // and p is used only when that succeeded.
        if (!r->vehicle->vis.explosionRequest[i] || !visdam::isDofNode(node) || !visdam::dofWorldPosition(node, p))
            continue;
        fxExplosionLand(p, 5000000.0);
        if (visdam::category(r->vehicle) == VEH_TYPE_AIR)
            if (TransformEffect* e = fxSpawnEffect("fuelfire1", Vec3f{0, 0, 0}, 0, node))
                fxSetEffectState(e, 1);
    }
}

void visdamPartDamage(int32_t row, int ordinal)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (!r)
        return;
    // The burst checks the node itself and takes its slots first; if none is left for the 300 ms
    // flash below, the debris still flies.
    visdamDebrisBurst(row, ordinal, 0.2f);
    OBJECT* node = damageNode(r, ordinal);
    double p[3];
    if (!visdam::isDofNode(node) || !visdam::dofWorldPosition(node, p))
        return;
    const int slot = fxInstanceAlloc();
    if (slot < 0)
        return;
    const int32_t t = visdam::now();
    fxInstanceSetKind(slot, FXI_FIXED_GROUND);
    fxInstanceSetPosition(slot, p[0], p[1], p[2]);
    fxInstanceSetFlags(slot, FXIF_KEYED_SIZE | FXIF_KEYED_ALPHA);
    fxInstanceSetTime0(slot, t);
    fxInstanceSetTime3(slot, t + 300);
    fxInstanceSetScale(slot, 8);
    fxInstanceSetRate(slot, 1);
    fxInstanceSetColorKey1(slot, 0, 0.4f, 0.6f);
    fxInstanceSetColorKey2(slot, 0.4f, 0.2f, 0.1f);
    fxInstanceSetAlphaKeys(slot, 1, 0, 0, 0);
    fxInstanceSetTrailTiming(slot, 0, 100, 500, 2000);
    fxInstanceSetDirection(slot, 0, 0, 1);
    fxInstanceSetInterval(slot, 10);
    if (!fxInstanceStart(slot))
        fxInstanceStop(slot);
}

namespace {

// The hull node's effect once: not while one runs, never after the hulk smoke.
TransformEffect* startHullEffect(VehicleEffectRow* r, const char* name)
{
    // Any nonzero mark blocks, so hulk smoke can't start over a marked hull fire until
    // visdamStopFires has cleared it. The callers set the mark, and only when an effect was really
    // created, so a failed start can be tried again.
    if (r->hullFire)
        return nullptr;
    OBJECT* node = hullNode(r);
    if (!node)
        return nullptr;
    TransformEffect* e = fxSpawnEffect(name, Vec3f{0, 0, -1}, 0, node);
    if (e) {
        fxSetEffectFlags(e, FXG_RELEASE_WHEN_DONE);
        fxSetEffectState(e, 1);
        r->hullFireEffect = e;
    }
    return e;
}

} // namespace

void visdamHullFire(int32_t row)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    if (r && startHullEffect(r, "vehiclefire"))
        r->hullFire = 1;
}

void visdamHulkSmoke(int32_t row)
{
    VehicleEffectRow* r = visdam::rowWithVehicle(row);
    // This mark is not reset by visdamStopFires; it goes only when the row is wiped for reuse.
    if (r && startHullEffect(r, "hulksmoke"))
        r->hullFire = VISDAM_HULK_SMOKE_STARTED;
}

// Counts waiting pieces only: with 30 in the queue, a full burst leaves 20 until the thrown ones
// return.
int visdamDebrisAvailable() { return int(g.debris.size()); }
