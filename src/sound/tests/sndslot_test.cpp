// Positioned sound slots over the dummy driver, with a test listener and a hand-driven clock.
#include "sound_fixture.h"

#include "sound/sndslot.h"

#include "app/gmlp.h"
#include "hud/pers.h"
#include "ui/ui.h"
#include "fx/fx.h"
#include "veh/veh.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The listener sits at render (1, 0, 0); the camera keeps that negated.
const Vec3f kEyeOffset = {-1.0f, 0.0f, 0.0f};

// Gives every test an empty slot table at clock 1000, in game, with full hearing. Time passes for
// the slots only when a test calls at(), while the device plays on in real time.
class SlotTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // The device comes first and sndSlotInit last, after the view and the clock that the slots
        // work with have been set.
        ASSERT_TRUE(startDummy());
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        persResetCrewConditions(); // full hearing
        sndSlotSetViewForTest(&kEyeOffset, nullptr, nullptr);
        gmlpFrameTime = 1000;
        sndSlotInit();
    }
    void TearDown() override
    {
        // Slots are freed while the device is still running, and before the test view is taken
        // away.
        sndSlotFreeAll();
        sndSlotSetViewForTest(nullptr, nullptr, nullptr);
        uiSetInGameStandIn(false);
        SoundTest::TearDown();
    }
    // A world sound d metres from the listener along x.
    int placeAt(double d, const char* name = "sounds/shot.wav", int priority = 1)
    {
        // The slot is returned filled in but not started, so a test can still change its kind,
        // flags or callback before sndSlotStart.
        const int id = sndSlotAlloc();
        sndSlotSetName(id, name);
        sndSlotSetKind(id, SND_KIND_ONCE);
        sndSlotSetMode(id, SND_MODE_WORLD);
        sndSlotInitVolume(id, 1.0f);
        sndSlotInitPitch(id, 1.0f);
        sndSlotSetPriority(id, priority);
        // The listener is at x 1, so d is added to that: 30 m away means x 31.
        sndSlotSetPosition(id, 1.0 + d, 0.0, 0.0);
        return id;
    }
    // Performs one frame: the clock is set first because the update compares start times, delays
    // and play times with it.
    void at(uint32_t ms)
    {
        gmlpFrameTime = ms;
        sndSlotUpdate(false);
    }
};

std::vector<std::string> g_events;
// Notes the order in which slots end. g_events outlives a test, so each user clears it just before
// the step it looks at.
void recordEnd(int id, void*) { g_events.push_back("end " + std::to_string(id)); }

} // namespace

TEST(SndSlotFastSqrt, ExactOnPowersOfFourCloseBetween)
{
    struct Row {
        float x, lo, hi;
    };
    // The root is approximate, which shows in distances near a limit. The wide rows allow 6
    // percent either way, so 150 may come out between 141 and 159.
    const Row rows[] = {
        {1.0f, 1.0f, 1.0f},   {4.0f, 2.0f, 2.0f},         {16.0f, 4.0f, 4.0f},      {0.25f, 0.5f, 0.5f},
        {22500.0f, 150.0f * 0.94f, 150.0f * 1.06f}, {29241.0f, 177.0f, 179.0f}, // 171 m reads as 178 m
        {360000.0f, 600.0f * 0.94f, 600.0f * 1.06f},
    };
    for (const Row& r : rows) {
        const float v = sndSlotFastSqrt(r.x);
        EXPECT_GE(v, r.lo) << r.x;
        EXPECT_LE(v, r.hi) << r.x;
    }
}

