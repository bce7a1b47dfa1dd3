// Tree type drawing: kind begin and end, the uniforms the tree programs read, direct per-tree
// draws and the instance batches of the core path.
#include "vegetation/atf_draw.h"

#include "core/dbg.h"
#include "render/glsl.h"
#include "render/oglmaterial.h"
#include "render/uniform.h"
#include "render/vertexbuffer.h"
#include "treekit/arbora_wind_model.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace {

// Draws the branches, fronds and leaves of a tree type, either tree by tree or in instance
// batches. For batches, a begin call empties the counts and applies the material, the queue calls
// copy records into the tree's memory, and the flush uploads and draws them level by level. Direct
// draws set the instance uniforms instead and issue one draw a tree. The public functions are thin
// fronts that choose a Kind for shared helpers. Batch memory belongs to the level, not the kind,
// so one kind must be flushed before another is queued on the same tree.
enum Kind { BRANCHES = 0, FRONDS = 1, LEAVES = 2 };

// Only ever grows, so a count for one frame is the difference between two readings.
uint64_t g_drawCalls = 0;

// Every tree geometry draw goes through here, so the draws can be counted.
void drawPart(oglVertexBuffer* buffer, int instances, int primitive, int p)
{
    ++g_drawCalls;
    if (instances == 1)
        buffer->draw(primitive, p);
    else
        buffer->drawInstanced(instances, primitive, p);
}

// Indexed by Kind, so the order must follow the enum.
constexpr int kCurrent[3] = {CTree::CURRENT_BRANCH, CTree::CURRENT_FROND, CTree::CURRENT_LEAF};

oglMaterial* current(CTree* tree, Kind kind)
{
    return tree ? tree->material(kCurrent[kind]) : nullptr;
}

// Null for a missing material as well as for one without a program; setUniform takes null as
// nothing to do, so callers pass the result straight on.
glslProgram* programOf(oglMaterial* material)
{
    return material && material->usesProgram() ? material->getProgram() : nullptr;
}

// Sets one uniform the program has (a missing one is skipped) and uploads it.
template <class Set>
void setUniform(glslProgram* program, const char* name, Set set)
{
    if (!program)
        return;
    if (Uniform* u = program->findUniform(name)) {
        set(u);
        program->applyUniform(u);
    }
}

void begin(CTree* tree, Kind kind)
{
    if (!tree)
        return;
    // Cleared before the material is looked up, so a type without one also starts empty. Instances
    // queued earlier and not flushed are dropped.
    for (int level = 0; level < ATF_BATCH_LEVELS; ++level)
        tree->m_batchCounts[kind][level] = 0;
    oglMaterial* material = current(tree, kind);
    if (!material)
        return;
    material->apply();
    atfSetWindUniforms(material);
}

void diffuseScale(CTree* tree, Kind kind)
{
    if (!tree)
        return;
    // Element 0 is a factor common to all kinds and elements 1 to 3 belong to branches, fronds and
    // leaves: 0.5 and 1.2 give 0.6.
    const float scale = tree->m_shaderSupport[1 + kind] * tree->m_shaderSupport[0];
    setUniform(programOf(current(tree, kind)), "diffuseScale", [&](Uniform* u) { u->setFloat(scale); });
}

// Strip length of a branch or frond level with exactly the strips the builder drew; 0 when the
// level can't be drawn.
int32_t stripLength(const SGeometry::SIndexed& g, int level)
{
    // The order matters: level is checked against the number of levels before it indexes an array,
    // and each pointer is checked before it is read.
    if (level < 0 || level >= ATF_BATCH_LEVELS || static_cast<uint32_t>(level) >= g.m_nNumLods || !g.m_pNumStrips ||
        g.m_pNumStrips[level] < 1 || !g.m_pStripLengths || !g.m_pStripLengths[level])
        return 0;
    return g.m_pStripLengths[level][0];
}

// Returns a reference into the geometry passed in, which must outlive it.
const SGeometry::SIndexed& indexed(const SGeometry& geometry, Kind kind)
{
    return kind == BRANCHES ? geometry.m_sBranches : geometry.m_sFronds;
}

