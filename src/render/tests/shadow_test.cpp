// Shadow maps under a real GL context: tiles follow the own vehicle's cells, the object map holds
// the caster's depth, a receiver under the caster comes out darker, scenario mode renders the
// single map only.
#include "../../../tests/fakes/player_vehicle.h"
#include "ogl_fixture.h"

#include "app/cam.h"
#include "core/fs.h"
#include "core/pref.h"
#include "core/world.h"
#include "hud/pers.h"
#include "render/framebuffer.h"
#include "render/frustum.h"
#include "render/glsl.h"
#include "render/uniform.h"
#include "fx/fx.h"
#include "render/oglmaterial.h"
#include "render/ogl_shader.h"
#include "render/rlist.h"
#include "render/scn.h"
#include "render/shader_session.h"
#include "render/shadow.h"
#include "render/texture.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "world/light.h"
#include "world/ob.h"
#include "world/trnslot.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Identity as the world matrix means vertices are given directly in render-frame coordinates, as
// the caster's quad and the ground mesh both do.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Side of both maps in texels. The vehicle and the caster share (1000, 1000), so the caster is
// expected at texel kMap / 2 = 128 and the corners stay empty.
constexpr int kMap = 256;

int g_treeDraws;
bool g_treesDrawn;
// Stands in for the drawing of trees into a tile. It draws nothing; its result decides whether the
// tile counts as ready, so g_treesDrawn = false yields tiles that are keyed to a cell but
// unusable.
bool countTrees()
{
    ++g_treeDraws;
    return g_treesDrawn;
}
int g_singleTrees;
// Its false result does not keep the single map from becoming valid: the scenario test expects
// singleValid 1 after one call.
bool countSingleTrees()
{
    ++g_singleTrees;
    return false;
}

// The caster: a horizontal square of side 6 at height 5 above (1000, 1000) in the render frame.
bool drawBox(OBJECT*)
{
    // The vertices below already contain the 1000 offset, so the object's own matrix must not be
    // applied on top of them.
    oglSetWorldMatrix(kIdentity);
    oglUseNoProgram();
    glBegin(GL_QUADS);
    // Up is negative z in the render frame: height 5 is z = -5.
    glVertex3f(997, 997, -5);
    glVertex3f(1003, 997, -5);
    glVertex3f(1003, 1003, -5);
    glVertex3f(997, 1003, -5);
    glEnd();
    return true;
}

