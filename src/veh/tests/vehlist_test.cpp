// The vehicle list and its pool, the script accessors, detail classes, the request and reply
// offline, and the small pure helpers of the per-frame management.
#include "hud/perscrew.h"
#include "character/fpvisloadout.h"
#include "character/fpweapon.h"
#include "veh/veh.h"
#include "weap/weapdecal.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehsmooth.h"
#include "veh/vehspot.h"
#include "veh/vehtype.h"
#include "vehdata_fixture.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/world.h"
#include "app/rnmain.h"
#include "core/pref.h"
#include "fps/fpsbinocs.h"
#include "hud/hudmgr.h"
#include "core/hostinfo.h"
#include "net/vy7client.h"
#include "veh/vehalert.h"
#include "veh/vehdamage.h"
#include "veh/vehend.h"
#include "core/pname.h"
#include "world/ppo.h"
#include "ml/mlspawn.h"
#include "net/netjournal.h"
#include "net/vehrec.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "../../../tests/fakes/weap_shapes.h"
#include "fx/fxowned.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>
#include <strings.h>

namespace {

// Takes vehicle records through their life: allocation from a fixed pool offline or from the heap
// online, look-up, release, and spawning by request and reply. vehAllocVehicle() links a record
// into the list, the caller marks it in use, and vehReleaseVehicle() unlinks it and gives it back.
// The spawn tests load generated definitions, make a request and let the next vehUpdate() apply
// the reply. List, pool, clock, online flag and player vehicle are global state, so the fixtures
// set them up and empty them around the tests.
class VehList : public ::testing::Test {
protected:
    void SetUp() override
    {
        rnmainOnline = 0;
        gmlpFrameTime = 1000;
        vehSetPlayerVehicleStandIn(nullptr);
        clearList();
        vehPoolReset();
    }
    void TearDown() override
    {
        clearList();
        vehPoolReset();
        vehSetPlayerVehicleStandIn(nullptr);
        rnmainOnline = 0;
    }
    static void clearList()
    {
        // Both branches must take the first record out of the list, or the loop would not end.
        // vehReleaseVehicle() does nothing for a record not in use, so such a record is unlinked
        // directly.
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
    }
    // Gives the new record an id and marks it in use; without that mark a later
    // vehReleaseVehicle() would pass over it. Null comes back when no record could be had, after
    // the failure has been noted.
    static Vehicle* alloc(int32_t id)
    {
        Vehicle* v = nullptr;
        EXPECT_EQ(vehAllocVehicle(&v), 0);
        if (v) {
            v->vehicleId = id;
            v->stateFlags |= VEH_STATE_IN_USE;
        }
        return v;
    }
};

TEST_F(VehList, EmptyListFindsNothing)
{
    EXPECT_EQ(vehGetFirstVehicle(), nullptr);
    EXPECT_EQ(vehFindById(0), nullptr);
    Vehicle stray;
    EXPECT_EQ(vehIsListed(&stray), 0);
    EXPECT_EQ(vehIsListed(nullptr), 0);
    // With nowhere to put the result the call fails with 1, and the full free count below shows
    // that it took no record.
    EXPECT_EQ(vehAllocVehicle(nullptr), 1);
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
}

TEST_F(VehList, PoolOf256IsReusedFirstInFirstOut)
{
    std::vector<Vehicle*> made;
    for (int i = 0; i < VEH_POOL_SIZE; ++i)
        made.push_back(alloc(i + 1));
    // A made-up pointer value, never followed, that shows the failed call leaves the caller's
    // pointer alone.
    Vehicle* none = reinterpret_cast<Vehicle*>(1);
    EXPECT_EQ(vehAllocVehicle(&none), 1) << "the 257th";
    EXPECT_EQ(none, reinterpret_cast<Vehicle*>(1));
    EXPECT_EQ(vehCountInUse(), VEH_POOL_SIZE);
    EXPECT_EQ(vehGetFirstVehicle(), made.back()) << "newest first";

    // Released in the order 10, 3: handed out again in that order, after every record never used.
    vehReleaseVehicle(made[10]);
    vehReleaseVehicle(made[3]);
    EXPECT_FALSE(vehIsListed(made[10]));
    EXPECT_EQ(vehFreeCount(), 2);
    // The pool was used up before the two releases, so only made[10] and made[3] can be handed
    // out, and they come back in the order they went in.
    EXPECT_EQ(alloc(500), made[10]);
    EXPECT_EQ(alloc(501), made[3]);
    EXPECT_EQ(vehFreeCount(), 0);
}

TEST_F(VehList, ASecondReleaseIsRefused)
{
    Vehicle* v = alloc(7);
    EXPECT_EQ(vehReleaseVehicle(v), 0);
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
    // The two calls answer a repeat differently: vehRelease() reports 1, vehReleaseVehicle() sees
    // a record not in use and returns 0. The free count must not rise past the pool's size, as a
    // record queued twice would be handed to two vehicles.
    EXPECT_EQ(vehRelease(v), 1) << "already back";
    EXPECT_EQ(vehReleaseVehicle(v), 0) << "not in use: nothing";
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
    EXPECT_EQ(vehCountInUse(), 0);
}

// 300 rounds are more than the pool's 256 records, so losing even one record per round would make
// the creation fail before the loop ends.
TEST_F(VehList, ThreeHundredSpawnsAndReleasesLeaveThePoolFull)
{
    VehicleType t;
    t.Type = VEH_TYPE_GROUND;
    std::snprintf(t.Id, sizeof t.Id, "T");
    vehtypeSetTable({t});
    for (int i = 0; i < 300; ++i) {
        Vehicle* v = nullptr;
        // Success is 1 here, while vehAllocVehicle() and vehReleaseVehicle() use 0 for it.
        ASSERT_EQ(vehCreateNewVehicle(&v, i + 1, 0, 0, 0), 1) << i;
        ASSERT_EQ(vehReleaseVehicle(v), 0);
    }
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
    EXPECT_EQ(vehCountInUse(), 0);
    vehtypeSetTable({});
}

TEST_F(VehList, OnlineRecordsAreDeletedTenSecondsAfterRelease)
{
    rnmainOnline = 1;
    Vehicle* a = alloc(1);
    Vehicle* b = alloc(2);
    Vehicle* c = alloc(3);
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE) << "online records come from the heap";
    vehReleaseVehicle(a);
    EXPECT_EQ(vehDelayedDeleteCount(), 1);
    // Old records are deleted in the course of a later release, not by a timer. a, released at
    // 1000, is due at 11000: the release at 10999 leaves it waiting, the one at 11000 deletes it.
    gmlpFrameTime += 9999;
    vehReleaseVehicle(b);
    EXPECT_EQ(vehDelayedDeleteCount(), 2) << "a's time has not passed";
    gmlpFrameTime += 1;
    vehReleaseVehicle(c);
    EXPECT_EQ(vehDelayedDeleteCount(), 2) << "a deleted, c entered";
    // b is due at 20999 and c at 21000, so this one release clears both and leaves only record 4,
    // due at 31000.
    gmlpFrameTime = 21000;
    vehReleaseVehicle(alloc(4));
    EXPECT_EQ(vehDelayedDeleteCount(), 1) << "b and c deleted";
    EXPECT_EQ(vehHeapRecordCount(), 1) << "only the one still waiting";

    // Across the clock's wrap the ten seconds still count.
    gmlpFrameTime = 0xFFFFF000u;
    vehReleaseVehicle(alloc(5)); // may go at 0x1710
    gmlpFrameTime = 0x1000;
    vehReleaseVehicle(alloc(6));
    // 0xFFFFF000 plus 10000 wraps to 0x1710. Record 4 waits until 31000 and is still there, so the
    // three are 4, 5 and 6. At 0x1710 record 5 goes and 7 comes in, which makes three again. A
    // plain "due is less than now" would have deleted record 4 right before the wrap.
    EXPECT_EQ(vehDelayedDeleteCount(), 3);
    gmlpFrameTime = 0x1710;
    vehReleaseVehicle(alloc(7));
    EXPECT_EQ(vehDelayedDeleteCount(), 3) << "the one before the wrap deleted, the new one entered";
}

TEST_F(VehList, OnlineRecordsReleasedAtShutdownAreDeleted)
{
    // The shutdown goes offline before it releases the vehicles made online.
    rnmainOnline = 1;
    // One record waits for its delayed deletion and one is still listed when vehKill() runs, so
    // both ways out are covered with the online flag already back at 0.
    Vehicle* a = alloc(1);
    alloc(2);
    vehReleaseVehicle(a);
    rnmainOnline = 0;
    decalVehicleList().decals = {1, 2, 3};
    vehKill();
    EXPECT_EQ(vehGetFirstVehicle(), nullptr);
    EXPECT_TRUE(decalVehicleList().decals.empty()) << "the interface's decal list goes with the vehicles";
    EXPECT_EQ(decalVehicleList().texture, -1);
    EXPECT_EQ(vehDelayedDeleteCount(), 0); // the leak checker sees both records deleted
    EXPECT_EQ(vehHeapRecordCount(), 0);
    Vehicle stray;
    stray.stateFlags = VEH_STATE_IN_USE;
    // Refused, the stray record also keeps its flag. It lives on the stack, so putting it into the
    // pool or deleting it would be ruinous.
    EXPECT_EQ(vehRelease(&stray), 1) << "a record neither of the pool nor made online";
    EXPECT_EQ(stray.stateFlags & VEH_STATE_IN_USE, VEH_STATE_IN_USE);
}

