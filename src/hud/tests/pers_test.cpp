// The player vehicle and crew position: moving between positions by key, station and link, the
// view nodes, the opening conditions, and the per-frame player update's order.
#include "../../../tests/fakes/player_vehicle.h"

#include "app/gamespawned.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/world.h"
#include "hud/gauges.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "ml/ezmanager.h"
#include "ml/mlinput.h"
#include "net/netjournal.h"
#include "ui/ui.h"
#include "veh/vehcomm.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The trace hook appends each step's name here as persUpdate() reaches it, so a test can compare
// the whole order at once.
std::vector<std::string> g_steps;
void record(const char* step) { g_steps.emplace_back(step); }

// A tank of four positions with an eye in each, all of station 1, as the player vehicle.
class Pers : public ::testing::Test {
protected:
    // Positions 0 to 3 get station 1 and the other twelve get 0, which means no station. The model
    // root is set before persSetPlayerVehicle(), because that call looks up the seat and eye nodes
    // of position 0 in the model.
    void SetUp() override
    {
        vehSetBailedOutStandIn(0);
        persResetCrewConditions();
        netJournalClear();
        g_steps.clear();
        tank_.type.multiStation = 1;
        for (int p = 0; p < 16; ++p)
            tank_.type.stationNumber[p] = p < 4 ? 1 : 0;
        tank_.vehicle.modelRoot = model_.root;
        persSetPlayerVehicle(&tank_.vehicle, 0);
    }
    void TearDown() override
    {
        persSetTraceHook(nullptr);
        ezSetCurrentManager(nullptr);
        tank_.vehicle.modelRoot = nullptr;
        persClearPlayerVehicle(&tank_.vehicle);
        // The player state is one shared record that outlives the test. The death and view fields
        // that tests write directly are put back by hand, or the next test would start dead or in
        // the external view.
        PersPlayerState* s = persGetPlayerState();
        s->deathKind = 0;
        s->deathRequested = false;
        s->viewMode = s->viewPointKind = 0;
        persResetCrewConditions();
    }
    // The model is declared before the tank that points to it, so it is destroyed after the tank.
    FakeCrewModel model_{4};
    FakePlayerVehicle tank_{VEH_TYPE_GROUND};
};

// The key codes run from 1536 for position 0, so 1538 asks for position 2 and 1546 lies past the
// position keys. The first argument is 1 for a press and 0 for a release.
TEST_F(Pers, PositionKeysByTargetAndLink)
{
    persOnPositionKey(1, 1538); // IMAP_MOM_POSITION_3
    EXPECT_EQ(persGetCrewPosition(), 2);
    persOnPositionKey(1, 1538);
    EXPECT_EQ(persGetCrewPosition(), 2) << "already there";
    // Position 3 now counts as joined to 2. The key for 2 then changes nothing, and
    // persGetLinkedPosition() reports 2 while the player stays in 3.
    tank_.type.linkedPosition[3] = 2;
    persSelectCrewPosition(3);
    ASSERT_EQ(persGetCrewPosition(), 3);
    persOnPositionKey(1, 1538);
    EXPECT_EQ(persGetCrewPosition(), 3) << "linked to the target";
    EXPECT_EQ(persGetLinkedPosition(), 2);
    // A link to position 0 is a link like any other. It closes position 1 to the keys, although
    // persSelectCrewPosition(3) above could enter a linked position directly.
    tank_.type.linkedPosition[1] = 0;
    persOnPositionKey(1, 1537);
    EXPECT_EQ(persGetCrewPosition(), 3) << "a linked target is not moved to by key";
    persOnPositionKey(0, 1536);
    EXPECT_EQ(persGetCrewPosition(), 3) << "a release";
    persOnPositionKey(1, 1546);
    EXPECT_EQ(persGetCrewPosition(), 3) << "not a position key";
    persOnPositionKey(1, 1536);
    EXPECT_EQ(persGetCrewPosition(), 0);
    vehSetBailedOutStandIn(1);
    persOnPositionKey(1, 1538);
    EXPECT_EQ(persGetCrewPosition(), 0) << "after bail-out";
}

