// The ground layers over supercell files from the map's generator (tools/gen_map_ui.py ground):
// the icon mosaic's cells, rotations, objects and limits, tile expiry, and the scenario picture.
#include "map/mapground.h"
#include "map/map.h"

#include "app/gmlp.h"
#include "core/fs.h"
#include "script/scenario.h"
#include "trel/graphics.h"
#include "trel/tests/fake_gc.h"
#include "trel/tests/gl_env.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each name its own texture; the rectangle tells the textures apart.
const std::map<std::string, int> kIcons = {
    {"grass1.bmp", 10}, {"farms1.bmp", 11}, {"terrain/bld/barn1", 12}, {"terrain/bld/shed1", 13},
    {"icy1", 20}, {"rocky1", 21}, {"forest1", 22}, {"clear1", 23}, {"dunes1", 0}, {"water1", 26},
    {"farms1", 24},
};

int testLookup(const char* name, float rect[4])
{
    auto it = kIcons.find(name);
    if (it == kIcons.end())
        return -1;
    const float r[4] = {0.125f, 0.25f, 0.5f, 0.75f};
    memcpy(rect, r, sizeof r);
    return it->second;
}

int g_loads = 0;
int countingLoader(int32_t x, int32_t y, MapHeightBlock* heights, MapObjectBlock* objects)
{
    ++g_loads;
    return mapLoadSupercellData(x, y, heights, objects);
}

class MapGround : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMode = fsGetMode();
        mapForgetSupercellFiles();
        savedDir = fsGetLooseDataDir();
        fsSetMode(0);
        fsSetLooseDataDir(MAP_GROUND_DIR);
        gmlpFrameTime = 1000;
        g_loads = 0;
        renderer = new IconMapRenderer(countingLoader, testLookup);
    }
    void TearDown() override
    {
        renderer.reset();
        fsSetLooseDataDir(savedDir);
        fsSetMode(savedMode);
        ScenarioManager::GetInstance()->SetActive(false);
    }
    IconMapRenderer::SuperCell* tile(int x, int y)
    {
        renderer->Render(nullptr, x, y, x, y);
        auto it = renderer->tiles.find({x, y});
        return it == renderer->tiles.end() ? nullptr : static_cast<IconMapRenderer::SuperCell*>(it->second.get());
    }
    static const IconBatch* batch(const IconMapRenderer::SuperCell* t, int texture)
    {
        for (const auto& b : t->batches)
            if (b->texture == texture)
                return b.get();
        return nullptr;
    }
    int savedMode;
    std::string savedDir;
    Trel::ref_ptr<IconMapRenderer> renderer;
};

TEST_F(MapGround, TextureMapAndObjectsFillTheCells)
{
    IconMapRenderer::SuperCell* t = tile(2, 3);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->loaded.load());
    EXPECT_FALSE(t->loading.load());
    // Row 0: null1, grass four times, farms, then a byte past the three names.
    ASSERT_NE(batch(t, 10), nullptr);
    EXPECT_EQ(batch(t, 10)->vertexCount, 16);
    ASSERT_NE(batch(t, 11), nullptr);
    EXPECT_EQ(batch(t, 11)->vertexCount, 4);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(t->occupied[c][0], 1) << c;
    EXPECT_EQ(t->occupied[6][0], 0);
    // The barn takes the null cell (0, 0), the shed after it there is dropped, the barn on the
    // grass too; the shed 801 units west and south lands in (1, 1); the one past the east edge
    // has no cell.
    ASSERT_NE(batch(t, 12), nullptr);
    EXPECT_EQ(batch(t, 12)->vertexCount, 4);
    ASSERT_NE(batch(t, 13), nullptr);
    EXPECT_EQ(batch(t, 13)->vertexCount, 4);
    EXPECT_EQ(t->occupied[0][0], 1);
    EXPECT_EQ(t->occupied[1][1], 1);
    EXPECT_FLOAT_EQ(batch(t, 13)->positions[0][0], 1.0f / 16);
    EXPECT_FLOAT_EQ(batch(t, 13)->positions[0][1], 2.0f / 16);
    int occupied = 0;
    for (auto& column : t->occupied)
        for (uint8_t o : column)
            occupied += o;
    EXPECT_EQ(occupied, 7);
    EXPECT_EQ(t->batches.size(), 4u);
}

