#pragma once
// Light table of the world: named light sources (sun, moon, lamps) that the device's shader
// uniforms and the sky read. Main thread only.
#include <cstdint>

struct LIGHT_SOURCE {
    char name[32];
    uint32_t flags; // bit 0: on
    uint32_t kind;  // 1 point, 2 spot, 3 directional
    float diffuse[4];
    float specular[4];
    float ambient[4];
    float position[3];
    float direction[3];
    float range, falloff;
    float attenuation0, attenuation1, attenuation2; // constant, linear, quadratic
    float theta, phi;
    int32_t index;
    void (*callback)(LIGHT_SOURCE* light);
};

enum : uint32_t { LIGHT_ON = 1 };

// The number of used entries and, in *table (may be null), the zero-filled table itself.
int lightGetTable(LIGHT_SOURCE** table);
