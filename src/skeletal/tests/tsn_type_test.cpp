// Type definitions and the matrix kernels.
#include "skeletal/tsn.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr tsnMemberDefinition M(int32_t type, const char* name, const tsnMemberDefinition* ref = nullptr,
                                int32_t width = 0)
{
    return tsnMemberDefinition{type, name, ref, width, {0, 0, 0}, 0};
}
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

const tsnMemberDefinition kEmpty[] = {kEnd};
const tsnMemberDefinition kPos[] = {M(Real32Member, "Position", nullptr, 3), kEnd};
const tsnMemberDefinition kPN[] = {M(Real32Member, "Position", nullptr, 3), M(Real32Member, "Normal", nullptr, 3), kEnd};
const tsnMemberDefinition kPNT[] = {M(Real32Member, "Position", nullptr, 3), M(Real32Member, "Normal", nullptr, 3),
                                    M(Real32Member, "TextureCoordinates0", nullptr, 2), kEnd};
const tsnMemberDefinition kPNTC[] = {M(Real32Member, "Position", nullptr, 3), M(Real32Member, "Normal", nullptr, 3),
                                     M(Real32Member, "TextureCoordinates0", nullptr, 2),
                                     M(NormalUInt8Member, "Colour", nullptr, 4), kEnd};
const tsnMemberDefinition kPNTRenamed[] = {M(Real32Member, "P", nullptr, 3), M(Real32Member, "N", nullptr, 3),
                                           M(Real32Member, "UV", nullptr, 2), kEnd};

extern const tsnMemberDefinition kNodeB[];
const tsnMemberDefinition kNodeA[] = {M(StringMember, "Name"), M(ReferenceMember, "Next", kNodeA), kEnd};
const tsnMemberDefinition kNodeCopy[] = {M(StringMember, "Name"), M(ReferenceMember, "Next", kNodeCopy), kEnd};

