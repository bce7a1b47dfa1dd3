// test-libs: PkgConfig::SPEEXDSP PkgConfig::OPUS
// Voice capture: mix-down, resampling into 480-sample chunks, echo pairing, preprocessing and
// voice activity, transmit decisions with the recorded packets, Opus groups, the echo
// canceller on the generated tracks, and the capture thread on Null endpoints.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <speex/speex_preprocess.h>

#include "platform/plat_endpoint_null.h"
#include "zuzodu/src/zuzodu/zuzodu_audio.h"
#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_loopback.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "peer_process.h"
#include "sent_packets.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

using test::pumpUntil;

// The generated voice fixtures, written once per run.
const QString& fixtures()
{
    // A static object, not a leaked one: its folder goes when the test program ends.
    static QTemporaryDir dir;
    // The initializer of a function-local static runs once, on the first call, so later readers
    // share the folder and don't start Python again. The script's exit code isn't looked at: if it
    // fails, the first sign is a failed read in readFixture().
    static const QString path = [] {
        QProcess::execute(QStringLiteral(VY7_PYTHON), {QStringLiteral(VY7_SOURCE_DIR "/tests/peers/wav_gen.py"), "--voice", dir.path()});
        return dir.path() + "/voice/";
    }();
    return path;
}

// One track as raw interleaved bytes. A frame is one sample of each channel, so frames() divides
// by the block size: a two-channel float track has 8 bytes a frame, and 8000 bytes are 1000
// frames.
struct Wav {
    PlatMixFormat format;
    std::vector<uint8_t> data;
    uint32_t frames() const { return uint32_t(data.size() / format.blockAlign()); }
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed read is
// therefore reported, but the caller still goes on with whatever the Wav then holds.
Wav readFixture(const QString& name)
{
    Wav w;
    std::string error;
    EXPECT_TRUE(platReadWav((fixtures() + name).toStdString(), &w.format, &w.data, &error)) << error;
    return w;
}

// Chunks kept instead of encoded.
class ChunkRecorder : public CaptureEngine {
public:
    // The pair holds plain pointers to 480 samples, so they are copied here to outlive the call.
    void encodeAndSend(const ChunkPair& pair) override
    {
        mics.emplace_back(pair.mic, pair.mic + 480);
        // speakers gets an entry for each microphone chunk, speakerChunks only for those that came
        // with a speaker chunk, so an index into one is not an index into the other.
        speakers.push_back(pair.speaker != nullptr);
        if (pair.speaker)
            speakerChunks.emplace_back(pair.speaker, pair.speaker + 480);
    }
    // What the intake holds towards its next full block, counted in device frames before
    // resampling, not in 48000 Hz samples.
    uint32_t micFill() const { return micIntake_.fill; }
    bool micResampled() const { return micIntake_.resampler != nullptr; }
    std::vector<std::vector<int16_t>> mics;
    std::vector<bool> speakers;
    std::vector<std::vector<int16_t>> speakerChunks;
};

// The cue sounds asked for, in order.
class CueRecorder : public PlaybackEngine {
public:
    struct Request {
        QString file;
        bool loop;
    };
    // Notes the request and plays nothing. The null return means that a caller gets no player to
    // work with.
    SamplePlayer* playSample(const QString& file, bool loop) override
    {
        std::lock_guard<std::mutex> hold(lock);
        requests.push_back({file, loop});
        return nullptr;
    }
    // Swaps the list out under the lock that playSample() takes, so a second take() returns just
    // what was asked for since the first.
    std::vector<Request> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Request> out;
        out.swap(requests);
        return out;
    }
    std::mutex lock;
    std::vector<Request> requests;
};

class Capture : public ::testing::Test {
protected:
    // The body runs after the members are built, so this drops both what earlier tests logged and
    // what setting up the context logged. Tests that compare the whole warning list depend on it.
    Capture() { test::takeWarnings(); }
    // The packets sent since the last take, oldest first.
    std::vector<test::SentPacket> takeFlushedPackets() { return sent.take(); }
    test::TempHome home;
    test::PublishedContext context;
    // Built from the context, so it must stay declared after it. Members are destroyed in reverse
    // order, which lets this one go while the context still exists.
    test::SentPackets sent{context.context.get()};
};

TEST(VoiceCaptureMixer, EveryLayoutMixesToTheMeanAtFullScaleOne)
{
    for (uint32_t c = 1; c <= 9; c++) {
        std::vector<float> f(c * 4);
        std::vector<int16_t> s(c * 4);
        for (size_t i = 0; i < f.size(); i++) {
            // The values run from -0.9 to 0.9 and differ between neighbouring channels (-0.9, 0.9,
            // 0.8 for the first three), so a mixer that skipped or doubled a channel would miss
            // the mean. None reaches full scale, so the 16-bit copy below can't overflow.
            f[i] = float((int(i) * 37) % 19 - 9) / 10.0f;
            s[i] = int16_t(f[i] * 32768.0f);
        }
        float outF[4], outS[4];
        // The second argument is the format value also used for micFormat: 1 reads floats, 0 reads
        // 16-bit samples. The mixer returned takes the output, the input, the frame count and the
        // channel count.
        CaptureEngine::chooseMixer(c, 1)(outF, f.data(), 4, c);
        CaptureEngine::chooseMixer(c, 0)(outS, s.data(), 4, c);
        for (uint32_t i = 0; i < 4; i++) {
            double meanF = 0, meanS = 0;
            for (uint32_t k = 0; k < c; k++) {
                meanF += f[i * c + k];
                // The 16-bit mean is taken from the truncated samples and not from the floats they
                // came from, so the truncation doesn't use up the tolerance of 1e-6.
                meanS += s[i * c + k] / 32768.0;
            }
            EXPECT_NEAR(outF[i], meanF / c, 1e-6) << c << " channels, float";
            EXPECT_NEAR(outS[i], meanS / c, 1e-6) << c << " channels, 16-bit";
        }
    }
    // Zero channels have no mean, so there is no mixer to return, and a caller has to check for
    // null before calling the result.
    EXPECT_EQ(CaptureEngine::chooseMixer(0, 1), nullptr);
    float out = 0;
    const int16_t two[2] = {16384, 16384};
    // Both samples are 16384 / 32768 = 0.5, and so is their mean.
    CaptureEngine::chooseMixer(2, 7)(&out, two, 1, 2);
    EXPECT_FLOAT_EQ(out, 0.5f) << "another format value reads 16-bit samples";
}

TEST(VoiceCaptureMixer, QuantisationClampsAndTruncatesTowardZero)
{
    // Full scale is 32768, so 1.0 would become 32768, one more than 16 bits hold, and is clamped.
    // -1.0 becomes -32768, which just fits.
    EXPECT_EQ(CaptureEngine::quantise(1.0f), 32767);
    EXPECT_EQ(CaptureEngine::quantise(-1.0f), -32768);
    // 0.99999 * 32768 is about 32767.67, and -0.00002 * 32768 in the next line is about -0.66.
    // Rounding would give 32768 and -1; cutting the fraction off gives 32767 and 0.
    EXPECT_EQ(CaptureEngine::quantise(0.99999f), 32767);
    EXPECT_EQ(CaptureEngine::quantise(-0.00002f), 0);
    EXPECT_EQ(CaptureEngine::quantise(7.0f), 32767);
    EXPECT_EQ(CaptureEngine::quantise(-7.0f), -32768);
    // Not-a-number fails every ordered comparison, and converting it to an integer is undefined in
    // C++, so it needs a result of its own, apart from the clamp.
    EXPECT_EQ(CaptureEngine::quantise(std::nanf("")), 0) << "a broken driver's not-a-number is silence";
    EXPECT_EQ(CaptureEngine::quantise(-INFINITY), -32768);
}

