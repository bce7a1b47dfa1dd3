// Building entries and terrain objects of a slot read from a generated supercell file.
#include "world/ob.h"
#include "world/obpool.h"
#include "world/trn.h"
#include "world/trncd.h"
#include "world/trnldr.h"
#include "world/trnobj.h"
#include "world/trnent.h"
#include "core/world.h"
#include "world/trnstrat.h"
#include "vegetation/atf_forest.h"
#include "vegetation/atf_trees.h"
#include "../../../tests/fakes/phys_meshes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Call {
    int x, y, bid, owner, state;
};
// The hook is a free function that cannot reach the fixture, so its calls land in this
// namespace-scope list. The list outlives a test; SetUp clears it, which lets a test assert that
// it is empty or holds an exact count.
std::vector<Call> g_calls;
void record(int x, int y, int bid, int owner, int state) { g_calls.push_back({x, y, bid, owner, state}); }

// Answers as the strategic database for one building, 11 of supercell (2, -1), the coordinates
// SetUp gives the slot. For other requests it returns false and leaves out untouched. Of the five
// values, the fourth (2) comes back as the entry's state and the fifth (6) as its owner.
bool knowsBuilding11(int x, int y, int id, TrnStratInfo* out)
{
    if (x != 2 || y != -1 || id != 11)
        return false;
    *out = {3, 4, 5, 2, 6};
    return true;
}

// Gives a test the centre slot filled from good.sdm, with 12 building entries, ids 0 to 11, and no
// object loaded for them. The slot comes from trnGetSlot and outlives the fixture, so SetUp wipes
// what an earlier test left in it.
class Buildings : public ::testing::Test {
protected:
    void SetUp() override
    {
        obmainInit();
        g_calls.clear();
        trnSetBuildingStateHook(record);
        slot = trnGetSlot(TRN_CENTER_SLOT);
        memset(static_cast<void*>(slot), 0, sizeof *slot);
        slot->supercellX = 2;
        slot->supercellY = -1;
        std::ifstream in(std::string(SDM_FIXTURE_DIR) + "/terrain/good.sdm", std::ios::binary);
        // The stream buffer iterator copies raw bytes without skipping whitespace, and {} is its
        // end mark. The bytes stay in a member because the reload test reads the same supercell
        // from them again.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(trnldrReadSupercellData(slot, bytes.data(), bytes.size(), "good.sdm"), 1);
        ASSERT_EQ(slot->buildingCount, 12);
    }
    void TearDown() override
    {
        // The hooks come out before the teardown calls, so releasing the supercell cannot call
        // into this test and the next one starts without a lookup. The object system goes last, as
        // it was the first to start.
        trnSetBuildingStateHook(nullptr);
        trnSetStratLookup(nullptr);
        trnldrKill();
        trncdKill();
        obmainKill();
    }
    std::string captured(const std::function<void()>& fn)
    {
        ::testing::internal::CaptureStderr();
        // GoogleTest allows one stderr capture at a time, so fn must not call captured itself. A
        // failed ASSERT inside fn returns from fn, and the test around it goes on.
        fn();
        return ::testing::internal::GetCapturedStderr();
    }
    SupercellSlot* slot = nullptr;
    std::vector<uint8_t> bytes;
};

} // namespace

TEST_F(Buildings, BadIdsAreRejected)
{
    int r = 0;
    std::string log = captured([&] { r = trnSetStratData(slot, 12, 1, 1); });
    EXPECT_EQ(r, -22);
    EXPECT_NE(log.find("trnSetStratData: Bad bid 12 (>= 12)"), std::string::npos) << log;
    EXPECT_EQ(trnSetStratData(slot, -1, 1, 1), -22);
    log = captured([&] { r = trnUpdateStratData(slot, nullptr, 0, 1); });
    EXPECT_EQ(r, -22);
    EXPECT_EQ(log, "");
    EXPECT_EQ(trnUpdateStratData(slot, nullptr, 12, 1), -22);
    // An id of -1 asks for the entry to be found by its object, as the unload by object in a later
    // test does. With a null object there is nothing to search for, so this too gives -22.
    EXPECT_EQ(trnUpdateStratData(slot, nullptr, -1, 0), -22);
}

