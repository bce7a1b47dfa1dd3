// The per-frame model update: blends retired and faded, controls sampled, events fired, bones
// turned and the world pose built.
#include "app/pi.h"
#include "character/tsl_local.h"
#include "core/mathutil.h"
#include "skeletal/tsn.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Brings a model up to the current clock and builds its world pose. An update first retires or
// fades the running blends, then samples the animation into a local pose taken from the shared
// state, so one model's pose lasts only until the next model is sampled. Events fire between
// sampling and the bone turns. The heading and bone setters only store angles in the model's
// rotation entries, and the next update that runs applies them.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A removal time of 0 means the blend is not due to end. Otherwise it fades until the clock has
// passed that time, and is then freed.
void retireBlends(tslModel* model)
{
    int32_t clock = int32_t(tslClockMs());
    // Retired entries are collected first, because erasing from the map inside the range loop
    // would invalidate its iterator.
    std::vector<std::pair<tslAnimationBlend*, tslControlBlend*>> removed;
    for (auto& [blend, r] : *model->runningBlends) {
        if (r->removalTime == 0)
            continue;
        if (r->removalTime < clock) {
            tslLog("tslUpdateModel: CLEARING blend %p (%s).. %d < %d", static_cast<void*>(blend), blend->name,
                   r->removalTime, clock);
            tslFreeBlendControls(blend, r);
            if (r->callback)
                r->callback(r->userData);
            removed.push_back({blend, r});
        } else if (r->fadeRate != 0 && r->fadeWeight != 0) {
            float span = float(r->removalTime - r->startTime);
            // The weight falls linearly from fadeWeight, and a higher fadeRate reaches zero before
            // the span ends. With span 200 ms, rate 1 and fadeWeight 0.8, it is 0.6 after 50 ms;
            // with rate 2 it is 0.4.
            float w = span != 0 ? (1.0f - float(clock - r->startTime) / span * r->fadeRate) * r->fadeWeight : 0.0f;
            if (w < 0) {
                // A blend faded out early is due at once, but the strict comparison above frees it
                // only in an update with a later clock.
                r->removalTime = clock;
                w = 0;
            }
            tslBlendControlSetWeights(model, blend, w, 0, 0, 0);
        }
    }
    for (auto& [blend, r] : removed) {
        tslReleaseControlBlend(r);
        model->runningBlends->erase(blend);
    }
    if (!removed.empty())
        tslQueueBlendEvents(model);
}

bool passes(float c, float last, float at, float speed)
{
    if (speed >= 0) {
        if (c >= last)
            return last < at && at < c;
        return at > last || at < c;
    }
    if (c <= last)
        return c < at && at < last;
    return at < last || at > c;
}

void fireEvents(tslModel* model)
{
    // The callback may rebuild the list: its size is read again before every step.
    for (size_t i = 0; i < model->queuedEvents.size(); ++i) {
        tslQueuedEvent* e = model->queuedEvents[i];
        if (!e->control || tsnGetControlDurationLeft(e->control) <= 0)
            continue;
        float c = tsnGetControlLocalClock(e->control);
        float speed = tsnGetControlSpeed(e->control);
        if (passes(c, e->lastClock, e->time, speed) && model->eventCallback)
            model->eventCallback(model->eventUserData, model, int(i));
        // The entry is compared by address before it is touched, since the callback may have
        // replaced the list. The clock is read anew in case the callback moved it.
        if (i < model->queuedEvents.size() && model->queuedEvents[i] == e && e->control)
            e->lastClock = tsnGetControlLocalClock(e->control);
    }
}

// q r, the rotation r by degrees about the axis applied in the bone's own frame.
void turnBone(tsnTransform* t, int axis, double degrees)
{
    // A quaternion holds the sine and cosine of half the angle: 90 degrees gives 0.7071 for both.
    double half = double(float(degrees) * 0.01745329238474369f) / 2.0;
    float s = float(std::sin(half)), w = float(std::cos(half));
    float r[4] = {0, 0, 0, w};
    // An axis outside 0 to 2 falls back to axis 2.
    r[axis >= 0 && axis < 3 ? axis : 2] = s;
    const float* q = t->Orientation;
    float out[4] = {q[3] * r[0] + q[0] * r[3] + q[1] * r[2] - q[2] * r[1],
                    q[3] * r[1] - q[0] * r[2] + q[1] * r[3] + q[2] * r[0],
                    q[3] * r[2] + q[0] * r[1] - q[1] * r[0] + q[2] * r[3],
                    q[3] * r[3] - q[0] * r[0] - q[1] * r[1] - q[2] * r[2]};
    memcpy(t->Orientation, out, sizeof out);
    t->Flags |= TSN_HAS_ORIENTATION;
}