// persSelectCrewPosition() returns 0 on a refusal, which isn't the position the player is in: that
// stays 2. The request for 7 fails because positions 7 to 15 all have station 0.
TEST_F(Pers, StationsDecideThePosition)
{
    tank_.type.stationNumber[1] = 0;
    persSelectCrewPosition(2);
    EXPECT_EQ(persSelectCrewPosition(1), 0);
    EXPECT_EQ(persGetCrewPosition(), 2) << "a station-0 position is refused";
    EXPECT_EQ(persSelectCrewPosition(7), 0);
    EXPECT_EQ(persGetCrewPosition(), 2) << "no station at or after it";
    // The player's station overrides: the first position of that station.
    tank_.type.stationNumber[1] = 2;
    tank_.type.stationNumber[3] = 2;
    // Positions 1 and 3 are of station 2. The request for 2 is overridden by the player's station,
    // and the lower of the two positions is taken.
    tank_.own()->fm.mount.currentCrewStation = 2;
    persSelectCrewPosition(2);
    EXPECT_EQ(persGetCrewPosition(), 1);
    tank_.own()->fm.mount.currentCrewStation = 5;
    persSelectCrewPosition(2);
    EXPECT_EQ(persGetCrewPosition(), 0) << "no position of the station";
    // Without the multi-station flag every request ends in position 0.
    tank_.own()->fm.mount.currentCrewStation = 0;
    tank_.type.multiStation = 0;
    persSelectCrewPosition(3);
    EXPECT_EQ(persGetCrewPosition(), 0);
}

// A position can serve only if the model has an eye for it. Without one, the selection falls back
// to the position the station search found, or to 0 if there was no search.
TEST_F(Pers, WithoutAnEyeTheFallbackPositionServes)
{
    FakeCrewModel blind(4, false);
    tank_.vehicle.modelRoot = blind.root;
    persSelectCrewPosition(2);
    EXPECT_EQ(persGetCrewPosition(), 0) << "no station search: fallback 0";
    tank_.type.stationNumber[2] = 3;
    // Only position 2 has station 3, so the search gives 2 even though 1 was asked for. It is kept
    // as the fallback, and its eye node stays null.
    tank_.own()->fm.mount.currentCrewStation = 3;
    persSelectCrewPosition(1);
    EXPECT_EQ(persGetCrewPosition(), 2) << "the station search's position";
    EXPECT_EQ(persGetPlayerState()->headNodes[2], nullptr);
    // The local model dies at the end of this body, before TearDown runs, so the vehicle gets the
    // fixture's model back first.
    tank_.vehicle.modelRoot = model_.root;
}

// A soldier has a single place. Any request ends in 0, the view hangs on the seat node itself in
// place of an eye, and position keys have no effect.
TEST_F(Pers, APersonEndsInPositionZero)
{
    tank_.type.Type = VEH_TYPE_PERSON;
    EXPECT_EQ(persSelectCrewPosition(2), 0);
    EXPECT_EQ(persGetCrewPosition(), 0);
    EXPECT_EQ(persGetPlayerState()->viewAnchor, persGetPlayerState()->seatNode);
    EXPECT_EQ(persGetPlayerState()->headNodes[0], nullptr) << "a soldier has no head nodes";
    persOnPositionKey(1, 1537);
    EXPECT_EQ(persGetCrewPosition(), 0);
}

TEST_F(Pers, TheEyeNodeIsTheThirdHeadNode)
{
    // Position indexes count from 0 but the seat nodes' names count from 1, so position 1 sits at
    // "posit2".
    persSelectCrewPosition(1);
    const PersPlayerState* s = persGetPlayerState();
    ASSERT_NE(s->seatNode, nullptr);
    EXPECT_STREQ(s->seatNode->name, "posit2");
    ASSERT_NE(s->headNodes[0], nullptr);
    ASSERT_NE(s->headNodes[2], nullptr);
    // The kinds don't follow the array's order: the slots 0, 1 and 2 hold the kinds 50, 52 and 51.
    // Code that needs the eye must take slot 2 and not the highest kind.
    EXPECT_EQ(s->headNodes[0]->dof->kindId, 50);
    EXPECT_EQ(s->headNodes[1]->dof->kindId, 52);
    EXPECT_EQ(s->headNodes[2]->dof->kindId, 51);
    EXPECT_EQ(s->headNodes[1]->parent, s->headNodes[0]);
    EXPECT_EQ(s->headNodes[2]->flags & 0x2000u, 0x2000u);
    // With an eye found the anchor stays null; it is filled only where the seat has to stand in,
    // as for a soldier.
    EXPECT_EQ(s->viewAnchor, nullptr);
    EXPECT_EQ(s->fieldOfView, 90.0f);
}

