// Interface sound slots: handles, the free stack, completion scripts, stop and volume.
#include "sound_fixture.h"

#include "sound/snds_local.h"
#include "ui/jsgame.h"
#include "ui/ui_local.h"
#include "ui/uisound.h"
#include "app/gmlp.h"

#include <string>

namespace {

// Scripts handed to the runner, in the order they ran. It has file scope because the runner is a
// plain function with no access to the fixture; SetUp empties it for each test.
std::vector<std::string> g_ran;
void record(const char* script) { g_ran.emplace_back(script); }

// Walks the ring of loaded records. The head is a marker and is not counted; a null next, as in a
// list not yet set up, gives 0.
int liveRecords()
{
    int n = 0;
    const SOUND_RECORD* head = &sndsState().live;
    for (const SOUND_RECORD* r = head->next; r && r != head; r = r->next)
        ++n;
    return n;
}

// Starts each test with the dummy driver running, an empty slot table and record() in place of the
// script engine, so a test sees which completion scripts would have run.
class UiSlotsTest : public SoundTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it selects the data folder and turns sound on, which
        // startDummy() and the loads depend on.
        SoundTest::SetUp();
        ASSERT_TRUE(startDummy());
        uiResetSoundSlots();
        g_ran.clear();
        uiSetSoundScriptRunner(record);
    }
    void TearDown() override
    {
        // Removed before the base class unloads the remaining records and shuts sound down, so
        // nothing in that shutdown can reach record().
        uiSetSoundScriptRunner(nullptr);
        SoundTest::TearDown();
    }
    // A loop plays until told to stop.
    int32_t playLoop(const char* script = nullptr) { return uiPlaySound("sounds/engine.wav", 0, 1.0, script); }
};

} // namespace

// Handles count down from 16. After 16, 15 and 14 are taken, releasing 15 puts it on top of the
// free stack, so the next sounds get 15 and then 13.
TEST_F(UiSlotsTest, HandlesComeFromTheTopAndReleasedSlotsAreReusedFirst)
{
    EXPECT_EQ(playLoop(), 16);
    EXPECT_EQ(playLoop(), 15);
    const int32_t third = playLoop();
    EXPECT_EQ(third, 14);
    uiStopSound(15, true);
    EXPECT_EQ(uiActiveSoundSlots(), 3) << "the slot is released by the next update, not by the stop";
    uiUpdateSoundSlots();
    EXPECT_EQ(uiActiveSoundSlots(), 2);
    EXPECT_EQ(uiGetSoundSlot(15)->sound, nullptr);
    EXPECT_EQ(playLoop(), 15) << "the free list works as a stack";
    EXPECT_EQ(playLoop(), 13);
}

TEST_F(UiSlotsTest, ASeventeenthSoundFailsAndItsRecordIsUnloaded)
{
    for (int i = 0; i < UI_SOUND_SLOTS; ++i)
        ASSERT_EQ(playLoop(), UI_SOUND_SLOTS - i);
    // With the table full, the next load still succeeds and the slot request fails. An unchanged
    // count shows that uiPlaySound() unloaded the record it could not place.
    const int live = liveRecords();
    EXPECT_EQ(live, UI_SOUND_SLOTS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(playLoop(), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("[uiPlaySound] _GetSound() **FAILED**"));
    EXPECT_EQ(liveRecords(), live);
    testing::internal::CaptureStderr();
    // A missing file fails at the load, before a slot is asked for, so the message differs
    // although the table is still full.
    EXPECT_EQ(uiPlaySound("sounds/missing.wav", 1, 1.0, nullptr), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("[uiPlaySound] sndsLoadSound(sounds/missing.wav) **FAILED**"));
}

TEST_F(UiSlotsTest, CompletionScriptsRunOnceAtTheUpdateAfterTheSoundEnds)
{
    struct Row {
        const char* name;
        bool stopWithScript; // the second argument of "stopsound"
        std::vector<std::string> ran;
    };
    const Row rows[] = {
        {"stop with script", true, {"done(1)"}},
        {"stop without script", false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both rows share one fixture, so slots and collected scripts are cleared here to keep the
        // first row out of the second.
        uiResetSoundSlots();
        g_ran.clear();
        const int32_t h = playLoop("done(1)");
        ASSERT_GT(h, 0);
        uiUpdateSoundSlots();
        EXPECT_TRUE(g_ran.empty()) << "a playing loop keeps its slot";
        uiStopSound(h, r.stopWithScript);
        EXPECT_TRUE(g_ran.empty()) << "nothing runs before the update";
        uiUpdateSoundSlots();
        EXPECT_EQ(g_ran, r.ran);
        EXPECT_EQ(uiActiveSoundSlots(), 0);
        // The first update after the stop released the slot; a second one must not find the script
        // again.
        uiUpdateSoundSlots();
        EXPECT_EQ(g_ran, r.ran) << "runs once";
    }
}

TEST_F(UiSlotsTest, ScriptsAreCutTo32CharactersAndVolumeApplies)
{
    // The cut falls inside the argument list: 17 characters up to the bracket plus 15 more leave
    // "game.onSoundDone(0123456789ABCDE", and that text is what reaches the runner.
    const std::string s = "game.onSoundDone(0123456789ABCDEFGHIJ);x";
    ASSERT_EQ(s.size(), 40u);
    // The backslash path must open the same file as the forward slash used elsewhere, and playOnce
    // 0 must set the loop flag.
    const int32_t h = uiPlaySound("sounds\\engine.wav", 0, 0.5, s.c_str());
    ASSERT_GT(h, 0);
    const UiSoundSlot* slot = uiGetSoundSlot(h);
    ASSERT_NE(slot->sound, nullptr);
    EXPECT_EQ(std::string(slot->script), s.substr(0, 32));
    EXPECT_EQ(slot->sound->volume, 0.5);
    EXPECT_NE(slot->sound->flags & SOUND_LOOP, 0);
    uiSetSoundVolume(h, 0.25);
    EXPECT_EQ(slot->sound->volume, 0.25);
    uiStopSound(h, true);
    uiUpdateSoundSlots();
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0], s.substr(0, 32));
}

