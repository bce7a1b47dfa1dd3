// The core grass renderer: the card mesh, instance records, batches cut from the visible patches
// (buffer-sized chunks, the staging buffer, whole records), the box cull, placement by rays with
// the forbidden category; and cards drawn on the core GL path, read back from the screen.
#include "grass_screen.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/fs.h"
#include "core/world.h"
#include "ml/mlground.h"
#include "phys/phys.h"
#include "phys/phys_local.h"
#include "phys/physspace.h"
#include "platform/plat_window.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/shadow.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"
#include "vegetation/grass.h"
#include "world/ob.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records the batches instead of drawing them: each batch's record count and first x.
class BatchRecorder : public ArboraGrass {
public:
    struct Batch {
        uint32_t bytes;
        float firstX;
    };
    std::vector<Batch> batches;

protected:
    void drawInstances(const uint8_t* bytes, uint32_t count) override
    {
        float x;
        std::memcpy(&x, bytes, sizeof x);
        batches.push_back({count, x});
    }
};

// A patch of n cards whose records carry the tag as x.
GrassPatch* cards(ArboraGrass* r, uint32_t key, size_t n, float tag)
{
    bool created = false;
    GrassPatch* p = r->findOrCreatePatch(key, &created);
    p->active = true;
    p->maxDistance = 1000;
    p->radius = 1;
    p->instances.assign(8 * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        p->instances[8 * i] = tag;
    return p;
}

class CoreGrass : public ::testing::Test {
protected:
    void SetUp() override
    {
        grassKill();
        grassSetEnabled(true);
        auto r = std::make_unique<BatchRecorder>();
        r_ = r.get();
        r_->vertexBuffer = new oglVertexBuffer();
        grassInstallRenderer(std::move(r));
        r_->setInstanceCapacity(GRASS_INSTANCE_BUFFER_BYTES);
        worldSetOrigin(Vec3d{0, 0, 0});
    }
    void TearDown() override
    {
        grassKill();
        grassClearRequests();
        ScenarioManager::GetInstance()->SetActive(false);
    }
    BatchRecorder* r_ = nullptr;
};

TEST_F(CoreGrass, TheCardMeshIsTwoCrossedUnitQuads)
{
    r_->buildCoreCardMesh(0.5f, -1.0f);
    const std::vector<uint8_t>& bytes = r_->vertexBuffer->partBytes(r_->cardPart());
    ASSERT_EQ(bytes.size(), 32 * sizeof(float));
    float v[32];
    std::memcpy(v, bytes.data(), sizeof v);
    const float first[16] = {-0.5f, 0, -1, 0, -0.5f, 0, 0, 1, 0.5f, 0, 0, 2, 0.5f, 0, -1, 3};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], first[i]) << i;
    // The second: turned a quarter about the vertical, corners 0 to 3 again.
    const float second[16] = {0, -0.5f, -1, 0, 0, -0.5f, 0, 1, 0, 0.5f, 0, 2, 0, 0.5f, -1, 3};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(v[16 + i], second[i], 1e-6f) << i;
    EXPECT_EQ(r_->vertexBuffer->primitiveCount(r_->cardPart()), 1);
}

TEST_F(CoreGrass, CardsBecomeRecordsOfPlaceAndTheChosenCard)
{
    GrassPatch* p = cards(r_, 1, 0, 0);
    p->kind = GRASS_KIND_FIELD;
    const double at[3] = {1234.25, -77.5, -3};
    ASSERT_TRUE(r_->addCard(at, p, 1.5f, -1, 0.3f));
    ASSERT_EQ(p->instances.size(), 8u);
    float card[4];
    chooseCardNormal(card, GRASS_KIND_FIELD, at, 1.5f);
    const float want[8] = {1234.25f, -77.5f, -3, 0, card[0], card[1], card[2], card[3]};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p->instances[size_t(i)], want[i]) << i;
    // In a scenario the card takes its given cell.
    ScenarioManager::GetInstance()->SetActive(true);
    ASSERT_TRUE(r_->addCard(at, p, 1.5f, 2, 1));
    chooseCardScenario(card, GRASS_KIND_FIELD, at, 1.5f, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p->instances[size_t(12 + i)], card[i]) << i;
}

