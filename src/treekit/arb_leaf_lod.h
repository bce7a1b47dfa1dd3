#pragma once
// Leaf LOD reduction: a lower leaf level is made from the one before it by pairing near leaves
// and replacing kept pairs by one leaf between them.

#include "treekit/arb_billboard_leaf.h"
#include "treekit/arb_mem.h"

struct SArbLeafInfo;

class CLeafLodReducer {
public:
    struct SPair {
        const CBillboardLeaf* m_pFirst;
        const CBillboardLeaf* m_pPartner;
    };

    explicit CLeafLodReducer(const SArbLeafInfo& leafInfo) : m_pLeafInfo(&leafInfo) {}

    // Pairs the previous level's leaves and merges the kept pairs into next; the previous level
    // is only read, so no working copy is made.
    void BuildLevel(const ArbVector<CBillboardLeaf>& leaves, ArbVector<CBillboardLeaf>& next);
    // Each leaf but the last takes the nearest later leaf closer than the maximum distance; the
    // scan stops at the first leaf already taken.
    void PairLeaves(const ArbVector<CBillboardLeaf>& leaves);
    // One draw per pair, in order: a pair whose draw exceeds the drop threshold becomes one
    // leaf at the pair's midpoint (lifted by the map's origin) with averaged corner colours.
    void MergePairs(ArbVector<CBillboardLeaf>& out);

    ArbVector<SPair> m_aPairs;
    float m_fMaxDistance = 0.0f;
    float m_fDropThreshold = 0.0f;
    const SArbLeafInfo* m_pLeafInfo;
    float m_fSizeScale = 1.0f;
};