// Shared state is mostly global (singleton map, terrain slot, scenario flag, hooks, weather), so
// whatever SetUp or a test changes has to be put back for the tests that follow.
class ShadowMaps : public OglTest {
protected:
    void SetUp() override
    {
        // drawBox uses glBegin and GL_QUADS, which a core profile lacks, so the profile is chosen
        // before the base fixture sets up GL.
        oglSetLegacyProfile(true);
        OglTest::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function. Without this
        // check the GL calls below would still run.
        if (HasFatalFailure() || IsSkipped())
            return;
        oglResizeClientArea(kWidth, kHeight);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ASSERT_TRUE(oglLoadShaders());
        ASSERT_TRUE(obmainInit());
        worldSetOrigin(Vec3d{0, 0, 0});
        float fogEnd = 10000.0f;
        uint32_t bits;
        // The render state takes 32 raw bits. Copying them keeps the float's bit pattern, where a
        // plain conversion would store the integer 10000.
        std::memcpy(&bits, &fogEnd, sizeof bits);
        oglSetRenderState(oglRENDERSTATE_FOGEND, bits);
        player_ = std::make_unique<FakePlayerVehicle>(VEH_TYPE_GROUND);
        setPosition(1000, 1000);
        // Zero means the vehicle is not set up yet, and renderTreeTiles then leaves the tiles as
        // they are.
        player_->own()->spawnTime = 1;
        // Borrows the first inner terrain slot and marks it as loaded supercell (0, 0), which
        // holds the vehicle at (1000, 1000). The old values are kept because the slot outlives the
        // test.
        for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
            if (trnIsInnerSlot(i)) {
                slot_ = trnGetSlot(i);
                saved_ = {slot_->supercellX, slot_->supercellY, slot_->stratLoaded};
                slot_->supercellX = 0;
                slot_->supercellY = 0;
                slot_->stratLoaded = 1;
                break;
            }
        }
        ASSERT_NE(slot_, nullptr);
        uiSetInGameStandIn(true);
        ScenarioManager::GetInstance()->SetActive(false);
        placeCamera();
        g_treeDraws = 0;
        g_treesDrawn = true;
        g_singleTrees = 0;
        shadowSetTreeDraw(countTrees, countSingleTrees);
        map_ = ShadowMap::instance();
        // Sizes come before createTargets, since the depth reads at kMap / 2 rely on targets of
        // exactly this size.
        map_->mapWidth = map_->mapHeight = kMap;
        map_->objectMapWidth = map_->objectMapHeight = kMap;
        map_->createTargets();
        // The offset pushes stored caster depths away from the light, which keeps a surface from
        // shadowing itself through rounding.
        map_->setPolygonOffset(8.0f, 4.0f);
        map_->enabled = 1;
    }

    void TearDown() override
    {
        // TearDown also runs after a failed or skipped SetUp, so map_ and slot_ may still be null
        // here. The map goes first, while the GL context its textures belong to still exists.
        if (map_)
            map_->release();
        // Takes back the depth format that SingleMapFormats forces to 0 or 1.
        oglForceDepthBufferFloat(-1);
        shadowSetTreeDraw(nullptr, nullptr);
        ScenarioManager::GetInstance()->SetActive(false);
        player_.reset();
        if (slot_) {
            slot_->supercellX = saved_.x;
            slot_->supercellY = saved_.y;
            slot_->stratLoaded = saved_.loaded;
        }
        // The render lists refer to world objects, so they are emptied before obmainKill.
        rlistClear();
        scnSetRenderPass(SCN_PASS_NORMAL);
        obmainKill();
        oglKillShaders();
        OglTest::TearDown();
    }

    // The main camera 50 units above (1000, 1000), looking straight down.
    void placeCamera()
    {
        const float eye[3] = {1000, 1000, -50};
        const float target[3] = {1000, 1000, 0};
        // The view runs along z, so up has to be another axis; an up vector parallel to the view
        // would leave the camera without a defined roll.
        const float up[3] = {0, 1, 0};
        oglLookAt(view_, eye, target, up, nullptr);
        oglSetPerspective(60.0f, 1.0f, 1000.0f);
        camUpdateShadowView(view_);
        oglSetViewMatrix(view_);
        // Comes last because the frustum depends on the view and projection set above. Tests call
        // placeCamera again after a shadow pass, so that receivers are drawn from the main camera
        // and not with the light's matrices.
        frustumUpdate(1);
    }

    OBJECT* caster()
    {
        OBJECT* o = obNewWorldObject();
        std::memcpy(o->matrix, kIdentity, sizeof kIdentity);
        o->matrix[12] = 1000;
        o->matrix[13] = 1000;
        o->matrix[14] = -5;
        // Squared distance from the centre to a corner of the square: 3 * 3 + 3 * 3 = 18.
        o->radiusSq = 18;
        // OBJECT_USERDRAW sends drawing through drawHook. The matrix still gives the object its
        // position, although drawBox itself ignores it.
        o->flags = OBJECT_VISIBLE | OBJECT_USERDRAW;
        o->flags2 = OBJECT2_SHADOWCASTER;
        o->flags3 = OBJECT3_CASTER;
        o->drawHook = drawBox;
        return o;
    }

    // Ground: two triangles over 980..1020 at height 0.
    OBJECT* ground()
    {
        OBJECT* o = obCreateMeshObject("ground", 4, 2);
        const float pts[4][3] = {{980, 980, 0}, {1020, 980, 0}, {1020, 1020, 0}, {980, 1020, 0}};
        for (int i = 0; i < 4; ++i)
            std::memcpy(o->baseVertices[i].pos, pts[i], sizeof pts[i]);
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(o->indices, idx, sizeof idx);
        o->flags = OBJECT_VISIBLE | OBJECT_INDEXED | 0x200;
        // The vertices hold absolute positions, so the sphere centre below has to be given as
        // (1000, 1000) too and not as an offset from the matrix.
        std::memcpy(o->matrix, kIdentity, sizeof kIdentity);
        o->sphereCentre[0] = 1000;
        o->sphereCentre[1] = 1000;
        // Half the side is 20, so a corner lies at squared distance 400 + 400 = 800.
        o->radiusSq = 800;
        // Matches the camera height of 50 above the ground.
        o->viewDepth = 50;
        return o;
    }

    // Depth values of a depth target at two texels.
    static void readDepth(FrameBufferObject* target, int x0, int y0, int x1, int y1, float* a, float* b)
    {
        // ASSERT leaves only this helper, so a failed bind lets the caller continue. Its values
        // then stay at 0 and its own depth checks fail as well.
        ASSERT_TRUE(target->bind());
        glFinish();
        glReadPixels(x0, y0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, a);
        glReadPixels(x1, y1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, b);
        // Back to the window's framebuffer and its back buffer, so later drawing and pixel reads
        // do not go to the depth target.
        fboBindDefault();
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }

    // Sum of the three low bytes, 0 to 765; the top byte is ignored.
    static int grey(uint32_t colour) { return int(colour & 0xFF) + int((colour >> 8) & 0xFF) + int((colour >> 16) & 0xFF); }

    struct SavedSlot {
        int16_t x, y;
        int32_t loaded;
    };

    std::unique_ptr<FakePlayerVehicle> player_;
    void setPosition(double x, double y)
    {
        player_->own()->state.position[0] = x;
        player_->own()->state.position[1] = y;
        player_->own()->state.position[2] = 0;
    }
    SupercellSlot* slot_ = nullptr;
    SavedSlot saved_{};
    ShadowMap* map_ = nullptr;
    float view_[16];
};

