#pragma once
// The forest: placed trees (TreeInstance) filed in the 800-unit cells of the loaded supercell
// slots, the trees of world objects and of the scenario, the shared wind model, and the culling
// that picks the visible trees of each type with their levels of detail and billboards.
// Main thread only.
#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

class CTree;
class CArboraWind;
struct OBJECT;
struct SupercellSlot;
struct dxGeom;
struct trnTreeRecord;

enum : uint16_t {
    TREE_TYPE_MASK = 0x3F,
    TREE_TERRAIN_LAYER = 0x4000, // from the packed tree layer of a supercell file
    TREE_NO_COLLISION = 0x8000,  // its type has no collision objects
};

struct AtfCellSet;

struct TreeInstance {
    uint16_t flags = 0;
    uint16_t yaw = 0; // whole degrees, a multiple of 30
    AtfCellSet* cell = nullptr;
    float viewDepth = 0.0f;
    float size = 0.0f; // largest extent of the type's box; the culling radius
    double position[3] = {};
    float rotation[3] = {}; // sin, cos, -sin of the yaw
    float scale = 0.0f;
    float phase = 0.0f;
    std::vector<std::array<float, 16>> collisionMatrices;
    std::vector<std::array<float, 16>> inverseCollisionMatrices;
    OBJECT* owner = nullptr;
    int8_t branchLevel = 0;
    int8_t frondLevel = 0;
    uint8_t leafActive[2] = {};
    uint8_t frondAlpha = 0, branchAlpha = 0;
    uint8_t leafAlpha[2] = {};
    std::vector<dxGeom*> geoms; // scenario trees only
    uint64_t serial = 0;        // unique for the run; a reference kept across frames carries it

    int type() const { return flags & TREE_TYPE_MASK; }
};

// A reference that outlives frames: live only while the instance it was taken from is.
struct TreeRef {
    TreeInstance* instance = nullptr;
    uint64_t serial = 0;
};

// One 800-unit cell's trees.
struct AtfCellSet {
    std::unordered_set<TreeInstance*> trees;
};
// A supercell slot's 256 cells, row-major (row from y, column from x as worldCellIndex gives them).
struct AtfForestCells {
    static constexpr int kCells = 256;
    AtfCellSet cells[kCells];
    int treeCount() const;
};

// ---------------------------------------------------------------- instance registry
TreeInstance* atfNewTreeInstance();
void atfDeleteTreeInstance(TreeInstance* instance);
void atfReleaseTreeInstance(TreeInstance* instance);
bool atfIsTreeInstanceLive(const TreeInstance* instance);
bool atfIsTreeInstanceLive(const TreeRef& ref);
TreeRef atfTreeRef(TreeInstance* instance);
int32_t atfGetTreeInstanceCount();
void atfClampTreeTypeIndex(int32_t& index);
// The model's box in game axes: (-max) to (-min); box = min x, y, z, max x, y, z.
void atfGetTreeBounds(const CTree* tree, float box[6]);
void atfGrowBoundsBySphere(float box[6], const float sphere[4]);
// First crossing of A..B with the vertical cylinder of radius r about the line through the top
// centre C: 0 hit, -1 miss. With limit set the hit must lie within height below C.
int32_t atfSegmentHitsTrunk(const float a[3], const float b[3], const float c[3], float radius, float height,
                            bool limit, float* t, float point[3]);
// Yaw in whole degrees of a tree standing at the world position.
uint16_t atfTreeYaw(double x, double y);

// ---------------------------------------------------------------- forest
TreeInstance* atfAddTreeInstance(OBJECT* owner, int32_t type, AtfForestCells* cells, const double position[3],
                                 int terrainLayer);
void atfPlantTreesAtObjectVertices(OBJECT* object, trnTreeRecord* record);
void atfPlaceScenarioTree(int32_t type, const float position[3], bool direct, float scale);
// Stands the directly placed scenario trees of a slot again after its trees were released.
void atfRestoreScenarioTrees(SupercellSlot* slot);
void atfRemoveObjectTrees(OBJECT* object);
// How many live trees the object owns.
int atfCountObjectTrees(const OBJECT* object);
void atfReleaseTerrainLayerTrees(AtfForestCells* cells);
void atfReleaseSlotTrees(AtfForestCells* cells);
void atfUnlinkTreeInstance(TreeInstance* instance);
void atfDetachTreeOwner(TreeInstance* instance);
void atfBuildCollisionMatrices(TreeInstance* instance);
bool atfLoadWind(const char* folder);
// The one wind model; made with its defaults on first use.
CArboraWind* atfGetWind();
// The trees an object owns (none for null).
std::vector<TreeInstance*> atfGetObjectTrees(OBJECT* object);
// The scenario's trees, in placement order (references kept across frames).
const std::vector<TreeRef>& atfGetScenarioTrees();
// Reads and clears the instances-changed flag.
bool atfTakeInstancesChanged();
bool atfInstancesChanged();
// The cell set a world position files into.
AtfCellSet* atfCellFor(AtfForestCells* cells, const double position[3]);
