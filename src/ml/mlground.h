#pragma once
// Ground data: one row per surface name (terrain ground types, textures and materials of terrain
// objects) saying how gear grips and rolls on it, whether it is water, what a hit on it sounds
// like and which clutter grows on it. Read once at start-up; main thread.
#include <cstdint>

struct OBJECT;
struct Vehicle;

constexpr int ML_GROUND_ROWS = 2048;
constexpr float ML_WATER_ROLLING = 199.0f;

struct GroundType {
    char name[32]; // lower case
    float bumpSize, bumpHeight;
    float friction, slidingFriction;
    float rollingFactor; // 199 marks water
    int32_t clutterKinds[3];
    float clutterValues[2];
    char hitSounds[3][32];
    float hitValues[2];
    int32_t extraValues[3];
    int32_t surfaceId;
    int32_t radialClutterKinds[5];
    int32_t clutterDensity; // 1 to 4
};

// Fills the table from the text of a ground file (replacing what it held). The rows read.
int mlParseGroundData(const char* text, uint32_t size);
// Reads "vehicles\ground.csv", else "vehicles\ground.txt". 0, or 1 when neither exists.
int mlReadGroundData();
// Empties the table.
void mlClearGroundData();
int mlGroundRowCount();

// The row of the name (any case), or null.
const GroundType* mlFindGroundType(const char* name);
// The row of a surface path's bare name ("folder\Grass.bmp" finds grass), else the "default" row.
const GroundType* mlGroundTypeForSurface(const char* path);
// One of the row's three hit sounds at random and its two values. 0, or 1 without argument or row.
int mlGetGroundEffect(const char** sound, float* value1, float* value2, const char* path);
// The contact values of the surface of object (any out may be null), adjusted for the player's
// own vehicle (sea vehicle, water, its friction factors while level when applyVehicleFriction).
// 0, or 1 when the object is absent or no row answers.
int mlGetGroundProperties(float* bumpSize, float* bumpHeight, float* friction, float* slidingFriction,
                          float* rollingFactor, int* surfaceId, OBJECT* object, int applyVehicleFriction);
// The clutter kinds, values and density of the surface. 0, or 1 without argument or row.
int mlGetClutterData(int32_t kinds[3], float values[2], int32_t* density, const char* path);
// The five radial clutter kinds. 0, or 1 without row.
int mlGetRadialClutter(int32_t kinds[5], const char* path);
// The surface name of a terrain object: its first surface name, else its second.
const char* mlObjectSurfaceName(const OBJECT* object);
// The surface whose ground row a contact with object reads. An object that is water to the terrain
// (a face flagged water, a tile of a water texture) is water to gear and hull alike, whatever row
// its own surface name finds: then water (the caller's, filled here) naming the "water" row.
// Else object itself.
OBJECT* mlContactSurfaceOf(OBJECT* object, OBJECT* water);
// The surface under the vehicle (from 0.25 m above its position down, trees left out): 1 with
// water set when its rolling factor is 199 (a sea vehicle's reads 1 on water), 0 when none.
int mlGetSurfaceBelow(const Vehicle* vehicle, int* water);
// The last surface id and object mlGetSurfaceBelow found, for the footing code.
int mlSurfaceBelowId();
const OBJECT* mlSurfaceBelowObject();
