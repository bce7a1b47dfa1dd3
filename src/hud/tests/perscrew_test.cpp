// Crew conditions: hits by location, the per-frame recovery and worsening on a test clock, the
// G state, the soldier's death and the values' ranges.
#include "../../../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "fps/fpsstate.h"
#include "hud/perscrew.h"
#include "veh/veh.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The conditions, the G load and the frame clock are shared by the whole program. The fixture
// resets them on both sides of a test and puts the clock back last.
class Crew : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = gmlpFrameTime;
        vehSetBailedOutStandIn(0);
        persResetCrewConditions();
        persResetGLoad();
        persClearInfantryDeathReported();
        gmlpFrameTime = 1000;
        // Later calls measure from the clock value of this one. Without it, the first step in a
        // test would be measured from wherever an earlier test had left the clock.
        persUpdateCrewConditions(); // the first call sets the clock
    }
    void TearDown() override
    {
        persResetCrewConditions();
        persResetGLoad();
        vehSetBailedOutStandIn(0);
        fpFPSResetState();
        gmlpFrameTime = saved_;
    }
    // Frames of at most 0.5 s up to `seconds` later.
    static void run(double seconds)
    {
        // One update counts at most 0.5 s however far the clock moved, so longer times are cut
        // into frames: 1200 ms run as 500, 500 and 200.
        for (int ms = int(seconds * 1000); ms > 0; ms -= 500) {
            gmlpFrameTime += uint32_t(std::min(ms, 500));
            persUpdateCrewConditions();
        }
    }
    // Only for positions 0 to 15: outside them persGetCrewCondition() returns null, which this
    // would dereference.
    static const CrewCondition& at(int p) { return *persGetCrewCondition(p); }
    uint32_t saved_ = 0;
};

TEST_F(Crew, HitsByLocation)
{
    // A head hit adds 0.025 of shock, 0.0125 of bleeding and 0.025 of wound damage per unit.
    // Fatigue takes the wound damage plus 0.01 per unit, so 10 units give 0.25 + 0.1 = 0.35.
    persApplyDamage(10, 0, 0);
    EXPECT_NEAR(at(0).shock, 0.25, 1e-6);
    EXPECT_NEAR(at(0).consciousnessLoss, 0.25, 1e-6);
    EXPECT_NEAR(at(0).bleeding, 0.125, 1e-6);
    EXPECT_NEAR(at(0).woundDamage, 0.25, 1e-6);
    EXPECT_NEAR(at(0).fatigue, 0.35, 1e-6);

    persApplyDamage(40, 1, 0);
    EXPECT_TRUE(persIsPositionIncapacitated(1));
    // Recovery is stopped by the shock, which 40 units put at its full 1.0, so five seconds change
    // nothing.
    run(5);
    EXPECT_FLOAT_EQ(at(1).consciousnessLoss, 1.0f) << "never below shock";
    EXPECT_TRUE(persIsPositionIncapacitated(1));

    // With the fourth argument true the hit only tires: 100 x 0.01 gives the fatigue of 1, with no
    // wound and no bleeding.
    persApplyDamage(100, 2, 3, true);
    EXPECT_FLOAT_EQ(at(2).fatigue, 1.0f);
    EXPECT_EQ(at(2).woundDamage, 0.0f);
    EXPECT_EQ(at(2).bleeding, 0.0f);

    const struct {
        unsigned location;
        float bleeding, wound;
    } rows[] = {{1, 0.016666f, 0.033333f}, {2, 0.00833333f, 0.016666f}, {3, 0.011111f, 0.022222f}, {4, 0, 0}};
    // In each row the bleeding is half the wound damage. Location 4 takes no damage at all, not
    // even the 0.1 of fatigue that the others add for 10 units.
    for (const auto& r : rows) {
        persResetCrewConditions();
        persApplyDamage(10, 3, r.location);
        EXPECT_NEAR(at(3).bleeding, r.bleeding, 1e-5) << r.location;
        EXPECT_NEAR(at(3).woundDamage, r.wound, 1e-5) << r.location;
        EXPECT_NEAR(at(3).fatigue, r.location < 4 ? r.wound + 0.1f : 0.0f, 1e-5) << r.location;
        EXPECT_EQ(at(3).shock, 0.0f) << "only the head is shocked";
    }
}

TEST_F(Crew, RefusedDamageChangesNothing)
{
    persApplyDamage(10, 16, 0);
    persApplyDamage(std::nan(""), 0, 0);
    persApplyDamage(INFINITY, 0, 1);
    persApplyDamage(-1e300, 0, 0);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(at(p).fatigue + at(p).shock + at(p).bleeding + at(p).woundDamage, 0.0f) << p;
    EXPECT_EQ(persGetCrewCondition(16), nullptr);
    vehSetBailedOutStandIn(1);
    persApplyDamage(10, 0, 0);
    persKillCrew();
    EXPECT_EQ(at(0).shock, 0.0f) << "after bail-out";
}

