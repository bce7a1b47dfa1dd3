// World poses: each bone's world matrix (its local matrix times its parent's world matrix) and
// its composite matrix (inverse rest world × world) for skinning; one block per pose.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_local.h"

#include <atomic>
#include <climits>

#define TSN_MODULE "tessel_world_pose"

namespace {
alignas(16) const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr uint64_t kHeadSize = sizeof(tsnWorldPose);
// One flag serves the whole process: once any skeleton's bad parent is logged, later ones are
// still built as roots but without a message.
std::atomic<bool> gReportedParentOrder{false};

// The header is rounded up to 16 so the matrices keep the block's own alignment; a 40-byte header
// would put them at byte 48.
uint64_t matricesOffset()
{
    return tsnAlignUp(kHeadSize, 16);
}

__attribute__((noinline)) int32_t parentOutOfOrder(const skeleton* s, int32_t bone, int32_t parent)
{
    if (!gReportedParentOrder.exchange(true))
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::WorldPose, TSN_MODULE, __LINE__,
               "Bone %d of skeleton \"%s\" has parent %d, which does not come before it; built as a root", bone,
               s->Name ? s->Name : "", parent);
    return -1;
}

// Parents must precede their children; any other parent index builds the bone as a root (said once).
inline int32_t parentOf(const skeleton* s, int32_t bone)
{
    const int32_t parent = tsnLoad<int32_t>(&s->Bones[bone].ParentIndex);
    // An accepted parent has a lower index, so a loop running upwards reaches it before its child.
    // For bone 5, parents -1 to 4 pass, while 5, 9 and -2 go to the fallback.
    if (parent < bone && parent >= -1)
        return parent;
    return parentOutOfOrder(s, bone, parent);
}
} // namespace

// Zero means failure and nothing else, since a pose of no bones still needs room for its header.
int32_t tsnGetWorldPoseSize(int32_t boneCount)
{
    if (boneCount < 0) {
        TSN_PARAMETER_FAILED(WorldPose);
        return 0;
    }
    // Summed in 64 bits so it can't wrap before the limit is tested: 16777216 bones already need
    // 2^31 bytes of matrices, one more than INT32_MAX.
    const uint64_t size = tsnAlignUp(matricesOffset() + 2 * 64 * uint64_t(boneCount), 16);
    if (size > uint64_t(INT32_MAX)) {
        TSN_PARAMETER_FAILED(WorldPose);
        return 0;
    }
    return int32_t(size);
}

// The block must hold tsnGetWorldPoseSize(boneCount) bytes and stays the caller's. The matrices
// aren't filled here, so they mean nothing until a build writes them. The stored pointers lead
// into this block, so a byte copy of the pose would still refer to the original.
tsnWorldPose* tsnNewWorldPoseInPlace(int32_t boneCount, void* block)
{
    if (!block || tsnGetWorldPoseSize(boneCount) == 0)
        return nullptr;
    auto* pose = static_cast<tsnWorldPose*>(block);
    auto* base = static_cast<uint8_t*>(block);
    pose->BoneCount = boneCount;
    float* world = nullptr;
    float* composite = nullptr;
    if (boneCount > 0) {
        world = reinterpret_cast<float*>(base + matricesOffset());
        // With 3 bones the composites start 48 floats, or 192 bytes, after the first world matrix.
        composite = world + 16 * int64_t(boneCount);
    }
    pose->WorldTransformBuffer = world;
    pose->CompositeTransformBuffer = composite;
    if (reinterpret_cast<uintptr_t>(world) % 16 != 0)
        tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::WorldPose, TSN_MODULE, __LINE__,
               "world_pose WorldTransformBuffer is unaligned");
    if (reinterpret_cast<uintptr_t>(composite) % 16 != 0)
        tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::WorldPose, TSN_MODULE, __LINE__,
               "world_pose CompositeTransformBuffer is unaligned");
    return pose;
}

