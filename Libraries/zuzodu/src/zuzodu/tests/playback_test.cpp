// Voice playback: the mixer's layouts and periods, positional gain, frame intake, speech
// decoding of real Opus and Speex packets, sound files, and the render thread on Null endpoints.
#include <QSignalSpy>

#include <opus/opus.h>
#include <speex/speex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/plat_endpoint_null.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"
#include "zuzodu/src/zuzodu/zuzodu_sample.h"
#include "zuzodu/src/zuzodu/zuzodu_speech.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "peer_process.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

using test::pumpUntil;

// ---- fixtures ----

// A buffer of one value, mono or stereo (left, right), finished when asked.
class ConstBuffer : public PlaybackBuffer {
public:
    // `stereo` belongs to the base class, so it is set in the body; the mixer reads it to tell one
    // value per frame from two.
    ConstBuffer(float left, float right, bool isStereo) : PlaybackBuffer("const"), left_(left), right_(right)
    {
        stereo = isStereo;
    }
    bool prepareSampleBuffer(uint32_t n) override
    {
        calls++;
        // Room for two values per frame in either layout, asked for before the first write because
        // the buffer may still be smaller.
        growBuffer(n * 2);
        for (uint32_t i = 0; i < n; i++) {
            if (stereo) {
                buffer[2 * i] = left_;
                buffer[2 * i + 1] = right_;
            } else {
                buffer[i] = left_;
            }
        }
        // The samples are written even on the call that returns false, so a test can tell whether
        // the mixer uses the samples of a buffer that has just ended.
        return !finished;
    }
    // In a mono buffer `right_` is never read.
    float left_, right_;
    bool finished = false;
    // Counts how often the mixer asked; zero after a period shows that the buffer was passed over
    // and did not advance.
    int calls = 0;
};

// A speech buffer (so the mixer treats it as a user's) that offers a constant.
class FixedSpeech : public SpeechPlayer {
public:
    // Codec type 0 is just a placeholder here: the override below fetches and decodes nothing, so
    // `packetFlags`, `position` and the user's talk state stay as the test sets them.
    FixedSpeech(std::shared_ptr<PeerUser> user, float value) : SpeechPlayer(std::move(user), 48000, 0, 0), value_(value) {}
    bool prepareSampleBuffer(uint32_t n) override
    {
        growBuffer(n);
        std::fill(buffer.get(), buffer.get() + n, value_);
        // This speech never ends by itself; it stays in the mixer until the engine drops it.
        return true;
    }
    float value_;
};

// Runs the mixer without its thread: a test calls `layout`, then `add`, then `period`, all on its
// own thread, so every period happens exactly when asked and its output can be compared sample by
// sample.
class TestEngine : public PlaybackEngine {
public:
    ~TestEngine() override { stopThread(); }
    using PlaybackEngine::insertBuffer;
    // Takes one speaker mask per channel. Format 1 is float output and 0 is 16-bit. Without this
    // call the engine has no channel count or rate, and voice frames are dropped.
    void layout(std::vector<uint32_t> masks, int format = 1, uint32_t rate = 48000, bool fold = false)
    {
        sampleFormat = format;
        mixerFrequency = rate;
        // Must be set before `initializeMixer`, which gets a bare pointer to the masks and no
        // length.
        channelCount = uint32_t(masks.size());
        initializeMixer(masks.data(), fold);
    }
    template <typename B>
    B* add(std::unique_ptr<B> b, const PeerUser* key = nullptr)
    {
        // Taken before the move, which leaves `b` empty. The engine owns the buffer from then on,
        // so the pointer is good only until the mixer or a drop call removes it.
        B* raw = b.get();
        insertBuffer(key, std::move(b));
        return raw;
    }
    // One float period; the output holds `fill` where the mixer leaves it alone.
    std::vector<float> period(uint32_t frames, bool* mixed = nullptr, float fill = 7.0f)
    {
        // Fits layouts of format 1 only, since the vector holds floats; the 16-bit test calls
        // `mix` with its own vector instead. The size is frames times channels, so 8 stereo frames
        // are 16 values.
        std::vector<float> out(size_t(frames) * channelCount.load(), fill);
        const bool m = mix(out.data(), frames);
        if (mixed)
            *mixed = m;
        return out;
    }
};

std::shared_ptr<PeerUser> makeUser(const char* name)
{
    auto u = std::make_shared<PeerUser>();
    u->name.set(QString::fromLatin1(name));
    return u;
}

class Playback : public ::testing::Test {
protected:
    // Publishes the codec, then empties the list of collected warnings so that a test sees just
    // those it caused.
    Playback()
    {
        context->opusCodec = &codec;
        test::takeWarnings();
    }
    // `codec` is declared last and so destroyed first, while `context` still lives; clearing the
    // pointer here keeps the context from holding a dead codec.
    ~Playback() override { context->opusCodec = nullptr; }
    // Declared first, so it exists before the context and outlives it.
    test::TempHome home;
    test::PublishedContext context;
    OpusCodec codec;
};

// ---- layouts ----

struct LayoutRow {
    const char* what;
    // One mask per channel; the three vectors below follow the same channel order, with 3, 1 and 2
    // values a channel.
    std::vector<uint32_t> masks;
    // Folding keeps just the left-right axis: any x becomes -1 or 1, y and z become 0, and a
    // channel without an x, such as 0x4 or 0x8, gets gain 0.
    bool fold;
    std::vector<float> directions; // x, y, z a channel
    std::vector<float> gains;
    // The pans follow from the x of the direction: left is (1 - x) / 2 and right (1 + x) / 2. For
    // x = -0.4472 that gives 0.7236 and 0.2764; for x = 0 both are 0.5.
    std::vector<float> pans; // left, right a channel
};

TEST_F(Playback, LayoutsGiveDirectionsGainsAndPans)
{
    // The front pair points to (±0.5, 0, 1), whose length is sqrt(1.25) = 1.118; 0.5 / 1.118 =
    // 0.4472 and 1 / 1.118 = 0.8944. The mono row expects no direction at all, although 0x4 points
    // forward among other speakers.
    const float s = 0.4472136f, c = 0.8944272f;
    const LayoutRow rows[] = {
        {"5.1 folded", {0x1, 0x2, 0x4, 0x8, 0x10, 0x20}, true,
         {-1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 1},
         {1, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 0, 1}},
        {"stereo", {0x1, 0x2}, false, {-s, 0, c, s, 0, c}, {1, 1}, {0.7236068f, 0.2763932f, 0.2763932f, 0.7236068f}},
        {"mono", {0x4}, false, {0, 0, 0}, {1}, {0.5f, 0.5f}},
    };
    for (const LayoutRow& row : rows) {
        TestEngine engine;
        engine.layout(row.masks, 1, 48000, row.fold);
        // An assertion rather than an expectation, because the loop below indexes the engine's
        // vector by the row's size.
        ASSERT_EQ(engine.speakerDirections.size(), row.directions.size()) << row.what;
        for (size_t i = 0; i < row.directions.size(); i++)
            EXPECT_NEAR(engine.speakerDirections[i], row.directions[i], 1e-5) << row.what << " direction " << i;
        for (size_t i = 0; i < row.gains.size(); i++)
            EXPECT_EQ(engine.speakerGains[i], row.gains[i]) << row.what << " gain " << i;
        for (size_t i = 0; i < row.pans.size(); i++)
            EXPECT_NEAR(engine.stereoPan[i], row.pans[i], 1e-5) << row.what << " pan " << i;
    }
    // Taken once after the loop, so the list holds the lines of all three engines. `contains` on a
    // string list compares whole entries, so the text must match exactly.
    const QStringList w = test::takeWarnings();
    EXPECT_TRUE(w.contains("PlaybackEngine: Initialized 6 channel 48000 hz mixer")) << w.join('\n').toStdString();
    EXPECT_TRUE(w.contains("PlaybackEngine: Initialized 1 channel 48000 hz mixer"));
}