TEST(TsnType, SizesFollowTheEightBytePointerColumn)
{
    EXPECT_EQ(tsnGetTypeSize(tsnFileRootType), 148);
    EXPECT_EQ(tsnGetTypeSize(tsnModelType), 112);
    EXPECT_EQ(tsnGetTypeSize(tsnTrackGroupType), 164);
    EXPECT_EQ(tsnGetTypeSize(tsnTransformTrackType), 60);
    EXPECT_EQ(tsnGetTypeSize(kEmpty), 0);
    EXPECT_EQ(tsnGetTypeSize(nullptr), 0);
    const tsnMemberDefinition shorts = M(Int16Member, "S", nullptr, 3);
    EXPECT_EQ(tsnGetMemberSize(&shorts), 6);
    struct Row {
        int32_t Kind;
        int32_t Bits;
        int32_t Size;
    } rows[] = {{ReferenceToArrayMember, 64, 12}, {ReferenceToArrayMember, 32, 8}, {VariantReferenceMember, 64, 16},
                {ReferenceToVariantArrayMember, 32, 12}, {TransformMember, 32, 68}, {Real16Member, 64, 2},
                {StringMember, 16, 0}, {40, 64, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(tsnGetMemberSizeForPointerSize(r.Kind, r.Bits), r.Size) << r.Kind << " " << r.Bits;
    LogRecorder log;
    EXPECT_EQ(tsnGetMemberSizeForPointerSize(InlineMember, 64), 0);
    const tsnMemberDefinition strings = M(StringMember, "S", nullptr, 2);
    EXPECT_EQ(tsnGetMemberArrayCount(&strings), 1);
    EXPECT_EQ(tsnGetMemberSize(&strings), 8);
    const tsnMemberDefinition untyped = M(InlineMember, "I");
    EXPECT_EQ(tsnGetMemberElementSize(&untyped), 0);
    EXPECT_EQ(log.Messages.size(), 4u);  // inline query, string width (twice), untyped inline
}

TEST(TsnType, DefaultsMarshallingAndPointers)
{
    const tsnMemberDefinition transforms = M(TransformMember, "T", nullptr, 2);
    uint8_t buffer[200];
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(tsnMakeDefaultMember(&transforms, buffer), 136);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(buffer + 68 * i, &tsnIdentityTransform, 68), 0);
    EXPECT_EQ(buffer[136], 0x55);
    const tsnMemberDefinition inlineCurves = M(InlineMember, "C", tsnCurve2Type, 2);
    EXPECT_EQ(tsnMakeDefaultMember(&inlineCurves, buffer), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(buffer[i], 0);

    EXPECT_EQ(tsnGetTypeMarshalling(kPNTC), 4u | 1u);
    EXPECT_TRUE(tsnIsMixedMarshalling(tsnGetTypeMarshalling(kPNTC)));
    EXPECT_FALSE(tsnIsMixedMarshalling(tsnGetTypeMarshalling(kPNT)));
    EXPECT_EQ(tsnGetTypeMarshalling(tsnTransformTrackType), 4u);

    EXPECT_TRUE(tsnTypeHasPointers(tsnTransformTrackType));  // curves are variants
    EXPECT_FALSE(tsnTypeHasPointers(kPNTC));
    const tsnMemberDefinition untypedRef = M(ReferenceMember, "R");
    const tsnMemberDefinition empty = M(EmptyReferenceMember, "E");
    EXPECT_FALSE(tsnMemberHasPointers(&untypedRef));
    EXPECT_FALSE(tsnMemberHasPointers(&empty));
}

TEST(TsnType, ReverseTypeBytes)
{
    const tsnMemberDefinition type[] = {M(Int16Member, "S", nullptr, 3), M(ReferenceToArrayMember, "A", kPos),
                                        M(UInt8Member, "B", nullptr, 2), M(InlineMember, "I", kPos), kEnd};
    ASSERT_EQ(tsnGetTypeSize(type), 6 + 12 + 2 + 12);
    uint8_t object[64], expected[64];
    for (int i = 0; i < 64; ++i)
        object[i] = uint8_t(i);
    std::memcpy(expected, object, sizeof object);
    auto swap = [&](int at, int width) {
        for (int k = 0; k < width / 2; ++k)
            std::swap(expected[at + k], expected[at + width - 1 - k]);
    };
    for (int i = 0; i < 3; ++i)
        swap(2 * i, 2);
    for (int i = 0; i < 3; ++i)
        swap(6 + 4 * i, 4);
    for (int i = 0; i < 3; ++i)
        swap(20 + 4 * i, 4);
    tsnReverseTypeBytes(type, 1, object);
    EXPECT_EQ(std::memcmp(object, expected, 64), 0);
}

TEST(TsnType, Equalities)
{
    EXPECT_TRUE(tsnTypesEqual(kPNT, kPNTRenamed));
    EXPECT_FALSE(tsnTypesEqualWithNames(kPNT, kPNTRenamed));
    EXPECT_TRUE(tsnTypesEqualWithNames(kNodeA, kNodeCopy));  // self reference ends
    EXPECT_FALSE(tsnTypesEqual(kPN, kPNT));
    EXPECT_FALSE(tsnTypesEqual(kPN, nullptr));
    EXPECT_TRUE(tsnTypesEqual(nullptr, nullptr));
    const tsnMemberDefinition withCurve[] = {M(InlineMember, "C", tsnCurve2Type), kEnd};
    const tsnMemberDefinition withCurveCopy[] = {M(InlineMember, "C", tsnCurve2Type), kEnd};
    EXPECT_TRUE(tsnTypesEqual(withCurve, withCurveCopy));
    EXPECT_FALSE(tsnTypesEqualExcept(withCurve, withCurveCopy, tsnCurve2Type));
    EXPECT_TRUE(tsnTypesMatch(kNodeA, kNodeCopy));

    LogRecorder log;
    const tsnMemberDefinition removedA[] = {M(RemovedMember, "X"), M(Int32Member, "Y"), kEnd};
    const tsnMemberDefinition removedB[] = {M(RemovedMember, "Z"), M(Int32Member, "Y"), kEnd};
    EXPECT_TRUE(tsnTypesEqual(removedA, removedB));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Switchable types no longer supported in Tessel"});
}

TEST(TsnType, PrefixMatch)
{
    EXPECT_EQ(tsnTypesMatchPrefix(kPNT, kPN, false), kPNT + 2);
    EXPECT_EQ(tsnTypesMatchPrefix(kPNT, kPNTC, false), nullptr);
    EXPECT_EQ(tsnTypesMatchPrefix(kPNT, kPNTC, true), kPNT + 3);
    EXPECT_EQ(tsnTypesMatchPrefix(kPNT, kPNTRenamed, false), kPNT + 3);  // names never compared
    EXPECT_EQ(tsnTypesMatchPrefix(kPN, kPos, false), kPN + 1);
    EXPECT_EQ(tsnTypesMatchPrefix(kPNTC + 3, kPos, true), nullptr);  // kinds differ
    EXPECT_EQ(tsnTypesMatchPrefix(nullptr, kPos, true), nullptr);
}

TEST(TsnType, FindMemberByName)
{
    uint8_t root[148] = {};
    tsnMemberLookup found;
    ASSERT_TRUE(tsnFindMemberByName(tsnFileRootType, root, "textures", &found));
    EXPECT_STREQ(found.Member->Name, "Textures");
    EXPECT_EQ(found.Address, root + 24);
    ASSERT_TRUE(tsnFindMemberByName(tsnMaterialType, nullptr, "MAPS", &found));
    EXPECT_EQ(found.Member->Type, ReferenceToArrayMember);
    EXPECT_EQ(found.Address, nullptr);
    EXPECT_FALSE(tsnFindMemberByName(tsnFileRootType, root, "Cameras", &found));
    EXPECT_EQ(found.Member, nullptr);
    EXPECT_EQ(found.Address, nullptr);
    EXPECT_FALSE(tsnFindMemberByName(nullptr, root, "x", nullptr));
}

TEST(TsnType, IteratorWalksMembersArraysAndPointers)
{
    // A material with two maps; the first map points back at the material.
    uint8_t mat[44] = {}, maps[2 * 16] = {};
    const char* name = "Skin";
    int32_t two = 2;
    void* mapsPtr = maps;
    std::memcpy(mat, &name, 8);
    std::memcpy(mat + 8, &two, 4);
    std::memcpy(mat + 12, &mapsPtr, 8);
    void* back = mat;
    std::memcpy(maps + 8, &back, 8);

    tsnMemberIterator it = tsnBeginObjectIteration(tsnMaterialType, mat);
    ASSERT_TRUE(tsnMemberIteratorValid(&it));
    EXPECT_EQ(it.Kind, StringMember);
    EXPECT_EQ(tsnIteratorObject(&it), name);
    tsnAdvanceMemberIterator(&it);
    ASSERT_EQ(it.Kind, ReferenceToArrayMember);
    EXPECT_EQ(it.CountLocation, mat + 8);
    EXPECT_EQ(it.ArrayLocation, mat + 12);  // the pointer 4 bytes into the member
    EXPECT_EQ(tsnIteratorCount(&it), 2);
    tsnMemberIterator elements = IterateOverSubMembers(&it);
    EXPECT_EQ(elements.Mode, 2);
    EXPECT_EQ(elements.Remaining, 2);
    tsnMemberIterator first = tsnGetIteratorElement(&elements);
    EXPECT_EQ(first.Mode, 1);
    tsnAdvanceMemberIterator(&first);
    EXPECT_EQ(first.Kind, ReferenceMember);
    tsnMemberIterator pointee = IterateOverSubMembers(&first);
    EXPECT_EQ(pointee.Data, mat);
    EXPECT_EQ(pointee.Definition, tsnMaterialType);
    tsnAdvanceMemberIterator(&elements);
    tsnAdvanceMemberIterator(&elements);
    EXPECT_FALSE(tsnMemberIteratorValid(&elements));

    int n = 0;
    for (tsnMemberIterator m = tsnBeginObjectIteration(tsnMaterialType, mat); tsnMemberIteratorValid(&m);
         tsnAdvanceMemberIterator(&m))
        ++n;
    EXPECT_EQ(n, 4);

    // An array of object pointers.
    void* slots[2] = {mat, mat};
    uint8_t holder[12];
    int32_t count = 2;
    void* slotsPtr = slots;
    std::memcpy(holder, &count, 4);
    std::memcpy(holder + 4, &slotsPtr, 8);
    const tsnMemberDefinition list[] = {M(ArrayOfReferencesMember, "Materials", tsnMaterialType), kEnd};
    tsnMemberIterator top = tsnBeginObjectIteration(list, holder);
    tsnMemberIterator pointers = IterateOverSubMembers(&top);
    EXPECT_EQ(pointers.Mode, 0);
    int seen = 0;
    for (; tsnMemberIteratorValid(&pointers); tsnAdvanceMemberIterator(&pointers)) {
        EXPECT_EQ(tsnIteratorObject(&pointers), mat);
        EXPECT_EQ(tsnGetIteratorElement(&pointers).Data, mat);
        ++seen;
    }
    EXPECT_EQ(seen, 2);

    LogRecorder log;
    tsnMemberIterator bad = IterateOverSubMembers(&pointers);
    EXPECT_FALSE(tsnMemberIteratorValid(&bad));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Illegal iterator type (0) in IterateOverSubMembers"});
}

// ---------------------------------------------------------------------------------------------
// Matrix kernels

TEST(TsnMatrix, AffineEqualsFullForAffineMatricesAndIgnoresTheFourthColumn)
{
    float a[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1};
    float b[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 7, 8, 9, 1};
    float affine[16], full[16], again[16];
    tsnMatrixProduct4x4(full, a, b);  // first call installs the kernels
    tsnAffineMatrixProduct(affine, a, b);
    EXPECT_EQ(std::memcmp(affine, full, sizeof full), 0);
    tsnMultiplyMatrices(again, a, b);
    EXPECT_EQ(std::memcmp(again, full, sizeof full), 0);
    float skew[16];
    std::memcpy(skew, a, sizeof a);
    skew[3] = 9;
    skew[7] = 9;
    skew[15] = 9;
    tsnAffineMatrixProduct(again, skew, b);
    EXPECT_EQ(std::memcmp(again, full, sizeof full), 0);

    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    float rows[12];
    tsnAffineMatrixProductTransposed(rows, identity, moved);
    const float expected[12] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30};
    EXPECT_EQ(std::memcmp(rows, expected, sizeof rows), 0);
}

// The products against their scalar sums (left to right, no contraction), bit for bit, also when
// the result overwrites either operand.
TEST(TsnMatrix, ProductsAreTheScalarSumsAndMayOverwriteAnOperand)
{
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 20);
    };
    for (int round = 0; round < 50; ++round) {
        float a[16], b[16];
        for (int i = 0; i < 16; ++i) {
            a[i] = next();
            b[i] = next();
        }
        float affine[16], full[16];
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                float v = a[row * 4] * b[col] + a[row * 4 + 1] * b[4 + col] + a[row * 4 + 2] * b[8 + col];
                affine[row * 4 + col] = row == 3 ? v + b[12 + col] : v;
                full[row * 4 + col] = v + a[row * 4 + 3] * b[12 + col];
            }
        float r[16];
        tsnAffineMatrixProduct(r, a, b);
        EXPECT_EQ(std::memcmp(r, affine, sizeof r), 0) << round;
        tsnMatrixProduct4x4(r, a, b);
        EXPECT_EQ(std::memcmp(r, full, sizeof r), 0) << round;
        float left[16], right[16];
        std::memcpy(left, a, sizeof a);
        std::memcpy(right, b, sizeof b);
        tsnAffineMatrixProduct(left, left, b);
        tsnAffineMatrixProduct(right, a, right);
        EXPECT_EQ(std::memcmp(left, affine, sizeof left), 0) << round;
        EXPECT_EQ(std::memcmp(right, affine, sizeof right), 0) << round;
        std::memcpy(left, a, sizeof a);
        tsnMatrixProduct4x4(left, left, b);
        EXPECT_EQ(std::memcmp(left, full, sizeof left), 0) << round;
    }
}

} // namespace
