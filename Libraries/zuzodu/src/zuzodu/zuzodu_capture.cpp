/*
 * Turns device audio into encoded voice packets. addMicFrames and addEchoFrames mix down, collect
 * and resample into 480-sample frames. Without a speaker signal a microphone frame goes straight
 * to encodeAndSend; with one it waits in the Resynchronizer, and the arriving speaker frame
 * triggers the encode. encodeAndSend cleans the frame, decides whether it is speech and gathers
 * groups for encodeOpusFrame and flushPacket. initializeMixer has to succeed before frames are
 * accepted. Resets are deferred: processorReset and encoderReset are only flags, acted on inside
 * the next encode, and previousVoice carries one frame's decision to the next.
 */
#include "zuzodu/src/zuzodu/zuzodu_capture.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <speex/speex_resampler.h>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_rnnoise.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

namespace {
constexpr uint32_t kRate = 48000;
// RNNoise works on exactly 480 samples, and Opus accepts only certain durations, so this size
// can't be changed on its own.
constexpr int kFrame = 480;

template <uint32_t C>
void mixFloat(float* out, const void* in, uint32_t n, uint32_t)
{
    const float* s = static_cast<const float*>(in);
    constexpr float scale = 1.0f / float(C);
    for (uint32_t i = 0; i < n; i++, s += C) {
        float sum = 0;
        for (uint32_t k = 0; k < C; k++)
            sum += s[k];
        out[i] = C == 1 ? sum : sum * scale;
    }
}

// One factor does both the averaging and the scaling to 1.0: stereo samples 16384 and 0 sum to
// 16384, and divided by 65536 give 0.25.
template <uint32_t C>
void mixShort(float* out, const void* in, uint32_t n, uint32_t)
{
    const int16_t* s = static_cast<const int16_t*>(in);
    constexpr float scale = 1.0f / (float(C) * 32768.0f);
    for (uint32_t i = 0; i < n; i++, s += C) {
        float sum = 0;
        for (uint32_t k = 0; k < C; k++)
            sum += float(s[k]);
        out[i] = sum * scale;
    }
}

// Fallback for more than 8 channels, where the count is known only at run time.
void mixFloatAny(float* out, const void* in, uint32_t n, uint32_t c)
{
    const float* s = static_cast<const float*>(in);
    const float scale = 1.0f / float(c);
    for (uint32_t i = 0; i < n; i++, s += c) {
        float sum = 0;
        for (uint32_t k = 0; k < c; k++)
            sum += s[k];
        out[i] = sum * scale;
    }
}

void mixShortAny(float* out, const void* in, uint32_t n, uint32_t c)
{
    const int16_t* s = static_cast<const int16_t*>(in);
    const float scale = (1.0f / 32768.0f) / float(c);
    for (uint32_t i = 0; i < n; i++, s += c) {
        float sum = 0;
        for (uint32_t k = 0; k < c; k++)
            sum += float(s[k]);
        out[i] = sum * scale;
    }
}

// One channel, because mixing down comes before resampling; the 3 is speexdsp's quality level.
SpeexResamplerState* speexResampler(uint32_t inRate, uint32_t outRate, int* error)
{
    return speex_resampler_init(1, inRate, outRate, 3, error);
}
} // namespace

// Intake::clear frees the result with speex_resampler_destroy, so a replacement has to return a
// state that call accepts, or null for failure.
SpeexResamplerState_* (*CaptureEngine::makeResampler)(uint32_t, uint32_t, int*) = speexResampler;
// Lambdas without captures convert to plain function pointers, and the void pointers keep
// RNNoise's type out of the header.
DenoiserApi CaptureEngine::denoiser{
    [] { return static_cast<void*>(rnnoise_create(nullptr)); },
    [](void* state) { rnnoise_destroy(static_cast<DenoiseState*>(state)); },
    [](void* state, float* out, const float* in) { return rnnoise_process_frame(static_cast<DenoiseState*>(state), out, in); },
};

// ---- Resynchronizer ----

