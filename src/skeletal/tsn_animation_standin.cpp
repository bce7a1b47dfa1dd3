// Animation-side entries in least-behaviour form until the animation side is built: real instance,
// pose, mask and binding records; sampling fills the rest pose; controls only keep their settings.
#include "skeletal/tsn_local.h"

// Gives callers real allocated records for model instances, controls, poses and track masks, with
// the motion itself reduced to the rest pose. Sampling copies the skeleton's bone transforms into
// a local pose. The world pose builders chain those transforms down the bone hierarchy into world
// matrices and, where asked, combine them with the inverse matrices into composites. A control
// comes from a begin and end pair around a temporary builder, and after that it stores and returns
// settings that sampling does not read. Failed argument checks are generally reported and give
// null, zero or no effect.
#define TSN_MODULE "tessel_animation_standin"

struct tsnModelInstance {
    const model* Model;
    skeleton* Skeleton;
    int32_t BoneCount;
};
// Flags bit 0 marks the control active and bit 1 that a complete clock was set. The record holds
// no pointer to its animation, just the duration copied when it was made.
struct tsnControl {
    float StartClock, LocalClock, Duration, Speed, Weight, CompleteClock;
    int32_t LoopCount, LoopIndex, Flags;
};
// Lives from tsnBeginControlledAnimation to tsnEndControlledAnimation, which frees it. Animation
// is borrowed and not null, since the begin call refuses null, so the later calls read it
// unchecked.
struct tsnControlledAnimationBuilder {
    float StartClock;
    const animation* Animation;
};
struct tsnLocalPose {
    int32_t BoneCount;
    tessel_transform* Transforms;
};
// Both arrays lie in the same block as the record, so one deallocation frees everything. Bone i
// starts at float 16 * i in either array: bone 3 is at float 48.
struct tsnWorldPose {
    int32_t BoneCount;
    float* World;      // 16 floats a bone
    float* Composite;  // 16 floats a bone
};
struct tsnTrackMask {
    float DefaultWeight;
    int32_t BoneCount;
    float* Weights;
};

namespace {
const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Clears raw memory without running a constructor, so T must be a plain record. Callers pass more
// than sizeof(T) when arrays follow the record, and must handle null when the allocation fails.
template <typename T>
T* newZeroed(uint64_t size)
{
    void* block = TSN_ALLOCATE(16, size, TesselAllocationInstance);
    if (block)
        std::memset(block, 0, size_t(size));
    return static_cast<T*>(block);
}

bool rangeValid(const skeleton* s, int32_t first, int32_t count)
{
    // Comparing with BoneCount - first avoids overflow in first + count. With 10 bones, first 8
    // and count 3 fail because 3 > 2, while first 10 and count 0 pass as an empty range.
    return s && s->Bones && first >= 0 && count >= 0 && first <= s->BoneCount && count <= s->BoneCount - first;
}

// Walks the bones in index order, so a parent inside the range is ready before its children. A
// parent below first is not rebuilt: its matrix is read as the world pose holds it, so those bones
// must have been built earlier. Bones outside the local range, or the whole range when local is
// null, use the skeleton's own transform.
void buildWorld(const skeleton* s, int32_t first, int32_t count, int32_t firstLocal, int32_t localCount,
                const tsnLocalPose* local, const float* offset, tsnWorldPose* world, bool composite)
{
    if (!rangeValid(s, first, count) || !world || first + count > world->BoneCount ||
        (local && (firstLocal < 0 || localCount < 0 || firstLocal + int64_t(localCount) > local->BoneCount))) {
        TSN_PARAMETER_FAILED(WorldPose);
        return;
    }
    alignas(16) float base[16];
    std::memcpy(base, offset ? offset : kIdentity4, sizeof base);
    for (int32_t i = first; i < first + count; ++i) {
        const bone& b = s->Bones[i];
        const bool fromPose = local && i >= firstLocal && i < firstLocal + localCount;
        // The pose is indexed by the skeleton's bone number and not from firstLocal: with
        // firstLocal 4, bone 6 reads Transforms[6].
        tessel_transform t = fromPose ? local->Transforms[i] : tsnLoad<tessel_transform>(&b.Transform);
        // A parent index that is negative or not below the bone's own makes the bone a root placed
        // by the offset. This keeps the loop from reading a matrix it has not built yet.
        const float* parent = b.ParentIndex >= 0 && b.ParentIndex < i ? world->World + 16 * b.ParentIndex : base;
        tsnComposeLocalTransform(&t, parent, world->World + 16 * i);
        if (composite) {
            float inverse[16];
            std::memcpy(inverse, b.InverseWorldTransform, sizeof inverse);
            tsnAffineMatrixProduct(world->Composite + 16 * i, inverse, world->World + 16 * i);
        }
    }
}
} // namespace

