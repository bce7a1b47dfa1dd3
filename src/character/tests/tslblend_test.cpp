// Animations, event files, single controls and running blends.
#include "char_fixture.h"

#include "../../../tests/fakes/comma_locale.h"
#include "character/tsl_local.h"

using namespace chartest;

namespace {

// Counts the bindings in the ring whose head is embedded in the instance. The head is a marker and
// is not counted, so coming back to it ends the walk; a null link ends it too, which gives 0 for a
// ring that was never linked.
int bindingCount(tslModel* m)
{
    int n = 0;
    const tsnModelControlBinding* head = &m->instance->BindingRing;
    for (const tsnModelControlBinding* b = head->InstanceNext; b && b != head; b = b->InstanceNext)
        ++n;
    return n;
}

TEST(TslEventLine, FieldsAsTheFormatReadsThem)
{
    // The fields are read in order and reading stops at the first that does not convert: "4 abc"
    // gives one field, type 4, and leaves the time 0 and the name empty. The last row gives a
    // 38-character name, of which 32 are expected to stay.
    struct Row {
        const char* line;
        int fields, type;
        float time;
        const char* name;
    } rows[] = {
        {"", 0, 0, 0, ""},
        {"   ", 0, 0, 0, ""},
        {"7", 1, 7, 0, ""},
        {"1 0.25", 2, 1, 0.25f, ""},
        {"2 0.5 helmet", 3, 2, 0.5f, "helmet"},
        {"  3\t1e-1   name trailing words", 3, 3, 0.1f, "name"},
        {"-1 -0.5 x", 3, -1, -0.5f, "x"},
        {"4 abc", 1, 4, 0, ""},
        {"x 0.5 y", 0, 0, 0, ""},
        {"5 2 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 3, 5, 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
    };
    for (const Row& r : rows) {
        tslEvent e;
        EXPECT_EQ(tslParseEventLine(r.line, &e), r.fields) << r.line;
        EXPECT_EQ(e.type, r.type) << r.line;
        EXPECT_FLOAT_EQ(e.time, r.time) << r.line;
        EXPECT_STREQ(e.name, r.name) << r.line;
    }
    // In a locale with a decimal comma, the standard conversions would stop at the point in "0.75"
    // and read 0. The skip leaves the test function, so this part stands after the table, which
    // needs no special locale.
    const char* comma = commaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma locale";
    setlocale(LC_ALL, comma);
    tslEvent e;
    int fields = tslParseEventLine("1 0.75 step", &e);
    // The locale belongs to the whole process, so it is put back right after the one call that
    // needs it, before any later code can read or print numbers with it.
    setlocale(LC_ALL, "C");
    EXPECT_EQ(fields, 3);
    EXPECT_FLOAT_EQ(e.time, 0.75f) << "read in the C locale whatever the process locale";
}

TEST_F(CharTest, EventFilesAreReadOnceAndShared)
{
    // No list and an empty list are different results: blank has an event file with nothing in it
    // and gets a list of size 0, while raise gets a null pointer.
    struct Row {
        const char* animation;
        int events;  // -1: no list
    } rows[] = {{"anim\\walk", 3}, {"anim\\many", 50}, {"anim\\blank", 0}, {"anim\\raise", -1}};
    for (const Row& r : rows) {
        tslAnimation* a = tslLoadAnimation(r.animation, 1, 0);
        ASSERT_NE(a, nullptr) << r.animation;
        // The name kept is what follows the first backslash, so each path in the table must
        // contain one; without it strchr would return null.
        EXPECT_STREQ(a->name, strchr(r.animation, '\\') + 1);
        if (r.events < 0) {
            EXPECT_EQ(a->events, nullptr);
        } else {
            ASSERT_NE(a->events, nullptr) << r.animation;
            EXPECT_EQ(int(a->events->size()), r.events) << r.animation;
        }
        // The second load is made while the first is still held, so the pointers can be compared.
        // For raise both are null, which counts as equal too.
        tslAnimation* b = tslLoadAnimation(r.animation, 1, 0);
        EXPECT_EQ(a->events, b->events) << "one list per runtime animation";
        tslReleaseAnimation(a);
        tslReleaseAnimation(b);
    }
    tslAnimation* walk = tslLoadAnimation("anim\\walk", 1, 0);
    ASSERT_NE(walk, nullptr);
    const std::vector<tslEvent*>& e = *walk->events;
    EXPECT_EQ(e[0]->type, 0);
    EXPECT_FLOAT_EQ(e[0]->time, 0.5f);
    EXPECT_STREQ(e[0]->name, "left");
    EXPECT_STREQ(e[2]->name, "helmet");
    // One capture takes the messages of both failures. Each is looked for with its own animation
    // name, so one message cannot stand in for the other.
    LogCapture log;
    EXPECT_EQ(tslLoadAnimation("anim\\none", 1, 1), nullptr);
    EXPECT_EQ(tslLoadAnimation("weapon", 1, 1), nullptr) << "a file without animations";
    std::string text = log.text();
    EXPECT_NE(text.find("tslLoadAnimation: Failed to load animation anim\\none"), std::string::npos);
    EXPECT_NE(text.find("tslLoadAnimation: Failed to load animation weapon"), std::string::npos);
}

// The control is queued first without a callback, then with one, then a control without event list
// is queued on the same model. The order matters, because each step starts from the queue the last
// one left.
TEST_F(CharTest, ControlEventsQueueOnlyWithACallbackAndAnEventList)
{
    tslModel* m = load("soldier");
    tslAnimation* walk = tslLoadAnimation("anim\\walk", 1, 0);
    tslAnimation* raise = tslLoadAnimation("anim\\raise", 1, 0);
    tslControl* c = tslPlayAnimation(m, walk);
    tslQueueControlEvents(c);
    EXPECT_TRUE(m->queuedEvents.empty()) << "no callback: nothing queued";
    tslSetEventCallback(m, nullptr, [](void*, tslModel*, int) {});
    tslQueueControlEvents(c);
    ASSERT_EQ(m->queuedEvents.size(), 3u);
    // Three queued events make 0 to 2 the valid indices. Just past the end and below zero, the
    // getters answer type -1 and a null name instead of reading outside the queue.
    struct Row {
        int index, type;
        const char* name;
    } rows[] = {{0, 0, "left"}, {1, 1, "right"}, {2, 2, "helmet"}, {3, -1, nullptr}, {-1, -1, nullptr}};
    for (const Row& r : rows) {
        EXPECT_EQ(tslGetQueuedEventType(m, r.index), r.type) << r.index;
        if (r.name)
            EXPECT_STREQ(tslGetQueuedEventName(m, r.index), r.name);
        else
            EXPECT_EQ(tslGetQueuedEventName(m, r.index), nullptr);
    }
    // The three events of walk are still queued here. The empty queue afterwards therefore shows
    // that queueing drops the old entries even when the new control has none to add.
    tslControl* d = tslPlayAnimation(m, raise);
    tslQueueControlEvents(d);
    EXPECT_TRUE(m->queuedEvents.empty()) << "an animation without an event file";
    tslReleaseControl(c);
    tslReleaseControl(d);
    tslReleaseModel(m);
}

// Queued events go back to their pool when the list is rebuilt and when the model goes.
TEST_F(CharTest, RequeuedAndReleasedEventsGoBackToTheirPool)
{
    // The pool's count is taken first and later counts are compared with it, so entries held from
    // elsewhere do not disturb the result.
    const int before = tslGetPoolCounts().queuedEvents;
    tslModel* m = load("soldier");
    tslSetEventCallback(m, nullptr, [](void*, tslModel*, int) {});
    tslAnimation* walk = tslLoadAnimation("anim\\walk", 1, 0);
    tslControl* c = tslPlayAnimation(m, walk);
    // Each round must give back the three events of the round before. If they were kept, the
    // second round would show before + 6 and the third before + 9.
    for (int round = 0; round < 3; ++round) {
        tslQueueControlEvents(c);
        EXPECT_EQ(tslGetPoolCounts().queuedEvents, before + 3) << round;
    }
    // Releasing the control does not have to empty the queue; the count is compared again only
    // after the model, which holds the queue, has gone.
    tslReleaseControl(c);
    tslReleaseModel(m);
    EXPECT_EQ(tslGetPoolCounts().queuedEvents, before);
}

TEST_F(CharTest, RejectedBlendsAndSingleControls)
{
    tslModel* m = load("soldier");
    // Value-initialised, so the blend is there but holds no animations; this takes a different
    // path from the null pointer in the other row.
    tslAnimationBlend empty{};
    struct Row {
        tslAnimationBlend* blend;
        const char* log;
    } rows[] = {{nullptr, "tslPlayBlendedAnimation: Null blend!"},
                {&empty, "tslPlayBlendedAnimation: no animations in blend!"}};
    for (const Row& r : rows) {
        LogCapture log;
        EXPECT_EQ(tslPlayBlendedAnimation(m, r.blend, 1, 1, 0), 0);
        EXPECT_NE(log.text().find(r.log), std::string::npos);
    }
    // Here the first slot still holds walk and only the count is 0. That passes the check that
    // stopped the empty blend and is caught by a later one with its own message.
    tslAnimationBlend* b = blend({"anim\\walk"});
    b->animationCount = 0;
    {
        LogCapture log;
        EXPECT_EQ(tslPlayBlend(m, b, 0), 0);
        EXPECT_NE(log.text().find("tslPlayBlendedAnimation: numBlends = 0"), std::string::npos);
    }
    b->animationCount = 1;

    tslControl* c = tslPlayAnimation(m, b->animations[0]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->control->LoopCount, 0);
    EXPECT_EQ(bindingCount(m), 1);
    EXPECT_EQ(tslIsControlComplete(c), 0);
    tslControlSetEaseOutDuration(c, 0.5f);
    // The runtime control is remembered before the release, since c must not be used afterwards,
    // while the runtime control lives on until its ease-out ends.
    tsnControl* runtime = c->control;
    tslReleaseControl(c);
    EXPECT_EQ(bindingCount(m), 1) << "easing out: the runtime frees it when the ease ends";
    // The model's clock stands at 1 s, so an ease-out of 0.5 s completes at 1.5.
    EXPECT_FLOAT_EQ(runtime->CompletionClock, 1.5f);
    tslControl* d = tslPlayAnimation(m, b->animations[0]);
    tslReleaseControl(d);  // no ease-out: freed at once
    // The one binding left is that of the first control, still easing out; the second came and
    // went without changing the count.
    EXPECT_EQ(bindingCount(m), 1);
    // A death test runs its statement in a child process, so the model here is untouched by the
    // abort and can be released normally below.
    EXPECT_DEATH(tslControlSetLoopCount(nullptr, 1), "tslControlSetLoopCount: Null Control");
    EXPECT_DEATH(tslIsControlComplete(nullptr), "tslIsControlComplete: Nullptr Control");
    tslReleaseModel(m);
    freeMasks();
}

// Plays the same blend twice without removing it in between. Each start makes one control per
// animation, so a restart that kept the old ones would leave four bindings instead of two.
TEST_F(CharTest, RestartingARunningBlendFreesItsControls)
{
    tslModel* m = load("soldier");
    tslAnimationBlend* b = blend({"anim\\walk", "anim\\raise"});
    ASSERT_EQ(tslPlayBlend(m, b, 0), 1);
    EXPECT_EQ(bindingCount(m), 2);
    ASSERT_EQ(tslPlayBlend(m, b, 0), 1);
    EXPECT_EQ(bindingCount(m), 2) << "the first start's controls are gone";
    EXPECT_EQ(m->runningBlends->size(), 1u);
    // This count is absolute, not a difference, so it relies on earlier tests having given back
    // all their control blends.
    EXPECT_EQ(tslGetPoolCounts().controlBlends, 1);
    tslReleaseModel(m);
    EXPECT_EQ(tslGetPoolCounts().controlBlends, 0);
    freeMasks();
}

TEST_F(CharTest, ResurrectEasesInNoLongerThanTheFadedShare)
{
    tslModel* m = load("soldier");
    tslAnimationBlend* b = blend({"anim\\walk", "anim\\raise"});
    ASSERT_EQ(tslPlayBlendedAnimation(m, b, 1.0f, 2.0f, 1), 1);
    // With -1 as the duration, the 2 s ease-out given at the start applies. From a clock of 1000
    // ms that puts the removal at 3000 ms.
    tslRemoveAllBlendedAnimations(m, -1.0f, nullptr);
    tslControlBlend* r = tslBlendControlFindRunningBlend(m, b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->active, 0);
    EXPECT_EQ(r->removalTime, 3000);
    setClock(1500);  // 1.5 s of 2 left: a quarter faded
    // The blend is still in the running list, only inactive, so this play finds its record and
    // revives it. The pointer r stays valid and is read again below.
    ASSERT_EQ(tslPlayBlendedAnimation(m, b, 1.0f, 2.0f, 1), 1);
    EXPECT_EQ(m->runningBlends->size(), 1u) << "brought back, not started twice";
    EXPECT_EQ(r->active, 1);
    EXPECT_EQ(r->removalTime, 0);
    for (int i = 0; i < 2; ++i) {
        tsnControl* c = r->controls[i].control;
        EXPECT_TRUE(c->Flags & tsnControl::EaseIn);
        // The ease-out flag has to go along with the new ease-in; a control that kept it would go
        // on fading towards its end.
        EXPECT_FALSE(c->Flags & tsnControl::EaseOut);
        // At 1500 ms, 500 of the 2000 ms have faded, a share of 0.25. The ease-in is 0.25 s, not
        // the 1 s asked for. Control clocks are in seconds, while removalTime is in milliseconds.
        EXPECT_NEAR(c->EaseInEndClock - c->EaseInStartClock, 0.25f, 1e-5f);
        EXPECT_FLOAT_EQ(c->EaseInStartClock, 1.5f);
    }

    // No ease-out at all: the asked ease-in stands.
    tslBlendControlSetEaseOutDuration(m, b, 0);
    // Two loops give the blend an end, from which the removal time is set. The assertion below
    // makes sure a removal is pending before the blend is resurrected.
    tslBlendControlSetLoopCount(m, b, 2);
    tslBlendControlRemoveWhenDone(m, b, nullptr, nullptr);
    ASSERT_NE(r->removalTime, 0);
    tslBlendControlResurrect(m, b, 0.5f);
    tsnControl* c = r->controls[0].control;
    EXPECT_NEAR(c->EaseInEndClock - c->EaseInStartClock, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(tsnGetControlLocalClock(c), 0.0f) << "a counted loop starts again";
    tslReleaseModel(m);
    freeMasks();
}

// Speeds are set on three animations and weights on five, then read back from the runtime
// controls. How a value is spread over the slots depends on the blend type.
TEST_F(CharTest, MirroredSpeedsAndWeightsByBlendType)
{
    tslModel* m = load("soldier");
    // The sign is turned only when type 0, a negative speed and the mirror flag come together, and
    // then only from the second animation on: -2 gives -2, 2, 2. Type 1, a clear flag or a
    // positive speed gives each animation the speed as it is.
    struct Row {
        int type;
        float speed;
        int mirror;
        float expected[3];
    } rows[] = {
        {0, -2, 1, {-2, 2, 2}}, {0, -2, 0, {-2, -2, -2}}, {1, -2, 1, {-2, -2, -2}}, {0, 3, 1, {3, 3, 3}},
    };
    for (const Row& r : rows) {
        tslAnimationBlend* b = blend({"anim\\walk", "anim\\raise", "anim\\many"}, r.type);
        ASSERT_EQ(tslPlayBlend(m, b, 0), 1);
        tslBlendControlSetSpeed(m, b, r.speed, r.mirror);
        tslControlBlend* rec = tslBlendControlFindRunningBlend(m, b);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(tsnGetControlSpeed(rec->controls[i].control), r.expected[i]) << r.type << " " << i;
    }
    // Type 0 moves the four weights to slots 1 to 4, and slot 0 gets 1 if a weight is set: 0, 0,
    // 0.5, 0 becomes 1, 0, 0, 0.5, 0. Types 1 and 3 fill slots 0 to 3 and leave the fifth at 0.
    // Type 2 gives the first weight to all five.
    struct WeightRow {
        int type;
        float w[4];
        float expected[5];
    } weights[] = {
        {0, {0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {0, {0, 0, 0.5f, 0}, {1, 0, 0, 0.5f, 0}},
        {1, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f, 0}},
        {3, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f, 0}},
        {2, {0.7f, 0.2f, 0.3f, 0.4f}, {0.7f, 0.7f, 0.7f, 0.7f, 0.7f}},
    };
    for (const WeightRow& r : weights) {
        // Walk stands in the first and the last slot. Each slot has its own control, so the two
        // can carry different weights.
        tslAnimationBlend* b =
            blend({"anim\\walk", "anim\\raise", "anim\\many", "anim\\blank", "anim\\walk"}, r.type);
        ASSERT_EQ(tslPlayBlend(m, b, 0), 1);
        tslBlendControlSetWeights(m, b, r.w[0], r.w[1], r.w[2], r.w[3]);
        tslControlBlend* rec = tslBlendControlFindRunningBlend(m, b);
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(tsnGetControlWeight(rec->controls[i].control), r.expected[i]) << r.type << " " << i;
    }
    tslReleaseModel(m);
    freeMasks();
}

int g_callbacks[4];
// The user pointer carries a small index instead of an address, so it must be from 0 to 3 to stay
// inside g_callbacks.
void countCallback(void* user) { ++g_callbacks[reinterpret_cast<intptr_t>(user)]; }

// Four blends run at once, and each meets the removal in a different state: as a mixin, as the
// blend to keep, with an ease-out, and without one.
TEST_F(CharTest, RemoveAllKeepsMixinsAndTheKeptBlend)
{
    tslModel* m = load("soldier");
    tslAnimationBlend* mixin = blend({"anim\\walk"});
    tslAnimationBlend* kept = blend({"anim\\raise"});
    tslAnimationBlend* fading = blend({"anim\\many"});
    tslAnimationBlend* instant = blend({"anim\\blank"});
    for (tslAnimationBlend* b : {mixin, kept, fading})
        ASSERT_EQ(tslPlayBlendedAnimation(m, b, 0.5f, 1.0f, 0), 1);
    ASSERT_EQ(tslPlayBlendedAnimation(m, instant, 0.5f, 0.0f, 0), 1);
    tslBlendControlSetMixin(m, mixin);
    for (tslAnimationBlend* b : {fading, instant}) {
        tslBlendControlSetLoopCount(m, b, 3);
        // The two blends pass different indices, 1 and 2, so their callbacks can be counted apart.
        tslBlendControlRemoveWhenDone(m, b, countCallback, reinterpret_cast<void*>(b == fading ? 1 : 2));
    }
    // Cleared after the set-up and just before the removal, so that what is counted comes from the
    // removal or later.
    memset(g_callbacks, 0, sizeof g_callbacks);
    EXPECT_EQ(tslRemoveAllBlendedAnimations(m, 0.25f, kept), 1);
    EXPECT_EQ(g_callbacks[1], 0) << "easing out: called by the update later";
    EXPECT_EQ(g_callbacks[2], 1) << "removed at once";
    EXPECT_EQ(m->runningBlends->size(), 3u);
    EXPECT_EQ(tslBlendControlFindRunningBlend(m, instant), nullptr);
    EXPECT_EQ(tslBlendControlFindRunningBlend(m, mixin)->active, 1);
    EXPECT_EQ(tslBlendControlFindRunningBlend(m, kept)->active, 1);
    tslControlBlend* f = tslBlendControlFindRunningBlend(m, fading);
    EXPECT_EQ(f->active, 0);
    // The 0.25 s passed to the removal replaces the blend's own ease-out of 1 s: 1000 + 250 =
    // 1250. The instant blend, started with an ease-out of 0, was not given a fade by it.
    EXPECT_EQ(f->removalTime, 1250);
    // Clearing makes no exceptions: the mixin and the kept blend, which the removal spared, go as
    // well.
    EXPECT_EQ(tslClearAllBlendedAnimations(m), 1);
    EXPECT_TRUE(m->runningBlends->empty());
    EXPECT_EQ(g_callbacks[1], 0) << "clearing calls nothing back";
    tslReleaseModel(m);
    freeMasks();
}

TEST_F(CharTest, ABlendStartingAnAnimationAlreadyPlayingContinuesIt)
{
    tslModel* m = load("soldier");
    tslAnimationBlend* first = blend({"anim\\walk"});
    tslAnimationBlend* second = blend({"anim\\raise", "anim\\walk"});
    ASSERT_EQ(tslPlayBlend(m, first, 0), 1);
    // Walk began at 1 s, so at 1.3 s it has played for 0.3 s. That is the local clock the second
    // blend's own control for walk must start with.
    setClock(1300);
    tslUpdateModel(m, 0, 1);
    ASSERT_EQ(tslPlayBlend(m, second, 0), 1);
    tslControlBlend* a = tslBlendControlFindRunningBlend(m, first);
    tslControlBlend* b = tslBlendControlFindRunningBlend(m, second);
    EXPECT_NEAR(tsnGetControlLocalClock(b->controls[1].control), 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(tsnGetControlLocalClock(b->controls[0].control), 0.0f) << "raise plays nowhere else";
    // Moving the clock on by 0.3 s shows that the new control really runs from the shared time and
    // did not just copy a value: both controls now read 0.6.
    tsnSetModelClock(m->instance, 1.6f);
    EXPECT_NEAR(tsnGetControlLocalClock(b->controls[1].control), 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(tsnGetControlLocalClock(a->controls[0].control), tsnGetControlLocalClock(b->controls[1].control));
    tslReleaseModel(m);
    freeMasks();
}

TEST_F(CharTest, OperationsOnABlendNotRunningLogAndChangeNothing)
{
    tslModel* m = load("soldier");
    tslAnimationBlend* b = blend({"anim\\walk"});
    // The model has not played anything yet, so setting the loop count stops at the check for
    // running blends, before any search for this one.
    struct Row {
        void (*op)(tslModel*, tslAnimationBlend*);
        const char* log;
    } rows[] = {
        {[](tslModel* x, tslAnimationBlend* y) { tslBlendControlSetLoopCount(x, y, 2); }, "model has no blends"},
        {[](tslModel* x, tslAnimationBlend* y) { tslBlendControlSetMixin(x, y); },
         "tslBlendControlSetMixin: failed to find control!"},
    };
    for (const Row& r : rows) {
        LogCapture log;
        r.op(m, b);
        EXPECT_NE(log.text().find(r.log), std::string::npos) << r.log;
    }
    // With another blend running, the model does have a list, so the same call now gets as far as
    // searching it and reports the missing blend instead.
    tslAnimationBlend* other = blend({"anim\\raise"});
    ASSERT_EQ(tslPlayBlend(m, other, 0), 1);
    LogCapture log;
    tslBlendControlSetLoopCount(m, b, 2);
    tslBlendControlSetLoopCount(m, nullptr, 2);
    std::string text = log.text();
    EXPECT_NE(text.find("tslBlendControlSetLoopCount: failed to find control blend1!"), std::string::npos) << text;
    EXPECT_NE(text.find("tslBlendControlSetLoopCount: Null animationBlend"), std::string::npos) << text;
    // Asking for the clock of a blend that is not running answers 0, which a caller cannot tell
    // from a blend that has just started.
    EXPECT_EQ(tslBlendControlGetClock(m, b), 0.0f);
    tslReleaseModel(m);
    freeMasks();
}

} // namespace