void Resynchronizer::addMic(Chunk chunk)
{
    // The states 0 to 7 stand for queue lengths 0, 1, 1, 2, 3, 4, 4 and 5, so this table and the
    // one in addSpeaker have to change together. States 1 and 2 both hold one chunk: 1 is still
    // filling, 2 is draining. Likewise 5 may still grow to 5 chunks, while 6, reached by draining
    // from 7, holds at 4 until a speaker chunk takes it to 4.
    static constexpr int next[8] = {1, 3, 3, 4, 5, 7, 6, 7};
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(chunk));
    if (state_ == 6 || state_ == 7)
        queue_.pop_front(); // the oldest goes: the queue stays at 4 or 5
    state_ = next[state_];
}

Resynchronizer::Pair Resynchronizer::addSpeaker(Chunk chunk)
{
    // Two microphone chunks have to be waiting before pairing begins. From empty, one microphone
    // chunk gives state 1, where speaker chunks are dropped; a second gives 3, and the next two
    // speaker chunks pair through 2 and back to 0.
    static constexpr int next[8] = {0, 1, 0, 2, 3, 4, 4, 6};
    std::lock_guard<std::mutex> hold(lock_);
    Pair pair;
    const int was = state_;
    state_ = next[was];
    // The test uses the state before the transition: state 2 also leads to 0 but still hands out
    // its last chunk.
    if (was == 0 || was == 1 || queue_.empty())
        return pair; // dropped with `chunk`
    pair.mic = std::move(queue_.front());
    queue_.pop_front();
    pair.speaker = std::move(chunk);
    return pair;
}

// Queue and state are cleared together, since the state encodes the queue's length.
void Resynchronizer::reset()
{
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
    state_ = 0;
}

int Resynchronizer::state() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

size_t Resynchronizer::queued() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

// ---- construction and conversion ----

CaptureEngine::CaptureEngine() : AudioEngineThread("CaptureEngine: Wait expired while shutting down")
{
    VoiceClientContext* context = VoiceClientContext::get();
    // A limit of -1 means none, which is also what an engine made without a context gets.
    const Bandwidth b = fitToBandwidth(context ? context->maxBandwidth.load() : -1);
    quality = b.quality;
    framesPerPacket = b.framesPerPacket;
    allowLowDelay = b.allowLowDelay;
    codecType = 0;
    opus = context ? context->opusCodec.load() : nullptr;
    if (opus) {
        // The application is picked once from the starting bit rate. Later changes to quality
        // reach the encoder only as a bit rate, in encodeOpusFrame.
        int application = OPUS_APPLICATION_VOIP;
        if (b.allowLowDelay && b.quality >= 64000) {
            application = OPUS_APPLICATION_RESTRICTED_LOWDELAY;
            qWarning("CaptureEngine: Opus encoder set for low delay");
        } else if (b.quality >= 32000) {
            application = OPUS_APPLICATION_AUDIO;
            qWarning("CaptureEngine: Opus encoder set for high quality speech");
        } else {
            qWarning("CaptureEngine: Opus encoder set for low quality speech");
        }
        int error = 0;
        encoder = opus->opus_encoder_create(kRate, 1, application, &error);
        if (encoder)
            opus->opus_encoder_ctl(encoder, OPUS_SET_VBR(0));
        else
            qWarning("CaptureEngine: Failed to create the Opus encoder: %d", error);
    }
    // May be null; selectNoiseCanceller then falls back to Speex when RNNoise is asked for.
    rnnoise = denoiser.create ? denoiser.create() : nullptr;
    qWarning("CaptureEngine: %d bits/s, %d hz, %d sample", quality.load(), int(kRate), kFrame);
    opusBuffer.reserve(size_t(kFrame) * 8);
}

CaptureEngine::~CaptureEngine()
{
    // The capture thread uses everything released below, so it has to be stopped first.
    stopThread();
    if (encoder && opus)
        opus->opus_encoder_destroy(encoder);
    if (rnnoise && denoiser.destroy)
        denoiser.destroy(rnnoise);
    if (preprocessor)
        speex_preprocess_state_destroy(preprocessor);
    if (echoCanceller)
        speex_echo_state_destroy(echoCanceller);
    micIntake_.clear();
    echoIntake_.clear();
    resync.reset();
}

// Frees the resampler and drops partial frames in both buffers. The mixer and the interleaved flag
// stay; initializeMixer sets what it needs again.
void CaptureEngine::Intake::clear()
{
    if (resampler)
        speex_resampler_destroy(resampler);
    resampler = nullptr;
    buffer.clear();
    out.clear();
    fill = 0;
    outFill = 0;
}

