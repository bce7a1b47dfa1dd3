// Terrain drawing: group and triangle culling, back faces, draw maps, water meshes, the draw
// switch and origin shifts, over hand-made fan meshes on a live device.
// test-libs: vy7_render platform
#include "app/gmlp.h"
#include "app/worldterrain.h"
#include "render/scn_receivers.h"
#include "render/shadow.h"
#include "render/tests/ogl_fixture.h"
#include "ui/uiprefs.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/trndraw.h"
#include "world/trnldr.h"
#include "world/trnslot.h"
#include "world/trnwtr.h"

#include <cstring>
#include <string>

namespace {

float g_cam[3] = {0, 0, -500}; // above the ground (render-frame z points down)
float g_visibleBelowX = 1e9f;
int visible(const float c[3], float) { return c[0] < g_visibleBelowX ? 1 : 0; }
void camera(float p[3]) { memcpy(p, g_cam, sizeof g_cam); }
int g_nextTexture = 100;
int countingLoader(const char*, int, int) { return g_nextTexture++; }

// Rim offsets of a fan around its centre, in order; triangle k is (rim k, rim k+1, centre).
const float kRim[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

// A mesh of fans at the given centres (x, y on z = 0), each 100 units across; reversed fans wind
// the other way (and so face down, away from an eye above).
OBJECT* fanMesh(const char* name, const std::vector<std::pair<float, float>>& centres, bool reversed = false)
{
    const int fans = int(centres.size());
    OBJECT* m = obCreateMeshObject(name, 9 * fans, 8 * fans);
    for (int f = 0; f < fans; ++f) {
        OB_VERTEX* v = m->baseVertices + 9 * f;
        v[0].pos[0] = centres[f].first;
        v[0].pos[1] = centres[f].second;
        for (int k = 0; k < 8; ++k) {
            v[1 + k].pos[0] = centres[f].first + 50 * kRim[k][0];
            v[1 + k].pos[1] = centres[f].second + 50 * kRim[k][1];
        }
        for (int k = 0; k < 9; ++k)
            v[k].uv[0] = float(k);
        for (int k = 0; k < 8; ++k) {
            uint16_t* t = m->indices + (f * 8 + k) * 3;
            const uint16_t a = uint16_t(9 * f + 1 + k), b = uint16_t(9 * f + 1 + (k + 1) % 8);
            t[0] = reversed ? b : a;
            t[1] = reversed ? a : b;
            t[2] = uint16_t(9 * f);
        }
    }
    m->flags = 0x801022F;
    for (int i = 0; i < 16; ++i)
        m->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    return m;
}

class TerrainDraw : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(obmainInit());
        trnDrawInit();
        trnDrawSetHooks({visible, camera});
        g_visibleBelowX = 1e9f;
        g_cam[0] = g_cam[1] = 0;
        g_cam[2] = -500;
        savedMask_ = uiSceneFeatureMask;
        uiSceneFeatureMask = 0x25;
        trnSetDrawEnabled(1);
        slot_ = trnGetSlot(12);
        saved_ = *slot_;
        slot_->mesh = nullptr;
        slot_->collision = nullptr;
        memset(slot_->textures, 0, sizeof slot_->textures);
    }
    void TearDown() override
    {
        if (slot_)
            *slot_ = saved_;
        trnDrawSetHooks({});
        trnDrawInit();
        trnwtrKill();
        trnldrSetHooks({});
        uiSceneFeatureMask = savedMask_;
        trnSetDrawEnabled(1);
        obmainKill();
        OglTest::TearDown();
    }
    SupercellSlot* slot_ = nullptr;
    SupercellSlot saved_ = {};
    int savedMask_ = 0;
};

TEST_F(TerrainDraw, AGroupWhoseCentreIsOutsideDrawsNothing)
{
    // Fan 0 centred at 100: its rims reach to 50, inside, but the centre is out.
    OBJECT* m = fanMesh("m", {{100, 0}, {0, 300}});
    g_visibleBelowX = 75;
    EXPECT_EQ(trnBuildDrawList(m), 24);
    int n = 0;
    const OB_VERTEX* list = trnGetDrawList(m, &n);
    for (int i = 0; i < n; ++i)
        EXPECT_GE(list[i].pos[1], 250.0f) << "only the second fan";
}

