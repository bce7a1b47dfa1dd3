// Deformer selection from vertex layouts and the skinning kernels of every table row, direct and
// through a bone index table, against the double-precision skinning reference.
#include "skeletal/tsn.h"
#include "log_recorder.h"
#include "../../../tests/fakes/skinning_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// deformerReports filters the recorded log by this Origin value, so messages from other origins
// can't disturb the counts the tests expect.
constexpr int32_t kDeformerOrigin = 61;

// A vertex layout from tokens: P N T B (three floats), UV2 UV3 F1 F2 (floats), W2 W3 W4 (weight
// bytes), I2 I3 I4 (index bytes), I1 (one 32-bit index), U8x4, U32, U16, S16.
struct Layout {
    std::vector<std::string> tokens;
    // Owns the text that each member's Name points into, so it has to live as long as members
    // does.
    std::vector<std::string> names;
    std::vector<tsnMemberDefinition> members;

    Layout(const std::string& text, bool renamed = false)
    {
        std::istringstream in(text);
        for (std::string t; in >> t;)
            tokens.push_back(t);
        // Sized once before the loop, which fills it by index, so no string object moves after its
        // address is taken at the end of the constructor.
        names.resize(tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string& t = tokens[i];
            int32_t type = Real32Member, width = 3;
            // Real32Member, width 3 and this name are the defaults for P, N, T and B. The branches
            // below replace them for the other tokens.
            std::string name = t == "P" ? "Position" : t == "N" ? "Normal" : t == "T" ? "Tangent" : "Binormal";
            if (t == "UV2" || t == "UV3") {
                width = t[2] - '0';
                name = "TextureCoordinates0";
            } else if (t == "F1" || t == "F2") {
                width = t[1] - '0';
                name = "Extra";
            } else if (t[0] == 'W') {
                type = NormalUInt8Member;
                width = t[1] - '0';
                name = "BoneWeights";
            } else if (t == "I1") {
                type = UInt32Member;
                width = 1;
                name = "BoneIndices";
            } else if (t[0] == 'I') {
                type = UInt8Member;
                width = t[1] - '0';
                name = "BoneIndices";
            } else if (t == "U8x4") {
                // Same type and width as I4; just the name differs.
                type = UInt8Member;
                width = 4;
                name = "Colour";
            } else if (t == "U32") {
                type = UInt32Member;
                width = 1;
                name = "Flags";
            } else if (t == "U16" || t == "S16") {
                // Two bytes wide, which is how the tests build tails that are not a whole number
                // of 4-byte words.
                type = t == "U16" ? UInt16Member : Int16Member;
                width = 1;
                name = "Short";
            }
            // Renaming goes by position, so matching members of the two layouts get different
            // names: in "P W4 I4 N T UV2" the normal is member3, in "P N T UV2" it is member1. A
            // search that compared names would fail these cases.
            names[i] = renamed ? "member" + std::to_string(i) : name;
            members.push_back(tsnMemberDefinition{type, nullptr, nullptr, width, {0, 0, 0}, 0});
        }
        // The library is handed just a pointer to the first member, so this end marker is what
        // tells it where the layout stops. The names are filled in afterwards, once every string
        // has its final value.
        members.push_back(tsnMemberDefinition{EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0});
        for (size_t i = 0; i < tokens.size(); ++i)
            members[i].Name = names[i].c_str();
    }
    // A copy's members would still point into the strings of the original. Deleting the copy also
    // stops an implicit move from being generated.
    Layout(const Layout&) = delete;
    const tsnMemberDefinition* get() const { return members.data(); }
    int32_t size() const { return tsnLayoutSize(get()); }
    // Byte offset of the first member with this token, or -1.
    int32_t offset(const std::string& token) const
    {
        int32_t at = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i] == token)
                return at;
            at += tsnGetMemberSize(&members[i]);
        }
        return -1;
    }
};

// Finds the table row a deformer was made from by comparing its Entry with each row in every field
// but Reserved. Prefixes are compared by address, not by content. With identical rows the first
// index wins. The failure value is -2, so that it can't be confused with the -1 that Selection
// uses for "no deformer".
int rowOf(const tsnMeshDeformer* d)
{
    for (int i = 0; i < tsnDeformerTable.RowCount; ++i) {
        const tsnDeformerEntry& r = tsnDeformerTable.Rows[i];
        if (r.Kind == d->Entry.Kind && r.DirectKernel == d->Entry.DirectKernel &&
            r.IndexedKernel == d->Entry.IndexedKernel && r.PostStep == d->Entry.PostStep &&
            r.SourcePrefix == d->Entry.SourcePrefix && r.DestinationPrefix == d->Entry.DestinationPrefix &&
            r.AllowsTail == d->Entry.AllowsTail && r.AllowsTailMismatch == d->Entry.AllowsTailMismatch)
            return i;
    }
    return -2;
}