// Wounds belong to the crew of one vehicle. Moving to another position of the same vehicle keeps
// them, and a change of vehicle clears all 16.
TEST_F(Pers, ConditionsLastWhileTheVehicleStays)
{
    persApplyDamage(10, 3, 0);
    persSetPlayerVehicle(&tank_.vehicle, 1);
    EXPECT_GT(persGetCrewCondition(3)->shock, 0.0f) << "the same vehicle";
    FakePlayerVehicle other(VEH_TYPE_GROUND);
    // Records the tank as the player vehicle again, so that the next persSetPlayerVehicle() sees a
    // real change from the tank to the other vehicle.
    persSetPlayerVehicleStandIn(&tank_.vehicle);
    other.vehicle.modelRoot = model_.root;
    persSetPlayerVehicle(&other.vehicle, 0);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(persGetCrewCondition(p)->shock, 0.0f) << p;
    // Both vehicles point to the fixture's model. The other one lets go of it before it is
    // destroyed at the end of the test.
    other.vehicle.modelRoot = nullptr;
    persSetPlayerVehicle(&tank_.vehicle, 0);
    // Positions run from 0 to 15. Both calls are refused as a whole: vehicle and position stay as
    // they were.
    persSetPlayerVehicle(&tank_.vehicle, 16);
    persSetPlayerVehicle(&tank_.vehicle, -1);
    EXPECT_EQ(persGetCrewPosition(), 0) << "refused";
    EXPECT_EQ(persGetPlayerVehicle(), &tank_.vehicle);
}

class Manager : public EZManager {
public:
    int currentPosition() override { return position; }
    void rebindFunctions() override { ++rebinds; }
    int position = -1;
    int rebinds = 0;
};

TEST_F(Pers, TheSimplifiedControlsPositionWins)
{
    Manager m;
    ezSetCurrentManager(&m);
    persSelectCrewPosition(2);
    // A selection makes the manager bind its functions again, once, since the keys' functions
    // depend on the position.
    EXPECT_EQ(m.rebinds, 1);
    EXPECT_EQ(persGetCrewPosition(), 2) << "negative: the stored one";
    // The override takes place when the position is read and nothing is written:
    // persGetCrewPosition() gives 3 while the stored position is still 2, ready for when the
    // manager's value is negative or out of range.
    m.position = 3;
    EXPECT_EQ(persGetCrewPosition(), 3);
    EXPECT_EQ(persGetStoredCrewPosition(), 2);
    m.position = 16;
    EXPECT_EQ(persGetCrewPosition(), 2) << "outside the 16 positions";
}

TEST_F(Pers, LeavingForTheLeaveTargetOrTheLinkedPosition)
{
    // The own vehicle's frame step follows the link: nothing calls it by hand here.
    tank_.own()->vehicle = &tank_.vehicle;
    auto frame = [&] { mlUpdateOwnVehicleFrame(tank_.own(), nullptr); };
    persSelectCrewPosition(1);
    // Leaving position 1 for 0 takes two conditions: a leave target, and a traverse equal to the
    // neutral one. At 0.1 against 0.25 the player stays and the position is only marked.
    tank_.type.leaveTarget[1] = 0;
    tank_.type.neutralTraverse[1] = 0.25f;
    tank_.own()->fm.mount.traverse[1] = 0.1f;
    tank_.own()->holdValue[1] = 7;
    frame();
    EXPECT_EQ(persGetCrewPosition(), 1) << "the turret isn't at rest";
    EXPECT_EQ(tank_.own()->leaveMark[1], 1);
    // With the traverse at its neutral 0.25 the next frame makes the move and sets the held value
    // from 7 back to 0.
    tank_.own()->fm.mount.traverse[1] = 0.25f;
    frame();
    EXPECT_EQ(persGetCrewPosition(), 0);
    EXPECT_EQ(tank_.own()->holdValue[1], 0);
    // A blocked sight moves the player to the linked position.
    persSelectCrewPosition(3);
    // The link alone doesn't move the player. The frame step follows it only once the position's
    // sight is blocked, as the two frames below show.
    tank_.type.linkedPosition[3] = 2;
    frame();
    EXPECT_EQ(persGetCrewPosition(), 3) << "nothing blocked";
    // The field holds an opening condition's code, not a flag. Code 2 is met while opening A is at
    // most 0.99, so a shut hatch blocks the sight.
    tank_.type.gunsightBlocked[3] = 2; // hatch A shut
    frame();
    EXPECT_EQ(persGetCrewPosition(), 2);
}