TEST_F(MapGround, QuadsSitOnTheGridAndTurnTheirTextureCorners)
{
    IconMapRenderer::SuperCell* t = tile(2, 3);
    const IconBatch* grass = batch(t, 10);
    ASSERT_NE(grass, nullptr);
    const float s0 = 0.125f, t0 = 0.25f, s1 = 0.5f, t1 = 0.75f;
    const float sequence[4][2] = {{s0, t1}, {s0, t0}, {s1, t0}, {s1, t1}};
    // Cell (1, 0): (c, r + 1), (c, r), (c + 1, r), (c + 1, r + 1) in sixteenths.
    const float corners[4][2] = {{1, 1}, {1, 0}, {2, 0}, {2, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(grass->positions[i][0], corners[i][0] / 16);
        EXPECT_FLOAT_EQ(grass->positions[i][1], corners[i][1] / 16);
    }
    for (int rotation = 0; rotation < 4; ++rotation)
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " corner " << i);
            EXPECT_FLOAT_EQ(grass->texcoords[rotation * 4 + i][0], sequence[(i + rotation) % 4][0]);
            EXPECT_FLOAT_EQ(grass->texcoords[rotation * 4 + i][1], sequence[(i + rotation) % 4][1]);
        }
    // The barn's heading 2 (45-degree steps) is a quarter turn.
    const IconBatch* barn = batch(t, 12);
    ASSERT_NE(barn, nullptr);
    EXPECT_FLOAT_EQ(barn->texcoords[0][0], s0);
    EXPECT_FLOAT_EQ(barn->texcoords[0][1], t0);
}

TEST_F(MapGround, WithoutTextureNamesTheGroundIsPaintedByHeight)
{
    IconMapRenderer::SuperCell* t = tile(4, 3);
    ASSERT_NE(t, nullptr);
    // Two rows a band: icy, rocky, forest, clear, farms, dunes, then four rows of water.
    const int counts[][2] = {{20, 32}, {21, 32}, {22, 32}, {23, 32}, {24, 32}, {0, 32}, {26, 64}};
    for (const auto& c : counts) {
        ASSERT_NE(batch(t, c[0]), nullptr) << c[0];
        EXPECT_EQ(batch(t, c[0])->vertexCount, c[1] * 4) << c[0];
    }
    // Icy is row 0 and 1; the rotation follows the column.
    EXPECT_FLOAT_EQ(batch(t, 20)->positions[1][1], 0);
    EXPECT_FLOAT_EQ(batch(t, 20)->texcoords[4][0], 0.125f);
    EXPECT_FLOAT_EQ(batch(t, 20)->texcoords[4][1], 0.25f);

    // No file at all: zero heights, all water, every cell taken.
    IconMapRenderer::SuperCell* missing = tile(40, 40);
    ASSERT_NE(missing, nullptr);
    ASSERT_EQ(missing->batches.size(), 1u);
    EXPECT_EQ(missing->batches[0]->texture, 26);
    EXPECT_EQ(missing->batches[0]->vertexCount, 1024);
    for (auto& column : missing->occupied)
        for (uint8_t o : column)
            EXPECT_EQ(o, 1);
}

// Heights exactly on each band's lower bound take the band below.
MapHeightBlock g_bounds;
int boundsLoader(int32_t, int32_t, MapHeightBlock* heights, MapObjectBlock* objects)
{
    memcpy(heights, &g_bounds, sizeof g_bounds);
    memset(objects, 0, sizeof *objects);
    return 0;
}