TEST_F(VehList, LookupsByIdAndCallsign)
{
    Vehicle* older = alloc(9);
    Vehicle* newer = alloc(9);
    // Two records may carry the same id; the search runs from the newest, and the older one stays
    // listed behind it.
    EXPECT_EQ(vehFindById(9), newer);
    EXPECT_TRUE(vehIsListed(older));
    older->callsignKey = pnameEncode("Baker");
    // Callsign keys ignore letter case, so "bAKER" and "Baker" encode to the same key.
    EXPECT_EQ(vehFindByKey(pnameEncode("bAKER")), older);
    EXPECT_EQ(vehFindByKey(pnameEncode("Able")), nullptr);
}

// The look-up by id remembers where it found a record: an id changed after linking, a record
// unlinked and a record made anew at the same place are all found as the list holds them.
TEST_F(VehList, LookupsByIdFollowIdChangesAndUnlinking)
{
    // Runs the same steps on pool records and on heap records.
    for (int online : {0, 1}) {
        rnmainOnline = online;
        Vehicle* a = nullptr;
        Vehicle* b = nullptr;
        ASSERT_EQ(vehAllocVehicle(&a), 0);
        ASSERT_EQ(vehAllocVehicle(&b), 0);
        a->vehicleId = 10;
        b->vehicleId = 11;
        EXPECT_EQ(vehFindById(10), a);
        EXPECT_EQ(vehFindById(11), b);
        // The id is changed straight in the record and the list is not told. A remembered place
        // for id 10 must therefore be checked against the record itself before it is given out.
        a->vehicleId = 12;
        EXPECT_EQ(vehFindById(10), nullptr);
        EXPECT_EQ(vehFindById(12), a);
        b->vehicleId = 10;
        EXPECT_EQ(vehFindById(10), b);
        Vehicle* c = nullptr;
        ASSERT_EQ(vehAllocVehicle(&c), 0);
        c->vehicleId = 10;
        EXPECT_EQ(vehFindById(10), c); // the newest first
        // Unlinking and releasing are separate steps here. A record that is unlinked must already
        // be out of the look-up's reach, even before it goes back to the pool or the heap.
        vehUnlink(c);
        EXPECT_EQ(vehRelease(c), 0);
        EXPECT_EQ(vehFindById(10), b);
        vehUnlink(b);
        EXPECT_EQ(vehFindById(10), nullptr);
        EXPECT_EQ(vehRelease(b), 0);
        vehUnlink(a);
        EXPECT_EQ(vehFindById(12), nullptr);
        EXPECT_EQ(vehRelease(a), 0);
        EXPECT_EQ(vehCountInUse(), 0);
    }
    rnmainOnline = 0;
    vehPoolReset();
}

// Many records remembered at once, then records unlinked from among them and ids changed: every
// look-up still gives what the list holds, never a record no longer listed.
TEST_F(VehList, LookupsAmongManyRecordsSurviveUnlinkingAndIdChanges)
{
    std::vector<Vehicle*> records;
    // The ids run 7, 1031, 2055 and so on, all equal to 7 modulo 1024, so a table placed by the
    // low bits of the id would have them all meet in one spot.
    for (int i = 0; i < 200; ++i)
        records.push_back(alloc(i * 1024 + 7));
    // Walks the list itself, newest first, and so gives the answer that vehFindById() has to match
    // without any memory of earlier searches.
    auto listed = [](int32_t id) {
        for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
            if (v->vehicleId == id)
                return v;
        return static_cast<Vehicle*>(nullptr);
    };
    for (Vehicle* v : records)
        ASSERT_EQ(vehFindById(v->vehicleId), v);
    for (size_t i = 0; i < records.size(); i += 3) {
        vehUnlink(records[i]);
        EXPECT_EQ(vehFindById(records[i]->vehicleId), nullptr) << "unlinked record " << i;
    }
    // The records now fall into three groups by index modulo 3: 0 is unlinked, 1 has its id raised
    // by one, 2 is unchanged. Asking for both id and id + 1 below covers the old and the new id of
    // each.
    for (size_t i = 1; i < records.size(); i += 3)
        records[i]->vehicleId += 1;
    for (size_t i = 0; i < records.size(); ++i) {
        const int32_t id = int32_t(i) * 1024 + 7;
        EXPECT_EQ(vehFindById(id), listed(id)) << "id " << id;
        EXPECT_EQ(vehFindById(id + 1), listed(id + 1)) << "id " << id + 1;
    }
    // TearDown walks the list and would not meet these records, so they are handed back here.
    for (size_t i = 0; i < records.size(); i += 3) {
        records[i]->vehicleId = 1000000; // no longer listed: must stay unfound under any id
        EXPECT_EQ(vehRelease(records[i]), 0);
    }
    EXPECT_EQ(vehFindById(1000000), nullptr);
}

TEST_F(VehList, ClearingKeepsNextStateBitsAndSlotCounts)
{
    Vehicle* v = alloc(1);
    Vehicle* next = v->next;
    v->stateFlags = 0xFF;
    v->weaponSlots[5].rounds[2] = -1;
    v->weaponSlots[5].holdWord = 1;
    v->weaponSlots[5].beltNames[0][0] = 'x';
    v->hostKey = 77;
    vehClearVehicle(v);
    // 0xFF becomes 0xE8: the bits 0x17 are cleared and the others survive.
    EXPECT_EQ(v->stateFlags, 0xE8);
    // The link is kept because the record may be in the list while it is cleared; losing it would
    // cut off the records behind it.
    EXPECT_EQ(v->next, next);
    // The round counts of a slot survive the clearing, while its other checked fields, holdWord
    // and beltNames, go to zero.
    EXPECT_EQ(v->weaponSlots[5].rounds[2], -1);
    EXPECT_EQ(v->weaponSlots[5].holdWord, 0u);
    EXPECT_EQ(v->weaponSlots[5].beltNames[0][0], '\0');
    EXPECT_EQ(v->hostKey, 0u);
}

TEST_F(VehList, ScriptAccessors)
{
    struct Row {
        double yaw, traverse;
        int index;
        bool relative;
        double want;
    };
    // groupTraverse is a fraction of a full turn and counts against the sign of the result: 0.25
    // gives -90 degrees, and 0.75 gives 90 and not -270. The yaw is in radians, so with relative
    // set 0.5 comes out as about -28.6 degrees.
    const Row rows[] = {
        {0, 0.25, 0, false, -90},  {0, 0.25, 0, true, -90}, {0, 0.75, 0, false, 90},
        {0.5, 0.0, 1, true, -0.5 * 57.29578}, {0, 0.25, 8, false, 0}, {0, 0.25, -1, false, 0},
    };
    Vehicle v;
    for (const Row& r : rows) {
        v.motion.received.angles[2] = r.yaw;
        std::fill(std::begin(v.groupTraverse), std::end(v.groupTraverse), 0.0f);
        // Keeps the row with index -1 from writing outside the array. Index 8 does get its 0.25,
        // so the 0 expected for it shows that GetTraverse() refuses the index and does not merely
        // read an empty entry.
        if (r.index >= 0 && r.index < 16)
            v.groupTraverse[r.index] = float(r.traverse);
        EXPECT_NEAR(vehVehicle::GetTraverse(&v, r.index, r.relative), r.want, 1e-3)
            << r.yaw << " " << r.traverse << " " << r.index;
    }
    v.motion.received.position[0] = 5;
    v.motion.received.position[2] = 7;
    // Axes are numbered 1 to 3 for scripts; 0 and 4 give 0 and read nothing beside the array.
    EXPECT_EQ(vehVehicle::GetPos(&v, 1), 5);
    EXPECT_EQ(vehVehicle::GetPos(&v, 3), 7);
    EXPECT_EQ(vehVehicle::GetPos(&v, 0), 0);
    EXPECT_EQ(vehVehicle::GetPos(&v, 4), 0);
    // The same limit holds for the elevation: entry 8 exists and is filled, yet the answer is 0.
    // Entry 2 gives 90, with no change of sign.
    v.groupElevation[8] = 0.25f;
    EXPECT_EQ(vehVehicle::GetElevation(&v, 8), 0);
    v.groupElevation[2] = 0.25f;
    EXPECT_NEAR(vehVehicle::GetElevation(&v, 2), 90, 1e-3);
    EXPECT_NEAR(vehDistanceTo(&v, 5, 0, 3), 4.0, 1e-9);

    // The simulated vehicle answers from its modelling record.
    VehicleModelData d{};
    d.state.angles[2] = 1.0;
    d.state.position[1] = 11;
    d.groupFiring[4] = 1;
    // From here the received motion no longer counts: yaw, position and firing flags come from d.
    // Group 16 lies outside the range and answers false.
    v.modelData = &d;
    EXPECT_NEAR(vehVehicle::GetYaw(&v), 57.29578, 1e-4);
    EXPECT_EQ(vehVehicle::GetPos(&v, 2), 11);
    EXPECT_TRUE(vehGroupFlag(&v, 4));
    EXPECT_FALSE(vehGroupFlag(&v, 16));
    // Taking the pointer back switches the flag to groupFlags, the received side, and leaves v
    // without a pointer to the local d.
    v.modelData = nullptr;
    v.groupFlags[4] = 0;
    EXPECT_FALSE(vehGroupFlag(&v, 4));
}

