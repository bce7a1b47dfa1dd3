#pragma once
// The scenario terrain: tile models dressed from the exposure file (trnexpo.h) with a layered
// blend material, the ground type under a point, the scenario's fog, and the trees, grass and
// clutter scattered over the registered tiles from their DXT1 masks. Main thread only.
//
// Scattering is reproducible: every pass seeds the process MT19937 (core/mtrand.h) with 1309,
// candidate positions drop onto the terrain objects' colliders (physGetObjectSpace: the tile and
// cell spaces) through 1024 reused vertical rays; contacts are taken by depth, then ray.
#include "core/referenced.h"
#include "world/trnexpo.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct OBJECT;
struct POOL_OBJECT;
class Image;
class oglMaterial;
struct colliderContact;

class TerrainScenario : public Referenced {
public:
    // The single object, made on first use and kept to exit.
    static TerrainScenario* instance();
    ~TerrainScenario() override;

    // Dresses the pool object (or a new instance) of that model with the tile's look, when the
    // tile is in the tables, and files it for the next Reload. Unknown models do nothing.
    void AddTileObject(const std::string& objectName, const std::string& tileName);
    // Clears the scenario trees and grass, reads the exposure file again, scatters trees,
    // clutter and (unless skipGrass) grass over every filed tile object, then forgets them.
    void Reload(bool skipGrass);
    // The exposure file's fog, unset values taken from the display's current fog.
    void GetFogParams(float* start, float* end, uint32_t* colour);

    void ScatterTrees(OBJECT* object, const TerrainTileSettings& tile);
    void ScatterClutter(OBJECT* object, const TerrainTileSettings& tile);
    void ScatterGrass(OBJECT* object, const TerrainTileSettings& tile);

    // Holds a tile's settings for as long as the program runs: dressed nodes and ground-type
    // answers point into them, and a table reset must not free them under those users.
    TerrainTileSettings* retain(const std::shared_ptr<TerrainTileSettings>& tile);

    const std::map<std::string, std::string>& tileObjects() const { return m_tileObjects; }

    // Height 10 units under the start of every scattering ray; from the object registered last.
    float topHeight = 24.626f;

private:
    TerrainScenario() = default;
    std::map<std::string, std::string> m_tileObjects;
    std::set<std::shared_ptr<TerrainTileSettings>> m_retained;
};

// One dressing in progress.
struct TrnApplyContext {
    OBJECT* object = nullptr;
    int arrayTexture = -1;
    TerrainTileSettings* tile = nullptr; // not owned
    oglMaterial* material = nullptr;     // one reference held
    std::string tileName;
};

void trnApplyTileSettings(TrnApplyContext* context);
// The node, its chain, then its children and siblings: every mesh node gets the material.
void trnApplyTileMaterial(TrnApplyContext* context, OBJECT* node);
// Draw hook of dressed nodes: shadow-receiving material with the layer scales; always true.
bool trnDrawTileNode(OBJECT* node);

// The ground material name under (x, y) (world frame) from the tile's blend texture (the tile
// "maintile" when null), "default" when there is no such tile, null without a running scenario,
// a usable blend texture or a clear answer. Names stay valid until exit.
const char* trnGetGroundTypeAt(double x, double y, const TerrainTileSettings* tile);

// While a scenario's terrain is in use: 1 with the render-frame z of the highest scenario tile
// polygon (a node the tile dressing drew) straight under render (x, y); 0 without one (buildings
// and other objects on the isle are no tile).
int trnScenarioGroundBelow(float x, float y, float* z);

// Shade of trees and grass at a world position: 0 without a running scenario, else 1 - alpha /
// 255 of the tile's blend texture there (1 when it can't be sampled).
float trnShadeAt(const TerrainTileSettings& tile, double x, double y);

// ---- scattering

using TrnPositions = std::vector<std::array<float, 2>>;
// A non-empty channel list (0 red, 1 green, 2 blue) with the tile being scattered.
using TrnListCallback = void (*)(const TrnPositions& positions, int channel, const TerrainTileSettings& tile);

// The weight draw of a channel: R for 0x7FFF, else R mod (weight + 1); negative weights draw R.
uint32_t trnWeightDraw(int32_t weight);
// Targets in the order green, red, blue, as every scan expects them.
void trnDrawTargets(const int32_t weight[3], uint32_t target[3]);
// Masks under 8 bytes are skipped with a log line; a channel with a negative weight never passes.
void trnScanMaskBlocks(const Image& mask, float cx, float cy, const uint32_t target[3], const int32_t weight[3],
                       const int32_t clamp[3], TrnListCallback callback, const TerrainTileSettings& tile);
void trnScanMaskTexels(const Image& mask, float cx, float cy, const uint32_t target[3], const int32_t weight[3],
                       const int32_t clamp[3], TrnListCallback callback, const TerrainTileSettings& tile);

void trnPlaceTreeList(const TrnPositions& positions, int channel, const TerrainTileSettings& tile);
void trnPlaceGrassList(const TrnPositions& positions, int channel, const TerrainTileSettings& tile);
void trnPlaceClutterLine(const TrnPositions& positions, int channel, const TerrainTileSettings& tile);

// The ray query (made once; its tested space is the current object space at each run).
void trnCreateGroundRays();
// Drops the ray query (physics shutdown, tests).
void trnDestroyGroundRays();
// Runs the enabled rays; appends the kept contacts (first of each ray in depth-then-ray order,
// tile category without the block bit).
void trnCollectGroundHits(std::vector<colliderContact>& hits);
// Every position dropped from topHeight + 10, in batches of 1024 rays.
std::vector<colliderContact> trnDropPositions(const TrnPositions& positions);
// What the scatter passes did since the counts were last cleared (the reload's log line).
struct TrnScatterCounts {
    int positions = 0, hits = 0, trees = 0, grass = 0, clutter = 0;
};
TrnScatterCounts& trnScatterCounts();
// Index hash of a hit: (int x * int y * 1232037537) mod 2^32.
uint32_t trnHitHash(double x, double y);
// The tile square's centre from the object's pool model box; false without a model.
bool trnTileCentre(OBJECT* object, float* cx, float* cy);
