/*
 * Scatters trees, clutter and grass over an 800-unit terrain tile from DXT1 masks. A Scatter
 * method seeds the random sequence, draws one target per colour channel and scans the mask; the
 * scan gathers positions per channel and hands each non-empty list to a placing callback. The
 * callback drops the positions onto the ground with a shared batch of downward rays and picks what
 * to place from each hit's coordinates. The random generator, ray batch, counters and current
 * clutter index are shared state, so the order of calls and draws affects the result.
 */
#include "world/trnscenario.h"

#include "core/dbg.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "phys/physspace.h"
#include "render/image.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "script/scenario.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "vegetation/grass.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <ode/ode.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kRays = 1024;
constexpr double kRayLength = 10000.0;
constexpr uint32_t kTileBit = 0x800000u;
constexpr uint32_t kBlockBit = 0x8000000u;

// One batch of kRays rays serves every drop. A ray's index in rays is also kept, plus one, as its
// geom data, so the two must stay in step.
struct GroundRays {
    std::unique_ptr<colliderQuery> query;
    std::vector<dxGeom*> rays;
};

GroundRays& groundRays()
{
    static GroundRays g;
    return g;
}

// The moving cell of a mask scan: left and top are the current block's corner on the map, with y
// falling as rows advance, while cx, cy stays at the tile's centre. Each colour channel has its
// own list of accepted positions.
struct ScanWindow {
    float cx, cy;
    float stepX, stepY;
    float left, top;
    TrnPositions lists[3];

    // Both draws are made before the window test, so a dropped point uses up the same two random
    // numbers as a kept one.
    void placeInto(int channel)
    {
        const float x = mtRandomFloat() * stepX + left;
        const float y = top - mtRandomFloat() * stepY;
        if (x >= cx - 400.0f && x <= cx + 400.0f && y >= cy - 400.0f && y <= cy + 400.0f)
            lists[channel].push_back({x, y});
    }
};

// Whether a channel value passes: at least the clamp (both as 16-bit numbers) and a fresh weight
// draw on target. The draw is made whatever the value, so the sequence never depends on it.
bool passes(uint32_t colour, int channel, const uint32_t target[3], const int32_t weight[3], const int32_t clamp[3])
{
    const uint16_t value = uint16_t((colour >> (8 * channel)) & 0xFF);
    const uint32_t draw = trnWeightDraw(weight[channel]);
    // The draw must equal the target exactly, so the weight thins the result: with weight 3 the
    // draws run from 0 to 3 and about one candidate in four passes. A clamp of -1 becomes 65535
    // here, which no 8-bit channel value reaches.
    return weight[channel] >= 0 && value >= uint16_t(clamp[channel]) && draw == target[channel];
}

// Blocks of the mask (n per side) and the first scan values; false for a mask too small to scan.
bool beginScan(const Image& mask, float cx, float cy, int* blocks, int* n)
{
    // A DXT1 block of 4 x 4 texels takes 8 bytes. The blocks are treated as a square with its side
    // rounded down: 2048 bytes give 256 blocks and n = 16.
    const size_t bytes = mask.totalBytes();
    if (bytes < 8 || !mask.data() || mask.width() <= 0 || mask.height() <= 0) {
        dbgPrintf("Scenario mask %s skipped: %zu bytes, no 4 x 4 block", mask.fileName().c_str(), bytes);
        return false;
    }
    (void)cx, (void)cy;
    *blocks = int(std::min<size_t>(bytes / 8, 0x7FFFFFFF));
    *n = int(std::sqrt(float(*blocks)));
    return *n > 0;
}

// Runs once the whole mask is scanned, channel by channel, so random numbers drawn inside a
// callback come after all those of the scan.
void report(ScanWindow& w, TrnListCallback callback, const TerrainTileSettings& tile)
{
    for (int ch = 0; ch < 3; ++ch)
        if (!w.lists[ch].empty() && callback)
            callback(w.lists[ch], ch, tile);
}

const uint8_t* blockAt(const Image& mask, int b) { return mask.data() + size_t(b) * 8; }

} // namespace

TrnScatterCounts& trnScatterCounts()
{
    static TrnScatterCounts counts;
    return counts;
}

// Takes one number from the generator even for a channel that is off, which keeps later draws at
// the same place in the sequence. The weight is made unsigned before one is added, so the largest
// weight can't overflow.
uint32_t trnWeightDraw(int32_t weight)
{
    const uint32_t r = mtRandom();
    if (weight == EXPOSED_CHANNEL_OFF || weight < 0)
        return r;
    return r % (uint32_t(weight) + 1u);
}

