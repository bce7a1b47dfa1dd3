/*
 * Works out a terrain object's collision bits from the model it currently shows, then adds flags
 * taken from its pool entry.
 */
#include "phys/physobjbits.h"

#include "phys/physcollider.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trnent.h"

uint32_t physObjectCollideBits(uint32_t base, const trnObjectEntry* e)
{
    if (!e || e->modelCount <= 0)
        return base;
    // An out-of-range shown falls back to the first model: 3 of 3 gives index 0.
    const OBJECT* model = e->models[e->shown >= 0 && e->shown < e->modelCount ? e->shown : 0];
    // A server-tracked tree (third flag word 0x8000) gets the tracked-object bit here.
    uint32_t bits = physCategoryForObjectRecord(base, model);
    if (e->pool && (e->pool->flags & POOL_STATIC_SPACE))
        bits |= PHYS_OBJECT_STATIC_SPACE;
    if (e->pool && (e->pool->flags & POOL_PHYSICS_BOX))
        bits |= PHYS_OBJECT_PHYSICS_BOX;
    return bits;
}