TEST_F(Capture, A44kStereoFloatMicrophoneGivesChunksOf480AndKeepsTheRest)
{
    const Wav wav = readFixture("tone_44100_2ch_f32.wav");
    ChunkRecorder engine;
    engine.micChannels = wav.format.channels;
    engine.micRate = wav.format.rate;
    engine.micFormat = 1;
    ASSERT_TRUE(engine.initializeMixer());
    // The intake block is 10 ms of device frames: 44100 / 100 = 441, which the resampler turns
    // into the 480 samples of a chunk.
    EXPECT_EQ(engine.micLength, 441u);
    EXPECT_TRUE(engine.micResampled());
    EXPECT_EQ(test::takeWarnings().last(), "CaptureEngine: Initialized mixer for 2 channel 44100 hz mic and 0 channel 48000 hz echo");
    // 1000 is no multiple of 441 on purpose: 2 * 441 = 882 frames make two chunks, and the other
    // 118 must stay in the intake for the next call.
    engine.addMicFrames(wav.data.data(), 1000);
    EXPECT_EQ(engine.mics.size(), 2u);
    EXPECT_EQ(engine.micFill(), 118u);
    EXPECT_FALSE(engine.speakers[0]);
    // A frame is 2 channels of 4 bytes, so byte 1000 * 8 is where the first call stopped. Any
    // other offset would put a jump into the tone.
    engine.addMicFrames(wav.data.data() + 1000 * 8, wav.frames() - 1000);
    // 0.2 s of a 440 Hz tone at 0.5 (channel 2 at 15/16): the chunks keep the tone's level.
    float peak = 0;
    // The first two chunks are left out because the resampler's filter starts from silence and the
    // level is not steady yet.
    for (size_t c = 2; c < engine.mics.size(); c++)
        for (int16_t v : engine.mics[c])
            peak = std::max(peak, std::fabs(v / 32768.0f));
    // The mean of the two channels is 0.5 * (1 + 0.9375) / 2, about 0.484. Taking one channel
    // alone would give 0.5 or 0.469, and adding them without dividing about 0.97.
    EXPECT_NEAR(peak, 0.5f * (1 + 15.0f / 16) / 2, 0.03f);
}

TEST_F(Capture, A48kMono16BitMicrophoneNeedsNoResampler)
{
    const Wav wav = readFixture("chirp_48000_1ch_s16.wav");
    ChunkRecorder engine;
    engine.micChannels = 1;
    engine.micRate = 48000;
    engine.micFormat = 0;
    ASSERT_TRUE(engine.initializeMixer());
    EXPECT_FALSE(engine.micResampled());
    // 960 frames at 48000 Hz are exactly two chunks, so nothing has to wait in the intake.
    engine.addMicFrames(wav.data.data(), 960);
    ASSERT_EQ(engine.mics.size(), 2u);
    // memcmp counts bytes: 960 bytes are 480 samples of 2 bytes, and the second chunk starts at
    // byte 960. The match can be exact because dividing a 16-bit sample by 32768 and multiplying
    // it back loses nothing in a float.
    EXPECT_EQ(std::memcmp(engine.mics[0].data(), wav.data.data(), 960), 0) << "the chunk is the input";
    EXPECT_EQ(std::memcmp(engine.mics[1].data(), wav.data.data() + 960, 960), 0);
}

TEST_F(Capture, A22kMicrophoneCutsEveryChunkFromProducedSamples)
{
    const Wav wav = readFixture("tone_22050_3ch_s16.wav");
    ChunkRecorder engine;
    engine.micChannels = 3;
    engine.micRate = 22050;
    engine.micFormat = 0;
    ASSERT_TRUE(engine.initializeMixer());
    // 22050 / 100 is 220.5, cut to 220. Such a block gives about 220 * 480 / 220.5 = 478.9
    // samples, less than a chunk. Cutting one chunk per block would therefore include samples the
    // resampler had not written.
    EXPECT_EQ(engine.micLength, 220u);
    engine.addMicFrames(wav.data.data(), wav.frames());
    // 4410 device frames make 9600 output samples less the resampler's delay: 19 or 20 chunks,
    // every one resampled tone; none holds unwritten samples (steady level after the start).
    ASSERT_GE(engine.mics.size(), 19u);
    ASSERT_LE(engine.mics.size(), 20u);
    for (size_t c = 2; c < engine.mics.size(); c++) {
        // A chunk with a gap of zeros or stale samples can still have the right peak, so the level
        // is measured as the root mean square over all 480 samples.
        double energy = 0;
        for (int16_t v : engine.mics[c])
            energy += double(v) * v;
        const double rms = std::sqrt(energy / 480) / 32768;
        // The three channels average 0.5 * (1 + 0.9375 + 0.875) / 3 = 0.469, and a sine's root
        // mean square is its peak divided by the square root of two: about 0.331.
        EXPECT_NEAR(rms, 0.5 * (1 + 15.0 / 16 + 14.0 / 16) / 3 / std::sqrt(2.0), 0.02) << "chunk " << c;
    }
}

TEST_F(Capture, ASpeakerSignalOfAnotherRateIsConvertedLikeTheMicrophone)
{
    const Wav wav = readFixture("tone_44100_2ch_f32.wav");
    // The reference: the same track as a microphone.
    ChunkRecorder reference;
    reference.micChannels = 2;
    reference.micRate = 44100;
    ASSERT_TRUE(reference.initializeMixer());
    // The reference and the speaker path start at the same frame of the track, so their chunks can
    // be compared sample for sample.
    reference.addMicFrames(wav.data.data(), wav.frames());
    ASSERT_GE(reference.mics.size(), 10u);

    ChunkRecorder engine;
    engine.micChannels = 1;
    engine.micRate = 48000;
    engine.echoChannels = 2;
    engine.echoRate = 44100;
    ASSERT_TRUE(engine.initializeMixer());
    EXPECT_EQ(engine.echoLength, 441u);
    // The microphone only has to supply chunks to pair with. Its content doesn't matter, since the
    // comparison looks at the speaker side.
    const std::vector<float> silence(480, 0.0f);
    // Each turn hands over 10 ms on both sides: 480 microphone frames at 48000 Hz and 441 speaker
    // frames at 44100 Hz. The microphone goes first so that a chunk is queued when the speaker's
    // arrives. A tail shorter than 441 frames is left out.
    for (uint32_t at = 0; at + 441 <= wav.frames(); at += 441) {
        engine.addMicFrames(silence.data(), 480);
        engine.addEchoFrames(wav.data.data() + size_t(at) * 8, 441);
    }
    // Paired speaker chunks are consecutive chunks of the reference, from wherever pairing began.
    ASSERT_GE(engine.speakerChunks.size(), 5u);
    size_t first = 0;
    // Early speaker chunks can pass without a partner, so the position of the first paired one in
    // the track is searched for and not assumed.
    while (first < reference.mics.size() && reference.mics[first] != engine.speakerChunks[0])
        first++;
    // Keeps the index below in range, and fails if conversion on the speaker side gives other
    // samples than on the microphone side.
    ASSERT_LT(first, reference.mics.size()) << "the first speaker chunk is no chunk of the track";
    ASSERT_LE(first + engine.speakerChunks.size(), reference.mics.size() + 1);
    // Both bounds are needed: the check above lets the speaker list reach one chunk past the end
    // of the reference.
    for (size_t i = 0; i < engine.speakerChunks.size() && first + i < reference.mics.size(); i++)
        EXPECT_EQ(engine.speakerChunks[i], reference.mics[first + i]) << "speaker chunk " << i;
}

SpeexResamplerState_* noResampler(uint32_t, uint32_t, int* error)
{
    *error = -1;
    return nullptr;
}

