#pragma once
// World set-up: the weapon tables, then the world script "rivizOri.csv" with its world commands
// and its "cp", "facility", "building" and "depot_link" sections. Main thread only.

// Weapon tables ("th_vuvor/weapon"; failure ends the program with "Weapon Lists did not
// initialize"), then the world script. False when the script can't be read or a line fails.
// With the script switched off (obwldSetScript(nullptr)) only the object manager starts.
bool obwldInit();
// Terrain shutdown and the set-up's own records.
void obwldKill();

// The world script obwldInit runs ("rivizOri.csv", set by the session start-up); null, the
// default, leaves the world set-up out (tools and tests that start the object manager alone).
void obwldSetScript(const char* fileName);
const char* obwldGetScript();

// Rows accepted so far by the section of that name ("cp", "facility", "building",
// "depot_link"); -1 for another name.
int obwldSectionRows(const char* section);
// Whether "loadterrain" ran and started the terrain.
bool obwldTerrainStarted();
