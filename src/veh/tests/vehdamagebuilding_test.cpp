// Building presence: the interior bit and inside flag follow the probe for every vehicle; only
// the own vehicle keeps a current building, changed by leaving one and entering another; the
// frame steps probe a vehicle at most every 500 ms, and a hidden model never.
#include "app/gmlp.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/strat.h"
#include "veh/veh.h"
#include "veh/vehdamage.h"
#include "veh/vehmodel.h"
#include "veh/vehstatus.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include "../../../tests/fakes/phys_fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixture that resets process-wide state on both sides of a test: the type table, the vehicle
// pool, the current building and the frame clock. The table holds one ground type at index 0, the
// type that make() gives its vehicles. Vehicles from make() belong to the fixture and are taken
// apart in TearDown.
class VehBuilding : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<VehicleType> table(1);
        table[0].Type = VEH_TYPE_GROUND;
        table[0].WeaponSpec = WEAPON_SPEC{1, 2, 4, 4};
        vehtypeSetTable(table);
        vehPoolReset();
        vehForgetCurrentBuilding();
        gmlpFrameTime = 10000;
    }
    void TearDown() override
    {
        for (Vehicle* v : made_) {
            // The object tree goes first, since its only handle here is the root pointer inside
            // objectData. Both pointers are nulled so that vehReleaseVehicle meets no dangling
            // ones.
            obDeleteTree(v->objectData->root);
            v->objectData->root = nullptr;
            delete v->objectData;
            v->objectData = nullptr;
            vehReleaseVehicle(v);
        }
        vehSetPlayerVehicleStandIn(nullptr);
        vehForgetCurrentBuilding();
        vehPoolReset();
        vehtypeSetTable({});
    }
    Vehicle* make(int32_t id, bool own)
    {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, id, 0, 0, 0);
        EXPECT_NE(v, nullptr);
        v->objectData = new VehicleObjectData();
        v->objectData->root = obCreateMeshObject("hull", 4, 2);
        v->objectData->root->flags |= OBJECT_VISIBLE;
        if (own) {
            v->modelData = new VehicleModelData();
            mlInitModelData(v->modelData);
            v->modelData->vehicle = v;
            vehSetPlayerVehicleStandIn(v);
        }
        made_.push_back(v);
        return v;
    }
    static bool interior(const Vehicle* v) { return v->objectData->root->flags3 & OBJECT3_INTERIOR; }
    std::vector<Vehicle*> made_;
};

TEST_F(VehBuilding, TheOwnVehicleLeavesOneBuildingForAnother)
{
    Vehicle* me = make(1, true);
    StratDB::StratObject a, b;
    trnObjectEntry* entryA = reinterpret_cast<trnObjectEntry*>(&a); // only compared, never read
    // The steps build on each other: each probe is applied to the state left by the one before, so
    // their order is part of the test. "a again" checks that repeating a probe changes nothing.
    struct Step {
        const char* what;
        VehBuildingProbe probe;
        StratDB::StratObject* current;
        bool inside;
    } steps[] = {
        {"outside", {}, nullptr, false},
        {"into a", {true, nullptr, entryA, &a}, &a, true},
        {"a again", {true, nullptr, entryA, &a}, &a, true},
        {"straight into b", {true, nullptr, nullptr, &b}, &b, true},
        {"an interior without a building leaves b", {true, nullptr, nullptr, nullptr}, nullptr, true},
        {"into a once more", {true, nullptr, entryA, &a}, &a, true},
        {"out", {}, nullptr, false},
    };
    for (const Step& s : steps) {
        vehApplyBuildingProbe(me, s.probe);
        trnObjectEntry* entry = nullptr;
        EXPECT_EQ(vehGetCurrentBuilding(&entry), s.current) << s.what;
        EXPECT_EQ(vehGetEnteredBuilding(), s.current) << s.what;
        // Only the probes for a carry an entry. Going straight into b must therefore give null
        // here, which shows that a's entry does not outlive the change of building.
        EXPECT_EQ(entry, s.current == &a ? entryA : nullptr) << s.what;
        EXPECT_EQ(interior(me), s.inside) << s.what;
        EXPECT_EQ(me->interiorLighting, s.inside) << s.what;
    }
}