TEST_F(Capture, LayoutsThatCannotBeConvertedAreRefused)
{
    // One layout to refuse. With resampler false, the resampler factory is replaced by one that
    // fails, so the refusal comes from the factory and not from the numbers.
    struct Row {
        uint32_t channels;
        uint32_t rate;
        bool resampler;
        const char* warning;
    };
    const Row rows[] = {
        {0, 48000, true, "CaptureEngine: Refusing a microphone of 0 channels at 48000 hz"},
        {1, 50, true, "CaptureEngine: Refusing a microphone of 1 channels at 50 hz"},
        {2, 44100, false, "CaptureEngine: Failed to create the microphone resampler for 44100 hz (-1)"},
    };
    // makeResampler is a static member shared by all engines, so the real one is kept and put back
    // at the end of each turn. The checks in the loop are EXPECTs, which don't leave the function,
    // so that line is reached even after a failure.
    const auto speexResampler = CaptureEngine::makeResampler;
    for (const Row& r : rows) {
        if (!r.resampler)
            CaptureEngine::makeResampler = noResampler;
        ChunkRecorder engine;
        engine.micChannels = r.channels;
        engine.micRate = r.rate;
        // Called after the engine is built, so that the exact comparison below sees just what
        // initializeMixer() logs.
        test::takeWarnings();
        EXPECT_FALSE(engine.initializeMixer()) << r.warning;
        EXPECT_EQ(test::takeWarnings(), QStringList{r.warning});
        // 64 floats are more than the 16 frames of two channels need, so even an engine that
        // wrongly read them would stay inside the array.
        const float samples[64] = {};
        // The caller of a refused engine may go on handing over frames; they have to be dropped
        // without a mixer being called.
        engine.addMicFrames(samples, 16);
        EXPECT_TRUE(engine.mics.empty()) << "nothing is captured";
        CaptureEngine::makeResampler = speexResampler;
    }
}

Chunk chunkOf(int16_t value)
{
    // Fills the chunk with one value, so that its first sample tells which chunk it is. The Chunk
    // owns the array and goes to the Resynchronizer as a temporary, handing the ownership over.
    Chunk c(new int16_t[480]);
    std::fill(c.get(), c.get() + 480, value);
    return c;
}

TEST(VoiceResynchronizer, PairsEachMicrophoneChunkWithALaterSpeakerChunk)
{
    Resynchronizer r;
    std::vector<int> states;
    std::vector<int> paired;
    // Feeds one speaker chunk and notes the new state and the microphone chunk that came back. The
    // real chunks count from 1, so 0 can mean that none did.
    auto speaker = [&] {
        Resynchronizer::Pair p = r.addSpeaker(chunkOf(-1));
        states.push_back(r.state());
        paired.push_back(p.mic ? p.mic[0] : 0);
    };
    r.addMic(chunkOf(1));
    states.push_back(r.state());
    speaker();
    r.addMic(chunkOf(2));
    states.push_back(r.state());
    speaker();
    speaker();
    speaker();
    // Step by step: microphone 1 gives state 1; a speaker chunk pairs nothing and leaves it at 1;
    // microphone 2 gives 3; three speaker chunks then take chunk 1 (state 2), chunk 2 (state 0)
    // and nothing (state 0). With one chunk queued at the start, a speaker chunk is passed over,
    // so that the microphone gets ahead.
    EXPECT_EQ(states, (std::vector<int>{1, 1, 3, 2, 0, 0}));
    EXPECT_EQ(paired, (std::vector<int>{0, 1, 2, 0}));

    r.reset();
    states.clear();
    // Without a speaker the queue grows to five chunks and stays there. The sixth pushes out the
    // oldest, so memory and delay have a limit when the loopback falls silent.
    for (int16_t i = 1; i <= 6; i++) {
        r.addMic(chunkOf(i));
        states.push_back(r.state());
    }
    EXPECT_EQ(states, (std::vector<int>{1, 3, 4, 5, 7, 7}));
    EXPECT_EQ(r.queued(), 5u);
    EXPECT_EQ(r.addSpeaker(chunkOf(-1)).mic[0], 2) << "the sixth dropped the first";

    // From state 3, alternation keeps two and one chunks: each speaker chunk takes the one before
    // the most recent microphone chunk.
    r.reset();
    r.addMic(chunkOf(1));
    r.addMic(chunkOf(2));
    ASSERT_EQ(r.state(), 3);
    for (int16_t i = 3; i < 8; i++) {
        // For i = 3 the queue holds 1 and 2: the speaker chunk takes 1, which is i - 2, and leaves
        // 2. Microphone chunk 3 then brings the queue back to two, ready for the next turn.
        EXPECT_EQ(r.addSpeaker(chunkOf(-1)).mic[0], i - 2);
        EXPECT_EQ(r.queued(), 1u);
        r.addMic(chunkOf(i));
        EXPECT_EQ(r.state(), 3);
    }
}

// ---- preprocessing and transmission ----

std::vector<int16_t> tone480(double amplitude, int frame, double freq = 440)
{
    // The phase counts from sample frame * 480 + i, so consecutive frame numbers join into one
    // unbroken tone; frame 2 starts at sample 960. Starting each frame at phase zero would put
    // clicks into the signal.
    std::vector<int16_t> out(480);
    for (int i = 0; i < 480; i++)
        out[i] = int16_t(amplitude * 32767 * std::sin(2 * M_PI * freq * double(frame * 480 + i) / 48000));
    return out;
}

class Encoding : public Capture {
protected:
    Encoding()
    {
        StartupHook::runInitializers(); // the Opus binding
        // Off unless a test turns it on, so that denoising doesn't change the tones the other
        // tests judge.
        context->settings.noiseCancelMode = Settings::NoiseCancelOff;
    }
    // This body runs before the members of Capture are destroyed, so the Opus binding is taken
    // down while the context still exists.
    ~Encoding() override { StartupHook::runDestroyers(); }
    // Hands one 10 ms frame straight to the encoding step, past the mixer and the echo pairing. It
    // runs on the test's own thread, so packets and states can be checked as soon as it returns.
    // The frame number carries on across engines within a test.
    void frame(CaptureEngine& engine, double amplitude = 0.3)
    {
        const std::vector<int16_t> samples = tone480(amplitude, frames++);
        engine.encodeAndSend(ChunkPair{samples.data(), nullptr});
    }
    int frames = 0;
};

TEST_F(Encoding, TheGainLimitFollowsTheLoudnessAndTheSuppressionTheGain)
{
    // The limits fit 20 * log10(30000 / minLoudness), cut to whole dB: 30000 / 1000 = 30 gives
    // 29.5 and so 29, and 30000 / 20000 = 1.5 gives 3.5 and so 3. Zero and negative values count
    // as 1, which gives 89 and avoids a division by zero or the logarithm of a negative number.
    const std::pair<int, int> rows[] = {{1000, 29}, {10000, 9}, {2000, 23}, {20000, 3}, {0, 89}, {-5, 89}};
    for (const auto& r : rows) {
        context->settings.minLoudness = r.first;
        CaptureEngine engine;
        engine.selectNoiseCanceller();
        int maxGain = 0;
        speex_preprocess_ctl(engine.preprocessor, SPEEX_PREPROCESS_GET_AGC_MAX_GAIN, &maxGain);
        EXPECT_EQ(maxGain, r.second) << "minLoudness " << r.first;
    }
    context->settings.minLoudness = 1000;
    context->settings.noiseCancelMode = Settings::NoiseCancelSpeex;
    context->settings.speexNoiseCancelStrength = -30;
    context->settings.transmitMode = TransmitMode::Continuous;
    CaptureEngine engine;
    // A tone of 0.002 peaks at about 65 of 32767, far below the wanted loudness. The limit of 200
    // frames, 2 s of audio, ends the loop if the gain never moves, and the ASSERT then reports it.
    for (int i = 0; i < 200 && engine.agcGain == 0; i++)
        frame(engine, 0.002);
    ASSERT_GT(engine.agcGain, 0) << "a quiet input raises the gain";
    frame(engine, 0.002);
    int suppress = 0;
    speex_preprocess_ctl(engine.preprocessor, SPEEX_PREPROCESS_GET_NOISE_SUPPRESS, &suppress);
    // With a gain of 5 dB the suppression would be -35. Deepening it by the gain keeps the
    // leftover noise from being lifted along with the voice.
    EXPECT_EQ(suppress, -30 - engine.agcGain);
}

