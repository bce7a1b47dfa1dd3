#pragma once
// Animation side of the skeletal runtime: B-spline sampling, vector helpers, the curve storage
// formats, curve evaluation and track group lookups.
//
// Curves are file data: used in place, read-only, never owned. Every format record is packed
// (pointers may be unaligned); the structs below have alignment 1. Nothing here allocates or keeps
// state, so any thread may evaluate while the file stays loaded.
#include "skeletal/tsn.h"

// ---------------------------------------------------------------------------------------------
// B-spline sampling

// Index of the first knot greater than the value; count - 1 when none is; -1 for count 0.
int32_t tsnFindKnotUInt8(int32_t count, const uint8_t* knots, uint8_t value);
int32_t tsnFindKnotUInt16(int32_t count, const uint16_t* knots, uint16_t value);
// Compares bit patterns against |t| (meant for non-negative knots).
int32_t tsnFindKnotFloat(int32_t count, const float* knots, float t);

// knots and controls address window entry D (degree); the segment runs from knots[-1] to knots[0].
typedef void tsnBSplineKernel(const float* knots, const float* controls, float t, float* result);
typedef void tsnBSplineGenericKernel(const float* knots, const float* controls, int32_t dimension, bool normalise,
                                     float t, float* result);
extern tsnBSplineKernel* const tsnBSplineKernels[4][10];
extern tsnBSplineKernel* const tsnBSplineNormalizedKernels[4][10];
extern tsnBSplineGenericKernel* const tsnBSplineGenericKernels[4];

// Degree above 3: logged (BSpline), result left alone.
void tsnEvaluateBSpline(int32_t degree, int32_t dimension, bool normalise, const float* knots, const float* controls,
                        float t, float* result);
// Negates each quaternion whose dot product with the previous one is negative or NaN.
void tsnEnsureQuaternionContinuity(int32_t count, float* quaternions);

// ---------------------------------------------------------------------------------------------
// Vector helpers (quaternions x, y, z, w; 3x3 row-major for column vectors; 4x4 affine row vectors)

float tsnFloatSumOfSquares(const float* values, int32_t count);  // 0 for count <= 0
void tsnFloatScale(float* values, float factor, int32_t count);
void tsnQuatMultiply(float* out, const float* a, const float* b);  // out may alias a or b
void tsnQuatToMatrix3(float* out, const float* q);                 // q not normalised
void tsnMatrix3Multiply(float* out, const float* a, const float* b);  // out aliases neither
// False (out's 3x3 untouched) for a singular 3x3; last column and translation always written.
bool tsnAffine4x4Invert(float* out, const float* m);
inline constexpr auto tsnFloatSumSquares = tsnFloatSumOfSquares;

// ---------------------------------------------------------------------------------------------
// Curve format records (offsets of the 8-byte-pointer layout)

enum tsnCurveFormat : uint8_t {
    tsnDaKeyframes32f = 0,
    tsnDaK32fC32f,
    tsnDaIdentity,
    tsnDaConstant32f,
    tsnD3Constant32f,
    tsnD4Constant32f,
    tsnDaK16uC16u,
    tsnDaK8uC8u,
    tsnD4nK16uC15u,
    tsnD4nK8uC7u,
    tsnD3K16uC16u,
    tsnD3K8uC8u,
    tsnD9I1K16uC16u,
    tsnD9I3K16uC16u,
    tsnD9I1K8uC8u,
    tsnD9I3K8uC8u,
    tsnD3I1K32fC32f,
    tsnD3I1K16uC16u,
    tsnD3I1K8uC8u,
    tsnCurveFormatCount,
    tsnCurveFormatInvalid = 255,  // no format matched, or the load check refused the curve
};