std::vector<LoggedMessage> deformerReports(const LogRecorder& log)
{
    std::vector<LoggedMessage> out;
    for (const auto& m : log.Messages)
        if (m.Origin == kDeformerOrigin)
            out.push_back(m);
    return out;
}

// One selection case: a pair of layouts in Layout tokens with the kind and policy asked for, then
// the outcome expected. With Row -1 the outcome fields after it are not looked at, because the
// test returns early.
struct Selection {
    const char* Source;
    const char* Destination;
    int32_t Kind;
    // Decides what happens when the tails, the bytes after each prefix, differ in size. The cases
    // expect 0 to refuse the row. With 1, a tail of UV2 F1 into UV2 still copies 2 words but UV2
    // into UV2 F1 copies none; with 2 both copy 2. UV3 into UV2 copies none under either.
    int32_t Policy;
    int Row;  // -1: no deformer
    // Counted in 4-byte words, so a UV2 tail of 8 bytes is 2.
    int32_t TailWords;
    bool Warns;
    bool Renamed;
};

// GoogleTest finds this through the parameter's namespace and prints a failing case as layouts,
// kind and policy instead of raw bytes. Renamed is not printed, so a renamed case can read the
// same as its plain twin.
std::ostream& operator<<(std::ostream& out, const Selection& s)
{
    return out << s.Source << " -> " << s.Destination << " kind " << s.Kind << " policy " << s.Policy;
}

class TsnDeformerSelection : public ::testing::TestWithParam<Selection> {};

TEST_P(TsnDeformerSelection, FindsRow)
{
    const Selection& c = GetParam();
    Layout source(c.Source, c.Renamed), destination(c.Destination, c.Renamed);
    // Has to exist before the deformer is requested, because the tail warning is raised during
    // that call.
    LogRecorder log;
    tsnMeshDeformer* d = tsnNewMeshDeformer(source.get(), destination.get(), c.Kind, c.Policy);
    // A refused request must give null and also stay silent: finding no row is a normal answer,
    // not an error to log.
    if (c.Row < 0) {
        EXPECT_EQ(d, nullptr);
        EXPECT_TRUE(deformerReports(log).empty());
        return;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(rowOf(d), c.Row);
    EXPECT_EQ(d->TailWordCount, c.TailWords);
    // Both sizes are those of the whole layouts, even when part of a tail is not copied: "P W4 I4
    // N T UV2" into "P N T" under policy 1 still has a source size of 52.
    EXPECT_EQ(d->SourceVertexSize, source.size());
    EXPECT_EQ(d->DestinationVertexSize, destination.size());
    auto reports = deformerReports(log);
    if (c.Warns) {
        // Asserted rather than expected, since the next lines index reports[0].
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].Type, int32_t(tsnLogMessageType::Warning));
        EXPECT_EQ(reports[0].File, "tessel_deformers");
        // The reported file, line and text are all pinned, so a change to any of them in the
        // deformer code has to be repeated here.
        EXPECT_EQ(reports[0].Line, 80);
        EXPECT_EQ(reports[0].Text, "Using deformer whose tail copy size matches, but whose layout may not be correct.");
    } else {
        EXPECT_TRUE(reports.empty());
    }
    tsnFreeMeshDeformer(d);
}