// Format 1 is 32-bit float; any other value is read as 16-bit integers. Zero channels give null,
// so callers have to check the channel count before using the mixer.
MixerFunction CaptureEngine::chooseMixer(uint32_t channels, int sampleFormat)
{
    static constexpr MixerFunction floats[9] = {nullptr, mixFloat<1>, mixFloat<2>, mixFloat<3>, mixFloat<4>,
                                                mixFloat<5>, mixFloat<6>, mixFloat<7>, mixFloat<8>};
    static constexpr MixerFunction shorts[9] = {nullptr, mixShort<1>, mixShort<2>, mixShort<3>, mixShort<4>,
                                                mixShort<5>, mixShort<6>, mixShort<7>, mixShort<8>};
    if (channels == 0)
        return nullptr;
    if (sampleFormat == 1)
        return channels <= 8 ? floats[channels] : mixFloatAny;
    return channels <= 8 ? shorts[channels] : mixShortAny;
}

int16_t CaptureEngine::quantise(float value)
{
    // A broken driver's not-a-number is silence; clamp would hand it through.
    if (std::isnan(value))
        return 0;
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined. 0.5 gives 16384, while 1.0 would be 32768 and becomes 32767.
    const float v = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
    return int16_t(v);
}

bool CaptureEngine::initializeMixer()
{
    // Cleared first so that a refused layout leaves addMicFrames and addEchoFrames ignoring their
    // input.
    mixerReady_ = false;
    micIntake_.clear();
    echoIntake_.clear();
    // Device samples in 10 ms, rounded down: 44100 Hz gives 441, 11025 Hz gives 110, and a rate
    // below 100 Hz gives 0 and is refused.
    micLength = micRate * kFrame / kRate;
    if (micChannels == 0 || micLength == 0) {
        qWarning("CaptureEngine: Refusing a microphone of %u channels at %u hz", micChannels, micRate);
        return false;
    }
    // Without a resampler the device frame would be read as 480 samples: none, no capture.
    if (micRate != kRate) {
        int error = 0;
        micIntake_.resampler = makeResampler(micRate, kRate, &error);
        if (!micIntake_.resampler) {
            qWarning("CaptureEngine: Failed to create the microphone resampler for %u hz (%d)", micRate, error);
            return false;
        }
    }
    micIntake_.buffer.assign(micLength, 0.0f);
    // Room for three frames: less than one is left over after cutting, so a further 10 ms of
    // output fits behind it.
    micIntake_.out.assign(size_t(kFrame) * 3, 0.0f);
    echoLength = 0;
    // Trouble with the speaker signal is not fatal, unlike the microphone's: echoChannels goes to
    // 0 and capture runs on without echo cancellation.
    if (echoChannels > 0) {
        echoLength = echoRate * kFrame / kRate;
        if (echoLength == 0) {
            qWarning("CaptureEngine: Refusing a speaker signal of %u channels at %u hz; no echo cancellation", echoChannels, echoRate);
            echoChannels = 0;
        } else if (echoRate != kRate) {
            int error = 0;
            echoIntake_.interleaved = true;
            echoIntake_.resampler = makeResampler(echoRate, kRate, &error);
            if (!echoIntake_.resampler) {
                qWarning("CaptureEngine: Failed to create the speaker resampler for %u hz (%d); no echo cancellation", echoRate, error);
                echoChannels = 0;
            }
        }
        if (echoChannels > 0) {
            echoChunkSize = kFrame;
            echoIntake_.buffer.assign(echoLength, 0.0f);
            echoIntake_.out.assign(size_t(kFrame) * 3, 0.0f);
        } else {
            echoLength = 0;
        }
    }
    micIntake_.mixer = chooseMixer(micChannels, micFormat);
    echoIntake_.mixer = chooseMixer(echoChannels, echoFormat);
    // The speech processor is rebuilt by the next encodeAndSend, which then sees the final
    // echoChannels.
    processorReset = true;
    mixerReady_ = true;
    qWarning("CaptureEngine: Initialized mixer for %d channel %d hz mic and %d channel %d hz echo", int(micChannels), int(micRate),
             int(echoChannels), int(echoRate));
    return true;
}

