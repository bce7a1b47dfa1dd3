// Vertex layouts and conversion: built-in sizes, copy plans, the three copy paths, packed normals
// and half floats.
#include "skeletal/tsn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Checks vertex layouts, which are arrays of member definitions closed by an end entry, and the
// conversions between them. m builds one member and kEnd closes a list, so a test can describe any
// source or destination layout inline. One group compares byte sizes with a fixed table, another
// asks the planner whether a source can be copied as runs of bytes, and the rest run
// tsnCopyVerticesToLayout and compare the output with values worked out by hand. The last test
// pins the rounding and clamping of packed normals and half floats.
tsnMemberDefinition m(int32_t kind, const char* name, int32_t width = 0)
{
    return tsnMemberDefinition{kind, name, nullptr, width, {0, 0, 0}, 0};
}
// Layouts are passed without a length, so each hand-built list has to finish with this entry.
const tsnMemberDefinition kEnd{EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

TEST(TsnVertex, BuiltInLayoutSizes)
{
    // Sizes are in bytes and in table order. Index 4 is 44, from 3 + 3 + 3 + 2 floats, and index 7
    // is 32, from 3 + 3 + 2 floats.
    const int32_t sizes[tsnBuiltInVertexLayoutCount] = {12, 20, 24, 36, 44, 44, 48, 32, 56, 36, 60, 28, 40, 52, 52, 36,
                                                        60, 28, 40, 48, 52, 24, 36, 60, 32, 44, 52, 56, 40, 64, 2048};
    for (int i = 0; i < tsnBuiltInVertexLayoutCount; ++i)
        EXPECT_EQ(tsnGetTypeSize(tsnVertexLayouts[i]), sizes[i]) << "row " << i + 1;
    EXPECT_EQ(tsnVertexLayouts[4], tsnLayoutPosNormTanUV);
    EXPECT_EQ(tsnVertexLayouts[7], tsnLayoutPosNormUV);
}

// Source is listed without its end entry, which the test body appends. Plan is the expected return
// value, and Identical is compared only where Plan is true.
struct PlanCase {
    const char* Name;
    std::vector<tsnMemberDefinition> Source;
    bool Plan;
    bool Identical;
};

class TsnVertexPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TsnVertexPlan, IntoPosNormUV)
{
    std::vector<tsnMemberDefinition> source = GetParam().Source;
    source.push_back(kEnd);
    tsnVertexCopyRun runs[tsnVertexCopyPlanCapacity];
    int32_t count = -1;
    // Starts as true, so a case that expects false passes only if the call clears it.
    bool identical = true;
    EXPECT_EQ(tsnBuildVertexCopyPlan(tsnLayoutPosNormUV, source.data(), runs, tsnVertexCopyPlanCapacity, &count,
                                     &identical),
              GetParam().Plan);
    if (GetParam().Plan)
        EXPECT_EQ(identical, GetParam().Identical);
}

