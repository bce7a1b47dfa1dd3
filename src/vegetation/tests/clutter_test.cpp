// Clutter round the player: the radial rings' sizes and counts from the preferences, their cells,
// the eye threshold, the item names and keys, recycling through the pool, release on a failed
// placement; the terrain clutter cache's 4 x 4 block, its seeded places, the ground kinds and the
// requests it makes and takes back.
#include "../../../tests/fakes/player_vehicle.h"
#include "app/cam.h"
#include "app/gmlp.h"
#include "core/pref.h"
#include "core/sfhash.h"
#include "core/world.h"
#include "ml/mlground.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "vegetation/clutter.h"
#include "vegetation/grass.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Places nothing itself; answers placements with a chosen result.
class AnsweringGrass : public ArboraGrassDeprecated {
public:
    bool placeOnTerrain(GrassRequest*) override { return result; }
    bool placeByRays(GrassRequest*) override { return result; }
    bool result = true;
};

void setEye(float x, float y)
{
    CamViewPoint v{};
    v.eyeOffset = Vec3f{-x, -y, -2};
    camSetViewPoint(v);
}

std::set<std::string> ringNames(int ring)
{
    const RadClutterRing& r = CRadClutter::Ring(ring);
    return std::set<std::string>(r.names, r.names + r.nameCount);
}

class Clutter : public ::testing::Test {
protected:
    void SetUp() override
    {
        grassKill();
        grassClearRequests();
        grassSetEnabled(true);
        auto r = std::make_unique<AnsweringGrass>();
        grass_ = r.get();
        grassInstallRenderer(std::move(r));
        grass_->addClumpType("fieldA", GRASS_KIND_FIELD, 1, 1, 0, 2);
        grass_->addClumpType("fieldB", GRASS_KIND_FIELD, 1, 1, 0, 2);
        grass_->addClumpType("tuft", GRASS_KIND_CLUTTER, 1, 1, 0, 2);
        prefAppRadialdensity = 0.5f;
        prefAppRadialradius = 0.5f;
        worldSetOrigin(Vec3d{0, 0, 0});
        player_ = std::make_unique<FakePlayerVehicle>(VEH_TYPE_GROUND);
        player_->own()->spawnTime = 10;
        moveTo(12800 * 2 + 800 * 5 + 400, 12800 * 3 + 800 * 7 + 400);
        CRadClutter::Init();
        CRadClutter::SetEnabled(true);
        gmlpFrameTime = 100000;
    }
    void TearDown() override
    {
        CRadClutter::Kill();
        clutterReset();
        ScenarioManager::GetInstance()->SetActive(false);
        uiSetInGameStandIn(false);
        grassKill();
        grassClearRequests();
        player_.reset();
    }
    void moveTo(double x, double y)
    {
        player_->own()->state.position[0] = x;
        player_->own()->state.position[1] = y;
        setEye(float(x), float(y));
    }
    static int requestsOfType(const char* type)
    {
        int n = 0;
        for (const auto& [key, r] : grassRequests())
            n += r->typeName == type;
        return n;
    }
    AnsweringGrass* grass_ = nullptr;
    std::unique_ptr<FakePlayerVehicle> player_;
};

// ---------------------------------------------------------------- radial rings

TEST_F(Clutter, RingSizesAndCountsFollowThePreferencesWithHalvesToEven)
{
    struct Row {
        float density, radius;
        float sizes[3];
        int counts[3];
    } rows[] = {
        // The defaults: 14.5, 6.5 and 4.5 round to even (rounding away gives 8, 4 and 3 items).
        {0.5f, 0.5f, {90, 105, 120}, {7, 3, 2}},
        {0.0f, 0.5f, {90, 105, 120}, {1, 1, 1}}, // 0.5 rounds to 0, raised to 1
        {1.0f, 1.0f, {120, 150, 180}, {28, 12, 8}},
        {1.0f, 0.0f, {60, 60, 60}, {1, 1, 1}},
    };
    for (const Row& row : rows) {
        prefAppRadialdensity = row.density;
        prefAppRadialradius = row.radius;
        CRadClutter::ComputeRings();
        for (int r = 1; r <= 3; ++r) {
            const RadClutterRing& ring = CRadClutter::Ring(r);
            EXPECT_EQ(ring.size, row.sizes[r - 1]) << row.density << " " << row.radius << " ring " << r;
            EXPECT_EQ(ring.count, row.counts[r - 1]) << row.density << " " << row.radius << " ring " << r;
            EXPECT_FLOAT_EQ(ring.cell, ring.size / 3);
            EXPECT_FLOAT_EQ(ring.range, 2 * (ring.size / 2) * (ring.size / 2));
        }
    }
}