// A row matches when its prefixes start both layouts; what remains is the tail. For "P W4 I4 N T
// UV2" into "P N T UV2" the prefixes of row 7 take 44 of 52 and 36 of 44 bytes, which leaves 8 on
// each side, hence 2 words. In the last case the tails are 6 and 10 bytes, and the shorter holds
// one whole word.
INSTANTIATE_TEST_SUITE_P(
    Rows, TsnDeformerSelection,
    ::testing::Values(
        // The game's first request, and its fallback for meshes without tangents.
        Selection{"P W4 I4 N T UV2", "P N T UV2", 3, 0, 7, 2, false, false},
        Selection{"P W2 I2 N UV2", "P N T UV2", 3, 0, -1, 0, false, false},
        Selection{"P W2 I2 N UV2", "P N UV2", 2, 0, 3, 2, false, false},
        // Tails of 8 and 0 bytes under the exact policy; other policy values act as it.
        Selection{"P W4 I4 N T UV2", "P N T", 3, 0, -1, 0, false, false},
        Selection{"P W4 I4 N T UV2", "P N T", 3, 7, -1, 0, false, false},
        Selection{"P W4 I4 N T UV2", "P N T", 3, -1, -1, 0, false, false},
        // No bone members: matrix 0 rows; rows 1, 4 and 7 differ in the second member.
        Selection{"P N T UV2", "P N T UV2", 3, 0, 10, 2, false, false},
        Selection{"P N UV2", "P N UV2", 2, 0, 9, 2, false, false},
        Selection{"P N T B", "P N T B", 4, 0, 11, 0, false, false},
        // Equal tail sizes: any two-float member matches UV2; bytes and a word warn but copy.
        Selection{"P N T UV2", "P N T F2", 3, 0, 10, 2, false, false},
        Selection{"P N T UV2", "P N T U8x4 U32", 3, 0, 10, 2, true, false},
        // A 2-byte tail is never copied: the row is skipped.
        Selection{"P N T U16", "P N T U16", 3, 0, -1, 0, false, false},
        // Three weights: no kernel.
        Selection{"P W3 I3 N T UV2", "P N T UV2", 3, 0, -1, 0, false, false},
        // Names play no part.
        Selection{"P W4 I4 N T UV2", "P N T UV2", 3, 0, 7, 2, false, true},
        Selection{"P I1 N T B UV2", "P N T B UV2", 4, 0, 2, 2, false, true},
        // One index per vertex, two and four weights, all kinds.
        Selection{"P I1 N UV2", "P N UV2", 2, 0, 0, 2, false, false},
        Selection{"P I1 N T", "P N T", 3, 0, 1, 0, false, false},
        Selection{"P W2 I2 N T UV2", "P N T UV2", 3, 0, 4, 2, false, false},
        Selection{"P W2 I2 N T B UV2", "P N T B UV2", 4, 0, 5, 2, false, false},
        Selection{"P W4 I4 N UV2", "P N UV2", 2, 0, 6, 2, false, false},
        Selection{"P W4 I4 N T B", "P N T B", 4, 0, 8, 0, false, false},
        Selection{"P W2 I2 UV2", "P UV2", 1, 0, 12, 0, false, false},
        Selection{"P W2 I2 UV2 F2", "P UV2 F2", 1, 0, 12, 2, false, false},
        // Tangent after the texture coordinates: exact layouts only.
        Selection{"P W2 I2 N T", "P N UV2 T", 3, 0, 13, 0, false, false},
        Selection{"P W4 I4 N T", "P N UV2 T", 3, 0, 14, 0, false, false},
        Selection{"P W4 I4 N T UV2", "P N UV2 T", 3, 0, -1, 0, false, false},
        Selection{"P I1 N T UV3", "P N T UV2", 3, 0, -1, 0, false, false},
        // Kinds outside 1 to 4.
        Selection{"P N T UV2", "P N T UV2", 0, 0, -1, 0, false, false},
        Selection{"P N T B", "P N T B", 5, 0, -1, 0, false, false},
        // Tails of different sizes under policies 1 and 2.
        Selection{"P W4 I4 N T UV2", "P N T", 3, 1, 7, 0, false, false},
        Selection{"P W4 I4 N T UV2", "P N T", 3, 2, 7, 0, false, false},
        Selection{"P W4 I4 N T UV2 F1", "P N T UV2", 3, 1, 7, 2, false, false},
        Selection{"P W4 I4 N T UV2 F1", "P N T UV2", 3, 2, 7, 2, false, false},
        Selection{"P W4 I4 N T UV2", "P N T UV2 F1", 3, 1, 7, 0, false, false},
        Selection{"P W4 I4 N T UV2", "P N T UV2 F1", 3, 2, 7, 2, false, false},
        Selection{"P W4 I4 N T UV3", "P N T UV2", 3, 1, 7, 0, false, false},
        Selection{"P W4 I4 N T UV3", "P N T UV2", 3, 2, 7, 0, false, false},
        Selection{"P W4 I4 N T U16 U16 U16", "P N T U16 U16 U16 F1", 3, 2, 7, 1, false, false}));