TEST_F(Buildings, GroupOwnerReachesMembersAndKeepsTheirStates)
{
    // A value of -1 beside a real one leaves that field as it is. State 5 is stored first, so the
    // owner change on the facility can show that 7 spreads to building 10 while its 5 stays.
    ASSERT_EQ(trnSetStratData(slot, 10, -1, 5), 0);
    ASSERT_EQ(trnSetStratData(slot, 2, 7, -1), 0); // facility 2 holds building 10
    EXPECT_EQ(slot->buildings[2].owner, 7);
    EXPECT_EQ(slot->buildings[10].owner, 7);
    EXPECT_EQ(slot->buildings[10].state, 5);
    EXPECT_EQ(slot->buildings[11].owner, 0); // in the CP's group, not the facility's
    EXPECT_TRUE(g_calls.empty());             // nothing loaded yet

    // A member that shares its group's id ends instead of walking the group again.
    TrnFacilityEntry* group = stratFacilityTableFind(slot->facilityTable, 2);
    // Appends at the old count and raises it, editing the slot's table in place. The list of
    // facility 2 now names 2 itself, so a walk that followed it back would not end.
    group->list[group->count++] = 2;
    EXPECT_EQ(trnSetStratData(slot, 2, 3, -1), 0);
    EXPECT_EQ(slot->buildings[2].owner, 3);
}

TEST_F(Buildings, StateSetWhileUnloadedIsAppliedOnLoad)
{
    EXPECT_EQ(trnSetStratData(slot, 11, 4, 3), 0);
    EXPECT_TRUE(g_calls.empty());
    OBJECT house{};
    // Loading ties the object to entry 11 and passes on the stored owner and state in one hook
    // call, so a change made before the object existed is not lost.
    ASSERT_EQ(trnUpdateStratData(slot, &house, 11, 1), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].bid, 11);
    EXPECT_EQ(g_calls[0].owner, 4);
    EXPECT_EQ(g_calls[0].state, 3);
    EXPECT_EQ(slot->buildings[11].object, &house);
    // Loaded: the next change reaches the object at once.
    EXPECT_EQ(trnSetStratData(slot, 11, -1, 8), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].state, 8);
    // Unloading by object finds its entry.
    ASSERT_EQ(trnUpdateStratData(slot, &house, -1, 0), 0);
    EXPECT_EQ(slot->buildings[11].loaded, 0);
    EXPECT_EQ(slot->buildings[11].kind, 2u);
}

TEST_F(Buildings, OwnerAndStateFromTheDatabase)
{
    trnSetStratLookup(knowsBuilding11);
    ASSERT_EQ(trnSetStratData(slot, 11, -1, -1), 0);
    EXPECT_EQ(slot->buildings[11].owner, 6); // a building takes its parent's country
    EXPECT_EQ(slot->buildings[11].state, 2);
    ASSERT_EQ(trnSetStratData(slot, 10, -1, -1), 0); // unknown to the database: unchanged
    EXPECT_EQ(slot->buildings[10].owner, 0);
}

