// Slot meshes, tile texture objects and the edit replay over generated supercell files.
#include "core/fs.h"
#include "core/rand.h"
#include "core/world.h"
#include "ml/clouds.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/water.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "world/trnldr.h"
#include "world/trnmesh.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

float g_camX = 100, g_camY = 100;
void camera(float* x, float* y)
{
    *x = g_camX;
    *y = g_camY;
}
const char* g_missingTexture = nullptr;
// Index 2 for the water set's files, 1 for every other tile.
constexpr int kWaterIndex = 2;
int fakeTexture(const char* name, int, int)
{
    if (g_missingTexture && strcmp(name, g_missingTexture) == 0)
        return -1;
    return strstr(name, "water") || strstr(name, "river") || strstr(name, "coast") ? kWaterIndex : 1;
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class Surface : public ::testing::Test {
protected:
    void SetUp() override
    {
        fsSetMode(0);
        fsSetLooseDataDir(SDM_FIXTURE_DIR);
        obmainInit();
        g_missingTexture = nullptr;
        trnldrSetHooks({nullptr, nullptr, nullptr, fakeTexture, nullptr});
        trnSetCameraHook(camera);
        ASSERT_EQ(trnmainInit("sample", 0.0f, 0.0f), 1);
    }
    void TearDown() override
    {
        trnmainKill();
        obmainKill();
        trnSetCameraHook(nullptr);
        trnldrSetHooks({});
        fsSetLooseDataDir("");
    }
    void place(int slot, int x, int y)
    {
        trnldrReleaseSupercell(slot);
        SupercellSlot* s = trnGetSlot(slot);
        s->supercellX = int16_t(x);
        s->supercellY = int16_t(y);
    }
    // The one-call load of supercell (x, y) into the centre slot; the log in `log`.
    SupercellSlot* loadOneCall(int x, int y, int expected = 1)
    {
        place(TRN_CENTER_SLOT, x, y);
        trnldrPrepareSlot(TRN_CENTER_SLOT);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(trnldrModifySupercell(TRN_CENTER_SLOT), expected);
        log = ::testing::internal::GetCapturedStderr();
        return trnGetSlot(TRN_CENTER_SLOT);
    }
    // The same through the state machine of inner slot 6.
    SupercellSlot* loadSequenced(int x, int y)
    {
        place(6, x, y);
        trnldrStartLoadingFirstHalf(6, x, y);
        ::testing::internal::CaptureStderr();
        for (int n = 0; n < 5000 && UpdateSupercellState(6) == 0; ++n) {
        }
        log = ::testing::internal::GetCapturedStderr();
        return trnGetSlot(6);
    }
    // The state machine's steps of slot 6 one by one, after each the step count.
    template <typename F> SupercellSlot* stepSequenced(int x, int y, F&& after)
    {
        place(6, x, y);
        trnldrStartLoadingFirstHalf(6, x, y);
        ::testing::internal::CaptureStderr();
        for (int n = 0; n < 5000;) {
            const int r = UpdateSupercellState(6);
            after(trnGetSlot(6), ++n);
            if (r != 0)
                break;
        }
        log = ::testing::internal::GetCapturedStderr();
        return trnGetSlot(6);
    }
    bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    std::string log;
};

void expectSameVertices(const OBJECT* a, const OBJECT* b, const char* what)
{
    ASSERT_EQ(a->vertexCount, b->vertexCount) << what;
    ASSERT_EQ(a->triangleCount, b->triangleCount) << what;
    EXPECT_EQ(memcmp(a->baseVertices, b->baseVertices, a->vertexCount * sizeof(OB_VERTEX)), 0) << what;
    EXPECT_EQ(memcmp(a->indices, b->indices, a->triangleCount * 3 * sizeof(uint16_t)), 0) << what;
}

} // namespace

