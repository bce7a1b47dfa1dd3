// Local poses: weighted bone transforms summed within a pass, closed by weight with rest-pose fill
// and level-of-detail fade; the world matrix and attachment offset of one bone from a pose.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <climits>
#include <cmath>

// Blends bone transforms into a pose by weighted sums and builds matrices from the result. A pass
// runs in a fixed order: begin, any number of accumulations, then one close that divides by the
// summed weight. The pose's TraversalID ties these steps together: an entry belongs to the current
// pass only while its own number matches, so beginning a pass need not clear the entries. The
// matrix functions read the entries as they stand and multiply up the parent chain, so they belong
// after the close.
#define TSN_MODULE "tessel_local_pose"

namespace {
const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

tsnTransform restTransform(const skeleton* s, int32_t bone)
{
    return tsnLoad<tsnTransform>(&s->Bones[bone].Transform);
}

float dot4(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The weight an orientation is added with: the transform's own, negated where its mode turns it
// to the hemisphere of the rest orientation or of what the entry holds already.
float orientationWeightOf(const tsnLocalPoseEntry& e, bool touched, int32_t boneIndex, float weight,
                          const skeleton* s, int32_t quaternionMode, const float* orientation)
{
    switch (quaternionMode) {
    case TSN_QUATERNION_NEGATE: return -weight;
    case TSN_QUATERNION_NEAR_ACCUMULATED:
        // q and -q are the same rotation but cancel when summed: (0,0,0,1) and (0,0,0,-1) at
        // weight 0.5 each give zero. Negating the second weight gives (0,0,0,1) instead. A dot
        // product of exactly 0 keeps the sign.
        if (touched)
            return dot4(e.Transform.Orientation, orientation) < 0.0f ? -weight : weight;
        // An untouched entry holds no sum of this pass to compare with, so the rest orientation
        // decides.
        [[fallthrough]];
    case TSN_QUATERNION_NEAR_REST: {
        float rest[4];  // only the rest orientation is needed
        std::memcpy(rest, reinterpret_cast<const uint8_t*>(&s->Bones[boneIndex].Transform) +
                              offsetof(tsnTransform, Orientation), sizeof rest);
        return dot4(rest, orientation) < 0.0f ? -weight : weight;
    }
    default: return weight;
    }
}

// Entry index of skeleton bone b, or -1 when it falls outside the pose.
int32_t entryOf(const tsnLocalPose* pose, const int32_t* reverseSparse, int32_t b)
{
    // reverseSparse is indexed by skeleton bone and gives the pose entry; without it the two
    // indices are the same.
    const int32_t entry = reverseSparse ? reverseSparse[b] : b;
    return entry >= 0 && entry < pose->BoneCount ? entry : -1;
}

// M = Local(bone) · … · Local(root); false (nothing written) when a bone or entry is out of range.
bool worldMatrix(const skeleton* s, int32_t boneIndex, const tsnLocalPose* pose, const int32_t* reverseSparse,
                 float* result)
{
    if (!s || !pose || !result || !s->Bones || boneIndex < 0 || boneIndex >= s->BoneCount)
        return false;
    // This first walk checks the whole chain before anything is computed, so the second can index
    // entries without testing them again. Since b strictly falls at each step, both walks end even
    // if the parent links form a loop.
    for (int32_t b = boneIndex;;) {
        if (entryOf(pose, reverseSparse, b) < 0)
            return false;
        const int32_t parent = tsnLoad<int32_t>(&s->Bones[b].ParentIndex);
        if (parent < 0 || parent >= b)  // a parent must come first: anything else ends the chain
            break;
        b = parent;
    }
    float m[16];
    std::memcpy(m, kIdentity4, sizeof m);
    for (int32_t b = boneIndex;;) {
        float local[16], product[16];
        tsnTransformToMatrix4x4(&pose->Entries[entryOf(pose, reverseSparse, b)].Transform, local);
        // Parents multiply on the right: for a chain 5, 2, 0 the result is L5 · L2 · L0. The
        // product goes to its own buffer because m is still being read.
        tsnMultiplyMatrices(product, m, local);
        std::memcpy(m, product, sizeof m);
        const int32_t parent = tsnLoad<int32_t>(&s->Bones[b].ParentIndex);
        if (parent < 0 || parent >= b)
            break;
        b = parent;
    }
    std::memcpy(result, m, sizeof m);
    return true;
}
} // namespace

// The pose and its entries are planned as one allocation, and pose stays null until
// tsnAggrAllocEnd fills it in. A count of 0 is accepted.
tsnLocalPose* tsnNewLocalPose(int32_t boneCount)
{
    if (boneCount < 0) {
        TSN_PARAMETER_FAILED(LocalPose);
        return nullptr;
    }
    tsnLocalPose* pose = nullptr;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
    tsnAggrAllocSetAlignment(&plan, 16);
    // Zeroed entries carry pass number 0, which tsnBeginLocalPoseAccumulation never leaves as the
    // current one, so they start out untouched.
    tsnAggrAllocZeroFill(&plan);
    tsnAggrAllocPush(&plan, &pose, sizeof(tsnLocalPose));
    tsnAggrAllocPushCountedArray(&plan, pose, offsetof(tsnLocalPose, BoneCount), offsetof(tsnLocalPose, Entries),
                                 boneCount, sizeof(tsnLocalPoseEntry));
    // Worked out in 64 bits, with 16 bytes to spare, so that a huge bone count is refused rather
    // than wrapping to a small size.
    const uint64_t size = uint64_t(boneCount) * sizeof(tsnLocalPoseEntry) + sizeof(tsnLocalPose) + 16;
    if (size > uint64_t(INT32_MAX)) {
        tsnAggrAllocSize(&plan, TSN_MODULE, __LINE__);  // drops the plan
        TSN_PARAMETER_FAILED(LocalPose);
        return nullptr;
    }
    tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationInstance);
    if (!pose)
        return nullptr;
    if (reinterpret_cast<uintptr_t>(pose) % 16 != 0) {
        TSN_PARAMETER_FAILED(LocalPose);
        TSN_DEALLOCATE(pose);
        return nullptr;
    }
    pose->FillThreshold = 0.2f;
    // Matches the zeroed entries until a pass is begun, so accumulating before the first begin
    // would add to them as if they were already touched.
    pose->TraversalID = 0;
    return pose;
}

