#pragma once
// Game session start-up and shutdown.

// false ends start-up.
bool rnmainInit();
void rnmainKill();
// 1 while logged in to the game server.
int rnmainIsOnline();
// The near plane set by the sky, and the fog end (the far plane of the projection).
float rnmainGetNearPlane();
float rnmainGetFogEnd();