TEST_F(Playback, EverySpeakerBitHasItsDirection)
{
    const std::vector<uint32_t> masks = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800,
                                         0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000};
    // The directions before normalisation, in the order of the masks.
    const float raw[][3] = {{-0.5f, 0, 1}, {0.5f, 0, 1}, {0, 0, 1}, {0, 0, 0}, {-0.5f, 0, -1}, {0.5f, 0, -1},
                            {-0.25f, 0, 1}, {0.25f, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 1},
                            {-0.5f, 1, 1}, {0, 1, 1}, {0.5f, 1, 1}, {-0.5f, 1, -1}, {0, 1, -1}, {0.5f, 1, -1}};
    TestEngine engine;
    engine.layout(masks);
    for (size_t i = 0; i < masks.size(); i++) {
        // Mask 0x8 has the zero vector, which cannot be normalised; the check below then expects
        // zeros instead of dividing by 0.
        const float len = std::sqrt(raw[i][0] * raw[i][0] + raw[i][1] * raw[i][1] + raw[i][2] * raw[i][2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(engine.speakerDirections[i * 3 + size_t(k)], len > 0 ? raw[i][k] / len : 0.0f, 1e-6)
                << "mask " << std::hex << masks[i] << " axis " << k;
        // Holds for 0x8 as well: a speaker without a direction is still known and, when not
        // folded, plays at full gain.
        EXPECT_TRUE(engine.speakerKnown[i]);
        EXPECT_EQ(engine.speakerGains[i], 1.0f);
    }
}

TEST_F(Playback, AMaskOfTwoSpeakersIsUnknownAndSilent)
{
    TestEngine engine;
    // 0x3 has two bits set, so it names no single speaker; 0x2 beside it is an ordinary one and
    // must not suffer.
    engine.layout({0x3, 0x2});
    EXPECT_EQ(engine.speakerGains[0], 0.0f);
    EXPECT_FALSE(engine.speakerKnown[0]);
    EXPECT_TRUE(engine.speakerKnown[1]);
    EXPECT_TRUE(test::takeWarnings().contains("PlaybackEngine: Unknown speaker 0: 00000003"));
    engine.add(std::make_unique<ConstBuffer>(0.5f, 0, false));
    // Samples are interleaved, so `out[0]` and `out[1]` are the two channels of the first frame.
    const std::vector<float> out = engine.period(4);
    EXPECT_EQ(out[0], 0.0f) << "the unknown channel is silent";
    EXPECT_NEAR(out[1], 0.5f, 1e-6);
}

// ---- periods ----

TEST_F(Playback, BelowOnePercentVolumeTheDeviceBufferIsLeftAlone)
{
    TestEngine engine;
    engine.layout({0x1, 0x2});
    ConstBuffer* b = engine.add(std::make_unique<ConstBuffer>(0.5f, 0.5f, true));
    // Just under the limit of 0.01. The period must then be a complete no-op: `mix` returns false,
    // the fill of 7 survives and the buffer keeps its place.
    context->settings.volume = 0.0099f;
    bool mixed = true;
    std::vector<float> out = engine.period(8, &mixed);
    EXPECT_FALSE(mixed);
    EXPECT_EQ(out, std::vector<float>(16, 7.0f));
    EXPECT_EQ(b->calls, 0) << "no buffer is asked";
    // The limit itself already plays: 0.5 * 0.01 = 0.005.
    context->settings.volume = 0.01f;
    out = engine.period(8, &mixed);
    EXPECT_TRUE(mixed);
    EXPECT_NEAR(out[0], 0.005f, 1e-6);
}

TEST_F(Playback, ALoneFinishedBufferGivesNothingAndIsGone)
{
    TestEngine engine;
    engine.layout({0x1, 0x2});
    // Set through the returned pointer and not kept, because the buffer is destroyed within the
    // next period.
    engine.add(std::make_unique<ConstBuffer>(0.5f, 0.5f, true))->finished = true;
    bool mixed = true;
    // The buffer still writes 0.5 on its last call, yet none of it reaches the output, since no
    // buffer is left that wants to play.
    const std::vector<float> out = engine.period(8, &mixed);
    EXPECT_FALSE(mixed);
    EXPECT_EQ(out, std::vector<float>(16, 7.0f));
    EXPECT_EQ(engine.bufferCount(), 0u);
}

TEST_F(Playback, SixteenBitOutputClampsAndTruncatesTowardZero)
{
    // The scale is 32768: 0.5 gives 16384, and 1.0 would give 32768, one past the range, so it
    // becomes 32767. -0.00002 gives about -0.66, which truncates to 0 where rounding down would
    // give -1. NaN must come out as 0.
    const std::pair<float, int16_t> rows[] = {{1.0f, 32767}, {-1.0f, -32768}, {0.5f, 16384}, {-0.00002f, 0},
                                              {4.0f, 32767}, {NAN, 0}};
    for (const auto& [value, expected] : rows) {
        TestEngine engine;
        engine.layout({0x4}, 0);
        engine.add(std::make_unique<ConstBuffer>(value, 0, false));
        // Prefilled with 99, so a 0 in the result was really written by the mixer.
        std::vector<int16_t> out(4, 99);
        ASSERT_TRUE(engine.mix(out.data(), 4));
        EXPECT_EQ(out[0], expected) << value;
        EXPECT_EQ(out[3], expected) << value;
    }
}

TEST_F(Playback, APrioritySpeakerTurnsTheOthersDownButNotAWhisperer)
{
    TestEngine engine;
    engine.layout({0x4});
    auto boss = makeUser("boss");
    auto other = makeUser("other");
    boss->prioritySpeaker = true;
    // The priority speaker offers plain zeros: its presence in the mix turns the other down, while
    // the sum is still the other's samples alone.
    engine.add(std::make_unique<FixedSpeech>(boss, 0.0f), boss.get());
    engine.add(std::make_unique<FixedSpeech>(other, 0.5f), other.get());
    // 0.12589255 is -18 dB, or 10 to the power of -18/20, so 0.5 becomes about 0.063.
    EXPECT_NEAR(engine.period(4)[0], 0.5f * 0.12589255f, 1e-7);
    other->talkState = Settings::Whispering;
    EXPECT_NEAR(engine.period(4)[0], 0.5f, 1e-7) << "a whisper is not turned down";
    // Back to talking before the priority flag is cleared, so that the full level in the last
    // check comes from the flag alone. Both are read anew in each period.
    other->talkState = Settings::Talking;
    boss->prioritySpeaker = false;
    EXPECT_NEAR(engine.period(4)[0], 0.5f, 1e-7);
}

TEST_F(Playback, AListenedChannelsVolumeAppliesOnlyToListenPackets)
{
    TestEngine engine;
    engine.layout({0x4});
    auto u = makeUser("far");
    auto model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, "Root");
    Channel* lobby = Channel::add(*model, 41, "Lobby");
    root->addChild(lobby);
    // The volume adjustment is looked up by the channel the speaker is in, here 41, so the user
    // must be in that channel.
    u->setChannel(lobby);
    ChannelListener::addListener(0, 41);
    ChannelListener::setListenerVolumeAdjustment(41, 0.25f);
    u->localVolume = 0.5f;
    FixedSpeech* speech = engine.add(std::make_unique<FixedSpeech>(u, 1.0f), u.get());
    // Either of the two low flag bits brings in the channel's adjustment: 0.5 * 0.25 = 0.125.
    // Flags 0 and 4 have neither bit and leave the user's own 0.5.
    const std::pair<uint8_t, float> rows[] = {{0, 0.5f}, {1, 0.125f}, {2, 0.125f}, {3, 0.125f}, {4, 0.5f}};
    for (const auto& [flags, expected] : rows) {
        speech->packetFlags = flags;
        EXPECT_NEAR(engine.period(2)[0], expected, 1e-7) << int(flags);
    }
    // The adjustment is kept in static state that outlives the test, so it goes back to neutral
    // for those that follow.
    ChannelListener::setListenerVolumeAdjustment(41, 1.0f);
    // `model` was declared after `u` and is destroyed before it, so the user leaves the channel
    // while that still exists.
    u->setChannel(nullptr);
}

// ---- gain and place ----

TEST_F(Playback, GainFallsWithDistanceAndBloomsNearTheListener)
{
    Settings& s = context->settings;
    s.minDistance = 1.0f;
    s.maxDistance = 100.0f;
    s.maxDistanceVolume = 0.0f;
    s.bloom = 0.5f;
    // Dot 1 counts fully, 0 half and -1 not at all. 50.5 lies halfway from 1 to 100 and its gain
    // is 0.5 * 0.1 = 0.05, so the fall is not linear. Inside the minimum distance bloom is added:
    // half way in that is 0.5 * (1 - 0.5) = 0.25, which even a source at dot -1 gets, and the sum
    // stops at 1.
    const struct {
        float dot, distance, gain;
    } rows[] = {{1, 1.0f, 1.0f}, {-1, 1.0f, 0.0f}, {0, 50.5f, 0.05f}, {1, 100, 0.0f}, {1, 0.5f, 1.0f}, {-1, 0.5f, 0.25f}};
    for (const auto& r : rows)
        EXPECT_NEAR(PlaybackEngine::calcGain(r.dot, r.distance), r.gain, 1e-5) << r.dot << " at " << r.distance;
    // A full volume at the greatest distance switches the fall with distance off, so each distance
    // gives the same gain. Direction still counts: dot 0 gives 0.5 + 0.5 = 1, and dot -1 leaves
    // just the bloom of 0.5.
    s.maxDistanceVolume = 1.0f;
    for (float d : {0.0f, 0.5f, 10.0f, 1000.0f}) {
        EXPECT_NEAR(PlaybackEngine::calcGain(0, d), 1.0f, 1e-6);
        EXPECT_NEAR(PlaybackEngine::calcGain(-1, d), 0.5f, 1e-6);
    }
}

// The game's camera as the positional plugin reports it.
struct Camera {
    // Static because the plugin table holds plain function pointers, which carry no object along.
    static inline float pos[3], front[3], top[3];
    // The first three pointers, for the avatar, are left unwritten, as are the two strings; the
    // camera's position, front and top are the second three. Returning 1 tells the caller that the
    // values are good.
    static int fetch(float*, float*, float*, float* cp, float* cf, float* ct, std::string&, std::u16string&)
    {
        // `sizeof pos` is the size of the whole array, 12 bytes, because `pos` is an array here
        // and not a pointer.
        std::memcpy(cp, pos, sizeof pos);
        std::memcpy(cf, front, sizeof front);
        std::memcpy(ct, top, sizeof top);
        return 1;
    }
    static int tryLock() { return 1; }
    // Each list must have exactly three values: fewer would leave old ones in place, and more
    // would run past the array.
    static void set(std::initializer_list<float> p, std::initializer_list<float> f, std::initializer_list<float> t)
    {
        std::copy(p.begin(), p.end(), pos);
        std::copy(f.begin(), f.end(), front);
        std::copy(t.begin(), t.end(), top);
    }
};

class Positional : public Playback {
protected:
    // `sending` is initialised before `table` and `plugins`, so positions are already being sent
    // when the body ticks the manager, without which the plugin would not link.
    Positional() : sending(context->settings)
    {
        table = {kPositionalPluginMagic, u"Camera", u"cam", nullptr, nullptr, &Camera::tryLock, nullptr, nullptr, &Camera::fetch};
        // Passes the address of the table, which is declared before `plugins` and so outlives the
        // manager.
        plugins.installBuiltin(&table);
        plugins.on_Timer_timeout(); // links it
        context->plugins = &plugins;
        Settings& s = context->settings;
        // With these settings a source one unit away has gain 1 at dot 1 and 0 at dot -1, which
        // gives the placed tests plain numbers to expect.
        s.minDistance = 1.0f;
        s.maxDistance = 100.0f;
        s.maxDistanceVolume = 0.0f;
        s.bloom = 0.5f;
        // Away from the origin, because a camera at the origin counts as none. It looks along z
        // with y up, which makes a larger x the right side.
        Camera::set({10, 0, 10}, {0, 0, 1}, {0, 1, 0});
    }
    // The plugin links on the manager's tick while positions are sent.
    struct Sending {
        explicit Sending(Settings& s) { s.transmitPosition = true; }
    };
    // Runs before the members are destroyed, so the context never points to a manager that is
    // gone.
    ~Positional() override { context->plugins = nullptr; }
    void frame(float* f, float* t, float* p) { PlaybackEngine::listenerFrame(f, t, p); }
    // Must stay above `plugins`: members are initialised in the order of their declaration.
    Sending sending;
    PositionalPlugin table{};
    Plugins plugins;
};

