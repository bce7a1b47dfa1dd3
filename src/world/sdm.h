#pragma once
// Terrain SDM build mode.

// Builds every ".sdm" file and writes its reports; start-up continues afterwards.
void sdmBuildMain(int mode, int a, int b);