TEST_F(SlotTest, AllocationOrderAndRefusals)
{
    // Ids run from 1 to 1024 and are handed out from the top down.
    EXPECT_EQ(sndSlotAlloc(), 1024);
    EXPECT_EQ(sndSlotAlloc(), 1023);
    sndSlotFree(1024);
    EXPECT_EQ(sndSlotAlloc(), 1024) << "a freed id is the next one handed out";
    EXPECT_EQ(sndSlotGet(1024)->id, 1024);

    // Hearing must be above 0.5 for a slot to be given: damage of 20 lands exactly on it and is
    // refused, 19.6 leaves 0.51 and passes.
    persApplyDamage(20, 0, 0); // a head hit: shock 0.5, hearing 0.5
    EXPECT_EQ(sndSlotAlloc(), -1) << "hearing at the threshold";
    persResetCrewConditions();
    persApplyDamage(19.6, 0, 0); // hearing 0.51
    EXPECT_GT(sndSlotAlloc(), 0);
    persResetCrewConditions();
    uiSetInGameStandIn(false);
    EXPECT_EQ(sndSlotAlloc(), -1);
    uiSetInGameStandIn(true);
    int n = 0;
    while (sndSlotAlloc() > 0)
        ++n;
    // Three slots are in use by now: 1024, 1023 and the one taken at hearing 0.51. That leaves
    // 1021 before the table is full.
    EXPECT_EQ(n, 1024 - 3);
    // Bad ids are ignored by setters and read as 0.
    sndSlotSetVolume(0, 1.0f);
    sndSlotSetVolume(1025, 1.0f);
    EXPECT_EQ(sndSlotGetVolume(1025), 0.0f);
    EXPECT_EQ(sndSlotGet(0), nullptr);
}

TEST_F(SlotTest, TravelDelayByDistance)
{
    struct Row {
        double metres;
        int started;
        int32_t delay;
    };
    // The delays in this table are whole seconds and follow the approximate distance, not the
    // exact one. That is why 171 m, read as 178 m, already waits a second while 150 m doesn't
    // wait.
    const Row rows[] = {
        {150.0, 1, 0}, {171.0, 1, 1000}, {200.0, 1, 1000}, {300.0, 1, 1000},
        {600.0, 1, 2000}, {3217.0, 1, 10000} /* read as 3380 m */, {3300.0, 0, 0},
    };
    for (const Row& r : rows) {
        const int id = placeAt(r.metres);
        ASSERT_EQ(sndSlotStart(id), r.started) << r.metres;
        if (r.started) {
            EXPECT_EQ(sndSlotGet(id)->delay, r.delay) << r.metres;
            // placeAt() sets no distances, so the start has to fill in the defaults.
            EXPECT_EQ(sndSlotGet(id)->maxDistance, SND_DEFAULT_MAX_DISTANCE);
            EXPECT_EQ(sndSlotGet(id)->minDistance, SND_DEFAULT_MIN_DISTANCE);
            sndSlotFree(id);
        } else {
            // A freed id can still be looked up; its slot just reads as not in use.
            EXPECT_EQ(sndSlotGet(id)->inUse, 0) << "refused slots are freed";
        }
    }
}

TEST_F(SlotTest, DistantSoundWaitsForItsTravelTime)
{
    const int id = placeAt(600.0);
    ASSERT_EQ(sndSlotStart(id), 1);
    at(1000);
    // A sound that is still travelling holds no channel, so distant sounds don't use up the supply
    // while they wait.
    EXPECT_EQ(sndSlotGet(id)->holdsChannel, 0);
    // Started at 1000 with a delay of 2000, the sound is due at 3000; one millisecond earlier it
    // still has to wait.
    at(2999);
    EXPECT_EQ(sndSlotGet(id)->holdsChannel, 0);
    at(3000);
    EXPECT_EQ(sndSlotGet(id)->holdsChannel, 1);
    EXPECT_EQ(sndSlotGet(id)->playing, 1);
    EXPECT_EQ(sndSlotGet(id)->playStartTime, 3000);
    EXPECT_EQ(sndSlotChannelsHeld(), 1);
}

TEST_F(SlotTest, StartNowSkipsTheDelay)
{
    const int id = placeAt(600.0);
    sndSlotSetFlags(id, SND_SLOT_START_NOW);
    // With this flag sndSlotStart claims the channel and plays by itself, with no update in
    // between.
    ASSERT_EQ(sndSlotStart(id), 1);
    EXPECT_EQ(sndSlotGet(id)->playing, 1);
    // An empty name or a missing file is refused and freed, its end callback run.
    g_events.clear();
    const int empty = sndSlotAlloc();
    sndSlotSetEndCallback(empty, recordEnd);
    EXPECT_EQ(sndSlotStart(empty), 0);
    const int missing = placeAt(10.0, "sounds/missing.wav");
    // The flag matters here: a missing file is noticed when the sound is about to play, so without
    // it the start would not yet fail.
    sndSlotSetFlags(missing, SND_SLOT_START_NOW);
    sndSlotSetEndCallback(missing, recordEnd);
    EXPECT_EQ(sndSlotStart(missing), 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"end " + std::to_string(empty), "end " + std::to_string(missing)}));
    // The one channel belongs to the first sound; the two refused slots left none behind.
    EXPECT_EQ(sndSlotChannelsHeld(), 1);
}