TEST_F(Buildings, StrategicRecordsOfObjectsAndPositions)
{
    // Building 12 made to stand where object record 0 stands, with its bare model name.
    uint8_t* b12 = slot->stratBuildings + 2 * 119;
    // Records are 119 bytes long, so their fields need not fall on four-byte boundaries: x of the
    // third record lies at 2 * 119 + 12 = 250. That is why the values go in by memcpy and not
    // through an int32_t pointer.
    const int32_t x = 33000, y = -9000;
    memcpy(b12 + 12, &x, 4);
    memcpy(b12 + 16, &y, 4);
    // The name field fills the last 32 bytes of the record (87 + 32 = 119). It is zeroed first
    // because the copy of six letters brings no terminator and a longer old name would leave its
    // tail.
    memset(b12 + 87, 0, 32);
    memcpy(b12 + 87, "house1", 6);
    strcpy(slot->objects[0].model, "terrain\\bld\\house1");
    TrnStratRef ref;
    uint32_t value = 0;
    EXPECT_EQ(trnFindStratRecord(slot, 0, &ref, &value), b12);
    EXPECT_EQ(ref.x, 2);
    EXPECT_EQ(ref.y, -1);
    EXPECT_EQ(ref.id, 12);
    // The packed value holds the id in its low 16 bits, then 3 and 1 in the two bytes above: 12 +
    // 3 * 65536 + 1 * 16777216 = 0x0103000C.
    EXPECT_EQ(value, 12u | 3u << 16 | 1u << 24);
    // ref and value still hold the results of the last search here, which shows that a miss
    // overwrites both instead of leaving the old answer to be read.
    EXPECT_EQ(trnFindStratRecord(slot, 1, &ref, &value), nullptr);
    EXPECT_EQ(ref.x, TRN_NO_SUPERCELL);
    EXPECT_EQ(value, 0u);

    slot->stratLoaded = 1;
    double p[3];
    ASSERT_EQ(trnGetStratObjectPosition(2, -1, 11, p), 1);
    EXPECT_EQ(p[0], 32000.0);
    EXPECT_EQ(p[1], -9500.0);
    EXPECT_EQ(trnGetStratObjectPosition(2, -1, 99, p), 0);
    EXPECT_EQ(trnFindAutoGunBuilding(2, -1, 10, 3, 1), slot->stratBuildings);
    EXPECT_EQ(trnFindAutoGunBuilding(2, -1, 10, 3, 2), nullptr);
}

TEST_F(Buildings, MissingModelMakesNothing)
{
    int r = 0;
    const std::string log = captured([&] { r = trnLoadSupercellObject(slot, 0, nullptr); });
    EXPECT_EQ(r, 1);
    EXPECT_NE(log.find("Warning: Referenced model was not found in the pool: terrain/bld/house1"), std::string::npos)
        << log;
    EXPECT_EQ(slot->objectNames[0], nullptr);
    slot->objects[1].model[0] = 0;
    EXPECT_EQ(trnLoadSupercellObject(slot, 1, nullptr), 1);
}

namespace {
struct Removal {
    OBJECT* object;
};
std::vector<Removal> g_removed;
int recordRemoval(OBJECT* object, int, void*, void*, int)
{
    g_removed.push_back({object});
    return 1;
}

// A one-node model filed in the pool under path; the model.
POOL_OBJECT* fileModel(const char* path, int type, bool branch)
{
    OBJECT* root = obCreateMeshObject("node", 3, 1);
    root->flags |= 1;
    // This mark and the type decide between the two ways an object is placed. The callers check
    // the outcome through obpoolKeepsStoredTransform: true for type 0 with the mark, false for
    // type 3 without it.
    if (branch)
        root->poolNodeFlags |= POOL_NODE_BRANCH;
    POOL_OBJECT* m = obpoolRegisterModel(path, root);
    if (m)
        m->type = type;
    return m;
}
} // namespace

