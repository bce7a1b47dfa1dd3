#pragma once
// The light table: up to LIGHT_MAX lights, slot n feeding device light n. Main thread only.
#include <cstdint>

constexpr int LIGHT_MAX = 8; // the device's light count (GL_MAX_LIGHTS on every stack we meet)

enum : uint32_t { LIGHT_ON = 0x1 };
enum : int32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

struct LIGHT_SOURCE;
// Per-frame callback; a non-zero result makes lightRunCallbacks report non-zero.
using LightCallback = int (*)(LIGHT_SOURCE* light);

struct LIGHT_SOURCE {
    char name[32];
    uint32_t flags;    // LIGHT_ON
    int32_t kind;      // LIGHT_POINT, LIGHT_SPOT, LIGHT_DIRECTIONAL
    float diffuse[4];  // RGBA
    float specular[4];
    float ambient[4];
    float position[3];
    float direction[3]; // unit length, or zero
    float range, falloff;
    float attenuation0, attenuation1, attenuation2; // constant, linear, quadratic
    float theta, phi;  // cone angles
    int32_t index;     // table slot
    LightCallback callback;
    uint32_t used;     // slot taken
};

// Copies the record into the first free slot with the callback (null: none). A directional
// light gets its position, normalised, as its direction (a zero position stays zero). The table
// entry, or null when the record is null or the table is full.
LIGHT_SOURCE* lightAdd(const LIGHT_SOURCE* light, LightCallback callback);
// The entry of that exact name, or null.
LIGHT_SOURCE* lightFind(const char* name);
// Sets or clears LIGHT_ON and hands the entry to the device.
void lightEnable(LIGHT_SOURCE* light, bool on);
// Hands the entry's parameters and enable bit to device light `index`.
void lightUpdate(LIGHT_SOURCE* light);
// Runs every per-frame callback; non-zero when any returned non-zero.
int lightRunCallbacks();
// The table (LIGHT_MAX entries, free ones zero) and the number of used entries.
int lightGetTable(LIGHT_SOURCE** table);
// Empties the table (object manager start-up and shutdown).
void lightClearTable();