TEST_F(SlotTest, OneShotEndsAndFreesItself)
{
    const int id = sndSlotPlayOnce("sounds/engine.wav", 1, 1.0f, 1.0f);
    ASSERT_GT(id, 0);
    at(1000);
    EXPECT_EQ(sndSlotGet(id)->playing, 1);
    // The sleep lets the device finish the file and the update then finds the sound ended. The
    // bound of 100 rounds keeps a sound that never ends from hanging the test.
    for (int i = 0; i < 100 && sndSlotGet(id)->inUse; ++i) {
        platSleepMs(20);
        at(1000 + 20 * uint32_t(i));
    }
    EXPECT_EQ(sndSlotGet(id)->inUse, 0);
    EXPECT_EQ(sndSlotChannelsHeld(), 0);
}

TEST_F(SlotTest, FullChannelsAreTakenOnlyFromFinishedLowerPriorityHolders)
{
    // 255 endless holders of priority 5 and one of priority 1 that the test ends by hand.
    for (int i = 0; i < SND_CHANNEL_COUNT - 1; ++i)
        ASSERT_GT(sndSlotPlayLoop("sounds/engine.wav", 5, 1.0f, 1.0f), 0);
    const int shortOne = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    ASSERT_GT(shortOne, 0);
    sndSlotSetEndCallback(shortOne, recordEnd);
    at(1000);
    ASSERT_EQ(sndSlotChannelsHeld(), SND_CHANNEL_COUNT);

    // While everything plays, any newcomer is freed.
    g_events.clear();
    // Priority 100 doesn't help: a channel is taken only from a holder whose sound has already
    // ended, and none has.
    const int early = sndSlotPlayOnce("sounds/shot.wav", 100, 1.0f, 1.0f);
    // There is time to set the callback, because the slot is merely queued; the refusal comes with
    // the next update.
    sndSlotSetEndCallback(early, recordEnd);
    at(1010);
    EXPECT_EQ(g_events, std::vector<std::string>{"end " + std::to_string(early)});

    // The low holder's sound ends without an update noticing; then come an equal and a higher
    // priority: the equal one is refused, the higher one takes the channel.
    sndsStop(sndSlotGet(shortOne)->sound);
    g_events.clear();
    const int equal = sndSlotPlayOnce("sounds/shot.wav", 1, 1.0f, 1.0f);
    sndSlotSetEndCallback(equal, recordEnd);
    const int higher = sndSlotPlayOnce("sounds/shot.wav", 2, 1.0f, 1.0f);
    // The callback below is a plain function pointer and can't capture, so the id is passed
    // through a static.
    static int s_higher;
    s_higher = higher;
    sndSlotSetEndCallback(shortOne, [](int id, void*) {
        // Records whether the newcomer was already playing, to show that the old holder is ended
        // before its channel is used again.
        g_events.push_back("end " + std::to_string(id) + (sndSlotGet(s_higher)->playing ? " after" : " before"));
    });
    at(1020);
    // The walk goes from newest to oldest. `higher` comes first and takes the channel of the
    // finished holder; `equal` then finds nothing to take and is refused. The holder, being older,
    // would have had its own turn only after both.
    const std::vector<std::string> expected = {"end " + std::to_string(shortOne) + " before",
                                               "end " + std::to_string(equal)};
    EXPECT_EQ(g_events, expected);
    EXPECT_EQ(sndSlotGet(higher)->playing, 1);
    // One holder left and one came in, so the count is still at the limit.
    EXPECT_EQ(sndSlotChannelsHeld(), SND_CHANNEL_COUNT);
}

