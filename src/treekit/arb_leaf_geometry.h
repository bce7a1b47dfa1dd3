#pragma once
// The leaves of a computed tree as the renderer draws them: per leaf level its streams, and per
// leaf cluster (map variant and rocking group) one card shape and one rocking rotation, so the
// work per frame is per cluster, not per leaf. Variant 2k is leaf map k, 2k + 1 the same map
// mirrored left to right; cluster c = variant x groups + group.

#include "treekit/arb_geometry.h"
#include "treekit/arb_math.h"
#include "treekit/arb_mem.h"

#include <cstdint>

class CTreeEngine;
class CWindEngine;
struct SArbMeshInfo;

class CLeafGeometry {
public:
    // Cluster indices are bytes.
    static constexpr int32_t kMaxClusters = 256;

    explicit CLeafGeometry(CWindEngine* wind) : m_pWind(wind) {}
    CLeafGeometry(const CLeafGeometry&) = delete;
    CLeafGeometry& operator=(const CLeafGeometry&) = delete;

    // From the tree engine's leaf levels, leaf maps and tables (made by the leaf information);
    // ArbRuntimeError when the clusters would not fit in a byte.
    void Build(const CTreeEngine& engine, float sizeIncrease);
    // Map k's four corner (u, v) pairs, mirrored for its odd variant; mesh leaves of the map take
    // them too. Nothing for a map the tree lacks.
    void SetTextureCoords(int32_t map, const float coords[8]);
    // The level's block for a camera azimuth and pitch; corners and meshes are remade only when
    // the level is not current and leaf wind is not on the GPU.
    void UpdateLod(SGeometry::SLeaf& out, int32_t lod, float azimuth, float pitch, float sizeIncrease);
    // Processor wind: positions from their rest by the two wind matrices.
    void ComputeWindEffects(int32_t lod);
    // p m for positions (and rest positions); map sizes times m00.
    void Transform(const float m[16]);
    void ExpandExtents(arbRegion& box) const;
    // 2 a card leaf, a mesh leaf its triangles.
    int32_t TriangleCount(int32_t lod) const;
    // A copy of level 0's corner table; count its floats.
    const float* GetBillboardTable(int32_t& count);
    void Invalidate();
    // The corner colours again from the tree engine's leaves (lit again after Compute).
    void CopyColors(const CTreeEngine& engine);
    // Keeps the records while the processor moves the leaves.
    void FreeLodRecords();

    int32_t LevelCount() const { return static_cast<int32_t>(m_aLods.size()); }
    int32_t ClusterCount() const { return 2 * m_nMaps * m_nGroups; }
    bool Freed() const { return m_bFreed; }

    CWindEngine* m_pWind;
    CTreeEngine* m_pTreeEngine = nullptr;
    bool m_bStale = false; // invalidated since the last update
    bool m_bKeepWind = false;
    bool m_bStaticLighting = false;

private:
    struct SMeshBlock {
        const SArbMeshInfo* m_pSource = nullptr;
        float m_fUnscaled = 1.0f;
        ArbVector<float> m_aCoords, m_aTexCoords, m_aNormals, m_aBinormals, m_aTangents;
        SGeometry::SLeafMesh m_sView;
    };

    struct SLodRecord {
        int32_t m_nLod = -1;
        int32_t m_nCount = 0;
        float m_fRockScale = 1.0f;
        float m_fFlutterScale = 1.0f;
        ArbVector<uint8_t> m_aVariants, m_aClusters, m_aMatrices1, m_aMatrices2;
        ArbVector<uint32_t> m_aColors;
        ArbVector<float> m_aPositions, m_aRest, m_aBrightness, m_aNormals, m_aBinormals, m_aTangents, m_aWeights1,
            m_aWeights2;
        ArbVector<SGeometry::SLeafCluster> m_aClusterRecords;
        ArbVector<SMeshBlock> m_aMeshes;
        bool m_bComputed = false;
        SGeometry::SLeaf m_sBlock;
    };

    void BuildLods(const CTreeEngine& engine, float sizeIncrease);
    void BuildClusterRecords(SLodRecord& record, float sizeIncrease);
    // Points the record's block at its streams.
    static void Publish(SLodRecord& record);
    const SArbMeshInfo* MeshOf(int32_t map) const;

    const CTreeEngine* m_pEngine = nullptr;
    int32_t m_nGroups = 3;
    int32_t m_nMaps = 0;
    const float* m_pGroupAngles = nullptr;
    float* const* m_ppCorners = nullptr;
    float* m_pTexCoords = nullptr;
    ArbVector<float> m_aBillboard;
    ArbVector<float> m_aSizes;   // 3 per map
    ArbVector<float> m_aOrigins; // 3 per map
    ArbVector<SLodRecord> m_aLods;
    bool m_bFreed = false;
};