// A plan tolerates names in another case, another member order, a wider source member and a
// missing one, but only the first two cases count as identical. Half floats need converting, not
// just moving, so HalfPosition gets no plan.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsnVertexPlan,
    ::testing::Values(
        PlanCase{"Same", {m(Real32Member, "Position", 3), m(Real32Member, "Normal", 3),
                          m(Real32Member, "TextureCoordinates0", 2)}, true, true},
        PlanCase{"RenamedInCase", {m(Real32Member, "POSITION", 3), m(Real32Member, "normal", 3),
                                   m(Real32Member, "texturecoordinates0", 2)}, true, true},
        PlanCase{"Reordered", {m(Real32Member, "Normal", 3), m(Real32Member, "Position", 3),
                               m(Real32Member, "TextureCoordinates0", 2)}, true, false},
        PlanCase{"ThirdCoordinate", {m(Real32Member, "Position", 3), m(Real32Member, "TextureCoordinates0", 3),
                                     m(Real32Member, "Normal", 3)}, true, false},
        PlanCase{"MissingNormal", {m(Real32Member, "Position", 3), m(Real32Member, "TextureCoordinates0", 2)}, true,
                 false},
        PlanCase{"HalfPosition", {m(Real16Member, "Position", 3), m(Real32Member, "Normal", 3),
                                  m(Real32Member, "TextureCoordinates0", 2)}, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TsnVertex, CopyPathsAgreeWithTheMembers)
{
    // Position, TextureCoordinates0[3], Normal: runs drop the third coordinate.
    const tsnMemberDefinition uvw[] = {m(Real32Member, "Position", 3), m(Real32Member, "TextureCoordinates0", 3),
                                       m(Real32Member, "Normal", 3), kEnd};
    // Each source vertex is 9 floats. The 9 in sixth place is the third coordinate and must not
    // turn up in the 8-float result, where the normal also moves ahead of the texture coordinates.
    const float source[2][9] = {{1, 2, 3, 0.5f, 0.25f, 9, 0, 1, 0}, {4, 5, 6, 0.75f, 0.125f, 9, 1, 0, 0}};
    float plain[2][8];
    tsnCopyVerticesToLayout(2, uvw, source, tsnLayoutPosNormUV, plain);
    const float want[2][8] = {{1, 2, 3, 0, 1, 0, 0.5f, 0.25f}, {4, 5, 6, 1, 0, 0, 0.75f, 0.125f}};
    EXPECT_EQ(std::memcmp(plain, want, sizeof want), 0);
    // A Tangent the source lacks is zero on the run path and on the member path.
    float full[2][11];
    // The fill makes every float non-zero beforehand, so the zeros expected at floats 6 to 8, the
    // tangent, must have been written by the copy.
    std::memset(full, 0x7F, sizeof full);
    tsnCopyVerticesToLayout(2, uvw, source, tsnLayoutPosNormTanUV, full);
    for (int v = 0; v < 2; ++v)
        for (int k = 6; k < 9; ++k)
            EXPECT_EQ(full[v][k], 0.0f);
    // Members sit without padding: three halves take bytes 0 to 5, the normal word 6 to 9 and the
    // two floats 10 to 17. The word and the floats are therefore not 4-byte aligned, hence the
    // memcpy calls.
    const tsnMemberDefinition halves[] = {m(Real16Member, "Position", 3), m(UInt32Member, "Normal"),
                                          m(Real32Member, "TextureCoordinates0", 2), kEnd};
    uint8_t packed[20];
    const uint16_t position[3] = {0x3C00, 0xC000, 0x3800};  // 1, -2, 0.5
    std::memcpy(packed, position, 6);
    // Ten bits a component, x lowest. A field f unpacks to f / 511.5 - 1, so 511 gives
    // -0.000977517 and 1023 gives exactly 1; zero has no exact code.
    const uint32_t normal = 511u | 511u << 10 | 1023u << 20;
    std::memcpy(packed + 6, &normal, 4);
    const float uv[2] = {0.5f, 0.25f};
    std::memcpy(packed + 10, uv, 8);
    std::memset(full, 0x7F, sizeof full);
    tsnCopyVerticesToLayout(1, halves, packed, tsnLayoutPosNormTanUV, full);
    const float wantFull[11] = {1, -2, 0.5f, -0.000977516f, -0.000977516f, 1, 0, 0, 0, 0.5f, 0.25f};
    for (int k = 0; k < 11; ++k)
        EXPECT_FLOAT_EQ(full[0][k], wantFull[k]) << k;
    // Into a packed layout the callback packs (0, 0, 1).
    uint8_t back[20];
    const tsnMemberDefinition packedOut[] = {m(Real32Member, "Position", 3), m(UInt32Member, "Normal"), kEnd};
    tsnCopyVerticesToLayout(1, tsnLayoutPosNormUV, want[0], packedOut, back);
    uint32_t word;
    // The packed normal follows three position floats, so it starts at byte 12.
    std::memcpy(&word, back + 12, 4);
    EXPECT_EQ(word, tsnPackNormal101010(0, 1, 0));
    // Nothing for a count of 0.
    std::memset(full, 0x11, sizeof full);
    tsnCopyVerticesToLayout(0, uvw, source, tsnLayoutPosNormTanUV, full);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(full)[0], 0x11);
}

TEST(TsnVertex, IdenticalLayoutIsOneBlock)
{
    const float source[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    const tsnMemberDefinition renamed[] = {m(Real32Member, "position", 3), m(Real32Member, "NORMAL", 3),
                                           m(Real32Member, "TextureCoordinates0", 2), kEnd};
    float out[2][8];
    tsnCopyVerticesToLayout(2, renamed, source, tsnLayoutPosNormUV, out);
    EXPECT_EQ(std::memcmp(out, source, sizeof out), 0);
}

TEST(TsnVertex, PackedNormalsAndHalves)
{
    EXPECT_EQ(tsnPackNormal101010(0, 0, 1), 511u | 511u << 10 | 1023u << 20);
    // Out-of-range input is clamped: 1.5 becomes 1 and fills the low field with 1023, while -3
    // becomes -1 and gives 0. NaN also gives 0, leaving 1023 as the whole word.
    EXPECT_EQ(tsnPackNormal101010(1.5f, -3.0f, NAN), 1023u);
    // This is 1 + 2^-11, halfway between the halves 0x3C00 and 0x3C01. The tie goes up, not to the
    // even neighbour.
    EXPECT_EQ(tsnFloatToHalf(1.00048828125f), 0x3C01);
    // The largest finite half is 65504; 65520 is halfway to 65536 and becomes infinity.
    EXPECT_EQ(tsnFloatToHalf(65520.0f), 0x7C00);
    // Below half of the smallest subnormal, 2^-24, so it rounds to zero.
    EXPECT_EQ(tsnFloatToHalf(1e-8f), 0x0000);
    EXPECT_EQ(tsnFloatToHalf(-2.0f), 0xC000);
}

} // namespace
