// Random numbers, curves, the approximate root and the LOD value: the exact numbers trees rely on.
#include "treekit/arb_engine.h"
#include "treekit/arb_math.h"
#include "treekit/arb_random.h"
#include "treekit/arb_spline.h"
#include "treekit/arbora.h"
#include "treekit/arbora_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Takes a plain function pointer, so the lambdas passed in must capture nothing. An empty string
// means nothing was thrown. An exception that is not a std::logic_error passes through and fails
// the calling test.
std::string LogicMessage(void (*f)())
{
    try {
        f();
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return "";
}

TEST(ArbRandom, SequencesAndSeeding)
{
    Random::SetInteger(1);
    // The factor is 2^-31 and 16807 fits a float's 24-bit significand, so the product is exact and
    // can be compared with EXPECT_EQ.
    EXPECT_EQ(Random::TableEntry(0), 16807.0f * 4.656612873077392578125e-10f);
    std::vector<float> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(Random::Next());
    Random::SetInteger(1);
    for (float v : first)
        EXPECT_EQ(Random::Next(), v);

    arbRandom random;
    random.Seed(0);
    // Seeds 0 and 1 must start the same sequence.
    const float a = Random::Next();
    random.Seed(1);
    EXPECT_EQ(Random::Next(), a);

    // GetUniform(a, a) is a and still moves the state.
    random.Seed(1);
    EXPECT_EQ(random.GetUniform(3.5f, 3.5f), 3.5f);
    // The degenerate draw used up first[0], so the next value is first[1]. As first came from
    // SetInteger(1), this also ties Seed(1) to the same start.
    EXPECT_EQ(Random::Next(), first[1]);
}

// Draws of an independent generator written from the description (tools/newran.py), as the
// hex of IEEE singles.
std::vector<uint32_t> ReferenceDraws(const std::string& args)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/newran.py " + args;
    std::vector<uint32_t> out;
    // If the script cannot be started the result stays empty, and the caller's size check reports
    // it.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[32];
        while (std::fgets(line, sizeof line, p))
            out.push_back(uint32_t(std::strtoul(line, nullptr, 16)));
        pclose(p);
    }
    return out;
}

// Compares representations rather than values, so 0.0 and -0.0 differ. memcpy avoids the undefined
// behaviour of reading a float through an integer pointer.
uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(ArbRandom, DrawsMatchAnIndependentGenerator)
{
    // Three seedings, a few thousand draws each: the shuffle table is rewritten many times over.
    const struct {
        const char* args;
        void (*seed)();
        float lo, hi; // both 0: plain draws
    } runs[] = {
        {"integer 1 3000", [] { Random::SetInteger(1); }, 0, 0},
        {"real 0.3712 3000", [] { Random::Set(0.3712); }, 0, 0},
        {"integer 2147483000 3000", [] { Random::SetInteger(2147483000); }, 0, 0},
        {"integer 987654 3000 -2.5 7.25", [] { arbRandom().Seed(987654); }, -2.5f, 7.25f},
    };
    for (const auto& r : runs) {
        const std::vector<uint32_t> want = ReferenceDraws(r.args);
        // Must stop here on a short list, since a failed script would otherwise let the loop
        // compare nothing and pass.
        ASSERT_EQ(want.size(), 3000u) << r.args;
        r.seed();
        // Built after seeding, so the test also requires that constructing an arbRandom leaves an
        // already seeded generator where it was.
        arbRandom random;
        for (size_t i = 0; i < want.size(); ++i) {
            const float v = r.lo == 0 && r.hi == 0 ? Random::Next() : random.GetUniform(r.lo, r.hi);
            ASSERT_EQ(Bits(v), want[i]) << r.args << " draw " << i;
        }
    }
}

TEST(ArbRandom, Refusals)
{
    // Both ends of the range are refused: a seed has to lie strictly between 0 and 1.
    EXPECT_EQ(LogicMessage([] { Random::Set(1.0); }), "Newran: seed out of range");
    EXPECT_EQ(LogicMessage([] { Random::Set(0.0); }), "Newran: seed out of range");
    EXPECT_EQ(LogicMessage([] { Random::Set(-0.5); }), "Newran: seed out of range");
    EXPECT_EQ(LogicMessage([] { Random::Set(0.5); }), "");
    // Has to follow the accepted Set(0.5), which left the generator seeded and would let Next
    // succeed.
    Random::Forget();
    EXPECT_EQ(LogicMessage([] { Random::Next(); }), "Random number generator not initialised");
    // The kit's own draws seed it first.
    arbRandom random;
    EXPECT_EQ(LogicMessage([] { Random::Next(); }), "");
}

