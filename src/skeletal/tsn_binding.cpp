// Animation bindings: which transform track of one track group drives each bone of one model's
// skeleton, shared through a process-wide cache by every control that plays that track group on
// that model; and the sampling of one bound track at a control's clock.
#include "skeletal/tsn_bspline_kernels.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <climits>
#include <cmath>

// Matches the bones of a model to the transform tracks of an animation's track group, and samples
// those tracks. Acquiring looks for an existing binding by key, builds one if there is none, and
// counts a use; releasing the last use puts the binding on the idle list, from which trimming and
// flushing destroy it. Building also works out for each bone how its curves are to be sampled and
// stores the first knots, so the sampler can branch on a few bits and copy constant values without
// touching the curve.
#define TSN_MODULE "tessel_animation_binding"

namespace {
const float kNeverFades = 1.9140881e38f;  // bits 7F0FFFFF: above any allowed error
const float kZero3[3] = {0, 0, 0};
const float kIdentityQuaternion[4] = {0, 0, 0, 1};
const float kIdentity3x3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The cache: every binding on one list (lookups are exact and rare: once per bound track group),
// the idle ones also on a list with the newest first. Main thread only.
struct Cache {
    tsnAnimationBinding* All = nullptr;
    int32_t Count = 0;
    tsnAnimationBinding* IdleHead = nullptr;  // newest
    tsnAnimationBinding* IdleTail = nullptr;  // oldest
    // Compared with Count, which includes bindings in use, though trimming can destroy idle ones
    // alone. At 0, a binding goes as soon as its last use is released.
    int32_t Limit = 0;
};
Cache gCache;
int64_t gSampleCount = 0;

// Compares addresses, not contents, so a binding must be gone before its animation or model memory
// is reused. The patterns, mapping and bases take no part in the match.
bool sameKey(const tsnAnimationBindingID& a, const tsnAnimationBindingID& b)
{
    return a.Animation == b.Animation && a.SourceTrackGroupIndex == b.SourceTrackGroupIndex && a.OnModel == b.OnModel;
}

// Call it just for a binding that is on the idle list. One with null links that is not on the list
// would look like the sole entry and clear both ends.
void idleUnlink(tsnAnimationBinding* b)
{
    (b->IdlePrevious ? b->IdlePrevious->IdleNext : gCache.IdleHead) = b->IdleNext;
    (b->IdleNext ? b->IdleNext->IdlePrevious : gCache.IdleTail) = b->IdlePrevious;
    b->IdleNext = b->IdlePrevious = nullptr;
}

void destroy(tsnAnimationBinding* b)
{
    idleUnlink(b);
    (b->SetPrevious ? b->SetPrevious->SetNext : gCache.All) = b->SetNext;
    if (b->SetNext)
        b->SetNext->SetPrevious = b->SetPrevious;
    --gCache.Count;
    TSN_DEALLOCATE(b);
}

void trim()
{
    while (gCache.Count > gCache.Limit && gCache.IdleHead)
        destroy(gCache.IdleHead);
}

float dot4(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

void normalise4(float* q)
{
    const float n = dot4(q, q);
    if (n > 0.0f) {
        const float s = 1.0f / std::sqrt(n);
        for (int i = 0; i < 4; ++i)
            q[i] *= s;
    }
}

// Knot `index` of a curve of `dimension` floats; a curve of another dimension, or a knot it does
// not have, gives the identity rather than a read or write past either side's arrays.
void extractKnot(const tessel_curve2* curve, int32_t index, float* out, int32_t dimension, const float* identity)
{
    float buffer[16];
    if (tsnCurveDimension(curve) != dimension || index < 0 || index >= tsnCurveKnotCount(curve)) {
        std::memcpy(out, identity, sizeof(float) * size_t(dimension));
        return;
    }
    tsnCurveExtractKnot(curve, index, buffer, identity);
    std::memcpy(out, buffer, sizeof(float) * size_t(dimension));
}

// The result fits two bits: 0 identity, 1 constant, 2 keyframed, 3 for the rest. The order of the
// tests matters, since a constant curve gets 1 whatever its format.
int32_t sampleModeOf(const tessel_curve2* curve)
{
    if (tsnCurveIsIdentity(curve))
        return 0;
    if (tsnCurveIsConstant(curve))
        return 1;
    return tsnCurveIsKeyframed(curve) ? 2 : 3;
}

// Keyframe k of a keyframed curve, k clamped to the keys there are.
void keyframe(const tessel_curve2* curve, int32_t keyCount, int32_t k, float* value, int32_t dimension,
              const float* identity)
{
    k = k < 0 ? 0 : k >= keyCount ? keyCount - 1 : k;
    extractKnot(curve, k, value, dimension, identity);
}

// Linear between the key of the context's frame and the next (key 0 after the last). One key is
// constant; no keys give the identity.
void keyframeInterpolate(const tsnCurveSampleContext* x, const tessel_curve2* curve, int32_t dimension, float* value,
                         const float* identity)
{
    const int32_t keys = tsnCurveKnotCount(curve);
    if (keys <= 0) {
        std::memcpy(value, identity, sizeof(float) * size_t(dimension));
        return;
    }
    const int32_t i = x->FrameIndex < 0 ? 0 : x->FrameIndex >= keys ? keys - 1 : x->FrameIndex;
    keyframe(curve, keys, i, value, dimension, identity);
    if (keys == 1)
        return;
    // Keys are evenly spaced over the duration. With 5 keys, Duration 2 and Time 0.7, step is 0.5
    // and u is (0.7 - 0.5) / 0.5 = 0.4. A zero duration gives no finite u, and the current key is
    // used as it is.
    const float step = x->Duration / float(keys - 1);
    float u = (x->Time - std::trunc(x->Time / step) * step) / step;
    if (!std::isfinite(u))
        u = 0.0f;
    float next[9];
    keyframe(curve, keys, i + 1 == keys ? 0 : i + 1, next, dimension, identity);
    for (int32_t c = 0; c < dimension; ++c)
        value[c] += (next[c] - value[c]) * u;
}

void setSampleModes(const transform_track* track, tsnBoundTransformTrack* entry)
{
    // Packs position, orientation and scale-shear from the low bits up. A constant position,
    // spline orientation and identity scale-shear give 1 | 3 << 2 | 0 = 13.
    entry->SampleModes = uint8_t(sampleModeOf(&track->PositionCurve) | sampleModeOf(&track->OrientationCurve) << 2 |
                                 sampleModeOf(&track->ScaleShearCurve) << 4);
    tsnSampleTrackAtFirstKnot(track, &entry->LODTransform);
}

// Makes a binding that is not yet in the cache and has no uses; tsnAcquireAnimationBindingFromID
// links and counts it. Animation, model and tracks are borrowed, so the binding must not outlive
// them.
tsnAnimationBinding* build(const tsnAnimationBindingID& key)
{
    const animation* a = key.Animation;
    const model* m = key.OnModel;
    if (!a || !m || !m->Skeleton || key.SourceTrackGroupIndex < 0 || key.SourceTrackGroupIndex >= a->TrackGroupCount ||
        !a->TrackGroups || !a->TrackGroups[key.SourceTrackGroupIndex].Value || m->Skeleton->BoneCount < 0 ||
        (m->Skeleton->BoneCount > 0 && !m->Skeleton->Bones)) {
        TSN_PARAMETER_FAILED(Animation);
        return nullptr;
    }
    const skeleton* s = m->Skeleton;
    const track_group* group = a->TrackGroups[key.SourceTrackGroupIndex].Value;
    tsnAnimationBinding* b = nullptr;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
    tsnAggrAllocSetAlignment(&plan, 8);
    // The cache code relies on the links and use count starting at zero; acquiring a new binding
    // does not set SetPrevious itself.
    tsnAggrAllocZeroFill(&plan);
    tsnAggrAllocPush(&plan, &b, sizeof(tsnAnimationBinding));
    tsnAggrAllocPushCountedArray(&plan, b, offsetof(tsnAnimationBinding, TrackBindingCount),
                                 offsetof(tsnAnimationBinding, TrackBindings), s->BoneCount,
                                 sizeof(tsnBoundTransformTrack));
    tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationInstance);
    if (!b)
        return nullptr;
    b->ID = key;
    bool keyframed = false;
    for (int32_t j = 0; j < s->BoneCount; ++j) {
        tsnBoundTransformTrack& e = b->TrackBindings[j];
        // These defaults stand for a bone that no track drives. With SampleModes 0 the sampler
        // returns identity and does not read the track, so the null SourceTrack does no harm.
        e.SourceTrackIndex = -1;
        e.SourceTrack = nullptr;
        e.QuaternionMode = TSN_QUATERNION_KEEP;
        e.SampleModes = 0;
        e.LODError = kNeverFades;
        e.LODTransform = tsnIdentityTransform;
        int32_t k = -1;
        if (!tsnFindTransformTrack(group, tsnLoad<const char*>(&s->Bones[j].Name), &k) || k < 0)
            continue;
        // A larger index would change its value in the 16-bit field: 40000 would turn into -25536.
        if (k > INT16_MAX) {
            TSN_PARAMETER_FAILED(Animation);  // the entry holds 16 bits: leave the bone unbound
            continue;
        }
        const transform_track* track = &group->TransformTracks[k];
        e.SourceTrackIndex = int16_t(k);
        e.SourceTrack = track;
        setSampleModes(track, &e);
        // A track whose three curves never change has no error to lose, so it gets 0 in place of
        // kNeverFades.
        if (tsnCurveIsConstantOrIdentity(&track->PositionCurve) &&
            tsnCurveIsConstantOrIdentity(&track->OrientationCurve) &&
            tsnCurveIsConstantOrIdentity(&track->ScaleShearCurve))
            e.LODError = 0.0f;
        const bool chooseNearAccumulated = track->Flags & 1;
        if (tsnCurveIsKeyframed(&track->PositionCurve) || tsnCurveIsKeyframed(&track->OrientationCurve) ||
            tsnCurveIsKeyframed(&track->ScaleShearCurve)) {
            keyframed = true;
            e.QuaternionMode = chooseNearAccumulated ? TSN_QUATERNION_NEAR_ACCUMULATED : TSN_QUATERNION_KEEP;
            continue;
        }
        // An identity orientation curve keeps these values, so its first and last knots agree and
        // just the comparison with the rest pose can matter.
        float first[4] = {0, 0, 0, 1}, last[4] = {0, 0, 0, 1};
        if (!tsnCurveIsIdentity(&track->OrientationCurve)) {
            const int32_t knots = tsnCurveKnotCount(&track->OrientationCurve);
            extractKnot(&track->OrientationCurve, 0, first, 4, kIdentityQuaternion);
            extractKnot(&track->OrientationCurve, knots > 0 ? knots - 1 : 0, last, 4, kIdentityQuaternion);
        }
        const tsnTransform rest = tsnLoad<tsnTransform>(&s->Bones[j].Transform);
        // A quaternion and its negative are the same rotation, so the dot products look for sign
        // changes. If the curve's own ends disagree, one fixed flip cannot suit all of it. If just
        // its start disagrees with the rest pose, a flip can: first and last (0, 0, 0, -1) against
        // rest (0, 0, 0, 1) give 1 and -1, hence NEGATE.
        if (chooseNearAccumulated)
            e.QuaternionMode = TSN_QUATERNION_NEAR_ACCUMULATED;
        else if (dot4(first, last) < 0.0f)
            e.QuaternionMode = TSN_QUATERNION_NEAR_REST;
        else if (dot4(first, rest.Orientation) < 0.0f)
            e.QuaternionMode = TSN_QUATERNION_NEGATE;
        else
            e.QuaternionMode = TSN_QUATERNION_KEEP;
    }
    // Logged after the loop so that a group gives one warning, however many of its tracks are
    // keyframed.
    if (keyframed)
        tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::Animation, TSN_MODULE, __LINE__,
               "The track group \"%s\" has keyframed animation tracks, which are meant for preprocessing only.  "
               "They will be ignored during playback.",
               group->Name ? group->Name : "");
    return b;
}
} // namespace

