// The 19 curve storage formats: their type definitions, the quaternion range table and the
// per-format queries and decoders of the format table. Decoding happens a few knots at a time,
// in place; nothing is checked here (tsnCurveCheck vets a curve once at load).
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>

// Turns packed curve records into float knot times and controls, and publishes the member lists
// that describe those records. Control takes two routes. The general one goes through
// tsnCurveFormatTable, whose rows point at the dimension, knot count, find and extract functions
// of a format. The short one is tsnSampleQuantisedInside, which picks a reader type from the
// format byte, finds the knot, decodes one small window onto the stack and calls the spline
// kernel. Both routes build the same reader structs over the record, so they share no mutable
// state and the record must stay alive while a reader is in use.
#define TSN_MODULE "tessel_curve_format"

namespace {
// Builds one entry of a member list. width is above zero only for arrays stored inline, such as
// the three floats of ControlScales; the trailing fields stay zero.
constexpr tsnMemberDefinition member(int32_t type, const char* name, const tsnMemberDefinition* reference = nullptr,
                                     int32_t width = 0)
{
    return tsnMemberDefinition{type, name, reference, width, {0, 0, 0}, 0};
}
// The lists carry no length, so each one must finish with this entry.
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

// These are the first two bytes of a record. The sampler reads them directly, as CurveData[0] for
// the format and CurveData[1] for the degree, so their order matters.
const tsnMemberDefinition kHeader[] = {member(UInt8Member, "Format"), member(UInt8Member, "Degree"), kEnd};
const tsnMemberDefinition kUInt16Element[] = {member(UInt16Member, "UInt16"), kEnd};
const tsnMemberDefinition* const kReal = tsnReal32ElementType;
const tsnMemberDefinition* const kU8 = tsnUInt8ElementType;
const tsnMemberDefinition* const kU16 = kUInt16Element;

// The name is pasted into a string, so the argument has to be spelled exactly as the format is.
#define HEADER(name) member(InlineMember, "CurveDataHeader_" #name, kHeader)

// No knot array is stored. The number of frames follows from the control count and Dimension, see
// keyframesKnots.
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
// Knots and controls share one integer array: all the knots first, then the controls. The readers
// split it by arithmetic, since the record has no separate knot count.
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
    // A view onto the record, not a copy. R has to be the layout that the format byte names,
    // because nothing here compares the two.
    return reinterpret_cast<const R*>(static_cast<const uint8_t*>(curve->CurveData));
}

float truncatedScale(uint16_t trunc)
{
    // The stored 16 bits are the upper half of a 32-bit float, leaving the sign, the exponent and
    // seven mantissa bits. Thus 0x4200 becomes 0x42000000, which is 32.0.
    uint32_t bits = uint32_t(trunc) << 16;
    return tsnLoad<float>(&bits);
}

void copyFloats(float* out, const float* in, int32_t count)
{
    // A negative count would turn into a huge size_t, so zero and below copy nothing.
    if (count > 0)
        std::memcpy(out, in, size_t(count) * sizeof(float));
}

// Integer knot key: t in knot steps, truncated, minus one below 0 (or NaN); low bits kept.
int64_t knotKey(float t, float scale)
{
    // With scale 32, t = 1.3 gives 41.6 and key 41, while t = -0.1 gives -3.2, which truncates to
    // -3 and becomes -4. An 8-bit search then sees the low byte of -4, 252.
    float x = t * scale;
    // Written as a negated comparison so that NaN lands here too. It also fails the inner test and
    // yields -1, whose low bits are all ones.
    if (!(x >= 0.0f))
        return x > -4.0e9f ? int64_t(x) - 1 : -1;
    // Converting a float outside the range of int64_t is undefined, so large values and infinity
    // are replaced by a constant with all 32 low bits set.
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
    // The inverse of the scaling in knotKey, with the division done once for the whole run. Knot
    // 16 at scale 32 comes back as 0.5.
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
    // Controls are stored frame after frame, so 300 floats with Dimension 100 make 3 frames. A
    // Dimension of zero or less reports no knots instead of dividing by it.
    return r->Dimension > 0 ? r->ControlCount / r->Dimension : 0;
}
// The times argument is ignored because the format stores none; a caller that passes a buffer
// finds it unchanged.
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
    // The record has no dimension field. With one control per knot, 40 control floats over 10
    // knots give dimension 4; an empty knot array gives 0, which floatExtract takes as nothing to
    // copy.
    return r->KnotCount > 0 ? r->ControlCount / r->KnotCount : 0;
}
int32_t floatKnots(const tessel_curve2* c)
{
    return record<tsnCurveDataDaK32fC32f>(c)->KnotCount;
}
int32_t floatFind(const tessel_curve2* c, float t)
{
    auto* r = record<tsnCurveDataDaK32fC32f>(c);
    // These knots are already floats in the units of t, so no scale or integer key is involved.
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
    // The curve reports zero knots, yet a request for a single one is answered with time 0. Other
    // counts leave times alone.
    if (times && count == 1)
        times[0] = 0.0f;
    // The value comes from the caller's identity array, not from the record. One control is
    // written whatever count says, and none when identity is null.
    if (controls && identity)
        copyFloats(controls, identity, identityDimension(c));
}