TEST_F(Positional, AShortFrontKeepsTheLastGoodFrameAndTopsAreCorrected)
{
    TestEngine engine;
    engine.layout({0x1, 0x2}, 1, 48000, true);
    auto u = makeUser("u");
    FixedSpeech* speech = engine.add(std::make_unique<FixedSpeech>(u, 1.0f), u.get());
    // A position that is not all zeros makes the speech a placed one, so the periods below work
    // with the camera's frame.
    speech->position[0] = 11;
    float f[3], t[3], p[3];
    // The rows depend on their order: a refused camera is expected to leave the frame of the last
    // good one, which is why the first row is good. A front of length 0.95 is accepted and
    // normalised, one of 0.5 is not. The top (0, 1, 0.3) loses its part along the front and
    // becomes (0, 1, 0).
    const struct {
        std::initializer_list<float> pos, front, top;
        float f[3], t[3], p[3];
    } rows[] = {
        // taken and normalised
        {{10, 0, 10}, {0, 0, 0.95f}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {10, 0, 10}},
        // too short: the last good frame, its position too
        {{20, 0, 20}, {0, 0, 0.5f}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {10, 0, 10}},
        // not finite: the same
        {{20, 0, 20}, {NAN, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {10, 0, 10}},
        {{30, 0, 30}, {0, 0, 1}, {0, NAN, 0}, {0, 0, 1}, {0, 1, 0}, {10, 0, 10}},
        // top along the front: rebuilt from the front alone
        {{10, 0, 10}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {10, 0, 10}},
        // top a little off: made perpendicular
        {{10, 0, 10}, {0, 0, 1}, {0, 1, 0.3f}, {0, 0, 1}, {0, 1, 0}, {10, 0, 10}},
        // no top
        {{10, 0, 10}, {0, 0, 2}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {10, 0, 10}},
    };
    int i = 0;
    for (const auto& r : rows) {
        Camera::set(r.pos, r.front, r.top);
        // The period comes before the frame is read, so refused cameras pass through the mixer
        // too; its samples are checked below, as a NaN in a camera must not spread into them.
        const std::vector<float> out = engine.period(4);
        frame(f, t, p);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(f[k], r.f[k], 1e-5) << "row " << i << " front " << k;
            EXPECT_NEAR(t[k], r.t[k], 1e-5) << "row " << i << " top " << k;
            EXPECT_NEAR(p[k], r.p[k], 1e-5) << "row " << i << " position " << k;
        }
        for (float v : out)
            EXPECT_TRUE(std::isfinite(v)) << "row " << i;
        i++;
    }
}

TEST_F(Positional, ASourceToTheRightPlaysOnTheRightAndRampsToANewStrength)
{
    TestEngine engine;
    engine.layout({0x1, 0x2}, 1, 48000, true);
    auto u = makeUser("u");
    FixedSpeech* speech = engine.add(std::make_unique<FixedSpeech>(u, 1.0f), u.get());
    // One unit to the right of the camera, which looks along z: dot 1 right, -1 left.
    speech->position[0] = 11;
    speech->position[1] = 0;
    speech->position[2] = 10;
    // At distance 1 the placed gains are 1 on the right and 0 on the left, so the user's volume
    // shows unchanged in the right channel.
    u->localVolume = 0.2f;
    std::vector<float> out = engine.period(480);
    // Samples the period at a stride of 97 frames; a ramp up from 0 would show at frame 0 and at
    // the frames after it.
    for (uint32_t i = 0; i < 480; i += 97) {
        EXPECT_EQ(out[2 * i], 0.0f) << "left, frame " << i;
        EXPECT_NEAR(out[2 * i + 1], 0.2f, 1e-6) << "the first period without a ramp, frame " << i;
    }
    // A change of strength is spread over the next period: frame i has 0.2 + 0.4 * i / 480, so
    // frame 0 still has 0.2 and frame 240 has 0.4. A jump would be heard as a click.
    u->localVolume = 0.6f;
    out = engine.period(480);
    for (uint32_t i = 0; i < 480; i += 53)
        EXPECT_NEAR(out[2 * i + 1], 0.2f + 0.4f / 480 * float(i), 1e-5) << "frame " << i;
    EXPECT_EQ(out[0], 0.0f);
    // The strength reached at the end is kept with the buffer, as the start of the next period's
    // ramp.
    EXPECT_NEAR(speech->lastSpeakerGains[1], 0.6f, 1e-6);
    // Without a position the same buffer plays unplaced, on both sides.
    speech->position[0] = speech->position[2] = 0;
    // All three coordinates are now 0, which stands for no position. The level is 0.6 from the
    // first frame, without a ramp from the placed gains.
    out = engine.period(4);
    EXPECT_NEAR(out[0], 0.6f, 1e-6);
    EXPECT_NEAR(out[1], 0.6f, 1e-6);
}

TEST_F(Positional, AChannelWithoutStrengthIsLeftAlone)
{
    TestEngine engine;
    engine.layout({0x1, 0x2}, 1, 48000, true);
    auto u = makeUser("u");
    // An endless sample would turn any product with 0 into NaN: the left side must skip it.
    FixedSpeech* loud = engine.add(std::make_unique<FixedSpeech>(u, INFINITY), u.get());
    loud->position[0] = 11;
    loud->position[2] = 10;
    engine.add(std::make_unique<ConstBuffer>(0.25f, 0.25f, true));
    // Two periods, because the first sets the strengths directly while the second has earlier ones
    // to start from; the left side has to be skipped in both.
    for (int i = 0; i < 2; i++) {
        const std::vector<float> out = engine.period(4);
        EXPECT_NEAR(out[0], 0.25f, 1e-6) << "left: only the unplaced buffer, period " << i;
        EXPECT_EQ(out[1], 1.0f) << "right: clamped";
    }
}

