#include "phys/physobjbits.h"

#include "phys/physcollider.h"
#include "world/ob.h"
#include "world/trnent.h"

uint32_t physObjectCollideBits(uint32_t base, const trnObjectEntry* e)
{
    if (!e || e->modelCount <= 0)
        return base;
    const OBJECT* model = e->models[e->shown >= 0 && e->shown < e->modelCount ? e->shown : 0];
    // A server-tracked tree (third flag word 0x8000) gets the tracked-object bit here.
    const uint32_t bits = physCategoryForObjectRecord(base, model);
    // stand-in: the pool model's static-space and physics-box properties join when the pool keeps them
    return bits;
}