TEST_F(UiSlotsTest, HandlesOutsideTheTableAndFreeSlotsAreIgnored)
{
    const int32_t h = playLoop("kept()");
    ASSERT_EQ(h, 16);
    // Valid handles are 1 to 16, so these values lie just outside both ends and far beyond. If the
    // stop with false reached the live sound, kept() would be missing at the end.
    for (int32_t bad : {0, -1, 17, 1000}) {
        uiSetSoundVolume(bad, 0.1);
        uiStopSound(bad, false);
        EXPECT_EQ(uiGetSoundSlot(bad), nullptr);
    }
    uiSetSoundVolume(3, 0.1); // a free slot has no sound
    uiStopSound(3, false);
    uiUpdateSoundSlots();
    EXPECT_EQ(uiActiveSoundSlots(), 1);
    EXPECT_EQ(uiGetSoundSlot(16)->sound->volume, 1.0);
    uiStopSound(h, true);
    uiUpdateSoundSlots();
    uiSetSoundVolume(h, 0.1); // its sound has ended: nothing to set
    // A released slot is still returned for its handle, with a null sound, unlike a handle outside
    // the table, which gives a null slot.
    EXPECT_EQ(uiGetSoundSlot(h)->sound, nullptr);
    EXPECT_EQ(g_ran, std::vector<std::string>{"kept()"});
}

TEST_F(UiSlotsTest, ScriptsSetTheVolumeAndStopWithOrWithoutTheCompletionScript)
{
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    uiState().game = game;
    const int32_t a = playLoop("a()");
    const int32_t b = playLoop("b()");
    ASSERT_EQ(a, 16);
    ASSERT_EQ(b, 15);
    uiRunScript("game.setsoundvolume(16, 0.25); game.setsoundvolume(99, 0.5);");
    EXPECT_EQ(uiGetSoundSlot(16)->sound->volume, 0.25);
    EXPECT_EQ(uiGetSoundSlot(15)->sound->volume, 1.0);
    // Slot 16 passes false and loses a(); slot 15 gives no flag, which counts as true, so b()
    // runs.
    uiRunScript("game.stopsound(16, false); game.stopsound(15);");
    uiUpdateSoundSlots();
    EXPECT_EQ(g_ran, std::vector<std::string>{"b()"}) << "only the default keeps the script";
    EXPECT_EQ(uiActiveSoundSlots(), 0);
    // The flag is read only from exactly two arguments.
    const int32_t c = playLoop("c()");
    // With three arguments the false is not looked at, so c() still runs and joins b() in the
    // list.
    uiRunScript(("game.stopsound(" + std::to_string(c) + ", false, 0);").c_str());
    uiUpdateSoundSlots();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"b()", "c()"}));
    uiState().game = nullptr;
}

// A page's sound within 300 ms of the last is dropped unless the call asks for no throttle; a
// refused call does not move the time on.
TEST_F(UiSlotsTest, ScriptSoundsCloserThanTheThrottleAreRefused)
{
    Trel::js::Object* game = jsGameCreate();
    ASSERT_NE(game, nullptr);
    uiState().game = game;
    jsGameResetSoundThrottle();
    // The frame time is a global that outlives the test, so it is put back at the end.
    const uint32_t saved = gmlpFrameTime;
    auto play = [&](const char* args) {
        JS::RootedValue v(game->Context());
        EXPECT_TRUE(game->Evaluate((std::string("game.playsound('sounds/engine.wav', false, 1") + args + ")").c_str(),
                                   nullptr, &v));
        // A result that is not an integer becomes -99, which can't be mistaken for the -1 of a
        // refused sound.
        return v.isInt32() ? v.toInt32() : -99;
    };
    gmlpFrameTime = 10000;
    EXPECT_EQ(play(""), 16);
    gmlpFrameTime = 10250;
    EXPECT_EQ(play(""), -1);
    EXPECT_EQ(uiActiveSoundSlots(), 1) << "nothing played";
    EXPECT_EQ(play(", null, false"), 15) << "unthrottled";
    // The unthrottled sound at 10250 set the time, and exactly 300 ms later is still too close. At
    // 10551 the gap is 301 and the sound plays, which also shows that the refusal at 10550 did not
    // move the time.
    gmlpFrameTime = 10550;
    EXPECT_EQ(play(""), -1) << "300 ms after the unthrottled call";
    gmlpFrameTime = 10551;
    EXPECT_EQ(play(""), 14);
    gmlpFrameTime = saved;
    jsGameResetSoundThrottle();
    uiState().game = nullptr;
}
