#pragma once
// Drawing tree types: per kind (branches, fronds, leaves) a begin that applies the kind's
// material and the wind, per-type and per-tree uniforms, and either one draw per tree (legacy
// path) or instance batches of up to 1024 trees a type, kind and level drawn through the shared
// buffer "dynamicglobal" (core path). Then the world passes that walk the culled lists.
// Main thread only, GL context current.
#include <cstdint>

class CTree;
class oglMaterial;
struct TreeInstance;

// One queued tree as the tree programs read it from the shared buffer: two texels.
struct AtfInstanceRecord {
    float rotation[4]; // sine and cosine of the yaw, minus the sine, scale
    float position[4]; // relative to the world origin, and the fade alpha (0 to 1)
};
static_assert(sizeof(AtfInstanceRecord) == 32, "the tree programs read two vec4 texels a tree");

constexpr int ATF_BATCH_LEVELS = 4;
constexpr int ATF_BATCH_SIZE = 1024;

void atfBeginBranches(CTree* tree);
void atfBeginFronds(CTree* tree);
void atfBeginLeaves(CTree* tree);
void atfEndBranches(CTree* tree);
void atfEndFronds(CTree* tree);
void atfEndLeaves(CTree* tree);
void atfSetWindUniforms(oglMaterial* material);
void atfSetBranchDiffuseScale(CTree* tree);
void atfSetFrondDiffuseScale(CTree* tree);
void atfSetLeafDiffuseScale(CTree* tree);
void atfSetLeafCameraAngle(CTree* tree, float azimuth, float pitch);
void atfSetBranchInstanceUniforms(CTree* tree, const float position[3], const float rotation[4], float offset);
void atfSetFrondInstanceUniforms(CTree* tree, const float position[3], const float rotation[4], float offset);
void atfSetLeafInstanceUniforms(CTree* tree, const float position[3], const float rotation[4], float offset);
void atfSetTreeInstanceUniforms(oglMaterial* material, const float position[3], const float rotation[4], float offset);
void atfQueueBranchInstance(CTree* tree, const TreeInstance* instance, const float positionAlpha[4],
                            const float rotation[4]);
void atfQueueFrondInstance(CTree* tree, const TreeInstance* instance, const float positionAlpha[4],
                           const float rotation[4]);
void atfQueueLeafInstance(CTree* tree, const TreeInstance* instance, const float positionAlpha[4],
                          const float rotation[4], int layer);
// Each draws and empties the kind's batches; the triangles drawn.
uint32_t atfFlushBranchInstances(CTree* tree);
uint32_t atfFlushFrondInstances(CTree* tree);
uint32_t atfFlushLeafInstances(CTree* tree);
void atfDrawTreeBranches(CTree* tree, const TreeInstance* instance);
void atfDrawTreeFronds(CTree* tree, const TreeInstance* instance);
void atfDrawTreeLeaves(CTree* tree, const TreeInstance* instance, int level);
void atfApplyBillboardMaterial(CTree* tree);
void atfApplyHorizontalBillboardMaterial(CTree* tree);
// The records a kind holds at a level (0 branches, 1 fronds, 2 leaves); -1 outside.
int atfQueuedInstances(const CTree* tree, int kind, int level);

// Tree geometry draws so far (plain and instanced alike).
uint64_t atfTreeDrawCalls();

// ---------------------------------------------------------------- passes
void atfSetBillboardConstants(class glslProgram* program);
void atfSetBillboardConstantsCore();
void atfSetBillboardUniforms();
void atfSetBillboardUniformsCore();
void atfDrawFronds();
void atfDrawLeaves();
void atfDrawHorizontalBillboards();
void atfDrawBranchesCore();
void atfDrawFrondsCore();
void atfDrawLeavesCore();
