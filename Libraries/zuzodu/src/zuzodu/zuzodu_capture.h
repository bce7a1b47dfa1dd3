#pragma once
// The capture engine: whatever the device delivers (any rate, layout and sample format) becomes
// 10 ms mono frames of 480 16-bit samples at 48 kHz, paired with the speaker's frame for the
// echo canceller; each frame is cleaned, judged by transmit mode and voice activity, reported
// as the own talk state, and groups of frames become Opus packets for flushPacket. Everything
// but construction, destruction and the bandwidth fields runs on the capture thread.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <opus/opus.h>

#include "zuzodu/src/zuzodu/zuzodu_endpoint_engine.h"

struct SpeexResamplerState_;
struct SpeexPreprocessState_;
struct SpeexEchoState_;

namespace zuzodu {

class OpusCodec;
struct Settings;

// One 10 ms unit of work: a 480-sample microphone chunk and the speaker chunk or none. The
// maker owns both.
struct ChunkPair {
    const int16_t* mic = nullptr;
    const int16_t* speaker = nullptr;
};

using Chunk = std::unique_ptr<int16_t[]>;

// Interleaved device frames (n frames of c channels) to n mono floats, 16-bit full scale 1.0.
using MixerFunction = void (*)(float* out, const void* in, uint32_t n, uint32_t c);

// Pairs each microphone chunk with the speaker chunk whose echo it may hold. Its own lock only.
class Resynchronizer {
public:
    struct Pair {
        Chunk mic;
        Chunk speaker;
        ChunkPair view() const { return ChunkPair{mic.get(), speaker.get()}; }
    };
    void addMic(Chunk chunk);
    // An empty pair when the speaker chunk was dropped.
    Pair addSpeaker(Chunk chunk);
    void reset();
    int state() const;
    size_t queued() const;

private:
    mutable std::mutex lock_;
    std::list<Chunk> queue_; // oldest first
    int state_ = 0;
};

// The RNNoise entry points, as functions a test may replace (the defaults are ours: creation
// gives no state).
struct DenoiserApi {
    void* (*create)() = nullptr;
    void (*destroy)(void* state) = nullptr;
    float (*process)(void* state, float* out, const float* in) = nullptr;
};

class CaptureEngine : public AudioEngineThread {
public:
    CaptureEngine();
    ~CaptureEngine() override;

    // Builds the conversion for the layout the back end wrote; false (logged) when the layout
    // can't be converted: the thread then ends without capturing.
    bool initializeMixer();
    virtual void addMicFrames(const void* samples, uint32_t frames);
    virtual void addEchoFrames(const void* samples, uint32_t frames);
    static MixerFunction chooseMixer(uint32_t channels, int sampleFormat);
    // Value × 32768 clamped to 16 bits, truncated toward zero.
    static int16_t quantise(float value);
    bool isActive() const { return threadStarted() && running.load(); }

    void selectNoiseCanceller();
    virtual void encodeAndSend(const ChunkPair& pair);
    bool prepareCodec();
    // Voice activity of one frame's level (0 to 1) with the thresholds and the hold.
    bool judgeActivity(float activity, const Settings& settings);
    int encodeOpusFrame(const int16_t* samples, int count, unsigned char* out, int capacity);
    // The encoded group with its end mark, for the voice packet.
    // Builds the voice packet (header, sequence, size word, Opus data, position) once a group is
    // complete or ends a transmission, and sends it.
    virtual void flushPacket(const QByteArray& frame, bool terminator, int32_t voiceTarget);
    // To the loopback user in local loop mode, else to the voice route's current link.
    void sendPacket(const uint8_t* data, int length);

    struct Bandwidth {
        int32_t quality;
        int32_t framesPerPacket;
        bool allowLowDelay;
    };
    // The bit rate and frames per packet whose traffic, headers included, fits the server's
    // limit (-1: none); frames per packet are kept to 1, 2, 4 or 6.
    static Bandwidth fitToBandwidth(int32_t limit);
    // Bits per second of voice at that bit rate and frames per packet, headers included.
    static int32_t estimateBandwidth(int32_t bitrate, int32_t frames);
    // The server's limit (network thread): a running engine takes the fitted values at its next
    // group; without one the limit is only stored, for the next engine.
    static void adjustBandwidth(int32_t limit);

    // Tests swap these; the defaults are speexdsp's resampler and the absent denoiser.
    static SpeexResamplerState_* (*makeResampler)(uint32_t inRate, uint32_t outRate, int* error);
    static DenoiserApi denoiser;

    // Layout written by the back end before initializeMixer.
    int micFormat = 1;
    int echoFormat = 1;
    uint32_t micChannels = 0;
    uint32_t echoChannels = 0;
    uint32_t micRate = 48000;
    uint32_t echoRate = 48000;
    uint32_t micLength = 0;
    uint32_t echoLength = 0;
    int echoChunkSize = 480;

    OpusCodec* opus = nullptr;
    OpusEncoder* encoder = nullptr;
    void* rnnoise = nullptr;
    int codecType = 0;
    int noiseCancel = 0;
    std::mutex processingLock;
    SpeexPreprocessState_* preprocessor = nullptr;
    SpeexEchoState_* echoCanceller = nullptr;
    bool encoderReset = true;
    // Written by the network thread; read once a group.
    std::atomic<int32_t> quality{40000};
    std::atomic<bool> allowLowDelay{true};
    std::atomic<int32_t> framesPerPacket{2};
    int groupFrames = 2; // the frames of the group being collected, fixed at its first frame
    std::vector<int16_t> opusBuffer;
    Resynchronizer resync;
    bool previousVoice = false;
    int frameCounter = 0;
    int silentFrames = 0;
    int holdFrames = 0;
    int bufferedFrames = 0;
    QList<QByteArray> pendingPackets;
    bool processorReset = true;
    float speechProbability = 0;
    float cleanLevel = 0;
    int agcGain = 0; // the last frame's gain, dB

    // Frames handed to encodeAndSend so far (tests wait for them).
    std::atomic<int> framesSeen{0};

protected:
    // One direction's conversion: mix-down, frame collection, resampling, 480-sample cuts.
    struct Intake {
        SpeexResamplerState_* resampler = nullptr;
        // The speaker signal goes through the interleaved call (one channel: the same samples).
        bool interleaved = false;
        uint32_t fill = 0;
        MixerFunction mixer = nullptr;
        std::vector<float> buffer;  // mixed-down device samples of the frame being collected
        std::vector<float> out;     // resampled samples not yet cut
        uint32_t outFill = 0;
        void clear();
        // Calls `deliver` with each complete 480-sample frame.
        template <typename Emit>
        void add(const uint8_t* in, uint32_t n, uint32_t channels, int format, uint32_t length, Emit&& deliver);
    };
    Intake micIntake_;
    Intake echoIntake_;
    bool mixerReady_ = false;

private:
    void emitMic(const float* frame);
    void emitEcho(const float* frame);
    bool noEncoderWarned_ = false;
};

// The capture engine of the "WASAPI" back end: the microphone (and the playback device's
// loopback when echo cancellation runs) through the platform's endpoints.
class WinCaptureEngine : public CaptureEngine {
public:
    ~WinCaptureEngine() override { stopThread(); }

protected:
    void run() override;
};

} // namespace zuzodu