tsnModelInstance* tsnInstantiateModel(const model* m)
{
    if (!m || !m->Skeleton) {
        TSN_PARAMETER_FAILED(Instantiator);
        return nullptr;
    }
    auto* instance = newZeroed<tsnModelInstance>(sizeof(tsnModelInstance));
    if (instance) {
        instance->Model = m;
        instance->Skeleton = m->Skeleton;
        instance->BoneCount = m->Skeleton->BoneCount;
    }
    return instance;
}

void tsnFreeModelInstance(tsnModelInstance* instance)
{
    if (instance)
        TSN_DEALLOCATE(instance);
}

skeleton* tsnGetInstanceSkeleton(const tsnModelInstance* instance)
{
    if (!instance) {
        TSN_PARAMETER_FAILED(Instantiator);
        return nullptr;
    }
    return instance->Skeleton;
}

void tsnSetModelClock(tsnModelInstance*, float) {}
void tsnFreeCompletedModelControls(tsnModelInstance*) {}

// Checks the range against the skeleton and the pose, then writes just those bones; transforms
// outside the range keep their old values. The last argument has no effect on the result.
void tsnSampleModelAnimationsLOD(tsnModelInstance* instance, int32_t firstBone, int32_t boneCount,
                                 tsnLocalPose* pose, float)
{
    if (!instance || !pose || !rangeValid(instance->Skeleton, firstBone, boneCount) ||
        firstBone + boneCount > pose->BoneCount) {
        TSN_PARAMETER_FAILED(Animation);
        return;
    }
    for (int32_t i = firstBone; i < firstBone + boneCount; ++i)
        pose->Transforms[i] = tsnLoad<tessel_transform>(&instance->Skeleton->Bones[i].Transform);
}

void tsnSampleModelAnimations(tsnModelInstance* instance, int32_t firstBone, int32_t boneCount, tsnLocalPose* pose)
{
    tsnSampleModelAnimationsLOD(instance, firstBone, boneCount, pose, 0.0f);
}

tsnControlledAnimationBuilder* tsnBeginControlledAnimation(float startClock, const animation* a)
{
    if (!a) {
        TSN_PARAMETER_FAILED(Control);
        return nullptr;
    }
    auto* builder = newZeroed<tsnControlledAnimationBuilder>(sizeof(tsnControlledAnimationBuilder));
    if (builder) {
        builder->StartClock = startClock;
        builder->Animation = a;
    }
    return builder;
}

// Checks the index against the builder's animation and keeps nothing, so the control does not
// depend on the lifetime of the instance passed here.
void tsnSetTrackGroupTarget(tsnControlledAnimationBuilder* builder, int32_t trackGroup, tsnModelInstance*)
{
    if (!builder || trackGroup < 0 || trackGroup >= builder->Animation->TrackGroupCount)
        TSN_PARAMETER_FAILED(Control);
}

void tsnSetTrackGroupTrackMask(tsnControlledAnimationBuilder* builder, int32_t trackGroup, tsnTrackMask*)
{
    if (!builder || trackGroup < 0 || trackGroup >= builder->Animation->TrackGroupCount)
        TSN_PARAMETER_FAILED(Control);
}

