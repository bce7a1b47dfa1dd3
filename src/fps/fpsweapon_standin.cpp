// stand-in: the soldier's firing routine replaces this file: aim settle, dispersion, readiness,
// the shot's bookkeeping and the reload start.
#include "fps/fpsweapon.h"

#include "app/gmlp.h"
#include "character/fpweapon.h"
#include "fps/fpsarms.h"
#include "fps/fpsfire.h"
#include "fps/fpsstate.h"
#include "net/netjournal.h"

FpsWeaponStandIn& fpsWeaponStandIn()
{
    static FpsWeaponStandIn s;
    return s;
}
float fpFPSGetAimSettle() { return fpsWeaponStandIn().aimSettle; }
float fpFPSGetDispersion() { return fpsWeaponStandIn().dispersion; }
bool fpFPSCanFire(int) { return fpsWeaponStandIn().canFire; }

// The shot: one round less, its time, the release done; bolt and single-shot weapons cycle.
void fpFPSWeaponFired(VehicleWeaponSlot*, const float*, Vehicle*)
{
    ++fpsWeaponStandIn().fired;
    netJournal("fpFPSWeaponFired");
    FPSState& s = fpFPSGetState();
    FPSWeaponData* w = fpFPSWeaponInHand();
    s.lastShotTime = int32_t(gmlpFrameTime);
    s.stateFlags &= ~FPS_STATE_RELEASE_SHOT;
    if (!w)
        return;
    if (w->roundsInWeapon > 0)
        --w->roundsInWeapon;
    const int kind = w->weaponType;
    if (kind == FPS_WEAPONTYPE_RIFLE || kind == FPS_WEAPONTYPE_ATR)
        s.stateFlags |= FPS_STATE_RECYCLE;
}

bool fpFPSNeedsReload(VehicleWeaponSlot*, int) { return fpsWeaponStandIn().needsReload; }

// The reload starts: reloading, the request taken, the reload state on the weapon in hand and
// the rounds filled from the magazine.
void fpFPSStartReload()
{
    ++fpsWeaponStandIn().reloads;
    netJournal("fpFPSStartReload");
    FPSState& s = fpFPSGetState();
    if (!s.ready)
        return;
    s.viewFlags &= ~FPS_VIEW_RELOAD_REQUEST;
    s.stateFlags |= FPS_STATE_RELOADING;
    int state = RELOAD;
    fpFPSWeaponStateCheck(&state);
    if (state == SIT)
        state = RELOAD;
    fpFPSChangeState(s.weaponInHand, state, -1, -1);
    s.weaponState = state;
    // Staged reloads fill round by round; the others at once.
    const FPSWeaponData* w = fpFPSWeaponInHand();
    const int id = s.weaponInHand;
    const bool staged = w && (w->weaponType == FPS_WEAPONTYPE_REVOLVER || id == RG_VB || id == LEBELMLE ||
                              id == SPRINGFIELD1903);
    if (!staged)
        fpFPSRefreshRounds(s.currentSlot);
}
int fpFPSGetAmmoChoice(int) { return fpsWeaponStandIn().ammoChoice; }