// --- constants
int32_t constantDimension(const tessel_curve2* c)
{
    // A constant curve holds exactly one control, so the number of floats is its dimension.
    return record<tsnCurveDataDaConstant32f>(c)->ControlCount;
}
void constantExtract(const tessel_curve2* c, int32_t, int32_t, float* times, float* controls, const float*)
{
    auto* r = record<tsnCurveDataDaConstant32f>(c);
    // The single knot is reported at time 0; the first and count arguments play no part.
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
// N must equal the length of the inline Controls array in R, as it sets how many floats are
// copied.
template <typename R, int N>
void fixedConstantExtract(const tessel_curve2* c, int32_t, int32_t, float* times, float* controls, const float*)
{
    if (times)
        times[0] = 0.0f;
    if (controls)
        std::memcpy(controls, record<R>(c)->Controls, N * sizeof(float));
}

// --- quantised formats: one reader per layout, used by the table's decoders and by the sampler
// below, so both decode the same bits. Dim is the controls' dimension when fixed (0: from the
// record).

template <typename T>
inline __attribute__((always_inline)) int32_t findQuantisedKnot(int32_t count, const T* knots, float t, float scale)
{
    // The key is cut to the width of T before the search, so it wraps: at scale 32, t = 10 gives
    // key 320, which an 8-bit curve looks up as 64.
    int64_t key = knotKey(t, scale);
    return tsnKernel::findKnotInteger<T>(count, knots, T(key & (sizeof(T) == 1 ? 0xFF : 0xFFFF)));
}

// Known: the dimension the caller has checked the record gives (the count then divides by a
// constant).
template <typename T, int Known = 0>
struct DaReader {  // DaK16uC16u, DaK8uC8u
    // Reads the formats whose dimension is set by the record. With Known at 0 the dimension is
    // worked out at run time, as the table needs; the sampler sets Known to 3 or 4 after comparing
    // it with the record.
    typedef tsnCurveDataDaQuantised<T> Record;
    const T* values;
    const float* scales;
    int32_t dimension, knots;
    float scale;
    explicit DaReader(const tessel_curve2* c)
    {
        auto* r = record<Record>(c);
        values = r->KnotsControls;
        scales = r->ControlScaleOffsets;
        // ControlScaleOffsets holds one scale per component followed by one offset per component,
        // so 8 entries mean dimension 4.
        dimension = Known ? Known : r->ControlScaleOffsetCount / 2;
        // Each knot accounts for one key plus its controls. With dimension 4, 50 stored values are
        // 10 knots followed by 40 control values.
        knots = r->KnotControlCount / (Known ? Known + 1 : dimension + 1);
        scale = truncatedScale(r->OneOverKnotScaleTrunc);
    }
    int32_t find(float t) const { return findQuantisedKnot(knots, values, t, scale); }
    void times(int32_t first, int32_t count, float* out) const { integerTimes(values, first, count, scale, out); }
    template <int Dim = 0>
    void controls(int32_t first, int32_t count, float* out) const
    {
        // Dim comes from sampleSegment as a compile-time loop bound; the table's decoders leave it
        // at 0 and take the member instead.
        const int32_t d = Dim ? Dim : dimension;
        const float* s = scales;
        for (int32_t n = 0; n < count; ++n) {
            // Skips all the knots, then whole controls. With 10 knots and d = 4, control 2 starts
            // at values[18].
            const T* v = values + knots + (first + n) * d;
            for (int32_t j = 0; j < d; ++j)
                out[n * d + j] = float(v[j]) * s[j] + s[d + j];
        }
    }
};

template <typename T>
struct D4nReader {  // D4nK16uC15u, D4nK8uC7u
    // Reads quaternions stored as three integers each, with the fourth component rebuilt from unit
    // length. The top bit of each integer is not part of its value: it carries the sign or the
    // index of the missing component.
    typedef tsnCurveDataD4nQuantised<T> Record;
    const T* values;
    int32_t knots;
    uint16_t rows;
    float scale;
    static constexpr int32_t dimension = 4;
    explicit D4nReader(const tessel_curve2* c)
    {
        auto* r = record<Record>(c);
        values = r->KnotsControls;
        // One key and three packed components per knot, hence four values, although the decoded
        // dimension is also four.
        knots = r->KnotControlCount / 4;
        rows = r->ScaleOffsetTableEntries;
        scale = r->OneOverKnotScale;
    }
    int32_t find(float t) const { return findQuantisedKnot(knots, values, t, scale); }
    void times(int32_t first, int32_t count, float* out) const { integerTimes(values, first, count, scale, out); }
    // The unnamed parameter has no effect. It is there so that sampleSegment can write controls<N>
    // for this reader just as it does for DaReader.
    template <int = 0>
    void controls(int32_t first, int32_t count, float* out) const
    {
        // The highest bit of T; flag - 1 is then the mask for the 7 or 15 value bits below it.
        constexpr uint32_t flag = sizeof(T) == 1 ? 0x80u : 0x8000u;
        // Maps the largest stored value, 127 or 32767, to about 1, so that a table row's scale is
        // the full width of its range.
        const float unit = sizeof(T) == 1 ? 0.007874016f : 3.051851e-05f;
        float scales[4], offsets[4];
        for (int comp = 0; comp < 4; ++comp) {
            // Four bits per component, lowest first: rows = 0x4321 gives component 0 row 1 and
            // component 3 row 4. The rows hold for the whole curve, so they are resolved once
            // before the loop.
            int row = (rows >> (4 * comp)) & 0xF;
            scales[comp] = tsnQuatRangeTable[row][0] * unit;
            offsets[comp] = tsnQuatRangeTable[row][1];
        }
        for (int32_t n = 0; n < count; ++n) {
            const T* w = values + knots + 3 * (first + n);
            float* q = out + 4 * n;
            // The top bits of the second and third integers form the index of the missing
            // component, the second being the high bit. Set and clear give 2.
            int omitted = 2 * ((w[1] & flag) ? 1 : 0) + ((w[2] & flag) ? 1 : 0);
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j) {
                // The stored components follow the missing one cyclically: with omitted = 2 they
                // are 3, 0 and 1. The scale and offset go by this real component index, not by the
                // storage position j.
                int comp = (omitted + 1 + j) & 3;
                float v = float(w[j] & (flag - 1)) * scales[comp] + offsets[comp];
                q[comp] = v;
                sum += v * v;
            }
            // Rounding can push the three squares past 1; the fourth is then 0, not NaN.
            float rest = 1.0f - sum;
            float value = std::sqrt(rest > 0.0f ? rest : 0.0f);
            // The square root loses the sign, so the top bit of the first integer restores it.
            q[omitted] = (w[0] & flag) ? -value : value;
        }
    }
};