TEST_F(VehList, DetailClassesByDistance)
{
    Vehicle* own = alloc(1);
    vehSetPlayerVehicleStandIn(own);
    std::vector<Vehicle*> others;
    // The distances are in no order, so a class can't come from the place in the list. The results
    // follow the distance: 10 gets class 0, then 20, 30 and 50 get 1, then 60 and 400 get 2.
    const double distances[] = {50, 10, 400, 30, 20, 60, 5};
    for (double d : distances) {
        Vehicle* v = alloc(int32_t(others.size()) + 2);
        v->objectData = new VehicleObjectData;
        v->motion.received.position[0] = d;
        others.push_back(v);
    }
    // A skipped wreck also takes no place: at 5 m it is nearer than the rest, yet class 0 still
    // goes to the one at 10 m.
    others[6]->corpse = 1; // the nearest is a wreck: skipped
    vehAssignDetailClasses();
    EXPECT_EQ(others[1]->detailClass, 0);  // 10
    EXPECT_EQ(others[4]->detailClass, 1);  // 20
    EXPECT_EQ(others[3]->detailClass, 1);  // 30
    EXPECT_EQ(others[0]->detailClass, 1);  // 50
    EXPECT_EQ(others[5]->detailClass, 2);  // 60
    EXPECT_EQ(others[2]->detailClass, 2);  // 400
    EXPECT_EQ(others[6]->detailClass, -1);

    // The carrier the own vehicle rides is drawn in full.
    own->carrierId = others[2]->vehicleId;
    // The carrier is the farthest of all, at 400 m, and rises from class 2 to 0 only because
    // carrierId names it.
    vehAssignDetailClasses();
    EXPECT_EQ(others[2]->detailClass, 0);
}

TEST_F(VehList, DestroyedByStatusOrHulk)
{
    Vehicle v;
    // A record without a model and without the destroyed status counts as whole, and a null record
    // gives false too.
    EXPECT_FALSE(vehCheckModelFlag(&v));
    v.status = VEH_STATUS_DESTROYED;
    EXPECT_TRUE(vehCheckModelFlag(&v));
    EXPECT_FALSE(vehCheckModelFlag(nullptr));
}

// A model built in code: root, "lod2", "visdamage" with "lodhulk"; no "lod1".
TEST_F(VehList, ModelInstanceFindsLevelsAndHulk)
{
    obmainInit();
    OBJECT* root = obNewWorldObject();
    root->flags = OBJECT_GROUP;
    OBJECT* lod2 = obCreateMeshObject("lod2", 0, 0);
    OBJECT* visdamage = obCreateMeshObject("visdamage", 0, 0);
    OBJECT* hulk = obCreateMeshObject("lodhulk", 3, 1);
    // The links are set by hand: lod2 and visdamage are siblings below the root, and lodhulk hangs
    // below visdamage. The search for the hulk has to go deeper than the root's own children.
    root->child = lod2;
    lod2->parent = visdamage->parent = root;
    lod2->sibling = visdamage;
    visdamage->child = hulk;
    hulk->parent = visdamage;
    obpoolRegisterModel("test/tank", root);
    VehicleType t;
    t.Type = VEH_TYPE_GROUND;
    std::snprintf(t.shape, sizeof t.shape, "test/tank");
    vehtypeSetTable({t});

    Vehicle* v = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&v, 3, 0, 0, 0), 1);
    // Set by hand to show that making the instance clears the request.
    v->instancePending = 1;
    vehloadCreateVehicleInstance(v, 0);
    ASSERT_NE(v->objectData, nullptr);
    VehicleObjectData* first = v->objectData;
    ASSERT_NE(first->root, nullptr);
    EXPECT_NE(first->root, root) << "an instance, not the model";
    EXPECT_EQ(first->lods[0], nullptr) << "no lod1";
    ASSERT_NE(first->lods[1], nullptr);
    ASSERT_NE(first->lodHulk, nullptr);
    EXPECT_EQ(v->instancePending, 0);
    // The hulk's flag, not the root's, says destroyed.
    first->root->flags |= 1;
    // The root's bit is now set and the hulk's clear, so a check that looked at the root would
    // wrongly report a destroyed vehicle.
    first->lodHulk->flags &= ~1u;
    EXPECT_FALSE(vehCheckModelFlag(v));
    first->lodHulk->flags |= 1;
    EXPECT_TRUE(vehCheckModelFlag(v));

    // The second call replaces the instance but keeps the record, so the pointer in first stays
    // valid while the nodes behind it are new. The hulk's bit set above is gone with the old
    // nodes.
    vehloadCreateVehicleInstance(v, 0);
    EXPECT_EQ(v->objectData, first) << "made again in the same record";
    EXPECT_FALSE(vehCheckModelFlag(v)) << "a fresh instance";
    vehReleaseVehicle(v);
    obpoolRunReleases();
    obpoolRunReleases();
    // The released record waits in the pool, and the next vehicle's model takes it from there.
    VehicleObjectData* pooled = vehObjectDataAlloc();
    EXPECT_EQ(pooled, first) << "the release returned the record to the pool";
    // The record was taken out only to look at its address. It has to go back, or the next vehicle
    // would be given a different one.
    vehObjectDataFree(pooled);
    Vehicle* next = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&next, 4, 0, 0, 0), 1);
    vehloadCreateVehicleInstance(next, 0);
    EXPECT_EQ(next->objectData, first) << "taken from the pool";
    ASSERT_NE(next->objectData, nullptr);
    EXPECT_NE(next->objectData->root, nullptr);
    vehReleaseVehicle(next);
    obpoolRunReleases();
    obpoolRunReleases();
    vehtypeSetTable({});
    obmainKill();
}

// A fresh instance gives the sounds their wheels, the wreck its hidden loadout group and the
// effects their nodes (looked up from the model root, which is set first).
TEST_F(VehList, ModelInstanceGivesTheSoundWreckAndEffectNodes)
{
    obmainInit();
    // Builds one node below parent, or a root when parent is null. OBJECT_DOF brings a DOF_NODE of
    // its own, and the comment carries the kind's name and number by which the wheels are looked
    // up.
    auto make = [](const char* name, OBJECT* parent, uint32_t flags, const char* comment = nullptr) {
        OBJECT* o = obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", name);
        o->flags = flags;
        if (flags & OBJECT_DOF)
            o->dof = new DOF_NODE{};
        if (comment)
            obSetComment(o, comment);
        if (parent)
            obtreeAppendChild(parent, o);
        return o;
    };
    // The two kind names are read from the table, row times stride giving where each starts, so
    // the nodes here carry the same text that the search compares with.
    const std::string wheel(dofKindTable() + 124 * DOF_KIND_STRIDE);
    const std::string strut(dofKindTable() + 126 * DOF_KIND_STRIDE);
    ASSERT_FALSE(wheel.empty());
    OBJECT* root = make("root", nullptr, OBJECT_VISIBLE | OBJECT_GROUP);
    make("lodloadout", root, OBJECT_VISIBLE | OBJECT_GROUP);
    // Wheels 1, 2 and 9 (numbers 0, 1 and 8) and a strut numbered like the first wheel.
    for (const char* n : {"2", "9", "1"})
        make(("w" + std::string(n)).c_str(), root, OBJECT_VISIBLE | OBJECT_DOF, (wheel + n).c_str());
    // The strut has number 1 as well, and must not take the first wheel's place: the kind counts
    // along with the number.
    make("strut", root, OBJECT_VISIBLE | OBJECT_DOF, (strut + "1").c_str());
    make("tfire1", root, OBJECT_VISIBLE | OBJECT_GROUP);
    obpoolRegisterModel("test/fittings", root);
    VehicleType t;
    t.Type = VEH_TYPE_GROUND;
    std::snprintf(t.shape, sizeof t.shape, "test/fittings");
    // The type lists a "tankfire" state, and the matching effect node in the model is tfire1.
    t.stateCount = 1;
    std::snprintf(t.states[0].name, sizeof t.states[0].name, "tankfire");
    vehtypeSetTable({t});

    Vehicle* v = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&v, 3, 0, 0, 0), 1);
    vehloadCreateVehicleInstance(v, 0);
    ASSERT_NE(v->objectData, nullptr);
    ASSERT_NE(v->objectData->root, nullptr);
    // The wheels were added in the order 2, 9, 1, yet w1 is at index 0 and w2 at index 1, so the
    // number in the comment decides and not the place in the tree. Number 9 would be index 8, and
    // entries 2 to 7 stay null.
    ASSERT_NE(v->vis.trackNodes[0], nullptr);
    EXPECT_STREQ(v->vis.trackNodes[0]->name, "w1");
    ASSERT_NE(v->vis.trackNodes[1], nullptr);
    EXPECT_STREQ(v->vis.trackNodes[1]->name, "w2");
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(v->vis.trackNodes[i], nullptr) << i;
    ASSERT_NE(v->vis.crashHiddenNode, nullptr);
    EXPECT_EQ(v->vis.crashHiddenNode, v->objectData->lodLoadout);
    ASSERT_NE(fxVehicleEffectNodes(v)->tankFire[0], nullptr) << "found below the instance's root";
    EXPECT_STREQ(fxVehicleEffectNodes(v)->tankFire[0]->name, "tfire1");
    EXPECT_EQ(fxVehicleEffectNodes(v)->runningGear, v->objectData->root);

    // A type without a model: no nodes left from before.
    const_cast<VehicleType*>(v->type)->shape[0] = 0;
    // Nodes point into the instance they were found in. With no model to search, they have to be
    // set to null, or they would go on pointing at nodes of the former instance.
    vehloadCreateVehicleInstance(v, 0);
    EXPECT_EQ(v->vis.trackNodes[0], nullptr);
    EXPECT_EQ(v->vis.crashHiddenNode, nullptr);
    vehReleaseVehicle(v);
    obpoolRunReleases();
    obpoolRunReleases();
    vehtypeSetTable({});
    obmainKill();
}