tsnWorldPose* tsnNewWorldPose(int32_t boneCount)
{
    const int32_t size = tsnGetWorldPoseSize(boneCount);
    if (size == 0)
        return nullptr;
    void* block = TSN_ALLOCATE(16, uint64_t(size), TesselAllocationInstance);
    return block ? tsnNewWorldPoseInPlace(boneCount, block) : nullptr;
}

// Meant for poses from tsnNewWorldPose, where header and matrices are one allocation that starts
// at the pose itself; the memory of an in-place pose is its caller's to release.
void tsnFreeWorldPose(tsnWorldPose* pose)
{
    if (pose)
        TSN_DEALLOCATE(pose);
}

float* tsnGetWorldPoseBoneMatrix(tsnWorldPose* pose, int32_t bone)
{
    if (!pose || bone < 0 || bone >= pose->BoneCount)
        return nullptr;
    return pose->WorldTransformBuffer + 16 * int64_t(bone);
}

float* tsnGetWorldPoseMatrices(tsnWorldPose* pose)
{
    return pose ? pose->WorldTransformBuffer : nullptr;
}

// The result is current only after tsnBuildCompositeMatrices or tsnBuildWorldPoseRange;
// tsnBuildWorldPoseNoComposite leaves the old composites in place.
float* tsnGetWorldPoseCompositeMatrix(tsnWorldPose* pose, int32_t bone)
{
    if (!pose || bone < 0 || bone >= pose->BoneCount)
        return nullptr;
    return pose->CompositeTransformBuffer + 16 * int64_t(bone);
}

float* tsnGetWorldPoseCompositeMatrices(tsnWorldPose* pose)
{
    return pose ? pose->CompositeTransformBuffer : nullptr;
}

// Bones below firstValid + validCount take their transform from the local pose, the rest from the
// skeleton's rest pose: building bones 0 to 9 with 6 valid from 0 reads 0 to 5 from local and 6 to
// 9 from rest. A parent before firstBone is read from world as it stands, so it must have been
// built already.
void tsnBuildWorldPoseNoComposite(const skeleton* s, int32_t firstBone, int32_t boneCount, int32_t firstValid,
                                  int32_t validCount, const tsnLocalPose* local, const float* offset,
                                  tsnWorldPose* world)
{
    const int64_t validEnd = int64_t(firstValid) + validCount;
    const int64_t end = int64_t(firstBone) + boneCount;
    // A null local counts as having no entries, so it is accepted when validEnd is 0 and the whole
    // range is then built from the rest pose.
    if (!s || !world || (s->BoneCount > 0 && !s->Bones) || firstBone < 0 || boneCount < 0 || validEnd < 0 ||
        validEnd > (local ? local->BoneCount : 0) || end > s->BoneCount || world->BoneCount < end) {
        TSN_PARAMETER_FAILED(WorldPose);
        return;
    }
    alignas(16) float base[16];
    std::memcpy(base, offset ? offset : kIdentity4, sizeof base);  // the kernels want it aligned
    for (int32_t i = firstBone; i < end; ++i) {
        tsnTransform rest;
        const tsnTransform* t = &rest;  // the pose's own entries are read in place
        if (i < validEnd)
            t = &local->Entries[i].Transform;
        else
            rest = tsnLoad<tsnTransform>(&s->Bones[i].Transform);
        const int32_t parent = parentOf(s, i);
        // The offset enters only at roots; children receive it through their parent's matrix, so
        // applying it to them too would count it twice.
        const float* p = parent >= 0 ? world->WorldTransformBuffer + 16 * int64_t(parent) : base;
        tsnBuildWorldMatrixFromTransform(t, p, world->WorldTransformBuffer + 16 * int64_t(i));
    }
}