void tsnFreeLocalPose(tsnLocalPose* pose)
{
    // Entries has no release of its own, as it was planned together with the pose.
    if (pose)
        TSN_DEALLOCATE(pose);
}

int32_t tsnGetLocalPoseBoneCount(const tsnLocalPose* pose)
{
    return pose ? pose->BoneCount : 0;
}

tsnTransform* tsnGetLocalPoseTransform(tsnLocalPose* pose, int32_t index)
{
    if (!pose || index < 0 || index >= pose->BoneCount) {
        TSN_PARAMETER_FAILED(LocalPose);
        return nullptr;
    }
    return &pose->Entries[index].Transform;
}

void tsnBeginLocalPoseAccumulation(tsnLocalPose* pose)
{
    // Changing the number is enough to make the existing entries stale; their old contents stay
    // until the first accumulation overwrites them.
    if (++pose->TraversalID == 0) {
        // Wrapped: old pass numbers could match again, so forget them all.
        pose->TraversalID = 1;
        for (int32_t i = 0; i < pose->BoneCount; ++i)
            pose->Entries[i].TraversalID = 0;
    }
}

// The first transform of a pass overwrites the entry and later ones add to it. Position x of 4 at
// weight 0.25, then 8 at 0.75, gives 1 + 6 = 7 with Weight 1. The indices are not checked here, so
// callers must pass valid ones.
void tsnAccumulateLocalTransform(tsnLocalPose* pose, int32_t entryIndex, int32_t boneIndex, float weight,
                                 const skeleton* s, int32_t quaternionMode, const tsnTransform* transform)
{
    tsnLocalPoseEntry& e = pose->Entries[entryIndex];
    const tsnTransform& t = *transform;
    const bool touched = e.TraversalID == pose->TraversalID;
    // Taken before the entry is written, because the sign may depend on the orientation summed so
    // far.
    const float orientationWeight =
        orientationWeightOf(e, touched, boneIndex, weight, s, quaternionMode, t.Orientation);
    if (touched) {
        // Flags are merged, not weighted: one set by any contribution stays set for the blend.
        e.Transform.Flags |= t.Flags;
        for (int i = 0; i < 3; ++i)
            e.Transform.Position[i] += weight * t.Position[i];
        for (int i = 0; i < 4; ++i)
            e.Transform.Orientation[i] += orientationWeight * t.Orientation[i];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                e.Transform.ScaleShear[r][c] += weight * t.ScaleShear[r][c];
        e.Weight += weight;
        return;
    }
    if (weight == 1.0f) {
        e.Transform = t;
    } else {
        e.Transform.Flags = t.Flags;
        for (int i = 0; i < 3; ++i)
            e.Transform.Position[i] = weight * t.Position[i];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                e.Transform.ScaleShear[r][c] = weight * t.ScaleShear[r][c];
    }
    // Runs after the whole-transform copy too, since even at weight 1 the orientation may have to
    // be negated.
    for (int i = 0; i < 4; ++i)
        e.Transform.Orientation[i] = orientationWeight * t.Orientation[i];
    e.Weight = weight;
    e.TraversalID = pose->TraversalID;
}

