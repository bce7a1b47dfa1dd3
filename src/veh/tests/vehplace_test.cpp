// The own vehicle's model placement, the model bounds, the hit-box near test, the damage-state
// reset, the type's part look-ups and the end of the own vehicle's life.
#include "veh/vehmodel.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "fx/fxmgr.h"
#include "hud/pers.h"
#include "core/world.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/netjournal.h"
#include "ui/chat.h"
#include "net/sto.h"
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Each test gets a fresh fixture. Vehicles from own() share the one type_, so setting a field of
// it changes the type for them all. As a fixture member type_ outlives TearDown, so vehicles
// released there still have a valid type.
class VehPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If this fails, gtest skips the test body but still runs TearDown, which therefore has to
        // cope with a SetUp that stopped here.
        ASSERT_TRUE(obmainInit());
        rnmainOnline = 0;
        // Ten seconds in milliseconds, high enough that the tests can subtract half a second or
        // four seconds from the unsigned clock without wrapping below zero.
        gmlpFrameTime = 10000;
        savedScale_ = rnmainWorldScale;
        // At a scale of 1, matrix translations can be compared directly with positions in metres.
        rnmainWorldScale = 1.0f;
        worldSetOrigin(Vec3d{0, 0, 0});
        vehPoolReset();
        netJournalClear();
    }
    void TearDown() override
    {
        // The head of the list is fetched anew each round, so both branches must take the vehicle
        // off the list or the loop would not end.
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
        vehSetPlayerVehicleStandIn(nullptr);
        vehPoolReset();
        rnmainWorldScale = savedScale_;
        // Object handling goes down last, because releasing the vehicles above still has their
        // model nodes to deal with.
        obmainKill();
    }
    // A listed vehicle with a modelling record and a one-node model.
    Vehicle* own(int32_t id = 1)
    {
        Vehicle* v = nullptr;
        // A fatal ASSERT returns without a value and would not compile in a function that returns
        // a pointer, so a failed allocation is only recorded here.
        EXPECT_EQ(vehAllocVehicle(&v), 0);
        v->vehicleId = id;
        // TearDown picks between releasing and merely unlinking by this flag. Without it the
        // record and the model made below would not go through vehReleaseVehicle.
        v->stateFlags |= VEH_STATE_IN_USE;
        v->type = &type_;
        v->modelData = new VehicleModelData();
        mlInitModelData(v->modelData);
        // The link runs both ways, since functions such as mlUpdateWorldState are handed only the
        // record and not the vehicle.
        v->modelData->vehicle = v;
        v->objectData = new VehicleObjectData;
        v->objectData->root = obNewWorldObject();
        v->objectData->root->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        return v;
    }
    VehicleType type_;
    // The initial 1 matters when SetUp stops at its first check: TearDown then writes this value
    // back without a scale having been saved.
    float savedScale_ = 1;
};

// The advance is velocity times the record's age: (10000 - 9500) ms at 1 m/s turns 10 into 10.5. A
// time of 0 counts as no time at all, otherwise ten seconds would give 20, and a time later than
// the frame must not move the model, neither backwards nor by a wrapped unsigned difference.
TEST_F(VehPlace, OwnModelFollowsTheRecordAdvancedToTheFrame)
{
    struct Row {
        int32_t carrier;
        uint32_t modelTime;
        double x;
    };
    // Half a second after the last tick at 1 m/s: half a metre on, unless riding a carrier.
    const Row rows[] = {{0, 9500, 10.5}, {7, 9500, 10.0}, {0, 0, 10.0}, {0, 10500, 10.0}};
    for (const Row& r : rows) {
        Vehicle* v = own();
        VehicleModelData& d = *v->modelData;
        d.worldState.velocity[0] = 1;
        d.worldState.angles[2] = 0.25;
        d.modelPosition[0] = 10;
        d.modelPosition[1] = 20;
        d.modelPosition[2] = 5;
        d.modelTime = r.modelTime;
        v->carrierId = r.carrier;
        EXPECT_EQ(vehPlaceOwnModel(v), 0);
        EXPECT_DOUBLE_EQ(v->motion.display.position[0], r.x) << r.carrier << " " << r.modelTime;
        // Placing the own vehicle also fills the received state, not just the displayed one; the
        // gunner's test below has to allow for that.
        EXPECT_DOUBLE_EQ(v->motion.received.position[1], 20);
        EXPECT_DOUBLE_EQ(d.frameState.position[0], r.x);
        EXPECT_DOUBLE_EQ(d.frameState.angles[2], 0.25);
        EXPECT_NEAR(v->objectData->root->matrix[12], r.x, 1e-5);
        EXPECT_NEAR(v->objectData->root->matrix[14], -5, 1e-5); // render z is the height negated
        vehReleaseVehicle(v);
    }
}

