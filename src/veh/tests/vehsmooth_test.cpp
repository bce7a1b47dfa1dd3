// Other players' vehicles between updates: the clock offset, the blend, late and repeated
// updates, the wrap of the sender's clock, and the shown path against raw extrapolation.
#include "core/euler.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehsmooth.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

class Smoothing : public ::testing::Test {
protected:
    void SetUp() override
    {
        v_ = std::make_unique<Vehicle>();
        type_.Type = VEH_TYPE_GROUND;
        v_->type = &type_;
        vehSmoothingReset(v_.get());
        for (auto* s : {&v_->motion.received, &v_->motion.predicted, &v_->motion.display})
            for (int i = 0; i < 4; ++i)
                s->rotation[i][i] = 1;
    }
    void TearDown() override { vehSmoothingReset(v_.get()); }
    // An update of a state at x moving at speed along x.
    void update(uint32_t stamp, int32_t local, double x, double speed = 0)
    {
        v_->motion.received.position[0] = x;
        v_->motion.received.velocity[0] = speed;
        vehApplyStateUpdate(v_.get(), stamp, local);
    }
    VehSmoothing& s() { return *vehSmoothingOf(v_.get()); }
    std::unique_ptr<Vehicle> v_;
    VehicleType type_{};
};

TEST_F(Smoothing, TheFirstUpdateSetsTheOffsetTheSecondStartsABlend)
{
    update(5000, 1200, 10);
    EXPECT_DOUBLE_EQ(s().clockOffset, -3800.0) << "the first update's age";
    EXPECT_DOUBLE_EQ(s().duration, 0.1);
    EXPECT_DOUBLE_EQ(s().remaining, 0.0) << "no blend yet";
    EXPECT_EQ(s().updateLocalTime, 1200);
    EXPECT_DOUBLE_EQ(v_->motion.display.position[0], 10.0) << "shown where its first record puts it, at once";
    update(5050, 1250, 12);
    EXPECT_DOUBLE_EQ(s().remaining, 0.1);
    // Half-way through the blend the shown position is half-way back towards the old one.
    const double error = s().positionError[0];
    vehAdvanceSmoothing(v_.get(), 1300);
    const double simulated = v_->motion.predicted.position[0];
    EXPECT_NEAR(v_->motion.display.position[0], simulated + error, 1e-9) << "f = 1 on its first step";
    vehAdvanceSmoothing(v_.get(), 1350);
    EXPECT_NEAR(v_->motion.display.position[0], v_->motion.predicted.position[0] + 0.5 * error, 1e-9);
    vehAdvanceSmoothing(v_.get(), 1400);
    vehAdvanceSmoothing(v_.get(), 1450);
    EXPECT_DOUBLE_EQ(v_->motion.display.position[0], v_->motion.predicted.position[0]) << "the blend is over";
}

TEST_F(Smoothing, OldAndEqualStampsAreIgnoredAndTheWrapIsTaken)
{
    update(0xFFFFFF00u, 1000, 1);
    update(0xFFFFFF00u, 1010, 2);
    EXPECT_EQ(v_->motion.received.position[0], 2); // written by the handler, never applied
    EXPECT_EQ(s().lastLocalTime, 1000) << "an equal stamp is ignored";
    update(0xFFFFFE00u, 1020, 3);
    EXPECT_EQ(s().lastLocalTime, 1000) << "an older stamp is ignored";
    update(0x00000010u, 1030, 4); // the sender's clock wrapped
    EXPECT_EQ(s().lastLocalTime, 1030);
    EXPECT_EQ(v_->motion.lastStamp, 0x10u);
    EXPECT_DOUBLE_EQ(v_->motion.predicted.position[0], 4.0);
}

