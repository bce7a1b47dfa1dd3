/*
 * Holds the player's control inputs and carries them, once per frame, into the own vehicle's model
 * record. Setters store limited values in shared statics; the frame update moves the throttle
 * towards its input, refreshes the gauges and prints a range report when due. Engine queries walk
 * the component table for engines and judge them by shaft speed, and the start logic keeps its
 * latch in the record. Changes to nearby objects only raise a flag, which a later state update
 * turns into one refresh.
 */
#include "ml/mlinput.h"

#include "app/gmlp.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "hud/gauges.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "ml/mlnear.h"
#include "ml/mlmodel.h"
#include "ui/chat.h"
#include "veh/fmengine.h"
#include "veh/fmmotion.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Null for anything but a real engine. The type is checked before the cast, because detail holds a
// different structure for other components.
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
    // The running flag alone isn't enough: an engine still spinning up, or one without a type,
    // doesn't count.
    return e->running && e->type && speedOf(e) >= e->type->idleRpm;
}

bool hasFuel(const EngineData* e)
{
    // One linked tank with anything left is enough.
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

// The scan looks at all engines, but the answer concerns only the one asked for. Each call also
// advances the latch and may consume the key, so it is more than a query.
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
        // True while some engine is below idle, has fuel and isn't damaged past its third level;
        // damage equal to that level still passes.
        fuel = e && !runningAtIdle(e) && !(k.damage > k.damageLevels[2]) && hasFuel(e);
    }
    // With nothing left to start, the latch drops and a pressed key becomes a run request instead.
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
    // Latched, the answer stays 1 until the engine reaches idle: with idleRpm 600, a speed of 400
    // gives 1 and 600 gives 0.
    if (m.startLatch)
        *out = !e->running || (e->type && e->type->idleRpm > speedOf(e)) ? 1 : 0;
    else
        *out = e->running && m.runRequest ? 1 : 0;
    return 0;
}