// Branches and fronds have one part each, with the level chosen as a primitive inside it; each
// leaf level is a part of its own. -1 means there is nothing to draw.
int part(const CTree* tree, Kind kind, int level)
{
    if (kind == BRANCHES)
        return tree->m_branchPart;
    if (kind == FRONDS)
        return tree->m_frondPart;
    return level >= 0 && level < CTree::kLeafParts ? tree->m_leafParts[level] : -1;
}

uint32_t flush(CTree* tree, Kind kind);

// Copies one instance into the batch of its level. A level of -1, which marks a kind the tree
// doesn't show at its distance, ends here without an effect.
void queue(CTree* tree, Kind kind, int level, const float positionAlpha[4], const float rotation[4])
{
    if (!tree || !positionAlpha || !rotation || level < 0 || level >= ATF_BATCH_LEVELS)
        return;
    if (kind == LEAVES) {
        if (level >= tree->GetNumLeafLodLevels())
            return;
    } else {
        SGeometry geometry;
        tree->GetGeometry(geometry, kind == BRANCHES ? 1 : 2);
        const SGeometry::SIndexed& g = indexed(geometry, kind);
        if (static_cast<uint32_t>(level) >= g.m_nNumLods || !g.m_pNumStrips || g.m_pNumStrips[level] < 1)
            return;
    }
    // Allocated at the first instance of a level and kept. Each instance takes two entries of four
    // floats, hence twice the batch size.
    std::vector<std::array<float, 4>>& batch = tree->m_batches[level];
    if (batch.empty())
        batch.resize(2 * ATF_BATCH_SIZE);
    int& count = tree->m_batchCounts[kind][level];
    // A full level flushes every level of the kind. count is a reference into the array that flush
    // clears, so it is 0 again afterwards and the record goes to the start.
    if (count >= ATF_BATCH_SIZE)
        flush(tree, kind);
    // Rotation first, then position and alpha: instance 3 fills entries 6 and 7. The upload in
    // flush copies this order unchanged.
    std::memcpy(batch[static_cast<size_t>(2 * count)].data(), rotation, 4 * sizeof(float));
    std::memcpy(batch[static_cast<size_t>(2 * count + 1)].data(), positionAlpha, 4 * sizeof(float));
    ++count;
}

// Uploads and draws each level in turn, because every batch is written to the start of the same
// shared buffer. Returns the triangles of this call alone, not those of flushes that queue
// started.
uint32_t flush(CTree* tree, Kind kind)
{
    if (!tree)
        return 0;
    SGeometry geometry;
    tree->GetGeometry(geometry, kind == BRANCHES ? 1 : kind == FRONDS ? 2 : 4);
    oglVertexBuffer* buffer = atfGetTreeVertexBuffer();
    oglTextureObject* shared = atfInstanceBuffer();
    uint32_t triangles = 0;
    for (int level = 0; level < ATF_BATCH_LEVELS; ++level) {
        int& count = tree->m_batchCounts[kind][level];
        const int n = count;
        // Reset before anything can fail, so a batch that isn't drawn is dropped and not tried
        // again at the next flush.
        count = 0;
        if (n <= 0)
            continue;
        const uint32_t bytes = static_cast<uint32_t>(n) * sizeof(AtfInstanceRecord);
        // Records that don't reach the buffer are not drawn: an earlier batch's would show.
        if (!shared || !shared->subData(bytes, tree->m_batches[level].data(), 0)) {
            // One flag for all trees and kinds, so a failure that repeats every frame is reported
            // once.
            static bool said = false;
            if (!said) {
                dbgMessage(1, 1, "A tree batch of %u bytes does not fit the shared buffer: not drawn", bytes);
                said = true;
            }
            continue;
        }
        const int p = part(tree, kind, kind == LEAVES ? level : 0);
        // Matches part(): a leaf level is already chosen by its part, so its primitive is 0.
        const int primitive = kind == LEAVES ? 0 : level;
        if (buffer && p >= 0)
            drawPart(buffer, n, primitive, p);
        if (kind == LEAVES) {
            // Two triangles a leaf: 5 instances of 100 leaves make 1000.
            if (level < geometry.m_nNumLeafLods && geometry.m_pLeaves)
                triangles += static_cast<uint32_t>(n) * 2u *
                             static_cast<uint32_t>(std::max(0, geometry.m_pLeaves[level].m_nLeafCount));
        } else {
            const int32_t length = stripLength(indexed(geometry, kind), level);
            // A strip of n vertices holds n - 2 triangles, so 5 instances of a strip of 12 make
            // 50. The test keeps a shorter strip from wrapping the unsigned sum.
            if (length > 2)
                triangles += static_cast<uint32_t>(n) * static_cast<uint32_t>(length - 2);
        }
    }
    return triangles;
}