// OnModel is left null and has to be set before the key is used, because building a binding
// refuses a null model.
void tsnMakeDefaultAnimationBindingID(tsnAnimationBindingID* key, const animation* a, int32_t trackGroupIndex)
{
    key->Animation = a;
    key->SourceTrackGroupIndex = trackGroupIndex;
    key->OnModel = nullptr;
    key->TrackPattern = "*";
    key->BonePattern = "*";
    key->TrackMapping = nullptr;
    key->FromBasis = nullptr;
    key->ToBasis = nullptr;
}

// Each successful call adds one use and needs one matching tsnReleaseAnimationBinding. Null means
// a bad key or a failed allocation, and leaves the cache unchanged.
tsnAnimationBinding* tsnAcquireAnimationBindingFromID(const tsnAnimationBindingID* key)
{
    if (!key) {
        TSN_PARAMETER_FAILED(Animation);
        return nullptr;
    }
    for (tsnAnimationBinding* b = gCache.All; b; b = b->SetNext) {
        if (sameKey(b->ID, *key)) {
            // A binding without uses is on the idle list and must leave it before it is handed
            // out, or trimming could destroy it while in use.
            if (b->UsedBy == 0)
                idleUnlink(b);
            ++b->UsedBy;
            return b;
        }
    }
    tsnAnimationBinding* b = build(*key);
    if (!b)
        return nullptr;
    b->SetNext = gCache.All;
    if (gCache.All)
        gCache.All->SetPrevious = b;
    gCache.All = b;
    ++gCache.Count;
    b->UsedBy = 1;
    trim();
    return b;
}