// A newcomer of the same priority never takes the channel of a finished holder: it is refused,
// and the holder goes only because its own sound ended.
TEST_F(SlotTest, FinishedHolderOfEqualPriorityIsNotTakenByANewcomer)
{
    for (int i = 0; i < SND_CHANNEL_COUNT - 1; ++i)
        ASSERT_GT(sndSlotPlayLoop("sounds/engine.wav", 5, 1.0f, 1.0f), 0);
    const int holder = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    ASSERT_GT(holder, 0);
    at(1000);
    ASSERT_EQ(sndSlotChannelsHeld(), SND_CHANNEL_COUNT);
    // As in the test above, the holder's sound is over but its channel is still held when the
    // newcomer asks for one.
    sndsStop(sndSlotGet(holder)->sound);
    g_events.clear();
    sndSlotSetEndCallback(holder, recordEnd);
    const int equal = sndSlotPlayOnce("sounds/shot.wav", 1, 1.0f, 1.0f);
    sndSlotSetEndCallback(equal, recordEnd);
    at(1010);
    std::vector<std::string> events = g_events;
    // Both slots end within the same update. The order isn't part of what is tested, so both lists
    // are sorted.
    std::sort(events.begin(), events.end());
    std::vector<std::string> expected = {"end " + std::to_string(holder), "end " + std::to_string(equal)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected);
    EXPECT_EQ(sndSlotGet(equal)->inUse, 0);
    // The finished holder gave up its channel and the newcomer had already been refused, so one
    // channel is free.
    EXPECT_EQ(sndSlotChannelsHeld(), SND_CHANNEL_COUNT - 1);
}

TEST_F(SlotTest, PlayingLoopThatMovesBeyondItsMaximumDistanceIsFreed)
{
    const int near = placeAt(10.0, "sounds/engine.wav");
    const int far = placeAt(10.0, "sounds/engine.wav");
    for (int id : {near, far}) {
        sndSlotSetKind(id, SND_KIND_LOOP);
        // Both loops start at once at 10 m, well within range, so what follows tests the distance
        // of a playing sound and not the refusal at the start.
        sndSlotSetFlags(id, SND_SLOT_START_NOW);
        sndSlotSetEndCallback(id, recordEnd);
        ASSERT_EQ(sndSlotStart(id), 1);
    }
    at(1000);
    ASSERT_EQ(sndSlotGet(far)->playing, 1);
    g_events.clear();
    // The two loops end up 10 m inside and 10 m outside the limit, measured from the listener at x
    // 1.
    sndSlotSetPosition(near, 1.0 + SND_DEFAULT_MAX_DISTANCE - 10.0, 0.0, 0.0);
    sndSlotSetPosition(far, 1.0 + SND_DEFAULT_MAX_DISTANCE + 10.0, 0.0, 0.0);
    at(1010);
    EXPECT_EQ(g_events, std::vector<std::string>{"end " + std::to_string(far)});
    EXPECT_EQ(sndSlotGet(far)->inUse, 0);
    EXPECT_EQ(sndSlotGet(near)->playing, 1);
    EXPECT_EQ(sndSlotChannelsHeld(), 1);
}

