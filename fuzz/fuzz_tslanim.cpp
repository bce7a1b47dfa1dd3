// Trooper keys, headings and aim values (NaN, infinities, huge) through the key application and
// the body turning of model-less troopers: nothing non-finite reaches an angle, a target or a weight.
// fuzz-libs: vy7_client platform
#include "fuzz_common.h"
#include "fuzz_trooper_input.h"

#include "app/gmlp.h"
#include "character/tslanim.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using Input = TrooperFuzzInput;

bool sane(double a) { return std::isfinite(a) && std::fabs(a) <= 180.0 + 1e-9; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    VehicleType type{};
    type.Type = VEH_TYPE_PERSON;
    Vehicle vehicles[2];
    VehOwnControl own;
    vehicles[1].ownControl = &own;
    OBJECT objects[2];
    std::unique_ptr<tslAnimTrooper> troopers[2];
    for (int i = 0; i < 2; ++i) {
        memset(&objects[i], 0, sizeof objects[i]);
        troopers[i] = std::make_unique<tslAnimTrooper>();
        tslAnimTrooper* t = troopers[i].get();
        t->active = 1;
        t->row = -1;
        t->vehicle = &vehicles[i];
        t->object = &objects[i];
        t->weapons[0] = 1;
        t->soundState.loopSlot = t->soundState.waterSlot = -1;
        vehicles[i].type = &type;
        vehicles[i].trooperObject = &objects[i];
        objects[i].user = t;
    }
    gmlpFrameTime = 1000;
    while (in.more()) {
        int i = in.next() & 1;
        tslAnimTrooper* t = troopers[size_t(i)].get();
        Vehicle& v = vehicles[i];
        double* heading = v.ownControl ? &v.ownControl->heading : &v.heading;
        double* dir = v.ownControl ? v.ownControl->aimDirection : v.aimDirection;
        float* aim = v.ownControl ? v.ownControl->aimValues : v.aimValues;
        switch (in.next() % 6) {
        case 0:
            tslAnimSetTrooperWeapon(&objects[i], in.word());
            break;
        case 1:
            *heading = in.real();
            for (int k = 0; k < 3; ++k)
                dir[k] = in.real();
            break;
        case 2:
            for (int k = 0; k < 3; ++k)
                aim[k] = float(in.real());
            t->aimElev = float(in.real());
            objects[i].viewDistance = float(in.real());
            break;
        case 3:
            gmlpFrameTime += in.next() * 10u;
            tslAnimUpdateTurning(&t->turn, t, in.next() & 1);
            break;
        case 4:
            t->turn.baseRate = in.real();
            v.fireState = in.next();
            v.carrierId = in.next() & 1;
            break;
        default:
            tslAnimSetModelState(&objects[i], int(in.next()) - 8, int(in.next()) - 8, int(in.next()) - 8,
                                 in.next() < 10 ? 9999 : int(in.next()) - 8, in.word());
            break;
        }
        const tslAnimTurnController& c = t->turn;
        fuzzCheck(sane(c.bodyYaw) && sane(c.spineYaw) && sane(c.headYaw) && sane(c.headPitch));
        fuzzCheck(std::isfinite(c.bodyYawTarget) && std::isfinite(c.spineYawTarget) &&
                  std::isfinite(c.headYawTarget) && std::isfinite(c.headPitchTarget) && std::isfinite(c.refHeading));
        fuzzCheck(t->row >= -1 && t->row <= 9 && t->pose >= 0 && t->pose <= 4 && t->move >= 0 && t->move <= 13);
        fuzzCheck(t->point >= 0 && t->point <= 13);
    }
    return 0;
}