// A round's segment through another vehicle's hull finds it: the reach the rounds test first
// is the sphere of the instance's own hit map, not a radius left at none, and the hit map's
// nodes, read without a turn of their own, ride in the vehicle's frame.
TEST_F(VehList, ARoundFindsTheHullOfAnInstanceByItsHitMapsReach)
{
    obmainInit();
    OBJECT* root = obNewWorldObject();
    obSetName(root, "tank");
    root->flags = OBJECT_VISIBLE | OBJECT_GROUP;
    OBJECT* map = obNewWorldObject();
    obSetName(map, "hitmap");
    map->flags = OBJECT_GROUP;
    OBJECT* outside = obNewWorldObject();
    obSetName(outside, "outside");
    outside->flags = OBJECT_GROUP;
    // The numbers are half sizes: around the centre the hull reaches 1.5 m to each side, 3 m to
    // front and back and 1 m up and down.
    OBJECT* hull = weaprange::boxMesh("hull", 1.5f, 3.0f, 1.0f);
    // No node holds a turn of its own, as a model file gives them.
    std::memset(hull->localRotation, 0, sizeof hull->localRotation);
    obtreeAppendChild(root, map);
    obtreeAppendChild(map, outside);
    obtreeAppendChild(outside, hull);
    obpoolRegisterModel("test/hitmap", root);
    VehicleType t;
    t.Type = VEH_TYPE_GROUND;
    std::snprintf(t.shape, sizeof t.shape, "test/hitmap");
    vehtypeSetTable({t});

    Vehicle* v = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&v, 4, 0, 0, 0), 1);
    vehloadCreateVehicleInstance(v, 0);
    ASSERT_NE(v->objectData, nullptr);
    ASSERT_NE(v->objectData->root, nullptr);
    const double at[3] = {100, 50, 10}, angles[3] = {0, 0, 0};
    std::memcpy(v->motion.received.position, at, sizeof at);
    // The place is set both in the vehicle's received motion and on the model root, so that the
    // list's record and the drawn nodes agree on where the hull is.
    objSetWorldPosition(v->objectData->root, at, angles);
    struct Row {
        double from[3], to[3];
        bool hit;
    } rows[] = {
        {{90, 50, 10}, {110, 50, 10}, true},   // east through the hull
        {{100, 40, 10.5}, {100, 60, 10.5}, true}, // along it
        {{90, 50, 20}, {110, 50, 20}, false},  // 10 m over it
        {{102, 40, 10}, {102, 60, 10}, false}, // half a metre beside it
        {{100, 40, 11.5}, {100, 60, 11.5}, false}, // half a metre over its roof
    };
    for (const Row& r : rows) {
        // Every row starts with empty records and the cursor at the first one. A hit is written at
        // the cursor and moves it on, so a cursor still at the start means a miss.
        weapHitRecord records[8]{};
        weapHitRecord* cursor = records;
        int left = 8;
        float s[3], e[3];
        // The rows are world positions in doubles, but the collision takes floats in render space,
        // so both ends are converted first.
        weapmath::renderOf(s, r.from);
        weapmath::renderOf(e, r.to);
        weapCollideWithVehicles(&cursor, &left, s, e, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(cursor > records, r.hit) << r.from[0] << " " << r.from[1] << " " << r.from[2];
        if (cursor > records)
            EXPECT_EQ(records[0].vehicle, v);
    }
    vehReleaseVehicle(v);
    obpoolRunReleases();
    obpoolRunReleases();
    vehtypeSetTable({});
    obmainKill();
}

TEST(VehHelpers, SideOfCountry)
{
    const int sides[] = {0, 1, 1, 1, 2, 2, 3, 3};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(vehSideOfCountry(c), sides[c]) << c;
    // A number outside the table gets side 3, the same as countries 6 and 7, and not a side that
    // takes part.
    EXPECT_EQ(vehSideOfCountry(-1), 3);
}

TEST(VehHelpers, EnemyAircraftClockHour)
{
    // The first two arguments are the metres east and north to the target, the third the own
    // heading in radians, clockwise from north. The hour is relative to the heading, so the same
    // target due east is at 3 o'clock when heading north and at 12 when heading east. Straight
    // ahead is 12, not 0.
    EXPECT_EQ(vehClockHour(0, 100, 0), 12) << "due north, heading north";
    EXPECT_EQ(vehClockHour(100, 0, 0), 3) << "due east";
    EXPECT_EQ(vehClockHour(0, -100, 0), 6);
    EXPECT_EQ(vehClockHour(100, 0, M_PI / 2), 12) << "heading east";
}

TEST(VehHelpers, HeadquartersSectorsAndWeights)
{
    // Sectors run clockwise from north, the four main directions being 0, 2, 4 and 6. No direction
    // gives -1, so the result must be checked before it is used as a sector.
    EXPECT_EQ(vehHqSector(0, 1), 0);
    EXPECT_EQ(vehHqSector(1, 0), 2);
    EXPECT_EQ(vehHqSector(0, -1), 4);
    EXPECT_EQ(vehHqSector(-1, 0), 6);
    EXPECT_EQ(vehHqSector(1, 1), 0) << "45 degrees is still north";
    EXPECT_EQ(vehHqSector(0, 0), -1) << "no direction";
    // The weight falls with distance: 1 at 150, 0.5 at 250 and 0.1 at 480.
    EXPECT_FLOAT_EQ(vehHqWeight(150), 1.0f);
    EXPECT_FLOAT_EQ(vehHqWeight(480), 0.1f);
    EXPECT_FLOAT_EQ(vehHqWeight(250), 0.5f);

    // vehHqPick() returns the heaviest sector and sets a class by its weight: 1.0 gives class 0,
    // 4.0 gives 1 and 9.5 gives 2. A std::map is walked in rising key order, so of two equal
    // weights the lower sector wins.
    int cls = -1;
    std::map<int, float> w{{0, vehHqWeight(480)}, {2, vehHqWeight(150)}};
    EXPECT_EQ(vehHqPick(w, &cls), 2);
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(vehHqPick({{0, 4.0f}, {6, 4.0f}}, &cls), 0) << "a tie keeps the first";
    EXPECT_EQ(cls, 1);
    EXPECT_EQ(vehHqPick({{4, 9.5f}}, &cls), 4);
    EXPECT_EQ(cls, 2);
}

