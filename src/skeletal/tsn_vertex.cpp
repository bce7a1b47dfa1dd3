// Vertex conversion between layouts: block copies when the layouts agree, runs of member copies
// when they agree in kinds, member-by-member conversion otherwise.
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_vertex_layout"

namespace {

bool isPlanKind(int32_t kind)
{
    return kind >= Real32Member && kind <= Real16Member;
}

// First member of the source with that name (without case) and its offset in a vertex.
const tsnMemberDefinition* findNamesake(const tsnMemberDefinition* layout, const char* name, int32_t* offset)
{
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

bool tsnBuildVertexCopyPlan(const tsnMemberDefinition* destinationLayout, const tsnMemberDefinition* sourceLayout,
                            tsnVertexCopyRun* runs, int32_t capacity, int32_t* runCount, bool* identical)
{
    if (!destinationLayout || !sourceLayout || !runs || !runCount || !identical || capacity <= 0) {
        TSN_PARAMETER_FAILED(VertexLayout);
        return false;
    }
    int32_t destinationSize = tsnGetTypeSize(destinationLayout);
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
            if (s->Type != d->Type)
                return false;
            int32_t sourceSize = tsnGetMemberSize(s);
            runs[count++] = {sourceOffset, sourceSize < size ? sourceSize : size, size};
            if (sourceOffset != offset || sourceSize != size)
                same = false;
        } else {
            runs[count++] = {0, 0, size};
            same = false;
        }
        offset += size;
    }
    if (offset < destinationSize) {
        if (count == capacity)
            return false;
        runs[count++] = {0, 0, destinationSize - offset};
        same = false;
    }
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

void tsnCopyVerticesToLayout(int32_t count, const tsnMemberDefinition* sourceLayout, const void* source,
                             const tsnMemberDefinition* destinationLayout, void* destination)
{
    if (count <= 0 || !sourceLayout || !destinationLayout || !source || !destination)
        return;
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
        std::memset(to, 0, size_t(count * destinationStride));
        for (int32_t v = 0; v < count; ++v) {
            uint8_t* cursor = to;
            for (int32_t r = 0; r < plan.RunCount; ++r) {
                const tsnVertexCopyRun& run = plan.Runs[r];
                if (run.ByteCount)
                    std::memcpy(cursor, from + run.SourceOffset, size_t(run.ByteCount));
                cursor += run.DestinationSize;
            }
            from += sourceStride;
            to += destinationStride;
        }
        return;
    }
    for (int32_t v = 0; v < count; ++v) {
        tsnConvertTreeVisit(sourceLayout, from, destinationLayout, to, tsnVertexMemberCallback);
        from += sourceStride;
        to += destinationStride;
    }
}
