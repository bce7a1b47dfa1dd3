#pragma once
// The finished mesh of one kind of tree part (branches or fronds): structure-of-arrays vertex
// streams shared by every level of detail, and per LOD a list of triangle strips indexing them.
// LOD 0 is the most detailed. Filled by the branch and frond engines while a tree is computed;
// then joined (optional), finalised, transformed and measured by the tree object.

#include "treekit/arb_math.h"
#include "treekit/arb_mem.h"

#include <cstdint>

class CWindEngine;

class CIndexedGeometry {
public:
    static constexpr int kLayers = 8; // diffuse, detail, normal, height, specular, user 1, user 2, shadow

    // A strip as a range of its LOD's index list.
    struct SStrip {
        int32_t m_nStart;
        int32_t m_nLength;
    };

    // frondMaps: keeps per vertex the frond map index and the unflipped layer-0 coordinates.
    CIndexedGeometry(int32_t frondMaps, CWindEngine* wind);

    // Filling, per vertex: AddVertex, SetTexCoord per layer, AddColor or AddNormal, AddTangent
    // and AddBinormal, then (wind data kept) AddWindWeight1 and 2; the engine then advances
    // m_nVertexCursor.
    void AddVertex(const float position[3]);
    void AddNormal(const float normal[3]);
    void AddBinormal(const float binormal[3]);
    void AddTangent(const float tangent[3]);
    // Bytes trunc(r 255), trunc(g 255), trunc(b 255), 255 in memory order; not clamped.
    void AddColor(float r, float g, float b);
    // Layers 1 to 7 append; layer 0 is written at the cursor (growing by one pair when the
    // cursor is at its end). v is negated under the kit's texture flip; frondMap < 0: none.
    void SetTexCoord(int32_t layer, float u, float v, int32_t frondMap);
    // Re-maps the cursor vertex's layer-0 pair into a map's rectangle (corners for (1,1),
    // (0,1), (0,0), (1,0)) when the vertex belongs to frond map m.
    void RemapFrondTexCoord(int32_t map, const float rectangle[8]);
    // Stores clamp(1 - weight, 0, 1) and the matrix (group mod local count) + first local.
    void AddWindWeight1(float weight, uint8_t group);
    void AddWindWeight2(float weight, uint8_t group);

    // Room for more vertices in every stream a branch ring writes (colors in place of normals,
    // the first layers texture coordinates), at least doubling what a stream holds.
    void ReserveRingVertices(int32_t more, bool colors, int32_t layers);

    void SetNumLodLevels(int32_t count);
    // Appends count indices as one strip of the LOD; null indices reset the LOD to one empty strip.
    void AddStrip(int32_t lod, const int32_t* indices, int32_t count);
    // Appends one strip of count indices to the LOD and answers where they go, for the caller to
    // write; valid until the LOD's list grows again.
    int32_t* AppendStrip(int32_t lod, int32_t count);
    // The LOD's strips and their number; null when it has none.
    const SStrip* GetStrips(int32_t lod, int32_t& count) const;
    void ResetFirstLod();
    // Sum of the strip lengths plus 2 per junction; 0 without strips.
    int32_t CombinedStripLength(int32_t lod) const;
    // Joins each LOD's strips into one with two degenerate indices per junction.
    void CombineStrips();
    // Builds strip counts, lengths, starts and triangle counts.
    void Finalize();
    // p becomes p m (row vector, translation in the fourth row) for positions and rest positions.
    void Transform(const float m[16]);
    // Grows the box by every vertex LOD 0's strips use (after Finalize).
    void ExpandExtents(arbRegion& box) const;
    // Moves the vertices of the LOD's strips by the kit's wind matrices; false (nothing moved)
    // while the positions hold this frame's wind.
    bool ComputeWindEffects(int32_t lod);
    void FreeLodArrays();

    int32_t VertexCount() const { return static_cast<int32_t>(m_aPositions.size() / 3); }
    int32_t LevelCount() const { return m_nNumLods; }

    bool m_bFrondMaps;
    CWindEngine* m_pWind;
    bool m_bKeepWind = false;
    bool m_bStaticLighting = false;
    bool m_bWindCurrent = true;
    int32_t m_nWindMethod = 2; // 0 GPU, 1 CPU, 2 none
    int32_t m_nNumLods = 0;
    int32_t m_nVertexCursor = 0;
    int32_t m_nStripCounter = 0;

    ArbVector<int32_t> m_aTriangleCounts;
    ArbVector<ArbVector<SStrip>> m_aStripLists;
    ArbVector<ArbVector<int32_t>> m_aIndexLists;
    // Built by Finalize.
    ArbVector<int32_t> m_aStripCounts;
    ArbVector<ArbVector<int32_t>> m_aStripLengths;
    ArbVector<ArbVector<const int32_t*>> m_aStripStarts;
    // The two tables above as arrays of row pointers, for the caller's geometry view.
    ArbVector<const int32_t*> m_aLengthRows;
    ArbVector<const int32_t* const*> m_aStartRows;

    ArbVector<uint8_t> m_aWindDone;
    ArbVector<uint32_t> m_aColors;
    ArbVector<float> m_aPositions;
    ArbVector<float> m_aRestPositions;
    ArbVector<float> m_aNormals;
    ArbVector<float> m_aBinormals;
    ArbVector<float> m_aTangents;
    ArbVector<float> m_aFrondSource;
    ArbVector<uint8_t> m_aFrondMaps;
    ArbVector<float> m_aWindWeights1;
    ArbVector<uint8_t> m_aWindMatrices1;
    ArbVector<float> m_aWindWeights2;
    ArbVector<uint8_t> m_aWindMatrices2;
    ArbVector<float> m_aLodFade;
    ArbVector<float> m_aTexCoords[kLayers];

private:
    void StoreLayer0(float u, float v);
    uint8_t LocalMatrix(uint8_t group) const;
};
