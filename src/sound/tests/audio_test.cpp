// The device layer over the voice engine, heard through SDL's disk driver (a raw file of 32-bit
// float frames at the mastering voice's channel count) or discarded by its dummy driver.
#include "sound_fixture.h"

#include "sound/sndslot.h"

#include "app/gmlp.h"
#include "ui/ui.h"

#include <cmath>
#include <utility>

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Goes through sndsLoadSound, so the caller gets a record and not just a cache entry as with
// AudioLoadSound. A missing file or a device that failed to start gives null, which callers check
// before using the record.
SOUND_RECORD* load(const char* name, bool positional)
{
    const SOUND_LOAD_DESC d{name, positional ? 1 : 0};
    return sndsLoadSound(&d);
}

// The samples are interleaved, so the walk starts at the channel's index and steps by the channel
// count: for channel 1 of 2 it reads samples 1, 3, 5. `channels` has to be positive or the loop
// never advances. An empty capture gives 0.
float peak(const std::vector<float>& s, int channels, int channel)
{
    float m = 0;
    for (size_t i = size_t(channel); i < s.size(); i += size_t(channels))
        m = std::max(m, std::fabs(s[i]));
    return m;
}

// This is a plain sum of squares, not a mean, so it grows with the length of the capture. Compare
// it only between channels of the same recording.
double energy(const std::vector<float>& s, int channels, int channel)
{
    double e = 0;
    for (size_t i = size_t(channel); i < s.size(); i += size_t(channels))
        e += double(s[i]) * s[i];
    return e;
}

} // namespace

TEST_F(SoundTest, StartUpLogsTheDeviceLinesAndASuccess)
{
    CaptureStderr();
    ASSERT_TRUE(startDummy());
    const std::string log = GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("Running XAUDIO"));
    EXPECT_THAT(log, HasSubstr("AudioGetDevice: Number of devices - "));
    EXPECT_THAT(log, HasSubstr("AudioGetDevice: Device[0] "));
    EXPECT_THAT(log, HasSubstr("XAudio initialization succeeded"));
    // A missing first line makes find return npos, the largest value, and the comparison fails. A
    // missing second line would let it pass, which is why both texts are also looked for on their
    // own above.
    EXPECT_LT(log.find("Running XAUDIO"), log.find("XAudio initialization succeeded"));
    int channels = 0, rate = 0;
    ASSERT_TRUE(AudioGetOutputFormat(&channels, &rate));
    EXPECT_GE(channels, 1);
    EXPECT_GT(rate, 0);
}

TEST_F(SoundTest, EmptyWantedDeviceTakesTheFirstUnmatchedTheDefault)
{
    struct Row {
        const char* wanted;
        const char* expected;
    };
    const Row rows[] = {
        {"", "AudioGetDevice: Found game audio match for wanted device - "},
        {"NO SUCH OUTPUT", "AudioGetDevice: Cannot find device. Default to Global Default Device"},
    };
    // The wanted device is taken up at start-up, so each row needs a complete start and kill of
    // its own.
    for (const Row& r : rows) {
        std::snprintf(prefAppSound, sizeof prefAppSound, "%s", r.wanted);
        CaptureStderr();
        ASSERT_TRUE(startDummy()) << r.wanted;
        const std::string log = GetCapturedStderr();
        EXPECT_THAT(log, HasSubstr(r.expected)) << r.wanted;
        // The session is ended here by hand, so the fixture's flag is brought into line before the
        // next start.
        sndsKill();
        started_ = false;
    }
}

