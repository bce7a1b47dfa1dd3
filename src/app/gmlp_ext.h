#pragma once
// Services of client modules being built beside the window and the frame loop. Each has a
// weak default in gmlp_ext.cpp with the least behaviour; the module's own definition replaces
// it once it lands (then its declaration here goes too).

// Camera (view point): the per-frame view update and the viewing direction (the camera's z axis).
void camUpdateView();
void camGetViewDirection(float out[3]);

// Game session: online flag, near plane and fog end (the far plane).
int rnmainIsOnline();
float rnmainGetNearPlane();
float rnmainGetFogEnd();

// Random numbers: the one-time seeding of the game loop start-up.
int persSeedRandom();

// Preferences: the render-related values reach the new context; the store is released.
void prefApplyAfterWindow();
void prefRelease();

// Switches read by the game-loop start-up.
extern int cmdBuildSdm; // "buildsdm"
extern int cmdData;     // "data"
extern int cmdNoWor;    // "nowor"
