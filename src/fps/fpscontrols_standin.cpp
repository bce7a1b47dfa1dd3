// stand-in: the weapon state machine's control step and the postures' weapon switch replace this
// file; they keep the soldier moving and turning by the held controls.
#include "fps/fps.h"

#include "fps/fpsstate.h"

void fpFPSApplyControls()
{
    FPSState& s = fpFPSGetState();
    const uint32_t cf = s.controlFlags;
    uint32_t f = s.stateFlags & ~uint32_t(0x21ff | FPS_STATE_TURN_LEFT | FPS_STATE_TURN_RIGHT | FPS_STATE_LOOK_LEFT |
                                          FPS_STATE_LOOK_RIGHT | FPS_STATE_WALKING);
    if (s.stateFlags & FPS_STATE_MOVE_LOCKED) {
        f |= FPS_STATE_STILL;
    } else if (cf & (FPS_CONTROL_FORWARD | FPS_CONTROL_AUTORUN)) {
        f |= FPS_STATE_FORWARD;
    } else if (cf & FPS_CONTROL_BACKWARD) {
        f |= FPS_STATE_BACKWARD;
    } else {
        f |= FPS_STATE_STILL;
    }
    if (!(s.stateFlags & FPS_STATE_MOVE_LOCKED)) {
        if (cf & FPS_CONTROL_STRAFE_RIGHT)
            f |= FPS_STATE_STRAFE_RIGHT;
        else if (cf & FPS_CONTROL_STRAFE_LEFT)
            f |= FPS_STATE_STRAFE_LEFT;
    }
    if (cf & FPS_CONTROL_TURN_RIGHT)
        f |= FPS_STATE_TURN_RIGHT;
    if (cf & FPS_CONTROL_TURN_LEFT)
        f |= FPS_STATE_TURN_LEFT;
    if (cf & FPS_CONTROL_LOOK_RIGHT)
        f |= FPS_STATE_LOOK_RIGHT;
    if (cf & FPS_CONTROL_LOOK_LEFT)
        f |= FPS_STATE_LOOK_LEFT;
    if (cf & FPS_CONTROL_GUNSIGHT)
        f |= FPS_STATE_AIM;
    if ((cf & FPS_CONTROL_WALK) || ((cf & FPS_CONTROL_GUNSIGHT) && (f & (FPS_STATE_FORWARD | FPS_STATE_BACKWARD))))
        f |= FPS_STATE_WALKING;
    // The posture wishes take effect at once.
    const int pose = (cf & FPS_CONTROL_PRONE) ? 2 : (cf & FPS_CONTROL_CROUCH) ? 1 : 0;
    s.poseTarget = s.poseNow = pose;
    f |= pose == 2 ? FPS_STATE_PRONE : pose == 1 ? FPS_STATE_CROUCH : FPS_STATE_STAND;
    s.stateFlags = f;
}

void fpFPSRequestWeaponSlot(int row)
{
    if (row < 0 || row > 9)
        return;
    FpsTpsStandIn& t = fpsTpsStandIn();
    ++t.weaponRequests;
    t.lastWeaponRow = row;
    fpFPSGetState().selectedSlot = row;
}

bool fpFPSLoadModels(struct Vehicle*)
{
    // stand-in: the first-person models load here; the soldier counts as ready without them
    fpFPSGetState().ready = true;
    return true;
}
