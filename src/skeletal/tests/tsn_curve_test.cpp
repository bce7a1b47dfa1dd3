// Curve formats, windows and evaluation on hand-worked records; B-spline helpers; track lookups.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "log_recorder.h"
#include "../../../tests/fakes/curve_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Quaternions are stored x, y, z, w, so the identity has its 1 in the last place.
const float kQuatIdentity[4] = {0, 0, 0, 1};
const float kZero3[3] = {0, 0, 0};

// A DaK32fC32f record over caller arrays.
struct FloatCurve {
    // The record is packed: format at 0, degree at 1, padding at 2, knot count at 4, knot pointer
    // at 8, control count at 16 and control pointer at 20, 28 bytes in all. The curve points into
    // this array, so a FloatCurve has to be used where it was built and not copied or moved.
    uint8_t record[28] = {};
    tessel_curve2 curve{};
    // The vectors are declared after the record, but the body runs once all members are
    // initialised, so the pointers handed to the record refer to the members and not to the
    // moved-from parameters.
    FloatCurve(int degree, std::vector<float> k, std::vector<float> c) : knots(std::move(k)), controls(std::move(c))
    {
        // The dimension follows from the array lengths: 4 knots and 12 controls make 3. Without
        // knots it is 0, which also avoids the division.
        int dim = knots.empty() ? 0 : int(controls.size() / knots.size());
        tsnCurveInitDaK32fC32f(&curve, record, int32_t(knots.size()), degree, dim, knots.data(), controls.data());
        // With no knots and dimension 0 the record would hold no controls at all, so their number
        // is stored here by hand. This gives the keyframed form; with both vectors empty it stays
        // 0 and the curve is an identity.
        if (knots.empty()) {
            int32_t count = int32_t(controls.size());
            std::memcpy(record + 16, &count, 4);
        }
    }
    std::vector<float> knots, controls;
};

// Sets the type and the matching format byte only; the caller fills in the rest of the record and
// keeps it alive, since the curve stores just its address.
tessel_curve2 curveOf(uint8_t* record, int format)
{
    tessel_curve2 c;
    c.CurveDataType = tsnCurveFormatTable[format].TypeDefinition;
    c.CurveData = record;
    record[0] = uint8_t(format);
    return c;
}

// Needed for the packed records, where a pointer can lie at offset 20, which is not a multiple of
// 8.
template <typename T>
void put(uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

} // namespace

// ------------------------------------------------------------------------------------------
// Knot searches

TEST(TsnBSpline, KnotSearches)
{
    // The search returns the first knot strictly above the value, or the last knot if there is
    // none: 9 finds index 1, 10 steps past its equal to index 2, and 255 stays at 2.
    const uint8_t k8[] = {0, 10, 20};
    struct {
        uint8_t value;
        int expected;
    } rows[] = {{0, 1}, {9, 1}, {10, 2}, {25, 2}, {255, 2}};
    for (auto r : rows)
        EXPECT_EQ(tsnFindKnotUInt8(3, k8, r.value), r.expected) << int(r.value);
    // Without knots there is no index to give, and the result is -1.
    EXPECT_EQ(tsnFindKnotUInt8(0, k8, 5), -1);
    const uint16_t k16[] = {0, 1000, 1000, 1000, 60000};
    EXPECT_EQ(tsnFindKnotUInt16(5, k16, 1000), 4);  // equal knots: after all of them
    EXPECT_EQ(tsnFindKnotUInt16(5, k16, 999), 1);
    EXPECT_EQ(tsnFindKnotUInt16(0, k16, 1), -1);
    const float kf[] = {0.0f, 0.5f, 1.0f};
    EXPECT_EQ(tsnFindKnotFloat(3, kf, 0.5f), 2);
    // The float search goes by the size of the time without its sign: -0.25 is looked up as 0.25,
    // and the first knot above that is 0.5 at index 1.
    EXPECT_EQ(tsnFindKnotFloat(3, kf, -0.25f), 1);
    EXPECT_EQ(tsnFindKnotFloat(3, kf, 0.0f), 1);
    EXPECT_EQ(tsnFindKnotFloat(3, kf, 7.0f), 2);
    EXPECT_EQ(tsnFindKnotFloat(0, kf, 0.5f), -1);
}

TEST(TsnBSpline, StepCurveHoldsTheNextKnotsControl)
{
    FloatCurve c(0, {0, 1, 2}, {10, 20, 30});
    // The fields are the time, the duration of one loop, whether the curve continues before its
    // start, whether it continues after its end, and the frame for keyframed curves.
    tsnCurveSampleContext ctx{0.5f, 2.0f, 0, 0, 0};
    float v = -1;
    tsnCurveEvaluate(&ctx, 1, &c.curve, &v, kZero3, false);
    // Time 0.5 finds knot 1, and a step curve returns the control at the index found, hence 20 and
    // not 10. At time 1 the search steps past the equal knot to index 2.
    EXPECT_EQ(v, 20);
    ctx.Time = 1.0f;
    tsnCurveEvaluate(&ctx, 1, &c.curve, &v, kZero3, false);
    EXPECT_EQ(v, 30);
}

TEST(TsnBSpline, EvaluateDispatch)
{
    LogRecorder log;
    float knots[6] = {0, 1, 2, 3, 4, 5};
    float controls[6 * 5] = {};
    // Values from -2 to 4 in a cycle of seven, which does not line up with the five components, so
    // the columns differ from one another.
    for (int i = 0; i < 30; ++i)
        controls[i] = float(i % 7) - 2.0f;
    float result[5] = {7, 7, 7, 7, 7};
    // There is no kernel for degree 4: the call logs one line and leaves the result as it was. The
    // knot and control pointers aim into the arrays because the kernels also read entries before
    // them.
    tsnEvaluateBSpline(4, 3, false, knots + 3, controls + 9, 2.5f, result);
    EXPECT_EQ(result[0], 7);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0].Text, "Parameter check failed. (Verbose logging disabled)");
    EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::BSpline));
    EXPECT_EQ(log.Messages[0].File, "tessel_bspline");

    // Degree 0 copies even with normalise set.
    float q[4] = {0, 0, 0, 2};
    // A single control is copied as it stands, so w stays 2 although unit length was asked for.
    tsnEvaluateBSpline(0, 4, true, knots, q, 0.5f, result);
    EXPECT_EQ(result[3], 2.0f);

    // Degree 2, dimension 5 goes to the generic kernel: same values as dimension 1, per component.
    float generic[5], single[1];
    float col[3];
    // The pointers name the knot that ends the segment. Degree 2 reads the knots from two before
    // it to one after it and the controls of three knots, so knots + 2 and row 2 of the controls
    // (2 * 5 = 10) are the first usable positions.
    tsnEvaluateBSpline(2, 5, false, knots + 2, controls + 10, 2.3f, generic);
    for (int d = 0; d < 5; ++d) {
        // Gathers component d of the three control rows, so the one-dimensional kernel sees the
        // same spline as the generic kernel does in that component.
        for (int j = 0; j < 3; ++j)
            col[j] = controls[j * 5 + d];
        tsnEvaluateBSpline(2, 1, false, knots + 2, col + 2, 2.3f, single);
        EXPECT_FLOAT_EQ(generic[d], single[0]);
    }
    // Linear at dimension 4 normalised gives unit length.
    float qs[8] = {0, 0, 0, 1, 0, 0, 1, 0};
    // Halfway between w = 1 and z = 1 the blend is (0, 0, 0.5, 0.5), and scaled to unit length
    // both parts become the square root of one half.
    tsnEvaluateBSpline(1, 4, true, knots + 1, qs + 4, 0.5f, result);
    EXPECT_NEAR(result[2], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(result[3], std::sqrt(0.5f), 1e-6f);
    // Still the one line from degree 4: the calls after it were all served by a kernel.
    EXPECT_EQ(log.Messages.size(), 1u);
}

TEST(TsnBSpline, NormalisingKernels)
{
    // Dimension 3 takes one correction step (3 - |v|^2) / 2; dimension 4 is exact.
    float knots[2] = {0, 1};
    // Both controls are equal, so the blend is the control itself and only the normalising shows.
    // One step takes 0.9 to 0.9 * 2.19 / 2 = 0.9855, close to 1 but not equal to it.
    float v3[6] = {0.9f, 0, 0, 0.9f, 0, 0};
    float out[4];
    tsnEvaluateBSpline(1, 3, true, knots + 1, v3 + 3, 0.5f, out);
    EXPECT_FLOAT_EQ(out[0], 0.9f * (3.0f - 0.81f) / 2.0f);
    float v4[8] = {0, 0, 0, 0.5f, 0, 0, 0, 0.5f};
    // The degree is 1 here as well. A length of 0.5 is far from unit, where a single correction
    // step would give 0.6875; the exact division gives 1.
    tsnEvaluateBSpline(3 - 2, 4, true, knots + 1, v4 + 4, 0.25f, out);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    // Dimension 2 has no kernel of its own when normalising: the generic one makes it exact.
    float v2[4] = {3, 4, 3, 4};
    tsnEvaluateBSpline(1, 2, true, knots + 1, v2 + 2, 0.5f, out);
    // The vector (3, 4) has length 5, which leaves 0.6 and 0.8.
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[1], 0.8f);
}

TEST(TsnBSpline, QuaternionContinuity)
{
    // Each quaternion is compared with its already corrected neighbour: the second is negated to
    // match the first, and the third then agrees with it and stays as it is.
    float run[12] = {0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 1};
    tsnEnsureQuaternionContinuity(3, run);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run[4 * i + 3], 1.0f);
    // The first quaternion sets the sign for the run and is never changed, even with a negative w.
    // The second is negated as a whole, so its y turns from 0.1 to -0.1 too.
    float start[8] = {0, 0, 0, -1, 0, 0.1f, 0, 1};
    tsnEnsureQuaternionContinuity(2, start);
    EXPECT_EQ(start[3], -1.0f);
    EXPECT_EQ(start[7], -1.0f);
    EXPECT_EQ(start[5], -0.1f);
}

