// The sights' flights of a projectile (checked against the vacuum where drag is negligible), the
// mortar and gun sight angles, the bomb drop angle and the bombsight of a generated bomber.
#include "hud/bombsight.h"
#include "hud/gauges.h"
#include "hud/gunsight.h"
#include "hud/readout.h"
#include "ml/mlreadout.h"

#include "sight_fixture.h"

#include "app/gmlp.h"
#include "ml/mlmodel.h"
#include "veh/fmatmos.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "weap/weap.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using sightfix::SightData;

// Checks the projectile flights behind the sights against physics worked out separately: the
// vacuum parabola where drag is tiny, and a second integration with drag written out in the test.
// The ballistics cases need just the fixture's named ammunition. The bombsight cases also build a
// bomber and drive the sight through gmlpFrameTime: a key state is set, the clock is moved on, and
// an update applies the elapsed time. Results are then read from the sight's getters, the readout
// and the cockpit variables.
constexpr double kG = 9.8;

class Ballistics : public SightData {};

TEST_F(Ballistics, ARangeTableOfANearVacuumShotFollowsTheParabola)
{
    auto t = std::make_unique<RANGE_TABLE>();
    ASSERT_EQ(persGunsightBuildRangeTable(t.get(), ammo("vacuumshell"), 5000), 1);
    EXPECT_EQ(t->drop[0], 0);
    EXPECT_EQ(t->angle[0], 0);
    // Entry i stands for a slant range of 10 i metres, so 500 is the 5000 m maximum asked for
    // above.
    for (int i : {10, 100, 300, 500}) {
        // The table runs by slant range d: solve (V t)^2 + (g t^2 / 2)^2 = d^2 for t.
        const double d = 10.0 * i;
        // Starts from a straight flight at 500 m/s, then takes the fall out of the slant distance
        // again and again. At d = 5000 the first guess is 10 s with 490 m of fall; the next is
        // sqrt(5000^2 - 490^2) / 500 = 9.95 s.
        double time = d / 500;
        for (int k = 0; k < 50; ++k)
            time = std::sqrt(d * d - std::pow(0.5 * kG * time * time, 2)) / 500;
        const double drop = 0.5 * kG * time * time;
        // The steps lag the parabola by about half a step of fall.
        const double tolerance = 0.5 * kG * time * 0.01 + 0.002 * drop;
        EXPECT_NEAR(t->time[i], time, 0.01) << d;
        EXPECT_NEAR(t->drop[i], drop, tolerance) << d;
        // The angle has the slant range as its base, not the horizontal distance: atan2(485, 5000)
        // is about 5.5 degrees. Dividing the tolerance in metres by d and multiplying by 57.3
        // turns it into degrees.
        EXPECT_NEAR(t->angle[i], std::atan2(drop, d) * 57.29578, tolerance / d * 57.3) << d;
    }
    EXPECT_EQ(t->angle[501], 0) << "nothing beyond the maximum range";
    // Drag makes the real shell drop more at the same range.
    auto dragged = std::make_unique<RANGE_TABLE>();
    ASSERT_EQ(persGunsightBuildRangeTable(dragged.get(), ammo("slowshell"), 3000), 1);
    // At the muzzle speed of 300 m/s, 2000 m takes 6.67 s without drag and the fall is about 218
    // m. Entry 200 of the dragged table must exceed that by 5 percent.
    auto vacuum300 = 0.5 * kG * (2000.0 / 300) * (2000.0 / 300);
    EXPECT_GT(dragged->drop[200], vacuum300 * 1.05);
    // A negative maximum leaves the table as it was.
    t->angle[7] = 42;
    EXPECT_EQ(persGunsightBuildRangeTable(t.get(), ammo("vacuumshell"), -1), 1);
    EXPECT_EQ(t->angle[7], 42);
}