TEST_F(CoreGrass, BatchesCutTheVisiblePatchesIntoBufferSizedDraws)
{
    const uint32_t cap = GRASS_INSTANCE_BUFFER_BYTES;
    struct Row {
        const char* what;
        std::vector<size_t> patches; // cards each
        std::vector<uint32_t> batches; // bytes each
        std::vector<float> firstTags;
    } rows[] = {
        // More than the whole buffer: chunks of the buffer, then the rest.
        {"one huge patch", {2 * 32768 + 100}, {cap, cap, 100 * 32}, {1, 1, 1}},
        // Together exactly the buffer: the first is drawn when the second comes, alone.
        {"two halves", {16384, 16384}, {cap / 2, cap / 2}, {1, 2}},
        {"small ones packed", {10, 20, 30}, {60 * 32}, {1}},
        {"empty patches skipped", {0, 5, 0}, {5 * 32}, {2}},
        {"nothing", {}, {}, {}},
    };
    for (const Row& row : rows) {
        r_->clearPatches();
        r_->batches.clear();
        std::vector<GrassPatch*> visible;
        for (size_t i = 0; i < row.patches.size(); ++i)
            visible.push_back(cards(r_, uint32_t(i + 1), row.patches[i], float(i + 1)));
        EXPECT_EQ(r_->streamInstances(visible), int(row.batches.size())) << row.what;
        ASSERT_EQ(r_->batches.size(), row.batches.size()) << row.what;
        for (size_t i = 0; i < row.batches.size(); ++i) {
            EXPECT_EQ(r_->batches[i].bytes, row.batches[i]) << row.what << " batch " << i;
            EXPECT_EQ(r_->batches[i].firstX, row.firstTags[i]) << row.what << " batch " << i;
        }
    }
}

TEST_F(CoreGrass, BatchesCarryOnlyWholeRecordsWhateverTheBufferSize)
{
    r_->setInstanceCapacity(100); // 3 records and 4 bytes
    EXPECT_EQ(r_->instanceCapacity(), 96u);
    GrassPatch* a = cards(r_, 1, 5, 1);
    GrassPatch* b = cards(r_, 2, 2, 2);
    b->instances.resize(b->instances.size() + 3); // a torn record at the end is not sent
    r_->streamInstances({a, b});
    uint32_t total = 0;
    for (const auto& batch : r_->batches) {
        EXPECT_EQ(batch.bytes % GRASS_INSTANCE_BYTES, 0u);
        EXPECT_LE(batch.bytes, 96u);
        total += batch.bytes;
    }
    EXPECT_EQ(total, 7u * 32);
    r_->batches.clear();
    r_->setInstanceCapacity(0); // no buffer: nothing, and no endless chunking
    EXPECT_EQ(r_->streamInstances({a}), 0);
    EXPECT_TRUE(r_->batches.empty());
}

// ---------------------------------------------------------------- placement by rays

class CorePlacement : public CoreGrass {
protected:
    void SetUp() override
    {
        CoreGrass::SetUp();
        physCreateWorld();
        const char rows[] = "lawn,0,0,1,1,1,0,0,0,0,0,a,b,c,0,0,0,0,0,1,1,2,3,4,5,1\n";
        ASSERT_EQ(mlParseGroundData(rows, uint32_t(std::strlen(rows))), 1);
        grassForgetAcceptedSurfaces();
        r_->addClumpType("tuft", GRASS_KIND_CLUTTER, 2, 2, -0.6f, 4);
        grassBuildTypeQueries();
        lawn_.textureName = "lawn.dds";
        lawn_.surfaceCode = 77;
    }
    void TearDown() override
    {
        for (dGeomID g : geoms_)
            dGeomDestroy(g);
        geoms_.clear();
        CoreGrass::TearDown();
        physDestroyWorld();
        mlClearGroundData();
    }
    // A small box under a point whose top is at the height, of the category.
    void box(double x, double y, double top, uint32_t category, OBJECT* object)
    {
        dGeomID inner = dCreateBox(nullptr, 0.2, 0.2, 1);
        dGeomSetPosition(inner, 0, 0, 0);
        dGeomID t = physTransformCreate(reinterpret_cast<dSpaceID>(physGetObjectSpace()), inner, true);
        dGeomSetPosition(t, x, y, top - 0.5);
        dGeomSetCategoryBits(t, category);
        dGeomSetCollideBits(t, 0);
        dGeomSetData(t, object);
        geoms_.push_back(t);
    }
    static GrassRequest request(uint32_t key)
    {
        GrassRequest q;
        q.typeName = "tuft";
        q.key = key;
        q.maxDistance = 60;
        return q;
    }
    OBJECT lawn_{};
    std::vector<dGeomID> geoms_;
};

