// Wound effects over the sound slots of the dummy driver: ear ringing and heartbeat of an
// explosion, delayed hit sounds, breathing, the head-shake hint and the shake's life.
#include "../../../tests/fakes/player_vehicle.h"
#include "../../sound/tests/sound_fixture.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "fx/fxmgr.h"
#include "hud/pers.h"
#include "hud/pershit.h"
#include "hud/persview.h"
#include "hud/persweap.h"
#include "net/netjournal.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/veh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The wound state, the sound slots, the clock and the screen jolts are globals, so this fixture
// puts each of them back before a test and drops the sounds after it. The tests advance
// gmlpFrameTime by hand, which makes each delay exact.
class Wound : public SoundTest {
protected:
    // The base fixture and the dummy driver come up before the slots are initialised. A failed
    // start ends SetUp at the assertion, and the test body is then not run.
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(startDummy());
        uiSetInGameStandIn(true);
        persResetCrewConditions();
        sndSlotInit();
        netJournalClear();
        vehSetBailedOutStandIn(0);
        // The clock starts well above 0 because a hit entry with a due time of 0 counts as free.
        // Expected times below are offsets from this value.
        gmlpFrameTime = 50000;
        // With no eye offset a blast position reads directly as a distance: {1.3, 0, 0} lies 1.3
        // from the eye.
        persFreeEye().eyeOffset = {0, 0, 0};
        fxClearScreenEffects();
        reset();
    }
    void TearDown() override
    {
        // The player state forgets its sound ids before the slots are freed, so no id is left
        // naming a freed slot.
        reset();
        sndSlotFreeAll();
        uiSetInGameStandIn(false);
        SoundTest::TearDown();
    }
    // An id of 0 means that no sound is held. The breath counter starts at 10 and is counted down
    // by the breathing, so it sets how many breaths a test can see.
    void reset()
    {
        PersPlayerState& s = *persGetPlayerState();
        s.shakeValue = 0;
        s.shakeStart = s.shakeDuration = 0;
        s.earRingSound = s.heartbeatSound = s.breathingSound = s.painSound = 0;
        s.breathCounter = 10;
        s.breathIntensity = 0;
        s.nextBreathTime = s.nextExertionCheck = 0;
        s.deathKind = 0;
        s.headShakeTime = 0;
        persCancelDelayedHitSounds();
    }
    PersPlayerState& s() { return *persGetPlayerState(); }
};

// All the effects of one blast scale with the closeness o. With o = 0.50029 the shake lasts 2501,
// which is 5000 x o without the fraction, the jolt has strength o x 2.6915 = 1.3465, and the
// ringing has volume o / 2 = 0.25.
TEST_F(Wound, ABlastNearTheEye)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    const double at[3] = {1.3, 0, 0};
    // The true root of 1.69 is 1.3 and would give a closeness of 0.517 and a duration near 2585.
    // The exact 2501 below therefore depends on the approximate root being used.
    persEarRinging(100, at);
    // b = 100^0.215 = 2.6915; the bit square root of 1.69 is 1.345; closeness 1 - 1.345 / b.
    const float o = 1 - 1.345f / std::pow(100.0f, 0.215f);
    EXPECT_NEAR(o, 0.50029f, 1e-4);
    EXPECT_EQ(s().shakeValue, 0.05f);
    EXPECT_EQ(s().shakeDuration, 2501u);
    // The blast's jolt of the screen for the position the player holds.
    const FxJolt* jolt = fxJoltEntry(0, persGetCrewPosition());
    ASSERT_NE(jolt, nullptr);
    EXPECT_EQ(jolt->active, 1);
    EXPECT_NEAR(jolt->strength, o * std::pow(100.0f, 0.215f), 2e-3);
    EXPECT_EQ(jolt->duration, 2501);
    ASSERT_GT(s().earRingSound, 0);
    ASSERT_GT(s().heartbeatSound, 0);
    const SOUND_SLOT* ring = sndSlotGet(s().earRingSound);
    const SOUND_SLOT* heart = sndSlotGet(s().heartbeatSound);
    // Both sounds may play 1000 longer than the shake: 2501 + 1000 = 3501.
    EXPECT_EQ(ring->maxPlayTime, 3501);
    EXPECT_EQ(heart->maxPlayTime, 3501);
    EXPECT_STREQ(ring->name, "sounds/ear_ringing.wav");
    EXPECT_NEAR(ring->volume, o * 0.5f, 1e-4);
    EXPECT_NEAR(ring->pitch, 0.7f, 1e-6);
    EXPECT_NEAR(heart->volume, o, 1e-4);
    EXPECT_TRUE(persIsHeartbeatPlaying());

    // A second explosion while the shake runs changes nothing.
    const int ringId = s().earRingSound;
    // This blast is stronger and nearer, with a closeness of about 0.95. Unchanged values show
    // that the running shake is kept, not replaced by the larger one.
    const double nearer[3] = {0.2, 0, 0};
    persEarRinging(1000, nearer);
    EXPECT_EQ(s().shakeDuration, 2501u);
    EXPECT_EQ(s().earRingSound, ringId);
    EXPECT_NEAR(sndSlotGet(ringId)->volume, o * 0.5f, 1e-4);
    EXPECT_EQ(fxJoltEntry(0, persGetCrewPosition())->duration, 2501) << "no second jolt";
}

