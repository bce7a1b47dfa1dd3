#pragma once
// The generation state of the tree being grown: kit-wide, valid from the start of
// CTreeEngine::Compute until the next tree is grown. One tree is grown at a time.

#include "treekit/arb_billboard_leaf.h"
#include "treekit/arb_branch.h"
#include "treekit/arb_mem.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class CLightingEngine;

class CTreeEngine;
struct SArbLeafInfo;

// The positions of one leaf list by cells of the spacing box's size, so that the spacing test
// looks at the leaves near a position instead of every earlier one (a tree of many leaves
// otherwise costs the square of their count).
struct SArbLeafGrid {
    const void* m_pList = nullptr; // the list indexed; null: none
    size_t m_nIndexed = 0;         // its leaves indexed so far
    float m_afFirst[3] = {};       // its first leaf's position, to tell a refilled list
    float m_fCell = 0.0f;
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_mCells;

    void Reset()
    {
        m_pList = nullptr;
        m_nIndexed = 0;
        m_fCell = 0.0f;
        m_mCells.clear();
    }
};

struct SArbGrowth {
    static constexpr int kTable = 1000;
    // Bounds that keep bad data from exhausting stack or memory.
    static constexpr int32_t kMaxBranchLevels = 256;
    static constexpr int32_t kMaxCrossSections = 65536;
    static constexpr int32_t kMaxSides = 65535;
    static constexpr int32_t kMaxChildren = 65536;
    static constexpr int32_t kMaxFlares = 256;
    static constexpr int32_t kMaxBranches = 65536;
    static constexpr int32_t kMaxTotalCrossSections = 262144;
    static constexpr int32_t kMaxLeaves = 65536;
    static constexpr int32_t kMaxVertices = 65535; // 16-bit strip indices

    // Entry (counter mod 1000) of the pre-drawn table; the counter moves on.
    float Next(int32_t& counter) { return m_afTable[(counter++ % kTable + kTable) % kTable]; }

    CTreeEngine* m_pEngine = nullptr;
    ArbVector<const SArbBranchInfo*> m_aLevels;
    const SRootSupportInfo* m_pRootSupport = nullptr;
    const SArbLeafInfo* m_pLeafInfo = nullptr;
    int32_t m_nWindLevel = 1;
    int32_t m_nGeometryStart = 0;
    bool m_bFloorEnabled = false;
    float m_fFloorHeight = 0.0f;
    int32_t m_nFloorLevel = 1;
    float m_fFloorExponent = 1.0f;
    float m_fFloorResistance = 1.0f;
    bool m_bSecondaryWeightDecay = false;
    bool m_bPlaceLeaves = true;
    int32_t m_nLeafLighting = 0; // the leaf lighting method: 0 dynamic
    const CLightingEngine* m_pLighting = nullptr; // the tree's; branch colours when its method is static
    float m_afTable[kTable] = {};
    int32_t m_nSurvivalCounter = 0;
    int32_t m_nRoughnessCounter = 0;
    int32_t m_nRotationCounter = 0;
    int32_t m_nWindGroup = 0;
    int32_t m_nBranches = 0;
    int32_t m_nCrossSectionsMade = 0;
    ArbVector<int32_t> m_aOrdinarySlots;
    ArbVector<int32_t> m_aAlternateSlots;
    ArbVector<CBillboardLeaf> m_aPlacedLeaves; // of the current branch, for spacing test mode 1
    SArbLeafGrid m_cLeafGrid;                  // of the list the spacing test last looked at
};

SArbGrowth& arbGrowth();

// out = a x b; out may be a or b.
inline void arbCross(const float a[3], const float b[3], float out[3])
{
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Fills the ordinary and alternate slot lists from the leaf maps (map i: slots 2i, 2i + 1).
void BuildLeafMapLists();
// Whether a leaf at t of branch takes an alternate map.
bool UseAlternateMap(const CBranch& branch, float t);
// Whether no leaf of list lies within the spacing box of slot's map around position.
bool LeafPositionFree(const float position[3], int32_t slot, const ArbVector<CBillboardLeaf>& list);
