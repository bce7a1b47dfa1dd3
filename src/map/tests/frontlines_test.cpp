// The front-line layer: its region and radii, the overlay's alpha, which objects anchor and in
// which colour, and the territory drawn on both GL paths against a nearest-anchor picture worked
// out here on the CPU.
#include "map/frontlines.h"
#include "map/mapview.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "render/ogl.h"
#include "render/rendertarget.h"
#include "render/shader_session.h"
#include "trel/graphics.h"
#include "trel/tests/fake_gc.h"
#include "trel/tests/gl_env.h"
#include "trel/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using StratDB::StratObject;

namespace {

// Supercell (2, 3): British town Alpha (1) with an open fire base (3) and a closed one (4), German
// town Bravo (6) with an open fire base (7), a bridge (5) held by the Germans and a Russian town
// (8) of side 3. Supercell (3, 3): the Italian town Charlie (1).
const char* kWorld = R"({
 "cells": [
  {"x": 2, "y": 3,
   "cps": [{"id": 1, "type": 2, "posx": 30000, "posy": 42000, "side": 1, "country": 1, "name": "Alpha"},
           {"id": 5, "type": 5, "posx": 36000, "posy": 40000, "side": 2, "country": 4, "name": "Bridge"},
           {"id": 6, "type": 2, "posx": 40000, "posy": 48000, "side": 2, "country": 4, "name": "Bravo"},
           {"id": 8, "type": 2, "posx": 28000, "posy": 50000, "side": 3, "country": 7, "name": "Delta"}],
   "facilities": [
     {"id": 3, "type": 7, "parent": [32, 48, 1, 1, 2], "posx": 33000, "posy": 44000, "side": 1, "country": 1, "name": "Open FB"},
     {"id": 4, "type": 7, "parent": [32, 48, 1, 1, 2], "posx": 31000, "posy": 40000, "side": 1, "country": 1, "name": "Shut FB"},
     {"id": 7, "type": 7, "parent": [32, 48, 6, 1, 2], "posx": 43000, "posy": 46000, "side": 2, "country": 4, "name": "Bravo FB"}]},
  {"x": 3, "y": 3,
   "cps": [{"id": 1, "type": 2, "posx": 47000, "posy": 41000, "side": 2, "country": 5, "name": "Charlie"}]}
 ],
 "town_alts": ["Alpha, 100", "Bravo, 100", "Charlie, 100", "Delta, 100"]
})";

class FrontLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vy7front" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        savedDataDir = appDataDir;
        appDataDir = root.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        rnmainOnline = 0;
        std::ofstream(root / "world.json") << kWorld;
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (root / "world.json").string() + " " + root.string();
        ASSERT_EQ(system(cmd.c_str()), 0);
        stratInit(rnmainLoadStratTable);
        StratDB::PreloadSupercell(2, 3, 0);
        StratDB::PreloadSupercell(3, 3, 0);
        for (int id : {3, 7})
            if (StratObject* o = StratDB::LookupStratObjectAt(2, 3, uint32_t(id)))
                o->stratFlags = 1; // open
        GameClient::instance()->GetPersona().country = 1;
        layer = new FrontLines;
    }
    void TearDown() override
    {
        layer.reset();
        GameClient::instance()->GetPersona().country = 0;
        stratKill();
        appDataDir = savedDataDir;
        fs::remove_all(root);
    }
    static std::vector<StratObject*> loaded()
    {
        std::vector<StratObject*> cps;
        StratDB::GetLoadedCPs(cps);
        return cps;
    }
    fs::path root;
    std::string savedDataDir;
    Trel::ref_ptr<FrontLines> layer;
};

