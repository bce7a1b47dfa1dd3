// The 19 curve storage formats: their type definitions, the quaternion range table and the
// per-format queries and decoders of the format table. Decoding happens a few knots at a time,
// in place; nothing is checked here (tsnCurveCheck vets a curve once at load).
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>

#define TSN_MODULE "tessel_curve_format"

namespace {
constexpr tsnMemberDefinition member(int32_t type, const char* name, const tsnMemberDefinition* reference = nullptr,
                                     int32_t width = 0)
{
    return tsnMemberDefinition{type, name, reference, width, {0, 0, 0}, 0};
}
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

const tsnMemberDefinition kHeader[] = {member(UInt8Member, "Format"), member(UInt8Member, "Degree"), kEnd};
const tsnMemberDefinition kUInt16Element[] = {member(UInt16Member, "UInt16"), kEnd};
const tsnMemberDefinition* const kReal = tsnReal32ElementType;
const tsnMemberDefinition* const kU8 = tsnUInt8ElementType;
const tsnMemberDefinition* const kU16 = kUInt16Element;

#define HEADER(name) member(InlineMember, "CurveDataHeader_" #name, kHeader)

const tsnMemberDefinition kDaKeyframes32f[] = {HEADER(DaKeyframes32f), member(Int16Member, "Dimension"),
                                               member(ReferenceToArrayMember, "Controls", kReal), kEnd};
const tsnMemberDefinition kDaK32fC32f[] = {HEADER(DaK32fC32f), member(Int16Member, "Padding"),
                                           member(ReferenceToArrayMember, "Knots", kReal),
                                           member(ReferenceToArrayMember, "Controls", kReal), kEnd};
const tsnMemberDefinition kDaIdentity[] = {HEADER(DaIdentity), member(Int16Member, "Dimension"), kEnd};
const tsnMemberDefinition kDaConstant32f[] = {HEADER(DaConstant32f), member(Int16Member, "Padding"),
                                              member(ReferenceToArrayMember, "Controls", kReal), kEnd};
const tsnMemberDefinition kD3Constant32f[] = {HEADER(D3Constant32f), member(Int16Member, "Padding"),
                                              member(Real32Member, "Controls", nullptr, 3), kEnd};
const tsnMemberDefinition kD4Constant32f[] = {HEADER(D4Constant32f), member(Int16Member, "Padding"),
                                              member(Real32Member, "Controls", nullptr, 4), kEnd};
#define DA_QUANT(name, element)                                                                                    \
    const tsnMemberDefinition k##name[] = {HEADER(name), member(UInt16Member, "OneOverKnotScaleTrunc"),            \
                                           member(ReferenceToArrayMember, "ControlScaleOffsets", kReal),           \
                                           member(ReferenceToArrayMember, "KnotsControls", element), kEnd};
DA_QUANT(DaK16uC16u, kU16)
DA_QUANT(DaK8uC8u, kU8)
#define D4N_QUANT(name, element)                                                                                   \
    const tsnMemberDefinition k##name[] = {HEADER(name), member(UInt16Member, "ScaleOffsetTableEntries"),          \
                                           member(Real32Member, "OneOverKnotScale"),                               \
                                           member(ReferenceToArrayMember, "KnotsControls", element), kEnd};
D4N_QUANT(D4nK16uC15u, kU16)
D4N_QUANT(D4nK8uC7u, kU8)
#define D3_QUANT(name, first, element)                                                                             \
    const tsnMemberDefinition k##name[] = {HEADER(name), member(UInt16Member, first),                              \
                                           member(Real32Member, "ControlScales", nullptr, 3),                      \
                                           member(Real32Member, "ControlOffsets", nullptr, 3),                     \
                                           member(ReferenceToArrayMember, "KnotsControls", element), kEnd};