// Frees the builder even when the control cannot be allocated, so the caller must not use it again
// after either result. The new control is active, with speed and weight 1 and one loop; its local
// clock, loop index and complete clock stay 0 from the zeroed block.
tsnControl* tsnEndControlledAnimation(tsnControlledAnimationBuilder* builder)
{
    if (!builder) {
        TSN_PARAMETER_FAILED(Control);
        return nullptr;
    }
    auto* control = newZeroed<tsnControl>(sizeof(tsnControl));
    if (control) {
        control->StartClock = builder->StartClock;
        control->Duration = builder->Animation->Duration;
        control->Speed = 1.0f;
        control->Weight = 1.0f;
        control->LoopCount = 1;
        control->Flags = 1;
    }
    TSN_DEALLOCATE(builder);
    return control;
}

void tsnFreeControl(tsnControl* control)
{
    if (control)
        TSN_DEALLOCATE(control);
}

// Expects a parameter named control and returns from the enclosing function when it is null. Void
// functions pass an empty argument, which leaves a plain return.
#define TSN_CONTROL_OR(value)                                                                            \
    if (!control) {                                                                                      \
        TSN_PARAMETER_FAILED(Control);                                                                   \
        return value;                                                                                    \
    }

int32_t tsnGetControlActive(const tsnControl* control)
{
    TSN_CONTROL_OR(0);
    return control->Flags & 1;
}
void tsnSetControlCompleteClock(tsnControl* control, float clock)
{
    TSN_CONTROL_OR();
    control->CompleteClock = clock;
    // Bit 1 tells a complete clock that was set to 0 from the initial 0. Bit 0, which
    // tsnGetControlActive reads, is untouched, so the control stays active.
    control->Flags |= 2;
}
void tsnSetControlLoopCount(tsnControl* control, int32_t count)
{
    TSN_CONTROL_OR();
    control->LoopCount = count;
}
void tsnSetControlLoopIndex(tsnControl* control, int32_t index)
{
    TSN_CONTROL_OR();
    control->LoopIndex = index;
}
void tsnSetControlRawLocalClock(tsnControl* control, float clock)
{
    TSN_CONTROL_OR();
    control->LocalClock = clock;
}
void tsnSetControlSpeed(tsnControl* control, float speed)
{
    TSN_CONTROL_OR();
    control->Speed = speed;
}
void tsnSetControlWeight(tsnControl* control, float weight)
{
    TSN_CONTROL_OR();
    control->Weight = weight;
}
float tsnGetControlLocalClock(tsnControl* control)
{
    TSN_CONTROL_OR(0.0f);
    return control->LocalClock;
}
float tsnGetControlClampedClock(tsnControl* control)
{
    TSN_CONTROL_OR(0.0f);
    float t = control->LocalClock;
    return t < 0.0f ? 0.0f : t > control->Duration ? control->Duration : t;
}
float tsnGetControlLocalDuration(const tsnControl* control)
{
    TSN_CONTROL_OR(0.0f);
    return control->Duration;
}
float tsnGetControlDurationLeft(tsnControl* control)
{
    TSN_CONTROL_OR(0.0f);
    return 1.9140881e38f;
}
float tsnGetControlSpeed(const tsnControl* control)
{
    TSN_CONTROL_OR(0.0f);
    return control->Speed;
}
float tsnGetControlEaseCurveMultiplier(const tsnControl* control)
{
    TSN_CONTROL_OR(0.0f);
    return 1.0f;
}
// Returns the clock at which the ease would end, counted from StartClock: a start of 3 and a
// duration of 0.5 give 3.5. The control is not changed.
float tsnEaseControlIn(tsnControl* control, float duration, bool)
{
    TSN_CONTROL_OR(0.0f);
    return control->StartClock + duration;
}
float tsnEaseControlOut(tsnControl* control, float duration)
{
    TSN_CONTROL_OR(0.0f);
    return control->StartClock + duration;
}
void tsnSetControlEaseIn(tsnControl* control, bool)
{
    TSN_CONTROL_OR();
}
void tsnSetControlEaseOut(tsnControl* control, bool)
{
    TSN_CONTROL_OR();
}
void tsnSetControlEaseInCurve(tsnControl* control, float, float, float, float, float, float)
{
    TSN_CONTROL_OR();
}
void tsnSetControlEaseOutCurve(tsnControl* control, float, float, float, float, float, float)
{
    TSN_CONTROL_OR();
}