TEST_F(VehBuilding, OthersOnlyTakeTheInteriorBit)
{
    Vehicle* other = make(2, false);
    StratDB::StratObject a;
    vehApplyBuildingProbe(other, {true, nullptr, nullptr, &a});
    EXPECT_TRUE(interior(other));
    EXPECT_TRUE(other->interiorLighting);
    EXPECT_EQ(vehGetCurrentBuilding(nullptr), nullptr);
    // A second flag is set before the vehicle goes outside, so that clearing the whole flags3 word
    // instead of one bit would be noticed.
    other->objectData->root->flags3 |= OBJECT3_CASTER;
    vehApplyBuildingProbe(other, {});
    EXPECT_FALSE(interior(other));
    EXPECT_FALSE(other->interiorLighting);
    EXPECT_TRUE(other->objectData->root->flags3 & OBJECT3_CASTER) << "the other bits stay";
    // No model tree (or no vehicle): nothing to mark.
    Vehicle bare;
    // Starts as true because an empty probe would set it to false. Still being true at the end
    // proves that the calls return before they touch the vehicle.
    bare.interiorLighting = true;
    vehApplyBuildingProbe(&bare, {});
    vehUpdateBuildingPresence(&bare);
    vehUpdateBuildingPresence(nullptr);
    vehApplyBuildingProbe(nullptr, {});
    EXPECT_TRUE(bare.interiorLighting);
}

TEST_F(VehBuilding, TheFrameStepsProbeEveryHalfSecondAndNeverAHiddenModel)
{
    // Without a physics world the probe finds nothing: outside.
    Vehicle* other = make(3, false);
    // Starts the interval at the current frame, so the first step is measured from here.
    other->lastBuildingCheck = gmlpFrameTime;
    struct Step {
        uint32_t after;
        bool visible;
        bool probed;
    } steps[] = {{500, true, false}, {501, true, true}, {200, true, false},
                 // A hidden model is not probed, but the check counts.
                 {301, false, false}, {500, true, false}, {1, true, true}};
    // From 10000 the clock reads 10500, 11001, 11201, 11502, 12002 and 12003. The interval must
    // exceed 500: 10500 is exactly 500 after the start and is skipped, while 11001 probes. At
    // 11502 the hidden model uses up its check, so 12002 is again exactly 500 later and only 12003
    // probes.
    for (const Step& s : steps) {
        gmlpFrameTime += s.after;
        // Serves as a marker: a probe that finds nothing clears the bit, so a bit that is still
        // set means no probe ran.
        other->objectData->root->flags3 |= OBJECT3_INTERIOR;
        if (s.visible)
            other->objectData->root->flags |= OBJECT_VISIBLE;
        else
            other->objectData->root->flags &= ~uint32_t(OBJECT_VISIBLE);
        vehCheckBuildingPresence(other);
        EXPECT_EQ(!interior(other), s.probed) << s.after;
    }
}

class VehBuildingRay : public physfakes::World {};

TEST_F(VehBuildingRay, TheFirstObjectWithin32MetresBelowDecides)
{
    const double lo[3] = {-5, -5, 0}, hi[3] = {5, 5, 2};
    OBJECT* roof = physfakes::makeBox("roof", lo, hi);
    physBuildObjectCollider(roof, physGetObjectSpace(), PHYS_CAT_GROUND, 0);
    // Within reach of a ray from the roof too: the first object met decides.
    const double deepLo[3] = {-5, -5, -25}, deepHi[3] = {5, 5, -23};
    OBJECT* floor = physfakes::makeBox("floor", deepLo, deepHi);
    physBuildObjectCollider(floor, physGetObjectSpace(), PHYS_CAT_GROUND, 0);
    const double otherLo[3] = {20, -5, 0}, otherHi[3] = {30, 5, 2};
    OBJECT* other = physfakes::makeBox("other", otherLo, otherHi);
    // The category differs from PHYS_CAT_GROUND, so the ray must pass this box by although it is
    // as near as the roof.
    physBuildObjectCollider(other, physGetObjectSpace(), 1u, 0);
    // The roof's top is at z 2 and the floor's at -23. From 2.2 the floor is 25.2 m down, in reach
    // but behind the roof; from 31 the roof is 29 m down; from 40 it is 38 m, too far. From -10
    // the roof is overhead and does not count, as the ray only goes down. At x 12 the point lies
    // between the boxes that end at 5 and begin at 20.
    struct Case {
        const char* what;
        double at[3];
        OBJECT* found;
    } cases[] = {
        {"on the roof: the roof, not the floor under it", {0, 0, 2.2}, roof},
        {"between roof and floor", {0, 0, -10}, floor},
        {"high over the roof, still within reach", {0, 0, 31}, roof},
        {"nothing within 32 m", {0, 0, 40}, nullptr},
        {"beside the house", {12, 0, 2.2}, nullptr},
        {"over another kind of geometry", {25, 0, 2.2}, nullptr},
    };
    for (const Case& c : cases) {
        const VehBuildingProbe probe = vehProbeBuilding(c.at);
        EXPECT_EQ(probe.object, c.found) << c.what;
        EXPECT_FALSE(probe.inside) << c.what; // no interior material
        EXPECT_EQ(probe.building, nullptr) << c.what;
    }
}

} // namespace
