// The level-of-detail error scale: zero angle, the game's values, linearity.
#include "skeletal/tsn.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kHalfPi = 1.57079632679f;

TEST(TsnLodScale, KnownValues)
{
    for (float a : {1.0f, 20.0f, -3.0f})
        for (int32_t n : {1, 45, 90})
            EXPECT_EQ(tsnHalfAngleTangentScale(a, n, 0.0f, 2.0f), 0.0f);
    EXPECT_NEAR(tsnHalfAngleTangentScale(20.0f, 90, kHalfPi, 1.0f), 0.4444444f, 1e-6f);
    // The game's call: 20, field of view in degrees, window width in pixels, 1.
    EXPECT_NEAR(tsnHalfAngleTangentScale(20.0f, 60, 1024.0f, 1.0f), std::tan(512.0) * 20.0 * 2.0 / 60.0, 1e-3);
}

TEST(TsnLodScale, LinearInAAndCInverseInN)
{
    const float base = tsnHalfAngleTangentScale(20.0f, 90, 1.0f, 1.0f);
    EXPECT_NEAR(tsnHalfAngleTangentScale(40.0f, 90, 1.0f, 1.0f), 2.0f * base, 1e-6f);
    EXPECT_NEAR(tsnHalfAngleTangentScale(20.0f, 90, 1.0f, 3.0f), 3.0f * base, 1e-6f);
    EXPECT_NEAR(tsnHalfAngleTangentScale(20.0f, 45, 1.0f, 1.0f), 2.0f * base, 1e-6f);
    EXPECT_NEAR(tsnHalfAngleTangentScale(20.0f, 180, 1.0f, 1.0f), 0.5f * base, 1e-6f);
    EXPECT_NEAR(base, std::tan(0.5) * 20.0 * 2.0 / 90.0, 1e-6);
}

} // namespace