// Blood loss closes half of its distance to the bleeding every 30 s. With bleeding at 0.5 it
// reaches 0.25, and then half of the remaining 0.25 brings it to 0.375.
TEST_F(Crew, BloodLossFollowsBleedingWithAHalfLifeOf30s)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    persApplyDamage(40, 5, 0); // bleeding 0.5
    ASSERT_NEAR(at(5).bleeding, 0.5, 1e-6);
    run(30);
    EXPECT_NEAR(at(5).bloodLoss, 0.25, 1e-3);
    run(30);
    EXPECT_NEAR(at(5).bloodLoss, 0.375, 1e-3);
    EXPECT_TRUE(persIsPositionOut(5));
}

TEST_F(Crew, LevelFlightRecoversScaledByTheFatigueTarget)
{
    FakePlayerVehicle plane(VEH_TYPE_AIR);
    // The torso takes 1/300 of wound damage per unit, so 90 units give 0.3. Position 1 carries
    // this wound and position 0 none, which lets the two recoveries be compared.
    persApplyDamage(90, 1, 1); // torso: wound damage 0.3, the fatigue target's floor
    persSetGLoad(6, &plane.vehicle);
    run(10); // consciousness loss from the pull, no shock
    persSetGLoad(1, &plane.vehicle);
    for (int i = 0; i < 20; ++i) { // the G state falls back to 1 in small steps
        gmlpFrameTime += 10;
        persUpdateCrewConditions();
    }
    ASSERT_NEAR(at(0).gState, 1.0, 1e-5);
    ASSERT_NEAR(at(1).gState, 1.0, 1e-5);
    ASSERT_GE(at(1).fatigueTarget, 0.3f) << "never below the wound";
    // Taken before the next second runs, because the fatigue target may move in that time.
    const float l0 = at(0).consciousnessLoss, l1 = at(1).consciousnessLoss, target = at(1).fatigueTarget;
    // The loss must be large enough that a second of recovery at about 0.1 doesn't reach zero,
    // where the measured difference would come out too small.
    ASSERT_GT(l0, 0.2f);
    ASSERT_LT(l0, 0.7f);
    run(1);
    // The rate is 0.1 per second, scaled by (1.5 - target) / 1.5. A target of 0.3 slows it to
    // 0.08.
    EXPECT_NEAR(l0 - at(0).consciousnessLoss, 0.1 * (1.5 - at(0).fatigueTarget) / 1.5, 2e-4);
    EXPECT_NEAR(l1 - at(1).consciousnessLoss, 0.1 * (1.5 - target) / 1.5, 5e-4);
    // Negative load: h = -1.5 worsens at 0.3 x 0.5 per second.
    persSetGLoad(-0.5f, &plane.vehicle);
    const float before = at(0).consciousnessLoss;
    gmlpFrameTime += 10;
    persUpdateCrewConditions();
    // h is the load less the G state, -0.5 - 1 = -1.5. The part beyond 1 counts: 0.3 x 0.5 = 0.15
    // per second, or 0.0015 in the 10 ms.
    EXPECT_NEAR(at(0).consciousnessLoss - before, 0.15 * 0.01, 1e-5);
}

TEST_F(Crew, ASustainedPullRaisesTheGStateAndBlacksOut)
{
    FakePlayerVehicle plane(VEH_TYPE_AIR);
    persSetGLoad(1, &plane.vehicle);
    run(10);
    ASSERT_NEAR(at(0).gState, 1.0, 1e-5);
    ASSERT_EQ(at(0).consciousnessLoss, 0.0f);
    persSetGLoad(6, &plane.vehicle);
    run(0.5);
    // Half a second brings the G state to 2.125. The next 1.5 s would add 3.375 and reach 5.5, so
    // the cap of 4.5 is what stops it.
    EXPECT_NEAR(at(0).gState, 1 + 2.25 * 0.5, 1e-5) << "2.25 per second with full blood";
    run(1.5);
    EXPECT_NEAR(at(0).gState, 4.5, 1e-5) << "the cap with full blood";
    // h = 6 - 4.5 = 1.5: consciousness loss grows by 0.05 per second.
    const float l0 = at(0).consciousnessLoss;
    ASSERT_LT(l0, 0.6f);
    run(1);
    EXPECT_NEAR(at(0).consciousnessLoss - l0, 0.05, 1e-4);
    const float l = at(0).consciousnessLoss;
    // Between the limits the blackout rises in a straight line: a loss of 0.4 gives (0.4 - 0.3) /
    // 0.2 = 0.5.
    EXPECT_NEAR(persGetBlackout(), l >= 0.5f ? 1.0f : l > 0.3f ? (l - 0.3f) / 0.2f : 0.0f, 1e-5);
    // The blackout starts above 0.3 and is whole from 0.5.
    persResetCrewConditions();
    persSetGLoad(1, &plane.vehicle);
    run(10);
    persSetGLoad(1.0f + 1.0f + 3.0f, &plane.vehicle); // h stays 1 at most once capped
    // A ground vehicle always feels 1 g; another vehicle's load is not the player's.
    Vehicle other{};
    persSetGLoad(3, &other);
    // The load of the other vehicle was ignored, so the 5 set for the player's plane is still
    // there.
    EXPECT_FLOAT_EQ(persGetGLoad(), 5.0f);
    plane.type.Type = VEH_TYPE_GROUND;
    persSetGLoad(6, &plane.vehicle);
    EXPECT_FLOAT_EQ(persGetGLoad(), 1.0f);
    persSetGLoad(NAN, &plane.vehicle);
    plane.type.Type = VEH_TYPE_AIR;
    persSetGLoad(NAN, &plane.vehicle);
    EXPECT_FLOAT_EQ(persGetGLoad(), 1.0f) << "a non-finite load is none";
}

