#pragma once
// The offline supercell build's records: one tile (a DTL file in memory with what the build derives
// from it), its placements and trees, the strat set of a supercell, and the writer of its ".sdm"
// file. Main thread only; the build runs once, during start-up.
#include "app/sdm.h"
#include "world/sdmdtl.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

constexpr int SDM_CELLS = 256;          // 16 x 16 cells of 800 units
constexpr float SDM_CELL_SIZE = 800.0f;
constexpr float SDM_SUPERCELL_SIZE = 12800.0f;

struct POOL_OBJECT;
struct OBJECT;
struct dxSpace;
struct physicsCollider;

// A placed terrain object. The first SDM_OBJECT_SIZE bytes are its file record (the writer puts the
// absolute placement matrix into its first 64 bytes); model is the pool model it instantiates (the
// writer uses it only as the identity that groups placements of one model).
struct SdmPlacement {
    uint8_t record[SDM_OBJECT_SIZE] = {};
    const void* model = nullptr;
    int32_t supercellX = 0, supercellY = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // row vectors
    float local[3] = {};                                                 // from the supercell corner
    float absolute[3] = {};
    SdmPlacement* parent = nullptr; // the placement whose instance reference made this one
    uint8_t ontoMaster = 0;
    // The CP, facility and building records of the supercell's strat set standing for it.
    const uint8_t* strat[3] = {};
    int32_t buildX = 0, buildY = 0; // the supercell being built
    OBJECT* instance = nullptr;     // the drawable copy made for the ground checks, or none
    dxSpace* parentSpace = nullptr; // its cell's space (the tile's for the terrain)
    dxSpace* space = nullptr;       // its own, inside parentSpace: where its colliders go
    std::vector<physicsCollider*> colliders;
    SdmPlacement() = default;
    SdmPlacement(const SdmPlacement&) = delete;
    SdmPlacement& operator=(const SdmPlacement&) = delete;
    // Queues the instance for release and destroys the colliders and its own space.
    ~SdmPlacement();
    const POOL_OBJECT* pool() const { return static_cast<const POOL_OBJECT*>(model); }
    bool stratLinked() const { return strat[0] || strat[1] || strat[2]; }
};

struct SdmCell {
    SdmPlacement* ground = nullptr;           // the cell ground object, or none
    std::vector<SdmPlacement*> placements;    // the other placements, in order of adding
    uint8_t edit[DTL_EDIT_SIZE] = {};
    dxSpace* space = nullptr;                 // inside the tile's space
};

struct SdmTreeEntry {
    int32_t cell; // x cell + 16 x y cell
    int32_t kind; // 0 to 5
    float x, y;   // offset inside the cell
    float height; // above the tree base height once scattering ends
};

// The merged strat records of one supercell, each a whole file record of its kind, in the order
// they are written: CPs, facilities and buildings kept sorted by their key (position x, position y,
// file name compared byte-wise, all read from the record), links and waypoints in merge order.
struct SdmStratSet {
    std::vector<std::vector<uint8_t>> records[SDM_STRAT_TABLES];
    int32_t idCounter = 0; // ids given to copies for damageable instances
};
// The index of the keyed record (CP, facility or building) at (x, y, file), or -1.
int sdmStratFind(const SdmStratSet& set, int kind, int32_t x, int32_t y, const char* file);
// Files a keyed record at its key's place; false, keeping the earlier one, when the key is taken.
bool sdmStratInsert(SdmStratSet& set, int kind, std::vector<uint8_t> record);
// The set of supercell (x, y); created empty when asked to, else null when it has none.
SdmStratSet* sdmStratSetOf(int32_t x, int32_t y, bool create);
// Frees every supercell's strat set.
void sdmFreeStratData();
// Stages the working folder's "rawTerrain/*.cpf" files, merges them into the strat sets (a broken
// reference ends the run through piAbort after its pass) and clears the staging.
void sdmLoadStratData();
void sdmMergeStratData();
// Encodes a strat record of the kind into out (room for SDM_FACILITY_SIZE bytes) by its file
// layout: count values for the number fields in layout order (fields past them 0, the unkept byte
// 0), the name and file name fields cut with a zero at their last byte. The record size.
size_t sdmEncodeStratRecord(int kind, const uint32_t* values, size_t count, const char* name, const char* file,
                            uint8_t* out);