TEST_F(Pers, OpeningConditions)
{
    OwnVehicleState* own = tank_.own();
    // Each limit gets a value on it and one just past it. 0.01 meets the odd codes and 0.0099
    // doesn't; 0.99 meets the even codes and 0.9901 doesn't. Values in between meet both.
    const float values[] = {0.0099f, 0.01f, 0.99f, 0.9901f};
    // Codes 1, 3, 5: at least 0.01; codes 2, 4, 6: at most 0.99.
    const bool atLeast[] = {false, true, true, true};
    const bool atMost[] = {true, true, true, false};
    for (int i = 0; i < 4; ++i) {
        // The three openings get the same value, so one pair of expectations serves all six codes.
        // The third is a single value for the vehicle, while the first two are kept for each
        // position.
        own->openness[5][0] = own->openness[5][1] = own->opennessC = values[i];
        for (int code = 1; code <= 6; ++code)
            EXPECT_EQ(persTestOpeningCondition(code, 5), code % 2 ? atLeast[i] : atMost[i]) << code << " " << values[i];
        // Codes outside 1 to 6 are met by no value, so a position whose code is 0 never has a
        // blocked sight.
        EXPECT_FALSE(persTestOpeningCondition(7, 5));
        EXPECT_FALSE(persTestOpeningCondition(0, 5));
    }
    own->openness[5][0] = 0;
    own->openness[6][0] = 1;
    EXPECT_FALSE(persTestOpeningCondition(1, 5)) << "the position's own opening";
    EXPECT_TRUE(persTestOpeningCondition(1, 6));
    // Code 1 is met here by the openness of 1 set for position 6 above. Position 16 lies outside
    // the arrays and must be answered without reading them.
    tank_.type.gunsightBlocked[6] = 1;
    EXPECT_TRUE(persIsGunsightBlocked(6));
    EXPECT_FALSE(persIsGunsightBlocked(16));
}

// An opening exposes the occupant only if the position is flagged for it, and then when it is
// open, or when it is shut if the invert flag is set. The always-exposed flag skips all of this
// for both openings.
TEST_F(Pers, ExposureThroughTheOpenings)
{
    OwnVehicleState* own = tank_.own();
    EXPECT_FALSE(persIsExposedA(2)) << "no opening A";
    own->crew.exposedByCanopy[2] = 1;
    EXPECT_FALSE(persIsExposedA(2)) << "shut";
    own->openness[2][0] = 0.5f;
    EXPECT_TRUE(persIsExposedA(2));
    own->openingInvert[2][0] = 1;
    EXPECT_FALSE(persIsExposedA(2)) << "inverted: open hides";
    own->openness[2][0] = 0;
    EXPECT_TRUE(persIsExposedA(2));
    EXPECT_FALSE(persIsExposedB(2)) << "B has its own flags";
    own->crew.alwaysExposed[4] = 1;
    EXPECT_TRUE(persIsExposedA(4));
    EXPECT_TRUE(persIsExposedB(4));
    EXPECT_FALSE(persIsExposedA(16));
}