D3_QUANT(D3K16uC16u, "OneOverKnotScaleTrunc", kU16)
D3_QUANT(D3K8uC8u, "OneOverKnotScaleTrunc", kU8)
D3_QUANT(D9I3K16uC16u, "OneOverKnotScaleTrunc", kU16)
D3_QUANT(D9I3K8uC8u, "OneOverKnotScaleTrunc", kU8)
D3_QUANT(D3I1K32fC32f, "Padding", kReal)
D3_QUANT(D3I1K16uC16u, "OneOverKnotScaleTrunc", kU16)
D3_QUANT(D3I1K8uC8u, "OneOverKnotScaleTrunc", kU8)
#define D9I1_QUANT(name, element)                                                                                  \
    const tsnMemberDefinition k##name[] = {HEADER(name), member(UInt16Member, "OneOverKnotScaleTrunc"),            \
                                           member(Real32Member, "ControlScale"),                                   \
                                           member(Real32Member, "ControlOffset"),                                  \
                                           member(ReferenceToArrayMember, "KnotsControls", element), kEnd};
D9I1_QUANT(D9I1K16uC16u, kU16)
D9I1_QUANT(D9I1K8uC8u, kU8)

template <typename R>
const R* record(const tessel_curve2* curve)
{
    return reinterpret_cast<const R*>(static_cast<const uint8_t*>(curve->CurveData));
}

float truncatedScale(uint16_t trunc)
{
    uint32_t bits = uint32_t(trunc) << 16;
    return tsnLoad<float>(&bits);
}

void copyFloats(float* out, const float* in, int32_t count)
{
    if (count > 0)
        std::memcpy(out, in, size_t(count) * sizeof(float));
}

// Integer knot key: t in knot steps, truncated, minus one below 0 (or NaN); low bits kept.
int64_t knotKey(float t, float scale)
{
    float x = t * scale;
    if (!(x >= 0.0f))
        return x > -4.0e9f ? int64_t(x) - 1 : -1;
    return x < 4.0e9f ? int64_t(x) : 0xFFFFFFFF;
}

template <typename T>
int32_t findIntegerKnot(int32_t count, const T* knots, float t, float scale)
{
    int64_t key = knotKey(t, scale);
    if constexpr (sizeof(T) == 1)
        return tsnFindKnotUInt8(count, knots, uint8_t(key & 0xFF));
    else
        return tsnFindKnotUInt16(count, knots, uint16_t(key & 0xFFFF));
}

template <typename T>
void integerTimes(const T* knots, int32_t first, int32_t count, float scale, float* times)
{
    float r = 1.0f / scale;
    for (int32_t n = 0; n < count; ++n)
        times[n] = float(knots[first + n]) * r;
}

// --- DaKeyframes32f
int32_t keyframesDimension(const tessel_curve2* c)
{
    return record<tsnCurveDataDaKeyframes32f>(c)->Dimension;
}
int32_t keyframesKnots(const tessel_curve2* c)
{
    auto* r = record<tsnCurveDataDaKeyframes32f>(c);
    return r->Dimension > 0 ? r->ControlCount / r->Dimension : 0;
}
void keyframesExtract(const tessel_curve2* c, int32_t first, int32_t count, float*, float* controls, const float*)
{
    auto* r = record<tsnCurveDataDaKeyframes32f>(c);
    int32_t d = r->Dimension;
    if (controls && d > 0)
        copyFloats(controls, r->Controls + first * d, count * d);
}

// --- DaK32fC32f
int32_t floatDimension(const tessel_curve2* c)
{
    auto* r = record<tsnCurveDataDaK32fC32f>(c);
    return r->KnotCount > 0 ? r->ControlCount / r->KnotCount : 0;
}
int32_t floatKnots(const tessel_curve2* c)
{
    return record<tsnCurveDataDaK32fC32f>(c)->KnotCount;
}
int32_t floatFind(const tessel_curve2* c, float t)
{
    auto* r = record<tsnCurveDataDaK32fC32f>(c);
    return tsnFindKnotFloat(r->KnotCount, r->Knots, t);
}
void floatExtract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls, const float*)
{
    auto* r = record<tsnCurveDataDaK32fC32f>(c);
    if (times)
        copyFloats(times, r->Knots + first, count);
    int32_t d = floatDimension(c);
    if (controls && d > 0)
        copyFloats(controls, r->Controls + first * d, count * d);
}