TEST_F(Surface, EditsFromFanZeroMoveEveryFanInOrder)
{
    SupercellSlot* s = loadOneCall(20, 0);
    OBJECT* farms = s->textures[0];
    ASSERT_NE(farms, nullptr);
    EXPECT_STREQ(farms->name, "sample_r12_t0");
    EXPECT_STREQ(farms->textureName, "farms1.bmp");
    EXPECT_EQ(trnFanCapacity(farms), 256);
    EXPECT_EQ(farms->triangleCount, TRN_MESH_TRIANGLES);
    EXPECT_EQ(farms->vertexCount, TRN_MESH_VERTICES);
    EXPECT_EQ(s->mesh->triangleCount, 0);
    EXPECT_EQ(count(log, "Old object (sample_r12) should be disabled (); no triangles"), 1u) << log;
    // In index order: fan i of the texture object is fan i of the untouched copy.
    for (int i = 0; i < TRN_FANS; ++i)
        for (int k = 0; k < 9; ++k)
            ASSERT_EQ(memcmp(farms->baseVertices[9 * i + k].pos, s->collision->baseVertices[9 * i + k].pos, 12), 0)
                << i << " " << k;
    // Fan 1 has rotation 1.
    const float rot1[9][2] = {{0.5f, 0.5f}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {1, 0.5f}};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(farms->baseVertices[9 + k].uv[0], rot1[k][0]) << k;
        EXPECT_EQ(farms->baseVertices[9 + k].uv[1], rot1[k][1]) << k;
        EXPECT_EQ(farms->baseVertices[9 + k].colour[3], 255);
    }
    EXPECT_EQ(farms->drawHook, nullptr); // not a water tile
    EXPECT_EQ(s->editCount, 256); // the replay records nothing more
}

TEST_F(Surface, AMoveOutsideLoadingUsesTheSourcesOwnEditList)
{
    SupercellSlot* s = loadOneCall(20, 0);
    OBJECT* farms = s->textures[0];
    ASSERT_NE(farms, nullptr);
    ASSERT_EQ(trnGetSlot(farms->slot), s);
    ASSERT_EQ(s->editCount, 256);
    // The slot comes from the source object: its full edit list refuses the move.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(trnMoveFan(farms, farms, 0, 1, 0, 0, 0, 0), 0);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Out of edit buffer space."), std::string::npos) << out;
    EXPECT_EQ(farms->triangleCount, TRN_MESH_TRIANGLES);
}

TEST_F(Surface, BadEditEntriesAreLoggedAndSkipped)
{
    SupercellSlot* s = loadOneCall(21, 0);
    EXPECT_TRUE(logged("Terrain Object sample_r12: Texture clear1.bmp has count of 0")) << log;
    EXPECT_TRUE(logged("Cannot find texture '' for edit entry 1!!")) << log;
    EXPECT_TRUE(logged("Edit entry 2 names missing source object 9")) << log;
    EXPECT_TRUE(logged("Number of source triangle (1600) was higher than is available (8)")) << log;
    ASSERT_NE(s->textures[0], nullptr);
    EXPECT_EQ(trnFanCapacity(s->textures[0]), 3); // sized for the three entries naming it
    EXPECT_EQ(s->textures[0]->triangleCount, 8);
    EXPECT_EQ(s->textures[1], nullptr); // used by no entry
    ASSERT_NE(s->textures[2], nullptr);
    EXPECT_EQ(s->textures[2]->triangleCount, 8);
    EXPECT_EQ(s->mesh->triangleCount, TRN_MESH_TRIANGLES - 16);
    // Fan 5, and fan 8 of the original order (7 once fan 5 had gone).
    EXPECT_EQ(memcmp(s->textures[0]->baseVertices[0].pos, s->collision->baseVertices[45].pos, 12), 0);
    EXPECT_EQ(memcmp(s->textures[2]->baseVertices[0].pos, s->collision->baseVertices[72].pos, 12), 0);
    // The mesh closed the gaps: its fan 5 is the original fan 6.
    EXPECT_EQ(memcmp(s->mesh->baseVertices[45].pos, s->collision->baseVertices[54].pos, 12), 0);
    EXPECT_EQ(s->mesh->indices[5 * 24 + 2], 45);
}

TEST_F(Surface, NoDataAnywhereIsWater)
{
    randSeed(7);
    SupercellSlot* s = loadOneCall(22, 0);
    ASSERT_NE(s->textures[0], nullptr);
    EXPECT_STREQ(s->textures[0]->textureName, "water1.bmp");
    EXPECT_EQ(s->textures[0]->triangleCount, TRN_MESH_TRIANGLES);
    EXPECT_EQ(s->textures[1], nullptr);
    EXPECT_TRUE(s->flags & TRN_SLOT_AUTO_TEXTURES);
    // A water tile is drawn by the water layer and never rotated, whatever rotation was drawn.
    EXPECT_EQ(s->textures[0]->textureIndex, kWaterIndex);
    EXPECT_EQ(s->textures[0]->drawHook, waterQueueHook);
    for (int f = 0; f < TRN_FANS; ++f)
        for (int k = 0; k < 9; ++k) {
            ASSERT_EQ(s->textures[0]->baseVertices[9 * f + k].uv[0], s->collision->baseVertices[k].uv[0]) << f;
            ASSERT_EQ(s->textures[0]->baseVertices[9 * f + k].uv[1], s->collision->baseVertices[k].uv[1]) << f;
        }
    // The moves were recorded as the slot's edit list.
    EXPECT_EQ(s->editCount, 256);
    EXPECT_EQ(s->textureCount, 1);
    EXPECT_STREQ(s->textureNames[0], "water1.bmp");
    // Each took the mesh's first fan left, into texture 0, with the reserved values 0.
    for (int e = 0; e < s->editCount; ++e) {
        const TrnEdit& edit = s->edits[e];
        ASSERT_EQ(edit.sourceObject, 0) << e;
        ASSERT_EQ(edit.sourceFan, 0) << e;
        ASSERT_EQ(edit.texture, 0) << e;
        ASSERT_EQ(edit.rotation >> 4, 0) << e;
        ASSERT_EQ(edit.reserved, 0) << e;
    }
}

