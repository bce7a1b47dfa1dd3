// Bone transforms: blend, quaternion normalisation, matrices against the FK oracle.
#include "anim_fixtures.h"

#include <gtest/gtest.h>

namespace {

using anim::makeTransform;

TEST(TsnTransform, IdentityHoldsIdentityValues)
{
    tsnTransform t = makeTransform(7, {1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f}, {2, 0, 0, 0, 2, 0, 0, 0, 2});
    tsnMakeIdentityTransform(&t);
    EXPECT_EQ(0, std::memcmp(&t, &tsnIdentityTransform, sizeof t));
    EXPECT_EQ(t.Flags, 0u);
    EXPECT_EQ(t.Orientation[3], 1.0f);
}

TEST(TsnTransform, BlendOfOppositeQuaternionsKeepsTheRotation)
{
    const float h = 0.5f;
    const tsnTransform a = makeTransform(2, {0, 0, 0}, {h, -h, h, h});
    const tsnTransform b = makeTransform(2, {0, 0, 0}, {-h, h, -h, -h});
    tsnTransform r;
    tsnLinearBlendTransform(&r, &a, 0.5f, &b);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(r.Orientation[i], a.Orientation[i]) << i;
}

TEST(TsnTransform, BlendOfDifferentComponentsMixesWithIdentity)
{
    const float r2 = std::sqrt(0.5f);
    const tsnTransform a = makeTransform(1, {2, 4, -6}, {0, 0, 0, 1});
    const tsnTransform b = makeTransform(2, {0, 0, 0}, {0, 0, r2, r2});
    tsnTransform r;
    tsnLinearBlendTransform(&r, &a, 0.5f, &b);
    EXPECT_EQ(r.Flags, 3u);
    EXPECT_FLOAT_EQ(r.Position[0], 1.0f);
    EXPECT_FLOAT_EQ(r.Position[1], 2.0f);
    EXPECT_FLOAT_EQ(r.Position[2], -3.0f);
    // Half way from the identity to 90° about z: 45° about z.
    EXPECT_NEAR(r.Orientation[2], std::sin(0.3926991f), 1e-6);
    EXPECT_NEAR(r.Orientation[3], std::cos(0.3926991f), 1e-6);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ((&r.ScaleShear[0][0])[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
}

TEST(TsnTransform, BlendEndsAndAliasing)
{
    std::mt19937 rng(7);
    const tsnTransform a = anim::randomTransform(rng, true), b = anim::randomTransform(rng, true);
    struct Row {
        float t;
        const tsnTransform* expected;
    } rows[] = {{0.0f, &a}, {1.0f, &b}};
    for (const Row& row : rows) {
        tsnTransform r;
        tsnLinearBlendTransform(&r, &a, row.t, &b);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(r.Position[i], row.expected->Position[i]) << row.t;
        for (int i = 0; i < 9; ++i)
            EXPECT_FLOAT_EQ((&r.ScaleShear[0][0])[i], (&row.expected->ScaleShear[0][0])[i]) << row.t;
        float dot = 0;
        for (int i = 0; i < 4; ++i)
            dot += r.Orientation[i] * row.expected->Orientation[i];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-6) << row.t;
    }
    tsnTransform x = a, y = a;
    tsnLinearBlendTransform(&x, &x, 0.25f, &b);  // result is the first input
    tsnLinearBlendTransform(&y, &a, 0.25f, &b);
    EXPECT_EQ(0, std::memcmp(&x, &y, sizeof x));
}

TEST(TsnTransform, NormaliseCloseToOne)
{
    struct Row {
        float squaredLength;
        double expectedScale;
    } rows[] = {
        {0.95f, 1.0259770},                  // two Newton steps from 1
        {1.05f, 0.9758988},                  // the same polynomial above 1
        {0.85f, 1.0 / std::sqrt(0.85)},      // outside the band: exact
        {1.21f, 1.0 / 1.1},
        {1.0f, 1.0},
    };
    for (const Row& row : rows) {
        const float c = std::sqrt(row.squaredLength / 4.0f);
        float q[4] = {c, -c, c, c};
        tsnNormalizeQuaternionCloseToOne(q);
        EXPECT_NEAR(q[0] / c, row.expectedScale, 2e-6) << row.squaredLength;
        EXPECT_NEAR(q[1] / -c, row.expectedScale, 2e-6) << row.squaredLength;
    }
}

TEST(TsnTransform, WorldWithoutComponentsIsTheParent)
{
    std::mt19937 rng(3);
    const tsnTransform parentTransform = anim::randomTransform(rng, true);
    float parent[16], result[16];
    tsnTransformToMatrix4x4(&parentTransform, parent);
    const tsnTransform none = tsnIdentityTransform;
    tsnBuildWorldMatrixFromTransform(&none, parent, result);
    EXPECT_EQ(0, std::memcmp(parent, result, sizeof parent));
}

// Matrices of random transforms of every flag set against the oracle, alone and under a parent.
TEST(TsnTransform, MatricesAgainstTheOracle)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const uint32_t flags = uint32_t(round % 8);
        tsnTransform t = anim::randomTransform(rng, true);
        // Absent components hold their identity values.
        t.Flags = flags;
        if (!(flags & TSN_HAS_POSITION))
            std::fill(t.Position, t.Position + 3, 0.0f);
        if (!(flags & TSN_HAS_ORIENTATION))
            std::copy(tsnIdentityTransform.Orientation, tsnIdentityTransform.Orientation + 4, t.Orientation);
        const tsnTransform parentTransform = anim::randomTransform(rng, round % 3 == 0);
        float local[16], parent[16], world[16];
        tsnTransformToMatrix4x4(&t, local);
        tsnTransformToMatrix4x4(&parentTransform, parent);
        tsnBuildWorldMatrixFromTransform(&t, parent, world);
        const std::string what = "round " + std::to_string(round) + " flags " + std::to_string(flags);
        anim::expectMatrixNear(local, fk::matrix(anim::toOracle(t)), 1e-5, what + " local");
        anim::expectMatrixNear(parent, fk::matrix(anim::toOracle(parentTransform)), 1e-5, what + " parent");
        fk::Mat4 parent64;
        for (int i = 0; i < 16; ++i)
            parent64[size_t(i)] = parent[i];
        anim::expectMatrixNear(world, fk::multiply(fk::matrix(anim::toOracle(t)), parent64), 1e-5, what + " world");
    }
}

} // namespace