// Runs two sessions: the first exists only to learn a device name from the log, the second has to
// find that same device from the identifier text made out of the name.
TEST_F(SoundTest, SettingsProgramsIdentifierTextSelectsTheDevice)
{
    CaptureStderr();
    ASSERT_TRUE(startDummy());
    std::string log = GetCapturedStderr();
    sndsKill();
    started_ = false;
    const std::string tag = "AudioGetDevice: Device[0] ";
    const size_t at = log.find(tag);
    // Without this stop, npos plus the tag length would wrap round to a small offset and cut an
    // arbitrary piece out of the log.
    ASSERT_NE(at, std::string::npos) << log;
    // The name is what stands between the tag and the end of the line. The tag has 26 characters,
    // so with the tag at 100 and the line break at 140 the name starts at 126 and is 14 long. If
    // no line break follows, the length is huge and substr stops at the end of the log.
    const std::string name = log.substr(at + tag.size(), log.find('\n', at) - at - tag.size());
    // The text the settings program stores for this device, upper case and braced.
    const std::string id = platAudioDeviceIdText(name);
    std::snprintf(prefAppSound, sizeof prefAppSound, "%s", id.c_str());
    CaptureStderr();
    ASSERT_TRUE(startDummy());
    log = GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("AudioGetDevice: Found game audio match for wanted device - " + name)) << id;
}

TEST_F(SoundTest, UnusableDriverFailsTheStartUp)
{
    // The driver has to be chosen before sndsInit, since the engine is created in there.
    platAudioSelectDriver("no-such-driver", nullptr);
    CaptureStderr();
    EXPECT_FALSE(sndsInit());
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("AudioInit: XAudio2Create returned 80004005"));
    // Without an engine nothing can be made, and nothing breaks.
    EXPECT_EQ(load("sounds/shot.wav", false), nullptr);
}

TEST_F(SoundTest, OneShotReachesTheOutput)
{
    ASSERT_TRUE(startDisk());
    int channels = 0, rate = 0;
    ASSERT_TRUE(AudioGetOutputFormat(&channels, &rate));
    SOUND_RECORD* r = load("sounds/shot.wav", false);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(sndsPlay(r), 1);
    // The record has to count as playing straight after sndsPlay. Otherwise the wait below would
    // end at once and the check after it would pass without a sound.
    EXPECT_EQ(sndsIsPlaying(r), 1);
    // Waits at most 100 times 20 ms, two seconds, and leaves early when the sound ends. A timeout
    // shows up in the check that follows, not in the loop.
    for (int i = 0; i < 100 && sndsIsPlaying(r); ++i)
        platSleepMs(20);
    EXPECT_EQ(sndsIsPlaying(r), 0) << "a 0.3 s sound ends";
    // Read only after the sound has ended, so that the whole shot had time to reach the file.
    const std::vector<float> out = stopAndRead();
    // Asks for more than a tenth of a second of output: with 2 channels at 48000 Hz that is 9600
    // samples. A start that wrote next to nothing is thus told apart from one that wrote silence.
    ASSERT_GT(out.size(), size_t(channels * rate / 10));
    // 0.8 of full scale times the master multiplier 0.5, spread over the channels.
    EXPECT_GT(peak(out, channels, 0), 0.1f);
}

TEST_F(SoundTest, EmitterOnTheLeftIsLouderLeft)
{
    ASSERT_TRUE(startDisk());
    int channels = 0, rate = 0;
    ASSERT_TRUE(AudioGetOutputFormat(&channels, &rate));
    // With one channel there is no right side to measure: energy() for channel 1 would step
    // through the same samples as channel 0, one later, and find nearly the same sum.
    if (channels < 2)
        GTEST_SKIP() << "mono output";
    // Listener at the origin looking along +z with +y up: -x is on its left.
    AudioSetListenerOrientation(0, 0, 1, 0, 1, 0);
    AudioSetListenerPosition(0, 0, 0);
    // The record has to be loaded as positional, or the position given below would have no bearing
    // on the channels.
    SOUND_RECORD* r = load("sounds/shot.wav", true);
    ASSERT_NE(r, nullptr);
    const float left[3] = {-5.0f, 0.0f, 0.0f};
    // Position and scaler are set before sndsPlay, so the first frames written are already placed
    // on the left.
    sndsSetPosition(r, left);
    sndsSetDistanceScaler(r, 1.0f);
    ASSERT_EQ(sndsPlay(r), 1);
    for (int i = 0; i < 100 && sndsIsPlaying(r); ++i)
        platSleepMs(20);
    const std::vector<float> out = stopAndRead();
    // Channel 0 is front left and channel 1 front right in the usual speaker order.
    const double l = energy(out, channels, 0), rgt = energy(out, channels, 1);
    // Checked apart from the ratio, so that a silent recording isn't mistaken for wrong panning.
    EXPECT_GT(l, 0.0);
    // Energy goes with the square of the amplitude, so a factor of 4 here means the left side is
    // more than twice as loud in amplitude.
    EXPECT_GT(l, 4.0 * rgt) << "left " << l << " right " << rgt;
}