TEST_F(SlotTest, SecondaryKindScalesOnlyPositionalSounds)
{
    sndSlotSetSecondaryVolume(0.5f);
    sndSlotSetMasterVolume(0.8f);
    // Loops, so that no sound ends on its own while the test looks.
    const int positional = placeAt(10.0, "sounds/engine.wav");
    sndSlotSetKind(positional, SND_KIND_LOOP_SECONDARY);
    const int flat = sndSlotAlloc();
    sndSlotSetName(flat, "sounds/engine.wav");
    sndSlotSetKind(flat, SND_KIND_LOOP_SECONDARY);
    sndSlotSetMode(flat, SND_MODE_FLAT);
    sndSlotInitVolume(flat, 1.0f);
    const int unscaled = placeAt(10.0, "sounds/engine.wav");
    sndSlotSetKind(unscaled, SND_KIND_LOOP);
    sndSlotSetFlags(unscaled, SND_SLOT_NO_MASTER);
    ASSERT_EQ(sndSlotStart(positional), 1);
    ASSERT_EQ(sndSlotStart(flat), 1);
    ASSERT_EQ(sndSlotStart(unscaled), 1);
    // Starting turns the secondary kind into an ordinary loop and keeps the difference in a field
    // of its own, so `kind` no longer tells the two apart afterwards.
    EXPECT_EQ(sndSlotGet(positional)->kind, SND_KIND_LOOP);
    EXPECT_EQ(sndSlotGet(positional)->secondary, 1);
    at(1000);
    // The positional one gets both factors, 1.0 * 0.5 * 0.8 = 0.4. The flat one skips the
    // secondary factor and gets 0.8, and the flag keeps the master volume off the last one,
    // leaving 1.0.
    EXPECT_FLOAT_EQ(sndSlotGet(positional)->effectiveVolume, 0.4f);
    EXPECT_FLOAT_EQ(sndSlotGet(flat)->effectiveVolume, 0.8f);
    EXPECT_FLOAT_EQ(sndSlotGet(unscaled)->effectiveVolume, 1.0f);
    // A muted crew position silences everything, flag 0x8 included.
    sndSlotMutePosition(0);
    at(1010);
    EXPECT_EQ(sndSlotGet(positional)->effectiveVolume, 0.0f);
    EXPECT_EQ(sndSlotGet(flat)->effectiveVolume, 0.0f);
    EXPECT_EQ(sndSlotGet(unscaled)->effectiveVolume, 0.0f);
    // The applied volume is checked as well, since a mute that stayed in the computed value would
    // not silence the sound.
    EXPECT_EQ(sndSlotGet(unscaled)->appliedVolume, 0.0f);
    sndSlotUnmutePosition(0);
    at(1020);
    EXPECT_FLOAT_EQ(sndSlotGet(unscaled)->effectiveVolume, 1.0f);
    // Other crew positions' flags don't matter.
    sndSlotMutePosition(3);
    at(1030);
    EXPECT_FLOAT_EQ(sndSlotGet(unscaled)->effectiveVolume, 1.0f);
}

TEST_F(SlotTest, MaxPlayTimeEndsLoopsButNotOneShots)
{
    const int loop = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    const int once = sndSlotPlayOnce("sounds/shot.wav", 1, 1.0f, 1.0f);
    sndSlotSetDuration(loop, 50);
    sndSlotSetDuration(once, 50);
    at(1000);
    at(1049);
    // Playing began at 1000, so at 1049 the loop has had 49 of its 50 ms; the next millisecond
    // ends it.
    EXPECT_EQ(sndSlotGet(loop)->inUse, 1);
    at(1050);
    EXPECT_EQ(sndSlotGet(loop)->inUse, 0);
    EXPECT_EQ(sndSlotGet(once)->inUse, 1) << "a kind 200 sound plays to its end";
}

TEST_F(SlotTest, EndNowCountsFromTheStartTime)
{
    const int id = placeAt(200.0, "sounds/engine.wav");
    sndSlotSetKind(id, SND_KIND_LOOP);
    // At 200 m the sound is started at 1000 but delayed by a second, so start time and play start
    // differ, which this test depends on.
    ASSERT_EQ(sndSlotStart(id), 1);
    at(2000);
    ASSERT_EQ(sndSlotGet(id)->playing, 1);
    sndSlotEndNow(id);
    // The limit is the time since the start, 2000 - 1000 = 1000, but it is measured against the
    // time spent playing. Playing began at 2000, so the loop goes on until 3000 and doesn't end on
    // the spot.
    EXPECT_EQ(sndSlotGet(id)->maxPlayTime, 1000);
    at(2999);
    EXPECT_EQ(sndSlotGet(id)->inUse, 1);
    at(3000);
    EXPECT_EQ(sndSlotGet(id)->inUse, 0);
}

