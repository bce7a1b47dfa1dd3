/*
 * Dresses terrain models with a layered blend material built from the exposure tables, then
 * answers ground type, shade, fog and ground height queries about them. Registering a model builds
 * one material, and a walk over its node tree installs that material, the tile's settings and a
 * draw hook on the mesh nodes. The hook draws a node and also identifies it as scenario ground for
 * the height query. Ground type and shade go through the same blend texture lookup. Registrations
 * collect by name until the next reload scatters over them, so tiles must be added before it.
 */
#include "world/trnscenario.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/world.h"
#include "render/glsl.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/shadow.h"
#include "render/uniform.h"
#include "script/scenario.h"
#include "vegetation/atf.h"
#include "vegetation/atf_forest.h"
#include "vegetation/grass.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trncd.h"

#include <GL/glew.h>

namespace {

// A function-local static is built at the first call, so no other static initialiser can reach it
// too early. Its reference keeps the scenario alive until exit.
RefPtr<TerrainScenario>& holder()
{
    static RefPtr<TerrainScenario> scenario;
    return scenario;
}

// The pool object of that name, else a new instance of its model; null when neither exists.
OBJECT* findTileObject(const std::string& name)
{
    if (OBJECT* o = obFindPoolObject(name.c_str()))
        return o;
    return obpoolGetInstance(name.c_str());
}

// The object's own model pointer wins; the search by name is only the fallback for an object
// without one.
POOL_OBJECT* modelOf(OBJECT* object)
{
    if (!object)
        return nullptr;
    return object->model ? object->model : obpoolFindModel(object->name);
}

// One of the top three flag bits is enough: 0x20000000 makes a grouping node, 0x10000000 does not.
bool isGroupingNode(const OBJECT* node) { return (node->flags & 0xE0000000u) != 0; }

void dressNode(TrnApplyContext* c, OBJECT* node)
{
    if (isGroupingNode(node) || node->vertexCount == 0)
        return;
    // The new reference is taken before the old one is dropped, so the count can't touch zero in
    // between when the node already carries this same material.
    refTake(c->material);
    refDrop(node->material);
    node->material = c->material;
    c->material->legacyMaterial = node->materialIndex >= 0 ? node->materialIndex : oglDefaultMaterialIndex();
    // A plain pointer is enough here because retain() has already put a shared owner of the tile
    // into m_retained.
    node->user = c->tile;
    node->drawHook = trnDrawTileNode;
}

} // namespace

TerrainScenario* TerrainScenario::instance()
{
    RefPtr<TerrainScenario>& h = holder();
    if (!h)
        h = RefPtr<TerrainScenario>(new TerrainScenario);
    return h.get();
}

TerrainScenario::~TerrainScenario() = default;

TerrainTileSettings* TerrainScenario::retain(const std::shared_ptr<TerrainTileSettings>& tile)
{
    // The set is ordered by pointer, so retaining the same tile again adds nothing. A null tile is
    // not stored and comes back as null.
    if (tile)
        m_retained.insert(tile);
    return tile.get();
}

void TerrainScenario::AddTileObject(const std::string& objectName, const std::string& tileName)
{
    OBJECT* object = findTileObject(objectName);
    if (!object)
        return;
    // Render z points down, so the box minimum is the model's highest point: a boxMin z of -30
    // gives a topHeight of 30. Without a model the previous value stays.
    if (POOL_OBJECT* model = modelOf(object))
        topHeight = -model->boxMin[2];
    // The tables must be loaded before trnApplyTileSettings, which only looks the tile up in them.
    trnLoadExposedFile();
    TrnApplyContext context;
    context.object = object;
    context.tileName = tileName;
    trnApplyTileSettings(&context);
    // Filed even when the tile was not in the tables; Reload looks it up again. Registering an
    // object name twice keeps the later tile.
    m_tileObjects[objectName] = tileName;
    // Only the context's own reference goes; the dressed nodes hold theirs.
    refDrop(context.material);
}

void TerrainScenario::Reload(bool skipGrass)
{
    // Old trees must go first, or the new scatter would come on top of them.
    atfPlaceScenarioTree(-1, nullptr, false, 1.0f);
    // Not tied to skipGrass: a reload that skips grass still removes the old patches.
    grassClearPatches();
    trnLoadExposedFile();
    const ExposedLoader& l = trnExposed();
    for (const auto& [objectName, tileName] : m_tileObjects) {
        OBJECT* object = findTileObject(objectName);
        auto it = l.tiles.find(tileName);
        if (!object || it == l.tiles.end())
            continue;
        // The scatter passes may reach back into the tables: hold the tile meanwhile.
        const std::shared_ptr<TerrainTileSettings> tile = it->second;
        // Reset for each tile, so the log line below counts this one alone.
        trnScatterCounts() = TrnScatterCounts();
        ScatterTrees(object, *tile);
        ScatterClutter(object, *tile);
        if (!skipGrass)
            ScatterGrass(object, *tile);
        const TrnScatterCounts& n = trnScatterCounts();
        dbgPrintf("Scenario tile %s (%s): %d of %d positions on the ground, %d trees, %d grass, %d clutter",
                  objectName.c_str(), tileName.c_str(), n.hits, n.positions, n.trees, n.grass, n.clutter);
    }
    // Entries skipped above are forgotten too. A second Reload without new registrations clears
    // the vegetation and scatters nothing.
    m_tileObjects.clear();
}

