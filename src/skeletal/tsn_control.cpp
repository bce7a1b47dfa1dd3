// Controls: the caller's clock becomes a local clock through speed, loops and ease curves. The
// local clock follows lazily: a clock change is only summed, and applied (scaled and wrapped) by
// the first query that needs it.
#include "skeletal/tsn_local.h"

#include <cmath>

#define TSN_MODULE "tessel_control"

namespace {
FixedAllocator gControlPool = {int32_t(sizeof(tsnControl)), 0, {}};

const float kNoEnd = 1.9140881e38f;  // bits 7F0FFFFF: a control that never ends

// Packs four curve points into one word, 8 bits each, with p0 in the lowest byte. The points 0, 0,
// 1, 1 give 0xFFFF0000, and 0.5 is stored as 128, so a point read back can be off by about 1/510.
uint32_t packCurve(float p0, float p1, float p2, float p3)
{
    // Clamped first, so no point can carry into its neighbour's byte.
    const float points[4] = {p0, p1, p2, p3};
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        float p = points[i];
        p = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;  // NaN gives 0
        word |= uint32_t(int32_t(p * 255.0f + 0.5f)) << (8 * i);
    }
    return word;
}

// Undoes packCurve for one point; the factor is 1/255.
float curvePoint(uint32_t curve, int index)
{
    return float((curve >> (8 * index)) & 0xFFu) * 0.003921569f;
}

float evaluateCurve(uint32_t curve, float start, float end, float x)
{
    float t;
    const float span = end - start;
    // An empty range acts as a step: the last point from start onward, the first point before it.
    // This also avoids dividing by zero.
    if (span == 0.0f) {
        t = x >= start ? 1.0f : 0.0f;
    } else {
        t = (x - start) / span;
        // The negated test also catches NaN, which then counts as the start of the curve.
        if (!(t >= 0.0f))
            t = 0.0f;
        else if (t > 1.0f)
            t = 1.0f;
    }
    const float u = 1.0f - t;
    return u * u * u * curvePoint(curve, 0) + 3.0f * u * u * t * curvePoint(curve, 1) +
           3.0f * u * t * t * curvePoint(curve, 2) + t * t * t * curvePoint(curve, 3);
}

// Moves the local clock into the loop it has reached. A zero (or not finite) duration keeps the
// loop index and the clock: there is no loop to count.
void wrap(tsnControl* c, float local)
{
    const float duration = c->LocalDuration;
    const double loops = std::trunc(double(local) / double(duration));
    if (duration == 0.0f || !std::isfinite(loops))
        return;
    // The quotient is limited before the cast, because converting a double outside the int64 range
    // is undefined. The sum is held in 64 bits so that adding LoopIndex cannot overflow.
    int64_t k = int64_t(loops < -4e9 ? -4e9 : loops > 4e9 ? 4e9 : loops) + c->LoopIndex;
    // Truncation rounds toward zero, so a negative clock needs one more step back. With duration
    // 2, a clock of -0.5 moves to the previous loop and becomes 1.5.
    if (!(local >= 0.0f))
        --k;
    // A finite loop count holds the index within 0 to LoopCount - 1, and the clock keeps what is
    // left over. With duration 2, 3 loops and index 0, a clock of 7 ends at index 2 with clock 3,
    // past the duration.
    if (c->LoopCount != 0) {
        if (k < 0)
            k = 0;
        else if (k > int64_t(c->LoopCount) - 1)
            k = int64_t(c->LoopCount) - 1;
    } else if (k < INT32_MIN) {
        k = INT32_MIN;
    } else if (k > INT32_MAX) {
        k = INT32_MAX;
    }
    if (k != c->LoopIndex) {
        // Only the loops really moved are taken off the clock, so index and clock stay in step. In
        // an endless control with duration 2, clock 5 at index 0 becomes clock 1 at index 2.
        c->LocalClock = local - float(k - c->LoopIndex) * duration;
        c->LoopIndex = int32_t(k);
    }
}