// The reach b is 2.69 for a strength of 100, so a distance of 3 would make the closeness negative.
// Strength 0.0001 has a reach of only about 0.14 against a distance of 1. The effects are checked
// once after all four calls, so a single call that took effect would show.
TEST_F(Wound, BlastsThatDoNothing)
{
    const double far[3] = {3, 0, 0};
    const double nan[3] = {NAN, 0, 0};
    const double at[3] = {1, 0, 0};
    persEarRinging(100, far);    // beyond b
    persEarRinging(100, nan);    // not finite
    persEarRinging(0.0001f, at); // no blast
    persEarRinging(100, nullptr);
    EXPECT_EQ(s().shakeValue, 0.0f);
    EXPECT_EQ(s().earRingSound, 0);
    EXPECT_EQ(fxJoltEntry(0, persGetCrewPosition())->active, 0);
}

// The first of several hits is due at once with 0.7 x 5 / 10 = 0.35. The others get a random delay
// below 500 ms and a random volume: 5 / 2 x (r + 0.5) / 10 runs from 0.125 for r = 0 to 0.375 for
// r = 1.
TEST_F(Wound, QueuedHitsPlayNowAndWithinHalfASecond)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    tank.type.hitEnergyMaxVolume = 10;
    std::snprintf(tank.type.hitSound[0], 32, "hit0.wav");
    std::snprintf(tank.type.hitSound[1], 32, "hit1.wav");
    std::snprintf(tank.type.hitSound[2], 32, "hit2.wav");
    OBJECT part{};
    persQueueHitSounds(&part, 3, 5);
    int queued = 0;
    for (const auto& h : s().hits) {
        if (!h.due)
            continue;
        ++queued;
        // The unsigned difference is read as signed, so an entry due in the past comes out
        // negative and fails the check below instead of looking like a huge delay.
        const int32_t in = int32_t(h.due - gmlpFrameTime);
        if (in == 0 && std::fabs(h.volume - 0.35f) < 1e-6f)
            continue; // the first: 0.7 of the strength at once
        EXPECT_GE(in, 0);
        EXPECT_LT(in, 500);
        // strength / 2 x (r + 0.5) over the reference 10.
        EXPECT_GE(h.volume, 0.125f - 1e-6f);
        EXPECT_LE(h.volume, 0.375f + 1e-6f);
    }
    EXPECT_EQ(queued, 3);
    persWoundEffects();
    int left = 0;
    // Only entries still in the future are counted here. If an entry that was due had stayed in
    // the queue, stillQueued would exceed this number.
    for (const auto& h : s().hits)
        left += h.due != 0 && int32_t(h.due - gmlpFrameTime) > 0;
    int stillQueued = 0;
    for (const auto& h : s().hits)
        stillQueued += h.due != 0;
    EXPECT_EQ(stillQueued, left) << "every due entry played and was freed";
    // The longest delay is 499 ms, so after 500 ms no entry can still be waiting.
    gmlpFrameTime += 500;
    persWoundEffects();
    for (const auto& h : s().hits)
        EXPECT_EQ(h.due, 0u);

    // Nothing without an object or hits; a single hit is at full share, capped at 1.
    persQueueHitSounds(nullptr, 3, 5);
    persQueueHitSounds(&part, 0, 5);
    // 50 over the reference 10 would be 5, hence the cap at 1. Finding just one entry afterwards
    // also proves that the two calls before queued nothing.
    persQueueHitSounds(&part, 1, 50);
    int single = 0;
    for (const auto& h : s().hits)
        if (h.due) {
            ++single;
            EXPECT_EQ(h.volume, 1.0f);
        }
    EXPECT_EQ(single, 1);
}