// With control mode 2 the source of the position depends on lastStamp: at 0 the vehicle's own
// record is used, otherwise the received state is, and it is then written back into the record.
TEST_F(VehPlace, GunnerTakesTheHostsState)
{
    Vehicle* v = own();
    VehicleModelData& d = *v->modelData;
    d.controlMode = 2;
    d.modelPosition[0] = 1;
    v->motion.received.position[0] = 300;
    v->motion.received.position[2] = 7;
    // A value neither source holds, so the 1 expected below can only come from the call.
    v->motion.display.position[0] = -1;
    v->motion.lastStamp = 0; // nothing received yet: still its own record
    vehPlaceOwnModel(v);
    EXPECT_DOUBLE_EQ(v->motion.display.position[0], 1);
    // Set again because placing from the own record may have overwritten the received state.
    v->motion.received.position[0] = 300;
    v->motion.received.position[2] = 7;
    v->motion.lastStamp = 5;
    vehPlaceOwnModel(v);
    // The host's position has to reach the record's modelPosition, state and frameState as well as
    // the matrix, so later steps that start from the record agree with what is drawn.
    EXPECT_DOUBLE_EQ(d.modelPosition[0], 300);
    EXPECT_DOUBLE_EQ(d.state.position[2], 7);
    EXPECT_DOUBLE_EQ(d.frameState.position[0], 300);
    EXPECT_NEAR(v->objectData->root->matrix[12], 300, 1e-3);
    EXPECT_EQ(vehPlaceOwnModel(nullptr), 0);
}

// The own vehicle's orientation is written where its model is placed, and the model drawn, the
// body matrix of its simulation, the orientation and the hit map placed from it are one turn,
// whether it flies its own record or a gunner rides the host's state. The second angle pitches
// (the forward axis leaves the level, the side axis stays on it); the first rolls.
TEST_F(VehPlace, OwnOrientationIsTheDrawnAndSimulatedTurn)
{
    struct Row {
        double angles[3]; // the record's, before the world convention
        int level;        // the axis that stays level (0 side, 1 forward), -1 none
    };
    const Row rows[] = {{{0, 0, 1.5707963}, -1}, {{0.3, 0, 0}, 1},  {{0, -0.4, 0}, 0},
                        {{0, 0.4, 2.5}, 0},      {{-0.5, 0, 1.0}, 1}, {{0.2, -0.5, 2.1}, -1}};
    // Changes between z up and z down. Entry (r, c) is multiplied by flip[r] * flip[c], so entries
    // with just one index equal to 2 change sign, as (0, 2) does with 1 * -1, while (2, 2) keeps
    // its sign with -1 * -1.
    const double flip[3] = {1, 1, -1};
    for (int gunner = 0; gunner < 2; ++gunner) {
        for (const Row& row : rows) {
            const auto* a = row.angles;
            SCOPED_TRACE(testing::Message() << gunner << " " << a[0] << " " << a[1] << " " << a[2]);
            Vehicle* v = own();
            VehicleModelData& d = *v->modelData;
            OBJECT* outside = obNewWorldObject();
            outside->flags = OBJECT_VISIBLE | OBJECT_GROUP;
            // The node has no turn of its own, so once placed its rotation must equal the root's.
            obtreeAppendChild(v->objectData->root, outside);
            v->objectData->outside = outside;
            std::memcpy(d.state.angles, row.angles, sizeof d.state.angles);
            // Works out worldState and bodyToWorld from the angles just copied in. It has to run
            // before the copy below, which is the reference for the simulated turn.
            mlUpdateWorldState(&d);
            // A copy by value, so nothing the placement writes into the record can alter what it
            // is compared with.
            const VehicleModelData simulated = d;
            if (gunner) {
                d.controlMode = 2;
                v->motion.lastStamp = 5;
                // The gunner is given the converted world angles, not the raw ones of the row, so
                // both passes must end in the same orientation.
                std::memcpy(v->motion.received.angles, d.worldState.angles, sizeof d.worldState.angles);
            }
            vehPlaceOwnModel(v);
            // Runs after the root has been placed, because the hit map takes its turn from there.
            vehPlaceModelPart(v, 8);
            const float* m = v->objectData->root->matrix;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    // The orientation is stored as nine values in rows of three, the model matrix
                    // in rows of four, hence the different strides for the same entry.
                    const double got = v->orientation[r * 3 + c];
                    EXPECT_NEAR(got, flip[r] * flip[c] * m[r * 4 + c], 1e-5) << "drawn, row " << r << " col " << c;
                    EXPECT_NEAR(got, simulated.bodyToWorld[r][c], 1e-5) << "simulated, row " << r << " col " << c;
                    EXPECT_NEAR(outside->matrix[r * 4 + c], m[r * 4 + c], 1e-5) << "hit map, row " << r << " col " << c;
                }
            }
            if (row.level >= 0) {
                // The third value of an axis row is its height component. 1 - level picks the
                // other horizontal axis: for level 0 that is row 1. The smallest single tilt in
                // the rows is 0.3, whose sine of about 0.296 clears the limit of 0.2.
                EXPECT_NEAR(v->orientation[row.level * 3 + 2], 0, 1e-6) << "stays level";
                EXPECT_GT(std::fabs(v->orientation[(1 - row.level) * 3 + 2]), 0.2) << "tilts";
            }
            vehReleaseVehicle(v);
        }
    }
}