TEST_F(Buildings, BuildingObjectKeepsItsStoredPlaceAndJoinsTheDatabase)
{
    // Building 11 stands where object record 0 (heading 3, placement bit) stands.
    uint8_t* b11 = slot->stratBuildings + 1 * 119;
    const int32_t x = 33000, y = -9000;
    memcpy(b11 + 12, &x, 4);
    memcpy(b11 + 16, &y, 4);
    memset(b11 + 87, 0, 32);
    memcpy(b11 + 87, "house1", 6);
    slot->stratLoaded = 1;
    ASSERT_EQ(trnSetStratData(slot, 11, 4, 2), 0);
    POOL_OBJECT* house = fileModel("terrain\\bld\\house1", 0, true);
    ASSERT_NE(house, nullptr);
    ASSERT_TRUE(obpoolKeepsStoredTransform(house));
    slot->objects[0].matrix[0] = 0.5f; // the stored matrix is taken as it stands

    uint32_t value = 0;
    const uint8_t* rec = trnFindStratRecord(slot, 0, nullptr, &value);
    ASSERT_EQ(rec, b11);
    ASSERT_EQ(trnLoadSupercellObject(slot, 0, rec), 1);
    EXPECT_TRUE(slot->objects[0].flags & TRN_OBJ_BRANCH);
    // An instance is named after the last part of its model path and its position in whole units,
    // here house1 at 33000, -9000.
    OBJECT* o = obFindByName("house1_33000_-9000");
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(slot->objectNames[0], "house1_33000_-9000");
    Vec3d origin;
    worldGetOrigin(&origin);
    EXPECT_EQ(o->matrix[0], 0.5f);
    // Matrices hold positions relative to the world origin. The subtraction is done in double and
    // narrowed afterwards, so large coordinates do not lose their fraction first.
    EXPECT_FLOAT_EQ(o->matrix[12], float(33000.0 - origin.x));
    EXPECT_FLOAT_EQ(o->matrix[13], float(-9000.0 - origin.y));
    EXPECT_EQ(o->flags2 & ((1u << 15) | (1u << 17) | (1u << 30)), (1u << 15) | (1u << 17) | (1u << 30));
    // The stored heading counts eighths of a turn: 3 * 0.7853982 is about 2.35619 radians, or 135
    // degrees.
    EXPECT_FLOAT_EQ(o->heading, 3 * 0.7853982f);
    trnObjectEntry* e = trnFindObjectEntry(o);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->supercellX, 2);
    EXPECT_EQ(e->supercellY, -1);
    EXPECT_EQ(e->objectId, 11);
    EXPECT_EQ(uint32_t(e->stratId), value);
    // The entry's owner and state, stored while it was unloaded, reach it now.
    EXPECT_EQ(slot->buildings[11].loaded, 1);
    EXPECT_EQ(slot->buildings[11].object, o);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back().bid, 11);
    EXPECT_EQ(g_calls.back().owner, 4);
    EXPECT_EQ(g_calls.back().state, 2);

    g_removed.clear();
    trnSetObjectRemoveCallback(recordRemoval);
    EXPECT_EQ(trnRemoveTerrainObject(o, slot), 1);
    trnSetObjectRemoveCallback(nullptr);
    ASSERT_EQ(g_removed.size(), 1u);
    // From here on o is an address to compare and look up and is not dereferenced, since the
    // removal has given the object up.
    EXPECT_EQ(g_removed[0].object, o);
    EXPECT_EQ(slot->buildings[11].loaded, 0);
    EXPECT_EQ(trnFindObjectEntry(o), nullptr);
    EXPECT_EQ(trnRemoveTerrainObject(nullptr, slot), 0);
}

TEST_F(Buildings, TerrainPropIsPlacedOnTheGroundAndLeavesNoEntryToClear)
{
    // Object record 1 as a terrain prop (class 9, type up to 10): instanced at the origin, then placed.
    strcpy(slot->objects[1].model, "terrain/to/rock1");
    POOL_OBJECT* rock = fileModel("terrain\\to\\rock1", 3, false);
    ASSERT_NE(rock, nullptr);
    ASSERT_FALSE(obpoolKeepsStoredTransform(rock));
    ASSERT_EQ(trnLoadSupercellObject(slot, 1, nullptr), 1);
    EXPECT_FALSE(slot->objects[1].flags & TRN_OBJ_BRANCH);
    OBJECT* o = obFindByName("rock1_27000_-12000");
    ASSERT_NE(o, nullptr);
    Vec3d origin;
    worldGetOrigin(&origin);
    EXPECT_FLOAT_EQ(o->matrix[12], float(27000.0 - origin.x));
    EXPECT_FLOAT_EQ(o->matrix[13], float(-12000.0 - origin.y));
    EXPECT_EQ(o->flags2 & ((1u << 17) | (1u << 30)), 0u); // no building, no heading
    trnObjectEntry* e = trnFindObjectEntry(o);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->supercellX, TRN_NO_SUPERCELL);
    EXPECT_EQ(e->objectId, 0);

    g_removed.clear();
    trnSetObjectRemoveCallback(recordRemoval);
    std::string log = captured([&] { EXPECT_EQ(trnRemoveTerrainObject(o, slot), 1); });
    trnSetObjectRemoveCallback(nullptr);
    EXPECT_EQ(g_removed.size(), 1u);
    EXPECT_EQ(log.find("Bad bid"), std::string::npos) << log; // classes 9 and 10 have no entry
    EXPECT_EQ(trnFindObjectEntry(o), nullptr);
}

