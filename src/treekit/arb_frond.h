#pragma once
// A tree's fronds: parameters and frond maps from their ATF sections, the guides the branch
// generator hands over (one per frond-carrying branch), and the frond geometry built from them
// at compute time, as extruded cross-sections or fans of flat blades, with levels of detail made
// of nested subsets of the guides ordered by size.

#include "treekit/arb_mem.h"
#include "treekit/arb_spline.h"

#include <cstdint>

class CTreeFileAccess;
class CIndexedGeometry;
class CLightingEngine;

struct SFrondMap {
    ArbString m_strName; // the file name alone
    float m_fSizeScale = 0.5f;
    float m_fSizeFactor = 1.0f;
    float m_fMinAngle = 0.0f;
    float m_fMaxAngle = 0.0f;
};

struct SFrondGuidePoint {
    float m_afPosition[3];
    float m_afOrientation[9]; // row-major; row 0 the branch direction
    float m_fWindWeight1;
    float m_fWindWeight2;
    int32_t m_nWindGroup1;
    int32_t m_nWindGroup2;
};

// One frond-carrying branch. Short guides keep their points inside the record.
struct SFrondGuide {
    static constexpr int32_t kInline = 8;

    SFrondGuide() = default;
    ~SFrondGuide();
    SFrondGuide(const SFrondGuide&) = delete;
    SFrondGuide& operator=(const SFrondGuide&) = delete;

    int32_t m_nCapacity = 0;
    int32_t m_nPoints = 0;
    SFrondGuidePoint m_aInline[kInline];
    SFrondGuidePoint* m_pPoints = m_aInline;
    float m_fLength = 0.0f;
    float m_fHalfWidth = 0.0f;
    uint8_t m_nMap = 0;
    float m_fAngle = 0.0f; // degrees about the branch
    float m_fLodSize = 0.0f;
    float m_fLodPriority = 0.0f;
    uint32_t m_nFirstVertex = 0;
    uint32_t m_nCrossSectionVertices = 0;
};

// Replaces the layer-0 coordinates of frond map map's vertices by that map's rectangle (four
// corner (u, v) pairs); flip negates every v first.
void ApplyFrondMapTexCoords(CIndexedGeometry& geometry, int32_t map, const float corners[8], bool flip);

class CFrondEngine {
public:
    static constexpr int32_t kMaxVertices = 65535;
    // Every level's strips together: a file's level count multiplies the first level's strips.
    static constexpr int64_t kMaxStripIndices = int64_t{1} << 23;

    CFrondEngine();
    ~CFrondEngine();
    CFrondEngine(const CFrondEngine&) = delete;
    CFrondEngine& operator=(const CFrondEngine&) = delete;

    // The open guide is the last one; the branch generator adds at most count points.
    void BeginGuide(int32_t count);
    void AddGuidePoint(const float position[3], const float orientation[9], float weight1, float weight2,
                       int32_t group1, int32_t group2);
    // Closes the open guide: its length, frond map, width, angle and LOD size (two draws with
    // frond maps).
    void EndGuide(float radius);
    // Builds every frond vertex and strip into geometry; lighting colours statically lit
    // fronds. ArbFileError for an unknown frond type, ArbRuntimeError past kMaxVertices or
    // kMaxStripIndices.
    void Compute(CIndexedGeometry* geometry, CLightingEngine* lighting);
    // The branch kind of a branch at level whose position value (along its ancestor of the
    // condition level) is value: 1 branch, 0 frond only, 2 nothing.
    int32_t BranchKind(int32_t level, float value) const;

    const ArbVector<SFrondGuide*>& Guides() const { return m_aGuides; }
    const ArbVector<ArbVector<SFrondGuide*>>& LodLists() const { return m_aLodLists; }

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

private:
    // Guides skipped by every pass: too few points to span, or no cross-section to make.
    bool Buildable(const SFrondGuide& guide) const;
    void BuildLodGuideLists();
    void ComputeExtrusionProfile(const SFrondGuide& guide);
    void ComputeExtrusion(SFrondGuide& guide);
    void AddExtrusionStrips(int32_t lod, const SFrondGuide& guide);
    void ComputeBlades(SFrondGuide& guide);
    void AddBladeStrips(int32_t lod, const SFrondGuide& guide);
    // The rest of a vertex after its position and coordinate: colour, or normal, tangent and
    // binormal; then wind; the cursor moves on.
    void FinishVertex(const float position[3], const float normal[3], const float tangent[3],
                      const SFrondGuidePoint& point);
    // Rewrites layer-0 t of the vertices of each column along its length (0 to 0.999).
    void ArcLengthCoordinates(uint32_t first, int32_t rows, int32_t columns, int32_t stride);

    ArbVector<SFrondGuide*> m_aGuides; // creation order
    ArbVector<ArbVector<SFrondGuide*>> m_aLodLists;
    ArbVector<int32_t> m_aStrip;
    ArbVector<float> m_aCumulative;
    ArbVector<float> m_aProfile;  // 3 per cross-section point
    ArbVector<float> m_aNormals;  // 3 per cross-section point
    ArbVector<float> m_aTangents; // 3 per cross-section point
    ArbVector<float> m_aBladeDirections; // 3 per guide point
    CIndexedGeometry* m_pGeometry = nullptr;
    CLightingEngine* m_pLighting = nullptr;
};