// The horizontal shot's table written out again from its description, with the drag read
// straight from the fixture's chart (linear between its points) and the sea-level atmosphere.
struct RefEntry {
    double time, drop, angle;
};
// Steps the flight by 0.008 s and writes one entry per 10 m of slant range, interpolated inside
// the step that crosses it. The comparison allows about 2e-6 relative error, so a change of step
// length, averaging or order of operations here or in the tested table shows up as a failure.
std::vector<RefEntry> referenceRangeTable(double muzzle, double bc, double maxRange)
{
    // Mach 0.9 lies halfway between the points 0.8 and 1.0, so it gives 0.31, halfway between 0.22
    // and 0.40. Above Mach 5 the last value holds.
    auto cd = [](double mach) {
        const double pts[][2] = {{0, 0.20}, {0.8, 0.22}, {1.0, 0.40}, {1.2, 0.42}, {2.0, 0.30}, {5.0, 0.25}};
        for (size_t i = 0; i + 1 < std::size(pts); ++i)
            if (mach <= pts[i + 1][0])
                return pts[i][1] + (pts[i + 1][1] - pts[i][1]) * (mach - pts[i][0]) / (pts[i + 1][0] - pts[i][0]);
        return 0.25;
    };
    double c0 = 0, rho0 = 0;
    fmSpeedOfSound(0, &c0);
    fmAirDensity(0, &rho0);
    const double dt = 0.008;
    // The shot leaves along y, and z is height, so the drop is the negative of z.
    double px = 0, py = 0, pz = 0, vx = 0, vy = muzzle, vz = 0, qx = 0, qy = 0, qz = 0;
    double ax0 = 0, ay0 = 0, az0 = 0;
    double t = 0, last = 0, L = 0;
    std::vector<RefEntry> out;
    while (L <= maxRange && out.size() < 2001) {
        const double tBefore = t, zBefore = pz;
        t += dt;
        const double s = std::sqrt(vx * vx + vy * vy + vz * vz);
        // k times a velocity component is the deceleration along that axis; doubling bc halves it.
        const double k = cd(s / c0) * rho0 * s / (bc * 1790);
        // Averages this step's deceleration with the previous one. The previous one is 0 on the
        // first step, so that step takes half its drag.
        const double mx = (k * vx + ax0) / 2, my = (k * vy + ay0) / 2, mz = (k * vz + az0) / 2;
        ax0 = k * vx, ay0 = k * vy, az0 = k * vz;
        // 0.0784 is the speed gravity adds in one step, 9.8 x 0.008; it has to change together
        // with dt.
        vx -= dt * mx, vy -= dt * my, vz -= dt * mz + 0.0784;
        // On the first step the previous velocity is still 0, so the new velocity moves the shell.
        // After that drag keeps the forward speed below the previous one and this branch is taken.
        if (std::fabs(qx) > std::fabs(vx) || std::fabs(qy) > std::fabs(vy)) {
            // previous velocity, plus the mean deceleration's half step
            px += dt * qx + mx * 0.5 * dt * dt;
            py += dt * qy + my * 0.5 * dt * dt;
            pz += dt * qz + mz * 0.5 * dt * dt;
        } else {
            px += dt * vx, py += dt * vy, pz += dt * vz;
        }
        qx = vx, qy = vy, qz = vz;
        const double d = std::sqrt(px * px + py * py + pz * pz);
        if (d > L) {
            // The first step passes range 0 while the last distance is still 0, so the muzzle
            // entry is written as zeros instead of being interpolated.
            if (last < 1e-5) {
                out.push_back({0, 0, 0});
            } else {
                // The share of the step at which range L was crossed. With 6.4 m steps, L = 10
                // falls between 6.4 and 12.8, so f = 3.6 / 6.4 = 0.56, and time and height are
                // taken at that share.
                const double f = (L - last) / (d - last);
                const double drop = -(zBefore + f * (pz - zBefore));
                out.push_back({tBefore + f * dt, drop, std::atan2(drop, d) * 57.29578});
            }
            // At most one entry is written per step, so a step must stay shorter than 10 m. The
            // fastest shell here covers 800 x 0.008 = 6.4 m.
            L += 10;
        }
        last = d;
    }
    return out;
}