TEST_F(MapGround, HeightsOnABandsBoundTakeTheBandBelow)
{
    memset(&g_bounds, 0, sizeof g_bounds);
    // Row i's cells sample grid row 31 - 2i: rows 0 to 5 at 3000, 1000, 500, 200, 20, 0 and
    // row 6 one above 3000.
    const int bounds[7] = {3000, 1000, 500, 200, 20, 0, 3001};
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < 33; ++c)
            g_bounds.values[1 + (31 - 2 * i) * 33 + c] = int16_t(bounds[i]);
    renderer->loader = boundsLoader;
    IconMapRenderer::SuperCell* t = tile(7, 7);
    // 3000 rocky, 1000 forest, 500 clear, 200 farms, 20 dunes, 0 water (with rows 7 to 15),
    // 3001 icy.
    const int counts[][2] = {{21, 16}, {22, 16}, {23, 16}, {24, 16}, {0, 16}, {26, 16 * 10}, {20, 16}};
    for (const auto& c : counts) {
        ASSERT_NE(batch(t, c[0]), nullptr) << c[0];
        EXPECT_EQ(batch(t, c[0])->vertexCount, c[1] * 4) << c[0];
    }
    // Without a loader the tile paints its zeroed heights: all water.
    renderer->loader = nullptr;
    IconMapRenderer::SuperCell* bare = tile(8, 8);
    ASSERT_EQ(bare->batches.size(), 1u);
    EXPECT_EQ(bare->batches[0]->texture, 26);
}

TEST_F(MapGround, AFullBatchDropsFurtherQuads)
{
    IconMapRenderer::SuperCell* t = tile(40, 40);
    IconBatch* b = t->BatchFor(99);
    ASSERT_NE(b, nullptr);
    const float rect[4] = {0, 0, 1, 1};
    for (int i = 0; i < 289; ++i)
        ASSERT_TRUE(t->AddQuad(b, i % 16, (i / 16) % 16, 0, rect)) << i;
    EXPECT_EQ(b->vertexCount, 1156);
    EXPECT_FALSE(t->AddQuad(b, 0, 0, 0, rect));
    EXPECT_EQ(b->vertexCount, 1156);
    // One batch per texture, up to the tile's limit.
    EXPECT_EQ(t->BatchFor(99), b);
    while (int(t->batches.size()) < IconMapRenderer::SuperCell::kMaxBatches)
        ASSERT_NE(t->BatchFor(1000 + int(t->batches.size())), nullptr);
    EXPECT_EQ(t->BatchFor(5000), nullptr);
}

TEST_F(MapGround, TilesOutOfViewForThirtySecondsAreReadAgain)
{
    gmlpFrameTime = 5000;
    trel_test::FakeContext* gc = new trel_test::FakeContext;
    Trel::Viewport viewport(gc, 0, 0, 1000, 1000);
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 800, 600);
    viewport.AddChild(view);
    view->SetPositionSuperCell(2.5f, 3.5f);
    renderer->Render(view, 2, 3, 2, 3);
    EXPECT_EQ(g_loads, 1);
    auto* t = static_cast<IconMapRenderer::SuperCell*>(renderer->tiles.at({2, 3}).get());
    EXPECT_EQ(t->lastDrawn, 5000);
    // Each quad drawn once, a texture bound per batch.
    size_t quads = 0;
    for (const auto& c : gc->calls)
        quads += c.op == "DrawQuad";
    EXPECT_EQ(quads, 7u);
    // Another tile keeps the renderer busy while (2, 3) is out of view.
    gmlpFrameTime = 35000;
    renderer->Render(view, 5, 5, 5, 5);
    EXPECT_EQ(renderer->tiles.count({2, 3}), 1u);
    gmlpFrameTime = 35001;
    renderer->Render(view, 5, 5, 5, 5);
    EXPECT_EQ(renderer->tiles.count({2, 3}), 0u);
    const int before = g_loads;
    renderer->Render(view, 2, 3, 2, 3);
    EXPECT_EQ(g_loads, before + 1);
    renderer->tiles.clear();
}