// D3, D9I3, D3I1: scales and offsets of three components.
enum class Shape { Point, Diagonal, Line };
// One reader for seven formats. Point yields three values, Diagonal places three on the diagonal
// of a 3x3 matrix, and Line stores one value per knot and spreads it over three outputs.
template <typename T, Shape S>
struct ThreeReader {
    typedef tsnCurveDataD3Quantised<T> Record;
    // Integers or floats stored per knot besides the key. The knot count divides by per + 1, so 40
    // values are 10 knots for Point and 20 for Line.
    static constexpr int per = S == Shape::Line ? 1 : 3;
    static constexpr int32_t dimension = S == Shape::Diagonal ? 9 : 3;
    // Kept because controls reads the scales and offsets from the record later, unlike the other
    // readers, which take what they need from it in the constructor.
    const Record* r;
    const T* values;
    int32_t knots;
    float scale;
    explicit ThreeReader(const tessel_curve2* c)
    {
        r = record<Record>(c);
        values = r->KnotsControls;
        knots = r->KnotControlCount / (per + 1);
        // With float storage the 16-bit field is padding and the knots are plain times, so no
        // scale is read; find and times never use it in that case.
        scale = sizeof(T) == 4 ? 0.0f : truncatedScale(r->OneOverKnotScaleTrunc);
    }
    int32_t find(float t) const
    {
        if constexpr (sizeof(T) == 4)
            return tsnKernel::findKnotFloat(knots, values, t);
        else
            return findQuantisedKnot(knots, values, t, scale);
    }
    void times(int32_t first, int32_t count, float* out) const
    {
        if constexpr (sizeof(T) == 4)
            copyFloats(out, values + first, count);
        else
            integerTimes(values, first, count, scale, out);
    }
    template <int = 0>
    void controls(int32_t first, int32_t count, float* out) const
    {
        float scales[3], offsets[3];
        // The scales follow the two header bytes and the 16-bit field, at byte 4; three floats
        // later, at byte 16, come the offsets. A change to the record layout must be carried over
        // here by hand.
        std::memcpy(scales, reinterpret_cast<const uint8_t*>(r) + 4, sizeof scales);
        std::memcpy(offsets, reinterpret_cast<const uint8_t*>(r) + 16, sizeof offsets);
        // Each value goes straight to its place: copied on from a local array, its three
        // 4-byte stores were read back as one wider load, which waits for them to retire.
        for (int32_t n = 0; n < count; ++n) {
            // For Line, v points at a single value, and the loops below read v[0] for each
            // component. Every component still has its own scale and offset, so the outputs
            // differ.
            const T* v = values + knots + per * (first + n);
            if constexpr (S == Shape::Diagonal) {
                float* m = out + 9 * n;
                // The whole matrix is cleared first because only elements 0, 4 and 8 are written
                // afterwards and the output buffer may hold anything.
                for (int j = 0; j < 9; ++j)
                    m[j] = 0.0f;
                for (int j = 0; j < 3; ++j)
                    m[4 * j] = float(v[per == 1 ? 0 : j]) * scales[j] + offsets[j];
            } else {
                for (int j = 0; j < 3; ++j)
                    out[3 * n + j] = float(v[per == 1 ? 0 : j]) * scales[j] + offsets[j];
            }
        }
    }
};