TEST_F(Ballistics, RangeTablesWithDragFollowTheirFlightWrittenOutAgain)
{
    // A slow shell loses much of its speed to drag, a fast one crosses the transonic rise.
    const struct {
        const char* name;
        double muzzle, bc, range;
    } shells[] = {{"slowshell", 300, 1, 3000}, {"tankshell", 800, 2, 6000}};
    for (const auto& sh : shells) {
        auto t = std::make_unique<RANGE_TABLE>();
        ASSERT_EQ(persGunsightBuildRangeTable(t.get(), ammo(sh.name), float(sh.range)), 1) << sh.name;
        const std::vector<RefEntry> ref = referenceRangeTable(sh.muzzle, sh.bc, sh.range);
        // 3000 m must give 301 entries, muzzle included; a shorter reference would leave the far
        // end of the table uncompared.
        ASSERT_GT(ref.size(), size_t(sh.range / 10)) << sh.name;
        for (size_t i = 1; i < ref.size(); i += 37) {
            EXPECT_NEAR(t->time[i], ref[i].time, 2e-6 * ref[i].time + 1e-6) << sh.name << " " << i;
            EXPECT_NEAR(t->drop[i], ref[i].drop, 2e-6 * ref[i].drop + 1e-6) << sh.name << " " << i;
            EXPECT_NEAR(t->angle[i], ref[i].angle, 2e-6 * ref[i].angle + 1e-6) << sh.name << " " << i;
        }
        // Far from the vacuum's drop: drag matters at the last entry.
        const double tv = sh.range / sh.muzzle;
        EXPECT_GT(ref.back().drop, 0.5 * kG * tv * tv * 1.2) << sh.name;
    }
}

TEST_F(Ballistics, AmmunitionThatCannotFlyBuildsNothing)
{
    auto t = std::make_unique<RANGE_TABLE>();
    // The mark shows that a failed build still clears the table, unlike the negative maximum,
    // which reports 1 and leaves the entries alone.
    t->angle[3] = 5;
    EXPECT_EQ(persGunsightBuildRangeTable(t.get(), ammo("nodrag"), 2000), 0);
    EXPECT_EQ(t->angle[3], 0);
    EXPECT_EQ(persGunsightBuildRangeTable(t.get(), nullptr, 2000), 0);
    EXPECT_EQ(persGunsightCalcRangeForElevation(ammo("nodrag"), 45), 0);
    // A copy is altered so that the fixture's own record keeps its speed. The NaN must be refused
    // by the table builder and by the bomb angle alike.
    weapAmmoType odd = *ammo("vacuumshell");
    odd.velocity = std::nanf("");
    EXPECT_EQ(persGunsightBuildRangeTable(t.get(), &odd, 2000), 0);
    EXPECT_EQ(persBombDropAngle(1000, 100, &odd), 0);
    // The failing calls must leave the output untouched, so 7 has to survive both the shell that
    // cannot fly and the unknown name.
    float out = 7;
    EXPECT_EQ(persGunsightCalcMortarSightAngle(&out, "nodrag", 500), 0);
    EXPECT_EQ(persGunsightCalcMortarSightAngle(&out, "nosuchshell", 500), 0);
    EXPECT_EQ(out, 7);
}

TEST_F(Ballistics, TheTablesLastEntryServesItsEnd)
{
    auto t = std::make_unique<RANGE_TABLE>();
    // With each entry holding its own index, the looked-up angle is the range divided by 10: 15 m
    // lies halfway between entries 1 and 2 and gives 1.5. Outside the table the nearest end entry
    // holds.
    for (int i = 0; i < RANGE_TABLE_ENTRIES; ++i)
        t->angle[i] = float(i);
    EXPECT_FLOAT_EQ(persGunsightRangeTableAngle(t.get(), 15), 1.5f);
    EXPECT_FLOAT_EQ(persGunsightRangeTableAngle(t.get(), 19995), 1999.5f);
    EXPECT_FLOAT_EQ(persGunsightRangeTableAngle(t.get(), 20000), 2000.0f);
    EXPECT_FLOAT_EQ(persGunsightRangeTableAngle(t.get(), 25000), 2000.0f);
    EXPECT_FLOAT_EQ(persGunsightRangeTableAngle(t.get(), -5), 0.0f);
}