// The order matters because later steps use what earlier ones have placed: the vehicle model moves
// first, then the sight matrix, and the head motion comes after them.
TEST_F(Pers, TheUpdateRunsItsStepsInOrder)
{
    persSetTraceHook(record);
    persUpdate();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"mlUpdateOwnVehicleModel", "persUpdateHeadMotion", "persWoundEffects"}));
    g_steps.clear();
    PersPlayerState* s = persGetPlayerState();
    // The sight steps need the sight's view point and the player in the bombsight's position, so
    // all three values are set to 2. The ended time adds the death step, which runs before the
    // head motion of the same frame.
    s->viewPointKind = 2;
    tank_.type.bombSightPosition = 2;
    s->crewPosition = 2;
    tank_.vehicle.endedTime = 5;
    persUpdate();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"mlUpdateOwnVehicleModel", "persGunsightApplyMainMatrix",
                                                 "persOnOwnDeath", "persUpdateHeadMotion", "persWoundEffects",
                                                 "persBombsightUpdateIfActive"}));
    tank_.vehicle.endedTime = 0;
    tank_.type.bombSightPosition = 0;
    g_steps.clear();
    // In the external view of a floater the orbit step takes the place of the model and sight
    // steps. The ended time was set back to 0 above, so no death step appears either.
    s->viewMode = 1;
    tank_.type.Type = VEH_TYPE_FLOATER;
    persUpdate();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"persStepOrbitMove", "persUpdateHeadMotion", "persWoundEffects"}));
    g_steps.clear();
    persClearPlayerVehicle(&tank_.vehicle);
    // Cleared a second time after the vehicle is gone, so that the list holds only what the
    // following update records.
    g_steps.clear();
    persUpdate();
    // Head motion and wound effects run even without a player vehicle, so both must cope with
    // there being none.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"persUpdateHeadMotion", "persWoundEffects"}));
}

// The player update moves the own vehicle's throttle toward the input once a frame, with or
// without a drawn model; a floater has none to move.
TEST_F(Pers, TheUpdateMovesTheOwnVehiclesThrottle)
{
    OwnVehicleState* own = tank_.own();
    // At 2 s for the full travel, a frame of 500 ms moves the lever by 0.5 / 2 = 0.25.
    own->throttle.responseTime = 2; // seconds for the full travel
    mlSetThrottleInput(1);
    const uint32_t saved = gmlpFrameTime;
    persUpdate(); // the frame clock starts
    // Set back after the first update, so that only the measured 500 ms count toward the expected
    // 0.25.
    own->throttle.position = 0;
    gmlpFrameTime += 500;
    persUpdate();
    EXPECT_NEAR(own->throttle.position, 0.25, 1e-9);
    float lever = 0;
    ASSERT_EQ(cockpitGetVariable(&lever, cockpitVariableId("throttle"), 0), 0);
    EXPECT_FLOAT_EQ(lever, 0.25f) << "the cockpit's throttle lever follows";
    // A vehicle drawn without a model too.
    tank_.vehicle.modelRoot = nullptr;
    gmlpFrameTime += 500;
    persUpdate();
    // The second 500 ms add another 0.25 to the 0.25 reached before.
    EXPECT_NEAR(own->throttle.position, 0.5, 1e-9);
    tank_.vehicle.modelRoot = model_.root;
    tank_.type.Type = VEH_TYPE_FLOATER;
    gmlpFrameTime += 500;
    persUpdate();
    // The clock moved on 500 ms, but the position stays at 0.5 because the type is now a floater.
    EXPECT_NEAR(own->throttle.position, 0.5, 1e-9);
    tank_.type.Type = VEH_TYPE_GROUND;
    // The throttle input and the frame clock are shared by the whole program and the fixture
    // doesn't restore them.
    mlSetThrottleInput(0);
    gmlpFrameTime = saved;
}

