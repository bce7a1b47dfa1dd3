/*
 * Turns a press of the mapped exit key into the bail-out view, a HUD alert or the end of the own
 * vehicle. vehExitKeyInit hands exitHandler to the key map, and exitHandler passes just the key's
 * value on to vehOnExitVehicleKey. That reads the player's vehicle afresh on each press and keeps
 * no state between presses.
 */
#include "veh/vehexit.h"

#include "core/dbg.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "ml/mlmodel.h"
#include "phys/physspace.h"
#include "ui/ui.h"
#include "ui/uigame.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <cmath>

namespace {

constexpr double kAbove = 3.0;       // the ray starts this far above the vehicle
constexpr double kReach = 10000.0;   // and reaches this far down
constexpr double kBailHeight = 180.0;
constexpr double kLowHeight = 6.0;
constexpr double kMovingSpeed = 3.0; // m/s
constexpr uint32_t kGroundMask = 0x800000;

double speedOf(const VehicleModelData* d)
{
    const double* v = d->state.velocity;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void exitHandler(int value, int, const int*) { vehOnExitVehicleKey(value); }

} // namespace

int vehOnExitVehicleKey(int pressed)
{
    if (pressed != 1 || vehHasBailedOut())
        return 0;
    Vehicle* own = playerGetVehicle();
    if (!own || !own->type)
        return 0;
    const VehicleModelData* d = own->modelData;
    if (own->type->Type == VEH_TYPE_AIR && d && d->controlMode <= 1 && !own->wreckPending &&
        speedOf(d) > kMovingSpeed) {
        const double* p = vehPosition(own);
        // A result of 0 means no ground within kReach and counts as high. Otherwise the 3 m start
        // offset comes off again: a hit at 103 m gives h = 100, which raises the alert.
        const float hit = physRayCastWorld(kGroundMask, kReach, p[0], p[1], p[2] + kAbove, 0, 0, -1, true);
        const double h = hit == 0 ? 0.0 : std::fabs(double(hit) - kAbove);
        if (h == 0 || h >= kBailHeight) {
            // Loaded just once, so repeated presses do not load it again.
            if (!uiFindView("bailout"))
                uiLoadView("bailout", true, true);
            return 0;
        }
        if (h > kLowHeight) {
            uiGameEvent(30, nullptr);
            return 0;
        }
    }
    dbgMessage(DBG_VEHICLE, 1, "Exit key: the own vehicle %s ends", own->type->Id);
    vehEndOwnVehicle(0);
    return 0;
}

void vehExitKeyInit() { imapSetPermanentFunctionHandler(IMAP_TMP_EXIT_VEHICLE, exitHandler); }
