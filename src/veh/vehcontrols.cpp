#include "veh/vehcontrols.h"

#include "hud/pers.h"
#include "input/imap.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "veh/fmautopilot.h"
#include "veh/veh.h"
#include "veh/vehautopilot.h"
#include "veh/vehcomm.h"

#include <algorithm>

namespace {

VehicleModelData* own()
{
    Vehicle* v = playerGetVehicle();
    return v ? v->modelData : nullptr;
}

bool riding()
{
    const Vehicle* v = playerGetVehicle();
    return v && v->carrierId != 0;
}

// stand-in: the player state code (busy while non-zero) comes with the player view
bool busy() { return false; }

double lever(int value) { return (value + 1000) / 2000.0; }

constexpr int kCodes[] = {3072, 3073, 3074, 3075, 3076, 3077, 3078, 3079, 3081, 3082, 3083, 3084,
                          3087, 3088, 3089, 3090, 3091, 19,   10,   23,   24,   25,   26};

} // namespace

void vehControlAxis(int value, int code, const int* extra)
{
    if (code >= 23 && code <= 26) {
        vehAutopilotButton(value, code, extra);
        return;
    }
    VehicleModelData* d = own();
    if (!d)
        return;
    FmModelState& m = d->fm;
    switch (code) {
    // stand-in: the mouse movement form of the stick axes (the mouse control's scale and centre)
    case 3072: mlSetControlInputX(busy() ? 0 : value / 1000.0); break;
    case 3073: mlSetControlInputY(busy() ? 0 : value / -1000.0); break;
    case 3074:
        // The rudder is the pilot's, or the autopilot's bank command.
        if (busy())
            mlSetControlInputZ(0);
        else if (persGetCrewPosition() == 0 || m.autopilot.mode != AUTOPILOT_OFF)
            mlSetControlInputZ(value / 1000.0);
        break;
    case 3075:
        if (!busy())
            mlSetThrottleInput(lever(value));
        break;
    case 3076: mlSetThrottleInput(lever(value)); break;
    case 3077: m.clutch = std::clamp(lever(value), 0.0, 1.0); break;
    case 3078: m.steerLeft = lever(value); break;
    case 3079: m.steerRight = lever(value); break;
    case 3081: d->brakeLeft = lever(value); break;
    case 3082: d->brakeRight = lever(value); break;
    case 3083: d->brakeBoth = lever(value); break;
    case 3084: m.steering = value / 1000.0; break;
    case 3087:
        if (!busy())
            d->elevator.trimTarget = value / 1000.0;
        break;
    case 3088:
        if (!busy())
            d->aileron.trimTarget = value / 1000.0;
        break;
    case 3089:
        if (!busy())
            d->rudder.trimTarget = value / 1000.0;
        break;
    case 3090: m.haulInput[0] = value / 1000.0; break;
    case 3091: m.haulInput[1] = value / 1000.0; break;
    case 19: m.wepKey = value; break;
    case 10:
        if (!riding())
            mlSetEngineStartKey(d, value != 0);
        break;
    default: break;
    }
}

void vehBindControls()
{
    for (int code : kCodes)
        imapSetFunctionHandler(code, vehControlAxis);
}
