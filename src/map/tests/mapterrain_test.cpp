// The terrain-object layer: footprints through their placements, one bucket per texture, the
// objects that can't be placed, and what a tile keeps.
#include "map/mapterrain.h"

#include "trel/graphics.h"
#include "trel/tests/fake_gc.h"
#include "trel/tests/gl_env.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void setObject(SdmObject& o, const char* name, const float m[16])
{
    memset(&o, 0, sizeof o);
    memcpy(o.matrix, m, sizeof o.matrix);
    snprintf(o.name, sizeof o.name, "%s", name);
}

// Supercell (0, 0): two huts side by side, a shed without an icon, a hut with a zero divisor.
int hutLoader(int32_t, int32_t, MapHeightBlock* heights, MapObjectBlock* block)
{
    EXPECT_EQ(heights, nullptr);
    memset(block, 0, sizeof *block);
    float moved[16];
    memcpy(moved, kIdentity, sizeof moved);
    moved[12] = 12800; // one supercell east
    float flat[16];
    memcpy(flat, kIdentity, sizeof flat);
    flat[15] = 0;
    setObject(block->objects[0], "hut", kIdentity);
    setObject(block->objects[1], "shed", kIdentity);
    setObject(block->objects[2], "hut", moved);
    setObject(block->objects[3], "hut", flat);
    block->objectCount = 4;
    return 0;
}

int hutQuery(const char* model, int* index, int* x, int* y, int* w, int* h, float corners[8])
{
    *index = -1;
    if (strcmp(model, "hut") != 0)
        return -1;
    *index = 5;
    *x = 0, *y = 0, *w = 12800, *h = 12800;
    const float c[8] = {0.1f, 0.2f, 0.3f, 0.2f, 0.3f, 0.4f, 0.1f, 0.4f};
    memcpy(corners, c, sizeof c);
    return 0;
}

TEST(MapFootprints, PlacementsCarryTheCornersIntoMapUnits)
{
    float p[4][2];
    ASSERT_TRUE(mapPlaceFootprint(kIdentity, 0, 0, 12800, 12800, p));
    const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p[i][0], square[i][0]) << i;
        EXPECT_FLOAT_EQ(p[i][1], square[i][1]) << i;
    }
    // A quarter turn counter-clockwise, then 6400 east; w = 2 halves everything.
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 12800, 0, 0, 2};
    ASSERT_TRUE(mapPlaceFootprint(turned, 0, 0, 12800, 6400, p));
    const float want[4][2] = {{0.5f, 0}, {0.5f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i][0], want[i][0], 1e-6) << i;
        EXPECT_NEAR(p[i][1], want[i][1], 1e-6) << i;
    }
    // A divisor of 0, or one that is not finite, on any corner: not placed.
    float flat[16];
    memcpy(flat, kIdentity, sizeof flat);
    flat[15] = 0;
    EXPECT_FALSE(mapPlaceFootprint(flat, 0, 0, 10, 10, p));
    memcpy(flat, kIdentity, sizeof flat);
    flat[3] = -1.0f / 12800; // the corners at x = 12800 divide by 0
    EXPECT_FALSE(mapPlaceFootprint(flat, 0, 0, 12800, 10, p));
    memcpy(flat, kIdentity, sizeof flat);
    flat[15] = std::nanf("");
    EXPECT_FALSE(mapPlaceFootprint(flat, 0, 0, 10, 10, p));
}