TEST_F(VehPlace, BoundsOfDrawnObjectsOnly)
{
    VehicleObjectData d;
    OBJECT* a = obNewWorldObject();
    OBJECT* b = obNewWorldObject();
    OBJECT* hidden = obNewWorldObject();
    for (OBJECT* o : {a, b, hidden}) {
        o->flags = OBJECT_VISIBLE;
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this is the identity.
        for (int i = 0; i < 16; ++i)
            o->matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
        for (int k = 0; k < 3; ++k) {
            o->localMin[k] = -1;
            o->localMax[k] = 1;
        }
    }
    // The walk starts at a and has to follow both kinds of link: the sibling to reach b, the child
    // to reach the hidden object.
    a->sibling = b;
    b->child = hidden;
    b->matrix[12] = 10; // moved along x
    // Shifts b's box on y, so its upper edge is 1 + 2 = 3, just as the matrix makes the x edge 1 +
    // 10 = 11.
    b->offsetPoint[1] = 2;
    hidden->flags2 |= OBJECT2_HIDDEN;
    // Were the hidden object counted, the upper y bound would be 101 instead of 3.
    hidden->matrix[13] = 100;
    vehComputeModelBounds(&d, a, 1);
    EXPECT_FLOAT_EQ(d.boundsMin[0], -1);
    EXPECT_FLOAT_EQ(d.boundsMax[0], 11);
    EXPECT_FLOAT_EQ(d.boundsMax[1], 3);
    EXPECT_FLOAT_EQ(d.boundsMin[2], -1);
    // With b skipped only a's box is left, and the x bound falls back to 1. That also shows that a
    // last argument of 1 starts the bounds afresh.
    b->flags |= OBJECT_SKIPDRAWING;
    vehComputeModelBounds(&d, a, 1);
    EXPECT_FLOAT_EQ(d.boundsMax[0], 1);
    // Without the first flag the bounds only grow.
    b->flags &= ~OBJECT_SKIPDRAWING;
    // Started from b alone, whose box covers 9 to 11 on x, so the lower bound of -1 can only be
    // left over from the previous call.
    vehComputeModelBounds(&d, b, 0);
    EXPECT_FLOAT_EQ(d.boundsMin[0], -1);
    EXPECT_FLOAT_EQ(d.boundsMax[0], 11);
    // The links are undone first so that the three deletions don't depend on how obDeleteObject
    // treats children and siblings.
    a->sibling = nullptr;
    b->child = nullptr;
    for (OBJECT* o : {a, b, hidden})
        obDeleteObject(o);
}

TEST(VehHitBoxes, NearByTheFarthestRange)
{
    // Ranges are squared distances, so 2500 stands for 50 m. At 49 m the first entry, 100, is
    // already exceeded, which shows that the largest entry decides and not the first.
    const float ranges[8] = {100, 2500, 0, 0, 0, 0, 0, 0};
    struct Row {
        double d[3];
        float fov;
        bool near;
    };
    const Row rows[] = {
        {{49, 0, 0}, 90, true},   // 2401 < 2500
        {{51, 0, 0}, 90, false},  // 2601
        {{0, 0, 99}, 90, true},   // height halved: 2450
        {{49, 0, 0}, 100, false}, // a wider view: 2667
        {{0, 0, 0}, 90, true},
    };
    // The view angle scales the squared distance by fov / 90: 2401 * 100 / 90 is about 2667, past
    // 2500. The height is halved before squaring: 99 becomes 49.5, and its square is about 2450.
    for (const Row& r : rows)
        EXPECT_EQ(vehHitBoxesNear(ranges, r.d, r.fov), r.near) << r.d[0] << " " << r.d[2] << " " << r.fov;
    // With no range set even a distance of 0 is not near, so the comparison has to be strict: 0 is
    // not less than 0.
    const float none[8] = {};
    const double here[3] = {0, 0, 0};
    EXPECT_FALSE(vehHitBoxesNear(none, here, 90));
}

TEST_F(VehPlace, HitBoxesOfNearVehiclesButNotOfSoldiers)
{
    // The refresh is observed through the net journal; rfind with position 0 matches only lines
    // that begin with the name.
    const auto refreshed = [] {
        const auto& lines = netJournalLines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("weapRefreshVehicleHitBoxes", 0) == 0; });
    };
    struct Row {
        int category;
        double x;
        bool refreshed;
    };
    const Row rows[] = {{VEH_TYPE_GROUND, 10, true}, {VEH_TYPE_GROUND, 1000, false}, {VEH_TYPE_PERSON, 10, false}};
    for (const Row& r : rows) {
        Vehicle* v = own();
        // Set after own() with effect on this vehicle, since it holds a pointer to type_ and not a
        // copy.
        type_.Type = r.category;
        // A squared range again: 10 m gives 100 and is inside, 1000 m gives a million and is
        // outside. The soldier at 10 m is near enough and is turned down by category alone.
        v->objectData->lodRangeOut[2] = 2500;
        // Both states get the position, so the outcome doesn't hang on which of them the distance
        // is taken from.
        v->modelData->worldState.position[0] = r.x;
        v->modelData->state.position[0] = r.x;
        // Cleared for each row, or a refresh journalled for an earlier vehicle would count for
        // this one.
        netJournalClear();
        EXPECT_EQ(vehRefreshHitBoxesIfNear(v), 0);
        EXPECT_EQ(refreshed(), r.refreshed) << r.category << " " << r.x;
        vehReleaseVehicle(v);
    }
}

