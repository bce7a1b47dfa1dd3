// Mesh bindings: a mesh's bone names resolved once into skeleton bone indices, then one skinning
// matrix per mesh bone a frame from a world pose, without name lookups.
#include "skeletal/tsn_local.h"

#include <cstddef>

// Creation makes one allocation holding the record and its index arrays, so each binding is freed
// as a single block. The matrix builder later uses those indices to pair a from-skeleton bone's
// inverse world transform with the to-bone's matrix in the pose. Rejected arguments are logged and
// give null, zero or untouched output.
#define TSN_MODULE "tessel_mesh_binding"

namespace {
// Report lines are fixed: the game's log filters and tests key on them.
enum : int32_t {
    kLineSize = 94,
    kLineMissingTo = 137,
    kLineMissingFrom = 147,
    kLineArguments = 176,
    kLineFirst = 177,
    kLineCount = 178,
    kLineEnd = 179,
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void parameterFailed(int32_t line)
{
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::MeshBinding, TSN_MODULE, line,
           "Parameter check failed. (Verbose logging disabled)");
}

// Index arrays start after the record, 4-byte entries.
constexpr uint64_t kHeadSize = (sizeof(tsnMeshBinding) + 3) & ~uint64_t(3);

// A miss is logged and gives 0, so the mesh bone then follows bone 0 and creation still succeeds.
int32_t resolve(const skeleton* s, const char* name, const char* which)
{
    int32_t index = 0;
    if (tsnFindBoneByName(s, name, &index))
        return index;
    // The first letter picks the report line: "ToSkeleton" gives 137, "FromSkeleton" 147.
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::MeshBinding, TSN_MODULE,
           which[0] == 'T' ? kLineMissingTo : kLineMissingFrom, "NewMeshBinding: Unable to find bone: '%s' in the %s",
           name, which);
    return 0;
}
} // namespace

tsnMeshBinding* tsnNewMeshBinding(const mesh* m, const skeleton* from, const skeleton* to)
{
    // A mesh with zero bindings is accepted even when its binding array is null.
    if (!m || m->BoneBindingCount < 0 || (m->BoneBindingCount > 0 && !m->BoneBindings)) {
        parameterFailed(kLineSize);
        return nullptr;
    }
    const int32_t n = m->BoneBindingCount;
    const bool shared = from == to;
    // Computed in 64 bits so a huge count cannot wrap before the limit check. Ten bones take 40
    // bytes after the head with one skeleton, 80 with two.
    const uint64_t size = kHeadSize + uint64_t(n) * 4u * (shared ? 1u : 2u);
    if (size > uint64_t(INT32_MAX)) {
        parameterFailed(kLineSize);
        return nullptr;
    }
    auto* binding = static_cast<tsnMeshBinding*>(
        TSN_ALLOCATE(alignof(tsnMeshBinding), size, TesselAllocationInstance));
    if (!binding)
        return nullptr;
    // The mesh and skeletons are kept as pointers, not copied; the from-skeleton must outlive
    // every matrix build.
    binding->Mesh = m;
    binding->BoneCount = n;
    binding->FromSkeleton = from;
    binding->ToSkeleton = to;
    int32_t* indices = n ? reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(binding) + kHeadSize) : nullptr;
    binding->FromBoneIndices = indices;
    // With one skeleton both pointers name the same array, so filling the to-indices below fills
    // the from-indices too.
    binding->ToBoneIndices = shared || !indices ? indices : indices + n;
    for (int32_t i = 0; i < n; ++i) {
        const char* name = m->BoneBindings[i].BoneName;
        binding->ToBoneIndices[i] = resolve(to, name, "ToSkeleton");
        if (!shared)
            binding->FromBoneIndices[i] = resolve(from, name, "FromSkeleton");
    }
    return binding;
}

void tsnFreeMeshBinding(tsnMeshBinding* binding)
{
    if (binding)
        TSN_DEALLOCATE(binding);
}

int32_t tsnGetMeshBindingBoneCount(const tsnMeshBinding* binding)
{
    if (!binding) {
        parameterFailed(kLineArguments);
        return 0;
    }
    return binding->BoneCount;
}

// The array belongs to the binding and ends with it. A binding without bones returns null here
// with no report.
const int32_t* tsnGetMeshBindingToBoneIndices(const tsnMeshBinding* binding)
{
    if (!binding) {
        parameterFailed(kLineArguments);
        return nullptr;
    }
    return binding->ToBoneIndices;
}

void tsnBuildMeshBindingMatrices(const tsnMeshBinding* binding, const tsnWorldPose* world, int32_t first,
                                 int32_t count, float* matrices)
{
    if (!binding || !world || !matrices) {
        parameterFailed(kLineArguments);
        return;
    }
    // Checked before the count, so a binding without bones rejects even a request for zero
    // matrices.
    if (first < 0 || first >= binding->BoneCount) {
        parameterFailed(kLineFirst);
        return;
    }
    if (count < 0) {
        parameterFailed(kLineCount);
        return;
    }
    // Widened because first 5 plus count INT32_MAX would overflow 32 bits.
    if (int64_t(first) + count > binding->BoneCount) {
        parameterFailed(kLineEnd);
        return;
    }
    const skeleton* from = binding->FromSkeleton;
    auto* pose = const_cast<tsnWorldPose*>(world);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = first + k;
        const int32_t f = binding->FromBoneIndices[i];
        const int32_t t = binding->ToBoneIndices[i];
        // Output is packed from the start of the buffer: with first 4, bone 4 goes to floats 0 to
        // 15.
        float* out = matrices + 16 * int64_t(k);
        // A pose that lacks the to-bone, or a from-skeleton without the bone (a miss on an empty
        // skeleton stores 0), leaves that mesh bone at its rest position.
        const float* w = t >= 0 ? tsnGetWorldPoseBoneMatrix(pose, t) : nullptr;
        if (!w || !from || !from->Bones || f < 0 || f >= from->BoneCount) {
            std::memcpy(out, kIdentity, sizeof kIdentity);
            continue;
        }
        alignas(16) float inverse[16];
        alignas(16) float posed[16];
        // The multiply gets 16-byte aligned copies, whatever the alignment of the sources.
        std::memcpy(inverse, reinterpret_cast<const uint8_t*>(&from->Bones[f]) + offsetof(bone, InverseWorldTransform),
                    sizeof inverse);
        std::memcpy(posed, w, sizeof posed);
        // Inverse first, then pose: a bone still at its rest transform yields identity.
        tsnMultiplyMatrices(out, inverse, posed);
    }
}
