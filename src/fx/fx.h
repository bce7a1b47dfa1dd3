#pragma once
// Particle effects and weather. Main thread only.
#include <cstdint>

void fxClearWeather();
void fxInitWeather();
// Frees every sound slot and releases the ambience.
void fxMgrKill();
void KillFxSystem();
// Per-frame steps.
void fxUpdateParticles();
void fxUpdateWeatherSounds();
void fxUpdateEffectSounds();
void fxDrawScreenEffects();

void fxInitParticles();
// Starts the sound slots and the region ambience with the effects.
void fxMgrInit();
// The per-frame sound step: crew-position muting and ambience hold, the slot update (reapply
// re-sends looping volumes), then the ambience.
void fxMgrUpdateSound(bool reapply);

// An effect instance: the sound slot it holds (0 or -1: none).
struct FxInstance {
    int32_t soundSlot;
};
// Stops an effect instance by its handle. Until effect instances exist this only counts the
// calls (fxKilledInstances), which is what their owners' tests look at.
void fxKillInstance(int32_t handle);
int fxKilledInstances();
// Starts precipitation with a strength index 0 to 15 (offline mode start).
void fxStartPrecipitation(int strength);

// Weather state: kind 0-4 and strength. Overcast while the kind is 2 or 4.
void fxSetWeather(int kind, int strength);
bool fxIsOvercast();