TEST(MapFootprints, ObjectsOfOneIconShareABucketAndTheTileKeepsNoBlock)
{
    Trel::ref_ptr<TerrainObjectRenderer> layer = new TerrainObjectRenderer(hutLoader, hutQuery);
    layer->Render(nullptr, 0, 0, 0, 0);
    auto* tile = static_cast<TerrainObjectRenderer::SuperCell*>(layer->tiles.at({0, 0}).get());
    ASSERT_TRUE(tile->loaded.load());
    ASSERT_EQ(tile->buckets.size(), 1u);
    const RenderBucket& b = *tile->buckets.at(5);
    // Two huts placed (the shed has no icon, the flat one no divisor): 12 vertices.
    ASSERT_EQ(b.vertices.size(), 24u);
    ASSERT_EQ(b.texcoords.size(), 24u);
    // Triangles (A, B, C) and (A, C, D), each vertex with its corner's coordinates.
    const int corner[6] = {0, 1, 2, 0, 2, 3};
    const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float uv[4][2] = {{0.1f, 0.2f}, {0.3f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.4f}};
    for (int v = 0; v < 12; ++v) {
        const int c = corner[v % 6];
        EXPECT_FLOAT_EQ(b.vertices[v * 2], square[c][0] + (v >= 6 ? 1 : 0)) << v;
        EXPECT_FLOAT_EQ(b.vertices[v * 2 + 1], square[c][1]) << v;
        EXPECT_FLOAT_EQ(b.texcoords[v * 2], uv[c][0]) << v;
        EXPECT_FLOAT_EQ(b.texcoords[v * 2 + 1], uv[c][1]) << v;
    }
    // The tile holds its buckets, not the 700-kilobyte block it read through.
    EXPECT_LT(tile->MemoryBytes(), 4096u);
    RecordProperty("bytes_per_tile", int(tile->MemoryBytes()));

    trel_test::FakeContext* gc = new trel_test::FakeContext;
    Trel::Viewport viewport(gc, 0, 0, 1000, 1000);
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 800, 600);
    viewport.AddChild(view);
    layer->Render(view, 0, 0, 0, 0);
    size_t quads = 0;
    for (const auto& c : gc->calls)
        quads += c.op == "DrawQuad";
    EXPECT_EQ(quads, 2u);
    layer->tiles.clear();
}

TEST(MapFootprints, AMissingFileGivesNoBuckets)
{
    Trel::ref_ptr<TerrainObjectRenderer> layer = new TerrainObjectRenderer(
        [](int32_t x, int32_t y, MapHeightBlock*, MapObjectBlock* block) { return mapLoadSupercellData(x, y, nullptr, block); },
        hutQuery);
    layer->Render(nullptr, 900, 900, 900, 900);
    auto* tile = static_cast<TerrainObjectRenderer::SuperCell*>(layer->tiles.at({900, 900}).get());
    EXPECT_TRUE(tile->loaded.load());
    EXPECT_TRUE(tile->buckets.empty());
}

// A footprint turned a quarter by its placement, drawn by GL and read back: the picture stands
// upright where it lay wide, and each corner of the image sits at the corner its placement carries
// it to.
TEST(MapFootprints, ATurnedFootprintReadsBackTurned)
{
    TREL_REQUIRE_GL();
    static GLuint texture;
    texture = trel_test::fourColourTexture();
    Trel::ref_ptr<TerrainObjectRenderer> layer = new TerrainObjectRenderer(
        [](int32_t, int32_t, MapHeightBlock*, MapObjectBlock* block) {
            memset(block, 0, sizeof *block);
            // A quarter turn anticlockwise about the middle of supercell (0, 0).
            const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 6400, 6400, 0, 1};
            setObject(block->objects[0], "hut", turned);
            block->objectCount = 1;
            return 0;
        },
        [](const char*, int* index, int* x, int* y, int* w, int* h, float corners[8]) {
            *index = int(texture);
            *x = -1600, *y = -800, *w = 3200, *h = 1600;
            const float c[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            memcpy(corners, c, sizeof c);
            return 0;
        });
    auto* gc = new Trel::GLGraphicsContext();
    Trel::Viewport viewport(gc, 0, 0, float(trel_test::kGlWidth), float(trel_test::kGlHeight));
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 64, 64);
    viewport.AddChild(view);
    view->SetScale(1); // 64 pixels a supercell: the footprint spans x 28-36, y 24-40
    view->SetPositionSuperCell(0.5f, 0.5f);
    trel_test::glFrame();
    layer->Render(view, 0, 0, 0, 0);
    using namespace trel_test;
    EXPECT_EQ(colourAt(35, 25), RED);   // image (0, 0): from the footprint's (x, y) corner
    EXPECT_EQ(colourAt(35, 39), GREEN); // (1, 0): from (x + w, y)
    EXPECT_EQ(colourAt(29, 39), WHITE); // (1, 1)
    EXPECT_EQ(colourAt(29, 25), BLUE);  // (0, 1)
    EXPECT_EQ(colourAt(26, 32), BLACK) << "unturned it would lie wide across here";
    EXPECT_NE(colourAt(32, 26), BLACK);
    layer->tiles.clear();
    glDeleteTextures(1, &texture);
}

} // namespace
