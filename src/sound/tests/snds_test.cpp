// Sound records: limits, reuse, names, sound off, interface sounds.
#include "sound_fixture.h"

namespace {

// Flat unless asked otherwise. A null result can mean a missing file, an overlong name or sound
// being off, so tests set up just one of these at a time.
SOUND_RECORD* load(const char* name, int positional = 0)
{
    const SOUND_LOAD_DESC d{name, positional};
    return sndsLoadSound(&d);
}

} // namespace

TEST(SndsTrailName, BuildsFromTheFirstWavAndRefusesOverlongNames)
{
    struct Row {
        const char* name;
        const char* trail; // null: no trail
    };
    // "_trail" adds 6 characters: 58 becomes 64, one more than the 63 a sound name may have, while
    // 53 becomes 59 and fits.
    const std::string long58 = "sounds/" + std::string(47, 'a') + ".wav"; // 58 characters
    const std::string long59 = "sounds/" + std::string(48, 'a') + ".wav"; // trail would be 65
    const std::string long53 = "sounds/" + std::string(42, 'a') + ".wav"; // trail 59
    // For "a.wav.wav" the cut is at the first ".wav". The four characters after it fall within the
    // five that are dropped, so nothing is left to append and the result is "a_trail.wav".
    const Row rows[] = {
        {"sounds/engine.wav", "sounds/engine_trail.wav"},
        {"sounds/v1.5/gun.wav", "sounds/v1.5/gun_trail.wav"}, // not cut at the first "."
        {"a.wav", "a_trail.wav"},
        {"a.wavXY", "a_trail.wav"},               // up to five characters after ".wav" go
        {"a.wav12345tail", "a_trail.wavtail"},     // but no more
        {"a.wav.wav", "a_trail.wav"},
        {"sounds/noext", nullptr},
        {"sounds/x.WAV", nullptr}, // exact bytes
        {"", nullptr},
        {long53.c_str(), nullptr}, // filled in below
        {long58.c_str(), nullptr},
        {long59.c_str(), nullptr},
    };
    for (const Row& r : rows) {
        char out[SOUND_NAME_LEN];
        // Filled with a marker so that a refusal can be shown to leave the buffer untouched.
        std::memset(out, 'Z', sizeof out);
        const bool ok = sndsTrailName(r.name, out);
        const std::string n = r.name;
        // This row has a null trail in the table although it succeeds, so it must be picked out
        // before the null is taken as a refusal.
        if (n == long53) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(std::string(out), "sounds/" + std::string(42, 'a') + "_trail.wav");
        } else if (r.trail) {
            ASSERT_TRUE(ok) << r.name;
            EXPECT_STREQ(out, r.trail);
        } else {
            EXPECT_FALSE(ok) << r.name;
            EXPECT_EQ(out[0], 'Z') << "nothing written for " << r.name;
        }
    }
    EXPECT_FALSE(sndsTrailName(nullptr, nullptr));
}