// A slot that once held a cell without data (textured by height) replays the next file's edits:
// leaving the world and coming back loads the default cells first, then the real ones.
TEST_F(Surface, AFileAfterACellWithoutDataAppliesItsOwnEdits)
{
    for (const bool sequenced : {false, true}) {
        randSeed(7);
        SupercellSlot* s = sequenced ? loadSequenced(22, 0) : loadOneCall(22, 0);
        ASSERT_TRUE(s->flags & TRN_SLOT_AUTO_TEXTURES) << sequenced;
        s = sequenced ? loadSequenced(20, 0) : loadOneCall(20, 0);
        EXPECT_FALSE(s->flags & TRN_SLOT_AUTO_TEXTURES) << sequenced;
        EXPECT_EQ(s->mesh->triangleCount, 0) << sequenced << log;
        int moved = 0;
        for (const OBJECT* t : s->textures)
            moved += t ? t->triangleCount : 0;
        EXPECT_EQ(moved, TRN_MESH_TRIANGLES) << sequenced;
    }
}

TEST(SurfaceHeights, TextureByMeanHeight)
{
    struct Row {
        float h, scale;
        const char* texture;
    } rows[] = {
        {-1, 1, "dunes1.bmp"},   {0, 1, "water1.bmp"},    {20, 1, "dunes1.bmp"},    {20.01f, 1, "farms1.bmp"},
        {200, 1, "farms1.bmp"},  {200.5f, 1, "clear1.bmp"}, {500, 1, "clear1.bmp"}, {1000, 1, "forest1.bmp"},
        {3000, 1, "rocky1.bmp"}, {3000.5f, 1, "icy1.bmp"},  {40, 2, "dunes1.bmp"},  {40.1f, 2, "farms1.bmp"},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(trnTextureForHeight(r.h, r.scale), r.texture) << r.h << " x " << r.scale;
}

TEST_F(Surface, CollisionPlanesFollowTheGeneratedSlope)
{
    SupercellSlot* s = loadOneCall(23, 0);
    EXPECT_TRUE(s->flags & TRN_SLOT_PLANES_READY);
    // Heights 4 a square east and 2 north, squares of 400: z = -(0.01 x + 0.005 y) + c.
    for (int t = 0; t < 2048; ++t) {
        const float* p = s->planes[t];
        ASSERT_NE(p[2], 0.0f) << t;
        EXPECT_NEAR(p[0] / p[2], 0.01, 1e-5) << t;
        EXPECT_NEAR(p[1] / p[2], 0.005, 1e-5) << t;
    }
    // And the mesh holds the file's heights: the north-west post is 64, the south-east 128.
    EXPECT_EQ(s->collision->baseVertices[9 * 240 + 3].pos[2], -64.0f);
    EXPECT_EQ(s->collision->baseVertices[9 * 15 + 7].pos[2], -128.0f);
}

TEST_F(Surface, SequencedAndOneCallLoadsAgree)
{
    for (int x : {20, 21}) {
        SupercellSlot* one = loadOneCall(x, 0);
        SupercellSlot* seq = loadSequenced(x, 0);
        ASSERT_EQ(seq->state, TRN_STATE_IDLE) << x << "\n" << log;
        expectSameVertices(one->mesh, seq->mesh, "mesh");
        for (int k = 0; k < TRN_MAX_TEXTURES; ++k) {
            ASSERT_EQ(one->textures[k] == nullptr, seq->textures[k] == nullptr) << k;
            if (one->textures[k])
                expectSameVertices(one->textures[k], seq->textures[k], "texture object");
        }
        EXPECT_EQ(memcmp(one->planes, seq->planes, sizeof one->planes), 0);
    }
}

TEST_F(Surface, TileThatCannotLoadFailsTheSlot)
{
    g_missingTexture = "Terrain\\rocky1.bmp";
    SupercellSlot* seq = loadSequenced(21, 0);
    EXPECT_EQ(seq->state, TRN_STATE_FAILED);
    EXPECT_TRUE(logged("Could not load file as a texture")) << log;
    EXPECT_TRUE(logged("TRN_STATE_LOAD_TEXTURES failed")) << log;
    loadOneCall(21, 0, 0);
    g_missingTexture = nullptr;
}

TEST_F(Surface, ObjectsFollowTheHorizonAndCloudsStay)
{
    for (const char* path : {"terrain\\to\\rock1", "cloud01", "raincloud01"}) {
        OBJECT* root = obCreateMeshObject("node", 3, 1);
        root->flags |= 1; // enabled, so found by name
        ASSERT_NE(obpoolRegisterModel(path, root), nullptr) << path;
    }
    const int cloudsBefore = trnCloudObjectCount();
    // The rock of the default file stands at (10, 10); the horizon is 8000.
    g_camX = 10 + 8000 + 50;
    g_camY = 10;
    SupercellSlot* s = loadOneCall(0, 0);
    ASSERT_EQ(s->objectCount, 3);
    EXPECT_EQ(s->objectNames[0], nullptr) << "made beyond the horizon";
    EXPECT_STREQ(s->objectNames[1], "cloud01_6400_6400"); // clouds load wherever the camera is
    EXPECT_STREQ(s->objectNames[2], "raincloud01_6400_6400");
    EXPECT_EQ(trnCloudObjectCount(), cloudsBefore + 2);

    auto run = [&](int state) {
        s->state = state;
        s->step = 0;
        s->flags |= TRN_SLOT_REFRESH_ONLY;
        for (int n = 0; n < 20 && s->state == state; ++n)
            UpdateSupercellState(TRN_CENTER_SLOT);
    };
    g_camX = 10 + 8000 - 50; // inside the horizon: it appears
    run(TRN_STATE_LOAD_OBJECTS);
    ASSERT_NE(s->objectNames[0], nullptr);
    EXPECT_STREQ(s->objectNames[0], "rock1_10_10");
    OBJECT* rock = obFindByName("rock1_10_10");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->slot, TRN_CENTER_SLOT);
    EXPECT_TRUE(trnHasObjectName("rock1_10_10")); // in the collision database
    // Placed on the ground at the record's position (render frame: world minus origin).
    Vec3d origin;
    worldGetOrigin(&origin);
    EXPECT_NEAR(rock->matrix[12], float(10.0 - origin.x), 0.01f);
    EXPECT_NEAR(rock->matrix[13], float(10.0 - origin.y), 0.01f);

    g_camX = 10 + 1.05f * 8000; // past the horizon but within 1.1 x: it stays
    run(TRN_STATE_UNLOAD_OBJECTS);
    EXPECT_NE(s->objectNames[0], nullptr);
    g_camX = 10 + 1.1f * 8000 + 50; // beyond 1.1 x: it goes, with its collision entry
    run(TRN_STATE_UNLOAD_OBJECTS);
    EXPECT_EQ(s->objectNames[0], nullptr);
    EXPECT_FALSE(s->objects[0].flags & TRN_OBJ_LOADED);
    EXPECT_FALSE(trnHasObjectName("rock1_10_10"));
    obpoolRunReleases();
    EXPECT_EQ(obFindByName("rock1_10_10"), nullptr);
    EXPECT_NE(s->objectNames[1], nullptr); // the clouds stay
    EXPECT_NE(s->objectNames[2], nullptr);
    EXPECT_EQ(trnCloudObjectCount(), cloudsBefore + 2);

    g_camX = 100;
    run(TRN_STATE_LOAD_OBJECTS);
    EXPECT_STREQ(s->objectNames[0], "rock1_10_10");
    // Releasing the supercell takes the clouds out of the set that drives rain.
    trnldrReleaseSupercell(TRN_CENTER_SLOT);
    EXPECT_EQ(trnCloudObjectCount(), cloudsBefore);
    EXPECT_FALSE(trnHasObjectName("cloud01_6400_6400"));
}