// --- DaIdentity
int32_t identityDimension(const tessel_curve2* c)
{
    return record<tsnCurveDataDaIdentity>(c)->Dimension;
}
int32_t noKnots(const tessel_curve2*)
{
    return 0;
}
int32_t oneKnot(const tessel_curve2*)
{
    return 1;
}
int32_t findNothing(const tessel_curve2*, float)
{
    return 0;
}
void identityExtract(const tessel_curve2* c, int32_t, int32_t count, float* times, float* controls,
                     const float* identity)
{
    if (times && count == 1)
        times[0] = 0.0f;
    if (controls && identity)
        copyFloats(controls, identity, identityDimension(c));
}

// --- constants
int32_t constantDimension(const tessel_curve2* c)
{
    return record<tsnCurveDataDaConstant32f>(c)->ControlCount;
}
void constantExtract(const tessel_curve2* c, int32_t, int32_t, float* times, float* controls, const float*)
{
    auto* r = record<tsnCurveDataDaConstant32f>(c);
    if (times)
        times[0] = 0.0f;
    if (controls)
        copyFloats(controls, r->Controls, r->ControlCount);
}
int32_t three(const tessel_curve2*)
{
    return 3;
}
int32_t four(const tessel_curve2*)
{
    return 4;
}
int32_t nine(const tessel_curve2*)
{
    return 9;
}
template <typename R, int N>
void fixedConstantExtract(const tessel_curve2* c, int32_t, int32_t, float* times, float* controls, const float*)
{
    if (times)
        times[0] = 0.0f;
    if (controls)
        std::memcpy(controls, record<R>(c)->Controls, N * sizeof(float));
}

// --- DaK16uC16u, DaK8uC8u
template <typename T>
int32_t daQuantDimension(const tessel_curve2* c)
{
    return record<tsnCurveDataDaQuantised<T>>(c)->ControlScaleOffsetCount / 2;
}
template <typename T>
int32_t daQuantKnots(const tessel_curve2* c)
{
    return record<tsnCurveDataDaQuantised<T>>(c)->KnotControlCount / (daQuantDimension<T>(c) + 1);
}
template <typename T>
int32_t daQuantFind(const tessel_curve2* c, float t)
{
    auto* r = record<tsnCurveDataDaQuantised<T>>(c);
    return findIntegerKnot(daQuantKnots<T>(c), r->KnotsControls, t, truncatedScale(r->OneOverKnotScaleTrunc));
}
template <typename T>
void daQuantExtract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls, const float*)
{
    auto* r = record<tsnCurveDataDaQuantised<T>>(c);
    int32_t d = daQuantDimension<T>(c), k = daQuantKnots<T>(c);
    const T* values = r->KnotsControls;
    if (times)
        integerTimes(values, first, count, truncatedScale(r->OneOverKnotScaleTrunc), times);
    if (controls) {
        const float* s = r->ControlScaleOffsets;
        for (int32_t n = 0; n < count; ++n) {
            const T* v = values + k + (first + n) * d;
            for (int32_t j = 0; j < d; ++j)
                controls[n * d + j] = float(v[j]) * s[j] + s[d + j];
        }
    }
}

// --- D4nK16uC15u, D4nK8uC7u
template <typename T>
int32_t d4nKnots(const tessel_curve2* c)
{
    return record<tsnCurveDataD4nQuantised<T>>(c)->KnotControlCount / 4;
}
template <typename T>
int32_t d4nFind(const tessel_curve2* c, float t)
{
    auto* r = record<tsnCurveDataD4nQuantised<T>>(c);
    return findIntegerKnot(d4nKnots<T>(c), r->KnotsControls, t, r->OneOverKnotScale);
}
template <typename T>
void d4nExtract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls, const float*)
{
    auto* r = record<tsnCurveDataD4nQuantised<T>>(c);
    int32_t k = d4nKnots<T>(c);
    const T* values = r->KnotsControls;
    if (times)
        integerTimes(values, first, count, r->OneOverKnotScale, times);
    if (!controls)
        return;
    constexpr uint32_t flag = sizeof(T) == 1 ? 0x80u : 0x8000u;
    const float unit = sizeof(T) == 1 ? 0.007874016f : 3.051851e-05f;
    float scale[4], offset[4];
    uint16_t rows = r->ScaleOffsetTableEntries;
    for (int comp = 0; comp < 4; ++comp) {
        int row = (rows >> (4 * comp)) & 0xF;
        scale[comp] = tsnQuatRangeTable[row][0] * unit;
        offset[comp] = tsnQuatRangeTable[row][1];
    }
    for (int32_t n = 0; n < count; ++n) {
        const T* w = values + k + 3 * (first + n);
        float* q = controls + 4 * n;
        int omitted = 2 * ((w[1] & flag) ? 1 : 0) + ((w[2] & flag) ? 1 : 0);
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) {
            int comp = (omitted + 1 + j) & 3;
            float v = float(w[j] & (flag - 1)) * scale[comp] + offset[comp];
            q[comp] = v;
            sum += v * v;
        }
        // Rounding can push the three squares past 1; the fourth is then 0, not NaN.
        float rest = 1.0f - sum;
        float value = std::sqrt(rest > 0.0f ? rest : 0.0f);
        q[omitted] = (w[0] & flag) ? -value : value;
    }
}