// Brings LocalClock and LoopIndex up to date. Functions that read either one call this first, and
// a second call without a new clock change does nothing.
float applyPendingClock(tsnControl* c)
{
    const float delta = c->PendingClockDelta;
    if (delta == 0.0f || std::isnan(delta))
        return c->LocalClock;
    const float local = delta * c->Speed + c->LocalClock;
    c->LocalClock = local;
    const int32_t n = c->LoopCount, i = c->LoopIndex;
    // Wraps only if there is a loop to move into: a later one going forward, an earlier one going
    // backward, or any in an endless control (count 0). On the last loop the clock therefore runs
    // on past LocalDuration, and tsnGetControlClampedClock holds it at the end.
    if (local >= 0.0f ? (local >= c->LocalDuration && (n == 0 || i < int64_t(n) - 1)) : (n == 0 || i > 0))
        wrap(c, local);
    c->PendingClockDelta = 0.0f;
    return c->LocalClock;
}

// Every binding of the control to the front (active with weight) or the back of its instance ring.
void resortBindings(tsnControl* c)
{
    const bool front = tsnIsControlActiveWithWeight(c);
    // BindingRing is a sentinel inside the control. With no bindings it points to itself and the
    // loop body does not run.
    for (tsnModelControlBinding* b = c->BindingRing.ControlNext; b != &c->BindingRing; b = b->ControlNext)
        tsnRelinkModelControlBinding(b, front);
}
} // namespace

// A new control is active, plays once at speed 1 and full weight, and has no easing until a flag
// is set. currentClock is the base for the first tsnSetControlClock, which counts only the
// difference from it. Returns null when the pool gives no memory.
tsnControl* tsnCreateControl(float currentClock, float localDuration)
{
    auto* c = static_cast<tsnControl*>(tsnFixedAllocate(&gControlPool));
    if (!c)
        return nullptr;
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    // The ring must link to itself before any walk over it, since the zeroed links would not end
    // the loop in resortBindings.
    c->BindingRing.ControlNext = c->BindingRing.ControlPrevious = &c->BindingRing;
    c->BindingRing.InstanceNext = c->BindingRing.InstancePrevious = &c->BindingRing;
    c->Flags = tsnControl::Active;
    c->CurrentClock = currentClock;
    c->Speed = 1.0f;
    c->LocalDuration = localDuration;
    c->LoopCount = 1;
    c->Weight = 1.0f;
    c->EaseInCurve = packCurve(0.0f, 0.0f, 1.0f, 1.0f);
    c->EaseOutCurve = packCurve(1.0f, 1.0f, 0.0f, 0.0f);
    return c;
}

void tsnFreeControl(tsnControl* control)
{
    if (!control)
        return;
    // Bindings go first, because they are linked through the ring head that lives inside this
    // control's memory.
    tsnFreeControlBindings(control);
    tsnFixedDeallocate(&gControlPool, control);
}

// Compares against the caller's clock, not the local one, and an equal clock counts as complete.
// After true the pointer is dead.
bool tsnFreeControlIfComplete(tsnControl* control)
{
    if (!control || !(control->Flags & tsnControl::KillOnComplete) || control->CompletionClock > control->CurrentClock)
        return false;
    tsnFreeControl(control);
    return true;
}

int32_t tsnGetControlActive(const tsnControl* control)
{
    // Returns the flag bit itself, so test it for nonzero rather than for 1.
    return int32_t(control->Flags & tsnControl::Active);
}

// Looks at the plain Weight and ignores easing, so a control faded to zero by its ease curve still
// counts as having weight.
bool tsnIsControlActiveWithWeight(const tsnControl* control)
{
    return (control->Flags & tsnControl::Active) && control->Weight != 0.0f;
}

void tsnSetControlClock(tsnControl* control, float clock)
{
    // Differences add up until a query applies them: going from 10 to 11 and then 13 leaves 3
    // pending. A clock set backward adds a negative amount.
    control->PendingClockDelta += clock - control->CurrentClock;
    control->CurrentClock = clock;
}

float tsnGetControlLocalClock(tsnControl* control)
{
    return applyPendingClock(control);
}

float tsnGetControlClampedClock(tsnControl* control)
{
    const float local = applyPendingClock(control);
    if (!(local >= 0.0f))
        return 0.0f;
    return control->LocalDuration < local ? control->LocalDuration : local;
}

float tsnGetControlLocalDuration(const tsnControl* control)
{
    return control->LocalDuration;
}

