#include "fx/fx.h"

#include "hud/pers.h"
#include "sound/fxamb.h"
#include "sound/snds.h"
#include "sound/sndslot.h"

void fxClearWeather() {}
void fxInitWeather() {}
void fxMgrKill()
{
    sndSlotFreeAll();
    fxAmbKill();
}
void KillFxSystem() {}
void fxUpdateParticles() {}
void fxUpdateWeatherSounds() {}
void fxUpdateEffectSounds() { fxMgrUpdateSound(false); }
void fxDrawScreenEffects() {}

namespace {
int g_killedInstances = 0;
}
void fxKillInstance(int32_t) { ++g_killedInstances; }
int fxKilledInstances() { return g_killedInstances; }

void fxInitParticles() {}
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
void fxStartPrecipitation(int) {}

namespace {
int g_weatherKind;
}

void fxSetWeather(int kind, int) { g_weatherKind = kind; }
bool fxIsOvercast() { return g_weatherKind == 2 || g_weatherKind == 4; }
