// Expected values: tests/peers/math_cases.py (standard-library Python), or by hand.
#include "core/mathutil.h"
#include "core/rand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST(Rand, FirstDrawsFollowTheWindowsRunTime)
{
    // The Windows generator steps its state by state * 214013 + 2531011 and returns bits 16 to 30.
    // Seed 1 becomes 2745024, and 2745024 >> 16 is 41, the first entry.
    struct Row {
        uint32_t seed;
        int draws[6];
    } rows[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724}},
        {12345, {7584, 19164, 25795, 22125, 5828, 23405}},
    };
    for (const Row& r : rows) {
        randSeed(r.seed);
        for (int expected : r.draws)
            EXPECT_EQ(randNext(), expected) << "seed " << r.seed;
    }
}

TEST(Rand, SeedingOnceOnlyStirsOnce)
{
    // Called once up front so that the call after randSeed(1) is certainly not the first in the
    // process. That later call has to return 1 without touching the state, or the next draw would
    // not be 41.
    persSeedRandom();
    randSeed(1);
    EXPECT_EQ(persSeedRandom(), 1); // later calls leave the generator alone
    EXPECT_EQ(randNext(), 41);
}

TEST(Rand, UnitAndRangeReachBothEnds)
{
    // The unit value is the draw over 32767, so both 0 and 1 can come out, and -2 + 1 * 8 gives
    // exactly 6. Each check seeds again because a draw moves the state on.
    randSeed(4028364353u); // first draw 32767
    EXPECT_EQ(persRandomUnit(), 1.0f);
    randSeed(2708534849u); // first draw 0
    EXPECT_EQ(persRandomUnit(), 0.0f);
    randSeed(4028364353u);
    EXPECT_EQ(persRandomRange(-2.0f, 6.0f), 6.0f);
    randSeed(2708534849u);
    EXPECT_EQ(persRandomRange(-2.0f, 6.0f), -2.0f);
    randSeed(4028364353u);
    EXPECT_EQ(persRandomShort(), 32767);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(persRandomRange(5.0f, 5.0f), 5.0f);
}

TEST(Rand, PointDrawsXThenYThenZ)
{
    // A span of 32767 cancels the division by the largest draw, so each coordinate shows its raw
    // draw and a changed order of x, y and z would show.
    randSeed(1);
    Vec3f p;
    EXPECT_EQ(persRandomPoint(&p, 0.0f, 32767.0f), &p);
    EXPECT_FLOAT_EQ(p.x, 41.0f);
    EXPECT_FLOAT_EQ(p.y, 18467.0f);
    EXPECT_FLOAT_EQ(p.z, 6334.0f);
}

TEST(Rand, CallerOwnedSequence)
{
    // One step is state * 1103515245 + 12345, wrapped to 32 bits, and the result is the new state
    // shifted right by 16 with its sign kept. From -1 the state becomes -1103502900, whose
    // quotient by 65536 is just below -16838, so it rounds down to -16839.
    struct Row {
        int32_t state, nextState, result;
    } rows[] = {
        {0, 12345, 0},
        {1, 1103527590, 16838},
        {-1, -1103502900, -16839},
        {0x7FFFFFFF, 1043980748, 15929},
    };
    for (const Row& r : rows) {
        int32_t s = r.state;
        EXPECT_EQ(mathRandLcg(&s), r.result) << r.state;
        EXPECT_EQ(s, r.nextState) << r.state;
    }
}

TEST(Rand, CallerOwnedSequenceTakenWhole)
{
    // Same steps as the signed table, but the whole new state is returned: 3191464396 is
    // -1103502900 read as unsigned.
    struct Row {
        uint32_t state, nextState;
    } rows[] = {{0, 12345}, {1, 1103527590}, {0xFFFFFFFFu, 3191464396u}, {0x7FFFFFFF, 1043980748}};
    for (const Row& r : rows) {
        uint32_t s = r.state;
        EXPECT_EQ(mathRandLcgState(&s), int32_t(r.nextState)) << r.state;
        EXPECT_EQ(s, r.nextState) << r.state;
    }
}