void applyRotations(tslModel* model, tsnLocalPose* pose)
{
    for (const tslBoneRotation& entry : model->boneRotations) {
        // An entry for bone 0 turns the whole model through the final transform instead of the
        // pose. Only the 3x3 part is written, so the translation stays; an angle of 0 still gives
        // a 90 degree turn.
        if (entry.bone == 0) {
            double a = entry.angle + 90.0;
            mathWrapDegrees(&a);
            float m[16];
            matRotationAxisDeg4x4f(2, a, m);
            float* f = tslFinalTransform(model);
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    f[4 * row + col] = m[4 * row + col];
        } else if (entry.angle != 0) {
            if (tsnTransform* t = tsnGetLocalPoseTransform(pose, entry.bone))
                turnBone(t, entry.axis, entry.angle);
        }
    }
}

} // namespace

// Created as identity on first use and kept by the model; an allocation failure aborts the
// program.
float* tslFinalTransform(tslModel* model)
{
    if (!model->finalTransform) {
        model->finalTransform = static_cast<float*>(malloc(sizeof kIdentity));
        if (!model->finalTransform) {
            tslLog("tslSetModelRotation: Failed to allocate memory for final transform");
            piAbort("tslSetModelRotation", 0, "tslSetModelRotation: Failed to allocate memory for final transform");
        }
        memcpy(model->finalTransform, kIdentity, sizeof kIdentity);
    }
    return model->finalTransform;
}

void tslUpdateModel(tslModel* model, int force, int fireEventsFlag)
{
    if (!model) {
        tslLog("tslUpdateModel: *** ERROR *** NULL MODEL");
        return;
    }
    tsnLocalPose* pose = tslGetState().localPose;
    if (!pose || !model->instance)
        return;
    float now = tslClockSeconds();
    // Without force, a second update at the same clock value does nothing.
    if (!force && now - model->lastUpdateTime == 0)
        return;
    if (model->runningBlends)
        retireBlends(model);
    tsnSetModelClock(model->instance, now);
    int32_t n = model->skeleton ? tsnGetBoneCountForLOD(model->skeleton, model->lodError) : 0;
    if (n > kTslMaxBones)
        n = kTslMaxBones;
    tsnSampleModelAnimationsLOD(model->instance, 0, n, pose, model->lodError);
    if (fireEventsFlag)
        fireEvents(model);
    // Must follow sampling, which fills the pose these turns are multiplied onto.
    applyRotations(model, pose);
    float placement[16];
    // Read after the rotations, since they may have just allocated it. An attached model replaces
    // it with its placement below.
    const float* offset = model->finalTransform;
    if (tslModel* parent = model->attachedTo) {
        if (force || model->attachDirty) {
            // The offset is cached and recomputed from the current pose only when forced or marked
            // dirty.
            tsnGetAttachmentOffset(model->skeleton, model->attachBone, pose, nullptr, model->attachOffset, nullptr,
                                   nullptr);
            model->attachDirty = 0;
        }
        // The parent's pose is used as it stands, so the parent has to be updated first for the
        // child to follow it without lag.
        const float* bone = parent->worldPose ? tsnGetWorldPoseBoneMatrix(parent->worldPose, model->attachTargetBone)
                                              : nullptr;
        tsnMultiplyMatrices(placement, model->attachOffset, bone ? bone : kIdentity);
        offset = placement;
    }
    tsnBuildWorldPoseRange(model->skeleton, 0, int32_t(model->boneCount), 0, n, pose, offset, model->worldPose);
    tsnFreeCompletedModelControls(model->instance);
    model->lastUpdateTime = now;
}

void tslMarkModelDirty(tslModel* model)
{
    if (model)
        model->attachDirty = 1;
}

// Rotation entry i; the trooper set-up makes four, so a missing one is a caller's mistake.
static tslBoneRotation* rotationEntry(tslModel* model, size_t i)
{
    if (!model || i >= model->boneRotations.size()) {
        tslLog("tslSetBoneRotation: model has no rotation entry %d", int(i));
        return nullptr;
    }
    return &model->boneRotations[i];
}

// The angle is wrapped in place, and the wrap's result is returned; 0 comes back when the entry is
// missing.
double tslSetModelHeading(tslModel* model, double degrees)
{
    tslBoneRotation* entry = rotationEntry(model, 0);
    if (!entry)
        return 0;
    entry->angle = degrees;
    return mathWrapDegrees(&entry->angle);
}

static void setRotation(tslModel* model, size_t i, double degrees)
{
    if (tslBoneRotation* entry = rotationEntry(model, i))
        entry->angle = degrees;
}

void tslSetBoneRotation1(tslModel* model, double degrees) { setRotation(model, 1, degrees); }
void tslSetBoneRotation2(tslModel* model, double degrees) { setRotation(model, 2, degrees); }
void tslSetBoneRotation3(tslModel* model, double degrees) { setRotation(model, 3, degrees); }