TEST_F(CorePlacement, RaysPutACardWhereTheyMeetGroundThatTakesGrass)
{
    const GrassType* t = grassFindType("tuft");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->cardCount, 4);
    for (int i = 0; i < 4; ++i)
        box(t->positions[size_t(2 * i)], t->positions[size_t(2 * i + 1)], 2.0, 0x800000, &lawn_);
    GrassRequest q = request(42);
    ASSERT_TRUE(r_->placeByRays(&q));
    GrassPatch* p = r_->findPatch(42);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->instances.size(), 4u * 8);
    EXPECT_TRUE(p->active);
    EXPECT_EQ(p->maxDistance, 60);
    EXPECT_FLOAT_EQ(p->fadeRate, 0.2f); // clutter fades in over five seconds
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(p->instances[size_t(8 * i + 2)], -2.0f, 1e-3f) << "z, negative up";
    // The same key again adds to the same patch.
    ASSERT_TRUE(r_->placeByRays(&q));
    EXPECT_EQ(r_->findPatch(42)->instances.size(), 8u * 8);

    // Ground that takes no grass: nothing, and the empty patch goes again.
    OBJECT bare{};
    bare.textureName = "concrete.dds";
    for (dGeomID g : geoms_)
        dGeomSetData(g, &bare);
    GrassRequest other = request(43);
    EXPECT_FALSE(r_->placeByRays(&other));
    EXPECT_EQ(r_->findPatch(43), nullptr);
    GrassRequest unknown = request(44);
    unknown.typeName = "nosuch";
    EXPECT_FALSE(r_->placeByRays(&unknown));
}

TEST_F(CorePlacement, ANewPatchStandsOnTheGroundOfItsNearestCardInTheRenderFrame)
{
    // The request carries the vehicle's height, up positive; culling tests the patch at its z in
    // the render frame, up negative, as its cards are.
    const GrassType* t = grassFindType("tuft");
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 4; ++i)
        box(t->positions[size_t(2 * i)], t->positions[size_t(2 * i + 1)], 2.0 + i, 0x800000, &lawn_);
    GrassRequest q = request(60);
    q.position[2] = 3.0;
    ASSERT_TRUE(r_->placeByRays(&q));
    GrassPatch* p = r_->findPatch(60);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->position[2], -5.0, 1e-3) << "the highest ground, met first";
    // Placing again under the key adds cards and leaves the patch where it stands.
    for (dGeomID g : geoms_)
        dGeomSetPosition(g, dGeomGetPosition(g)[0], dGeomGetPosition(g)[1], dGeomGetPosition(g)[2] + 10);
    ASSERT_TRUE(r_->placeByRays(&q));
    EXPECT_NEAR(p->position[2], -5.0, 1e-3);
}

TEST_F(CorePlacement, AForbiddenGeometryStopsThePlacementButNearerCardsStay)
{
    const GrassType* t = grassFindType("tuft");
    ASSERT_NE(t, nullptr);
    // Rays 0 and 1 meet the lawn higher up (nearer); 2 and 3 a forbidden geometry lower down.
    for (int i = 0; i < 4; ++i)
        box(t->positions[size_t(2 * i)], t->positions[size_t(2 * i + 1)], i < 2 ? 5.0 : 0.0,
            i < 2 ? 0x800000 : 0x1000000, &lawn_);
    GrassRequest q = request(50);
    EXPECT_FALSE(r_->placeByRays(&q));
    GrassPatch* p = r_->findPatch(50);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->instances.size(), 2u * 8);
    // With nothing hit at all: false, no patch.
    for (dGeomID g : geoms_)
        dGeomDestroy(g);
    geoms_.clear();
    GrassRequest miss = request(51);
    EXPECT_FALSE(r_->placeByRays(&miss));
    EXPECT_EQ(r_->findPatch(51), nullptr);
}