TEST(TsnBSpline, VectorHelpers)
{
    // Eleven is a multiple of neither 4 nor 8, so a loop that takes elements in such groups has
    // some left over. The sum of the squares of 1 to 11 is 11 * 12 * 23 / 6 = 506.
    float v[11];
    for (int i = 0; i < 11; ++i)
        v[i] = float(i + 1);
    EXPECT_EQ(tsnFloatSumOfSquares(v, 11), 506.0f);
    EXPECT_EQ(tsnFloatSumOfSquares(v, 0), 0.0f);
    // A negative count is treated like an empty vector: the sum is 0, and scaling, even by 0,
    // changes nothing.
    EXPECT_EQ(tsnFloatSumOfSquares(v, -3), 0.0f);
    tsnFloatScale(v, 2.0f, 11);
    EXPECT_EQ(v[10], 22.0f);
    tsnFloatScale(v, 0.0f, -1);
    EXPECT_EQ(v[0], 2.0f);

    // Hamilton product against the matrix product of the two rotations.
    float a[4] = {0.1f, 0.2f, 0.3f, 0.927362f}, b[4] = {-0.4f, 0.1f, 0.2f, 0.888819f};
    // Turning the product into a matrix must give the product of the two matrices in the same
    // order. That fixes the order of the quaternion factors, which a test with turns about one
    // common axis could not show.
    float ab[4], ma[9], mb[9], mab[9], mprod[9];
    tsnQuatMultiply(ab, a, b);
    tsnQuatToMatrix3(ma, a);
    tsnQuatToMatrix3(mb, b);
    tsnQuatToMatrix3(mab, ab);
    tsnMatrix3Multiply(mprod, ma, mb);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(mab[i], mprod[i], 1e-5f) << i;
    float copy[4] = {a[0], a[1], a[2], a[3]};
    tsnQuatMultiply(copy, copy, b);  // out may alias
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(copy[i], ab[i]);
    // A z turn by 90 degrees takes x to y (column vectors).
    float z90[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}, m[9];
    tsnQuatToMatrix3(m, z90);
    // The matrices are stored row by row. With column vectors the image of x is column 0, so its y
    // part is element 3; were the matrix transposed, elements 1 and 3 would swap signs.
    EXPECT_NEAR(m[3], 1.0f, 1e-6f);  // row 1, column 0
    EXPECT_NEAR(m[1], -1.0f, 1e-6f);
}

TEST(TsnBSpline, AffineInverse)
{
    // Rotation about z by 90 degrees (row vectors: x -> y) at (1, 2, 3).
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    float out[16];
    ASSERT_TRUE(tsnAffine4x4Invert(out, m));
    // The rotation part is the transpose. The translation is the old one, turned back and negated:
    // (1, 2, 3) turned back is (2, -1, 3), which gives (-2, 1, -3) in the last row.
    const float expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;

    // The second row is zero, so the determinant is 0 and there is no inverse.
    const float singular[16] = {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 7, 8, 9, 1};
    float kept[16];
    for (int i = 0; i < 16; ++i)
        kept[i] = 42.0f;
    // On failure the output is not left wholly alone: the rotation entries checked keep their old
    // value, but elements 3 and 15 of the fixed fourth column have been written. A caller that
    // needs its old matrix must keep a copy.
    EXPECT_FALSE(tsnAffine4x4Invert(kept, singular));
    EXPECT_EQ(kept[0], 42.0f);
    EXPECT_EQ(kept[10], 42.0f);
    EXPECT_EQ(kept[3], 0.0f);
    EXPECT_EQ(kept[15], 1.0f);
}

// ------------------------------------------------------------------------------------------
// Formats

TEST(TsnCurveFormat, RecordsAndTable)
{
    // The order is the order of the format byte: the position in this list is the number a record
    // stores in its first byte, so a new format cannot be put in the middle.
    const char* names[] = {"DaKeyframes32f", "DaK32fC32f",  "DaIdentity",   "DaConstant32f", "D3Constant32f",
                           "D4Constant32f",  "DaK16uC16u",  "DaK8uC8u",     "D4nK16uC15u",   "D4nK8uC7u",
                           "D3K16uC16u",     "D3K8uC8u",    "D9I1K16uC16u", "D9I3K16uC16u",  "D9I1K8uC8u",
                           "D9I3K8uC8u",     "D3I1K32fC32f", "D3I1K16uC16u", "D3I1K8uC8u"};
    // Packed sizes with 8-byte pointers. A 28-byte record is 1 + 1 + 2 + 4 + 8 + 4 + 8, with no
    // gap before either pointer.
    const int sizes[] = {16, 28, 4, 16, 16, 20, 28, 28, 20, 20, 40, 40, 24, 40, 24, 40, 40, 40, 40};
    for (int row = 0; row < tsnCurveFormatCount; ++row) {
        const tsnCurveFormatEntry& e = tsnCurveFormatTable[row];
        EXPECT_STREQ(e.FormatName, names[row]);
        EXPECT_EQ(tsnGetTypeSize(e.TypeDefinition), sizes[row]) << names[row];
        EXPECT_EQ(std::string(e.TypeDefinition[0].Name), std::string("CurveDataHeader_") + names[row]);
        EXPECT_EQ(tsnCurveFormatIndex(e.TypeDefinition), row);
        // These five functions exist for each format, so callers can use them without a null
        // check. The entries tested after them are null in each row and must not be called.
        EXPECT_TRUE(e.DimensionOf && e.KnotCountOf && e.FindKnot && e.FindKnotNear && e.ExtractKnots);
        EXPECT_FALSE(e.Unused6 || e.Unused7 || e.StoreKnots || e.PlanStorage || e.CopyData || e.RemapComponents);
    }
    // The same members with one name changed match no format.
    std::vector<tsnMemberDefinition> copy;
    // Copies the terminating row as well, since the comparison needs it to find the end of the
    // table.
    for (const tsnMemberDefinition* m = tsnCurveFormatTable[tsnDaK16uC16u].TypeDefinition;; ++m) {
        copy.push_back(*m);
        if (m->Type == EndMember)
            break;
    }
    // The copy lies at another address and still matches, so a type is recognised by its contents.
    // That is what a definition which is not the table's own array needs.
    EXPECT_EQ(tsnCurveFormatIndex(copy.data()), tsnDaK16uC16u);
    copy[2].Name = "ControlScaleOffset";
    EXPECT_EQ(tsnCurveFormatIndex(copy.data()), -1);
    // No type gives -1 as well, the same answer as an unknown one.
    EXPECT_EQ(tsnCurveFormatIndex(nullptr), -1);

    // The upper eight rows are the lower eight with both entries negated, so the fourth bit of a
    // row number only chooses the sign.
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(tsnQuatRangeTable[row + 8][0], -tsnQuatRangeTable[row][0]);
        EXPECT_EQ(tsnQuatRangeTable[row + 8][1], -tsnQuatRangeTable[row][1]);
    }
}

TEST(TsnCurveFormat, QuantisedKnotSearchAndTimes)
{
    // DaK16uC16u, dimension 1, knot scale 32 (0x4200 << 16).
    uint16_t values[] = {0, 16, 47, 48, 64, /* controls */ 1, 2, 3, 4, 5};
    // One scale and one offset for the single component. Their count at offset 4 is 2, from which
    // the dimension 1 follows.
    float so[] = {1.0f, 0.0f};
    uint8_t rec[28] = {};
    tessel_curve2 c = curveOf(rec, tsnDaK16uC16u);
    // The record keeps just the upper half of the knot scale as a float: 32.0 is 0x42000000, so
    // 0x4200 is stored.
    put<uint16_t>(rec + 2, 0x4200);
    put<int32_t>(rec + 4, 2);
    put<float*>(rec + 8, so);
    // Counts knots and controls together. With dimension 1 each knot takes two entries, so 10
    // entries make 5 knots.
    put<int32_t>(rec + 16, 10);
    put<uint16_t*>(rec + 20, values);
    EXPECT_EQ(tsnCurveKnotCount(&c), 5);
    float times[5];
    tsnCurveExtractKnots(&c, 0, 5, times, nullptr, nullptr);
    // A stored key divided by the knot scale is the time: 48 / 32 = 1.5.
    EXPECT_EQ(times[3], 1.5f);
    EXPECT_EQ(tsnCurveFindKnot(&c, 1.49f), 3);  // key 47: first knot above is 48
    // The time is scaled to key 48, which equals knot 3, and the search goes on to the first knot
    // above it.
    EXPECT_EQ(tsnCurveFindKnot(&c, 1.5f), 4);
    EXPECT_EQ(tsnCurveFindKnot(&c, 100.0f), 4);

    // Negative times wrap to the highest key: the last knot.
    put<uint16_t>(rec + 2, 0x41F0);  // 30
    // -0.01 * 30 is -0.3, which rounds down to -1, and in 16 bits that is 65535, above all the
    // knots here.
    EXPECT_EQ(tsnCurveFindKnot(&c, -0.01f), 4);
    // Six entries make three knots, the last two at the top of the 16-bit range, so that
    // neighbouring wrapped keys can be told apart.
    uint16_t big[] = {0, 65534, 65535, 0, 0, 0};
    put<int32_t>(rec + 16, 6);
    put<uint16_t*>(rec + 20, big);
    put<uint16_t>(rec + 2, 0x4000);  // 2
    // A negative product is cut towards zero and then lowered by one, even when it is already
    // whole: -0.5 * 2 is -1 and becomes -2, which is 65534 in 16 bits.
    EXPECT_EQ(tsnCurveFindKnot(&c, -0.5f), 2);  // key 65534: first knot above is 65535
    EXPECT_EQ(tsnCurveFormatTable[tsnDaK16uC16u].FindKnotNear(&c, -0.5f, 0), 2);  // hint unused

    // 8-bit knots: key 255.
    uint8_t small[] = {0, 100, 254, 9, 9, 9};
    uint8_t rec8[28] = {};
    tessel_curve2 c8 = curveOf(rec8, tsnDaK8uC8u);
    put<uint16_t>(rec8 + 2, 0x41F0);
    put<int32_t>(rec8 + 4, 2);
    put<float*>(rec8 + 8, so);
    put<int32_t>(rec8 + 16, 6);
    put<uint8_t*>(rec8 + 20, small);
    // The key -1 is cut to 8 bits here, giving 255, which lies above the last knot at 254.
    EXPECT_EQ(tsnCurveFindKnot(&c8, -0.01f), 2);
    // Just before the knot, the product is about 99.97 and is cut to 99, so knot 1 with key 100 is
    // still the first one above.
    EXPECT_EQ(tsnCurveFindKnot(&c8, 100.0f / 30.0f - 0.001f), 1);
}