TEST_F(Encoding, TheGainRisesOnlyWhileSpeechIsSent)
{
    // A transmitted frame lets the gain rise 12 dB a second; silence judged as no voice, once
    // the transmission has ended, holds it.
    context->settings.transmitMode = TransmitMode::Continuous;
    CaptureEngine engine;
    frame(engine, 0.3);
    // Starts at a value that is neither expected result, so a read that failed to fill it can't
    // pass for one.
    int increment = -1;
    speex_preprocess_ctl(engine.preprocessor, SPEEX_PREPROCESS_GET_AGC_INCREMENT, &increment);
    EXPECT_EQ(increment, 12);
    context->settings.transmitMode = TransmitMode::VoiceActivity;
    context->settings.vadMin = 0.8f;
    context->settings.vadMax = 0.98f;
    context->settings.voiceHold = 5;
    // The hold of 5 frames keeps the transmission open at first, so the increment doesn't drop on
    // the first silent frame. Twenty frames go well past it.
    for (int i = 0; i < 20; i++)
        frame(engine, 0.0);
    speex_preprocess_ctl(engine.preprocessor, SPEEX_PREPROCESS_GET_AGC_INCREMENT, &increment);
    EXPECT_EQ(increment, 0);
}

TEST_F(Encoding, ATransmissionsFirstGroupComesFromAFreshEncoder)
{
    CaptureEngine engine;
    ASSERT_NE(engine.encoder, nullptr);
    // 960 samples are one group of two 480-sample frames, or 20 ms at 48000 Hz.
    std::vector<int16_t> group(960);
    for (int i = 0; i < 960; i++)
        group[size_t(i)] = int16_t(9000 * std::sin(2 * M_PI * 300 * i / 48000.0));
    // A negative result is an Opus error code. It becomes an empty vector here, which the check on
    // the first group turns into a failure.
    auto encode = [&] {
        unsigned char out[960];
        const int n = engine.encodeOpusFrame(group.data(), 960, out, sizeof out);
        return std::vector<unsigned char>(out, out + std::max(0, n));
    };
    const std::vector<unsigned char> first = encode();
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(engine.encoderReset) << "the reset is used up";
    EXPECT_NE(encode(), first) << "the same group again, with the encoder's state carried on";
    // The flag works for one encode and is then cleared, as checked above. Identical bytes
    // afterwards show that nothing of the earlier audio is left in the encoder.
    engine.encoderReset = true; // a new transmission
    EXPECT_EQ(encode(), first);
}

TEST_F(Encoding, AmplitudeActivityStartsAboveTheUpperThresholdAndHoldsForTheHold)
{
    Settings& s = context->settings;
    // Levels are 1 + dB / 96, so 0 dB is 1 and -96 dB is 0. The upper threshold of 0.98 is then
    // -1.92 dB and the lower one of 0.8 is -19.2 dB.
    s.vadMin = 0.8f;
    s.vadMax = 0.98f;
    s.voiceHold = 50;
    CaptureEngine engine;
    EXPECT_TRUE(engine.judgeActivity(1.0f - 1.0f / 96.0f, s)) << "-1 dB starts";
    // judgeActivity() is called directly here, so the test itself sets what the frame before was
    // judged to be.
    engine.previousVoice = true;
    EXPECT_TRUE(engine.judgeActivity(0.9f, s)) << "above the lower threshold continues";
    EXPECT_EQ(engine.holdFrames, 0);
    // -20 dB is 1 - 20 / 96 = 0.792, just under the lower threshold, so only the hold keeps the
    // voice on. Frames 1 to 49 count up to it, and the 50th reaches voiceHold and is refused.
    for (int i = 1; i < 50; i++)
        EXPECT_TRUE(engine.judgeActivity(1.0f - 20.0f / 96.0f, s)) << "-20 dB held, frame " << i;
    EXPECT_FALSE(engine.judgeActivity(1.0f - 20.0f / 96.0f, s)) << "the 50th ends it";
    engine.previousVoice = false;
    // The hold is set as used up, so that the result depends on the thresholds alone: 0.9 lies
    // between them, enough to continue a voice but not to start one.
    engine.holdFrames = 50;
    EXPECT_FALSE(engine.judgeActivity(0.9f, s)) << "the lower threshold doesn't start one";
}

TEST_F(Encoding, PushToTalkGroupsTwoFramesAndEndsWithAPaddedTerminator)
{
    context->settings.transmitMode = TransmitMode::PushToTalk;
    context->settings.framesPerPacket = 2;
    CaptureEngine engine;
    std::vector<int> groupsAfter;
    for (int i = 1; i <= 7; i++) {
        context->pushToTalk = i <= 5 ? 1 : 0;
        frame(engine);
        // Taking empties the list after each frame, so a result that isn't empty belongs to
        // exactly this frame.
        if (!takeFlushedPackets().empty())
            groupsAfter.push_back(i);
    }
    // Frames 1 to 5 speak. Frame 6 is the first after the release and still goes out, to complete
    // the group that frame 5 began. Frame 7 finds nothing open and sends nothing.
    EXPECT_EQ(groupsAfter, (std::vector<int>{2, 4, 6}));
    for (int i = 1; i <= 3; i++) {
        context->pushToTalk = 1;
        frame(engine);
    }
    context->pushToTalk = 0;
    frame(engine);
    const std::vector<test::SentPacket> packets = takeFlushedPackets();
    // Frames 1 and 2 make the first packet; frame 3 and the frame of the release make the second,
    // which carries the terminator.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_FALSE(packets[0].terminator);
    EXPECT_TRUE(packets[1].terminator);
    EXPECT_EQ(packets[1].frames, 2);
    // The sequence number counts 10 ms frames and not packets, so it moves on by the size of the
    // previous group.
    EXPECT_EQ(packets[1].sequence, packets[0].sequence + 2);
    // This type fills the top three bits of a packet's first byte, 4 << 5 = 0x80, and the target
    // takes the five bits below, as the header cases further down show.
    EXPECT_EQ(engine.codecType, 4);
}

TEST_F(Encoding, OneSpeechFramePadsTheGroupAndMovesTheCounter)
{
    context->settings.transmitMode = TransmitMode::PushToTalk;
    context->settings.framesPerPacket = 4;
    CaptureEngine engine;
    context->pushToTalk = 1;
    frame(engine);
    context->pushToTalk = 0;
    frame(engine);
    const std::vector<test::SentPacket> packets = takeFlushedPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0].terminator);
    EXPECT_EQ(packets[0].frames, 4);
    EXPECT_EQ(engine.frameCounter, 4) << "two frames and two of padding";
    // A packet carries the number of its first frame, so this one has 0 although the counter
    // stands at 4 once it is sent.
    EXPECT_EQ(packets[0].sequence, 0);
    // Decoded with plain libopus: 40 ms, the tone first, then silence.
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, 1, &error);
    // Room for the whole group: 4 frames of 480 samples are 1920. opus_decode() returns the
    // samples per channel, so the padding must be part of the encoded packet for the number to
    // match.
    std::vector<opus_int16> pcm(1920);
    ASSERT_EQ(opus_decode(decoder, reinterpret_cast<const unsigned char*>(packets[0].frame.constData()), packets[0].frame.size(),
                          pcm.data(), 1920, 0),
              1920);
    opus_decoder_destroy(decoder);
}

TEST_F(Encoding, MuteEndsAContinuousTransmissionAtTheNextFrame)
{
    context->settings.transmitMode = TransmitMode::Continuous;
    context->settings.framesPerPacket = 1;
    CaptureEngine engine;
    frame(engine);
    frame(engine);
    context->settings.mute = true;
    frame(engine);
    frame(engine);
    const std::vector<test::SentPacket> packets = takeFlushedPackets();
    // Two spoken frames and the first muted one, which goes out as the terminator. The fourth
    // frame sends nothing.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_FALSE(packets[1].terminator);
    EXPECT_TRUE(packets[2].terminator);
}

