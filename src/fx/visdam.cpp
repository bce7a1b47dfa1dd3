#include "fx/visdam.h"

#include "fx/fx.h"
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Lists {
    VisDamageRecord* pool; // one block, never moved while it exists
    VisDamageRecord freeHead, freeTail, activeHead, activeTail;
};
Lists g;

void clearRecord(VisDamageRecord* r)
{
    const uint16_t index = r->index;
    std::memset(r, 0, sizeof *r);
    r->index = index;
}

void makeEmpty(VisDamageRecord& head, VisDamageRecord& tail)
{
    std::memset(&head, 0, sizeof head);
    std::memset(&tail, 0, sizeof tail);
    head.next = &tail;
    tail.prev = &head;
}

void unlink(VisDamageRecord* r)
{
    if (r->next && r->prev) {
        r->prev->next = r->next;
        r->next->prev = r->prev;
    }
    r->next = r->prev = nullptr;
}

void appendFree(VisDamageRecord* r)
{
    r->prev = g.freeTail.prev;
    r->next = &g.freeTail;
    g.freeTail.prev->next = r;
    g.freeTail.prev = r;
}

void stopEffects(VisDamageRecord* r)
{
    for (int32_t& h : r->effects)
        if (h)
            fxInstanceStop(h);
    for (int32_t& s : r->sounds)
        if (s > 0)
            sndSlotFree(s);
}

// The record linked earliest goes back to the free list. Its owner must not drive effects through
// a record another vehicle will own, so the owner loses its id and the effects stop here.
bool reclaimOldest()
{
    VisDamageRecord* r = g.activeTail.prev;
    if (!r || r == &g.activeHead)
        return false;
    unlink(r);
    stopEffects(r);
    if (r->vehicle && r->vehicle->visDamageId == int32_t(r->index) + 1)
        r->vehicle->visDamageId = 0;
    clearRecord(r);
    appendFree(r);
    return true;
}

} // namespace

int visdamInit()
{
    if (g.pool)
        visdamKill();
    g.pool = static_cast<VisDamageRecord*>(std::calloc(VISDAM_RECORDS, sizeof(VisDamageRecord)));
    if (!g.pool)
        return 0;
    makeEmpty(g.freeHead, g.freeTail);
    makeEmpty(g.activeHead, g.activeTail);
    for (int i = 0; i < VISDAM_RECORDS; ++i) {
        g.pool[i].index = uint16_t(i);
        appendFree(&g.pool[i]);
    }
    return 1;
}

void visdamKill()
{
    std::free(g.pool);
    g.pool = nullptr;
    std::memset(&g.freeHead, 0, sizeof g.freeHead);
    std::memset(&g.freeTail, 0, sizeof g.freeTail);
    std::memset(&g.activeHead, 0, sizeof g.activeHead);
    std::memset(&g.activeTail, 0, sizeof g.activeTail);
}

int visdamTakeFreeRecord(VisDamageRecord** place)
{
    if (!place || !g.pool)
        return 0;
    if (g.freeHead.next == &g.freeTail && !reclaimOldest())
        return 0;
    VisDamageRecord* r = g.freeHead.next;
    if (r == &g.freeTail)
        return 0;
    unlink(r);
    *place = r;
    return 1;
}

int32_t visdamCreateVehicleRecord(Vehicle* vehicle, int32_t* id)
{
    if (!vehicle || !vehicle->type)
        return 0;
    const int category = vehicle->type->Type;
    if (category < 2 || category > 5)
        return 1;
    VisDamageRecord* r = nullptr;
    if (!visdamTakeFreeRecord(&r) || !r)
        return 1;
    r->next = g.activeHead.next;
    r->prev = &g.activeHead;
    g.activeHead.next->prev = r;
    g.activeHead.next = r;
    r->vehicle = vehicle;
    *id = int32_t(r->index) + 1;
    return 1;
}

int visdamReleaseRecord(int32_t id, const Vehicle* owner)
{
    VisDamageRecord* r = visdamGetRecord(id);
    if (!r || !owner || r->vehicle != owner)
        return 0;
    stopEffects(r);
    unlink(r);
    clearRecord(r);
    appendFree(r);
    return 1;
}

VisDamageRecord* visdamGetRecord(int32_t id)
{
    return g.pool && id >= 1 && id <= VISDAM_RECORDS ? &g.pool[id - 1] : nullptr;
}

void visdamStopShipEffects(int32_t id)
{
    VisDamageRecord* r = visdamGetRecord(id);
    if (!r || !r->vehicle || !r->vehicle->type || r->vehicle->type->Type != VEH_TYPE_SEA)
        return;
    for (int32_t& h : r->effects)
        if (h) {
            fxInstanceStop(h);
            h = 0;
        }
}