TEST(TsnCurveFormat, UnitQuaternionDecoding)
{
    // Three stored words stand for four components: the flag bits say which component is left out
    // and what sign it has, and its size follows from the unit length.
    struct Row {
        uint16_t w0, w1, w2;
        float expected[4];
    } rows[] = {
        {0, 0x8000, 0x8000, {0, 0, 0, 1}},       // w omitted, x y z at the range start 0
        {0x8000, 0x8000, 0x8000, {0, 0, 0, -1}},  // first flag: omitted one negative
    };
    for (const Row& r : rows) {
        // The leading 0 is the knot key; with the three words behind it one knot takes four
        // entries, which is the count stored at offset 8.
        uint16_t values[] = {0, r.w0, r.w1, r.w2};
        uint8_t rec[20] = {};
        tessel_curve2 c = curveOf(rec, tsnD4nK16uC15u);
        put<uint16_t>(rec + 2, 0x0777);  // row 7 for x, y, z
        put<float>(rec + 4, 30.0f);
        put<int32_t>(rec + 8, 4);
        put<uint16_t*>(rec + 12, values);
        // Filled with 9 so that each of the four components must have been written to pass.
        float q[4] = {9, 9, 9, 9};
        tsnCurveExtractKnots(&c, 0, 1, nullptr, q, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(q[i], r.expected[i]) << i;
    }
    // Squares above 1 (row 0 at its top for three components): w is 0, not NaN.
    uint8_t values8[] = {0, 127, 127 | 0x80, 127 | 0x80};
    // The range selector at offset 2 stays zero, so each stored component uses row 0, the row the
    // comment below works with.
    uint8_t rec[20] = {};
    tessel_curve2 c = curveOf(rec, tsnD4nK8uC7u);
    put<float>(rec + 4, 30.0f);
    put<int32_t>(rec + 8, 4);
    put<uint8_t*>(rec + 12, values8);
    float q[4];
    tsnCurveExtractKnots(&c, 0, 1, nullptr, q, nullptr);
    // o = 3: x, y, z at the top of row 0 (0.7071 each, squares 1.5) and w clamped to 0.
    EXPECT_NEAR(q[0], 0.70710677f, 1e-6f);
    // The omitted part is the root of 1 minus the sum of squares. Here that is 1 - 1.5 = -0.5,
    // whose root would be NaN without the clamp and would spread through the blending.
    EXPECT_EQ(q[3], 0.0f);
}

TEST(TsnCurveFormat, ReducedControls)
{
    // D9I1: s on the diagonal, exact zeros elsewhere.
    uint16_t values[] = {0, 10, /* controls */ 3, 5};
    uint8_t rec[24] = {};
    tessel_curve2 c = curveOf(rec, tsnD9I1K16uC16u);
    put<uint16_t>(rec + 2, 0x41F0);
    // Scale 0.5 and offset 1 turn the stored 3 into 2.5 and the stored 5 into 3.5.
    put<float>(rec + 4, 0.5f);
    put<float>(rec + 8, 1.0f);
    // Two knots and one control for each, although each decodes to nine floats.
    put<int32_t>(rec + 12, 4);
    put<uint16_t*>(rec + 16, values);
    float m[18];
    tsnCurveExtractKnots(&c, 0, 2, nullptr, m, nullptr);
    const float expected[9] = {2.5f, 0, 0, 0, 2.5f, 0, 0, 0, 2.5f};
    for (int i = 0; i < 9; ++i) {
        // In a 3 by 3 matrix stored row by row the diagonal lies at 0, 4 and 8, the multiples of
        // 4. The zeros are compared exactly: the offset must not leak into them.
        EXPECT_EQ(m[i], i % 4 == 0 ? 2.5f : 0.0f);
        EXPECT_EQ(m[9 + i], i % 4 == 0 ? 3.5f : 0.0f);
        (void)expected;
    }

    // D3I1K32fC32f: points on a line, float knots.
    float kc[] = {0, 1, 2, /* line parameters */ 0, 1, 2};
    uint8_t rec3[40] = {};
    tessel_curve2 l = curveOf(rec3, tsnD3I1K32fC32f);
    // Each axis has its own scale and offset, applied to the one line parameter of the knot.
    const float sc[3] = {1, 2, 3}, of[3] = {10, 20, 30};
    std::memcpy(rec3 + 4, sc, 12);
    std::memcpy(rec3 + 16, of, 12);
    // Three knot times followed by three line parameters, both as floats, in a single array.
    put<int32_t>(rec3 + 28, 6);
    put<float*>(rec3 + 32, kc);
    EXPECT_EQ(tsnCurveKnotCount(&l), 3);
    float p[3], times[2];
    // Starts at knot 2, so the output holds that knot first. Its parameter 2 gives 1 * 2 + 10, 2 *
    // 2 + 20 and 3 * 2 + 30.
    tsnCurveExtractKnots(&l, 2, 1, times, p, nullptr);
    EXPECT_EQ(times[0], 2.0f);
    EXPECT_EQ(p[0], 12.0f);
    EXPECT_EQ(p[1], 24.0f);
    EXPECT_EQ(p[2], 36.0f);
    EXPECT_EQ(tsnCurveFindKnot(&l, 1.0f), 2);
}

// The three-component formats (points, diagonals, points on a line) decode every knot to the
// very floats the encoder computed for it: value times scale plus offset, nothing else in between.
TEST(TsnCurveFormat, ThreeComponentControlsDecodeBitForBit)
{
    // A fixed seed keeps the numbers the same in each run, so a failure can be repeated.
    uint32_t seed = 4242;
    // Unsigned overflow makes the multiplication wrap. The upper 24 bits, as many as a float can
    // hold exactly, are then mapped to the range from -1 up to but not including 1.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int format : {encoder::D3K16uC16u, encoder::D3K8uC8u, encoder::D9I3K16uC16u, encoder::D9I3K8uC8u,
                       encoder::D3I1K32fC32f, encoder::D3I1K16uC16u, encoder::D3I1K8uC8u}) {
        // Relies on the line formats standing last in the enumeration. Their controls are one
        // parameter per knot, which decodes to three components.
        const bool line = format >= encoder::D3I1K32fC32f;
        encoder::Input in;
        in.format = format;
        in.degree = 3;
        in.dimension = line ? 1 : 3;
        in.scale = 32.0f;
        // The steps begin 0, 6, 12, 15 and rise throughout; the last is 19 * 5 + 1 = 96, so the
        // same keys fit the 8-bit formats.
        for (uint32_t k = 0; k < 20; ++k)
            in.knotSteps.push_back(k * 5 + (k % 3));
        for (size_t k = 0; k < in.knotSteps.size() * size_t(in.dimension); ++k)
            in.controls.push_back(7.0f * next());
        for (int d = 0; d < 3; ++d) {
            in.lineScales[d] = 3.0f * next();
            in.lineOffsets[d] = next();
        }
        encoder::Encoded e = encoder::encode(in);
        const int dimension = encoder::storedDimension(format, in.dimension);
        tessel_curve2 curve{tsnCurveFormatTable[format].TypeDefinition, e.data()};
        ASSERT_TRUE(tsnCurveCheck(&curve, dimension));
        const int32_t knots = int32_t(in.knotSteps.size());
        ASSERT_EQ(e.decoded.size(), size_t(knots) * size_t(dimension));
        // The whole run, and short runs at every start as the samplers ask for them.
        std::vector<float> got(e.decoded.size(), -99.0f);
        tsnCurveExtractKnots(&curve, 0, knots, nullptr, got.data(), nullptr);
        // Compares bytes and not values, so a different rounding in the last place, or -0 in place
        // of 0, fails.
        EXPECT_EQ(std::memcmp(got.data(), e.decoded.data(), got.size() * sizeof(float)), 0)
            << tsnCurveFormatTable[format].FormatName;
        for (int32_t first = 0; first + 4 <= knots; ++first) {
            // Sized for four knots of nine components, the widest decoded form here; four controls
            // are what one cubic segment blends.
            float run[4 * 9];
            tsnCurveExtractKnots(&curve, first, 4, nullptr, run, nullptr);
            ASSERT_EQ(std::memcmp(run, e.decoded.data() + size_t(first) * size_t(dimension),
                                  sizeof(float) * 4 * size_t(dimension)),
                      0)
                << tsnCurveFormatTable[format].FormatName << " from " << first;
        }
    }
}

TEST(TsnCurveFormat, IdentityConstantsAndKeyframes)
{
    const float ident[3] = {7, 8, 9};
    uint8_t idrec[4] = {};
    tessel_curve2 id = curveOf(idrec, tsnDaIdentity);
    // An identity record has nothing but its header, with the dimension at offset 2. The values
    // come from the array the caller passes.
    put<int16_t>(idrec + 2, 3);
    float times[2] = {5, 5}, controls[6] = {};
    tsnCurveExtractKnots(&id, 0, 1, times, controls, ident);
    EXPECT_EQ(times[0], 0.0f);
    EXPECT_EQ(controls[2], 9.0f);
    // Both places are given new markers, so the second call shows what it leaves untouched.
    times[0] = 5;
    controls[3] = -1;
    tsnCurveExtractKnots(&id, 0, 2, times, controls, ident);
    EXPECT_EQ(times[0], 5.0f);     // count 2: no time
    EXPECT_EQ(controls[3], -1.0f);  // and one identity value only

    float values[4] = {1, 2, 3, 4};
    uint8_t crec[16] = {};
    tessel_curve2 k = curveOf(crec, tsnDaConstant32f);
    put<int32_t>(crec + 4, 4);
    put<float*>(crec + 8, values);
    times[0] = 5;
    float out[8] = {};
    // A constant ignores the first knot and the count: asked for three knots from index 5, it
    // writes one time of 0 and one set of four values, and out[4] keeps its zero.
    tsnCurveExtractKnots(&k, 5, 3, times, out, nullptr);
    EXPECT_EQ(times[0], 0.0f);
    EXPECT_EQ(out[3], 4.0f);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(tsnCurveKnotCount(&k), 1);
    EXPECT_EQ(tsnCurveDimension(&k), 4);

    float frames[6] = {1, 2, 3, 4, 5, 6};
    uint8_t krec[16] = {};
    tessel_curve2 kf = curveOf(krec, tsnDaKeyframes32f);
    put<int16_t>(krec + 2, 3);
    // Six floats at dimension 3 are two frames, so frame 1 begins with the value 4.
    put<int32_t>(krec + 4, 6);
    put<float*>(krec + 8, frames);
    times[0] = 5;
    tsnCurveExtractKnots(&kf, 1, 1, times, out, nullptr);
    EXPECT_EQ(times[0], 5.0f);  // keyframes leave times alone
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(tsnCurveKnotCount(&kf), 2);
    put<int16_t>(krec + 2, 0);
    EXPECT_EQ(tsnCurveKnotCount(&kf), 0);  // dimension 0: no knots, no division
}