TEST_F(Ballistics, RangesForElevationsInNearVacuumAndTheirLimits)
{
    const weapAmmoType* m = ammo("vacuummortar");
    EXPECT_EQ(persGunsightCalcRangeForElevation(m, 0), 0);
    EXPECT_EQ(persGunsightCalcRangeForElevation(m, 90), 0);
    EXPECT_EQ(persGunsightCalcRangeForElevation(m, -10), 0);
    for (float e : {30.0f, 45.0f, 60.0f, 80.0f}) {
        // Vacuum range v^2 sin(2e) / g at 100 m/s: about 884 m for both 30 and 60 degrees, and
        // 1020 m at 45.
        const double want = 100.0 * 100.0 * std::sin(2 * e * 3.14159265 / 180) / kG;
        EXPECT_NEAR(persGunsightCalcRangeForElevation(m, e), want, 2.0) << e;
    }
    // With drag the shell falls short.
    EXPECT_LT(persGunsightCalcRangeForElevation(ammo("mortarbomb"), 45), 150.0 * 150.0 / kG * 0.97);
}

TEST_F(Ballistics, MortarSightAngles)
{
    const weapAmmoType* m = ammo("vacuummortar");
    // The limits come from the range function itself, so the rows below sit a few metres to a
    // known side of them: about 1020 m at 45 degrees, 884 at 60 and 71 at 88.
    const float r45 = persGunsightCalcRangeForElevation(m, 45);
    const float r60 = persGunsightCalcRangeForElevation(m, 60);
    const float r88 = persGunsightCalcRangeForElevation(m, 88);
    float a = 0;
    struct Row {
        float range;
        int result;
        double degrees, tolerance;
    } rows[] = {
        {r45 + 5, 1, 35, 1e-4},            // beyond the longest range: the lowest setting
        {r88 - 5, 1, 35, 1e-4},            // inside the steepest
        {r60 - 1, 1, 60.0, 0.2},           // on the descending branch, just past 60
        {900, 1, 59.05, 0.1},              // sin 2e = 900 g / v^2
    };
    // The output is in radians, and 0.017453 converts it. For 900 m, sin 2e = 0.882 has two
    // solutions, about 31 and 59 degrees, and the steep one is expected. Resetting the angle to -1
    // keeps a row from passing on the previous row's result.
    for (const Row& r : rows) {
        a = -1;
        EXPECT_EQ(persGunsightCalcMortarSightAngle(&a, "vacuummortar", r.range), r.result) << r.range;
        EXPECT_NEAR(a / 0.017453, r.degrees, r.tolerance) << r.range;
    }
    ASSERT_EQ(persGunsightCalcMortarSightAngle(&a, "vacuummortar", r60 - 1), 1);
    // Near 60 degrees the range changes by about 18 m per degree, so 1 m less should move the
    // angle by about 0.06 degrees; a whole-degree answer would fail.
    EXPECT_GT(a / 0.017453, 60.0);
    EXPECT_LT(a / 0.017453, 60.5) << "not near 61";
}