// The avatar as the positional plugin reports it.
struct Avatar {
    // The plugin table takes plain function pointers, which can't carry an object, so the switch
    // between a fix and no fix has to be static.
    static inline bool valid = true;
    static int fetch(float* ap, float*, float*, float* cp, float*, float*, std::string&, std::u16string&)
    {
        const float at[3] = {1.5f, -2.0f, 30.25f};
        std::memcpy(ap, at, sizeof at);
        std::memcpy(cp, at, sizeof at);
        // The coordinates are written even when 0 is returned, so a sender that ignored the result
        // would send a position in the case without a fix and fail it.
        return valid ? 1 : 0;
    }
    static int tryLock() { return 1; }
};

TEST_F(Encoding, PacketsCarryHeaderSequenceSizeWordAndThePositionOnlyWhenAllAllow)
{
    PositionalPlugin table{kPositionalPluginMagic, u"Avatar", u"av", nullptr, nullptr, &Avatar::tryLock, nullptr,
                           nullptr, &Avatar::fetch};
    Plugins plugins;
    plugins.installBuiltin(&table);
    context->settings.transmitPosition = true; // the tick links plugins only then
    // Runs the timer's slot by hand, so the test doesn't have to wait for the timer to link the
    // plugin.
    plugins.on_Timer_timeout();
    ASSERT_TRUE(plugins.isLinked());
    context->settings.transmitMode = TransmitMode::PushToTalk;
    context->settings.framesPerPacket = 1;
    // One combination and the packets expected from it. A position is expected only if the setting
    // is on, a plugin manager is present, nothing suppresses it and the plugin has a fix.
    struct Case {
        const char* what;
        bool transmitPosition, withPlugins, suppressed, fix;
        LoopbackMode loop;
        int32_t target;
        uint8_t header;
        bool position;
    };
    // The header is 0x80 plus the target. Target 1 gives 0x81; the server loop puts 31 in its
    // place, 0x80 + 0x1F = 0x9F, even though the target is 1; and -3 becomes 0, since a negative
    // number would spill into the type bits.
    const Case cases[] = {
        {"plain", false, true, false, true, LoopbackMode::None, 0, 0x80, false},
        {"position", true, true, false, true, LoopbackMode::None, 0, 0x80, true},
        {"no plugin manager", true, false, false, true, LoopbackMode::None, 0, 0x80, false},
        {"suppressed", true, true, true, true, LoopbackMode::None, 0, 0x80, false},
        {"no fix", true, true, false, false, LoopbackMode::None, 0, 0x80, false},
        {"whisper target", false, true, false, true, LoopbackMode::None, 1, 0x81, false},
        {"server loop", false, true, false, true, LoopbackMode::Server, 1, 0x9F, false},
        {"negative target", false, true, false, true, LoopbackMode::None, -3, 0x80, false},
    };
    for (const Case& c : cases) {
        context->settings.transmitPosition = c.transmitPosition;
        context->plugins = c.withPlugins ? &plugins : nullptr;
        context->suppressPosition = c.suppressed;
        context->settings.loopMode = c.loop;
        context->voiceTarget = c.target;
        Avatar::valid = c.fix;
        // A fresh engine for each case, so that no open group or position is carried over from the
        // case before.
        CaptureEngine engine;
        context->pushToTalk = 1;
        frame(engine);
        frame(engine);
        context->pushToTalk = 0;
        frame(engine);
        const std::vector<test::SentPacket> packets = takeFlushedPackets();
        // With one frame a packet, the two spoken frames and the frame of the release make three.
        ASSERT_EQ(packets.size(), 3u) << c.what;
        for (const test::SentPacket& p : packets) {
            EXPECT_TRUE(p.readable) << c.what;
            EXPECT_EQ(p.header, c.header) << c.what;
            EXPECT_EQ(p.hasPosition, c.position) << c.what;
            EXPECT_EQ(p.frames, 1) << c.what;
        }
        EXPECT_EQ(packets[1].sequence, packets[0].sequence + 1) << c.what;
        EXPECT_FALSE(packets[1].terminator) << c.what;
        EXPECT_TRUE(packets[2].terminator) << c.what << ": the size word carries 0x2000";
        if (c.position) {
            EXPECT_FLOAT_EQ(packets[0].position[0], 1.5f);
            EXPECT_FLOAT_EQ(packets[0].position[1], -2.0f);
            EXPECT_FLOAT_EQ(packets[0].position[2], 30.25f);
        }
    }
    // The plugin manager is local to this test, while the context belongs to the fixture and
    // outlives it, so the pointer must be cleared first.
    context->plugins = nullptr;
    context->voiceTarget = 0;
}

TEST_F(Encoding, LocalLoopModeHandsPacketsToTheLoopbackUserAndNotTheServer)
{
    context->settings.transmitMode = TransmitMode::Continuous;
    context->settings.framesPerPacket = 2;
    context->settings.loopMode = LoopbackMode::Local;
    // The loopback user is one shared instance, so packets queued by another test would spoil the
    // count. It is emptied again at the end for the same reason.
    LoopbackUser::get()->clear();
    {
        CaptureEngine engine;
        for (int i = 0; i < 4; i++)
            frame(engine);
    }
    EXPECT_TRUE(takeFlushedPackets().empty());
    // Four frames in groups of two are two packets. The engine has been destroyed by now, so the
    // queue keeps them without it.
    EXPECT_EQ(LoopbackUser::get()->queued(), 2u);
    LoopbackUser::get()->clear();
}

TEST_F(Encoding, ABandwidthChangeMidGroupWaitsForTheGroupsEnd)
{
    context->settings.transmitMode = TransmitMode::Continuous;
    context->settings.framesPerPacket = 2;
    context->settings.quality = 40000;
    CaptureEngine engine;
    frame(engine);
    // Changes the engine's own fields after one frame of a two-frame group, the moment when a
    // wrong size could reach an open group.
    engine.framesPerPacket = 4;
    engine.quality = 20000;
    for (int i = 0; i < 5; i++)
        frame(engine);
    const std::vector<test::SentPacket> packets = takeFlushedPackets();
    // Six frames in all: frame 2 closes the first group at its old size, and frames 3 to 6 make
    // one group of 4.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].frames, 2) << "the group began with 2";
    EXPECT_EQ(packets[1].frames, 4);
    EXPECT_EQ(packets[1].sequence, packets[0].sequence + 2);
}

TEST_F(Encoding, LongSilenceRestartsTheCounter)
{
    context->settings.transmitMode = TransmitMode::PushToTalk;
    context->settings.framesPerPacket = 1;
    CaptureEngine engine;
    context->pushToTalk = 1;
    frame(engine);
    context->pushToTalk = 0;
    for (int i = 0; i < 500; i++)
        frame(engine);
    // The counter also moves on through silence: one spoken frame and 500 silent ones leave it at
    // 501. The limit is more than 500, so the 501st silent frame, in the next line, is the first
    // to reset it.
    EXPECT_GT(engine.frameCounter, 500);
    frame(engine);
    EXPECT_EQ(engine.frameCounter, 0) << "more than 500 silent frames";
    context->pushToTalk = 1;
    frame(engine);
    const std::vector<test::SentPacket> packets = takeFlushedPackets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().sequence, 0);
}

// The replaced denoiser functions below are lambdas without captures stored as functions, so their
// counter can't be a local variable of the test.
std::atomic<int> g_denoised{0};