// ------------------------------------------------------------------------------------------
// Curve tests, construction, load check

TEST(TsnCurve, OlderRecordConversion)
{
    std::vector<float> knots = {0, 1, 2}, controls(12, 0.5f);
    uint8_t rec[28];
    // A recognisable filler, so that bytes the initialiser skips can be seen.
    std::memset(rec, 0xAB, sizeof rec);
    tessel_curve2 c{};
    // The arguments are the knot count 3, the degree 2 and the dimension 12 / 3 = 4. The record
    // stores the control count, 3 * 4 = 12, and not the dimension, which is worked out again from
    // the two counts.
    tsnCurveInitDaK32fC32f(&c, rec, 3, 2, int32_t(controls.size()) / 3, knots.data(), controls.data());
    EXPECT_EQ(c.CurveDataType, tsnCurveFormatTable[tsnDaK32fC32f].TypeDefinition);
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec[1], 2);
    EXPECT_EQ(rec[2], 0xAB);  // padding not written
    EXPECT_EQ(tsnCurveDimension(&c), 4);
    EXPECT_EQ(tsnCurveDaK32fC32fData(&c)->ControlCount, 12);
    // Zero knots with null arrays is a valid way to make an identity; the record must then report
    // dimension 0 without dividing by the knot count.
    tsnCurveInitDaK32fC32f(&c, rec, 0, 2, 0, nullptr, nullptr);
    EXPECT_TRUE(tsnCurveIsIdentity(&c));
    EXPECT_EQ(tsnCurveDimension(&c), 0);

    // Format byte from the type.
    rec[0] = 9;
    // The byte is taken from the type definition, whatever was there before. The 9 put in above
    // belongs to another format and has to disappear.
    tsnCurveSetFormatFromType(&c);
    EXPECT_EQ(rec[0], 1);
}

TEST(TsnCurve, Tests)
{
    // The four shapes are told apart by their counts alone: nothing stored is an identity, one
    // knot a constant, two or more knots a real curve, and controls without knots are keyframes.
    FloatCurve empty(1, {}, {});
    FloatCurve one(1, {0}, {1, 2, 3});
    FloatCurve two(1, {0, 1}, {1, 2});
    FloatCurve keyed(1, {}, {1, 2, 3, 4});
    struct {
        const tessel_curve2* curve;
        bool identity, constantOrIdentity, constant, keyframed;
    } rows[] = {
        {&empty.curve, true, true, false, false},
        {&one.curve, false, true, true, false},
        {&two.curve, false, false, false, false},
        {&keyed.curve, false, false, false, true},
    };
    for (auto& r : rows) {
        EXPECT_EQ(tsnCurveIsIdentity(r.curve), r.identity);
        EXPECT_EQ(tsnCurveIsConstantOrIdentity(r.curve), r.constantOrIdentity);
        EXPECT_EQ(tsnCurveIsConstant(r.curve), r.constant);
        EXPECT_EQ(tsnCurveIsKeyframed(r.curve), r.keyframed);
    }
    // The keyframe test takes a null curve and answers no.
    EXPECT_FALSE(tsnCurveIsKeyframed(nullptr));
    EXPECT_EQ(tsnCurveDaK32fC32fData(&two.curve)->KnotCount, 2);
}

TEST(TsnCurve, LoadCheckRefusesCurvesThatCouldOverrun)
{
    LogRecorder log;
    // Four knots and 12 controls give dimension 3, the dimension asked for, and nothing is logged.
    FloatCurve good(3, {0, 1, 2, 3}, std::vector<float>(12, 0.0f));
    EXPECT_TRUE(tsnCurveCheck(&good.curve, 3));
    EXPECT_TRUE(log.Messages.empty());

    struct {
        int dimension;
        std::vector<float> knots;
        size_t controls;
    } rows[] = {
        {4, {0, 1, 2, 3}, 12},  // dimension 3 on an orientation
        {9, {0, 1}, 36},        // dimension 18
        {3, {0, 1, 2}, 2},      // controls don't cover the knots
    };
    for (auto& r : rows) {
        log.clear();
        // The helper divides the lengths as integers, so 2 controls over 3 knots become dimension
        // 0. The record is then consistent in itself but has no control for any knot.
        FloatCurve bad(3, r.knots, std::vector<float>(r.controls, 1.0f));
        EXPECT_FALSE(tsnCurveCheck(&bad.curve, r.dimension));
        // A refusal is written into the record itself, so whoever shares that record sees it
        // without running the check again.
        EXPECT_EQ(bad.record[0], tsnCurveFormatInvalid);
        EXPECT_EQ(log.Messages.size(), 1u);
        // Evaluated as identity from now on, without further log lines.
        float q[4] = {5, 5, 5, 5};
        // Looping on both sides is switched on to show that a refused curve is answered before any
        // window would be built from its arrays.
        tsnCurveSampleContext ctx{0.5f, 1.0f, 1, 1, 0};
        tsnCurveEvaluate(&ctx, 4, &bad.curve, q, kQuatIdentity, true);
        EXPECT_EQ(q[3], 1.0f);
        EXPECT_EQ(log.Messages.size(), 1u);
    }

    // A type matching no format.
    log.clear();
    // A lone format member followed by the end row: well formed as a table, but equal to none of
    // the formats.
    const tsnMemberDefinition odd[] = {{UInt8Member, "Format", nullptr, 0, {}, 0},
                                       {EndMember, nullptr, nullptr, 0, {}, 0}};
    uint8_t rec[4] = {1, 1, 0, 0};
    tessel_curve2 c{odd, rec};
    EXPECT_FALSE(tsnCurveCheck(&c, 3));
    // The byte is set to 255 even though the type is unknown, so the record cannot later pass for
    // the format 1 it claimed to be.
    EXPECT_EQ(rec[0], 255);

    // A format byte that disagrees with its type.
    FloatCurve liar(1, {0, 1}, {1, 2, 3, 4, 5, 6});
    // The type says float knots while the byte claims 16-bit ones. The two formats lay out their
    // pointers and counts differently, so going by the byte would read the wrong fields.
    liar.record[0] = tsnD3K16uC16u;
    EXPECT_FALSE(tsnCurveCheck(&liar.curve, 3));

    // Quantised curves need knots.
    uint16_t none[1] = {0};
    // All zero except for the header, a count of 0 and a pointer that is not null, so it is the
    // missing knots that cause the refusal.
    uint8_t q[40] = {};
    tessel_curve2 qc = curveOf(q, tsnD3K16uC16u);
    put<int32_t>(q + 28, 0);
    put<uint16_t*>(q + 32, none);
    EXPECT_FALSE(tsnCurveCheck(&qc, 3));
}

// ------------------------------------------------------------------------------------------
// Windows

TEST(TsnCurveWindow, InsideAFloatCurveCopiesNothing)
{
    FloatCurve c(2, {0, 1, 2, 3, 4, 5}, {0, 10, 20, 30, 40, 50});
    float kb[8], cb[56];
    const float *k = nullptr, *ctl = nullptr;
    // Knot 3 at degree 2 needs the knots 1 to 4, which all exist. The result is false, meaning
    // that no buffer was used, and both pointers go straight into the curve's own arrays, at the
    // knot that ends the segment.
    EXPECT_FALSE(tsnBuildBSplineWindow(1, nullptr, &c.curve, nullptr, 5.0f, 3, kb, cb, &k, &ctl, kZero3));
    EXPECT_EQ(k, c.knots.data() + 3);
    EXPECT_EQ(ctl, c.controls.data() + 3);
}

TEST(TsnCurveWindow, ClampedAtTheStart)
{
    std::vector<float> knots, controls;
    // Controls start at 100 so that a control can never be mistaken for a knot time in the
    // buffers.
    for (int i = 0; i < 10; ++i) {
        knots.push_back(float(i));
        controls.push_back(float(100 + i));
    }
    FloatCurve c(3, knots, controls);
    float kb[8], cb[56];
    const float *k, *ctl;
    // Knot 1 at degree 3 asks for the indices -2 to 3. Without a curve before this one the two
    // negative indices repeat knot 0 and its control, so the buffers start with three equal
    // entries.
    EXPECT_TRUE(tsnBuildBSplineWindow(1, nullptr, &c.curve, nullptr, 9.0f, 1, kb, cb, &k, &ctl, kZero3));
    const float ek[6] = {0, 0, 0, 1, 2, 3}, ec[6] = {100, 100, 100, 101, 102, 103};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(kb[i], ek[i]);
        EXPECT_EQ(cb[i], ec[i]);
    }
    // The pointers lie degree entries into the buffers, so the kernels can read backwards from
    // them just as they do inside a curve.
    EXPECT_EQ(k, kb + 3);
    EXPECT_EQ(ctl, cb + 3);
}