void setInstance(CTree* tree, Kind kind, const float position[3], const float rotation[4], float offset)
{
    atfSetTreeInstanceUniforms(current(tree, kind), position, rotation, offset);
}

} // namespace

void atfBeginBranches(CTree* tree) { begin(tree, BRANCHES); }
void atfBeginFronds(CTree* tree) { begin(tree, FRONDS); }
void atfBeginLeaves(CTree* tree) { begin(tree, LEAVES); }
// The passes' states are the callers' to restore.
void atfEndBranches(CTree*) {}
void atfEndFronds(CTree*) {}
void atfEndLeaves(CTree*) {}

void atfSetWindUniforms(oglMaterial* material)
{
    if (!material)
        return;
    RefPtr<oglMaterial> hold(material);
    glslProgram* program = programOf(material);
    CArboraWind* wind = atfGetWind();
    if (!program || !wind)
        return;
    // The program sees no more matrices than its array holds: the programs take the index
    // modulo the count, so none reads past the array.
    int32_t n = wind->GetNumWindMatrices();
    // With 8 wind matrices and an array of 4, n becomes 4; both the upload and numWindMatrices
    // below use that smaller number.
    if (Uniform* matrices = program->findUniform("windMatrices"))
        n = std::min(n, matrices->elementCount());
    setUniform(program, "windMatrices", [&](Uniform* u) {
        // A matrix the wind doesn't supply is skipped, and its element keeps the value it had.
        for (int32_t i = 0; i < n; ++i)
            if (const float* m = wind->GetWindMatrix(static_cast<uint32_t>(i)))
                u->setMat4Element(i, m);
    });
    setUniform(program, "numWindMatrices", [&](Uniform* u) { u->setFloat(static_cast<float>(n)); });
}

void atfSetBranchDiffuseScale(CTree* tree) { diffuseScale(tree, BRANCHES); }
void atfSetFrondDiffuseScale(CTree* tree) { diffuseScale(tree, FRONDS); }
void atfSetLeafDiffuseScale(CTree* tree) { diffuseScale(tree, LEAVES); }

void atfSetLeafCameraAngle(CTree* tree, float azimuth, float pitch)
{
    setUniform(programOf(current(tree, LEAVES)), "cameraangle", [&](Uniform* u) { u->setVec2(azimuth, pitch); });
}

void atfSetBranchInstanceUniforms(CTree* tree, const float position[3], const float rotation[4], float offset)
{
    setInstance(tree, BRANCHES, position, rotation, offset);
}
void atfSetFrondInstanceUniforms(CTree* tree, const float position[3], const float rotation[4], float offset)
{
    setInstance(tree, FRONDS, position, rotation, offset);
}
void atfSetLeafInstanceUniforms(CTree* tree, const float position[3], const float rotation[4], float offset)
{
    setInstance(tree, LEAVES, position, rotation, offset);
}