TEST(TsnDeformerTable, FilledOnFirstUseInOrder)
{
    Layout source("P N T UV2");
    // Requesting a deformer is what fills the table, so the test also works when it is run alone.
    // The deformer itself is not needed and is freed at once.
    tsnFreeMeshDeformer(tsnNewMeshDeformer(source.get(), source.get(), 3, 0));
    // A lower bound, so that rows added after these fifteen don't break the test, while the loop
    // below can still index all fifteen.
    ASSERT_GE(tsnDeformerTable.RowCount, 15);
    const int32_t kinds[15] = {2, 3, 4, 2, 3, 4, 2, 3, 4, 2, 3, 4, 1, 3, 3};
    // Each step in kind adds one 12-byte vector. Row 0 is position 12 + index 4 + normal 12 = 28,
    // row 4 is 12 + 2 + 2 + 12 + 12 = 40, and row 12 is 12 + 2 + 2 + 8 = 24.
    const int32_t sourceSizes[15] = {28, 40, 52, 28, 40, 52, 32, 44, 56, 24, 36, 48, 24, 40, 44};
    // Bone data is gone here, so rows 0 to 11 need 12 bytes times the kind. Row 12 is position and
    // texture coordinates, 20; rows 13 and 14 carry texture coordinates before the tangent, 12 +
    // 12 + 8 + 12 = 44.
    const int32_t destinationSizes[15] = {24, 36, 48, 24, 36, 48, 24, 36, 48, 24, 36, 48, 20, 44, 44};
    for (int i = 0; i < 15; ++i) {
        const tsnDeformerEntry& r = tsnDeformerTable.Rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Kind, kinds[i]);
        EXPECT_EQ(tsnLayoutSize(r.SourcePrefix), sourceSizes[i]);
        EXPECT_EQ(tsnLayoutSize(r.DestinationPrefix), destinationSizes[i]);
        EXPECT_EQ(r.AllowsTail, i < 13 ? 1 : 0);
        EXPECT_EQ(r.AllowsTailMismatch, i < 13 ? 1 : 0);
        EXPECT_EQ(r.Reserved, 0);
        EXPECT_EQ(r.PostStep != nullptr, i >= 13);
        // Checks every pair among the first 13 rows, so a kernel entered twice by mistake shows
        // up. Rows 13 and 14 are left out because they share kernels on purpose.
        for (int j = 0; j < i && i < 13; ++j)
            EXPECT_NE(r.DirectKernel, tsnDeformerTable.Rows[j].DirectKernel) << j;
    }
    // The tangent-last rows reuse the kernels of the rows their sources find.
    EXPECT_EQ(tsnDeformerTable.Rows[13].DirectKernel, tsnDeformerTable.Rows[4].DirectKernel);
    EXPECT_EQ(tsnDeformerTable.Rows[13].IndexedKernel, tsnDeformerTable.Rows[4].IndexedKernel);
    EXPECT_EQ(tsnDeformerTable.Rows[14].DirectKernel, tsnDeformerTable.Rows[7].DirectKernel);
    // Equality of addresses: the two rows share one prefix array rather than holding equal copies.
    // This is why rowOf can't tell rows apart by the source prefix alone.
    EXPECT_EQ(tsnDeformerTable.Rows[14].SourcePrefix, tsnDeformerTable.Rows[7].SourcePrefix);
}

// ---------------------------------------------------------------------------------------------
// Kernels

struct KernelRow {
    int Row;
    const char* Source;
    const char* Destination;
    int32_t Kind;
};

// Entry i describes row i, which lets the parameter range 0 to 14 serve as both index and row
// number. Rows 0 to 12 are given a tail, so the tail copy is exercised too; rows 13 and 14 accept
// none.
const KernelRow kKernelRows[] = {
    {0, "P I1 N UV2", "P N UV2", 2},
    {1, "P I1 N T UV2", "P N T UV2", 3},
    {2, "P I1 N T B UV2", "P N T B UV2", 4},
    {3, "P W2 I2 N UV2", "P N UV2", 2},
    {4, "P W2 I2 N T UV2", "P N T UV2", 3},
    {5, "P W2 I2 N T B UV2", "P N T B UV2", 4},
    {6, "P W4 I4 N UV2", "P N UV2", 2},
    {7, "P W4 I4 N T UV2", "P N T UV2", 3},
    {8, "P W4 I4 N T B UV2", "P N T B UV2", 4},
    {9, "P N UV2", "P N UV2", 2},
    {10, "P N T UV2", "P N T UV2", 3},
    {11, "P N T B UV2", "P N T B UV2", 4},
    {12, "P W2 I2 UV2 F2", "P UV2 F2", 1},
    {13, "P W2 I2 N T", "P N UV2 T", 3},
    {14, "P W4 I4 N T", "P N UV2 T", 3},
};

constexpr int kMatrixCount = 20;
// Smaller than kMatrixCount, so indexed runs draw bone numbers below 8 and reach matrices up to 19
// through the table alone.
constexpr int kTableSize = 8;
// Exactly representable as a float, so untouched output can be compared with EXPECT_EQ.
const float kSentinel = -12345.5f;

// Random affine matrices whose fourth column is NaN: kernels never read it.
std::vector<float> randomMatrices(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<float> m(16 * kMatrixCount);
    // Elements 3, 7, 11 and 15 of each matrix get the NaN. A kernel that used one would carry it
    // into its result, and the EXPECT_LE in expectNear fails on NaN.
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = i % 4 == 3 ? std::numeric_limits<float>::quiet_NaN() : value(random);
    return m;
}

// What randomVertices wrote into one vertex, kept as doubles for the reference. Vectors holds
// normal, tangent and binormal in layout order, and just the first VectorCount and BoneCount
// entries carry data.
struct Vertex {
    double Position[3];
    double Vectors[3][3];
    int VectorCount = 0;
    int32_t Bones[4];
    double Weights[4];
    int BoneCount = 0;
};

