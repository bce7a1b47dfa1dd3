#pragma once
// One tree model of the tree kit: built from ATF bytes, computed once, then queried. Every
// public operation keeps errors inside the kit: failure is its return value (false, null or 0)
// and the kit-wide error text (GetCurrentError). Main thread only.

#include "treekit/arb_geometry.h"
#include "treekit/arb_mem.h"

#include <cstdint>

class CTreeEngine;
class CIndexedGeometry;
class CLeafGeometry;
class CLightingEngine;
class CWindEngine;
class CSimpleBillboard;
class CFrondEngine;
class CMapBank;
struct SEmbeddedTexCoords;
struct CProjectedShadow;
struct SCollisionObjects;
struct STreeInstanceData;
class CArboraRT;

// The caller's view of a tree's map bank: text pointers by map kind (0 to 6) into the bank,
// which live as long as the model; the arrays are the kit's and go with this record.
struct SMapBank {
    SMapBank() = default;
    ~SMapBank();
    SMapBank(const SMapBank&) = delete;
    SMapBank& operator=(const SMapBank&) = delete;
    void Release();

    const char** m_pBranchMaps = nullptr; // 7
    int32_t m_nNumLeafMapSets = 0;
    const char*** m_pLeafMaps = nullptr; // that many arrays of 7
    int32_t m_nNumFrondMapSets = 0;
    const char*** m_pFrondMaps = nullptr;
    const char** m_pCompositeMaps = nullptr; // 7
    const char** m_pBillboardMaps = nullptr; // 7
    const char* m_pSelfShadowMap = nullptr;
};

using SInstanceList = ArbVector<CArboraRT*>;

// Which level of each kind to draw and with which alpha-test value (84 shows fully, 255 hides);
// -1 is none. Fields a path does not write keep these starting values.
struct SDiscreteLod {
    int32_t m_nBranchLevel = -1;
    float m_fBranchAlpha = -1.0f;
    int32_t m_nFrondLevel = -1;
    float m_fFrondAlpha = -1.0f;
    int32_t m_nLeafLevel1 = -1;
    int32_t m_nLeafLevel2 = -1;
    float m_fLeafAlpha1 = -1.0f;
    float m_fLeafAlpha2 = -1.0f;
    float m_fBillboardFade = 0.0f; // 0 none, 1 the billboard fully shown
};

class CArboraRT {
public:
    CArboraRT();
    virtual ~CArboraRT();
    CArboraRT(const CArboraRT&) = delete;

    // Tree objects live in kit memory too.
    static void* operator new(size_t size) { return arbAllocAligned(size); }
    static void operator delete(void* block) { arbFree(block); }

    // Parses ATF data; true on success. The bytes are copied.
    bool LoadTree(const unsigned char* bytes, int32_t length);
    // Reads the whole file and parses it; false for a null path (error text unchanged).
    bool LoadTree(const char* path);
    // The model as ATF data in a new counted kit array (release with arbFreeArray), its length
    // in length; null after DeleteTransientData or on failure.
    unsigned char* SaveTree(int32_t& length);
    // Builds all geometry, once. transform: 16 floats row-major or null; seed 0 draws one, 1
    // keeps the file's, any other is used.
    bool Compute(const float* transform = nullptr, uint32_t seed = 1, bool compositeStrips = true);
    void DeleteTransientData();
    void DeleteBranchGeometry();
    void DeleteFrondGeometry();
    void DeleteLeafGeometry();
    // A new tree sharing this model; null on failure.
    CArboraRT* MakeInstance();
    // The tree an instance was made from; null for a base tree.
    CArboraRT* InstanceOf() const;
    // An independent copy through SaveTree and LoadTree; null when that cannot be done.
    CArboraRT* Clone();

    // 0: wind changed; 1: camera changed.
    static void NotifyAllTreesOfEvent(int32_t event);
    static const char* GetCurrentError();
    static const char* ResetError();
    static void SetError(const char* text);
    static const char* Version();
    static void SetAllocator(CArboraAllocator* allocator);
    static int64_t GetAllocatedBytes();
    static void SetPreallocation(int32_t option);
    static int32_t GetPreallocation();
    static void SetDropToBillboard(bool on);
    static bool GetDropToBillboard();
    static void SetTextureFlip(bool on);
    static bool GetTextureFlip();