#pragma pack(push, 1)
struct tsnCurveDataHeader {
    uint8_t Format;
    uint8_t Degree;
};
struct tsnCurveDataDaKeyframes32f {
    tsnCurveDataHeader Header;
    int16_t Dimension;
    int32_t ControlCount;
    float* Controls;
};
struct tsnCurveDataDaK32fC32f {
    tsnCurveDataHeader Header;
    int16_t Padding;
    int32_t KnotCount;
    float* Knots;
    int32_t ControlCount;
    float* Controls;
};
struct tsnCurveDataDaIdentity {
    tsnCurveDataHeader Header;
    int16_t Dimension;
};
struct tsnCurveDataDaConstant32f {
    tsnCurveDataHeader Header;
    int16_t Padding;
    int32_t ControlCount;
    float* Controls;
};
struct tsnCurveDataD3Constant32f {
    tsnCurveDataHeader Header;
    int16_t Padding;
    float Controls[3];
};
struct tsnCurveDataD4Constant32f {
    tsnCurveDataHeader Header;
    int16_t Padding;
    float Controls[4];
};
template <typename T>
struct tsnCurveDataDaQuantised {  // DaK16uC16u, DaK8uC8u
    tsnCurveDataHeader Header;
    uint16_t OneOverKnotScaleTrunc;
    int32_t ControlScaleOffsetCount;
    float* ControlScaleOffsets;
    int32_t KnotControlCount;
    T* KnotsControls;
};
template <typename T>
struct tsnCurveDataD4nQuantised {  // D4nK16uC15u, D4nK8uC7u
    tsnCurveDataHeader Header;
    uint16_t ScaleOffsetTableEntries;
    float OneOverKnotScale;
    int32_t KnotControlCount;
    T* KnotsControls;
};
template <typename T>
struct tsnCurveDataD3Quantised {  // D3K*, D9I3K*, D3I1K* (Padding for the float form)
    tsnCurveDataHeader Header;
    uint16_t OneOverKnotScaleTrunc;
    float ControlScales[3];
    float ControlOffsets[3];
    int32_t KnotControlCount;
    T* KnotsControls;
};
template <typename T>
struct tsnCurveDataD9I1Quantised {  // D9I1K16uC16u, D9I1K8uC8u
    tsnCurveDataHeader Header;
    uint16_t OneOverKnotScaleTrunc;
    float ControlScale;
    float ControlOffset;
    int32_t KnotControlCount;
    T* KnotsControls;
};
#pragma pack(pop)

typedef tsnCurveDataDaQuantised<uint16_t> tsnCurveDataDaK16uC16u;
typedef tsnCurveDataDaQuantised<uint8_t> tsnCurveDataDaK8uC8u;
typedef tsnCurveDataD4nQuantised<uint16_t> tsnCurveDataD4nK16uC15u;
typedef tsnCurveDataD4nQuantised<uint8_t> tsnCurveDataD4nK8uC7u;
typedef tsnCurveDataD3Quantised<uint16_t> tsnCurveDataD3K16uC16u;
typedef tsnCurveDataD3Quantised<uint8_t> tsnCurveDataD3K8uC8u;
typedef tsnCurveDataD9I1Quantised<uint16_t> tsnCurveDataD9I1K16uC16u;
typedef tsnCurveDataD9I1Quantised<uint8_t> tsnCurveDataD9I1K8uC8u;
typedef tsnCurveDataD3Quantised<uint16_t> tsnCurveDataD9I3K16uC16u;
typedef tsnCurveDataD3Quantised<uint8_t> tsnCurveDataD9I3K8uC8u;
typedef tsnCurveDataD3Quantised<float> tsnCurveDataD3I1K32fC32f;
typedef tsnCurveDataD3Quantised<uint16_t> tsnCurveDataD3I1K16uC16u;
typedef tsnCurveDataD3Quantised<uint8_t> tsnCurveDataD3I1K8uC8u;

static_assert(sizeof(tsnCurveDataDaKeyframes32f) == 16 && offsetof(tsnCurveDataDaKeyframes32f, Controls) == 8);
static_assert(sizeof(tsnCurveDataDaK32fC32f) == 28 && offsetof(tsnCurveDataDaK32fC32f, Knots) == 8 &&
              offsetof(tsnCurveDataDaK32fC32f, ControlCount) == 16 && offsetof(tsnCurveDataDaK32fC32f, Controls) == 20);