// Treat the pointer as dead afterwards: trimming may destroy the binding within this call. A null
// binding, or one without uses, is ignored.
void tsnReleaseAnimationBinding(tsnAnimationBinding* binding)
{
    if (!binding || binding->UsedBy <= 0)
        return;
    if (--binding->UsedBy == 0) {
        binding->IdlePrevious = nullptr;
        binding->IdleNext = gCache.IdleHead;
        (gCache.IdleHead ? gCache.IdleHead->IdlePrevious : gCache.IdleTail) = binding;
        gCache.IdleHead = binding;
        trim();
    }
}

int32_t tsnGetAnimationBindingCacheCount()
{
    return gCache.Count;
}

// Walks the idle list alone, so a binding still in use stays even if its animation or model lies
// in the range. Release such bindings before calling.
void FlushBindingsInMemoryRange(const void* start, uint64_t size)
{
    tsnRecordFlushedRange(start, size);
    const auto begin = reinterpret_cast<uintptr_t>(start);
    const auto inside = [&](const void* p) {
        const auto a = reinterpret_cast<uintptr_t>(p);
        // Subtracting avoids overflow in begin + size. For start 0x1000 and size 0x100, 0x10FF is
        // inside and 0x1100 is not; a size of 0 matches nothing.
        return a >= begin && a - begin < size;
    };
    for (tsnAnimationBinding* b = gCache.IdleTail; b;) {
        // Read before destroy, which clears the links and frees the binding.
        tsnAnimationBinding* newer = b->IdlePrevious;
        if (inside(b->ID.Animation) || inside(b->ID.OnModel))
            destroy(b);
        b = newer;
    }
}