TEST_F(MapGround, TheScenarioPictureHasOneTile)
{
    Trel::ref_ptr<ScenarioMapRenderer> scenario = new ScenarioMapRenderer;
    EXPECT_EQ(scenario->CreateSuperCell(0, 0), nullptr);
    EXPECT_EQ(scenario->CreateSuperCell(1, 0), nullptr);
    EXPECT_EQ(scenario->CreateSuperCell(0, 1), nullptr);
    Trel::ref_ptr<SuperCellMapView::Renderer::SuperCell> t = scenario->CreateSuperCell(1, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->loaded.load());
    EXPECT_FALSE(t->loading.load());
    EXPECT_EQ(static_cast<ScenarioMapRenderer::SuperCell*>(t.get())->texture, -1);
    scenario->Render(nullptr, 10, 10, 20, 20);
    EXPECT_EQ(scenario->tiles.size(), 9u);
    EXPECT_NE(scenario->tiles.at({1, 1}), nullptr);
    EXPECT_EQ(scenario->tiles.at({0, 0}), nullptr);
}

// The tile drawn by the toolkit's GL context and read back: each cell's texture corners sit
// where the quad's rotation puts them, and the null cells stay clear.
TEST_F(MapGround, AnIconTileReadsBackWithItsCellsTurned)
{
    TREL_REQUIRE_GL();
    static GLuint texture;
    texture = trel_test::fourColourTexture();
    renderer->lookup = [](const char* name, float rect[4]) {
        const float whole[4] = {0, 0, 1, 1};
        memcpy(rect, whole, sizeof whole);
        return std::string(name) == "grass1.bmp" ? int(texture) : -1;
    };
    auto* gc = new Trel::GLGraphicsContext();
    Trel::Viewport viewport(gc, 0, 0, float(trel_test::kGlWidth), float(trel_test::kGlHeight));
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 64, 64);
    viewport.AddChild(view);
    // A quarter of a supercell across 64 pixels: cells 16 pixels wide, cells 0 to 3 in view.
    view->SetScale(0.25f);
    view->SetPositionSuperCell(2 + 2.0f / 16, 3 + 2.0f / 16);
    trel_test::glFrame();
    renderer->Render(view, 2, 3, 2, 3);
    auto colour = [&](float column, float row) {
        float x, y;
        view->MapToView(2 + column / 16, 3 + row / 16, &x, &y);
        return trel_test::colourAt(int(x), int(y));
    };
    using namespace trel_test;
    // Near each cell's (c, r), (c + 1, r), (c + 1, r + 1) and (c, r + 1) corners, for the
    // rotations 0, 1 and 2 of cells 1, 2 and 3.
    const int want[3][4] = {{RED, GREEN, WHITE, BLUE}, {GREEN, WHITE, BLUE, RED}, {WHITE, BLUE, RED, GREEN}};
    const float near[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    for (int cell = 1; cell <= 3; ++cell)
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(colour(float(cell) + near[corner][0], near[corner][1]), want[cell - 1][corner])
                << "cell " << cell << " corner " << corner;
    // The null cell (0, 0) has only the barn, which has no icon here; row 1 is all null.
    EXPECT_EQ(colour(0.5f, 0.5f), BLACK);
    EXPECT_EQ(colour(2.5f, 1.5f), BLACK);
    renderer->tiles.clear();
    glDeleteTextures(1, &texture);
}

