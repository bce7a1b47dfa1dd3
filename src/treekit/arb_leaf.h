#pragma once
// Leaf settings and leaf maps of a tree (section 1004 .. 1005) and the tables made from them
// when the tree is computed.

#include "treekit/arb_mem.h"

#include <cstdint>

class CTreeFileAccess;

struct SArbLeafMap {
    bool m_bAlternate = false;
    float m_afColor[3] = {0.8f, 0.8f, 0.8f};
    float m_fColorVariance = 0.2f;
    ArbString m_strTexture;
    float m_afOrigin[3] = {0.5f, 1.0f, 0.0f};
    float m_afRelativeSize[3] = {0.12f, 0.12f, 0.0f};
    float m_afSize[3] = {10.0f, 10.0f, 0.0f};
    bool m_bUsesMesh = false;
    int32_t m_nMeshIndex = 0;
    float m_afPlacement[2] = {0.0f, 0.0f};
};

struct SArbLeafInfo {
    SArbLeafInfo() = default;
    ~SArbLeafInfo();
    SArbLeafInfo(const SArbLeafInfo&) = delete;
    SArbLeafInfo& operator=(const SArbLeafInfo&) = delete;

    // Reads after 1004 through 1005; malformed data raises ArbFileError.
    void Parse(CTreeFileAccess& file);
    // Writes 1004 .. 1005.
    void Save(CTreeFileAccess& file) const;
    // The rocking group values, default texture coordinates and per-LOD card arrays for m maps.
    void BuildTables(int32_t m);

    bool m_bDarkening = true;
    float m_fDarkeningStrength = 1.0f;
    int32_t m_nPlacementTest = 2;
    ArbVector<SArbLeafMap> m_aMaps;
    float m_fSpacingTolerance = 0.5f;
    float m_fAlternateThreshold = 0.75f;
    float m_fAlternateProbability = 0.8f;
    int32_t m_nAncestorDepth = 1;
    int32_t m_nRockingGroups = 3;
    int32_t m_nLodLevels = 4;
    int32_t m_nMapCount = 0;
    float** m_ppCards = nullptr;          // counted array of m_nLodLevels counted float arrays
    float* m_pDefaultTexCoords = nullptr; // counted, 8 per texture slot
    float* m_pRockingValues = nullptr;    // counted, one per rocking group
    bool m_bLeafNormals = false;
    float m_fLeafNormalAngle = 30.0f;
    int32_t m_nDarkeningDepth = 1;
    float m_fSupplementalPlacement = 0.0f;   // 24002, kept only
    int32_t m_nSupplementalPlacement = 0;    // 24003, kept only

private:
    void FreeTables();
};