// Device blocks of any size are cut into `length` samples, with the remainder kept for the next
// call: at length 441, a block of 1000 frames completes two and leaves 118 in the buffer. A frame
// pointer passed to `deliver` is valid only during that call, as the buffers are reused.
template <typename Emit>
void CaptureEngine::Intake::add(const uint8_t* in, uint32_t n, uint32_t channels, int format, uint32_t length, Emit&& deliver)
{
    const size_t sampleSize = format == 1 ? 4 : 2;
    while (n > 0) {
        const uint32_t k = std::min(n, length - fill);
        mixer(buffer.data() + fill, in, k, channels);
        fill += k;
        n -= k;
        in += size_t(k) * channels * sampleSize;
        // Still short means the input is used up, so this also ends the loop.
        if (fill < length)
            continue;
        fill = 0;
        if (!resampler) {
            deliver(buffer.data()); // 48 kHz: the frame is 480 samples already
            continue;
        }
        // Chunks are cut from the resampler's output as it comes: always 480 produced samples.
        spx_uint32_t inLen = length;
        // The resampler reads this as the free space and overwrites it with the number of samples
        // produced.
        spx_uint32_t outLen = spx_uint32_t(out.size() - outFill);
        if (interleaved)
            speex_resampler_process_interleaved_float(resampler, buffer.data(), &inLen, out.data() + outFill, &outLen);
        else
            speex_resampler_process_float(resampler, 0, buffer.data(), &inLen, out.data() + outFill, &outLen);
        outFill += outLen;
        uint32_t at = 0;
        // One pass may deliver nothing: 110 samples at 11025 Hz make about 479, one short of a
        // frame, which then waits for the next pass.
        for (; outFill - at >= uint32_t(kFrame); at += kFrame)
            deliver(out.data() + at);
        if (at > 0) {
            // The leftover moves to the front; memmove because the ranges may overlap.
            std::memmove(out.data(), out.data() + at, (outFill - at) * sizeof(float));
            outFill -= at;
        }
    }
}

void CaptureEngine::addMicFrames(const void* samples, uint32_t frames)
{
    if (!mixerReady_ || !samples)
        return;
    micIntake_.add(static_cast<const uint8_t*>(samples), frames, micChannels, micFormat, micLength,
                   [this](const float* frame) { emitMic(frame); });
}

void CaptureEngine::addEchoFrames(const void* samples, uint32_t frames)
{
    // With echoChannels at 0 the speaker mixer is null, so this test also protects the call
    // through it.
    if (!mixerReady_ || !samples || echoChannels == 0)
        return;
    echoIntake_.add(static_cast<const uint8_t*>(samples), frames, echoChannels, echoFormat, echoLength,
                    [this](const float* frame) { emitEcho(frame); });
}

void CaptureEngine::emitMic(const float* frame)
{
    // The queue outlives this call, so the chunk goes on the heap and the encode is left to
    // emitEcho. Without a speaker signal the encode runs at once and a stack array is enough.
    if (echoChannels > 0) {
        Chunk chunk(new int16_t[kFrame]);
        for (int i = 0; i < kFrame; i++)
            chunk[i] = quantise(frame[i]);
        resync.addMic(std::move(chunk));
        return;
    }
    int16_t chunk[kFrame];
    for (int i = 0; i < kFrame; i++)
        chunk[i] = quantise(frame[i]);
    encodeAndSend(ChunkPair{chunk, nullptr});
}

void CaptureEngine::emitEcho(const float* frame)
{
    Chunk chunk(new int16_t[size_t(echoChunkSize)]);
    for (int i = 0; i < echoChunkSize; i++)
        chunk[i] = quantise(frame[i]);
    // The pair owns both chunks until the encode returns; view only lends them.
    const Resynchronizer::Pair pair = resync.addSpeaker(std::move(chunk));
    if (pair.mic)
        encodeAndSend(pair.view());
}

// ---- preprocessing, voice activity, encoding ----

