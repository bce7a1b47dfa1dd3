// Curve-level operations: format recognition and load-time vetting, the cheap-case tests, the
// dispatched queries, the B-spline window and the evaluation of one curve at a sample context.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>

// Vets animation curves when they are loaded and later computes a curve's value at a sample
// context. Vetting compares the type definition with the format byte at the start of the record
// and overwrites that byte with 255 on refusal, so it has to run before sampling for the mark to
// take effect. Sampling tries direct decoders first, then falls through to a general path that
// sorts out identities, constants and keyframes. What remains is a spline: a knot is found, a
// window of neighbouring knots and controls is gathered around it, and a kernel blends them. The
// window code is a template over an access type, so one algorithm serves table-driven curves,
// plain float curves and the planning of control indices.
#define TSN_MODULE "tessel_curve"

namespace {

// The format is byte 0 of the record, so CurveData must be non-null before this is called.
inline uint8_t formatOf(const tessel_curve2* curve)
{
    return curve->CurveData[0];
}

// Indexes the table without a bounds check. A refused curve holds 255, far past the last row, so
// usable must have returned true first.
inline const tsnCurveFormatEntry& rowOf(const tessel_curve2* curve)
{
    return tsnCurveFormatTable[formatOf(curve)];
}

// Reinterprets the record without looking at its format byte; the caller must already know it is a
// DaK32fC32f. The struct is packed, so the record may start at any address.
inline const tsnCurveDataDaK32fC32f* floatRecord(const tessel_curve2* curve)
{
    return reinterpret_cast<const tsnCurveDataDaK32fC32f*>(static_cast<const uint8_t*>(curve->CurveData));
}

// The gate in front of the format table. It turns away curves marked 255 by tsnCurveCheck as well
// as those with no record.
inline bool usable(const tessel_curve2* curve)
{
    return curve && curve->CurveData && formatOf(curve) < tsnCurveFormatCount;
}

// tsnCurveExtractKnots, tsnCurveExtractKnot and tsnCurveKnotCount with the float B-spline read
// directly: the window of every looping sample near a curve's ends makes several such calls.
void windowExtract(const tessel_curve2* curve, int32_t first, int32_t count, float* times, float* controls,
                   const float* identity)
{
    // Other formats, and a curve without data, take the dispatched route, which writes nothing
    // when the curve is unusable.
    if (!curve->CurveData || formatOf(curve) != tsnDaK32fC32f) {
        tsnCurveExtractKnots(curve, first, count, times, controls, identity);
        return;
    }
    const tsnCurveDataDaK32fC32f* r = floatRecord(curve);
    // A few floats at a time: plain loops rather than library copies.
    if (times)
        for (int32_t j = 0; j < count; ++j)
            std::memcpy(times + j, r->Knots + first + j, sizeof(float));
    // The record does not store its dimension, so it is recovered from the counts: 12 controls
    // over 4 knots give 3 floats per knot. Zero knots give 0, which skips the control copy and
    // avoids the division.
    const int32_t d = r->KnotCount > 0 ? r->ControlCount / r->KnotCount : 0;
    if (controls && d > 0) {
        // Controls are stored knot after knot, so with 3 floats per knot the controls of knot 2
        // start at float 6.
        const float* from = r->Controls + first * d;
        for (int32_t j = 0; j < count * d; ++j)
            std::memcpy(controls + j, from + j, sizeof(float));
    }
}

// Returns 0 when the extraction writes no time, as happens for an unusable curve.
float windowExtractOne(const tessel_curve2* curve, int32_t index, float* controls, const float* identity)
{
    float time = 0.0f;
    windowExtract(curve, index, 1, &time, controls, identity);
    return time;
}

int32_t windowKnotCount(const tessel_curve2* curve)
{
    if (curve->CurveData && formatOf(curve) == tsnDaK32fC32f)
        return floatRecord(curve)->KnotCount;
    return tsnCurveKnotCount(curve);
}

// A null identity leaves result as it was, so a caller that passes none must have filled result
// beforehand.
void copyIdentity(float* result, const float* identity, int32_t dimension)
{
    if (identity && dimension > 0)
        std::memcpy(result, identity, size_t(dimension) * sizeof(float));
}

// Raises the later of two equal (or unordered) knots so the last interval has a length.
void separateLastKnots(float* knots)
{
    if (knots[0] == knots[1] || std::isnan(knots[0]) || std::isnan(knots[1])) {
        // The step of 1e-5 vanishes in large floats. At 256 neighbouring floats are about 3e-5
        // apart, so the sum rounds back to 256 and nextafter has to supply the smallest possible
        // step instead.
        float raised = knots[1] + 1e-5f;
        if (raised == knots[1] && std::isfinite(raised))
            raised = std::nextafter(raised, INFINITY);
        knots[1] = raised;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Formats of type definitions, construction, load check

int32_t tsnCurveFormatIndex(const tsnMemberDefinition* type)
{
    // Rows are tried in table order and the first matching type wins; the row number is also the
    // value stored in the format byte.
    if (!type)
        return -1;
    for (int32_t row = 0; row < tsnCurveFormatCount; ++row)
        if (tsnTypesMatch(type, tsnCurveFormatTable[row].TypeDefinition))
            return row;
    return -1;
}

void tsnCurveSetFormatFromType(tessel_curve2* curve)
{
    if (!curve || !curve->CurveData) {
        TSN_PARAMETER_FAILED(Curve);
        return;
    }
    // When no row matches, the index -1 narrows to 255, which is tsnCurveFormatInvalid, so no
    // separate failure branch is needed.
    curve->CurveData[0] = uint8_t(tsnCurveFormatIndex(curve->CurveDataType));
}

void tsnCurveInitDaK32fC32f(tessel_curve2* curve, void* record, int32_t knotCount, int32_t degree, int32_t dimension,
                            float* knots, float* controls)
{
    if (!curve || !record) {
        TSN_PARAMETER_FAILED(Curve);
        return;
    }
    // Fields are stored by byte offset because the packed layout puts the second pointer at 20,
    // which is not a multiple of 8. The curve keeps pointing at record, knots and controls, so the
    // caller must keep them alive as long as the curve is used.
    auto* bytes = static_cast<uint8_t*>(record);
    curve->CurveDataType = tsnCurveFormatTable[tsnDaK32fC32f].TypeDefinition;
    curve->CurveData = bytes;
    bytes[0] = tsnDaK32fC32f;
    bytes[1] = uint8_t(degree);
    tsnStore<int32_t>(bytes + 4, knotCount);
    tsnStore<float*>(bytes + 8, knots);
    // The count is in floats, not in control points: 5 knots of dimension 4 store 20. Dividing it
    // by the knot count later gives the dimension back.
    tsnStore<int32_t>(bytes + 16, int32_t(int64_t(knotCount) * dimension));
    tsnStore<float*>(bytes + 20, controls);
}

namespace {

// Why a curve cannot be evaluated against the given dimension, or null when it can.
const char* curveProblem(const tessel_curve2* curve, int32_t dimension)
{
    if (!curve->CurveData)
        return "no data";
    // The type definition decides the format here, and the byte is then compared with it.
    // Evaluation trusts the byte alone, so a disagreement would make it read the record with the
    // wrong layout.
    int32_t format = tsnCurveFormatIndex(curve->CurveDataType);
    if (format < 0)
        return "type matches no curve format";
    if (format != formatOf(curve))
        return "format byte disagrees with its type";
    const uint8_t* data = curve->CurveData;
    switch (format) {
    case tsnDaKeyframes32f: {
        auto* r = reinterpret_cast<const tsnCurveDataDaKeyframes32f*>(data);
        if (r->Dimension != dimension || r->ControlCount < 0 || (r->ControlCount > 0 && !r->Controls))
            return "keyframes do not match the track";
        return nullptr;
    }
    case tsnDaK32fC32f: {
        auto* r = floatRecord(curve);
        int32_t k = r->KnotCount, c = r->ControlCount;
        // Arrays may be null only where their count is zero, which lets the empty identity form
        // through.
        if (k < 0 || c < 0 || (k > 0 && !r->Knots) || (c > 0 && !r->Controls))
            return "negative counts or missing arrays";
        // The division rounds down, so surplus controls are tolerated: 13 floats over 4 knots
        // still count as dimension 3, while 11 give 2 and are refused.
        if (k > 0 && c / k != dimension)
            return "controls do not cover knots times the track's dimension";
        // Without knots the controls are plain frames, and at least one whole frame must be
        // present. No controls at all is accepted, since that is the identity form.
        if (k == 0 && c > 0 && c < dimension)
            return "keyframes do not match the track";
        return nullptr;
    }
    case tsnDaIdentity:
        return reinterpret_cast<const tsnCurveDataDaIdentity*>(data)->Dimension == dimension
                   ? nullptr
                   : "identity of another dimension";
    case tsnDaConstant32f: {
        auto* r = reinterpret_cast<const tsnCurveDataDaConstant32f*>(data);
        return r->ControlCount == dimension && r->Controls ? nullptr : "constant of another dimension";
    }
    default:
        break;
    }
    const tsnCurveFormatEntry& row = tsnCurveFormatTable[format];
    // Reached by the formats whose dimension comes from the table's own DimensionOf, namely the
    // fixed-size constants and the formats from DaK16uC16u on.
    if (row.DimensionOf(curve) != dimension)
        return "format dimension differs from the track's";
    if (format >= tsnDaK16uC16u) {
        // Every quantised record keeps its KnotsControls pointer right after the count.
        int32_t countOffset = format == tsnDaK16uC16u || format == tsnDaK8uC8u ? 16
                              : format == tsnD4nK16uC15u || format == tsnD4nK8uC7u ? 8
                              : format == tsnD9I1K16uC16u || format == tsnD9I1K8uC8u ? 12
                                                                                      : 28;
        // The offset follows from the fields ahead of the count. A D9I1 record has 4 bytes of
        // header and two 4-byte floats, so its count sits at 12 and its pointer at 16; the D3
        // layout has six floats, which puts them at 28 and 32.
        int32_t count = tsnLoad<int32_t>(data + countOffset);
        const void* values = tsnLoad<const void*>(data + countOffset + 4);
        if (count < 0 || row.KnotCountOf(curve) < 1 || !values)
            return "no knots";
        // These two formats reach their scales through a pointer at offset 8, so it needs its own
        // null test; the other records have no such pointer.
        if (format == tsnDaK16uC16u || format == tsnDaK8uC8u) {
            if (!tsnLoad<const float*>(data + 8))
                return "missing scales";
        }
    }
    return nullptr;
}

} // namespace

bool tsnCurveCheck(tessel_curve2* curve, int32_t dimension)
{
    if (!curve) {
        TSN_PARAMETER_FAILED(Curve);
        return false;
    }
    const char* problem = curveProblem(curve, dimension);
    if (!problem)
        return true;
    tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::Curve, TSN_MODULE, __LINE__,
           "Curve (dimension %d) is used as identity: %s", dimension, problem);
    // The mark goes into the record itself, so the data must be writable at load time and any
    // other curve sharing the record is refused with it. Checking a refused curve again fails
    // again, because 255 no longer agrees with its type. A curve without data cannot be marked,
    // but usable rejects it as well.
    if (curve->CurveData)
        curve->CurveData[0] = tsnCurveFormatInvalid;
    return false;
}

int32_t tsnCheckTrackGroupCurves(track_group* group)
{
    if (!group)
        return 0;
    int32_t refused = 0;
    int32_t transformCount = group->TransformTrackCount;
    transform_track* transforms = group->TransformTracks;
    for (int32_t i = 0; transforms && i < transformCount; ++i) {
        uint8_t* track = reinterpret_cast<uint8_t*>(transforms + i);
        // Byte positions of the three curves inside a transform track, 16 bytes apart, paired with
        // the number of floats each must yield. The two arrays must stay in the same order, and
        // the offsets must follow any change to the track's layout.
        static const int32_t offsets[3] = {12, 28, 44}, dimensions[3] = {4, 3, 9};
        for (int c = 0; c < 3; ++c) {
            auto* curve = reinterpret_cast<tessel_curve2*>(track + offsets[c]);
            // A refused curve does not stop the loop, so the remaining curves still get checked
            // and marked.
            if (!tsnCurveCheck(curve, dimensions[c]))
                ++refused;
        }
    }
    return refused;
}

// ---------------------------------------------------------------------------------------------
// Tests (Format byte and DaK32fC32f counts only)

bool tsnCurveIsIdentity(const tessel_curve2* curve)
{
    // Refused curves answer false here although they evaluate as identity, so callers that care
    // must test usable too, as evaluateGeneral does.
    if (!curve || !curve->CurveData)
        return false;
    uint8_t format = formatOf(curve);
    if (format == tsnDaIdentity)
        return true;
    // A DaK32fC32f record plays four roles by its counts: no knots and no controls is an identity,
    // one knot is a constant, no knots with controls is a list of frames, and two or more knots
    // make a spline.
    return format == tsnDaK32fC32f && floatRecord(curve)->KnotCount == 0 && floatRecord(curve)->ControlCount == 0;
}

bool tsnCurveIsConstant(const tessel_curve2* curve)
{
    if (!curve || !curve->CurveData)
        return false;
    uint8_t format = formatOf(curve);
    if (format == tsnDaConstant32f || format == tsnD3Constant32f || format == tsnD4Constant32f)
        return true;
    // One knot makes the curve constant whatever its degree byte says.
    return format == tsnDaK32fC32f && floatRecord(curve)->KnotCount == 1;
}

bool tsnCurveIsConstantOrIdentity(const tessel_curve2* curve)
{
    return tsnCurveIsIdentity(curve) || tsnCurveIsConstant(curve);
}

bool tsnCurveIsKeyframed(const tessel_curve2* curve)
{
    if (!curve || !curve->CurveData)
        return false;
    uint8_t format = formatOf(curve);
    if (format == tsnDaKeyframes32f)
        return true;
    // Must stay disjoint from the identity test, which takes the same zero knot count but with
    // zero controls.
    return format == tsnDaK32fC32f && floatRecord(curve)->KnotCount == 0 && floatRecord(curve)->ControlCount > 0;
}

const tsnCurveDataDaK32fC32f* tsnCurveDaK32fC32fData(const tessel_curve2* curve)
{
    if (!curve || !curve->CurveData || formatOf(curve) != tsnDaK32fC32f)
        return nullptr;
    return floatRecord(curve);
}

// ---------------------------------------------------------------------------------------------
// Dispatched queries

int32_t tsnCurveDimension(const tessel_curve2* curve)
{
    return usable(curve) ? rowOf(curve).DimensionOf(curve) : 0;
}

int32_t tsnCurveKnotCount(const tessel_curve2* curve)
{
    return usable(curve) ? rowOf(curve).KnotCountOf(curve) : 0;
}

int32_t tsnCurveFindKnot(const tessel_curve2* curve, float t)
{
    // The -1 for an unusable curve is not an error to buildWindow, which clamps a negative knot
    // index to 0.
    return usable(curve) ? rowOf(curve).FindKnot(curve, t) : -1;
}

void tsnCurveExtractKnots(const tessel_curve2* curve, int32_t first, int32_t count, float* times, float* controls,
                          const float* identity)
{
    // For an unusable curve the output arrays keep their old contents, so callers should not read
    // them without having checked the curve.
    if (usable(curve))
        rowOf(curve).ExtractKnots(curve, first, count, times, controls, identity);
}

float tsnCurveExtractKnot(const tessel_curve2* curve, int32_t index, float* controls, const float* identity)
{
    float time = 0.0f;
    tsnCurveExtractKnots(curve, index, 1, &time, controls, identity);
    return time;
}

// ---------------------------------------------------------------------------------------------
// Window

namespace {

// How a window reads its curves: through the format table for any curve, or directly for the
// float B-spline that every float sample across its ends reads (before and after are the curve
// itself or null, vetted by isPlainFloatSpline, dimension N).
struct TableAccess {
    int32_t knotCount(const tessel_curve2* c) const { return windowKnotCount(c); }
    bool isIdentity(const tessel_curve2* c) const { return tsnCurveIsIdentity(c); }
    // A non-null record here lets buildWindow hand out pointers into the curve's own arrays
    // instead of copying; null makes it extract into the buffers.
    const tsnCurveDataDaK32fC32f* inPlace(const tessel_curve2* c) const { return tsnCurveDaK32fC32fData(c); }
    void extract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls,
                 const float* identity) const
    {
        windowExtract(c, first, count, times, controls, identity);
    }
    float extractOne(const tessel_curve2* c, int32_t index, float* controls, const float* identity) const
    {
        return windowExtractOne(c, index, controls, identity);
    }
    void evaluate(int32_t degree, int32_t dimension, bool normalised, const float* knots, const float* controls,
                  float t, float* result) const
    {
        tsnEvaluateBSpline(degree, dimension, normalised, knots, controls, t, result);
    }
};

template <int N>
struct FloatAccess {
    int32_t knotCount(const tessel_curve2* c) const { return floatRecord(c)->KnotCount; }
    // Constant false is correct because isPlainFloatSpline demands at least two knots, and the
    // neighbours are the same curve or null.
    bool isIdentity(const tessel_curve2*) const { return false; }
    const tsnCurveDataDaK32fC32f* inPlace(const tessel_curve2* c) const { return floatRecord(c); }
    void extract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls,
                 const float*) const
    {
        // N is taken on trust rather than derived from the counts, so a curve of another dimension
        // would be read with the wrong stride.
        const tsnCurveDataDaK32fC32f* r = floatRecord(c);
        if (times)
            for (int32_t j = 0; j < count; ++j)
                std::memcpy(times + j, r->Knots + first + j, sizeof(float));
        if (controls)
            for (int32_t j = 0; j < count; ++j)
                std::memcpy(controls + j * N, r->Controls + int64_t(first + j) * N, sizeof(float) * N);
    }
    float extractOne(const tessel_curve2* c, int32_t index, float* controls, const float* identity) const
    {
        float time = 0.0f;
        extract(c, index, 1, &time, controls, identity);
        return time;
    }
    // The kernels the tables hold for degrees 1 to 3 and dimension N, called directly.
    void evaluate(int32_t degree, int32_t, bool normalised, const float* knots, const float* controls, float t,
                  float* result) const
    {
        using namespace tsnKernel;
        // Any degree other than 1 or 2 lands on the cubic kernel, so the caller must have limited
        // the degree to 1 to 3.
        if (normalised)
            (degree == 1 ? normalizedKernel<1, N> : degree == 2 ? normalizedKernel<2, N> : normalizedKernel<3, N>)(
                knots, controls, t, result);
        else
            (degree == 1 ? plainKernel<1, N> : degree == 2 ? plainKernel<2, N> : plainKernel<3, N>)(knots, controls, t,
                                                                                                  result);
    }
};

// Reads a float B-spline's knots as they are and, in place of each control, its knot index (the
// int's bits in the float's place): the window then tells where its controls come from.
struct IndexAccess {
    int32_t knotCount(const tessel_curve2* c) const { return floatRecord(c)->KnotCount; }
    bool isIdentity(const tessel_curve2*) const { return false; }
    // Null forces extraction even for windows inside the curve. With pointers into the record the
    // planner would read real control values as if they were indices.
    const tsnCurveDataDaK32fC32f* inPlace(const tessel_curve2*) const { return nullptr; }
    void extract(const tessel_curve2* c, int32_t first, int32_t count, float* times, float* controls,
                 const float*) const
    {
        const tsnCurveDataDaK32fC32f* r = floatRecord(c);
        for (int32_t j = 0; j < count; ++j) {
            if (times)
                std::memcpy(times + j, r->Knots + first + j, sizeof(float));
            if (controls) {
                // The bits survive because buildWindow moves controls with memcpy and does
                // arithmetic on knots alone.
                const int32_t index = first + j;
                std::memcpy(controls + j, &index, sizeof index);
            }
        }
    }
    float extractOne(const tessel_curve2* c, int32_t index, float* controls, const float* identity) const
    {
        float time = 0.0f;
        extract(c, index, 1, &time, controls, identity);
        return time;
    }
};

template <class Access>
bool buildWindow(const Access& a, int32_t dimension, const tessel_curve2* before, const tessel_curve2* curve,
                 const tessel_curve2* after, float loopDuration, int32_t knotIndex, float* knotBuffer,
                 float* controlBuffer, const float** knots, const float** controls, const float* identity,
                 bool usedControlsOnly = false)
{
    if (!curve || !curve->CurveData || !knotBuffer || !controlBuffer || !knots || !controls) {
        TSN_PARAMETER_FAILED(Curve);
        return false;
    }
    const int32_t n = dimension;
    const float L = loopDuration;
    // The degree is byte 1 of the record in each format, next to the format byte.
    const int32_t degree = curve->CurveData[1];
    const int32_t fullCount = a.knotCount(curve);
    // The buffers are 8 knots and 56 floats: larger windows, or curves without knots (and
    // neighbours without them), are refused rather than overrun.
    if (degree > 3 || n <= 0 || (degree == 0 ? 1 : 2 * degree) * n > 56 || fullCount < 1 ||
        (before && !a.isIdentity(before) && a.knotCount(before) < 1) ||
        (after && !a.isIdentity(after) && a.knotCount(after) < 1)) {
        TSN_PARAMETER_FAILED(Curve);
        *knots = knotBuffer;
        *controls = controlBuffer;
        // False is also the answer for a window lying inside the knots, so callers cannot
        // recognise a refusal from it and have to rule out these cases beforehand, as
        // evaluateGeneral does. For scale, degree 3 with 9 floats needs 54 and fits, while 10
        // floats would need 60.
        return false;
    }
    int32_t count = fullCount;
    // The next copy's first knot stands in for the last one (kept when it is the only knot).
    if (after && count > 1)
        --count;
    // The clamp uses the full knot count, not the reduced one, so a looping curve may still be
    // asked for the segment that ends at its last knot.
    int32_t i = knotIndex < 0 ? 0 : knotIndex >= fullCount ? fullCount - 1 : knotIndex;
    const int32_t width = degree == 0 ? 1 : 2 * degree;
    // The window holds degree knots before i and degree knots from i on. For degree 2 and i = 5 it
    // spans knots 3 to 6, the returned pointers address entry 2, which is knot 5, and the segment
    // runs from knot 4 to knot 5.
    const int32_t start = i - degree, end = start + width;

    if (start >= 0 && end <= count) {
        if (const tsnCurveDataDaK32fC32f* r = a.inPlace(curve)) {
            *knots = static_cast<const float*>(r->Knots) + i;
            *controls = static_cast<const float*>(r->Controls) + int64_t(i) * n;
            // The pointers go into the middle of the curve's arrays. Negative indices down to
            // -degree are valid because start was found to be 0 or more.
            return false;
        }
        if (usedControlsOnly && degree > 1) {
            // Inside the curve the evaluation reads the first degree + 1 of the window's controls:
            // the others are not decoded.
            a.extract(curve, start, width, knotBuffer, nullptr, identity);
            // For degree 3 this decodes 4 controls instead of 6. The remaining entries of
            // controlBuffer stay uninitialised, so usedControlsOnly suits only callers that go on
            // to evaluate. Degree 1 has no surplus to skip.
            a.extract(curve, start, degree + 1, nullptr, controlBuffer, identity);
        } else {
            a.extract(curve, start, width, knotBuffer, controlBuffer, identity);
        }
        *knots = knotBuffer + degree;
        *controls = controlBuffer + degree * n;
        return false;
    }

    *knots = knotBuffer + degree;
    *controls = controlBuffer + degree * n;
    // B counts the window entries that fall before the curve. With degree 3, i = 1 and 10 knots,
    // start is -2 and end is 4, so B is 2 and knots 0 to 3 land in entries 2 to 5.
    const int32_t B = start < 0 ? -start : 0;
    const int32_t first = start < 0 ? 0 : start;
    // When the window runs past the end, copying stops at count, which already leaves out the last
    // knot if another copy follows.
    const int32_t copied = end <= count ? width - B : count - first;
    if (copied > 0)
        a.extract(curve, first, copied, knotBuffer + B, controlBuffer + B * n, identity);
    // The last two knots actually copied (the alternative reading checks buffer entries
    // copied - 2 and copied - 1, which step 5 may overwrite).
    if (end > count && copied >= 2)
        separateLastKnots(knotBuffer + B + copied - 2);

    if (B > 0) {
        if (copied <= 0) {
            // Only a looped one-knot curve gets here: its one knot seeds the window.
            knotBuffer[B] = a.extractOne(curve, 0, controlBuffer + B * n, identity);
        }
        if (!before) {
            // Without a previous copy the start is clamped: the first knot and its control are
            // repeated, so those intervals have no length.
            for (int32_t j = 0; j < B; ++j) {
                knotBuffer[j] = knotBuffer[B];
                std::memcpy(controlBuffer + j * n, controlBuffer + B * n, size_t(n) * sizeof(float));
            }
        } else if (a.isIdentity(before)) {
            for (int32_t j = 0; j < B; ++j) {
                // An identity has no knots of its own, so its entries are placed one loop duration
                // apart: with B = 2, L = 1 and a first knot at 0 they fall at -2 and -1.
                knotBuffer[j] = knotBuffer[B] - float(B - j) * L;
                copyIdentity(controlBuffer + j * n, identity, n);
            }
        } else {
            int32_t kb = a.knotCount(before);
            // The previous copy's last knot coincides with this curve's first, so the walk starts
            // one before it. Taking it too would create a duplicate knot at the seam.
            int32_t walkStart = kb > 1 ? kb - 2 : 0;
            int32_t k = walkStart;
            float shift = -L;
            // Fills backwards from the entry next to the curve. For knots 0 to 4 and L = 4 the
            // times come out as -1, -2, -3, -4.
            for (int32_t j = B - 1; j >= 0; --j) {
                float t = a.extractOne(before, k, controlBuffer + j * n, identity);
                knotBuffer[j] = t + shift;
                if (--k < 0) {
                    // A curve with fewer knots than the window needs is walked through again, one
                    // loop further back: after -4 the next time is 3 - 8 = -5.
                    k = walkStart;
                    shift -= L;
                }
            }
        }
    }

    if (end > count) {
        // F is the first entry still to be filled; everything before it came from the previous
        // copy or from the curve.
        int32_t F = B + (copied > 0 ? copied : 0);
        if (F == 0 && !after) {
            knotBuffer[0] = a.extractOne(curve, fullCount - 1, controlBuffer, identity);
            F = 1;
        }
        if (!after) {
            // The end is clamped by repeating the last filled knot and control. This comes after
            // separateLastKnots, so the copies take the raised time and the final interval keeps
            // its length.
            for (int32_t j = F; j < width; ++j) {
                knotBuffer[j] = knotBuffer[F - 1];
                std::memcpy(controlBuffer + j * n, controlBuffer + (F - 1) * n, size_t(n) * sizeof(float));
            }
        } else if (a.isIdentity(after)) {
            float base = F > 0 ? knotBuffer[F - 1] : a.extractOne(curve, fullCount - 1, nullptr, identity);
            for (int32_t j = F; j < width; ++j) {
                knotBuffer[j] = base + float(j - F + 1) * L;
                copyIdentity(controlBuffer + j * n, identity, n);
            }
        } else {
            int32_t ka = a.knotCount(after);
            // The following copy leaves out its own last knot, since the copy after that begins
            // there. With knots 0 to 4 and L = 4 the times continue 4, 5, 6, 7 and then 0 + 8 = 8.
            int32_t last = ka > 1 ? ka - 2 : 0;
            int32_t k = 0;
            float shift = L;
            for (int32_t j = F; j < width; ++j) {
                float t = a.extractOne(after, k, controlBuffer + j * n, identity);
                knotBuffer[j] = t + shift;
                if (++k > last) {
                    k = 0;
                    shift += L;
                }
            }
        }
    }
    // True also tells the caller that the controls lie in its own buffer from entry 0, so they may
    // be modified without touching the curve.
    return true;
}

} // namespace