TEST_F(VehPlace, DamageStateResetAndPartLookups)
{
    type_.stateCount = 3;
    // The state with class 1 is the one the reset must leave alone: its value stays 9 below while
    // those with classes 2 and 4 return to 0.
    const int classes[3] = {2, 1, 4};
    const char* names[3] = {"turret", "hulk", "smoke"};
    for (int i = 0; i < 3; ++i) {
        type_.states[i].StateType = classes[i];
        std::snprintf(type_.states[i].name, 32, "%s", names[i]);
    }
    std::snprintf(type_.states[5].name, 32, "beyond"); // after the first unnamed entry
    // Placed at index 1 so that the look-up has to go past the first entry to find it.
    std::snprintf(type_.massEntries[1].name, 64, "engine");
    Vehicle* v = own();
    for (int i = 0; i < 3; ++i)
        v->stateValue[i] = 9;
    v->damaged = 1;
    v->endedTime = 5;
    v->groupFlags[3] = 1;
    v->slotFlags[2][1] = 1;
    // The second argument decides bit 30 of the status: 0 leaves it clear, 1 sets it in the call
    // further down.
    vehResetDamageState(v, 0);
    EXPECT_EQ(v->stateValue[0], 0);
    EXPECT_EQ(v->stateValue[1], 9);
    EXPECT_EQ(v->stateValue[2], 0);
    EXPECT_EQ(v->damaged, 0);
    EXPECT_EQ(v->endedTime, 0u);
    EXPECT_EQ(v->groupFlags[3], 0u);
    EXPECT_EQ(v->slotFlags[2][1], 0u);
    EXPECT_EQ(v->status & (1u << 30), 0u);
    vehResetDamageState(v, 1);
    EXPECT_NE(v->status & (1u << 30), 0u);

    EXPECT_EQ(vehTypeFindPart(&type_, "hulk"), &type_.states[1]);
    // Names are compared with case, so "Hulk" does not find "hulk".
    EXPECT_EQ(vehTypeFindPart(&type_, "Hulk"), nullptr);
    EXPECT_EQ(vehTypeFindPart(&type_, "beyond"), nullptr);
    EXPECT_EQ(vehTypeFindPart(nullptr, "hulk"), nullptr);
    EXPECT_EQ(vehTypeFindDamageBody(&type_, "engine"), &type_.massEntries[1]);
    // Unlike vehTypeFindPart, this look-up answers a miss with an entry whose name is empty, and a
    // null type yields that same entry. Callers must therefore check the name, not the pointer, to
    // tell a miss.
    const VehicleMassEntry* none = vehTypeFindDamageBody(&type_, "wing");
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->name, "");
    EXPECT_EQ(vehTypeFindDamageBody(nullptr, "wing"), none);
}

// The limit is strict: 4000 ms after endedTime the life goes on, at 4001 ms it ends. The end
// clears the jolt and the wreck's damage and removes the vehicles with ids 1 and 2, but keeps the
// one with a negative id.
TEST_F(VehPlace, OwnVehicleEndsFourSecondsAfterItsEnd)
{
    Vehicle* v = own(1);
    Vehicle* other = own(2);
    Vehicle* tracked = own(-3); // stands for a server-tracked object
    fxClearScreenEffects();
    fxScreenJoltWound(2, 5000);
    const FxJolt* jolt = fxJoltEntry(1, persGetCrewPosition());
    ASSERT_NE(jolt, nullptr);
    // Checked up front, because a jolt that never started would make the later check for 0 pass
    // without proof.
    ASSERT_EQ(jolt->active, 1) << "a wound's jolt of this life";
    // A building this life wrecked.
    OBJECT* house = obNewWorldObject();
    obSetName(house, "house");
    trnObjectEntry* wrecked = trncdAddTerrainObject(house, 0, 0, 7001, 0);
    ASSERT_NE(wrecked, nullptr);
    wrecked->damageState = TRN_DESTROYED;
    v->endedTime = gmlpFrameTime - 4000;
    EXPECT_EQ(vehOwnFrameStep(v), 0);
    EXPECT_EQ(vehFindById(1), v);
    EXPECT_EQ(jolt->active, 1) << "the life goes on";
    EXPECT_EQ(wrecked->damageState, TRN_DESTROYED);
    v->endedTime = gmlpFrameTime - 4001;
    // A result of -1 tells the caller that the vehicle is gone. From here v and other must not be
    // dereferenced, so they are looked up by id.
    EXPECT_EQ(vehOwnFrameStep(v), -1);
    EXPECT_EQ(jolt->active, 0) << "the effects end with the life";
    EXPECT_EQ(wrecked->damageState, 0) << "the terrain's objects start the next life whole";
    // The fixture doesn't remove terrain entries, so the test takes out the one it added.
    trncdRemoveTerrainObject(wrecked);
    EXPECT_EQ(vehFindById(1), nullptr);
    EXPECT_EQ(vehFindById(2), nullptr);
    EXPECT_EQ(vehFindById(-3), tracked);
    (void)other;
}