template <typename T>
struct D9i1Reader {  // D9I1K16uC16u, D9I1K8uC8u
    // Reads uniform scaling: one integer per knot, with one scale and offset for the curve,
    // becomes a 3x3 matrix with the same value along its diagonal.
    typedef tsnCurveDataD9I1Quantised<T> Record;
    const T* values;
    int32_t knots;
    float scale, controlScale, controlOffset;
    static constexpr int32_t dimension = 9;
    explicit D9i1Reader(const tessel_curve2* c)
    {
        auto* r = record<Record>(c);
        values = r->KnotsControls;
        // One key and one control per knot, so the control of knot k sits at values[knots + k].
        knots = r->KnotControlCount / 2;
        scale = truncatedScale(r->OneOverKnotScaleTrunc);
        controlScale = r->ControlScale;
        controlOffset = r->ControlOffset;
    }
    int32_t find(float t) const { return findQuantisedKnot(knots, values, t, scale); }
    void times(int32_t first, int32_t count, float* out) const { integerTimes(values, first, count, scale, out); }
    template <int = 0>
    void controls(int32_t first, int32_t count, float* out) const
    {
        for (int32_t n = 0; n < count; ++n) {
            float s = float(values[knots + first + n]) * controlScale + controlOffset;
            float* m = out + 9 * n;
            for (int j = 0; j < 9; ++j)
                m[j] = 0.0f;
            m[0] = m[4] = m[8] = s;
        }
    }
};