bool tsnBuildBSplineWindow(int32_t dimension, const tessel_curve2* before, const tessel_curve2* curve,
                           const tessel_curve2* after, float loopDuration, int32_t knotIndex, float* knotBuffer,
                           float* controlBuffer, const float** knots, const float** controls, const float* identity)
{
    // The last argument is left at its default, so callers from outside receive controls for the
    // full window rather than just those an evaluation reads.
    return buildWindow(TableAccess{}, dimension, before, curve, after, loopDuration, knotIndex, knotBuffer,
                       controlBuffer, knots, controls, identity);
}

// ---------------------------------------------------------------------------------------------
// Evaluation

namespace {

// Every curve the fast case of tsnCurveEvaluate leaves: identities, constants, keyframes, other
// formats, windows across a curve's ends.
template <class Access>
void evaluateWindow(const Access& a, const tsnCurveSampleContext* context, int32_t dimension,
                    const tessel_curve2* curve, int32_t degree, int32_t k, float* result, const float* identity,
                    bool normalised);

// A float B-spline that passes every test of the general path below unchanged: two or more knots,
// its own dimension, a degree of 1 to 3 whose window fits the buffers.
bool isPlainFloatSpline(const tessel_curve2* curve, int32_t dimension)
{
    if (!curve->CurveData || formatOf(curve) != tsnDaK32fC32f)
        return false;
    const tsnCurveDataDaK32fC32f* r = floatRecord(curve);
    const int32_t degree = curve->CurveData[1];
    // ControlCount / KnotCount == dimension, without a division.
    const int64_t controls = r->ControlCount, knots = r->KnotCount;
    // Two comparisons reproduce the rounded-down division: 4 knots of dimension 3 accept 12 to 15
    // controls. The counts are widened to 64 bits so the products cannot overflow.
    return knots >= 2 && dimension > 0 && controls >= dimension * knots && controls < (dimension + 1) * knots &&
           degree >= 1 && degree <= 3 && 2 * degree * dimension <= 56;
}

__attribute__((noinline)) void evaluateGeneral(const tsnCurveSampleContext* context, int32_t dimension,
                                               const tessel_curve2* curve, float* result, const float* identity,
                                               bool normalised)
{
    if (isPlainFloatSpline(curve, dimension)) {
        // Windows across a float curve's ends: straight to the window.
        const tsnCurveDataDaK32fC32f* r = floatRecord(curve);
        const int32_t degree = curve->CurveData[1];
        // The search is called directly because the format is already known, which also spares the
        // later tests in this function.
        const int32_t k = tsnKernel::findKnotFloat(r->KnotCount, r->Knots, context->Time);
        // Dimensions 3 and 4 have compiled access types; other sizes, such as the 9 floats of a
        // transform track's third curve, go through the table-driven one.
        if (dimension == 3)
            evaluateWindow(FloatAccess<3>{}, context, 3, curve, degree, k, result, identity, normalised);
        else if (dimension == 4)
            evaluateWindow(FloatAccess<4>{}, context, 4, curve, degree, k, result, identity, normalised);
        else
            evaluateWindow(TableAccess{}, context, dimension, curve, degree, k, result, identity, normalised);
        return;
    }
    // Refused at load (format 255) or never vetted and unusable: the identity stands in.
    if (!usable(curve) || tsnCurveIsIdentity(curve)) {
        copyIdentity(result, identity, dimension);
        return;
    }
    const uint8_t format = formatOf(curve);
    if (tsnCurveIsConstantOrIdentity(curve)) {
        // Identities have already returned, so this is a constant. Extraction writes the curve's
        // own number of floats, which could overrun result if the dimensions differed.
        if (rowOf(curve).DimensionOf(curve) != dimension)
            copyIdentity(result, identity, dimension);
        else
            tsnCurveExtractKnot(curve, 0, result, identity);
        return;
    }
    if (tsnCurveIsKeyframed(curve)) {
        int32_t frame = context->FrameIndex;
        if (format == tsnDaK32fC32f) {
            // No knots: the frames take the caller's dimension.
            const tsnCurveDataDaK32fC32f* r = floatRecord(curve);
            // Frames are chosen by FrameIndex and Time is ignored. With 30 floats and dimension 4
            // there are 7 whole frames, so a request for frame 9 is clamped to 6 and the two spare
            // floats are never reached.
            int32_t frames = r->ControlCount / dimension;
            if (frames < 1) {
                copyIdentity(result, identity, dimension);
                return;
            }
            frame = frame < 0 ? 0 : frame >= frames ? frames - 1 : frame;
            std::memcpy(result, static_cast<const float*>(r->Controls) + int64_t(frame) * dimension,
                        size_t(dimension) * sizeof(float));
            return;
        }
        int32_t frames = tsnCurveKnotCount(curve);
        // Both tests come before extraction: zero frames would clamp the index to -1, and a
        // different dimension would write the wrong number of floats.
        if (frames < 1 || rowOf(curve).DimensionOf(curve) != dimension) {
            copyIdentity(result, identity, dimension);
            return;
        }
        frame = frame < 0 ? 0 : frame >= frames ? frames - 1 : frame;
        tsnCurveExtractKnot(curve, frame, result, identity);
        return;
    }

    const int32_t degree = curve->CurveData[1];
    if (degree > 3) {
        TSN_PARAMETER_FAILED(Curve);
        // Unlike the other rejections here, this one leaves result unwritten.
        return;
    }
    // The window buffers hold 6 knots of 9 floats; a dimension other than the curve's own would
    // also misplace what extraction writes.
    const int32_t width = degree == 0 ? 1 : 2 * degree;
    if (rowOf(curve).DimensionOf(curve) != dimension || width * dimension > 56 || tsnCurveKnotCount(curve) < 1) {
        copyIdentity(result, identity, dimension);
        return;
    }
    // One knot spans no interval (every window knot would be a copy of it: 0 / 0); its control
    // is the curve's value.
    if (tsnCurveKnotCount(curve) == 1) {
        tsnCurveExtractKnot(curve, 0, result, identity);
        return;
    }
    evaluateWindow(TableAccess{}, context, dimension, curve, degree, tsnCurveFindKnot(curve, context->Time), result,
                   identity, normalised);
}

template <class Access>
void evaluateWindow(const Access& a, const tsnCurveSampleContext* context, int32_t dimension,
                    const tessel_curve2* curve, int32_t degree, int32_t k, float* result, const float* identity,
                    bool normalised)
{
    const float t = context->Time;
    float knotBuffer[8];
    float controlBuffer[56];
    const float* knots = nullptr;
    const float* controls = nullptr;
    // Wrapping passes the curve as its own neighbour and null clamps that end, so within an
    // evaluation the neighbours are never identities. The final true limits decoding to the
    // controls the kernel reads.
    bool acrossEnd = buildWindow(a, dimension, context->WrapBefore ? curve : nullptr, curve,
                                 context->WrapAfter ? curve : nullptr, context->Duration, k, knotBuffer,
                                 controlBuffer, &knots, &controls, identity, true);
    // A segment without length (repeated last knots sampled on or past them, or a clamped start
    // before a first knot above 0) would divide 0 by 0: its value is the control at its knot.
    if (degree > 0 && !(knots[0] > knots[-1])) {
        std::memcpy(result, controls, size_t(dimension) * sizeof(float));
        return;
    }
    // A quaternion and its negation are the same rotation, but blending them across a loop seam
    // would pass near zero. The signs are aligned for the degree + 1 controls that get blended,
    // and only in the buffer, because an inside window may point into the read-only curve.
    if (acrossEnd && normalised && dimension == 4)
        tsnEnsureQuaternionContinuity(degree + 1, controlBuffer);
    a.evaluate(degree, dimension, normalised, knots, controls, t, result);
}

} // namespace

