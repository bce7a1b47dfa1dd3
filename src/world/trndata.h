#pragma once
// Terrain light and fog settings. Main thread only.

// Loads "terrain/xml/light.xml" and "terrain/xml/fog.xml"; 1 (missing files keep the defaults).
int trndataLoad();
void trndataKill();