// The legacy placement: one ray under the request finds its height, then each card's ray sets
// that card's heights where it meets ground that takes grass; a card whose ray meets nothing keeps
// the no-height marker.
TEST_F(CorePlacement, TheLegacyRaysSetEachCardsHeightsWhereTheyMeetGrassGround)
{
    GrassType* t = grassFindType("tuft");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->cardCount, 4);
    // The request in world coordinates, off the world origin; the geometry in the physics frame.
    physSetWorldOriginXY(100, 50);
    const double lx = 3, ly = -2;
    box(lx, ly, 2.0, 0x800000, &lawn_);
    box(lx, ly, 1.0, 0x800000, &lawn_); // lower, behind the first: the nearest counts
    for (int i = 0; i < 3; ++i)
        box(lx + t->positions[size_t(2 * i)], ly + t->positions[size_t(2 * i + 1)], 3.0 + i, 0x800000, &lawn_);
    GrassRequest q = request(60);
    q.position[0] = 100 + lx;
    q.position[1] = 50 + ly;
    ASSERT_TRUE(r_->ArboraGrassDeprecated::placeByRays(&q));
    EXPECT_NEAR(q.position[2], -2.0, 1e-3) << "the ground under the request, negative up";
    const GrassPatch* p = r_->findPatch(60);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, t);
    EXPECT_TRUE(p->active);
    const size_t per = 4 * size_t(grassCardMode());
    ASSERT_EQ(p->heights.size(), 4 * per);
    for (int i = 0; i < 4; ++i)
        for (size_t k = 0; k < per; ++k) {
            const float h = p->heights[size_t(i) * per + k];
            if (i < 3)
                EXPECT_NEAR(h, -(3.0f + float(i)), 1e-3f) << i;
            else
                EXPECT_EQ(h, GRASS_NO_HEIGHT) << "no ray reached card 3";
        }
    // The key placed again: false, the patch as it was.
    EXPECT_FALSE(r_->ArboraGrassDeprecated::placeByRays(&q));

    // Ground that takes no grass under every card: nothing placed.
    OBJECT bare{};
    bare.textureName = "concrete.dds";
    for (dGeomID g : geoms_)
        dGeomSetData(g, &bare);
    GrassRequest other = request(61);
    other.position[0] = q.position[0];
    other.position[1] = q.position[1];
    EXPECT_FALSE(r_->ArboraGrassDeprecated::placeByRays(&other));
    // Nothing under the request at all: false before any patch is made.
    for (dGeomID g : geoms_)
        dGeomDestroy(g);
    geoms_.clear();
    GrassRequest miss = request(62);
    EXPECT_FALSE(r_->ArboraGrassDeprecated::placeByRays(&miss));
    EXPECT_EQ(r_->findPatch(62), nullptr);
    physSetWorldOriginXY(0, 0);
}

// The terrain as the physics world holds it: its whole ground, an untextured copy (no surface
// name, no surface number: the "default" row, which takes grass), and over the river the water
// tiles on the same triangles, at the same depth (the water tile's own row takes none). Neither
// placement may put a card on the water; beside the river the ground still takes grass.
TEST_F(CorePlacement, NoCardStandsOnTheRiversWaterWhereTheGroundLiesUnderIt)
{
    const char rows[] = "default,0,0,0.8,0.6,1,0,0,0,1,0,,,,0,0,0,0,0,0,1,2,3,4,5\n"
                        "water1,0,0,0.5,0.5,199\n";
    ASSERT_EQ(mlParseGroundData(rows, uint32_t(std::strlen(rows))), 2);
    grassForgetAcceptedSurfaces();
    OBJECT ground{}, water{};
    water.textureName = "water1.bmp";
    water.materialName = "water1";
    GrassType* t = grassFindType("tuft");
    ASSERT_NE(t, nullptr);
    auto lay = [&](double x, double y, bool river) {
        box(x, y, 2.0, PHYS_CAT_GROUND | PHYS_CAT_TILE, &ground);
        if (river)
            box(x, y, 2.0, PHYS_CAT_WATER | PHYS_CAT_TILE, &water);
    };
    // The land first, so that its surface number is the one remembered when the water is met.
    for (int i = 0; i < 4; ++i)
        lay(t->positions[size_t(2 * i)], t->positions[size_t(2 * i + 1)], false);
    GrassRequest land = request(70);
    ASSERT_TRUE(r_->placeByRays(&land));
    ASSERT_NE(r_->findPatch(70), nullptr);
    EXPECT_EQ(r_->findPatch(70)->instances.size(), 4u * 8);

    const double rx = 40, ry = 0;
    box(rx, ry, 2.0, PHYS_CAT_GROUND | PHYS_CAT_TILE, &ground);
    box(rx, ry, 2.0, PHYS_CAT_WATER | PHYS_CAT_TILE, &water);
    for (int i = 0; i < 4; ++i)
        lay(rx + t->positions[size_t(2 * i)], ry + t->positions[size_t(2 * i + 1)], true);
    GrassRequest river = request(71);
    river.position[0] = rx;
    river.position[1] = ry;
    EXPECT_FALSE(r_->placeByRays(&river));
    EXPECT_EQ(r_->findPatch(71), nullptr) << "the core placement put cards on the water";
    GrassRequest old = request(72);
    old.position[0] = rx;
    old.position[1] = ry;
    EXPECT_FALSE(r_->ArboraGrassDeprecated::placeByRays(&old));
    const GrassPatch* p = r_->findPatch(72);
    if (p)
        for (float h : p->heights)
            EXPECT_EQ(h, GRASS_NO_HEIGHT) << "the legacy placement set a card's height on the water";
}