void tsnSetLocalTransformInPlace(tsnLocalPose* pose, int32_t entryIndex, int32_t boneIndex, const skeleton* s,
                                 int32_t quaternionMode)
{
    tsnLocalPoseEntry& e = pose->Entries[entryIndex];
    // Passing false for touched matters: the entry already holds the new sample, so comparing with
    // the entry would compare the sample with itself.
    const float orientationWeight =
        orientationWeightOf(e, false, boneIndex, 1.0f, s, quaternionMode, e.Transform.Orientation);
    for (int i = 0; i < 4; ++i)
        e.Transform.Orientation[i] = orientationWeight * e.Transform.Orientation[i];
    e.Weight = 1.0f;
    e.TraversalID = pose->TraversalID;
}

void tsnEndLocalPoseAccumulationLOD(tsnLocalPose* pose, int32_t firstEntry, int32_t entryCount,
                                    int32_t firstValidEntry, int32_t validEntryCount, const skeleton* s,
                                    float allowedError, const int32_t* sparseBones)
{
    // Sums are 64-bit to avoid wrapping. An entryCount of 0, or a negative one whose sum is not
    // below 0, passes and the loop does nothing.
    if (!pose || !s || !s->Bones || firstEntry < 0 || firstEntry >= pose->BoneCount ||
        int64_t(firstEntry) + entryCount < 0 || int64_t(firstEntry) + entryCount > pose->BoneCount ||
        int64_t(firstValidEntry) + validEntryCount < 0 ||
        int64_t(firstValidEntry) + validEntryCount > pose->BoneCount ||
        // The rest transforms are read from the skeleton: its bones must cover the range too.
        (!sparseBones && int64_t(firstEntry) + entryCount > s->BoneCount)) {
        TSN_PARAMETER_FAILED(LocalPose);
        return;
    }
    float scaler = 0.0f;
    if (s->LODType != 0) {
        // The fade spans the top fifth of the allowed error. For an allowed error of 10 the span
        // is 2 and scaler 0.5, so a bone error of 10 gives f = 0, 9 gives 0.5, and 8 or less gives
        // 1 or more, which is full rest pose.
        const float span = allowedError - 0.8f * allowedError;
        scaler = allowedError > 0.0f ? 1.0f / span : 0.0f;
    } else {
        allowedError = 0.0f;
    }
    // Only the end of the valid range is used below: entries at or past it get the rest transform
    // even if this pass touched them.
    const int64_t validEnd = int64_t(firstValidEntry) + validEntryCount;
    for (int32_t i = firstEntry; i < firstEntry + entryCount; ++i) {
        const int32_t b = sparseBones ? sparseBones[i] : i;
        // Such an entry is left as accumulated, neither divided by its weight nor normalized.
        if (b < 0 || b >= s->BoneCount)
            continue;  // no rest transform to close it with
        tsnLocalPoseEntry& e = pose->Entries[i];
        // The rest transform is read only where it is used: a fully animated bone never needs it.
        if (e.TraversalID != pose->TraversalID || i >= validEnd) {
            // The entry's TraversalID is not updated, so one untouched so far still counts as
            // untouched and a later accumulation in this pass would replace the rest transform.
            e.Weight = 1.0f;
            e.Transform = restTransform(s, b);
            continue;
        }
        // Keeps a faint contribution from being scaled up to full strength. With a threshold of
        // 0.2 and a weight of 0.05, rest is added at 0.15, so the animation makes up a quarter of
        // the result.
        if (e.Weight < pose->FillThreshold) {
            const tsnTransform rest = restTransform(s, b);
            tsnAccumulateLocalTransform(pose, i, b, pose->FillThreshold - e.Weight, s,
                                        TSN_QUATERNION_NEAR_ACCUMULATED, &rest);
        }
        // Without a fade the product is ±0 or NaN, never above 0: the bone's error is not read.
        const float f = scaler > 0.0f ? (allowedError - tsnLoad<float>(&s->Bones[b].LODError)) * scaler : 0.0f;
        if (f > 0.0f) {
            const tsnTransform rest = restTransform(s, b);
            // Near 1 the weight formula below would divide by almost nothing, or turn negative
            // past it, so the rest transform simply replaces the blend.
            if (f >= 0.99f) {
                e.Weight = 1.0f;
                e.Transform = rest;
                // Any number other than the current one marks the entry as untouched by this pass.
                e.TraversalID = pose->TraversalID - 1;
                tsnKernel::normalizeCloseToOne(e.Transform.Orientation);
                continue;
            }
            // This weight makes rest exactly the share f of the new total. With e.Weight 1 and f
            // 0.75 it adds 0.75 / 0.25 = 3, which is 3 of 4.
            tsnAccumulateLocalTransform(pose, i, b, e.Weight * f / (1.0f - f), s, TSN_QUATERNION_NEAR_REST, &rest);
        }
        // The orientation is left out of this division, as its length is dealt with by the
        // normalization that follows. e.Weight keeps the sum, so closing the same entry twice in
        // one pass would divide it again.
        if (e.Weight != 1.0f) {
            const float inverse = 1.0f / e.Weight;
            for (int k = 0; k < 3; ++k)
                e.Transform.Position[k] *= inverse;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    e.Transform.ScaleShear[r][c] *= inverse;
        }
        tsnKernel::normalizeCloseToOne(e.Transform.Orientation);
    }
}