TEST_F(Positional, OffOrWithoutACameraNothingIsPlaced)
{
    TestEngine engine;
    engine.layout({0x1, 0x2}, 1, 48000, true);
    auto u = makeUser("u");
    FixedSpeech* speech = engine.add(std::make_unique<FixedSpeech>(u, 1.0f), u.get());
    speech->position[0] = 11;
    speech->position[2] = 10;
    // Placed, the source would be silent on the left, so a full left channel shows that it was
    // mixed unplaced.
    context->settings.positionalAudio = false;
    EXPECT_NEAR(engine.period(2)[0], 1.0f, 1e-6) << "mixed unplaced: left";
    context->settings.positionalAudio = true;
    Camera::set({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    EXPECT_NEAR(engine.period(2)[0], 1.0f, 1e-6) << "a camera at the origin places nothing";
    // The array of gains does not exist until a buffer is first placed, so an empty pointer shows
    // that no period placed it.
    EXPECT_FALSE(speech->lastSpeakerGains) << "never placed";
}

// ---- intake ----

// A voice frame: flags, the Opus size word (with the end mark), the data, a position.
QByteArray opusFrame(uint8_t flags, const QByteArray& data, bool terminator = false, const float* position = nullptr)
{
    // Flags come first, then the size, the Opus data and, if given, twelve bytes of position.
    QByteArray f(1, char(flags));
    // The end mark is bit 13 of the size word, above any size used here.
    const uint32_t word = uint32_t(data.size()) | (terminator ? 0x2000u : 0u);
    // Below 0x80 the word takes one byte; otherwise two, the high part first with its top bit set.
    // 100 bytes give 0x64, and with the end mark the word 0x2064 gives 0xA0 0x64, so a frame with
    // the mark always has the long form.
    if (word < 0x80) {
        f.append(char(word));
    } else {
        f.append(char(0x80 | (word >> 8)));
        f.append(char(word & 0xFF));
    }
    f.append(data);
    if (position) {
        for (int i = 0; i < 3; i++) {
            uint32_t v;
            // Copies the bits of the float, which then go out lowest byte first: 1.0 is 0x3F800000
            // and becomes 00 00 80 3F.
            std::memcpy(&v, &position[i], 4);
            for (int b = 0; b < 4; b++)
                f.append(char((v >> (8 * b)) & 0xFF));
        }
    }
    return f;
}

// A tone as 10 ms Opus packets (or longer: `frameMs`).
class OpusTone {
public:
    // The encoder keeps state and `t_` runs on from packet to packet, so consecutive calls to
    // `next` form one unbroken tone. Tests that reorder or lose packets do so after encoding.
    explicit OpusTone(int frameMs = 10, double hz = 600) : frameMs_(frameMs), hz_(hz)
    {
        enc_ = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
        // 40000 bits a second is about 50 bytes for a 10 ms packet, well below 0x80, so an
        // ordinary frame has a size of one byte.
        opus_encoder_ctl(enc_, OPUS_SET_BITRATE(40000));
    }
    ~OpusTone() { opus_encoder_destroy(enc_); }
    QByteArray next()
    {
        // 48 samples a millisecond: 480 for 10 ms, 2880 for 60 ms.
        const int n = 48 * frameMs_;
        std::vector<float> pcm(static_cast<size_t>(n));
        for (int i = 0; i < n; i++, t_++)
            pcm[size_t(i)] = float(0.5 * std::sin(2 * M_PI * hz_ * double(t_) / 48000));
        unsigned char out[1500];
        const int len = opus_encode_float(enc_, pcm.data(), n, out, sizeof out);
        // A negative result is an error code. As a length it would make `QByteArray` look for a
        // terminating zero, so it becomes an empty packet instead.
        return QByteArray(reinterpret_cast<const char*>(out), len > 0 ? len : 0);
    }

private:
    OpusEncoder* enc_;
    int frameMs_;
    double hz_;
    int64_t t_ = 0;
};

TEST_F(Playback, FramesOfUnknownTypesAreRefusedWithTheirType)
{
    TestEngine engine;
    engine.layout({0x1, 0x2});
    auto u = makeUser("u");
    OpusTone tone;
    // A frame of a refused type must not even create the user's buffer, hence the count of 0 after
    // each.
    for (int type : {1, 5, 6, 7}) {
        engine.addFrameToBuffer(u, opusFrame(0, tone.next()), 1, type);
        EXPECT_TRUE(test::takeWarnings().contains(
            QStringLiteral("PlaybackEngine: ignored frame with invalid message type 0x%1 in addFrameToBuffer().").arg(type)));
        EXPECT_EQ(engine.bufferCount(), 0u);
    }
    // Same user and sequence with type 4: the refused frames left nothing behind that would stop a
    // valid one.
    engine.addFrameToBuffer(u, opusFrame(0, tone.next()), 1, 4);
    EXPECT_EQ(engine.bufferCount(), 1u);
}

TEST_F(Playback, AnotherCodecReplacesTheUsersBuffer)
{
    TestEngine engine;
    engine.layout({0x1, 0x2});
    auto u = makeUser("u");
    OpusTone tone;
    engine.addFrameToBuffer(u, opusFrame(0, tone.next()), 0, 4);
    SpeechPlayer* opus = engine.speechBufferOf(u.get());
    ASSERT_TRUE(opus);
    EXPECT_EQ(opus->codecType(), 4);
    // The pointer must stay the same, because a new buffer would throw away the decoder's state
    // and the packets waiting in it.
    engine.addFrameToBuffer(u, opusFrame(0, tone.next()), 1, 4);
    EXPECT_EQ(engine.speechBufferOf(u.get()), opus) << "the same codec keeps its buffer";
    const QByteArray speex = QByteArray::fromHex("00") + QByteArray::fromHex("05") + QByteArray(5, 'x') + QByteArray(1, 0);
    // The old buffer is replaced, not joined by a second one. `opus` must not be used after this
    // call, so the new buffer is looked up again.
    engine.addFrameToBuffer(u, speex, 2, 2);
    ASSERT_EQ(engine.bufferCount(), 1u);
    EXPECT_EQ(engine.speechBufferOf(u.get())->codecType(), 2);
    // Lives on the stack: an engine that tried to free a buffer it does not hold would crash here.
    ConstBuffer stranger(0, 0, false);
    engine.dropBuffer(&stranger);
    EXPECT_EQ(engine.bufferCount(), 1u) << "a buffer not in the table is left alone";
    engine.dropUserBuffer(u.get());
    // The second call finds no buffer for the user and has to be harmless.
    engine.dropUserBuffer(u.get());
    EXPECT_EQ(engine.bufferCount(), 0u);
}

TEST_F(Playback, FramesWithoutADeviceOrTooLargeAreLost)
{
    TestEngine engine;
    auto u = makeUser("u");
    OpusTone tone;
    engine.addFrameToBuffer(u, opusFrame(0, tone.next()), 0, 4);
    EXPECT_EQ(engine.bufferCount(), 0u) << "no device format yet";
    // Set by hand, without `layout`, to hold the engine between the two steps: channels known,
    // rate still missing. The frame must be given up at once, as waiting for the rate would block
    // the caller.
    engine.channelCount = 2;
    engine.addFrameToBuffer(u, opusFrame(0, tone.next()), 0, 4);
    EXPECT_EQ(engine.bufferCount(), 0u) << "channels known, rate not yet: lost, the caller not held";
    engine.layout({0x1, 0x2});
    // One byte of flags, two of size and 2046 of data make 2049, one more than is taken.
    QByteArray big = opusFrame(0, QByteArray(2046, 'a'));
    ASSERT_GT(big.size(), 2048);
    engine.addFrameToBuffer(u, big, 0, 4);
    EXPECT_EQ(engine.bufferCount(), 0u);
    QByteArray fits = opusFrame(0, tone.next());
    // Filled up to exactly 2048 bytes, which shows that the limit itself is still accepted.
    fits.append(QByteArray(2048 - fits.size(), '\0'));
    engine.addFrameToBuffer(u, fits, 0, 4);
    EXPECT_EQ(engine.bufferCount(), 1u);
}

TEST_F(Playback, TwoThreadsFirstFramesForOneUserMakeOneBuffer)
{
    TestEngine engine;
    engine.layout({0x1, 0x2});
    OpusTone tone;
    const QByteArray frame = opusFrame(0, tone.next());
    // The race shows only under some timings of the two threads, so it is tried fifty times, each
    // with a new user whose buffer does not exist yet.
    for (int round = 0; round < 50; round++) {
        auto u = makeUser("u");
        std::atomic<int> ready{0};
        auto deliver = [&] {
            // Each thread reports in and spins until the other has too, so that both reach the
            // engine at nearly the same moment. A sleep or a lock here would pull them apart.
            ready++;
            while (ready.load() < 2) {
            }
            engine.addFrameToBuffer(u, frame, uint32_t(round), 4);
        };
        std::thread a(deliver), b(deliver);
        // Both threads use locals of this round by reference, so they have to be joined before the
        // round ends.
        a.join();
        b.join();
        ASSERT_EQ(engine.bufferCount(), 1u) << "round " << round;
        // Empties the table so that the next round can again expect a count of exactly 1.
        engine.dropAllBuffers();
    }
}

TEST_F(Playback, GrowBufferKeepsWhatItHeldAndNeverShrinks)
{
    ConstBuffer b(0, 0, false);
    b.growBuffer(200);
    for (int i = 0; i < 200; i++)
        b.buffer[i] = float(i);
    // Asking for less than it has must change nothing: later periods may be shorter than earlier
    // ones.
    b.growBuffer(100);
    EXPECT_EQ(b.bufferSize, 200u);
    b.growBuffer(300);
    EXPECT_EQ(b.bufferSize, 300u);
    // The larger block has to carry over the old contents, as samples already in the buffer are
    // still needed after it grows.
    for (int i = 0; i < 200; i += 13)
        EXPECT_EQ(b.buffer[i], float(i));
}

// ---- speech ----

// The dominant frequency of interleaved samples (channel 0) by rising zero crossings.
double crossingsHz(const std::vector<float>& s, int channels, int rate)
{
    // Divides the rises by the length in seconds, so 600 rises in 48000 frames at 48000 Hz give
    // 600. It suits a single clean tone; gaps and noise move the result, hence the tolerances
    // where it is used. The loop starts at the second frame because each sample is compared with
    // the one before it.
    int rises = 0;
    for (size_t i = size_t(channels); i < s.size(); i += size_t(channels))
        if (s[i - size_t(channels)] < 0 && s[i] >= 0)
            rises++;
    return double(rises) * rate / (double(s.size()) / channels);
}

TEST_F(Playback, OpusWithLossAndReorderingIsConcealedAndFadedIn)
{
    auto u = makeUser("u");
    SpeechPlayer speech(u, 48000, 4, 0);
    EXPECT_FALSE(speech.hasResampler()) << "48 kHz needs none";
    OpusTone tone;
    // Encoded in order beforehand, because the encoder depends on what it encoded last; just the
    // delivery below is swapped.
    std::vector<QByteArray> packets;
    for (int i = 0; i < 200; i++)
        packets.push_back(tone.next());
    std::vector<float> out;
    std::vector<float> first;
    for (int i = 0; i < 200; i += 2) {
        // Pairs arrive swapped; every tenth packet is lost.
        for (int k : {i + 1, i})
            if (k % 10 != 3)
                speech.addFrameToBuffer(opusFrame(0, packets[size_t(k)]), uint32_t(k));
        // Two packets of 10 ms arrive, so two periods of 480 frames are fetched. Opus output is
        // stereo, which makes 960 values each.
        for (int k = 0; k < 2; k++) {
            ASSERT_TRUE(speech.prepareSampleBuffer(480));
            out.insert(out.end(), speech.buffer.get(), speech.buffer.get() + 960);
            if (first.empty())
                first.assign(speech.buffer.get(), speech.buffer.get() + 960);
        }
    }
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    // Opus delays a little, so skip the start; the lost tenths are concealed without gaps.
    std::vector<float> settled(out.begin() + 960 * 20, out.end());
    EXPECT_NEAR(crossingsHz(settled, 2, 48000), 600, 30);
    // The energy of the left channel alone. A sine of amplitude 0.5 has an RMS of about 0.35, so
    // 0.15 leaves room for weaker concealed frames but not for long silence.
    double energy = 0;
    for (size_t i = 0; i < settled.size(); i += 2)
        energy += double(settled[i]) * settled[i];
    EXPECT_GT(std::sqrt(energy / (double(settled.size()) / 2)), 0.15) << "the tone, concealed where lost";
    EXPECT_EQ(u->talkState.load(), Settings::Talking);
}

TEST_F(Playback, TheTerminatorFadesOutAndEndsTheSpeech)
{
    auto u = makeUser("u");
    SpeechPlayer speech(u, 48000, 4, 0);
    OpusTone tone;
    for (int i = 0; i < 30; i++)
        speech.addFrameToBuffer(opusFrame(0, tone.next(), i == 29), uint32_t(i));
    // The limit of 100 keeps the test from hanging should the speech never end.
    int calls = 0;
    bool alive = true;
    std::vector<float> last;
    while (alive && calls < 100) {
        alive = speech.prepareSampleBuffer(480);
        // Copied only while the speech lives, so `last` ends up with the output of call 30, the
        // frame that carries the terminator.
        if (alive)
            last.assign(speech.buffer.get(), speech.buffer.get() + 960);
        calls++;
        if (calls == 30) {
            EXPECT_TRUE(alive) << "the call decoding the terminator still returns true";
            EXPECT_EQ(u->talkState.load(), Settings::NotTalking) << "and sets passive";
            // After the terminator the flags are 0xFF, which no longer describes any packet.
            EXPECT_EQ(speech.packetFlags, 0xFF);
        }
    }
    EXPECT_EQ(calls, 31) << "the next call ends it";
    // The last frame fades out: its end is near silence.
    float tail = 0;
    // Values 900 to 959 are the last 30 of the 480 stereo frames; the tone itself reaches 0.5.
    for (size_t i = 900; i < 960; i++)
        tail = std::max(tail, std::fabs(last[i]));
    EXPECT_LT(tail, 0.05f);
}

TEST_F(Playback, ElevenEmptyFetchesEndTheSpeech)
{
    // Works without a user: the talk state and the usual backlog then have nowhere to go and are
    // skipped.
    SpeechPlayer speech(nullptr, 48000, 4, 0);
    OpusTone tone;
    speech.addFrameToBuffer(opusFrame(0, tone.next()), 0);
    EXPECT_TRUE(speech.prepareSampleBuffer(480));
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(speech.prepareSampleBuffer(480));
    EXPECT_GT(speech.missCount(), 1);
    // A packet in the middle resets the count.
    speech.addFrameToBuffer(opusFrame(0, tone.next()), uint32_t(speech.jitterTimestamp()) / 960);
    // The packet was given the sequence the jitter buffer stands at, its timestamp divided by the
    // 960 of one frame, so it is not late; it may still take a few fetches to come out.
    for (int i = 0; i < 3 && speech.missCount() != 0; i++)
        EXPECT_TRUE(speech.prepareSampleBuffer(480));
    EXPECT_EQ(speech.missCount(), 0);
    int calls = 0, misses = 0;
    // The body runs only after a call that returned true, so `misses` keeps the count of the last
    // living call, which is 11.
    while (speech.prepareSampleBuffer(480) && calls < 100) {
        calls++;
        misses = speech.missCount();
    }
    EXPECT_EQ(misses, 11) << "the call of the eleventh miss still returns true, the next false";
    EXPECT_LT(calls, 40);
}

TEST_F(Playback, TheStartWaitsAtMostNineteenFramesForTheUsualBacklog)
{
    auto u = makeUser("u");
    // The user's speech usually has five packets waiting, but just one is queued here, so the
    // player holds back for more to arrive.
    u->averageAvailable = 5;
    SpeechPlayer speech(u, 48000, 4, 0);
    OpusTone tone;
    speech.addFrameToBuffer(opusFrame(0, tone.next()), 0);
    // Waiting gives silence and counts as misses but takes nothing from the jitter buffer. Without
    // a limit a very short word, with no further packets to come, would never be played.
    for (int i = 0; i < 19; i++) {
        ASSERT_TRUE(speech.prepareSampleBuffer(480));
        EXPECT_EQ(speech.ticks(), 0u) << "waiting does not tick, frame " << i;
        EXPECT_EQ(speech.buffer[100], 0.0f);
    }
    EXPECT_EQ(speech.missCount(), 19);
    ASSERT_TRUE(speech.prepareSampleBuffer(480));
    EXPECT_EQ(speech.ticks(), 1u) << "the twentieth frame plays";
    EXPECT_EQ(speech.missCount(), 0);
}

TEST_F(Playback, TheJitterMarginIsTheSettingInFramesOfTheCodec)
{
    const struct {
        int codec;
        int32_t setting;
        int32_t margin;
    } rows[] = {{4, 1, 960}, {4, 3, 2880}, {2, 2, 1280}, {0, 1, 480}, {4, 0, 0}};
    for (const auto& row : rows) {
        context->settings.jitterBuffer = row.setting;
        SpeechPlayer speech(nullptr, 48000, row.codec, 0);
        EXPECT_EQ(speech.jitterMargin(), row.margin) << "codec " << row.codec << ", setting " << row.setting;
    }
    context->settings.jitterBuffer = 1;
}

TEST(VoiceSpeech, WithoutAContextTheMarginIsOneFrame)
{
    // A plain test without the fixture, which would publish a context. This also makes sure that
    // no earlier test has left one behind.
    ASSERT_EQ(VoiceClientContext::get(), nullptr);
    SpeechPlayer speech(nullptr, 48000, 4, 0);
    EXPECT_EQ(speech.jitterMargin(), 960);
}

// Each packet taken moves the user's usual backlog: up to the count available before the take,
// or down by a hundredth; calls that take nothing leave it.
TEST_F(Playback, TheAverageAvailableRisesToTheCountAndOtherwiseDecays)
{
    auto u = makeUser("u");
    SpeechPlayer speech(u, 48000, 4, 0);
    OpusTone tone;
    uint32_t sequence = 0;
    // Six packets wait before the first fetch, so the average has a count to rise to.
    for (; sequence < 6; sequence++)
        speech.addFrameToBuffer(opusFrame(0, tone.next()), sequence);
    int rises = 0, holds = 0, decays = 0;
    for (int call = 0; call < 40; call++) {
        // A steady stream for a while (the count stays put), then a backlog that drains.
        if (call < 15)
            speech.addFrameToBuffer(opusFrame(0, tone.next()), sequence++);
        // Read before the fetch, because the fetch itself lowers the count and moves the average.
        const int avail = speech.availableCount();
        const float before = u->averageAvailable;
        const uint64_t ticks = speech.ticks();
        ASSERT_TRUE(speech.prepareSampleBuffer(480));
        // Both conditions are needed: a period served from samples already decoded leaves the miss
        // count at 0, and a fetch that finds nothing can still move the ticks.
        const bool took = speech.missCount() == 0 && speech.ticks() > ticks;
        if (!took) {
            EXPECT_EQ(u->averageAvailable, before) << "call " << call;
        } else if (float(avail) >= before) {
            EXPECT_EQ(u->averageAvailable, float(avail)) << "call " << call;
            (float(avail) == before ? holds : rises)++;
        } else {
            // Falls slowly, from 6 to 5.94 for instance, so one short gap hardly changes the usual
            // backlog. The exact comparison works because the test does the same float
            // multiplication.
            EXPECT_EQ(u->averageAvailable, before * 0.99f) << "call " << call;
            decays++;
        }
    }
    EXPECT_GT(rises, 0);
    EXPECT_GT(holds, 0) << "an equal count keeps the average";
    EXPECT_GT(decays, 0);
}

TEST_F(Playback, FlagsAndPositionsGiveTalkStates)
{
    const float right[3] = {1, 0, 0};
    const float origin[3] = {0, 0, 0};
    // With flags 0 a real position turns talking into shouting, while a position at the origin
    // changes nothing and the flags decide. A flag value of 3 counts as talking although 1 and 2
    // alone do not.
    const struct {
        uint8_t flags;
        const float* position;
        Settings::TalkState state;
    } rows[] = {
        {0, nullptr, Settings::Talking}, {1, nullptr, Settings::Shouting}, {3, nullptr, Settings::Talking},
        {2, nullptr, Settings::Whispering}, {4, nullptr, Settings::Whispering}, {31, nullptr, Settings::Whispering},
        {0, right, Settings::Shouting}, {2, origin, Settings::Whispering},
    };
    OpusTone tone;
    for (const auto& r : rows) {
        // New for each row, as the talk state stays with the user from one speech to the next.
        auto u = makeUser("u");
        SpeechPlayer speech(u, 48000, 4, 0);
        speech.addFrameToBuffer(opusFrame(r.flags, tone.next(), false, r.position), 0);
        ASSERT_TRUE(speech.prepareSampleBuffer(480));
        EXPECT_EQ(u->talkState.load(), r.state) << int(r.flags) << (r.position ? " placed" : "");
        EXPECT_EQ(speech.position[0], r.position ? r.position[0] : 0.0f);
    }
}

TEST_F(Playback, ANonFinitePositionCountsAsNone)
{
    auto u = makeUser("u");
    SpeechPlayer speech(u, 48000, 4, 0);
    OpusTone tone;
    // Only x is bad, yet y must come out as 0 too: a position is taken whole or not at all.
    // Otherwise the user would count as shouting, as with any real position.
    const float bad[3] = {NAN, 1, 1};
    speech.addFrameToBuffer(opusFrame(0, tone.next(), false, bad), 0);
    ASSERT_TRUE(speech.prepareSampleBuffer(480));
    EXPECT_EQ(u->talkState.load(), Settings::Talking);
    EXPECT_EQ(speech.position[1], 0.0f);
}

TEST_F(Playback, AMutedUserIsSilentButTheBufferAdvances)
{
    auto u = makeUser("u");
    u->localMute = true;
    SpeechPlayer speech(u, 48000, 4, 0);
    OpusTone tone(40);
    for (int i = 0; i < 3; i++)
        speech.addFrameToBuffer(opusFrame(0, tone.next()), uint32_t(4 * i));
    ASSERT_TRUE(speech.prepareSampleBuffer(480));
    EXPECT_EQ(u->talkState.load(), Settings::MutedTalking);
    // 40 ms * 48 samples * 2 channels = 3840, and 4 ticks of 10 ms. The packets are consumed
    // although the output is silent, so the stream stays in step with its sender.
    EXPECT_EQ(speech.lastDecoded(), 3840) << "a 40 ms packet counts whole";
    EXPECT_EQ(speech.ticks(), 4u);
    for (uint32_t i = 0; i < 960; i++)
        ASSERT_EQ(speech.buffer[i], 0.0f);
}

TEST_F(Playback, SixtyMillisecondsDecodeToFiveThousandSevenHundredSixtySamples)
{
    auto u = makeUser("u");
    SpeechPlayer speech(u, 48000, 4, 0);
    OpusTone tone(60);
    speech.addFrameToBuffer(opusFrame(0, tone.next()), 0);
    ASSERT_TRUE(speech.prepareSampleBuffer(480));
    // 60 ms * 48 samples * 2 channels = 5760. One period takes 960, and the remaining 4800 are
    // exactly five periods more.
    EXPECT_EQ(speech.lastDecoded(), 5760);
    EXPECT_EQ(speech.ticks(), 6u);
    // The next five periods, the last one exactly, come from what was decoded: nothing is
    // fetched and the talk state is left alone.
    u->talkState = Settings::Whispering;
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(speech.prepareSampleBuffer(480));
    EXPECT_EQ(speech.ticks(), 6u);
    EXPECT_EQ(u->talkState.load(), Settings::Whispering);
    // The decoded samples are used up, so this call has to fetch again; the ticks go on even
    // though no packet is waiting.
    speech.prepareSampleBuffer(480);
    EXPECT_GT(speech.ticks(), 6u);
}

TEST_F(Playback, At44kTheOutputIsResampled)
{
    SpeechPlayer speech(nullptr, 44100, 4, 0);
    // The largest decoded packet, 5760 values at 48000 Hz, comes to 5760 * 44100 / 48000 = 5292 at
    // the output rate.
    EXPECT_EQ(speech.outputSize(), 5292u);
    EXPECT_TRUE(speech.hasResampler());
    OpusTone tone;
    std::vector<float> out;
    for (int i = 0; i < 100; i++) {
        speech.addFrameToBuffer(opusFrame(0, tone.next()), uint32_t(i));
        // 441 frames are the 10 ms of one packet at this rate, so input and output stay level over
        // the whole loop.
        ASSERT_TRUE(speech.prepareSampleBuffer(441));
        out.insert(out.end(), speech.buffer.get(), speech.buffer.get() + 882);
    }
    std::vector<float> settled(out.begin() + 882 * 20, out.end());
    EXPECT_NEAR(crossingsHz(settled, 2, 44100), 600, 30);
}

TEST_F(Playback, MalformedFramesAreDroppedAtIntake)
{
    SpeechPlayer speech(nullptr, 48000, 4, 0);
    const QByteArray rows[] = {
        QByteArray(1, '\0'),                                   // shorter than two bytes
        QByteArray::fromHex("0000"),                           // length 0
        QByteArray::fromHex("0005aabb"),                       // cut short
        QByteArray::fromHex("0001ff"),                         // a code-3 packet without its count: no samples
    };
    for (const QByteArray& f : rows)
        speech.addFrameToBuffer(f, 0);
    // One fetch is enough to tell: a stored packet would have left the miss count at 0.
    speech.prepareSampleBuffer(480);
    EXPECT_EQ(speech.missCount(), 1) << "nothing was stored";
    SpeechPlayer chain(nullptr, 48000, 0, 0);
    // The length byte 0x85 has its top bit as a mark and 5 as the length, but only two bytes
    // follow.
    chain.addFrameToBuffer(QByteArray::fromHex("0085aabb"), 0); // more announced than there is
    chain.prepareSampleBuffer(480);
    EXPECT_EQ(chain.missCount(), 1);
}

TEST_F(Playback, SpeexPacketsDecodeAtTheirOwnRate)
{
    SpeechPlayer speech(nullptr, 48000, 2, 0);
    EXPECT_EQ(speech.codecRate(), 32000u);
    // 640 samples at 32000 Hz are 20 ms, twice the length of the Opus packets above.
    EXPECT_EQ(speech.frameSize(), 640u);
    EXPECT_TRUE(speech.hasResampler());
    void* enc = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_UWB));
    int quality = 8;
    speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<float> out;
    int64_t t = 0;
    for (int i = 0; i < 100; i++) {
        float pcm[640];
        for (float& s : pcm)
            s = float(16000 * std::sin(2 * M_PI * 500 * double(t++) / 32000));
        // Without the reset each packet would also contain the bits of those before it.
        speex_bits_reset(&bits);
        speex_encode(enc, pcm, &bits);
        char data[200];
        const int n = speex_bits_write(&bits, data, sizeof data);
        // The size has to fit the seven low bits of a single length byte, because the top bit
        // means something else.
        ASSERT_LT(n, 128);
        QByteArray frame(1, '\0');
        frame.append(char(n));
        frame.append(data, n);
        if (i % 10 != 5) // a tenth lost
            speech.addFrameToBuffer(frame, uint32_t(i));
        ASSERT_TRUE(speech.prepareSampleBuffer(960));
        // Speex output is mono, so the 960 frames of 20 ms at 48000 Hz are 960 values.
        out.insert(out.end(), speech.buffer.get(), speech.buffer.get() + 960);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
    std::vector<float> settled(out.begin() + 960 * 20, out.end());
    for (float v : settled)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(crossingsHz(settled, 1, 48000), 500, 40);
}

// ---- sound files ----

// A 16-bit PCM WAV, written from the RIFF layout.
QByteArray wav(int channels, int rate, const std::vector<int16_t>& samples)
{
    QByteArray b;
    // RIFF numbers are stored lowest byte first, so they are written byte by byte and do not
    // depend on the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    const uint32_t data = uint32_t(samples.size() * 2);
    b.append("RIFF");
    // The size after this field: the header has 44 bytes, of which the first 8 do not count, which
    // leaves 36 plus the samples.
    u32(36 + data);
    b.append("WAVEfmt ");
    u32(16);
    // 1 stands for plain PCM.
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    // Bytes a second, 96000 for mono at 48000 Hz. The product is unsigned, so even the rate of
    // 1400000000 used below fits.
    u32(uint32_t(rate) * uint32_t(channels) * 2u);
    u16(uint16_t(channels * 2));
    u16(16);
    b.append("data");
    u32(data);
    for (int16_t s : samples)
        u16(uint16_t(s));
    return b;
}

class SoundFiles : public Playback {
protected:
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = home.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The file is closed when `f` goes out of scope, so everything is on disk before the
        // caller opens the path.
        f.write(bytes);
        return path;
    }
    std::unique_ptr<SamplePlayer> player(const QString& path, bool loop, uint32_t rate = 48000)
    {
        // Null means the file was refused, and the helper passes that on so that tests can check
        // for it. A loaded file is handed over to the player, which owns it from then on.
        std::unique_ptr<SoundFile> file = SamplePlayer::loadSoundFile(path);
        if (!file)
            return nullptr;
        return std::make_unique<SamplePlayer>(path, std::move(file), loop, rate, 0);
    }
};

