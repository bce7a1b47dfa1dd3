// Controlled animations: an animation played as one control, with one binding per targeted track
// group that samples every bone's track at the control's clock into a local pose.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_controlled_animation"

namespace {
// Share of the allowed error at which the fade range starts. It has to stay below 1 to keep the
// divisor in tsnGetLODFadeRange above zero.
const float kFadeFraction = 0.8f;

// The binding kind's state; the flag word comes first (it is cleared before the initialize).
struct ControlledState {
    int32_t Initialized;
    int32_t AccumulationMode;
    // Acquired by tsnInitControlledAnimationBinding and held until the release callback. Null
    // makes the accumulate step return at once.
    tsnAnimationBinding* AnimationBinding;
    // Borrowed pointer that the release callback leaves alone, so the mask must outlive the
    // binding. Null gives every bone the control's own weight.
    tsnTrackMask* TrackMask;
};
// stateOf overlays this struct on the binding's raw State bytes, so a field added beyond their
// size has to stop the build.
static_assert(sizeof(ControlledState) <= tsnBindingStateSize);

ControlledState* stateOf(tsnModelControlBinding* binding)
{
    return reinterpret_cast<ControlledState*>(binding->State);
}

void* getControlledAnimation(tsnModelControlBinding* binding)
{
    return stateOf(binding);
}

// Bit 0 is tested before bit 2 and wins: a low word of 5 gives mode 1, 4 gives mode 2 and 0 gives
// mode 0. Only mode 2 changes what tsnAccumulateControlledAnimation does.
int32_t accumulationModeOf(const track_group* group)
{
    uint32_t low = 0;
    tsnGetAccumulationFlags(group, &low, nullptr);
    return (low & 1u) ? 1 : (low & 4u) ? 2 : 0;
}

void logError(int32_t line, const char* text)
{
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Control, TSN_MODULE, line, "%s", text);
}
} // namespace

// Filled by position, so the order must follow the declaration of tsnModelControlCallbacks; the
// null entries keep the later functions in their slots.
const tsnModelControlCallbacks tsnControlledAnimationBindingType = {
    getControlledAnimation, nullptr, nullptr, tsnInitControlledAnimationBinding, tsnAccumulateControlledAnimation,
    nullptr, nullptr, tsnReleaseControlledAnimationBinding, nullptr, nullptr};

// An allowed error of 10 gives a start of 8 and a scale of 0.5, so (error - start) * scale runs
// from 0 to 1 between 8 and 10. Zero, negative or NaN input gives 0 for both. Either output
// pointer may be null.
void tsnGetLODFadeRange(float allowedError, float* fadeStart, float* fadeScale)
{
    float start = 0.0f, scale = 0.0f;
    if (allowedError > 0.0f) {
        start = kFadeFraction * allowedError;
        scale = 1.0f / (allowedError - start);
    }
    if (fadeStart)
        *fadeStart = start;
    if (fadeScale)
        *fadeScale = scale;
}

tsnControlledAnimationBuilder* tsnBeginControlledAnimation(float startClock, const animation* a)
{
    if (!a) {
        TSN_PARAMETER_FAILED(Control);
        return nullptr;
    }
    // A missing group array counts as zero groups, which still yields a valid builder.
    const int32_t groups = a->TrackGroups && a->TrackGroupCount > 0 ? a->TrackGroupCount : 0;
    tsnControlledAnimationBuilder* builder = nullptr;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
    tsnAggrAllocPush(&plan, &builder, sizeof(tsnControlledAnimationBuilder));
    // The builder has no address yet, so the count and array fields are described by offset.
    // Builder and entries share one block, which is why a single TSN_DEALLOCATE frees both.
    tsnAggrAllocPushCountedArray(&plan, builder, offsetof(tsnControlledAnimationBuilder, TrackGroupCount),
                                 offsetof(tsnControlledAnimationBuilder, Entries), groups,
                                 sizeof(tsnControlledAnimationBuilderEntry));
    tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationBuilder);
    if (!builder)
        return nullptr;
    builder->Control = nullptr;
    builder->StartClock = startClock;
    // Only the pointer is kept: the animation must stay alive until tsnEndControlledAnimation has
    // read its flags and duration.
    builder->Animation = a;
    for (int32_t i = 0; i < groups; ++i) {
        tsnControlledAnimationBuilderEntry& e = builder->Entries[i];
        tsnMakeDefaultAnimationBindingID(&e.BindingID, a, i);
        // Groups start without a target, and tsnEndControlledAnimation skips those that still have
        // none.
        e.TargetInstance = nullptr;
        e.TrackMask = nullptr;
        const track_group* group = a->TrackGroups[i].Value;
        e.AccumulationMode = group ? accumulationModeOf(group) : 0;
    }
    return builder;
}

