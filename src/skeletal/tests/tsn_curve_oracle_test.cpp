// Every knot format through the independent encoder, evaluated against the double-precision
// de Boor oracle: random curves of degrees 0 to 3 and 2 to 40 knots, sampled inside, on the knots
// and past both ends, clamped and looping.
#include "skeletal/tsn_curve.h"
#include "../../../tests/fakes/bspline_oracle.h"
#include "../../../tests/fakes/curve_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct Case {
    int format;
    const char* name;
};

class CurveOracle : public ::testing::TestWithParam<Case> {};

std::vector<float> randomQuaternions(std::mt19937& rng, int count)
{
    // A slow walk: neighbours stay within a quarter turn, w stays positive.
    std::uniform_real_distribution<float> u(-0.25f, 0.25f);
    std::vector<float> q;
    float cur[4] = {0.1f, -0.2f, 0.3f, 0.9f};
    for (int k = 0; k < count; ++k) {
        for (int c = 0; c < 4; ++c)
            cur[c] += u(rng);
        cur[3] = std::max(cur[3], 0.6f);
        float n = std::sqrt(cur[0] * cur[0] + cur[1] * cur[1] + cur[2] * cur[2] + cur[3] * cur[3]);
        for (int c = 0; c < 4; ++c) {
            cur[c] /= n;
            q.push_back(cur[c]);
        }
    }
    return q;
}