TEST(ArbRandom, ClockSeedingNeverStops)
{
    // The unary plus turns each lambda into the same function pointer type; a braced list of
    // distinct closure types would not compile.
    for (int32_t (*clock)() : {+[]() -> int32_t { return 0; }, +[]() -> int32_t { return -5; },
                               +[]() -> int32_t { return 12345; }}) {
        arbRandomClock = clock;
        arbRandom random;
        // Seed(-1) takes its seed from the clock, so a zero or negative reading must still end in
        // a usable seed instead of the out-of-range exception.
        EXPECT_NO_THROW(random.Seed(-1));
        const float v = Random::Next();
        EXPECT_GT(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(ArbApproxSqrt, KnownRoots)
{
    EXPECT_EQ(arbApproxSqrt(4.0f), 2.0f);
    EXPECT_EQ(arbApproxSqrt(1.0f), 1.0f);
    EXPECT_EQ(arbApproxSqrt(2.0f), 1.5f);
    EXPECT_EQ(arbApproxSqrt(360000.0f), 607.5625f);
}

TEST(CTreeEngine, LodLevelByDistance)
{
    CTreeEngine engine(nullptr);
    SArbKit& kit = arbKit();
    struct Case {
        float distance;
        // The middle value carries the approximate root: with limits 100 and 1100, distance 600 is
        // measured as 607.5625 and (1100 - 607.5625) / 1000 = 0.4924375. An exact root would give
        // 0.5.
        float lod;
    } cases[] = {{50.0f, 1.0f}, {600.0f, 0.4924375f}, {2000.0f, 0.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        kit.m_afCameraPosition[0] = c.distance;
        EXPECT_FLOAT_EQ(engine.ComputeLodLevel(), c.lod) << c.distance;
        EXPECT_EQ(engine.m_fLodValue, engine.ComputeLodLevel());
    }
    // Limits that meet: 1 within near, else 0.
    engine.m_fFarLod = engine.m_fNearLod = 100.0f;
    kit.m_afCameraPosition[0] = 50.0f;
    EXPECT_EQ(engine.ComputeLodLevel(), 1.0f);
    kit.m_afCameraPosition[0] = 500.0f;
    EXPECT_EQ(engine.ComputeLodLevel(), 0.0f);
    // A NaN distance must yield 0, not spread into the LOD value. The far limit is moved out again
    // so that the band has a width here.
    kit.m_afCameraPosition[0] = std::numeric_limits<float>::quiet_NaN();
    engine.m_fFarLod = 1100.0f;
    EXPECT_EQ(engine.ComputeLodLevel(), 0.0f);
    // The kit is shared by the tests, so the camera goes back to the origin.
    kit.m_afCameraPosition[0] = 0.0f;
}

TEST(ArbParseFloat, Numbers)
{
    struct Case {
        const char* text;
        float value;
    } cases[] = {{" +1.5e2", 150.0f}, {"12abc", 12.0f}, {"-6.24607e-008", -6.24607e-8f}, {"", 0.0f},
                 {"0.5", 0.5f},      {"-2", -2.0f},    {"1e999999999999", std::numeric_limits<float>::infinity()}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(arbParseFloat(c.text), c.value) << c.text;
    EXPECT_EQ(arbParseFloat(nullptr), 0.0f);
}

TEST(ArbNextToken, SkipsBlanksAndBoundsTheToken)
{
    // Room for three characters and the terminator. The surplus "def" is skipped with its token,
    // not handed out as the next one.
    char token[4];
    const char* rest = arbNextToken(" \t\r\nabcdef gh", token, sizeof token);
    EXPECT_STREQ(token, "abc");
    EXPECT_STREQ(rest, " gh");
    rest = arbNextToken(rest, token, sizeof token);
    EXPECT_STREQ(token, "gh");
    rest = arbNextToken(rest, token, sizeof token);
    // An empty token marks the end of the text.
    EXPECT_STREQ(token, "");
    EXPECT_STREQ(rest, "");
}

TEST(ArbBezierSpline, ConstantCurveAndTableEnds)
{
    arbBezierSpline c;
    // The text holds minimum, maximum, variance and point count, then five numbers per point: x,
    // y, the tangent's x and y, and the value AddPoint takes last.
    c.Parse("BezierSpline 0 1 0 { 2 0 1 1 0 0.1 1 1 1 0 0.1 }");
    ASSERT_EQ(c.m_nNumPoints, 2);
    for (float x : {0.0f, 0.001f, 0.25f, 0.5f, 0.999f, 1.0f})
        EXPECT_FLOAT_EQ(c.Evaluate(x), 1.0f) << x;

    arbBezierSpline ramp;
    ramp.Parse("BezierSpline 0 1 0 { 2 0 0 1 1 0.2 1 0.75 1 1 0.2 }");
    EXPECT_EQ(ramp.Evaluate(1.0f), 0.75f); // entry 499, the last point, no interpolation
    EXPECT_EQ(ramp.Evaluate(0.0f), 0.0f);
    // Outside [0, 1] and NaN are held to the table.
    EXPECT_EQ(ramp.Evaluate(-0.2f), ramp.Evaluate(0.0f));
    EXPECT_EQ(ramp.Evaluate(1.5f), ramp.Evaluate(1.0f));
    EXPECT_EQ(ramp.Evaluate(std::numeric_limits<float>::quiet_NaN()), ramp.Evaluate(0.0f));
}

TEST(ArbBezierSpline, RangeAndUnbuilt)
{
    arbBezierSpline half;
    half.Parse("BezierSpline 2 4 0 { 2 0 0.5 1 0 0.25 1 0.5 1 0 0.25 }");
    // The curve is flat at 0.5, so the range 2 to 4 gives 2 + 0.5 x 2 = 3.
    EXPECT_FLOAT_EQ(half.Evaluate(0.3f), 3.0f);

    // In turn: a single point, a wrong keyword, a wrong bracket, points that run out before the
    // count, a negative count and no text. Evaluate must then fall back to the minimum.
    struct Case {
        const char* text;
    } unbuilt[] = {{"BezierSpline 7 9 0 { 1 0 0 1 0 1 }"}, {"Spline 0 1 0 { 2 0 1 1 0 0.1 1 1 1 0 0.1 }"},
                   {"BezierSpline 7 9 0 ( 2 0 1 1 0 0.1 1 1 1 0 0.1 }"}, {"BezierSpline 7 9 0 { 5 0 1 1 0 0.1 1 1"},
                   {"BezierSpline 7 9 0 { -4 }"}, {""}};
    for (const Case& c : unbuilt) {
        arbBezierSpline curve;
        curve.Parse(c.text);
        EXPECT_FALSE(curve.m_bTableBuilt) << c.text;
        EXPECT_EQ(curve.Evaluate(0.5f), curve.m_fMin) << c.text;
    }
}

TEST(ArbBezierSpline, TextFormRoundTrip)
{
    // Equality is by character, so the tangents are already unit length and the numbers print back
    // unchanged.
    const char* text = "BezierSpline 0.5 2 0.25\n{\n\t3\n\t0 0 1 0 0.25\n\t0.5 0.75 0 1 0.125\n\t1 1 1 0 0.25\n\n}\n";
    arbBezierSpline c;
    c.Parse(text);
    EXPECT_EQ(std::string(c.ToString().c_str()), text);
    // A tangent is stored unit length.
    arbBezierSpline scaled;
    scaled.Parse("BezierSpline 0 1 0 { 2 0 0 3 0 0.25 1 1 0 -2 0.25 }");
    EXPECT_EQ(std::string(scaled.ToString().c_str()),
              "BezierSpline 0 1 0\n{\n\t2\n\t0 0 1 0 0.25\n\t1 1 0 -1 0.25\n\n}\n");
}

TEST(ArbBezierSpline, ElevenPointsBehaveAsTen)
{
    // Beyond 10 points the arrays move to kit memory; the curve reads, evaluates and writes the same.
    for (int n : {10, 11, 40}) {
        std::string text = "BezierSpline 0 1 0.5\n{\n\t" + std::to_string(n) + "\n";
        for (int i = 0; i < n; ++i) {
            char point[64];
            // Heights alternate between 0 and 0.5, so the last point is 0.5 for an even count and
            // 0 for an odd one.
            std::snprintf(point, sizeof point, "\t%g %g 1 0 0.01\n", double(i) / (n - 1), (i % 2) * 0.5);
            text += point;
        }
        text += "\n}\n";
        const int64_t before = CArboraRT::GetAllocatedBytes();
        {
            arbBezierSpline c;
            c.Parse(text.c_str());
            // Only the points take memory at parsing; the table comes with the first evaluation.
            EXPECT_EQ(CArboraRT::GetAllocatedBytes() > before, n > 10);
            ASSERT_EQ(c.m_nNumPoints, n);
            // Each of the n - 1 segments adds two handles to the n points: 10 points make 28
            // controls.
            EXPECT_EQ(c.m_nNumControls, 3 * n - 2);
            EXPECT_EQ(std::string(c.ToString().c_str()), text);
            EXPECT_FLOAT_EQ(c.Evaluate(1.0f), ((n - 1) % 2) * 0.5f);
            EXPECT_FLOAT_EQ(c.Evaluate(0.0f), 0.0f);
            // Parsing again must replace the larger curve, including arrays held in kit memory.
            c.Parse("BezierSpline 0 1 0 { 2 0 1 1 0 0.1 1 1 1 0 0.1 }");
            EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 1.0f);
        }
        // Checked outside the inner scope, once the destructor has given back points and table.
        EXPECT_EQ(CArboraRT::GetAllocatedBytes(), before);
    }
}

TEST(ArbBezierSpline, TableMadeByWhicheverUseComesFirst)
{
    const char* text = "BezierSpline 1 3 0.5 { 3 0 0 1 0 0.25 0.4 0.9 1 0.5 0.2 1 0.25 1 0 0.25 }";
    arbBezierSpline reference;
    reference.Parse(text);
    const float x = 0.3f, expected = reference.Evaluate(x);
    // Reseeding before each varied call makes the draws repeat, so results can be compared
    // exactly.
    Random::SetInteger(5);
    const float scaled = reference.EvaluateWithVariance(x, true);
    Random::SetInteger(5);
    const float jitter = reference.RandomVariance(x);
    for (int first = 0; first < 3; ++first) {
        arbBezierSpline c;
        c.Parse(text);
        Random::SetInteger(5);
        if (first == 0) {
            EXPECT_EQ(c.Evaluate(x), expected);
        } else if (first == 1) {
            EXPECT_EQ(c.EvaluateWithVariance(x, true), scaled);
        } else {
            EXPECT_EQ(c.RandomVariance(x), jitter);
        }
        EXPECT_EQ(c.Evaluate(x), expected) << first;
    }

    // New points drop the table until BuildTable gives the curve theirs.
    arbBezierSpline c;
    c.Parse(text);
    // The last height is 0.25 in the range 1 to 3: 1 + 0.25 x 2 = 1.5.
    EXPECT_EQ(c.Evaluate(1.0f), 1.5f);
    c.SetNumPoints(2);
    c.AddPoint({0, 1}, {1, 0}, 0.1f);
    c.AddPoint({1, 1}, {1, 0}, 0.1f);
    // Unlike after Parse, evaluation does not make the table here and returns the minimum, 1. Once
    // BuildTable has run, height 1 gives the maximum, 3.
    EXPECT_EQ(c.Evaluate(1.0f), 1.0f);
    c.BuildTable();
    EXPECT_EQ(c.Evaluate(1.0f), 3.0f);
    EXPECT_EQ(c.Evaluate(0.5f), 3.0f);
}

TEST(ArbBezierSpline, VarianceDraws)
{
    arbBezierSpline c;
    c.Parse("BezierSpline 0 1 0.25 { 2 0 0.5 1 0 0.25 1 0.5 1 0 0.25 }");
    Random::SetInteger(99);
    arbRandom random;
    // Draws by hand the value the curve should use, with its variance 0.25 as the half-width. Each
    // later call is preceded by the same seed so that it gets this same draw.
    const float u = random.GetUniform(-0.25f, 0.25f);
    Random::SetInteger(99);
    EXPECT_FLOAT_EQ(c.EvaluateWithVariance(0.5f, false), c.Evaluate(0.5f) + u);
    Random::SetInteger(99);
    EXPECT_FLOAT_EQ(c.EvaluateWithVariance(0.5f, true), c.Evaluate(0.5f) + u * 0.5f);
    Random::SetInteger(99);
    // RandomVariance returns the offset alone, drawn here from 0.25 x 0.5 = 0.125 either side of
    // 0.
    const float v = random.GetUniform(-0.125f, 0.125f);
    Random::SetInteger(99);
    EXPECT_FLOAT_EQ(c.RandomVariance(0.5f), v);
}

} // namespace