// --- D3, D9I3, D3I1 (scales and offsets of three components)
template <typename T, int PerKnot>
int32_t threeKnots(const tessel_curve2* c)
{
    return record<tsnCurveDataD3Quantised<T>>(c)->KnotControlCount / (PerKnot + 1);
}
template <typename T, int PerKnot>
int32_t threeFind(const tessel_curve2* c, float t)
{
    auto* r = record<tsnCurveDataD3Quantised<T>>(c);
    int32_t k = threeKnots<T, PerKnot>(c);
    if constexpr (sizeof(T) == 4)
        return tsnFindKnotFloat(k, r->KnotsControls, t);
    else
        return findIntegerKnot(k, r->KnotsControls, t, truncatedScale(r->OneOverKnotScaleTrunc));
}
enum class Shape { Point, Diagonal, Line };
template <typename T, Shape S>
void threeExtract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls, const float*)
{
    constexpr int per = S == Shape::Line ? 1 : 3;
    auto* r = record<tsnCurveDataD3Quantised<T>>(c);
    int32_t k = threeKnots<T, per>(c);
    const T* values = r->KnotsControls;
    if (times) {
        if constexpr (sizeof(T) == 4)
            copyFloats(times, values + first, count);
        else
            integerTimes(values, first, count, truncatedScale(r->OneOverKnotScaleTrunc), times);
    }
    if (!controls)
        return;
    float scales[3], offsets[3];
    std::memcpy(scales, reinterpret_cast<const uint8_t*>(r) + 4, sizeof scales);
    std::memcpy(offsets, reinterpret_cast<const uint8_t*>(r) + 16, sizeof offsets);
    for (int32_t n = 0; n < count; ++n) {
        const T* v = values + k + per * (first + n);
        float s[3];
        for (int j = 0; j < 3; ++j)
            s[j] = float(v[per == 1 ? 0 : j]) * scales[j] + offsets[j];
        if constexpr (S == Shape::Diagonal) {
            float* m = controls + 9 * n;
            for (int j = 0; j < 9; ++j)
                m[j] = 0.0f;
            m[0] = s[0];
            m[4] = s[1];
            m[8] = s[2];
        } else {
            for (int j = 0; j < 3; ++j)
                controls[3 * n + j] = s[j];
        }
    }
}

// --- D9I1
template <typename T>
int32_t d9i1Knots(const tessel_curve2* c)
{
    return record<tsnCurveDataD9I1Quantised<T>>(c)->KnotControlCount / 2;
}
template <typename T>
int32_t d9i1Find(const tessel_curve2* c, float t)
{
    auto* r = record<tsnCurveDataD9I1Quantised<T>>(c);
    return findIntegerKnot(d9i1Knots<T>(c), r->KnotsControls, t, truncatedScale(r->OneOverKnotScaleTrunc));
}
template <typename T>
void d9i1Extract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls, const float*)
{
    auto* r = record<tsnCurveDataD9I1Quantised<T>>(c);
    int32_t k = d9i1Knots<T>(c);
    const T* values = r->KnotsControls;
    if (times)
        integerTimes(values, first, count, truncatedScale(r->OneOverKnotScaleTrunc), times);
    if (!controls)
        return;
    float scale = r->ControlScale, offset = r->ControlOffset;
    for (int32_t n = 0; n < count; ++n) {
        float s = float(values[k + first + n]) * scale + offset;
        float* m = controls + 9 * n;
        for (int j = 0; j < 9; ++j)
            m[j] = 0.0f;
        m[0] = m[4] = m[8] = s;
    }
}