// Fills count random vertices of the layout; bone indices below indexRange.
std::vector<uint8_t> randomVertices(const Layout& layout, int count, int indexRange, std::mt19937& random,
                                    std::vector<Vertex>* parsed)
{
    std::uniform_real_distribution<float> position(-10.0f, 10.0f), unit(-1.0f, 1.0f);
    // Both bounds are inclusive, hence indexRange - 1.
    std::uniform_int_distribution<int> byte(0, 255), index(0, indexRange - 1);
    const int32_t stride = layout.size();
    std::vector<uint8_t> bytes(size_t(stride) * size_t(count));
    // Starts each vertex from zeroed counts; VectorCount is advanced below and would otherwise
    // build on old contents.
    parsed->assign(size_t(count), Vertex{});
    for (int v = 0; v < count; ++v) {
        uint8_t* at = bytes.data() + size_t(stride) * size_t(v);
        Vertex& out = (*parsed)[size_t(v)];
        for (size_t i = 0; i < layout.tokens.size(); ++i) {
            const std::string& t = layout.tokens[i];
            const int32_t size = tsnGetMemberSize(&layout.members[i]);
            if (t == "P" || t == "N" || t == "T" || t == "B") {
                float f[3];
                for (int c = 0; c < 3; ++c) {
                    // The same float goes into the vertex bytes and, widened without loss, into
                    // the parsed record, so kernel and reference start from equal input.
                    f[c] = t == "P" ? position(random) : unit(random);
                    (t == "P" ? out.Position : out.Vectors[out.VectorCount])[c] = f[c];
                }
                if (t != "P")
                    ++out.VectorCount;
                std::memcpy(at, f, 12);
            } else if (t[0] == 'W') {
                out.BoneCount = t[1] - '0';
                for (int j = 0; j < out.BoneCount; ++j) {
                    // The weights are independent random bytes and need not add up to 255, so a
                    // kernel that rescaled them would miss the reference.
                    at[j] = uint8_t(byte(random));
                    // Normalised byte: 255 is 1.0 and 51 is 0.2.
                    out.Weights[j] = at[j] / 255.0;
                }
            } else if (t == "I1") {
                const uint32_t i1 = uint32_t(index(random));
                std::memcpy(at, &i1, 4);
                // A single index comes without a weight, so it counts as one bone at full weight.
                out.BoneCount = 1;
                out.Bones[0] = int32_t(i1);
                out.Weights[0] = 1.0;
            } else if (t[0] == 'I') {
                // BoneCount is not set here; it comes from the W token of the same width.
                for (int j = 0; j < t[1] - '0'; ++j) {
                    at[j] = uint8_t(index(random));
                    out.Bones[j] = at[j];
                }
            } else {
                // Texture coordinates and extra members are raw random bytes, which may form NaN
                // when read as floats. That is why the tail is compared with memcmp later.
                for (int32_t k = 0; k < size; ++k)
                    at[k] = uint8_t(byte(random));
            }
            at += size;
        }
        // Gives rows 9 to 11 an explicit bone 0, so the reference handles them like the others. In
        // indexed runs that bone still goes through the table, to table[0].
        if (out.BoneCount == 0) {  // no bone members: matrix 0
            out.BoneCount = 1;
            out.Bones[0] = 0;
            out.Weights[0] = 1.0;
        }
    }
    return bytes;
}

// The tolerance grows with the scale the reference reports for each component: a scale of 40
// allows an error of 0.0004. The added 1e-30 keeps the limit above zero when the scale is zero.
void expectNear(const float* got, const double* want, const double* scale, const std::string& what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::fabs(double(got[c]) - want[c]), 1e-5 * scale[c] + 1e-30)
            << what << "[" << c << "] got " << got[c] << " want " << want[c];
}

// The parameter is an index into kKernelRows and whether a bone index table is used.
class TsnDeformKernel : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TsnDeformKernel, MatchesNaiveSkinning)
{
    const KernelRow& k = kKernelRows[std::get<0>(GetParam())];
    const bool indexed = std::get<1>(GetParam());
    Layout source(k.Source), destination(k.Destination);
    tsnMeshDeformer* d = tsnNewMeshDeformer(source.get(), destination.get(), k.Kind, TSN_TAIL_EXACT);
    ASSERT_NE(d, nullptr);
    // Without this check a layout that found another row would quietly test that row's kernels
    // instead.
    ASSERT_EQ(rowOf(d), k.Row);
    // A separate fixed seed for each case, so a failure can be repeated: row 4 uses 1008 direct
    // and 1009 indexed.
    std::mt19937 random(uint32_t(1000 + k.Row * 2 + indexed));
    const std::vector<float> matrices = randomMatrices(random);
    std::vector<int32_t> table(kTableSize);
    for (int32_t& entry : table)
        entry = std::uniform_int_distribution<int32_t>(0, kMatrixCount - 1)(random);
    const int count = 37;
    std::vector<Vertex> vertices;
    // Indexed runs draw bone numbers that select table entries, direct runs draw numbers that
    // select matrices, so the upper limit differs.
    const std::vector<uint8_t> in =
        randomVertices(source, count, indexed ? kTableSize : kMatrixCount, random, &vertices);
    const int32_t stride = destination.size();
    // The strides used here are multiples of 4, so stride / 4 floats per vertex cover the output
    // buffer exactly. Floats that the kernel should leave alone can then be recognised by
    // kSentinel.
    std::vector<float> prefill(size_t(stride / 4) * count, kSentinel);
    std::vector<uint8_t> out(size_t(stride) * count);
    std::memcpy(out.data(), prefill.data(), out.size());
    // A null table selects the direct kernel, where bone numbers in the vertex are matrix numbers.
    tsnDeformVertices(d, indexed ? table.data() : nullptr, matrices.data(), count, in.data(), out.data());

