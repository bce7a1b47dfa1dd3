// The tree engine's levels of detail: the engine LOD block, the leaf LOD block and the leaf
// levels made by reduction.
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_leaf_lod.h"
#include "treekit/arbora_local.h"

#include <algorithm>

namespace {

// More leaf levels than anyone draws: a count beyond it is not a real file's.
constexpr int32_t kMaxLeafLodLevels = 1024;

} // namespace

void CTreeEngine::ParseEngineLod(CTreeFileAccess& file)
{
    int32_t token = file.ReadInt();
    do {
        switch (token) {
        case 9007:
            m_nBranchLodLevels = file.ReadInt();
            if (m_nBranchLodLevels < 0)
                throw ArbFileError("malformed engine lod data");
            break;
        case 9008: m_fBranchLodLowest = file.ReadFloat(); break;
        case 9010: m_fLeafDropThreshold = file.ReadFloat(); break;
        case 9011: {
            // Levels read from a leaf LOD block keep their count.
            const int32_t levels = file.ReadInt();
            if (!m_bLeafLodRead)
                m_cLeafInfo.m_nLodLevels = levels;
            break;
        }
        case 9012: m_fBranchLodHighest = file.ReadFloat(); break;
        case 9013: m_fBranchWeightJitter = file.ReadFloat(); break;
        case 9014: m_fBranchKeepTolerance = file.ReadFloat(); break;
        default: throw ArbFileError("malformed engine lod data");
        }
        token = file.ReadInt();
    } while (token != 9006);
}

void CTreeEngine::SaveEngineLod(CTreeFileAccess& file) const
{
    file.WriteInt(9005);
    file.WriteInt(9007);
    file.WriteInt(m_nBranchLodLevels);
    file.WriteInt(9008);
    file.WriteFloat(m_fBranchLodLowest);
    file.WriteInt(9010);
    file.WriteFloat(m_fLeafDropThreshold);
    file.WriteInt(9011);
    file.WriteInt(m_cLeafInfo.m_nLodLevels);
    file.WriteInt(9012);
    file.WriteFloat(m_fBranchLodHighest);
    file.WriteInt(9013);
    file.WriteFloat(m_fBranchWeightJitter);
    file.WriteInt(9014);
    file.WriteFloat(m_fBranchKeepTolerance);
    file.WriteInt(9006);
}

void CTreeEngine::ReleaseLeafLods()
{
    ArbVector<ArbVector<CBillboardLeaf>>().swap(m_aLeafLods);
}

void CTreeEngine::AllocateLeafLods()
{
    if (m_bLeafLodRead)
        return;
    ReleaseLeafLods();
    m_aLeafLods.resize(static_cast<size_t>(std::max(m_cLeafInfo.m_nLodLevels, 0)));
}

void CTreeEngine::ParseLeafLodData(CTreeFileAccess& file)
{
    const int32_t n = file.ReadInt();
    // Fewer levels than n may follow, so n is held only to a bound.
    if (n < 0 || n > kMaxLeafLodLevels)
        throw ArbFileError("malformed leaf lod data");
    m_cLeafInfo.m_nLodLevels = n;
    ReleaseLeafLods();
    m_aLeafLods.resize(static_cast<size_t>(n));
    const size_t maps = m_cLeafInfo.m_aMaps.size();
    size_t level = 0;
    for (int32_t token = file.ReadInt(); token != 7001; token = file.ReadInt(), ++level) {
        if (level >= m_aLeafLods.size())
            throw ArbFileError("too many leaf lod levels");
        if (token != 7002)
            throw ArbFileError("malformed leaf lod data");
        ArbVector<CBillboardLeaf>& leaves = m_aLeafLods[level];
        if (arbKit().m_nPreallocation == 1)
            leaves.reserve(200);
        for (int32_t d = file.ReadInt(); d != 7003; d = file.ReadInt()) {
            if (d != 7004)
                throw ArbFileError("malformed leaf lod data");
            CBillboardLeaf leaf;
            leaf.Parse(file);
            // A slot naming no leaf map would send placement and the leaf cards past the maps.
            if (leaf.m_nTextureSlot / 2u < maps)
                leaves.push_back(leaf);
        }
    }
    m_bLeafLodRead = true;
}

void CTreeEngine::ComputeLeafLods(float sizeIncrease)
{
    float m = -1.0f;
    for (const SArbLeafMap& map : m_cLeafInfo.m_aMaps)
        m = std::max(m, m_cLeafInfo.m_fSpacingTolerance * std::max(map.m_afSize[0], map.m_afSize[1]));
    if (m == -1.0f)
        m = 10.0f;
    if (m_aLeafLods.empty())
        return;
    m_aLeafLods[0] = m_aLeaves;
    for (size_t b = 1; b < m_aLeafLods.size(); ++b) {
        CLeafLodReducer reducer(m_cLeafInfo);
        reducer.m_fMaxDistance = 10.0f * m;
        reducer.m_fDropThreshold = m_fLeafDropThreshold;
        reducer.m_fSizeScale = 1.0f + static_cast<float>(b) * sizeIncrease;
        m_aLeafLods[b].clear();
        reducer.BuildLevel(m_aLeafLods[b - 1], m_aLeafLods[b]);
    }
}
