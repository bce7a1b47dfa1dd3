// Model instances and control bindings. A binding sits in two circular rings at once: its
// control's and its instance's. The instance ring keeps bindings of controls that are active with
// a non-zero weight in front, so samplers stop at the first other one.
#include "skeletal/tsn_local.h"

// Hands out model instances and the bindings that tie a control to one, both from fixed-size
// pools. Each ring runs through a head embedded in its owner, so a binding can be linked and
// unlinked without searching. Creating a binding links it into both rings before its Initialize
// callback runs, and freeing it from either owner takes it out of both. Sampling walks an
// instance's ring from the front and lets each binding add its bones to a local pose, between the
// opening and the closing of an accumulation pass.
#define TSN_MODULE "tessel_model_instance"

namespace {
FixedAllocator gInstancePool = {int32_t(sizeof(tsnModelInstance)), 0, {}};
FixedAllocator gBindingPool = {int32_t(sizeof(tsnModelControlBinding)), 0, {}};
// With a size that is a multiple of 16, units laid end to end stay 16-byte aligned whenever the
// first one is.
static_assert(sizeof(tsnModelInstance) % 16 == 0);

// An empty ring is a head linked to itself, so linking and unlinking never meet a null neighbour.
// Walks stop on the head's address and must not use its null Control.
void emptyRing(tsnModelControlBinding* head)
{
    head->Control = nullptr;
    head->ModelInstance = nullptr;
    head->Callbacks = nullptr;
    head->ControlNext = head->ControlPrevious = head;
    head->InstanceNext = head->InstancePrevious = head;
}

// Leaves b linked to itself, so unlinking it again changes nothing and its old neighbours are no
// longer reachable from it.
void unlinkInstance(tsnModelControlBinding* b)
{
    b->InstancePrevious->InstanceNext = b->InstanceNext;
    b->InstanceNext->InstancePrevious = b->InstancePrevious;
    b->InstanceNext = b->InstancePrevious = b;
}

void unlinkControl(tsnModelControlBinding* b)
{
    b->ControlPrevious->ControlNext = b->ControlNext;
    b->ControlNext->ControlPrevious = b->ControlPrevious;
    b->ControlNext = b->ControlPrevious = b;
}

// Expects b to be out of the ring, since its links are overwritten. With A, B in the ring, front
// gives b, A, B and otherwise A, B, b.
void linkInstance(tsnModelControlBinding* head, tsnModelControlBinding* b, bool front)
{
    tsnModelControlBinding* after = front ? head : head->InstancePrevious;
    b->InstancePrevious = after;
    b->InstanceNext = after->InstanceNext;
    // The old successor is reached through after->InstanceNext, so this has to come before the
    // next line replaces that link.
    after->InstanceNext->InstancePrevious = b;
    after->InstanceNext = b;
}

// The callback runs on a binding already out of both rings, but with Control, ModelInstance and
// its state still readable. The memory goes back to the pool only afterwards.
void freeBinding(tsnModelControlBinding* b)
{
    unlinkControl(b);
    unlinkInstance(b);
    if (b->Callbacks && b->Callbacks->CleanupBindingState)
        b->Callbacks->CleanupBindingState(b);
    tsnFixedDeallocate(&gBindingPool, b);
}

// Sums are taken in 64 bits so that a large first and count cannot wrap. With 10 bones, first 8
// and count 2 pass, while count 3 fails. A count of 0 passes, but first must still name a bone, so
// an instance without bones is always refused.
bool rangeValid(const tsnModelInstance* instance, int32_t first, int32_t count, const tsnLocalPose* pose)
{
    const int64_t bones = instance ? instance->BoneCount : 0;
    return instance && pose && first >= 0 && first < bones && count >= 0 && int64_t(first) + count <= bones &&
           int64_t(first) + count <= pose->BoneCount;
}
} // namespace

tsnModelInstance* tsnInstantiateModel(const model* m)
{
    if (!m || !m->Skeleton) {
        TSN_PARAMETER_FAILED(Animation);
        return nullptr;
    }
    auto* instance = static_cast<tsnModelInstance*>(tsnFixedAllocate(&gInstancePool));
    if (!instance)
        return nullptr;
    if (reinterpret_cast<uintptr_t>(instance) % 16 != 0) {
        TSN_PARAMETER_FAILED(Animation);
        tsnFixedDeallocate(&gInstancePool, instance);
        return nullptr;
    }
    instance->Model = m;
    // The model and skeleton are borrowed: tsnFreeModelInstance releases neither, so they must
    // outlive the instance.
    instance->Skeleton = m->Skeleton;
    instance->Bones = m->Skeleton->Bones;
    instance->BoneCount = m->Skeleton->BoneCount > 0 ? m->Skeleton->BoneCount : 0;
    emptyRing(&instance->BindingRing);
    return instance;
}

void tsnFreeModelInstance(tsnModelInstance* instance)
{
    if (!instance)
        return;
    tsnModelControlBinding* head = &instance->BindingRing;
    // Each freeBinding unlinks the first binding, which moves the loop on. The controls' rings
    // lose those bindings too, so none keeps a link into the freed instance.
    while (head->InstanceNext != head)
        freeBinding(head->InstanceNext);
    tsnFixedDeallocate(&gInstancePool, instance);
}

skeleton* tsnGetInstanceSkeleton(const tsnModelInstance* instance)
{
    if (!instance) {
        TSN_PARAMETER_FAILED(Animation);
        return nullptr;
    }
    return instance->Skeleton;
}