// Zero bones are allowed and give a pose with nothing to index. The transforms follow the record
// in one block and are set to tsnIdentityTransform, not left zeroed.
tsnLocalPose* tsnNewLocalPose(int32_t boneCount)
{
    if (boneCount < 0 || boneCount > (1 << 20)) {
        TSN_PARAMETER_FAILED(LocalPose);
        return nullptr;
    }
    auto* pose = newZeroed<tsnLocalPose>(sizeof(tsnLocalPose) + uint64_t(boneCount) * sizeof(tessel_transform) + 16);
    if (pose) {
        pose->BoneCount = boneCount;
        pose->Transforms = reinterpret_cast<tessel_transform*>(reinterpret_cast<uint8_t*>(pose) + 16);
        for (int32_t i = 0; i < boneCount; ++i)
            pose->Transforms[i] = tsnIdentityTransform;
    }
    return pose;
}

void tsnFreeLocalPose(tsnLocalPose* pose)
{
    if (pose)
        TSN_DEALLOCATE(pose);
}

tessel_transform* tsnGetLocalPoseTransform(tsnLocalPose* pose, int32_t bone)
{
    if (!pose || bone < 0 || bone >= pose->BoneCount) {
        TSN_PARAMETER_FAILED(LocalPose);
        return nullptr;
    }
    return &pose->Transforms[bone];
}

tsnWorldPose* tsnNewWorldPose(int32_t boneCount)
{
    if (boneCount < 0 || boneCount > (1 << 20)) {
        TSN_PARAMETER_FAILED(WorldPose);
        return nullptr;
    }
    // Each bone takes 128 bytes, two matrices of 16 floats. For 10 bones the block is 32 + 1280 =
    // 1312 bytes, with World at byte 32 and Composite 160 floats later, at byte 672.
    auto* pose = newZeroed<tsnWorldPose>(32 + uint64_t(boneCount) * 128);
    if (pose) {
        pose->BoneCount = boneCount;
        pose->World = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pose) + 32);
        pose->Composite = pose->World + 16 * int64_t(boneCount);
    }
    return pose;
}

void tsnFreeWorldPose(tsnWorldPose* pose)
{
    if (pose)
        TSN_DEALLOCATE(pose);
}

void tsnBuildWorldPose(const skeleton* s, int32_t firstBone, int32_t boneCount, const tsnLocalPose* local,
                       const float* offset, tsnWorldPose* world)
{
    buildWorld(s, firstBone, boneCount, firstBone, boneCount, local, offset, world, true);
}

void tsnBuildWorldPoseRange(const skeleton* s, int32_t firstBone, int32_t boneCount, int32_t firstLocalBone,
                            int32_t localBoneCount, const tsnLocalPose* local, const float* offset, tsnWorldPose* world)
{
    buildWorld(s, firstBone, boneCount, firstLocalBone, localBoneCount, local, offset, world, true);
}

void tsnBuildWorldPoseNoComposite(const skeleton* s, int32_t firstBone, int32_t boneCount, int32_t firstLocalBone,
                                  int32_t localBoneCount, const tsnLocalPose* local, const float* offset,
                                  tsnWorldPose* world)
{
    buildWorld(s, firstBone, boneCount, firstLocalBone, localBoneCount, local, offset, world, false);
}

// Reads world matrices that a build has already written, so it must follow one. It completes the
// composites that tsnBuildWorldPoseNoComposite leaves as they were.
void tsnBuildCompositeMatrices(const skeleton* s, int32_t firstBone, int32_t boneCount, tsnWorldPose* world)
{
    if (!rangeValid(s, firstBone, boneCount) || !world || firstBone + boneCount > world->BoneCount) {
        TSN_PARAMETER_FAILED(WorldPose);
        return;
    }
    for (int32_t i = firstBone; i < firstBone + boneCount; ++i) {
        float inverse[16];
        std::memcpy(inverse, s->Bones[i].InverseWorldTransform, sizeof inverse);
        tsnAffineMatrixProduct(world->Composite + 16 * i, inverse, world->World + 16 * i);
    }
}