TEST_F(VehPlace, EveryFrameStepRefreshesTheVehiclesWorldMarker)
{
    Vehicle* v = own(1);
    v->side = 1;
    vehSetPlayerVehicleStandIn(v);
    Vehicle* enemy = own(2);
    enemy->side = 2;
    delete enemy->modelData;
    // A vehicle without a modelling record stands for a remote one here and is stepped by
    // vehRemoteFrameStep.
    enemy->modelData = nullptr;
    enemy->motion.display.position[0] = enemy->position[0] = 1200;
    // Both colours start at 0, so a top byte of 0xFF afterwards must have been written by the
    // frame steps.
    ASSERT_EQ(v->markerColor, 0u);
    ASSERT_EQ(enemy->markerColor, 0u);
    EXPECT_EQ(vehOwnFrameStep(v), 0);
    EXPECT_EQ(v->markerColor >> 24, 0xFFu) << "the own vehicle's marker was worked out";
    vehRemoteFrameStep(enemy);
    EXPECT_EQ(enemy->markerColor >> 24, 0xFFu) << "a remote vehicle's marker within 1500 m has its colour";
    EXPECT_NE(enemy->markerColor, v->markerColor) << "an enemy is marked apart from a friend";
}

TEST_F(VehPlace, CollisionSpaceHoldsTheHitMapTreesAndGoesWithTheModel)
{
    EXPECT_EQ(vehCollisionCategory(VEH_TYPE_PERSON), 256u);
    EXPECT_EQ(vehCollisionCategory(VEH_TYPE_AIR), 1024u);
    EXPECT_EQ(vehCollisionCategory(VEH_TYPE_GROUND), 512u);
    EXPECT_EQ(vehCollisionCategory(VEH_TYPE_SEA), 2048u);
    // The floater's value is the other four together: 256 + 512 + 1024 + 2048 = 3840.
    EXPECT_EQ(vehCollisionCategory(VEH_TYPE_FLOATER), 3840u);
    Vehicle* v = own();
    vehSetupCollision(v); // no physics world: nothing
    EXPECT_EQ(v->physicsGeom, nullptr);
    physCreateWorld();
    ASSERT_TRUE(physIsCreated());
    // The smallest mesh a collider can be built from, three vertices and one triangle; without
    // moving vertices 1 and 2 it would have no area.
    OBJECT* outside = obCreateMeshObject("outside", 3, 1);
    outside->flags = OBJECT_VISIBLE;
    outside->baseVertices[1].pos[0] = 1;
    outside->baseVertices[2].pos[1] = 1;
    outside->indices[0] = 0;
    outside->indices[1] = 1;
    outside->indices[2] = 2;
    obtreeAppendChild(v->objectData->root, outside);
    v->objectData->outside = outside;
    OBJECT* inside = obDuplicateObject(outside);
    obSetName(inside, "inside");
    obtreeAppendChild(v->objectData->root, inside);
    v->objectData->inside = inside;
    OBJECT* walk = obDuplicateObject(outside);
    obSetName(walk, "walk");
    obtreeAppendChild(v->objectData->root, walk);
    v->objectData->walk = walk;
    vehSetupCollision(v);
    EXPECT_NE(walk->collider, nullptr);
    ASSERT_NE(v->physicsGeom, nullptr);
    EXPECT_NE(outside->collider, nullptr);
    EXPECT_NE(inside->collider, nullptr);
    dxSpace* space = v->physicsGeom;
    // Repeating the set-up must not build a second space, as the first would then be left without
    // an owner.
    vehSetupCollision(v); // a second call keeps the space
    EXPECT_EQ(v->physicsGeom, space);
    // Taking the space down also clears the collider pointers of all three trees, so none is left
    // pointing at freed geometry and the set-up can be run again.
    vehDestroyCollision(v);
    EXPECT_EQ(v->physicsGeom, nullptr);
    EXPECT_EQ(outside->collider, nullptr);
    EXPECT_EQ(inside->collider, nullptr);
    EXPECT_EQ(walk->collider, nullptr);
    vehSetupCollision(v);
    EXPECT_NE(v->physicsGeom, nullptr);
    // Has to come before physDestroyWorld, while the physics the space belongs to is still up.
    vehReleaseVehicle(v); // frees the space with the model
    physDestroyWorld();
}

