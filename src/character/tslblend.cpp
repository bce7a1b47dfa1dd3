// Animations with their event files, single controls, running blends and queued events.
#include "app/pi.h"
#include "character/tsl_local.h"
#include "character/tslblendfile.h"
#include "core/fs.h"
#include "skeletal/tsn.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Cuts at backslashes alone; a name with forward slashes is returned whole. The result points into
// the argument, which must not be null.
const char* afterLastBackslash(const char* name)
{
    const char* cut = strrchr(name, '\\');
    return cut ? cut + 1 : name;
}

const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f'))
        ++p;
    return p;
}

// Must not return: the callers go straight on to dereference the control.
[[noreturn]] void nullControl(const char* operation)
{
    char text[128];
    snprintf(text, sizeof text, "%s: Null Control", operation);
    piAbort(operation, 0, text);
}

// Slot 0 stands for the whole blend, since the loader packs the animations that did load into the
// first slots.
bool validBlend(const tslAnimationBlend* blend)
{
    return blend && blend->animations[0] && blend->animationCount > 0;
}

// The running record, after the common checks; null (logged) when there is none.
tslControlBlend* findRunning(tslModel* model, tslAnimationBlend* blend)
{
    if (!model) {
        tslLog("tslBlendControlFindRunningBlend: Null model passed");
        return nullptr;
    }
    if (!model->runningBlends) {
        tslLog("tslBlendControlFindRunningBlend: model has no blends");
        return nullptr;
    }
    if (!validBlend(blend)) {
        tslLog("tslBlendControlFindRunningBlend: Null data passed");
        return nullptr;
    }
    auto it = model->runningBlends->find(blend);
    return it == model->runningBlends->end() ? nullptr : it->second;
}

// findRunning, logging the operation's own failure text (with the blend's name for %s).
tslControlBlend* findFor(tslModel* model, tslAnimationBlend* blend, const char* operation, const char* failure)
{
    // findRunning logs null arguments itself, so such a call leaves two lines in the log; a valid
    // blend that just isn't running leaves this one.
    tslControlBlend* record = findRunning(model, blend);
    if (!record && failure) {
        if (!blend)
            tslLog("%s: Null animationBlend", operation);
        else
            tslLog(failure, blend->name);
    }
    return record;
}

int slotCount(const tslAnimationBlend* blend)
{
    return blend->animationCount < kTslMaxBlendAnimations ? blend->animationCount : kTslMaxBlendAnimations;
}

// Running controls of a blend below its count, in slot order.
template <typename F> void forEachControl(tslAnimationBlend* blend, tslControlBlend* record, F f)
{
    for (int i = 0; i < slotCount(blend); ++i)
        if (record->controls[i].control)
            f(i, record->controls[i]);
}

// Builds the engine control that single animations and blend slots share. A null mask leaves the
// track group unmasked. The result belongs to the caller, who stores it in a tslControl.
tsnControl* buildControl(tslModel* model, tslAnimation* animation, tsnTrackMask* mask)
{
    float now = tslClockSeconds();
    tsnControlledAnimationBuilder* builder = tsnBeginControlledAnimation(now, animation->anim);
    if (!builder)
        return nullptr;
    tsnSetTrackGroupTarget(builder, 0, model->instance);
    if (mask)
        tsnSetTrackGroupTrackMask(builder, 0, mask);
    tsnControl* control = tsnEndControlledAnimation(builder);
    if (!control) {
        tslLog("tslPlayAnimation: no control for %s", animation->name);
        return nullptr;
    }
    tsnSetControlLoopCount(control, 0);
    return control;
}

void queueEvents(tslModel* model, const std::vector<tslEvent*>* events, tsnControl* control)
{
    if (!events || !control)
        return;
    float clock = tsnGetControlLocalClock(control);
    for (const tslEvent* e : *events) {
        // When the pool runs dry the remaining events are dropped, and those already queued stay.
        tslQueuedEvent* q = tslQueuedEventPool().take();
        if (!q)
            return;
        q->type = e->type;
        q->time = e->time;
        // The control's present clock is the starting point for this event. Each entry also keeps
        // the control pointer, so the queue has to be rebuilt whenever controls are freed.
        q->lastClock = clock;
        q->control = control;
        snprintf(q->name, sizeof q->name, "%.32s", e->name);
        model->queuedEvents.push_back(q);
    }
}