TEST(VehHelpers, ConvergenceKeyMigrates)
{
    // A folder named with the process id takes the place of the user's own, so the test neither
    // reads nor changes real preferences, and two runs at once don't disturb each other.
    const auto dir = std::filesystem::temp_directory_path() / ("vehconv_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string savedUser = appUserDir;
    appUserDir = dir.string();
    prefResetForTest();
    ASSERT_TRUE(prefLoad());
    const WEAPON_SPEC key{1, 2, 3, 4};
    char text[32];
    // The first byte of the key is the lowest of the number, so {1, 2, 3, 4} is written as
    // 0x04030201.
    vehConvergenceKeyText(text, weapSpecValue(key));
    EXPECT_STREQ(text, "convergence.0x04030201");
    prefRemove("convergence.0x04030201");
    prefSetInt("convergence.35905", 350);
    // Reading is what moves the value: 350 is found under the older key, stored under the new one,
    // and the older key is removed. A second read finds it under the new key, and with both gone
    // the default of 200 is given.
    EXPECT_EQ(vehConvergenceKey(key), 350);
    int32_t value = 0;
    EXPECT_FALSE(prefFindInt("convergence.35905", &value)) << "the older key is gone";
    EXPECT_TRUE(prefFindInt("convergence.0x04030201", &value));
    EXPECT_EQ(value, 350);
    EXPECT_EQ(vehConvergenceKey(key), 350);
    prefRemove("convergence.0x04030201");
    EXPECT_EQ(vehConvergenceKey(key), 200) << "the default";
    prefResetForTest();
    appUserDir = savedUser;
    std::filesystem::remove_all(dir);
}

// The generated definition data, read as the client reads it.
class VehSpawn : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        rnmainOnline = 0;
        gmlpFrameTime = 1000;
        // Writes definitions for eight types into the test's folder by running a Python script.
        // Should that fail, the ASSERT ends the set-up and gtest does not run the test's body.
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " +
                                root_.string() + " --types 8 > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The weapons are read ahead of the vehicle definitions, and both have to be there before
        // typeOf() can match a type with its weapon.
        ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
        ASSERT_EQ(vehReadDefinitions(), 0);
        vehPoolReset();
        vehSetPlayerVehicleStandIn(nullptr);
        netJournalClear();
    }
    void TearDown() override
    {
        while (Vehicle* v = vehGetFirstVehicle())
            if (vehReleaseVehicle(v) != 0 || vehGetFirstVehicle() == v)
                vehUnlink(v);
        vehSetPlayerVehicleStandIn(nullptr);
        vehtypeSetTable({});
        weapFreeTables();
        VehDataTest::TearDown();
    }
    // Gives the first type of the category whose key also finds a weapon, because a reply with a
    // key that finds none gives up the spawn. -1 means there is none, so callers check the index
    // before using it.
    int typeOf(int category)
    {
        for (int i = 0; i < vehTypeCount(); ++i)
            if (vehtypeGetByIndex(i)->Type == category && weapFindWeapon(vehTypeGetSpecByIndex(i)))
                return i;
        return -1;
    }
};

TEST_F(VehSpawn, OfflineRequestMakesTheOwnVehicleNextFrame)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    // At a free position: a supercell spawn needs the terrain's strategic data.
    const double at[3] = {100, 200, 3}, angles[3] = {};
    // The position is queued before the request, and the spawn made by the next vehUpdate() uses
    // it.
    mlQueueSpawnPosition(0, at, angles);
    EXPECT_EQ(vehcommSendVehicleRequest(index, nullptr, 2), 0);
    // Offline the request makes its own reply at once, but the reply is only held here. The
    // vehicle appears in the next vehUpdate(), so code that runs in between still sees no player
    // vehicle.
    EXPECT_TRUE(vehReplyPending());
    EXPECT_EQ(playerGetVehicle(), nullptr) << "applied by the next frame";
    vehUpdate();
    Vehicle* own = playerGetVehicle();
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(vehReplyPending());
    EXPECT_TRUE(vehIsListed(own));
    EXPECT_EQ(own->type, vehtypeGetByIndex(index));
    EXPECT_EQ(own->m_optionalLoadout, 2);
    EXPECT_STREQ(own->handle, " ");
    EXPECT_NE(own->modelData, nullptr);
    EXPECT_EQ(own->modelData->vehicle, own);
    EXPECT_EQ(weapSpecValue(own->identity), weapSpecValue(vehTypeGetSpecByIndex(index)));
    EXPECT_EQ(own->side, vehSideOfCountry(own->identity.wCountry));
    EXPECT_EQ(own->modelData->gearPosition, 1.0);
    EXPECT_EQ(own->spawnProtected, 1);

    // Offline the soldier may always use binoculars; the placement put the origin on the HUD.
    EXPECT_TRUE(fpBinocularsAllowed());
    const std::vector<std::string>& journal = netJournalLines();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "ezDestroyCurrentManager"), journal.end());
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "ezCreateManager"), journal.end())
        << "no simplified controls outside a scenario";
    // The frame's vehicle update runs the building check: 5 s on it clears the nearest ids.
    vehResetBuildingAlert();
    // Planted so that the building check has something to clear; the 6000 ms that follow are
    // longer than its 5 s.
    own->modelData->nearestControlPoint = 9;
    gmlpFrameTime += 6000;
    vehUpdate();
    EXPECT_EQ(own->modelData->nearestControlPoint, 0u);
    const PersHUDManager::ObjectList& hud = PersHUDManager::Instance()->Objects();
    ASSERT_FALSE(hud.empty());
    ASSERT_EQ(hud.back()->kind, PersHUDManager::KIND_WAYPOINT);
    // The cast is valid only because the kind was asserted just above.
    const auto& origin = static_cast<const HUDWaypoint&>(*hud.back());
    EXPECT_EQ(origin.templateName, "origin");
    EXPECT_EQ(origin.position[0], 100);
    EXPECT_EQ(origin.position[1], 200);

    // Released, the record goes back and the player has no vehicle.
    vehReleaseVehicle(own);
    // Releasing also lets go of the player's pointer, which would otherwise name a record that is
    // free for the next vehicle.
    EXPECT_EQ(playerGetVehicle(), nullptr);
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
    PersHUDManager::Instance()->Clear();
}

TEST(VehHelpers, BinocularsByRankAndPermission)
{
    struct Row {
        int rank;
        const char* least;
        bool permitted, allowed;
    };
    // A missing and an empty host rank both count as 1, so rank 0 fails unless the host says "0".
    // A rank equal to the least one is enough, and no rank makes up for a missing permission.
    const Row rows[] = {
        {1, nullptr, true, true},   // the host names no rank: 1
        {0, nullptr, true, false},  // rank 0 under the default
        {0, "0", true, true},
        {3, "4", true, false},
        {4, "4", true, true},
        {9, "4", false, false},     // never without the permission
        {1, "", true, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vehBinocularsAllowedFor(r.rank, r.least, r.permitted), r.allowed)
            << r.rank << " " << (r.least ? r.least : "none") << " " << r.permitted;
    // Online the account's permission bit 22 and the host's rank decide.
    const int saved = rnmainOnline;
    rnmainOnline = 1;
    GameClient* client = GameClient::instance();
    hostSettings["binocs_rank"] = "2";
    client->_classdata.permissions.mask = 1ull << 22;
    vehAllowBinoculars(2);
    EXPECT_TRUE(fpBinocularsAllowed());
    vehAllowBinoculars(1);
    EXPECT_FALSE(fpBinocularsAllowed());
    // Bit 21 in place of 22: the same rank 2 that passed above is now refused, so the permission
    // is tested by its exact bit.
    client->_classdata.permissions.mask = 1ull << 21;
    vehAllowBinoculars(2);
    EXPECT_FALSE(fpBinocularsAllowed());
    hostSettings.erase("binocs_rank");
    GameClient::destroyInstance();
    // The infantry system allows them always offline, as told online.
    fpSetBinocularsAllowed(false);
    EXPECT_FALSE(fpBinocularsAllowed());
    rnmainOnline = 0;
    fpSetBinocularsAllowed(false);
    // The stored answer is still false; being offline overrides it.
    EXPECT_TRUE(fpBinocularsAllowed());
    rnmainOnline = saved;
}

TEST_F(VehSpawn, OnlyTheNewestOfTwoRepliesIsApplied)
{
    const int air = typeOf(VEH_TYPE_AIR), ground = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(air, 0);
    ASSERT_GE(ground, 0);
    VehicleReply first, second;
    first.hostIndex = 41;
    first.weaponSpec = weapSpecValue(vehTypeGetSpecByIndex(air));
    second.hostIndex = 42;
    second.weaponSpec = weapSpecValue(vehTypeGetSpecByIndex(ground));
    second.rankNumber = 3;
    // Both replies arrive before an update, and the second takes the place of the first. Vehicle
    // 41 is therefore not made at all, rather than made and then removed.
    vehcommProcessVehicleRequestResponse(first);
    vehcommProcessVehicleRequestResponse(second);
    vehUpdate();
    EXPECT_EQ(vehFindById(41), nullptr);
    Vehicle* own = vehFindById(42);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, playerGetVehicle());
    EXPECT_EQ(own->badge, 3);
    EXPECT_EQ(own->hostVehicleId, 42u);
}