void CaptureEngine::selectNoiseCanceller()
{
    // Settings read below take effect only when processorReset is set again. encodeAndSend calls
    // this under processingLock, before it touches the preprocessor.
    if (!processorReset)
        return;
    VoiceClientContext* context = VoiceClientContext::get();
    if (preprocessor)
        speex_preprocess_state_destroy(preprocessor);
    if (echoCanceller)
        speex_echo_state_destroy(echoCanceller);
    echoCanceller = nullptr;
    preprocessor = speex_preprocess_state_init(kFrame, kRate);
    // Microphone chunks queued before the rebuild are dropped, so pairing starts afresh with the
    // new echo canceller.
    resync.reset();

    noiseCancel = context ? context->settings.noiseCancelMode.load() : int(Settings::NoiseCancelSpeex);
    // Stays 0 for Off and for RNNoise alone; the preprocessor still runs then for speech
    // probability, gain control and dereverberation.
    int denoise = 0;
    if ((noiseCancel == Settings::NoiseCancelRNN || noiseCancel == Settings::NoiseCancelBoth) && !rnnoise) {
        qWarning("CaptureEngine: Ignoring request to enable RNNoise: internal error");
        qWarning("CaptureEngine: Using Speex as noise canceller");
        noiseCancel = Settings::NoiseCancelSpeex;
        denoise = 1;
    } else if (noiseCancel == Settings::NoiseCancelOff) {
        qWarning("CaptureEngine: Noise canceller disabled");
    } else if (noiseCancel == Settings::NoiseCancelSpeex) {
        qWarning("CaptureEngine: Using Speex as noise canceller");
        denoise = 1;
    } else if (noiseCancel == Settings::NoiseCancelRNN) {
        qWarning("CaptureEngine: Using RNNoise as noise canceller");
    } else if (noiseCancel == Settings::NoiseCancelBoth) {
        qWarning("CaptureEngine: Using RNNoise and Speex as noise canceller");
        denoise = 1;
    }
    int on = 1;
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_VAD, &on);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_DEREVERB, &on);
    int target = 30000;
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC_TARGET, &target);
    // A loudness of 0 or less would divide by zero: taken as 1.
    const int loudness = std::max(1, context ? context->settings.minLoudness.load() : 1000);
    // The gain in dB that lifts the quietest accepted loudness to the target, rounded down: 1000
    // gives 20·log10(30), about 29.5, so 29. A loudness above 30000 gives a negative limit.
    int maxGain = int(std::floor(20.0f * std::log10(30000.0f / float(loudness))));
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &maxGain);
    int decrement = -60;
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC_DECREMENT, &decrement);
    // Only a starting value: encodeAndSend sets the strength again for each frame, in the combined
    // mode as well.
    if (noiseCancel == Settings::NoiseCancelSpeex) {
        int strength = context ? context->settings.speexNoiseCancelStrength.load() : -30;
        speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &strength);
    }
    if (echoChannels > 0) {
        // The echo tail of 5760 samples covers 120 ms, or 12 frames, for one microphone and one
        // speaker channel.
        echoCanceller = speex_echo_state_init_mc(kFrame, 5760, 1, 1);
        int rate = kRate;
        speex_echo_ctl(echoCanceller, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_ECHO_STATE, echoCanceller);
        qWarning("CaptureEngine: ECHO CANCELLER ACTIVE");
    }
    encoderReset = true;
    processorReset = false;
}