// The icon and contour tiles of one supercell drawn into a frame buffer and compared with the
// picture tests/peers/map_tile.py makes from the same file's bytes: the cells' icons turned as
// their rotations say, the object in the free cell, and the contour lines where the levels lie.
TEST_F(MapGround, TheTileMatchesAnIndependentPictureOfItsFile)
{
    TREL_REQUIRE_GL();
    constexpr int kSize = 256;
    struct Icon {
        const char* name;
        uint8_t texels[4][3]; // (0, 0), (1, 0), (0, 1), (1, 1)
    };
    static const Icon kPictureIcons[] = {
        {"grass1.bmp", {{40, 160, 40}, {200, 230, 60}, {20, 90, 160}, {230, 120, 200}}},
        {"farms1.bmp", {{230, 190, 40}, {120, 60, 20}, {250, 250, 250}, {60, 200, 220}}},
        {"terrain/bld/barn1", {{200, 30, 30}, {30, 30, 200}, {240, 240, 90}, {120, 240, 120}}},
    };
    static std::map<std::string, GLuint> names;
    names.clear();
    std::string json = "{";
    for (const Icon& icon : kPictureIcons) {
        uint8_t rgba[16];
        for (int t = 0; t < 4; ++t) {
            memcpy(rgba + 4 * t, icon.texels[t], 3);
            rgba[4 * t + 3] = 255;
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        names[icon.name] = texture;
        json += std::string(json.size() > 1 ? ", " : "") + "\"" + icon.name + "\": [";
        for (int t = 0; t < 4; ++t)
            json += (t ? ", [" : "[") + std::to_string(icon.texels[t][0]) + ", " + std::to_string(icon.texels[t][1]) +
                    ", " + std::to_string(icon.texels[t][2]) + "]";
        json += "]";
    }
    json += "}";
    renderer->lookup = [](const char* name, float rect[4]) {
        const float whole[4] = {0, 0, 1, 1};
        memcpy(rect, whole, sizeof whole);
        auto it = names.find(name);
        return it == names.end() ? -1 : int(it->second);
    };
    Trel::ref_ptr<TopoMapRenderer> topo = new TopoMapRenderer(mapLoadSupercellData);
    topo->SetSpacing(250);

    GLuint colour = 0, fbo = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    trel_test::glFrame();
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    auto* gc = new Trel::GLGraphicsContext();
    Trel::Viewport viewport(gc, 0, 0, float(kSize), float(kSize));
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, kSize, kSize);
    viewport.AddChild(view);
    view->SetScale(1);
    view->SetPositionSuperCell(5.5f, 3.5f);
    renderer->Render(view, 5, 3, 5, 3);
    topo->Render(view, 5, 3, 5, 3);
    glFinish();
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    for (const auto& [name, texture] : names)
        glDeleteTextures(1, &texture);
    renderer->tiles.clear();
    topo->tiles.clear();

    const auto dir = std::filesystem::temp_directory_path() / ("vy7maptile" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream ppm(dir / "tile.ppm", std::ios::binary);
        ppm << "P6\n" << kSize << " " << kSize << "\n255\n";
        for (int y = kSize - 1; y >= 0; --y)
            for (int x = 0; x < kSize; ++x)
                ppm.write(reinterpret_cast<const char*>(&rgba[(size_t(y) * kSize + size_t(x)) * 4]), 3);
        std::ofstream(dir / "icons.json") << json;
    }
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/map_tile.py compare " MAP_GROUND_DIR
                            "/terrain/0005_0003.sdm 5 3 " + (dir / "icons.json").string() + " 250 " +
                            (dir / "tile.ppm").string();
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    std::filesystem::remove_all(dir);
}

// ---- the theatre picture's grid ----

class MapTheatre : public MapGround {
protected:
    void SetUp() override
    {
        MapGround::SetUp();
        theatre = new MapTextureRenderer;
        theatre->SetTextureFunction([this](int column, int row) {
            ++lookups;
            return 7 + column + row;
        });
        theatre->SetOrigin(-26, 210);
        theatre->SetGridSize(1, 1);
        theatre->SetCellSize(64, 64);
    }
    void TearDown() override
    {
        theatre.reset();
        MapGround::TearDown();
    }
    Trel::ref_ptr<MapTextureRenderer> theatre;
    int lookups = 0;
};

