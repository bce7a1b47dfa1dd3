#pragma once
// Terrain light and fog files: the lighting rows of "terrain/xml/light.xml" (one per sky
// condition: row 0 clear weather, row 2 overcast) and the fog sets of "terrain/xml/fog.xml" (fog
// set k belongs to row k). Read once at terrain start-up, freed at shutdown; the sky reads them
// through the look-ups. Main thread only.
#include <cstdint>
#include <vector>

// Colour sets of a row and the colours of a set, in file order.
enum TrnColourSetIndex : int { TRN_DAY = 0, TRN_DUSK_DAWN = 1, TRN_NIGHT = 2, TRN_SET_COUNT = 3 };
enum TrnColourIndex : int {
    TRN_DIFFUSE = 0, TRN_SPECULAR, TRN_AMBIENT, TRN_HORIZON, TRN_SKY, TRN_SUN_DISK, TRN_COLOUR_COUNT
};

// Six RGBA colours, 0 to 1. After loading, the diffuse holds the file's diffuse minus the file's
// ambient (RGB), so diffuse plus ambient is the colour written in the file.
struct TrnColourSet {
    float colour[TRN_COLOUR_COUNT][4];
};

struct TrnSkyRow {
    TrnColourSet set[TRN_SET_COUNT];
    int32_t number; // 1-based position in the row list
    float scale;    // brightness factor already applied to the colours' RGB
};

// The values of one fog option over the time of day; times in seconds, in file order.
struct TrnFogOption {
    int32_t number; // 1-based position in its set
    std::vector<int32_t> times;
    std::vector<float> first, second;
};

struct TrnFogSet {
    int32_t number;
    std::vector<TrnFogOption> options;
};

// Reads both files through the file layer. A missing file leaves its list empty; a file without
// a root element logs "*** %s FAILED ***". DTDs and external entities are never loaded, entities
// never substituted and nothing but data paths is opened. Returns 1.
int trndataLoad();
// Frees rows and fog sets; logs "[trndataKill]".
void trndataKill();

// The row of that index; row 0 for an index outside the list; null when there are no rows.
const TrnSkyRow* trndataGetSkyRow(int index);
// Option `option` of fog set `set`. A set outside the list gives option 0 of set 0; an option
// outside the set gives its option 0. Null without fog sets or when the chosen set has no options.
const TrnFogOption* trndataGetFogOption(int set, int option);
int trndataGetRowCount();
int trndataGetFogSetCount();

// HHMM (1830 is 18:30) as seconds since midnight; -1 for a time outside 0 to 2400 or with
// minutes above 59.
int32_t trndataFogTimeToSeconds(int32_t hhmm);
