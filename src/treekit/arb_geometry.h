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

    // A leaf map drawn as a small mesh, for one leaf cluster: the mesh turned by the cluster's
    // rocking and scaled to its cards.
    struct SLeafMesh {
        int32_t m_nNumVertices = 0;
        const float* m_pCoords = nullptr;    // 3 per vertex
        const float* m_pTexCoords = nullptr; // 2 per vertex
        const float* m_pNormals = nullptr;   // 3 per vertex
        const float* m_pBinormals = nullptr; // 3 per vertex: the mesh's first frame vector
        const float* m_pTangents = nullptr;  // 3 per vertex: its second
        int32_t m_nNumIndices = 0;
        const int32_t* m_pIndices = nullptr; // 3 per triangle
    };

    // One leaf cluster (map variant and rocking group): the card every leaf of it shares.
    struct SLeafCluster {
        float m_fWidth = 0.0f;
        float m_fHeight = 0.0f;
        float m_fOriginX = 0.0f;
        float m_fOriginY = 0.0f;
        float m_fJitterAngle1 = 0.0f; // degrees
        float m_fJitterAngle2 = 0.0f;
        const float* m_pTexCoords = nullptr; // 8: four corners, u and v
        const float* m_pCorners = nullptr;   // 16: four corners of x, y, z and one unused float
        const SLeafMesh* m_pMesh = nullptr;  // null for a card
        float m_fMeshScale = 1.0f;
    };

    // One leaf level: per leaf its cluster, position, corner colours (bytes R, G, B, A), lighting
    // vectors (four corners of 3 floats) and wind; null where the tree keeps none.
    struct SLeaf {
        int32_t m_nLevel = 0;
        int32_t m_nLeafCount = 0;
        float m_fRockTableScale = 1.0f;
        float m_fFlutterTableScale = 1.0f;
        const uint8_t* m_pMapVariants = nullptr;
        const uint8_t* m_pClusterIndices = nullptr; // rocking groups x map variant + group
        const float* m_pCoords = nullptr;
        const uint32_t* m_pColors = nullptr; // 4 per leaf
        const float* m_pBrightness = nullptr;
        const float* m_pNormals = nullptr;   // 12 per leaf
        const float* m_pBinormals = nullptr; // 12 per leaf
        const float* m_pTangents = nullptr;  // 12 per leaf
        const float* m_pWindWeights1 = nullptr;
        const float* m_pWindWeights2 = nullptr;
        const uint8_t* m_pWindMatrixIndices1 = nullptr;
        const uint8_t* m_pWindMatrixIndices2 = nullptr;
        const SLeafCluster* m_pClusters = nullptr; // 2 x leaf maps x rocking groups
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