TEST_F(SoundTest, LoopPlaysUntilStoppedAndStopsOnce)
{
    ASSERT_TRUE(startDummy());
    SOUND_RECORD* r = load("sounds/engine.wav", false);
    ASSERT_NE(r, nullptr);
    // The loop setting is made before the sound starts. Without it the sound would be over well
    // before the check after the sleep.
    sndsSetLoop(r, 1);
    ASSERT_EQ(sndsPlay(r), 1);
    platSleepMs(300); // three times the file's length
    EXPECT_EQ(sndsIsPlaying(r), 1);
    // The result of sndsStop tells whether something was stopped: 1 for the playing loop, 0 for
    // the repeat below.
    EXPECT_EQ(sndsStop(r), 1);
    EXPECT_EQ(sndsIsPlaying(r), 0);
    EXPECT_EQ(sndsStop(r), 0) << "a stopped emitter can't be stopped again";
    EXPECT_EQ(sndsUnloadSound(r), 1);
}

TEST_F(SoundTest, CacheKeepsOneCopyAndTheFirstScaler)
{
    ASSERT_TRUE(startDummy());
    EXPECT_TRUE(AudioLoadSound("sounds/shot.wav", 3.0f));
    const uint64_t bytes = AudioCacheBytes();
    // Asking again with another scaler still succeeds, but is met from the cache: the byte total
    // taken after the first load must not move.
    EXPECT_TRUE(AudioLoadSound("sounds/shot.wav", 7.0f));
    EXPECT_EQ(AudioCacheBytes(), bytes);
    SOUND_RECORD* a = load("sounds/shot.wav", false);
    // The name holds a single backslash. It is turned into a forward slash before the lookup, so
    // both spellings share one cache entry and the record shows the slash form.
    SOUND_RECORD* b = load("sounds\\shot.wav", false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "sounds/shot.wav");
    EXPECT_EQ(AudioCacheCount(), 1);
    // Two records were made in between, and neither brought a sample copy of its own.
    EXPECT_EQ(AudioCacheBytes(), bytes);
    EXPECT_FALSE(AudioLoadSound("sounds/missing.wav", 1.0f));
    EXPECT_FALSE(AudioLoadSound("bits12.wav", 1.0f)) << "unplayable sample format";
    EXPECT_FALSE(AudioLoadSound("no_data.wav", 1.0f));
}

