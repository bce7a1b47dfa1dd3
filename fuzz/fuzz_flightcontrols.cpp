// The flight controls and the autopilot: any bytes read as a run of frames, each with a frame
// time, stick, rudder and throttle inputs, a velocity, height and attitude, and a button code
// and value for the autopilot buttons. No position, trim or command may become NaN or leave its
// range.
// fuzz-libs: vy7_client
#include "fuzz_common.h"

#include "app/gmlp.h"
#include "ml/mlcontrols.h"
#include "ml/mldata.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "veh/fmautopilot.h"
#include "veh/veh.h"
#include "veh/vehautopilot.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    bool more() const { return n > 0; }
    uint8_t byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    // The model's state: finite, within the scale.
    double state(double scale) { return int8_t(byte()) / 127.0 * scale; }
    // Inputs and file values: mostly ordinary, now and then an extreme or a non-number.
    double value(double scale)
    {
        const uint8_t kind = byte();
        const int8_t v = int8_t(byte());
        switch (kind % 16) {
        case 0: return std::nan("");
        case 1: return kind & 0x10 ? 1e300 : -1e300;
        case 2: return 0;
        default: return v / 127.0 * scale;
        }
    }
};

bool finiteIn(double x, double limit) { return std::isfinite(x) && std::fabs(x) <= limit; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    VehicleType type{};
    type.Type = VEH_TYPE_AIR;
    Vehicle vehicle;
    vehicle.type = &type;
    auto* d = new VehicleModelData{};
    mlInitModelData(d);
    vehicle.modelData = d;
    d->vehicle = &vehicle;
    for (ControlChannel* c : {&d->elevator, &d->aileron, &d->rudder}) {
        c->maxSpeed = r.value(300);
        c->compressSpeed = r.value(2);
        c->responseTime = r.value(2);
        c->tabRatio = r.value(1);
        c->springTabRatio = r.value(1);
        c->tabStatic = r.value(1);
    }
    d->throttle.responseTime = r.value(3);
    fmAutopilotDefaults(&d->fm.autopilot);
    vehSetPlayerVehicleStandIn(&vehicle);
    mlResetControlInputs();
    uint32_t now = 1000;
    for (int frame = 0; frame < 64 && r.more(); ++frame) {
        now += r.byte() * 4;
        gmlpFrameTime = now;
        mlSetControlInputX(r.value(2));
        mlSetControlInputY(r.value(2));
        mlSetControlInputZ(r.value(2));
        mlSetThrottleInput(r.value(2));
        for (int i = 0; i < 3; ++i) {
            d->state.velocity[i] = r.state(400);
            d->worldState.velocity[i] = d->state.velocity[i];
            d->state.angles[i] = r.state(4);
            d->state.angularVelocity[i] = r.state(4);
            d->state.angularAcceleration[i] = r.state(10);
        }
        d->state.position[2] = d->worldState.position[2] = r.state(12000);
        d->gLoad = float(r.state(8));
        const uint8_t button = r.byte();
        if (button & 0x80)
            vehAutopilotButton(button & 1, 23 + (button >> 1) % 4, nullptr);
        if (button & 0x40)
            vehSetAutopilotMode(button % 6);
        mlUpdateOwnVehicleFrame(d);
        for (const ControlChannel* c : {&d->elevator, &d->aileron, &d->rudder})
            fuzzCheck(finiteIn(c->position, 1));
        fuzzCheck(d->throttle.position >= 0 && d->throttle.position <= 1);
        for (int i = 0; i < 3; ++i)
            fuzzCheck(std::isfinite(mlControlInput(i)));
        const AutopilotState& ap = d->fm.autopilot;
        fuzzCheck(ap.mode >= AUTOPILOT_OFF && ap.mode <= AUTOPILOT_TAKEOFF);
        if (ap.mode != AUTOPILOT_OFF)
            for (int i = 0; i < 3; ++i)
                fuzzCheck(std::isfinite(ap.trim[i]) && std::isfinite(ap.command[i]));
    }
    vehSetPlayerVehicleStandIn(nullptr);
    vehicle.modelData = nullptr;
    mlFreeModelData(d);
    mlResetControlInputs();
    return 0;
}