// A fan's texture coordinates: the centre, then the rim turned by quarter steps; no object, no
// vertices or a fan past the list is refused and changes nothing.
TEST(FanTexCoords, RimTurnsByQuarterStepsAndBadFansAreRefused)
{
    std::vector<OB_VERTEX> vertices(18);
    auto o = std::make_unique<OBJECT>();
    std::memset(o.get(), 0, sizeof(OBJECT));
    o->baseVertices = vertices.data();
    o->vertexCount = 18;
    o->textureIndex = -1;
    EXPECT_EQ(trnSetFanTexCoords(nullptr, 0, 0), 0);
    EXPECT_EQ(trnSetFanTexCoords(o.get(), 0, 2), 0);
    EXPECT_EQ(trnSetFanTexCoords(o.get(), 0, -2), 0);
    for (const OB_VERTEX& v : vertices)
        EXPECT_EQ(v.uv[0] + v.uv[1], 0.0f);
    ASSERT_EQ(trnSetFanTexCoords(o.get(), 1, 1), 1);
    EXPECT_EQ(vertices[9].uv[0], 0.5f);
    EXPECT_EQ(vertices[9].uv[1], 0.5f);
    // One quarter turn: rim vertex 1 takes the corner two rim places back, (1, 0).
    EXPECT_EQ(vertices[10].uv[0], 1.0f);
    EXPECT_EQ(vertices[10].uv[1], 0.0f);
    EXPECT_EQ(vertices[0].uv[0], 0.0f) << "the first fan is left alone";
    o->baseVertices = nullptr;
    EXPECT_EQ(trnSetFanTexCoords(o.get(), 0, 0), 0);
}