TEST_F(SoundTest, EachFileIsReadOnceWhetherItLoadsOrNot)
{
    ASSERT_TRUE(startDummy());
    // A vehicle asks for its sounds every frame, one of them perhaps missing from the data.
    const std::pair<const char*, bool> names[] = {
        {"sounds/shot.wav", true}, {"sounds/missing.wav", false}, {"bits12.wav", false}, {"no_data.wav", false},
        {"half_frame.wav", false}};
    for (const auto& [name, loads] : names) {
        EXPECT_EQ(AudioLoadSound(name, 1.0f), loads) << name;
        // The counter is noted after the first request, so the second one has to leave it where it
        // is, for a failed name just as for a loaded one.
        const int reads = AudioFileReads();
        EXPECT_EQ(AudioLoadSound(name, 1.0f), loads) << name;
        EXPECT_EQ(AudioFileReads(), reads) << name << " read again";
    }
    // Five names with one read each. The four failures count as reads too, so their outcome has to
    // be remembered along with the loaded sound.
    EXPECT_EQ(AudioFileReads(), 5);
    EXPECT_FALSE(AudioIsSoundCached("half_frame.wav")) << "less than a frame of samples";
    SOUND_RECORD* r = load("sounds/missing.wav", false);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(AudioFileReads(), 5) << "a record of a missing sound read its file again";
    // A new engine reads afresh: the data may have changed between sessions.
    AudioKill();
    ASSERT_TRUE(startDummy());
    EXPECT_TRUE(AudioLoadSound("sounds/shot.wav", 1.0f));
    // The count is 1 and not 6, because the counter starts again together with the cache.
    EXPECT_EQ(AudioFileReads(), 1);
}

// The flag is settled when a record is loaded, from what the cache holds at that moment.
// Preloading a trail after the loop's record is therefore too late for that record.
TEST_F(SoundTest, TrailFlagOnlyWhenTheTrailWasCachedFirst)
{
    ASSERT_TRUE(startDummy());
    SOUND_RECORD* before = load("sounds/engine.wav", true);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->flags & SOUND_TRAIL, 0);
    // The trail is asked for by the name of its loop, not by its own, and a backslash in that name
    // is accepted.
    ASSERT_EQ(sndsPlatformLoadTrail("sounds\\engine.wav", 0.0f), 1);
    EXPECT_TRUE(AudioIsSoundCached("sounds/engine_trail.wav"));
    SOUND_RECORD* after = load("sounds/engine.wav", true);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->flags & SOUND_TRAIL, 0);
    // A sound without a trail file preloads all the same.
    EXPECT_EQ(sndsPlatformLoadTrail("sounds/shot.wav", 0.0f), 1);
    // Here the main sound itself is missing, which does make the preload fail, unlike the missing
    // trail above.
    EXPECT_EQ(sndsPlatformLoadTrail("sounds/missing.wav", 0.0f), 0);
}

TEST_F(SoundTest, OperationsOnAGoneEmitterAnswerFalse)
{
    ASSERT_TRUE(startDummy());
    SOUND_RECORD stray{};
    // No emitter was ever made under this id in the session, so each call below has to look it up,
    // find nothing and answer false instead of touching a voice.
    stray.emitterId = 12345;
    EXPECT_FALSE(AudioPlayEmitter(&stray));
    EXPECT_FALSE(AudioStopEmitter(12345));
    EXPECT_FALSE(AudioIsEmitterPlaying(&stray));
    EXPECT_FALSE(AudioSetEmitterVolume(&stray));
    EXPECT_FALSE(AudioSetEmitterFrequency(&stray));
    EXPECT_FALSE(AudioSetEmitterPosition(&stray));
    EXPECT_FALSE(AudioSetEmitterVelocity(&stray));
    // Returns nothing to check. The point is that destroying an unknown emitter comes back at all.
    AudioDestroyEmitter(&stray);
}

TEST_F(SoundTest, KillLogsAfterTheDeviceRelease)
{
    ASSERT_TRUE(startDummy());
    SOUND_RECORD* r = load("sounds/engine.wav", true);
    ASSERT_NE(r, nullptr);
    // A loop keeps the emitter busy, so the kill has to take down an engine that is still playing.
    sndsSetLoop(r, 1);
    sndsPlay(r);
    // The capture begins after the start-up, so the log holds only what follows from here on.
    CaptureStderr();
    sndsKill();
    started_ = false;
    const std::string log = GetCapturedStderr();
    // These two stop the test on failure, so the positions compared afterwards are known to exist.
    ASSERT_THAT(log, HasSubstr("AudioKill"));
    ASSERT_THAT(log, HasSubstr("[sndsKill]"));
    EXPECT_LT(log.find("AudioKill"), log.find("[sndsKill]"));
    // The sound was never unloaded by the test; the kill emptied the cache by itself.
    EXPECT_EQ(AudioCacheCount(), 0);
}

