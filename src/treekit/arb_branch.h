#pragma once
// Per-branch-level parameters: the general block (1016 .. 1017), the supplemental block
// (40007 .. 40008) and the root support section (40000 .. 40001).

#include "treekit/arb_math.h"
#include "treekit/arb_mem.h"
#include "treekit/arb_spline.h"

#include <cstdint>

class CTreeFileAccess;
class CBillboardLeaf;
class CIndexedGeometry;

// Texture coordinate controls of one map layer.
struct SArbTexControls {
    float m_fUScale = 1.0f;
    float m_fVScale = 1.0f;
    bool m_bUAbsolute = true;
    bool m_bVAbsolute = false;
    bool m_bRandomOffset = false;
    float m_fTwist = 0.0f;
    float m_fUOffset = 0.0f;
    float m_fVOffset = 0.0f;
    bool m_bUWindow = false;
    bool m_bVWindow = false;
    float m_afURange[2] = {0.0f, 1.0f};
    float m_afVRange[2] = {0.0f, 1.0f};
    bool m_bCopyFirstLayer = true;
};

struct SArbBranchInfo {
    static constexpr int kMapLayers = 7;

    // The general curves, by token 6000 + i (i < 8), and 6017.
    arbBezierSpline m_cCurves[8];
    arbBezierSpline m_cGravityDirection;
    int32_t m_nSides = 6;
    int32_t m_nSegments = 3;
    float m_fFirstChildPosition = 0.3f;
    float m_fLastChildPosition = 1.0f;
    float m_fChildFrequency = 0.3f;
    SArbTexControls m_aTexControls[kMapLayers];

    float m_fSegmentExponent = 1.0f;
    int32_t m_nFlareCount = 0;
    float m_fFlareBalance = 1.0f;
    float m_fFlareWidth = 30.0f;
    float m_fFlareWidthVariance = 10.0f;
    float m_fFlareRadialExponent = 1.0f;
    float m_fFlareStrength = 0.5f;
    float m_fFlareStrengthVariance = 0.25f;
    float m_fFlareLength = 0.3f;
    float m_fFlareLengthVariance = 0.1f;
    float m_fFlareLengthExponent = 1.0f;
    float m_afLightSeamReduction[2] = {1.0f, 1.0f};
    float m_fRoughness = 0.0f;
    float m_fRoughnessWave = 30.0f;
    float m_fRoughnessFrequency = 5.0f;
    float m_fRandomRoughness = 0.0f;
    float m_fSegmentReduction = 1.0f;
    float m_fSideReduction = 1.0f;
    float m_fPruneThreshold = 0.0f;
    int32_t m_nPruneDepth = 0;
    bool m_bAttachAtNodes = false;
    float m_fNodeProbability = 1.0f;
    float m_fNodeMinAngle = 0.0f;
    int32_t m_nNodeMaxChildren = 1;
    arbBezierSpline m_cSideProfile;       // 26013
    arbBezierSpline m_cNormalSmoothing;   // 26014
    arbBezierSpline m_cRoughnessProfile;  // 26018
    arbBezierSpline m_cChildDensity;      // 26019
    arbBezierSpline m_cSmoothingStart;    // 26020
    arbBezierSpline m_cTwist;             // 26022
    float m_fTwistScale = 0.0f;
    bool m_bNoAlternatingTwist = false;

    // A new record (kit memory) read from a general block that starts with 1016; Release
    // destroys one (null is ignored).
    static SArbBranchInfo* ParseNew(CTreeFileAccess& file);
    static void Release(SArbBranchInfo* info);
    // Reads a general block, 1016 included, through 1017.
    void ParseGeneral(CTreeFileAccess& file);
    // The general fields; the caller writes 1016 before and 1017 after.
    void SaveGeneral(CTreeFileAccess& file) const;
    // Reads after 40007 through 40008 (23002 and 23003 too, which are never written).
    void ParseSupplemental(CTreeFileAccess& file);
    // Writes 40007 .. 40008.
    void SaveSupplemental(CTreeFileAccess& file) const;
    // Reads the value of a supplemental field token (15002 .. 26023) whose token lies in
    // [first, last]; false, nothing read, for any other token.
    bool ReadSupplementalField(CTreeFileAccess& file, int32_t token, int32_t first, int32_t last);
    // Writes the written supplemental fields whose tokens lie in [first, last], in their order.
    void SaveSupplementalFields(CTreeFileAccess& file, int32_t first, int32_t last) const;
};