TEST_F(Buildings, AReloadedObjectIsTheOneItsReleaseTakesOut)
{
    // Released trees wait in the release queue, still registered under their names; each reload's
    // release must still take out the instance it loaded, collision entry and all.
    POOL_OBJECT* rock = fileModel("terrain\\to\\rock1", 3, false);
    ASSERT_NE(rock, nullptr);
    // Addresses of the instances released so far. The release queue is run after the loop, so they
    // are still held and a new object cannot be given one of these addresses by chance.
    std::vector<OBJECT*> loaded;
    for (int round = 0; round < 3; ++round) {
        // Round 0 uses what SetUp read. Later rounds must read the supercell again because the
        // round before ended by releasing it.
        if (round > 0) {
            ASSERT_EQ(trnldrReadSupercellData(slot, bytes.data(), bytes.size(), "good.sdm"), 1);
        }
        strcpy(slot->objects[1].model, "terrain/to/rock1");
        ASSERT_EQ(trnLoadSupercellObject(slot, 1, nullptr), 1);
        OBJECT* o = obFindByName("rock1_27000_-12000");
        ASSERT_NE(o, nullptr);
        for (OBJECT* old : loaded)
            EXPECT_NE(o, old) << "round " << round << ": an instance released before";
        ASSERT_NE(trnFindObjectEntry(o), nullptr);
        loaded.push_back(o);
        captured([&] { trnldrReleaseSupercell(TRN_CENTER_SLOT); });
        EXPECT_EQ(trnFindObjectEntry(o), nullptr) << "round " << round;
        EXPECT_EQ(trncdGetTerrainObjects(), nullptr) << "round " << round << ": an entry left behind";
    }
    obpoolRunReleases();
}

TEST(TreeTypeNames, TheTypesANameGives)
{
    // The digits must follow the prefix directly, letter case does not matter, and a dash joins
    // further numbers. Reading stops at the underscore, so treetype2_27000_-12000 gives 2 and not
    // its coordinates; a trailing dash adds nothing.
    const struct {
        const char* name;
        std::vector<int> types;
    } cases[] = {
        {"treetype2_27000_-12000", {2}},
        {"TreeType1-4-7", {1, 4, 7}},
        {"treetype", {}},
        {"treetypex3", {}},
        {"rock1_0_0", {}},
        {"treetype3-", {3}},
    };
    for (const auto& c : cases) {
        int types[8] = {};
        const int n = trnObjectTreeTypes(c.name, types, 8);
        EXPECT_EQ(std::vector<int>(types, types + n), c.types) << c.name;
    }
    int two[2];
    EXPECT_EQ(trnObjectTreeTypes("treetype1-2-3", two, 2), 2) << "no more than it has room for";
    EXPECT_EQ(trnObjectTreeTypes(nullptr, two, 2), 0);
}

TEST_F(Buildings, ATreetypeObjectPlantsItsTreeAndItsRemovalTakesIt)
{
    for (int i = 0; i < 3; ++i)
        atfAdoptTreeType(new CTree);
    AtfForestCells cells;
    slot->forest = &cells;
    // A field 3 m up (render frame: z down) under where the object stands.
    Vec3d origin;
    worldGetOrigin(&origin);
    OBJECT* field = physfakes::makeTile("field", 500);
    physfakes::placeAt(field->matrix, 27000 - origin.x, -12000 - origin.y, 3 - origin.z);
    ASSERT_NE(trncdAddTerrainObject(field, -1, -1, 0, 0), nullptr);
    strcpy(slot->objects[1].model, "terrain/to/treetype2");
    ASSERT_NE(fileModel("terrain\\to\\treetype2", 3, false), nullptr);
    ASSERT_EQ(trnLoadSupercellObject(slot, 1, nullptr), 1);
    OBJECT* o = obFindByName("treetype2_27000_-12000");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(atfCountObjectTrees(o), 1);
    ASSERT_EQ(cells.treeCount(), 1) << "filed in the slot's forest";
    TreeInstance* tree = nullptr;
    for (const AtfCellSet& c : cells.cells)
        for (TreeInstance* t : c.trees)
            tree = t;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->type(), 2);
    EXPECT_EQ(tree->owner, o);
    EXPECT_NEAR(tree->position[2], 3.0, 1e-3) << "on the field, 3 m up";
    EXPECT_NEAR(tree->position[0], double(o->matrix[12]) + origin.x, 1e-3);
    EXPECT_NEAR(tree->position[1], double(o->matrix[13]) + origin.y, 1e-3);

    captured([&] { EXPECT_EQ(trnRemoveTerrainObject(o, slot), 1); });
    EXPECT_EQ(cells.treeCount(), 0) << "its tree went with it";
    EXPECT_FALSE(atfIsTreeInstanceLive(tree));
    // The cells are a local of this test, so the slot must let go of them before they go out of
    // scope and before TearDown releases the slot. The tree types are freed last, after the
    // instances in the cells.
    slot->forest = nullptr;
    atfReleaseSlotTrees(&cells);
    atfFreeTreeTypes();
}