TEST_F(Encoding, BothCancellersRunTheDenoiserAndKeepSpeexDenoising)
{
    context->settings.noiseCancelMode = Settings::NoiseCancelBoth;
    {
        // With no denoiser at hand, a request for both cancellers falls back to Speex alone and
        // logs why; it doesn't switch noise cancelling off.
        CaptureEngine engine;
        engine.selectNoiseCanceller();
        EXPECT_EQ(engine.noiseCancel, Settings::NoiseCancelSpeex) << "no denoiser state here";
        const QStringList w = test::takeWarnings();
        EXPECT_TRUE(w.contains("CaptureEngine: Ignoring request to enable RNNoise: internal error"));
        EXPECT_TRUE(w.contains("CaptureEngine: Using Speex as noise canceller"));
    }
    // Its address is a non-null handle, which is all that these replacement functions need.
    static int fakeState;
    const DenoiserApi ours = CaptureEngine::denoiser;
    CaptureEngine::denoiser.create = [] { return static_cast<void*>(&fakeState); };
    CaptureEngine::denoiser.destroy = [](void*) {};
    CaptureEngine::denoiser.process = [](void*, float* out, const float* in) {
        g_denoised++;
        for (int i = 0; i < 480; i++)
            out[i] = in[i] * 4.0f; // far past 16 bits: clamped, not wrapped
        return 0.5f;
    };
    {
        context->settings.transmitMode = TransmitMode::Continuous;
        CaptureEngine engine;
        g_denoised = 0;
        frame(engine, 0.9);
        EXPECT_EQ(engine.noiseCancel, Settings::NoiseCancelBoth);
        // One 480-sample frame is one call of the denoiser, not one call per packet.
        EXPECT_EQ(g_denoised.load(), 1);
        int denoise = 0;
        speex_preprocess_ctl(engine.preprocessor, SPEEX_PREPROCESS_GET_DENOISE, &denoise);
        EXPECT_EQ(denoise, 1);
        EXPECT_TRUE(test::takeWarnings().contains("CaptureEngine: Using RNNoise and Speex as noise canceller"));
    }
    // The denoiser table is static and shared by all engines. The engine above is out of scope by
    // now, so its state went to the destroy function that belongs with its create.
    CaptureEngine::denoiser = ours;
}

TEST_F(Encoding, TalkStatesAndCueSoundsGoToTheRouteLinksOwnUser)
{
    auto link = std::make_shared<ServerLink>();
    std::shared_ptr<ServerModel> model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, "Root");
    // User 7 is in the model from the start, but it becomes the own user only once the link's
    // session is 7. Until then its talk state must not change.
    std::shared_ptr<PeerUser> own = PeerUser::add(*model, 7);
    root->addPeerUser(own.get());
    link->setModel(model);
    context->route.publish(1, link);
    context->settings.transmitMode = TransmitMode::PushToTalk;
    context->settings.framesPerPacket = 1;
    context->settings.pushClick = true;
    // The cues go to the playback engine in the slot.
    auto cueEngine = std::make_shared<CueRecorder>();
    context->audioOutput = cueEngine;
    CaptureEngine engine;

    context->pushToTalk = 1;
    frame(engine);
    EXPECT_TRUE(cueEngine->take().empty()) << "no session yet: no cue";
    EXPECT_EQ(own->talkState.load(), Settings::NotTalking) << "no session: no own user";
    // Ends the first transmission, so that the one after setSession() has a start of its own and
    // with it a cue.
    context->pushToTalk = 0;
    frame(engine);

    link->setSession(7);
    context->pushToTalk = 1;
    frame(engine);
    EXPECT_EQ(own->talkState.load(), Settings::Talking);
    // The target changes in the middle of a transmission. The talk state follows on the next
    // frame, and no further cue is played, as the count of two below shows.
    context->voiceTarget = 1;
    frame(engine);
    EXPECT_EQ(own->talkState.load(), Settings::Shouting);
    context->voiceTarget = 0;
    context->pushToTalk = 0;
    frame(engine);
    EXPECT_EQ(own->talkState.load(), Settings::NotTalking);
    frame(engine);
    const std::vector<CueRecorder::Request> cues = cueEngine->take();
    // One cue for the start and one for the end. The silent frame after the end adds none.
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].file, ":/cue_on.ogg");
    EXPECT_EQ(cues[1].file, ":/cue_off.ogg");
    EXPECT_FALSE(cues[0].loop);

    // The key is held down here, so the mute alone keeps the state at NotTalking.
    own->serverMute = true;
    context->pushToTalk = 1;
    frame(engine);
    EXPECT_EQ(own->talkState.load(), Settings::NotTalking) << "the server's mute silences";
    context->settings.pushClick = false;
    own->serverMute = false;
    frame(engine);
    // This take also covers the muted frame above, so it shows as well that a silenced key press
    // plays no cue.
    EXPECT_TRUE(cueEngine->take().empty()) << "cues only with the setting";
    context->audioOutput = nullptr;
    context->route.withdraw(1);
}

// The own user as the route link's model holds it, its session the link's.
struct OwnUser {
    // The members below are built before this body runs, in the order they are declared. The user
    // is added to the model, so the model has to stand before it.
    explicit OwnUser(VoiceClientContext& context) : context_(context)
    {
        Channel* root = Channel::add(*model, 0, "Root");
        root->addPeerUser(own.get());
        link->setModel(model);
        link->setSession(7);
        context.route.publish(1, link);
    }
    // The body of the destructor runs before the members go, so the route gives up the link before
    // this object releases it.
    ~OwnUser() { context_.route.withdraw(1); }
    VoiceClientContext& context_;
    std::shared_ptr<ServerLink> link = std::make_shared<ServerLink>();
    std::shared_ptr<ServerModel> model = ServerModel::create();
    std::shared_ptr<PeerUser> own = PeerUser::add(*model, 7);
};

TEST_F(Encoding, TheServersMuteOrSuppressionOfTheOwnUserSilencesItOutsideTheLocalLoop)
{
    const struct {
        bool serverMute, suppressed;
        LoopbackMode loop;
        bool speaks;
    } rows[] = {
        {false, false, LoopbackMode::None, true},  {true, false, LoopbackMode::None, false},
        {false, true, LoopbackMode::None, false},  {false, true, LoopbackMode::Server, false},
        {false, true, LoopbackMode::Local, true},  {true, true, LoopbackMode::Local, true},
    };
    OwnUser user(*context.context);
    context->settings.transmitMode = TransmitMode::Continuous;
    context->settings.framesPerPacket = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.serverMute) + std::to_string(row.suppressed) + " loop " +
                     std::to_string(int(row.loop)));
        user.own->serverMute = row.serverMute;
        user.own->suppressed = row.suppressed;
        context->settings.loopMode = row.loop;
        // A fresh engine starts without a previous voice, so previousVoice tells about this row
        // alone.
        CaptureEngine engine;
        frame(engine);
        EXPECT_EQ(user.own->talkState.load(), row.speaks ? Settings::Talking : Settings::NotTalking);
        EXPECT_EQ(engine.previousVoice, row.speaks);
    }
    context->settings.loopMode = LoopbackMode::None;
    takeFlushedPackets();
}

// With "vadSource" 1 the speech probability decides, not the level; a frame where the two
// disagree shows which was asked.
TEST_F(Encoding, VadSourceOneJudgesBySpeechProbability)
{
    OwnUser user(*context.context);
    Settings& s = context->settings;
    s.transmitMode = TransmitMode::VoiceActivity;
    // With both thresholds equal and no hold, nothing carries over from the frame before: each
    // frame is judged by its own value against 0.5.
    s.voiceHold = 0; // active only above the threshold
    s.vadMin = 0.5f;
    s.vadMax = 0.5f;
    // A fixed seed, so that the same noise comes on each run and a failure can be repeated.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int32_t source : {Settings::SignalToNoise, Settings::Amplitude}) {
        s.vadSource = source;
        CaptureEngine engine;
        int disagree = 0;
        for (int i = 0; i < 300; i++) {
            // Silence, a tone, steady noise, and the tone again.
            std::vector<int16_t> samples(480, 0);
            // Four parts of 75 frames, 0.75 s each. Noise is loud without being speech, and
            // changing between the parts gives the two measures chances to differ.
            const int part = i / 75;
            if (part == 1 || part == 3)
                samples = tone480(0.3, i);
            else if (part == 2)
                for (int16_t& v : samples)
                    v = int16_t(9000 * noise(random));
            engine.encodeAndSend(ChunkPair{samples.data(), nullptr});
            // Both values come from the frame just encoded. The level uses the same scale as the
            // thresholds, so 0.5 is -48 dB.
            const float probability = engine.speechProbability, level = 1.0f + engine.cleanLevel / 96.0f;
            disagree += (probability > 0.5f) != (level > 0.5f);
            const bool expected = (source == Settings::SignalToNoise ? probability : level) > 0.5f;
            EXPECT_EQ(user.own->talkState.load() == Settings::Talking, expected) << "source " << source << ", frame " << i;
        }
        // If the two measures agreed on every frame, the check in the loop would pass whichever of
        // them the engine used.
        EXPECT_GT(disagree, 10) << "the frames must tell the two measures apart";
    }
    takeFlushedPackets();
}