void trnDrawTargets(const int32_t weight[3], uint32_t target[3])
{
    // The order 1, 0, 2 is part of the result: the draws share one sequence, so swapping them
    // would hand the channels other targets and change the scatter.
    target[1] = trnWeightDraw(weight[1]);
    target[0] = trnWeightDraw(weight[0]);
    target[2] = trnWeightDraw(weight[2]);
}

// Tests one randomly chosen texel per block and channel, so a block adds at most one position to
// each list. Each channel spends two draws on the texel and one on the weight, then two on the
// point if it passes; changing that order moves everything after it.
void trnScanMaskBlocks(const Image& mask, float cx, float cy, const uint32_t target[3], const int32_t weight[3],
                       const int32_t clamp[3], TrnListCallback callback, const TerrainTileSettings& tile)
{
    int blocks = 0, n = 0;
    if (!beginScan(mask, cx, cy, &blocks, &n))
        return;
    ScanWindow w{};
    w.cx = cx, w.cy = cy;
    // The integer division gives the texels a cell spans and the second factor turns them into map
    // units: a side of 64 texels with n = 16 gives 4 * 12.5 = 50.
    w.stepX = float(mask.width() / n) * (800.0f / float(mask.width()));
    w.stepY = float(mask.height() / n) * (800.0f / float(mask.height()));
    w.left = cx - 400.0f;
    w.top = cy + 400.0f;
    int column = 0;
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* block = blockAt(mask, b);
        for (int ch = 0; ch < 3; ++ch) {
            const int row = int(mtRandom() & 3);
            const int col = int(mtRandom() & 3);
            const uint32_t colour = oglDecodeDxt1WordTexel(block, col + 4 * row);
            if (passes(colour, ch, target, weight, clamp))
                w.placeInto(ch);
        }
        if (++column == n) {
            column = 0;
            w.left = cx - 400.0f;
            w.top -= w.stepY;
        } else {
            w.left += w.stepX;
        }
    }
    report(w, callback, tile);
}

// Tests all 16 texels of a block in all three channels, so one block can add up to 16 positions to
// each list. A point lands anywhere in the block's cell, not at its own texel's spot.
void trnScanMaskTexels(const Image& mask, float cx, float cy, const uint32_t target[3], const int32_t weight[3],
                       const int32_t clamp[3], TrnListCallback callback, const TerrainTileSettings& tile)
{
    int blocks = 0, n = 0;
    if (!beginScan(mask, cx, cy, &blocks, &n))
        return;
    ScanWindow w{};
    w.cx = cx, w.cy = cy;
    w.stepX = w.stepY = 800.0f / float(n);
    w.left = cx - 400.0f;
    w.top = cy + 400.0f;
    int column = 0;
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* block = blockAt(mask, b);
        for (int texel = 0; texel < 16; ++texel) {
            const uint32_t colour = oglDecodeDxt1WordTexel(block, texel);
            for (int ch = 0; ch < 3; ++ch)
                if (passes(colour, ch, target, weight, clamp))
                    w.placeInto(ch);
        }
        if (++column == n) {
            column = 0;
            w.left = cx - 400.0f;
            w.top -= w.stepY;
        } else {
            w.left += w.stepX;
        }
    }
    report(w, callback, tile);
}

// Does nothing once the batch exists, so trnDropPositions can call it every time.
void trnCreateGroundRays()
{
    GroundRays& g = groundRays();
    if (g.query)
        return;
    g.query = std::make_unique<colliderQuery>(nullptr, false);
    g.query->setMaxContacts(1);
    for (int i = 0; i < kRays; ++i) {
        dGeomID ray = dCreateRay(nullptr, kRayLength);
        dGeomRaySet(ray, 0, 0, 0, 0, 0, -1);
        // One contact per ray and mesh is kept: the mesh walk may stop at the first it finds.
        dGeomRaySetFirstContact(ray, 1);
        dGeomRaySetBackfaceCull(ray, 0);
        g.query->addGeom(ray, 0, kTileBit);
        g.rays.push_back(ray);
        // Its place in the batch, one up, for the hits' order.
        dGeomSetData(ray, reinterpret_cast<void*>(uintptr_t(i + 1)));
    }
}

// The query and the ray list must go together: trnCreateGroundRays looks only at the query to
// decide whether to build, and would append new rays behind any left in the list.
void trnDestroyGroundRays()
{
    GroundRays& g = groundRays();
    g.query.reset();
    g.rays.clear();
}