struct SRootSupportInfo : SArbBranchInfo {
    int32_t m_nRootLevel = 1;
    float m_fRootPositionMin = 0.0f;
    float m_fRootPositionMax = 0.15f;
    float m_fRootFrequency = 0.2f;

    // Reads after 40000 through 40001.
    void Parse(CTreeFileAccess& file);
    // Writes 40000 .. 40001.
    void Save(CTreeFileAccess& file) const;
};

// One cross-section of a grown branch; the frame's rows are the local axes, x the growth direction.
struct SCrossSection {
    float m_afDirection[3];
    float m_afPosition[3];
    float m_fRadius;
    float m_afFrame[9];
    float m_fArcLength;
    float m_fWindWeight1;
    float m_fWindWeight2;
    int32_t m_nChildren;     // children attached at this node
    int32_t m_nRingVertices; // n: the ring has n + 1 vertices
};

// One grown branch (trunk, branch or root) and, when it owns them, its children. Made in kit
// memory (arbNew) and released with arbDelete.
class CBranch {
public:
    struct SChild {
        int32_t m_nCrossSection;
        float m_fFraction;
        CBranch* m_pBranch;
    };

    CBranch(CBranch* parent, bool ownsChildren);
    // Every field; the cross-sections into its own storage, the same child entries, which the
    // copy does not own.
    CBranch(const CBranch& other);
    CBranch& operator=(const CBranch&) = delete;
    ~CBranch();

    // Grows this branch from seed s at level d and, recursively, its children; answers its kind
    // (1 branch, 0 frond only, 2 nothing). Leaves of the last level go to leaves. Limits broken
    // by the data raise ArbRuntimeError.
    int32_t Compute(int32_t s, float size, int32_t level, const float start[3], float t, const float frame[9],
                    const float parentDirection[3], CIndexedGeometry& geometry, ArbVector<CBillboardLeaf>& leaves,
                    float weight1, float weight2, int32_t group1, int32_t group2, float parentRadius, bool root);
    // The branch's one strip for LOD lod; a strip the branch already wrote into an earlier LOD is
    // copied from there.
    void AddStrips(int32_t lod, CIndexedGeometry& geometry) const;
    // The number of indices of that strip; 0 when the branch has none.
    int32_t StripLength() const;
    // One leaf card at the attach point of a last-level child.
    void PlaceLeaf(float size, int32_t level, const float position[3], float t, const float frame[9],
                   const float direction[3], ArbVector<CBillboardLeaf>& leaves, float weight1, float weight2,
                   int32_t group1, int32_t group2);

    const SCrossSection* CrossSections() const { return m_pCrossSections; }
    // Branches alive in the kit.
    static int32_t LiveCount();

    CBranch* m_pParent;
    float m_fPositionOnParent = 0.0f;
    ArbVector<SChild> m_aChildren;
    int32_t m_nCrossSections = -1;
    uint16_t m_nSides = 0;
    int32_t m_nFirstVertex = -1;
    float m_fSizeMeasure = 0.0f;
    float m_fLodPriority = 0.0f;
    // Where AddStrips last wrote this branch's strip (LOD, start in its index list); -1: nowhere.
    mutable int32_t m_nStripLod = -1;
    mutable int32_t m_nStripStart = 0;
    bool m_bOwnsChildren;
    bool m_bInlineStore = true;
    ArbVector<SFlare> m_aFlares;

private:
    static constexpr int kInline = 10;
    void AllocateCrossSections(int32_t count);
    // The placement of node children at bends: the node's position value, or a negative value
    // for none.
    float NodePosition(float m, float length, float minAngle, int32_t maxChildren);

    SCrossSection* m_pCrossSections = m_aInline;
    SCrossSection m_aInline[kInline];
};

// Appends branch and then, in child order, all its descendants (pre-order).
void CollectBranches(CBranch* branch, ArbVector<CBranch*>& list);
