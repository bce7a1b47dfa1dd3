#pragma once
// The scenario terrain's settings: its exposure file, dressed tiles, ground types and mask
// scattering. Main thread only.
struct trnObjectEntry;

class TerrainScenario {
public:
    // Reads the scenario terrain's settings again; generateMap also builds its map images.
    // stand-in: the scenario terrain loader replaces this; it leaves one journal line.
    static void Reload(bool generateMap);
};

// The settings' entry for a placed tile model and its tile name, made when absent.
// stand-in: the scenario terrain loader replaces this; it leaves one journal line, no entry.
trnObjectEntry* trnFindOrCreateTownObject(const char* model, const char* tile);
