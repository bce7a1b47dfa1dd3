// Mesh deformers: the table of skinning kernels, the row search by vertex layouts, and the
// per-frame entry that runs a chosen row over a vertex array.
#include "skeletal/tsn_local.h"

namespace {

// Width counts components, not bytes: a three-component Real32Member takes 12 bytes. The kernels
// read at fixed offsets built from these sizes, so a changed width has to be matched there.
constexpr tsnMemberDefinition member(int32_t type, const char* name, int32_t width)
{
    return tsnMemberDefinition{type, name, nullptr, width, {0, 0, 0}, 0};
}
// Layouts travel as bare pointers with no count, so each list below has to close with this entry.
constexpr tsnMemberDefinition kEnd = {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};

#define P member(Real32Member, "Position", 3)
#define N member(Real32Member, "Normal", 3)
#define T member(Real32Member, "Tangent", 3)
#define B member(Real32Member, "Binormal", 3)
#define UV2 member(Real32Member, "TextureCoordinates0", 2)
#define UV3 member(Real32Member, "TextureCoordinates0", 3)
#define I1 member(UInt32Member, "BoneIndices", 1)
// Weights come before indices, one byte each, so this pair takes 4 bytes and the normal after it
// starts at 12 + 4 = 16. The four-bone form takes 8 bytes and moves the normal to 20.
#define W2I2 member(NormalUInt8Member, "BoneWeights", 2), member(UInt8Member, "BoneIndices", 2)
#define W4I4 member(NormalUInt8Member, "BoneWeights", 4), member(UInt8Member, "BoneIndices", 4)

const tsnMemberDefinition kPN[] = {P, N, kEnd};
const tsnMemberDefinition kPNT[] = {P, N, T, kEnd};
const tsnMemberDefinition kPNTB[] = {P, N, T, B, kEnd};
const tsnMemberDefinition kPUV2[] = {P, UV2, kEnd};
const tsnMemberDefinition kPNUV2T[] = {P, N, UV2, T, kEnd};
const tsnMemberDefinition kPNTUV2[] = {P, N, T, UV2, kEnd};
const tsnMemberDefinition kPI1N[] = {P, I1, N, kEnd};
const tsnMemberDefinition kPI1NT[] = {P, I1, N, T, kEnd};
const tsnMemberDefinition kPI1NTB[] = {P, I1, N, T, B, kEnd};
const tsnMemberDefinition kPW2N[] = {P, W2I2, N, kEnd};
const tsnMemberDefinition kPW2NT[] = {P, W2I2, N, T, kEnd};
const tsnMemberDefinition kPW2NTB[] = {P, W2I2, N, T, B, kEnd};
const tsnMemberDefinition kPW4N[] = {P, W4I4, N, kEnd};
const tsnMemberDefinition kPW4NT[] = {P, W4I4, N, T, kEnd};
const tsnMemberDefinition kPW4NTB[] = {P, W4I4, N, T, B, kEnd};
// The texture coordinates are part of the prefix here, not of the tail. The kernel of this row
// writes the 12 position bytes and starts its tail copy at source byte 24 and destination byte 20.
const tsnMemberDefinition kPW2UV2[] = {P, W2I2, UV2, kEnd};
// Sources of the tangent-last rows, searched when the table is filled.
const tsnMemberDefinition kPI1NTUV3[] = {P, I1, N, T, UV3, kEnd};
const tsnMemberDefinition kPW2NTUV2[] = {P, W2I2, N, T, UV2, kEnd};
const tsnMemberDefinition kPW4NTUV2[] = {P, W4I4, N, T, UV2, kEnd};
#undef P
#undef N
#undef T
#undef B
#undef UV2
#undef UV3
#undef I1
#undef W2I2
#undef W4I4

// Row i is joined to tsnDeformKernelPairs[i] by position alone, so both tables must keep the same
// order. Kind equals the number of three-float vectors the kernel writes: 1 for position only, 4
// for position, normal, tangent and binormal.
const struct {
    int32_t Kind;
    const tsnMemberDefinition* Source;
    const tsnMemberDefinition* Destination;
} kBuiltInRows[tsnBuiltInDeformKernelCount] = {
    {2, kPI1N, kPN}, {3, kPI1NT, kPNT}, {4, kPI1NTB, kPNTB}, {2, kPW2N, kPN},   {3, kPW2NT, kPNT},
    {4, kPW2NTB, kPNTB}, {2, kPW4N, kPN}, {3, kPW4NT, kPNT}, {4, kPW4NTB, kPNTB}, {2, kPN, kPN},
    {3, kPNT, kPNT},   {4, kPNTB, kPNTB}, {1, kPW2UV2, kPUV2},
};

// Report lines are fixed: the game's log filters and tests key on them.
enum : int32_t { kLineTailLayout = 80, kLineTableFull = 120, kLineDeformArguments = 200, kLinePostStep = 463 };

// Tail words copied when the two tail sizes differ, under policies 1 and 2; -1 when the row does
// not fit. A tail that leads the other is copied as far as the shorter one's whole words go, so
// no copy leaves either vertex.
int32_t mismatchedTailWords(const tsnMemberDefinition* sourceTail, int32_t sourceSize,
                            const tsnMemberDefinition* destinationTail, int32_t destinationSize, int32_t policy)
{
    // Kernels copy tails in 4-byte words. With tails of 12 and 8 bytes where one leads the other,
    // 8 / 4 gives 2 words, which stays inside both vertices.
    const int32_t shorter = sourceSize < destinationSize ? sourceSize : destinationSize;
    if (policy == TSN_TAIL_ALLOW_UNCOPIED) {
        // The destination's tail must be a leading part of the source's.
        return tsnLayoutSkipPrefix(sourceTail, destinationTail, false) ? shorter / 4 : 0;
    }
    // Members agree until the shorter tail ends.
    return tsnLayoutSkipPrefix(sourceTail, destinationTail, true) ? shorter / 4 : 0;
}

// Tail word count when the row serves the layouts, else -1.
int32_t rowFits(const tsnDeformerEntry& row, const tsnMemberDefinition* source, const tsnMemberDefinition* destination,
                int32_t policy)
{
    // With no tail allowed, both layouts must match the row from first member to last, and the
    // answer is zero words.
    if (!row.AllowsTail)
        return tsnLayoutsEqual(source, row.SourcePrefix) && tsnLayoutsEqual(destination, row.DestinationPrefix) ? 0 : -1;
    // The prefix is what the kernel transforms; what is left is copied unchanged. A null result
    // means the layout doesn't start with the row's prefix.
    const tsnMemberDefinition* sourceTail = tsnLayoutSkipPrefix(source, row.SourcePrefix, false);
    const tsnMemberDefinition* destinationTail = tsnLayoutSkipPrefix(destination, row.DestinationPrefix, false);
    if (!sourceTail || !destinationTail)
        return -1;
    const int32_t sourceSize = tsnLayoutSize(sourceTail);
    const int32_t destinationSize = tsnLayoutSize(destinationTail);
    // P I1 N T to P N T asked for as kind 2 leaves T as the tail on both sides: 12 bytes, so 3
    // words, and the tangent is copied without being skinned. Tails of equal size but different
    // members are still accepted, with a warning.
    if (sourceSize == destinationSize) {
        if (sourceSize % 4 != 0)
            return -1;
        if (!tsnLayoutsEqual(sourceTail, destinationTail))
            tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::Deformer, "tessel_deformers", kLineTailLayout,
                   "Using deformer whose tail copy size matches, but whose layout may not be correct.");
        return sourceSize / 4;
    }
    // Tails of different sizes need consent from both sides: a policy that permits it and a row
    // that allows it.
    if ((policy != TSN_TAIL_ALLOW_UNCOPIED && policy != TSN_TAIL_ALLOW_PARTIAL) || !row.AllowsTailMismatch)
        return -1;
    return mismatchedTailWords(sourceTail, sourceSize, destinationTail, destinationSize, policy);
}

} // namespace