static_assert(sizeof(tsnCurveDataDaIdentity) == 4);
static_assert(sizeof(tsnCurveDataDaConstant32f) == 16 && offsetof(tsnCurveDataDaConstant32f, Controls) == 8);
static_assert(sizeof(tsnCurveDataD3Constant32f) == 16 && sizeof(tsnCurveDataD4Constant32f) == 20);
static_assert(sizeof(tsnCurveDataDaK16uC16u) == 28 && offsetof(tsnCurveDataDaK16uC16u, KnotControlCount) == 16 &&
              offsetof(tsnCurveDataDaK16uC16u, KnotsControls) == 20 && sizeof(tsnCurveDataDaK8uC8u) == 28);
static_assert(sizeof(tsnCurveDataD4nK16uC15u) == 20 && offsetof(tsnCurveDataD4nK16uC15u, OneOverKnotScale) == 4 &&
              offsetof(tsnCurveDataD4nK16uC15u, KnotsControls) == 12 && sizeof(tsnCurveDataD4nK8uC7u) == 20);
static_assert(sizeof(tsnCurveDataD3K16uC16u) == 40 && offsetof(tsnCurveDataD3K16uC16u, ControlOffsets) == 16 &&
              offsetof(tsnCurveDataD3K16uC16u, KnotControlCount) == 28 &&
              offsetof(tsnCurveDataD3K16uC16u, KnotsControls) == 32);
static_assert(sizeof(tsnCurveDataD3K8uC8u) == 40 && sizeof(tsnCurveDataD3I1K32fC32f) == 40);
static_assert(sizeof(tsnCurveDataD9I1K16uC16u) == 24 && offsetof(tsnCurveDataD9I1K16uC16u, ControlOffset) == 8 &&
              offsetof(tsnCurveDataD9I1K16uC16u, KnotsControls) == 16 && sizeof(tsnCurveDataD9I1K8uC8u) == 24);

// 16 (scale, offset) rows for D4n components; rows 8-15 mirror rows 0-7.
extern const float tsnQuatRangeTable[16][2];

// Per-format operations (slots 1 to 5; slots 6 to 11 are empty in this build).
typedef int32_t tsnCurveDimensionOf(const tessel_curve2* curve);
typedef int32_t tsnCurveKnotCountOf(const tessel_curve2* curve);
typedef int32_t tsnCurveFindKnotOp(const tessel_curve2* curve, float t);
typedef int32_t tsnCurveFindKnotNearOp(const tessel_curve2* curve, float t, int32_t hint);
typedef void tsnCurveExtractKnotsOp(const tessel_curve2* curve, int32_t first, int32_t count, float* times,
                                    float* controls, const float* identity);
struct tsnCurveFormatEntry {
    const tsnMemberDefinition* TypeDefinition;
    const char* FormatName;
    tsnCurveDimensionOf* DimensionOf;
    tsnCurveKnotCountOf* KnotCountOf;
    tsnCurveFindKnotOp* FindKnot;
    tsnCurveFindKnotNearOp* FindKnotNear;
    tsnCurveExtractKnotsOp* ExtractKnots;
    void* Unused6;
    void* Unused7;
    void* StoreKnots;
    void* PlanStorage;
    void* CopyData;
    void* RemapComponents;
};
static_assert(sizeof(tsnCurveFormatEntry) == 13 * sizeof(void*));
extern const tsnCurveFormatEntry tsnCurveFormatTable[tsnCurveFormatCount];

// ---------------------------------------------------------------------------------------------
// Curves

struct tsnCurveSampleContext {
    float Time;
    float Duration;
    int32_t WrapBefore;
    int32_t WrapAfter;
    int32_t FrameIndex;
};
static_assert(sizeof(tsnCurveSampleContext) == 20);

