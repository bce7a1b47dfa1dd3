#pragma once
// Cloth parts of static models (flags, banners): the wave is a vertex program, not a
// simulation. Registered objects keep the two anchors of their model tree (the DOF nodes tagged
// "origin1" and "origin2") and a running wave angle, and draw through a callback that hands
// them to the cloth program. Main thread only.
#include <cstdint>

struct OBJECT;
class glslProgram;

struct ClothAnchors {
    float pos1[3];  // origin1's frame origin, in the object's render frame
    float pos2[3];  // origin2's frame origin
    float axis1[3]; // origin1's local y axis
    float right[3]; // origin1's local z axis
    bool read;      // looked for
    bool valid;     // both found
    int32_t waveTime;  // game clock (ms) of the last wave step
    float waveAngle;   // degrees, [0, 360)
};

// Degrees per second of game clock.
constexpr float CLOTH_WAVE_RATE = 8.0f;

// Enters (or re-enters, zeroed) the object and installs the draw callback of the GL path and
// the release callback.
void clothRegisterObject(OBJECT* object);
// Leaves the object; true. The object's release callback.
bool clothUnregisterObject(OBJECT* object);
bool clothIsRegistered(const OBJECT* object);
// The object's record, or null.
ClothAnchors* clothAnchorsOf(const OBJECT* object);
// Draw callbacks of the legacy and the core path: true when the callback drew the object (or
// skipped it on purpose), false when the normal object drawing draws it.
bool clothDrawLegacy(OBJECT* object);
bool clothDraw(OBJECT* object);
// Looks for the anchors once; a tagged node without a DOF record counts as missing.
void clothReadAnchors(OBJECT* object, ClothAnchors* anchors);
// Steps the wave to the game clock and sets "currentAngle" on the program (when given).
void clothAdvanceWave(OBJECT* object, glslProgram* program, ClothAnchors* anchors);
// The cloth step of the shader set-up: nothing to do; true.
bool clothInitShaders();
// Forgets the cached "cloth" material index (the material table was rebuilt).
void clothResetMaterialCache();