// A second sortie inherits nothing of the first: the bail-out, the hits that would credit a kill
// and the preview colours are those of the new start.
TEST_F(VehSpawn, EachSortieStartsClean)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    const double at[3] = {100, 200, 3}, angles[3] = {};
    mlQueueSpawnPosition(0, at, angles);
    vehcommSendVehicleRequest(index, nullptr, 0);
    vehUpdate();
    Vehicle* first = playerGetVehicle();
    ASSERT_NE(first, nullptr);
    // The message says that vehicle 8 hit component 2 of the own vehicle. Near the end of the test
    // the same component is asked about again, and 8 must no longer be the answer.
    VehicleHitMessage m;
    m.identity = 8;
    m.vehicleIndex = uint32_t(first->vehicleId);
    m.count = 1;
    m.entries[0].component = 2;
    m.entries[0].hits = 1;
    vehProcessHitMessage(m);
    ASSERT_EQ(vehReceivedHits().size(), 1u);
    vehSetBailedOutStandIn(1);
    ASSERT_NE(vehBailoutTime(), 0u);
    const auto dir = std::filesystem::temp_directory_path() / ("vehclean_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string savedUser = appUserDir;
    appUserDir = dir.string();
    prefResetForTest();
    ASSERT_TRUE(prefLoad());
    // The colours are saved only after the first spawn, so finding them at the end shows that the
    // second spawn read the preferences anew.
    ASSERT_TRUE(prefSetInt("app.ppook", 0x123456));
    ASSERT_TRUE(prefSetInt("app.pponok", 0x654321));
    // The crew of the last sortie pulled 9 g (felt in an aircraft only).
    VehicleType* kind = const_cast<VehicleType*>(first->type);
    const auto category = kind->Type;
    kind->Type = VEH_TYPE_AIR;
    persSetGLoad(9, first);
    kind->Type = category;
    // The type was an aircraft just for the persSetGLoad() call. It is a record of the shared
    // table, so its category had to go back before the second spawn.
    ASSERT_FLOAT_EQ(persGetGLoad(), 9);
    vehReleaseVehicle(first);

    mlQueueSpawnPosition(0, at, angles);
    vehcommSendVehicleRequest(index, nullptr, 0);
    vehUpdate();
    Vehicle* second = playerGetVehicle();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vehBailoutTime(), 0u);
    EXPECT_EQ(vehHasBailedOut(), 0);
    EXPECT_FLOAT_EQ(persGetGLoad(), 1) << "the new crew starts level";
    EXPECT_TRUE(vehReceivedHits().empty());
    VehicleComponent struck{};
    struck.hitMap[0] = 2;
    // With no hits on record for component 2 the kill is put down to the vehicle itself.
    EXPECT_EQ(vehSendKilledBy(&struck), uint32_t(second->vehicleId)) << "no credit from the last sortie";
    EXPECT_EQ(ppoPreviewColour(true), 0x123456u);
    EXPECT_EQ(ppoPreviewColour(false), 0x654321u);
    prefResetForTest();
    appUserDir = savedUser;
    std::filesystem::remove_all(dir);
    // Reads the colours once more with the real user folder back in place, so those of the deleted
    // folder don't stay on for later tests.
    ppoLoadPreviewColours();
}

// Online the own vehicle carries the account's callsign and the spawn notification's byte and
// flags; the game client's vehicle flag starts clear.
TEST_F(VehSpawn, OnlineTheOwnVehicleTakesTheAccountsCallsignAndTheSpawnData)
{
    const int ground = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(ground, 0);
    GameClient* client = GameClient::instance();
    client->GetAccount().handle = pnameEncode("Kestrel");
    FESpawnNotify& spawn = client->GetSpawnNotify();
    spawn.byte = 9;
    spawn.flags[0] = 1;
    spawn.flags[1] = 0;
    spawn.flags[2] = 1;
    // Set to 1 beforehand, or the 0 checked at the end would show nothing.
    client->SetVehicleFlag(1);
    rnmainOnline = 1;
    VehicleReply reply;
    reply.hostIndex = 77;
    reply.weaponSpec = weapSpecValue(vehTypeGetSpecByIndex(ground));
    vehcommProcessVehicleRequestResponse(reply);
    vehUpdate();
    Vehicle* own = vehFindById(77);
    // Back offline ahead of the ASSERT, which leaves the function on failure and would skip the
    // line if it came later.
    rnmainOnline = 0;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->callsignKey, pnameEncode("Kestrel"));
    EXPECT_STREQ(own->handle, "Kestrel");
    EXPECT_EQ(own->extraByte, 9);
    EXPECT_EQ(own->displayFlags & 0x80u, 0x80u);
    // The three flags are 1, 0 and 1: bit 0x80 of displayFlags and 0x08 of markFlags come out set
    // and 0x01 clear. The mask 0x09 looks at just those two bits of markFlags.
    EXPECT_EQ(own->markFlags & 0x09, 0x08);
    EXPECT_EQ(client->GetVehicleFlag(), 0);
    GameClient::destroyInstance();
}

TEST_F(VehSpawn, AnUnknownKeyGivesUpTheSpawn)
{
    capture();
    // A reply whose key finds no weapon is dropped on arrival, so nothing is pending and no
    // vehicle is made.
    VehicleReply bad;
    bad.hostIndex = 5;
    bad.weaponSpec = 0x7F7F7F7F;
    vehcommProcessVehicleRequestResponse(bad);
    EXPECT_FALSE(vehReplyPending());
    // The request returns 0 although nothing will spawn, so its return value does not tell whether
    // a vehicle is coming; vehReplyPending() does.
    EXPECT_EQ(vehcommSendVehicleRequest(9999, nullptr, 0), 0) << "index out of range: the empty key";
    EXPECT_FALSE(vehReplyPending());
    const auto lines = messages();
    EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("pWeapon == nullptr") != std::string::npos; }),
              2);
    capture();
    vehUpdate();
    EXPECT_EQ(vehGetFirstVehicle(), nullptr);
    // The next frame tells the player, once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Spawn failed: offline.spawnfailed"), 0);
    const auto told = messages();
    EXPECT_EQ(std::count(told.begin(), told.end(), "Spawn failed: offline.spawnfailed"), 1);
    capture();
    vehUpdate();
    const auto after = messages();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Spawn failed: offline.spawnfailed"), 0);
}

TEST_F(VehSpawn, AModelFileThatCantBeReadGivesUpTheSpawnWithItsReason)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    const std::string shape = vehtypeGetByIndex(index)->shape;
    ASSERT_FALSE(shape.empty());
    const double at[3] = {100, 200, 3}, angles[3] = {};
    obpoolKill(); // no model of an earlier test in the pool
    // There but cut short: nothing is kept and the page is told why.
    write(shape + ".mdl", "MDL");
    // A file of three bytes is found but can't be read as a model. The spawn is undone completely,
    // with no player vehicle and all records back in the pool, and the reason given is not the
    // general one.
    capture();
    mlQueueSpawnPosition(0, at, angles);
    vehcommSendVehicleRequest(index, nullptr, 0);
    vehUpdate();
    const auto lines = messages();
    EXPECT_EQ(playerGetVehicle(), nullptr);
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
    EXPECT_THAT(lines, ::testing::Contains("Spawn failed: offline.modelunreadable"));
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("a model of it could not be read")));
    // Absent, the model is let be: the vehicle is made without it.
    std::filesystem::remove(root_ / (shape + ".mdl"));
    // The failed attempt leaves nothing in the way: the same request works now that the file is
    // gone altogether.
    mlQueueSpawnPosition(0, at, angles);
    vehcommSendVehicleRequest(index, nullptr, 0);
    vehUpdate();
    EXPECT_NE(playerGetVehicle(), nullptr) << "an absent model file is no failure";
}

TEST_F(VehSpawn, ASoldierWhoseKitWeaponHasNoFileIsNotSpawned)
{
    const int index = typeOf(VEH_TYPE_PERSON);
    ASSERT_GE(index, 0);
    const char* id = vehtypeGetByIndex(index)->Id;
    fpVisLoadout kit;
    kit.id = id;
    kit.weapons = {{NO_WEAPON, 0, 0, 0}, {MAP, 1, 0, 0}, {MP40, 2, 1, 0}};
    fpVisLoadouts()[id] = kit;
    // Empties the data of the MP40, so it counts as a weapon without a file. The kit's other two
    // rows, no weapon and the map, must not be reported for the same lack.
    fpResetWeaponData(fpWeaponData(MP40));
    capture();
    vehcommSendVehicleRequest(index, nullptr, 0);
    vehUpdate();
    const auto lines = messages();
    // The kit table is shared by all tests, so the entry is taken out before the checks.
    fpVisLoadouts().erase(id);
    EXPECT_EQ(vehGetFirstVehicle(), nullptr) << "nothing made";
    EXPECT_THAT(lines, ::testing::Contains("Soldier " + std::string(id) + ": weapon mp40 has no weapon file"));
    EXPECT_THAT(lines, ::testing::Contains("Spawn failed: offline.noweaponfile"));
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("weapon map has"))))
        << "the kit's empty row and the map need no file";
}

