/*
 * Sets the own vehicle's autopilot mode and carries out the requests the autopilot leaves for the
 * controls. Button releases pass through a toggle that needs an own aircraft, and end in
 * vehSetAutopilotMode, where the mode is written, the control inputs are zeroed and the alert is
 * raised. The shared state is the AutopilotState in the vehicle's model data. vehAutopilotActions
 * takes one-time flags from it, clears each one, and may itself ask for the speed mode.
 */
#include "veh/vehautopilot.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "ui/chat_session.h"
#include "ui/uiloc.h"
#include "veh/fmautopilot.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehcontrols.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Indexed by the mode number, and also the last part of the alert's text key, so the order must
// follow the mode values.
const char* const kModeNames[6] = {"off", "angle", "level", "speed", "wingman", "autotakeoff"};

VehicleModelData* ownRecord()
{
    Vehicle* v = playerGetVehicle();
    return v ? v->modelData : nullptr;
}

// True also means that ownRecord() is not null, which the toggles rely on when they use it
// untested.
bool ownIsAircraft()
{
    const Vehicle* v = playerGetVehicle();
    return v && v->modelData && v->type && v->type->Type == VEH_TYPE_AIR;
}

Vehicle* wingmanVehicle()
{
    const char* name = persGetWingman();
    if (!name || !*name)
        return nullptr;
    // The compare stops at the size of the name field, so a name that fills it without a
    // terminator is still read within bounds.
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (std::strncmp(v->name, name, sizeof v->name) == 0 && v != playerGetVehicle())
            return v;
    return nullptr;
}

void toggle(int mode)
{
    if (!ownIsAircraft())
        return;
    const AutopilotState& ap = ownRecord()->fm.autopilot;
    vehSetAutopilotMode(ap.mode == mode ? AUTOPILOT_OFF : mode);
}

} // namespace

void vehAutopilotAlert(const char* name)
{
    const std::string key = std::string("hud.alerts.autopilot.") + (name ? name : "");
    uiGameEventCall(11, uiLocString2(key.c_str()));
}

void vehSetAutopilotMode(int mode)
{
    VehicleModelData* d = ownRecord();
    // The range test also keeps both kModeNames lookups below inside the table.
    if (!d || persGetStateCode() != 0 || mode < AUTOPILOT_OFF || mode > AUTOPILOT_TAKEOFF)
        return;
    AutopilotState& ap = d->fm.autopilot;
    if (mode == ap.mode)
        return;
    // Must run while the old mode is still set, before it is overwritten below.
    if (ap.mode == AUTOPILOT_TAKEOFF)
        fmAutopilotEndTakeoff(&ap);
    const double* v = d->state.velocity;
    // Speed is taken over all three axes: a velocity of (0.3, 0.4, 0) gives 0.5, so a request for
    // level becomes take-off.
    if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < 1 && mode != AUTOPILOT_OFF)
        mode = AUTOPILOT_TAKEOFF;
    dbgMessage(DBG_VEHICLE, 1, "Autopilot mode %s -> %s\n", kModeNames[ap.mode], kModeNames[mode]);
    ap.mode = mode;
    if (mode != AUTOPILOT_OFF) {
        ap.engageTime = gmlpFrameTime / 1000.0;
        mlSetControlInputX(0);
        mlSetControlInputY(0);
        mlSetControlInputZ(0);
    }
    vehAutopilotAlert(kModeNames[mode]);
    // Holds the pitch of this moment with its sign turned: an angle of -0.1 is held as 0.1. A
    // request turned into take-off above doesn't get here.
    if (mode == AUTOPILOT_ANGLE)
        ap.heldPitch = -d->state.angles[1];
}

void vehRequestAutopilotMode(int mode)
{
    if (!ownIsAircraft())
        return;
    const AutopilotState& ap = ownRecord()->fm.autopilot;
    vehSetAutopilotMode(ap.mode == mode ? AUTOPILOT_OFF : mode);
}

// On false, out is left untouched. A velocity of (3, 4, 12) gives a climb rate of 12 and an
// airspeed of 13.
bool vehWingmanMotion(AutopilotWingman* out)
{
    const Vehicle* w = wingmanVehicle();
    if (!w || !out)
        return false;
    const VehicleDynamicsState& s = w->motion.received;
    std::memcpy(out->position, s.position, sizeof out->position);
    std::memcpy(out->attitude, s.angles, sizeof out->attitude);
    out->climbRate = s.velocity[2];
    out->airspeed = std::sqrt(s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1] + s.velocity[2] * s.velocity[2]);
    return true;
}

void vehAutopilotButton(int value, int code, const int*)
{
    if (value != 0)
        return;
    switch (code) {
    case 23: toggle(AUTOPILOT_LEVEL); break;
    case 24: toggle(AUTOPILOT_ANGLE); break;
    case 25: toggle(AUTOPILOT_SPEED); break;
    case 26: {
        VehicleModelData* d = ownRecord();
        AutopilotWingman w{};
        if (d && vehWingmanMotion(&w)) {
            int request = AUTOPILOT_WINGMAN;
            if (fmAutopilotWingmanOffset(&d->fm.autopilot, &w) == -2) {
                vehAutopilotAlert("error.wingmanfar");
                request = AUTOPILOT_LEVEL;
            }
            vehRequestAutopilotMode(request);
        } else {
            vehAutopilotAlert("error.nowingman");
            toggle(AUTOPILOT_LEVEL);
        }
        break;
    }
    default: break;
    }
}

void vehAutopilotActions(VehicleModelData* d)
{
    if (!d)
        return;
    AutopilotState& ap = d->fm.autopilot;
    // Releases the key pressed by an earlier call. This has to come before the pressWep step, or
    // the press would be undone in the same call.
    if (ap.wepKeyHeld) {
        d->fm.wepKey = 0;
        ap.wepKeyHeld = 0;
    }
    if (ap.mode == AUTOPILOT_TAKEOFF)
        mlSetThrottleLever(ap.throttle);
    if (ap.pressWep) {
        d->fm.wepKey = 1;
        ap.wepKeyHeld = 1;
        ap.pressWep = 0;
    }
    // Through the player's own controls, so their speed limits, jams and notices hold; the gear
    // handle toggles, so only a lowered gear is raised.
    if (ap.raiseGear) {
        ap.raiseGear = 0;
        if (d->gearTarget > 0.5)
            vehControlToggle(0, 1, nullptr);
    }
    if (ap.retractFlaps) {
        ap.retractFlaps = 0;
        if (d->flapTarget != 0)
            vehControlAxis(-1000, 3080, nullptr);
    }
    if (ap.enterSpeedMode) {
        ap.enterSpeedMode = 0;
        // Acts on the own vehicle's record, whichever record was passed in.
        vehSetAutopilotMode(AUTOPILOT_SPEED);
    }
}
