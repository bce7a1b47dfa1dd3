#pragma once
// The caller's view of a tree's geometry: pointers into the model, nothing copied, nothing for
// the caller to release. The caller initialises it once; each query writes only its parts.

#include <cstdint>

struct SGeometry {
    // Branches or fronds: per level its strips (indices into the shared vertex arrays), and the
    // vertex arrays, null where the geometry holds none.
    struct SIndexed {
        uint32_t m_nNumLods = 0;
        const int32_t* m_pNumStrips = nullptr;                // per level
        const int32_t* const* m_pStripLengths = nullptr;      // per level, per strip
        const int32_t* const* const* m_pStrips = nullptr;     // per level, per strip; null outside the level's indices
        uint32_t m_nNumVertices = 0;
        const uint32_t* m_pColors = nullptr;
        const float* m_pNormals = nullptr;
        const float* m_pBinormals = nullptr;
        const float* m_pTangents = nullptr;
        const float* m_pCoords = nullptr;
        const float* m_pWindWeights1 = nullptr;
        const float* m_pWindWeights2 = nullptr;
        const uint8_t* m_pWindMatrixIndices1 = nullptr;
        const uint8_t* m_pWindMatrixIndices2 = nullptr;
        const float* m_pLodFadeHints = nullptr;
        uint32_t m_nExtra = 0;
        const float* m_pTexCoords[8] = {};
    };

    struct SLeaf {
        int32_t m_nLeafCount = 0;
        bool m_bValid = false;
    };

    // The 360-degree billboard: its images in azimuth order and the two the camera sees.
    struct SBillboard {
        float m_fWidth = 0.0f;
        float m_fHeight = 0.0f;
        int32_t m_nNumImages = -1;
        const float* m_pTexCoordTable = nullptr; // 8 per image
        const float* m_pCoords = nullptr;        // 12: the quad facing the camera
        const float* m_pTexCoords1 = nullptr;
        const float* m_pTexCoords2 = nullptr;
        const float* m_pNormals = nullptr;
        const float* m_pBinormals = nullptr;
        const float* m_pTangents = nullptr;
        float m_fAlpha1 = 255.0f;
        float m_fAlpha2 = 255.0f;
        float m_fAlphaOffset = 0.0f;
    };

    // The billboard seen from above, lying at the middle of the tree's height.
    struct SHorizontalBillboard {
        const float* m_pCoords = nullptr; // 12
        float m_afTexCoords[8] = {};
        float m_afNormals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        float m_afBinormals[12] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
        float m_afTangents[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
        float m_fAlpha = 255.0f;
    };

    SIndexed m_sBranches;
    SIndexed m_sFronds;
    int32_t m_nNumLeafLods = 0;
    SLeaf* m_pLeaves = nullptr;
    SBillboard m_sBillboard;
    SHorizontalBillboard m_sHorizontalBillboard;
};
