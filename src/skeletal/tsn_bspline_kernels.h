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

// Rows of four floats as one vector.
typedef float Row __attribute__((vector_size(16)));

inline Row loadRow(const float* p)
{
    Row v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeRow(float* p, Row v)
{
    std::memcpy(p, &v, sizeof v);
}

// The affine product r = a × b of row-vector matrices. Each result row is a sum of the rows of b
// weighted by a row of a, added in the same order as the scalar form (no contraction), so the
// results are the same bits, four columns at a time. r may be a or b.
inline void affineProduct(float* r, const float* a, const float* b)
{
    const Row b0 = loadRow(b), b1 = loadRow(b + 4), b2 = loadRow(b + 8), b3 = loadRow(b + 12);
    const Row r0 = a[0] * b0 + a[1] * b1 + a[2] * b2;
    const Row r1 = a[4] * b0 + a[5] * b1 + a[6] * b2;
    const Row r2 = a[8] * b0 + a[9] * b1 + a[10] * b2;
    const Row r3 = a[12] * b0 + a[13] * b1 + a[14] * b2 + b3;
    storeRow(r, r0);  // every row is computed before the first store
    storeRow(r + 4, r1);
    storeRow(r + 8, r2);
    storeRow(r + 12, r3);
}

// tsnComposePositionOrientation: the matrix of tsnTransformToMatrix4 for a transform without
// scale-shear (rows: the columns of the rotation, then the position) times the parent, as the
// affine product forms it: the same operations in the same order, four columns at a time.
inline void composePositionOrientation(const float* position, const float* orientation, const float* parent,
                                       float* result)
{
    float r[9];
    quatToMatrix3(r, orientation);
    const Row p0 = loadRow(parent), p1 = loadRow(parent + 4), p2 = loadRow(parent + 8), p3 = loadRow(parent + 12);
    const Row r0 = r[0] * p0 + r[3] * p1 + r[6] * p2;
    const Row r1 = r[1] * p0 + r[4] * p1 + r[7] * p2;
    const Row r2 = r[2] * p0 + r[5] * p1 + r[8] * p2;
    const Row r3 = position[0] * p0 + position[1] * p1 + position[2] * p2 + p3;
    storeRow(result, r0);  // result may be parent: all rows are formed first
    storeRow(result + 4, r1);
    storeRow(result + 8, r2);
    storeRow(result + 12, r3);
}

// tsnComposeLocalTransform with the common kernel inline.
inline void composeLocalTransform(const tessel_transform* local, const float* parent, float* result)
{
    const uint32_t parts = local->Flags & 7u;
    if (parts == 2 || parts == 3)
        composePositionOrientation(local->Position, local->Orientation, parent, result);
    else if (parts == 0)
        tsnComposeIdentity(parent, result);
    else if (parts == 1)
        tsnComposePosition(local->Position, parent, result);
    else
        tsnComposeTransform(local, parent, result);
}

// tsnNormalizeQuaternionCloseToOne, inline for the end of every local pose.
inline void normalizeCloseToOne(float* q)
{
    const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    float scale;
    if (n > 1.1f || n < 0.9f) {
        scale = 1.0f / std::sqrt(n);
    } else {
        const float d = 3.0f - n;
        scale = (12.0f - d * d * n) * 0.0625f * d;
    }
    for (int i = 0; i < 4; ++i)
        q[i] *= scale;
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

// tsnFindKnotUInt8 / tsnFindKnotUInt16: the first knot above the value by the same steps, chosen by
// selects.
template <typename T>
inline int32_t findKnotInteger(int32_t count, const T* knots, T value)
{
    if (count <= 0)
        return -1;
    int32_t start = 0, remaining = count;
    while (remaining > 0) {
        const int32_t half = remaining / 2;
        const bool below = value < knots[start + half];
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

template <int N>
inline void normalizeSum(const float* v, float* result)
{
    float sq = 0.0f;
    for (int i = 0; i < N; ++i)
        sq += v[i] * v[i];
    // Dimension 3: one Newton step towards unit length; dimension 4: exact.
    float factor = N == 3 ? (3.0f - sq) * 0.5f : 1.0f / std::sqrt(sq);
    for (int i = 0; i < N; ++i)
        result[i] = v[i] * factor;
}

template <int D, int N>
inline void normalizedKernel(const float* knots, const float* controls, float t, float* result)
{
    float v[N];
    plainKernel<D, N>(knots, controls, t, v);
    normalizeSum<N>(v, result);
}

// tsnEnsureQuaternionContinuity: each quaternion turned to the hemisphere of the one before.
inline void ensureQuaternionContinuity(int32_t count, float* quaternions)
{
    float previous[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        float* q = quaternions + 4 * i;
        float dot = q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3];
        if (!(dot >= 0.0f))
            for (int c = 0; c < 4; ++c)
                q[c] = -q[c];
        for (int c = 0; c < 4; ++c)
            previous[c] = q[c];
    }
}


// The float B-spline (DaK32fC32f) of dimension N and degree 1 to 3 that the fast kernels take,
// or null for every other curve.
template <int N>
inline const tsnCurveDataDaK32fC32f* fastFloatSpline(const tessel_curve2* curve, int32_t* degree)
{
    const uint8_t* data = static_cast<const uint8_t*>(curve->CurveData);
    if (!data || data[0] != tsnDaK32fC32f)
        return nullptr;
    const auto* r = reinterpret_cast<const tsnCurveDataDaK32fC32f*>(data);
    const int32_t knotCount = r->KnotCount;
    *degree = data[1];
    // ControlCount / knotCount == N without a division: N knots' worth, less than N + 1.
    const int64_t controlCount = r->ControlCount;
    if (knotCount < 2 || *degree < 1 || *degree > 3 || controlCount < int64_t(N) * knotCount ||
        controlCount >= int64_t(N + 1) * knotCount || 2 * *degree * N > 56)
        return nullptr;
    return r;
}

// A float B-spline (DaK32fC32f) of dimension N sampled where its window lies inside its own
// knots: the case of nearly every sample. False, with nothing written, for every other curve or
// window; tsnCurveEvaluate then gives the same result by its general path. Where the curve is such
// a spline and only its window crosses an end, acrossEnd (if given) receives the knot index, for
// tsnEvaluateFloatSplineAcrossEnds without a second search.
template <int N, bool Normalised>
inline bool sampleFloatSplineInPlace(const tsnCurveSampleContext* context, const tessel_curve2* curve, float* result,
                                     int32_t* acrossEnd = nullptr)
{
    int32_t degree;
    const tsnCurveDataDaK32fC32f* r = fastFloatSpline<N>(curve, &degree);
    if (!r)
        return false;
    const int32_t knotCount = r->KnotCount;
    const float t = context->Time;
    const int32_t i = findKnotFloat(knotCount, r->Knots, t);
    // Looping: the next copy's first knot stands in for the last one.
    const int32_t usableKnots = context->WrapAfter ? knotCount - 1 : knotCount;
    if (i < degree || i + degree > usableKnots) {
        if (acrossEnd)
            *acrossEnd = i;
        return false;
    }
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

// The part of a float spline's sample that depends only on its knots: which controls the segment
// at the context's time reads and with what weights. Every curve of one sample context with the
// same knots (the same array, or an equal one of up to kComparedKnots, and the same degree: tracks
// written with shared or uniform knots) reuses it, so the knot search and the basis are done once
// for them all. Valid for one context.
// Knot arrays up to this long are compared by content: cheaper than a search and a basis.
constexpr int32_t kComparedKnots = 64;

struct SegmentPlan {
    const float* Knots = nullptr;  // the last array it served; null: nothing yet
    int32_t KnotCount = 0;
    int32_t Degree = 0;
    int32_t Knot = 0;      // the knot search's answer
    bool Pending = false;  // a window across the curve's ends not planned yet (its first curve
                           // is read directly: the work is only worth it for a second)
    bool Across = false;   // a window across the curve's ends: the controls are gathered by Slots
    bool Flat = false;     // a segment without length: the value is control Slots[Degree] as stored
    int32_t Slots[4] = {};  // knot index of each of the Degree + 1 controls, oldest first
    float Weights[4] = {};
};

} // namespace tsnKernel

// The plan of a window across the curve's ends at knot (as tsnKernel::sampleFloatSplineInPlace
// gave it), for a curve that kernel accepts.
void tsnPlanFloatSplineAcrossEnds(const tsnCurveSampleContext* context, const tessel_curve2* curve, int32_t knot,
                                  tsnKernel::SegmentPlan* plan);
// Whether the kernel table's affine product is still this runtime's own (or its installer), so
// that calling tsnKernel::affineProduct directly gives what the table would.
bool tsnAffineProductIsBuiltIn();
// tsnSampleBoundTransformTrack with the plan of the context's other samples (empty for the first).
void tsnSampleBoundTransformTrackPlanned(const tsnCurveSampleContext* context, const transform_track* track,
                                         const tsnBoundTransformTrack* entry, tsnKernel::SegmentPlan* plan,
                                         tsnTransform* result);

namespace tsnKernel {

template <int N, bool Normalised>
inline void finishSum(const float* v, float* result)
{
    if constexpr (Normalised)
        normalizeSum<N>(v, result);
    else
        std::memcpy(result, v, sizeof(float) * N);
}

template <int D, int N, bool Normalised>
inline void evaluatePlanned(const SegmentPlan& p, const float* controls, float* result)
{
    if (p.Flat) {
        std::memcpy(result, controls + int64_t(p.Slots[D]) * N, sizeof(float) * N);
        return;
    }
    float v[N];
    if (!p.Across) {
        combineFixed<D, N>(p.Weights, controls + int64_t(p.Slots[D]) * N, v);
    } else {
        float gathered[(D + 1) * N];
        for (int j = 0; j <= D; ++j)
            std::memcpy(gathered + j * N, controls + int64_t(p.Slots[j]) * N, sizeof(float) * N);
        if constexpr (Normalised && N == 4)
            ensureQuaternionContinuity(D + 1, gathered);
        combineFixed<D, N>(p.Weights, gathered + D * N, v);
    }
    finishSum<N, Normalised>(v, result);
}

template <int D, int N, bool Normalised>
__attribute__((always_inline)) inline void
sampleFloatSplinePlannedDegree(const tsnCurveSampleContext* context, const tessel_curve2* curve, const float* knots,
                               int32_t knotCount, const float* controls, float* result, SegmentPlan* plan)
{
    // Another array of the same knots (bit for bit) gives the same plan: compared while short.
    if (plan->KnotCount == knotCount && plan->Degree == D &&
        (plan->Knots == knots || (knotCount <= kComparedKnots && plan->Knots &&
                                  std::memcmp(plan->Knots, knots, sizeof(float) * size_t(knotCount)) == 0))) {
        plan->Knots = knots;
        if (plan->Pending) {
            tsnPlanFloatSplineAcrossEnds(context, curve, plan->Knot, plan);
            plan->Pending = false;
        }
        evaluatePlanned<D, N, Normalised>(*plan, controls, result);
        return;
    }
    // The first curve on these knots: read as sampleFloatSplineInPlace reads it, and planned.
    const float t = context->Time;
    const int32_t i = findKnotFloat(knotCount, knots, t);
    plan->Knots = knots;
    plan->KnotCount = knotCount;
    plan->Degree = D;
    plan->Knot = i;
    const int32_t usableKnots = context->WrapAfter ? knotCount - 1 : knotCount;
    if (i < D || i + D > usableKnots) {
        plan->Pending = true;
        static constexpr float kIdentity[4] = {0, 0, 0, N == 4 ? 1.0f : 0.0f};
        tsnEvaluateFloatSplineAcrossEnds(context, N, curve, i, result, kIdentity, Normalised);
        return;
    }
    plan->Pending = false;
    plan->Across = false;
    plan->Slots[D] = i;
    const float* k = knots + i;
    plan->Flat = !(k[0] > k[-1]);
    if (plan->Flat) {
        std::memcpy(result, controls + int64_t(i) * N, sizeof(float) * N);
        return;
    }
    float w[D + 1];
    basis<D>(k, t, w);
    std::memcpy(plan->Weights, w, sizeof w);
    float v[N];
    combineFixed<D, N>(w, controls + int64_t(i) * N, v);
    finishSum<N, Normalised>(v, result);
}

// sampleFloatSplineInPlace through a plan shared with the other curves of the context: the same
// curves accepted and the same bits, for windows across the ends too. False, with nothing
// written, for every curve that kernel refuses whatever the window (tsnCurveEvaluate's).
template <int N, bool Normalised>
__attribute__((always_inline)) inline bool
sampleFloatSplinePlanned(const tsnCurveSampleContext* context, const tessel_curve2* curve, float* result,
                         SegmentPlan* plan)
{
    int32_t degree;
    const tsnCurveDataDaK32fC32f* r = fastFloatSpline<N>(curve, &degree);
    if (!r)
        return false;
    const int32_t knotCount = r->KnotCount;
    const float* knots = r->Knots;
    const float* controls = r->Controls;
    if (degree == 1)
        sampleFloatSplinePlannedDegree<1, N, Normalised>(context, curve, knots, knotCount, controls, result, plan);
    else if (degree == 2)
        sampleFloatSplinePlannedDegree<2, N, Normalised>(context, curve, knots, knotCount, controls, result, plan);
    else
        sampleFloatSplinePlannedDegree<3, N, Normalised>(context, curve, knots, knotCount, controls, result, plan);
    return true;
}

} // namespace tsnKernel
