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