TEST_F(Encoding, WithoutAnEncoderNothingIsSentAndOneWarningATransmission)
{
    context->settings.transmitMode = TransmitMode::PushToTalk;
    context->settings.framesPerPacket = 1;
    // Taken out before the engine is built, so the engine starts without an encoder. The inner
    // block ends the engine's life before the codec is put back.
    OpusCodec* codec = context->opusCodec.exchange(nullptr);
    {
        CaptureEngine engine;
        test::takeWarnings();
        for (int t = 0; t < 2; t++) {
            context->pushToTalk = 1;
            for (int i = 0; i < 5; i++)
                frame(engine);
            context->pushToTalk = 0;
            frame(engine);
            frame(engine);
        }
        EXPECT_TRUE(takeFlushedPackets().empty());
        // Each transmission has several frames that can't be encoded, but the log gets one line
        // for each of the two transmissions.
        EXPECT_EQ(test::takeWarnings().count("encodeOpusFrame failed 1 480 0"), 2);
    }
    context->opusCodec = codec;
}

// ---- echo cancellation on the generated tracks ----

// The clean level of the frames after the canceller has settled (the last second).
class FrameKeeper : public CaptureEngine {
public:
    // Throws the packet away but still marks the group as empty, so that the next frame starts a
    // new one.
    void flushPacket(const QByteArray&, bool, int32_t) override { bufferedFrames = 0; }
    void encodeAndSend(const ChunkPair& pair) override
    {
        // The base class runs first because it sets the cleanLevel that is summed here. The first
        // 200 frames, 2 s, are left out while the canceller adapts.
        CaptureEngine::encodeAndSend(pair);
        if (++seen > 200) {
            levelSum += cleanLevel;
            levels++;
        }
    }
    int seen = 0;
    double levelSum = 0;
    int levels = 0;
};

TEST_F(Encoding, TheEchoCancellerTakesTheSpeakersEchoOutOfTheMicrophone)
{
    const Wav speaker = readFixture("echo_speaker.wav");
    const Wav mic = readFixture("echo_mic.wav");
    context->settings.transmitMode = TransmitMode::Continuous;
    // Runs the same microphone track through a new engine, with or without the speaker track, and
    // returns the mean clean level in dB. Zero echo channels mean that no canceller takes part.
    auto run = [&](bool echo) {
        FrameKeeper engine;
        engine.micChannels = 1;
        engine.micRate = 48000;
        engine.micFormat = 0;
        engine.echoChannels = echo ? 1 : 0;
        engine.echoFormat = 0;
        EXPECT_TRUE(engine.initializeMixer());
        // Keep the preprocessor's AGC and denoise out of the comparison.
        engine.selectNoiseCanceller();
        int off = 0;
        // These calls come after selectNoiseCanceller(), so that its setup of the preprocessor
        // doesn't undo them. Speex takes the new value through a pointer, hence the variable.
        speex_preprocess_ctl(engine.preprocessor, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(engine.preprocessor, SPEEX_PREPROCESS_SET_DEREVERB, &off);
        // The speaker packet before the microphone's, as the capture thread hands them on.
        for (uint32_t at = 0; at + 480 <= mic.frames(); at += 480) {
            // Both tracks have one 16-bit channel, so frame `at` starts at byte at * 2.
            if (echo)
                engine.addEchoFrames(speaker.data.data() + at * 2, 480);
            engine.addMicFrames(mic.data.data() + at * 2, 480);
        }
        // Makes sure the mean rests on more than 50 frames. The max() in the next line merely
        // avoids a division by zero if nothing was counted.
        EXPECT_GT(engine.levels, 50);
        return engine.levelSum / std::max(1, engine.levels);
    };
    const double without = run(false);
    const double with = run(true);
    // Levels are in dB, so the difference is a ratio: 6 dB less is about half the amplitude.
    EXPECT_LT(with, without - 6.0f) << "the echo is at least 6 dB quieter (" << with << " against " << without << ")";
}

// ---- the capture thread on Null endpoints ----

class CaptureThread : public ::testing::Test {
protected:
    CaptureThread()
    {
        isVistaSp1OrLater = true;
        platEndpointSetBackend(&backend);
        // The watcher is a single shared object. It is registered again after the backend is set,
        // so that it listens to this test's endpoints and not to those of another backend.
        EndpointWatcher::instance().unregister();
        EndpointWatcher::instance().reregister();
        test::takeWarnings();
    }
    ~CaptureThread() override
    {
        // Runs before the members are destroyed, so the watcher lets go of the backend while it
        // still exists, and no later call can reach it.
        EndpointWatcher::instance().unregister();
        platEndpointSetBackend(nullptr);
    }
    void addMic(PlatMixFormat format = PlatMixFormat())
    {
        PlatNullEndpointSpec mic;
        mic.id = "mic";
        mic.name = "Mic";
        mic.flow = PLAT_FLOW_CAPTURE;
        mic.format = format;
        // One second of interleaved stereo at 48000 Hz. Dividing i by 2 gives the left and right
        // samples of a frame the same moment of the tone.
        std::vector<float> tone(48000 * 2);
        for (size_t i = 0; i < tone.size(); i++)
            tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i / 2) / 48000));
        if (format.bits == 16) {
            std::vector<int16_t> s(tone.size() / 2 * format.channels);
            for (size_t i = 0; i < s.size(); i++)
                s[i] = int16_t(tone[i] * 32767);
            mic.samples.assign(reinterpret_cast<uint8_t*>(s.data()), reinterpret_cast<uint8_t*>(s.data() + s.size()));
        } else {
            mic.samples.assign(reinterpret_cast<uint8_t*>(tone.data()), reinterpret_cast<uint8_t*>(tone.data() + tone.size()));
        }
        backend.addEndpoint(mic);
    }
    // Moves the clock until the engine has seen `frames` frames.
    bool feed(CaptureEngine& engine, int frames)
    {
        // Each check moves the Null clock on one step, so the capture thread gets its packets at
        // the pace of the test and not of a real device. The result is false if the frames don't
        // come in time.
        return pumpUntil([&] {
            backend.advance(10000);
            return engine.framesSeen.load() >= frames;
        });
    }
    test::TempHome home;
    test::PublishedContext context;
    PlatNullBackend backend;
};

// Records the order of the packets the thread hands over.
class OrderProbe : public WinCaptureEngine {
public:
    // Its members go before the base's: the thread stops first.
    ~OrderProbe() override { stopThread(); }
    // Notes the call before passing it on, so the list holds the order in which the thread handed
    // the packets over, whatever the engine then does with them.
    void addMicFrames(const void* s, uint32_t n) override
    {
        order.push_back('m');
        WinCaptureEngine::addMicFrames(s, n);
    }
    void addEchoFrames(const void* s, uint32_t n) override
    {
        order.push_back('e');
        WinCaptureEngine::addEchoFrames(s, n);
    }
    // Stops here and encodes nothing. It counts the frame itself, because feed() waits for
    // framesSeen to grow.
    void encodeAndSend(const ChunkPair& pair) override
    {
        if (pair.speaker)
            paired++;
        framesSeen++;
    }
    std::vector<char> order; // read after the join
    // Atomic because the test thread polls it while the capture thread is still running.
    std::atomic<int> paired{0};
};

