#pragma once
// The tree engine: what the ATF main block and the tree-wide sections say about one tree model
// (branch levels, leaf information, wind values, tree-wide parameters), and after Compute its
// generated structure.

#include "treekit/arb_billboard_leaf.h"
#include "treekit/arb_branch.h"
#include "treekit/arb_leaf.h"
#include "treekit/arb_mem.h"

#include <cstdint>

class CTreeFileAccess;
class CIndexedGeometry;

// The tree position; the tree engine's base.
class CArbPosition {
public:
    virtual ~CArbPosition() = default;
    virtual void Assign(const CArbPosition& other);
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
};

// Wind values of the main block (1011 .. 1012).
struct SArbWindInfo {
    float m_afParameters[3] = {0.5f, 0.5f, 0.0f}; // P, Q, third value
    float m_afRange[3] = {-22.5f, 22.5f, 1.0f};   // stored and written back, never used
    float m_fStrength = 0.25f;
};

// One vertex of a leaf mesh; every member 0 until its token sets it.
struct SArbMeshVertex {
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f}; // 71006
    float m_afNormal[3] = {0.0f, 0.0f, 0.0f};   // 71007
    float m_afFrame1[3] = {0.0f, 0.0f, 0.0f};   // 71008
    float m_afFrame2[3] = {0.0f, 0.0f, 0.0f};   // 71009
    float m_afTexCoord[2] = {0.0f, 0.0f};       // 71010
};

// A leaf mesh (section 71000): every index names one of its vertices.
struct SArbMeshInfo {
    ArbString m_strName;
    ArbVector<SArbMeshVertex> m_aVertices;
    ArbVector<int32_t> m_aIndices; // three per triangle
};

// Reads after 1011 through 1012.
void ParseGeneralWindInfo(SArbWindInfo& wind, CTreeFileAccess& file);
// Writes 1011 .. 1012.
void SaveGeneralWindInfo(const SArbWindInfo& wind, CTreeFileAccess& file);

class CTreeEngine : public CArbPosition {
public:
    // Allocation failure raises std::bad_alloc with nothing left held.
    explicit CTreeEngine(CIndexedGeometry* branchGeometry);
    ~CTreeEngine() override;
    CTreeEngine(const CTreeEngine&) = delete;
    CTreeEngine& operator=(const CTreeEngine&) = delete;

    // The main block and the optional leaf LOD block; true or ArbFileError.
    bool Parse(CTreeFileAccess& file);
    // The main block.
    void Save(CTreeFileAccess& file) const;
    // Section 1002, after its begin token, through 1003.
    void ParseGeneralInfo(CTreeFileAccess& file);
    // The branch data list, after 1014, through 1015.
    void ParseBranchData(CTreeFileAccess& file);
    // 1014, the level count, each level framed by 1016 .. 1017, 1015.
    void SaveBranchData(CTreeFileAccess& file) const;
    // 0 draws a seed in [2, 1000000) from the clock-seeded generator, 1 keeps the seed, any other
    // value becomes it.
    void SetSeed(int32_t value);
    // The LOD value from the camera distance, in [0, 1]; stored.
    float ComputeLodLevel();
    // The LOD value of a tree standing at position, from the kit camera and this engine's limits.
    float LodAt(const float position[3]) const;
    // Frees what only loading, saving and Compute need (once).
    void DeleteTransientData();
    void ReleaseBranchLevels();
    // Gives the root support record and every branch level a constant 1 for each supplemental
    // curve the file left without points.
    void ApplyDefaultCurves();

    // The engine LOD block after 9005 through 9006 (fields in any order, at least one);
    // ArbFileError "malformed engine lod data" for any other token or a negative level count.
    void ParseEngineLod(CTreeFileAccess& file);
    // 9005, the fields, 9006.
    void SaveEngineLod(CTreeFileAccess& file) const;
    // The leaf LOD block after 7000 through 7001: n, then up to n levels of leaf records. Leaves
    // whose texture slot names no leaf map are dropped. ArbFileError "too many leaf lod levels"
    // or "malformed leaf lod data".
    void ParseLeafLodData(CTreeFileAccess& file);
    // Grows the tree: branches into the branch geometry, leaves into the leaf list, then the
    // branch and leaf levels of detail. Data beyond the growth limits raises ArbRuntimeError.
    void Compute(float leafSizeIncrease);
    // Makes one leaf at position for branch (offset and reference directions for its normal) and
    // appends it to leaves, unless no slot is free or the spacing test fails.
    void AddLeaf(const CBranch& branch, const float position[3], float t, const float offset[3],
                 const float reference[3], float weight1, float weight2, int32_t group1, int32_t group2,
                 ArbVector<CBillboardLeaf>& leaves);
    // Orders the branches by size and gives each branch LOD level its strips.
    void ComputeBranchLods();
    void ReleaseBranches();