// One tile of a build. Cells are indexed x cell x 16 + y cell.
struct SdmTile {
    SdmCell cells[SDM_CELLS];
    DtlContents dtl;
    int32_t nullTexture = 0;
    std::string name; // "%04hx_%04hx" or "Default"
    int32_t supercellX = 0, supercellY = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float origin[3] = {};
    bool missing = false; // neither its own file nor the default tile could be read
    std::vector<SdmTreeEntry> trees;
    uint16_t treeCounts[SDM_TREE_GROUPS] = {};
    float treeBase = 0.0f;
    SdmStratSet* strat = nullptr; // the supercell's merged strat records, or none
    // Ground of the build's queries: the terrain mesh in the centre supercell's frame (shifted by
    // the tile offset), the plane of each of its triangles, and the collision spaces.
    OBJECT* mesh = nullptr;
    std::vector<float> planes; // 2048 x (a, b, c, d), cell order y cell x 16 + x cell
    SdmPlacement* terrain = nullptr;
    dxSpace* space = nullptr;       // inside the build world; the cells' spaces inside it
};

// The build world: the root space of one supercell build's ground queries.
void sdmCreateBuildWorld();
void sdmDestroyBuildWorld();
dxSpace* sdmBuildWorld();
// Collision categories of the build's colliders.
constexpr uint32_t SDM_CAT_TERRAIN = 0x100000, SDM_CAT_GROUND = 0x2, SDM_CAT_BUILDING = 0x20,
                   SDM_CAT_BRIDGE = 0x40, SDM_CAT_TERRAIN_OBJECT = 0x80;
// What placement adjustments see: ground objects and the first pass's buildings, bridges and
// terrain objects, not the terrain meshes.
constexpr uint32_t SDM_MASK_PLACE = 0x8000F2, SDM_MASK_ALL = 0xFFFFFFFFu;
struct SdmGroundHit {
    bool hit = false;
    double height = 0.0;              // up positive
    float normal[3] = {0, 0, 1};
    const OBJECT* object = nullptr;   // the node hit
};
// The ground under (x, y) of the centre supercell's frame: a ray from height 4000 down 10000 units
// against the colliders whose category meets mask; the last contact reported wins.
SdmGroundHit sdmCastGroundRay(double x, double y, uint32_t mask);
// The tile's terrain mesh, planes and spaces (called by sdmReadDtlTile once the contents are read).
// Spaces nest four deep: build world, tile, cell, placement.
void sdmBuildTileGround(SdmTile* tile, const float offset[3]);
// A new collision space inside parent (none without one); the caller destroys it.
dxSpace* sdmNewSpace(dxSpace* parent);
// Adds colliders of an object tree to the placement's own space (its parent space when it has
// none): each node at its own matrix times the placement matrix.
void sdmAddTreeColliders(SdmPlacement* p, OBJECT* root, uint32_t category);

// Conforms every cell ground object of the tile to the terrain planes and adds its colliders.
void sdmConformTileObjects(SdmTile* tile);
// The same rule over one node and its subtree.
void sdmConformSubtree(SdmPlacement* ground, OBJECT* node, const float* planes, int cellX, int cellY);
// One pass (0: ground pieces, 1: the rest) of the centre tile's placements onto the ground.
void sdmPlaceCellObjects(SdmTile* tile, int pass);
bool sdmPlaceObject(SdmPlacement* p);
bool sdmPlaceConvex(SdmPlacement* p);
void sdmPlaceOnBases(SdmPlacement* p);
void sdmPlaceOnNormal(SdmPlacement* p);
void sdmGatherPlacementStats(SdmPlacement* p);
// The placement's identification behind a warning already started in the DTL warnings stream.
void sdmReportPlacement(const SdmPlacement* p);
// The tile's trees, by fixed seeds per cell, on whatever the ground query reports.
void sdmScatterTrees(SdmTile* tile);