TEST_F(MapTheatre, OneTileAnswersForEverySupercellOfItsCell)
{
    Trel::ref_ptr<SuperCellMapView::Renderer::SuperCell> first = theatre->CreateSuperCell(-26, 210);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sx, -26);
    EXPECT_EQ(first->sy, 210);
    EXPECT_EQ(theatre->CreateSuperCell(37, 273), first.get());
    // -1/64 truncates toward zero: still column 0.
    EXPECT_EQ(theatre->CreateSuperCell(-27, 220), first.get());
    // A new grid size makes new tiles.
    theatre->SetGridSize(1, 1);
    EXPECT_NE(theatre->CreateSuperCell(-26, 210), first.get());
    for (auto key : {std::pair{-90, 220}, std::pair{38, 220}, std::pair{0, 146}, std::pair{0, 274}})
        EXPECT_EQ(theatre->CreateSuperCell(key.first, key.second), nullptr) << key.first << "," << key.second;
}

TEST_F(MapTheatre, TenKeysOfACellDrawThePictureOnceAFrame)
{
    trel_test::FakeContext* gc = new trel_test::FakeContext;
    Trel::Viewport viewport(gc, 0, 0, 1000, 1000);
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 800, 600);
    viewport.AddChild(view);
    auto quads = [&] {
        size_t n = 0;
        for (const auto& c : gc->calls)
            n += c.op == "DrawQuad";
        gc->calls.clear();
        return n;
    };
    theatre->Render(view, -26, 210, -17, 210);
    EXPECT_EQ(quads(), 1u);
    EXPECT_EQ(lookups, 1);
    theatre->Render(view, -26, 210, -17, 210);
    EXPECT_EQ(quads(), 1u);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(theatre->tiles.size(), 10u);
    // A new grid size drops the tiles; the next frame makes and loads them again.
    theatre->SetGridSize(2, 1);
    EXPECT_TRUE(theatre->tiles.empty());
    theatre->Render(view, 40, 210, 41, 210);
    EXPECT_EQ(quads(), 1u);
    EXPECT_EQ(lookups, 2);
    auto* tile = static_cast<MapTextureRenderer::SuperCell*>(theatre->tiles.at({40, 210}).get());
    EXPECT_EQ(tile->column, 1);
    EXPECT_EQ(tile->texture, 8);
    EXPECT_EQ(tile->sx, 38);
}

// ---- contours ----

struct Grid {
    int16_t h[33 * 33];
    // Height of grid column c, row r (row 32 at the tile's y = 0).
    template <class F>
    explicit Grid(F f)
    {
        for (int r = 0; r < 33; ++r)
            for (int c = 0; c < 33; ++c)
                h[r * 33 + c] = int16_t(f(c, r));
    }
};

std::set<float> levels(const std::vector<ContourSegment>& s)
{
    std::set<float> out;
    for (const auto& x : s)
        out.insert(x.level);
    return out;
}

TEST(MapContours, LevelsFollowTheSlopeBetweenTheBounds)
{
    TopoMapRenderer topo(nullptr);
    std::vector<ContourSegment> out;
    topo.Contour(Grid([](int, int) { return 150; }).h, out);
    EXPECT_TRUE(out.empty());

    // 0 to 250 from west to east: the 100 and 200 lines, each a straight north-south line.
    topo.Contour(Grid([](int c, int) { return c * 250 / 32; }).h, out);
    EXPECT_EQ(levels(out), (std::set<float>{100, 200}));
    for (const auto& s : out) {
        const float x = s.level == 100 ? 12.8f / 32 : 25.6f / 32;
        EXPECT_NEAR(s.x1, x, 1.0f / 32) << s.level;
        EXPECT_NEAR(s.x2, x, 1.0f / 32) << s.level;
        EXPECT_GE(std::min(s.y1, s.y2), 0);
        EXPECT_LE(std::max(s.y1, s.y2), 1);
    }
    // All 32 bands carry both lines end to end.
    float length[2] = {0, 0};
    for (const auto& s : out)
        length[s.level == 200] += std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    EXPECT_NEAR(length[0], 1, 0.05);
    EXPECT_NEAR(length[1], 1, 0.05);

    out.clear();
    topo.first = 1000;
    topo.last = 2000;
    topo.Contour(Grid([](int, int r) { return (32 - r) * 100 + 50; }).h, out);
    ASSERT_FALSE(out.empty());
    for (float e : levels(out)) {
        EXPECT_GE(e, 1000);
        EXPECT_LE(e, 2000);
    }
    EXPECT_EQ(levels(out).size(), 11u);
    // Rows rise northwards: the 1500 line runs west to east at y = 14.5 / 32.
    for (const auto& s : out)
        if (s.level == 1500) {
            EXPECT_FLOAT_EQ(s.y1, 14.5f / 32);
            EXPECT_FLOAT_EQ(s.y2, 14.5f / 32);
        }
}