// The first index of fxJoltEntry tells the kinds of jolt apart: 0 is the one a blast sets, 1 the
// one a wound sets. Both are read, so a hit that landed in the wrong entry would be noticed.
TEST_F(Wound, AHitOnASoldierJoltsTheScreenAsAWoundAndOnATankNot)
{
    for (const int category : {VEH_TYPE_PERSON, VEH_TYPE_GROUND}) {
        // The soldier's round leaves its wound jolt active. Without this the tank's round would
        // find it and fail.
        fxClearScreenEffects();
        FakePlayerVehicle v(category);
        OBJECT part{};
        persQueueHitSounds(&part, 1, 5);
        persWoundEffects();
        const FxJolt* wound = fxJoltEntry(1, persGetCrewPosition());
        ASSERT_NE(wound, nullptr);
        EXPECT_EQ(wound->active, category == VEH_TYPE_PERSON ? 1 : 0) << category;
        if (category == VEH_TYPE_PERSON) {
            EXPECT_EQ(wound->strength, 1.0f);
            EXPECT_EQ(wound->duration, 1000);
        }
        EXPECT_EQ(fxJoltEntry(0, persGetCrewPosition())->active, 0) << "a hit is no blast";
        // Queue entries keep the address of the object that was hit, and part ends with this round
        // of the loop.
        persCancelDelayedHitSounds();
    }
}

// A breath is recognised by the counter changing. The first one has volume 0.1 x 0.0045 + 0.0005 =
// 0.00095 and is followed by a pause of 1200 - 70 + 780 = 1910 ms.
TEST_F(Wound, TenBreathsWithShorteningPauses)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    int breaths = 0;
    int lastCounter = s().breathCounter;
    uint32_t firstPause = 0;
    // The limit of 2000 frames of 10 ms gives the breaths 20 seconds, so a counter that never
    // reached 0 would fail the count below and not hang the test.
    for (int frame = 0; frame < 2000 && s().breathCounter > 0; ++frame) {
        persWoundEffects();
        if (s().breathCounter != lastCounter) {
            ++breaths;
            lastCounter = s().breathCounter;
            if (breaths == 1) {
                // The pause runs from the frame of the breath, so it has to be read before the
                // clock moves on.
                firstPause = s().nextBreathTime - gmlpFrameTime;
                ASSERT_GT(s().breathingSound, 0);
                EXPECT_NEAR(sndSlotGet(s().breathingSound)->volume, 0.1f * 0.0045f + 0.0005f, 1e-6);
            }
        }
        gmlpFrameTime += 10;
    }
    EXPECT_EQ(breaths, 10);
    EXPECT_EQ(firstPause, uint32_t(1200 - 70 + 780));
    // The counter at 0: no breath more.
    const uint32_t next = s().nextBreathTime;
    // 5000 ms is far beyond the longest pause, so it is the counter, not the clock, that holds
    // back another breath.
    gmlpFrameTime += 5000;
    persWoundEffects();
    EXPECT_EQ(s().nextBreathTime, next);
}

// persHeadShake returns 0 when it raises the hint, here at 0, 1200 and 2400. A refused call does
// not restart the wait: 1200 is accepted although 1199 was refused just before.
TEST_F(Wound, TheHintAtMostOncePer1200Ms)
{
    const uint32_t t0 = gmlpFrameTime;
    const uint32_t at[] = {0, 100, 1199, 1200, 1300, 2399, 2400};
    int raised = 0;
    for (uint32_t dt : at) {
        gmlpFrameTime = t0 + dt;
        raised += persHeadShake(dt % 2 ? "common.headshake.notarmed" : nullptr) == 0;
    }
    EXPECT_EQ(raised, 3);
    EXPECT_EQ(netJournalCount("persHeadShake"), 3);
}