void tsnSetTrackGroupTarget(tsnControlledAnimationBuilder* builder, int32_t trackGroup, tsnModelInstance* instance)
{
    if (!builder || trackGroup < 0 || trackGroup >= builder->TrackGroupCount) {
        TSN_PARAMETER_FAILED(Control);
        return;
    }
    builder->Entries[trackGroup].TargetInstance = instance;
    // The binding ID must name the same model as the target, because the animation binding is
    // later acquired from this ID alone. A null instance clears both and takes the group out
    // again.
    builder->Entries[trackGroup].BindingID.OnModel = instance ? tsnGetSourceModel(instance) : nullptr;
}

void tsnSetTrackGroupTrackMask(tsnControlledAnimationBuilder* builder, int32_t trackGroup, tsnTrackMask* mask)
{
    if (!builder || trackGroup < 0 || trackGroup >= builder->TrackGroupCount) {
        TSN_PARAMETER_FAILED(Control);
        return;
    }
    builder->Entries[trackGroup].TrackMask = mask;
}

// Consumes the builder: once past the null check, each path frees it, so the caller must not touch
// it afterwards, even when null is returned.
tsnControl* tsnEndControlledAnimation(tsnControlledAnimationBuilder* builder)
{
    if (!builder) {
        TSN_PARAMETER_FAILED(Control);
        return nullptr;
    }
    const animation* a = builder->Animation;
    tsnControl* control = tsnCreateControl(builder->StartClock, a->Duration);
    if (!control) {
        logError(__LINE__, "Unable to create control");
        TSN_DEALLOCATE(builder);
        return nullptr;
    }
    // Remembered rather than acted on here, so that a negative loop count shares the cleanup below
    // with a bad duration.
    bool refused = false;
    if (a->Flags & 1) {
        if (a->DefaultLoopCount < 0)
            refused = true;
        else
            tsnSetControlLoopCount(control, a->DefaultLoopCount);
    }
    if (a->Flags & 2)
        tsnSetControlForceClampedLoops(control, true);
    const float duration = tsnGetControlLocalDuration(control);
    // Written as a negated comparison so that a NaN duration is refused too.
    if (refused || !(duration >= 0.0f) || duration > a->Duration) {
        TSN_PARAMETER_FAILED(Control);
        tsnFreeControl(control);
        TSN_DEALLOCATE(builder);
        return nullptr;
    }
    for (int32_t i = 0; i < builder->TrackGroupCount; ++i) {
        tsnControlledAnimationBuilderEntry& e = builder->Entries[i];
        if (!e.TargetInstance)
            continue;
        // The entry is passed on to the initialize callback, which copies what it needs, so the
        // builder can be freed after the loop. A failed group is logged and the others are still
        // bound; the control is returned either way.
        if (!CreateModelControlBinding(&tsnControlledAnimationBindingType, control, e.TargetInstance,
                                       tsnGetControlActive(control) != 0, &e))
            logError(__LINE__, "Unable to bind track group");
    }
    TSN_DEALLOCATE(builder);
    return control;
}

bool tsnInitControlledAnimationBinding(tsnModelControlBinding* binding, void* builderEntry)
{
    ControlledState* state = stateOf(binding);
    const auto* entry = static_cast<const tsnControlledAnimationBuilderEntry*>(builderEntry);
    state->AnimationBinding = entry ? tsnAcquireAnimationBindingFromID(&entry->BindingID) : nullptr;
    if (!state->AnimationBinding) {
        // Zeroing the whole state leaves no half-filled binding behind a false return.
        std::memset(static_cast<void*>(state), 0, sizeof *state);
        return false;
    }
    state->AccumulationMode = entry->AccumulationMode;
    state->TrackMask = entry->TrackMask;
    state->Initialized = 1;
    return true;
}