void tsnCurveEvaluate(const tsnCurveSampleContext* context, int32_t dimension, const tessel_curve2* curve,
                      float* result, const float* identity, bool normalised)
{
    if (!context || !curve || !result || dimension <= 0) {
        TSN_PARAMETER_FAILED(Curve);
        return;
    }
    // The common cases first: float positions and orientations sampled inside their knots, or
    // across their ends with the knot already found.
    int32_t acrossEnd = -1;
    if (dimension == 3 && !normalised &&
        tsnKernel::sampleFloatSplineInPlace<3, false>(context, curve, result, &acrossEnd))
        return;
    if (dimension == 4 && normalised && tsnKernel::sampleFloatSplineInPlace<4, true>(context, curve, result, &acrossEnd))
        return;
    // A non-negative value is the knot the fast sampler found before it gave up at a curve end, so
    // the search is not repeated.
    if (acrossEnd >= 0) {
        tsnEvaluateFloatSplineAcrossEnds(context, dimension, curve, acrossEnd, result, identity, normalised);
        return;
    }
    // Quantised curves sampled inside their knots: decoded straight from the record.
    if (curve->CurveData && curve->CurveData[0] >= tsnDaK16uC16u &&
        tsnSampleQuantisedInside(context, dimension, curve, result, normalised))
        return;
    // Curves marked 255 arrive here too: their byte passes the comparison above, but the quantised
    // sampler declines them, and the general path then supplies the identity.
    evaluateGeneral(context, dimension, curve, result, identity, normalised);
}

