#include "fx/fx.h"

#include "hud/pers.h"
#include "sound/fxamb.h"
#include "sound/snds.h"
#include "sound/sndslot.h"

void fxMgrKill()
{
    sndSlotFreeAll();
    fxAmbKill();
}
void fxUpdateEffectSounds() { fxMgrUpdateSound(false); }
void fxDrawScreenEffects() {}

namespace {
int g_killedInstances = 0;
}
void fxKillInstance(int32_t) { ++g_killedInstances; }
int fxKilledInstances() { return g_killedInstances; }

void fxMgrInit()
{
    sndSlotInit();
    fxAmbInit();
}

void fxMgrUpdateSound(bool reapply)
{
    if (!sndsEnabled())
        return;
    // No wounds yet, so the crew position is never incapacitated.
    sndSlotUnmutePosition(persGetCrewPosition());
    fxAmbSetSuppressed(false);
    sndSlotUpdate(reapply);
    fxAmbFrame();
}