// ---------------------------------------------------------------- the ground in the physics world

namespace {

// The world height of a collision-terrain vertex: its mesh is built relative to its position,
// render z down.
void vertexWorld(const OBJECT* o, int v, double out[3])
{
    out[0] = double(o->position[0]) + o->baseVertices[v].pos[0];
    out[1] = double(o->position[1]) + o->baseVertices[v].pos[1];
    out[2] = -double(o->baseVertices[v].pos[2]);
}

// What the physics world holds straight under (x, y): the height and the hit geom's category;
// false for nothing.
bool physicsGroundAt(double x, double y, uint32_t mask, double* height, uint32_t* category)
{
    double o[3];
    const double w[3] = {x, y, 5000};
    physToLocalPosition(o, w);
    const double down[3] = {0, 0, -1};
    const auto& hits = physRayCast(mask, 10000, o, down, false);
    if (hits.empty())
        return false;
    double at[3];
    physToWorldPosition(at, hits[0].position);
    *height = at[2];
    *category = uint32_t(dGeomGetCategoryBits(hits[0].geom2));
    return true;
}

class PhysicsGround : public Surface {
protected:
    void SetUp() override
    {
        Surface::SetUp();
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        ASSERT_TRUE(physIsCreated());
    }
    void TearDown() override
    {
        trnldrSetWorldGround(true);
        Surface::TearDown();
        physDestroyWorld();
        physSetWorldOriginXY(0, 0);
    }
    // Every eighth vertex of the slot's collision terrain stands on the physics ground, as
    // ground of the tile space.
    void expectGroundUnder(const SupercellSlot* s, const char* what)
    {
        const OBJECT* c = s->collision;
        ASSERT_NE(c, nullptr) << what;
        for (int v = 4; v < c->vertexCount; v += 8 * 9 + 1) {
            double p[3], h = 0;
            uint32_t cat = 0;
            vertexWorld(c, v, p);
            ASSERT_TRUE(physicsGroundAt(p[0] + 0.01, p[1] + 0.01, PHYS_CAT_GROUND, &h, &cat)) << what << " " << v;
            EXPECT_NEAR(h, p[2], 0.05) << what << " " << v;
            EXPECT_EQ(cat, PHYS_CAT_GROUND | PHYS_CAT_TILE) << what;
        }
    }
};

} // namespace