TEST_F(TerrainDraw, TrianglesOutsideOrFacingAwayAreDropped)
{
    OBJECT* up = fanMesh("up", {{0, 0}});
    OBJECT* down = fanMesh("down", {{0, 0}}, true);
    EXPECT_EQ(trnBuildDrawList(up), 24);
    EXPECT_EQ(trnBuildDrawList(down), 0) << "back faces are never drawn";
    g_cam[2] = 500; // below the ground: now the other winding faces the eye
    EXPECT_EQ(trnBuildDrawList(up), 0);
    EXPECT_EQ(trnBuildDrawList(down), 24);
    g_cam[2] = -500;
    g_visibleBelowX = 1; // centre in; triangles whose first rim lies at x = 50 are out
    EXPECT_EQ(trnBuildDrawList(up), 15);
}

TEST_F(TerrainDraw, TheLastTriangleClosesTheFan)
{
    OBJECT* m = fanMesh("m", {{0, 0}});
    ASSERT_EQ(trnBuildDrawList(m), 24);
    int n = 0;
    const OB_VERTEX* list = trnGetDrawList(m, &n);
    EXPECT_FLOAT_EQ(list[21].uv[0], 8.0f); // rim 8
    EXPECT_FLOAT_EQ(list[22].uv[0], 1.0f); // back to rim 1
    EXPECT_FLOAT_EQ(list[23].uv[0], 0.0f); // centre
}

TEST_F(TerrainDraw, RenderDrawsOnlyFlaggedSlotsAndFillsTheDrawMaps)
{
    slot_->mesh = fanMesh("terrain", {{0, 0}, {300, 0}});
    slot_->textures[3] = fanMesh("tex", {{0, 300}});
    ASSERT_EQ(trnRender(), 1);
    EXPECT_EQ(trnGetFrameVertexTotal(), 72);
    ASSERT_EQ(trnGetDrawMapCount(), 3);
    EXPECT_EQ(trnGetDrawMapMesh(0), slot_->mesh);
    EXPECT_EQ(trnGetDrawMapMesh(2), slot_->textures[3]);
    EXPECT_EQ(trnGetDrawMapPositions(1)->size(), size_t(8 * 3 * 3));
    EXPECT_EQ(trnGetDrawMapPositions(3), nullptr);

    trnSetSlotDrawn(12, false);
    ASSERT_EQ(trnRender(), 1);
    EXPECT_EQ(trnGetFrameVertexTotal(), 0);
    EXPECT_EQ(trnGetDrawMapCount(), 0);
    EXPECT_FALSE(trnIsSlotDrawn(0)) << "the outer ring starts undrawn";
}

TEST_F(TerrainDraw, TheFrameHandsTheDrawMapsToTheShadowReceivers)
{
    slot_->mesh = fanMesh("terrain", {{0, 0}, {300, 0}});
    slot_->textures[3] = fanMesh("tex", {{0, 300}});
    ASSERT_EQ(trnRender(), 1);
    ASSERT_EQ(trnGetDrawMapCount(), 3);
    const int saved = shadowReceivers;
    shadowReceivers = 0x25;
    gmlpCopyTerrainReceivers();
    const auto& lists = scnGetTerrainReceiverLists();
    const auto& objects = scnGetTerrainReceiverObjects();
    ASSERT_EQ(lists.size(), 3u);
    ASSERT_EQ(objects.size(), 3u);
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(lists.at(g), *trnGetDrawMapPositions(g)) << g;
        EXPECT_EQ(objects.at(g), trnGetDrawMapMesh(g)) << g;
    }
    // Frame after frame the lists are refilled: a group no longer drawn goes, a changed one
    // carries the new triangles, and the next hand-over changes nothing the pass holds.
    slot_->textures[3] = nullptr;
    slot_->mesh = fanMesh("terrain", {{0, 0}, {600, 0}});
    ASSERT_EQ(trnRender(), 1);
    ASSERT_EQ(trnGetDrawMapCount(), 2);
    for (int frame = 0; frame < 3; ++frame) {
        gmlpCopyTerrainReceivers();
        ASSERT_EQ(scnGetTerrainReceiverLists().size(), 2u) << frame;
        ASSERT_EQ(scnGetTerrainReceiverObjects().size(), 2u) << frame;
        for (int g = 0; g < 2; ++g) {
            EXPECT_EQ(scnGetTerrainReceiverLists().at(g), *trnGetDrawMapPositions(g)) << frame << " " << g;
            EXPECT_EQ(scnGetTerrainReceiverObjects().at(g), trnGetDrawMapMesh(g)) << frame << " " << g;
        }
    }
    // With receivers off the pass gets nothing, not the last frame's lists.
    shadowReceivers = 0;
    gmlpCopyTerrainReceivers();
    EXPECT_TRUE(scnGetTerrainReceiverLists().empty());
    EXPECT_TRUE(scnGetTerrainReceiverObjects().empty());
    shadowReceivers = saved;
}