TEST_P(CurveOracle, MatchesDeBoorOnDecodedControlsAndOriginalsWithinAStep)
{
    const int format = GetParam().format;
    std::mt19937 rng(1234u + unsigned(format));
    const bool eight = encoder::eightBit(format);
    const bool d4n = format == encoder::D4nK16uC15u || format == encoder::D4nK8uC7u;
    int checked = 0;

    for (int trial = 0; trial < 24; ++trial) {
        encoder::Input in;
        in.format = format;
        in.degree = trial % 4;
        int K = 2 + int(rng() % 39);
        in.scale = 32.0f;
        // Knot steps: strictly increasing, inside 8 bits with room past the end.
        uint32_t q = 0;
        int maxStep = eight ? std::max(1, 200 / K) : 400;
        for (int k = 0; k < K; ++k) {
            in.knotSteps.push_back(q);
            q += 1 + uint32_t(rng() % uint32_t(maxStep));
        }
        std::uniform_real_distribution<float> value(-3.0f, 5.0f);
        int perKnot = 1;
        if (format == encoder::DaK32fC32f || format == encoder::DaK16uC16u || format == encoder::DaK8uC8u)
            perKnot = 1 + trial % 5;
        else if (format == encoder::D3K16uC16u || format == encoder::D3K8uC8u || format == encoder::D9I3K16uC16u ||
                 format == encoder::D9I3K8uC8u)
            perKnot = 3;
        in.dimension = perKnot;
        if (d4n) {
            in.dimension = 4;
            in.controls = randomQuaternions(rng, K);
        } else {
            for (int i = 0; i < K * perKnot; ++i)
                in.controls.push_back(value(rng));
        }
        for (int d = 0; d < 3; ++d) {
            in.lineScales[d] = value(rng);
            in.lineOffsets[d] = value(rng);
        }
        encoder::Encoded e = encoder::encode(in);
        const int N = encoder::storedDimension(format, in.dimension);

        tessel_curve2 curve;
        curve.CurveDataType = tsnCurveFormatTable[format].TypeDefinition;
        curve.CurveData = e.data();
        ASSERT_TRUE(tsnCurveCheck(&curve, N)) << "trial " << trial;
        ASSERT_EQ(tsnCurveKnotCount(&curve), K);

        // The oracle over decoded controls and over the originals, on the decoded knot times.
        oracle::Curve decoded, original;
        decoded.degree = original.degree = in.degree;
        decoded.dimension = original.dimension = N;
        for (float t : e.times) {
            decoded.knots.push_back(t);
            original.knots.push_back(t);
        }
        decoded.controls.assign(e.decoded.begin(), e.decoded.end());
        original.controls.assign(e.original.begin(), e.original.end());
        const double first = e.times.front(), last = e.times.back();
        const double L = last - first;
        float identity[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (N == 4)
            identity[3] = 1;
        double maxControl = 0;
        for (double c : decoded.controls)
            maxControl = std::max(maxControl, std::fabs(c));

        for (int s = 0; s < 200; ++s) {
            // Mostly inside; some exactly on knots; some a little past either end.
            double t;
            if (s % 10 == 0)
                t = e.times[size_t(rng() % uint32_t(K))];
            else if (s % 10 == 1)
                t = first - 0.05 * L * double(rng() % 100) / 100.0;
            else if (s % 10 == 2)
                t = last + 0.05 * L * double(rng() % 100) / 100.0;
            else
                t = first + L * double(rng() % 10000) / 10000.0;
            const float tf = float(t);
            const bool wrap = (s / 2) % 2 == 1;
            tsnCurveSampleContext ctx{tf, float(L), wrap ? 1 : 0, wrap ? 1 : 0, 0};
            float got[9];
            tsnCurveEvaluate(&ctx, N, &curve, got, identity, d4n);

            // Knot index as the format searches: |t| on float knots, wrapped keys on integer ones.
            long i;
            if (encoder::floatKnots(format)) {
                i = oracle::findKnot(decoded, tf);
            } else {
                float x = tf * in.scale;
                long long key = x >= 0 ? (long long)x : (long long)x - 1;
                uint32_t mask = eight ? 0xFFu : 0xFFFFu;
                i = oracle::findKnotInteger(in.knotSteps, uint32_t(key) & mask);
            }
            double want[9], near[9];
            oracle::evaluateAt(decoded, i, tf, wrap, wrap, L, want);
            oracle::evaluateAt(original, i, tf, wrap, wrap, L, near);
            if (d4n && in.degree > 0) {
                oracle::normalise(want, 4);
                oracle::normalise(near, 4);
            }
            double scaleOfValues = 1.0;
            for (int d = 0; d < N; ++d)
                scaleOfValues = std::max(scaleOfValues, std::fabs(want[d]));
            // Past the ends a segment is extrapolated (integer knots search a negative time as
            // the last key), which amplifies the float rounding of t and the cancellation in the
            // segment weights (1 - q with q near 1): a looser bound there.
            bool inside = tf >= first && tf <= last;
            double tol = (inside ? 1e-5 : 2.5e-4) * std::max(scaleOfValues, maxControl);
            for (int d = 0; d < N; ++d) {
                ASSERT_NEAR(got[d], want[d], tol)
                    << GetParam().name << " trial " << trial << " degree " << in.degree << " K " << K << " t " << t
                    << " wrap " << wrap << " component " << d;
                // Inside the curve the B-spline is a convex blend: within one step of the originals.
                if (inside && !wrap) {
                    double step = e.step[size_t(d)];
                    ASSERT_LE(std::fabs(got[d] - near[d]), step + tol)
                        << GetParam().name << " trial " << trial << " t " << t << " component " << d;
                }
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 24 * 200);
}

const Case kCases[] = {
    {encoder::DaK32fC32f, "DaK32fC32f"},     {encoder::DaK16uC16u, "DaK16uC16u"},
    {encoder::DaK8uC8u, "DaK8uC8u"},         {encoder::D4nK16uC15u, "D4nK16uC15u"},
    {encoder::D4nK8uC7u, "D4nK8uC7u"},       {encoder::D3K16uC16u, "D3K16uC16u"},
    {encoder::D3K8uC8u, "D3K8uC8u"},         {encoder::D9I1K16uC16u, "D9I1K16uC16u"},
    {encoder::D9I3K16uC16u, "D9I3K16uC16u"}, {encoder::D9I1K8uC8u, "D9I1K8uC8u"},
    {encoder::D9I3K8uC8u, "D9I3K8uC8u"},     {encoder::D3I1K32fC32f, "D3I1K32fC32f"},
    {encoder::D3I1K16uC16u, "D3I1K16uC16u"}, {encoder::D3I1K8uC8u, "D3I1K8uC8u"},
};

INSTANTIATE_TEST_SUITE_P(EveryKnotFormat, CurveOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