// A request is a flag that the next persUpdate() consumes. The first one leads to the death step
// and sets the kind to 1; a later one is cleared too, but the kind already set keeps the step from
// running again.
TEST_F(Pers, DeathRequestsAndTheExitView)
{
    persSetTraceHook(record);
    persRequestDeathView();
    persUpdate();
    EXPECT_EQ(persGetPlayerState()->deathKind, 1);
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "persOnOwnDeath"), 1);
    EXPECT_FALSE(persGetPlayerState()->deathRequested);
    persRequestDeathView();
    persUpdate();
    EXPECT_EQ(std::count(g_steps.begin(), g_steps.end(), "persOnOwnDeath"), 1) << "consumed without a second death";
    EXPECT_FALSE(persGetPlayerState()->deathRequested);
    const uint32_t saved = gmlpFrameTime;
    persSetExitViewTime(gmlpFrameTime + 100);
    persUpdate();
    EXPECT_NE(persGetPlayerState()->exitViewTime, 0u) << "not yet";
    // The time counts as reached when the clock equals it: exactly 100 ms later the update sets it
    // to 0, which means that no exit view is waiting.
    gmlpFrameTime += 100;
    persUpdate();
    EXPECT_EQ(persGetPlayerState()->exitViewTime, 0u);
    gmlpFrameTime = saved;
}

TEST_F(Pers, TheEyeOffsetFollowsTheOwnState)
{
    // Without an eye node the offset comes from the own vehicle's view offset with x and y negated
    // and z kept, so (1, 2, 3) becomes (-1, -2, 3).
    FakeCrewModel blind(1, false);
    tank_.vehicle.modelRoot = blind.root;
    persSetPlayerVehicle(&tank_.vehicle, 0);
    tank_.own()->viewOffset[0] = 1;
    tank_.own()->viewOffset[1] = 2;
    tank_.own()->viewOffset[2] = 3;
    persUpdate();
    // Points into the shared player state, so the checks after the second update read the new
    // values through the same pointer.
    const float* e = persGetPlayerState()->eyeOffset;
    EXPECT_EQ(e[0], -1.0f);
    EXPECT_EQ(e[1], -2.0f);
    EXPECT_EQ(e[2], 3.0f);
    // With an eye node: its matrix applied to its point.
    tank_.vehicle.modelRoot = model_.root;
    persSetPlayerVehicle(&tank_.vehicle, 0);
    OBJECT* eye = persGetPlayerState()->headNodes[2];
    ASSERT_NE(eye, nullptr);
    // An identity rotation with the translation in elements 12 to 14. The point (1, 0, 0) moves to
    // (11, 20, 30), and here no sign is changed.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    std::copy(m, m + 16, eye->matrix);
    eye->localRef[0] = 1;
    persUpdate();
    EXPECT_EQ(e[0], 11.0f);
    EXPECT_EQ(e[1], 20.0f);
    EXPECT_EQ(e[2], 30.0f);
}

// Only its address is used: the test checks that the pointers are dropped and runs no update that
// could call them.
bool keepCamera(float*, float*) { return true; }

TEST_F(Pers, ANewVehicleDropsTheDeathViewsCameraAndCircling)
{
    persSetCameraCallback(keepCamera);
    persSetPanCallback(keepCamera);
    // Gives the circling a time, a heading, a pitch and a distance, so that the zeros expected
    // below can come only from the change of vehicle.
    persStartOrbitMove(1000, 10, 5, 30);
    FakePlayerVehicle other{VEH_TYPE_GROUND};
    other.vehicle.modelRoot = model_.root;
    persSetPlayerVehicle(&other.vehicle, 0);
    const PersPlayerState* s = persGetPlayerState();
    EXPECT_EQ(s->cameraCallback, nullptr);
    EXPECT_EQ(s->panCallback, nullptr);
    EXPECT_EQ(s->moveTime, 0u);
    EXPECT_EQ(s->moveHeading, 0.0f);
    EXPECT_EQ(s->movePitch, 0.0f);
    EXPECT_EQ(s->moveTargetDistance, 0.0f);
    // The vehicle is local to this test, so it gives up the model and its role as the player
    // vehicle before it is destroyed.
    other.vehicle.modelRoot = nullptr;
    persClearPlayerVehicle(&other.vehicle);
}