TEST_F(Crew, BlackoutByConsciousnessLoss)
{
    FakePlayerVehicle plane(VEH_TYPE_AIR);
    // Shock sets the floor of consciousness loss: 0.025 per unit of a head hit.
    const struct {
        double amount;
        float blackout;
        int state;
    } rows[] = {{10, 0.0f, 0}, {14, 0.25f, 0}, {20, 1.0f, 0}, {28, 1.0f, 1}};
    for (const auto& r : rows) {
        persResetCrewConditions();
        persApplyDamage(r.amount, 0, 0);
        gmlpFrameTime += 1;
        persUpdateCrewConditions();
        EXPECT_NEAR(persGetBlackout(), r.blackout, 1e-3) << r.amount;
        EXPECT_EQ(persGetStateCode(), r.state) << r.amount;
    }
}

TEST_F(Crew, KillingTheCrewAndBadlyHurt)
{
    EXPECT_FALSE(persIsBadlyHurt()) << "no player vehicle";
    {
        // The block ends the soldier's life as the player vehicle before the tank takes its place.
        FakePlayerVehicle soldier(VEH_TYPE_PERSON);
        EXPECT_FALSE(persIsBadlyHurt());
        persKillCrew();
        EXPECT_TRUE(persIsBadlyHurt());
        EXPECT_EQ(soldier.own()->crewKilled, 1);
        for (int p = 0; p < 16; ++p) {
            EXPECT_EQ(at(p).shock, 1.0f);
            EXPECT_EQ(at(p).bleeding, 1.0f);
        }
    }
    persResetCrewConditions();
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    EXPECT_FALSE(persIsBadlyHurt()) << "nobody sits in it";
    // The crew counts as badly hurt only when every occupied position is, so one whole occupant
    // keeps the answer false. The mark for 16 is outside the range and has no effect.
    persMarkPositionOccupied(0);
    persMarkPositionOccupied(3);
    persMarkPositionOccupied(16);
    persApplyDamage(40, 0, 0);
    EXPECT_FALSE(persIsBadlyHurt()) << "position 3 is whole";
    persApplyDamage(400, 3, 1); // torso: bleeding 0.67
    EXPECT_TRUE(persIsBadlyHurt());
}

TEST_F(Crew, ASoldierPastWound099IsKilledOnce)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    OBJECT root{};
    root.flags = OBJECT_DEBRIS; // a soldier model
    soldier.vehicle.modelRoot = &root;
    // 297 / 300 is 0.99, and the limit has to be passed, not just reached. The 10 units that
    // follow add 0.033 and do so.
    persApplyDamage(297, 0, 1); // torso: wound damage 0.99, not past it
    run(0.5);
    EXPECT_FALSE(persInfantryDeathReported());
    persApplyDamage(10, 0, 1);
    run(0.5);
    EXPECT_TRUE(persInfantryDeathReported());
    EXPECT_TRUE(fpFPSIsDead());
    // Clears the soldier's own dead flag but not the crew code's record of the reported death.
    // That record is what keeps the next update from killing him again.
    fpFPSResetState();
    run(0.5);
    EXPECT_FALSE(fpFPSIsDead()) << "not killed a second time";
    soldier.vehicle.modelRoot = nullptr;
}