float* tsnGetWorldPoseBoneMatrix(tsnWorldPose* pose, int32_t bone)
{
    if (!pose || bone < 0 || bone >= pose->BoneCount) {
        TSN_PARAMETER_FAILED(WorldPose);
        return nullptr;
    }
    return pose->World + 16 * bone;
}

// Null gives null here without a report, unlike the getters for a single bone.
float* tsnGetWorldPoseMatrices(tsnWorldPose* pose)
{
    return pose ? pose->World : nullptr;
}

float* tsnGetWorldPoseCompositeMatrix(tsnWorldPose* pose, int32_t bone)
{
    if (!pose || bone < 0 || bone >= pose->BoneCount) {
        TSN_PARAMETER_FAILED(WorldPose);
        return nullptr;
    }
    return pose->Composite + 16 * bone;
}

float* tsnGetWorldPoseCompositeMatrices(tsnWorldPose* pose)
{
    return pose ? pose->Composite : nullptr;
}

// Finds one bone's world matrix without a world pose by composing just the bone and its ancestors.
// The pose has to cover boneIndex; the ancestors then fit too, since the walk goes to lower
// indices.
void tsnComputeBoneWorldMatrix(const skeleton* s, int32_t boneIndex, const tsnLocalPose* local, const float* offset,
                               float* result, int32_t, const int32_t*)
{
    if (!s || !s->Bones || !local || !result || boneIndex < 0 || boneIndex >= s->BoneCount ||
        boneIndex >= local->BoneCount) {
        TSN_PARAMETER_FAILED(WorldPose);
        return;
    }
    // Chain from the bone up to its root, then composed root first.
    int32_t chain[256];
    int32_t length = 0;
    // Each step must reach a lower index, so the walk ends even on a malformed hierarchy, and it
    // collects at most 256 bones. For bone 5 with parent 2 and root 0 the chain is 5, 2, 0, and
    // the loop below starts at its end, with bone 0.
    for (int32_t b = boneIndex; b >= 0 && length < 256; b = s->Bones[b].ParentIndex < b ? s->Bones[b].ParentIndex : -1)
        chain[length++] = b;
    float current[16];
    std::memcpy(current, offset ? offset : kIdentity4, sizeof current);
    for (int32_t k = length - 1; k >= 0; --k) {
        float next[16];
        tsnComposeLocalTransform(&local->Transforms[chain[k]], current, next);
        std::memcpy(current, next, sizeof current);
    }
    std::memcpy(result, current, sizeof current);
}

// Reports a failure on each call and touches neither pose, so callers have to cope with false.
bool tsnSolveTwoBoneIK(int32_t, const float*, const float*, const skeleton*, const float*, tsnLocalPose*,
                       tsnWorldPose*, float, float)
{
    TSN_PARAMETER_FAILED(IK);
    return false;
}

// Needs at least one bone, unlike the poses, which accept zero. The weights start 32 bytes into
// the block, so 50 bones take 32 + 200 = 232 bytes.
tsnTrackMask* tsnNewTrackMask(float defaultWeight, int32_t boneCount)
{
    if (boneCount <= 0 || boneCount > (1 << 20)) {
        TSN_PARAMETER_FAILED(TrackMask);
        return nullptr;
    }
    auto* mask = newZeroed<tsnTrackMask>(32 + uint64_t(boneCount) * 4);
    if (mask) {
        mask->DefaultWeight = defaultWeight;
        mask->BoneCount = boneCount;
        mask->Weights = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(mask) + 32);
        for (int32_t i = 0; i < boneCount; ++i)
            mask->Weights[i] = defaultWeight;
    }
    return mask;
}

void tsnFreeTrackMask(tsnTrackMask* mask)
{
    if (mask)
        TSN_DEALLOCATE(mask);
}

void tsnSetTrackMaskBoneWeight(tsnTrackMask* mask, int32_t bone, float weight)
{
    if (!mask) {
        TSN_PARAMETER_FAILED(TrackMask);
        return;
    }
    if (bone < 0 || bone >= mask->BoneCount) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::TrackMask, TSN_MODULE, __LINE__,
               "BoneIndex %d is out-of-bounds (only %d bones in this track mask)", bone, mask->BoneCount);
        return;
    }
    mask->Weights[bone] = weight;
}