void CaptureEngine::encodeAndSend(const ChunkPair& pair)
{
    // Counted before the early returns, so frames that are dropped or silent still advance both
    // counters.
    framesSeen++;
    frameCounter++;
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || !pair.mic)
        return;
    // Read once, so the talk state and the packet of this frame agree on the target.
    const int32_t voiceTarget = context->voiceTarget.load();
    if (!running.load())
        return;
    Settings& settings = context->settings;
    // Held to the end of the method, through flushPacket; the mutex is not recursive, so nothing
    // called from here may lock it again.
    std::lock_guard<std::mutex> hold(processingLock);
    selectNoiseCanceller();

    int gain = 0;
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_GET_AGC_GAIN, &gain);
    agcGain = gain;
    if (noiseCancel == Settings::NoiseCancelSpeex || noiseCancel == Settings::NoiseCancelBoth) {
        // Gain control would raise the remaining noise along with the voice, so suppression
        // deepens by the same amount: strength -30 with a gain of 10 dB gives -40.
        int suppress = settings.speexNoiseCancelStrength.load() - gain;
        speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    }
    int16_t frame[kFrame];
    if (echoCanceller && pair.speaker)
        speex_echo_cancellation(echoCanceller, pair.mic, pair.speaker, frame);
    else
        std::memcpy(frame, pair.mic, sizeof frame);
    if ((noiseCancel == Settings::NoiseCancelRNN || noiseCancel == Settings::NoiseCancelBoth) && rnnoise && denoiser.process) {
        float f[kFrame];
        for (int i = 0; i < kFrame; i++)
            f[i] = float(frame[i]);
        denoiser.process(rnnoise, f, f);
        for (int i = 0; i < kFrame; i++)
            frame[i] = int16_t(std::clamp(f[i], -32768.0f, 32767.0f)); // clamped before the cut
    }
    speex_preprocess_run(preprocessor, frame);

    // Starting at 1 keeps the logarithm finite for an all-zero frame, which comes out near -117 dB
    // and is then raised to -96.
    float sum = 1.0f;
    for (int i = 0; i < kFrame; i++)
        sum += float(frame[i]) * float(frame[i]);
    const float level = std::max(-96.0f, 20.0f * std::log10(std::sqrt(sum / float(kFrame)) / 32768.0f));
    int probability = 0;
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_GET_PROB, &probability);
    speechProbability = float(probability) * 0.01f;
    // The gain is taken off again so that amplification can't trigger voice activity. A level of
    // -30 dB at 12 dB gain gives -42, and an activity of 1 - 42/96 = 0.5625.
    cleanLevel = std::max(-96.0f, level - float(gain));
    const float activity = settings.vadSource.load() == Settings::SignalToNoise ? speechProbability : 1.0f + cleanLevel / 96.0f;

    // Evaluated in the other transmit modes too, since it also keeps the hold counter current.
    const bool active = judgeActivity(activity, settings);
    const TransmitMode mode = settings.transmitMode.load();
    const bool pushed = context->pushToTalk.load() > 0;
    // Push-to-talk also opens the microphone in voice activity mode; continuous mode ignores both
    // inputs.
    bool speech = mode == TransmitMode::Continuous ? true : mode == TransmitMode::PushToTalk ? pushed : (active || pushed);

    // The own user lives in the route link's model.
    std::shared_ptr<PeerUser> own;
    // `own` stays null without a link, a model or a matching user; the server's mute is then not
    // considered and no talk state is reported.
    const uint32_t session = context->sessionId();
    if (std::shared_ptr<ServerLink> link = context->route.current())
        if (std::shared_ptr<ServerModel> model = link->model())
            own = PeerUser::getBySession(*model, session);
    // The user's own mute applies everywhere. A mute or suppression by the server is ignored in
    // local loopback, where the voice goes to the loopback user.
    if (settings.mute.load() || (settings.loopMode.load() != LoopbackMode::Local && own && (own->serverMute || own->suppressed)))
        speech = false;

    if (!speech)
        noEncoderWarned_ = false; // the next transmission may warn once again
    if (speech) {
        // After 500 silent frames (5 s) the counter is held at 0, so the next transmission starts
        // numbering at 1. Shorter pauses keep counting.
        silentFrames = 0;
    } else if (++silentFrames > 500) {
        frameCounter = 0;
    }
    if (own)
        own->setTalking(!speech ? Settings::NotTalking : voiceTarget == 0 ? Settings::Talking : Settings::Shouting);
    // previousVoice still holds the last frame's decision here, which is what makes the start and
    // the end of a transmission visible.
    if (settings.pushClick.load() && session != 0) {
        if (std::shared_ptr<PlaybackEngine> output = context->audioOutput.get()) {
            if (speech && !previousVoice)
                output->playSample(settings.pushClickOnSound.get(), false);
            else if (!speech && previousVoice)
                output->playSample(settings.pushClickOffSound.get(), false);
        }
    }

    // Only the second silent frame in a row stops here; the first has to go on to close the
    // transmission. The increment of 0 keeps the gain from climbing on background noise.
    if (!speech && !previousVoice) {
        int increment = 0;
        speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC_INCREMENT, &increment);
        return;
    }
    int increment = 12;
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC_INCREMENT, &increment);
    // A new transmission must not be predicted from the audio of the one before it.
    if (speech && !previousVoice)
        encoderReset = true;
    prepareCodec();
    opusBuffer.insert(opusBuffer.end(), frame, frame + kFrame);
    bufferedFrames++;
    // A group keeps the size it began with: a change mid-group would make a length Opus refuses.
    if (bufferedFrames == 1)
        groupFrames = std::max(1, framesPerPacket.load());
    const int perPacket = groupFrames;
    if (speech && bufferedFrames < perPacket) {
        previousVoice = true;
        return;
    }
    // The closing group is filled with silence to its fixed size: with groups of 4, two waiting
    // speech frames and this silent one make 3, so 480 zeros are added. frameCounter moves along,
    // as the padding takes up time in the stream.
    if (!speech && bufferedFrames < perPacket) {
        const int missing = perPacket - bufferedFrames;
        opusBuffer.insert(opusBuffer.end(), size_t(missing) * kFrame, int16_t(0));
        frameCounter += missing;
        bufferedFrames += missing;
    }
    unsigned char out[960];
    const int length = encodeOpusFrame(opusBuffer.data(), bufferedFrames * kFrame, out, int(sizeof out));
    opusBuffer.clear();
    if (length <= 0) {
        if (!noEncoderWarned_)
            qWarning() << "encodeOpusFrame failed" << bufferedFrames << kFrame << length;
        // Without an encoder every group fails alike: one warning a transmission.
        noEncoderWarned_ = !encoder || !opus;
        // The failed group is discarded whole; opusBuffer is already empty, so the count has to
        // follow.
        bufferedFrames = 0;
        return;
    }
    // flushPacket is called with bufferedFrames still at the group's size. The count has to be
    // back at 0 before the next frame, because a group starts when it reaches 1.
    flushPacket(QByteArray(reinterpret_cast<const char*>(out), length), !speech, voiceTarget);
    previousVoice = speech;
}