TEST_F(ShadowMaps, TilesCoverTheFourCellsAroundTheVehicle)
{
    map_->renderTreeTiles();
    // The expected centres imply cells of side 800. The results fit samples 400 to either side of
    // the vehicle: 1000 gives 600 and 1400, so cells 0 and 1 on both axes.
    EXPECT_EQ(map_->tileRenders, 4);
    EXPECT_EQ(g_treeDraws, 4);
    const float centres[4][2] = {{400, 400}, {400, 1200}, {1200, 1200}, {1200, 400}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(map_->tiles[i].centre[0], centres[i][0]) << i;
        EXPECT_FLOAT_EQ(map_->tiles[i].centre[1], centres[i][1]) << i;
        EXPECT_EQ(map_->tiles[i].ready, 1) << i;
    }
    EXPECT_TRUE(map_->isActive());
    EXPECT_EQ(scnGetRenderPass(), SCN_PASS_NORMAL);
    EXPECT_EQ(prefAppNormalmaps != 0, true) << "restored";

    // Within the block: nothing; across a cell boundary: the tiles whose cell changed.
    player_->own()->state.position[0] = 1150;
    map_->renderTreeTiles();
    // 1150 samples at 750 and 1550, still cells 0 and 1, so the counter stands still.
    EXPECT_EQ(map_->tileRenders, 4);
    player_->own()->state.position[0] = 1250;
    map_->renderTreeTiles();
    // 1250 samples at 850 and 1650, so the x cells become 1 and 2. That gives each of the four
    // tiles a new cell, hence four more renders.
    EXPECT_EQ(map_->tileRenders, 8);
    EXPECT_FLOAT_EQ(map_->tiles[0].centre[0], 1200);

    // Leaving the world and coming back renders all four again.
    uiSetInGameStandIn(false);
    map_->updateForceFlag();
    EXPECT_EQ(map_->forceTiles, 1);
    uiSetInGameStandIn(true);
    map_->renderTreeTiles();
    // The cells have not changed since the last render; the force flag alone causes these four.
    // Rendering consumes the flag, and updating it while in game does not raise it again.
    EXPECT_EQ(map_->tileRenders, 12);
    EXPECT_EQ(map_->forceTiles, 0);
    map_->updateForceFlag();
    EXPECT_EQ(map_->forceTiles, 0);

    // A vehicle not yet set up, or a supercell not loaded, changes no tile.
    player_->own()->spawnTime = 0;
    // Even a forced render has to wait for the vehicle.
    map_->forceTiles = 1;
    map_->renderTreeTiles();
    EXPECT_EQ(map_->tileRenders, 12);
    player_->own()->spawnTime = 1;
    setPosition(30000, 30000);
    map_->renderTreeTiles();
    EXPECT_EQ(map_->tileRenders, 12);
    // Tiles keep their last valid cell instead of being cleared.
    EXPECT_FLOAT_EQ(map_->tiles[0].centre[0], 1200);
}