void tsnSetCurveSampleContextFrame(tsnCurveSampleContext* context, float clock, float duration, float timeStep)
{
    const double frame = clock != duration ? std::trunc(double(clock) / double(timeStep))
                                           : std::trunc(double(duration) / double(timeStep) + 0.5);
    // A zero or hostile time step gives no usable frame: the first.
    context->FrameIndex = std::isfinite(frame) && frame >= 0.0 && frame <= double(INT32_MAX) ? int32_t(frame) : 0;
}

// A flag is set for each curve that is not identity; the other parts keep their identity values.
// The orientation is normalised because a stored knot need not have unit length.
void tsnSampleTrackAtFirstKnot(const transform_track* track, tsnTransform* result)
{
    tsnTransform t = tsnIdentityTransform;
    if (!tsnCurveIsIdentity(&track->PositionCurve)) {
        t.Flags |= TSN_HAS_POSITION;
        extractKnot(&track->PositionCurve, 0, t.Position, 3, kZero3);
    }
    if (!tsnCurveIsIdentity(&track->OrientationCurve)) {
        t.Flags |= TSN_HAS_ORIENTATION;
        extractKnot(&track->OrientationCurve, 0, t.Orientation, 4, kIdentityQuaternion);
        normalise4(t.Orientation);
    }
    if (!tsnCurveIsIdentity(&track->ScaleShearCurve)) {
        t.Flags |= TSN_HAS_SCALE_SHEAR;
        extractKnot(&track->ScaleShearCurve, 0, &t.ScaleShear[0][0], 9, kIdentity3x3);
    }
    *result = t;
}