// Serves the direct draws, where position, rotation and wind offset come from uniforms and must be
// set again before each tree.
void atfSetTreeInstanceUniforms(oglMaterial* material, const float position[3], const float rotation[4], float offset)
{
    glslProgram* program = programOf(material);
    if (!program || !position || !rotation)
        return;
    setUniform(program, "treepos", [&](Uniform* u) { u->setVec3(position[0], position[1], position[2]); });
    setUniform(program, "rotation", [&](Uniform* u) { u->setVec4(rotation); });
    setUniform(program, "windMatrixOffset", [&](Uniform* u) { u->setFloat(offset); });
}

// Uses the level that atfClassifyTree last stored in the instance, so culling must have run
// before; queue does the range checks.
void atfQueueBranchInstance(CTree* tree, const TreeInstance* instance, const float positionAlpha[4],
                            const float rotation[4])
{
    if (instance)
        queue(tree, BRANCHES, instance->branchLevel, positionAlpha, rotation);
}

void atfQueueFrondInstance(CTree* tree, const TreeInstance* instance, const float positionAlpha[4],
                           const float rotation[4])
{
    if (instance)
        queue(tree, FRONDS, instance->frondLevel, positionAlpha, rotation);
}

// The layer itself serves as the leaf level, and so as the part drawn. leafActive isn't looked at
// here, so the caller decides which layers are wanted.
void atfQueueLeafInstance(CTree* tree, const TreeInstance* instance, const float positionAlpha[4],
                          const float rotation[4], int layer)
{
    if (instance && (layer == 0 || layer == 1))
        queue(tree, LEAVES, layer, positionAlpha, rotation);
}

uint32_t atfFlushBranchInstances(CTree* tree) { return flush(tree, BRANCHES); }
uint32_t atfFlushFrondInstances(CTree* tree) { return flush(tree, FRONDS); }
uint32_t atfFlushLeafInstances(CTree* tree) { return flush(tree, LEAVES); }

uint64_t atfTreeDrawCalls()
{
    return g_drawCalls;
}

// -1 marks a bad argument, as opposed to 0 for an empty batch. kind takes the values of Kind.
int atfQueuedInstances(const CTree* tree, int kind, int level)
{
    if (!tree || kind < 0 || kind > 2 || level < 0 || level >= ATF_BATCH_LEVELS)
        return -1;
    return tree->m_batchCounts[kind][level];
}

// The level picks the primitive inside the single branch part; -1, no branches at this distance,
// draws nothing.
void atfDrawTreeBranches(CTree* tree, const TreeInstance* instance)
{
    if (!tree || !instance || instance->branchLevel < 0 || instance->branchLevel >= tree->GetNumBranchLodLevels())
        return;
    if (oglVertexBuffer* buffer = atfGetTreeVertexBuffer())
        drawPart(buffer, 1, instance->branchLevel, tree->m_branchPart);
}

void atfDrawTreeFronds(CTree* tree, const TreeInstance* instance)
{
    if (!tree || !instance || instance->frondLevel < 0 || instance->frondLevel >= tree->GetNumFrondLodLevels())
        return;
    if (oglVertexBuffer* buffer = atfGetTreeVertexBuffer())
        drawPart(buffer, 1, instance->frondLevel, tree->m_frondPart);
}

// Here the level picks the part, so it is checked against the size of m_leafParts as well as the
// type's own number of leaf levels.
void atfDrawTreeLeaves(CTree* tree, const TreeInstance* instance, int level)
{
    if (!tree || !instance || level < 0 || level >= tree->GetNumLeafLodLevels() || level >= CTree::kLeafParts)
        return;
    if (oglVertexBuffer* buffer = atfGetTreeVertexBuffer())
        drawPart(buffer, 1, 0, tree->m_leafParts[level]);
}

// Does nothing for a type without this material, which leaves the one applied before in force.
void atfApplyBillboardMaterial(CTree* tree)
{
    if (tree && tree->material(CTree::CURRENT_BILLBOARD))
        tree->material(CTree::CURRENT_BILLBOARD)->apply();
}

void atfApplyHorizontalBillboardMaterial(CTree* tree)
{
    if (tree && tree->material(CTree::CURRENT_HORIZONTAL))
        tree->material(CTree::CURRENT_HORIZONTAL)->apply();
}