TEST(TsnCurveWindow, LinearLoopingForwardSkipsTheLastKnot)
{
    FloatCurve c(1, {0, 1, 2, 3}, {10, 11, 12, 13});
    // The time 2.5 lies in the last interval, which ends on the knot that a loop replaces by the
    // start of the next copy.
    int i = tsnCurveFindKnot(&c.curve, 2.5f);
    EXPECT_EQ(i, 3);
    float kb[8], cb[56];
    const float *k, *ctl;
    // With the curve as its own successor, three of the four knots count. Index 3 becomes knot 0
    // of the next copy, at time 0 + 3 with control 10, and the stored last control 13 is never
    // used.
    EXPECT_TRUE(tsnBuildBSplineWindow(1, nullptr, &c.curve, &c.curve, 3.0f, i, kb, cb, &k, &ctl, kZero3));
    EXPECT_EQ(kb[0], 2.0f);
    EXPECT_EQ(kb[1], 3.0f);
    EXPECT_EQ(cb[0], 12.0f);
    EXPECT_EQ(cb[1], 10.0f);
}

TEST(TsnCurveWindow, RepeatedLastKnotIsRaised)
{
    FloatCurve c(2, {0, 1, 2, 2}, {0, 1, 2, 3});
    float kb[8], cb[56];
    const float *k, *ctl;
    // The segment runs from entry 1 to entry 2 of the buffer, here both at time 2. Raising the
    // later one by 1e-5 gives it a length, without which its weights would divide by zero. The
    // entry past the end is a copy of the last knot and is raised as well.
    EXPECT_TRUE(tsnBuildBSplineWindow(1, nullptr, &c.curve, nullptr, 2.0f, 3, kb, cb, &k, &ctl, kZero3));
    EXPECT_EQ(kb[0], 1.0f);
    EXPECT_EQ(kb[1], 2.0f);
    EXPECT_EQ(kb[2], 2.0f + 1e-5f);
    EXPECT_EQ(kb[3], 2.0f + 1e-5f);
}

TEST(TsnCurveWindow, CubicLoopingBothWays)
{
    FloatCurve c(3, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6});
    float kb[8], cb[56];
    const float *k, *ctl;
    // Knot 1 needs the indices -2 to 3. The copy before has six usable knots, as its seventh
    // coincides with knot 0, so -2 and -1 are its knots 4 and 5, moved back by the duration: 4 - 6
    // = -2 and 5 - 6 = -1.
    EXPECT_TRUE(tsnBuildBSplineWindow(1, &c.curve, &c.curve, &c.curve, 6.0f, 1, kb, cb, &k, &ctl, kZero3));
    const float ek[6] = {-2, -1, 0, 1, 2, 3}, ec[6] = {4, 5, 0, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(kb[i], ek[i]) << i;
        EXPECT_EQ(cb[i], ec[i]) << i;
    }
}

TEST(TsnCurveWindow, IdentityNeighbours)
{
    FloatCurve c(2, {0, 1, 2}, {5, 6, 7});
    uint8_t idrec[4] = {};
    tessel_curve2 id = curveOf(idrec, tsnDaIdentity);
    put<int16_t>(idrec + 2, 1);
    // An identity value of -1 occurs nowhere among the controls, so it marks exactly the entries
    // taken from a neighbour.
    const float one[1] = {-1};
    float kb[8], cb[56];
    const float *k, *ctl;
    EXPECT_TRUE(tsnBuildBSplineWindow(1, &id, &c.curve, &id, 4.0f, 2, kb, cb, &k, &ctl, one));
    // K is 2 with an after-curve; window (1, 2, 3) = knots 1, then 1 + 4.
    EXPECT_EQ(kb[0], 0.0f);
    // An identity has no knots of its own, so each entry past the end lies one more duration after
    // the last knot used: 1 + 4 and then 1 + 8.
    EXPECT_EQ(kb[1], 1.0f);
    EXPECT_EQ(kb[2], 1.0f + 4.0f);
    EXPECT_EQ(kb[3], 1.0f + 8.0f);
    EXPECT_EQ(cb[2], -1.0f);
    EXPECT_EQ(cb[3], -1.0f);
    // The same rule towards the start: the entry before knot 0 lies one duration earlier, at 0 -
    // 4, and carries the identity value.
    EXPECT_TRUE(tsnBuildBSplineWindow(1, &id, &c.curve, nullptr, 4.0f, 1, kb, cb, &k, &ctl, one));
    EXPECT_EQ(kb[0], -4.0f);
    EXPECT_EQ(cb[0], -1.0f);
    EXPECT_EQ(kb[1], 0.0f);
}

TEST(TsnCurveWindow, WindowsThatWouldOverrunAreRefused)
{
    LogRecorder log;
    // Three reasons for refusal: the degree is above 3; the dimension is too large, as 6 entries
    // of 10 floats need 60 places and the buffer has 56; and there are no knots to build from.
    FloatCurve deg4(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, std::vector<float>(10, 1.0f));
    FloatCurve wide(3, {0, 1, 2, 3, 4, 5, 6, 7}, std::vector<float>(80, 1.0f));
    FloatCurve none(1, {}, {});
    float kb[8], cb[56];
    const float *k = nullptr, *ctl = nullptr;
    struct {
        const tessel_curve2* curve;
        int dimension;
    } rows[] = {{&deg4.curve, 1}, {&wide.curve, 10}, {&none.curve, 3}};
    for (auto& r : rows) {
        log.clear();
        EXPECT_FALSE(tsnBuildBSplineWindow(r.dimension, nullptr, r.curve, nullptr, 1.0f, 1, kb, cb, &k, &ctl, kZero3));
        EXPECT_EQ(log.Messages.size(), 1u);
        // After a refusal the knot pointer aims at the caller's buffer and is not null. The return
        // value is also false for a window inside the curve, so it cannot be used to detect the
        // refusal.
        EXPECT_EQ(k, kb);
    }
}

// ------------------------------------------------------------------------------------------
// Evaluation

