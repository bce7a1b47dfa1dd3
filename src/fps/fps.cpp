/*
 * Answers short questions about the own soldier from the shared state and unit flags, and passes
 * other requests on to the reload, collision, highlight and map code. The two counter records are
 * function-local statics returned by reference, so callers read and change the same instance.
 */
#include "fps/fps.h"

#include "fps/fpscollide.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "map/map.h"
#include "veh/veh.h"

void fpFPSSetSwimming(bool swimming)
{
    uint32_t& flags = fpFPSGetState().stateFlags;
    flags = swimming ? flags | FPS_STATE_SWIMMING : flags & ~uint32_t(FPS_STATE_SWIMMING);
}

FpsCounters& fpsCounters()
{
    static FpsCounters s;
    return s;
}
bool fpFPSNoFirstPersonView()
{
    // No own soldier, a killed one, or one seen from outside: the third-person body is drawn.
    const FPSUnitState* u = fpFPSOwnUnit();
    return !u || (u->unitFlags & (FPS_UNIT_DEAD | FPS_UNIT_OUTSIDE_VIEW)) ||
           (fpFPSGetState().stateFlags & FPS_STATE_DEAD);
}
int fpFPSGetGuardedState()
{
    const FPSState& s = fpFPSGetState();
    // Once the fall ends, this returns to 0 even if the other two conditions still hold.
    return s.parachuteKit && !s.parachuteReady && fpFPSIsFalling() ? 1 : 0;
}
void fpFPSSetGuardedState(int state) { fpFPSSetAutoReload(state != 0); }
void fpFPSCollideSurroundings(bool force) { fpFPSCollide(nullptr, 0, force); }
bool fpFPSGetOwnControlFlag20() { return (fpsUnitFlags() & FPS_UNIT_FALLING) != 0; }


FpsTrooperStandIn& fpsTrooperStandIn()
{
    static FpsTrooperStandIn trooper;
    return trooper;
}
void fpFPSSelectNextWeapon()
{
    ++fpsTrooperStandIn().selections;
    fpFPSHighlightWeapon(1);
}
void fpFPSSelectPreviousWeapon()
{
    // selections is a net count: two steps forward and one back leave 1.
    --fpsTrooperStandIn().selections;
    fpFPSHighlightWeapon(-1);
}
// A negative emote is sign-extended on its way to the unsigned argument, so -1 arrives with all 64
// bits set.
void fpFPSProcessTPSEmote(uint64_t key, int emote)
{
    ++fpsTrooperStandIn().emotes;
    // The three map views take it as a kind-1 map event.
    mapUpdateMinimap(key, 1, uint64_t(int64_t(emote)), 0);
}