TEST_F(Clutter, RingCellNamesAndCentresFollowTheSupercellAndCellGrid)
{
    struct Row {
        double x, y;
        float size;
        const char* name;
        double cx, cy;
    } rows[] = {
        {12800 * 2 + 800 * 5 + 31, 12800 * 3 + 800 * 7 + 65, 90, "rclutter237521", 12800 * 2 + 800 * 5 + 45, 12800 * 3 + 800 * 7 + 75},
        {0, 0, 90, "rclutter000000", 15, 15},
        // Negative coordinates: the supercell is truncated and then one less.
        {-10, -10, 90, "rclutter-1-115152626", -12800 + 800 * 15 + 26 * 30 + 15, -12800 + 800 * 15 + 26 * 30 + 15},
    };
    for (const Row& row : rows) {
        char name[128];
        double centre[3];
        CRadClutter::CellName(row.x, row.y, 7, row.size, name, centre);
        EXPECT_STREQ(name, row.name);
        EXPECT_DOUBLE_EQ(centre[0], row.cx) << row.name;
        EXPECT_DOUBLE_EQ(centre[1], row.cy) << row.name;
        EXPECT_EQ(centre[2], 7);
    }
}

TEST_F(Clutter, AnUpdateFillsNineCellsPerRingWithTheirCountsAndNamesTheFirstItemOne)
{
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 9 * (7 + 3 + 2));
    EXPECT_EQ(CRadClutter::FreeCount(), RADCLUTTER_POOL - 9 * (7 + 3 + 2));
    EXPECT_EQ(requestsOfType("radclutter"), 9 * 7);
    EXPECT_EQ(requestsOfType("tuft"), 9 * (3 + 2));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(ringNames(r).size(), 9u) << r;
    // The first item of the run carries serial 1; its key is its name's hash.
    RadClutterItem* first = CRadClutter::FindActive(sfHashName("radclutter1"));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "radclutter1");
    // Ring 3 runs first: its items sit in its cells of 40 units round the vehicle.
    const double* p = player_->own()->state.position;
    EXPECT_LE(std::fabs(first->x - p[0]), 60.0);
    EXPECT_LE(std::fabs(first->y - p[1]), 60.0);
    EXPECT_EQ(first->range, CRadClutter::Ring(3).range);
    EXPECT_EQ(grassRequests().count(sfHashName("radclutter1")), 1u);

    // The next update trims the block's corners to the ring's circle; standing still, nothing
    // more goes or comes.
    CRadClutter::Update();
    const int kept = CRadClutter::ActiveCount();
    EXPECT_LT(kept, 108);
    EXPECT_GT(kept, 90);
    EXPECT_EQ(kept + CRadClutter::FreeCount(), RADCLUTTER_POOL);
    EXPECT_EQ(grassRequests().size(), size_t(kept));
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), kept);
}

TEST_F(Clutter, TheEyeMustMoveTwoUnitsBeforeTheRingsLookAgain)
{
    CRadClutter::Update();
    const std::set<std::string> before = ringNames(1);
    const double* p = player_->own()->state.position;
    const double x = p[0], y = p[1];
    // The vehicle is a whole ring-1 cell on, but the eye has moved 1.9 units: nothing changes.
    player_->own()->state.position[0] = x + 30;
    setEye(float(x + 1.9), float(y));
    CRadClutter::Update();
    EXPECT_EQ(ringNames(1), before);
    // 2.1 units from where the rings last looked: each ring takes its nine cells again.
    setEye(float(x + 2.1), float(y));
    CRadClutter::Update();
    EXPECT_NE(ringNames(1), before);
    EXPECT_EQ(ringNames(1).size(), 9u);
}

TEST_F(Clutter, ItemsOutOfRangeReturnToThePoolAndTheRingsRefillWhereTheVehicleIs)
{
    CRadClutter::Update();
    ASSERT_EQ(CRadClutter::ActiveCount(), 108);
    const double* p = player_->own()->state.position;
    moveTo(p[0] + 1000, p[1]);
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 108);
    EXPECT_EQ(CRadClutter::FreeCount(), RADCLUTTER_POOL - 108);
    EXPECT_EQ(grassRequests().size(), 108u); // the old requests went with their items
    EXPECT_EQ(CRadClutter::FindActive(sfHashName("radclutter1")), nullptr);
    EXPECT_NE(CRadClutter::FindActive(sfHashName("radclutter109")), nullptr);
}

