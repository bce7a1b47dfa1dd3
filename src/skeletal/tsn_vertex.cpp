// Vertex conversion between layouts: block copies when the layouts agree, runs of member copies
// when they agree in kinds, member-by-member conversion otherwise.
#include "skeletal/tsn_local.h"

// Moves arrays of vertices from one member layout to another, matching members by name. The two
// layouts are first turned into a plan of byte runs in destination order; the copy then either
// moves one block, replays the runs for each vertex, or passes each vertex to the general tree
// conversion. The plan is built once per call, whatever the vertex count. A refused plan is no
// error for the copy: it selects the slower route.
#define TSN_MODULE "tessel_vertex_layout"

namespace {

bool isPlanKind(int32_t kind)
{
    return kind >= Real32Member && kind <= Real16Member;
}

// First member of the source with that name (without case) and its offset in a vertex.
const tsnMemberDefinition* findNamesake(const tsnMemberDefinition* layout, const char* name, int32_t* offset)
{
    // Offsets are a running sum of member sizes, so members count as packed without gaps. On a
    // miss the offset is left unwritten.
    int32_t at = 0;
    for (const tsnMemberDefinition* m = layout; m->Type != EndMember; ++m) {
        if (tsnStringsEqualNoCase(m->Name, name)) {
            *offset = at;
            return m;
        }
        at += tsnGetMemberSize(m);
    }
    return nullptr;
}

} // namespace

// Walks the destination members in order and emits one run for each, so the runs tile a
// destination vertex from byte 0. With P of 12 bytes then T of 8, over a source holding T then P,
// the runs are {8, 12, 12} and {0, 8, 8}. The run count is written on success alone, so a caller
// must test the result first.
bool tsnBuildVertexCopyPlan(const tsnMemberDefinition* destinationLayout, const tsnMemberDefinition* sourceLayout,
                            tsnVertexCopyRun* runs, int32_t capacity, int32_t* runCount, bool* identical)
{
    if (!destinationLayout || !sourceLayout || !runs || !runCount || !identical || capacity <= 0) {
        TSN_PARAMETER_FAILED(VertexLayout);
        return false;
    }
    int32_t destinationSize = tsnGetTypeSize(destinationLayout);
    // Equal sizes are needed for one block copy, because the stride must match as well as each
    // member's offset and size.
    bool same = destinationSize == tsnGetTypeSize(sourceLayout);
    int32_t offset = 0, count = 0;
    const tsnMemberDefinition* d = destinationLayout;
    *identical = false;
    for (; d->Type != EndMember; ++d) {
        if (count == capacity)
            break;
        if (!isPlanKind(d->Type))
            return false;
        int32_t size = tsnGetMemberSize(d);
        int32_t sourceOffset = 0;
        const tsnMemberDefinition* s = findNamesake(sourceLayout, d->Name, &sourceOffset);
        if (s) {
            // The same name with another kind needs a value conversion, which byte runs can't
            // express.
            if (s->Type != d->Type)
                return false;
            int32_t sourceSize = tsnGetMemberSize(s);
            // The shorter size is copied and the rest zeroed: a source member of 8 bytes for one
            // of 12 gives ByteCount 8 and DestinationSize 12. A longer source member is cut.
            runs[count++] = {sourceOffset, sourceSize < size ? sourceSize : size, size};
            if (sourceOffset != offset || sourceSize != size)
                same = false;
        } else {
            runs[count++] = {0, 0, size};
            same = false;
        }
        offset += size;
    }
    // Bytes past the last member get a run with nothing to copy, so they end up zero.
    if (offset < destinationSize) {
        if (count == capacity)
            return false;
        runs[count++] = {0, 0, destinationSize - offset};
        same = false;
    }
    // A full plan is complete if the walk also reached the end marker; otherwise members remain
    // without a run.
    if (count == capacity && d->Type != EndMember)
        return false;
    *runCount = count;
    *identical = same;
    return true;
}

void tsnConvertTreeVisit(const tsnMemberDefinition* sourceType, const void* source,
                         const tsnMemberDefinition* destinationType, void* destination, tsnMemberCallback* callback)
{
    // No text space: scalar-to-string conversions only count, so strings keep their defaults.
    tsnConversionContext context{};
    context.Defaults = 1;
    context.MemberCallback = callback;
    tsnConvertObjectMembers(&context, sourceType, source, destinationType, destination);
}

namespace {
// Runs are a few floats long; a call into memcpy per run costs more than the copy.
inline void copyRunBytes(uint8_t* to, const uint8_t* from, int32_t bytes)
{
    // Going through a local word keeps the access valid at any alignment. For 14 bytes this is
    // three words and then two single bytes.
    int32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        uint32_t word;
        std::memcpy(&word, from + i, 4);
        std::memcpy(to + i, &word, 4);
    }
    for (; i < bytes; ++i)
        to[i] = from[i];
}
} // namespace

void tsnCopyVerticesToLayout(int32_t count, const tsnMemberDefinition* sourceLayout, const void* source,
                             const tsnMemberDefinition* destinationLayout, void* destination)
{
    if (count <= 0 || !sourceLayout || !destinationLayout || !source || !destination)
        return;
    // 64-bit strides keep count times stride from overflowing 32 bits.
    const int64_t sourceStride = tsnGetTypeSize(sourceLayout);
    const int64_t destinationStride = tsnGetTypeSize(destinationLayout);
    auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    tsnVertexCopyPlan plan;
    if (tsnBuildVertexCopyPlan(destinationLayout, sourceLayout, plan.Runs, tsnVertexCopyPlanCapacity, &plan.RunCount,
                               &plan.Identical)) {
        if (plan.Identical) {
            std::memcpy(to, from, size_t(count * destinationStride));
            return;
        }
        // Zero only the bytes no run fills, vertex by vertex: a separate pass over the whole
        // destination costs as much as the copy itself.
        for (int32_t v = 0; v < count; ++v) {
            uint8_t* cursor = to;
            for (int32_t r = 0; r < plan.RunCount; ++r) {
                const tsnVertexCopyRun& run = plan.Runs[r];
                copyRunBytes(cursor, from + run.SourceOffset, run.ByteCount);
                if (run.DestinationSize > run.ByteCount)
                    std::memset(cursor + run.ByteCount, 0, size_t(run.DestinationSize - run.ByteCount));
                cursor += run.DestinationSize;
            }
            if (cursor < to + destinationStride)
                std::memset(cursor, 0, size_t(to + destinationStride - cursor));
            from += sourceStride;
            to += destinationStride;
        }
        return;
    }
    // Reached when a kind is outside the plan range, namesakes differ in kind, or the runs exceed
    // the plan's capacity.
    for (int32_t v = 0; v < count; ++v) {
        tsnConvertTreeVisit(sourceLayout, from, destinationLayout, to, tsnVertexMemberCallback);
        from += sourceStride;
        to += destinationStride;
    }
}