TEST_F(SlotTest, SettersClamp)
{
    const int id = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    at(1000);
    // Pitch is capped at 1.0, although a record would take up to 2.0.
    sndSlotSetPitch(id, 1.5f);
    EXPECT_EQ(sndSlotGet(id)->pitch, 1.0f);
    sndSlotSetPitch(id, 0.5f);
    EXPECT_EQ(sndSlotGet(id)->appliedPitch, 0.5f);
    sndSlotSetPitch(id, 0.0f); // below what a record accepts
    // The applied pitch keeps the last value the record accepted, as 0 lies below its lower limit
    // of 1/1024.
    EXPECT_EQ(sndSlotGet(id)->appliedPitch, 0.5f);
    sndSlotSetVolume(id, -3.0f);
    EXPECT_EQ(sndSlotGetVolume(id), 0.0f);
    sndSlotSetVolume(id, 7.0f);
    EXPECT_EQ(sndSlotGetVolume(id), 1.0f);
    // Values this close to zero are stored as 0 rather than as a tiny volume.
    sndSlotSetVolume(id, 0.0000005f);
    EXPECT_EQ(sndSlotGetVolume(id), 0.0f);
    EXPECT_EQ(sndSlotSetMasterVolume(2.0f), 1);
}

TEST_F(SlotTest, AttachedSlotsFollowTheObjectIndex)
{
    OBJECT* o = obNewWorldObject();
    ASSERT_NE(o, nullptr);
    // The diagonal makes the matrix an identity, and element 12 is its x translation, so the
    // object sits at render x 20.
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
    o->matrix[12] = 20.0f; // render x 20: 19 m from the listener
    const int a = sndSlotPlayAttached("sounds/engine.wav", 1, 0, 0, 0, 0, 0, o);
    const int b = sndSlotPlayAttached("sounds/engine.wav", 1, 0, 0, 0, 0, 0, o);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(o->flags2 & OBJECT2_ATTACHMENTS, 0u);
    // The index counts slots, not objects: two sounds on one object make two entries.
    EXPECT_EQ(sndSlotObjectIndexCount(), 2);
    at(1000);
    EXPECT_EQ(sndSlotGet(a)->playing, 1);
    EXPECT_FLOAT_EQ(sndSlotGet(a)->distanceSq, 19.0f * 19.0f);
    sndSlotFree(a);
    // Freeing one sound takes out just its own entry; the other stays attached and goes on.
    EXPECT_EQ(sndSlotObjectIndexCount(), 1);
    EXPECT_EQ(sndSlotGet(b)->inUse, 1);
    g_events.clear();
    sndSlotSetEndCallback(b, recordEnd);
    // The object's sounds end through the normal path, so the callback runs and the index is
    // emptied. `o` must not be used after this.
    obDeleteObject(o); // removes its sounds on the way out
    EXPECT_EQ(g_events, std::vector<std::string>{"end " + std::to_string(b)});
    EXPECT_EQ(sndSlotObjectIndexCount(), 0);
    EXPECT_EQ(sndSlotGet(b)->inUse, 0);
    // An unregistered object is not attached.
    OBJECT stray{};
    const int c = sndSlotAlloc();
    // The object lives on the stack and was never registered, so nothing would remove its entry on
    // deletion. The attach is refused and the slot keeps no pointer.
    sndSlotAttachObject(c, &stray);
    EXPECT_EQ(sndSlotGet(c)->object, nullptr);
    EXPECT_EQ(sndSlotObjectIndexCount(), 0);
}