TEST_F(Clutter, OnlyAChangedDensityOrRadiusReleasesTheRings)
{
    CRadClutter::Update();
    CRadClutter::Update();
    const int kept = CRadClutter::ActiveCount();
    CRadClutter::SettingsChanged(); // some other preference
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), kept);
    EXPECT_NE(CRadClutter::FindActive(sfHashName("radclutter1")), nullptr);

    prefAppRadialdensity = 0.0f;
    CRadClutter::SettingsChanged();
    CRadClutter::Update();
    // Released and filled again with one item a cell, without the eye having to move.
    EXPECT_EQ(CRadClutter::FindActive(sfHashName("radclutter1")), nullptr);
    EXPECT_EQ(CRadClutter::ActiveCount(), 27);
    EXPECT_EQ(CRadClutter::FreeCount(), RADCLUTTER_POOL - 27);
}

TEST_F(Clutter, DisabledOrInAScenarioTheRingsHoldNothing)
{
    CRadClutter::Update();
    CRadClutter::SetEnabled(false);
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 0);
    EXPECT_EQ(CRadClutter::FreeCount(), RADCLUTTER_POOL);
    EXPECT_TRUE(grassRequests().empty());

    CRadClutter::SetEnabled(true);
    ScenarioManager::GetInstance()->SetActive(true);
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 0);
    ScenarioManager::GetInstance()->SetActive(false);
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 108);
    // Leaving the game world lets every item go.
    CRadClutter::ReleaseAll();
    CRadClutter::ReleaseFlagged();
    EXPECT_EQ(CRadClutter::ActiveCount(), 0);
    EXPECT_TRUE(grassRequests().empty());
}

TEST_F(Clutter, SerialsRunTo32768ThenZeroAndAReusedNameReleasesTheOlderItemAtOnce)
{
    prefAppRadialdensity = 0.0f;
    CRadClutter::InitForTest(16);
    const double a[3] = {100, 100, 0}, b[3] = {500, 500, 0};
    CRadClutter::SetSerialForTest(32768);
    CRadClutter::SpawnCell(1, a);
    CRadClutter::SpawnCell(1, a);
    EXPECT_NE(CRadClutter::FindActive(sfHashName("radclutter32768")), nullptr);
    EXPECT_NE(CRadClutter::FindActive(sfHashName("radclutter0")), nullptr);

    CRadClutter::SpawnCell(1, a); // radclutter1
    const uint32_t key = sfHashName("radclutter1");
    bool created = false;
    grass_->findOrCreatePatch(key, &created); // the renderer placed it
    ASSERT_TRUE(created);
    // The serials come round while the item still stands: the newer takes the key and the
    // older goes back to the pool with its patch, none left behind.
    CRadClutter::SetSerialForTest(1);
    CRadClutter::SpawnCell(1, b);
    EXPECT_EQ(grass_->findPatch(key), nullptr);
    EXPECT_EQ(grassRequests().count(key), 1u);
    RadClutterItem* now = CRadClutter::FindActive(key);
    ASSERT_NE(now, nullptr);
    EXPECT_GT(now->x, 400);
    EXPECT_EQ(CRadClutter::ActiveCount(), 3);
    EXPECT_EQ(CRadClutter::ActiveCount() + CRadClutter::FreeCount(), 16);
}

TEST_F(Clutter, AnExhaustedPoolPlacesFewerItemsAndAFailedPlacementReleasesItsItem)
{
    CRadClutter::InitForTest(20);
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 20);
    EXPECT_EQ(CRadClutter::FreeCount(), 0);
    CRadClutter::Update(); // the corners beyond the rings' circles go
    const int kept = CRadClutter::ActiveCount();
    ASSERT_GT(kept, 6);

    // The renderer can't place six of them: they come back to the pool at the next update.
    grass_->result = false;
    grassUpdate();
    EXPECT_EQ(grassRequests().size(), size_t(kept - 6));
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), kept - 6);
    EXPECT_EQ(CRadClutter::FreeCount(), 20 - kept + 6);
    CRadClutter::Forget(12345); // not an item's key: nothing
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), kept - 6);
}

TEST_F(Clutter, WithoutAPoolOrAPlayerVehicleNothingHappens)
{
    CRadClutter::InitForTest(0);
    EXPECT_FALSE(CRadClutter::Available());
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 0);
    CRadClutter::Init();
    persSetPlayerVehicleStandIn(nullptr);
    CRadClutter::Update();
    EXPECT_EQ(CRadClutter::ActiveCount(), 0);
}

