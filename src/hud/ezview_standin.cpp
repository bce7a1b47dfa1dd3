// The player view's instrument rows and the reticle indicator's placement, with their least
// behaviour until the cockpit instruments and the interface's target view are built.
#include "hud/ezview.h"

#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/fmengine.h"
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

// stand-in: the interface's target view places the indicator
void ezPlaceTargetView(Trel::View*, bool atCentre, const double* worldPoint)
{
    if (atCentre || !worldPoint)
        netJournal("ezPlaceTargetView centre");
    else
        netJournal("ezPlaceTargetView %.1f %.1f %.1f", worldPoint[0], worldPoint[1], worldPoint[2]);
}
