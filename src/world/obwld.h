#pragma once
// The object world's set-up and shutdown: the terrain named by a setting, the weapon tables, then
// the world script "rivizOri.csv" with its world commands and its "cp", "facility", "building"
// and "depot_link" sections. Main thread only.

// With the setting VY7_TERRAIN ("name" or "name,a,b": terrain name and map coordinates in
// degrees) starts that terrain and the scripted camera of VY7_TERRAIN_CAMERA first. Then, when a
// world script is set: the weapon tables ("th_vuvor/weapon"; failure ends the program with
// "Weapon Lists did not initialize") and the script. 0 when the named terrain fails to start or
// the script can't be read or a line fails (the session start-up ends), else 1.
int obwldInit();
// Runs a world script of the play mode (e.g. "offline.csv" when offline play starts) through the
// same commands and sections, so a terrain it names starts only when a player plays: 1 when the
// file is absent or ran, 0 when a line failed (logged; what ran before the line stays).
int obwldRunModeScript(const char* fileName);
// Terrain shutdown, the camera path and the terrain objects.
void obwldKill();

// The world script obwldInit runs ("rivizOri.csv", set by the session start-up); null, the
// default, leaves the script out (tools and tests that start the object world alone).
void obwldSetScript(const char* fileName);
const char* obwldGetScript();

// Rows accepted so far by the section of that name ("cp", "facility", "building",
// "depot_link"); -1 for another name.
int obwldSectionRows(const char* section);
// Whether the terrain was started (by the setting or by "loadterrain").
bool obwldTerrainStarted();