const model* tsnGetSourceModel(const tsnModelInstance* instance)
{
    if (!instance) {
        TSN_PARAMETER_FAILED(Animation);
        return nullptr;
    }
    return instance->Model;
}

// Needs a non-null control and instance. The front flag affects the instance ring only; in the
// control's ring a new binding goes first.
tsnModelControlBinding* CreateModelControlBinding(const tsnModelControlCallbacks* callbacks, tsnControl* control,
                                                  tsnModelInstance* instance, bool front, void* initData)
{
    auto* b = static_cast<tsnModelControlBinding*>(tsnFixedAllocate(&gBindingPool));
    if (!b)
        return nullptr;
    b->Callbacks = callbacks;
    tsnStore<uint32_t>(b->State, 0);
    b->Control = control;
    tsnModelControlBinding* ring = &control->BindingRing;
    b->ControlPrevious = ring;
    b->ControlNext = ring->ControlNext;
    ring->ControlNext->ControlPrevious = b;
    ring->ControlNext = b;
    b->ModelInstance = instance;
    linkInstance(&instance->BindingRing, b, front);
    if (callbacks && callbacks->Initialize && !callbacks->Initialize(b, initData)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Control, "tessel_model_control_binding", __LINE__,
               "CreateModelControlBinding: unable to initialize binding");
        // CleanupBindingState is not called on this path, so an Initialize that returns false has
        // to release whatever it took.
        unlinkControl(b);
        unlinkInstance(b);
        tsnFixedDeallocate(&gBindingPool, b);
        return nullptr;
    }
    return b;
}

void tsnFreeControlBindings(tsnControl* control)
{
    tsnModelControlBinding* head = &control->BindingRing;
    while (head->ControlNext != head)
        freeBinding(head->ControlNext);
}

// Moves the binding within its instance's ring and leaves its place in the control's ring alone.
// Putting an inactive control's binding in front would make tsnSampleInstanceControls stop before
// the active ones behind it.
void tsnRelinkModelControlBinding(tsnModelControlBinding* binding, bool front)
{
    unlinkInstance(binding);
    linkInstance(&binding->ModelInstance->BindingRing, binding, front);
}

void tsnSetModelClock(tsnModelInstance* instance, float clock)
{
    tsnModelControlBinding* head = &instance->BindingRing;
    // The next link is read after the call, so b must still be in the ring when tsnSetControlClock
    // returns.
    for (tsnModelControlBinding* b = head->InstanceNext; b != head; b = b->InstanceNext)
        tsnSetControlClock(b->Control, clock);
}

void tsnFreeCompletedModelControls(tsnModelInstance* instance)
{
    tsnModelControlBinding* head = &instance->BindingRing;
    // A freed control takes all its bindings, the next one of this ring among them perhaps: start
    // over after each free (the controls passed so far stay incomplete, so it ends).
    for (tsnModelControlBinding* b = head->InstanceNext; b != head;) {
        // With A, B, C in the ring and only B's control complete, A is tested, B goes, A is tested
        // again and then C.
        if (tsnFreeControlIfComplete(b->Control))
            b = head->InstanceNext;
        else
            b = b->InstanceNext;
    }
}

// Neither opens nor closes a pass: the caller does both around it, as tsnSampleModelAnimationsLOD
// does.
void tsnSampleInstanceControls(tsnModelInstance* instance, int32_t firstBone, int32_t boneCount, tsnLocalPose* pose,
                               float allowedError, const int32_t* sparseBones)
{
    if (!rangeValid(instance, firstBone, boneCount, pose)) {
        TSN_PARAMETER_FAILED(Animation);
        return;
    }
    tsnModelControlBinding* head = &instance->BindingRing;
    for (tsnModelControlBinding* b = head->InstanceNext; b != head; b = b->InstanceNext) {
        if (!tsnIsControlActiveWithWeight(b->Control))
            break;  // the rest are behind it
        // A binding without this callback is passed over and does not end the walk.
        if (b->Callbacks && b->Callbacks->AccumulateBindingState)
            b->Callbacks->AccumulateBindingState(b, firstBone, boneCount, pose, allowedError, sparseBones);
    }
}

void tsnSampleModelAnimationsLOD(tsnModelInstance* instance, int32_t firstBone, int32_t boneCount,
                                 tsnLocalPose* pose, float allowedError)
{
    // Checked here as well as in the sampling call, so that a refused range returns before a new
    // pass is begun on the pose.
    if (!rangeValid(instance, firstBone, boneCount, pose)) {
        TSN_PARAMETER_FAILED(Animation);
        return;
    }
    tsnBeginLocalPoseAccumulation(pose);
    tsnSampleInstanceControls(instance, firstBone, boneCount, pose, allowedError, nullptr);
    // The valid range equals the sampled one, so rest transforms replace only the bones that no
    // binding touched or that the level of detail drops.
    tsnEndLocalPoseAccumulationLOD(pose, firstBone, boneCount, firstBone, boneCount, instance->Skeleton,
                                   allowedError, nullptr);
}

void tsnSampleModelAnimations(tsnModelInstance* instance, int32_t firstBone, int32_t boneCount, tsnLocalPose* pose)
{
    // An allowed error of 0 turns the level-of-detail fade off.
    tsnSampleModelAnimationsLOD(instance, firstBone, boneCount, pose, 0.0f);
}
