#pragma once
// The scene-pass services the material draws call: drawing one world object, instanced or
// plain, the pass mask, and the pass render targets. Least forms until the scene passes own
// them: draws go straight to the device and every call is recorded for inspection.
// Main thread only, GL context current.
#include <cstdint>
#include <vector>

struct OBJECT;
class Texture2D;

// The object's geometry with the current state: vboObjectDraw for an object with a mesh record,
// else its vertices as device format 3 (indexed when it has indices).
void scnDrawEntityGeometry(OBJECT* object);
// The object once the ordinary way (its geometry with the state its caller set).
void scnRenderEntity(OBJECT* object, int flags);
// The object's geometry drawn instances times (core GL path; nothing on the legacy path).
void scnRenderEntityInstanced(OBJECT* object, int flags, int instances);

// Pass mask of the pass running now (bit 8: late shadow pass).
bool scnIsRenderPass(uint32_t bit);
void scnSetRenderPassMask(uint32_t mask);

// The 256 x 256 RGBA8 water-reflection target, the 512 x 512 RGBA8 particle target and the
// post-render filter's copy of the frame (null until the filter makes one). Made on first use.
Texture2D* scnGetReflectionTexture();
Texture2D* scnGetParticleTexture();
Texture2D* scnGetSceneCopyTexture();
// Fills a level of a memory-backed texture entry with a colour (0xAARRGGBB) and uploads it.
void scnFillTextureLevel(int textureIndex, int level, uint32_t colour);
// Frees the targets (device shutdown).
void scnFreeEntityTargets();

// Every call above that draws, in order.
struct ScnEntityCall {
    enum Kind { GEOMETRY, RENDER, INSTANCED, SHADOW_APPLY, SHADOW_END } kind;
    OBJECT* object;
    int value; // instances, or the shadow slot / unit
    float world[16];  // the device's world matrix at the call
    uint32_t program; // the GL program current at the call
};
std::vector<ScnEntityCall>& scnEntityCalls();
// Records a call of another pass service (kind of ScnEntityCall::Kind).
void scnRecordCall(int kind, int value);