// The colliders are built before the model is moved, so their boxes end up at the new place only
// if setting the root's world position carries them along.
TEST_F(VehPlace, AnothersVehicleCollidersStandWhereItsModelIsPlaced)
{
    physCreateWorld();
    ASSERT_TRUE(physIsCreated());
    physSetWorldOriginXY(0, 0);
    const struct {
        int32_t type;
        double at[3];
        double heading;
    } rows[] = {{VEH_TYPE_GROUND, {42400, 15230, 380}, 0},
                {VEH_TYPE_GROUND, {-150, 75, 12}, 1.5707963},
                {VEH_TYPE_PERSON, {300, -40, 2}, 0}};
    int id = 10;
    for (const auto& r : rows) {
        // Declared inside the loop, so the vehicle pointing at it has to be released before the
        // round ends.
        VehicleType type;
        type.Type = r.type;
        Vehicle* v = own(id++);
        v->type = &type;
        mlFreeModelData(v->modelData); // another's: no modelling record
        v->modelData = nullptr;
        // A 2 x 4 x 3 m hull about the model's origin (physics frame, z up from 0).
        const double lo[3] = {-1, -2, 0}, hi[3] = {1, 2, 3};
        OBJECT* hull = obCreateMeshObject("outside", 8, 12);
        hull->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
        // The bits of i choose the corner: i = 5 has bits 1 and 4, giving x = 1, y = -2 and height
        // 3. The height is stored negated, as -3, because mesh z points down.
        for (int i = 0; i < 8; ++i) {
            hull->baseVertices[i].pos[0] = float((i & 1) ? hi[0] : lo[0]);
            hull->baseVertices[i].pos[1] = float((i & 2) ? hi[1] : lo[1]);
            hull->baseVertices[i].pos[2] = -float((i & 4) ? hi[2] : lo[2]);
        }
        static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        // Each quad q is split into the triangles q0 q1 q2 and q0 q2 q3, so six quads fill the 12
        // triangles, or 36 indices, the mesh was created with.
        int k = 0;
        for (const auto& q : quads)
            for (int t : {q[0], q[1], q[2], q[0], q[2], q[3]})
                hull->indices[k++] = uint16_t(t);
        obtreeAppendChild(v->objectData->root, hull);
        v->objectData->outside = hull;
        vehSetupCollision(v); // built where the model was made
        ASSERT_NE(hull->collider, nullptr);
        ASSERT_FALSE(hull->collider->geoms.empty());
        const double angles[3] = {0, 0, r.heading};
        objSetWorldPosition(v->objectData->root, r.at, angles);
        double centre[3];
        // Geometry lives in physics coordinates relative to the world origin, so the expected
        // centre is converted before comparing.
        physToLocalPosition(centre, r.at);
        // Turned a quarter, the hull's long side lies along x.
        const bool turned = r.heading != 0;
        const double half[2] = {turned ? 2.0 : 1.0, turned ? 1.0 : 2.0};
        for (const auto& g : hull->collider->geoms) {
            // ODE returns the box as min and max pairs: x, x, y, y, z, z. The tolerance of 0.05
            // leaves room for rounding: near 42400 neighbouring single-precision values lie about
            // 0.004 apart.
            dReal box[6];
            dGeomGetAABB(g.geom, box);
            EXPECT_NEAR(box[0], centre[0] - half[0], 0.05) << r.at[0];
            EXPECT_NEAR(box[1], centre[0] + half[0], 0.05) << r.at[0];
            EXPECT_NEAR(box[2], centre[1] - half[1], 0.05) << r.at[0];
            EXPECT_NEAR(box[3], centre[1] + half[1], 0.05) << r.at[0];
            // The model's origin is at the bottom of the hull, so the height runs from the centre
            // up to 3 m above it, not half to either side.
            EXPECT_NEAR(box[4], centre[2], 0.05) << r.at[0];
            EXPECT_NEAR(box[5], centre[2] + 3, 0.05) << r.at[0];
        }
        vehReleaseVehicle(v);
    }
    physDestroyWorld();
}