    const bool tangentLast = k.Row >= 13;
    const int32_t sourcePrefix = tsnLayoutSize(d->Entry.SourcePrefix);
    const int32_t destinationPrefix = tsnLayoutSize(d->Entry.DestinationPrefix);
    for (int v = 0; v < count; ++v) {
        SCOPED_TRACE("vertex " + std::to_string(v));
        const Vertex& x = vertices[size_t(v)];
        // Resolves the table for the reference, which takes matrix numbers: bone 3 with table[3] =
        // 17 means matrix 17.
        int32_t matrixOf[4];
        for (int j = 0; j < x.BoneCount; ++j)
            matrixOf[j] = indexed ? table[size_t(x.Bones[j])] : x.Bones[j];
        const float* o = reinterpret_cast<const float*>(out.data() + size_t(stride) * size_t(v));
        double want[3], scale[3];
        oracle::skinVector(matrices.data(), matrixOf, x.Weights, x.BoneCount, x.Position, true, want, scale);
        expectNear(o, want, scale, "position");
        // Kind 1 writes the position alone, and each higher kind adds one vector, up to three for
        // kind 4.
        const int written = k.Kind - 1;
        // Float offsets in the destination: the normal follows the position at 3, the tangent is
        // at 6, or at 8 when two texture floats precede it, and the binormal is at 9.
        const int at[3] = {3, tangentLast ? 8 : 6, 9};
        for (int j = 0; j < written; ++j) {
            oracle::skinVector(matrices.data(), matrixOf, x.Weights, x.BoneCount, x.Vectors[j], false, want, scale);
            expectNear(o + at[j], want, scale, "vector " + std::to_string(j));
        }
        if (k.Row == 12) {  // the destination's texture coordinates are left alone
            EXPECT_EQ(o[3], kSentinel);
            EXPECT_EQ(o[4], kSentinel);
        }
        // The kernel writes the tangent to floats 6 to 8 and leaves 9 and 10 at the sentinel. The
        // post step then moves that pair to 6 and 7 and the tangent to 8 to 10.
        if (tangentLast) {  // the two floats the kernel left, moved before the tangent
            EXPECT_EQ(o[6], kSentinel);
            EXPECT_EQ(o[7], kSentinel);
        }
        // The whole remainder of the vertex, because these layouts have equal tails. It is 0 for
        // rows 13 and 14, where the comparison below passes trivially.
        const size_t tail = size_t(stride - destinationPrefix);
        EXPECT_EQ(size_t(d->TailWordCount) * 4, tail);
        EXPECT_EQ(std::memcmp(out.data() + size_t(stride) * v + destinationPrefix,
                              in.data() + size_t(source.size()) * v + sourcePrefix, tail),
                  0);
    }
    tsnFreeMeshDeformer(d);
}

// Fifteen rows, each direct and indexed, make 30 cases with names such as Row7Indexed; GoogleTest
// accepts no spaces or punctuation in them.
INSTANTIATE_TEST_SUITE_P(Rows, TsnDeformKernel, ::testing::Combine(::testing::Range(0, 15), ::testing::Bool()),
                         [](const auto& info) {
                             return "Row" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Indexed" : "Direct");
                         });

TEST(TsnDeformKernels, WeightsAreNotRenormalised)
{
    Layout source("P W4 I4 N T UV2"), destination("P N T UV2");
    tsnMeshDeformer* d = tsnNewMeshDeformer(source.get(), destination.get(), 3, 0);
    ASSERT_NE(d, nullptr);
    // Two matrices. Matrix 0 stays all zero, so a kernel that ignored the bone indices would
    // produce zeros.
    float m[32] = {};
    // Every fifth element is on the diagonal, so this writes 2 to elements 0, 5, 10 and 15 of
    // matrix 1.
    for (int i = 0; i < 16; ++i)
        m[16 + i] = i % 5 == 0 ? 2.0f : 0.0f;
    m[16 + 12] = 4.0f;  // matrix 1: scale 2 and a translation of 4 along x
    uint8_t vertex[52] = {};
    const float p[3] = {1.0f, -3.0f, 0.5f};
    std::memcpy(vertex, p, 12);
    // Four weight bytes, then four index bytes that all select matrix 1. They sit at offset 12,
    // right behind the position.
    const uint8_t weights[8] = {32, 32, 32, 32, 1, 1, 1, 1};  // weights sum to 128
    std::memcpy(vertex + 12, weights, 8);
    float out[11];
    tsnDeformVertices(d, nullptr, m, 1, vertex, out);
    // About 0.502. The full transform of x is 2 * 1 + 4 = 6, so the kernel has to give about
    // 3.012, whereas rescaled weights would give 6.
    const double fraction = 128.0 / 255.0;
    EXPECT_NEAR(out[0], fraction * (2.0 * 1.0 + 4.0), 1e-6);
    EXPECT_NEAR(out[1], fraction * (2.0 * -3.0), 1e-6);
    EXPECT_NEAR(out[2], fraction * (2.0 * 0.5), 1e-6);
    tsnFreeMeshDeformer(d);
}