TEST_F(Buildings, DamagedLooksLoadWithTheObjectAndShowByState)
{
    // Both ways of making an object (its stored place, placed on the ground) load the model's
    // "_1" and "_2" variants as its damaged looks, hidden until the state asks for them.
    struct Case {
        int record;
        const char* model;
        const char* base;
        bool branch;
        int looks;
    } cases[] = {
        {0, "terrain/bld/house1", "house1_33000_-9000", true, 2},
        {1, "terrain/to/rock1", "rock1_27000_-12000", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        strcpy(slot->objects[c.record].model, c.model);
        // Skips the 8 characters of terrain/ and lets the loop below turn the remaining slashes
        // round, so terrain/bld/house1 becomes the backslash path under which these tests file
        // their models.
        std::string path = std::string("terrain\\") + (c.model + 8);
        for (char& ch : path)
            if (ch == '/')
                ch = '\\';
        ASSERT_NE(fileModel(path.c_str(), c.branch ? 0 : 3, c.branch), nullptr);
        for (int n = 1; n <= c.looks; ++n)
            ASSERT_NE(fileModel((path + "_" + std::to_string(n)).c_str(), c.branch ? 0 : 3, c.branch), nullptr);
        std::string log;
        log = captured([&] { ASSERT_EQ(trnLoadSupercellObject(slot, c.record, nullptr), 1); });
        EXPECT_EQ(log.find("not found"), std::string::npos) << log; // the missing next variant is no fault
        OBJECT* o = obFindByName(c.base);
        ASSERT_NE(o, nullptr);
        trnObjectEntry* e = trnFindObjectEntry(o);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->modelCount, 1 + c.looks);
        EXPECT_EQ(e->models[0], o);
        for (int i = 1; i <= c.looks; ++i) {
            EXPECT_NE(e->models[i], o);
            EXPECT_FLOAT_EQ(e->models[i]->matrix[12], o->matrix[12]) << "look " << i << " stands elsewhere";
            EXPECT_FLOAT_EQ(e->models[i]->matrix[13], o->matrix[13]) << "look " << i << " stands elsewhere";
            EXPECT_EQ(trnFindObjectEntry(e->models[i]), e);
        }
        // Intact shows the object; each state its look; destroyed the last one.
        const int states[] = {0, 1, TRN_DESTROYED, 0};
        for (int state : states) {
            trnSetObjectDamageState(e, state);
            // Destroyed maps to the last look and other states are capped at it. With two looks,
            // states 0, 1 and destroyed show models 0, 1 and 2; with one look they show 0, 1 and
            // 1.
            const int shown = state == TRN_DESTROYED ? c.looks : std::min(state, c.looks);
            for (int i = 0; i <= c.looks; ++i)
                EXPECT_EQ((e->models[i]->flags2 & OBJECT2_HIDDEN) == 0, i == shown)
                    << "state " << state << ", model " << i;
        }
        // Taking the object out takes its looks out too.
        std::vector<OBJECT*> looks(e->models + 1, e->models + 1 + c.looks);
        captured([&] { EXPECT_EQ(trnRemoveTerrainObject(o, slot), 1); });
        EXPECT_EQ(trncdGetTerrainObjects(), nullptr);
        // Released objects wait in a queue and can stay registered until it runs, so the queue is
        // emptied before the registry is asked about the looks.
        obpoolRunReleases();
        for (OBJECT* look : looks)
            EXPECT_FALSE(obIsRegistered(look)) << "a damaged look left behind";
    }
}
