// The projectile pool, the ballistics chart and the flight steps on the headless range.
#include "../../../tests/fakes/weap_range.h"
#include "veh/fmatmos.h"
#include "veh/veh.h"

#include <gmock/gmock.h>

#include <set>

using namespace weaprange;

namespace {

// Directions here are world axes with z pointing up, which is why gravity acts on index 2 in
// integrate.
const double kEast[3] = {1, 0, 0};
const double kUp[3] = {0, 0, 1};

class Pool : public Range {};

// Fills the pool through launch, then asks for one more record three ways: by a launch, by an
// allocation with a result pointer and by one without. Each is refused and the live count stays at
// the pool size.
TEST_F(Pool, TheThousandAndTwentyFifthProjectileIsRefused)
{
    const double from[3] = {0, 0, 100};
    for (int i = 0; i < WEAP_POOL_SIZE; ++i)
        ASSERT_NE(launch("bullet", from, kEast), nullptr) << i;
    EXPECT_EQ(weapLiveCount(), WEAP_POOL_SIZE);
    double recoil[3];
    float m[16];
    axes(m, kEast);
    // recoil is left unset before this call, so the check on it below shows that the refused
    // launch still wrote it. The value is negative because the round leaves along +x.
    weapLaunchAmmo(recoil, ammo("apshot"), from, nullptr, m, weapNow(), 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(weapLiveCount(), WEAP_POOL_SIZE);
    EXPECT_EQ(weapLogCount("Ammo free list empty"), 1);
    EXPECT_LT(recoil[0], -10000.0) << "the recoil is written although no record was free";
    weapAmmo* none = nullptr;
    // A refused allocation returns 1 and leaves the caller's pointer null. A null result pointer
    // gives the same code here, since the pool is still full.
    EXPECT_EQ(weapAllocAmmo(&none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(weapAllocAmmo(nullptr), 1);
    weapKillAllAmmo();
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_EQ(weapFirstLiveAmmo(), nullptr);
}

// A vehicle record given back to the pool leaves no round still naming it as its carrier.
TEST_F(Pool, ReleasingAVehicleClearsTheRoundsThatNameIt)
{
    Vehicle* carrier = nullptr;
    Vehicle* other = nullptr;
    ASSERT_EQ(vehAllocVehicle(&carrier), 0);
    ASSERT_EQ(vehAllocVehicle(&other), 0);
    carrier->stateFlags |= VEH_STATE_IN_USE;
    other->stateFlags |= VEH_STATE_IN_USE;
    const double from[3] = {0, 0, 100};
    weapAmmo* a = launch("bullet", from, kEast);
    weapAmmo* b = launch("bullet", from, kEast);
    ASSERT_TRUE(a && b);
    a->carrierVehicle = carrier;
    b->carrierVehicle = other;
    EXPECT_EQ(vehReleaseVehicle(carrier), 0);
    EXPECT_EQ(a->carrierVehicle, nullptr);
    EXPECT_EQ(b->carrierVehicle, other) << "another vehicle's round keeps its carrier";
    // The second link is cut by hand, so releasing the other vehicle finds no round that names it.
    b->carrierVehicle = nullptr;
    vehReleaseVehicle(other);
    weapKillAllAmmo();
}

// A record returned twice would sit on the free list twice and later be handed to two owners. The
// test provokes that, then empties the pool and looks for a repeated pointer.
TEST_F(Pool, OnlyLivePoolRecordsAreReturnedAndNothingTwice)
{
    weapAmmo* a = nullptr;
    weapAmmo* b = nullptr;
    ASSERT_EQ(weapAllocAmmo(&a), 0);
    ASSERT_EQ(weapAllocAmmo(&b), 0);
    EXPECT_EQ(weapLiveCount(), 2);
    EXPECT_EQ(a->inUse, 1);
    _KillAmmo(a);
    _KillAmmo(a); // a second return of the same record changes nothing
    EXPECT_EQ(weapLiveCount(), 1);
    weapAmmo stack{};
    // Marked in use so that the flag alone cannot make _KillAmmo take the record for one of the
    // pool's.
    stack.inUse = 1;
    _KillAmmo(&stack); // a pseudo-projectile on the stack is never a pool record
    _KillAmmo(nullptr);
    EXPECT_EQ(weapLiveCount(), 1);
    EXPECT_EQ(weapFirstLiveAmmo(), b);
    // The free list still holds every other record exactly once.
    std::set<weapAmmo*> seen;
    // One record, b, is still out, so exactly WEAP_POOL_SIZE - 1 allocations must succeed. The
    // next one must fail, which shows that no extra entry got onto the list.
    for (int i = 0; i < WEAP_POOL_SIZE - 1; ++i) {
        weapAmmo* c = nullptr;
        ASSERT_EQ(weapAllocAmmo(&c), 0) << i;
        EXPECT_TRUE(seen.insert(c).second);
        EXPECT_NE(c, b);
    }
    EXPECT_EQ(weapAllocAmmo(&a), 1);
}

TEST_F(Pool, TheWorkerHoldsARecordUntilItIsDone)
{
    const double from[3] = {0, 0, 100};
    weapAmmo* a = launch("bullet", from, kEast, 100, weapAF_NO_GROUND);
    ASSERT_NE(a, nullptr);
    // The flag is set by hand to play the worker's part; no thread runs here. While it is set,
    // _KillAmmo marks the record for killing and as dead but leaves it in the pool's live count.
    a->flags |= weapAF_IN_WORKER;
    _KillAmmo(a);
    EXPECT_EQ(weapLiveCount(), 1) << "not returned while the worker holds it";
    EXPECT_TRUE(a->flags & weapAF_KILL);
    EXPECT_TRUE(a->state & weapAS_DEAD);
    a->flags |= weapAF_IN_WORKER;
    // With the kill mark cleared, the step meets a record that is held but not yet finished. It
    // logs that it waits and leaves the record alone.
    a->flags &= ~weapAF_KILL;
    step(10);
    EXPECT_EQ(weapLogCount("MainThread, Waiting for thread"), 1);
    EXPECT_EQ(weapLiveCount(), 1);
    // This is the state a finished record is in: the hold is gone and the kill mark is set. The
    // next step on the main thread returns it to the pool.
    a->flags = (a->flags & ~weapAF_IN_WORKER) | weapAF_KILL;
    step(10);
    EXPECT_EQ(weapLiveCount(), 0);
}

TEST_F(Pool, ForgettingACarrierClearsItsCharges)
{
    Vehicle* v = boxVehicle(50, 0, 1, 2, 0.01);
    weapAmmo* a = nullptr;
    ASSERT_EQ(weapAllocAmmo(&a), 0);
    a->carrierVehicle = v;
    // Called directly, with the vehicle itself not released; the charge stays live and just its
    // carrier is cleared.
    weapForgetCarrier(v);
    EXPECT_EQ(a->carrierVehicle, nullptr);
}

TEST_F(Pool, ModuleSettings)
{
    // Zero is kept as it is, while other values are clamped to 0.5 to 6: 0.2 and -1 become 0.5,
    // and 9 becomes 6.
    struct Row {
        float given, stored;
    } rows[] = {{0, 0}, {0.2f, 0.5f}, {0.5f, 0.5f}, {3, 3}, {6, 6}, {9, 6}, {-1, 0.5f}};
    for (const Row& r : rows) {
        weapSetVariableFuzeTime(r.given);
        EXPECT_EQ(weapGetVariableFuzeTime(), r.stored) << r.given;
    }
    // The setting belongs to the module and not to the fixture, so it is put back to 0.
    weapSetVariableFuzeTime(0);
}

// ---- the chart --------------------------------------------------------------------------------------

class Chart : public Range {};

TEST_F(Chart, OneLineRisesLinearlyFromMachZero)
{
    const float* c = weapBallisticsChart();
    // An entry covers 0.005 Mach, so the chart line "0.5 0.2" fills entries 0 to 99 in steps of
    // 0.2 / 100 = 0.002. Entry 100, Mach 0.5 itself, is already outside the segment and stays 0.
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(c[i], 0.002 * i, 1e-6) << i;
    EXPECT_EQ(c[100], 0.0f);
    EXPECT_EQ(c[1000], 0.0f);
    // Mach 0.1025 is entry 20.5, halfway between 0.040 and 0.042.
    EXPECT_NEAR(weapDragCoefficient(0.1025), 0.041, 1e-6) << "interpolated between entries";
}

class LongChart : public Range {
protected:
    // The text covers a comment line, a repeated Mach number, a line that does not parse and a
    // segment that runs past Mach 5, where the table ends.
    std::string chart() override { return "# Mach Cd\n0.5 0.2\n0.5 0.3\nbad line\n6 0.85\n7 0.9\n"; }
};

TEST_F(LongChart, MachFiveAndAboveUseTheLastEntry)
{
    const float* c = weapBallisticsChart();
    // The repeated Mach number only replaced the coefficient; the next segment rises from 0.3.
    EXPECT_NEAR(c[100], 0.3, 1e-6);
    // Mach 5 lies 4.5 / 5.5 of the way from 0.5 to 6, so the coefficient is 0.3 + 0.45 = 0.75. The
    // chart line for Mach 7 has no entry of its own.
    EXPECT_NEAR(c[1000], 0.3 + 4.5 / 5.5 * 0.55, 1e-5);
    EXPECT_EQ(weapDragCoefficient(5.0), c[1000]);
    EXPECT_EQ(weapDragCoefficient(12.0), c[1000]);
    // 4.9975 / 0.005 = 999.5, the last place where two entries are still averaged.
    EXPECT_NEAR(weapDragCoefficient(4.9975), (c[999] + c[1000]) / 2.0, 1e-6);
}

class NoChart : public Range {
protected:
    std::string chart() override { return ""; }
};

TEST_F(NoChart, IsLoggedAndLeavesNoDrag)
{
    EXPECT_EQ(weapLogCount("Can't find ballistics chart vehicles\\mcg1.txt"), 1);
    // With the one-line chart the same Mach number would give 0.12.
    EXPECT_EQ(weapDragCoefficient(0.3), 0.0);
}

// ---- flight -----------------------------------------------------------------------------------------

// The drag law integrated independently: small explicit steps of dv/dt = k(v) v - g, in the air
// of the atmosphere (its own tests hold it to its tables).
void integrate(double p[3], double v[3], double seconds)
{
    // The drag constants are written out here and not read from the bullet's type, so a change to
    // that type's drag data moves just one side of the comparison.
    const double bc = 0.3;
    // For the 2 s flight this gives steps of 0.1 ms, a hundred times finer than the 10 ms steps
    // under test.
    const int n = 20000;
    const double h = seconds / n;
    for (int i = 0; i < n; ++i) {
        double a = 0, rho = 0;
        // Read again in each small step, because sound speed and density change with height and
        // the round climbs.
        fmSpeedOfSound(p[2], &a);
        fmAirDensity(p[2], &rho);
        const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const double mach = s / a;
        // The slope 0.4 is 0.2 / 0.5. A round at 150 m/s flies near Mach 0.44, so it stays on the
        // rising part of the chart.
        const double cd = mach < 0.5 ? 0.4 * mach : 0.0; // the chart "0.5 0.2"
        const double k = -(rho * cd * s) / (bc * 1790.0);
        for (int j = 0; j < 3; ++j) {
            const double acc = k * v[j] - (j == 2 ? 9.8 : 0.0);
            // The position must use the velocity from before this step; updating v first would
            // count the acceleration again. The factor k is likewise fixed for all three axes
            // before any of them changes.
            p[j] += v[j] * h + 0.5 * acc * h * h;
            v[j] += acc * h;
        }
    }
}

TEST_F(Pool, FlightFollowsTheDragLaw)
{
    const double from[3] = {0, 0, 500};
    const double dir[3] = {1, 0, 0.2};
    weapAmmo* a = launch("bullet", from, dir, 150, weapAF_NO_GROUND | weapAF_NO_TERRAIN_OBJECTS);
    ASSERT_NE(a, nullptr);
    double p[3] = {from[0], from[1], from[2]};
    // The start velocity comes from the record, so whatever the launch did to the direction, whose
    // length is not 1, cannot show up as a flight error.
    double v[3] = {a->velocity[0], a->velocity[1], a->velocity[2]};
    for (int i = 0; i < 200; ++i)
        step(10);
    integrate(p, v, 2.0);
    ASSERT_EQ(weapLiveCount(), 1);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(a->position[j], p[j], 0.25) << j;
        EXPECT_NEAR(a->velocity[j], v[j], 0.1) << j;
    }
    // Gravity alone would leave about 147 m/s after 2 s, so a speed below 135 m/s needs real drag
    // and the comparison above is not an empty one.
    EXPECT_LT(weapmath::length(a->velocity), 150.0 * 0.9) << "the drag slowed it noticeably";
}

TEST_F(Pool, TimeOuts)
{
    const double from[3] = {0, 0, 500};
    weapAmmo* a = launch("bullet", from, kUp, 100, weapAF_NO_GROUND);
    ASSERT_NE(a, nullptr);
    // Launched and stepped in the same millisecond: it flies on; a second step without elapsed
    // time ends it.
    EXPECT_EQ(weapFlyAmmo(a), 0);
    EXPECT_EQ(weapLiveCount(), 1);
    EXPECT_EQ(weapFlyAmmo(a), 0) << "ended in its step";
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_EQ(weapFlyAmmo(nullptr), -1);
    weapAmmo bare{};
    EXPECT_EQ(weapFlyAmmo(&bare), -1) << "no ammunition type";

    // A pause of more than 3 s between steps ends it without effect.
    a = launch("bullet", from, kUp, 100, weapAF_NO_GROUND);
    step(10);
    ASSERT_EQ(weapLiveCount(), 1);
    // The journal is emptied so that the explosion count below covers the time-out alone.
    netJournalClear();
    // The round is then about 3.1 s old, well within its 5 s life, so the pause and not its age
    // ends it. The logged 5 s is not the time that has passed.
    step(3100);
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_EQ(weapLogCount("timed out after 5.000000 s"), 1);
    EXPECT_EQ(netJournalCount("weapfx.explosion"), 0);

    // Lifetime 5 s + 2 s.
    a = launch("bullet", from, kUp, 10, weapAF_NO_GROUND);
    int steps = 0;
    // Seventy steps of 100 ms reach 7.0 s, which is not yet over the limit; step 71 is. The bound
    // of 1000 ends the loop if the round never dies.
    while (weapLiveCount() && steps < 1000) {
        step(100);
        ++steps;
    }
    EXPECT_EQ(steps, 71);
}

TEST_F(Pool, AProjectileThatLostItsNumbersEnds)
{
    const double from[3] = {0, 0, 500};
    weapAmmo* a = launch("bullet", from, kEast, 100, weapAF_NO_GROUND);
    ASSERT_NE(a, nullptr);
    step(10);
    // A NaN makes every ordered comparison false, so a plain "too far" or "too slow" test would
    // let it through. One bad component has to be enough to end the round.
    a->velocity[1] = std::nan("");
    step(10);
    EXPECT_EQ(weapLiveCount(), 0);
}

TEST_F(Pool, TracersAndFlyByCracksComeFromTheStep)
{
    ammo("bullet")->tracerTime = 1;
    const double from[3] = {0, 0, 500};
    ASSERT_NE(launch("bullet", from, kEast, 100, weapAF_NO_GROUND), nullptr);
    step(10);
    step(10);
    EXPECT_EQ(effects(weapWET_AMMO_TRACER), 2);
    EXPECT_EQ(effects(weapWET_AMMO_FLY_BY), 2) << "a step that flies on queues the crack";
}

TEST_F(Pool, TorpedoRunsAtDepthAndExplodesOnLandWithoutBlast)
{
    water(0, 0, 0, 500);
    const double from[3] = {0, 0, 5};
    const double dir[3] = {0.6, 0.8, -0.2};
    // Set before the launch, because the launch copies the module's depth into the round.
    weapSetTorpedoDepth(3);
    weapAmmo* a = launch("torpedo", from, dir);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->runDepth, 3.0f) << "an own torpedo without depth takes the module's";
    for (int i = 0; i < 50 && !a->torpedoRunning; ++i)
        step(20);
    ASSERT_EQ(a->torpedoRunning, 1);
    EXPECT_EQ(effects(weapWET_TORPEDO), 1);
    // The horizontal part (0.6, 0.8) of the direction has length 1, so 12 and 16 mean 20 m/s along
    // the heading. The downward part is dropped once the torpedo runs.
    EXPECT_NEAR(a->velocity[0], 12.0, 1e-5) << "along the launch heading";
    EXPECT_NEAR(a->velocity[1], 16.0, 1e-5);
    EXPECT_EQ(a->velocity[2], 0.0);
    step(100);
    EXPECT_NEAR(a->position[2], 0.1, 1e-3) << "held 0.1 m above the surface";
    // Land ahead: a wall standing out of the water.
    wall(a->position[0] + 6, a->position[1] + 8, 0, 3);
    for (int i = 0; i < 20 && weapLiveCount(); ++i)
        step(100);
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 1);
    EXPECT_TRUE(weapQueueStandIn().explosions.empty()) << "no blast";
    weapSetTorpedoDepth(0);
}

TEST_F(Pool, APlacedChargeFollowsItsObjectAndEndsWhenItGoes)
{
    OBJECT* crate = boxMesh("crate", 1, 1, 1);
    place(crate, 10, 0, 1);
    // These vectors are in the object's render frame, whose z runs opposite to world z.
    const float point[3] = {0, 0, 1}, normal[3] = {0, 0, 1}, inward[3] = {0, 0, -1};
    weapAmmo* a = nullptr;
    ASSERT_EQ(weapPlaceCharge(point, normal, inward, 0, weapNow(), ammo("satchel"), crate, nullptr, &a), 0);
    EXPECT_TRUE(a->flags & weapAF_ATTACHED);
    step(100);
    EXPECT_NEAR(a->position[0], 10, 1e-5);
    // The extra 0.02 m lifts the charge off the surface along its normal: 1.02 in render z is
    // -1.02 in the world, added to the crate's height of 1.
    EXPECT_NEAR(a->position[2], 1 - 1.02, 1e-5) << "local z 1 (render) is world z 1 - 1";
    EXPECT_NEAR(a->velocity[2], 1, 1e-6) << "into the surface, world frame";
    place(crate, 12, 0, 1);
    // The position is worked out again from the object in each step, so moving the crate by 2 m
    // carries the charge along.
    step(100);
    EXPECT_NEAR(a->position[0], 12, 1e-5);
    obDeleteObject(crate);
    step(100);
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_EQ(effects(weapWET_AMMO_EXPLOSION), 1);
    EXPECT_TRUE(weapQueueStandIn().explosions.empty());

    // On water: refused; without a type: 1.
    OBJECT* pond = quad("pond", 0, 0, 0, 5);
    pond->flags3 |= OBJECT3_WATER;
    EXPECT_EQ(weapPlaceCharge(point, normal, inward, 0, weapNow(), ammo("satchel"), pond, nullptr, &a), 2);
    // The pond is still water here, so the answer 1 shows that the missing type is looked at
    // before the surface.
    EXPECT_EQ(weapPlaceCharge(point, normal, inward, 0, weapNow(), nullptr, pond, nullptr, &a), 1);
    EXPECT_EQ(weapMovePlacedCharge(nullptr, point, normal, inward, 0, 0, ammo("satchel"), pond, nullptr), 3);
}

TEST_F(Pool, AChargeFusedOnItsObjectExplodes)
{
    OBJECT* crate = boxMesh("crate", 1, 1, 1);
    place(crate, 10, 0, 1);
    const float point[3] = {0, 0, 1}, normal[3] = {0, 0, 1}, inward[3] = {0, 0, -1};
    weapAmmo* a = nullptr;
    ASSERT_EQ(weapPlaceCharge(point, normal, inward, 0, weapNow(), ammo("satchel"), crate, nullptr, &a), 0);
    // Up to 6 s pass in steps of 200 ms, which must cover the satchel's fuse.
    for (int i = 0; i < 30 && weapLiveCount(); ++i)
        step(200);
    EXPECT_EQ(weapLiveCount(), 0);
    // Unlike a charge whose object has gone, this one leaves a real blast.
    ASSERT_EQ(weapQueueStandIn().explosions.size(), 1u);
}

TEST_F(Pool, LogLinesNameTheProjectile)
{
    const double from[3] = {0, 0, 500};
    weapAmmo* a = launch("bullet", from, kEast, 100, weapAF_NO_GROUND);
    ASSERT_NE(a, nullptr);
    WEAPLOG(2, a, "hello %d", 7);
    dbgSetCategories(DBG_WEAP, false); // captured also while the category is off
    WEAPLOG(2, nullptr, "plain");
    dbgSetCategories(DBG_WEAP, true);
    // A record held by the worker changes the tag from WEAP to WEAPT.
    a->flags |= weapAF_IN_WORKER;
    WEAPLOG(2, a, "worker");
    const auto& lines = weapLogLines();
    ASSERT_GE(lines.size(), 3u);
    const std::string id = std::to_string(a->id);
    // Lines are counted from the end, so anything logged earlier, at the launch for instance, does
    // not matter. Without a projectile the name and id part is left out.
    EXPECT_THAT(lines[lines.size() - 3], ::testing::MatchesRegex("weapammo_test.cpp:[0-9]+ WEAP bullet\\(" + id + "\\) hello 7"));
    EXPECT_THAT(lines[lines.size() - 2], ::testing::MatchesRegex("weapammo_test.cpp:[0-9]+ WEAP plain"));
    EXPECT_THAT(lines.back(), ::testing::HasSubstr(" WEAPT bullet("));
}

} // namespace
