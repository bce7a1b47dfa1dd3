// Getting on and off a ridden vehicle or the parachute, and what the soldier stands on.
#include "fps/fps.h"

#include "app/gmlp.h"
#include "character/fpsdata.h"
#include "fps/fpsarms.h"
#include "fps/fpsfire.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"

namespace {

constexpr uint32_t kPostureBits = FPS_STATE_MOVE_LOCKED | FPS_STATE_STAND | FPS_STATE_CROUCH | FPS_STATE_PRONE;

} // namespace

int fpFPSStartRiding()
{
    FPSState& s = fpFPSGetState();
    if (s.riding)
        return 0;
    s.riding = true;
    s.ridePending = false;
    s.stateFlags = (s.stateFlags & FPS_STATE_DEAD) ? 0x1108011u : 0x1100011u;
    s.eyeOffset = fpFPSGetPoseAdjustment(-1, -1, true);
    s.viewFlags &= ~FPS_VIEW_FREEZE_RECOIL;
    const int slot = fpFPSPlaySound(fpTuningText(108));
    return slot > 0 ? slot : 0;
}

int fpFPSStopRiding()
{
    FPSState& s = fpFPSGetState();
    s.stateFlags &= ~kPostureBits;
    s.ridePending = false;
    s.drawArms = s.drawWeapon = s.drawClip = true;
    if (s.riding) {
        s.riding = false;
        s.parachuteReady = false;
        if (s.stateFlags & FPS_STATE_DEAD)
            fpFPSKillTrooper();
    }
    // Lying down needs no room; rising needs room to crouch, and to stand.
    uint32_t posture = FPS_STATE_PRONE;
    int pose = 2;
    if (fpFPSRoomToRiseHook()(true)) {
        const bool stand = fpFPSRoomToRiseHook()(false);
        posture = stand ? FPS_STATE_STAND : FPS_STATE_CROUCH;
        pose = stand ? 0 : 1;
    }
    s.controlFlags &= ~(FPS_CONTROL_CROUCH | FPS_CONTROL_PRONE);
    if (pose == 1)
        s.controlFlags |= FPS_CONTROL_CROUCH;
    else if (pose == 2)
        s.controlFlags |= FPS_CONTROL_PRONE;
    s.stateFlags |= posture;
    s.poseBits = posture;
    s.poseTarget = s.poseNow = pose;
    s.eyeOffset = fpFPSGetPoseAdjustment(-1, -1, true);
    s.lastDismountTime = int(gmlpFrameTime) ? int(gmlpFrameTime) : 1;
    const int slot = fpFPSPlaySound(fpTuningText((s.stateFlags & FPS_STATE_SWIMMING) ? 110 : 109));
    return slot > 0 ? slot : 0;
}