TEST_F(FrontLinesTest, TheRangeGivesTheRegionAndTheRadii)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        int32_t originX, originY, extent;
        float minimum, maximum;
    };
    const Case cases[] = {
        {0, 0, 4, 2, 0, 0, 64000, 10, 500},          // 5 x 3: 2 x 50 limited to 10, 2 x 250
        {-10, 5, 89, 5, -128000, 64000, 1280000, 4, 24}, // 100 wide: 2 x 2, 2 x 12
        {3, 1, 3, 5, 38400, 12800, 64000, 10, 500},     // taller than wide: the height
    };
    for (const Case& c : cases) {
        layer->SetRange(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(layer->originX, c.originX) << c.x0;
        EXPECT_EQ(layer->originY, c.originY) << c.x0;
        EXPECT_EQ(layer->extent, c.extent) << c.x0;
        EXPECT_EQ(layer->minRadius, c.minimum) << c.x0;
        EXPECT_EQ(layer->maxRadius, c.maximum) << c.x0;
        EXPECT_TRUE(layer->dirty);
        layer->dirty = false;
    }
    // The same range again changes nothing.
    layer->SetRange(3, 1, 3, 5);
    EXPECT_FALSE(layer->dirty);
    // An empty or inverted range has no region (and divides nothing by it).
    for (const auto& r : {std::array<int32_t, 4>{5, 0, 4, 2}, std::array<int32_t, 4>{0, 3, 4, 2}}) {
        layer->SetRange(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(layer->extent, 0);
    }
}

TEST_F(FrontLinesTest, TheOverlayGrowsStrongerAsTheMapZoomsOut)
{
    const float cases[][2] = {{0.5f, 0.04f}, {1, 0.04f}, {15, 0.195f}, {29, 0.35f}, {64, 0.35f}};
    for (const auto& c : cases)
        EXPECT_NEAR(layer->OverlayAlpha(c[0]), c[1], 1e-6f) << c[0];
}

TEST_F(FrontLinesTest, TownsOfBothSidesAndOpenFireBasesAnchor)
{
    layer->CollectAnchors(loaded());
    // Bridges, closed fire bases and side 3 never anchor; an open fire base follows its town.
    std::vector<std::array<int32_t, 3>> got;
    for (const auto& a : layer->anchors)
        got.push_back({a.x, a.y, a.side});
    std::sort(got.begin(), got.end());
    const std::vector<std::array<int32_t, 3>> want = {
        {30000, 42000, 1}, {33000, 44000, 1}, {40000, 48000, 2}, {43000, 46000, 2}, {47000, 41000, 2}};
    EXPECT_EQ(got, want);
    for (size_t i = 0; i + 1 < layer->anchors.size(); ++i) {
        if (layer->anchors[i + 1].x == 33000) {
            EXPECT_EQ(layer->anchors[i].x, 30000) << "the fire base follows its town";
        }
    }
}

// The sample world: British towns in the west, German in the east, the spawn town of (3, 1)
// neutral, and a fire base of each side that anchors once a game server opens it.
TEST_F(FrontLinesTest, TheSampleWorldHasTownsOfBothSidesAndFireBases)
{
    stratKill();
    const fs::path world = root / "sample";
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_supercells.py world " + world.string();
    ASSERT_EQ(system(cmd.c_str()), 0);
    appDataDir = world.string();
    stratInit(rnmainLoadStratTable);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            StratDB::PreloadSupercell(x, y, 0);
    layer->CollectAnchors(loaded());
    int sides[3] = {0, 0, 0};
    for (const auto& a : layer->anchors)
        ++sides[a.side];
    // The strategic database never loads supercell (0, 0).
    EXPECT_EQ(sides[1], 30) << "the west but (0, 0) and the spawn town";
    EXPECT_EQ(sides[2], 32);
    for (const auto& [x, y, side] : {std::array<int, 3>{1, 5, 1}, std::array<int, 3>{6, 5, 2}}) {
        StratObject* fb = StratDB::LookupStratObjectAt(x, y, 3);
        ASSERT_NE(fb, nullptr) << x;
        EXPECT_EQ(fb->StratType, FACILITY_FIREBASE);
        EXPECT_EQ(fb->GameSide(), side);
        fb->stratFlags = 1;
    }
    layer->CollectAnchors(loaded());
    EXPECT_EQ(layer->anchors.size(), 64u);
}

TEST_F(FrontLinesTest, VerticesSitInTargetPixelsInTheirSidesColours)
{
    layer->SetRange(2, 3, 4, 4); // origin (25600, 38400), extent 38400
    layer->anchors = {{30000, 42000, 1}, {63999, 38400, 2}};
    layer->BuildVertexData(1);
    ASSERT_EQ(layer->vertexData.size(), 2u * 40);
    ASSERT_EQ(layer->anchorCount, 2);
    const float* v = layer->vertexData.data();
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        const float* a = v + i * 10;
        EXPECT_EQ(a[0], 234); // trunc(4400 / 38400 * 2048)
        EXPECT_EQ(a[1], 192); // trunc(3600 / 38400 * 2048)
        EXPECT_FLOAT_EQ(a[2], 0.001f);
        EXPECT_EQ(a[3], 1);
        EXPECT_EQ(a[4], corners[i][0]);
        EXPECT_EQ(a[5], corners[i][1]);
        EXPECT_EQ((std::array<float, 4>{a[6], a[7], a[8], a[9]}), (std::array<float, 4>{0, 0, 1, 1})) << "own side blue";
        const float* b = v + 40 + i * 10;
        EXPECT_EQ(b[0], 2047);
        EXPECT_EQ(b[1], 0);
        EXPECT_EQ((std::array<float, 4>{b[6], b[7], b[8], b[9]}), (std::array<float, 4>{1, 0, 0, 1})) << "other side red";
    }
    // Seen from the other side the colours swap.
    layer->BuildVertexData(2);
    EXPECT_EQ(layer->vertexData[8], 0);
    EXPECT_EQ(layer->vertexData[6], 1);
    // No anchors: the old data stays.
    const std::vector<float> before = layer->vertexData;
    layer->anchors.clear();
    layer->BuildVertexData(1);
    EXPECT_EQ(layer->vertexData, before);
}

