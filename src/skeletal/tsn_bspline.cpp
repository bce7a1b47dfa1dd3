// B-spline sampling: knot searches, segment kernels by degree and dimension, quaternion sign
// continuity, and the small float, quaternion and matrix helpers the animation side shares.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>

// Looks up a segment kernel by degree and dimension and lets it blend degree + 1 consecutive
// controls with weights taken from the surrounding knots. The kernels expect knot and control
// pointers already moved to the index a knot search gives, because they read backwards from there.
// Where a table entry is null, a kernel taking the dimension at run time steps in. The remaining
// helpers work on plain float arrays and keep no state between calls.
#define TSN_MODULE "tessel_bspline"

namespace {

using namespace tsnKernel;

template <int D>
void genericKernel(const float* knots, const float* controls, int32_t dimension, bool normalise, float t,
                   float* result)
{
    float w[D + 1];
    basis<D>(knots, t, w);
    combine<D>(w, controls, dimension, result);
    if (normalise)
        tsnFloatScale(result, 1.0f / std::sqrt(tsnFloatSumOfSquares(result, dimension)), dimension);
}

} // namespace

// Gives the first knot above value, passing over equal ones: in {0, 1, 1, 4}, value 1 gives index
// 3. At or past the last knot the answer is count - 1; an empty array gives -1.
int32_t tsnFindKnotUInt8(int32_t count, const uint8_t* knots, uint8_t value)
{
    return findKnotInteger<uint8_t>(count, knots, value);
}

int32_t tsnFindKnotUInt16(int32_t count, const uint16_t* knots, uint16_t value)
{
    return findKnotInteger<uint16_t>(count, knots, value);
}

// Compares bit patterns as unsigned integers after clearing the sign of t, so -2 searches as 2.
// This order holds only for knots without a sign bit.
int32_t tsnFindKnotFloat(int32_t count, const float* knots, float t)
{
    return tsnKernel::findKnotFloat(count, knots, t);
}

tsnBSplineKernel* const tsnBSplineKernels[4][10] = {
    {nullptr, plainKernel<0, 1>, plainKernel<0, 2>, plainKernel<0, 3>, plainKernel<0, 4>, nullptr, nullptr, nullptr,
     nullptr, plainKernel<0, 9>},
    {nullptr, plainKernel<1, 1>, plainKernel<1, 2>, plainKernel<1, 3>, plainKernel<1, 4>, nullptr, nullptr, nullptr,
     nullptr, plainKernel<1, 9>},
    {nullptr, plainKernel<2, 1>, plainKernel<2, 2>, plainKernel<2, 3>, plainKernel<2, 4>, nullptr, nullptr, nullptr,
     nullptr, plainKernel<2, 9>},
    {nullptr, plainKernel<3, 1>, plainKernel<3, 2>, plainKernel<3, 3>, plainKernel<3, 4>, nullptr, nullptr, nullptr,
     nullptr, plainKernel<3, 9>},
};

