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

void fxInitParticles();
void fxMgrInit();
// Starts precipitation with a strength index 0 to 15 (offline mode start).
void fxStartPrecipitation(int strength);

// Weather state: kind 0-4 and strength. Overcast while the kind is 2 or 4.
void fxSetWeather(int kind, int strength);
bool fxIsOvercast();