// Appends to hits without clearing it, so successive batches add up. Within a batch the hits come
// out by depth, not in the order of the positions.
void trnCollectGroundHits(std::vector<colliderContact>& hits)
{
    GroundRays& g = groundRays();
    if (!g.query)
        return;
    // The space of the terrain objects' colliders (tiles, cells, blocks) of the current world:
    // a world made since the last run has a new one.
    g.query->setTestGeom(reinterpret_cast<dxGeom*>(physGetObjectSpace()));
    g.query->markDirty();
    if (!g.query->run(true))
        return;
    const std::vector<colliderContact>& found = g.query->contacts(false);
    // By depth, then ray, then place in the list, packed into one unsigned key: the depth's bits
    // made to order as the depths do (-0 taken as 0, which equals it), the ray above the place.
    std::vector<unsigned __int128> order;
    order.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const dxGeom* ray = found[i].geom1;
        const uintptr_t slot = reinterpret_cast<uintptr_t>(dGeomGetData(const_cast<dxGeom*>(ray)));
        // A geom whose data doesn't lead back to itself in rays gets kRays, one past the last real
        // index, and so sorts behind known rays of equal depth.
        const uint64_t r = slot >= 1 && slot <= g.rays.size() && g.rays[slot - 1] == ray ? slot - 1 : kRays;
        // For example 1.0 (0x3FF0000000000000) becomes 0xBFF0000000000000 and -1.0
        // (0xBFF0000000000000) becomes 0x400FFFFFFFFFFFFF, so an unsigned comparison puts -1.0
        // first.
        const uint64_t bits = std::bit_cast<uint64_t>(found[i].depth + 0.0);
        const uint64_t depth = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
        order.push_back((static_cast<unsigned __int128>(depth) << 64) | (r << 32) | uint64_t(uint32_t(i)));
    }
    std::sort(order.begin(), order.end());
    const dxGeom* previous = nullptr;
    for (const unsigned __int128 k : order) {
        // The low 32 bits of the key are the contact's index in found.
        const colliderContact& c = found[size_t(uint32_t(k))];
        if (c.geom1 == previous)
            continue;
        previous = c.geom1;
        const uint32_t bits = c.geom2 ? uint32_t(dGeomGetCategoryBits(c.geom2)) : 0u;
        // Only a collider with the tile bit and without the block bit counts as ground. A contact
        // without a second geom reads as no bits and is dropped.
        if ((bits & kTileBit) && !(bits & kBlockBit))
            hits.push_back(c);
    }
}

// The result can't be matched to positions by index: rays that find no ground leave no entry, and
// each batch is ordered by depth. Without an object space it returns empty and leaves the counters
// alone.
std::vector<colliderContact> trnDropPositions(const TrnPositions& positions)
{
    std::vector<colliderContact> hits;
    if (positions.empty() || !physGetObjectSpace())
        return hits;
    hits.reserve(positions.size());
    trnCreateGroundRays();
    GroundRays& g = groundRays();
    for (dxGeom* ray : g.rays)
        dGeomDisable(ray);
    // Rays start 10 units above topHeight and, being 10000 long, end 9990 below it.
    const double z = double(TerrainScenario::instance()->topHeight) + 10.0;
    int pending = 0;
    for (const auto& p : positions) {
        dxGeom* ray = g.rays[size_t(pending)];
        dGeomEnable(ray);
        // The direction stays (0, 0, -1) from creation: only the start moves.
        dGeomSetPosition(ray, p[0], p[1], z);
        // 2500 positions run as batches of 1024, 1024 and 452. Disabling the rays after a full
        // batch keeps those not reused by a shorter last one from reporting their old positions
        // again.
        if (++pending == kRays) {
            trnCollectGroundHits(hits);
            for (dxGeom* r : g.rays)
                dGeomDisable(r);
            pending = 0;
        }
    }
    if (pending)
        trnCollectGroundHits(hits);
    for (dxGeom* ray : g.rays)
        dGeomDisable(ray);
    trnScatterCounts().positions += int(positions.size());
    trnScatterCounts().hits += int(hits.size());
    return hits;
}

uint32_t trnHitHash(double x, double y)
{
    // Truncated towards zero; the product wraps to 32 bits.
    const uint32_t X = uint32_t(int32_t(x)), Y = uint32_t(int32_t(y));
    // For (2.9, 3.1) this is 2 * 3 * 1232037537, which wraps to 3097257926. All points in one unit
    // square share a hash, and it is 0 wherever x or y truncates to 0.
    return X * Y * 1232037537u;
}

