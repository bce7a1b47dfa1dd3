#pragma once
// The object world's set-up and shutdown around the terrain. Main thread only.

// With the setting VY7_TERRAIN ("name" or "name,a,b": terrain name and map coordinates in
// degrees) starts that terrain and the scripted camera of VY7_TERRAIN_CAMERA; without it the
// terrain waits for the world script. 0 when the named terrain fails to start (the session
// start-up ends), else 1.
int obwldInit();
void obwldKill();