TEST_F(SoundTest, FrequencyLimits)
{
    ASSERT_TRUE(startDummy());
    SOUND_RECORD* r = load("sounds/shot.wav");
    ASSERT_NE(r, nullptr);
    struct Row {
        double ratio;
        int result;
    };
    // Both limits are themselves accepted: 2.0, and 0.0009765625, which is 1/1024 and exact in
    // binary.
    const Row rows[] = {{2.0, 1}, {2.0001, 0}, {0.0009765625, 1}, {0.00097, 0}, {1.0, 1}, {-1.0, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(sndsSetFrequency(r, row.ratio), row.result) << row.ratio;
        // The ratio is kept in the record even when the answer is 0, so the field alone doesn't
        // tell what the device is using.
        EXPECT_EQ(r->frequency, row.ratio) << "stored either way";
    }
    EXPECT_EQ(sndsSetFrequency(nullptr, 1.0), 0);
}

TEST_F(SoundTest, UnloadedRecordIsReusedCleared)
{
    ASSERT_TRUE(startDummy());
    // The record is given a flag, volume, loop and position that differ from the defaults, so
    // anything left over would show after the reuse.
    SOUND_RECORD* a = load("sounds/shot.wav", 1);
    ASSERT_NE(a, nullptr);
    sndsSetVolume(a, 0.25);
    sndsSetLoop(a, 1);
    const float p[3] = {1, 2, 3};
    sndsStorePosition(a, p);
    sndsUnloadSound(a);
    SOUND_RECORD* b = load("sounds/engine.wav");
    // The checks below prove clearing only if this is the same record. It also means a pointer
    // kept past sndsUnloadSound may come to refer to another sound.
    ASSERT_EQ(b, a);
    EXPECT_EQ(b->volume, 1.0);
    EXPECT_EQ(b->frequency, 1.0);
    EXPECT_EQ(b->flags & (SOUND_LOOP | SOUND_3D), 0);
    EXPECT_EQ(b->position[0], 0.0f);
    EXPECT_STREQ(b->name, "sounds/engine.wav");
    // A failed load goes back to the queue and is the next one reused.
    EXPECT_EQ(load("sounds/missing.wav"), nullptr);
    SOUND_RECORD* c = load("sounds/shot.wav");
    EXPECT_NE(c, nullptr);
}

TEST_F(SoundTest, NamesOverSixtyThreeCharactersAreRefused)
{
    ASSERT_TRUE(startDummy());
    const std::string n63 = std::string(56, 'x') + "/ab.wav";
    // "/ab.wav" has 7 characters, so 57 of padding gives 64, the first length refused; 56 gives
    // the longest one allowed.
    const std::string n64 = std::string(57, 'x') + "/ab.wav";
    ASSERT_EQ(n63.size(), 63u);
    EXPECT_EQ(load(n63.c_str()), nullptr); // missing, but tried
    EXPECT_EQ(load(n64.c_str()), nullptr);
    EXPECT_EQ(sndsPlatformLoadTrail(n64.c_str(), 0.0f), 0);
}

TEST_F(SoundTest, SoundOffAnswersWithoutDoingAnything)
{
    // Switched off before sndsInit, which still answers true: sound being off is not a start-up
    // failure.
    prefAppBsoundenable = 0;
    EXPECT_TRUE(sndsInit());
    EXPECT_EQ(load("sounds/shot.wav"), nullptr);
    SOUND_RECORD stray{};
    // Commands answer 1 as if they had worked, even for a record that was never loaded or for
    // null, so callers need no special case. Loading gives null and sndsIsPlaying gives 0.
    EXPECT_EQ(sndsPlay(&stray), 1);
    EXPECT_EQ(sndsPlay(nullptr), 1);
    EXPECT_EQ(sndsStop(&stray), 1);
    EXPECT_EQ(sndsIsPlaying(&stray), 0);
    // 9.0 is far above the limit of 2.0, yet accepted, because with sound off the range isn't
    // looked at.
    EXPECT_EQ(sndsSetFrequency(&stray, 9.0), 1);
    EXPECT_EQ(sndsStopAll(), 1);
    EXPECT_EQ(uiPlaySound("sounds/shot.wav", 1, 1.0, nullptr), -1);
    sndsKill(); // nothing to do, nothing logged
}

TEST_F(SoundTest, NullArgumentsAreRefused)
{
    ASSERT_TRUE(startDummy());
    SOUND_RECORD* r = load("sounds/shot.wav");
    ASSERT_NE(r, nullptr);
    const float v[3] = {1, 2, 3};
    EXPECT_EQ(sndsSetPosition(r, nullptr), 0);
    EXPECT_EQ(sndsSetVelocity(nullptr, v), 0);
    EXPECT_EQ(sndsSetListenerPosition(nullptr), 0);
    // Both direction vectors are needed; a valid first one doesn't help.
    EXPECT_EQ(sndsSetListenerOrientation(v, nullptr), 0);
    EXPECT_EQ(sndsLoadSound(nullptr), nullptr);
    const SOUND_LOAD_DESC noName{nullptr, 0};
    EXPECT_EQ(sndsLoadSound(&noName), nullptr);
    // With sound on the answer is 0, the opposite of the 1 given while sound is off.
    EXPECT_EQ(sndsStopAll(), 0);
}
