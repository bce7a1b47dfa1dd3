#pragma once
// Effect services of the session start-up. Main thread only.

void fxInitParticles();
void fxMgrInit();
// Starts precipitation with a strength index 0 to 15 (offline mode start).
void fxStartPrecipitation(int strength);
