// Riders placed on their carriers each frame.
#include "veh/vehcarrier.h"

#include "core/mat.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/attach.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHidden = -3000;

// A null or untyped vehicle gives VEH_TYPE_NONE, so callers can compare the result without testing
// the pointer first.
int category(const Vehicle* v) { return v && v->type ? v->type->Type : VEH_TYPE_NONE; }

// A remote rider that can't be placed drops out of sight; the own one is set down by the caller.
int hide(Vehicle* rider, int code)
{
    if (!rider->modelData)
        rider->velocity[2] = kHidden;
    return code;
}

double speed(const Vehicle* v)
{
    return std::sqrt(v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                     v->velocity[2] * v->velocity[2]);
}

} // namespace

int vehPlaceOnCarrier(Vehicle* rider)
{
    if (!rider)
        return VEH_PLACE_NO_CARRIER;
    // The place selects the kind of attachment: 0 to 15 is a seat for a soldier or a mount for a
    // vehicle, 254 is left alone, and 255 is anywhere on deck for a soldier. For a vehicle, 128
    // and up is the cargo place.
    const uint32_t place = rider->carrierPosition;
    if (rider->carrierId == 0 || place == 254)
        return VEH_PLACE_OK;
    Vehicle* carrier = vehFindById(rider->carrierId);
    // A vehicle named as its own carrier is refused, as it would be placed relative to itself.
    if (!carrier || carrier == rider)
        return hide(rider, VEH_PLACE_NO_CARRIER);
    if (!carrier->objectData || !rider->objectData)
        return hide(rider, VEH_PLACE_NO_MODEL);
    const bool soldier = category(rider) == VEH_TYPE_PERSON;
    const VehicleObjectData& c = *carrier->objectData;
    const OBJECT* attach = nullptr;
    if (soldier) {
        if (place == 255) {
            // Anywhere on deck: the offset turned with the carrier.
            const double* at = vehPosition(carrier);
            // Rotates the offset about the vertical axis only. With a heading of pi/2, an offset
            // of (2, 0, 1) lands at (0, 2, 1) from the carrier. The carrier's pitch and roll play
            // no part.
            const double h = carrier->heading, ch = std::cos(h), sh = std::sin(h);
            const double* o = rider->carrierOffset;
            const double p[3] = {at[0] + o[0] * ch - o[1] * sh, at[1] + o[0] * sh + o[1] * ch, at[2] + o[2]};
            if (VehicleModelData* d = rider->modelData) {
                // The own rider's model and physics state get the same point, so the two don't
                // drift apart.
                for (int i = 0; i < 3; ++i)
                    d->modelPosition[i] = d->state.position[i] = p[i];
                d->state.angles[2] = rider->carrierHeading - carrier->heading;
            }
            for (int i = 0; i < 3; ++i)
                rider->position[i] = rider->motion.display.position[i] = p[i];
            return VEH_PLACE_OK;
        }
        if (place > 15)
            return hide(rider, VEH_PLACE_BAD_SEAT);
        // A seat number past the model's count gives null and ends as VEH_PLACE_NO_OBJECT below.
        attach = place < c.dof138Count ? c.dof138Nodes[place] : nullptr;
    } else if (place <= 15) {
        attach = place < c.dof181Count ? c.dof181Nodes[place] : nullptr;
    } else if (place < 128) {
        return VEH_PLACE_NO_OBJECT;
    } else {
        if (speed(carrier) > 5)
            return VEH_PLACE_TOO_FAST;
        attach = c.hoistDof;
    }
    if (!attach)
        return VEH_PLACE_NO_OBJECT;
    double p[3], a[3];
    if (obtreeAttachTransform(attach, nullptr, p, a) != 0)
        return hide(rider, VEH_PLACE_ATTACH_FAILED);
    const bool onAircraft = category(carrier) == VEH_TYPE_AIR;
    if (VehicleModelData* d = rider->modelData) {
        // The own rider moves with the attach point: by its change since the last placement.
        for (int i = 0; i < 3; ++i) {
            // The first placement only records the attach point; later ones add its movement, so x
            // going from 100 to 103 moves the rider by 3 and keeps its own offset. hadCarrier must
            // be 0 when a new ride starts, or the distance from the old attach point would be
            // added.
            if (d->hadCarrier)
                d->modelPosition[i] += p[i] - d->carrierAttach[i];
            d->carrierAttach[i] = p[i];
        }
        d->hadCarrier = 1;
        // Vehicles, and soldiers in aircraft, take the full attitude of the attach point. Soldiers
        // on other carriers stay upright and take only its heading.
        if (!soldier || onAircraft) {
            d->state.angles[0] = kPi - a[1];
            d->state.angles[1] = a[0];
            d->state.angles[2] = -a[2];
        } else {
            d->state.angles[0] = 0;
            d->state.angles[1] = 0;
            d->state.angles[2] = kPi - a[2];
        }
        return VEH_PLACE_OK;
    }
    // A remote rider is shown where the attach point is, still.
    for (int i = 0; i < 3; ++i) {
        rider->position[i] = rider->motion.display.position[i] = p[i];
        rider->velocity[i] = rider->motion.display.velocity[i] = 0;
    }
    double* angles = rider->motion.display.angles;
    if (!soldier) {
        angles[0] = kPi - a[1], angles[1] = a[0], angles[2] = a[2];
    } else if (onAircraft) {
        angles[0] = kPi - a[1], angles[1] = -a[0], angles[2] = a[2];
    } else {
        angles[0] = 0, angles[1] = 0, angles[2] = a[2] + kPi;
    }
    const double* cp = vehPosition(carrier);
    const double dx = p[0] - cp[0], dy = p[1] - cp[1], dz = p[2] - cp[2];
    // Compares squares, so no root is needed: with a radius of 10, an offset of (6, 8, 1) gives
    // 101 against 100 and the rider is put out of sight. The result is still VEH_PLACE_OK.
    if (dx * dx + dy * dy + dz * dz > double(carrier->modelRadius) * carrier->modelRadius)
        rider->position[2] = rider->motion.display.position[2] = kHidden;
    return VEH_PLACE_OK;
}

// A carrierId of 0 would match vehicles that ride nothing, so pass a real carrier's id. Vehicles
// without a type are passed over.
Vehicle* vehFindRider(int32_t carrierId, uint32_t position, int category)
{
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (v->carrierId == carrierId && v->carrierPosition == position && v->type && v->type->Type == category)
            return v;
    return nullptr;
}