TEST_F(FrontLinesTest, TheViewersSideComesFromThePersonasCountry)
{
    const int cases[][2] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}};
    for (const auto& c : cases) {
        GameClient::instance()->GetPersona().country = uint8_t(c[0]);
        EXPECT_EQ(FrontLines::ViewerSide(), c[1]) << c[0];
    }
}

TEST_F(FrontLinesTest, SwitchedOffOrWithoutAContextNothingIsDrawn)
{
    auto* gc = new trel_test::FakeContext;
    Trel::Viewport viewport(gc, 0, 0, 200, 200);
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 200, 200);
    viewport.AddChild(view);
    layer->SetFilter("showfrontlines", "no");
    EXPECT_FALSE(layer->show);
    layer->SetFilter("showbridges", "yes");
    EXPECT_FALSE(layer->show);
    layer->Render(view, 2, 3, 4, 4);
    EXPECT_EQ(layer->redraws, 0);
    EXPECT_TRUE(gc->calls.empty());
    layer->SetFilter("showfrontlines", "yes");
    EXPECT_TRUE(layer->show);
    // No view, no context: the range is taken, nothing drawn.
    layer->Render(nullptr, 2, 3, 4, 4);
    EXPECT_EQ(layer->redraws, 0);
    EXPECT_EQ(layer->extent, 38400);
    // A context that is not GL's draws none of the territory.
    layer->Render(view, 2, 3, 4, 4);
    EXPECT_EQ(layer->redraws, 0);
    EXPECT_TRUE(gc->calls.empty());
}

// ---- on the graphics card ----

// Blue, red or none for each pixel of the target: the side of the nearest anchor within reach.
std::vector<uint8_t> nearestPicture(const std::vector<float>& vertices, int size, float reach)
{
    std::vector<uint8_t> out(size_t(size) * size, 0);
    const size_t anchors = vertices.size() / 40;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float best = reach * reach;
            uint8_t side = 0;
            for (size_t a = 0; a < anchors; ++a) {
                const float* v = &vertices[a * 40];
                const float dx = float(x) + 0.5f - v[0], dy = float(y) + 0.5f - v[1];
                const float d = dx * dx + dy * dy;
                if (d <= best) {
                    best = d;
                    side = v[8] > 0.5f ? 4 : 1;
                }
            }
            out[size_t(y) * size + x] = side;
        }
    return out;
}

class FrontLinesGl : public FrontLinesTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        TREL_REQUIRE_GL();
        oglSetLegacyProfile(GetParam());
        ASSERT_EQ(oglStartDevice(), 1);
        FrontLinesTest::SetUp();
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ASSERT_TRUE(oglLoadShaders());
        fsSetLooseDataDir("");
    }
    void TearDown() override
    {
        FrontLinesTest::TearDown();
        oglKillShaders();
        if (oglIsDeviceUp())
            oglKill();
        oglSetLegacyProfile(true);
    }
    // The target's pixels as three bits, red 1, green 2, blue 4.
    std::vector<uint8_t> readTarget()
    {
        oglRenderTarget* t = layer->Target();
        std::vector<uint8_t> rgba(size_t(t->width()) * t->height() * 4);
        EXPECT_TRUE(t->begin(false));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, t->width(), t->height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        t->end();
        std::vector<uint8_t> out(rgba.size() / 4);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = uint8_t((rgba[i * 4] > 128 ? 1 : 0) | (rgba[i * 4 + 1] > 128 ? 2 : 0) | (rgba[i * 4 + 2] > 128 ? 4 : 0));
        return out;
    }
};

TEST_P(FrontLinesGl, TheTerritoryIsTheNearestAnchorsSide)
{
    layer->SetRange(2, 3, 4, 4);
    ASSERT_TRUE(layer->Redraw(loaded()));
    const std::vector<uint8_t> gpu = readTarget();
    const std::vector<uint8_t> cpu = nearestPicture(layer->vertexData, layer->targetSize, layer->maxRadius - 1);
    ASSERT_EQ(gpu.size(), cpu.size());
    size_t same = 0, blue = 0, red = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
        same += gpu[i] == cpu[i];
        blue += gpu[i] == 4;
        red += gpu[i] == 1;
    }
    EXPECT_GE(double(same), 0.99 * double(gpu.size())) << same << " of " << gpu.size();
    // Both sides hold a good share of the region.
    EXPECT_GT(blue, gpu.size() / 10);
    EXPECT_GT(red, gpu.size() / 10);
    // At the anchors themselves: Alpha blue, Bravo red, the bridge's place goes to its neighbours.
    auto at = [&](int32_t wx, int32_t wy) {
        const int x = int((wx - layer->originX) * 2048.0 / layer->extent), y = int((wy - layer->originY) * 2048.0 / layer->extent);
        return gpu[size_t(y) * 2048 + size_t(x)];
    };
    EXPECT_EQ(at(30000, 42000), 4);
    EXPECT_EQ(at(40000, 48000), 1);
    EXPECT_EQ(at(47000, 41000), 1);
    // Far beyond every anchor's reach the target stays black.
    EXPECT_EQ(at(25700, 62000), 0);
}