TEST_F(SlotTest, StoppedLoopLeavesItsTrailAtTheSamePlace)
{
    // Both trails are cached before any loop starts, as the loop's record settles at load time
    // whether it has one. The slash style differs between cache and slot names, and the trail's
    // name keeps the style of the slot's.
    ASSERT_EQ(sndsPlatformLoadTrail("sounds\\engine.wav", 0.0f), 1);
    ASSERT_EQ(sndsPlatformLoadTrail("sounds/v1.5/gun.wav", 0.0f), 1);
    struct Row {
        const char* name;
        int flags;
        const char* trail; // null: none
    };
    const Row rows[] = {
        {"sounds\\engine.wav", 0, "sounds\\engine_trail.wav"},
        {"sounds/v1.5/gun.wav", 0, "sounds/v1.5/gun_trail.wav"},
        {"sounds/engine.wav", SND_SLOT_NO_TRAIL, nullptr},
        {"sounds/shot.wav", 0, nullptr},
    };
    for (const Row& r : rows) {
        const int id = placeAt(30.0, r.name, 7);
        sndSlotSetKind(id, SND_KIND_LOOP);
        sndSlotSetFlags(id, r.flags);
        ASSERT_EQ(sndSlotStart(id), 1);
        // The loop has to be playing when it is freed, so this update comes first. 30 m is near
        // enough for no delay.
        at(1000);
        ASSERT_EQ(sndSlotGet(id)->playing, 1) << r.name;
        sndSlotFree(id);
        const SOUND_SLOT* t = sndSlotGet(id); // the trail takes the id just freed? no: a new one
        int trailId = -1;
        // The trail gets a slot of its own whose id isn't returned, so it is found by its name.
        for (int k = 1; k <= SND_SLOT_COUNT; ++k)
            if (sndSlotGet(k)->inUse && std::string(sndSlotGet(k)->name).find("_trail") != std::string::npos)
                trailId = k;
        (void)t;
        if (!r.trail) {
            EXPECT_EQ(trailId, -1) << r.name;
            continue;
        }
        ASSERT_GT(trailId, 0) << r.name;
        const SOUND_SLOT* s = sndSlotGet(trailId);
        EXPECT_STREQ(s->name, r.trail);
        EXPECT_EQ(s->kind, SND_KIND_ONCE);
        EXPECT_NE(s->flags & SND_SLOT_START_NOW, 0);
        // Priority and position are taken over from the loop: 7 as passed to placeAt(), and x 1 +
        // 30 = 31.
        EXPECT_EQ(s->priority, 7);
        EXPECT_EQ(s->position[0], 31.0);
        // No update has run since the free; the trail plays already because it carries the
        // start-now flag.
        EXPECT_EQ(s->playing, 1);
        // Set before the free so that the trail leaves no trail of its own for the next row's
        // search to find.
        sndSlotSetFlags(trailId, SND_SLOT_NO_TRAIL);
        sndSlotFree(trailId);
    }
}

namespace {
int g_victim = 0;
int g_reissued = 0;
// A frame callback that frees another slot in the middle of the walk. Setting g_victim to 0 makes
// it act once, though it may be called on later frames.
void freeVictim(SOUND_SLOT*)
{
    if (g_victim > 0) {
        sndSlotFree(g_victim);
        g_victim = 0;
    }
}
void freeAndReissue(SOUND_SLOT*)
{
    if (g_victim > 0) {
        sndSlotFree(g_victim);
        // The id freed last is handed out first, so this allocation gets the victim's id back
        // within the same walk.
        g_reissued = sndSlotAlloc();
        sndSlotSetName(g_reissued, "sounds/engine.wav");
        sndSlotSetMode(g_reissued, SND_MODE_FLAT);
        g_victim = 0;
    }
}
} // namespace

TEST_F(SlotTest, CallbackFreeingTheNextSlotMidWalk)
{
    // The walk runs newest first: the callback of `first` frees `next` before its turn.
    const int next = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    const int first = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    g_events.clear();
    sndSlotSetEndCallback(next, recordEnd);
    // Set before the update, as the callback reads it during the walk.
    g_victim = next;
    sndSlotSetFrameCallback(first, freeVictim);
    at(1000);
    // The victim's end callback ran once, and the walk went on without visiting the slot that had
    // left it.
    EXPECT_EQ(g_events, std::vector<std::string>{"end " + std::to_string(next)});
    EXPECT_EQ(sndSlotGet(next)->inUse, 0);
    EXPECT_EQ(sndSlotGet(first)->playing, 1);
}

TEST_F(SlotTest, DeferredFreeSparesAReissuedId)
{
    // `doomed` fails its channel claim (no such file) and is set aside to be freed after the
    // walk; the callback of the older `owner`, walked later, frees it and takes its id again.
    const int owner = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    const int doomed = sndSlotPlayLoop("sounds/missing.wav", 1, 1.0f, 1.0f);
    // The missing file isn't noticed yet: the loop is only queued, and the claim fails in the
    // update.
    ASSERT_GT(doomed, 0);
    g_victim = doomed;
    g_reissued = 0;
    sndSlotSetFrameCallback(owner, freeAndReissue);
    at(1000);
    // If another id had come back, the checks below would say nothing about the deferred free.
    ASSERT_EQ(g_reissued, doomed);
    // The id is the same but its owner is new, so the free set aside earlier must recognise that
    // it no longer applies.
    EXPECT_EQ(sndSlotGet(g_reissued)->inUse, 1) << "the new owner keeps its slot";
    EXPECT_STREQ(sndSlotGet(g_reissued)->name, "sounds/engine.wav");
}