// The callback pointer and user data are read from the record, so it goes back to the pool after
// the call. The map entry goes last: during the callback the blend is still listed, though its
// controls are gone. The erase invalidates iterators to the entry, so a caller looping over the
// map must not call this from inside the loop.
void removeRecord(tslModel* model, tslAnimationBlend* blend, tslControlBlend* record, bool callback)
{
    tslFreeBlendControls(blend, record);
    if (callback && record->callback)
        record->callback(record->userData);
    tslReleaseControlBlend(record);
    model->runningBlends->erase(blend);
}

} // namespace

void tslFreeBlendControls(tslAnimationBlend* blend, tslControlBlend* record)
{
    for (int i = 0; i < slotCount(blend); ++i) {
        tsnFreeControl(record->controls[i].control);
        // Clearing the pointer matters because the other functions take a non-null control as a
        // running one.
        record->controls[i].control = nullptr;
    }
}

// Pointers handed out by tslGetQueuedEventName point into these entries and must not be used
// afterwards.
void tslEmptyQueuedEvents(tslModel* model)
{
    for (tslQueuedEvent* e : model->queuedEvents)
        tslReleaseQueuedEvent(e);
    model->queuedEvents.clear();
}

// ---------------------------------------------------------------------------------------------
// Animations

int tslParseEventLine(const char* line, tslEvent* event)
{
    *event = tslEvent{};
    const char* end = line + strlen(line);
    const char* p = skipBlanks(line, end);
    int type = 0;
    // std::from_chars does not accept a leading plus sign, so it is skipped by hand, here and
    // before the time.
    if (*p == '+')
        ++p;
    auto [afterType, typeError] = std::from_chars(p, end, type);
    if (typeError != std::errc())
        return 0;
    event->type = type;
    p = skipBlanks(afterType, end);
    if (*p == '+')
        ++p;
    float time = 0;
    auto [afterTime, timeError] = std::from_chars(p, end, time);
    if (timeError != std::errc())
        return 1;
    event->time = time;
    p = skipBlanks(afterTime, end);
    int n = 0;
    // Takes at most 32 characters, so the name array needs room for 33 with the terminator. The
    // name ends at the first blank.
    while (p < end && n < 32 && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f'))
        event->name[n++] = *p++;
    event->name[n] = 0;
    return n > 0 ? 3 : 2;
}

// Turns a blend text file into a blend with one masked animation per entry. A file that can't be
// opened returns null, whereas one that can't be parsed stops the program. An animation that fails
// to load is logged and left out, so the returned blend may be empty; tslPlayBlendedAnimation
// refuses such a blend.
tslAnimationBlend* tslLoadBlendedAnimation(const char* path, int boneCount, int quiet)
{
    if (boneCount < 0 || boneCount > kTslBlendBones) {
        tslLog("tslLoadBlendedAnimation: bone count %d of %s refused (at most %d)", boneCount, path ? path : "",
               kTslBlendBones);
        return nullptr;
    }
    const int64_t handle = path ? fsOpen(path, quiet != 0) : -1;
    if (handle < 0)
        return nullptr;
    std::string text;
    char chunk[4096];
    for (int64_t n; (n = fsRead(handle, chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    fsClose(handle);
    auto spec = std::make_unique<tslBlendText>();
    tslBlendReport report;
    const bool read = tslReadBlendText(text.data(), text.size(), path, boneCount, spec.get(), &report);
    // Notes can come with a successful read too, so they are logged before the result is tested.
    if (!report.notes.empty())
        tslLog("%s", report.notes.c_str());
    if (!read) {
        tslLog("%s", report.detail.c_str());
        piAbort("tslLoadBlendedAnimation", 0, report.stop.c_str());
    }
    tslAnimationBlend* blend = tslAnimationBlendPool().take();
    if (!blend)
        piAbort("tslLoadBlendedAnimation", 0, "tslLoadBlendedAnimation: failed to allocate memory for newBlend");
    blend->param1 = spec->param1;
    blend->param2 = spec->param2;
    blend->blendType = spec->blendType;
    // Zero means not yet computed; tslGetBlendDuration fills it in on first use.
    blend->duration = 0;
    blend->animationCount = 0;
    for (tslAnimation*& a : blend->animations)
        a = nullptr;
    for (int i = 0; i < spec->closed; ++i) {
        const tslBlendEntry& e = spec->entries[i];
        tslAnimation* a = tslLoadAnimation(e.path, 1, quiet);
        if (!a) {
            tslLog("tslLoadBlendedAnimation: Failed to load animation %s in blend %s", e.path, path);
            continue;
        }
        // Bones that the entry doesn't list keep its default weight; the loop overrides those
        // marked in set. The mask belongs to this animation record and is freed with it.
        a->trackMask = tsnNewTrackMask(e.defaultWeight, boneCount);
        for (int b = 0; b < boneCount; ++b)
            if (e.set[b])
                tsnSetTrackMaskBoneWeight(a->trackMask, b, e.weights[b]);
        // Loaded animations fill the first slots, so the count covers every one of them.
        a->primary = blend->animationCount == 0 ? 1 : 0;
        blend->animations[blend->animationCount++] = a;
    }
    snprintf(blend->name, 255, "%s", afterLastBackslash(path));
    return blend;
}

tslAnimationBlend* tslLoadBlend(const char* name, int boneCount, int quiet)
{
    if (!name)
        return nullptr;
    char path[256];
    // Refuses paths of 255 characters or more. The prefix takes 8, so the longest name accepted
    // has 246.
    if (snprintf(path, sizeof path, "tslData\\%s", name) >= int(sizeof path) - 1) {
        tslLog("tslLoadBlend: blend name %.40s... too long", name);
        return nullptr;
    }
    return tslLoadBlendedAnimation(path, boneCount, quiet);
}

// Builds a blend around one animation, with weight 1 on all bones and no blend file. With a null
// path or a failed load the caller still gets a blend, but one with no animations, which can't be
// played. All blends made here carry the same name, so the log can tell them apart by address
// alone.
tslAnimationBlend* tslCreateBlendedAnimation(const char* animationPath, int boneCount)
{
    tslAnimationBlend* blend = tslAnimationBlendPool().take();
    if (!blend)
        piAbort("tslCreateBlendedAnimation", 0, "tslCreateBlendedAnimation: failed to allocate memory for newBlend");
    if (animationPath)
        if (tslAnimation* a = tslLoadAnimation(animationPath, 1, 0)) {
            a->trackMask = tsnNewTrackMask(1.0f, boneCount);
            a->primary = 1;
            blend->animations[0] = a;
            blend->animationCount = 1;
        }
    snprintf(blend->name, sizeof blend->name, "%s", "dynamic");
    return blend;
}

tslAnimation* tslTakeAnimation() { return tslAnimationPool().take(); }
tslAnimationBlend* tslTakeAnimationBlend() { return tslAnimationBlendPool().take(); }

// Takes a new record on each call, even when the underlying animation is already known, because
// the record carries a track mask of its own. The event list is shared instead: it is stored under
// the animation pointer and handed to later records of the same animation.
tslAnimation* tslLoadAnimation(const char* name, int useCache, int quiet)
{
    tsnFileRoot* root = name ? getFileInfo(name, useCache, nullptr, quiet) : nullptr;
    if (!root || root->AnimationCount <= 0 || !root->Animations[0]) {
        tslLog("tslLoadAnimation: Failed to load animation %s", name ? name : "(null)");
        return nullptr;
    }
    tslAnimation* a = tslAnimationPool().take();
    if (!a) {
        tslLog("tslLoadAnimation: Failed to allocate memory for animation %s", name);
        piAbort("tslLoadAnimation", 0, "tslLoadAnimation: Failed to allocate memory for animation");
    }
    a->anim = root->Animations[0];
    snprintf(a->name, 255, "%s", afterLastBackslash(name));
    std::map<const animation*, std::vector<tslEvent*>*>& table = tslGetState().events;
    auto it = table.find(a->anim);
    if (it != table.end()) {
        a->events = it->second;
        return a;
    }
    char path[256];
    // The suffix is added to the full name, path and extension included, while the record keeps
    // just the part after the last backslash.
    snprintf(path, sizeof path, "%s%s%s", "tslData\\", name, ".evt");
    int64_t handle = fsOpen(path, true);
    // A missing event file is normal. Nothing is stored in the table for it, so the next load of
    // this animation looks for the file again.
    if (handle < 0)
        return a;
    auto* list = new std::vector<tslEvent*>;
    char line[256];
    while (list->size() < size_t(kTslMaxEvents) && fsReadLine(handle, line, 255) > 0) {
        tslEvent parsed;
        // A line without a type and a time is no event (a blank line must not make a footstep).
        if (tslParseEventLine(line, &parsed) < 2)
            continue;
        tslEvent* e = tslEventPool().take();
        if (!e)
            piAbort("tslLoadAnimation", 0, "tslLoadAnimation: Failed to allocate memory for event");
        *e = parsed;
        list->push_back(e);
    }
    fsClose(handle);
    // An empty list is stored as well, which spares later loads from reading the file again.
    table[a->anim] = list;
    a->events = list;
    return a;
}

void tslReleaseAnimation(tslAnimation* animation)
{
    // The pool test makes a second release of the same record do nothing.
    if (!animation || !tslAnimationPool().isTaken(animation))
        return;
    // The list stays in the shared event table, where other records may point to it; just this
    // reference is dropped.
    animation->events = nullptr;
    // The mask was made for this record when its blend was loaded.
    tsnFreeTrackMask(animation->trackMask);
    animation->trackMask = nullptr;
    tslAnimationPool().release(animation);
}

void tslReleaseBlendedAnimation(tslAnimationBlend* blend)
{
    // The pool's release doubles as the test: when it reports failure, the animations aren't
    // touched. The blend should no longer run on a model, since runningBlends uses its address as
    // key and the controls there refer to these animations.
    if (!blend || !tslAnimationBlendPool().release(blend))
        return;
    for (int i = 0; i < slotCount(blend); ++i)
        tslReleaseAnimation(blend->animations[i]);
}

// The longest animation decides: 1.2 s and 2 s give 2 s. The result is cached in the blend, and a
// 0 is computed again on the next call.
float tslGetBlendDuration(tslAnimationBlend* blend)
{
    if (!blend)
        return 0;
    if (blend->duration != 0)
        return blend->duration;
    float longest = 0;
    for (int i = 0; i < slotCount(blend); ++i)
        if (blend->animations[i] && blend->animations[i]->anim && blend->animations[i]->anim->Duration > longest)
            longest = blend->animations[i]->anim->Duration;
    blend->duration = longest;
    return longest;
}

// ---------------------------------------------------------------------------------------------
// Single controls

tslControl* tslPlayAnimation(tslModel* model, tslAnimation* animation)
{
    if (!model) {
        tslLog("ERROR:  Null model passed to tslPlayAnimation!");
        return nullptr;
    }
    if (!animation) {
        tslLog("ERROR:  Null animation passed to tslPlayAnimation!");
        return nullptr;
    }
    if (!animation->anim) {
        tslLog("ERROR:  Null tsl animation passed to tslPlayAnimation!");
        return nullptr;
    }
    tsnControl* control = buildControl(model, animation, nullptr);
    if (!control)
        return nullptr;
    tslControl* record = tslControlPool().take();
    if (!record) {
        tsnFreeControl(control);
        piAbort("tslPlayAnimation", 0, "tslPlayAnimation: Failed to allocate memory for animation");
    }
    *record = tslControl{model, control, 0, 0, animation};
    return record;
}

// With an ease-out the engine control is not freed here: it fades and gets its completion time
// from the ease. The record returns to the pool in both cases, so the caller's pointer is finished
// even while the animation is still fading.
void tslReleaseControl(tslControl* control)
{
    if (!control || !tslControlPool().isTaken(control))
        return;
    if (control->control) {
        if (control->easeOut != 0)
            tsnSetControlCompleteClock(control->control, tsnEaseControlOut(control->control, control->easeOut));
        else
            tsnFreeControl(control->control);
    }
    tslControlPool().release(control);
}

float tslControlSetLastFrame(tslControl* control)
{
    if (!control)
        nullControl("tslControlSetLastFrame");
    float duration = tsnGetControlLocalDuration(control->control);
    tsnSetControlRawLocalClock(control->control, duration);
    return duration;
}

void tslControlSetLoopCount(tslControl* control, int count)
{
    if (!control)
        nullControl("tslControlSetLoopCount");
    tsnSetControlLoopCount(control->control, count);
}

float tslControlSetEaseInDuration(tslControl* control, float seconds)
{
    if (!control)
        nullControl("tslControlSetEaseInDuration");
    control->easeIn = seconds;
    return tsnEaseControlIn(control->control, seconds, false);
}

void tslControlSetEaseOutDuration(tslControl* control, float seconds)
{
    if (!control)
        nullControl("tslControlSetEaseOutDuration");
    // Stored for later; the fade itself starts in tslReleaseControl.
    control->easeOut = seconds;
}

void tslControlSetSpeed(tslControl* control, float speed)
{
    if (!control)
        nullControl("tslControlSetSpeed");
    tsnSetControlSpeed(control->control, speed);
}

int tslIsControlComplete(tslControl* control)
{
    if (!control)
        piAbort("tslIsControlComplete", 0, "tslIsControlComplete: Nullptr Control");
    // Exactly 0 left still counts as running.
    return tsnGetControlDurationLeft(control->control) < 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Running blends

int tslPlayBlendedAnimation(tslModel* model, tslAnimationBlend* blend, float easeIn, float easeOut, int resurrect)
{
    if (!blend) {
        tslLog("tslPlayBlendedAnimation: Null blend!");
        return 0;
    }
    if (!blend->animations[0]) {
        tslLog("tslPlayBlendedAnimation: no animations in blend!");
        return 0;
    }
    if (blend->animationCount <= 0) {
        tslLog("tslPlayBlendedAnimation: numBlends = 0");
        return 0;
    }
    if (!model) {
        tslLog("tslPlayBlendedAnimation: Null model!");
        return 0;
    }
    if (model->runningBlends) {
        auto it = model->runningBlends->find(blend);
        if (it != model->runningBlends->end()) {
            if (resurrect) {
                tslBlendControlResurrect(model, blend, easeIn);
                return 1;
            }
            // Started again from the top: the earlier record's controls go with it.
            removeRecord(model, blend, it->second, false);
        }
    }
    uint32_t now = tslClockMs();
    tslLog("tslPlayBlendedAnimation: Starting blend %p (%s) on model %s at %f", static_cast<void*>(blend),
           blend->name, model->path ? model->path : "", double(tslClockSeconds()));
    tslControlBlend* record = tslControlBlendPool().take();
    if (!record)
        return 0;
    if (!model->runningBlends)
        model->runningBlends = new std::map<tslAnimationBlend*, tslControlBlend*>;
    (*model->runningBlends)[blend] = record;
    record->active = 1;
    record->startTime = int32_t(now);
    record->removalTime = 0;
    record->callback = nullptr;
    record->userData = nullptr;
    record->fadeRate = 0;
    // tslAnimUpdateTrooper takes this as the initial weight of a posture transition, so a
    // transition starts at full weight unless tslBlendControlSetParams changes it.
    record->fadeWeight = 1.0f;
    for (int i = 0; i < slotCount(blend); ++i) {
        tslAnimation* a = blend->animations[i];
        // A skipped slot stays without a control. Slot numbers still match blend->animations,
        // which weights and events rely on.
        if (!a || !a->anim)
            continue;
        tsnControl* control = buildControl(model, a, a->trackMask);
        if (!control)
            continue;
        record->controls[i] = tslControl{model, control, 0, 0, a};
        tslSyncControlClock(model, blend, &record->controls[i]);
    }
    tslBlendControlSetEaseInDuration(model, blend, easeIn);
    for (int i = 0; i < slotCount(blend); ++i)
        record->controls[i].easeOut = easeOut;
    record->easeOut = easeOut;
    // The queue is rebuilt for the whole model, because entries of a replaced record would refer
    // to freed controls.
    tslQueueBlendEvents(model);
    return 1;
}

int tslPlayBlend(tslModel* model, tslAnimationBlend* blend, int resurrect)
{
    return tslPlayBlendedAnimation(model, blend, 1.0f, 1.0f, resurrect);
}

tslControlBlend* tslBlendControlFindRunningBlend(tslModel* model, tslAnimationBlend* blend)
{
    return findRunning(model, blend);
}

// Puts a new control in phase with the same animation playing in another blend, so that a walk
// shared by two blends doesn't jump as one fades into the other. If several blends play it, the
// last match in map order sets the clock; the control's own blend is skipped.
void tslSyncControlClock(tslModel* model, tslAnimationBlend* blend, tslControl* newControl)
{
    if (!model || !model->runningBlends || !newControl || !newControl->animation || !newControl->control)
        return;
    for (auto& [other, record] : *model->runningBlends) {
        if (other == blend)
            continue;
        for (tslControl& c : record->controls)
            if (c.control && c.animation && c.animation->anim == newControl->animation->anim)
                tsnSetControlRawLocalClock(newControl->control, tsnGetControlLocalClock(c.control));
    }
}

void tslBlendControlSetMixin(tslModel* model, tslAnimationBlend* blend)
{
    if (tslControlBlend* r = findFor(model, blend, "tslBlendControlSetMixin",
                                     "tslBlendControlSetMixin: failed to find control!"))
        r->mixin = 1;
}

void tslBlendControlSetParams(tslModel* model, tslAnimationBlend* blend, float weight, float rate)
{
    if (tslControlBlend* r = findRunning(model, blend)) {
        // Just stored: the control weights don't change until someone calls
        // tslBlendControlSetWeights.
        r->fadeWeight = weight;
        r->fadeRate = rate;
    }
}

void tslBlendControlSetWeights(tslModel* model, tslAnimationBlend* blend, float w0, float w1, float w2, float w3)
{
    tslControlBlend* r = findRunning(model, blend);
    if (!r)
        return;
    float w[kTslMaxBlendAnimations];
    // Type 0 treats slot 0 as the base: it gets 1 as soon as one weight is non-zero, and the
    // weights shift up a slot. So 0.3, 0.7, 0, 0 becomes 1, 0.3, 0.7, 0, 0. Types 1 and 3 start at
    // slot 0 and leave the fifth at 0; other types give w0 to all slots. The tables hold five
    // values, so kTslMaxBlendAnimations must not exceed 5.
    if (blend->blendType == 0) {
        bool any = w0 != 0 || w1 != 0 || w2 != 0 || w3 != 0;
        float t[] = {any ? 1.0f : 0.0f, w0, w1, w2, w3};
        memcpy(w, t, sizeof w);
    } else if (blend->blendType == 1 || blend->blendType == 3) {
        float t[] = {w0, w1, w2, w3, 0.0f};
        memcpy(w, t, sizeof w);
    } else {
        for (float& x : w)
            x = w0;
    }
    forEachControl(blend, r, [&](int i, tslControl& c) { tsnSetControlWeight(c.control, w[i]); });
}

void tslBlendControlSetSpeed(tslModel* model, tslAnimationBlend* blend, float speed, int mirror)
{
    tslControlBlend* r = findRunning(model, blend);
    if (!r)
        return;
    float value = speed;
    for (int i = 0; i < slotCount(blend); ++i) {
        // With mirror, a type 0 blend plays just its base backwards: speed -1.5 gives slot 0 -1.5
        // and the later slots 1.5. The flipped value carries on through the loop.
        if (i >= 1 && value < 0 && mirror && blend->blendType == 0)
            value = -value;
        if (r->controls[i].control)
            tsnSetControlSpeed(r->controls[i].control, value);
    }
}

void tslBlendControlSetLoopCount(tslModel* model, tslAnimationBlend* blend, int count)
{
    tslControlBlend* r = findFor(model, blend, "tslBlendControlSetLoopCount",
                                 "tslBlendControlSetLoopCount: failed to find control %s!");
    if (!r)
        return;
    // The record keeps the count because tslBlendControlRemoveWhenDone computes the end time from
    // it and tslBlendControlResurrect decides by it whether to rewind.
    r->loopCount = count;
    forEachControl(blend, r, [&](int, tslControl& c) { tsnSetControlLoopCount(c.control, count); });
}

void tslBlendControlSetEaseOutDuration(tslModel* model, tslAnimationBlend* blend, float seconds)
{
    tslControlBlend* r = findFor(model, blend, "tslBlendControlSetEaseOutDuration",
                                 "tslBlendControlSetEaseOutDuration: failed to find control %s!");
    if (!r)
        return;
    // Nothing fades yet. The stored time is used when the blend is removed or given an end offset;
    // a record value of 0 makes tslRemoveAllBlendedAnimations cut the blend instead of fading it.
    for (int i = 0; i < slotCount(blend); ++i)
        r->controls[i].easeOut = seconds;
    r->easeOut = seconds;
}

void tslBlendControlSetEaseInDuration(tslModel* model, tslAnimationBlend* blend, float seconds)
{
    tslControlBlend* r = findFor(model, blend, "tslBlendControlSetEaseInDuration",
                                 "tslBlendControlSetEaseInDuration: failed to find control %s!");
    if (!r)
        return;
    forEachControl(blend, r, [&](int, tslControl& c) {
        c.easeIn = seconds;
        // Zero switches the ease-in off, which also ends one that is in progress.
        if (seconds != 0)
            tsnEaseControlIn(c.control, seconds, false);
        else
            tsnSetControlEaseIn(c.control, false);
    });
    r->easeIn = seconds;
}

void tslBlendControlEaseOut(tslModel* model, tslAnimationBlend* blend, float seconds)
{
    tslControlBlend* r =
        findFor(model, blend, "tslBlendControlEaseOut", "tslBlendControlEaseOut: failed to find control %s!");
    // Fades the controls alone. The record stays active and has no removal time, so the blend
    // remains in the map.
    if (r)
        forEachControl(blend, r, [&](int, tslControl& c) { tsnEaseControlOut(c.control, seconds); });
}

void tslBlendControlSetStartOffset(tslModel* model, tslAnimationBlend* blend, float fraction)
{
    tslControlBlend* r = findFor(model, blend, "tslBlendControlSetStartOffset",
                                 "tslBlendControlSetStartOffset: failed to find control %s!");
    if (!r)
        return;
    forEachControl(blend, r, [&](int, tslControl& c) {
        float d = tsnGetControlLocalDuration(c.control);
        // Clips of 0.04 s or less keep their clock. For the rest the offset is a share of the
        // length: 0.25 of a 2 s clip starts at 0.5 s.
        if (d > 0.04f)
            tsnSetControlRawLocalClock(c.control, d * fraction);
    });
}

void tslBlendControlSetEndOffset(tslModel* model, tslAnimationBlend* blend, float fraction)
{
    tslControlBlend* r = findFor(model, blend, "tslBlendControlSetEndOffset",
                                 "tslBlendControlSetEndOffset: failed to find control %s!");
    if (!r)
        return;
    forEachControl(blend, r, [&](int, tslControl& c) {
        float d = tsnGetControlLocalDuration(c.control);
        if (d > 0.04f) {
            // Begins the ease-out now and then moves the completion forward by a share of the clip
            // length, 0.5 s for 0.25 of a 2 s clip.
            float end = tsnEaseControlOut(c.control, c.easeOut);
            tsnSetControlCompleteClock(c.control, end - d * fraction);
        }
    });
}

// Slot 0 speaks for the whole blend. The result is also 0 when the blend isn't running, so callers
// that need the difference must look up the record first, as tslAnimUpdateTrooper does.
float tslBlendControlGetClock(tslModel* model, tslAnimationBlend* blend)
{
    tslControlBlend* r = findRunning(model, blend);
    if (!r || !r->controls[0].control)
        return 0;
    return tsnGetControlLocalClock(r->controls[0].control);
}

void tslBlendControlRemoveWhenDone(tslModel* model, tslAnimationBlend* blend, tslBlendCallback callback,
                                   void* userData)
{
    tslControlBlend* r = findFor(model, blend, "tslBlendControlRemoveWhenDone",
                                 "tslBlendControlRemoveWhenDone: failed to find control!");
    // Needs a loop count set beforehand: with 0 there is no end to compute, and the callback isn't
    // registered either.
    if (!r || r->loopCount == 0 || !r->controls[0].control)
        return;
    // The loops are counted from this call. Two loops of 1.5 s asked for at 10 s end at 13 s; with
    // an ease-out of 1 s the weight falls from 1 to 0 between 12 and 13 s, and removalTime becomes
    // 13000 ms.
    float end = float(r->loopCount) * tsnGetControlLocalDuration(r->controls[0].control) + tslClockSeconds();
    forEachControl(blend, r, [&](int, tslControl& c) {
        tsnSetControlEaseOut(c.control, true);
        tsnSetControlEaseOutCurve(c.control, end - r->easeOut, end, 1, 1, 0, 0);
    });
    r->callback = callback;
    r->userData = userData;
    r->removalTime = int32_t(end * 1000.0f);
}

// Brings a fading blend back without a jump in weight: the fade-in starts from the present weight
// and takes no longer than the part already faded requires. The pending removal is cancelled,
// while a registered callback stays in the record.
void tslBlendControlResurrect(tslModel* model, tslAnimationBlend* blend, float t)
{
    tslControlBlend* r =
        findFor(model, blend, "tslBlendControlResurrect", "tslBlendControlResurrect: control not found");
    if (!r)
        return;
    int32_t clock = int32_t(tslClockMs());
    if (r->removalTime != 0) {
        int32_t left = r->removalTime - clock;
        // Seconds left until removal, forced into 0..easeOut. With easeOut 1, easeIn 0.5 and 0.6 s
        // left, 0.4 has faded, so t is at most 0.2 s. A blend that has barely begun to fade gets a
        // t near 0.
        float c = float(left) / 1000.0f;
        if (c < 0) {
            tslLog("tslBlendControlResurrect: negative realtime %f %d %d", double(c), left, clock);
            c = 0;
        } else if (c > r->easeOut) {
            tslLog("tslBlendControlResurrect: excessive realtime %f %f %d %d", double(c), double(r->easeOut), left,
                   clock);
            c = r->easeOut;
        }
        // Without an ease-out there is no fraction faded: t stands.
        if (r->easeOut > 0)
            t = std::min(t, (1.0f - c / r->easeOut) * r->easeIn);
    }
    float now = tslClockSeconds();
    forEachControl(blend, r, [&](int, tslControl& ctl) {
        // Below a tenth of a second the ease-in is switched off, and the control returns to full
        // weight at once.
        if (t < 0.1f) {
            tsnSetControlEaseIn(ctl.control, false);
        } else {
            // Must be read before the curves are changed, since it is the weight factor the new
            // curve starts from.
            float m = tsnGetControlEaseCurveMultiplier(ctl.control);
            tsnSetControlEaseIn(ctl.control, true);
            tsnSetControlEaseInCurve(ctl.control, now, now + t, m, 0, 1, 1);
        }
        tsnSetControlEaseOut(ctl.control, false);
        // A blend with a finite loop count plays again from its first frame; one with count 0
        // carries on where it is.
        if (r->loopCount > 0) {
            tsnSetControlLoopIndex(ctl.control, 0);
            tsnSetControlRawLocalClock(ctl.control, 0);
        }
    });
    tslLog("tslBlendControlResurrect: blend %p %s  time = %f", static_cast<void*>(blend), blend->name, double(t));
    r->active = 1;
    r->removalTime = 0;
}

// Fades out the active blends except kept and the mixins. A negative easeOut lets each blend use
// its own time. Blends without an ease-out of their own are cut at once, whatever easeOut says,
// and their callbacks run.
int tslRemoveAllBlendedAnimations(tslModel* model, float easeOut, tslAnimationBlend* kept)
{
    if (!model || !model->runningBlends)
        return 1;
    int32_t clock = int32_t(tslClockMs());
    std::vector<std::pair<tslAnimationBlend*, tslControlBlend*>> removed;
    for (auto& [blend, r] : *model->runningBlends) {
        if (blend == kept || !r->active || r->mixin)
            continue;
        if (r->easeOut > 0) {
            float duration = easeOut < 0 ? r->easeOut : easeOut;
            tslLog("tslRemoveAllBlendedAnimations: blend %p %s  out %f time %d", static_cast<void*>(blend),
                   blend->name, double(r->easeOut), clock);
            // At clock 5000 a fade of 0.25 s gives 5250. Clearing active below keeps a second call
            // from starting the fade again.
            r->removalTime = clock + int32_t(duration * 1000.0f);
            forEachControl(blend, r, [&](int, tslControl& c) { tsnEaseControlOut(c.control, duration); });
            r->active = 0;
        } else {
            tslLog("tslRemoveAllBlendedAnimations: blend %p %s  CLEAR", static_cast<void*>(blend), blend->name);
            // Collected first, because removeRecord erases from the map this loop is walking
            // through.
            removed.push_back({blend, r});
        }
    }
    for (auto& [blend, r] : removed)
        removeRecord(model, blend, r, true);
    tslQueueBlendEvents(model);
    return 1;
}

// The hard counterpart of tslRemoveAllBlendedAnimations: mixins and fading blends go as well,
// without fades or callbacks.
int tslClearAllBlendedAnimations(tslModel* model)
{
    if (!model || !model->runningBlends)
        return 1;
    while (!model->runningBlends->empty()) {
        // Starts from begin() each time, as removeRecord erases the entry the iterator points to.
        auto it = model->runningBlends->begin();
        removeRecord(model, it->first, it->second, false);
    }
    tslQueueBlendEvents(model);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Events

void tslQueueControlEvents(tslControl* control)
{
    if (!control || !control->model)
        return;
    tslModel* model = control->model;
    tslEmptyQueuedEvents(model);
    if (model->eventCallback && control->animation && control->animation->events &&
        !control->animation->events->empty())
        queueEvents(model, control->animation->events, control->control);
}

void tslQueueBlendEvents(tslModel* model)
{
    if (!model)
        return;
    // Emptied before the checks, so that a model without blends or without a callback doesn't keep
    // entries for controls that are gone.
    tslEmptyQueuedEvents(model);
    if (!model->runningBlends || !model->eventCallback)
        return;
    for (auto& [blend, r] : *model->runningBlends)
        for (int i = 0; i < slotCount(blend); ++i)
            if (blend->animations[i] && blend->animations[i]->events)
                queueEvents(model, blend->animations[i]->events, r->controls[i].control);
}

// Doesn't build the queue itself. Without a callback the queue functions leave the queue empty, so
// set it before starting a blend, or call tslQueueBlendEvents afterwards.
void tslSetEventCallback(tslModel* model, void* userData, tslEventCallback callback)
{
    if (!model)
        return;
    model->eventCallback = callback;
    model->eventUserData = userData;
}

const char* tslGetQueuedEventName(tslModel* model, int index)
{
    if (!model || index < 0 || size_t(index) >= model->queuedEvents.size())
        return nullptr;
    // Points into the queue entry and is good until the queue is next emptied, which starting or
    // removing a blend does.
    return model->queuedEvents[size_t(index)]->name;
}

int tslGetQueuedEventType(tslModel* model, int index)
{
    if (!model || index < 0 || size_t(index) >= model->queuedEvents.size())
        return -1;
    return model->queuedEvents[size_t(index)]->type;
}

void tslReleaseQueuedEvent(tslQueuedEvent* event) { tslQueuedEventPool().release(event); }

// Returns the record alone; its controls must have been freed and its map entry is the caller's to
// erase, as removeRecord does.
void tslReleaseControlBlend(tslControlBlend* record) { tslControlBlendPool().release(record); }
