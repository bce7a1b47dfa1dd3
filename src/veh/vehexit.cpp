// The exit key: the player leaves the own vehicle through the vehicle's end, as the interface's
// despawn does, except in an aircraft that is still flying, where leaving means jumping.
#include "veh/vehexit.h"

#include "hud/perscrew.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "phys/physspace.h"
#include "ui/ui.h"
#include "ui/uigame.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include <cmath>

namespace {

constexpr uint32_t kGroundMask = 0x800000;
constexpr float kRayLength = 10000;
constexpr double kRayLift = 3;        // the ray starts this far above the vehicle
constexpr double kJumpHeight = 180;   // from here up the crew may jump
constexpr double kLowHeight = 6;      // between this and the jump height: too low to jump
constexpr double kMovingSpeed = 3;    // m/s; slower aircraft are parked and just end

// Whether an aircraft is flying in a state where its pilot decides (else it simply ends).
bool pilotFlying(const Vehicle* own, const VehicleModelData* d)
{
    if (!own->type || own->type->Type != VEH_TYPE_AIR || !d)
        return false;
    const double* v = d->state.velocity;
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return !persIsPositionIncapacitated(0) && d->controlMode <= 1 && !d->destroyed && speed > kMovingSpeed;
}

} // namespace

int vehOnExitVehicleKey(int pressed)
{
    if (pressed != 1 || vehHasBailedOut())
        return 0;
    Vehicle* own = playerGetVehicle();
    if (!own || own->endedTime != 0)
        return 0;
    if (pilotFlying(own, own->modelData)) {
        const double* p = vehPosition(own);
        const float hit = physRayCastWorld(kGroundMask, kRayLength, p[0], p[1], p[2] + kRayLift, 0, 0, -1, true);
        const double h = hit > 0 ? std::fabs(double(hit) - kRayLift) : 0;
        if (h == 0 || h >= kJumpHeight) {
            if (!uiFindView("bailout"))
                uiLoadView("bailout", true, true);
            return 0;
        }
        if (h > kLowHeight) {
            uiGameEvent(30, "hud.alerts.30.minalt");
            return 0;
        }
    }
    netJournal("vehOnExitVehicleKey ends the vehicle");
    uiSetCursor(0);
    vehEndOwnVehicle(2);
    return 0;
}

void vehInstallExitKey()
{
    imapSetFunctionHandler(IMAP_TMP_EXIT_VEHICLE, [](int value, int, const int*) { vehOnExitVehicleKey(value); });
}
