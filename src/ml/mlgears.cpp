/*
 * Adds up gear counts across the component table, so two gearboxes with 4+1 and 2+1 gears give 8;
 * the component type is tested before the detail's kind is read.
 */
#include "ml/mlgears.h"

#include "ml/mlmodel.h"
#include "veh/fmengine.h"
#include "veh/vehcmp.h"

int mlCountGears(const VehicleModelData* data)
{
    if (!data || !data->components)
        return 0;
    int gears = 0;
    const VehicleComponentTable* table = data->components;
    for (int i = 0; i < table->count; ++i) {
        const VehicleComponent& c = table->components[i];
        const auto* engine = static_cast<const EngineData*>(c.detail);
        if (c.type == VEH_COMP_ENGINE && engine && engine->kind == ENGINE_GEARBOX)
            gears += engine->forwardGears + engine->reverseGears;
    }
    return gears;
}