TEST_F(CaptureThread, TheDefaultsShareTheMicrophoneWithoutLoopback)
{
    addMic();
    auto engine = std::make_unique<OrderProbe>();
    engine->startThread(QThread::HighestPriority);
    ASSERT_TRUE(feed(*engine, 5));
    EXPECT_EQ(backend.openStreams(), 1) << "no loopback client";
    // Destroying the engine joins its thread, so its log lines are complete before they are read.
    engine.reset();
    const QStringList w = test::takeWarnings();
    EXPECT_TRUE(w.contains("WinCaptureEngine: Mic Stream format 1")) << w.join('\n').toStdString();
    EXPECT_TRUE(w.contains("CaptureEngine: Initialized mixer for 2 channel 48000 hz mic and 0 channel 48000 hz echo"));
    EXPECT_FALSE(w.contains("WinCaptureEngine: Failed to open exclusive mode."));
}

TEST_F(CaptureThread, ExclusiveRefusedSharesAnd16BitIsReadAs16Bit)
{
    PlatMixFormat pcm;
    pcm.tag = PLAT_FORMAT_PCM;
    pcm.subFormat = PLAT_SUBFORMAT_NONE;
    pcm.bits = 16;
    pcm.channels = 1;
    addMic(pcm);
    // The Null microphone refuses exclusive mode, so the engine has to log the failure and open
    // the stream shared, in the device's own format.
    context->settings.exclusiveInput = true;
    auto engine = std::make_unique<OrderProbe>();
    engine->startThread(QThread::HighestPriority);
    ASSERT_TRUE(feed(*engine, 3));
    // 0 picks the 16-bit mixer. Read as floats, the same bytes would be noise of any size.
    EXPECT_EQ(engine->micFormat, 0);
    engine.reset();
    const QStringList w = test::takeWarnings();
    EXPECT_TRUE(w.contains("WinCaptureEngine: Failed to open exclusive mode.")) << w.join('\n').toStdString();
    EXPECT_TRUE(w.contains("WinCaptureEngine: Mic Stream format 0"));
}

TEST_F(CaptureThread, EchoWantedWithoutAPlaybackDeviceRunsWithoutIt)
{
    addMic();
    context->settings.audioInputSystem = QStringLiteral("WASAPI");
    context->settings.audioOutputSystem = QStringLiteral("WASAPI");
    // Stays alive to the end of the test. The ASSERT after it makes sure that echo cancelling is
    // really asked for; otherwise a run without echo would prove nothing.
    WinCaptureRegistrar echoCapable;
    ASSERT_TRUE(context->settings.echoActive());
    auto engine = std::make_unique<OrderProbe>();
    engine->startThread(QThread::HighestPriority);
    ASSERT_TRUE(feed(*engine, 3));
    // No channels means that the mixer was set up for the microphone alone, and feed() above shows
    // that capturing goes on all the same.
    EXPECT_EQ(engine->echoChannels, 0u);
    engine.reset();
}

TEST_F(CaptureThread, APendingLoopbackPacketGoesBeforeTheMicrophones)
{
    addMic();
    PlatNullEndpointSpec speaker;
    speaker.id = "out";
    speaker.name = "Out";
    speaker.flow = PLAT_FLOW_RENDER;
    backend.addEndpoint(speaker);
    context->settings.audioInputSystem = QStringLiteral("WASAPI");
    context->settings.audioOutputSystem = QStringLiteral("WASAPI");
    WinCaptureRegistrar echoCapable;
    auto engine = std::make_unique<OrderProbe>();
    engine->startThread(QThread::HighestPriority);
    // One stream for the microphone and one for the loopback. Playing before both are open could
    // lose the first packets.
    ASSERT_TRUE(pumpUntil([&] { return backend.openStreams() == 2; }));
    // Something plays on the speaker while the microphone's packet is pending too.
    std::shared_ptr<PlatEndpointDevice> out;
    backend.device("out", &out);
    std::unique_ptr<PlatAudioClient> player;
    out->activate(&player);
    PlatMixFormat format;
    player->mixFormat(&format);
    player->initialize(PLAT_SHARE_SHARED, 0, 400000, 0, format);
    std::unique_ptr<PlatRenderClient> writer;
    player->renderClient(&writer);
    player->start();
    // Even silence written to the speaker makes loopback packets. The clock steps on after the
    // write, so both streams have something pending, and the short sleep lets the capture thread
    // fetch it.
    for (int i = 0; i < 20; i++) {
        uint8_t* data = nullptr;
        // The buffer may still be full. That turn then writes nothing and just moves the clock,
        // which drains it.
        if (writer->getBuffer(480, &data) == PLAT_EP_OK) {
            std::memset(data, 0, 480 * 8);
            writer->releaseBuffer(480, 0);
        }
        backend.advance(10000);
        QThread::msleep(5);
    }
    ASSERT_TRUE(pumpUntil([&] { return engine->paired.load() >= 3; }));
    engine->running = false; // the order is read after the join
    std::unique_ptr<OrderProbe> done = std::move(engine);
    done->stopThread();
    const std::vector<char>& order = done->order;
    ASSERT_GE(order.size(), 4u);
    bool echoFirst = false;
    // Looks for a loopback packet directly followed by a microphone packet. One such place is
    // enough, because the start-up order of the two streams isn't fixed.
    for (size_t i = 1; i < order.size(); i++)
        if (order[i - 1] == 'e' && order[i] == 'm')
            echoFirst = true;
    EXPECT_TRUE(echoFirst);
    EXPECT_EQ(done->echoChannels, 2u);
    EXPECT_TRUE(test::takeWarnings().contains("CaptureEngine: Initialized mixer for 2 channel 48000 hz mic and 2 channel 48000 hz echo"));
}

// Takes the place of the main window. The capture thread posts its message as an event, which
// arrives on the test's thread while pumpUntil() runs the event loop, so the list needs no lock.
class BoxReceiver : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == MessageBoxEvent::kType)
            texts.append(static_cast<MessageBoxEvent*>(e)->text);
        return QObject::event(e);
    }
    QStringList texts;
};

TEST_F(CaptureThread, DeniedAccessPostsTheMessageAndCapturesNothing)
{
    PlatNullEndpointSpec mic;
    mic.id = "mic";
    mic.flow = PLAT_FLOW_CAPTURE;
    mic.denyAccess = true;
    backend.addEndpoint(mic);
    BoxReceiver box;
    context->mainWindow = &box;
    auto engine = std::make_unique<OrderProbe>();
    engine->startThread(QThread::HighestPriority);
    ASSERT_TRUE(pumpUntil([&] { return !box.texts.isEmpty(); }));
    EXPECT_EQ(box.texts, QStringList{"The microphone could not be opened because the system denied access to it."});
    // The box is a local object, so the engine's thread must have ended before the pointer to it
    // is cleared and the box goes.
    engine.reset();
    context->mainWindow = nullptr;
    // 0x80070005 is the Windows code for denied access.
    EXPECT_TRUE(test::takeWarnings().contains("WinCaptureEngine: Mic Initialize failed: hr=0x80070005"));
}

std::atomic<bool> g_bodyEnded{false};

class EndProbe : public WinCaptureEngine {
public:
    // The thread is stopped here and not left to the base class: by the time a base destructor
    // runs, this class and its run() are already gone. The flag is read right after the join, so
    // it tells whether the thread had really finished.
    ~EndProbe() override
    {
        stopThread();
        endedBeforeFree = g_bodyEnded.load();
    }
    // Static because the test reads it after the engine has been freed.
    static inline bool endedBeforeFree = false;

protected:
    void run() override
    {
        WinCaptureEngine::run();
        QThread::msleep(50); // a slow end: the destructor must wait for it
        g_bodyEnded = true;
    }
};

TEST_F(CaptureThread, AnEngineWaitingOnTheDeviceIsFreedOnlyAfterItsThreadEnds)
{
    addMic();
    g_bodyEnded = false;
    auto engine = std::make_unique<EndProbe>();
    engine->startThread(QThread::HighestPriority);
    ASSERT_TRUE(pumpUntil([&] { return backend.openStreams() == 1; })); // waiting on the device now
    // Gives the thread time to settle in its wait, so that the destructor has to wake it and
    // doesn't catch it still setting up.
    QThread::msleep(20);
    engine.reset();
    EXPECT_TRUE(EndProbe::endedBeforeFree);
}

} // namespace
} // namespace zuzodu