// The centre comes from the model's bounding box alone; the object's position is not added. On
// failure cx and cy keep their values.
bool trnTileCentre(OBJECT* object, float* cx, float* cy)
{
    POOL_OBJECT* model = object ? (object->model ? object->model : obpoolFindModel(object->name)) : nullptr;
    if (!model)
        return false;
    *cx = (model->boxMin[0] + model->boxMax[0]) / 2.0f;
    *cy = (model->boxMin[1] + model->boxMax[1]) / 2.0f;
    return true;
}

namespace {

// Chooses by place, not by a random draw, so a spot gets the same entry whatever was placed before
// it. With four entries, hash 3097257926 picks index 2. An empty list gives null, which also
// avoids a division by zero.
template <typename T> const T* pick(const std::vector<T>& list, double x, double y)
{
    return list.empty() ? nullptr : &list[trnHitHash(x, y) % list.size()];
}

// A mask of the scenario terrain read as a DDS image; null when the name is empty, refused or
// the file can't be read.
RefPtr<Image> readMask(const std::string& name)
{
    if (name.empty())
        return RefPtr<Image>();
    const std::string path = trnResolveTerrainFile(name);
    if (path.empty()) {
        dbgPrintf("exposed.xml: mask %s refused: outside the scenario's terrain folders", name.c_str());
        return RefPtr<Image>();
    }
    return RefPtr<Image>(ReadDDSFile(path.c_str()));
}

} // namespace

void trnPlaceTreeList(const TrnPositions& positions, int channel, const TerrainTileSettings& tile)
{
    const ExposedLoader& l = trnExposed();
    auto it = l.trees.find(tile.treeMask);
    if (it == l.trees.end())
        return;
    // The copied pointer keeps the settings alive during placing, even if the map entry is
    // replaced.
    const std::shared_ptr<TreeMaskSettings> settings = it->second;
    Vec3d origin{};
    worldGetOrigin(&origin);
    for (const colliderContact& hit : trnDropPositions(positions)) {
        const double x = hit.position[0], y = hit.position[1], z = hit.position[2];
        const int32_t* kind = pick(settings->types[channel], x, y);
        const float shade = trnShadeAt(tile, x, y);
        if (kind && *kind >= 0) {
            // The forest keeps heights up, as the packed tree layer gives them: the hit's own
            // height (its negation would stand a tree as far under the ground as the ground is high).
            const float at[3] = {float(x - origin.x), float(y - origin.y), float(z)};
            // Only growth of the forest's list counts as a placed tree, so a call that adds
            // nothing leaves the counter unchanged.
            const size_t before = atfGetScenarioTrees().size();
            atfPlaceScenarioTree(*kind, at, true, shade);
            if (atfGetScenarioTrees().size() > before) {
                ++trnScatterCounts().trees;
                dbgPrintf("Scenario tree %d placed: type %d at %.1f %.1f %.1f", trnScatterCounts().trees, *kind, x, y, z);
            }
        }
    }
}

void trnPlaceGrassList(const TrnPositions& positions, int channel, const TerrainTileSettings& tile)
{
    const ExposedLoader& l = trnExposed();
    auto it = l.grass.find(tile.grassMask);
    if (it == l.grass.end())
        return;
    const std::shared_ptr<GrassMaskSettings> settings = it->second;
    const std::vector<colliderContact> hits = trnDropPositions(positions);
    // Stays -1 when the tile names no splat mask or its path is refused. The texture is loaded
    // once for the whole list.
    int splat = -1;
    if (!tile.splatMask.empty()) {
        const std::string path = trnResolveTerrainFile(tile.splatMask);
        if (!path.empty())
            splat = loadTexture(path, LOADTEX_CLAMP, 0);
    }
    for (const colliderContact& hit : hits) {
        // Grass takes the height with its sign turned, unlike the trees and clutter placed here.
        const double at[3] = {hit.position[0], hit.position[1], -hit.position[2]};
        const int32_t* kind = pick(settings->types[channel], at[0], at[1]);
        if (!kind)
            continue;
        // A card of the kind into its 100-unit cell's patch, its atlas cell chosen by the renderer.
        grassAddGeneratedCard(at, *kind, settings->scale[channel], -1, trnShadeAt(tile, at[0], at[1]), splat);
        ++trnScatterCounts().grass;
    }
}

