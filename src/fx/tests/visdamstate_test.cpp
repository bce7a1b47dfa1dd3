// Vehicle states: storing values by name and index, the moving parts and their node lists,
// visible damage, spawn protection and bad state numbers.
#include "visdam_fixture.h"

#include "fx/visdambody.h"
#include "phys/phys.h"

#include "core/dbg.h"
#include "fx/fxutil.h"

#include <cmath>
#include <string>

namespace {

using VisdamStates = VisdamRig;

// The own vehicle keeps only the states of the player's crew position, unless the player has
// none there; others' vehicles keep every state.
TEST_F(VisdamStates, TheCrewPositionFiltersWhatTheOwnVehicleStores)
{
    // The seventh argument is the crew position a state belongs to: gear2 to 2, gear1 to 1 and the
    // turret to 0.
    state(1, 1, 1, "gear2", 100, 0, 2);
    state(2, 1, 1, "gear1", 100, 0, 1);
    state(3, 5, 18, "turret", 0, 0, 0);
    struct Row {
        bool own;
        int crew;
        int want[3];
    } rows[] = {
        {true, 2, {1, 0, 0}},
        {true, 1, {0, 1, 0}},
        {true, 0, {1, 1, 1}},
        {false, 2, {1, 1, 1}},
    };
    for (const Row& r : rows) {
        std::memset(v_.stateValue, 0, sizeof v_.stateValue);
        // Each row starts without model data. Where own is false it stays null, so the last row
        // isn't taken for the vehicle the player simulates.
        delete v_.modelData;
        v_.modelData = nullptr;
        v_.crewStation = r.crew;
        if (r.own)
            makeOwn(r.crew);
        // The call returns 0 whether the value was stored or filtered out, so only stateValue
        // shows the difference.
        for (const char* n : {"gear2", "gear1", "turret"})
            EXPECT_EQ(visdamSetPartStateByName(&v_, n, 1), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v_.stateValue[k + 1], r.want[k]) << r.own << " crew " << r.crew << " state " << k;
    }
    // No such name, another case, no vehicle: nothing; indices outside the table are refused.
    std::memset(v_.stateValue, 0, sizeof v_.stateValue);
    visdamSetPartStateByName(&v_, "GEAR2", 1);
    visdamSetPartStateByName(&v_, "nosuch", 1);
    visdamSetPartStateByName(nullptr, "gear2", 1);
    // Valid indices run from 0 to 63. Both neighbours of that range are refused without touching
    // the table, while 63 is stored below.
    visdamSetPartState(&v_, -1, 5);
    visdamSetPartState(&v_, 64, 5);
    for (int32_t value : v_.stateValue)
        EXPECT_EQ(value, 0);
    visdamSetPartState(&v_, 63, 5);
    EXPECT_EQ(v_.stateValue[63], 5);
    // The result is the index in the type's state table, and the whole name must match: "gear" is
    // only the start of two names, so it gives -1.
    EXPECT_EQ(visdamFindPart(&v_, "gear1"), 2);
    EXPECT_EQ(visdamFindPart(&v_, "gear"), -1);
    EXPECT_EQ(visdamPartState(&v_, "gear1"), 0);
}

TEST_F(VisdamStates, StatesAreValidFromTheServerForHostDrivenVehiclesAndGunners)
{
    EXPECT_FALSE(visdamValidFromServer(nullptr));
    EXPECT_FALSE(visdamValidFromServer(&v_));
    // At positions 0 and 1 the player's own machine decides the states of the vehicle; from 2 up
    // they come from the server.
    for (int crew : {0, 1, 2, 3}) {
        makeOwn(crew);
        EXPECT_EQ(visdamValidFromServer(&v_), crew > 1) << crew;
    }
    v_.status |= VEH_STATUS_HOST_DRIVEN;
    EXPECT_TRUE(visdamValidFromServer(&v_));
}

// Remote soldiers: the shown elevation follows the received one by 0.9 / T per second.
TEST_F(VisdamStates, ASoldiersElevationIsSmoothed)
{
    type_.Type = VEH_TYPE_PERSON;
    v_.status |= VEH_STATUS_HOST_DRIVEN;
    v_.groupElevation[0] = 0.5f;
    // The rate is 0.9 / 0.5 = 1.8 per second, so 100 ms moves the elevation by 0.18. The next 200
    // ms would add 0.36 and reach 0.54, but the movement stops at the received 0.5.
    type_.smoothingTime = 0.5f;
    frame(100);
    EXPECT_NEAR(v_.vis.shownElevation[0], 0.18f, 1e-5);
    frame(200);
    EXPECT_NEAR(v_.vis.shownElevation[0], 0.5f, 1e-5);
    // Zero can't be used as a divisor, so the shown value stays where it is although the target
    // has moved.
    type_.smoothingTime = 0;
    v_.groupElevation[0] = -0.5f;
    frame(100);
    EXPECT_NEAR(v_.vis.shownElevation[0], 0.5f, 1e-5) << "no time constant: no movement";
}

TEST_F(VisdamStates, GearTravelsByElapsedTimeAndSwitchesItsListsAtATenth)
{
    // The travel takes 2000 ms, so each 500 ms frame moves the gear a quarter of the way.
    state(1, 1, 1, "gear", 2000);
    OBJECT* down = node("geardn", root_);
    OBJECT* up = node("gearup", root_);
    // With the list full, the node under test sits in the last slot and is switched only if the
    // walk covers all eight.
    v_.objectData->gearDown[7] = down; // the last of a full list
    v_.objectData->gearDownCount = 8;
    for (int i = 0; i < 7; ++i)
        v_.objectData->gearDown[i] = node("geardn", root_);
    v_.objectData->gearUp[0] = up;
    v_.objectData->gearUpCount = 1;
    obtreeHide(down);
    visdamSetPartStateByName(&v_, "gear", 1);
    // A frame of no length takes in the new target but must not move the gear.
    frame(0);
    EXPECT_FLOAT_EQ(v_.vis.position.gear, 0);
    for (float want : {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}) {
        frame(500);
        EXPECT_FLOAT_EQ(v_.vis.position.gear, want);
        EXPECT_FLOAT_EQ(v_.vis.published.gear, want);
    }
    EXPECT_TRUE(shown(down));
    EXPECT_FALSE(shown(up));

    // Raising in 100 ms frames: the lowered nodes go in the frame the position falls below 0.1.
    visdamSetPartStateByName(&v_, "gear", 0);
    double before = v_.vis.position.gear;
    // Each frame takes off 0.05. From 1 the position is at 0.1 after 18 frames, still shown, and
    // at 0.05 after 19, hidden. The limit of 30 ends the loop if the node never goes.
    for (int i = 0; i < 30 && shown(down); ++i) {
        before = v_.vis.position.gear;
        frame(100);
    }
    EXPECT_GE(before, 0.1);
    EXPECT_LT(v_.vis.position.gear, 0.1);
    // The tolerance is wide on purpose: rounding may leave the 18th step a hair under 0.1, and the
    // switch then rightly comes one frame earlier.
    EXPECT_NEAR(v_.vis.position.gear, 0.05, 0.051);
    EXPECT_FALSE(shown(down));
    EXPECT_TRUE(shown(up));
    // More frames than the rest of the way needs, so the position has to stop at 0 and not go
    // below it.
    for (int i = 0; i < 3; ++i)
        frame(100);
    EXPECT_FLOAT_EQ(v_.vis.position.gear, 0);

    // Lowering again in 100 ms frames: shown in the frame that reaches 0.1, not the one before.
    visdamSetPartStateByName(&v_, "gear", 1);
    frame(100);
    EXPECT_FALSE(shown(down)) << "0.05";
    frame(100);
    EXPECT_TRUE(shown(down)) << "0.1";
}

TEST_F(VisdamStates, ATravelTimeOfZeroMovesAtOnce)
{
    // No travel time means no division by it: the door is fully open after a single frame, however
    // short.
    state(1, 1, 14, "bombbaydoor", 0);
    visdamSetPartStateByName(&v_, "bombbaydoor", 1);
    frame(16);
    EXPECT_FLOAT_EQ(v_.vis.position.bombBay, 1);
}

TEST_F(VisdamStates, TheLastFlapStateOnWinsAndNoneOnReturnsTheFlaps)
{
    // The number after the name is the flap position the state asks for. The table is walked in
    // order and a later state that is on overrides an earlier one.
    state(1, 1, 2, "flapstate1", 1, 1000);
    state(2, 1, 2, "flapstate2", 2, 1000);
    visdamSetPartStateByName(&v_, "flapstate1", 1);
    visdamSetPartStateByName(&v_, "flapstate2", 1);
    // Settles the target without any travel, so target and position can be checked apart.
    frame(0);
    EXPECT_EQ(v_.vis.flapTarget, 2u);
    for (int i = 0; i < 4; ++i)
        frame(1000);
    EXPECT_FLOAT_EQ(v_.vis.position.flap, 2);
    visdamSetPartStateByName(&v_, "flapstate2", 0);
    frame(0);
    EXPECT_EQ(v_.vis.flapTarget, 1u) << "the earlier entry, still on";
    visdamSetPartStateByName(&v_, "flapstate1", 0);
    // With no state on, the target falls back to 0 and the flaps travel there from 2.
    for (int i = 0; i < 3; ++i)
        frame(1000);
    EXPECT_EQ(v_.vis.flapTarget, 0u);
    EXPECT_FLOAT_EQ(v_.vis.position.flap, 0);
}

TEST_F(VisdamStates, APropellerAtTwoTurnsItsListsOverWithoutTurning)
{
    // Propeller 1 uses index 0 of the engine lists and of propPhase. The last number, 600, is its
    // rate in turns per minute.
    state(1, 1, 3, "prop1", 1, 600);
    OBJECT* fast = node("enginefast1", root_);
    OBJECT* slow = node("engineslow1", root_);
    v_.objectData->engineFast[0][0] = fast;
    v_.objectData->engineFastCount[0] = 1;
    v_.objectData->engineSlow[0][0] = slow;
    v_.objectData->engineSlowCount[0] = 1;
    obtreeHide(fast);
    // The frame takes any value but 0 seen here as running and shows the fast nodes, while the
    // phase moves only at 1. The sync below tests for 1 alone, so at 2 the two disagree about the
    // same lists.
    visdamSetPartStateByName(&v_, "prop1", 2);
    frame(500);
    EXPECT_TRUE(shown(fast));
    EXPECT_FALSE(shown(slow));
    EXPECT_FLOAT_EQ(v_.vis.propPhase[0], 0);
    visdamSyncNodeLists(&v_);
    EXPECT_FALSE(shown(fast)) << "only the value 1 counts as turning there";
    EXPECT_TRUE(shown(slow));

    // At 1 the phase advances by rate / 60 per second and wraps.
    visdamSetPartStateByName(&v_, "prop1", 1);
    // 600 / 60 is 10 turns per second, so 50 ms gives 0.5. Another 60 ms adds 0.6, and 1.1 wraps
    // to 0.1.
    frame(50);
    EXPECT_NEAR(v_.vis.propPhase[0], 0.5, 1e-5);
    frame(60);
    EXPECT_NEAR(v_.vis.propPhase[0], 0.1, 1e-5);
}

// Visible damage: on when the record comes plays in the first update; off leaves the model; a
// destroyed server vehicle starts nothing; an unknown name logs the failure each time.
TEST_F(VisdamStates, VisibleDamageStartsOnTheEdgeOnly)
{
    dof("wingdamage", 0, 0, efx_, 5, 1, 0);
    state(1, 5, 21, "lwing", 0, 0, 0, "wingdamage");
    // The part name ties the state to the tagged nodes and to the mass entry. The suffix _3 marks
    // a loose part of the same wing, with its own mass.
    std::snprintf(type_.states[1].partName, 32, "lwing");
    std::snprintf(type_.massEntries[0].name, 64, "lwing_3");
    type_.massEntries[0].massValue = 10;
    // Detached parts become physics bodies, so a world must exist before the first one flies.
    physSetWorldOriginXY(0, 0);
    physCreateWorld();
    // The intact wing and a loose part of it, tagged.
    OBJECT* wing = node("wing", root_);
    obSetComment(wing, "visdamage=lwing");
    OBJECT* loose = node("loose");
    v_.objectData->crap = loose;
    OBJECT* tip = node("tip", loose);
    obSetComment(tip, "visdamage=lwing_3");
    // Makes the states come from the server, which is the case in which the destroyed flag below
    // holds everything back.
    v_.status |= VEH_STATUS_HOST_DRIVEN;
    v_.stateValue[1] = 1; // on before the first update
    // The change from 0 to 1 is seen in the very first update, so the damaged model and its node
    // are set. Nothing flies off, because VISDAM_UPDATED wasn't yet set: a vehicle met already
    // damaged shouldn't shed parts.
    frame(16);
    EXPECT_FALSE(shown(wing)) << "the damaged model is applied";
    EXPECT_EQ(visdamBodyCount(&v_), 0) << "not updated before: nothing detaches";
    EXPECT_NE(v_.vis.damageNode[0], nullptr);
    frame(16);
    v_.stateValue[1] = 0;
    frame(16);
    EXPECT_FALSE(shown(wing)) << "off leaves the model damaged";
    // The second change to 1 meets a vehicle that has been updated, so this time the loose part
    // detaches.
    v_.stateValue[1] = 1;
    frame(16);
    ASSERT_EQ(visdamBodyCount(&v_), 1) << "on again after an update";
    EXPECT_EQ(visdamFirstBody(&v_)->node, tip) << "the part numbered 3 flies";

    // Destroyed: never again, however the value changes.
    netJournalClear();
    v_.status |= VEH_STATUS_DESTROYED;
    // Two more rises from 0 to 1. The count stays at the one body from before, so neither starts
    // anything.
    for (int value : {0, 1, 0, 1}) {
        v_.stateValue[1] = value;
        frame(16);
    }
    EXPECT_EQ(visdamBodyCount(&v_), 1);
    // The bodies live in the physics world, so they are freed before it is destroyed.
    visdamFreeBodies(&v_);
    physDestroyWorld();
}

// A major part explodes at its node (aircraft add a fuel fire there); a minor one only throws
// its debris and a short flash.
TEST_F(VisdamStates, MajorDamageExplodesAtItsNode)
{
    dof("enginenode", 0, 0, efx_, 2, 0, 0);
    state(1, 5, 18, "engine1", 0, 0, 0, "enginenode");
    state(2, 5, 21, "tail", 1, 0, 0, "enginenode");
    // Asks for the name the same way as the code under test, so the test doesn't depend on which
    // explosion is chosen for this strength.
    const std::string blast = std::string("fxSpawnEffect ") + fxExplosionName(5000000.0, false);
    for (int category : {VEH_TYPE_GROUND, VEH_TYPE_AIR}) {
        netJournalClear();
        type_.Type = category;
        // A frame with both states off resets the previous values; without it the second category
        // would see no change and no blast.
        v_.stateValue[1] = v_.stateValue[2] = 0;
        frame(16);
        // The minor part goes first and alone, so a blast in the journal could only be its own.
        // The major part follows in a later frame.
        v_.stateValue[2] = 1;
        frame(16);
        EXPECT_EQ(netJournalCount(blast), 0) << category;
        v_.stateValue[1] = 1;
        frame(16);
        EXPECT_EQ(netJournalCount(blast), 1) << category;
        EXPECT_EQ(netJournalCount("fxSpawnEffect fuelfire1"), category == VEH_TYPE_AIR ? 1 : 0);
        EXPECT_EQ(v_.vis.explosionRequest[0], 0) << "the request is consumed";
    }
}

TEST_F(VisdamStates, AnUnknownVisibleDamageNameLogsTheFailureAndTheOwnCrewSwitchesNoModel)
{
    dbgSetCategories(DBG_ALL, true);
    dof("n", 0, 0, efx_);
    // The subtype is 0 and the name is one the lookup doesn't know, so both the change to 1 and
    // the change back to 0 log the failure: two lines in all.
    state(1, 5, 0, "bumper", 0, 0, 0, "n");
    makeOwn(0);
    testing::internal::CaptureStderr();
    visdamSetPartStateByName(&v_, "bumper", 1);
    frame(16);
    visdamSetPartStateByName(&v_, "bumper", 0);
    frame(16);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = log.find("**FAILED** to find StateSubType for bumper"); at != std::string::npos;
         at = log.find("**FAILED** to find StateSubType for bumper", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << log;
    EXPECT_EQ(v_.vis.damageDisplayChanged, 0) << "the own crew's model is not switched here";
}

TEST_F(VisdamStates, ParentsAreUndamagedUntilOneOfTheChainIsOn)
{
    // The chain runs from aileron to lwingtip to lwing. The orphan names a parent that isn't in
    // the table, which counts as undamaged.
    state(1, 5, 18, "lwing", 0);
    state(2, 5, 21, "lwingtip", 1);
    std::snprintf(type_.states[2].parentName, 32, "lwing");
    state(3, 5, 21, "aileron", 2);
    std::snprintf(type_.states[3].parentName, 32, "lwingtip");
    state(4, 5, 21, "orphan", 3);
    std::snprintf(type_.states[4].parentName, 32, "nosuch");
    struct Row {
        int lwing, tip;
        // A state's own value doesn't count, only those above it. With lwing on, lwing itself
        // still gives 1 while the tip and the aileron give 0; with only the tip on, the aileron
        // alone gives 0.
        int want[4]; // states 1 to 4
    } rows[] = {
        {0, 0, {1, 1, 1, 1}},
        {1, 0, {1, 0, 0, 1}},
        {0, 1, {1, 1, 0, 1}},
    };
    for (const Row& r : rows) {
        v_.stateValue[1] = r.lwing;
        v_.stateValue[2] = r.tip;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(visdamParentsUndamaged(&v_, &type_.states[k + 1]), r.want[k]) << r.lwing << r.tip << k;
    }
    // Two states of the parent's name: the first decides.
    state(5, 5, 21, "lwing", 4);
    v_.stateValue[5] = 1;
    v_.stateValue[1] = v_.stateValue[2] = 0;
    EXPECT_EQ(visdamParentsUndamaged(&v_, &type_.states[2]), 1);
    v_.stateValue[5] = 0;
    // A loop in the data ends.
    std::snprintf(type_.states[1].parentName, 32, "aileron");
    v_.stateValue[1] = v_.stateValue[2] = 0;
    EXPECT_EQ(visdamParentsUndamaged(&v_, &type_.states[3]), 1);
}

TEST_F(VisdamStates, SpawnProtectionBlendsTheTreesAndGivesBackOnlyItsOwnBits)
{
    OBJECT* body = node("body", root_);
    OBJECT* glass = node("glass", body);
    // Bit 0x200 of flags2 makes a node blended. Where protection sets it, it also sets 0x80000 in
    // flags3 as its own mark; the glass had the bit before and so gets no mark.
    glass->flags2 |= 0x200; // blended by itself
    // State 0 is the spawn protection. The frame that sees it walks both the model's tree and the
    // effect node's.
    visdamSetPartState(&v_, 0, 1);
    frame(16);
    for (OBJECT* o : {root_, efx_, body, glass}) {
        EXPECT_EQ(o->stateCallback, visdamSpawnProtectCallback) << o->name;
        EXPECT_TRUE(o->flags2 & 0x200) << o->name;
    }
    EXPECT_FALSE(glass->flags3 & 0x80000);
    EXPECT_TRUE(body->flags3 & 0x80000);
    // On the way back the blend bit is taken only from nodes with the mark, which is cleared too.
    // The callback is removed from all of them.
    visdamSetPartState(&v_, 0, 0);
    frame(16);
    for (OBJECT* o : {root_, efx_, body, glass})
        EXPECT_EQ(o->stateCallback, nullptr) << o->name;
    EXPECT_FALSE(body->flags2 & 0x200);
    EXPECT_FALSE(body->flags3 & 0x80000);
    EXPECT_TRUE(glass->flags2 & 0x200) << "not ours to take";

    // Soldiers have no spawn protection look.
    type_.Type = VEH_TYPE_PERSON;
    visdamSetPartState(&v_, 0, 1);
    frame(16);
    EXPECT_EQ(v_.spawnProtected, 0);
}

// Numbers a state's arrays can't hold are logged once and the state ignored.
TEST_F(VisdamStates, BadStateNumbersAreIgnored)
{
    dbgSetCategories(DBG_ALL, true);
    // Each entry carries a number its arrays have no place for. Most are too high; hatch0 is too
    // low, as hatches count from 1.
    state(1, 1, 3, "prop9", 9, 100);
    state(2, 1, 4, "canopy17", 17, 100);
    state(3, 1, 5, "hatch0", 0, 100);
    state(4, 2, 7, "oil9", 9, 0, 0, "nonode");
    state(5, 2, 9, "glycol", 1, 5, 0, "nonode");
    state(6, 2, 12, "tip3", 3, 0, 0, "nonode");
    state(7, 5, 18, "turret", 16, 0, 0, "nonode");
    state(8, 3, 13, "engine9", 9);
    for (int i = 1; i <= 8; ++i)
        v_.stateValue[i] = 1;
    testing::internal::CaptureStderr();
    // The states stay on for two frames, so a message written on every update would appear twice
    // and fail the search below.
    frame(16);
    frame(16);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* n : {"prop9", "canopy17", "hatch0", "oil9", "glycol", "tip3", "turret", "engine9"}) {
        const std::string line = std::string("State ") + n + " of vehicle type testtank";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << n;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << n << " logged once";
    }
    EXPECT_EQ(v_.statePrevious[1], 1) << "the walk still ends with the copy";
}

TEST_F(VisdamStates, NoTypeOrModelIsLeftAlone)
{
    // A value that differs from the previous one serves as a probe: statePrevious takes it over
    // only when an update runs to its end.
    v_.stateValue[5] = 3;
    VehicleObjectData* d = v_.objectData;
    v_.objectData = nullptr;
    visdamUpdate(&v_);
    EXPECT_EQ(v_.statePrevious[5], 0);
    EXPECT_EQ(visdamSyncNodeLists(&v_), 0);
    v_.objectData = d;
    // An object without a root is treated like no object at all: the update returns before the
    // copy.
    d->root = nullptr;
    visdamUpdate(&v_);
    EXPECT_EQ(v_.statePrevious[5], 0);
    d->root = root_;
    visdamUpdate(nullptr);
    // With everything back in place the change is still pending, since the skipped updates left
    // the previous value at 0, and this frame completes it.
    frame(16);
    EXPECT_EQ(v_.statePrevious[5], 3);
    EXPECT_TRUE(v_.vis.status & VISDAM_UPDATED);
}

} // namespace