TEST(TsnCurveEvaluate, CheapCases)
{
    LogRecorder log;
    // Clamped on both sides, with frame 1 selected; the frame matters only to the keyframed curves
    // below.
    tsnCurveSampleContext ctx{0.7f, 2.0f, 0, 0, 1};
    float out[4];

    FloatCurve empty(1, {}, {});
    tsnCurveEvaluate(&ctx, 4, &empty.curve, out, kQuatIdentity, true);
    EXPECT_EQ(out[3], 1.0f);

    // A single knot makes a constant, so the degree 3 in the record plays no part and no window is
    // built.
    FloatCurve one(3, {0.5f}, {1, 2, 3});
    tsnCurveEvaluate(&ctx, 3, &one.curve, out, kZero3, false);
    EXPECT_EQ(out[2], 3.0f);

    uint8_t d4[20] = {};
    tessel_curve2 c4 = curveOf(d4, tsnD4Constant32f);
    const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // This format keeps its four floats in the record, right behind the 4-byte header, and has no
    // pointer.
    std::memcpy(d4 + 4, q, 16);
    tsnCurveEvaluate(&ctx, 4, &c4, out, kQuatIdentity, true);
    EXPECT_EQ(out[0], 0.5f);

    float frames[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t krec[16] = {};
    tessel_curve2 kf = curveOf(krec, tsnDaKeyframes32f);
    put<int16_t>(krec + 2, 3);
    put<int32_t>(krec + 4, 9);
    put<float*>(krec + 8, frames);
    // The time 0.7 is ignored for keyframes: frame 1 at dimension 3 starts at the fourth float.
    tsnCurveEvaluate(&ctx, 3, &kf, out, kZero3, false);
    EXPECT_EQ(out[0], 4.0f);
    ctx.FrameIndex = 7;  // past the frames: the last
    tsnCurveEvaluate(&ctx, 3, &kf, out, kZero3, false);
    EXPECT_EQ(out[0], 7.0f);

    // Knotless DaK32fC32f frames take the caller's dimension.
    FloatCurve keyed(1, {}, {1, 2, 3, 4, 5, 6});
    // The record gives 6 controls and no dimension of its own, so the 3 passed by the caller
    // splits them into two frames.
    ctx.FrameIndex = 1;
    tsnCurveEvaluate(&ctx, 3, &keyed.curve, out, kZero3, false);
    EXPECT_EQ(out[0], 4.0f);
    ctx.FrameIndex = 40;
    tsnCurveEvaluate(&ctx, 3, &keyed.curve, out, kZero3, false);
    EXPECT_EQ(out[2], 6.0f);
    ctx.FrameIndex = -3;  // before the first: the first
    tsnCurveEvaluate(&ctx, 3, &kf, out, kZero3, false);
    EXPECT_EQ(out[0], 1.0f);
    // None of these cases is an error, out-of-range frames included, so nothing may be logged.
    EXPECT_TRUE(log.Messages.empty());
}

TEST(TsnCurveEvaluate, OneKnotQuantisedCurveLoopsToItsValue)
{
    // D3K16uC16u with a single knot takes the B-spline path; looped, it keeps its one control.
    uint16_t values[] = {0, 2, 4, 6};
    uint8_t rec[40] = {};
    tessel_curve2 c = curveOf(rec, tsnD3K16uC16u);
    rec[1] = 3;
    put<uint16_t>(rec + 2, 0x41F0);
    // Scale 1 and offset 0 make the decoded control equal to the stored values 2, 4 and 6.
    const float scales[3] = {1, 1, 1}, offsets[3] = {0, 0, 0};
    std::memcpy(rec + 4, scales, 12);
    std::memcpy(rec + 16, offsets, 12);
    // One key and three components, so the four entries make exactly one knot.
    put<int32_t>(rec + 28, 4);
    put<uint16_t*>(rec + 32, values);
    ASSERT_TRUE(tsnCurveCheck(&c, 3));
    // Looping normally drops the last knot, as it stands for the start of the next copy. With one
    // knot that would leave none, so the single knot has to be kept in that case.
    for (int wrap = 0; wrap < 2; ++wrap) {
        tsnCurveSampleContext ctx{0.3f, 1.0f, wrap, wrap, 0};
        float p[3] = {};
        tsnCurveEvaluate(&ctx, 3, &c, p, kZero3, false);
        EXPECT_FLOAT_EQ(p[0], 2.0f) << wrap;
        EXPECT_FLOAT_EQ(p[2], 6.0f) << wrap;
    }
}

TEST(TsnCurveEvaluate, ZeroLengthSegmentsGiveTheKnotsControl)
{
    // Repeated last knots, sampled on them: the window lies inside the curve and its segment has
    // no length. And a curve that starts after 0, sampled before its first knot.
    struct {
        // The first two rows end their segment on the second of two equal knots and give its
        // control, 30. In the last two the time is below the first knot, so the search finds index
        // 0, the clamped window has equal knots on both sides of the segment, and the first
        // control, 10, comes back unblended.
        int degree;
        std::vector<float> knots;
        float t;
        float expected;
    } rows[] = {
        {1, {0, 1, 1}, 1.0f, 30},
        {1, {0, 1, 1}, 1.5f, 30},
        {2, {0.5f, 1, 2, 3}, 0.2f, 10},
        {3, {0.5f, 1, 2, 3}, 0.0f, 10},
    };
    for (auto& r : rows) {
        std::vector<float> controls;
        // Controls are 10, 20, 30 and so on, so the expected value names the knot it came from.
        for (size_t k = 0; k < r.knots.size(); ++k)
            controls.push_back(float(10 * (k + 1)));
        FloatCurve c(r.degree, r.knots, controls);
        tsnCurveSampleContext ctx{r.t, 3.0f, 0, 0, 0};
        float v = -1;
        tsnCurveEvaluate(&ctx, 1, &c.curve, &v, kZero3, false);
        EXPECT_EQ(v, r.expected) << r.degree << " at " << r.t;
    }
}

TEST(TsnCurveEvaluate, DegreeFourLogsAndLeavesTheResult)
{
    LogRecorder log;
    FloatCurve c(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, std::vector<float>(10, 1.0f));
    // The time lies in the middle of ten knots, so the degree alone is the reason for the refusal.
    tsnCurveSampleContext ctx{4.5f, 9.0f, 0, 0, 0};
    float v = 42.0f;
    tsnCurveEvaluate(&ctx, 1, &c.curve, &v, kZero3, false);
    // The caller's value survives, so a caller that wants a fallback must put it there before the
    // call.
    EXPECT_EQ(v, 42.0f);
    EXPECT_EQ(log.Messages.size(), 1u);
}

TEST(TsnCurveEvaluate, SignContinuityOnlyAcrossAnEndForNormalisedQuaternions)
{
    // Quaternions that flip sign between the last usable knot and the first.
    const float s = std::sqrt(0.5f);
    // The four quaternions are w = 1, a quarter turn about z, a half turn about z and w = -1. The
    // last one equals the first as a rotation but has the opposite sign.
    std::vector<float> controls = {0, 0, 0, 1, 0, 0, s, s, 0, 0, 1, 0, 0, 0, 0, -1};
    FloatCurve c(1, {0, 1, 2, 3}, controls);
    // Last interval of a forward loop: window (knot 2, knot 0 + 3) = (0,0,1,0), (0,0,0,1).
    tsnCurveSampleContext ctx{2.5f, 3.0f, 0, 1, 0};
    float q[4];
    // The window uses knot 0 and not the stored last control, so the halfway blend is (0, 0, 0.5,
    // 0.5) and both parts normalise to s. Had the -1 been used, w would come out negative.
    tsnCurveEvaluate(&ctx, 4, &c.curve, q, kQuatIdentity, true);
    EXPECT_NEAR(q[2], s, 1e-6f);
    EXPECT_NEAR(q[3], s, 1e-6f);

    // Inside the curve: as stored, no sign fix (the halfway of (0,0,s,s) and (0,0,1,0)).
    ctx.Time = 1.5f;
    tsnCurveEvaluate(&ctx, 4, &c.curve, q, kQuatIdentity, true);
    EXPECT_GT(q[2], 0.0f);
    EXPECT_GT(q[3], 0.0f);

    // Across the end with a flip: knot 2 (0,0,s,s) meets the next copy's knot 0 (0,0,0,-1).
    // Normalised, the second is negated first (the short way); plain, the average as stored.
    std::vector<float> flipped = {0, 0, 0, -1, 0, 0, 1, 0, 0, 0, s, s, 0, 0, 0, 1};
    FloatCurve f(1, {0, 1, 2, 3}, flipped);
    ctx.Time = 2.5f;
    tsnCurveEvaluate(&ctx, 4, &f.curve, q, kQuatIdentity, true);
    EXPECT_GT(q[3], 0.0f);
    // After the negation the blend is half of (0, 0, s, s) + (0, 0, 0, 1), so z to w is s to s +
    // 1.
    EXPECT_NEAR(q[2] / q[3], s / (s + 1), 1e-6f);
    EXPECT_NEAR(q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
    // Without normalising the values are plain numbers and keep their signs: w is (s - 1) / 2,
    // slightly below zero.
    tsnCurveEvaluate(&ctx, 4, &f.curve, q, kQuatIdentity, false);
    EXPECT_NEAR(q[2], s / 2, 1e-6f);
    EXPECT_NEAR(q[3], (s - 1) / 2, 1e-6f);
    // Dimension 3 across an end is never sign-fixed (plain average of the looped controls).
    FloatCurve p(1, {0, 1, 2, 3}, {-1, 0, 0, 5, 5, 5, 1, 1, 1, 9, 9, 9});
    float v[3];
    // Knot 2 holds (1, 1, 1) and meets knot 0 with (-1, 0, 0). Their dot product is negative,
    // which would flip a quaternion, but a position must average to 0 and 0.5.
    tsnCurveEvaluate(&ctx, 3, &p.curve, v, kZero3, false);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
}

// The in-place and direct-window readings of float B-splines against the window built through the
// format table, bit for bit: every degree, positions and quaternions, clamped and looping, inside
// the knots, across both ends, on a repeated knot and outside the curve.
TEST(TsnCurveEvaluate, FloatSplinesAgreeWithTheTableWindowBitForBit)
{
    // Holds a pair of equal knots in the middle, and its span of 1.2 is shorter than the duration
    // of 1.3 used below, so a loop also has a gap between the last knot and the next copy.
    const std::vector<float> knots = {0.0f, 0.15f, 0.4f, 0.4f, 0.55f, 0.8f, 0.9f, 1.2f};
    uint32_t seed = 12345;
    // The same wrapping generator as above: values from -1 up to 1, equal in each run, so
    // neighbouring quaternions can point into opposite hemispheres.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int dimension : {3, 4}) {
        std::vector<float> controls;
        for (size_t k = 0; k < knots.size(); ++k)
            for (int d = 0; d < dimension; ++d)
                controls.push_back(next());
        for (int degree = 1; degree <= 3; ++degree) {
            FloatCurve c(degree, knots, controls);
            const float* identity = dimension == 4 ? kQuatIdentity : kZero3;
            for (bool normalised : {false, true})
                for (int wrap = 0; wrap < 4; ++wrap)
                    for (float t = -0.25f; t < 1.5f; t += 0.0173f) {
                        // Bit 0 of wrap loops the curve before its start and bit 1 after its end,
                        // so the four values cover both sides independently.
                        tsnCurveSampleContext ctx{t, 1.3f, wrap & 1, wrap >> 1, 0};
                        float expected[4] = {}, got[4] = {};
                        float knotBuffer[8], controlBuffer[56];
                        const float* k = nullptr;
                        const float* v = nullptr;
                        // The reference path: search the knot, build the window through the table,
                        // then run the kernel. Passing the curve as its own neighbour is what
                        // makes it loop.
                        bool across = tsnBuildBSplineWindow(dimension, (wrap & 1) ? &c.curve : nullptr, &c.curve,
                                                            (wrap >> 1) ? &c.curve : nullptr, ctx.Duration,
                                                            tsnCurveFindKnot(&c.curve, t), knotBuffer, controlBuffer,
                                                            &k, &v, identity);
                        // Written as a negated greater-than, so equal knots, and unordered ones
                        // too, take the control of the knot instead of being divided by their
                        // distance.
                        if (!(k[0] > k[-1])) {
                            std::memcpy(expected, v, sizeof(float) * size_t(dimension));
                        } else {
                            // The sign fix works on the buffer, which holds the window only when
                            // it crosses an end. Inside the curve the pointers lead to the stored
                            // controls, which must not be altered.
                            if (across && normalised && dimension == 4)
                                tsnEnsureQuaternionContinuity(degree + 1, controlBuffer);
                            tsnEvaluateBSpline(degree, dimension, normalised, k, v, t, expected);
                        }
                        tsnCurveEvaluate(&ctx, dimension, &c.curve, got, identity, normalised);
                        // Compares all four floats even at dimension 3. Both arrays start at zero,
                        // so a write beyond the dimension would show up too.
                        EXPECT_EQ(std::memcmp(expected, got, sizeof got), 0)
                            << "dimension " << dimension << " degree " << degree << " normalised " << normalised
                            << " wrap " << wrap << " t " << t;
                    }
        }
    }
}

// Quantised curves sampled inside their knots are decoded straight from the record: the same bits
// as the window the format table assembles, for every format, degree, dimension and wrap, with
// repeated knots (segments without length), times past both ends and quaternions of either sign.
TEST(TsnCurveEvaluate, QuantisedCurvesAgreeWithTheTableWindowBitForBit)
{
    // Fixed, so the quantised controls and any failure are the same in each run.
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    // The second ends on a repeated knot: a segment without length inside the window.
    const std::vector<std::vector<uint32_t>> knotSets = {{0, 5, 9, 9, 14, 30, 31, 40, 52, 52, 52, 60},
                                                         {3, 7, 12, 20, 26, 26}};
    // The sets have 12 and 6 knots. The larger has windows inside the curve for all degrees; in
    // the smaller, cubic windows hardly fit, so the paths across the ends are used more.
    for (const std::vector<uint32_t>& steps : knotSets)
    for (int format = encoder::DaK16uC16u; format < encoder::FormatCount; ++format) {
        // These flags settle how many values the encoder takes for one knot: four for quaternions,
        // two to four for the general formats, three for points and diagonals, and one for the
        // rest.
        const bool d4n = format == encoder::D4nK16uC15u || format == encoder::D4nK8uC7u;
        const bool da = format == encoder::DaK16uC16u || format == encoder::DaK8uC8u;
        const bool three = format == encoder::D3K16uC16u || format == encoder::D3K8uC8u ||
                           format == encoder::D9I3K16uC16u || format == encoder::D9I3K8uC8u;
        for (int perKnot : da ? std::vector<int>{2, 3, 4} : std::vector<int>{d4n ? 4 : three ? 3 : 1})
            for (int degree = 0; degree <= 3; ++degree) {
                encoder::Input in;
                in.format = format;
                in.degree = degree;
                in.dimension = perKnot;
                in.scale = 32.0f;
                in.knotSteps = steps;
                for (size_t k = 0; k < steps.size(); ++k) {
                    // Four numbers are drawn for each knot whatever the format, and only the
                    // quaternion formats use them, scaled to unit length. The other formats draw
                    // fresh values for their controls.
                    float q[4] = {next(), next(), next(), next()};
                    float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                    for (int d = 0; d < perKnot; ++d)
                        in.controls.push_back(d4n ? q[d] / n : 3.0f * next());
                }
                for (int d = 0; d < 3; ++d) {
                    in.lineScales[d] = 2.0f * next();
                    in.lineOffsets[d] = next();
                }
                encoder::Encoded e = encoder::encode(in);
                const int dimension = encoder::storedDimension(format, perKnot);
                tessel_curve2 curve{tsnCurveFormatTable[format].TypeDefinition, e.data()};
                ASSERT_TRUE(tsnCurveCheck(&curve, dimension)) << format;
                // Only dimension 4 gets a 1, in w; for the other dimensions the identity is all
                // zeros.
                const float identity[9] = {0, 0, 0, dimension == 4 ? 1.0f : 0.0f, 0, 0, 0, 0, 0};
                // For the first set this is 60 / 32 = 1.875 and for the second (26 - 3) / 32 =
                // 0.71875, so the sampled times from -0.2 to 2.2 pass both ends of each.
                const float duration = e.times.back() - e.times.front();
                for (bool normalised : {false, true})
                    for (int wrap = 0; wrap < 4; ++wrap)
                        for (float t = -0.2f; t < 2.2f; t += 0.0131f) {
                            tsnCurveSampleContext ctx{t, duration, wrap & 1, wrap >> 1, 0};
                            float expected[9] = {}, got[9] = {};
                            float knotBuffer[8], controlBuffer[56];
                            const float* k = nullptr;
                            const float* v = nullptr;
                            bool across = tsnBuildBSplineWindow(
                                dimension, (wrap & 1) ? &curve : nullptr, &curve, (wrap >> 1) ? &curve : nullptr,
                                duration, tsnCurveFindKnot(&curve, t), knotBuffer, controlBuffer, &k, &v, identity);
                            // Degree 0 is left out of this test because a step curve has no
                            // segment whose length could be zero; its control is simply copied by
                            // the kernel.
                            if (degree > 0 && !(k[0] > k[-1])) {
                                std::memcpy(expected, v, sizeof(float) * size_t(dimension));
                            } else {
                                if (across && normalised && dimension == 4)
                                    tsnEnsureQuaternionContinuity(degree + 1, controlBuffer);
                                tsnEvaluateBSpline(degree, dimension, normalised, k, v, t, expected);
                            }
                            tsnCurveEvaluate(&ctx, dimension, &curve, got, identity, normalised);
                            ASSERT_EQ(std::memcmp(expected, got, sizeof got), 0)
                                << tsnCurveFormatTable[format].FormatName << " dimension " << dimension << " degree "
                                << degree << " normalised " << normalised << " wrap " << wrap << " t " << t;
                            // The direct decoder takes exactly the windows inside the knots it may
                            // read (the last one stands for the next copy's first when looping),
                            // and leaves the result alone for the others.
                            const int32_t knot = tsnCurveFindKnot(&curve, t);
                            // When the curve loops after its end, the last knot belongs to the
                            // next copy and is not counted.
                            const int32_t usable = int32_t(steps.size()) - ((wrap >> 1) ? 1 : 0);
                            // A window spans the knots from knot - degree to knot + degree - 1.
                            // For degree 3 with 12 knots, knot 9 fits (9 + 3 = 12), but when
                            // looping only 11 are usable and 8 is the highest. Degree 0 still
                            // needs the knot itself, hence the 1.
                            const bool inside = knot >= degree && knot + (degree == 0 ? 1 : degree) <= usable;
                            float direct[9];
                            // The pattern is compared again when the direct decoder declines,
                            // which proves that it wrote nothing before giving up.
                            std::memset(direct, 0x55, sizeof direct);
                            const bool taken = tsnSampleQuantisedInside(&ctx, dimension, &curve, direct, normalised);
                            // (Not taken: the generic normalising kernel of dimension 9, and the
                            // general formats' dimensions other than 3 and 4.)
                            const bool kernel = !(dimension == 9 && normalised && degree > 0) && dimension > 2;
                            // Checks both directions: a window the decoder should take but
                            // declines is as much a failure as one it takes wrongly. Without this,
                            // a decoder that always declined would pass, as tsnCurveEvaluate falls
                            // back to the table.
                            ASSERT_EQ(taken, inside && kernel)
                                << tsnCurveFormatTable[format].FormatName << " degree " << degree << " t " << t;
                            if (taken) {
                                ASSERT_EQ(std::memcmp(expected, direct, sizeof(float) * size_t(dimension)), 0);
                            } else {
                                float untouched[9];
                                std::memset(untouched, 0x55, sizeof untouched);
                                ASSERT_EQ(std::memcmp(direct, untouched, sizeof direct), 0);
                            }
                        }
                // Another dimension than the format's gives the identity, never a decode.
                const int other = dimension == 3 ? 4 : 3;
                float wrong[9];
                // Filled with a pattern, so the identity must have been written by the call.
                std::memset(wrong, 0x7f, sizeof wrong);
                tsnCurveSampleContext ctx{0.5f, duration, 0, 0, 0};
                tsnCurveEvaluate(&ctx, other, &curve, wrong, identity, false);
                EXPECT_EQ(std::memcmp(wrong, identity, sizeof(float) * size_t(other)), 0)
                    << tsnCurveFormatTable[format].FormatName;
                // A degree beyond 3 is refused (logged, result left alone) even where its window
                // would lie inside the knots.
                if (degree == 3 && steps.size() >= 12) {
                    // Created here so that it counts only the lines of the two calls below.
                    LogRecorder log;
                    // The second byte of the record is the degree. It is changed after the load
                    // check, which would otherwise be where such a curve is looked at.
                    e.data()[1] = 4;
                    float left[9], untouched[9];
                    std::memset(left, 0x55, sizeof left);
                    std::memset(untouched, 0x55, sizeof untouched);
                    // Knot 6 is at 31 / 32, so the search finds knot 7. A window of degree 4 would
                    // span the knots 3 to 10, all within the 12, so its place in the curve cannot
                    // be the reason for refusing it.
                    tsnCurveSampleContext middle{e.times[6] + 0.01f, duration, 0, 0, 0};
                    EXPECT_FALSE(tsnSampleQuantisedInside(&middle, dimension, &curve, left, false));
                    tsnCurveEvaluate(&middle, dimension, &curve, left, identity, false);
                    EXPECT_EQ(std::memcmp(left, untouched, sizeof left), 0) << tsnCurveFormatTable[format].FormatName;
                    // One line for both calls: the direct decoder declines silently, and only the
                    // evaluation reports the degree.
                    EXPECT_EQ(log.Messages.size(), 1u);
                }
            }
    }
}

// A bound track's sampling reads positions and orientations through the in-place kernel and
// goes straight to the window across an end: the same bits as tsnCurveEvaluate everywhere.
TEST(TsnCurveEvaluate, BoundTrackSamplingAgreesWithTheCurvesBitForBit)
{
    // Includes a repeated knot and ends before the duration of 1.3, so segments without length and
    // the gap in a loop are both sampled.
    const std::vector<float> knots = {0.0f, 0.15f, 0.4f, 0.4f, 0.55f, 0.8f, 0.9f, 1.2f};
    std::vector<float> positions, orientations;
    for (size_t k = 0; k < knots.size(); ++k) {
        for (int d = 0; d < 3; ++d)
            positions.push_back(std::cos(float(3 * k + d)));
        for (int d = 0; d < 4; ++d)
            orientations.push_back(std::sin(float(5 * k + d + 1)));  // hemispheres change along the curve
    }
    for (int degree = 1; degree <= 3; ++degree) {
        FloatCurve p(degree, knots, positions), q(degree, knots, orientations);
        transform_track track{};
        // Copies the type and the record address only. The records and arrays still belong to p
        // and q, which must live as long as the track is sampled.
        track.PositionCurve = p.curve;
        track.OrientationCurve = q.curve;
        tsnBoundTransformTrack bound{};
        bound.SampleModes = 3 | 3 << 2;  // position and orientation from curves, no scale-shear
        bound.SourceTrack = &track;
        for (int wrap = 0; wrap < 4; ++wrap)
            for (float t = -0.25f; t < 1.5f; t += 0.0173f) {
                tsnCurveSampleContext ctx{t, 1.3f, wrap & 1, wrap >> 1, 0};
                float position[3], orientation[4];
                tsnCurveEvaluate(&ctx, 3, &p.curve, position, kZero3, false);
                tsnCurveEvaluate(&ctx, 4, &q.curve, orientation, kQuatIdentity, true);
                tsnTransform got;
                tsnSampleBoundTransformTrack(&ctx, &track, &bound, &got);
                // Compared for equality, so a scale-shear flag set without a scale-shear curve
                // would fail as well.
                EXPECT_EQ(got.Flags, uint32_t(TSN_HAS_POSITION | TSN_HAS_ORIENTATION));
                EXPECT_EQ(std::memcmp(position, got.Position, sizeof position), 0)
                    << "degree " << degree << " wrap " << wrap << " t " << t;
                EXPECT_EQ(std::memcmp(orientation, got.Orientation, sizeof orientation), 0)
                    << "degree " << degree << " wrap " << wrap << " t " << t;
            }
    }
}

// Tracks of one context share a segment plan while their knots are the same: a run of tracks on
// shared knots or equal copies (several degrees) broken by tracks on knots of their own, sampled
// with one plan, give the bits tsnCurveEvaluate gives for each curve alone, across both ends too.
TEST(TsnCurveEvaluate, TracksSharingKnotsShareOnePlanBitForBit)
{
    // Equal knots appear at indices 2 and 3, so the plan has to handle a segment without length
    // too.
    std::vector<float> shared = {0.0f, 0.15f, 0.4f, 0.4f, 0.55f, 0.8f, 0.9f, 1.2f};
    std::vector<float> own = {0.0f, 0.3f, 0.5f, 0.7f, 1.1f};
    std::vector<float> copy = shared;  // equal values, another array: the same plan
    std::vector<float> moved = shared;  // the same count, one knot apart: planned again
    // Moves one knot from 0.9 to 0.95 and keeps the order, so the count and the other seven knots
    // give no hint that the plan is out of date.
    moved[6] = 0.95f;
    std::vector<float> signedZero = shared;  // -0 is another bit pattern: planned again
    signedZero[0] = -0.0f;
    // A different seed from the float test above, but the same generator and the same
    // repeatability.
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    // The order of the rows is the point of the test, since the plan passes from each track to the
    // next. The degree changes on the same knots, the knots change at the same degree, and the
    // shared knots return after others, so a plan kept too long gives wrong bits.
    struct Row {
        int degree;
        std::vector<float>* knots;
    } rows[] = {{2, &shared}, {2, &shared}, {2, &shared}, {3, &shared}, {3, &shared}, {2, &own},    {2, &shared},
                {1, &shared}, {1, &shared}, {1, &copy},   {1, &shared}, {3, &own},    {3, &own},
                {2, &shared}, {2, &moved},  {2, &shared}, {2, &copy},   {3, &moved},  {3, &shared},
                {3, &signedZero}, {3, &copy}};
    // Keeps the records and control arrays next to the track that points at them, so each entry
    // must stay where it is once its curves have been set up.
    struct Curves {
        uint8_t positionRecord[28], orientationRecord[28];
        std::vector<float> positions, orientations;
        transform_track track{};
        tsnBoundTransformTrack bound{};
    };
    // Created at its final size and never grown, as a reallocation would move the records away
    // from the addresses stored in the tracks.
    std::vector<Curves> tracks(std::size(rows));
    for (size_t r = 0; r < tracks.size(); ++r) {
        Curves& c = tracks[r];
        const int32_t knotCount = int32_t(rows[r].knots->size());
        for (int32_t k = 0; k < knotCount; ++k) {
            for (int d = 0; d < 3; ++d)
                c.positions.push_back(next());
            for (int d = 0; d < 4; ++d)
                c.orientations.push_back(next());  // hemispheres change from knot to knot
        }
        tsnCurveInitDaK32fC32f(&c.track.PositionCurve, c.positionRecord, knotCount, rows[r].degree, 3,
                               rows[r].knots->data(), c.positions.data());
        tsnCurveInitDaK32fC32f(&c.track.OrientationCurve, c.orientationRecord, knotCount, rows[r].degree, 4,
                               rows[r].knots->data(), c.orientations.data());
        // Two bits for the position and two for the orientation, both set to take the value from a
        // curve.
        c.bound.SampleModes = 3 | 3 << 2;
        c.bound.SourceTrack = &c.track;
    }
    for (int wrap = 0; wrap < 4; ++wrap)
        for (float t = -0.25f; t < 1.5f; t += 0.0173f) {
            tsnCurveSampleContext ctx{t, 1.3f, wrap & 1, wrap >> 1, 0};
            // A new plan for each time and wrap: what it holds follows from the sample time, so it
            // may be shared between tracks of one context but not carried to the next one.
            tsnKernel::SegmentPlan plan;
            for (size_t r = 0; r < tracks.size(); ++r) {
                float position[3], orientation[4];
                tsnCurveEvaluate(&ctx, 3, &tracks[r].track.PositionCurve, position, kZero3, false);
                tsnCurveEvaluate(&ctx, 4, &tracks[r].track.OrientationCurve, orientation, kQuatIdentity, true);
                tsnTransform got;
                // Position and orientation go through the one plan, and each must equal its curve
                // evaluated alone.
                tsnSampleBoundTransformTrackPlanned(&ctx, &tracks[r].track, &tracks[r].bound, &plan, &got);
                EXPECT_EQ(std::memcmp(position, got.Position, sizeof position), 0)
                    << "track " << r << " wrap " << wrap << " t " << t;
                EXPECT_EQ(std::memcmp(orientation, got.Orientation, sizeof orientation), 0)
                    << "track " << r << " wrap " << wrap << " t " << t;
            }
        }
}

// ------------------------------------------------------------------------------------------
// Track groups

namespace {
// Keeps the tracks that the group points to, so the vector must not grow after construction. The
// names are borrowed and have to outlive the group, as string literals do.
struct Group {
    std::vector<transform_track> tracks;
    track_group group{};
    Group(std::initializer_list<const char*> names, int32_t flags)
    {
        for (const char* n : names) {
            transform_track t{};
            t.Name = n;
            tracks.push_back(t);
        }
        group.TransformTrackCount = int32_t(tracks.size());
        // Taken after the loop, since each push_back may move the array.
        group.TransformTracks = tracks.data();
        group.AccumulationFlags = flags;
    }
};
} // namespace

TEST(TsnTrackGroup, FindTransformTrack)
{
    // Flag value 2 declares the names sorted, which allows a search by halves.
    Group sorted({"Hips", "Neck", "Spine"}, 2);
    int32_t index = 9;
    // Index 1 is the middle of three, so the first comparison already succeeds.
    EXPECT_TRUE(tsnFindTransformTrack(&sorted.group, "Neck", &index));
    EXPECT_EQ(index, 1);
    // Found at the first middle: the neighbours are never compared, so names out of order there
    // don't matter.
    sorted.tracks[0].Name = "Zzz";
    sorted.tracks[2].Name = "Aaa";
    EXPECT_TRUE(tsnFindTransformTrack(&sorted.group, "Neck", &index));
    EXPECT_EQ(index, 1);
    sorted.tracks[0].Name = "Hips";
    sorted.tracks[2].Name = "Spine";
    EXPECT_TRUE(tsnFindTransformTrack(&sorted.group, "Spine", &index));
    EXPECT_EQ(index, 2);
    // A failed search also overwrites the index with -1, so the 2 from the call before does not
    // linger.
    EXPECT_FALSE(tsnFindTransformTrack(&sorted.group, "Head", &index));
    EXPECT_EQ(index, -1);

    Group unsorted({"Spine", "Hips", "Neck"}, 0);
    // Without the flag the tracks are looked at in turn, and no order is needed.
    EXPECT_TRUE(tsnFindTransformTrack(&unsorted.group, "Hips", &index));
    EXPECT_EQ(index, 1);
    unsorted.group.AccumulationFlags = 2;  // claims an order it doesn't have
    // Spine sorts after the middle name Hips, so the search goes right, finds only Neck and gives
    // up, though Spine is at index 0. The flag has to be true for the search to be complete.
    EXPECT_FALSE(tsnFindTransformTrack(&unsorted.group, "Spine", &index));

    index = 5;
    // A null group is treated as one without tracks: false, and -1 in the index.
    EXPECT_FALSE(tsnFindTransformTrack(nullptr, "Hips", &index));
    EXPECT_EQ(index, -1);
}

TEST(TsnTrackGroup, AccumulationFlags)
{
    track_group g{};
    // The low 16 bits come back unsigned and the high 16 bits as a signed number, so 0xFFFF reads
    // as -1 and not as 65535.
    g.AccumulationFlags = int32_t(0xFFFF0002u);
    uint32_t low = 0;
    int32_t high = 0;
    tsnGetAccumulationFlags(&g, &low, &high);
    EXPECT_EQ(low, 2u);
    EXPECT_EQ(high, -1);
    g.AccumulationFlags = 0x00050001;
    tsnGetAccumulationFlags(&g, &low, &high);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 5);
}