// ---------------------------------------------------------------- terrain clutter cache

// A flat square of ground of the given texture, centred on (x, y) in the render frame.
OBJECT* flatGround(const char* texture, float x, float y, float half)
{
    OBJECT* o = obCreateMeshObject("ground", 4, 2);
    o->flags = OBJECT_VISIBLE;
    const float v[4][3] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
    const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(o->indices, f, sizeof f);
    o->textureName = texture;
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
    o->matrix[12] = x;
    o->matrix[13] = y;
    return o;
}

class ClutterCache : public Clutter {
protected:
    void SetUp() override
    {
        Clutter::SetUp();
        ASSERT_TRUE(obmainInit());
        trncdInit();
        const char rows[] = "meadow,0,0,1,1,1,9,9,9,0,0,a,b,c,0,0,0,0,0,1,0,0,0,0,0,1\n"
                            "rock,0,0,1,1,1,3,4,5,0,0,a,b,c,0,0,0,0,0,2,0,0,0,0,0,1\n";
        ASSERT_EQ(mlParseGroundData(rows, uint32_t(std::strlen(rows))), 2);
        // The world origin sits on the vehicle's supercell so the ground is near it.
        worldSetOrigin(Vec3d{12800 * 2, 12800 * 3, 0});
        uiSetInGameStandIn(true);
    }
    void TearDown() override
    {
        clutterReset();
        trncdKill();
        obmainKill();
        mlClearGroundData();
        Clutter::TearDown();
    }
    static std::vector<std::string> places(const char* cell)
    {
        const ClutterObject* objects[64];
        const int n = clutterCellObjects(cell, objects, 64);
        std::vector<std::string> out;
        for (int i = 0; i < n && i < 64; ++i)
            out.push_back(std::to_string(objects[i]->x) + "," + std::to_string(objects[i]->y) + "," +
                          std::to_string(objects[i]->rotation));
        return out;
    }
};

TEST_F(ClutterCache, CellNamesWriteTheFourIndexesWithoutSeparators)
{
    struct Row {
        double x, y;
        const char* name;
    } rows[] = {
        {12800 * 1 + 800 * 2 + 5, 12800 * 23 + 800 * 4 + 5, "clutter12342"}, // x 1, y 23, row 4, column 2
        {12800 * 12 + 800 * 2 + 5, 12800 * 3 + 800 * 4 + 5, "clutter12342"},  // x 12, y 3: the same digits
        {12800 * 2 + 800 * 15 + 799, 5, "clutter20015"},
    };
    for (const Row& row : rows) {
        const double p[3] = {row.x, row.y, 0};
        char name[64];
        int32_t sx, sy, cy, cx;
        clutterCellName(p, name, &sx, &sy, &cy, &cx);
        EXPECT_STREQ(name, row.name);
    }
}

TEST_F(ClutterCache, TheBlockOfSixteenCellsFillsAndCrossingABorderMovesOneColumn)
{
    trncdAddTerrainObject(flatGround("meadow.dds", 800 * 5 + 400, 800 * 7 + 400, 2400), 2, 3, 1, 0);
    clutterUpdate();
    EXPECT_EQ(clutterCachedCellCount(), 16);
    // Every try on meadow ground (all kinds 9) is placed: 64 a cell.
    EXPECT_EQ(clutterObjectCount(), 16 * 64);
    EXPECT_EQ(requestsOfType("fieldA"), 16 * 64); // whole-number places pick the first field type
    EXPECT_EQ(requestsOfType("fieldB"), 0);
    EXPECT_TRUE(clutterCellCached("clutter2394")); // the first filled: x - 1200, y + 1200
    EXPECT_TRUE(clutterCellCached("clutter2364"));
    EXPECT_TRUE(clutterCellCached("clutter2397"));
    EXPECT_FALSE(clutterCellCached("clutter2398"));

    // Moving about near the corner of the centre cell keeps the block.
    const double x = player_->own()->state.position[0], y = player_->own()->state.position[1];
    moveTo(x + 300, y + 300);
    clutterUpdate();
    EXPECT_EQ(clutterCachedCellCount(), 16);
    EXPECT_EQ(clutterObjectCount(), 16 * 64);
    // 800 units on: four cells go, four come.
    moveTo(x + 800, y);
    clutterUpdate();
    EXPECT_EQ(clutterCachedCellCount(), 16);
    EXPECT_FALSE(clutterCellCached("clutter2364"));
    EXPECT_TRUE(clutterCellCached("clutter2368"));
    // The new column lies partly off the ground square: fewer objects, never more than 64 a cell.
    EXPECT_LE(clutterObjectCount(), 16 * 64);
    EXPECT_EQ(size_t(clutterObjectCount()), grassRequests().size());
}