template <class R>
int32_t readerKnots(const tessel_curve2* c)
{
    // Building a reader only reads a few record fields and divides once, so each table call makes
    // its own and keeps nothing between calls.
    return R(c).knots;
}
template <class R>
int32_t readerFind(const tessel_curve2* c, float t)
{
    return R(c).find(t);
}
template <class R>
void readerExtract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls, const float*)
{
    // Either output may be null to skip it. The controls buffer needs count times the reader's
    // dimension floats, which is 9 per knot for the matrix formats.
    const R r(c);
    if (times)
        r.times(first, count, times);
    if (controls)
        r.controls(first, count, controls);
}
template <typename T>
int32_t daQuantDimension(const tessel_curve2* c)
{
    return record<tsnCurveDataDaQuantised<T>>(c)->ControlScaleOffsetCount / 2;
}

// A quantised curve of dimension N sampled where its window lies inside its knots: the knots and
// the controls the segment reads decoded straight from the record, the kernel the tables hold
// called directly. False, with nothing written, for everything else (the general path).
template <class R, int N, int D>
inline __attribute__((always_inline)) void sampleSegment(const R& r, int32_t i, float t, bool normalised, float* result)
{
    // A degree D segment needs 2 * D knots around it, while degree 0 has no span and reads a
    // single one. The size also fixes the stack buffers at compile time.
    constexpr int width = D == 0 ? 1 : 2 * D;
    float knotBuffer[width];
    float controlBuffer[(D + 1) * N];
    // For degree 2 and i = 5 this decodes knots 3 to 6 and controls 3 to 5.
    r.times(i - D, width, knotBuffer);
    r.template controls<N>(i - D, D + 1, controlBuffer);
    // The pointers are moved so that index 0 is knot i and control i. The kernels get these
    // shifted pointers, and knots[-1] is the start of the segment.
    const float* knots = knotBuffer + D;
    const float* controls = controlBuffer + D * N;
    if constexpr (D == 0) {
        // Degree 0 interpolates nothing: the result is control i as decoded, whether or not
        // normalising was asked for.
        std::memcpy(result, controls, sizeof(float) * N);
    } else {
        // A segment without length: its knot's control.
        if (!(knots[0] > knots[-1]))
            std::memcpy(result, controls, sizeof(float) * N);
        else if (normalised)
            tsnKernel::normalizedKernel<D, N>(knots, controls, t, result);
        else
            tsnKernel::plainKernel<D, N>(knots, controls, t, result);
    }
}

template <class R, int N>
bool sampleInside(const tsnCurveSampleContext* context, const tessel_curve2* curve, bool normalised, float* result)
{
    // The reader takes the record's word for its layout, so the format and dimension must have
    // been matched by the caller before this point.
    const R r(curve);
    const int32_t degree = curve->CurveData[1];
    // The generic normalising kernel (dimension 9) and degrees the window refuses stay with the
    // general path.
    if (r.knots < 2 || degree > 3 || (N == 9 && normalised && degree > 0))
        return false;
    const float t = context->Time;
    const int32_t i = r.find(t);
    // When the curve wraps after its end, the last knot is kept out of the window, so a window
    // touching it goes to the general path.
    const int32_t usable = context->WrapAfter ? r.knots - 1 : r.knots;
    // The window runs from i - degree up to, but not including, i + degree, or i + 1 for degree 0.
    // With 10 knots and degree 2, i may be 2 to 8, or 2 to 7 when wrapping. The test must come
    // before sampleSegment, which indexes the record without bounds.
    if (i < degree || i - degree + (degree == 0 ? 1 : 2 * degree) > usable)
        return false;
    // Turns the run-time degree into a template argument so that buffers and kernels have fixed
    // sizes. Larger degrees were refused above, so default is degree 3.
    switch (degree) {
    case 0: sampleSegment<R, N, 0>(r, i, t, normalised, result); break;
    case 1: sampleSegment<R, N, 1>(r, i, t, normalised, result); break;
    case 2: sampleSegment<R, N, 2>(r, i, t, normalised, result); break;
    default: sampleSegment<R, N, 3>(r, i, t, normalised, result); break;
    }
    return true;
}