int32_t tsnCurveFormatIndex(const tsnMemberDefinition* type);  // row 0-18, or -1
void tsnCurveSetFormatFromType(tessel_curve2* curve);            // 255 when no row matches
// Makes the curve a DaK32fC32f over the given arrays (nothing copied; record is 28 bytes).
void tsnCurveInitDaK32fC32f(tessel_curve2* curve, void* record, int32_t knotCount, int32_t degree, int32_t dimension,
                            float* knots, float* controls);
// Load-time check of one curve against its track's dimension: known format, counts covering
// knots times dimension, arrays present. A refused curve gets format 255 (evaluated as identity)
// and one log line. Returns whether the curve passed.
bool tsnCurveCheck(tessel_curve2* curve, int32_t dimension);
// tsnCurveCheck over the three curves of every transform track (dimensions 4, 3, 9); returns how
// many were refused. Vector tracks are not sampled here and are left alone.
int32_t tsnCheckTrackGroupCurves(track_group* group);

bool tsnCurveIsIdentity(const tessel_curve2* curve);
bool tsnCurveIsConstantOrIdentity(const tessel_curve2* curve);
bool tsnCurveIsConstant(const tessel_curve2* curve);
// tsnCurveIsKeyframed is declared in tsn.h (the file side asks it too).
const tsnCurveDataDaK32fC32f* tsnCurveDaK32fC32fData(const tessel_curve2* curve);
int32_t tsnCurveDimension(const tessel_curve2* curve);  // the format's DimensionOf; 0 when unknown
int32_t tsnCurveKnotCount(const tessel_curve2* curve);
int32_t tsnCurveFindKnot(const tessel_curve2* curve, float t);
void tsnCurveExtractKnots(const tessel_curve2* curve, int32_t first, int32_t count, float* times, float* controls,
                          const float* identity);
float tsnCurveExtractKnot(const tessel_curve2* curve, int32_t index, float* controls, const float* identity);
// Window of 2 * degree knots (1 for degree 0) around knot index i; see tsnEvaluateBSpline for
// the pointers' meaning. Buffers: 8 knots, 56 control floats. True when assembled across an end.
bool tsnBuildBSplineWindow(int32_t dimension, const tessel_curve2* before, const tessel_curve2* curve,
                           const tessel_curve2* after, float loopDuration, int32_t knotIndex, float* knotBuffer,
                           float* controlBuffer, const float** knots, const float** controls, const float* identity);
// Writes dimension floats of the curve's value. Unknown or refused curves give the identity.
void tsnCurveEvaluate(const tsnCurveSampleContext* context, int32_t dimension, const tessel_curve2* curve,
                      float* result, const float* identity, bool normalised);
// A float B-spline of dimension 3 or 4 that tsnKernel::sampleFloatSplineInPlace refused only
// because its window at knot crosses the curve's ends (it gave that knot): the value
// tsnCurveEvaluate gives, without searching again.
void tsnEvaluateFloatSplineAcrossEnds(const tsnCurveSampleContext* context, int32_t dimension,
                                      const tessel_curve2* curve, int32_t knot, float* result, const float* identity,
                                      bool normalised);

// A quantised curve (formats DaK16uC16u to D3I1K8uC8u) sampled where its window lies inside its
// knots: the value tsnCurveEvaluate gives, decoded straight from the record. False, with nothing
// written, for any other curve, dimension or window.
bool tsnSampleQuantisedInside(const tsnCurveSampleContext* context, int32_t dimension, const tessel_curve2* curve,
                              float* result, bool normalised);

// ---------------------------------------------------------------------------------------------
// Track groups

// Binary search when AccumulationFlags has 0x2 (tracks sorted by name), else linear. -1 / false
// for a null group or an absent name.
bool tsnFindTransformTrack(const track_group* group, const char* name, int32_t* index);
void tsnGetAccumulationFlags(const track_group* group, uint32_t* low, int32_t* high);