TEST_F(Ballistics, GunSightAnglesStopAt19900Metres)
{
    float a = 0, b = 0;
    ASSERT_EQ(persGunsightCalcMortarSightAngle(&a, "tankshell", 25000), 1);
    ASSERT_EQ(persGunsightCalcMortarSightAngle(&b, "tankshell", 19900), 1);
    EXPECT_EQ(a, b);
    ASSERT_EQ(persGunsightCalcMortarSightAngle(&a, "vacuumshell", 1000), 1);
    // 1000 m at 500 m/s takes 2 s, a fall of 19.6 m, so the angle is about 0.0196 radians.
    EXPECT_NEAR(a, std::atan2(0.5 * kG * 4, 1000.0), 5e-4);
    a = 3;
    EXPECT_EQ(persGunsightCalcMortarSightAngle(&a, "vacuumshell", 0), 0) << "no drop at the muzzle";
    EXPECT_EQ(a, 3);
}

TEST_F(Ballistics, TheReadoutLookupFollowsItsSpan)
{
    const weapAmmoType* m = ammo("vacuummortar");
    EXPECT_NEAR(persGunsightCalcElevationForRange(m, 900, 45, 88), 59.05, 0.1);
    // A span where nothing brackets gives its first elevation; the cache follows the span.
    EXPECT_EQ(persGunsightCalcElevationForRange(m, 900, 60, 80), 60);
    EXPECT_NEAR(persGunsightCalcElevationForRange(m, 900, 50, 70), 59.05, 0.1);
    EXPECT_EQ(persGunsightCalcElevationForRange(nullptr, 900, 50, 70), 50);
}

TEST_F(Ballistics, BombsFallAlongTheParabola)
{
    // 1000 m at 100 m/s: 14.3 s of fall, 1428 m ahead.
    const double t = std::sqrt(2000 / kG), want = std::atan2(-1000.0, 100 * t);
    EXPECT_NEAR(persBombDropAngle(1000, 100, ammo("vacuumshell")), want, 0.01);
    const float dragged = persBombDropAngle(1000, 100, ammo("bigbomb"));
    EXPECT_LT(dragged, want) << "drag shortens the throw: a steeper angle";
    EXPECT_EQ(persBombDropAngle(1000, 100, nullptr), 0);
}

// ---------------------------------------------------------------- the bombsight

class Bombsight : public SightData {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the bomber is built from its ammunition. The
        // readout is cleared and the clock fixed so that no case sees another's mode or elapsed
        // time.
        SightData::SetUp();
        ASSERT_TRUE(obmainInit());
        persBombsightInit();
        mlReadoutClear();
        gmlpFrameTime = 1000;
        bomber_ = std::make_unique<sightfix::Bomber>(ammo("bigbomb"));
    }
    void TearDown() override
    {
        // The bomber is released while the object system is still up, and the base data it was
        // built from goes last.
        bomber_.reset();
        obmainKill();
        SightData::TearDown();
    }
    VehicleModelData* own() { return bomber_->own(); }
    void buildSight(bool withForesight = true) { bomber_->buildSight(withForesight); }
    std::unique_ptr<sightfix::Bomber> bomber_;
};

