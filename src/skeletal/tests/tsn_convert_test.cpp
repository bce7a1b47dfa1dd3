// Member-wise conversion between in-test type tables, the scalar readers, packed normals and halves.
#include "skeletal/tsn.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Builds one row of a type table, so a test lists only the kind, the name and, where needed, the
// nested table and the width. Width 0 stands for a single value: two Real32 members of width 0
// describe 8 bytes, which is how the point type below lines up with pairs of floats.
constexpr tsnMemberDefinition M(int32_t type, const char* name, const tsnMemberDefinition* ref = nullptr,
                                int32_t width = 0)
{
    return tsnMemberDefinition{type, name, ref, width, {0, 0, 0}, 0};
}
// Closes each table. The arrays are passed without a length, so a table that lacked this row would
// be walked past its end.
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

// Copies through memcpy because the tests pick values out of byte arrays, where neither the
// alignment nor the type of the storage permits a direct dereference.
template <typename T>
T at(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void put(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// The base pointer picks the pass. With null, Writing is false and reservations only add to
// RunningSize; with a buffer, the texts are written there too. Defaults is set in both cases, so
// destination members without a source get cleared. The remaining fields, the member callback
// among them, start at zero.
tsnConversionContext context(uint8_t* base = nullptr)
{
    tsnConversionContext c{};
    c.Defaults = 1;
    c.Writing = base != nullptr;
    c.Base = base;
    return c;
}

TEST(TsnConvert, NamesMatchWithoutCaseAndMissingMembersStayCleared)
{
    const tsnMemberDefinition source[] = {M(Real32Member, "Duration"), M(Int32Member, "Flags"), kEnd};
    const tsnMemberDefinition destination[] = {M(Real32Member, "duration"), M(Int32Member, "Missing"),
                                               M(Int16Member, "FLAGS"), kEnd};
    // The source is 4 + 4 bytes; the destination is 4 + 4 + 2, because its last member is an
    // Int16.
    uint8_t src[8], dst[10];
    put<float>(src, 1.25f);
    put<int32_t>(src + 4, 7);
    // The filler makes the zero expected in the unmatched member a proof that the conversion wrote
    // it, not a leftover of the stack.
    std::memset(dst, 0x77, sizeof dst);
    tsnConversionContext c = context();
    tsnConvertObjectMembers(&c, source, src, destination, dst);
    EXPECT_EQ(at<float>(dst), 1.25f);
    EXPECT_EQ(at<int32_t>(dst + 4), 0);
    // Members pair by name and not by position: the second source member, at offset 4, lands in
    // the third destination member, at offset 8, narrowed from 32 to 16 bits.
    EXPECT_EQ(at<int16_t>(dst + 8), 7);
}

TEST(TsnConvert, InlineWidthsConvertTheSmallerCount)
{
    const tsnMemberDefinition point[] = {M(Real32Member, "X"), M(Real32Member, "Y"), kEnd};
    const tsnMemberDefinition four[] = {M(InlineMember, "Points", point, 4), kEnd};
    const tsnMemberDefinition two[] = {M(InlineMember, "points", point, 2), kEnd};
    // Four points of two floats each, so the narrower type of width 2 holds the first four floats.
    float src4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float dst2[4] = {9, 9, 9, 9};
    tsnConversionContext c = context();
    tsnConvertObjectMembers(&c, four, src4, two, dst2);
    EXPECT_EQ(std::vector<float>(dst2, dst2 + 4), (std::vector<float>{1, 2, 3, 4}));
    float dst4[8];
    // Filled with 9 so that the zeros expected for points 2 and 3 must come from the conversion:
    // the elements beyond the smaller count are cleared, not left alone.
    std::fill(dst4, dst4 + 8, 9.0f);
    tsnConvertObjectMembers(&c, two, dst2, four, dst4);
    EXPECT_EQ(std::vector<float>(dst4, dst4 + 8), (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(TsnConvert, CurveTailStopsTheObject)
{
    const tsnMemberDefinition source[] = {M(Int32Member, "Degree"), kEnd};
    const tsnMemberDefinition destination[] = {M(Int32Member, "Degree"), M(VariantReferenceMember, "CurveData"), kEnd};
    const tsnMemberDefinition lowerCase[] = {M(Int32Member, "Degree"), M(VariantReferenceMember, "curvedata"), kEnd};
    // 4 bytes for the degree and 16 for the variant reference, a pair of pointers, so index 19 is
    // the last byte of that member.
    uint8_t src[4], dst[20];
    put<int32_t>(src, 3);
    tsnConversionContext c = context();
    std::memset(dst, 0x66, sizeof dst);
    tsnConvertObjectMembers(&c, source, src, destination, dst);
    EXPECT_EQ(at<int32_t>(dst), 3);
    EXPECT_EQ(dst[4], 0);  // defaulted before the stop
    // The stop needs the exact name; otherwise the member is just left cleared.
    std::memset(dst, 0x66, sizeof dst);
    tsnConvertObjectMembers(&c, source, src, lowerCase, dst);
    EXPECT_EQ(dst[19], 0);
}

TEST(TsnConvert, ReadersOfEveryScalarKind)
{
    // Bytes holds the raw little-endian value; Integer and Real are what the two readers must make
    // of those same bytes.
    struct Row {
        int32_t Kind;
        uint8_t Bytes[4];
        int32_t Integer;
        float Real;
    };
    // Takes the bytes of a float from memory instead of spelling them out; the zero expectations
    // are placeholders, as only Bytes is used from the result.
    auto f32 = [](float v) {
        Row r{Real32Member, {}, 0, 0};
        std::memcpy(r.Bytes, &v, 4);
        return r;
    };
    Row r25 = f32(2.5f), rm17 = f32(-1.7f);
    // The normalised kinds sit on either side of one half: 64 * 0.007874016 is about 0.504 and
    // reads as 1, while 63 gives about 0.496 and reads as 0. A UInt32 of all ones keeps its bits
    // as an integer, hence -1, but is 4294967295 as a real. A kind that is no scalar, such as a
    // transform, reads as 0.
    const Row rows[] = {
        {Real32Member, {r25.Bytes[0], r25.Bytes[1], r25.Bytes[2], r25.Bytes[3]}, 3, 2.5f},
        {Real32Member, {rm17.Bytes[0], rm17.Bytes[1], rm17.Bytes[2], rm17.Bytes[3]}, -1, -1.7f},
        {Int8Member, {0xFF}, -1, 255.0f},
        {UInt8Member, {0xFF}, 255, 255.0f},
        {BinormalInt8Member, {64}, 1, 64 * 0.007874016f},
        {BinormalInt8Member, {63}, 0, 63 * 0.007874016f},
        {BinormalInt8Member, {uint8_t(-64)}, -1, -64 * 0.007874016f},
        {NormalUInt8Member, {255}, 1, 1.0f},
        {NormalUInt8Member, {127}, 0, 127 * 0.003921569f},
        {Int16Member, {0xFE, 0xFF}, -2, -2.0f},
        {UInt16Member, {0xFE, 0xFF}, 65534, 65534.0f},
        {BinormalInt16Member, {0x00, 0x40}, 1, 16384 * 0.00003051851f},
        {BinormalInt16Member, {0xFF, 0x3F}, 0, 16383 * 0.00003051851f},
        {BinormalInt16Member, {0xFF, 0xBF}, -1, -16385 * 0.00003051851f},
        {NormalUInt16Member, {0x00, 0x80}, 1, 32768 * 0.000015259022f},
        {Int32Member, {0xFF, 0xFF, 0xFF, 0xFF}, -1, -1.0f},
        {UInt32Member, {0xFF, 0xFF, 0xFF, 0xFF}, -1, 4294967295.0f},
        {Real16Member, {0x00, 0x3E}, 2, 1.5f},
        {TransformMember, {1, 2, 3, 4}, 0, 0.0f},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(tsnReadMemberAsInteger(r.Kind, r.Bytes), r.Integer) << r.Kind;
        EXPECT_FLOAT_EQ(tsnReadMemberAsReal(r.Kind, r.Bytes), r.Real) << r.Kind;
    }
    // A string member stores a pointer to its text, so the readers get the address of the pointer
    // and not the text itself.
    const char* text = "-5";
    EXPECT_EQ(tsnReadMemberAsInteger(StringMember, &text), -5);
    const char* real = "2.75";
    EXPECT_EQ(tsnReadMemberAsReal(StringMember, &real), 2.75f);
    // A null string counts as 0 in both readings instead of being parsed.
    const char* none = nullptr;
    EXPECT_EQ(tsnReadMemberAsInteger(StringMember, &none), 0);
    EXPECT_EQ(tsnReadScalarAsReal(StringMember, &none), 0.0f);
}

TEST(TsnConvert, ScalarsIntoOtherKinds)
{
    // Integers are reached by adding one half and cutting the fraction: -0.3 * 127 is -38.1, plus
    // 0.5 is -37.6, which becomes -37. Small kinds keep the low bits without clamping: 1.5 * 255 +
    // 0.5 is 383, or 0x17F, whose low byte is 127. Beyond the 32-bit range the value stops at
    // INT32_MAX.
    struct Row {
        int32_t SourceKind;
        float Source;
        int32_t DestinationKind;
        int32_t Expected;  // raw bits of the destination (low bytes)
    } rows[] = {
        {Real32Member, 1.5f, Int32Member, 2},        {Real32Member, 1.5f, NormalUInt8Member, 127},
        {Real32Member, -0.3f, BinormalInt8Member, uint8_t(-37)}, {Real32Member, 1.0f, NormalUInt16Member, 65535},
        {Real32Member, -2.0f, Real16Member, 0xC000},  {Real32Member, 70000.0f, Int16Member, uint16_t(70000)},
        {Real32Member, 1e30f, Int32Member, INT32_MAX},
    };
    for (const Row& r : rows) {
        const tsnMemberDefinition s = M(r.SourceKind, "V"), d = M(r.DestinationKind, "V");
        uint8_t src[4], dst[8] = {};
        put<float>(src, r.Source);
        tsnConversionContext c = context();
        tsnConvertMember(&c, &s, src, &d, dst);
        int32_t size = tsnGetMemberSize(&d);
        // Starts at zero because only as many bytes as the destination kind has are copied in. The
        // upper bytes stay clear, which is why negative results are listed as unsigned 8-bit or
        // 16-bit values.
        int32_t got = 0;
        std::memcpy(&got, dst, size_t(size));
        EXPECT_EQ(got, r.Expected) << r.Source << " into kind " << r.DestinationKind;
    }
}

TEST(TsnConvert, StringsToNumbersAndBack)
{
    const tsnMemberDefinition numbers[] = {M(Int32Member, "Count"), M(Real32Member, "Scale"), kEnd};
    const tsnMemberDefinition texts[] = {M(StringMember, "count"), M(StringMember, "scale"), kEnd};
    uint8_t src[8];
    // The numbers lie at offsets 0 and 4, but each text member is an 8-byte pointer, so the
    // converted strings are found at 0 and 8.
    put<int32_t>(src, -2);
    put<float>(src + 4, 1.5f);
    // Counting pass: reservations only.
    uint8_t dst[16];
    tsnConversionContext counting = context();
    tsnConvertObjectMembers(&counting, numbers, src, texts, dst);
    EXPECT_EQ(counting.RunningSize, 4 + 12);  // "-2\0" in 4, "1.500000\0" in 12
    // Writing pass: the texts land in the buffer.
    uint8_t buffer[64];
    tsnConversionContext writing = context(buffer);
    tsnConvertObjectMembers(&writing, numbers, src, texts, dst);
    // The same members in the same order reserve the same space, so the counting pass gives the
    // buffer size the writing pass needs.
    EXPECT_EQ(writing.RunningSize, 16);
    EXPECT_STREQ(at<const char*>(dst), "-2");
    EXPECT_STREQ(at<const char*>(dst + 8), "1.500000");
    EXPECT_EQ(at<const char*>(dst), reinterpret_cast<const char*>(buffer));
    // And back to numbers.
    uint8_t back[8];
    // The pointers in dst refer to text inside the buffer, so the buffer has to stay alive until
    // this reverse conversion is done.
    tsnConversionContext c = context();
    tsnConvertObjectMembers(&c, texts, dst, numbers, back);
    EXPECT_EQ(at<int32_t>(back), -2);
    EXPECT_EQ(at<float>(back + 4), 1.5f);
    // Without text space a scalar leaves the string null.
    tsnConvertObjectMembers(nullptr, numbers, src, texts, dst);
    // Without a context the call neither reserves text nor clears the member, so dst still holds
    // the pointer from the writing pass.
    EXPECT_STREQ(at<const char*>(dst), "-2");  // no defaults without a context either
}

TEST(TsnConvert, ReservationsStartOnFourBytesAndRefuseWhatCannotBe)
{
    LogRecorder quiet;
    // A reservation needs a context to count in; without one the answer is null.
    EXPECT_EQ(tsnConversionReserve(nullptr, 4), nullptr);
    uint8_t buffer[32];
    tsnConversionContext c = context(buffer);
    // The 3-byte block starts at 0 and the next start is rounded up to 4. The empty block returns
    // that place without using it, so the 8-byte block begins there as well and ends at 12.
    EXPECT_EQ(tsnConversionReserve(&c, 3), buffer);
    EXPECT_EQ(tsnConversionReserve(&c, 0), buffer + 4);  // an empty block has a place too
    EXPECT_EQ(tsnConversionReserve(&c, 8), buffer + 4);
    EXPECT_EQ(c.RunningSize, 12);
    // A negative size is refused before anything is counted, so later reservations continue from
    // the same place.
    EXPECT_EQ(tsnConversionReserve(&c, -1), nullptr);
    EXPECT_EQ(c.RunningSize, 12);
}

TEST(TsnConvert, KindsOutsideTheTableConvertNothing)
{
    const tsnMemberDefinition source[] = {M(99, "A"), M(Int32Member, "B"), kEnd};
    const tsnMemberDefinition destination[] = {M(Int32Member, "A"), M(Int32Member, "B"), kEnd};
    // The source has room for B alone, since a kind of unknown size takes no bytes. Were any
    // counted for A, B would be read beyond the array.
    uint8_t src[4], dst[8];
    put<int32_t>(src, 5);
    std::memset(dst, 0x11, sizeof dst);
    tsnConversionContext c = context();
    tsnConvertObjectMembers(&c, source, src, destination, dst);
    // A matches by name but cannot be converted from the unknown kind, so it ends up cleared
    // instead of keeping the filler.
    EXPECT_EQ(at<int32_t>(dst), 0);
    EXPECT_EQ(at<int32_t>(dst + 4), 5);  // a zero-size unknown member: B follows at once
}

TEST(TsnConvert, PackedNormals)
{
    // Each component maps from -1..1 to 0..1023 with the fraction cut: 0 becomes 511 (0x1FF) and 1
    // becomes 1023. With x in the lowest ten bits, then y, then z, that is 0x3FF00000 + 0x7FC00 +
    // 0x1FF.
    EXPECT_EQ(tsnPackNormal101010(0, 0, 1), 0x3FF7FDFFu);
    float v[3];
    tsnUnpackNormal101010(0x3FF7FDFFu, v);
    // Zero does not survive the round trip exactly: 511 * 2 / 1023 - 1 is -1/1023. The next step,
    // 512, gives +1/1023, so no packed value stands for zero.
    EXPECT_NEAR(v[0], -0.0009775f, 1e-7f);
    EXPECT_NEAR(v[1], -0.0009775f, 1e-7f);
    EXPECT_EQ(v[2], 1.0f);
    // Values out of range are clamped, 2.5 to 1023 and -7 to 0, and a NaN packs as 0, which leaves
    // only the x bits set.
    EXPECT_EQ(tsnPackNormal101010(2.5f, -7.0f, std::nanf("")), 1023u);
    tsnUnpackNormal101010(512, v);
    EXPECT_NEAR(v[0], 0.000977516f, 1e-8f);

    const tsnMemberDefinition normal3 = M(Real32Member, "Normal", nullptr, 3);
    const tsnMemberDefinition binormal3 = M(Real32Member, "Binormal", nullptr, 3);
    const tsnMemberDefinition position3 = M(Real32Member, "Position", nullptr, 3);
    const tsnMemberDefinition normal4 = M(Real32Member, "Normal", nullptr, 4);
    const tsnMemberDefinition word = M(UInt32Member, "Normal");
    float xyz[3] = {0, 0, 1};
    uint32_t packed = 0;
    // Name and width decide whether the conversion applies: three reals to one UInt32 word, or the
    // reverse, for normals, binormals and tangents.
    EXPECT_TRUE(tsnConvertPackedNormal(&normal3, xyz, &word, &packed));
    EXPECT_EQ(packed, 0x3FF7FDFFu);
    EXPECT_TRUE(tsnVertexMemberCallback(&binormal3, xyz, &word, &packed));
    // A marker that must survive the two refusals: when the function returns false it has not
    // touched the destination.
    packed = 7;
    EXPECT_FALSE(tsnConvertPackedNormal(&position3, xyz, &word, &packed));
    EXPECT_FALSE(tsnConvertPackedNormal(&normal4, xyz, &word, &packed));
    EXPECT_EQ(packed, 7u);
    float out[3] = {};
    uint32_t w = 0x3FF7FDFFu;
    const tsnMemberDefinition tangentWord = M(UInt32Member, "Tangent");
    EXPECT_TRUE(tsnConvertPackedNormal(&tangentWord, &w, &normal3, out));
    EXPECT_EQ(out[2], 1.0f);

    // As the member callback of a conversion.
    const tsnMemberDefinition source[] = {M(Real32Member, "Position", nullptr, 3),
                                          M(Real32Member, "Normal", nullptr, 3), kEnd};
    const tsnMemberDefinition destination[] = {M(Real32Member, "Position", nullptr, 3), M(UInt32Member, "Normal"), kEnd};
    float vertex[6] = {1, 2, 3, 0, 0, 1};
    uint8_t converted[16];
    tsnConversionContext c = context();
    // The callback is offered the members first. It declines Position, which then takes the
    // ordinary conversion, and packs Normal into the word at offset 12.
    c.MemberCallback = tsnConvertPackedNormal;
    tsnConvertObjectMembers(&c, source, vertex, destination, converted);
    EXPECT_EQ(at<float>(converted + 8), 3.0f);
    EXPECT_EQ(at<uint32_t>(converted + 12), 0x3FF7FDFFu);
}

TEST(TsnConvert, HalfFloats)
{
    // Ties round up: 1.00048828125 lies midway between 0x3C00 and 0x3C01 and takes the upper one,
    // and 2^-25, half of the smallest subnormal, becomes 0x0001. 65520 lies midway between 65504,
    // the largest finite half, and 65536, so it becomes infinity. 1e-8 is below 2^-25 and
    // vanishes.
    struct Row {
        float Value;
        uint16_t Half;
    } rows[] = {{1.00048828125f, 0x3C01}, {65520.0f, 0x7C00}, {1e-8f, 0x0000}, {-2.0f, 0xC000},
                {65504.0f, 0x7BFF},       {std::ldexp(1.0f, -25), 0x0001}, {1.5f, 0x3E00}, {-0.0f, 0x8000}};
    for (const Row& r : rows)
        EXPECT_EQ(tsnFloatToHalf(r.Value), r.Half) << r.Value;
    float f;
    tsnHalfToFloat(0x0001, &f);
    EXPECT_EQ(f, std::ldexp(1.0f, -24));
    tsnHalfToFloat(0x7C00, &f);
    EXPECT_TRUE(std::isinf(f));
    // All exponent bits set together with a nonzero fraction is a NaN; with a zero fraction, as in
    // 0x7C00, it is infinity.
    tsnHalfToFloat(0x7E01, &f);
    EXPECT_TRUE(std::isnan(f));
    tsnHalfToFloat(0x8000, &f);
    EXPECT_TRUE(std::signbit(f));
    // 0x7C00 is the first pattern that is not finite, so the loop runs over zero, the subnormals
    // and the normal values with the sign bit clear.
    for (uint32_t h = 0; h < 0x7C00; ++h) {  // every finite half comes back to itself
        tsnHalfToFloat(h, &f);
        ASSERT_EQ(tsnFloatToHalf(f), h);
    }
    EXPECT_EQ(tsnGetSqueeze1TailSize(), 8);
}

} // namespace