// As a model file has it: the hull hangs below the hit map's "outside", whose children the
// model walk never enters (they aren't drawn). Another's placed model takes them along all the
// same: left where they were built, every soldier's ground ray met every tank's hull under him.
TEST_F(VehPlace, AnothersHitMapCollidersBelowTheTreeTopFollowThePlacedModel)
{
    physCreateWorld();
    ASSERT_TRUE(physIsCreated());
    physSetWorldOriginXY(0, 0);
    const struct {
        double at[3];
        double heading;
    } rows[] = {{{42400, 15230, 380}, 0}, {{-150, 75, 12}, 1.5707963}};
    int id = 20;
    for (const auto& r : rows) {
        VehicleType type;
        type.Type = VEH_TYPE_GROUND;
        Vehicle* v = own(id++);
        v->type = &type;
        mlFreeModelData(v->modelData);
        v->modelData = nullptr;
        OBJECT* hitMap = obNewWorldObject();
        obSetName(hitMap, "hitmap");
        hitMap->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        obtreeAppendChild(v->objectData->root, hitMap);
        OBJECT* outside = obNewWorldObject();
        obSetName(outside, "outside");
        outside->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        // This flag keeps the model walk out of the children, so the hull can't be reached by the
        // ordinary placing of drawn nodes.
        outside->flags2 |= OBJECT2_NOCHILDREN;
        obtreeAppendChild(hitMap, outside);
        const double lo[3] = {-1, -2, 0}, hi[3] = {1, 2, 3};
        OBJECT* hull = obCreateMeshObject("hull", 8, 12);
        hull->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
        for (int i = 0; i < 8; ++i) {
            hull->baseVertices[i].pos[0] = float((i & 1) ? hi[0] : lo[0]);
            hull->baseVertices[i].pos[1] = float((i & 2) ? hi[1] : lo[1]);
            hull->baseVertices[i].pos[2] = -float((i & 4) ? hi[2] : lo[2]);
        }
        static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        int k = 0;
        for (const auto& q : quads)
            for (int t : {q[0], q[1], q[2], q[0], q[2], q[3]})
                hull->indices[k++] = uint16_t(t);
        obtreeAppendChild(outside, hull);
        // The walkable surfaces' tree too, with no "inside" between the two.
        OBJECT* walk = obNewWorldObject();
        obSetName(walk, "walk");
        walk->flags = OBJECT_VISIBLE | OBJECT_GROUP;
        walk->flags2 |= OBJECT2_NOCHILDREN;
        obtreeAppendChild(hitMap, walk);
        // Copied before the set-up, so the deck gets a collider of its own and must be moved
        // separately from the hull.
        OBJECT* deck = obDuplicateObject(hull);
        obtreeAppendChild(walk, deck);
        v->objectData->hitMap = hitMap;
        v->objectData->outside = outside;
        v->objectData->walk = walk;
        vehSetupCollision(v);
        // Shows that building colliders does descend below "outside", although the model walk
        // doesn't.
        ASSERT_NE(hull->collider, nullptr);
        ASSERT_FALSE(hull->collider->geoms.empty());
        ASSERT_NE(deck->collider, nullptr);
        // Here the place is given through the displayed motion and applied by vehupdatePlaceModel,
        // the whole path for another's vehicle, rather than by moving the root directly.
        std::memcpy(v->motion.display.position, r.at, sizeof r.at);
        v->motion.display.angles[0] = v->motion.display.angles[1] = 0;
        v->motion.display.angles[2] = r.heading;
        vehupdatePlaceModel(v);
        double centre[3];
        physToLocalPosition(centre, r.at);
        const bool turned = r.heading != 0;
        const double half[2] = {turned ? 2.0 : 1.0, turned ? 1.0 : 2.0};
        for (const OBJECT* part : {hull, deck}) {
            for (const auto& g : part->collider->geoms) {
                dReal box[6];
                dGeomGetAABB(g.geom, box);
                EXPECT_NEAR(box[0], centre[0] - half[0], 0.05) << r.at[0] << " " << part->name;
                EXPECT_NEAR(box[1], centre[0] + half[0], 0.05) << r.at[0] << " " << part->name;
                EXPECT_NEAR(box[2], centre[1] - half[1], 0.05) << r.at[0] << " " << part->name;
                EXPECT_NEAR(box[3], centre[1] + half[1], 0.05) << r.at[0] << " " << part->name;
                EXPECT_NEAR(box[4], centre[2], 0.05) << r.at[0] << " " << part->name;
                EXPECT_NEAR(box[5], centre[2] + 3, 0.05) << r.at[0] << " " << part->name;
            }
        }
        vehReleaseVehicle(v);
    }
    physDestroyWorld();
}

TEST_F(VehPlace, DetailClassesGiveTheRangesBackAndTheCarrierFullDetail)
{
    Vehicle* p = own(1);
    vehSetPlayerVehicleStandIn(p);
    Vehicle* other = own(2);
    mlFreeModelData(other->modelData); // a remote vehicle
    other->modelData = nullptr;
    OBJECT* lod1 = obNewWorldObject();
    lod1->flags = OBJECT_GROUP;
    OBJECT* mesh = obNewWorldObject();
    mesh->flags = 0; // not drawn at the moment
    // Linked by hand in both directions, and undone by hand at the end before the nodes are
    // deleted.
    lod1->child = mesh;
    mesh->parent = lod1;
    other->objectData->lods[0] = lod1;
    other->objectData->lodRangeIn[0] = 10;
    other->objectData->lodRangeOut[0] = 500;
    // A value that matches neither range, so the 10 expected below shows that the vehicle's
    // lodRangeIn was written to the mesh.
    mesh->lodInSq = 3;
    vehAssignDetailClasses();
    EXPECT_EQ(other->detailClass, 0);
    EXPECT_FLOAT_EQ(mesh->lodInSq, 10);
    EXPECT_FLOAT_EQ(mesh->lodOutSq, 500);
    // The id of the other vehicle, which makes it the player's carrier; its undrawn mesh then gets
    // the range 0 to 10000 in place of 10 to 500.
    p->carrierId = 2;
    vehAssignDetailClasses();
    EXPECT_EQ(other->detailClass, 0);
    EXPECT_FLOAT_EQ(mesh->lodInSq, 0);
    EXPECT_FLOAT_EQ(mesh->lodOutSq, 10000);
    mesh->flags = OBJECT_VISIBLE; // already drawn: its ranges are left as they are
    vehAssignDetailClasses();
    // The carrier is unchanged, yet the outer range returns from 10000 to 500: a mesh that is
    // already visible gets the vehicle's own range and is passed over by the widening.
    EXPECT_FLOAT_EQ(mesh->lodOutSq, 500);
    p->carrierId = 0;
    lod1->child = nullptr;
    mesh->parent = nullptr;
    obDeleteObject(mesh);
    obDeleteObject(lod1);
    vehSetPlayerVehicleStandIn(nullptr);
}