// Placement statistics of one model over the build.
struct SdmModelStats {
    const POOL_OBJECT* model = nullptr;
    int32_t instances = 0, steepPlaces = 0, nonPlanarPlaces = 0;
    std::vector<float> slopeDeltas; // largest first
};
// How the report shows a model: its folder followed by its name.
std::string sdmModelText(const POOL_OBJECT* model);
// The model's entry, keyed by sdmModelText, created when missing.
SdmModelStats& sdmModelStatsOf(const POOL_OBJECT* model);
// Files a slope delta so that the list stays largest first.
void sdmAddSlopeDelta(SdmModelStats& stats, float delta);
// The problems of one model's set-up ("; underground; ..."), empty when none.
std::string sdmModelProblems(const SdmModelStats& stats);
// The report sections behind the last supercell, written to the build log; empties what it reports.
void sdmWriteReport(uint64_t startMs);
// The models ranked by their drawing cost weighted by their placements.
void sdmWriteModelSeverityReport();

// State of the build run shared by its steps. log and the streams are fixed notation with two
// decimals; log may be null (the build log could not be opened: its lines are lost).
struct SdmBuildState {
    std::string workingFolder; // every input and output lies under it
    int32_t builtFiles = 0;    // supercell files completed in this run
    std::ostream* log = nullptr;
    std::ostringstream dtlWarnings;
    std::ostringstream stratWarnings;
    std::set<std::string> missingModels;             // names no pool model answered
    std::map<std::string, SdmModelStats> modelStats; // by the model's path and name
    std::set<std::string> missingTopBases, missingBottomBases; // place-mode-11 models, path and name
};
SdmBuildState& sdmBuildState();

// Reads tile (x, y) of the working folder's "rawTerrain" into a new tile placed at the offset
// (dx x 12800, dy x 12800, 0): its own DTL file or, when that is missing or unreadable (a DTL
// warning), "Default.dtl" under the name "Default". The caller owns the result and frees it with
// sdmFreeDtlTile.
SdmTile* sdmReadDtlTile(int32_t x, int32_t y, const float offset[3]);
void sdmFreeDtlTile(SdmTile* tile);

// Writes the tile's supercell file "<working folder>/Data/Terrain/<name>.sdm". Rebuilds the tile's
// edit list and sets the absolute positions into its placements' records. More than
// SDM_MAX_FILE_OBJECTS objects end the run (piAbort) before any file is touched. Trees whose
// offsets or height do not fit their bits are dropped with a DTL warning. False when the file could
// not be opened or a write failed; a partial file is then deleted.
bool sdmWriteFile(SdmTile* tile);

// Builds supercell (x, y) from the 3 x 3 tiles around it: reads them, processes the centre, writes
// its file and frees them; a written file counts in builtFiles and rewrites the log's counter line.
void sdmBuildSupercell(int32_t x, int32_t y);
// The centre tile's objects and trees; a default tile gets none.
void sdmProcessTile(SdmTile* tile);

// The supercells a raster header covers: x0..x1, y0..y1.
struct SdmExtent {
    int32_t x0, x1, y0, y1;
};
SdmExtent sdmSupercellExtent(double ulxmap, double ulymap, int32_t ncols, int32_t nrows, double xdim, double ydim);
// The supercell of a DTL file name: hexadecimal x before the first "_", y after it, each read as far
// as its digits go and narrowed to 16 bits; names containing "Default" are (-32768, -32768).
void sdmTileOfFileName(const std::string& name, int32_t* x, int32_t* y);

// Where a position lies: its supercell, the cell in it, and the position from the supercell corner.
struct SdmCellLocation {
    int32_t supercellX, supercellY;
    int32_t cellX, cellY; // 0 to 15
    float absolute[3], local[3];
};
SdmCellLocation sdmCellLocation(float x, float y, float z);
// Where a new placement lies (the cell location of m's translation) and its matrix: m with the
// translation made local to its supercell, times the tile matrix t; its colliders go into parent.
void sdmInitPlacement(SdmPlacement* p, const float m[16], const float t[16], dxSpace* parent);
// A placement of the named model at matrix m (row vectors, translation in the last row) in the
// tile's cell under m's position: a class-10 model becomes the cell's ground object (replacing an
// earlier one), others join the cell's list. A name containing "null1" picks the ground model by
// the cell's mean height. Null, with the name among the missing models, when the pool has none.
SdmPlacement* sdmAddPlacement(SdmTile* tile, const char* name, const float m[16], uint8_t rotation);
// Links p to the strat records filed under its position and model, and places the instances its
// model references (matrix m as p's). The placement standing for p: p itself, or for a model that
// only holds instances, the first of them (which takes over the container's strat records).
SdmPlacement* sdmExpandInstances(SdmTile* tile, SdmPlacement* p, const float m[16]);