TEST_F(Smoothing, TheOffsetFollowsSteadyErrorsSlowlyAndResetsOnLongDrift)
{
    update(1000, 1000, 0); // offset 0 is "not measured": the first age sets it
    update(1001, 2000, 0); // age 999
    const double base = s().clockOffset;
    ASSERT_EQ(base, 999.0);
    // A steady error of 60 ms: 0.1 ms per update.
    for (int i = 0; i < 10; ++i)
        update(2000 + i, 3000 + i + 60, 0);
    EXPECT_NEAR(s().clockOffset, base + 1.0, 1e-9);
    EXPECT_EQ(s().driftCount, 0);
    // Above 100 ms of one sign: 25 in a row only nudge it, the 26th resets to the latest age.
    const double before = s().clockOffset;
    for (int i = 0; i < 25; ++i)
        update(3000 + i, 4000 + i + 300 + 10 * i, 0);
    EXPECT_EQ(s().driftCount, 25);
    EXPECT_NEAR(s().clockOffset, before + 2.5, 1e-9);
    update(3025, 4025 + 300 + 250, 0);
    EXPECT_EQ(s().driftCount, 0);
    // Reset to the latest age, then nudged by that update's own error like any other.
    EXPECT_DOUBLE_EQ(s().clockOffset, double(4025 + 300 + 250 - 3025) + 0.1);
}

TEST_F(Smoothing, LateUpdatesStopTheMotionButNotOfAircraft)
{
    for (int kind : {VEH_TYPE_GROUND, VEH_TYPE_AIR}) {
        SetUp();
        type_.Type = kind;
        update(1000, 1000, 0, 10);
        update(1100, 1100, 1, 10);
        // Stands for local 1100; advanced at 1700 (0.6 s late).
        vehAdvanceSmoothing(v_.get(), 1200);
        vehAdvanceSmoothing(v_.get(), 1700);
        const bool stopped = v_->motion.predicted.velocity[0] == 0;
        EXPECT_EQ(stopped, kind != VEH_TYPE_AIR) << kind;
        vehSmoothingReset(v_.get());
    }
    // Late on arrival: its own extrapolation has no rates.
    SetUp();
    update(1000, 1100, 0, 10);   // offset 100
    update(1100, 1900, 0, 10);   // stands for 1200: 0.7 s late on arrival
    EXPECT_EQ(v_->motion.predicted.velocity[0], 0);
}

// Updates every 100 ms of a vehicle at 10 m/s, arriving 200 ms late with +-80 ms of jitter; the
// shown path is drawn every 20 ms. Raw extrapolation shows each update from its arrival on.
TEST_F(Smoothing, WithJitterTheShownPathIsSmootherThanRawExtrapolation)
{
    const int jitter[] = {0, 80, -80, 40, -40, 60, -60, 20, -20, 70, -70, 10, -10, 50, -50, 30, -30};
    const int n = int(sizeof jitter / sizeof jitter[0]);
    const double speed = 10;
    double rawX = 0, rawAt = 0; // the last update raw extrapolation runs from
    double shownJumps = 0, rawJumps = 0, shownError = 0, rawError = 0;
    double lastShown = NAN, lastRaw = NAN;
    int frames = 0;
    int next = 0;
    for (int t = 1000; t < 1000 + 100 * n; t += 20) {
        while (next < n && 1000 + 100 * next + 200 + jitter[next] <= t) {
            const uint32_t stamp = uint32_t(5000 + 100 * next);
            const double x = speed * 0.1 * next;
            update(stamp, 1000 + 100 * next + 200 + jitter[next], x, speed);
            rawX = x;
            rawAt = 1000 + 100 * next + 200 + jitter[next];
            ++next;
        }
        if (next == 0)
            continue;
        vehAdvanceSmoothing(v_.get(), t);
        const double truth = speed * (t - 1200) / 1000.0; // as sent, 200 ms behind
        const double shown = v_->motion.display.position[0];
        const double raw = rawX + speed * (t - rawAt) / 1000.0;
        if (!std::isnan(lastShown)) {
            shownJumps += std::fabs((shown - lastShown) - speed * 0.02);
            rawJumps += std::fabs((raw - lastRaw) - speed * 0.02);
        }
        shownError += std::fabs(shown - truth);
        rawError += std::fabs(raw - truth);
        lastShown = shown;
        lastRaw = raw;
        ++frames;
    }
    std::printf("shown path: %.3f m of jumps, %.3f m mean error; raw extrapolation: %.3f m, %.3f m\n", shownJumps,
                shownError / frames, rawJumps, rawError / frames);
    EXPECT_LT(shownJumps, rawJumps);
}