TEST_F(SoundFiles, AMonoFileAtTheMixerRateReadsOnePeriodACall)
{
    auto p = player(write("mono.wav", wav(1, 48000, std::vector<int16_t>(4800, 1000))), false);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->hasResampler());
    EXPECT_TRUE(p->prepareSampleBuffer(480));
    // The count runs over the whole life of the player, so the second period brings it to 960.
    EXPECT_EQ(p->samplesRead(), 480);
    EXPECT_NEAR(p->buffer[10], 1000.0f / 32768, 1e-5);
    EXPECT_TRUE(p->prepareSampleBuffer(480));
    EXPECT_EQ(p->samplesRead(), 960);
}

TEST_F(SoundFiles, Stereo44kIntoA48kMixerReads441Frames)
{
    auto p = player(write("st.wav", wav(2, 44100, std::vector<int16_t>(44100 * 2, 500))), false);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->hasResampler());
    EXPECT_TRUE(p->stereo);
    EXPECT_TRUE(p->prepareSampleBuffer(480));
    // 10 ms at 44100 Hz are 441 frames, or 882 values in stereo. Counting by read lets the
    // resampler ask for a second helping without failing the test.
    EXPECT_EQ(p->samplesRead() % 882, 0);
    EXPECT_EQ(p->samplesRead() / p->reads(), 882);
}

