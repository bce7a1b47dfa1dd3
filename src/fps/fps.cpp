#include "fps/fps.h"

#include "veh/veh.h"

void fpsPerFrame() {}

int fpFPSControlInput(float, int, int) { return 0; }

namespace {
bool g_swimming = false; // stand-in: the first-person state machine's swimming state
}

bool fpFPSIsSwimming() { return g_swimming; }
void fpFPSSetSwimming(bool swimming) { g_swimming = swimming; }

FpsTpsStandIn& fpsTpsStandIn()
{
    static FpsTpsStandIn s;
    return s;
}
bool fpFPSIsBinoculars() { return fpsTpsStandIn().binoculars; }
bool fpFPSIsAim() { return fpsTpsStandIn().aim; }
bool fpFPSNoFirstPersonView() { return fpsTpsStandIn().noFirstPersonView; }
int fpFPSGetGuardedState() { return fpsTpsStandIn().guardedState; }
void fpFPSSetGuardedState(int state) { fpsTpsStandIn().guardedState = state; }
void fpFPSCollideSurroundings(bool) { ++fpsTpsStandIn().collideQueries; }
bool fpFPSGetOwnControlFlag20() { return fpsTpsStandIn().ownControlFlag20; }
float fpFPSWaterDepth() { return fpsTpsStandIn().waterDepth; }

void fpTPSFillLoadout(const Vehicle*, int, int* weapons, int* uniform)
{
    const FpsTpsStandIn& s = fpsTpsStandIn();
    for (int row = 0; row < 10; ++row)
        if (s.loadout[row])
            weapons[row] = s.loadout[row];
    weapons[7] = 32;
    weapons[9] = 14;
    *uniform = s.uniform;
}

void fpFPSResetState() { ++fpsTpsStandIn().resets; }
void fpFPSGetEjectPoint(OBJECT*, const float*, int) { ++fpsTpsStandIn().ejects; }
void fpFPSUpdateModels(OBJECT*, int draw)
{
    ++fpsTpsStandIn().modelUpdates;
    if (draw)
        ++fpsTpsStandIn().modelDraws;
}

FpsTrooperStandIn& fpsTrooperStandIn()
{
    static FpsTrooperStandIn trooper;
    return trooper;
}
bool fpFPSIsDead() { return (fpsTrooperStandIn().stateBits & 0x8000u) != 0; }
int fpFPSGetPlayerPose() { return fpsTrooperStandIn().pose; }
void fpFPSKillTrooper()
{
    ++fpsTrooperStandIn().kills;
    fpsTrooperStandIn().stateBits |= 0x8000u;
}
uint32_t fpFPSGetCurrentWeapon() { return fpsTrooperStandIn().currentWeapon; }
uint32_t fpFPSIsReloading() { return fpsTrooperStandIn().stateBits & 0x4000000u; }
int fpFPSIsWading() { return fpFPSWaterDepth() != 0.0f ? 1 : 0; }
uint32_t fpFPSIsProne() { return fpsTrooperStandIn().stateBits & 0x40u; }
uint32_t fpFPSIsCrouch() { return fpsTrooperStandIn().stateBits & 0x20u; }
uint32_t fpFPSIsFast() { return fpsTrooperStandIn().stateBits & 0x4u; }
uint32_t fpFPSIsWalking() { return fpsTrooperStandIn().stateBits & 0x2000000u; }
int fpFPSIsMoving(float speed)
{
    const float v = fpsTrooperStandIn().speed;
    return v * v > speed * speed ? 1 : 0;
}
void fpFPSResupplySelf(const char*) { ++fpsTrooperStandIn().resupplies; }
void fpFPSSelectNextWeapon() { ++fpsTrooperStandIn().selections; }
void fpFPSSelectPreviousWeapon() { --fpsTrooperStandIn().selections; }
void fpFPSProcessTPSEmote(uint64_t, int) { ++fpsTrooperStandIn().emotes; }
// stand-in: the first-person emotes (with their readiness checks) replace this
void fpFPSStartEmote(const char* name, const char* argument, int)
{
    FpsTrooperStandIn& s = fpsTrooperStandIn();
    ++s.startedEmotes;
    s.emoteName = name ? name : "";
    s.emoteArgument = argument ? argument : "";
}
bool fpFPSControlBlocked(int mask) { return (fpsTrooperStandIn().blockMask & uint32_t(mask)) != 0; }
void fpFPSControlBlockSet(int mask) { fpsTrooperStandIn().blockMask |= uint32_t(mask); }
void fpFPSControlBlockClear(int mask) { fpsTrooperStandIn().blockMask &= ~uint32_t(mask); }
void fpFPSControlBlockReset() { fpsTrooperStandIn().blockMask = 0; }
