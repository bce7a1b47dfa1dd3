#include "ml/mlcarrier.h"

#include "ml/mlmodel.h"
#include "ml/mlnear.h"
#include "ui/chat.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"

#include <cstring>

namespace {

void clearVelocity(VehicleDynamicsState& s) { std::memset(s.velocity, 0, sizeof s.velocity); }

bool hasTowPoint(const VehicleModelData* d)
{
    const VehicleComponentTable* t = d->components;
    for (int i = 0; t && i < t->count; ++i)
        if (t->components[i].type == VEH_COMP_TOWPOINT)
            return true;
    return false;
}

} // namespace

void mlToggleCarrierAttach(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    if (!v)
        return;
    if (v->carrierPosition >= 128 && v->carrierId != 0) {
        if (!mlIsOnGround(v)) {
            chatPrintLocKey(0, 517);
            return;
        }
        chatPrintLocKey(0, 500);
        v->carrierId = 0;
        v->carrierPosition = 0;
        d->hooked = 0;
        return;
    }
    // stand-in: the carriers' search for a cargo point above the own vehicle replaces "none found"
    chatPrintLocKey(0, 502);
}

void mlEmbarkOnShip(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    if (v && v->carrierId != 0 && v->carrierPosition >= 128) {
        // stand-in: the carriers' search for a free ship seat below the vehicle replaces "no ship"
        chatPrintLocKey(0, 505);
        return;
    }
    mlToggleCarrierAttach(d);
}

void mlToggleTowHook(VehicleModelData* d)
{
    Vehicle* v = d ? d->vehicle : nullptr;
    if (!v)
        return;
    if (d->towed) {
        if (v->carrierId != 0) {
            chatPrintLocKey(0, 532);
            // Let go, it must not keep the towing vehicle's speed.
            clearVelocity(d->state);
            clearVelocity(d->prevState);
            clearVelocity(d->worldState);
        }
        d->towed = 0;
        v->carrierId = 0;
        v->carrierPosition = 0;
        return;
    }
    if (d->bombBayOpen) {
        chatPrintLocKey(0, 273);
        return;
    }
    if (!hasTowPoint(d))
        return;
    // stand-in: the carriers' haul-point search (types 135 to 137 within 3 m) replaces "none found"
    chatPrintLocKey(0, 530);
}