TEST_F(VehSpawn, AFloaterIsNoPlayerVehicle)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    // Changes the entry in the type table itself; TearDown replaces that table, so the change ends
    // with this test.
    vehtypeGetByIndexMutable(index)->Type = VEH_TYPE_FLOATER;
    capture();
    vehcommSendVehicleRequest(index, nullptr, 0);
    vehUpdate();
    const auto lines = messages();
    EXPECT_EQ(playerGetVehicle(), nullptr);
    // The type is refused only after a record was taken, so the record has to be released again,
    // and the full free count below confirms it.
    EXPECT_EQ(vehGetFirstVehicle(), nullptr) << "what was made is released";
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("a floater can't be the player's")));
    EXPECT_THAT(lines, ::testing::Contains("Spawn failed: offline.spawnfailed"));
}

TEST_F(VehSpawn, CreationRefusesDuplicatesAndUnknownTypes)
{
    Vehicle* v = nullptr;
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_EQ(vehCreateNewVehicle(&v, 12, index, 0, 0), 1);
    // A value that can't be followed, to show that a refused creation sets the caller's pointer to
    // null. vehAllocVehicle(), in contrast, leaves it untouched on failure.
    Vehicle* again = reinterpret_cast<Vehicle*>(1);
    EXPECT_EQ(vehCreateNewVehicle(&again, 12, index, 0, 0), 0);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(vehCreateNewVehicle(&again, 13, -1, 0, 0), 0);
    EXPECT_EQ(vehCreateNewVehicle(&again, 13, 9999, 0, 0), 0);
    EXPECT_EQ(vehCountInUse(), 1);
    // The creation time is the frame clock, which SetUp put at 1000.
    EXPECT_EQ(v->createTime, 1000u);
    EXPECT_TRUE(v->stateFlags & VEH_STATE_IN_USE);
}

TEST_F(VehSpawn, SpawnSettingForms)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    const std::string id = vehtypeGetByIndex(index)->Id;
    struct Row {
        std::string text;
        bool ok;
        bool queued;
    };
    // The form is an id, an optional ":loadout" from 1 to 255, then x,y,z with up to three more
    // numbers for heading, pitch and roll. Two numbers are too few and seven too many. An id alone
    // is accepted without queueing a position, and so is "3,4,7,2".
    const Row rows[] = {
        {id + " 100,200,5", true, true},       {id + " 100,200,5,1.5", true, true},
        {id + " 3,4,7,2", true, false},        {id, true, false},
        {"Nothing 1,2,3", false, false},       {id + " 1,2", false, false},
        {id + " 1,2,3,4 junk", false, false},  {"", false, false},
        {id + ":2 100,200,5", true, true},     {id + ":255", true, false},
        {id + ":0 100,200,5", false, false},   {id + ":256 100,200,5", false, false},
        {id + ": 100,200,5", false, false},    {id + ":2x 100,200,5", false, false},
        {"Nothing:2 1,2,3", false, false},     {id + ":1 100,200,5", true, true},
        {id + " 100,200,5,1.5,0.3", true, true}, {id + " 100,200,5,1,0.3,-0.2", true, true},
        {id + " 100,200,5,1,0.3,-0.2,4", false, false}, {id + " 100,200,5,1,0.3,x", false, false},
    };
    for (const Row& r : rows) {
        // Each row starts from the same spawn place. The update at the end of the row uses up the
        // reply, since one left pending would make the next row's vehReplyPending() check
        // meaningless.
        mlSetSpawnStuff(0, 0, 0, 1);
        capture();
        EXPECT_EQ(vehSpawnFromSetting(r.text.c_str()), r.ok) << r.text;
        const auto lines = messages();
        EXPECT_EQ(vehReplyPending(), r.ok) << r.text;
        EXPECT_EQ(mlSpawnPlace().spawnQueued, r.queued) << r.text;
        // Refused text must be named in the log by its setting; empty text is refused too, but no
        // message is asked of it.
        if (!r.ok && !r.text.empty()) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("VY7_SPAWN") != std::string::npos; }))
                << r.text;
        }
        vehUpdate();
        vehSpotClear();
    }
    // A spawn place of the other kind is set first, and the position in the setting must win over
    // it.
    mlSetSpawnStuff(3, 4, 7, 2);
    ASSERT_TRUE(vehSpawnFromSetting((id + " 25700,-100,5,0.5").c_str()));
    capture();
    vehUpdate();
    const auto lines = messages();
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Spawn Position: x=25700.000000, y=-100.000000, z=5.200000")));
    // The cell is worked out from the position, and y = -100 gives -1 and not 0, so the division
    // rounds down for negative values. In the line before, z has gone from 5 to 5.2.
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Spawning': scx=2, scy=-1")));
    ASSERT_NE(playerGetVehicle(), nullptr);
    EXPECT_DOUBLE_EQ(playerGetVehicle()->modelData->state.angles[2], -0.5);
}

// A pitch and a roll after the heading reach the spawned vehicle, pitch and heading turned into
// its model's own angles alike.
TEST_F(VehSpawn, SpawnSettingCarriesPitchAndRoll)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    const std::string id = vehtypeGetByIndex(index)->Id;
    ASSERT_TRUE(vehSpawnFromSetting((id + " 25700,-100,50,0.5,1.2,-0.3").c_str()));
    vehUpdate();
    ASSERT_NE(playerGetVehicle(), nullptr);
    // The numbers after the position are heading 0.5, pitch 1.2 and roll -0.3, but the angles are
    // held as roll, pitch, heading. Pitch and heading change their sign on the way, roll does not.
    const double* a = playerGetVehicle()->modelData->state.angles;
    EXPECT_DOUBLE_EQ(a[0], -0.3);
    EXPECT_DOUBLE_EQ(a[1], -1.2);
    EXPECT_DOUBLE_EQ(a[2], -0.5);
}

// A loadout after the id reaches the vehicle the reply makes, as the spawn list's choice does;
// without one the vehicle has loadout 0.
TEST_F(VehSpawn, SpawnSettingCarriesTheLoadoutToTheVehicle)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    const std::string id = vehtypeGetByIndex(index)->Id;
    // Covers a loadout in the middle, none at all, and 255 as the highest one accepted.
    for (const auto& [text, loadout] : {std::pair<std::string, int>{id + ":7 100,200,5", 7},
                                        {id + " 100,200,5", 0}, {id + ":255 100,200,5", 255}}) {
        ASSERT_TRUE(vehSpawnFromSetting(text.c_str())) << text;
        vehUpdate();
        ASSERT_NE(playerGetVehicle(), nullptr) << text;
        EXPECT_EQ(playerGetVehicle()->m_optionalLoadout, loadout) << text;
        // The vehicle of one row is removed before the next spawn, so that the loadout checked
        // belongs to the new vehicle.
        while (Vehicle* v = vehGetFirstVehicle())
            if (vehReleaseVehicle(v) != 0 || vehGetFirstVehicle() == v)
                vehUnlink(v);
        vehSetPlayerVehicleStandIn(nullptr);
    }
}