// Needs the world matrices of the range to be built first. A bone standing exactly at its rest
// pose gets the identity, up to rounding, because its inverse rest matrix cancels its world
// matrix.
void tsnBuildCompositeMatrices(const skeleton* s, int32_t firstBone, int32_t boneCount, tsnWorldPose* world)
{
    const int64_t end = int64_t(firstBone) + boneCount;
    if (!s || !world || firstBone < 0 || boneCount < 0 || end > world->BoneCount || end > s->BoneCount ||
        (end > 0 && !s->Bones)) {
        TSN_PARAMETER_FAILED(WorldPose);
        return;
    }
    for (int32_t i = firstBone; i < end; ++i) {
        alignas(16) float inverse[16];
        std::memcpy(inverse, s->Bones[i].InverseWorldTransform, sizeof inverse);
        tsnMultiplyMatrices(world->CompositeTransformBuffer + 16 * int64_t(i), inverse,
                            world->WorldTransformBuffer + 16 * int64_t(i));
    }
}

void tsnBuildWorldPoseRange(const skeleton* s, int32_t firstBone, int32_t boneCount, int32_t firstValid,
                            int32_t validCount, const tsnLocalPose* local, const float* offset, tsnWorldPose* world)
{
    if (!s || firstBone < 0 || firstBone >= s->BoneCount || boneCount < 0 ||
        int64_t(firstBone) + boneCount > s->BoneCount) {
        TSN_PARAMETER_FAILED(WorldPose);
        return;
    }
    // Composites only over what was built: check first so a refused build changes nothing.
    const int64_t validEnd = int64_t(firstValid) + validCount;
    if (!world || validEnd < 0 || validEnd > (local ? local->BoneCount : 0) ||
        world->BoneCount < int64_t(firstBone) + boneCount) {
        TSN_PARAMETER_FAILED(WorldPose);
        return;
    }
    const int64_t end = int64_t(firstBone) + boneCount;
    // Without the built-in affine product the two separate passes run instead. A skeleton with
    // missing bones also goes this way, and the first pass reports it.
    if ((s->BoneCount > 0 && !s->Bones) || !tsnAffineProductIsBuiltIn()) {
        tsnBuildWorldPoseNoComposite(s, firstBone, boneCount, firstValid, validCount, local, offset, world);
        tsnBuildCompositeMatrices(s, firstBone, boneCount, world);
        return;
    }
    // Both passes' checks hold: one pass, each composite formed while its world matrix is at hand
    // (a composite reads only its own bone's world matrix, so the order changes nothing).
    alignas(16) float base[16];
    std::memcpy(base, offset ? offset : kIdentity4, sizeof base);
    float* worlds = world->WorldTransformBuffer;
    float* composites = world->CompositeTransformBuffer;
    for (int32_t i = firstBone; i < end; ++i) {
        tsnTransform rest;
        const tsnTransform* t = &rest;
        if (i < validEnd)
            t = &local->Entries[i].Transform;
        else
            rest = tsnLoad<tsnTransform>(&s->Bones[i].Transform);
        const int32_t parent = parentOf(s, i);
        const float* p = parent >= 0 ? worlds + 16 * int64_t(parent) : base;
        float* w = worlds + 16 * int64_t(i);
        // The world matrix must be written before the product below reads it, and before any later
        // child uses it as its parent.
        tsnKernel::composeLocalTransform(t, p, w);
        alignas(16) float inverse[16];
        std::memcpy(inverse, s->Bones[i].InverseWorldTransform, sizeof inverse);
        tsnKernel::affineProduct(composites + 16 * int64_t(i), inverse, w);
    }
}

// Passing the same range twice makes every built bone come from local, which therefore needs at
// least firstBone + boneCount entries; no bone falls back to the rest pose.
void tsnBuildWorldPose(const skeleton* s, int32_t firstBone, int32_t boneCount, const tsnLocalPose* local,
                       const float* offset, tsnWorldPose* world)
{
    tsnBuildWorldPoseRange(s, firstBone, boneCount, firstBone, boneCount, local, offset, world);
}