TEST(MapContours, AVertexOnALevelMakesNoDuplicate)
{
    TopoMapRenderer topo(nullptr);
    std::vector<ContourSegment> out;
    // Column 3 sits exactly at 300.
    topo.Contour(Grid([](int c, int r) { return c * 100 + (r % 2) * 37; }).h, out);
    ASSERT_FALSE(out.empty());
    std::set<std::array<float, 5>> seen;
    for (const auto& s : out) {
        std::array<float, 5> key{s.level, std::min(s.x1, s.x2), std::max(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.y1, s.y2)};
        EXPECT_TRUE(seen.insert(key).second) << "duplicate at " << s.level;
        EXPECT_GT(std::hypot(s.x2 - s.x1, s.y2 - s.y1), 0) << s.level;
    }
}

TEST(MapContours, BadSpacingsAreTheDefaultAndTinyOnesStopAtTheBound)
{
    TopoMapRenderer topo(nullptr);
    const Grid slope([](int c, int) { return c * 100; });
    std::vector<ContourSegment> reference, out;
    topo.Contour(slope.h, reference);
    for (float s : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        topo.SetSpacing(s);
        EXPECT_FLOAT_EQ(topo.spacing, 100) << s;
        // Set directly it is still taken as 100.
        topo.spacing = s;
        out.clear();
        topo.Contour(slope.h, out);
        EXPECT_EQ(out.size(), reference.size()) << s;
    }
    topo.spacing = 0.001f;
    out.clear();
    topo.Contour(slope.h, out);
    EXPECT_EQ(out.size(), TopoMapRenderer::kMaxSegments);
    // A spacing below the levels' precision ends the loop too.
    topo.spacing = 1e-30f;
    topo.first = 1;
    out.clear();
    topo.Contour(Grid([](int, int) { return 2; }).h, out);
    EXPECT_LE(out.size(), TopoMapRenderer::kMaxSegments);
}

TEST_F(MapGround, ContourTilesLoadOnceFromTheFile)
{
    Trel::ref_ptr<TopoMapRenderer> topo = new TopoMapRenderer(countingLoader);
    topo->Render(nullptr, 4, 3, 4, 3);
    topo->Render(nullptr, 4, 3, 4, 3);
    EXPECT_EQ(g_loads, 1);
    auto* t = static_cast<TopoMapRenderer::ContourSuperCell*>(topo->tiles.at({4, 3}).get());
    ASSERT_TRUE(t->loaded.load());
    // The bands of the generated heights, -5 to 5000, cross the hundreds from 0 to 4900.
    EXPECT_EQ(*levels(t->segments).begin(), 0);
    EXPECT_EQ(*levels(t->segments).rbegin(), 4900);
    // Drawn as black two-point lines, one a segment.
    trel_test::FakeContext* gc = new trel_test::FakeContext;
    Trel::Viewport viewport(gc, 0, 0, 1000, 1000);
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 800, 600);
    viewport.AddChild(view);
    topo->Render(view, 4, 3, 4, 3);
    size_t lines = 0;
    for (const auto& c : gc->calls)
        if (c.op == "Polyline") {
            ++lines;
            EXPECT_EQ(c.points.size(), 2u);
        }
    EXPECT_EQ(lines, t->segments.size());
    topo->Render(nullptr, 40, 40, 40, 40);
    EXPECT_TRUE(static_cast<TopoMapRenderer::ContourSuperCell*>(topo->tiles.at({40, 40}).get())->segments.empty());
}

} // namespace