float tsnGetControlSpeed(const tsnControl* control)
{
    return control->Speed;
}

float tsnGetControlWeight(const tsnControl* control)
{
    return control->Weight;
}

// Time left on the caller's clock, which is local time divided by speed. With speed 2, duration 4,
// 3 loops, index 0 and local clock 1, two whole loops take 4 and the rest of this one 1.5, giving
// 5.5. Endless or stopped controls return kNoEnd.
float tsnGetControlDurationLeft(tsnControl* control)
{
    const float local = applyPendingClock(control);
    const float s = control->Speed, d = control->LocalDuration;
    const int32_t n = control->LoopCount, i = control->LoopIndex;
    if (n == 0 || s == 0.0f)
        return kNoEnd;
    if (s > 0.0f) {
        if (i >= n)
            return 0.0f;
        return (1.0f / s) * d * float(int64_t(n) - i - 1) + (d - local) * (1.0f / s);
    }
    if (s < 0.0f) {
        if (i < 0)
            return 0.0f;
        // Playing backward, the end is the start of loop 0. The speed is negative, so the sum is
        // negated: speed -1, duration 4, index 1 and local clock 1 give 5.
        return -((1.0f / s) * d * float(i) + (1.0f / s) * local);
    }
    return kNoEnd;  // NaN speed: no end can be told
}

float tsnGetControlEaseCurveMultiplier(const tsnControl* control)
{
    const tsnControl& c = *control;
    const float x = c.CurrentClock;
    const bool easeIn = c.Flags & tsnControl::EaseIn, easeOut = c.Flags & tsnControl::EaseOut;
    if (easeIn && easeOut && c.EaseInStartClock >= c.EaseOutStartClock) {
        // An ease-in scheduled after an ease-out began.
        if (x <= c.EaseOutEndClock)
            return evaluateCurve(c.EaseOutCurve, c.EaseOutStartClock, c.EaseOutEndClock, x);
        if (x > c.EaseInEndClock)
            return 1.0f;
        if (x > c.EaseInStartClock)
            return evaluateCurve(c.EaseInCurve, c.EaseInStartClock, c.EaseInEndClock, x);
        // Reached only between the end of the ease-out and the start of the ease-in, so the
        // divisor is above zero. The multiplier moves in a straight line from the last ease-out
        // point to the first ease-in point.
        const float t = (x - c.EaseOutEndClock) / (c.EaseInStartClock - c.EaseOutEndClock);
        return (1.0f - t) * curvePoint(c.EaseOutCurve, 3) + t * curvePoint(c.EaseInCurve, 0);
    }
    float result = 1.0f;
    if (easeOut && x >= c.EaseOutStartClock)
        result = evaluateCurve(c.EaseOutCurve, c.EaseOutStartClock, c.EaseOutEndClock, x);
    // Evaluated last, so where the two ranges overlap the ease-in wins until its end clock. Before
    // its start clock it holds its first point.
    if (easeIn && x <= c.EaseInEndClock)
        result = evaluateCurve(c.EaseInCurve, c.EaseInStartClock, c.EaseInEndClock, x);
    return result;
}

float tsnGetControlEffectiveWeight(const tsnControl* control)
{
    if (!(control->Flags & tsnControl::Active))
        return 0.0f;
    return tsnGetControlEaseCurveMultiplier(control) * control->Weight;
}

void tsnGetControlLoopState(tsnControl* control, bool* loopBefore, bool* loopAfter)
{
    // Applying the clock may change LoopIndex, so it has to happen before the index is tested.
    applyPendingClock(control);
    bool before, after;
    if (control->Flags & tsnControl::ForceClampedLoops) {
        before = after = false;
    } else if (control->LoopCount == 0) {
        before = after = true;
    } else {
        // A neighbouring loop exists on a side only if the index can still move that way. Of 3
        // loops, index 0 reports only after, index 1 both, and index 2 only before.
        before = control->LoopIndex > 0;
        after = control->LoopIndex < int64_t(control->LoopCount) - 1;
    }
    if (loopBefore)
        *loopBefore = before;
    if (loopAfter)
        *loopAfter = after;
}

void tsnSetControlSpeed(tsnControl* control, float speed)
{
    // A pending clock change is not applied here, so the next query scales it with the new speed.
    // Query the local clock first if that time should count at the old speed.
    control->Speed = speed;
}