TEST_F(ShadowMaps, SamplesOnABoundaryBelongToTheCellStartingThere)
{
    setPosition(1200, 1200);
    map_->renderTreeTiles();
    // 1200 - 400 = 800 is exactly the start of cell 1, and 1200 + 400 = 1600 the start of cell 2.
    // Rounding the boundary down would give 0 and 1.
    EXPECT_EQ(map_->tiles[0].cellX, 1);
    EXPECT_EQ(map_->tiles[0].cellY, 1);
    EXPECT_EQ(map_->tiles[2].cellX, 2);
    EXPECT_EQ(map_->tiles[2].cellY, 2);
}

TEST_F(ShadowMaps, TileWithoutTreesIsNotReadyAndSkipsReceivers)
{
    g_treesDrawn = false;
    map_->renderTreeTiles();
    for (const ShadowTile& t : map_->tiles)
        EXPECT_EQ(t.ready, 0);
    EXPECT_FALSE(map_->isActive());
    OBJECT* g = ground();
    map_->beginReceive();
    // The ground's centre falls in the cell of tile 2, which has no trees, and the object map has
    // not been rendered, so there is nothing to receive from.
    EXPECT_FALSE(map_->bindObjectReceiver(g));
    EXPECT_FALSE(map_->bindObjectReceiver(nullptr));
    map_->endReceive(0);
}

TEST_F(ShadowMaps, ObjectMapHoldsTheCasterAndDarkensWhatLiesUnder)
{
    OBJECT* box = caster();
    OBJECT* g = ground();
    map_->renderObjects();
    ASSERT_EQ(map_->objectActive, 1);
    EXPECT_TRUE(map_->isActive());
    float under = 0, beside = 0;
    // The centre texel lies under the caster; (4, 4) is near a corner, well outside its 6-unit
    // square.
    readDepth(map_->objectTarget.get(), kMap / 2, kMap / 2, 4, 4, &under, &beside);
    EXPECT_LT(under, beside - 0.05f) << "caster depth in the object map";
    EXPECT_GT(beside, 0.99f) << "far depth where nothing was drawn";

    // The receiver pass over the ground, seen from the main camera.
    placeCamera();
    // Over white, the multiplied result is the shadow factor itself.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The map's receiving sequence over the ground: multiplied into what the frame holds.
    map_->beginReceive();
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    // Source times destination plus zero: the pass can only darken the frame, never add light to
    // it.
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_DST_COLOR);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ZERO);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ZFUNC, GL_LEQUAL);
    ASSERT_TRUE(map_->bindObjectReceiver(g));
    scnDrawEntityGeometry(g);
    map_->endReceive(0);
    // The caster hangs between camera and ground but is not drawn in this pass, so the centre
    // pixel shows the ground beneath it.
    const int shaded = grey(pixel(kWidth / 2, kHeight / 2));
    const int lit = grey(pixel(3, kHeight / 2));
    // A margin of 60 over three channels is 20 of 255 per channel, enough to rule out rounding.
    EXPECT_LT(shaded + 60, lit) << "under the caster darker than beside it";
    (void)box;
}

TEST_F(ShadowMaps, NoCasterClearsTheObjectMap)
{
    map_->renderObjects();
    EXPECT_EQ(map_->objectActive, 0);
    float a = 0, b = 0;
    readDepth(map_->objectTarget.get(), kMap / 2, kMap / 2, 1, 1, &a, &b);
    // The pass clears the map even with nothing to draw, so depth from an earlier frame cannot
    // linger as a shadow.
    EXPECT_GT(a, 0.99f);
    EXPECT_FALSE(map_->isActive());
}

TEST_F(ShadowMaps, CastersDoNotShadowThemselves)
{
    OBJECT* box = caster();
    OBJECT* part = obNewWorldObject();
    // The part belongs to the caster through its parent link and shares its matrix, so it would
    // sit right in the caster's own shadow.
    part->parent = box;
    std::memcpy(part->matrix, box->matrix, sizeof part->matrix);
    part->viewDepth = 10;
    map_->renderObjects();
    ASSERT_EQ(map_->objectActive, 1);
    placeCamera();
    map_->beginReceive();
    EXPECT_TRUE(map_->bindObjectReceiver(part));
    // No tree tiles were rendered here, so binding succeeds without a tile behind it.
    EXPECT_EQ(map_->boundTile, -1);
    map_->endReceive(0);
}