    // The texture names of every map kind; false (bank untouched) on a tree that failed.
    bool GetMapBank(SMapBank& bank) const;
    // "Diffuse", "Detail", "Normal", "Height", "Specular", "User 1", "User 2", "Shadow", else
    // "Unknown".
    static const char* MapTypeName(int32_t kind);
    int32_t GetCollisionObjectCount() const;
    // Copies object index; any output but the kind may be null. False with the error text set
    // when there are no objects or the index is out of range.
    bool GetCollisionObject(uint32_t index, int32_t& kind, float* position = nullptr, float* dimensions = nullptr,
                            float* angles = nullptr) const;
    // Objects of kind 1.
    int32_t GetCapsuleCount() const;
    // Positions and dimensions times factor.
    void ScaleCollisionObjects(float factor);
    // The shader support values in the order 4, 1, 2, 3, 5, 6, 7, 8.
    void GetLightingAttributes(float values[8]) const;
    // The text of section 19000, or null.
    const char* GetUserData() const;

    // Wind. The table and time are kit-wide; a tree uses matrices first .. first + count - 1.
    // Set the number of matrices before LoadTree: loading takes the whole table as the range.
    static void SetNumWindMatrices(int32_t count);
    static void SetWindMatrix(uint32_t index, const float* matrix);
    bool SetLocalMatrices(uint32_t first, uint32_t count);
    void GetLocalMatrices(uint32_t& first, uint32_t& count) const;
    static void SetTime(float time);
    // The tables stay the caller's and must outlive their use.
    bool SetWindStrength(float strength, const float* rockAngles, const float* flutterAngles, int32_t angles);
    // Keeps the rocking sine continuous; -1.0 takes the present strength or phase. Answers the
    // new phase (0 when refused).
    float SetWindStrength(float strength, float oldStrength, float oldPhase);
    float GetWindStrength() const;
    void ResetWindState();
    // 0 GPU, 1 CPU, 2 none; before Compute only.
    bool SetBranchWindMethod(int32_t method);
    bool SetFrondWindMethod(int32_t method);
    bool SetLeafWindMethod(int32_t method);
    int32_t GetBranchWindMethod() const;
    int32_t GetFrondWindMethod() const;
    int32_t GetLeafWindMethod() const;
    bool SetNumLeafRockingGroups(uint32_t groups);
    void SetLeafRockingState(bool on);
    bool GetLeafRockingState() const;
    // Moves branch and frond vertices by the wind matrices (CPU method) and marks leaf levels.
    void ComputeWindEffects(bool branches, bool leaves, bool fronds);

    // Lighting. Materials are 13 floats; methods 0 dynamic, 1 static; before Compute only.
    bool SetBranchMaterial(const float* material);
    bool SetLeafMaterial(const float* material);
    bool SetFrondMaterial(const float* material);
    const float* GetBranchMaterial() const;
    const float* GetLeafMaterial() const;
    const float* GetFrondMaterial() const;
    bool SetBranchLightingMethod(int32_t method);
    bool SetLeafLightingMethod(int32_t method);
    bool SetFrondLightingMethod(int32_t method);
    int32_t GetBranchLightingMethod() const;
    int32_t GetLeafLightingMethod() const;
    int32_t GetFrondLightingMethod() const;
    bool SetLeafLightingAdjustment(float adjustment);
    float GetLeafLightingAdjustment() const;
    bool SetStaticLightingStyle(int32_t style);
    int32_t GetStaticLightingStyle() const;
    // One of the eight kit-wide lights: 16 floats; false for an index of 8 or more.
    static bool SetLightAttributes(uint32_t index, const float* record);
    static const float* GetLightAttributes(uint32_t index);
    static bool SetLightState(uint32_t index, uint8_t on);
    static uint8_t GetLightState(uint32_t index);
    void ComputeLeafStaticLighting();

    // The kit-wide camera. Both pointers are required; the direction is stored normalised. A
    // change tells every tree and fades the horizontal billboard by the pitch.
    static void SetCamera(const float* position, const float* direction);
    static void GetCamera(float* position, float* direction);
    static void GetCameraAngles(float& azimuth, float& pitch);
    static void SetHorizontalBillboardFadeAngles(float low, float high);
    static void GetHorizontalBillboardFadeAngles(float& low, float& high);
    static float GetHorizontalBillboardFade();