template <typename T>
bool sampleDaInside(const tsnCurveSampleContext* context, int32_t dimension, const tessel_curve2* curve,
                    bool normalised, float* result)
{
    // This has to precede the choice of reader: DaReader with a Known dimension no longer looks at
    // the record's own and would split the array at the wrong place.
    if (daQuantDimension<T>(curve) != dimension)
        return false;
    if (dimension == 4)
        return sampleInside<DaReader<T, 4>, 4>(context, curve, normalised, result);
    if (dimension == 3)
        return sampleInside<DaReader<T, 3>, 3>(context, curve, normalised, result);
    // Curves of other dimensions, such as long pose tracks, are valid but have no fixed-size
    // reader here, so the caller falls back.
    return false;
}

// The short names are needed by ROW: the preprocessor would split ThreeReader<uint16_t,
// Shape::Point> at its comma and see too many arguments.
typedef ThreeReader<uint16_t, Shape::Point> D3K16;
typedef ThreeReader<uint8_t, Shape::Point> D3K8;
typedef ThreeReader<uint16_t, Shape::Diagonal> D9I3K16;
typedef ThreeReader<uint8_t, Shape::Diagonal> D9I3K8;
typedef ThreeReader<float, Shape::Line> D3I1K32;
typedef ThreeReader<uint16_t, Shape::Line> D3I1K16;
typedef ThreeReader<uint8_t, Shape::Line> D3I1K8;

// Adapts a find function to the table's three-argument form by dropping the last argument; the
// search starts afresh each time.
template <tsnCurveFindKnotOp* Find>
int32_t findNear(const tessel_curve2* c, float t, int32_t)
{
    return Find(c, t);
}

// The find function is used twice, once directly and once as a template argument of findNear, so
// it must be a constant expression and not a run-time pointer.
#define ROW(name, dim, knots, find, extract)                                                                      \
    {k##name, #name, dim, knots, find, findNear<find>, extract, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}

} // namespace

// Each row is a scale and an offset: row 3 covers -0.17677669 to 0.17677669. Rows 8 to 15 are rows
// 0 to 7 with both numbers negated, so bit 3 of a row index flips the sign of the decoded
// component.
const float tsnQuatRangeTable[16][2] = {
    {1.4142135f, -0.70710677f},   {0.70710677f, -0.35355338f}, {0.35355338f, -0.53033006f},
    {0.35355338f, -0.17677669f},  {0.35355338f, 0.17677669f},  {0.17677669f, -0.17677669f},
    {0.17677669f, -0.088388346f}, {0.17677669f, 0.0f},         {-1.4142135f, 0.70710677f},
    {-0.70710677f, 0.35355338f},  {-0.35355338f, 0.53033006f}, {-0.35355338f, 0.17677669f},
    {-0.35355338f, -0.17677669f}, {-0.17677669f, 0.17677669f}, {-0.17677669f, 0.088388346f},
    {-0.17677669f, -0.0f},
};