TEST_F(SoundFiles, TheEndPadsSignalsOnceAndEnds)
{
    auto p = player(write("short.wav", wav(1, 48000, std::vector<int16_t>(700, 3000))), false);
    ASSERT_TRUE(p);
    QSignalSpy finished(p.get(), &SamplePlayer::playbackFinished);
    EXPECT_TRUE(p->prepareSampleBuffer(480));
    // The 700 samples leave 220 for the second call, which puts them at 0 to 219 and fills the
    // other 260 places with silence. It returns false in the same call, not in a later one.
    EXPECT_FALSE(p->prepareSampleBuffer(480));
    EXPECT_NEAR(p->buffer[219], 3000.0f / 32768, 1e-5);
    EXPECT_EQ(p->buffer[220], 0.0f) << "padded with silence";
    EXPECT_EQ(finished.count(), 1);
    // A player that has ended may be asked again; it has to repeat the false without another
    // signal.
    EXPECT_FALSE(p->prepareSampleBuffer(480));
    EXPECT_EQ(finished.count(), 1) << "once";
}

TEST_F(SoundFiles, ALoopShorterThanARequestRewindsSeveralTimes)
{
    // A rising ramp, so a value tells which sample of the file it came from.
    std::vector<int16_t> ramp(100);
    for (int i = 0; i < 100; i++)
        ramp[size_t(i)] = int16_t(i * 100);
    auto p = player(write("loop.wav", wav(1, 48000, ramp)), true);
    ASSERT_TRUE(p);
    QSignalSpy finished(p.get(), &SamplePlayer::playbackFinished);
    EXPECT_TRUE(p->prepareSampleBuffer(480));
    // Four full passes give 400 samples and a fifth the missing 80. Place 150 is therefore sample
    // 50 of the second pass, and place 410 sample 10 of the fifth.
    EXPECT_GE(p->reads(), 5);
    EXPECT_NEAR(p->buffer[150], 50 * 100.0f / 32768, 1e-5) << "the second pass";
    EXPECT_NEAR(p->buffer[410], 10 * 100.0f / 32768, 1e-5) << "the fifth pass";
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(SoundFiles, AnEmptyLoopingFileEnds)
{
    auto p = player(write("empty.wav", wav(1, 48000, {})), true);
    ASSERT_TRUE(p);
    // Rewinding a file without samples never fills the request, so the loop has to be given up or
    // the call would not return.
    EXPECT_FALSE(p->prepareSampleBuffer(480));
}

TEST_F(SoundFiles, ThreeChannelsAndUnreadableFilesAreRefused)
{
    EXPECT_FALSE(player(write("three.wav", wav(3, 48000, std::vector<int16_t>(300))), false));
    const QString three = home.path() + "/three.wav";
    // The warnings are taken after each refusal, so each check looks at its own file.
    EXPECT_TRUE(test::takeWarnings().contains(
        QStringLiteral("File %1 contains 3 Channels, only 1 or 2 are supported.").arg(three)));
    EXPECT_FALSE(player(home.path() + "/missing.wav", false));
    EXPECT_TRUE(test::takeWarnings().contains(QStringLiteral("File %1 failed to open").arg(home.path() + "/missing.wav")));
    EXPECT_FALSE(player(write("junk.wav", QByteArray(300, 'j')), false));
    const QStringList w = test::takeWarnings();
    // Only the start of the line is compared, as the rest is the reason given by the decoder.
    EXPECT_TRUE(w.filter("SamplePlayer: Failed to open sound-file: ").size() == 1) << w.join('\n').toStdString();
}

TEST_F(SoundFiles, RatesBeyondAnySoundCardAreRefused)
{
    // The value fits a signed 32-bit integer, so it gets through the header intact and is refused
    // for its size alone.
    EXPECT_FALSE(player(write("fast.wav", wav(1, 1400000000, std::vector<int16_t>(300))), false));
    EXPECT_TRUE(test::takeWarnings().contains(
        QStringLiteral("File %1 has a sample rate of 1400000000 hz, only 1 to 384000 are supported.")
            .arg(home.path() + "/fast.wav")));
    auto top = player(write("top.wav", wav(1, 384000, std::vector<int16_t>(38400))), false);
    ASSERT_TRUE(top) << "the highest rate still plays";
    // The steepest ratio allowed: 384000 / 48000 takes 8 file frames for each output frame, 3840
    // for this period.
    EXPECT_TRUE(top->prepareSampleBuffer(480));
    EXPECT_TRUE(player(write("slow.wav", wav(1, 1, std::vector<int16_t>(30))), false)) << "and so does the lowest";
}

TEST_F(SoundFiles, SeekingFromTheEndAndTheCueResources)
{
    // The file is the 44 bytes of the header and 1000 samples of two bytes, 2044 in all; the
    // expected offsets below follow from that.
    SoundFile f(write("seek.wav", wav(1, 48000, std::vector<int16_t>(1000))));
    ASSERT_TRUE(f.isOpen());
    EXPECT_EQ(SoundFile::ioSeek(-128, SEEK_END, &f), 44 + 2000 - 128);
    EXPECT_EQ(SoundFile::ioTell(&f), 44 + 2000 - 128);
    // 28 on from 1916 is 1944, which is 100 before the end, so the seek counted from the current
    // place.
    EXPECT_EQ(SoundFile::ioSeek(28, SEEK_CUR, &f), 44 + 2000 - 100);
    EXPECT_EQ(SoundFile::ioFileLength(&f), 2044);
    // The callbacks have to answer -1 for a file that did not open, since the reading library
    // calls them without knowing.
    SoundFile missing(home.path() + "/missing.wav");
    EXPECT_FALSE(missing.isOpen());
    char byte = 0;
    EXPECT_EQ(SoundFile::ioFileLength(&missing), -1);
    EXPECT_EQ(SoundFile::ioSeek(0, SEEK_SET, &missing), -1);
    EXPECT_EQ(SoundFile::ioRead(&byte, 1, &missing), -1);
    EXPECT_EQ(SoundFile::ioWrite(&byte, 1, &missing), -1);
    EXPECT_EQ(SoundFile::ioTell(&missing), -1);
    TestEngine engine; // registers the compiled-in cues
    for (const char* cue : {":/cue_on.ogg", ":/cue_off.ogg"}) {
        std::unique_ptr<SoundFile> sound = SamplePlayer::loadSoundFile(cue);
        ASSERT_TRUE(sound) << cue;
        EXPECT_EQ(sound->channels(), 1);
        EXPECT_EQ(sound->sampleRate(), 48000);
        // More than 4800 frames, so each cue lasts longer than 100 ms.
        EXPECT_GT(sound->frames(), 4800);
    }
}

// ---- playSample and the device's opening ----

// An engine whose thread opens no device: it waits for the stop, or ends at once.
class NoDeviceEngine : public PlaybackEngine {
public:
    explicit NoDeviceEngine(bool endAtOnce) : endAtOnce_(endAtOnce) {}
    // Stops the thread while the object is still whole; once a base destructor runs, a virtual
    // call from the thread would no longer reach `run` below.
    ~NoDeviceEngine() override { stopThread(); }

protected:
    void run() override
    {
        // The base class's loop waits for the stop and never sets up a mixer, which looks like a
        // device that does not come. Returning at once looks like one that has failed.
        if (!endAtOnce_)
            AudioEngineThread::run();
    }
    bool endAtOnce_;
};

TEST_F(Playback, PlaySampleOnAnEndedEngineIsNullAtOnce)
{
    NoDeviceEngine engine(true);
    engine.startThread(QThread::HighPriority);
    // The thread has to be over before the question is asked, otherwise `playSample` would wait
    // for it as in the next test.
    ASSERT_TRUE(pumpUntil([&] { return !engine.isMixerAlive(); }));
    EXPECT_EQ(engine.playSample(":/cue_on.ogg", false), nullptr);
    // The null has to come from seeing the ended thread, not from waiting out the limit.
    EXPECT_TRUE(test::takeWarnings().filter("timed out").isEmpty());
}

TEST_F(Playback, ADeviceLateBySecondsGivesNullWithTheWarning)
{
    // Declared first, so the clock is already replaced when the engine starts and is restored only
    // after the engine is gone.
    test::FakeClock clock;
    NoDeviceEngine engine(false);
    engine.startThread(QThread::HighPriority);
    std::atomic<bool> done{false};
    // A pointer that is neither null nor ever followed, so that the null checked at the end must
    // have come from the call.
    SamplePlayer* result = reinterpret_cast<SamplePlayer*>(1);
    // Asked on a thread of its own because the call blocks, while this thread has to move the
    // clock.
    std::thread asker([&] {
        result = engine.playSample(":/cue_on.ogg", false);
        done = true;
    });
    QThread::msleep(20);
    EXPECT_FALSE(done.load()) << "waits for the device";
    // The asker may not have started its wait yet on a loaded machine (a clock moved before it
    // starts moves nothing for it): the clock goes on until it gives up.
    for (int i = 0; i < 3000 && !done.load(); ++i) {
        // More than the one-second limit, so a single step is enough once the wait has begun.
        clock.advanceSeconds(1.5);
        QThread::msleep(10);
    }
    asker.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(test::takeWarnings().contains("PlaybackEngine: playSample() timed out after 1 second: device not ready"));
}

TEST_F(Playback, ASampleMixesUntilItEnds)
{
    TestEngine engine;
    engine.layout({0x1, 0x2});
    SamplePlayer* cue = engine.playSample(":/cue_off.ogg", false);
    ASSERT_TRUE(cue);
    // `cue` belongs to the engine and is gone once the loop below has ended; the spy keeps its own
    // record of the signal.
    QSignalSpy finished(cue, &SamplePlayer::playbackFinished);
    int periods = 0;
    float peak = 0;
    bool mixed = true;
    while (mixed && periods < 100) {
        const std::vector<float> out = engine.period(480, &mixed);
        if (mixed)
            for (float v : out)
                peak = std::max(peak, std::fabs(v));
        periods++;
    }
    EXPECT_GT(peak, 0.1f);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(engine.bufferCount(), 0u);
    // Each period is 10 ms, so twelve of them cover the 120 ms.
    EXPECT_GE(periods, 12) << "120 ms of tones";
}

// ---- the render thread on Null endpoints ----

class RenderThread : public Playback {
protected:
    RenderThread()
    {
        isWindows7OrLater = true;
        // The backend is put in place first; the watcher then registers again so that it listens
        // to this one and not to the one before.
        platEndpointSetBackend(&backend);
        EndpointWatcher::instance().unregister();
        EndpointWatcher::instance().reregister();
    }
    ~RenderThread() override
    {
        // The reverse order: the watcher lets go while the backend still exists, and the backend
        // is withdrawn before the member is destroyed.
        EndpointWatcher::instance().unregister();
        platEndpointSetBackend(nullptr);
    }
    void addSpeakers(PlatMixFormat format = PlatMixFormat())
    {
        PlatNullEndpointSpec spk;
        spk.id = "spk";
        spk.name = "Speakers";
        spk.flow = PLAT_FLOW_RENDER;
        spk.format = format;
        // Keeps the bytes written to the device, which `rendered` returns later.
        spk.keepRendered = true;
        backend.addEndpoint(spk);
        backend.setDefault(PLAT_FLOW_RENDER, "spk");
    }
    // Moves the device clock until the engine's mixer is set up.
    bool started(PlaybackEngine& engine)
    {
        // Stops also when the thread has ended, so a failed start is reported without waiting out
        // the limit; the last condition tells the two apart.
        return pumpUntil([&] {
            backend.advance(10000);
            return engine.isMixerReady() || !engine.isMixerAlive();
        }) && engine.isMixerReady();
    }
    PlatNullBackend backend;
};

TEST(VoiceRender, TheOutputDelayGivesTheSharedBufferDuration)
{
    // From 2 upward the values fit (delay + 1) * 100000: 5 gives 600000 and 2 gives 300000. At 1
    // and 0 no duration is asked for.
    EXPECT_EQ(WinPlaybackEngine::bufferDuration(5), 600000);
    EXPECT_EQ(WinPlaybackEngine::bufferDuration(2), 300000);
    EXPECT_EQ(WinPlaybackEngine::bufferDuration(1), 0);
    EXPECT_EQ(WinPlaybackEngine::bufferDuration(0), 0);
}

TEST_F(RenderThread, SpeechPlaysIntoTheDeviceAndSilenceWithout)
{
    addSpeakers();
    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    ASSERT_TRUE(started(*engine));
    EXPECT_EQ(engine->mixerFrequency.load(), 48000u);
    EXPECT_EQ(engine->speakerKnown.size(), 2u);
    auto u = makeUser("u");
    OpusTone tone;
    for (int i = 0; i < 100; i++) {
        // One packet for each step of the device clock, the hundredth with the end mark, so the
        // speech ends by its terminator and not by misses.
        engine->addFrameToBuffer(u, opusFrame(0, tone.next(), i == 99), uint32_t(i), 4);
        backend.advance(10000);
    }
    ASSERT_TRUE(pumpUntil([&] {
        backend.advance(10000);
        return engine->bufferCount() == 0;
    })) << "the speech ends at its terminator";
    // Lets the device run on past the speech, so that the recording ends in silence that can be
    // checked.
    for (int i = 0; i < 10; i++)
        backend.advance(10000);
    // Ends the render thread before the recording is read, so nothing is still being written to
    // it.
    engine.reset();
    const std::vector<uint8_t> bytes = backend.rendered("spk");
    std::vector<float> s(bytes.size() / 4);
    // The device format is 32-bit float, and the copy avoids reading floats through a pointer to
    // bytes.
    std::memcpy(s.data(), bytes.data(), s.size() * 4);
    size_t firstLoud = s.size(), lastLoud = 0;
    for (size_t i = 0; i < s.size(); i++)
        if (std::fabs(s[i]) > 0.05f) {
            firstLoud = std::min(firstLoud, i);
            lastLoud = i;
        }
    ASSERT_LT(firstLoud, lastLoud);
    // Cuts 9600 values, 100 ms in stereo, from the start and 2000 from the end, so the fades do
    // not disturb the count. It may begin on either channel, which does not matter as both carry
    // the same tone.
    std::vector<float> voice(s.begin() + long(firstLoud) + 9600, s.begin() + long(lastLoud) - 2000);
    EXPECT_NEAR(crossingsHz(voice, 2, 48000), 600, 40) << "the tone in the device";
    EXPECT_EQ(s.back(), 0.0f) << "silence once the speech is gone";
    const QStringList w = test::takeWarnings();
    EXPECT_TRUE(w.contains("WinPlaybackEngine: Output stream format 1")) << w.join('\n').toStdString();
}

TEST_F(RenderThread, PositionalOffAndStereoRefusedKeepsTheDeviceLayout)
{
    PlatMixFormat six;
    six.tag = PLAT_FORMAT_PCM;
    // A plain PCM format without a sub-format has no channel mask either, so the engine has to
    // hand out the speakers itself.
    six.subFormat = PLAT_SUBFORMAT_NONE;
    six.channels = 6;
    six.bits = 16;
    addSpeakers(six);
    // With positional audio off the engine asks the device for two channels; the refusal then has
    // to leave it with the six it was offered.
    context->settings.positionalAudio = false;
    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    ASSERT_TRUE(started(*engine));
    EXPECT_EQ(engine->channelCount.load(), 6u);
    EXPECT_EQ(engine->sampleFormat.load(), 0);
    engine.reset();
    const QStringList w = test::takeWarnings();
    EXPECT_TRUE(w.contains("WinPlaybackEngine: Driver says no to 2 channel output. Closest format: 6 channels @ 48000 kHz"))
        << w.join('\n').toStdString();
    EXPECT_TRUE(w.contains("WinPlaybackEngine: No chanmask available. Assigning in order."));
    EXPECT_FALSE(w.contains("WinPlaybackEngine: Chanmask bits doesn't match number of channels."));
    // Masks 1 to 32 in order: six known speakers, front left first.
    EXPECT_TRUE(w.filter("Unknown speaker").isEmpty());
}

TEST_F(RenderThread, AMaskOfFewerBitsThanChannelsLeavesTheRestSilent)
{
    PlatMixFormat f;
    f.channels = 4;
    // Two bits for four channels: the first two get front left and right, and the others get mask
    // 0, which is no known speaker and therefore has gain 0.
    f.channelMask = 0x3;
    addSpeakers(f);
    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    ASSERT_TRUE(started(*engine));
    EXPECT_EQ(engine->speakerGains, (std::vector<float>{1, 1, 0, 0}));
    engine.reset();
    const QStringList w = test::takeWarnings();
    EXPECT_TRUE(w.contains("WinPlaybackEngine: Chanmask bits doesn't match number of channels."));
    EXPECT_TRUE(w.contains("PlaybackEngine: Unknown speaker 2: 00000000"));
}

TEST_F(RenderThread, AFailedCallEndsTheThreadWithItsCodeInBothLogs)
{
    PlatNullEndpointSpec spk;
    spk.id = "spk";
    spk.name = "Speakers";
    spk.flow = PLAT_FLOW_RENDER;
    // Makes the first step on the device fail, before there is a format or a mixer.
    spk.failActivate = true;
    backend.addEndpoint(spk);
    backend.setDefault(PLAT_FLOW_RENDER, "spk");
    // Empties the log so that the line found below is the one from this run.
    test::takeLogLines();
    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    // The thread has to end by itself; nothing has asked it to stop yet.
    ASSERT_TRUE(pumpUntil([&] { return !engine->isMixerAlive(); }));
    engine.reset();
    const QStringList w = test::takeWarnings().filter("Activate AudioClient");
    ASSERT_EQ(w.size(), 1);
    // The code of a failed call has its top bit set, so its eight hex digits begin with 8 or
    // higher.
    EXPECT_TRUE(w[0].startsWith("WinPlaybackEngine: Activate AudioClient failed: hr=0x8")) << w[0].toStdString();
    // Takes everything after the five characters of the prefix, so the log is compared with the
    // very code that the warning gave.
    const QString code = w[0].mid(w[0].indexOf("hr=0x") + 5);
    EXPECT_TRUE(test::takeLogLines().contains("WARN WinPlaybackEngine: Activate AudioClient failed: hr=0x" + code))
        << "the logger's copy, unpadded hex";
}

TEST_F(RenderThread, ThirtyTwoChannelsAreTheMost)
{
    for (uint16_t channels : {32, 33}) {
        // Each round needs its own format under the same name. In the first round there is nothing
        // to remove, which has to be harmless.
        backend.removeEndpoint("spk");
        PlatMixFormat f;
        f.tag = PLAT_FORMAT_PCM;
        f.subFormat = PLAT_SUBFORMAT_NONE;
        f.bits = 16;
        f.channels = channels;
        addSpeakers(f);
        auto engine = std::make_unique<WinPlaybackEngine>();
        engine->startThread(QThread::HighPriority);
        if (channels == 32) {
            ASSERT_TRUE(started(*engine));
            EXPECT_EQ(engine->speakerKnown.size(), 32u);
            // Bits past the named speakers are unknown, the last one 1 << 31.
            EXPECT_TRUE(test::takeWarnings().contains("PlaybackEngine: Unknown speaker 31: 80000000"));
        } else {
            ASSERT_TRUE(pumpUntil([&] { return !engine->isMixerAlive(); }));
            // The mixer must not have been set up before the refusal, so the number is checked
            // first.
            EXPECT_FALSE(engine->isMixerReady());
            EXPECT_TRUE(test::takeWarnings().contains("WinPlaybackEngine: 33 channels are more than the mixer takes"));
        }
        engine.reset();
    }
}

TEST_F(RenderThread, OtherProgramsAreTurnedDownWhileVoicePlays)
{
    addSpeakers();
    const uint32_t own = uint32_t(QCoreApplication::applicationPid());
    // Only sessions like the first and the last qualify. The others each break one condition:
    // second of its group, muted, at volume 0, owned by this process, or with a state of 2 instead
    // of 1.
    backend.addSession("spk", {"music", 100, "g-music", 1, false, 0.8f});
    backend.addSession("spk", {"music2", 100, "g-music", 1, false, 0.8f}); // second of its group
    backend.addSession("spk", {"muted", 101, "g-muted", 1, true, 0.8f});
    backend.addSession("spk", {"silent", 102, "g-silent", 1, false, 0.0f});
    backend.addSession("spk", {"ours", own, "g-ours", 1, false, 0.8f});
    backend.addSession("spk", {"gone", 103, "g-gone", 2, false, 0.8f});
    backend.addSession("spk", {"video", 104, "g-video", 1, false, 0.6f});
    context->settings.attenuateOthers = true;
    context->settings.otherVolume = 0.5f;
    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    ASSERT_TRUE(started(*engine));
    auto u = makeUser("u");
    OpusTone tone;
    for (int i = 0; i < 10; i++)
        engine->addFrameToBuffer(u, opusFrame(0, tone.next()), uint32_t(i), 4);
    // The volumes change on the render thread, so the test moves the device clock until the first
    // change is visible.
    ASSERT_TRUE(pumpUntil([&] {
        backend.advance(10000);
        return backend.sessionVolumeOf("spk", "music") < 0.5f;
    }));
    // The setting multiplies what each session had: 0.8 * 0.5 = 0.4, and 0.6 * 0.5 = 0.3 for the
    // video.
    EXPECT_NEAR(backend.sessionVolumeOf("spk", "music"), 0.4f, 1e-6);
    for (const char* untouched : {"music2", "muted", "ours", "gone"})
        EXPECT_NEAR(backend.sessionVolumeOf("spk", untouched), 0.8f, 1e-6) << untouched;
    EXPECT_EQ(backend.sessionVolumeOf("spk", "silent"), 0.0f);
    EXPECT_NEAR(backend.sessionVolumeOf("spk", "video"), 0.3f, 1e-6);
    // The user turns the video up meanwhile: it keeps that.
    std::shared_ptr<PlatEndpointDevice> device;
    backend.device("spk", &device);
    device->setSessionVolume("video", 0.9f);
    // The speech ends (eleven misses) and the others come back.
    ASSERT_TRUE(pumpUntil([&] {
        backend.advance(10000);
        return backend.sessionVolumeOf("spk", "music") > 0.5f;
    }));
    EXPECT_NEAR(backend.sessionVolumeOf("spk", "music"), 0.8f, 1e-6);
    // A session is put back only if it still has the volume the engine gave it; the video was at
    // 0.3 and is now at 0.9, so that change of the user's wins.
    EXPECT_NEAR(backend.sessionVolumeOf("spk", "video"), 0.9f, 1e-6);
    engine.reset();
}

TEST_F(RenderThread, TurnedDownToNothingTheyStillComeBack)
{
    addSpeakers();
    backend.addSession("spk", {"music", 100, "g-music", 1, false, 0.8f});
    context->settings.attenuateOthers = true;
    // A session at 0 is normally passed over, so the ones turned down to 0 have to be remembered
    // with their old 0.8, or they would stay silent.
    context->settings.otherVolume = 0.0f;
    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    ASSERT_TRUE(started(*engine));
    auto u = makeUser("u");
    OpusTone tone;
    for (int i = 0; i < 5; i++)
        engine->addFrameToBuffer(u, opusFrame(0, tone.next()), uint32_t(i), 4);
    ASSERT_TRUE(pumpUntil([&] {
        backend.advance(10000);
        return backend.sessionVolumeOf("spk", "music") == 0.0f;
    }));
    ASSERT_TRUE(pumpUntil([&] {
        backend.advance(10000);
        return backend.sessionVolumeOf("spk", "music") > 0.5f;
    })) << "the speech ended";
    EXPECT_NEAR(backend.sessionVolumeOf("spk", "music"), 0.8f, 1e-6);
    engine.reset();
}

TEST_F(RenderThread, AtFullOtherVolumeNothingIsTouchedAndTheEndRestores)
{
    addSpeakers();
    backend.addSession("spk", {"music", 100, "g-music", 1, false, 0.8f});
    context->settings.attenuateOthers = true;
    // A factor of 1 changes nothing, so the sessions are to be left alone altogether.
    context->settings.otherVolume = 1.0f;
    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    ASSERT_TRUE(started(*engine));
    auto u = makeUser("u");
    OpusTone tone;
    for (int i = 0; i < 5; i++)
        engine->addFrameToBuffer(u, opusFrame(0, tone.next()), uint32_t(i), 4);
    for (int i = 0; i < 5; i++)
        backend.advance(10000);
    EXPECT_NEAR(backend.sessionVolumeOf("spk", "music"), 0.8f, 1e-6);
    // Turned down, then the engine stops mid-speech: the end of the thread restores it.
    context->settings.otherVolume = 0.5f;
    // Ends the first speech, so that the lowered setting is met by a speech that starts afresh.
    engine->dropAllBuffers();
    // The short sleeps give the render thread real time to pass through periods without voice
    // before the next packets come.
    for (int i = 0; i < 10; i++) {
        backend.advance(10000);
        QThread::msleep(10);
    }
    for (int i = 0; i < 5; i++)
        engine->addFrameToBuffer(u, opusFrame(0, tone.next()), uint32_t(10 + i), 4);
    ASSERT_TRUE(pumpUntil([&] {
        backend.advance(10000);
        return backend.sessionVolumeOf("spk", "music") < 0.5f;
    }));
    // Destroying the engine returns only after its thread has ended, so the volume can be checked
    // right away; the speech was still running.
    engine.reset();
    EXPECT_NEAR(backend.sessionVolumeOf("spk", "music"), 0.8f, 1e-6);
}

} // namespace
} // namespace zuzodu
