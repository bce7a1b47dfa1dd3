// The player view's instrument rows (their least behaviour until the cockpit instruments are
// built) and the reticle indicator's placement.
#include "hud/ezview.h"

#include "app/ddp.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "veh/fmengine.h"
#include "ui/uihud.h"
#include "veh/vehcmp.h"

namespace {
const EngineData* firstOfKind(const VehicleModelData* d, int kind)
{
    for (int i = 0; d && d->components && i < d->components->count; ++i) {
        const VehicleComponent& k = d->components->components[i];
        const auto* e = k.type == VEH_COMP_ENGINE ? static_cast<const EngineData*>(k.detail) : nullptr;
        if (e && e->kind == kind)
            return e;
    }
    return nullptr;
}
} // namespace

// stand-in: the cockpit instruments fill the table; until then the gear and revolution rows
int persGetInstrumentValue(float* out, int row, int)
{
    if (!out)
        return 1;
    *out = 0;
    if (row < 0 || row > 181)
        return 1;
    const VehicleModelData* d = persGetOwnVehicle();
    if (row == 72) {
        if (const EngineData* e = firstOfKind(d, ENGINE_ENGINE))
            *out = float(e->rpm);
    } else if (row == 62) {
        if (const EngineData* g = firstOfKind(d, ENGINE_GEARBOX))
            *out = float(g->reverse ? -g->engagedGear : g->engagedGear);
    }
    return 0;
}

// The reticle's indicator: a TargetView of the interface, either held at the client-area centre
// as a screen position or given the aim point to project; any other view is left alone.
void ezPlaceTargetView(Trel::View* view, bool atCentre, const double* worldPoint)
{
    auto* target = dynamic_cast<TargetView*>(view);
    if (!target)
        return;
    if (atCentre || !worldPoint) {
        target->px = ddpGetWidth() / 2.0;
        target->py = ddpGetHeight() / 2.0;
        target->depth = 0;
        target->Update(false);
        return;
    }
    target->tx = worldPoint[0];
    target->ty = worldPoint[1];
    target->tz = worldPoint[2];
    target->Update(true);
}