    // The LOD value, 0 (farthest) to 1 (nearest): an instance's own, else the model's.
    void SetLodLevel(float value);
    float GetLodLevel() const;
    // The distances at which the value is 1 and 0, shared by the model's instances.
    void SetLodLimits(float nearDistance, float farDistance);
    void GetLodLimits(float& nearDistance, float& farDistance) const;
    // From the camera distance; stored and answered.
    float ComputeLodLevel();
    void SetTreePosition(float x, float y, float z);
    const float* GetTreePosition() const;
    // value -1.0 takes the current LOD value; NaN counts as 0.
    void GetDiscreteLodLevels(SDiscreteLod& lod, float value = -1.0f) const;
    int32_t GetDiscreteBranchLodLevel(float value = -1.0f) const;
    int32_t GetDiscreteFrondLodLevel(float value = -1.0f) const;
    int32_t GetDiscreteLeafLodLevel(float value = -1.0f) const;
    int32_t GetBranchTriangleCount(float value = -1.0f) const;
    int32_t GetFrondTriangleCount(float value = -1.0f) const;
    // Leaf level 1's triangles plus, during a cross-fade, leaf level 2's.
    int32_t GetLeafTriangleCount(float value = -1.0f) const;
    int32_t GetNumBranchLodLevels() const;
    int32_t GetNumFrondLodLevels() const;
    int32_t GetNumLeafLodLevels() const;

    // Geometry for the renderer. kinds: 1 branches, 2 fronds, 4 leaves, 8 the billboard facts;
    // parts not asked for are left as they were.
    void GetGeometry(SGeometry& geometry, int32_t kinds);
    // The leaf part as kind 4 gives it, the cards turned to the present camera.
    void GetCameraFacingLeafGeometry(SGeometry& geometry);
    // A copy of leaf level 0's corner table (16 floats per leaf cluster); count its floats.
    const float* GetLeafBillboardTable(int32_t& count);
    // Four corner (u, v) pairs of one leaf map, after Compute. False with a message for a null
    // table or an index past the maps.
    bool SetLeafTextureCoords(uint32_t index, const float* coords);
    // Four corner (u, v) pairs of one frond map, rewriting that map's frond coordinates (v
    // negated under texture flip). False without fronds or coordinates; a message for an
    // index past the frond maps.
    bool SetFrondTextureCoords(uint32_t index, const float* coords);
    // The 360-degree and horizontal billboards for the present camera and LOD value.
    void GetBillboardGeometry(SGeometry& geometry) const;
    // Minimum x, y, z then maximum x, y, z.
    void GetBoundingBox(float* box) const;
    // One frond map index per strip of the level, in a new kit block (arbFree); null when the
    // level has no strips or is outside the frond levels.
    uint8_t* GetFrondGeometryMapIndexes(int32_t level) const;
    // Points the block's normals, binormals and tangents at the kit's camera-facing tables.
    static void SetBillboardTables(SGeometry::SBillboard& billboard);
    // Replace the tree engine's texture names; refused (false, message) after
    // DeleteTransientData, for a null name or a leaf index past the leaf textures.
    bool SetBranchTextureFilename(const char* name);
    bool SetLeafTextureFilename(uint32_t index, const char* name);
    // Refused with a message for a null name or an index past the frond textures.
    bool SetFrondTextureFilename(uint32_t index, const char* name);

    bool SetTreeSize(float size, float variance);
    void GetTreeSize(float& size, float& variance) const;
    int32_t GetSeed() const;
    void SetAlphaTestValue(uint8_t value);
    float GetAlphaTestValue() const { return m_fAlphaTest; }
    const CLightingEngine* GetLightingEngine() const { return m_pLightingEngine; }
    const CLeafGeometry* GetLeafGeometry() const { return m_pLeafGeometry; }

    // Read-only views for the kit's tools and the vegetation: null on a tree whose construction
    // failed.
    const CTreeEngine* GetTreeEngine() const { return m_pTreeEngine; }
    bool IsComputed() const { return m_bComputed; }
    int32_t GetLodMode() const { return m_nLodMode; }
    float GetFadeHold() const { return m_fFadeHold; }
    const CWindEngine* GetWindEngine() const { return m_pWindEngine; }
    const float* GetBounds() const { return m_pBounds; }
    const SEmbeddedTexCoords* GetEmbeddedTexCoords() const { return m_pTexCoords; }
    const SCollisionObjects* GetCollisionObjects() const { return m_pCollision; }
    const CProjectedShadow* GetProjectedShadow() const { return m_pShadow; }
    const CMapBank* GetMapBankRecord() const { return m_pMapBank; }
    const CFrondEngine* GetFrondEngine() const { return m_pFrondEngine; }
    const CIndexedGeometry* GetBranchGeometry() const { return m_pBranchGeometry; }
    const CIndexedGeometry* GetFrondGeometry() const { return m_pFrondGeometry; }
    float GetTransition() const { return m_fTransition; }
    float GetFadeExponent() const { return m_fFadeExponent; }
    float GetLeafSizeIncrease() const { return m_fLeafSizeIncrease; }
    bool HasHorizontalBillboard() const { return m_bHorizontalBillboard; }
    bool HasSecondBillboard() const { return m_bSecondBillboard; }
    uint32_t GetGeometryBranchValue() const { return m_nGeometryBranchValue; }
    uint32_t GetGeometryFrondValue() const { return m_nGeometryFrondValue; }
    bool GetGeometryFrondFlag() const { return m_bGeometryFrondFlag; }
    float GetBillboardAlphaOffset() const { return m_fBillboardAlphaOffset; }

private:
    friend struct SArbSections;

