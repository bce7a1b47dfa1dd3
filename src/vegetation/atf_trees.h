#pragma once
// Tree types: the models of "trees.xml" loaded through the file layer into the tree kit, each
// computed once, with its collision geoms, textures, pass materials, its geometry in the shared
// tree vertex buffer and its billboard records. Types are looked up by index; a type whose model
// failed keeps its index as an empty slot (null), so stored tree kinds keep naming their species.
// Main thread only, GL context current.
#include "treekit/arbora.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CArboraWind;
class oglMaterial;
class oglVertexBuffer;
struct dxGeom;

// One tree element of "trees.xml".
struct TreeTypeEntry {
    std::string name; // model file, relative to the tree folder
    float near = 0.0f;
    float far = 0.0f;
    float clusternear = 0.0f; // when not 0, the type's near in place of near
    float clusterfar = 0.0f;
};

class CTree : public CArboraRT {
public:
    enum Material : int {
        BRANCH, BRANCH_PLAIN, BRANCH_DEPTH, FROND, FROND_DEPTH, LEAF, LEAF_PLAIN, LEAF_DEPTH,
        CURRENT_BRANCH, CURRENT_FROND, CURRENT_LEAF, CURRENT_BILLBOARD, BILLBOARD, BILLBOARD_PLAIN,
        CURRENT_HORIZONTAL, HORIZONTAL, HORIZONTAL_PLAIN, MATERIAL_COUNT
    };
    static constexpr int kLeafParts = 8;

    CTree();
    ~CTree() override;

    // Reads, sets up and computes the entry's model; false (the kit's error text logged when it
    // refused the model) leaves the tree unusable.
    bool loadModel(const TreeTypeEntry& entry, uint32_t seed, CArboraWind* wind);
    bool loadBranchTextures();
    bool loadCompositeMaps();
    bool loadBillboardTextures();

    // The held material of a slot, or null; setting takes a reference and lets the old one go.
    oglMaterial* material(int slot) const { return m_materials[slot]; }
    void setMaterial(int slot, oglMaterial* material);

    std::vector<std::array<float, 16>> m_capsuleMatrices;
    bool m_christmas = false;
    float m_near = 0.0f;
    float m_far = 0.0f;
    bool m_hasHorizontalBillboard = false;
    bool m_hasBranches = false;
    bool m_hasFronds = false;
    bool m_hasLeaves = false;
    int m_branchPart = -1;
    int m_frondPart = -1;
    int m_leafParts[kLeafParts] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int m_batchCounts[3][4] = {};
    std::vector<dxGeom*> m_geoms;
    std::vector<std::array<float, 4>> m_batches[4];
    std::string m_modelPath;
    std::string m_baseName;
    float m_shaderSupport[8] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f};
    CArboraWind* m_wind = nullptr;
    int m_branchTextures[3] = {-1, -1, -1};
    int m_billboardTextures[3] = {-1, -1, -1};
    int m_compositeTextures[2] = {-1, -1};
    float m_billboardRecords[4][14] = {};
    float m_horizontalRecords[4][15] = {};
    int m_billboardImages = 0; // images this type added to the table

private:
    oglMaterial* m_materials[MATERIAL_COUNT] = {};
};

void atfInitTreeTypes(const char* folder, CArboraWind* wind);
void atfLoadTreeTypes(const char* folder);
void atfBuildTreeTypes(CArboraWind* wind);
void atfFreeTreeTypes();
// Lets the shared vertex buffer go (shutdown; a new load makes a new one).
void atfReleaseTreeVertexBuffer();
int atfGetTreeCount();
// Appends a type made elsewhere (the list owns it from now on); its index. Lets code that only
// files trees run without a GL device.
int atfAdoptTreeType(CTree* tree);
// Null for an index outside the list or an empty slot.
CTree* atfGetTree(int index);
oglVertexBuffer* atfGetTreeVertexBuffer();
const std::vector<float>& atfGetBillboardTable();
int atfGetBillboardImageCount();
const char* atfGetTreeModelName(const CTree* tree);
const std::vector<TreeTypeEntry>& atfGetTreeTypeEntries();
// The tree folder the types were made from.
const std::string& atfGetTreeFolder();

// Textures (load flags 16 flip the image): by name whatever the extension, from the tree folder
// or, for a Christmas tree, its "Christmas_Tree" folder. -1 when not loaded.
int atfLoadTreeTexture(const std::string& name, int flags, bool christmas);
// The file a texture name stands for: the folders dropped, the name's extension or the first of
// ".dds", ".DDS", ".tga", ".TGA" that exists (the name's own when none does).
std::string atfTreeTexturePath(const std::string& name, bool christmas);
// The shared blank detail texture's index; -1 before a tree with branches needed it.
int atfBlankDetailTexture();
// The five current materials for the present pass and GL path.
void atfSelectTreeMaterials(CTree* tree);

// Geometry into the shared buffer; the variant of the GL path.
void atfBuildBranchGeometry(CTree* tree, bool legacy);
void atfBuildFrondGeometry(CTree* tree, bool legacy);
void atfBuildLeafGeometry(CTree* tree, bool legacy);
void atfBuildBillboards(CTree* tree, int& imageCount, std::vector<float>& table);

// The instance buffer the core-path materials bind; null when the shader definitions lack it.
class oglTextureObject;
oglTextureObject* atfInstanceBuffer();

// Vertex records of the buffer's parts.
struct AtfBranchVertexLegacy {
    float position[3], normal[3], texcoord0[2], wind[2], texcoord2[2], texcoord1[2], tangent[3];
};
struct AtfBranchVertexCore {
    float position[3], normal[3], texcoord0[2], texcoord2[2], texcoord1[2], tangent[3], wind[2];
};
struct AtfFrondVertexLegacy {
    float position[3], normal[3], texcoord0[2], wind[2];
};
struct AtfFrondVertexCore {
    float position[3], normal[3], texcoord0[2];
};
struct AtfLeafVertexLegacy {
    float corner[3], leafPosition[3], texcoord[2], wind[2], normal[3], wind1, angles[2], angleIndex, dimming,
        tangent[3], wind2;
};
struct AtfLeafVertexCore {
    float corner[3], leafPosition[3], texcoord[2], wind[2], normal[3], angles[2], angleIndex, dimming, tangent[3];
};
