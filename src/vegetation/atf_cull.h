#pragma once
// Tree culling and level of detail: from the forest cells of the loaded slots, per tree type the
// lists of trees drawn as models in each pass and the billboard streams of the distant ones.
// Rebuilt only when the view or the forest changed. Main thread only.
#include <cstdint>
#include <vector>

struct TreeInstance;
struct SupercellSlot;

constexpr int ATF_MAX_TYPES = 32;

// One type's lists and billboard streams of the last culling run.
struct AtfTypeCull {
    std::vector<TreeInstance*> normal, reflection, shadow;
    std::vector<float> billboardVertices;   // 14 floats a vertex, 4 vertices a billboard
    std::vector<uint32_t> billboardIndices; // 6 a billboard
    std::vector<float> horizontalVertices;  // 15 floats a vertex
    std::vector<uint32_t> horizontalIndices;
    uint32_t nextBillboardVertex = 0, nextHorizontalVertex = 0;
};

struct AtfCullCounters {
    int trees = 0, billboards = 0, horizontals = 0;
};

void atfSetCullingRange(float range);
float atfGetCullingRange();
const AtfTypeCull& atfGetTypeCull(int type);
const AtfCullCounters& atfGetCullCounters();
// The horizontal billboards were drawn as shadow casters: no later pass of the run draws them.
void atfClearHorizontalBillboardCount();
// Distance scale (max(1, 45 / field of view)) and view factor (field of view / 90) of the frame.
float atfGetDistanceScale();
float atfGetViewFactor();

void atfSetupTreeFrame();
bool atfCullingChanged();
void atfUpdateCulling();
void atfCullTrees();
void atfCullCell(SupercellSlot* slot, int row, int column);
void atfClassifyTree(TreeInstance* instance, bool reflection, bool shadow);
// The reflection planes in world terms (a, b, c, d each) and the mask of those in use.
const std::vector<double>& atfGetReflectionPlanes();
uint32_t atfGetReflectionMask();
// Forgets the last view, so that the next check reports a change.
void atfResetCullingView();