// A RowCount of zero also means "not filled yet", and tsnFindDeformer relies on that to fill the
// table on first use.
tsnDeformerTableRecord tsnDeformerTable = {};

// The row is copied, but its two layout pointers are shared, so the layouts must live as long as
// the table uses them.
bool tsnAddDeformer(const tsnDeformerEntry* row)
{
    if (!row || tsnDeformerTable.RowCount >= tsnDeformerTableCapacity) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Deformer, "tessel_deformers", kLineTableFull,
               "Parameter check failed. (Verbose logging disabled)");
        return false;
    }
    tsnDeformerTable.Rows[tsnDeformerTable.RowCount++] = *row;
    return true;
}

// Stops at the first row refused. The rows before it stay in the table, so false doesn't mean that
// nothing was added.
bool tsnAddDeformers(int32_t count, const tsnDeformerEntry* rows)
{
    for (int32_t i = 0; i < count; ++i)
        if (!tsnAddDeformer(&rows[i]))
            return false;
    return true;
}

void tsnFillDeformerTable()
{
    // The built-in rows go in only while the table is empty, which makes repeated calls harmless
    // and keeps the rows from being added twice.
    if (tsnDeformerTable.RowCount != 0)
        return;
    for (int32_t i = 0; i < tsnBuiltInDeformKernelCount; ++i) {
        const tsnDeformerEntry row = {kBuiltInRows[i].Kind, tsnDeformKernelPairs[i].Direct,
                                      tsnDeformKernelPairs[i].Indexed, nullptr, kBuiltInRows[i].Source,
                                      kBuiltInRows[i].Destination, 1, 1, 0};
        tsnAddDeformer(&row);
    }
    // Rows that write the tangent after the texture coordinates: the kernels of the P N T UV2
    // row each source finds, followed by a shuffle.
    for (const tsnMemberDefinition* source : {kPI1NTUV3, kPW2NTUV2, kPW4NTUV2}) {
        int32_t words = 0;
        // The loop above has already added rows, so this search finds a non-empty table and
        // doesn't call back into the fill. For kPW2NTUV2 it meets the P W2I2 N T to P N T row,
        // with UV2 left as the tail on both sides.
        const tsnDeformerEntry* found =
            tsnFindDeformer(source, kPNTUV2, TSN_DEFORM_POSITION_NORMAL_TANGENT, TSN_TAIL_EXACT, &words);
        if (!found)
            continue;
        // Changed as a copy, because found points into the table and the plain row must stay
        // usable.
        tsnDeformerEntry row = *found;
        row.DestinationPrefix = kPNUV2T;
        row.PostStep = tsnMoveTexCoordsBeforeTangent;
        row.AllowsTail = 0;
        row.AllowsTailMismatch = 0;
        tsnAddDeformer(&row);
    }
}