void tsnSetControlLoopCount(tsnControl* control, int32_t count)
{
    // Zero means endless. LoopIndex and LocalClock stay as they are; the new count takes effect
    // when the next clock change is applied.
    control->LoopCount = count;
}

void tsnSetControlLoopIndex(tsnControl* control, int32_t index)
{
    control->LoopIndex = index;
}

void tsnSetControlRawLocalClock(tsnControl* control, float clock)
{
    // Dropping the pending change makes the next query return exactly this clock. LoopIndex is
    // kept and the value is not wrapped here.
    control->LocalClock = clock;
    control->PendingClockDelta = 0.0f;
}

void tsnSetControlWeight(tsnControl* control, float weight)
{
    // Bindings move only when the weight becomes zero or stops being zero; 0.5 to 0.8 relinks
    // nothing. The new weight must be stored before resortBindings, which reads it to choose front
    // or back.
    const bool wasZero = control->Weight == 0.0f;
    control->Weight = weight;
    if (wasZero != (weight == 0.0f))
        resortBindings(control);
}

void tsnSetControlCompleteClock(tsnControl* control, float clock)
{
    // Only marks the control; it is freed once tsnFreeControlIfComplete is called with
    // CurrentClock at or past this clock.
    control->CompletionClock = clock;
    control->Flags |= tsnControl::KillOnComplete;
}

void tsnSetControlForceClampedLoops(tsnControl* control, bool on)
{
    if (on)
        control->Flags |= tsnControl::ForceClampedLoops;
    else
        control->Flags &= ~uint32_t(tsnControl::ForceClampedLoops);
}

void tsnSetControlEaseIn(tsnControl* control, bool on)
{
    if (on)
        control->Flags |= tsnControl::EaseIn;
    else
        control->Flags &= ~uint32_t(tsnControl::EaseIn);
}

void tsnSetControlEaseOut(tsnControl* control, bool on)
{
    if (on)
        control->Flags |= tsnControl::EaseOut;
    else
        control->Flags &= ~uint32_t(tsnControl::EaseOut);
}

void tsnSetControlEaseInCurve(tsnControl* control, float startClock, float endClock, float p0, float p1, float p2,
                              float p3)
{
    control->EaseInStartClock = startClock;
    control->EaseInEndClock = endClock;
    control->EaseInCurve = packCurve(p0, p1, p2, p3);
}

void tsnSetControlEaseOutCurve(tsnControl* control, float startClock, float endClock, float p0, float p1, float p2,
                               float p3)
{
    control->EaseOutStartClock = startClock;
    control->EaseOutEndClock = endClock;
    control->EaseOutCurve = packCurve(p0, p1, p2, p3);
}

// Fades up to 1 from the caller's current clock and returns the clock at which the fade ends. The
// doubled end points m, m, 1, 1 make the curve start and finish flat. A duration of 0 gives 1 at
// once.
float tsnEaseControlIn(tsnControl* control, float duration, bool fromCurrent)
{
    // Starting from the current multiplier keeps the weight from jumping.
    const float m = fromCurrent ? tsnGetControlEaseCurveMultiplier(control) : 0.0f;
    tsnSetControlEaseIn(control, true);
    tsnSetControlEaseOut(control, false);
    const float now = control->CurrentClock;
    tsnSetControlEaseInCurve(control, now, now + duration, m, m, 1.0f, 1.0f);
    return control->EaseInEndClock;
}

float tsnEaseControlOut(tsnControl* control, float duration)
{
    // The multiplier has to be read before the flags and curve change, since it is computed from
    // them. A fade-out begun halfway through a fade-in then starts near 0.5 instead of jumping to
    // 1.
    const float m = tsnGetControlEaseCurveMultiplier(control);
    tsnSetControlEaseIn(control, false);
    tsnSetControlEaseOut(control, true);
    const float now = control->CurrentClock;
    tsnSetControlEaseOutCurve(control, now, now + duration, m, m, 0.0f, 0.0f);
    // Handing this clock to tsnSetControlCompleteClock makes the control due for freeing when the
    // fade ends.
    return control->EaseOutEndClock;
}
