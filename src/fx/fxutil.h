#pragma once
// Small routines the effect instances, explosions and weapons code share, the material hit
// properties and the generic explosions by charge. Main thread only.
#include "core/vec.h"
#include "fx/datafx.h"
#include "fx/fxanchor.h"

#include <cstdint>
#include <string>

struct OBJECT;
struct Vehicle;

// A full-screen grid vertex (32 bytes).
struct FxGridVertex {
    float x, y, z, reserved;
    uint32_t colour, specular;
    float u, v;
};
struct FxGridMesh {
    FxGridVertex* vertices = nullptr; // the caller frees with delete[]
    int count = 0;
};

// Four key times (game-clock ms) and the values at them.
struct FxKeyTimes {
    int32_t t[4];
};

void fxSetNodeMatrix(OBJECT* node, const float m[16]);
OBJECT* fxUsableObject(OBJECT* object);
void fxNodeDirection(const FxFirePointNode* node, const float* matrix, Vec3f* out);
void fxNodePointToWorld(const FxFirePointNode* node, const float* matrix, Vec3d* out);

// Interpolation at now over the four keys; before t0 the first segment extrapolates.
float fxKeyScalar(const FxKeyTimes& times, const float keys[4]);
void fxKeyColor(const FxKeyTimes& times, const float keys[16], float* r, float* g, float* b);
void fxKeyAlpha(const FxKeyTimes& times, const float keys[16], float* a);
void fxKeyVector(const FxKeyTimes& times, const float keys[12], float out[3]);

enum : uint32_t { FXIF_RISE = 0x1, FXIF_FALL = 0x400 };
void fxApplyDrag(float velocity[3], float drag, int32_t lastUpdate);
void fxIntegrate(float velocity[3], double position[3], int32_t lastUpdate, uint32_t flags);
// 1 with the ground point (world, z lowered by 1) below a render position, else 0 (out untouched).
int fxGroundBelow(const Vec3f& renderPosition, Vec3d* ground);

float fxCos(int32_t degrees);
float fxSin(int32_t degrees);
void fxAtlasRect(AtlasRect* out, int32_t index);
void fxAtlasRectByName(AtlasRect* out, const char* name);
void fxBindAtlasTexture();
void fxWorldToRender(Vec3f* out, const Vec3d& world);
float fxEyeDistanceSq(const Vec3f& renderPosition);
int fxVehicleVelocity(const Vehicle* vehicle, double out[3]);
int fxBuildGridMesh(int columns, int rows, float width, float height, float u0, float v0, float u1, float v1,
                    FxGridMesh* out);
// The effects wind: never set by the client, so (0, 0).
void fxGetWind(float* x, float* y);

// Material hit properties, read from "fx/xml/materialprops.xml" (the path may be overridden
// for tests). 0 when the file parsed but had no root element.
struct MaterialProps {
    std::string sound1, sound2, sound3, bulleteffectname, name;
    int32_t bullettype = 0;
    float minvolume = 0, maxvolumeenergy = 0;
};
int fxUtlInit(const char* path = nullptr);
void fxUtlKill();
int fxMaterialRandomSound(const char* name, const char** sound, float* minVolume, float* maxVolumeEnergy);
const char* fxMaterialBulletEffect(const char* name);
// Whether the named material has hit sounds (no random draw).
bool fxMaterialHasSounds(const char* name);
int fxMaterialBulletType(const char* name);

// Generic explosions by charge at a world position; the name chosen (for tests and logs).
const char* fxExplosionName(double charge, bool water);
// A named group switched on, released when done and placed at (x, y, -z) of a world position;
// null when the name makes no group.
struct TransformEffect;
TransformEffect* fxSpawnPlacedEffect(const char* name, const Vec3f& vector, const double position[3]);
int fxExplosionLand(const double position[3], double charge);
int fxExplosionWater(const double position[3], double charge);
int fxDamageParticle(const double point[3], const float vector[3], float size, double speed);
