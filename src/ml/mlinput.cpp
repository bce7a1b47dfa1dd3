#include "ml/mlinput.h"

#include "ml/mlmodel.h"
#include "veh/fmengine.h"
#include "veh/vehcmp.h"

namespace {

EngineData* engineOf(VehicleComponent& k)
{
    auto* e = k.type == VEH_COMP_ENGINE ? static_cast<EngineData*>(k.detail) : nullptr;
    return e && e->kind == ENGINE_ENGINE ? e : nullptr;
}

// The shaft speed: its propeller's (or the next element's) when linked, else its own.
double speedOf(const EngineData* e)
{
    const auto* p = e->propeller && e->propeller->type == VEH_COMP_ENGINE
                        ? static_cast<const EngineData*>(e->propeller->detail)
                        : nullptr;
    return p ? p->rpm : e->rpm;
}

bool runningAtIdle(const EngineData* e)
{
    return e->running && e->type && speedOf(e) >= e->type->idleRpm;
}

bool hasFuel(const EngineData* e)
{
    for (VehicleComponent* t : e->fuelTank) {
        const auto* tank = t && t->type == VEH_COMP_ENGINE ? static_cast<const EngineData*>(t->detail) : nullptr;
        if (tank && tank->contents > 0)
            return true;
    }
    return false;
}

} // namespace

VehicleComponent* mlFindEngine(VehicleModelData* d, int number)
{
    if (!d || !d->components)
        return nullptr;
    for (int i = 0; i < d->components->count; ++i) {
        VehicleComponent& k = d->components->components[i];
        const EngineData* e = engineOf(k);
        if (e && (number == -1 || e->engineNumber == number))
            return &k;
    }
    return nullptr;
}

int mlEngineRunning(VehicleModelData* d, int number)
{
    VehicleComponent* k = mlFindEngine(d, number);
    return k && runningAtIdle(engineOf(*k)) ? 1 : 0;
}

void mlSetEngineStartKey(VehicleModelData* d, int on)
{
    if (d)
        d->fm.startKey = on ? 1 : 0;
}

int mlEngineStartState(VehicleModelData* d, int* out, int number)
{
    if (out)
        *out = 0;
    if (!d || !out)
        return 1;
    FmModelState& m = d->fm;
    bool fuel = false;
    for (int i = 0; d->components && i < d->components->count && !fuel; ++i) {
        VehicleComponent& k = d->components->components[i];
        const EngineData* e = engineOf(k);
        fuel = e && !runningAtIdle(e) && !(k.damage > k.damageLevels[2]) && hasFuel(e);
    }
    if (!fuel) {
        m.startLatch = 0;
        if (m.startKey)
            m.runRequest = 1;
        m.startKey = 0;
    } else if (m.startKey) {
        m.startLatch = 1;
    }
    VehicleComponent* k = mlFindEngine(d, number);
    if (!k)
        return 0;
    const EngineData* e = engineOf(*k);
    if (m.startLatch)
        *out = !e->running || (e->type && e->type->idleRpm > speedOf(e)) ? 1 : 0;
    else
        *out = e->running && m.runRequest ? 1 : 0;
    return 0;
}