void tsnGetWorldMatrixFromLocalPose(const skeleton* s, int32_t boneIndex, const tsnLocalPose* pose,
                                    const float* offset, float* result, const int32_t* reverseSparse)
{
    // The chain is built in a local matrix, so result stays untouched when the bone or one of its
    // entries is out of range.
    float m[16];
    if (!worldMatrix(s, boneIndex, pose, reverseSparse, m)) {
        TSN_PARAMETER_FAILED(LocalPose);
        return;
    }
    if (offset)
        tsnMultiplyMatrices(result, m, offset);
    else
        std::memcpy(result, m, sizeof m);
}

// The unnamed integer argument is ignored: the chain is multiplied up from the local pose on each
// call.
void tsnComputeBoneWorldMatrix(const skeleton* s, int32_t bone, const tsnLocalPose* local, const float* offset,
                               float* result, int32_t, const int32_t* reverseSparse)
{
    tsnGetWorldMatrixFromLocalPose(s, bone, local, offset, result, reverseSparse);
}

// Gives the inverse of the bone's matrix followed by offset. For a bone that is only moved by (3,
// 0, 0), and no offset, the result moves by (-3, 0, 0). The unnamed pointer argument is ignored.
void tsnGetAttachmentOffset(const skeleton* s, int32_t boneIndex, const tsnLocalPose* pose, const float* offset,
                            float* result, const int32_t*, const int32_t* reverseSparse)
{
    float m[16];
    if (!worldMatrix(s, boneIndex, pose, reverseSparse, m)) {
        TSN_PARAMETER_FAILED(LocalPose);
        return;
    }
    // The inverse leaves its 3x3 unwritten for a singular bone: start from the identity.
    float inverse[16];
    std::memcpy(inverse, kIdentity4, sizeof inverse);
    tsnAffine4x4Invert(inverse, m);
    if (offset)
        tsnMultiplyMatrices(result, inverse, offset);
    else
        std::memcpy(result, inverse, sizeof inverse);
}