TEST_F(SlotTest, EndCallbackFreeingItsOwnSlotRunsOnce)
{
    const int id = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    static int s_calls;
    // The static keeps its value when the test is run again in the same process.
    s_calls = 0;
    sndSlotSetEndCallback(id, [](int self, void*) {
        ++s_calls;
        // Frees the slot that is being freed. This inner call must neither run the callback again
        // nor put the id on the free list a second time.
        sndSlotFree(self);
    });
    at(1000);
    sndSlotFree(id);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(sndSlotGet(id)->inUse, 0);
    EXPECT_EQ(sndSlotChannelsHeld(), 0);
    EXPECT_EQ(sndSlotAlloc(), id);
    // Had the id been pushed twice, the second allocation would return it again and two owners
    // would share one slot.
    EXPECT_NE(sndSlotAlloc(), id) << "pushed on the free list once";
}

TEST_F(SlotTest, VehicleAndOwnerTablesAreCleared)
{
    Vehicle v{};
    // -1 marks an entry without a sound. Zeroed memory won't do for that, so the table is filled
    // first.
    for (int32_t& s : v.soundSlots)
        s = -1;
    v.soundSlots[3] = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    v.soundSlots[9] = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    // The id is copied because the call below overwrites the table entry.
    const int held = v.soundSlots[3];
    EXPECT_EQ(sndSlotFreeVehicleSounds(&v), 1);
    EXPECT_EQ(v.soundSlots[3], -1);
    EXPECT_EQ(v.soundSlots[9], -1);
    EXPECT_EQ(sndSlotGet(held)->inUse, 0);
    EXPECT_EQ(sndSlotFreeVehicleSounds(nullptr), 0);
    FxInstance fx{};
    fx.soundSlot = sndSlotPlayOnce("sounds/shot.wav", 1, 1.0f, 1.0f);
    sndSlotFreeOwned(&fx);
    // The id is read from `fx` once more after the free, which works as long as the call leaves
    // the field as it was.
    EXPECT_EQ(sndSlotGet(fx.soundSlot)->inUse, 0);
    sndSlotFreeOwned(nullptr);
}

TEST_F(SlotTest, WithoutPositionalProcessingVolumesAreSetPlainly)
{
    // Switched off before the slots are started, so they take the plain path from the beginning.
    prefAppB3dsoundenable = 0;
    sndSlotSetMasterVolume(0.5f);
    sndSlotSetSecondaryVolume(0.5f);
    const int flat = sndSlotPlayLoop("sounds/engine.wav", 1, 0.8f, 1.0f);
    const int world = placeAt(10.0, "sounds/engine.wav");
    sndSlotSetKind(world, SND_KIND_LOOP_SECONDARY);
    ASSERT_EQ(sndSlotStart(world), 1);
    at(1000);
    EXPECT_EQ(sndSlotGet(flat)->playing, 1);
    EXPECT_FLOAT_EQ(sndSlotGet(flat)->effectiveVolume, 0.4f);
    // Both factors apply here too: 1.0 * 0.5 * 0.5 = 0.25. The flat loop gets the master volume
    // alone, 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(sndSlotGet(world)->effectiveVolume, 0.25f);
    // From the next update the record keeps the render position with z negated; the device is
    // not told.
    at(1005);
    const SOUND_RECORD* r = sndSlotGet(world)->sound;
    ASSERT_NE(r, nullptr);
    // The position kept is the render one, 1 + 10 = 11, not the distance of 10 from the listener.
    EXPECT_FLOAT_EQ(r->position[0], 11.0f);
    // Muting has to work without positional processing as well, for world and flat sounds alike.
    sndSlotMutePosition(0);
    at(1010);
    EXPECT_EQ(sndSlotGet(world)->effectiveVolume, 0.0f);
    EXPECT_EQ(sndSlotGet(flat)->effectiveVolume, 0.0f);
}
