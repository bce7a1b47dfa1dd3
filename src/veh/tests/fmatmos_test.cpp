/*
 * Checks air density, temperature and speed of sound by altitude against closed formulas, then the
 * sea-level ratios built on density. Density is clamped at both ends and linear between table
 * entries, while temperature has no lower clamp.
 */
#include "veh/fmatmos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

double density(double altitude)
{
    // Starts at an impossible density, so a call that returns 0 without writing its result shows
    // up.
    double d = -1;
    EXPECT_EQ(fmAirDensity(altitude, &d), 0);
    return d;
}

TEST(FmAtmosphere, DensityTable)
{
    // NaN must land on the sea-level entry, like altitudes below 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double top = 1.225 * 0.05402977;
    struct Row {
        double altitude, want;
    } const rows[] = {
        {0, 1.225},
        {-500, 1.225},
        {nan, 1.225},
        {20000, top},
        {20100, top},
        {1e9, top},
        {11000, 1.225 * 0.2233422}, // the stratosphere formula
        {15000, 1.225 * 0.2233422 * std::exp(-4000 / 6341.36)},
        {100, 1.225 * std::pow(1 - 100 / 44328.6, 5.255876)},
        {10900, 1.225 * std::pow(1 - 10900 / 44328.6, 5.255876)},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(density(r.altitude), r.want, 1e-12) << r.altitude;
    // Between entries: linear.
    EXPECT_NEAR(density(50), (density(0) + density(100)) / 2, 1e-12);
    // Entries are 100 m apart: 125 lies a quarter of the way from 100 to 200, giving weights 0.75
    // and 0.25.
    EXPECT_NEAR(density(125), 0.75 * density(100) + 0.25 * density(200), 1e-12);
    // The table steps a little at 11000 m: the troposphere formula continued would differ.
    EXPECT_GT(std::fabs(1.225 * std::pow(1 - 11000 / 44328.6, 5.255876) - density(11000)), 1e-8);
}

TEST(FmAtmosphere, TemperatureAndSpeedOfSound)
{
    double t = 0, s = 0, s2 = 0;
    EXPECT_EQ(fmAirTemperature(0, &t), 0);
    EXPECT_DOUBLE_EQ(t, 288.15);
    fmAirTemperature(5000, &t);
    EXPECT_DOUBLE_EQ(t, 288.15 * (1 - 5000 / 44330.0));
    fmAirTemperature(-1000, &t); // not clamped
    EXPECT_GT(t, 288.15);
    fmAirTemperature(11000, &t);
    EXPECT_DOUBLE_EQ(t, 288.15 * 0.751861);
    EXPECT_EQ(fmSpeedOfSound(11000, &s), 0);
    fmSpeedOfSound(15000, &s2);
    // From 11000 m up the temperature is constant, and the speed of sound depends on temperature
    // alone, so both altitudes agree.
    EXPECT_DOUBLE_EQ(s, s2);
    EXPECT_NEAR(s, 295.1, 0.1);
    fmSpeedOfSound(0, &s);
    EXPECT_DOUBLE_EQ(s, std::sqrt(288.15 * 401.884));
}

TEST(FmAtmosphere, RatiosAgainstSeaLevel)
{
    EXPECT_DOUBLE_EQ(fmEquivalentAirspeed(0, 123.5), 123.5);
    EXPECT_DOUBLE_EQ(fmDensityRatio(0), 1.0);
    EXPECT_NEAR(fmDensityRatio(20000), 0.05402977, 1e-12);
    EXPECT_NEAR(fmEquivalentAirspeed(20000, 100), std::sqrt(0.05402977) * 100, 1e-9);
    // Airspeed scales by the square root of the density ratio, about 0.232 here, and keeps its
    // sign.
    EXPECT_NEAR(fmEquivalentAirspeed(20000, -100), -std::sqrt(0.05402977) * 100, 1e-9);
}

} // namespace