// Extra rows would not compile, but a missing one would silently leave a zeroed entry with null
// functions. The extra parentheses around fixedConstantExtract hide its template comma from the
// macro.
const tsnCurveFormatEntry tsnCurveFormatTable[tsnCurveFormatCount] = {
    ROW(DaKeyframes32f, keyframesDimension, keyframesKnots, findNothing, keyframesExtract),
    ROW(DaK32fC32f, floatDimension, floatKnots, floatFind, floatExtract),
    ROW(DaIdentity, identityDimension, noKnots, findNothing, identityExtract),
    ROW(DaConstant32f, constantDimension, oneKnot, findNothing, constantExtract),
    ROW(D3Constant32f, three, oneKnot, findNothing, (fixedConstantExtract<tsnCurveDataD3Constant32f, 3>)),
    ROW(D4Constant32f, four, oneKnot, findNothing, (fixedConstantExtract<tsnCurveDataD4Constant32f, 4>)),
    ROW(DaK16uC16u, daQuantDimension<uint16_t>, readerKnots<DaReader<uint16_t>>, readerFind<DaReader<uint16_t>>,
        readerExtract<DaReader<uint16_t>>),
    ROW(DaK8uC8u, daQuantDimension<uint8_t>, readerKnots<DaReader<uint8_t>>, readerFind<DaReader<uint8_t>>,
        readerExtract<DaReader<uint8_t>>),
    ROW(D4nK16uC15u, four, readerKnots<D4nReader<uint16_t>>, readerFind<D4nReader<uint16_t>>,
        readerExtract<D4nReader<uint16_t>>),
    ROW(D4nK8uC7u, four, readerKnots<D4nReader<uint8_t>>, readerFind<D4nReader<uint8_t>>,
        readerExtract<D4nReader<uint8_t>>),
    ROW(D3K16uC16u, three, readerKnots<D3K16>, readerFind<D3K16>, readerExtract<D3K16>),
    ROW(D3K8uC8u, three, readerKnots<D3K8>, readerFind<D3K8>, readerExtract<D3K8>),
    ROW(D9I1K16uC16u, nine, readerKnots<D9i1Reader<uint16_t>>, readerFind<D9i1Reader<uint16_t>>,
        readerExtract<D9i1Reader<uint16_t>>),
    ROW(D9I3K16uC16u, nine, readerKnots<D9I3K16>, readerFind<D9I3K16>, readerExtract<D9I3K16>),
    ROW(D9I1K8uC8u, nine, readerKnots<D9i1Reader<uint8_t>>, readerFind<D9i1Reader<uint8_t>>,
        readerExtract<D9i1Reader<uint8_t>>),
    ROW(D9I3K8uC8u, nine, readerKnots<D9I3K8>, readerFind<D9I3K8>, readerExtract<D9I3K8>),
    ROW(D3I1K32fC32f, three, readerKnots<D3I1K32>, readerFind<D3I1K32>, readerExtract<D3I1K32>),
    ROW(D3I1K16uC16u, three, readerKnots<D3I1K16>, readerFind<D3I1K16>, readerExtract<D3I1K16>),
    ROW(D3I1K8uC8u, three, readerKnots<D3I1K8>, readerFind<D3I1K8>, readerExtract<D3I1K8>),
};

// Tries the short route and reports whether result was written; on false the caller must sample
// another way. result needs room for dimension floats.
bool tsnSampleQuantisedInside(const tsnCurveSampleContext* context, int32_t dimension, const tessel_curve2* curve,
                              float* result, bool normalised)
{
    const uint8_t format = curve->CurveData[0];
    // The fixed-dimension formats sample only against their own dimension (else the identity).
    switch (format) {
    case tsnDaK16uC16u: return sampleDaInside<uint16_t>(context, dimension, curve, normalised, result);
    case tsnDaK8uC8u: return sampleDaInside<uint8_t>(context, dimension, curve, normalised, result);
    case tsnD4nK16uC15u:
        // The dimension test comes first and short-circuits, so a curve used for the wrong kind of
        // track is turned down before its knots are searched or result is touched.
        return dimension == 4 && sampleInside<D4nReader<uint16_t>, 4>(context, curve, normalised, result);
    case tsnD4nK8uC7u: return dimension == 4 && sampleInside<D4nReader<uint8_t>, 4>(context, curve, normalised, result);
    case tsnD3K16uC16u: return dimension == 3 && sampleInside<D3K16, 3>(context, curve, normalised, result);
    case tsnD3K8uC8u: return dimension == 3 && sampleInside<D3K8, 3>(context, curve, normalised, result);
    case tsnD9I1K16uC16u:
        return dimension == 9 && sampleInside<D9i1Reader<uint16_t>, 9>(context, curve, normalised, result);
    case tsnD9I3K16uC16u: return dimension == 9 && sampleInside<D9I3K16, 9>(context, curve, normalised, result);
    case tsnD9I1K8uC8u:
        return dimension == 9 && sampleInside<D9i1Reader<uint8_t>, 9>(context, curve, normalised, result);
    case tsnD9I3K8uC8u: return dimension == 9 && sampleInside<D9I3K8, 9>(context, curve, normalised, result);
    // Float storage is handled here as well, since it has the same packed layout as its integer
    // siblings and differs only in how knots are compared and scaled.
    case tsnD3I1K32fC32f: return dimension == 3 && sampleInside<D3I1K32, 3>(context, curve, normalised, result);
    case tsnD3I1K16uC16u: return dimension == 3 && sampleInside<D3I1K16, 3>(context, curve, normalised, result);
    case tsnD3I1K8uC8u: return dimension == 3 && sampleInside<D3I1K8, 3>(context, curve, normalised, result);
    // Keyframe, plain float, identity and constant curves, as well as unknown format bytes, are
    // left to the caller.
    default: return false;
    }
}