// Degree 0 blends nothing, so its row copies the control without rescaling. From degree 1 up,
// dimensions 1, 2 and 9 are null and reach the generic kernels, which divide by the exact length.
tsnBSplineKernel* const tsnBSplineNormalizedKernels[4][10] = {
    {nullptr, plainKernel<0, 1>, plainKernel<0, 2>, plainKernel<0, 3>, plainKernel<0, 4>, nullptr, nullptr, nullptr,
     nullptr, plainKernel<0, 9>},
    {nullptr, nullptr, nullptr, normalizedKernel<1, 3>, normalizedKernel<1, 4>, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {nullptr, nullptr, nullptr, normalizedKernel<2, 3>, normalizedKernel<2, 4>, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {nullptr, nullptr, nullptr, normalizedKernel<3, 3>, normalizedKernel<3, 4>, nullptr, nullptr, nullptr, nullptr,
     nullptr},
};

tsnBSplineGenericKernel* const tsnBSplineGenericKernels[4] = {genericKernel<0>, genericKernel<1>, genericKernel<2>,
                                                              genericKernel<3>};

// Degree 3 reads knots[-3] to knots[2] and, with dimension 4, controls[-12] to controls[3]. A
// degree outside 0 to 3 or a dimension below 1 leaves result unwritten.
void tsnEvaluateBSpline(int32_t degree, int32_t dimension, bool normalise, const float* knots, const float* controls,
                        float t, float* result)
{
    if (degree < 0 || degree > 3) {
        TSN_PARAMETER_FAILED(BSpline);
        return;
    }
    if (dimension < 10) {
        tsnBSplineKernel* kernel =
            dimension >= 0 ? (normalise ? tsnBSplineNormalizedKernels : tsnBSplineKernels)[degree][dimension] : nullptr;
        if (kernel) {
            kernel(knots, controls, t, result);
            return;
        }
    }
    if (dimension <= 0)
        return;
    tsnBSplineGenericKernels[degree](knots, controls, dimension, normalise, t, result);
}

// Each quaternion is compared with its already adjusted predecessor, so a flip carries forward: w
// of 1, -1, -1 becomes 1, 1, 1. The first keeps its sign.
void tsnEnsureQuaternionContinuity(int32_t count, float* quaternions)
{
    ensureQuaternionContinuity(count, quaternions);
}

float tsnFloatSumOfSquares(const float* values, int32_t count)
{
    // Of 15 values, eight fill the lanes, four add to lanes 0 to 3 and three go straight to sum;
    // regrouping them could change the rounding.
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (int l = 0; l < 8; ++l)
            lanes[l] += values[i + l] * values[i + l];
    for (; i + 4 <= count; i += 4)
        for (int l = 0; l < 4; ++l)
            lanes[l] += values[i + l] * values[i + l];
    float sum = 0.0f;
    for (; i < count; ++i)
        sum += values[i] * values[i];
    for (float lane : lanes)
        sum += lane;
    return sum;
}

void tsnFloatScale(float* values, float factor, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        values[i] *= factor;
}

void tsnQuatMultiply(float* out, const float* a, const float* b)
{
    // The temporary lets out be a or b.
    float r[4];
    r[0] = a[3] * b[0] + b[3] * a[0] + (a[1] * b[2] - a[2] * b[1]);
    r[1] = a[3] * b[1] + b[3] * a[1] + (a[2] * b[0] - a[0] * b[2]);
    r[2] = a[3] * b[2] + b[3] * a[2] + (a[0] * b[1] - a[1] * b[0]);
    r[3] = a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}

void tsnQuatToMatrix3(float* m, const float* q)
{
    tsnKernel::quatToMatrix3(m, q);
}

// out must not overlap a or b, since out[0] is stored before a[0] and b[0] are read again.
void tsnMatrix3Multiply(float* out, const float* a, const float* b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

// Takes the fourth column as 0, 0, 0, 1 without reading it. Uniform scale 2 with x translation 4
// gives det 8, diagonal 0.5 and out[12] = -2. On false, the 3x3 cells keep what out held.
bool tsnAffine4x4Invert(float* out, const float* m)
{
    float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    float co0 = e * i - f * h, co1 = f * g - d * i, co2 = d * h - e * g;
    float det = a * co0 + b * co1 + c * co2;
    bool ok = det != 0.0f && !std::isnan(det);
    if (ok) {
        float r = 1.0f / det;
        out[0] = co0 * r;
        out[1] = (c * h - b * i) * r;
        out[2] = (b * f - c * e) * r;
        out[4] = co1 * r;
        out[5] = (a * i - c * g) * r;
        out[6] = (c * d - a * f) * r;
        out[8] = co2 * r;
        out[9] = (b * g - a * h) * r;
        out[10] = (a * e - b * d) * r;
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
    // Copied before the loop overwrites these cells, so out may be m.
    float tx = m[12], ty = m[13], tz = m[14];
    for (int col = 0; col < 3; ++col)
        out[12 + col] = -(tx * out[col] + ty * out[4 + col] + tz * out[8 + col]);
    return ok;
}