void trnPlaceClutterLine(const TrnPositions& positions, int channel, const TerrainTileSettings& tile)
{
    const ExposedLoader& l = trnExposed();
    // The callback receives only the tile, so ScatterClutter passes the current mask's index
    // through the loader. It has to be set before the scan runs.
    if (l.clutterIndex >= tile.clutterMasks.size())
        return;
    auto it = l.clutter.find(tile.clutterMasks[l.clutterIndex]);
    if (it == l.clutter.end())
        return;
    const std::shared_ptr<ClutterMaskSettings> settings = it->second;
    const std::vector<float>& params = settings->params[channel];
    // Only a list of exactly one value gives an angle; any other length leaves the rotation at
    // zero.
    const float a = params.size() == 1 ? params[0] : 0.0f;
    for (const colliderContact& hit : trnDropPositions(positions)) {
        // Spreads evenly between -a and a: with a = 30 and a draw of 0.25 it is -30 + 15 = -15. It
        // is drawn before the name is checked, so every hit uses up one number.
        const float rotation = -a + 2.0f * a * mtRandomFloat();
        const std::string* name = pick(settings->names[channel], hit.position[0], hit.position[1]);
        if (!name)
            continue;
        const float at[3] = {float(hit.position[0]), float(hit.position[1]), float(hit.position[2])};
        if (ScenarioManager::GetInstance()->AddClutter(name->c_str(), at, rotation) >= 0)
            ++trnScatterCounts().clutter;
    }
}

void TerrainScenario::ScatterTrees(OBJECT* object, const TerrainTileSettings& tile)
{
    if (tile.treeMask.empty())
        return;
    RefPtr<Image> mask = readMask(tile.treeMask);
    if (!mask)
        return;
    // The fixed seed makes a tile scatter the same way each time, whatever used the generator
    // before.
    mtSeed(1309);
    const ExposedLoader& l = trnExposed();
    auto it = l.trees.find(tile.treeMask);
    float cx = 0, cy = 0;
    if (it == l.trees.end() || !trnTileCentre(object, &cx, &cy))
        return;
    const std::shared_ptr<TreeMaskSettings> settings = it->second;
    uint32_t target[3];
    trnDrawTargets(settings->weight, target);
    trnScanMaskBlocks(*mask, cx, cy, target, settings->weight, settings->clamp, trnPlaceTreeList, tile);
}

void TerrainScenario::ScatterClutter(OBJECT* object, const TerrainTileSettings& tile)
{
    float cx = 0, cy = 0;
    if (tile.clutterMasks.empty() || !trnTileCentre(object, &cx, &cy))
        return;
    // Seeded once for all the masks, so a later mask continues the sequence of the earlier ones,
    // and adding, removing or reordering masks changes what follows. Masks skipped below draw
    // nothing.
    mtSeed(1309);
    ExposedLoader& l = trnExposed();
    for (size_t i = 0; i < tile.clutterMasks.size(); ++i) {
        l.clutterIndex = uint32_t(i);
        auto it = l.clutter.find(tile.clutterMasks[i]);
        if (it == l.clutter.end())
            continue;
        const std::shared_ptr<ClutterMaskSettings> settings = it->second;
        RefPtr<Image> mask = readMask(tile.clutterMasks[i]);
        if (!mask)
            continue;
        uint32_t target[3];
        trnDrawTargets(settings->weight, target);
        trnScanMaskBlocks(*mask, cx, cy, target, settings->weight, settings->clamp, trnPlaceClutterLine, tile);
    }
}

void TerrainScenario::ScatterGrass(OBJECT* object, const TerrainTileSettings& tile)
{
    if (tile.grassMask.empty())
        return;
    const ExposedLoader& l = trnExposed();
    auto it = l.grass.find(tile.grassMask);
    if (it == l.grass.end())
        return;
    const std::shared_ptr<GrassMaskSettings> settings = it->second;
    RefPtr<Image> mask = readMask(tile.grassMask);
    float cx = 0, cy = 0;
    if (!mask || !trnTileCentre(object, &cx, &cy))
        return;
    mtSeed(1309);
    uint32_t target[3];
    trnDrawTargets(settings->weight, target);
    // Grass uses the scan of every texel, which is denser than the one-texel scan used for trees
    // and clutter.
    trnScanMaskTexels(*mask, cx, cy, target, settings->weight, settings->clamp, trnPlaceGrassList, tile);
}
