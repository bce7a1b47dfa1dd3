// Curve sampling: ns per sample by format and degree, beside the in-place DaK32fC32f and the
// double-precision oracle in the same run. Goal: quantised formats within 2x of DaK32fC32f.
// bench-libs: vy7_skeletal
#include "skeletal/tsn_curve.h"
#include "../tests/fakes/bspline_oracle.h"
#include "../tests/fakes/curve_encoder.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Knot steps are 3 apart, so they run from 0 to 189.
constexpr int kKnots = 64;

// Builds a random curve with one control point per knot and encodes it in the given format. The
// dimension handed back is the stored one, which the evaluator needs and which may differ from the
// input's.
encoder::Encoded makeCurve(int format, int degree, int* dimension)
{
    // A fixed seed makes each format and degree pair the same curve on every run.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    encoder::Input in;
    in.format = format;
    in.degree = degree;
    in.scale = 32.0f;
    // D4n and Da curves get four values per control and D3K curves three; the remaining formats in
    // the list get one.
    bool d4n = format == encoder::D4nK16uC15u || format == encoder::D4nK8uC7u;
    in.dimension = d4n ? 4 : format == encoder::DaK32fC32f || format == encoder::DaK16uC16u ||
                                     format == encoder::DaK8uC8u
                                 ? 4
                             : format == encoder::D3K16uC16u || format == encoder::D3K8uC8u ? 3
                                                                                             : 1;
    for (int k = 0; k < kKnots; ++k)
        in.knotSteps.push_back(uint32_t(k * 3));
    for (int k = 0; k < kKnots; ++k) {
        // The fourth value is 1 and the others stay within 0.1 of zero, so the length lies between
        // 1 and about 1.015. The three draws happen for other formats too and advance the
        // generator.
        float q[4] = {0.1f * value(rng), 0.1f * value(rng), 0.1f * value(rng), 1.0f};
        for (int d = 0; d < in.dimension; ++d)
            in.controls.push_back(d4n ? q[d] : value(rng));
    }
    *dimension = encoder::storedDimension(format, in.dimension);
    return encoder::encode(in);
}

void BM_CurveSample(benchmark::State& state)
{
    int format = int(state.range(0)), degree = int(state.range(1)), dimension = 0;
    encoder::Encoded e = makeCurve(format, degree, &dimension);
    tessel_curve2 curve{tsnCurveFormatTable[format].TypeDefinition, e.data()};
    float identity[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    float result[9];
    float duration = e.times.back();
    tsnCurveSampleContext ctx{0, duration, 0, 0, 0};
    // About sixteen samples fall between neighbouring knots (997 / 63), so time moves forward in
    // small steps and not at random.
    float t = 0, step = duration / 997.0f;
    for (auto _ : state) {
        ctx.Time = t;
        // The last argument follows from the stored dimension alone, not from the format.
        tsnCurveEvaluate(&ctx, dimension, &curve, result, identity, dimension == 4);
        benchmark::DoNotOptimize(result);
        t += step;
        // Subtracting the duration, instead of resetting to zero, carries any overshoot into the
        // next pass.
        if (t > duration)
            t -= duration;
    }
    state.SetLabel(tsnCurveFormatTable[format].FormatName);
}

void BM_Oracle(benchmark::State& state)
{
    int degree = int(state.range(1)), dimension = 0;
    encoder::Encoded e = makeCurve(encoder::DaK32fC32f, degree, &dimension);
    oracle::Curve c;
    c.degree = degree;
    c.dimension = dimension;
    // Knots and controls come from the encoder's result, widened to double, and not from the
    // values that went into it.
    c.knots.assign(e.times.begin(), e.times.end());
    c.controls.assign(e.decoded.begin(), e.decoded.end());
    double out[9], t = 0, duration = e.times.back(), step = duration / 997.0;
    for (auto _ : state) {
        // The knot search is inside the timed loop, so its cost is part of the figure.
        oracle::evaluateAt(c, oracle::findKnot(c, t), t, false, false, duration, out);
        benchmark::DoNotOptimize(out);
        t += step;
        if (t > duration)
            t -= duration;
    }
    state.SetLabel("oracle");
}

void formats(benchmark::internal::Benchmark* b)
{
    const int list[] = {encoder::DaK32fC32f,   encoder::DaK16uC16u,   encoder::DaK8uC8u,   encoder::D4nK16uC15u,
                        encoder::D4nK8uC7u,    encoder::D3K16uC16u,   encoder::D3K8uC8u,   encoder::D9I1K16uC16u,
                        encoder::D9I3K8uC8u,   encoder::D3I1K32fC32f, encoder::D3I1K16uC16u};
    // Eleven formats at degrees 0 to 3 make 44 runs; BM_CurveSample reads the format from argument
    // 0 and the degree from argument 1.
    for (int f : list)
        for (int degree = 0; degree <= 3; ++degree)
            b->Args({f, degree});
}

} // namespace

BENCHMARK(BM_CurveSample)->Apply(formats);
// Only the second argument, the degree, is read; the first fills the format's place.
BENCHMARK(BM_Oracle)->Args({1, 1})->Args({1, 3});