TEST_F(Bombsight, HeldKeysMoveTheSettingsWithinTheirLimits)
{
    buildSight();
    ASSERT_EQ(persBombsightActivate(1, "bombbay", own()), 1);
    const BOMBSIGHT* b = persBombsightGet();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->imperial, 1);
    EXPECT_NE(b->foresight->flags & 0x2000, 0u);
    EXPECT_NE(b->backsight->flags & 0x2000, 0u);
    // No key is held yet, so this update just lifts the settings from below their lower limits.
    persBombsightUpdateIfActive();
    EXPECT_FLOAT_EQ(persBombsightGetSpeed(), 22.35f) << "brought into its limits";
    EXPECT_FLOAT_EQ(persBombsightGetAltitude(), 914.35f);
    // A key state lasts until it is changed. Two seconds held add 20 m/s, a rate of 10 m/s each
    // second; the 20 s that follow would add 200 and stop at the upper limit.
    persBombsightSpeedInc(1, 0x503, nullptr);
    gmlpFrameTime += 2000;
    persBombsightUpdateIfActive();
    EXPECT_NEAR(persBombsightGetSpeed(), 42.35, 1e-3);
    gmlpFrameTime += 20000;
    persBombsightUpdateIfActive();
    EXPECT_FLOAT_EQ(persBombsightGetSpeed(), 134.11f);
    persBombsightSpeedInc(0, 0x503, nullptr);
    persBombsightSpeedDec(2, 0x502, nullptr); // any non-zero state holds the speed keys
    persBombsightAltInc(2, 0x505, nullptr);   // the altitude keys only hold for state 1
    gmlpFrameTime += 1000;
    persBombsightUpdateIfActive();
    EXPECT_NEAR(persBombsightGetSpeed(), 124.11, 1e-3);
    EXPECT_FLOAT_EQ(persBombsightGetAltitude(), 914.35f);
    // Half a second held raises the altitude by 200 m, a rate of 400 m/s.
    persBombsightAltInc(1, 0x505, nullptr);
    gmlpFrameTime += 500;
    persBombsightUpdateIfActive();
    EXPECT_NEAR(persBombsightGetAltitude(), 1114.35, 1e-2);
    // Published to the readout (feet and mph) and the cockpit's drums.
    EXPECT_EQ(mlReadoutGet().mode, ML_READOUT_BOMBSIGHT);
    EXPECT_NEAR(mlReadoutGet().altitude, 1114.35 * 3.281 + 0.5, 1e-1);
    float v = 0;
    cockpitGetVariable(&v, cockpitVariableId("balt"), 0);
    EXPECT_NEAR(v, 1114.35, 1e-2);
    // The sight head leans to the drop angle of the own bomb.
    EXPECT_NE(b->pivot->dof->flags & DOF_EXPLICIT, 0u);
    persBombsightRelease();
    EXPECT_EQ(persBombsightGet(), nullptr);
    EXPECT_EQ(persBombsightActiveKind(), 0);
    EXPECT_EQ(persBombsightGetSpeed(), 0);
}

TEST_F(Bombsight, TheGermanSightIsMetric)
{
    buildSight();
    // The kind comes from the sight's name. Its lower altitude limit is 900 m, and the readout
    // gets that number without the conversion to feet.
    ASSERT_EQ(persBombsightActivate(persBombsightKindFromName("germlotfec7b"), "bombbay", own()), 1);
    persBombsightUpdateIfActive();
    EXPECT_EQ(mlReadoutGet().mode, ML_READOUT_BOMBSIGHT_METRIC);
    EXPECT_NEAR(mlReadoutGet().altitude, 900, 1e-3) << "metres unchanged";
    EXPECT_FLOAT_EQ(persBombsightGetAltitude(), 900.0f);
    EXPECT_EQ(persBombsightKindFromName("none"), 0);
    EXPECT_EQ(persBombsightKindFromName("britmk9a"), 1);
}

TEST_F(Bombsight, AMissingNodeOrMountLeavesNoRecord)
{
    // Builds the bomber's sight without the foresight node, so activation has a valid mount but
    // fails on the model.
    buildSight(false);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(persBombsightActivate(1, "bombbay", own()), 0);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Unable to find foresight point for bombsight"), std::string::npos) << log;
    EXPECT_EQ(persBombsightGet(), nullptr);
    EXPECT_EQ(persBombsightActiveKind(), 1) << "the kind is kept";
    persBombsightUpdateIfActive();
    EXPECT_EQ(mlReadoutGet().mode, ML_READOUT_NONE) << "nothing moves without a record";

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(persBombsightActivate(1, "nosuchmount", own()), 0);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Unable to find ammo type nosuchmount for bombsight"), std::string::npos) << log;
    EXPECT_EQ(persBombsightActivate(0, "bombbay", own()), 0);
    EXPECT_EQ(persBombsightActivate(1, nullptr, own()), 0);
    // With no components there is no mount to find. The kind asked for is still stored, as after
    // the failure above.
    own()->components = nullptr;
    EXPECT_EQ(persBombsightActivate(2, "bombbay", own()), 0);
    EXPECT_EQ(persBombsightActiveKind(), 2);
}

} // namespace