// ---------------------------------------------------------------- on screen

class CoreGrassDrawing : public GrassScreen {
protected:
    void SetUp() override { StartScreen(false); }
};

TEST_F(CoreGrassDrawing, CardsOfAPatchAreDrawnAsInstancesAndAPatchOfTypeHeightsIsNot)
{
    grassCreate();
    auto* r = dynamic_cast<ArboraGrass*>(grassGetRenderer());
    ASSERT_NE(r, nullptr) << "the core path makes the core renderer";
    EXPECT_EQ(r->instanceCapacity(), GRASS_INSTANCE_BUFFER_BYTES);
    EXPECT_EQ(Frame(), 0);
    // A type-height patch (as the terrain placement makes them): never drawn here.
    bool created = false;
    GrassPatch* typed = r->findOrCreatePatch(1, &created);
    typed->active = true;
    typed->type = grassFindType("grass1");
    typed->position[1] = 6;
    typed->radius = 5;
    typed->maxDistance = 200;
    EXPECT_EQ(Frame(), 0);
    // A patch of cards a few units ahead, on the ground (z 0, the eye 0.6 up).
    GrassPatch* p = r->findOrCreatePatch(2, &created);
    p->active = true;
    p->kind = GRASS_KIND_FIELD;
    p->position[1] = 5;
    p->radius = 4;
    p->maxDistance = 200;
    for (int i = 0; i < 40; ++i) {
        const double at[3] = {-2 + 0.1 * i, 4 + 0.05 * i, 0};
        r->addCard(at, p, 1.0f, -1, 1.0f);
    }
    const int lit = Frame();
    EXPECT_GT(lit, 100) << "no cards drawn by the instanced draw";
    ASSERT_EQ(grassVisible().size(), 1u);
    EXPECT_EQ(grassVisible()[0], p);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Far from the world's zero: the same cards round a moved origin are drawn the same.
    const Vec3d origin{25600, 38400, 0};
    worldSetOrigin(origin);
    p->position[0] += origin.x;
    p->position[1] += origin.y;
    for (size_t i = 0; i < p->instances.size(); i += 8) {
        p->instances[i] += float(origin.x);
        p->instances[i + 1] += float(origin.y);
    }
    EXPECT_NEAR(Frame(), lit, lit / 10 + 5);
}

TEST_F(CoreGrassDrawing, OnlyActivePatchesWithCardsInsideTheirDistanceAreVisibleNearestFirst)
{
    grassCreate();
    auto* r_ = dynamic_cast<ArboraGrass*>(grassGetRenderer());
    ASSERT_NE(r_, nullptr);
    GrassPatch* far = cards(r_, 1, 3, 1);
    far->position[1] = 50;
    GrassPatch* near = cards(r_, 2, 3, 2);
    near->position[1] = 10;
    GrassPatch* none = cards(r_, 3, 0, 3); // placed by type, no cards
    none->position[1] = 5;
    GrassPatch* off = cards(r_, 4, 3, 4);
    off->position[1] = 20;
    off->active = false;
    GrassPatch* beyond = cards(r_, 5, 3, 5);
    beyond->position[1] = 250; // 45 degrees: a view distance of 125, past 100 and 5
    beyond->maxDistance = 100;
    GrassPatch* behind = cards(r_, 6, 3, 6);
    behind->position[1] = -20;
    r_->cull();
    const std::vector<GrassPatch*>& visible = grassVisible();
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0], near);
    EXPECT_EQ(visible[1], far);
    EXPECT_NEAR(near->viewDistance, 5.0f, 0.01f);
    EXPECT_NEAR(far->viewDistance, 25.0f, 0.01f);
}

} // namespace
