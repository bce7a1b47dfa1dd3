#include "fx/fx.h"

void fxClearWeather() {}
void fxInitWeather() {}
void fxMgrKill() {}
void KillFxSystem() {}
void fxUpdateParticles() {}
void fxUpdateWeatherSounds() {}
void fxUpdateEffectSounds() {}
void fxDrawScreenEffects() {}

void fxInitParticles() {}
void fxMgrInit() {}
void fxStartPrecipitation(int) {}

namespace {
int g_weatherKind;
}

void fxSetWeather(int kind, int) { g_weatherKind = kind; }
bool fxIsOvercast() { return g_weatherKind == 2 || g_weatherKind == 4; }
