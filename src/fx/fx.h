#pragma once
// Particle effects and weather. Main thread only.
#include "core/vec.h"

#include <cstdint>

// The weather back to clear with no schedule (the game loop's start), and the cell order.
void fxClearWeather();
void fxInitWeather();
void KillFxSystem();
// Per-frame steps.
void fxUpdateParticles();
void fxUpdateWeatherSounds();

void fxInitParticles();
// The effects manager (fxMgrInit, fxMgrUpdate, fxMgrDraw, fxDrawScreenEffects, fxMgrKill ...).
#include "fx/fxmgr.h"

#include "fx/fxinst.h"
// Weather. kind 2 asks for precipitation with a schedule index 0 to 15, kind 1 for overcast,
// anything else for clear; in winter every request is precipitation (snow).
void fxSetWeather(int kind, int index);
// Builds the day's rain periods and thunder of a schedule index (once per index).
void fxStartPrecipitation(int index);
// Offline: a schedule of a random index.
void fxStartOfflineWeather();
// Drops of up to 48 passes of 4 probes around the eye.
void fxSpawnPrecipitation(int passes);
// The ground a drop lands on under world (x, y), as a world height: the highest terrain object
// from 1000 above to 1000 below the eye's height, else the drawn ground's height there.
double fxWeatherGroundBelow(double x, double y, double eyeZ);
// One drop landing at a world-frame ground point.
void fxSpawnDrop(const Vec3d& ground);
bool fxIsOvercast();
bool fxIsPrecipitating();
void fxInitWeatherTables();
// The settings VY7_WEATHER (at the game loop's start) and VY7_EFFECT (once a frame has a view);
// the second also applies VY7_BUILDING_STATE to the terrain objects loaded so far, every frame.
void fxApplyWeatherSetting();
void fxPlaceSettingEffect();
void fxApplyBuildingStateSetting();
// The server's season: 1 is winter.
void fxSetSeason(int season);
