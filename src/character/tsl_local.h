#pragma once
// Shared state and helpers of the model layer's files.
#include "character/tsl_pool.h"
#include "character/tslmodel.h"
#include "core/referenced.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class oglMaterial;
struct tsnLocalPose;

struct tslState {
    tsnLocalPose* localPose = nullptr;  // 250 bones; null until tslInit
    float* skinScratch = nullptr;       // bone matrices of parent-skeleton meshes
    uint32_t skinScratchBytes = 0;
    std::map<std::string, tsnFileRoot*> files;
    std::map<std::pair<const mesh*, const skeleton*>, tslSharedMesh*> bindings;
    std::map<const animation*, std::vector<tslEvent*>*> events;
    RefPtr<oglMaterial> material;
    tslDrawHook drawHook = nullptr;
};
tslState& tslGetState();

TSL_POOL<tslModel>& tslModelPool();
TSL_POOL<tslMesh>& tslMeshPool();
TSL_POOL<tslAnimation>& tslAnimationPool();
TSL_POOL<tslAnimationBlend>& tslAnimationBlendPool();
TSL_POOL<tslControlBlend>& tslControlBlendPool();
TSL_POOL<tslControl>& tslControlPool();
TSL_POOL<tslQueuedEvent>& tslQueuedEventPool();
TSL_POOL<tslEvent>& tslEventPool();

// Category 8, level 2.
void tslLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The game clock in milliseconds.
uint32_t tslClockMs();
inline float tslClockSeconds() { return float(tslClockMs()) / 1000.0f; }
// Frees every control of a running blend below its count and clears the slots.
void tslFreeBlendControls(tslAnimationBlend* blend, tslControlBlend* record);
// Returns the model's queued events to their pool.
void tslEmptyQueuedEvents(tslModel* model);
// The model's final transform, made the identity when it has none (stops the program when
// it cannot be allocated).
float* tslFinalTransform(tslModel* model);
