// Effect rows with a debris pool and effect definitions: bursts, the pieces' return, the hulk
// smoke and hull fire, and the stops.
#include "visdam_fixture.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "fx/datafx.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "fx/fxinst.h"
#include "fx/visdam_local.h"
#include "render/ogl.h"
#include "render/ogl_local.h"
#include "world/obpool.h"

#include <cmath>
#include <string>

namespace {

// Brings up the whole effect stack under the rig, so that bursts, smoke and fires make real
// instances and groups the tests can count. The clock is set by hand: nothing ages until a test
// moves gmlpFrameTime and runs an update.
class VisdamRows : public VisdamRig {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        ASSERT_TRUE(oglMaterialTableCreate());
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/groups");
        gmlpFrameTime = 1000;
        fxSetWeather(0, 0);
        fxInitParticles();
        ASSERT_NE(fxGetDataFx(), nullptr);
        ASSERT_EQ(fxInstanceInit(), 1);
        OBJECT* piece = obNewWorldObject();
        std::snprintf(piece->name, sizeof piece->name, "debris2");
        piece->flags = OBJECT_VISIBLE;
        ASSERT_NE(obpoolRegisterModel("debris2", piece), nullptr);
        // Comes last because the debris pool needs the effect instances and the debris2 model
        // registered above.
        VisdamRig::SetUp(); // makes the rows and the debris pool
    }
    // Undoes SetUp from the top down: the rows go while the instances they refer to still exist,
    // and made_ is emptied before the object system under it is shut down.
    void TearDown() override
    {
        VisdamRig::TearDown();
        fxInstanceKill();
        KillFxSystem();
        fsSetLooseDataDir("");
        oglMaterialTableDestroy();
        made_.clear();
        obmainKill();
    }
};

TEST_F(VisdamRows, BurstsThrowAtMostTenAndThePiecesComeBackAfterFiveSeconds)
{
    ASSERT_EQ(visdamDebrisAvailable(), VISDAM_DEBRIS);
    // Only ordinal 2 gets a node. The calls with ordinals 1 and 16 must return without taking
    // anything from the pool.
    v_.vis.damageNode[2] = dof("wreckage", 0, 0, efx_, 1, 2, 3);
    const int32_t r = v_.visDamageId;
    visdamDebrisBurst(r, 1, 1); // no node for ordinal 1
    visdamDebrisBurst(r, 16, 1);
    EXPECT_EQ(visdamDebrisAvailable(), VISDAM_DEBRIS);
    // The pool holds 32 pieces. Three bursts of ten leave 22, 12 and 2; the fourth throws just the
    // two that remain, and the fifth finds the pool empty and does nothing.
    for (int want : {22, 12, 2, 0, 0}) {
        visdamDebrisBurst(r, 2, 1);
        EXPECT_EQ(visdamDebrisAvailable(), want);
    }
    EXPECT_EQ(fxInstanceActiveCount(), VISDAM_DEBRIS);
    // Each piece flies at 10 m/s from the vehicle's motion, whose y is mirrored.
    v_.velocity[0] = 3;
    v_.velocity[1] = 4;
    v_.velocity[2] = 5;
    // One millisecond past the five seconds a piece lives. The pieces return to the pool in the
    // update, not by the clock alone.
    gmlpFrameTime += 5001;
    fxInstanceUpdate();
    ASSERT_EQ(visdamDebrisAvailable(), VISDAM_DEBRIS);
    visdamDebrisBurst(r, 2, 1);
    int seen = 0;
    // Slots count from 1, since 0 stands for no instance in the rows.
    for (int slot = 1; slot <= FX_INSTANCE_COUNT; ++slot)
        if (const FxInstance* fx = fxInstanceGet(slot); fx && fx->alive && fx->kind == FXI_MODEL) {
            // Takes the vehicle's share out of the piece's velocity. A vehicle moving at (3, 4, 5)
            // contributes (3, -4, 5), hence the plus on y; what remains has a random-looking
            // direction but a length of 10.
            const float d[3] = {fx->velocity[0] - 3, fx->velocity[1] + 4, fx->velocity[2] - 5};
            EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 10.0f, 0.05f);
            ++seen;
        }
    EXPECT_EQ(seen, 10);
    gmlpFrameTime += 5001;
    fxInstanceUpdate();
    EXPECT_EQ(visdamDebrisAvailable(), VISDAM_DEBRIS) << "every piece back in the queue";
}

TEST_F(VisdamRows, HulkSmokeStartsOnceForEveryRowAndStopsTheHullFireForGood)
{
    dof("hfire1", 0, 0, efx_);
    // A deque doesn't move its elements as it grows, so the vehicle addresses handed to the
    // records stay valid.
    std::deque<Vehicle> others;
    // Starts at 1 because the rig's own vehicle already holds one record; the loop fills all the
    // others.
    for (int i = 1; i < VISDAM_RECORDS; ++i) {
        others.emplace_back();
        Vehicle& o = others.back();
        o.type = &type_;
        o.objectData = v_.objectData; // the same model serves
        ASSERT_EQ(visdamCreateVehicleRecord(&o, &o.visDamageId), 1);
    }
    const size_t groups = fxActiveGroupCount();
    // The second pass must add no group: a row whose hullFire already holds the started mark is
    // passed over.
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 1; r <= VISDAM_RECORDS; ++r)
            visdamHulkSmoke(r);
    EXPECT_EQ(fxActiveGroupCount() - groups, size_t(VISDAM_RECORDS));
    for (int r = 1; r <= VISDAM_RECORDS; ++r)
        EXPECT_EQ(visdamGetRecord(r)->hullFire, VISDAM_HULK_SMOKE_STARTED) << r;
    // The mark also blocks a later hull fire, and stopping the fires leaves it in place, so
    // neither call changes the group count.
    visdamHullFire(v_.visDamageId);
    visdamStopFires(v_.visDamageId);
    EXPECT_EQ(row()->hullFire, VISDAM_HULK_SMOKE_STARTED) << "the hulk smoke outlives the fires' stop";
    EXPECT_EQ(fxActiveGroupCount() - groups, size_t(VISDAM_RECORDS));
    for (Vehicle& o : others) {
        visdamReleaseRecord(o.visDamageId, &o);
        // The model data is only borrowed from v_, so the pointer is dropped before these vehicles
        // are destroyed.
        o.objectData = nullptr;
    }
}

