#pragma once
// Particle effects and weather. Main thread only.

void fxClearWeather();
void fxInitWeather();
void fxMgrKill();
void KillFxSystem();
// Per-frame steps.
void fxUpdateParticles();
void fxUpdateWeatherSounds();
void fxUpdateEffectSounds();
void fxDrawScreenEffects();