namespace {

double controlInput[3];
double throttleInput;
uint32_t lastFrameTime;
float reportRange;
uint32_t reportTime;
double reportHeading, reportBearing;

// Not a number counts as no input.
double unit(double v) { return std::isnan(v) ? 0 : v > 1 ? 1 : v < -1 ? -1 : v; }

std::u16string number(int n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Corrects by one turn only, so the input must be less than a turn outside the range: -90 gives
// 270 and 390 gives 30. Exactly 360 stays 360.
double degrees0to360(double d)
{
    if (d < 0)
        d += 360;
    if (d > 360)
        d -= 360;
    return d;
}

} // namespace

void mlSetControlInputX(double value) { controlInput[0] = unit(value); }
void mlSetControlInputY(double value) { controlInput[1] = unit(value); }
void mlSetControlInputZ(double value) { controlInput[2] = unit(value); }
// Negative and not-a-number input become 0. There is no upper limit here; the frame update clamps
// the position.
void mlSetThrottleInput(double value) { throttleInput = value > 0 ? value : 0; }

void mlSetThrottleLever(double value)
{
    mlSetThrottleInput(value);
    // The input function runs from -1 to 1, so a lever at 0.25 is stored as -0.5.
    imapSetFunctionValue(IMAP_ASX_THROTTLE, float(std::clamp(value, 0.0, 1.0) * 2 - 1));
}

void mlResetControlInputs()
{
    controlInput[0] = controlInput[1] = controlInput[2] = 0;
    throttleInput = 0;
}

double mlControlInput(int axis) { return axis >= 0 && axis < 3 ? controlInput[axis] : 0; }
double mlThrottleInput() { return throttleInput; }

void mlSetRangeReport(double range, uint32_t time)
{
    // Rounds to the nearest 50: 1234 becomes 1250.
    reportRange = float(std::floor(range / 50 + 0.5) * 50);
    reportTime = time;
}

void mlComputeRangeBearing(VehicleModelData* d)
{
    const Vehicle* v = d ? d->vehicle : nullptr;
    if (!v)
        return;
    reportHeading = degrees0to360(v->heading * 180 / 3.14159265358979323846);
    const int p = persGetCrewPosition();
    // Traverse is counted in turns, so 0.25 adds 90 degrees. A crew position outside 0 to 15 would
    // index past the turrets and counts as no traverse.
    const double traverse = p >= 0 && p < 16 ? d->fm.turretTraverse[p] : 0;
    reportBearing = degrees0to360(reportHeading + traverse * 6.2831854820251465 * 180 / 3.14159265358979323846);
}

float mlReportRange() { return reportRange; }
double mlReportHeading() { return reportHeading; }
double mlReportBearing() { return reportBearing; }

int mlFirstEngineWepActive(VehicleModelData* d)
{
    VehicleComponent* k = mlFindEngine(d, -1);
    return k && engineOf(*k)->wepCycle != 0 ? 1 : 0;
}

int mlAllEnginesRunning(VehicleModelData* d)
{
    // Compares totals only, so a count of 0 answers 1.
    return d && d->engines && d->engines->running >= d->engines->count ? 1 : 0;
}

void mlUpdateOwnVehicleFrame(VehicleModelData* d, OBJECT* object)
{
    if (!d)
        return;
    const uint32_t now = gmlpFrameTime;
    // The signed difference survives the clock's wrap. The first frame has no predecessor and
    // takes 0 instead of a huge step.
    const double dt = lastFrameTime ? int32_t(now - lastFrameTime) / 1000.0 : 0;
    const Vehicle* v = d->vehicle;
    const int category = v && v->type ? v->type->Type : 0;
    // An aircraft's flight controls step with the modelling loop's ticks.
    if (category != VEH_TYPE_AIR) {
        ThrottleChannel& t = d->throttle;
        // Without a response time, or if the clock stepped back, the position jumps straight to
        // the input.
        t.position = t.responseTime > 0 && dt >= 0 ? fmApproachValue(t.position, throttleInput, 1 / t.responseTime, dt)
                                                   : throttleInput;
    }
    d->throttle.position = std::clamp(d->throttle.position, 0.0, 1.0);
    if (category != VEH_TYPE_PERSON)
        cockpitUpdateGauges(d, object ? object : d->vehicle ? d->vehicle->modelRoot : nullptr);
    // A position that must be left (its turret home, or its sight blocked) hands the player on.
    if (category != VEH_TYPE_PERSON && v && v == persGetPlayerVehicle())
        persFollowLinkedPosition();
    lastFrameTime = now;
    // A report time of 0 means none is pending. The text appears once the clock has passed the
    // time, and clearing it afterwards keeps it from repeating each frame.
    if (reportTime && int32_t(now - reportTime) > 0) {
        // Each value fills its own place of the text; the text itself is never a format.
        chatPrintLocKeyFormat(0, 838, false,
                              {number(int(reportRange)), number(int(reportRange * 1.093613)),
                               number(int(reportBearing)), std::u16string(1, char16_t(176))});
        reportTime = 0;
    }
}

void mlUpdateOwnVehicleModel(OBJECT* root)
{
    persTrace("mlUpdateOwnVehicleModel");
    mlUpdateOwnVehicleFrame(persGetOwnVehicle(), root);
}

namespace {
int32_t refreshPending = 0;
VehicleModelData* ownRecord()
{
    Vehicle* v = playerGetVehicle();
    return v ? v->modelData : nullptr;
}
} // namespace

void mlUpdateOwnVehicleState(int force)
{
    VehicleModelData* d = ownRecord();
    if (d && (refreshPending || force))
        mlUpdateNearObjects(d, 1);
    // Cleared even without a record, so an old request doesn't carry over to the next vehicle.
    refreshPending = 0;
}

void mlObjectChanged(const trnObjectEntry* object)
{
    const VehicleModelData* d = ownRecord();
    if (!d || !object)
        return;
    // Only objects in the near list matter. Several changes before the next update collapse into
    // one refresh.
    for (int i = 0; i < d->nearCount; ++i)
        if (d->nearObjects[i] == object) {
            refreshPending = 1;
            return;
        }
}