    // The instance constructor.
    explicit CArboraRT(CArboraRT* source);
    // Copies the model members (instances share them).
    CArboraRT& operator=(const CArboraRT&) = default;
    bool Usable() const;
    float CurrentLod(float value) const;
    void Construct();
    void ReleaseModel();
    bool Shared() const;
    void LoadFromMemory(const unsigned char* bytes, int32_t length);
    void LoadFromFile(const char* path);
    unsigned char* Save(int32_t& length);
    void ComputeSteps(const float* transform, uint32_t seed, bool compositeStrips);
    // Layer 7 of the branch and frond geometry from the bounding sphere (both must exist).
    void ComputeProjectedShadow();
    // The horizontal billboard's corners at half the tree's height, from the bounds.
    void ComputeHorizontalCorners();
    // The leaf level blocks for a camera azimuth and pitch.
    void FillLeaves(SGeometry& geometry, float azimuth, float pitch);
    void FillIndexed(SGeometry::SIndexed& block, const CIndexedGeometry& geometry, int32_t levels, uint32_t extra) const;
    // The bank from the texture names of the other sections (a file without section 60000).
    void BuildMapBankFromNames();
    // Positions by the row-vector transform, dimensions by the length it gives the x axis.
    void TransformCollisionObjects(const float m[16]);
    // Refuses with "<name>() has no effect after Compute() has been called" once computed.
    bool BeforeCompute(const char* name) const;
    bool SetWindMethod(int32_t kind, int32_t method, const char* name);
    bool SetLightingMethod(int32_t kind, int32_t method, const char* name);
    bool SetMaterial(int32_t kind, const float* material, const char* name);
    // The tree's branch, frond and leaf geometry stale when their wind moves on the processor.
    void MarkWindStale();
    // The leaves' static lighting from the centre of the tree's box.
    void LightLeaves();

    CTreeEngine* m_pTreeEngine = nullptr;
    CIndexedGeometry* m_pBranchGeometry = nullptr;
    CLeafGeometry* m_pLeafGeometry = nullptr;
    SGeometry::SLeaf* m_pLeafLevels = nullptr; // counted
    CLightingEngine* m_pLightingEngine = nullptr;
    CWindEngine* m_pWindEngine = nullptr;
    CSimpleBillboard* m_pBillboard = nullptr;
    int32_t m_nLodMode = 1;
    float m_fTransition = 0.07f;
    float m_fFadeExponent = 0.7f;
    float m_fLeafSizeIncrease = 0.5f;
    float m_fFadeHold = 0.0f;
    int32_t* m_pRefCount = nullptr;
    STreeInstanceData* m_pInstance = nullptr;
    SInstanceList* m_pInstances = nullptr;
    float* m_pBounds = nullptr; // counted, 7
    float m_fAlphaTest = 84.0f;
    bool m_bComputed = false;
    SEmbeddedTexCoords* m_pTexCoords = nullptr;
    CProjectedShadow* m_pShadow = nullptr;
    SCollisionObjects* m_pCollision = nullptr;
    CFrondEngine* m_pFrondEngine = nullptr;
    CIndexedGeometry* m_pFrondGeometry = nullptr;
    char* m_pUserData = nullptr;
    bool m_bHorizontalBillboard = false;
    bool m_bSecondBillboard = false;
    float m_afHorizontalCorners[12] = {};
    float m_afShaderSupport[8] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f};
    int32_t m_anLevelCounts[3] = {0, 0, 0};
    float m_afLeafFade[5] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    uint32_t m_nGeometryBranchValue = 0;
    uint32_t m_nGeometryFrondValue = 0;
    bool m_bGeometryFrondFlag = false;
    float m_fBillboardAlphaOffset = 0.0f;
    CMapBank* m_pMapBank = nullptr;
    bool m_bRegistered = false;
};