void tsnEvaluateFloatSplineAcrossEnds(const tsnCurveSampleContext* context, int32_t dimension,
                                      const tessel_curve2* curve, int32_t knot, float* result, const float* identity,
                                      bool normalised)
{
    // What evaluateGeneral does for such a curve once it has found the knot.
    const int32_t degree = curve->CurveData[1];
    // Nothing is checked here: the curve must be a float spline of degree 1 to 3, and any
    // dimension other than 3 is treated as 4.
    if (dimension == 3)
        evaluateWindow(FloatAccess<3>{}, context, 3, curve, degree, knot, result, identity, normalised);
    else
        evaluateWindow(FloatAccess<4>{}, context, 4, curve, degree, knot, result, identity, normalised);
}

// Splits a sample into which controls to blend and how much of each, so the result can be applied
// to control data separately from the knot work.
void tsnPlanFloatSplineAcrossEnds(const tsnCurveSampleContext* context, const tessel_curve2* curve, int32_t knot,
                                  tsnKernel::SegmentPlan* plan)
{
    // The window evaluateWindow builds for such a curve, with knot indices for controls.
    const int32_t degree = curve->CurveData[1];
    float knotBuffer[8];
    float slotBuffer[56];
    const float* knots = nullptr;
    const float* slots = nullptr;
    // Dimension 1 makes each index occupy one float of the slot buffer. Across records the case in
    // which evaluateWindow would align quaternion signs; no alignment is done here.
    plan->Across = buildWindow(IndexAccess{}, 1, context->WrapBefore ? curve : nullptr, curve,
                               context->WrapAfter ? curve : nullptr, context->Duration, knot, knotBuffer, slotBuffer,
                               &knots, &slots, nullptr);
    // Copies the first degree + 1 entries of the window. For degree 2, knot 1 and a curve of 5
    // knots wrapped at its start, the slots are 3, 0 and 1, the 3 coming from the previous loop.
    for (int32_t j = 0; j <= degree; ++j)
        std::memcpy(&plan->Slots[j], slots - degree + j, sizeof(int32_t));
    // The same test as in evaluateWindow. A flat plan has no weights written, and its value is the
    // control in the last slot, Slots[degree].
    plan->Flat = !(knots[0] > knots[-1]);
    if (plan->Flat)
        return;
    if (degree == 1)
        tsnKernel::basis<1>(knots, context->Time, plan->Weights);
    else if (degree == 2)
        tsnKernel::basis<2>(knots, context->Time, plan->Weights);
    else
        tsnKernel::basis<3>(knots, context->Time, plan->Weights);
}