void TerrainScenario::GetFogParams(float* start, float* end, uint32_t* colour)
{
    ExposedLoader& l = trnExposed();
    uint32_t displayColour = 0x007F7F7Fu;
    float displayStart = 0, displayEnd = 0;
    rnmainGetFog(&displayColour, &displayStart, &displayEnd);
    // Unset distances are written back to the tables, so later calls keep the first display values
    // they got. An unset colour is not stored and follows the display at each call.
    if (l.fogStart == EXPOSED_FOG_UNSET)
        l.fogStart = displayStart;
    if (l.fogEnd == EXPOSED_FOG_UNSET)
        l.fogEnd = displayEnd;
    if (start)
        *start = l.fogStart;
    if (end)
        *end = l.fogEnd;
    if (colour)
        *colour = l.fogColor == EXPOSED_FOGCOLOR_UNSET ? displayColour : l.fogColor;
}

void trnApplyTileSettings(TrnApplyContext* c)
{
    ExposedLoader& l = trnExposed();
    auto it = l.tiles.find(c->tileName);
    // Leaving here keeps context.material null and the nodes with the look they had.
    if (it == l.tiles.end())
        return;
    c->material = new oglMaterial;
    // This reference belongs to the context; the caller has to drop it.
    refTake(c->material);
    c->tile = TerrainScenario::instance()->retain(it->second);
    const TerrainTileSettings& tile = *c->tile;
    c->material->setProgramName(tile.shader + std::to_string(tile.layerCount));

    // The layers of all masks go into a single array texture, mask by mask.
    std::vector<std::string> layers;
    for (const BlendMaskSettings& mask : tile.blendMasks)
        for (const std::string& name : mask.layerTextures) {
            if (name.empty())
                continue;
            std::string path = trnResolveTerrainFile(name);
            if (path.empty())
                dbgPrintf("exposed.xml: layer texture %s refused: outside the scenario's terrain folders", name.c_str());
            else
                layers.push_back(std::move(path));
        }
    c->arrayTexture = layers.empty() ? -1
                                     : oglCreateTextureArray(ScenarioManager::GetInstance()->GetTerrainName(), layers,
                                                             GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    std::vector<int> blends;
    for (const BlendMaskSettings& mask : tile.blendMasks) {
        const std::string path = trnResolveTerrainFile(mask.name);
        if (path.empty())
            dbgPrintf("exposed.xml: blend mask %s refused: outside the scenario's terrain folders", mask.name.c_str());
        // A refused mask keeps its place as -1, so the second mask still lands on unit 4 when the
        // first was refused.
        blends.push_back(path.empty() ? -1 : loadTexture(path, LOADTEX_KEEP_COPY, 0));
    }

    oglMaterial* m = c->material;
    m->setTexture(0, c->arrayTexture);
    if (Texture2D* particles = scnGetParticleTexture())
        m->setTextureObject(1, particles);
    // Unit 2 starts with texture name 0; trnDrawTileNode passes the same 2 to the shadow map at
    // every draw.
    m->setTextureName(2, 0, 0);
    if (!blends.empty())
        m->setTexture(3, blends[0]);
    if (blends.size() > 1)
        m->setTexture(4, blends[1]);
    trnApplyTileMaterial(c, c->object);
}

void trnApplyTileMaterial(TrnApplyContext* c, OBJECT* node)
{
    // Siblings and chain members are looped over and only children recurse, so stack depth follows
    // the depth of the tree. Children are taken from the sibling node, not from its chain members.
    // A null node ends the recursion.
    for (; node; node = node->sibling) {
        for (OBJECT* member = node; member; member = member->chain)
            dressNode(c, member);
        trnApplyTileMaterial(c, node->child);
    }
}

bool trnDrawTileNode(OBJECT* node)
{
    oglSetWorldMatrix(node->matrix);
    oglMaterial* m = node->material;
    ShadowMap* shadows = ShadowMap::instance();
    shadows->applyMaterial(m, 2);
    const auto* tile = static_cast<const TerrainTileSettings*>(node->user);
    // Scales are written at every draw, so the node gets its own tile's values whatever the
    // uniform held before. Each mask fills five elements: layer 2 of mask 1 goes to element 7.
    if (m && tile)
        if (glslProgram* program = m->getProgram())
            if (Uniform* scale = program->findUniform("scale"))
                for (size_t k = 0; k < tile->blendMasks.size(); ++k)
                    for (int i = 0; i < 5; ++i)
                        scale->setElement(int(5 * k) + i, tile->blendMasks[k].layerScales[size_t(i)]);
    if (m)
        m->apply();
    // State 137 is 0 for this geometry only, then goes to a fixed 1 rather than to a remembered
    // value.
    oglSetRenderState(137, 0);
    scnDrawEntityGeometry(node);
    oglSetRenderState(137, 1);
    shadows->endReceive(2);
    return true;
}

namespace {

// The texture-table entry of the tile's last usable blend mask (its resolved name cut at the
// first ".dds"), -1 when there is none; the mask itself through out when asked.
int blendTexture(const TerrainTileSettings& tile, const BlendMaskSettings** out)
{
    for (auto it = tile.blendMasks.rbegin(); it != tile.blendMasks.rend(); ++it) {
        std::string path = trnResolveTerrainFile(it->name);
        if (path.empty())
            continue;
        // The mask is reported before the texture lookup, so a caller can get a mask together with
        // a texture index that can't be sampled.
        if (out)
            *out = &*it;
        const size_t dds = path.find(".dds");
        if (dds != std::string::npos)
            path.resize(dds);
        return oglFindTexture(path.c_str());
    }
    return -1;
}

// The blend texture's texel under a world position; false when it can't be sampled.
bool sampleBlend(int texture, double x, double y, uint32_t* colour)
{
    if (texture < 0)
        return false;
    Vec3d origin{};
    worldGetOrigin(&origin);
    // The texture spans 800 units centred on the world origin, with v flipped. An offset of 100 on
    // both axes gives u = 500 / 800 = 0.625 and v = 0.375. Subtracting in double before narrowing
    // keeps precision at large coordinates.
    const float u = float(x - origin.x + 400.0) / 800.0f;
    const float v = 1.0f - float(y - origin.y + 400.0) / 800.0f;
    return oglSampleTexel(colour, texture, 0, u, v) == 0;
}

} // namespace

const char* trnGetGroundTypeAt(double x, double y, const TerrainTileSettings* tile)
{
    if (!scenarioTerrainActive)
        return nullptr;
    if (!tile) {
        const ExposedLoader& l = trnExposed();
        auto it = l.tiles.find("maintile");
        if (it == l.tiles.end())
            return "default";
        tile = TerrainScenario::instance()->retain(it->second);
    }
    const BlendMaskSettings* mask = nullptr;
    const int texture = blendTexture(*tile, &mask);
    if (!mask)
        return nullptr;
    uint32_t c = 0;
    if (!sampleBlend(texture, x, y, &c))
        return nullptr;
    // Red is the lowest byte and alpha the highest.
    const float r = float(c & 0xFF) / 255.0f, g = float((c >> 8) & 0xFF) / 255.0f;
    const float b = float((c >> 16) & 0xFF) / 255.0f, a = float(c >> 24) / 255.0f;
    int layer;
    // A strong channel wins first, in the order blue, green, red: byte 192 passes 0.75, 191 does
    // not. So blue 200 beats alpha 255. Otherwise the strictly largest channel decides, and a tie
    // for the largest, such as red and green both 100, gives null.
    if (b > 0.75f)
        layer = 3;
    else if (g > 0.75f)
        layer = 2;
    else if (r > 0.75f)
        layer = 1;
    else if (r > g && r > b && r > a)
        layer = 1;
    else if (g > r && g > b && g > a)
        layer = 2;
    else if (b > r && b > g && b > a)
        layer = 3;
    else if (a > r && a > g && a > b)
        layer = 0;
    else
        return nullptr;
    // The pointer leads into the tile's own string, which is why the maintile is retained above.
    return mask->layerMaterials[size_t(layer)].c_str();
}

int trnScenarioGroundBelow(float x, float y, float* z)
{
    if (!scenarioTerrainActive || !z)
        return 0;
    // Render z points down: from high above to far below, nearest (highest) first.
    const float top[3] = {x, y, -20000.0f}, bottom[3] = {x, y, 20000.0f};
    trncdHitRecord hits[16];
    const int n = trncdSegmentHits(hits, 16, top, bottom);
    // Hits on other objects are passed over, so a roof above the tile does not count as ground. At
    // most 16 hits are looked at, and *z is untouched when 0 is returned.
    for (int i = 0; i < n; ++i)
        if (hits[i].node && hits[i].node->drawHook == trnDrawTileNode) {
            *z = hits[i].point[2];
            return 1;
        }
    return 0;
}

// Shade of trees and grass from the blend texture's alpha; 1 when it can't be sampled.
float trnShadeAt(const TerrainTileSettings& tile, double x, double y)
{
    if (!scenarioTerrainActive)
        return 0.0f;
    uint32_t c = 0;
    if (!sampleBlend(blendTexture(tile, nullptr), x, y, &c))
        return 1.0f;
    // Alpha 51 gives 1 - 0.2 = 0.8.
    return 1.0f - float(c >> 24) / 255.0f;
}