TEST_F(Pers, TheOrbitDistanceComesFromTheModelsBounds)
{
    OBJECT* root = model_.root;
    struct Case {
        float lo[3], hi[3], radius;
        float distance;
    };
    // The distance is 1.5 times the model's size. A box of 2 x 4 x 4 has a diagonal of sqrt(4 + 16
    // + 16) = 6, so its half of 3 gives 4.5 and the radius of 9 is ignored. An empty box falls
    // back to the radius, with no lower limit: 0.4 gives 0.6.
    const Case cases[] = {
        {{-1, -2, -2}, {1, 2, 2}, 9, 1.5f * 3},  // half the diagonal of a 2 x 4 x 4 box
        {{0, 0, 0}, {0, 0, 0}, 4, 1.5f * 4},     // no box: the radius
        {{0, 0, 0}, {0, 0, 0}, 0.4f, 1.5f * 0.4f}, // however small
        {{0, 0, 0}, {0, 0, 0}, 0, 15},           // neither: the orbit keeps its distance
    };
    for (const Case& c : cases) {
        std::copy(c.lo, c.lo + 3, root->boxMin);
        std::copy(c.hi, c.hi + 3, root->boxMax);
        root->radius = c.radius;
        // Set again in each pass, because the last case expects the distance it finds to be left
        // alone.
        persGetPlayerState()->orbitDistance = 15;
        persSetPlayerVehicle(&tank_.vehicle, 0);
        EXPECT_FLOAT_EQ(persGetPlayerState()->orbitDistance, c.distance) << c.radius;
    }
}

// The flag is switched by the player vehicle only in online play. Offline the calls leave it as it
// is, which is why it stays false through the set and true through the clear.
TEST_F(Pers, TheSpawnedFlagFollowsThePlayerVehicleOnline)
{
    const int savedOnline = rnmainOnline;
    struct Case {
        int online;
        bool whileSpawned;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        gameSpawned = false;
        rnmainOnline = c.online;
        persSetPlayerVehicle(&tank_.vehicle, 0);
        EXPECT_EQ(gameSpawned, c.whileSpawned) << c.online;
        EXPECT_EQ(persPlayerInWorld(), c.whileSpawned) << c.online;
        // Set by hand so that the clear has something to clear in the offline pass too, where
        // persSetPlayerVehicle() didn't raise it.
        gameSpawned = true;
        persClearPlayerVehicle(&tank_.vehicle);
        EXPECT_EQ(gameSpawned, !c.online) << "cleared only online";
    }
    gameSpawned = false;
    rnmainOnline = savedOnline;
}

TEST(PersRecord, QueriesWithoutAPlayerVehicle)
{
    // With no vehicle the queries must answer null or false and not follow the pointer. Even the
    // question about VEH_TYPE_NONE is false, so that answer can't serve as a test for a missing
    // vehicle.
    persSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(persGetPlayerVehicle(), nullptr);
    EXPECT_EQ(playerGetVehicle(), nullptr);
    EXPECT_EQ(persGetOwnVehicle(), nullptr);
    EXPECT_EQ(persGetVehicleObject(), nullptr);
    EXPECT_EQ(persGetLiveVehicle(), nullptr);
    EXPECT_FALSE(persIsVehicleCategory(VEH_TYPE_NONE));
    EXPECT_FALSE(persIsFirstPosition());
    EXPECT_FALSE(persIsBombsightPosition());
    EXPECT_FALSE(persIsOversupplied());
    EXPECT_EQ(persSelectCrewPosition(1), 1);
    // Starts at 0, which is a valid grid index, so the expected -1 shows that a failed query
    // writes all four outputs.
    int v[4] = {0, 0, 0, 0};
    EXPECT_FALSE(persGetGridLocation(&v[0], &v[1], &v[2], &v[3]));
    for (int x : v)
        EXPECT_EQ(x, -1);
}