TEST(TsnDeformKernels, NoVerticesWriteNothing)
{
    Layout source("P W4 I4 N T"), destination("P N UV2 T");
    tsnMeshDeformer* d = tsnNewMeshDeformer(source.get(), destination.get(), 3, 0);
    ASSERT_NE(d, nullptr);
    // A row with a post step is used on purpose, so the empty counts are tried on that stage as
    // well as on the kernel.
    ASSERT_NE(d->Entry.PostStep, nullptr);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint8_t vertex[44] = {};
    float out[11];
    for (float& f : out)
        f = kSentinel;
    LogRecorder log;
    // INT32_MIN is the extreme case: it can't be negated in 32 bits, and multiplying it by a
    // vertex size overflows.
    for (int32_t count : {0, -1, INT32_MIN})
        tsnDeformVertices(d, nullptr, matrix, count, vertex, out);
    // With a count of 0, null buffers are accepted, and the log check below confirms that nothing
    // is reported.
    tsnDeformVertices(d, nullptr, matrix, 0, nullptr, nullptr);
    for (float f : out)
        EXPECT_EQ(f, kSentinel);
    EXPECT_TRUE(log.Messages.empty());
    tsnFreeMeshDeformer(d);
}

TEST(TsnDeformKernels, PostStepRotatesTheTangentBehindTheTextureCoordinates)
{
    float v[2][12];
    // Floats 0 to 23 in sequence, so each output value tells which position it came from.
    for (int i = 0; i < 24; ++i)
        v[i / 12][i % 12] = float(i);
    tsnMoveTexCoordsBeforeTangent(2, v, 48);  // 48-byte stride: one spare float a vertex
    // Old floats 9 and 10 land on 6 and 7, the tangent moves from 6 to 8 onto 8 to 10, and the
    // spare float 11 stays. The second vertex follows the same pattern plus 12, so v[1][6] becomes
    // 21.
    const float want[12] = {0, 1, 2, 3, 4, 5, 9, 10, 6, 7, 8, 11};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(v[i / 12][i % 12], want[i % 12] + (i / 12) * 12.0f) << i;
    LogRecorder log;
    // One vertex but no data: the call must return after logging a single message instead of
    // touching the pointer.
    tsnMoveTexCoordsBeforeTangent(1, nullptr, 44);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0].File, "tessel_generic_deformers");
    EXPECT_EQ(log.Messages[0].Line, 463);
    EXPECT_EQ(log.Messages[0].Origin, kDeformerOrigin);
}

// Tails of different sizes copy the shorter one's whole words and stay inside both vertices.
TEST(TsnDeformKernels, PartialTailStaysInsideBothVertices)
{
    Layout source("P W4 I4 N T U16 U16 U16"), destination("P N T U16 U16 U16 F1");
    tsnMeshDeformer* d = tsnNewMeshDeformer(source.get(), destination.get(), 3, TSN_TAIL_ALLOW_PARTIAL);
    ASSERT_NE(d, nullptr);
    // The source tail is 6 bytes and the destination tail 10; the shorter one holds one whole word
    // and 2 bytes that are not copied.
    ASSERT_EQ(d->TailWordCount, 1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<uint8_t> in(size_t(source.size()) * 3);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 7);
    // The bone bytes at 12 to 19 must be overwritten, because the fill pattern would select
    // matrices far beyond the single one supplied.
    for (int v = 0; v < 3; ++v)  // bones all 0 with full weight
        std::memset(in.data() + v * source.size() + 12, 0, 8), in[size_t(v * source.size() + 12)] = 255;
    std::vector<uint8_t> out(size_t(destination.size()) * 3, 0xEE);
    tsnDeformVertices(d, nullptr, identity, 3, in.data(), out.data());
    for (int v = 0; v < 3; ++v) {
        const uint8_t* o = out.data() + v * destination.size();
        // The tails start at 36 in the destination, after P N T, and at 44 in the source, after P
        // W4 I4 N T.
        EXPECT_EQ(std::memcmp(o + 36, in.data() + v * source.size() + 44, 4), 0);
        // Bytes 40 to 45 are the third U16 and the F1 up to the end of the 46-byte vertex. They
        // must still hold the fill value.
        for (int b = 40; b < 46; ++b)
            EXPECT_EQ(o[b], 0xEE) << v << " " << b;
    }
    tsnFreeMeshDeformer(d);
}