TEST_F(PhysicsGround, ALoadedSlotsGroundIsInTheTileSpaceAndLeavesWithIt)
{
    SupercellSlot* one = loadOneCall(23, 0);
    ASSERT_EQ(one->state, TRN_STATE_IDLE) << log;
    expectGroundUnder(one, "one call");
    // The slope climbs to the east: the far corner stands higher than the near one.
    double h0 = 0, h1 = 0;
    uint32_t cat;
    ASSERT_TRUE(physicsGroundAt(23 * 12800 + 100, 100, PHYS_CAT_GROUND, &h0, &cat));
    ASSERT_TRUE(physicsGroundAt(23 * 12800 + 12700, 100, PHYS_CAT_GROUND, &h1, &cat));
    EXPECT_GT(h1, h0 + 50);
    trnldrReleaseSupercell(TRN_CENTER_SLOT);
    double h;
    EXPECT_FALSE(physicsGroundAt(23 * 12800 + 100, 100, 0xFFFFFFFF, &h, &cat)) << "released with its cell";

    SupercellSlot* seq = loadSequenced(23, 0);
    ASSERT_EQ(seq->state, TRN_STATE_IDLE) << log;
    expectGroundUnder(seq, "sequenced");
    // A slot that takes another supercell lets go of the old one's ground, and the frames after
    // don't bring it back.
    trnldrStartUnloadingSecondHalf(6);
    for (int n = 0; n < 100 && UpdateSupercellState(6) == 0; ++n) {
    }
    EXPECT_FALSE(physicsGroundAt(23 * 12800 + 100, 100, 0xFFFFFFFF, &h, &cat)) << "unloaded";
    trnldrFollowPhysicsGround();
    EXPECT_FALSE(physicsGroundAt(23 * 12800 + 100, 100, 0xFFFFFFFF, &h, &cat)) << "unloaded, a frame later";

    // Without a collision terrain nothing goes in.
    SupercellSlot empty{};
    EXPECT_EQ(trnldrAttachGround(&empty), 0);
    EXPECT_EQ(trnldrAttachGround(nullptr), 0);
    EXPECT_EQ(empty.groundAttached, 0);
}

TEST_F(PhysicsGround, WaterTilesLieOverTheGroundWithTheWaterBit)
{
    SupercellSlot* s = loadOneCall(22, 0);
    ASSERT_NE(s->textures[0], nullptr);
    double h = 0;
    uint32_t cat = 0;
    ASSERT_TRUE(physicsGroundAt(22 * 12800 + 3000, 5000, PHYS_CAT_WATER, &h, &cat));
    EXPECT_EQ(cat, PHYS_CAT_WATER | PHYS_CAT_TILE);
    EXPECT_NEAR(h, 0.0, 0.05);
    // The bed under it holds what sinks.
    ASSERT_TRUE(physicsGroundAt(22 * 12800 + 3000, 5000, PHYS_CAT_GROUND, &h, &cat));
    EXPECT_EQ(cat, PHYS_CAT_GROUND | PHYS_CAT_TILE);
    // Taken out, the water goes with the ground.
    trnldrDetachGround(s);
    EXPECT_FALSE(physicsGroundAt(22 * 12800 + 3000, 5000, 0xFFFFFFFF, &h, &cat));
    // Dry land has no water over it.
    loadOneCall(23, 0);
    EXPECT_FALSE(physicsGroundAt(23 * 12800 + 3000, 5000, PHYS_CAT_WATER, &h, &cat));
    // A water slot that takes another supercell: its water leaves with its tiles.
    loadSequenced(22, 0);
    ASSERT_TRUE(physicsGroundAt(22 * 12800 + 3000, 5000, PHYS_CAT_WATER, &h, &cat));
    trnldrStartUnloadingSecondHalf(6);
    for (int n = 0; n < 100 && UpdateSupercellState(6) == 0; ++n) {
    }
    EXPECT_FALSE(physicsGroundAt(22 * 12800 + 3000, 5000, 0xFFFFFFFF, &h, &cat)) << "unloaded";
}

TEST_F(PhysicsGround, TheGroundFollowsTheOriginAndAWorldMadeLater)
{
    // Loaded while the render origin stood away from the corner: the mesh is kept relative to it.
    worldSetOrigin(Vec3d{23 * 12800 + 1000, 3000, 0});
    SupercellSlot* s = loadOneCall(23, 0);
    ASSERT_NE(s->collision->position[0], s->collision->position[1]);
    double p[3], h = 0;
    uint32_t cat;
    vertexWorld(s->collision, 9 * 100 + 2, p);
    // The render origin has moved with the eye since the load: the physics frame doesn't care.
    worldSetOrigin(Vec3d{23 * 12800 + 700, 900, 0});
    physSetWorldOriginXY(23 * 12800 + 5000, 4000);
    trnldrFollowPhysicsGround();
    ASSERT_TRUE(physicsGroundAt(p[0] + 0.01, p[1] + 0.01, PHYS_CAT_GROUND, &h, &cat));
    EXPECT_NEAR(h, p[2], 0.05) << "after the physics origin moved";
    // The world goes and comes back: the loaded ground comes back into it.
    physDestroyWorld();
    physCreateWorld();
    EXPECT_FALSE(physicsGroundAt(p[0] + 0.01, p[1] + 0.01, PHYS_CAT_GROUND, &h, &cat));
    // The loader's slice of the next frame puts it back.
    trnldrUpdate();
    ASSERT_TRUE(physicsGroundAt(p[0] + 0.01, p[1] + 0.01, PHYS_CAT_GROUND, &h, &cat));
    EXPECT_NEAR(h, p[2], 0.05);
}