// Two functions touch the shake each frame. camUpdateView has to leave it alone, while persUpdate
// ends it once its time is over.
TEST_F(Wound, AShakeLastsItsDurationThroughTheCamera)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    persSetTimedValue(0.05f, 1000);
    camUpdateView();
    EXPECT_EQ(s().shakeValue, 0.05f) << "the camera keeps the shake";
    gmlpFrameTime += 500;
    persUpdate();
    camUpdateView();
    EXPECT_EQ(s().shakeValue, 0.05f);
    // 500 + 501 = 1001, one past the duration of 1000.
    gmlpFrameTime += 501;
    persUpdate();
    EXPECT_EQ(s().shakeValue, 0.0f) << "run out";
    // Cleared by small values, no duration, and after a bail-out.
    persSetTimedValue(0.0001f, 1000);
    EXPECT_EQ(s().shakeValue, 0.0f);
    persSetTimedValue(0.05f, 0);
    EXPECT_EQ(s().shakeValue, 0.0f);
    vehSetBailedOutStandIn(1);
    persSetTimedValue(0.05f, 1000);
    EXPECT_EQ(s().shakeValue, 0.0f);
    vehSetBailedOutStandIn(0);
}

// The secondary volume is 1 less what the openings take off, while the master volume follows the
// ringing ears. The closed canopy takes 0.2 and the open hatch none of its 0.5, which leaves 0.8.
TEST_F(Wound, TheHearingAndTheOpeningsSetTheSlotLevels)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    OwnVehicleState* own = tank.own();
    // Canopy closed (its closed volume 0.2 off), hatch open (its open volume nothing off).
    own->crew.canopyClosedVolume[0] = 0.2f;
    own->crew.hatchClosedVolume[0] = 0.5f;
    own->openness[0][0] = 0;
    own->openness[0][1] = 1;
    s().viewMode = 0;
    persWoundEffects();
    EXPECT_EQ(sndSlotGetMasterVolume(), 1.0f);
    EXPECT_NEAR(sndSlotGetSecondaryVolume(), 0.8f, 1e-6);
    // The invert flag reads the canopy's openness the other way round: open, nothing off.
    own->openingInvert[0][0] = 1;
    persWoundEffects();
    EXPECT_NEAR(sndSlotGetSecondaryVolume(), 1.0f, 1e-6);
    own->openingInvert[0][0] = 0;
    // An always exposed position hears the outside in full; so does the outside view.
    own->crew.alwaysExposed[0] = 1;
    persWoundEffects();
    EXPECT_EQ(sndSlotGetSecondaryVolume(), 1.0f);
    own->crew.alwaysExposed[0] = 0;
    // This extra pass brings the level back down from 1 with the canopy closed, so the 1 expected
    // next can only come from the outside view.
    persWoundEffects();
    s().viewMode = 1;
    persWoundEffects();
    EXPECT_EQ(sndSlotGetSecondaryVolume(), 1.0f);
    // Ringing ears hear a tenth of everything.
    s().earRingSound = 7;
    persWoundEffects();
    EXPECT_NEAR(sndSlotGetMasterVolume(), 0.1f, 1e-6);
    s().earRingSound = 0;
    persWoundEffects();
    EXPECT_EQ(sndSlotGetMasterVolume(), 1.0f);
    s().viewMode = 0;
}

// The report passes its energy on to the delayed hit queue. Entries may stand in any order, so the
// immediate thump is searched for by its volume, 0.7 x 500 / 1000 = 0.35.
TEST_F(Wound, AHitReportOnTheOwnVehicleQueuesItsThumps)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    tank.type.hitEnergyMaxVolume = 1000;
    OBJECT part{};
    persHitFeedback(&part, 2, 500);
    std::vector<float> volumes;
    for (const auto& h : s().hits)
        if (h.due) {
            EXPECT_EQ(h.object, &part);
            volumes.push_back(h.volume);
        }
    ASSERT_EQ(volumes.size(), 2u);
    // The first at once with 0.7 of 500 J over the type's 1000 J.
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(), [](float v) { return std::fabs(v - 0.35f) < 1e-6f; }));
    // The queue is emptied first, so an entry found after the next call could only come from the
    // null object.
    persCancelDelayedHitSounds();
    persHitFeedback(nullptr, 2, 500);
    for (const auto& h : s().hits)
        EXPECT_EQ(h.due, 0u);
}

} // namespace