TEST_F(ShadowMaps, MaterialReceiversTakeTileObjectOrBlankMaps)
{
    g_treesDrawn = false;
    map_->renderTreeTiles(); // every tile keyed, none ready
    RefPtr<oglMaterial> m(new oglMaterial);
    EXPECT_FALSE(map_->bindMaterialAt(m.get(), 400, 400, 0, 3)) << "a tile without trees, object map idle";
    EXPECT_TRUE(map_->bindMaterialAt(m.get(), 5000, 5000, 0, 3)) << "no tile there";
    ASSERT_NE(map_->blankMap->getTextureObject(0), nullptr);
    const uint32_t blank = map_->blankMap->getTextureObject(0)->name();
    EXPECT_NE(blank, 0u);
    // The first unit is passed in and the next one is filled as well: units 3 and 4 both get the
    // blank map, so the material samples no leftover texture.
    EXPECT_EQ(m->textureName(3), blank);
    EXPECT_EQ(m->textureName(4), blank);

    // Nothing rendered: the material is left alone.
    EXPECT_TRUE(map_->applyMaterial(m.get(), 6));
    // The call reports success but binds nothing, which is why unit 6 still has texture name 0.
    EXPECT_EQ(m->textureName(6), 0u);
    // A single map exists but shadows are off: the blank map; on: the single map.
    map_->singleValid = 1;
    map_->enabled = 0;
    EXPECT_TRUE(map_->applyMaterial(m.get(), 6));
    EXPECT_EQ(m->textureName(6), blank);
    map_->enabled = 1;
    EXPECT_TRUE(map_->applyMaterial(m.get(), 6));
    ASSERT_NE(map_->singleMap->getTextureObject(0), nullptr);
    EXPECT_EQ(m->textureName(6), map_->singleMap->getTextureObject(0)->name());
    map_->endReceive(6);
}

TEST_F(ShadowMaps, PositionReceiversFollowTheTileOfTheirCell)
{
    map_->renderTreeTiles();
    map_->beginReceive();
    // World origin 0: the position is the world position.
    EXPECT_TRUE(map_->bindPositionReceiver(1300, 500, 0, 0));
    // (1300, 500) lies in cell (1, 0), whose centre (1200, 400) belongs to tile 3. Swapping the
    // coordinates gives cell (0, 1) and tile 1.
    EXPECT_EQ(map_->boundTile, 3);
    EXPECT_TRUE(map_->bindPositionReceiver(500, 1300, 0, 0));
    EXPECT_EQ(map_->boundTile, 1);
    EXPECT_TRUE(map_->bindPositionReceiver(500, 1300, 0, 0x80));
    EXPECT_EQ(map_->boundTile, -1) << "object map kept off";
    EXPECT_FALSE(map_->bindPositionReceiver(9000, 9000, 0, 0)) << "no tile, object map idle";
    map_->endReceive(0);
    ScenarioManager::GetInstance()->SetActive(true);
    // The same position bound to tile 1 above; scenario mode refuses it although the tile is still
    // rendered.
    EXPECT_FALSE(map_->bindPositionReceiver(500, 1300, 0, 0));
}

TEST_F(ShadowMaps, AmbientTermsFollowTheWeather)
{
    ASSERT_NE(map_->shadowProgram, nullptr) << "the program \"shadow\" of the sample shaders";
    Uniform* ambient = map_->shadowProgram->findUniform("ambient");
    ASSERT_NE(ambient, nullptr);
    RefPtr<oglMaterial> m(new oglMaterial);
    m->setProgramName("normalmapshadow");
    glslProgram* materialProgram = m->getProgram();
    ASSERT_NE(materialProgram, nullptr);
    Uniform* materialAmbient = materialProgram->getUniform("shadowambient", GL_FLOAT_VEC3);
    map_->renderTreeTiles();
    // Without a valid single map applyMaterial would leave the material untouched and the uniform
    // unset.
    map_->singleValid = 1;
    struct Row {
        int weather;
        float shadow, apply, at;
    };
    // Weather 0 appears again after 2 to show that the terms go back and the brighter value does
    // not stick.
    for (const Row& r : {Row{0, 0.5f, 0.7f, 0.5f}, Row{2, 0.75f, 0.75f, 0.75f}, Row{0, 0.5f, 0.7f, 0.5f}}) {
        fxSetWeather(r.weather, 0);
        map_->beginReceive();
        EXPECT_FLOAT_EQ(ambient->floats()[0], r.shadow) << r.weather;
        map_->endReceive(0);
        // The uniform is optional in the material program; without it only the shadow program's
        // term is checked.
        if (!materialAmbient)
            continue;
        map_->applyMaterial(m.get(), 3);
        EXPECT_FLOAT_EQ(materialAmbient->floats()[1], r.apply) << r.weather;
        EXPECT_TRUE(map_->bindMaterialAt(m.get(), 400, 400, 0, 3));
        EXPECT_FLOAT_EQ(materialAmbient->floats()[2], r.at) << r.weather;
    }
    // Weather is global, so it is reset for later tests.
    fxSetWeather(0, 0);
}

