#include "veh/vehdraw.h"

#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ob.h"

namespace {

constexpr uint32_t kHiddenByRange = 0x2000;

void chainDrawn(OBJECT* o, void (*draw)(OBJECT*, void*), void* user)
{
    for (OBJECT* m = o; m; m = m->chain)
        if ((m->flags & OBJECT_VISIBLE) && !(m->flags & kHiddenByRange))
            draw(m, user);
}

void eachDrawn(OBJECT* o, void (*draw)(OBJECT*, void*), void* user)
{
    for (; o; o = o->sibling) {
        chainDrawn(o, draw, user);
        eachDrawn(o->child, draw, user);
    }
}

void drawOne(OBJECT* o, void*)
{
    if (!oglIsLegacyProfile()) {
        oglSetWorldMatrix(o->matrix);
        if (o->material)
            o->material->apply();
    }
    scnRenderEntityImmediate(o);
}

} // namespace

void vehEachEngineFastObject(const VehicleObjectData* d, void (*draw)(OBJECT*, void*), void* user)
{
    if (!d || !draw)
        return;
    for (int e = 0; e < 8; ++e)
        for (uint32_t i = 0; i < d->engineFastCount[e] && i < 8; ++i) {
            OBJECT* o = d->engineFast[e][i];
            if (!o || o->dof)
                continue;
            // The object itself with its mesh chain, then what hangs below it.
            chainDrawn(o, draw, user);
            eachDrawn(o->child, draw, user);
        }
}

int vehDrawEngineFast()
{
    const Vehicle* v = playerGetVehicle();
    if (!v || !v->type || v->type->Type != VEH_TYPE_AIR || !v->objectData)
        return 0;
    vehEachEngineFastObject(v->objectData, drawOne, nullptr);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetWorldMatrix(identity);
    return 0;
}
