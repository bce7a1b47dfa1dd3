// Where a rider's attach record meets the attach object of a carrier.
#include "world/attach.h"
#include "veh/vehmodel.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Attach, TheRidersRecordPointMeetsTheAttachObject)
{
    OBJECT attach{}, record{};
    // A quarter turn about the vertical, then placed at (10, 20, 30) in the render frame.
    const float m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 20, 30, 1};
    std::copy(m, m + 16, attach.matrix);
    double bare[3], with[3], a[3], b[3];
    ASSERT_EQ(obtreeAttachTransform(&attach, nullptr, bare, a), 0);
    const float origin[3] = {0, 0, 0};
    double expected[3];
    objLocalToWorld(expected, &attach, origin);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(bare[i], expected[i]) << "without a record the rider's origin meets it";

    // The record 2 units along the rider's x: the rider sits 2 units back along the attach's x.
    record.localTranslation[0] = 2;
    ASSERT_EQ(obtreeAttachTransform(&attach, &record, with, b), 0);
    const float along[3] = {2, 0, 0};
    double ahead[3];
    objLocalToWorld(ahead, &attach, along);
    double moved = 0, offset = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(with[i] - bare[i], -(ahead[i] - bare[i]), 1e-9) << i;
        moved += (with[i] - bare[i]) * (with[i] - bare[i]);
        offset += (ahead[i] - bare[i]) * (ahead[i] - bare[i]);
        EXPECT_DOUBLE_EQ(a[i], b[i]) << "the record moves the rider, it doesn't turn him";
    }
    EXPECT_GT(offset, 0.0);
    EXPECT_NEAR(moved, offset, 1e-9);

    // A record whose offset is not a number leaves the origin; no attach object is an error.
    record.localTranslation[0] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(obtreeAttachTransform(&attach, &record, with, b), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(with[i], bare[i]);
    EXPECT_EQ(obtreeAttachTransform(nullptr, &record, with, b), -1);
}

} // namespace
