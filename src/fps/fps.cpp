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

float fpLoadAdjustments(int pose, int move, int table)
{
    if (table < 0 || table > 1 || pose < 0 || pose > 4 || move < 0 || move > 13)
        return 0.0f;
    return fpsTpsStandIn().zAdjust[table][pose][move];
}

void fpKitLoad() { ++fpsTpsStandIn().kitsLoaded; }
void fpKitRelease(void** kit)
{
    if (*kit)
        ++fpsTpsStandIn().kitReleases;
    *kit = nullptr;
}
void fpKitAttach(void** kit, int)
{
    static int marker;
    *kit = &marker;
    ++fpsTpsStandIn().kitAttachments;
}
void fpKitKill() { fpsTpsStandIn().kitsLoaded = 0; }
void fpFPSResetState() { ++fpsTpsStandIn().resets; }
void fpFPSGetEjectPoint(OBJECT*, const float*, int) { ++fpsTpsStandIn().ejects; }
void fpFPSUpdateModels(OBJECT*, int draw)
{
    ++fpsTpsStandIn().modelUpdates;
    if (draw)
        ++fpsTpsStandIn().modelDraws;
}
