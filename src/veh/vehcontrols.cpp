#include "veh/vehcontrols.h"

#include "fx/visdam.h"
#include "hud/pers.h"
#include "input/imap.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "veh/fmautopilot.h"
#include "veh/veh.h"
#include "veh/vehautopilot.h"
#include "veh/fmfile.h"
#include "veh/vehcomm.h"
#include "ui/chat.h"
#include "sound/sndslot.h"

#include <cmath>
#include <cstdio>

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

double speedOf(const VehicleModelData* d)
{
    const double* v = d->state.velocity;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A limit of 0 is none.
bool beyond(double speed, double limit) { return limit > 0 && speed > limit; }

void notice(int n) { chatPrintLocKey(0, n); }

void sirenOff(VehicleModelData* d)
{
    d->fm.siren = 0;
    notice(272);
    visdamSetPartStateByName(d->vehicle, "stukasiren", 0);
}

void gearHandle(VehicleModelData* d, int value)
{
    FmModelState& m = d->fm;
    if (m.gearJammed) {
        if (m.gearJamSound <= 0) {
            notice(269);
            const char* name = d->sounds[ML_SOUND_GEAR_JAM][0] ? d->sounds[ML_SOUND_GEAR_JAM] : "sounds\\hgeardam.wav";
            vehPlayVehicleSound(d->vehicle, name, &m.gearJamSound);
        }
        return;
    }
    const bool down = d->gearTarget > 0.5;
    const double speed = speedOf(d);
    if (down && beyond(speed, m.gearCloseSpeed)) {
        notice(266);
        return;
    }
    if (!down && beyond(speed, m.gearOpenSpeed)) {
        notice(265);
        return;
    }
    d->gearTarget = down ? 0 : 1;
    visdamSetPartStateByName(d->vehicle, "gearstate", down ? 0 : 1);
    m.gearRate = value != 0 ? 1000.0 / value : 0;
    notice(279);
}

// The flaps go to the chosen position: the part of the old whole position off, the new one on.
void flapExecute(VehicleModelData* d, int value)
{
    FmModelState& m = d->fm;
    m.flapRate = value != 0 ? 1000.0 / value : 0;
    char part[32];
    std::snprintf(part, sizeof part, "flapstate%ld", std::lround(d->flapTarget));
    visdamSetPartStateByName(d->vehicle, part, 0);
    d->flapTarget = m.flapSelection;
    std::snprintf(part, sizeof part, "flapstate%ld", std::lround(d->flapTarget));
    visdamSetPartStateByName(d->vehicle, part, 1);
}

void flapControl(VehicleModelData* d, int value)
{
    FmModelState& m = d->fm;
    if (m.flapsJammed) {
        if (m.flapJamSound <= 0) {
            notice(270);
            const char* name = d->sounds[ML_SOUND_FLAP_JAM][0] ? d->sounds[ML_SOUND_FLAP_JAM] : "sounds\\flapdam.wav";
            vehPlayVehicleSound(d->vehicle, name, &m.flapJamSound);
        }
        return;
    }
    m.flapSelection = (value + 1000) / 2000.0 * d->numberOfFlapPositions;
    if (!busy())
        flapExecute(d, value);
}

constexpr int kToggleCodes[] = {IMAP_MOM_GEARHANDLE, IMAP_MOM_DEPLOYDIVEBRAKES, IMAP_MOM_TOGGLE_TAILLOCK,
                                  IMAP_MOM_STUKASIREN};

constexpr int kCodes[] = {IMAP_ASX_ROLL,           IMAP_ASX_PITCH,
                          IMAP_ASX_YAW,            IMAP_ASX_THROTTLE,
                          IMAP_ASX_GAS,            IMAP_ASX_CLUTCH,
                          IMAP_ASX_LEFTTRACKCLUTCH, IMAP_ASX_RIGHTTRACKCLUTCH,
                          IMAP_ASX_LEFTBRAKE,      IMAP_ASX_RIGHTBRAKE,
                          IMAP_ASX_CENTERBRAKE,    IMAP_ASX_STEERING,
                          IMAP_ASX_ELEV_TRIM,      IMAP_ASX_AILERON_TRIM,
                          IMAP_ASX_RUDDER_TRIM,    IMAP_ASX_ATGUN_MOVEMENT_LEFTRIGHT, IMAP_ASX_FLAPCONTROL,
                          IMAP_ASX_ATGUN_MOVEMENT_FORWARDBACKWARDS, IMAP_MOM_TOGGLEWEP,
                          IMAP_MOM_STARTER_ON,     IMAP_AUTOPILOTLEVEL,
                          IMAP_AUTOPILOTANGLE,     IMAP_AUTOPILOTSPEED,
                          IMAP_AUTOPILOTWINGMAN,   IMAP_MOM_FLAPEXECUTE};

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
    case 3080: flapControl(d, value); break;
    case IMAP_MOM_FLAPEXECUTE:
        if (!busy())
            flapExecute(d, value);
        break;
    case 19: m.wepKey = value; break;
    case 10:
        if (!riding())
            mlSetEngineStartKey(d, value != 0);
        break;
    default: break;
    }
}

void vehControlToggle(int value, int code, const int*)
{
    VehicleModelData* d = own();
    if (!d)
        return;
    FmModelState& m = d->fm;
    switch (code) {
    case 1:
        if (!busy())
            gearHandle(d, value);
        break;
    case 9:
        m.diveBrake = !m.diveBrake;
        visdamSetPartStateByName(d->vehicle, "divebrake", m.diveBrake);
        notice(m.diveBrake ? 277 : 278);
        if (!m.diveBrake && m.siren)
            sirenOff(d);
        break;
    case 12:
        d->tailLock = !d->tailLock;
        notice(d->tailLock ? 282 : 283);
        break;
    case 3584:
        if (m.siren) {
            sirenOff(d);
        } else if (m.diveBrake) {
            m.siren = 1;
            notice(271);
            visdamSetPartStateByName(d->vehicle, "stukasiren", 1);
        }
        break;
    default: break;
    }
}

int vehPlayVehicleSound(Vehicle* vehicle, const char* name, int32_t* holder)
{
    OBJECT* model = vehicle ? vehicle->modelRoot : nullptr;
    const FmSound s{name, 6, SND_KIND_ONCE, 1, 1, nullptr, model, SND_MODE_FLAT, 0, 0,
                    holder ? fmSoundEnded : nullptr, holder, 0};
    const int id = fmStartSound(s);
    if (holder)
        *holder = id;
    return id > 0 ? id : 0;
}

void vehBindControls()
{
    for (int code : kCodes)
        imapSetFunctionHandler(code, vehControlAxis);
    for (int code : kToggleCodes)
        imapSetFunctionHandler(code, vehControlToggle);
}
