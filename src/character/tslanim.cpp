#include "character/tslanim.h"
#include "character/tslanim_local.h"

#include "hud/pers.h"
#include "render/scn.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

namespace {
float g_lodScale = 0.0f;
float g_lodGlobalFactor = 1.0f;
} // namespace

void tslAnimUpdateTroopers() {}

float tslAnimLodScale() { return g_lodScale; }
void tslAnimSetLodScale(float scale) { g_lodScale = scale; }
float tslAnimLodGlobalFactor() { return g_lodGlobalFactor; }
void tslAnimSetLodGlobalFactor(float factor) { g_lodGlobalFactor = factor; }

bool tslAnimSkipTrooperInPass(OBJECT* object)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t)
        return true;
    Vehicle* v = t->vehicle;
    // Enlarged soldiers are always drawn.
    if (v && (v->displayFlags & 0x10) && v != persGetPlayerVehicle())
        return false;
    const float d = object->viewDistance;
    if (!v || !t->skeletonModel || !(d <= 1000.0f))
        return true;
    if (!scnIsRenderPass(SCN_PASS_SHADOW))
        return false;
    if (tslAnimLodProduct() * d > 20.0f)
        return true;
    if (v->carrierId) {
        const Vehicle* carrier = vehFindById(v->carrierId);
        if (carrier && carrier->type && carrier->type->Type == VEH_TYPE_AIR)
            return true;
    }
    return false;
}