void tsnSampleBoundTransformTrack(const tsnCurveSampleContext* x, const transform_track* track,
                                  const tsnBoundTransformTrack* e, tsnTransform* result)
{
    tsnKernel::SegmentPlan plan;
    tsnSampleBoundTransformTrackPlanned(x, track, e, &plan, result);
}

// Overwrites the whole result. The entry must have been built from this same track, since constant
// parts come from the entry and moving parts from the track. A keyframed curve with keys reads x,
// so x must not be null for one.
void tsnSampleBoundTransformTrackPlanned(const tsnCurveSampleContext* x, const transform_track* track,
                                         const tsnBoundTransformTrack* e, tsnKernel::SegmentPlan* plan,
                                         tsnTransform* result)
{
    ++gSampleCount;
    // Built in the caller's record: it is never the track's own data.
    tsnTransform& t = *result;
    t = tsnIdentityTransform;
    switch (e->SampleModes & 3) {
    case 1:
        t.Flags |= TSN_HAS_POSITION;
        std::memcpy(t.Position, e->LODTransform.Position, sizeof t.Position);
        break;
    case 2:
        t.Flags |= TSN_HAS_POSITION;
        keyframeInterpolate(x, &track->PositionCurve, 3, t.Position, kZero3);
        break;
    case 3:
        t.Flags |= TSN_HAS_POSITION;
        // The planned kernel is tried first; when there is no context or it returns false, the
        // general evaluator gives the value.
        if (!x || !tsnKernel::sampleFloatSplinePlanned<3, false>(x, &track->PositionCurve, t.Position, plan))
            tsnCurveEvaluate(x, 3, &track->PositionCurve, t.Position, kZero3, false);
        break;
    default: break;
    }
    switch ((e->SampleModes >> 2) & 3) {
    case 1:
        t.Flags |= TSN_HAS_ORIENTATION;
        std::memcpy(t.Orientation, e->LODTransform.Orientation, sizeof t.Orientation);
        break;
    case 2:
        t.Flags |= TSN_HAS_ORIENTATION;
        keyframeInterpolate(x, &track->OrientationCurve, 4, t.Orientation, kIdentityQuaternion);
        // Blending two unit quaternions linearly shortens them: halfway between (0, 0, 0, 1) and
        // (1, 0, 0, 0) the length is about 0.71.
        normalise4(t.Orientation);
        break;
    case 3:
        t.Flags |= TSN_HAS_ORIENTATION;
        if (!x || !tsnKernel::sampleFloatSplinePlanned<4, true>(x, &track->OrientationCurve, t.Orientation, plan))
            tsnCurveEvaluate(x, 4, &track->OrientationCurve, t.Orientation, kIdentityQuaternion, true);
        break;
    default: break;
    }
    switch ((e->SampleModes >> 4) & 3) {
    case 1:
        t.Flags |= TSN_HAS_SCALE_SHEAR;
        std::memcpy(t.ScaleShear, e->LODTransform.ScaleShear, sizeof t.ScaleShear);
        break;
    // Scale-shear takes the key at the context's frame without blending, unlike position and
    // orientation. Without keys the identity set at the start remains.
    case 2: {
        t.Flags |= TSN_HAS_SCALE_SHEAR;
        const int32_t keys = tsnCurveKnotCount(&track->ScaleShearCurve);
        if (keys > 0)
            keyframe(&track->ScaleShearCurve, keys, x->FrameIndex, &t.ScaleShear[0][0], 9, kIdentity3x3);
        break;
    }
    case 3:
        t.Flags |= TSN_HAS_SCALE_SHEAR;
        tsnCurveEvaluate(x, 9, &track->ScaleShearCurve, &t.ScaleShear[0][0], kIdentity3x3, false);
        break;
    default: break;
    }
}

int64_t tsnBoundTrackSampleCount()
{
    return gSampleCount;
}

// Bindings in use are not on this list and stay cached, so the count may still be above zero
// afterwards.
void tsnFlushIdleAnimationBindings()
{
    while (gCache.IdleHead)
        destroy(gCache.IdleHead);
}