template <tsnCurveFindKnotOp* Find>
int32_t findNear(const tessel_curve2* c, float t, int32_t)
{
    return Find(c, t);
}

#define ROW(name, dim, knots, find, extract)                                                                      \
    {k##name, #name, dim, knots, find, findNear<find>, extract, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}

} // namespace

const float tsnQuatRangeTable[16][2] = {
    {1.4142135f, -0.70710677f},   {0.70710677f, -0.35355338f}, {0.35355338f, -0.53033006f},
    {0.35355338f, -0.17677669f},  {0.35355338f, 0.17677669f},  {0.17677669f, -0.17677669f},
    {0.17677669f, -0.088388346f}, {0.17677669f, 0.0f},         {-1.4142135f, 0.70710677f},
    {-0.70710677f, 0.35355338f},  {-0.35355338f, 0.53033006f}, {-0.35355338f, 0.17677669f},
    {-0.35355338f, -0.17677669f}, {-0.17677669f, 0.17677669f}, {-0.17677669f, 0.088388346f},
    {-0.17677669f, -0.0f},
};

const tsnCurveFormatEntry tsnCurveFormatTable[tsnCurveFormatCount] = {
    ROW(DaKeyframes32f, keyframesDimension, keyframesKnots, findNothing, keyframesExtract),
    ROW(DaK32fC32f, floatDimension, floatKnots, floatFind, floatExtract),
    ROW(DaIdentity, identityDimension, noKnots, findNothing, identityExtract),
    ROW(DaConstant32f, constantDimension, oneKnot, findNothing, constantExtract),
    ROW(D3Constant32f, three, oneKnot, findNothing, (fixedConstantExtract<tsnCurveDataD3Constant32f, 3>)),
    ROW(D4Constant32f, four, oneKnot, findNothing, (fixedConstantExtract<tsnCurveDataD4Constant32f, 4>)),
    ROW(DaK16uC16u, daQuantDimension<uint16_t>, daQuantKnots<uint16_t>, daQuantFind<uint16_t>,
        daQuantExtract<uint16_t>),
    ROW(DaK8uC8u, daQuantDimension<uint8_t>, daQuantKnots<uint8_t>, daQuantFind<uint8_t>, daQuantExtract<uint8_t>),
    ROW(D4nK16uC15u, four, d4nKnots<uint16_t>, d4nFind<uint16_t>, d4nExtract<uint16_t>),
    ROW(D4nK8uC7u, four, d4nKnots<uint8_t>, d4nFind<uint8_t>, d4nExtract<uint8_t>),
    ROW(D3K16uC16u, three, (threeKnots<uint16_t, 3>), (threeFind<uint16_t, 3>), (threeExtract<uint16_t, Shape::Point>)),
    ROW(D3K8uC8u, three, (threeKnots<uint8_t, 3>), (threeFind<uint8_t, 3>), (threeExtract<uint8_t, Shape::Point>)),
    ROW(D9I1K16uC16u, nine, d9i1Knots<uint16_t>, d9i1Find<uint16_t>, d9i1Extract<uint16_t>),
    ROW(D9I3K16uC16u, nine, (threeKnots<uint16_t, 3>), (threeFind<uint16_t, 3>),
        (threeExtract<uint16_t, Shape::Diagonal>)),
    ROW(D9I1K8uC8u, nine, d9i1Knots<uint8_t>, d9i1Find<uint8_t>, d9i1Extract<uint8_t>),
    ROW(D9I3K8uC8u, nine, (threeKnots<uint8_t, 3>), (threeFind<uint8_t, 3>), (threeExtract<uint8_t, Shape::Diagonal>)),
    ROW(D3I1K32fC32f, three, (threeKnots<float, 1>), (threeFind<float, 1>), (threeExtract<float, Shape::Line>)),
    ROW(D3I1K16uC16u, three, (threeKnots<uint16_t, 1>), (threeFind<uint16_t, 1>),
        (threeExtract<uint16_t, Shape::Line>)),
    ROW(D3I1K8uC8u, three, (threeKnots<uint8_t, 1>), (threeFind<uint8_t, 1>), (threeExtract<uint8_t, Shape::Line>)),
};