// Two thresholds stop flicker at the edge: with 0.3 and 0.5, a level of 0.4 keeps a transmission
// open but can't open one. Below that the hold bridges short gaps: with voiceHold at 20, 19 quiet
// frames still count as active and the 20th doesn't.
bool CaptureEngine::judgeActivity(float activity, const Settings& settings)
{
    if (activity > settings.vadMax.load()) {
        holdFrames = 0;
        return true;
    }
    if (activity > settings.vadMin.load() && previousVoice) {
        holdFrames = 0;
        return true;
    }
    holdFrames++;
    return holdFrames < settings.voiceHold.load();
}

bool CaptureEngine::prepareCodec()
{
    VoiceClientContext* context = VoiceClientContext::get();
    bool useOpus;
    // The codec is chosen only at the start of a transmission; while one runs, a changed setting
    // has no effect. Type 4 is Opus.
    if (previousVoice)
        useOpus = codecType == 4;
    else
        useOpus = (context && context->useOpus.load()) || (context && context->settings.loopMode.load() == LoopbackMode::Local);
    if (useOpus) {
        // Samples and packets gathered before the switch don't belong in an Opus group and are
        // dropped.
        if (codecType != 4) {
            bufferedFrames = 0;
            pendingPackets.clear();
            opusBuffer.clear();
        }
        codecType = 4;
    }
    return true;
}

int CaptureEngine::encodeOpusFrame(const int16_t* samples, int count, unsigned char* out, int capacity)
{
    // encodeAndSend treats 0 like an encoder error and drops the group.
    if (!opus || !encoder)
        return 0;
    // The reset is done here, right before encoding, so several requests between two groups cost
    // one reset.
    if (encoderReset) {
        opus->opus_encoder_ctl(encoder, OPUS_RESET_STATE);
        encoderReset = false;
    }
    // Set for each group, so a new bandwidth limit applies without rebuilding the encoder. With
    // variable bit rate off, 40000 bits/s and 960 samples (20 ms) give 100 bytes.
    opus->opus_encoder_ctl(encoder, OPUS_SET_BITRATE(quality.load()));
    return opus->opus_encode(encoder, samples, count, out, std::min(capacity, 960));
}

} // namespace zuzodu
