#pragma once
// B-spline segment kernels and the float knot search, inline for the sampling paths that call
// them once per bone and frame; tsn_bspline.cpp builds its dispatch tables from the same templates.
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>

namespace tsnKernel {

// tsnQuatToMatrix3.
inline void quatToMatrix3(float* m, const float* q)
{
    float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y);
    m[7] = 2 * (y * z + w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

// tsnFindKnotFloat: the same steps as a branching search, chosen by selects (the sample times
// of many instances make the branches unpredictable).
inline int32_t findKnotFloat(int32_t count, const float* knots, float t)
{
    if (count <= 0)
        return -1;
    uint32_t key = tsnLoad<uint32_t>(&t) & 0x7FFFFFFFu;
    int32_t start = 0, remaining = count;
    while (remaining > 0) {
        const int32_t half = remaining / 2;
        const bool below = key < tsnLoad<uint32_t>(knots + start + half);
        start = below ? start : start + half + 1;
        remaining = below ? half : remaining - half - 1;
    }
    return start == count ? count - 1 : start;
}

// Segment weights of controls -D..0 at t, de Boor's recursion written out per degree. A span of
// zero length (repeated knots) gives the ratio 0 rather than 0/0.
inline float ratio(const float* k, int a, int b, float t)
{
    float span = k[b] - k[a];
    return span == 0.0f ? 0.0f : (t - k[a]) / span;
}

template <int D>
inline void basis(const float* k, float t, float* w)
{
    if constexpr (D == 0) {
        w[0] = 1.0f;
    } else if constexpr (D == 1) {
        float u = ratio(k, -1, 0, t);
        w[0] = 1.0f - u;
        w[1] = u;
    } else if constexpr (D == 2) {
        float b = ratio(k, -1, 0, t);
        float p = ratio(k, -2, 0, t);
        float q = p + b - p * b;
        float x = ratio(k, -1, 1, t) * b;
        w[0] = 1.0f - q;
        w[1] = q - x;
        w[2] = x;
    } else {
        float a = ratio(k, -1, 0, t);
        float f0 = ratio(k, -2, 0, t);
        float g0 = ratio(k, -3, 0, t);
        float g = (1.0f - f0) * (1.0f - a);
        float f = (1.0f - a) * f0;
        float b = ratio(k, -2, 1, t);
        float e = ratio(k, -1, 1, t);
        float h = (1.0f - e) * a;
        float x = ratio(k, -1, 2, t);
        w[0] = (1.0f - g0) * g;
        w[1] = f * (1.0f - b) + g * g0 + h * (1.0f - b);
        w[2] = (h + f) * b + (1.0f - x) * (e * a);
        w[3] = e * a * x;
    }
}

template <int D>
inline void combine(const float* w, const float* controls, int32_t n, float* result)
{
    const float* c = controls - D * n;
    for (int32_t i = 0; i < n; ++i) {
        float v = 0.0f;
        for (int j = 0; j <= D; ++j)
            v += w[j] * c[j * n + i];
        result[i] = v;
    }
}

// combine with the dimension known: quaternions as one vector of four, the rest unrolled. The
// sums are added in the same order from the same 0, so every form gives the same bits.
typedef float Lane4 __attribute__((vector_size(16)));

template <int D, int N>
inline void combineFixed(const float* w, const float* controls, float* result)
{
    const float* c = controls - D * N;
    if constexpr (N == 4) {
        Lane4 v = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j <= D; ++j) {
            Lane4 control;
            std::memcpy(&control, c + j * 4, sizeof control);
            v += w[j] * control;
        }
        std::memcpy(result, &v, sizeof v);
    } else {
        float v[N];
        for (int i = 0; i < N; ++i)
            v[i] = 0.0f;
#pragma GCC unroll 4
        for (int j = 0; j <= D; ++j)
#pragma GCC unroll 9
            for (int i = 0; i < N; ++i)
                v[i] += w[j] * c[j * N + i];
        for (int i = 0; i < N; ++i)
            result[i] = v[i];
    }
}

template <int D, int N>
inline void plainKernel(const float* knots, const float* controls, float t, float* result)
{
    if constexpr (D == 0) {
        for (int i = 0; i < N; ++i)
            result[i] = controls[i];
    } else {
        float w[D + 1];
        basis<D>(knots, t, w);
        combineFixed<D, N>(w, controls, result);
    }
}

template <int D, int N>
inline void normalizedKernel(const float* knots, const float* controls, float t, float* result)
{
    float v[N];
    plainKernel<D, N>(knots, controls, t, v);
    float sq = 0.0f;
    for (int i = 0; i < N; ++i)
        sq += v[i] * v[i];
    // Dimension 3: one Newton step towards unit length; dimension 4: exact.
    float factor = N == 3 ? (3.0f - sq) * 0.5f : 1.0f / std::sqrt(sq);
    for (int i = 0; i < N; ++i)
        result[i] = v[i] * factor;
}


// A float B-spline (DaK32fC32f) of dimension N sampled where its window lies inside its own
// knots: the case of nearly every sample. False, with nothing written, for every other curve or
// window; tsnCurveEvaluate then gives the same result by its general path.
template <int N, bool Normalised>
inline bool sampleFloatSplineInPlace(const tsnCurveSampleContext* context, const tessel_curve2* curve, float* result)
{
    const uint8_t* data = static_cast<const uint8_t*>(curve->CurveData);
    if (!data || data[0] != tsnDaK32fC32f)
        return false;
    const auto* r = reinterpret_cast<const tsnCurveDataDaK32fC32f*>(data);
    const int32_t knotCount = r->KnotCount;
    const int32_t degree = data[1];
    // ControlCount / knotCount == N without a division: N knots' worth, less than N + 1.
    const int64_t controlCount = r->ControlCount;
    if (knotCount < 2 || degree < 1 || degree > 3 || controlCount < int64_t(N) * knotCount ||
        controlCount >= int64_t(N + 1) * knotCount || 2 * degree * N > 56)
        return false;
    const float t = context->Time;
    const int32_t i = findKnotFloat(knotCount, r->Knots, t);
    // Looping: the next copy's first knot stands in for the last one.
    const int32_t usableKnots = context->WrapAfter ? knotCount - 1 : knotCount;
    if (i < degree || i + degree > usableKnots)
        return false;
    const float* knots = static_cast<const float*>(r->Knots) + i;
    const float* controls = static_cast<const float*>(r->Controls) + int64_t(i) * N;
    if (!(knots[0] > knots[-1])) {
        std::memcpy(result, controls, sizeof(float) * N);
        return true;
    }
    if constexpr (Normalised) {
        if (degree == 1)
            normalizedKernel<1, N>(knots, controls, t, result);
        else if (degree == 2)
            normalizedKernel<2, N>(knots, controls, t, result);
        else
            normalizedKernel<3, N>(knots, controls, t, result);
    } else {
        if (degree == 1)
            plainKernel<1, N>(knots, controls, t, result);
        else if (degree == 2)
            plainKernel<2, N>(knots, controls, t, result);
        else
            plainKernel<3, N>(knots, controls, t, result);
    }
    return true;
}

} // namespace tsnKernel