// ------------------------------------------------------------------------------------------
// Curves of a loaded file are vetted when its root is first checked

#ifdef TSL_FIXTURE_DIR
#include <fstream>
#include <iterator>

TEST(TsnCurve, FileCurvesAreCheckedOnceAtLoad)
{
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/model.tsl", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Set up before the file is read and its root requested, so it catches the lines of the first
    // check.
    LogRecorder log;
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    tsnFileRoot* root = tsnGetFileRoot(file);
    ASSERT_NE(root, nullptr);
    track_group* group = root->TrackGroups[0];
    ASSERT_GE(group->TransformTrackCount, 1);
    // These copies hold the type and the address of the record. The format byte read through them
    // is therefore the one in the loaded data, including the mark left by the check.
    tessel_curve2 orientation = group->TransformTracks[0].OrientationCurve;
    tessel_curve2 position = group->TransformTracks[0].PositionCurve;
    // Keyframes of dimension 4 on an orientation pass; the 3-wide knot curve that the writer
    // also hangs on the 9-wide scale-shear is refused, and it is one shared record.
    EXPECT_EQ(orientation.CurveData[0], tsnDaKeyframes32f);
    EXPECT_EQ(position.CurveData[0], tsnCurveFormatInvalid);
    size_t lines = 0;
    for (const auto& m : log.Messages)
        lines += m.Text.find("used as identity") != std::string::npos;
    // Only a lower bound, because the number of refused curves depends on the file.
    EXPECT_GE(lines, 1u);
    log.clear();
    // The second request returns the same root and logs nothing, which shows that the check runs
    // once for each loaded file and not for each access.
    EXPECT_EQ(tsnGetFileRoot(file), root);  // not checked again
    EXPECT_TRUE(log.Messages.empty());
    float p[3] = {9, 9, 9};
    tsnCurveSampleContext ctx{0.5f, 1.0f, 0, 0, 0};
    // The refused position gives the zeros passed as identity, where reading its knots would have
    // been possible before the check.
    tsnCurveEvaluate(&ctx, 3, &position, p, kZero3, false);
    EXPECT_EQ(p[0], 0.0f);
    // Released last, because the curve copies above still point at records that belong to the
    // loaded data.
    tsnFreeFile(file);
}
#endif
