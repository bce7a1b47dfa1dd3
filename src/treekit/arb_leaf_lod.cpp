/*
 * Thins one list of leaves into a shorter one: near leaves are noted as pairs, then the kept pairs
 * each become a single leaf. A leaf that ends up in no kept pair leaves nothing in the result. The
 * pairs hold pointers into the source list, so that list must neither change nor be the output
 * while they exist; BuildLevel clears them once the merge is done.
 */
#include "treekit/arb_leaf_lod.h"

#include "treekit/arb_leaf.h"
#include "treekit/arb_math.h"
#include "treekit/arb_random.h"

#include <algorithm>

void CLeafLodReducer::BuildLevel(const ArbVector<CBillboardLeaf>& leaves, ArbVector<CBillboardLeaf>& next)
{
    PairLeaves(leaves);
    MergePairs(next);
    m_aPairs.clear();
}

void CLeafLodReducer::PairLeaves(const ArbVector<CBillboardLeaf>& leaves)
{
    m_aPairs.clear();
    const size_t n = leaves.size();
    ArbVector<uint8_t> taken(n, 0);
    // The positions side by side: the scans below read nothing else of a leaf.
    ArbVector<float> at(3 * n);
    for (size_t i = 0; i < n; ++i)
        std::copy(leaves[i].m_afPosition, leaves[i].m_afPosition + 3, &at[3 * i]);
    // Written as i + 1 < n because n - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < n; ++i) {
        const float* p = &at[3 * i];
        size_t best = n;
        float bestDistance = m_fMaxDistance;
        for (size_t j = i + 1; j < n && !taken[j]; ++j) {
            const float* q = &at[3 * j];
            const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            const float d = arbApproxSqrt(dx * dx + dy * dy + dz * dz);
            // Strictly closer, so equal distances keep the earlier leaf and a maximum of 0 pairs
            // nothing.
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        if (best < n) {
            taken[best] = 1;
            m_aPairs.push_back(SPair{&leaves[i], &leaves[best]});
        }
    }
}

void CLeafLodReducer::MergePairs(ArbVector<CBillboardLeaf>& out)
{
    arbRandom random;
    out.reserve(out.size() + m_aPairs.size());
    for (const SPair& pair : m_aPairs) {
        const float u = random.GetUniform(0.0f, 1.0f);
        if (!(u > m_fDropThreshold))
            continue;
        const CBillboardLeaf& a = *pair.m_pFirst;
        const CBillboardLeaf& b = *pair.m_pPartner;
        // Whatever is not averaged below, such as slot and normals, comes from the first leaf.
        CBillboardLeaf leaf = a;
        leaf.m_afPosition[0] = (a.m_afPosition[0] + b.m_afPosition[0]) * 0.5f;
        leaf.m_afPosition[1] = (a.m_afPosition[1] + b.m_afPosition[1]) * 0.5f;
        leaf.m_afPosition[2] = (a.m_afPosition[2] + b.m_afPosition[2]) * 0.5f;
        // Slots naming no map are dropped at load; a stray one lifts nothing.
        const size_t map = a.m_nTextureSlot / 2u;
        if (m_pLeafInfo && map < m_pLeafInfo->m_aMaps.size()) {
            const SArbLeafMap& m = m_pLeafInfo->m_aMaps[map];
            // An origin of 0.5 lifts nothing; height 2, origin 1 and scale 1 lift by 0.5.
            leaf.m_afPosition[2] += m_fSizeScale * m.m_afSize[1] * 0.5f * (m.m_afOrigin[1] - 0.5f);
        }
        for (int i = 0; i < 4; ++i) {
            const uint32_t ca = a.m_anCornerColors[i], cb = b.m_anCornerColors[i];
            float color[3];
            for (int c = 0; c < 3; ++c)
                color[c] = (arbColorChannel(ca, c) + arbColorChannel(cb, c)) * 0.5f;
            leaf.SetCornerColor(color, i);
        }
        out.push_back(leaf);
    }
}