TEST(PersRecord, GridSightIndexesAndTrackedNames)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    // A sector is 12800 wide and holds 16 cells of 800. For x, 28005 / 12800 gives sector 2, and
    // the rest of 2405 / 800 gives cell 3. For y, 18405 gives sector 1 and, from the rest of 5605,
    // cell 7.
    tank.own()->state.position[0] = 12800 * 2 + 800 * 3 + 5;
    tank.own()->state.position[1] = 12800 * 1 + 800 * 7 + 5;
    int sx, sy, cx, cy;
    ASSERT_TRUE(persGetGridLocation(&sx, &sy, &cx, &cy));
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 1);
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 7);
    EXPECT_TRUE(persIsFirstPosition());

    persSetPositionSightIndex(3, 5);
    // Index 16 is past the last position: the write is dropped, and reading it gives 0, the same
    // as a position with no index set.
    persSetPositionSightIndex(16, 9);
    EXPECT_EQ(persGetPositionSightIndex(3), 5);
    EXPECT_EQ(persGetPositionSightIndex(16), 0);
    persClearPositionSightIndexes();
    EXPECT_EQ(persGetPositionSightIndex(3), 0);

    char buffer[8] = "xxxxxxx";
    persSetTrackedName("");
    EXPECT_FALSE(persGetTrackedName(buffer, 8));
    EXPECT_EQ(persGetTrackedVehicle(), nullptr);
    persSetTrackedName("Rommel");
    // The result says whether a name is set, not whether it fitted. Size 0 leaves the buffer
    // untouched, size 4 takes three characters and the end, and size 1 takes the end alone.
    char fresh[4] = "abc";
    EXPECT_TRUE(persGetTrackedName(fresh, 0));
    EXPECT_STREQ(fresh, "abc");
    EXPECT_TRUE(persGetTrackedName(fresh, 4));
    EXPECT_STREQ(fresh, "Rom");
    EXPECT_TRUE(persGetTrackedName(fresh, 1));
    EXPECT_STREQ(fresh, "") << "room for the end only";
    // The stored name holds 63 characters and the end. The other 17 are dropped when it is set,
    // since the buffer of 100 has room for all 80.
    const std::string longName(80, 'n');
    persSetTrackedName(longName.c_str());
    char all[100];
    persGetTrackedName(all, sizeof all);
    EXPECT_EQ(std::string(all), std::string(63, 'n'));
    persSetTrackedName(nullptr);
    EXPECT_FALSE(persGetTrackedName(all, sizeof all));
}

} // namespace

// The position is the world origin plus the place of the topmost parent, whose z axis points down:
// 25600 + 100, -12800 - 50, and 10 - (-30) = 40.
TEST_F(Pers, TheViewerPositionIsTheTopParentsPlaceInTheWorld)
{
    worldSetOrigin(Vec3d{25600, -12800, 10});
    OBJECT* carrier = obNewWorldObject();
    model_.root->parent = carrier;
    carrier->matrix[12] = 100, carrier->matrix[13] = -50, carrier->matrix[14] = -30; // 30 up from the origin
    model_.root->matrix[12] = 999; // the child's own placement is not the answer
    float v[3] = {1, 2, 3};
    EXPECT_EQ(persGetViewerPosition(v), 0);
    EXPECT_FLOAT_EQ(v[0], 25700);
    EXPECT_FLOAT_EQ(v[1], -12850);
    EXPECT_FLOAT_EQ(v[2], 40);
    // The external view looks on from elsewhere; only the fixed camera's leaves it zero.
    PersPlayerState* s = persGetPlayerState();
    s->viewMode = 1;
    s->externalKind = PERS_CAMERA_ORBIT;
    EXPECT_EQ(persGetViewerPosition(v), 0);
    EXPECT_FLOAT_EQ(v[0], 25700);
    s->externalKind = PERS_CAMERA_FIXED;
    // The result is still 0 with the fixed camera although the position is zeroed, so a caller
    // can't tell this case from the return value.
    EXPECT_EQ(persGetViewerPosition(v), 0);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 0);
    s->viewMode = 0;
    s->externalKind = PERS_CAMERA_ORBIT;
    // The link is cut before the carrier is deleted, or the model would keep a parent that no
    // longer exists.
    model_.root->parent = nullptr;
    obDeleteObject(carrier);
    worldSetOrigin(Vec3d{0, 0, 0});
    // No model: 1, and zero.
    tank_.vehicle.modelRoot = nullptr;
    // A value other than zero, so that the check sees the output being cleared and not merely left
    // alone.
    v[0] = 5;
    EXPECT_EQ(persGetViewerPosition(v), 1);
    EXPECT_EQ(v[0], 0);
}