TEST(VehicleObjectDataPool, LastFreedFirstAndCleared)
{
    VehicleObjectData* a = vehObjectDataAlloc();
    VehicleObjectData* b = vehObjectDataAlloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->connections = new VehicleConnection[2];
    a->connectionCount = 2;
    a->lineColliderState = 7;
    vehObjectDataFree(b);
    vehObjectDataFree(a);
    VehicleObjectData* again = vehObjectDataAlloc();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->connections, nullptr) << "cleared, its array freed";
    EXPECT_EQ(again->connectionCount, 0u);
    EXPECT_EQ(again->lineColliderState, 0);
    EXPECT_EQ(vehObjectDataAlloc(), b);
    delete a;
    delete b;
}
} // namespace

namespace {

TEST_F(Smoothing, TurningVehiclesKeepAnOrthonormalOrientation)
{
    // Turning about z at 1 rad/s: after 0.5 s of extrapolation the first axis points at 0.5 rad.
    v_->motion.received.angularVelocity[2] = 1.0;
    update(1000, 1000, 0);
    for (int t = 1010; t <= 1500; t += 10)
        vehAdvanceSmoothing(v_.get(), t);
    const auto& r = v_->motion.display.rotation;
    // The vehicle code's rows: the first is (cos, -sin, 0) of the yaw.
    const double angle = std::atan2(-r[0][1], r[0][0]);
    EXPECT_NEAR(angle, 0.5, 0.01);
    EXPECT_NEAR(v_->motion.display.angles[2], 0.5, 0.01) << "the angles turn with it";
    for (int a = 0; a < 3; ++a) {
        double len = 0;
        for (int i = 0; i < 3; ++i)
            len += r[a][i] * r[a][i];
        EXPECT_NEAR(len, 1.0, 1e-9) << a;
        for (int b = a + 1; b < 3; ++b) {
            double dot = 0;
            for (int i = 0; i < 3; ++i)
                dot += r[a][i] * r[b][i];
            EXPECT_NEAR(dot, 0.0, 1e-9) << a << b;
        }
    }
    // Right-handed: the third row is the first crossed with the second.
    EXPECT_NEAR(r[2][2], 1.0, 1e-9);
    // A new update turned the other way blends the orientation over 0.1 s.
    v_->motion.received.angularVelocity[2] = 0;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            v_->motion.received.rotation[i][k] = i == k ? 1 : 0;
    update(1500, 1500, 0);
    const auto shownAngle = [&] {
        return std::atan2(-v_->motion.display.rotation[0][1], v_->motion.display.rotation[0][0]);
    };
    vehAdvanceSmoothing(v_.get(), 1550);
    EXPECT_NEAR(shownAngle(), 0.5, 0.01) << "the blend starts where it was";
    vehAdvanceSmoothing(v_.get(), 1600);
    EXPECT_NEAR(shownAngle(), std::atan2(0.5 * std::sin(0.5), 0.5 + 0.5 * std::cos(0.5)), 0.01) << "half-way";
    // The model is placed by the angles: they are the blended orientation's.
    EXPECT_NEAR(v_->motion.display.angles[2], shownAngle(), 1e-9);
    vehAdvanceSmoothing(v_.get(), 1650);
    EXPECT_NEAR(shownAngle(), 0.0, 1e-9);
    EXPECT_NEAR(v_->motion.display.angles[2], 0.0, 1e-9);
}

TEST_F(Smoothing, ABlendedRollIsTheShownRoll)
{
    // Rolling at 1 rad/s for half a second, then an update level again: half-way through the
    // blend the shown roll is half the old one; pitch and yaw stay level.
    v_->motion.received.angularVelocity[0] = 1.0;
    update(1000, 1000, 0);
    for (int t = 1010; t <= 1500; t += 10)
        vehAdvanceSmoothing(v_.get(), t);
    EXPECT_NEAR(v_->motion.display.angles[0], 0.5, 0.01);
    v_->motion.received.angularVelocity[0] = 0;
    update(1500, 1500, 0);
    vehAdvanceSmoothing(v_.get(), 1550);
    vehAdvanceSmoothing(v_.get(), 1600);
    EXPECT_NEAR(v_->motion.display.angles[0], 0.25, 0.01) << "half-way";
    EXPECT_NEAR(v_->motion.display.angles[1], 0.0, 1e-9);
    EXPECT_NEAR(v_->motion.display.angles[2], 0.0, 1e-9);
    EXPECT_NEAR(v_->motion.predicted.angles[0], 0.0, 1e-9) << "the extrapolation itself is level";
}

TEST_F(Smoothing, AnAcceleratingVehicleWithoutTurnKeepsItsHeading)
{
    // From rest at 2 m/s2 along x, facing yaw 0.5: after 0.5 s it runs at 1 m/s, 0.25 m on,
    // whatever the steps; the orientation is that of its angles.
    v_->motion.received.acceleration[0] = 2.0;
    v_->motion.received.angles[2] = 0.5;
    update(1000, 1000, 0);
    for (int t = 1010; t <= 1300; t += 10)
        vehAdvanceSmoothing(v_.get(), t);
    vehAdvanceSmoothing(v_.get(), 1500);
    const VehicleDynamicsState& shown = v_->motion.display;
    EXPECT_NEAR(shown.velocity[0], 1.0, 1e-9);
    EXPECT_NEAR(shown.position[0], 0.25, 1e-9);
    EXPECT_NEAR(shown.position[1], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(shown.angles[2], 0.5);
    EXPECT_NEAR(shown.rotation[0][0], std::cos(0.5), 1e-12);
    EXPECT_NEAR(shown.rotation[0][1], -std::sin(0.5), 1e-12);
    EXPECT_NEAR(shown.rotation[1][0], std::sin(0.5), 1e-12);
    EXPECT_NEAR(shown.rotation[2][2], 1.0, 1e-12);
}

TEST_F(Smoothing, AnAngularAccelerationSpinsTheRateUp)
{
    v_->motion.received.angularAcceleration[2] = 1.0;
    update(1000, 1000, 0);
    for (int t = 1100; t <= 1500; t += 100)
        vehAdvanceSmoothing(v_.get(), t);
    EXPECT_NEAR(v_->motion.predicted.angularVelocity[2], 0.5, 1e-9);
    EXPECT_NEAR(v_->motion.display.angularVelocity[2], 0.5, 1e-9);
}

TEST_F(Smoothing, EachUpdatesAnglesGiveItsOwnOrientation)
{
    // Updates of a vehicle that doesn't turn, each changing one angle (or only the sign of a zero):
    // the extrapolated orientation is always that of the newest angles, bit for bit.
    const double angles[][3] = {{0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}, {0.1, 0.2, -0.7}, {0.1, -0.4, -0.7},
                                {0.9, -0.4, -0.7}, {0.0, 0.0, 0.0}, {-0.0, 0.0, 0.0}, {0.0, 0.0, -0.0}};
    uint32_t stamp = 1000;
    for (const auto& a : angles) {
        for (int i = 0; i < 3; ++i)
            v_->motion.received.angles[i] = a[i];
        update(stamp, int32_t(stamp), 0);
        vehAdvanceSmoothing(v_.get(), int32_t(stamp) + 20);
        double expected[16];
        eulerToMatrixd(expected, EULER_XYZ_STATIC, Vec3d{a[0], a[1], a[2]});
        EXPECT_EQ(std::memcmp(expected, &v_->motion.predicted.rotation[0][0], sizeof expected), 0)
            << "angles " << a[0] << " " << a[1] << " " << a[2] << (std::signbit(a[0]) ? " (x -0)" : "");
        stamp += 100;
    }
}

TEST_F(Smoothing, AnUpdateIsExtrapolatedFromTheTimeItStandsFor)
{
    // The first update fixes the clock offset; the second comes 20 ms later than its stamp says
    // (within the steady error, the offset stays): its state is carried 20 ms on at once.
    update(5000, 1200, 10, 10);
    EXPECT_DOUBLE_EQ(v_->motion.predicted.position[0], 10.0);
    update(5100, 1320, 20, 10);
    EXPECT_DOUBLE_EQ(s().clockOffset, -3800.0);
    EXPECT_EQ(s().updateLocalTime, 1300);
    EXPECT_NEAR(v_->motion.predicted.position[0], 20.2, 1e-9) << "10 m/s for 20 ms past the received 20 m";
}

} // namespace