// The first fitting row wins, so the order of adding decides between rows that both fit. The
// pointer returned is into the table, and tailWordCount is written only on success.
const tsnDeformerEntry* tsnFindDeformer(const tsnMemberDefinition* sourceLayout,
                                        const tsnMemberDefinition* destinationLayout, int32_t kind, int32_t policy,
                                        int32_t* tailWordCount)
{
    if (tsnDeformerTable.RowCount == 0)
        tsnFillDeformerTable();
    for (int32_t i = 0; i < tsnDeformerTable.RowCount; ++i) {
        const tsnDeformerEntry& row = tsnDeformerTable.Rows[i];
        // Comparing the kind first also keeps rowFits from logging its tail warning for rows that
        // could not be chosen.
        if (row.Kind != kind)
            continue;
        const int32_t words = rowFits(row, sourceLayout, destinationLayout, policy);
        if (words < 0)
            continue;
        if (tailWordCount)
            *tailWordCount = words;
        return &row;
    }
    return nullptr;
}

tsnMeshDeformer* tsnNewMeshDeformer(const tsnMemberDefinition* sourceLayout,
                                    const tsnMemberDefinition* destinationLayout, int32_t kind, int32_t policy)
{
    int32_t words = 0;
    const tsnDeformerEntry* row = tsnFindDeformer(sourceLayout, destinationLayout, kind, policy, &words);
    if (!row)
        return nullptr;
    auto* deformer = static_cast<tsnMeshDeformer*>(
        tsnAllocate("tessel_deformers", __LINE__, alignof(tsnMeshDeformer), sizeof(tsnMeshDeformer),
                    TesselAllocationInstance));
    if (!deformer)
        return nullptr;
    // The row is copied by value, so the deformer doesn't depend on its place in the table. The
    // sizes below cover whole vertices, tail included, and serve as the kernels' strides.
    deformer->Entry = *row;
    deformer->TailWordCount = words;
    deformer->SourceVertexSize = tsnLayoutSize(sourceLayout);
    deformer->DestinationVertexSize = tsnLayoutSize(destinationLayout);
    return deformer;
}