// The scale runs' others: refused forms; then rows of eight from 25 m in front of a view taken at
// the own vehicle, fed through the record receiver every 100 ms of game time and no oftener.
TEST_F(VehSpawn, RemoteSettingPlacesOthersInFrontAndFeedsThem)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    const std::string id = vehtypeGetByIndex(index)->Id;
    // Refused are an unknown type, an id without a count, counts of -1 and 0, two groups that make
    // 256 together, and words left over at the end.
    for (const std::string& bad : {std::string("Nothing 3"), id, id + " -1", id + " 0", id + " 200 " + id + " 56",
                                   id + " 3 junk"}) {
        capture();
        EXPECT_FALSE(vehRemotesFromSetting(bad.c_str())) << bad;
        EXPECT_THAT(messages(), ::testing::Contains(::testing::HasSubstr("VY7_REMOTES"))) << bad;
    }
    EXPECT_FALSE(vehRemotesFromSetting(""));
    // The setting is for offline use; online the others come from the host, so even a good text is
    // refused.
    rnmainOnline = 1;
    EXPECT_FALSE(vehRemotesFromSetting((id + " 3").c_str()));
    rnmainOnline = 0;

    ASSERT_TRUE(vehSpawnFromSetting((id + " 25700,-100,5,0.5").c_str()));
    vehUpdate();
    ASSERT_NE(playerGetVehicle(), nullptr);
    const double* own = vehPosition(playerGetVehicle());
    // Two groups, 7 and 3, are numbered on as one line of ten, with the ids 5000 to 5009.
    ASSERT_TRUE(vehRemotesFromSetting((id + " 7 " + id + " 3").c_str()));
    // No view yet, then a view far from the own vehicle: nobody is placed.
    CamViewPoint view{};
    camSetViewPoint(view);
    vehUpdate();
    Vec3f eye;
    // An eye 500 m east of the own vehicle stands for a view that has not caught up with the
    // spawn. The view holds the eye's place in render space with its sign turned, hence the minus
    // signs below.
    worldToRender(&eye, Vec3d{own[0] + 500, own[1], own[2] + 1.5});
    view.eyeOffset = {-eye.x, -eye.y, -eye.z};
    view.zAxis = {1, 0, 0};
    camSetViewPoint(view);
    vehUpdate();
    EXPECT_EQ(vehFindById(5000), nullptr);

    worldToRender(&eye, Vec3d{own[0], own[1], own[2] + 1.5});
    view.eyeOffset = {-eye.x, -eye.y, -eye.z};
    camSetViewPoint(view);
    capture();
    vehUpdate();
    const auto lines = messages();
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr("Remote setting: 10 others placed")));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(" joins, carrier 0") != std::string::npos; }),
              10);
    EXPECT_EQ(vehFindById(5010), nullptr);
    // The view looks along +x: index, (metres east, metres north) of the eye; the short last row
    // stands in the middle of the view.
    const std::pair<int, std::pair<double, double>> spots[] = {
        {0, {25, 31.5}}, {7, {25, -31.5}}, {8, {37, 4.5}}, {9, {37, -4.5}}};
    // A row has eight places 9 m apart, so 7 gaps make 63 m and the ends lie 31.5 m to each side;
    // the next row is 12 m behind, at 37 m. Ten others leave two for the second row, 4.5 m to each
    // side of the middle. Numbers run from left to right, which is north to south here.
    for (const auto& [k, at] : spots) {
        const Vehicle* v = vehFindById(5000 + k);
        ASSERT_NE(v, nullptr) << k;
        const double* p = vehPosition(v);
        EXPECT_NEAR(p[0], own[0] + at.first, 0.5) << k;
        EXPECT_NEAR(p[1], own[1] + at.second, 0.5) << k;
        EXPECT_NEAR(p[2], own[2], 0.5) << k;
        EXPECT_EQ(v->lastUpdateStamp, 1u) << k;
        // They look the way the view does, along +x, which as a heading clockwise from north is a
        // quarter turn.
        EXPECT_NEAR(v->motion.received.angles[2], M_PI / 2, 1e-3) << k;
    }
    // The stamp counts the records received. After 99 ms there is no new one, after 100 ms the
    // second arrives.
    gmlpFrameTime += 99;
    vehUpdate();
    EXPECT_EQ(vehFindById(5003)->lastUpdateStamp, 1u);
    gmlpFrameTime += 1;
    vehUpdate();
    EXPECT_EQ(vehFindById(5003)->lastUpdateStamp, 2u);
    // Empty text ends the feeding, although its return value is false: 500 ms later the stamp has
    // not moved.
    vehRemotesFromSetting("");
    gmlpFrameTime += 500;
    vehUpdate();
    EXPECT_EQ(vehFindById(5003)->lastUpdateStamp, 2u);
}

// A state named with the type ("Id:state"): the others' records carry it on, in the word its
// place in the type's table travels in, and they stand still, as a wreck does.
TEST_F(VehSpawn, RemoteSettingWithAStateCarriesItAndStandsStill)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    const VehicleType* t = vehtypeGetByIndex(index);
    const std::string id = t->Id;
    std::vector<int> named; // visible-damage entries, one in each word the table reaches
    // Takes the first fitting state of each group: entries 0 to 15, 16 to 31, and everything from
    // 32 on as one. At most three states are picked.
    for (int i = 0; i < VEH_MAX_STATES; ++i)
        if (t->states[i].StateType == 5 && t->states[i].name[0] &&
            std::none_of(named.begin(), named.end(), [&](int k) { return k / 16 == i / 16 || (k >= 32 && i >= 32); }))
            named.push_back(i);
    ASSERT_FALSE(named.empty());
    std::string soldier;
    for (int i = 0; i < vehTypeCount() && soldier.empty(); ++i)
        if (vehtypeGetByIndex(i)->Type == VEH_TYPE_PERSON)
            soldier = vehtypeGetByIndex(i)->Id;
    // An unknown state, an empty one and a state without an id are refused, and so is a soldier
    // with a state, if the data has a soldier.
    std::vector<std::string> refused = {id + ":nothing 1", id + ": 1", ":" + std::string(t->states[named[0]].name) + " 1"};
    if (!soldier.empty())
        refused.push_back(soldier + ":" + t->states[named[0]].name + " 1");
    for (const std::string& bad : refused) {
        capture();
        EXPECT_FALSE(vehRemotesFromSetting(bad.c_str())) << bad;
        EXPECT_THAT(messages(), ::testing::Contains(::testing::HasSubstr("VY7_REMOTES"))) << bad;
    }
    ASSERT_TRUE(vehSpawnFromSetting((id + " 25700,-100,5,0.5").c_str()));
    vehUpdate();
    ASSERT_NE(playerGetVehicle(), nullptr);
    const double* own = vehPosition(playerGetVehicle());
    // Asks for one other per picked state and a last one without any, for comparison.
    std::string text;
    for (int k : named)
        text += id + ":" + t->states[k].name + " 1 ";
    text += id + " 1";
    ASSERT_TRUE(vehRemotesFromSetting(text.c_str()));
    CamViewPoint view{};
    Vec3f eye;
    worldToRender(&eye, Vec3d{own[0], own[1], own[2] + 1.5});
    view.eyeOffset = {-eye.x, -eye.y, -eye.z};
    view.zAxis = {1, 0, 0};
    camSetViewPoint(view);
    vehUpdate();
    const size_t plain = named.size();
    std::vector<std::array<double, 2>> first;
    for (size_t k = 0; k <= plain; ++k) {
        const Vehicle* v = vehFindById(int32_t(5000 + k));
        ASSERT_NE(v, nullptr) << k;
        // Each other must show its own state and no more; a value put in the wrong word would turn
        // up at another index.
        for (int i = 0; i < VEH_MAX_STATES; ++i)
            EXPECT_EQ(v->stateValue[i], k < plain && i == named[k] ? 1 : 0) << k << " " << i;
        first.push_back({v->motion.received.position[0], v->motion.received.position[1]});
    }
    // Twenty steps of 100 ms bring twenty records, so the stamp goes from 1 to 21. In these 2 s
    // the other without a state covers 1 m at 0.5 m/s.
    for (int n = 0; n < 20; ++n) {
        gmlpFrameTime += 100;
        vehUpdate();
    }
    for (size_t k = 0; k <= plain; ++k) {
        const Vehicle* v = vehFindById(int32_t(5000 + k));
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(v->lastUpdateStamp, 21u) << k;
        const double moved = std::hypot(v->motion.received.position[0] - first[k][0],
                                        v->motion.received.position[1] - first[k][1]);
        if (k < plain)
            EXPECT_LT(moved, 0.011) << k << ": a wreck stands still";
        else
            EXPECT_NEAR(moved, 1.0, 0.05) << "the plain other creeps on at 0.5 m/s";
        if (k < plain)
            EXPECT_EQ(v->stateValue[named[k]], 1) << k << ": the state stays on";
    }
    // Stops the feeding, which is kept outside the fixture and would run on into the next test.
    vehRemotesFromSetting("");
}

TEST_F(VehSpawn, LoadoutThreeFallsBackFilePerFile)
{
    const int index = typeOf(VEH_TYPE_GROUND);
    ASSERT_GE(index, 0);
    VehicleType* t = vehtypeGetByIndexMutable(index);
    t->hasLoadout = 1;
    std::snprintf(t->loadoutFilename, sizeof t->loadoutFilename, "lo");
    std::snprintf(t->nonloadoutFilename, sizeof t->nonloadoutFilename, "plain");
    // Beside the generated files, whose folder names differ in letter case from the data's.
    char probe[128];
    ASSERT_TRUE(vehJoinDataPath(probe, t->folder, "x"));
    std::filesystem::path folder;
    // Finds the generated folder by its last name with letter case ignored, since on a file system
    // that tells case apart a path made from t->folder might not exist.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
        if (e.is_directory() && strcasecmp(e.path().filename().c_str(), std::filesystem::path(t->folder).filename().c_str()) == 0)
            folder = e.path();
    ASSERT_FALSE(folder.empty());
    // Only the turret file exists for loadout 3. The loadout file is missing and falls back to the
    // plain name, while the turret file is taken, so each kind is decided separately.
    std::ofstream(folder / "lo_3.turret") << "# turret\n";
    Vehicle* v = nullptr;
    ASSERT_EQ(vehCreateNewVehicle(&v, 1, index, 0, 3), 1);
    EXPECT_STREQ(t->loadoutFile, "plain.loadout");
    EXPECT_STREQ(t->turretFile, "lo_3.turret");
    Vehicle* w = nullptr;
    // The names are stored in the type, which all its vehicles share, so each creation overwrites
    // those of the one before. They must be used before another vehicle of the type is made.
    ASSERT_EQ(vehCreateNewVehicle(&w, 2, index, 0, 0), 1);
    EXPECT_STREQ(t->loadoutFile, "plain.loadout");
    EXPECT_STREQ(t->turretFile, "plain.turret") << "loadout 0 takes the plain files untested";
}

} // namespace