TEST_F(ClutterCache, ACellFilledAgainGetsTheSamePlacesAndRotations)
{
    trncdAddTerrainObject(flatGround("meadow.dds", 800 * 5 + 400, 800 * 7 + 400, 2400), 2, 3, 1, 0);
    clutterUpdate();
    const std::vector<std::string> first = places("clutter2375");
    ASSERT_EQ(first.size(), 64u);
    for (const ClutterObject* o : [] {
             const ClutterObject* objects[64];
             clutterCellObjects("clutter2375", objects, 64);
             return std::vector<const ClutterObject*>(objects, objects + 64);
         }()) {
        EXPECT_EQ(o->x, std::floor(o->x));
        EXPECT_GE(o->x, 12800 * 2 + 800 * 5);
        EXPECT_LE(o->x, 12800 * 2 + 800 * 6);
        EXPECT_GE(o->rotation, 0.0f);
        EXPECT_LE(o->rotation, 3.1415927f);
        EXPECT_EQ(o->kind, 9);
    }
    const double* p = player_->own()->state.position;
    const double x = p[0], y = p[1];
    moveTo(x + 8000, y);
    clutterUpdate();
    EXPECT_FALSE(clutterCellCached("clutter2375"));
    moveTo(x, y);
    clutterUpdate();
    EXPECT_EQ(places("clutter2375"), first);
}

TEST_F(ClutterCache, GroundWithoutKindNineAndPlacesOffTheGroundGetNothing)
{
    // Rock's kinds are 3, 4 and 5: no clutter on it.
    trncdAddTerrainObject(flatGround("rock.dds", 800 * 5 + 400, 800 * 7 + 400, 2400), 2, 3, 1, 0);
    clutterUpdate();
    EXPECT_EQ(clutterCachedCellCount(), 16);
    EXPECT_EQ(clutterObjectCount(), 0);
    EXPECT_TRUE(grassRequests().empty());
}

TEST_F(ClutterCache, PlacesTheGrassRefusesKeepNoObject)
{
    trncdAddTerrainObject(flatGround("meadow.dds", 800 * 5 + 400, 800 * 7 + 400, 2400), 2, 3, 1, 0);
    grassSetEnabled(false); // every request refused
    clutterUpdate();
    EXPECT_EQ(clutterCachedCellCount(), 16);
    EXPECT_EQ(clutterObjectCount(), 0);
    grassSetEnabled(true);
}

TEST_F(ClutterCache, OnlyInTheGameWorldOutsideScenariosAndFlushAndResetLetEverythingGo)
{
    trncdAddTerrainObject(flatGround("meadow.dds", 800 * 5 + 400, 800 * 7 + 400, 2400), 2, 3, 1, 0);
    uiSetInGameStandIn(false);
    clutterUpdate();
    EXPECT_EQ(clutterCachedCellCount(), 0);
    uiSetInGameStandIn(true);
    ScenarioManager::GetInstance()->SetActive(true);
    clutterUpdate();
    EXPECT_EQ(clutterCachedCellCount(), 0);
    ScenarioManager::GetInstance()->SetActive(false);
    clutterUpdate();
    ASSERT_EQ(clutterCachedCellCount(), 16);
    clutterFlush();
    EXPECT_EQ(clutterCachedCellCount(), 0);
    EXPECT_EQ(clutterObjectCount(), 0);
    EXPECT_TRUE(grassRequests().empty());
    clutterUpdate();
    EXPECT_EQ(clutterObjectCount(), 16 * 64);
    clutterReset();
    EXPECT_EQ(clutterObjectCount(), 0);
    EXPECT_EQ(clutterCachedCellCount(), 0);
}

TEST_F(ClutterCache, ARequestGoesWithTheTerrainObjectItWaitsFor)
{
    OBJECT* ground = flatGround("meadow.dds", 800 * 5 + 400, 800 * 7 + 400, 2400);
    trnObjectEntry* entry = trncdAddTerrainObject(ground, 2, 3, 1, 0);
    clutterUpdate();
    ASSERT_FALSE(grassRequests().empty());
    for (const auto& [key, r] : grassRequests())
        ASSERT_EQ(r->ready, entry);
    trncdRemoveTerrainObject(entry);
    EXPECT_TRUE(grassRequests().empty());
}

} // namespace