TEST_F(PhysicsGround, WhileTheWorldsGroundIsOffNoSlotIsGroundAndOnBringsThemAllBack)
{
    // A slot loaded before, one loaded meanwhile (the state machine and the one-call load), and
    // the frames in between: none stands in the physics world until it is on again.
    SupercellSlot* before = loadSequenced(23, 0);
    ASSERT_EQ(before->groundAttached, 1) << log;
    // The collision database's ground tests (wheels, bodies, the near-ground cells) follow too.
    auto groundHits = [] {
        Vec3d origin;
        worldGetOrigin(&origin);
        const float x = float(23 * 12800 + 100.3 - origin.x), y = float(100.7 - origin.y);
        const float top[3] = {x, y, -20000.0f}, bottom[3] = {x, y, 20000.0f};
        const float box[2][3] = {{x - 1, y - 1, -20000.0f}, {x + 1, y + 1, 20000.0f}};
        trncdSegmentHit hits[8];
        int places = 8, capacity = 4;
        OBJECT* meshes[4];
        return std::make_pair(trncdCollectGroundHits(hits, &places, top, bottom),
                              trncdGroundMeshQuery(box, meshes, &capacity, 0));
    };
    EXPECT_EQ(groundHits().first, 1) << "its polygon while the world's terrain is ground";
    EXPECT_GT(groundHits().second, 0) << "and its mesh";
    trnldrSetWorldGround(false);
    EXPECT_EQ(groundHits(), std::make_pair(0, 0)) << "neither while it is not";
    double h;
    uint32_t cat;
    const double far[2] = {23 * 12800 + 100, 100}, near[2] = {20 * 12800 + 100, 100};
    EXPECT_FALSE(physicsGroundAt(far[0], far[1], 0xFFFFFFFF, &h, &cat)) << "taken out";
    SupercellSlot* meanwhile = loadOneCall(20, 0);
    ASSERT_EQ(meanwhile->state, TRN_STATE_IDLE) << log;
    trnldrFollowPhysicsGround();
    trnldrUpdate();
    EXPECT_FALSE(physicsGroundAt(near[0], near[1], 0xFFFFFFFF, &h, &cat)) << "loaded while off";
    EXPECT_FALSE(physicsGroundAt(far[0], far[1], 0xFFFFFFFF, &h, &cat)) << "a frame later";
    // The origin moves meanwhile: what comes back stands where its terrain is.
    physSetWorldOriginXY(21 * 12800, 2000);
    trnldrSetWorldGround(true);
    EXPECT_EQ(groundHits().first, 1) << "on again";
    expectGroundUnder(before, "loaded before");
    expectGroundUnder(meanwhile, "loaded meanwhile");
    trnldrReleaseSupercell(TRN_CENTER_SLOT);
    trnldrSetWorldGround(false);
    trnldrSetWorldGround(true);
    EXPECT_FALSE(physicsGroundAt(near[0], near[1], 0xFFFFFFFF, &h, &cat)) << "a released slot stays out";
    expectGroundUnder(before, "once more");
    // A slot whose ground was taken out on its own (as an unload starts) stays out too.
    trnldrDetachGround(before);
    trnldrSetWorldGround(false);
    trnldrSetWorldGround(true);
    EXPECT_FALSE(physicsGroundAt(far[0], far[1], 0xFFFFFFFF, &h, &cat)) << "detached before";
}

namespace {

// Everything of a slot's mesh and texture objects a fan move writes, past their ends too.
struct MeshState {
    struct Object {
        std::string name, texture;
        int vertices = 0, triangles = 0, indexCount = 0, textureIndex = 0;
        uint32_t flags = 0;
        std::vector<uint8_t> vertexBytes, indexBytes, faceBytes;
        std::vector<float> bounds;
        bool operator==(const Object&) const = default;
    };
    std::vector<Object> objects;
    std::vector<uint8_t> edits;
    int textureCount = 0;
};

template <typename T> std::vector<uint8_t> bytesOf(const T* p, size_t n)
{
    if (!p)
        return {};
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n * sizeof(T));
}

