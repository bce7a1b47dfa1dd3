#pragma once
// A tree's frond parameters and frond maps, read from and written to their ATF sections. The
// branch generator reads the frond level, the switch and the condition values.

#include "treekit/arb_mem.h"
#include "treekit/arb_spline.h"

#include <cstdint>

class CTreeFileAccess;

struct SFrondMap {
    ArbString m_strName; // the file name alone
    float m_fSizeScale = 0.5f;
    float m_fSizeFactor = 1.0f;
    float m_fMinAngle = 0.0f;
    float m_fMaxAngle = 0.0f;
};

// stand-in: "Tree geometry for the renderer" adds the guides, their LOD lists, extrusion and blades.
class CFrondEngine {
public:
    CFrondEngine();
    CFrondEngine(const CFrondEngine&) = delete;
    CFrondEngine& operator=(const CFrondEngine&) = delete;

    // Reader positioned after the section's begin token; reads through its end token.
    void ParseFrondInfo(CTreeFileAccess& file);
    void ParseSupplementalFrondInfo(CTreeFileAccess& file);
    void SaveFrondInfo(CTreeFileAccess& file) const;
    void SaveSupplementalFrondInfo(CTreeFileAccess& file) const;

    int32_t m_nLevel = 1;
    int32_t m_nType = 1; // 0 blades, 1 extrusion
    int32_t m_nBlades = 2;
    arbBezierSpline m_cProfile;
    int32_t m_nProfileSegments = 4;
    bool m_bEnabled = false;
    ArbVector<SFrondMap> m_aMaps;
    int32_t m_nLodLevels = 4;
    float m_fLodStart = 1.0f;
    float m_fLodEnd = 0.0f;
    float m_fLodRandomBlend = 0.0f;
    float m_fLargeGuideFraction = 0.05f;
    int32_t m_nMinLodSegments = 2;
    int32_t m_nMinLodProfileSegments = 1;
    int32_t m_nConditionLevel = 0;
    float m_fConditionThreshold = 0.0f;
    int32_t m_nAboveCondition = 0;
    int32_t m_nBelowCondition = 0;
    int32_t m_nOverrideSegments = 1;
    bool m_bUseOverrideSegments = false;
    bool m_bFadeLodTransitions = false; // turned on by the frond flag of section 75000
};