void tsnAccumulateControlledAnimation(tsnModelControlBinding* binding, int32_t firstBone, int32_t boneCount,
                                      tsnLocalPose* pose, float allowedError, const int32_t* sparseBones)
{
    const ControlledState* state = stateOf(binding);
    const tsnAnimationBinding* ab = state->AnimationBinding;
    if (!ab || !ab->ID.Animation)
        return;
    tsnControl* control = binding->Control;
    const float weight = tsnGetControlEffectiveWeight(control);
    // The negated test also drops a NaN weight.
    if (!(weight > 0.001f))
        return;
    const animation* a = ab->ID.Animation;
    tsnCurveSampleContext context;
    context.Time = tsnGetControlClampedClock(control);
    tsnSetCurveSampleContextFrame(&context, context.Time, a->Duration, a->TimeStep);
    context.Duration = tsnGetControlLocalDuration(control);
    bool before = false, after = false;
    tsnGetControlLoopState(control, &before, &after);
    context.WrapBefore = before;
    context.WrapAfter = after;
    const skeleton* s = tsnGetInstanceSkeleton(binding->ModelInstance);
    if (!s || firstBone < 0 || firstBone >= s->BoneCount || boneCount < 0 ||
        int64_t(firstBone) + boneCount > s->BoneCount || !pose || int64_t(firstBone) + boneCount > pose->BoneCount) {
        TSN_PARAMETER_FAILED(Control);
        return;
    }
    float fadeStart = 0.0f;
    tsnGetLODFadeRange(allowedError, &fadeStart, nullptr);
    // Must live outside the loop to be reused; this holds because the context's time does not
    // change between bones.
    tsnKernel::SegmentPlan plan;  // one knot search and basis for the tracks that share knots
    for (int32_t i = firstBone; i < firstBone + boneCount; ++i) {
        // i is the pose slot and b the skeleton bone. The list is indexed by slot, not from
        // firstBone: if sparseBones[2] is 17, track 17 goes to pose entry 2.
        const int32_t b = sparseBones ? sparseBones[i] : i;
        if (b < 0 || b >= ab->TrackBindingCount)
            continue;
        const tsnBoundTransformTrack& e = ab->TrackBindings[b];
        // Skipped bones leave their pose entry as it was; no rest transform is filled in here.
        if (!e.SourceTrack)
            continue;
        float boneWeight = weight;
        if (state->TrackMask)
            boneWeight *= tsnGetTrackMaskBoneWeight(state->TrackMask, b);
        if (!(boneWeight > 0.001f))
            continue;
        // The first transform of the pass at full weight is sampled straight into its entry.
        tsnLocalPoseEntry& entry = pose->Entries[i];
        // Exact equality is intended: a lower weight has to be blended, and an entry already
        // stamped with this traversal holds an earlier contribution that a direct write would
        // destroy.
        const bool inPlace = boneWeight == 1.0f && entry.TraversalID != pose->TraversalID;
        tsnTransform sampled;
        tsnTransform& t = inPlace ? entry.Transform : sampled;
        // With an allowed error of 10 the limit is 8: a track with LODError 7.5 takes its stored
        // transform, one with 8.5 is sampled. At an allowed error of 0, tracks with LODError 0
        // still take the stored one.
        if (fadeStart >= e.LODError)
            t = e.LODTransform;
        else
            tsnSampleBoundTransformTrackPlanned(&context, e.SourceTrack, &e, &plan, &t);
        // Tests the skeleton bone, not the pose slot, and runs before either pose call so that
        // both see the stripped transform.
        if (state->AccumulationMode == 2 && b == 0) {
            // The root's motion is left to the caller: keep only its scale-shear.
            std::memset(t.Position, 0, sizeof t.Position);
            std::memcpy(t.Orientation, tsnIdentityTransform.Orientation, sizeof t.Orientation);
        }
        if (inPlace)
            tsnSetLocalTransformInPlace(pose, i, b, s, e.QuaternionMode);
        else
            tsnAccumulateLocalTransform(pose, i, b, boneWeight, s, e.QuaternionMode, &t);
    }
}

void tsnReleaseControlledAnimationBinding(tsnModelControlBinding* binding)
{
    ControlledState* state = stateOf(binding);
    tsnReleaseAnimationBinding(state->AnimationBinding);
    // Cleared so that a later accumulate call finds no binding and returns.
    state->AnimationBinding = nullptr;
}
