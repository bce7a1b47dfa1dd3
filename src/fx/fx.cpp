#include "fx/fx.h"

#include "hud/pers.h"
#include "sound/fxamb.h"
#include "sound/snds.h"
#include "sound/sndslot.h"

void fxMgrKill()
{
    fxInstanceReleaseAll();
    fxInstanceKill();
    fxUtlKill();
    sndSlotFreeAll();
    fxAmbKill();
}
// The effects manager's frame step: sounds, then the effect instances.
void fxUpdateEffectSounds()
{
    fxMgrUpdateSound(false);
    fxInstanceUpdate();
}
void fxDrawScreenEffects() {}


void fxMgrInit()
{
    fxUtlInit();
    fxInstanceInit();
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