TEST_F(Crew, TheClockNeverStepsBackOrFarForward)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    persApplyDamage(40, 0, 0);
    const float blood = at(0).bloodLoss;
    // The unsigned clock wraps here from 1000 to 4294963296. The step is backward only as a signed
    // difference; read as unsigned it would be a huge jump ahead.
    gmlpFrameTime -= 5000;
    persUpdateCrewConditions();
    EXPECT_EQ(at(0).bloodLoss, blood) << "a clock that steps back changes nothing";
    gmlpFrameTime += 60000;
    persUpdateCrewConditions();
    // The factor is ln 2 / 30, the half-life of 30 s. The minute that passed counts as 0.5 s and
    // gives about 0.0057.
    EXPECT_NEAR(at(0).bloodLoss, 0.5f * (1 - std::exp(-0.023104906f * 0.5f)), 1e-5) << "at most 0.5 s";
}

TEST_F(Crew, TheStoredPositionGivesWhatScriptsAndSoundsRead)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    // The getters below take no position and read the stored one, so it is pointed at the occupant
    // who is hit.
    persGetPlayerState()->crewPosition = 2;
    persApplyDamage(10, 2, 0);
    run(0.5);
    float awake = 0, energy = 0, g = 0, blood = 0, hearing = 0, threshold = 0;
    // Awareness, energy and blood are given as what is left, 1 minus the condition, while the G
    // state is handed out as it is.
    persGetPositionCondition(&awake, &energy, &g, &blood);
    EXPECT_NEAR(awake, 1 - at(2).consciousnessLoss, 1e-6);
    EXPECT_NEAR(energy, 1 - at(2).fatigue, 1e-6);
    EXPECT_NEAR(blood, 1 - at(2).bloodLoss, 1e-6);
    EXPECT_EQ(g, at(2).gState);
    persGetHearing(&hearing, &threshold);
    // What the shock of 0.25 leaves: 1 - 0.25.
    EXPECT_NEAR(hearing, 0.75, 1e-6);
    EXPECT_EQ(threshold, 0.5f);
    // Each output may be null, so a caller can ask for just the values it needs.
    persGetPositionCondition(nullptr, nullptr, nullptr, nullptr);
    float vision = -1;
    int code = -1;
    persGetVisionFactor(&vision, &code);
    EXPECT_GT(vision, 0.0f);
    EXPECT_LT(vision, 1.0f) << "pain of the wound";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(persGetStateCode(), 0);
    // The controls answer as well as the occupant sees and is unlocked while he can act.
    float scale = -1;
    int locked = -1;
    persGetControlLock(&scale, &locked);
    EXPECT_EQ(scale, vision);
    EXPECT_EQ(locked, 0);
    // The 20 units add 0.5 to the shock of 0.25 left by the first hit.
    persApplyDamage(20, 2, 0); // shock 0.75: unconscious from 0.7
    run(0.5);
    EXPECT_EQ(persGetStateCode(), 1);
    EXPECT_EQ(persGetBlackout(), 1.0f);
    persGetControlLock(&scale, &locked);
    EXPECT_EQ(locked, 1);
    // Locked controls also answer with a scale of 0, so code that reads only the scale gets no
    // movement either.
    EXPECT_EQ(scale, 0.0f);
    persGetControlLock(nullptr, nullptr);
}

} // namespace

namespace {

TEST_F(Crew, ThresholdsAndTheGLoadReset)
{
    EXPECT_FALSE(persIsPositionIncapacitated(16));
    EXPECT_FALSE(persIsPositionOut(16));
    EXPECT_FALSE(persIsPositionIncapacitated(-1));
    // The limits have to be passed: 32 x 0.025 is exactly 0.8 and doesn't count yet.
    persApplyDamage(32, 5, 0); // consciousness loss 0.8 exactly: not yet
    EXPECT_FLOAT_EQ(persGetCrewCondition(5)->consciousnessLoss, 0.8f);
    EXPECT_FALSE(persIsPositionIncapacitated(5));
    // Bleeding 0.375 exactly is not out: 0.0125 x 30 from the head.
    persApplyDamage(30, 4, 0);
    EXPECT_FLOAT_EQ(persGetCrewCondition(4)->bleeding, 0.375f);
    EXPECT_FALSE(persIsPositionOut(4));
    // A single unit to the torso adds 1/600 of bleeding, enough to pass 0.375.
    persApplyDamage(1, 4, 1);
    EXPECT_TRUE(persIsPositionOut(4));
    FakePlayerVehicle plane(VEH_TYPE_AIR);
    persSetGLoad(3, &plane.vehicle);
    persResetGLoad();
    EXPECT_FLOAT_EQ(persGetGLoad(), 1.0f);
    // Pain is whole once the fatigue target reaches 1.
    persApplyDamage(400, 0, 1); // torso: wound damage 1, the target's floor
    run(0.5);
    EXPECT_FLOAT_EQ(persGetPain(), 1.0f);
}

} // namespace