// State crosses between different structures here: the record's frameState becomes the clone's
// received motion, and the record's groupFiring becomes groupFlags on the vehicle.
TEST_F(VehPlace, CloneTakesThePlayersStateAndStandsStill)
{
    Vehicle* player = own(1);
    Vehicle* clone = own(2);
    player->trooperKey = 77;
    player->spawnProtected = 1;
    player->cloneTag = 4;
    player->groupElevation[3] = 0.25f;
    player->modelData->frameState.position[0] = 123;
    player->modelData->groupFiring[5] = 1;
    player->objectData->root->heading = 1.5f;
    // The clone starts out on a carrier and with flag 0x02 set, so the checks for 0 show that the
    // copy clears both.
    clone->carrierId = 9;
    clone->stateFlags |= 0x02;
    gmlpFrameTime = 4242;
    // The last argument forms the handle, "C" followed by 17. The copy marks only the clone: the
    // player's status must stay without the clone bit.
    vehCopyToClone(clone, player, 17);
    EXPECT_TRUE(clone->status & VEH_STATUS_CLONE);
    EXPECT_STREQ(clone->handle, "C17");
    EXPECT_NE(clone->callsignKey, 0u);
    EXPECT_EQ(clone->trooperKey, 77u);
    EXPECT_EQ(clone->spawnProtected, 1);
    EXPECT_EQ(clone->cloneTag, 4);
    EXPECT_FLOAT_EQ(clone->groupElevation[3], 0.25f);
    EXPECT_EQ(clone->groupFlags[5], 1u);
    EXPECT_DOUBLE_EQ(clone->motion.received.position[0], 123);
    EXPECT_FLOAT_EQ(clone->objectData->root->heading, 1.5f);
    EXPECT_EQ(clone->stampTime, 4242u);
    EXPECT_EQ(clone->lastUpdateTime, 4242u);
    EXPECT_EQ(clone->carrierId, 0);
    EXPECT_EQ(clone->stateFlags & 0x02, 0);
    EXPECT_EQ(player->status & VEH_STATUS_CLONE, 0u);
}

TEST_F(VehPlace, CloneCommandMakesAVehicleObjectOfThePlayersType)
{
    type_.WeaponSpec = WEAPON_SPEC{2, 3, 2, 4};
    std::snprintf(type_.Id, sizeof type_.Id, "Tank");
    vehtypeSetTable({type_});
    Vehicle* player = own(1);
    // The player must use the table's entry, because type_ was only copied into the table and its
    // address isn't part of it.
    player->type = vehtypeGetByIndexMutable(0);
    player->modelData->frameState.position[1] = 55;
    vehSetPlayerVehicleStandIn(player);
    // An argument of 0, and later being online, also return 0, so the result doesn't tell whether
    // an object was made. That is settled by the recorded objects and the search by id.
    EXPECT_EQ(vehCloneVehicle(0), 0);
    rnmainOnline = 1;
    EXPECT_EQ(vehCloneVehicle(1), 0);
    rnmainOnline = 0;
    chatForgetRecordedObjects();
    EXPECT_EQ(vehCloneVehicle(1), 0);
    // The object stands for the player's type where the player is; until vehicle objects make
    // their vehicle no clone is listed.
    ServerTrackedObject* found = nullptr;
    for (uint32_t id = 1; id < 100 && !found; ++id)
        found = stoFind(id);
    ASSERT_NE(found, nullptr);
    // The look-up returns the base type; the cast gives null if the tracked object is of another
    // kind.
    auto* object = dynamic_cast<VehicleSTO*>(found);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(chatHasRecordedObjectId(object->id)) << "the chat module keeps the clone's object";
    EXPECT_FALSE(chatHasRecordedObjectId(object->id + 1));
    EXPECT_EQ(object->classId, weapSpecValue(type_.WeaponSpec));
    EXPECT_DOUBLE_EQ(object->position[1], 55);
    EXPECT_EQ(object->name.rfind("C0", 0), 0u);
    EXPECT_LE(object->name.size(), 9u);
    // Skips the "C0" in front, so the rest of the name has to be a number of at least four digits.
    EXPECT_GE(std::stoi(object->name.substr(2)), 1000);
    stoRemoveAll();
    vehSetPlayerVehicleStandIn(nullptr);
    // Released before the table is emptied, because the player's type points into it.
    vehReleaseVehicle(player);
    vehtypeSetTable({});
}

} // namespace