// Equal tail sizes with other member types: the words are copied unchanged all the same.
TEST(TsnDeformKernels, MismatchedTailLayoutStillCopiesItsWords)
{
    Layout source("P N T UV2"), destination("P N T U8x4 U32");
    LogRecorder log;
    tsnMeshDeformer* d = tsnNewMeshDeformer(source.get(), destination.get(), 3, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(deformerReports(log).size(), 1u);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Small whole numbers pass through the identity matrix without rounding, and both layouts are
    // 44 bytes, so the entire vertex can be compared byte for byte.
    const float vertex[11] = {1, 2, 3, 0, 0, 1, 1, 0, 0, 0.25f, -7.5f};
    uint8_t out[44] = {};
    tsnDeformVertices(d, nullptr, identity, 1, vertex, out);
    EXPECT_EQ(std::memcmp(out, vertex, 44), 0);
    tsnFreeMeshDeformer(d);
}

// A tail whose size is not whole words skips its row; the search goes on to later rows.
// The table lives as long as the process: a test that adds rows takes them out again.
struct DeformerRowsKept {
    // Fills the table before counting. If the count were taken first in a test that runs alone,
    // the destructor could cut off the built-in rows.
    DeformerRowsKept()
    {
        tsnFillDeformerTable();
        count = tsnDeformerTable.RowCount;
    }
    // Lowers the count rather than erasing rows. As a destructor it also runs when a failed ASSERT
    // leaves the test early.
    ~DeformerRowsKept() { tsnDeformerTable.RowCount = count; }
    int32_t count = 0;
};

TEST(TsnDeformerTable, SearchSkipsRowsWithTwoByteTails)
{
    DeformerRowsKept kept;
    // Static because table rows keep the prefix pointers, as the check on SourcePrefix below
    // shows, so the arrays must not end with the test's scope.
    static const tsnMemberDefinition position[] = {{Real32Member, "p", nullptr, 3, {0, 0, 0}, 0},
                                                   {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}};
    static const tsnMemberDefinition withShort[] = {{Real32Member, "p", nullptr, 3, {0, 0, 0}, 0},
                                                    {UInt16Member, "s", nullptr, 1, {0, 0, 0}, 0},
                                                    {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}};
    // Kind 50 is used by none of the fifteen built-in rows checked above, so just these two can
    // match. For withShort the first row leaves a 2-byte tail and is passed over; the second
    // covers the layout fully and leaves 0. The kernels merely fill the fields and are not run.
    const tsnDeformerEntry rows[2] = {
        {50, tsnDeformerTable.Rows[9].DirectKernel, tsnDeformerTable.Rows[9].IndexedKernel, nullptr, position, position,
         1, 1, 0},
        {50, tsnDeformerTable.Rows[10].DirectKernel, tsnDeformerTable.Rows[10].IndexedKernel, nullptr, withShort,
         withShort, 1, 1, 0},
    };
    ASSERT_TRUE(tsnAddDeformers(2, rows));
    // Starts at -1 so that the 0 expected below must have been written by the search.
    int32_t words = -1;
    const tsnDeformerEntry* found = tsnFindDeformer(withShort, withShort, 50, 0, &words);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->SourcePrefix, withShort);
    EXPECT_EQ(words, 0);
}

// Kept last: it fills the process-wide table to its capacity.
TEST(TsnDeformerTable, SixtyFifthRowIsRefused)
{
    DeformerRowsKept kept;
    // Kind 1000 keeps these copies out of the kind 3 request at the end of the test.
    const tsnDeformerEntry row = {1000, tsnDeformerTable.Rows[0].DirectKernel, tsnDeformerTable.Rows[0].IndexedKernel,
                                  nullptr, tsnDeformerTable.Rows[0].SourcePrefix,
                                  tsnDeformerTable.Rows[0].DestinationPrefix, 1, 1, 0};
    // The same row is added again and again: duplicates are accepted, and capacity is the limit
    // being tested.
    while (tsnDeformerTable.RowCount < tsnDeformerTableCapacity)
        ASSERT_TRUE(tsnAddDeformer(&row));
    // Created after the filling, so it holds just what the refused call reports.
    LogRecorder log;
    EXPECT_FALSE(tsnAddDeformer(&row));
    EXPECT_EQ(tsnDeformerTable.RowCount, 64);
    ASSERT_EQ(deformerReports(log).size(), 1u);
    EXPECT_EQ(deformerReports(log)[0].Type, int32_t(tsnLogMessageType::Error));
    // The built-in rows still serve.
    Layout source("P W4 I4 N T UV2"), destination("P N T UV2");
    tsnMeshDeformer* d = tsnNewMeshDeformer(source.get(), destination.get(), 3, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(rowOf(d), 7);
    tsnFreeMeshDeformer(d);
}

} // namespace