TEST_F(SoundTest, StoppedLoopPlaysItsTrailIntoTheOutput)
{
    ASSERT_TRUE(startDisk());
    int channels = 0, rate = 0;
    ASSERT_TRUE(AudioGetOutputFormat(&channels, &rate));
    // Slots are handed out only while in game; without this the loop below would be refused with
    // -1.
    uiSetInGameStandIn(true);
    sndSlotInit();
    // The frame clock is set before the slot is stamped with it: an earlier test may have left
    // it later, and a slot stamped in the future waits as if its sound were still travelling.
    gmlpFrameTime = 1000;
    // The loop is a quiet 200 Hz tone, its trail a louder 1000 Hz one.
    ASSERT_EQ(sndsPlatformLoadTrail("sounds/engine.wav", 0.0f), 1);
    // The trail has to be in the cache before this loop's record is made, since the record gets
    // its trail flag at load time.
    const int id = sndSlotPlayLoop("sounds/engine.wav", 1, 1.0f, 1.0f);
    ASSERT_GT(id, 0);
    // Playing a loop only queues it in a slot. The update is what claims a channel and starts the
    // sound.
    sndSlotUpdate(false);
    ASSERT_EQ(sndSlotGet(id)->playing, 1);
    platSleepMs(300);
    // Freeing a loop that is playing starts its trail in a slot of its own, which is why the test
    // then searches the ids for a slot in use.
    sndSlotFree(id);
    int trail = -1;
    for (int k = 1; k <= SND_SLOT_COUNT; ++k)
        if (sndSlotGet(k)->inUse)
            trail = k;
    ASSERT_GT(trail, 0);
    EXPECT_STREQ(sndSlotGet(trail)->name, "sounds/engine_trail.wav");
    // Two clocks have to move together: the sleep lets the device play in real time, while
    // gmlpFrameTime is advanced by the same 20 ms for the slots. The trail's slot is freed by an
    // update once its sound has ended.
    for (int i = 0; i < 100 && sndSlotGet(trail)->inUse; ++i) {
        platSleepMs(20);
        gmlpFrameTime += 20;
        sndSlotUpdate(false);
    }
    EXPECT_EQ(sndSlotGet(trail)->inUse, 0) << "the trail is a one-shot";
    uiSetInGameStandIn(false);
    const std::vector<float> out = stopAndRead();
    size_t first = 0;
    // Skips the silence the device wrote before the loop began. The threshold of 0.01 lies well
    // below the 0.05 the loop has to reach.
    while (first < out.size() && std::fabs(out[first]) < 0.01f)
        ++first;
    ASSERT_LT(first, out.size());
    // Goes back to the start of a frame: with 2 channels, 7 becomes 6. Otherwise channel 0 of the
    // cut-out part could be another channel of the recording.
    first -= first % size_t(channels);
    // Takes a tenth of a second, 9600 samples for 2 channels at 48000 Hz. The loop ran for about
    // 300 ms, so this part ends before the trail can begin.
    const size_t loopEnd = std::min(out.size(), first + size_t(channels * rate / 10));
    const std::vector<float> loopPart(out.begin() + long(first), out.begin() + long(loopEnd));
    const float loopPeak = peak(loopPart, channels, 0);
    const float allPeak = peak(out, channels, 0);
    EXPECT_GT(loopPeak, 0.05f);
    // The whole recording includes the loop, so a higher peak can only come from what follows it.
    // With a loop peak of 0.1 the trail has to exceed 0.14.
    EXPECT_GT(allPeak, 1.4f * loopPeak) << "loop " << loopPeak << " whole " << allPeak;
}