// The redraw draws into its target with a projection of its own: the map's matrices are the
// same afterwards.
TEST_P(FrontLinesGl, TheRedrawGivesBackTheMatricesItFound)
{
    const float projection[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -1, 0, 0.1f, 0.2f, 0, 1};
    const float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview);
    layer->SetRange(2, 3, 4, 4);
    ASSERT_TRUE(layer->Redraw(loaded()));
    float p[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(p[i], projection[i]) << "projection " << i;
        EXPECT_FLOAT_EQ(m[i], modelview[i]) << "model-view " << i;
    }
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// The interface's own GL calls pass the state caches by: depth switched off behind them still
// leaves the discs their depth test.
TEST_P(FrontLinesGl, DepthStateSetBehindTheCachesStillPartitions)
{
    layer->SetRange(2, 3, 4, 4);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    ASSERT_TRUE(layer->Redraw(loaded()));
    const std::vector<uint8_t> gpu = readTarget();
    const std::vector<uint8_t> cpu = nearestPicture(layer->vertexData, layer->targetSize, layer->maxRadius - 1);
    size_t same = 0;
    for (size_t i = 0; i < gpu.size(); ++i)
        same += gpu[i] == cpu[i];
    EXPECT_GE(double(same), 0.99 * double(gpu.size()));
    glDepthMask(GL_TRUE);
}

// Without its program the layer draws no territory and says so once.
TEST_P(FrontLinesGl, WithoutTheProgramTheTerritoryStaysClear)
{
    oglKillShaders();
    layer->SetRange(2, 3, 4, 4);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(layer->Redraw(loaded()));
    EXPECT_FALSE(layer->Redraw(loaded()));
    const std::string log = ::testing::internal::GetCapturedStderr();
    const size_t first = log.find("no \"colored_circle\" program");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("no \"colored_circle\" program", first + 1), std::string::npos) << "once";
    for (uint8_t p : readTarget())
        ASSERT_EQ(p, 0);
}

TEST_P(FrontLinesGl, WithoutAnchorsTheTargetIsClearedAndNothingDrawn)
{
    layer->SetRange(2, 3, 4, 4);
    ASSERT_TRUE(layer->Redraw(loaded()));
    layer->SetRange(10, 10, 12, 11); // a region without control points
    EXPECT_FALSE(layer->Redraw({}));
    for (uint8_t p : readTarget())
        ASSERT_EQ(p, 0);
}

TEST_P(FrontLinesGl, TheOverlayLiesOverItsRegionOfTheMap)
{
    static_cast<void>(glGetError());
    auto* gc = new Trel::GLGraphicsContext();
    Trel::Viewport viewport(gc, 0, 0, float(trel_test::kGlWidth), float(trel_test::kGlHeight));
    auto* view = new SuperCellMapView;
    view->SetFrameDirect(0, 0, 64, 64);
    viewport.AddChild(view);
    view->SetScale(2);
    view->SetPositionSuperCell(3, 3.6f);
    layer->alphaNear = layer->alphaFar = 1;
    trel_test::glFrame();
    // An inverted range: no redraw and nothing drawn.
    layer->Render(view, 4, 3, 2, 4);
    EXPECT_EQ(layer->redraws, 0);
    EXPECT_EQ(trel_test::colourAt(20, 20), trel_test::BLACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    int32_t x0, y0, x1, y1;
    view->VisibleRange(&x0, &y0, &x1, &y1);
    layer->Render(view, x0, y0, x1, y1);
    EXPECT_EQ(layer->redraws, 1);
    auto colour = [&](float wx, float wy) {
        float x, y;
        view->MapToView(wx / 12800, wy / 12800, &x, &y);
        return trel_test::colourAt(int(x), int(y));
    };
    EXPECT_EQ(colour(30000, 42000), trel_test::BLUE);
    EXPECT_EQ(colour(40000, 48000), trel_test::RED);
    // The next frame of the same range draws the kept picture without a redraw.
    trel_test::glFrame();
    layer->Render(view, x0, y0, x1, y1);
    EXPECT_EQ(layer->redraws, 1);
    EXPECT_EQ(colour(47000, 41000), trel_test::RED);
    glDisable(GL_BLEND);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Paths, FrontLinesGl, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Legacy" : "Core"; });

} // namespace
