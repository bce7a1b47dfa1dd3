// The tree engine's levels of detail: the engine LOD block, the leaf LOD block and the leaf
// levels made by reduction.
#include "treekit/arb_engine.h"
#include "treekit/arb_error.h"
#include "treekit/arb_file.h"
#include "treekit/arb_indexed.h"
#include "treekit/arb_random.h"
#include "treekit/arb_leaf_lod.h"
#include "treekit/arbora_local.h"

#include <algorithm>

namespace {

// More leaf levels than anyone draws: a count beyond it is not a real file's.
constexpr int32_t kMaxLeafLodLevels = 1024;

} // namespace

// The block is a run of token and value pairs that may come in any order; a repeated token
// overwrites the earlier value. The end token is tested only after a pair has been handled, so a
// block must hold at least one field: 9006 as the first token lands in the default case and
// throws. Fields stored before a throw keep their new values.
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
            // The count is read whether or not it is used, so that the next ReadInt lands on a
            // token and not on this value.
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

// Writes the begin token 9005 as well, which ParseEngineLod does not accept: whoever reads the
// block back must consume it first.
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
    // Swapping with an empty temporary gives the storage back too; clear() would keep the outer
    // list's capacity.
    ArbVector<ArbVector<CBillboardLeaf>>().swap(m_aLeafLods);
}

void CTreeEngine::AllocateLeafLods()
{
    if (m_bLeafLodRead)
        return;
    // Releasing first makes each level start empty, since resize alone would keep the leaves of
    // levels that already exist. A negative count gives no levels.
    ReleaseLeafLods();
    m_aLeafLods.resize(static_cast<size_t>(std::max(m_cLeafInfo.m_nLodLevels, 0)));
}

// After the count come the levels, each opened by 7002 and closed by 7003, with one 7004 before
// each leaf; 7001 ends the block. A count of 3 followed by a single level leaves levels 1 and 2
// empty.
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
            // The leaf is parsed before its slot is judged, because a dropped leaf must still be
            // consumed from the file. Two slots belong to each map: with 3 maps, slots 0 to 5 pass
            // and 6 is dropped. The leaf maps must therefore be in place before this block is
            // read, as with none no leaf is kept.
            leaf.Parse(file);
            // A slot naming no leaf map would send placement and the leaf cards past the maps.
            if (leaf.m_nTextureSlot / 2u < maps)
                leaves.push_back(leaf);
        }
    }
    // Set only once the whole block has been read. From here on AllocateLeafLods leaves the levels
    // alone and ParseEngineLod no longer changes their count.
    m_bLeafLodRead = true;
}

void CTreeEngine::ComputeLeafLods(float sizeIncrease)
{
    // -1 marks that no map has given a distance yet. The largest product of tolerance and longer
    // map side wins: tolerance 0.5 and a 4 by 6 map give 3, so the reducer's distance limit
    // becomes 30.
    float m = -1.0f;
    for (const SArbLeafMap& map : m_cLeafInfo.m_aMaps)
        m = std::max(m, m_cLeafInfo.m_fSpacingTolerance * std::max(map.m_afSize[0], map.m_afSize[1]));
    if (m == -1.0f)
        m = 10.0f;
    if (m_aLeafLods.empty())
        return;
    // Level 0 is a full copy of the leaves, and each later level is reduced from the one before
    // it, so the levels must be built in ascending order.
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

void CTreeEngine::ComputeBranchLods()
{
    ArbVector<CBranch*> list;
    if (m_pTrunk && m_pBranchGeometry && m_pBranchGeometry->VertexCount() > 0)
        CollectBranches(m_pTrunk, list);
    float largest = 0.0f, sum = 0.0f;
    for (const CBranch* branch : list) {
        const float w = std::max(0.0f, branch->m_fSizeMeasure);
        largest = std::max(largest, w);
        sum += w;
    }
    arbRandom random;
    // With largest 10 and tolerance 0.25 the bar is 7.5: a measure of 8 is kept, one of exactly
    // 7.5 is not. At tolerance 0 no branch passes, and all are ranked with jitter.
    const float keep = (1.0f - m_fBranchKeepTolerance) * largest;
    ArbVector<CBranch*> rest, kept;
    rest.reserve(list.size());
    for (CBranch* branch : list) {
        const float s = branch->m_fSizeMeasure;
        if (!(s > keep)) {
            const float e = random.GetUniform(0.0f, m_fBranchWeightJitter);
            // The draw pulls the priority toward the largest measure: s 2, largest 10 and e 0.5
            // give 6, which overtakes an unjittered 5. The measure itself is unchanged and still
            // drives the LOD budget below.
            branch->m_fLodPriority = std::max(0.0f, (1.0f - e) * s + e * largest);
            rest.push_back(branch);
        } else {
            branch->m_fLodPriority = s;
            kept.push_back(branch);
        }
    }
    auto larger = [](const CBranch* a, const CBranch* b) { return a->m_fLodPriority > b->m_fLodPriority; };
    std::sort(rest.begin(), rest.end(), larger);
    std::sort(kept.begin(), kept.end(), larger);
    // Each kept branch goes to the front in turn: the kept ones lead, smallest first.
    list.assign(kept.rbegin(), kept.rend());
    list.insert(list.end(), rest.begin(), rest.end());

    if (!m_pBranchGeometry)
        return;
    // Strips written by an earlier run name lists that are rebuilt now.
    for (const CBranch* branch : list)
        branch->m_nStripLod = -1;
    CIndexedGeometry& geometry = *m_pBranchGeometry;
    const int32_t count = geometry.m_nNumLods;
    for (int32_t k = 0; k < count; ++k) {
        if (k == 0)
            geometry.ResetFirstLod();
        // The share runs evenly from highest to lowest: 1 and 0.2 over three LODs give 1, 0.6 and
        // 0.2. A single LOD takes everything, which also avoids dividing by count - 1 = 0.
        const float f = count < 2 ? 1.0f
                                  : m_fBranchLodHighest + (m_fBranchLodLowest - m_fBranchLodHighest) *
                                                              static_cast<float>(k) / static_cast<float>(count - 1);
        size_t taken = 0;
        float measured = 0.0f;
        // Branches are taken from the front until the share is reached, including the one that
        // crosses it: with sum 20 and f 0.5, measures 6 and 5 are both taken. Each LOD starts
        // again at the front, so a smaller share uses a leading part of the same order.
        while (taken < list.size() && f * sum > measured)
            measured += list[taken++]->m_fSizeMeasure;
        geometry.m_nStripCounter = 0;
        // A later LOD with nothing taken gets no strips, while LOD 0 gets one null strip of length
        // 0.
        if (k > 0 || taken > 0) {
            // The LOD's whole index list in one allocation.
            size_t indices = 0;
            for (size_t i = 0; i < taken; ++i)
                indices += static_cast<size_t>(list[i]->StripLength());
            ArbVector<int32_t>& lodList = geometry.m_aIndexLists[static_cast<size_t>(k)];
            if (lodList.capacity() < lodList.size() + indices)
                lodList.reserve(lodList.size() + indices);
            for (size_t i = 0; i < taken; ++i)
                list[i]->AddStrips(k, geometry);
        }
        else
            geometry.AddStrip(0, nullptr, 0);
    }
}