class SingleMapFormats : public ShadowMaps, public ::testing::WithParamInterface<int> {};

TEST_P(SingleMapFormats, ScenarioRendersTheSingleMapOnly)
{
    oglForceDepthBufferFloat(GetParam());
    // SetUp already created the targets in the default format, so they are made again after the
    // format is forced.
    map_->createTargets();
    // Binds the texture to unit 0, because the query below reads whichever texture is currently
    // bound.
    ASSERT_TRUE(map_->singleMap->apply(0));
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GetParam() ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24);

    LIGHT_SOURCE sun = {};
    std::snprintf(sun.name, sizeof sun.name, "sun");
    sun.kind = 3;
    sun.flags = 1;
    sun.position[2] = 1.0f; // a directional light shines along its position: straight down
    ASSERT_NE(lightAdd(&sun, nullptr), nullptr);
    // Set before renderTreeTiles, which in this mode renders the single map and leaves tiles and
    // their tree hook alone.
    ScenarioManager::GetInstance()->SetActive(true);
    OBJECT* box = caster();
    box->flags &= ~OBJECT_USERDRAW;
    // The first single pass places the light; the lists then see the box in its volume.
    map_->renderTreeTiles();
    EXPECT_EQ(map_->singleValid, 1);
    EXPECT_EQ(map_->tileRenders, 0);
    EXPECT_EQ(g_treeDraws, 0);
    EXPECT_EQ(g_singleTrees, 1);
    placeCamera();
    scnBuildRenderLists(obWorldList());
    // An assertion, because the second single pass can draw the box only if it is in this list.
    ASSERT_EQ(rlistGet(RLIST_LIGHTVOLUME)->size(), 1u);
    map_->renderSingle();
    map_->renderObjects(); // nothing in scenario mode
    EXPECT_EQ(map_->objectActive, 0);
    EXPECT_TRUE(map_->isActive());
    float under = 0, beside = 0;
    readDepth(map_->singleTarget.get(), kMap / 2, kMap / 2, 4, 4, &under, &beside);
    EXPECT_LT(under, beside - 0.05f) << "caster depth in the single map";
    EXPECT_GT(beside, 0.99f);
    EXPECT_FLOAT_EQ(map_->singleCentre[0], 1000.0f);
}

// Runs the whole test once with 24-bit integer depth and once with 32-bit float depth.
INSTANTIATE_TEST_SUITE_P(DepthFormats, SingleMapFormats, ::testing::Values(0, 1));

TEST(ShadowMapLife, ReleaseDropsOnlyItsOwnReferences)
{
    ShadowMap* map = ShadowMap::instance();
    RefPtr<Texture2D> mine(new Texture2D);
    // The map now holds a second reference beside the local one. After release the count has to be
    // 1: 2 would be a leak, 0 would destroy an object still in use here.
    map->objectMap = mine;
    RefPtr<FrameBufferObject> target(new FrameBufferObject);
    map->tiles[0].target = target;
    map->release();
    EXPECT_EQ(mine->referenceCount(), 1);
    EXPECT_EQ(target->referenceCount(), 1);
    // Releasing an already empty map has to work too.
    ShadowMap::instance()->release();
}

TEST(ShadowMapLife, Vec3Normalize)
{
    float v[3] = {3, 0, 4};
    // Returns the old length and scales in place: length 5 turns (3, 0, 4) into (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(vec3Normalize(v), 5);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    float z[3] = {0, 0, 0};
    // A zero vector returns 0 and stays zero; dividing by its length would give NaN and fail the
    // next check.
    EXPECT_EQ(vec3Normalize(z), 0);
    EXPECT_EQ(z[0], 0);
}

} // namespace