// As in the Windows run time each thread has its own state from seed 1: another thread's draws
// and seeds leave this thread's sequence where it was.
TEST(Rand, EachThreadDrawsItsOwnStreamFromSeedOne)
{
    randSeed(12345);
    EXPECT_EQ(randNext(), 7584);
    std::vector<int> other;
    std::thread t([&] {
        for (int i = 0; i < 3; ++i)
            other.push_back(randNext());
        // Seeding and drawing after the three recorded draws would disturb the main thread's next
        // values if the state were shared.
        randSeed(99);
        randNext();
    });
    // The join must come before `other` is read, since the thread fills it by reference.
    t.join();
    EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334}));
    EXPECT_EQ(randNext(), 19164);
    EXPECT_EQ(randNext(), 25795);
}

TEST(MathUtil, ApproximateRoots)
{
    // Even powers of two come out exact. Halving the bits of 2.0f and restoring the exponent bias
    // gives 1.5, about 6 percent above the true root, hence the relative tolerance of 7 percent
    // below.
    EXPECT_EQ(mathFastSqrt(4.0f), 2.0f);
    EXPECT_EQ(mathFastSqrt(1.0f), 1.0f);
    EXPECT_EQ(mathFastSqrt(16.0f), 4.0f);
    EXPECT_EQ(mathFastSqrt(2.0f), 1.5f);
    for (float x : {0.01f, 0.5f, 3.0f, 1000.0f})
        EXPECT_NEAR(mathFastSqrt(x), std::sqrt(x), 0.07f * std::sqrt(x)) << x;
    for (float x : {0.01f, 0.5f, 1.0f, 4.0f, 1000.0f})
        EXPECT_NEAR(mathFastInvSqrt(x), 1.0f / std::sqrt(x), 0.002f / std::sqrt(x)) << x;
}

TEST(MathUtil, NearestPowerOfTwoSplitsAtThreeQuarters)
{
    // The midpoint between two powers goes up: 11 gives 8 but 12 gives 16. The last row, 3 * 2^28,
    // is the midpoint below 2^30.
    const uint32_t rows[][2] = {{0, 0},  {1, 1},  {2, 2},   {3, 4},       {5, 4},          {6, 8},
                                {11, 8}, {12, 16}, {1024, 1024}, {1u << 30, 1u << 30}, {805306368u, 1u << 30}};
    for (const auto& r : rows)
        EXPECT_EQ(mathNearestPow2(r[0]), r[1]) << r[0];
}

TEST(MathUtil, RoundToIntHalvesToEven)
{
    const float in[] = {2.5f, 3.5f, -2.5f, 0.49f, -0.51f, 7.0f};
    const int out[] = {2, 4, -2, 0, -1, 7};
    for (int i = 0; i < 6; ++i) {
        // Preset to a value no row expects, so a result that is returned but not stored fails.
        int stored = 99;
        EXPECT_EQ(mathRoundToInt(&stored, in[i]), out[i]) << in[i];
        EXPECT_EQ(stored, out[i]);
    }
    EXPECT_DOUBLE_EQ(mathExp(1.0), 2.718281828459045);
}

TEST(MathUtil, AxisRotationsPutTheSineBelowTheDiagonal)
{
    // (axis, row and column of +sin, of -sin, the two cosines on the diagonal)
    const struct {
        // Indices count along rows of four, so 9 is row 2, column 1. Axis 1 has +sin below the
        // diagonal like the others, which makes its turn run in the opposite sense to theirs.
        int axis, sinAt, minusSinAt, cos1, cos2;
    } rows[] = {{0, 9, 6, 5, 10}, {1, 8, 2, 0, 10}, {2, 4, 1, 0, 5}};
    const float s = std::sin(float(30 * 3.14159265358979323846 / 180)), c = std::cos(float(30 * 3.14159265358979323846 / 180));
    for (const auto& r : rows) {
        float m[16];
        matRotationAxisDeg4x4f(r.axis, 30.0, m);
        for (int i = 0; i < 16; ++i) {
            // Multiples of 5 are the diagonal, so this starts from the identity and the branches
            // replace four elements.
            float want = i % 5 == 0 ? 1.0f : 0.0f;
            if (i == r.sinAt)
                want = s;
            else if (i == r.minusSinAt)
                want = -s;
            else if (i == r.cos1 || i == r.cos2)
                want = c;
            EXPECT_NEAR(m[i], want, 1e-6) << "axis " << r.axis << " element " << i;
        }
    }
    float m[16];
    for (float& v : m)
        v = 7;
    matRotationAxisDeg4x4f(3, 30.0, m);
    matRotationAxisDeg4x4f(-1, 30.0, m);
    for (float v : m)
        EXPECT_EQ(v, 7.0f) << "another axis leaves the matrix";
}