TEST_F(VisdamRows, TheTurretLostStopsTheFiresAndLightsTheHull)
{
    dof("hfire1", 0, 0, efx_);
    dof("turretnode", 0, 0, efx_);
    state(1, 5, 18, "turret", 0, 0, 0, "turretnode");
    // A live fire in the row, so that the loss of the turret has something to stop.
    row()->fires[0] = fxInstanceAlloc();
    // The hull fires among the groups (the part's blast makes its own).
    auto hullFires = [] {
        size_t n = 0;
        for (TransformEffect* g : fxActiveGroups())
            n += g->definitionName == "vehiclefire" ? 1 : 0;
        return n;
    };
    // Storing the value does nothing by itself. The next frame compares it with the previous 0 and
    // handles the loss on that change.
    v_.stateValue[1] = 1;
    frame(16);
    EXPECT_TRUE(v_.vis.status & VISDAM_TURRET_LOST);
    EXPECT_EQ(row()->fires[0], 0);
    EXPECT_EQ(row()->hullFire, 1);
    EXPECT_EQ(hullFires(), 1u);
    visdamHullFire(v_.visDamageId);
    EXPECT_EQ(hullFires(), 1u) << "one hull fire at a time";
    EXPECT_EQ(visdamDebrisAvailable(), VISDAM_DEBRIS - 10) << "a major part throws its debris";
}

// A hulk that starts sinking puts out its hull fire; the smoke of a hulk goes on over it.
TEST_F(VisdamRows, ASinkingHulkPutsOutItsHullFireButNotItsSmoke)
{
    dof("hfire1", 0, 0, efx_);
    visdamHullFire(v_.visDamageId);
    ASSERT_EQ(row()->hullFire, 1);
    ASSERT_NE(row()->hullFireEffect, nullptr);
    visdamHulkSink(v_.visDamageId, 30000, 0.0001f);
    EXPECT_EQ(row()->hullFire, 0);
    EXPECT_EQ(row()->hullFireEffect, nullptr);
    // Drops the sinking just begun, so that the second visdamHulkSink below starts from a clean
    // state.
    visdam::forgetSinking(v_.visDamageId);

    visdamHulkSmoke(v_.visDamageId);
    ASSERT_EQ(row()->hullFire, VISDAM_HULK_SMOKE_STARTED);
    // Kept to show that sinking leaves the very same effect running, not a restarted one.
    TransformEffect* smoke = row()->hullFireEffect;
    ASSERT_NE(smoke, nullptr);
    visdamHulkSink(v_.visDamageId, 30000, 0.0001f);
    EXPECT_EQ(row()->hullFire, VISDAM_HULK_SMOKE_STARTED);
    EXPECT_EQ(row()->hullFireEffect, smoke);
    visdam::forgetSinking(v_.visDamageId);
}

TEST_F(VisdamRows, StopsOfExhaustsFuelFiresAndWakesKeepWhatStillRuns)
{
    const int32_t r = v_.visDamageId;
    v_.vis.exhaustInstance[0][0] = fxInstanceAlloc();
    v_.vis.exhaustInstance[1][0] = fxInstanceAlloc();
    // A set flag means the exhaust is still in use, so the stop frees the first instance and keeps
    // this one.
    v_.vis.exhaustFlag[1] = 1;
    visdamStopExhaust(r);
    EXPECT_EQ(v_.vis.exhaustInstance[0][0], 0);
    EXPECT_NE(v_.vis.exhaustInstance[1][0], 0) << "still puffing";

    row()->fuelFires[0] = fxInstanceAlloc();
    row()->fuelFires[1] = fxInstanceAlloc();
    v_.vis.fuelFireNode[0] = v_.vis.fuelFireNode[1] = efx_;
    // Both tanks have a node, but only the second is still burning. The stop may therefore clear
    // slot 0 alone, and only once the type is an aircraft.
    v_.vis.fuelFire[1] = 1;
    visdamStopFuelFires(r);
    EXPECT_NE(row()->fuelFires[0], 0) << "only aircraft";
    type_.Type = VEH_TYPE_AIR;
    visdamStopFuelFires(r);
    EXPECT_EQ(row()->fuelFires[0], 0);
    EXPECT_NE(row()->fuelFires[1], 0);

    // The last wake slot, so the stop has to walk the whole array to reach it.
    row()->wake[15] = fxInstanceAlloc();
    visdamStopWake(r);
    EXPECT_NE(row()->wake[15], 0) << "only ships";
    type_.Type = VEH_TYPE_SEA;
    visdamStopWake(r);
    EXPECT_EQ(row()->wake[15], 0);
}

} // namespace