MeshState stateOf(const SupercellSlot* s)
{
    MeshState m;
    auto add = [&m](const OBJECT* o, int fans) {
        MeshState::Object r;
        if (o) {
            r.name = o->name;
            r.texture = o->textureName ? o->textureName : "";
            r.vertices = o->vertexCount;
            r.triangles = o->triangleCount;
            r.indexCount = o->indexCount;
            r.textureIndex = o->textureIndex;
            r.flags = o->flags;
            r.vertexBytes = bytesOf(o->baseVertices, size_t(fans) * 9);
            r.indexBytes = bytesOf(o->indices, size_t(fans) * 24);
            r.faceBytes = bytesOf(o->faceNormals, size_t(fans == TRN_FANS ? fans : 0) * 24);
            const float* b[] = {o->boxMin, o->boxMax, o->boundsCentre, o->sphereCentre, o->boxOffsetMin, o->boxOffsetMax};
            for (const float* v : b)
                r.bounds.insert(r.bounds.end(), v, v + 3);
            r.bounds.push_back(o->radiusSq);
        }
        m.objects.push_back(std::move(r));
    };
    add(s->mesh, TRN_FANS);
    for (const OBJECT* t : s->textures)
        add(t, t ? trnFanCapacity(t) : 0);
    m.edits = bytesOf(s->edits, size_t(s->editCount));
    m.textureCount = s->textureCount;
    return m;
}

// A log without its times.
std::string untimed(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (line.size() > 1 && line[0] == '[' && line[1] == '2')
            line.erase(0, std::min(line.size(), line.find("] ") + 2));
        out += line;
        at = end;
    }
    return out;
}

// An edit list with moves from all over the mesh and from texture objects, bad entries between.
void scrambleEdits(SupercellSlot* s)
{
    uint32_t r = 12345;
    auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8; };
    s->editCount = 200;
    for (int e = 0; e < s->editCount; ++e) {
        const uint32_t a = next(), b = next();
        TrnEdit& edit = s->edits[e];
        edit.destFan = uint16_t(e);
        edit.texture = uint8_t(a % 16 == 0 ? 7 : a % 3);
        edit.sourceObject = uint8_t(a % 7 == 0 ? 1 + b % 3 : 0);
        edit.sourceFan = uint16_t(edit.sourceObject ? b % 8 : (b % 11 == 0 ? 250 : b % (256 - e)));
        edit.rotation = uint8_t(b >> 8);
        edit.reserved = uint8_t(b >> 16);
    }
}

} // namespace

// The loader gathers a run of one slot's fan moves and closes the source's gaps once. Against the
// same state machine stepped with every move made at once, each object comes out byte for byte
// the same (past its end too), with the same bounds, edit list and log: at the end and wherever a
// close-up comes between. Fan 0 every time, fans from all over (texture objects as sources, bad
// entries between), and textures by height outside loading, bounds and all.
TEST_F(Surface, GatheredFanMovesLeaveWhatMovesAtOnceLeave)
{
    struct Case {
        int x;
        bool scramble;
    } cases[] = {{20, false}, {21, false}, {21, true}, {22, false}, {23, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.scramble);
        std::vector<MeshState> once, gathered;
        std::string onceLog;
        for (const bool gather : {false, true}) {
            randSeed(11);
            auto& states = gather ? gathered : once;
            bool scrambled = false;
            if (gather)
                trnBeginFanMoves();
            SupercellSlot* s = stepSequenced(c.x, 0, [&](SupercellSlot* slot, int n) {
                if (c.scramble && !scrambled && slot->state == TRN_STATE_LOAD_TEXTURES) {
                    scrambleEdits(slot);
                    scrambled = true;
                }
                if (n % 41 == 0) {
                    if (gather)
                        trnCloseFanMoves();
                    states.push_back(stateOf(slot));
                }
            });
            if (gather)
                trnEndFanMoves();
            states.push_back(stateOf(s));
            ASSERT_EQ(s->state, TRN_STATE_IDLE) << log;
            if (!gather)
                onceLog = log;
        }
        ASSERT_EQ(once.size(), gathered.size());
        for (size_t k = 0; k < once.size(); ++k) {
            const MeshState &a = once[k], &b = gathered[k];
            ASSERT_EQ(a.objects.size(), b.objects.size());
            for (size_t i = 0; i < a.objects.size(); ++i)
                EXPECT_TRUE(a.objects[i] == b.objects[i]) << "state " << k << ", object " << a.objects[i].name;
            EXPECT_EQ(a.edits, b.edits) << "state " << k;
            EXPECT_EQ(a.textureCount, b.textureCount) << "state " << k;
        }
        EXPECT_EQ(untimed(onceLog), untimed(log));
        // The case moved what it is for.
        const MeshState& end = once.back();
        EXPECT_LT(end.objects[0].triangles, TRN_MESH_TRIANGLES);
    }
}