TEST_F(TerrainDraw, SwitchedOffNothingIsDrawnAndTheMapsStay)
{
    slot_->mesh = fanMesh("terrain", {{0, 0}});
    ASSERT_EQ(trnRender(), 1);
    ASSERT_EQ(trnGetDrawMapCount(), 1);
    trnSetDrawEnabled(0);
    slot_->mesh = fanMesh("other", {{0, 0}, {300, 0}});
    EXPECT_EQ(trnRender(), 1);
    EXPECT_EQ(trnGetDrawMapCount(), 1);
    EXPECT_EQ(trnGetDrawMapPositions(0)->size(), size_t(72));
}

TEST_F(TerrainDraw, WaterMeshesNeverEnterTheMapsAndMaskZeroKeepsThemEmpty)
{
    trnldrSetHooks({nullptr, nullptr, nullptr, countingLoader, nullptr});
    g_nextTexture = 100;
    ASSERT_EQ(trnwtrInit("water"), 1);
    EXPECT_EQ(trnwtrIsWaterTexture(100), 1);
    EXPECT_EQ(trnwtrIsWaterTexture(107), 1);
    EXPECT_EQ(trnwtrIsWaterTexture(108), 0);
    EXPECT_EQ(trnwtrIsWaterTexture(-1), 0);
    slot_->mesh = fanMesh("land", {{0, 0}});
    slot_->textures[0] = fanMesh("lake", {{300, 0}});
    slot_->textures[0]->textureIndex = 100;
    ASSERT_EQ(trnRender(), 1);
    EXPECT_EQ(trnGetFrameVertexTotal(), 48) << "water is drawn";
    ASSERT_EQ(trnGetDrawMapCount(), 1);
    EXPECT_EQ(trnGetDrawMapMesh(0), slot_->mesh);
    uiSceneFeatureMask = 0;
    trnDrawInit();
    ASSERT_EQ(trnRender(), 1);
    EXPECT_EQ(trnGetDrawMapCount(), 0);
}

TEST_F(TerrainDraw, WaterLayerAnimatesEveryFiftyMilliseconds)
{
    trnldrSetHooks({nullptr, nullptr, nullptr, countingLoader, nullptr});
    ASSERT_EQ(trnwtrInit("water"), 1);
    const int before = trnwtrGetAnimationStep();
    gmlpTickDelta[GMLP_50MS] = 3;
    trnwtrUpdate();
    EXPECT_EQ(trnwtrGetAnimationStep(), (before + 3) % 32);
    gmlpTickDelta[GMLP_50MS] = 40;
    trnwtrUpdate();
    EXPECT_EQ(trnwtrGetAnimationStep(), (before + 43) % 32);
    gmlpTickDelta[GMLP_50MS] = 0;
    EXPECT_EQ(trnwtrLayerTexture(), 0) << "every step's layer texture is entry 0";
}

TEST_F(TerrainDraw, AWaterTextureThatDoesNotLoadFailsStartUp)
{
    static int calls = 0;
    calls = 0;
    trnldrSetHooks({nullptr, nullptr, nullptr, [](const char*, int, int) { return ++calls == 3 ? -1 : calls; }, nullptr});
    EXPECT_EQ(trnwtrInit("water"), 0);
    EXPECT_EQ(calls, 3);
}

TEST_F(TerrainDraw, OriginShiftsMoveTheSlotMeshes)
{
    slot_->mesh = fanMesh("terrain", {{0, 0}});
    slot_->textures[5] = fanMesh("tex", {{0, 0}});
    slot_->collision = fanMesh("copy", {{0, 0}});
    OBJECT* empty = obCreateMeshObject("empty", 0, 0);
    trnShiftMeshes({10, -20, 0});
    EXPECT_FLOAT_EQ(slot_->textures[5]->matrix[12], 10.0f);
    EXPECT_FLOAT_EQ(slot_->textures[5]->matrix[13], -20.0f);
    EXPECT_FLOAT_EQ(slot_->mesh->matrix[12], 10.0f);
    EXPECT_FLOAT_EQ(slot_->collision->matrix[12], 10.0f);
    slot_->collision = empty;
    trnShiftMeshes({10, 0, 0});
    EXPECT_FLOAT_EQ(empty->matrix[12], 0.0f) << "a collision copy without triangles stays";
    // The shifted mesh is culled where it now is.
    g_visibleBelowX = 15;
    EXPECT_EQ(trnBuildDrawList(slot_->textures[5]), 0);
}

} // namespace