void tsnFreeMeshDeformer(tsnMeshDeformer* deformer)
{
    if (deformer)
        tsnDeallocate("tessel_deformers", __LINE__, deformer);
}

// Matrices are 16 floats each. A count of zero or less returns before the arguments are checked,
// so an empty mesh may pass null pointers without an error being logged.
void tsnDeformVertices(const tsnMeshDeformer* deformer, const int32_t* boneIndices, const float* matrices,
                       int32_t vertexCount, const void* source, void* destination)
{
    if (vertexCount <= 0)
        return;
    if (!deformer || !matrices || !source || !destination) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Deformer, "tessel_deformers", kLineDeformArguments,
               "Parameter check failed. (Verbose logging disabled)");
        return;
    }
    const tsnDeformerEntry& row = deformer->Entry;
    // With a table, the bone index of a vertex picks a table entry and that entry picks the
    // matrix: index 3 with a table of {5, 2, 0, 7} uses matrix 7, at float 112. Without one, index
    // 3 uses matrix 3. Neither kernel checks the index against a count.
    if (boneIndices)
        row.IndexedKernel(vertexCount, source, destination, boneIndices, matrices, deformer->TailWordCount,
                          deformer->SourceVertexSize, deformer->DestinationVertexSize);
    else
        row.DirectKernel(vertexCount, source, destination, matrices, deformer->TailWordCount,
                         deformer->SourceVertexSize, deformer->DestinationVertexSize);
    // Works in place on the finished destination, so it must come after the kernel has written its
    // vertices.
    if (row.PostStep)
        row.PostStep(vertexCount, destination, deformer->DestinationVertexSize);
}

// Expects position and normal in bytes 0 to 23, the tangent at 24 and two texture coordinates at
// 36, so the stride must be at least 44.
void tsnMoveTexCoordsBeforeTangent(int32_t count, void* destination, int32_t destinationStride)
{
    if (!destination) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Deformer, "tessel_generic_deformers", kLinePostStep,
               "Parameter check failed. (Verbose logging disabled)");
        return;
    }
    auto* d = static_cast<uint8_t*>(destination);
    for (int32_t v = 0; v < count; ++v, d += destinationStride) {
        // Old and new places overlap, so the five floats pass through locals: {tx, ty, tz, u, v}
        // becomes {u, v, tx, ty, tz}, which puts the coordinates at 24 and the tangent at 32.
        float f[5];
        std::memcpy(f, d + 24, sizeof f);
        const float moved[5] = {f[3], f[4], f[0], f[1], f[2]};
        std::memcpy(d + 24, moved, sizeof moved);
    }
}
