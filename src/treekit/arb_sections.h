#pragma once
// The records the tree object's own supplemental sections fill: embedded texture coordinates
// (10000, 20000), collision objects (12000, 73000), the map bank (60000) and the projected
// shadow (18000).

#include "treekit/arb_mem.h"

#include <cstdint>

class CTreeFileAccess;
class CIndexedGeometry;
class CArboraRT;

struct SEmbeddedTexCoords {
    SEmbeddedTexCoords() = default;
    ~SEmbeddedTexCoords();
    SEmbeddedTexCoords(const SEmbeddedTexCoords&) = delete;
    SEmbeddedTexCoords& operator=(const SEmbeddedTexCoords&) = delete;

    int32_t m_nNumLeafMaps = 0;
    float* m_pLeafTexCoords = nullptr; // counted, 8 per leaf map (four corners, u and v)
    int32_t m_nNumBillboards = 0;
    float* m_pBillboardTexCoords = nullptr; // counted, 8 per set, as held (v flipped under the switch)
    int32_t m_nNumFrondMaps = 0;
    float* m_pFrondTexCoords = nullptr; // counted, 8 per frond map
    ArbString m_strCompositeName;        // the file name alone
    float m_afShadowTexCoords[8] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
};

// Kind 0 a sphere (one dimension), 1 a capsule (two), 2 a box (three).
struct SCollisionObject {
    int32_t m_nKind = 0;
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
    float m_afDimensions[3] = {0.0f, 0.0f, 0.0f};
    float m_afAngles[3] = {0.0f, 0.0f, 0.0f}; // degrees
};

struct SCollisionObjects {
    ArbVector<SCollisionObject> m_aObjects; // file order
};

// Seven texture names, one per map kind Diffuse .. User 2; empty is no map.
struct SMapCollection {
    static constexpr int kLayers = 7;
    ArbString m_astrMaps[kLayers];
};

class CMapBank {
public:
    // After 60000 through 60001; collections read before an error stay.
    void Parse(CTreeFileAccess& file);
    // 60000 .. 60001, every text written.
    void Save(CTreeFileAccess& file) const;
    // From the collection's 70000 through 70001, into collection in place.
    static void ParseCollection(CTreeFileAccess& file, SMapCollection& collection);
    static void SaveCollection(CTreeFileAccess& file, const SMapCollection& collection);
    void Clear();

    SMapCollection m_cBranchMaps;
    ArbVector<SMapCollection> m_aLeafMaps;
    ArbVector<SMapCollection> m_aFrondMaps;
    SMapCollection m_cCompositeMaps;
    SMapCollection m_cBillboardMaps;
    ArbString m_strSelfShadowMap;
};

// A self-shadow texture projected on two axes across the tree's bounding sphere into layer 7.
struct CProjectedShadow {
    // After 18000 through 18001 (at least one field).
    void Parse(CTreeFileAccess& file);
    void Save(CTreeFileAccess& file) const;
    // Appends a layer-7 pair for every vertex of geometry; corners: the 8 shadow coordinates of
    // the embedded texture coordinates, or null.
    void ComputeTexCoords(CIndexedGeometry& geometry, const float centre[3], float radius, const float* corners) const;

    float m_afAxes[3][3] = {}; // s axis, t axis, a third kept and written back
    ArbString m_strTexture;    // the file name alone
};

// The point of the line through a and b nearest to p (a itself when a equals b).
void ClosestPointZoDuve(const float a[3], const float b[3], const float p[3], float out[3]);

// The part of a path after its last "/" or "\".
ArbString arbFileNamePart(const ArbString& path);

// LoadTree without its error boundary: raises what the readers raise (ArbFileError and the
// standard exceptions). For the kit's tests and tools.
void arbLoadUnguarded(CArboraRT& tree, const unsigned char* bytes, int32_t length);