    // Leaf levels 1 and up, each reduced from the one before it (leaves: the leaf size increase).
    void ComputeLeafLods(float sizeIncrease);
    // Lists of m_cLeafInfo.m_nLodLevels empty levels, unless the file gave them.
    void AllocateLeafLods();
    void ReleaseLeafLods();

    float m_fLodValue = 1.0f;
    bool m_bTransientIntact = true;
    ArbString m_strBranchTexture;
    float m_fFarLod = 1100.0f;
    float m_fNearLod = 100.0f;
    int32_t m_nSeed = 1200;
    float m_fSize = 50.0f;
    float m_fSizeVariance = 0.0f;
    int32_t m_nFlareSeed = 444;
    CIndexedGeometry* m_pBranchGeometry;
    ArbVector<SArbBranchInfo*> m_aBranchLevels;
    int32_t m_nBranchLodLevels = 6;
    SArbLeafInfo m_cLeafInfo;
    ArbVector<CBillboardLeaf> m_aLeaves;              // level 0 as generated
    ArbVector<ArbVector<CBillboardLeaf>> m_aLeafLods; // one list per leaf LOD level
    bool m_bLeafLodRead = false;
    float m_fBranchLodLowest = 0.5f;
    float m_fBranchLodHighest = 1.0f;
    float m_fLeafDropThreshold = 0.3f;
    float m_fBranchWeightJitter = 0.0f;
    float m_fBranchKeepTolerance = 0.05f;
    int32_t m_nWindLevel = 1;
    SArbWindInfo m_cWind;
    bool m_bSecondaryWeightDecay = false;
    bool m_bFloorEnabled = false;
    float m_fFloorHeight = 0.0f;
    int32_t m_nFloorLevel = 1;
    float m_fFloorExponent = 1.0f;
    float m_fFloorResistance = 1.0f;
    int32_t m_nGeometryStartLevel = 0;
    SRootSupportInfo* m_pRootSupport = nullptr;
    float m_fInitialRotation = 0.0f;
    ArbVector<SArbMeshInfo*> m_aMeshes;
    CBranch* m_pTrunk = nullptr; // after Compute

    // Tree-wide supplemental sections. Readers are entered after the begin token and read
    // through the end token; malformed data raises ArbFileError with the section's message.
    void SaveFlareSeed(CTreeFileAccess& file) const;
    void ParseFloorInfo(CTreeFileAccess& file);
    void SaveFloorInfo(CTreeFileAccess& file) const;
    void ParseLeafNormalSmoothing(CTreeFileAccess& file);
    void SaveLeafNormalSmoothing(CTreeFileAccess& file) const;
    void ParseClusterInfo(CTreeFileAccess& file);
    void SaveClusterInfo(CTreeFileAccess& file) const;
    void ParseSupplementalGlobalInfo(CTreeFileAccess& file);
    void SaveSupplementalGlobalInfo(CTreeFileAccess& file) const;
    // 24000: never written.
    void ParseSupplementalLeafPlacement(CTreeFileAccess& file);

    // Branch level sections: one group per branch level (50000: then one for the root support).
    void ParseTexCoordControls(CTreeFileAccess& file);
    void SaveTexCoordControls(CTreeFileAccess& file) const;
    void ParseTextureControls(CTreeFileAccess& file);
    void SaveTextureControls(CTreeFileAccess& file) const;
    void ParseFlareInfo(CTreeFileAccess& file);
    void SaveFlareInfo(CTreeFileAccess& file) const;
    // 23000: never written.
    void ParseLightSeamReduction(CTreeFileAccess& file);
    void ParseSupplementalBranchInfo(CTreeFileAccess& file);
    void SaveSupplementalBranchInfo(CTreeFileAccess& file) const;
    // Layers 1 to 6 of every branch level whose copy switch is set take layer 0's controls.
    void CopyFirstLayerControls();

    // Leaf meshes (71000) and which leaf map uses which (72000). A count the data left cannot
    // hold is malformed; a negative one raises std::length_error "vector too long".
    void ParseMeshInfo(CTreeFileAccess& file);
    void SaveMeshInfo(CTreeFileAccess& file) const;
    void ParseLeafMeshInfo(CTreeFileAccess& file);
    void SaveLeafMeshInfo(CTreeFileAccess& file) const;
    // Null for an index below 0 or not below the mesh count.
    const SArbMeshInfo* GetMesh(int32_t index) const;
    void DeleteMeshes();
};
