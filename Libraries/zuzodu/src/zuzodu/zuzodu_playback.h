#pragma once
// The playback engine: the table of output buffers (one speech buffer per speaking user, any
// number of sample players), the speaker layout of the open device and the mixer that turns the
// buffers into one block of device samples a period.
//
// Threads: the back end's thread writes the format, calls initializeMixer and then mix once a
// period. Frames arrive on network threads (the loopback user's on the capture thread), cue
// sounds on the capture thread, removals on network threads. Locks: buffersLock is held for
// reading across a whole period; creation and removal take it for writing and never run inside
// mix (the mixer drops its finished buffers after releasing it). Nothing inside mix calls the
// engine: the loopback user's buffer is filled directly.
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_endpoint_engine.h"

class QByteArray;

namespace zuzodu {

class PeerUser;
class SamplePlayer;
class SpeechPlayer;

// One source of the mix. prepareSampleBuffer(n) makes the first n samples per channel of
// `buffer` this period's output (interleaved left, right when `stereo`); false: finished, the
// mixer drops it after the period. Used by the playback thread alone once in the table.
class PlaybackBuffer : public QObject {
    Q_OBJECT
public:
    explicit PlaybackBuffer(const QString& name);
    ~PlaybackBuffer() override;

    virtual bool prepareSampleBuffer(uint32_t frameCount) = 0;
    // The speech buffer behind this one, or none (sample players).
    virtual SpeechPlayer* asSpeech() { return nullptr; }
    // Grows `buffer` to newSize floats keeping what it held; it never shrinks.
    void growBuffer(uint32_t newSize);
    // Drops the samples the mixer took last period (lastConsume of filled), moving the rest to
    // the front; the next period takes `need`. True when what is left covers it.
    bool shiftConsumed(uint32_t& filled, uint32_t& lastConsume, uint32_t need);

    uint32_t bufferSize = 0; // floats in buffer
    const QString name;
    std::unique_ptr<float[]> buffer;
    // The strength each channel ended the last positional period with (-1: none yet); made on
    // the first positional period.
    std::unique_ptr<float[]> lastSpeakerGains;
    float position[3] = {0, 0, 0}; // (0, 0, 0): no position
    bool stereo = false;
};

class PlaybackEngine : public AudioEngineThread {
public:
    PlaybackEngine();
    // Stops the thread (wakes and joins it), then drops every buffer.
    ~PlaybackEngine() override;

    // The speaker layout of the device: `masks` holds channelCount speaker masks (one bit each;
    // 0 or several bits: unknown and silent). Playback thread, before the first mix.
    void initializeMixer(const uint32_t* masks, bool forceHeadphone);
    // One period of frameCount frames into `out` (channelCount interleaved samples a frame in
    // sampleFormat). False when nothing was written: the caller plays silence.
    bool mix(void* out, uint32_t frameCount);
    // While the engine's thread runs.
    bool isMixerAlive() const { return threadRunning(); }
    // After the first initializeMixer: the layout may be read by other threads.
    bool isMixerReady() const { return mixerReady_.load(std::memory_order_acquire); }
    // Gain of a source seen at cosine `dot` off a speaker at `distance`, from the distance
    // settings.
    static float calcGain(float dot, float distance);

    // Hands a voice frame (flags byte, then the packet after its sequence) to the user's speech
    // buffer, making one (or replacing one of another codec type). Dropped while no device is
    // open, for types other than 0, 2, 3, 4 (warned), and over 2048 bytes. Any thread but the
    // playback thread.
    virtual void addFrameToBuffer(const std::shared_ptr<PeerUser>& user, const QByteArray& frame, uint32_t sequence,
                                  int type);
    // Plays a sound file beside the voices. Waits up to 1 s for the device. The player belongs to
    // the engine and may go after the period it ends in: the caller only tests it for null.
    virtual SamplePlayer* playSample(const QString& file, bool loop);
    // Removes and deletes the buffer when it is in the table. Never on the playback thread
    // inside mix.
    virtual void dropBuffer(PlaybackBuffer* buffer);
    // Drops the speech buffer kept for the user (by identity); none kept changes nothing. The
    // caller holds no lock of the voice model.
    virtual void dropUserBuffer(const PeerUser* user);
    void removeUser(const PeerUser* user) { dropUserBuffer(user); }
    // Drops every buffer (a connection closed).
    virtual void dropAllBuffers();

    // Tests: the buffers in the table now, and the speech buffer of a user.
    size_t bufferCount() const;
    SpeechPlayer* speechBufferOf(const PeerUser* user) const;

    // The device format, written by the back end's thread before initializeMixer.
    std::atomic<int> sampleFormat{1}; // 0 16-bit integer, 1 32-bit float
    std::atomic<uint32_t> mixerFrequency{0};
    std::atomic<uint32_t> channelCount{0};
    uint32_t deviceBufferSize = 0;

    // The layout, per channel, from initializeMixer.
    std::vector<float> speakerDirections; // x, y, z
    std::vector<float> speakerGains;
    std::vector<uint8_t> speakerKnown;
    std::vector<float> stereoPan; // left, right weights

    // Tests: the wait of playSample sleeps in steps of this many microseconds.
    static inline std::atomic<int> sampleWaitStepUs{1000};

    // The listener frame the last positional period used (front, top, position).
    static void listenerFrame(float front[3], float top[3], float position[3]);

protected:
    // Adds a buffer as intake does (key: its user, or none); derived engines and tests.
    void insertBuffer(const PeerUser* key, std::unique_ptr<PlaybackBuffer> buffer);

    mutable std::shared_mutex buffersLock;

private:
    struct Entry {
        const PeerUser* key; // null: a sample player
        std::unique_ptr<PlaybackBuffer> buffer;
    };
    // Positional placement of one buffer into the accumulator.
    void mixPositional(PlaybackBuffer& b, float* acc, uint32_t frameCount, float adjust);
    PlaybackBuffer* findSpeechLocked(const PeerUser* user) const;
    // Takes the buffer out of the table (none when it isn't there); the caller holds the write lock.
    std::unique_ptr<PlaybackBuffer> takeLocked(PlaybackBuffer* buffer);

    std::vector<Entry> buffers_; // in insertion order; at most one per non-null key
    std::atomic<bool> mixerReady_{false};
    // Scratch of mix, made per layout (and grown for a longer period).
    std::vector<float> accumulator_;
    std::vector<float> channelVolume;
    std::vector<float> rotated_;
    std::vector<PlaybackBuffer*> mixList_;
    std::vector<PlaybackBuffer*> dropList_;
    std::vector<SpeechPlayer*> speechOf_;
};

// The playback engine of the "WASAPI" back end.
class WinPlaybackEngine : public PlaybackEngine {
public:
    ~WinPlaybackEngine() override;

    // The render session opts out of ducking: nothing to do on this platform's sound server.
    void configureSession(PlatEndpointDevice& device);
    // On: every other client's session (first of its group) is turned down to "otherVolume";
    // off: each restored unless someone changed it meanwhile.
    void attenuateOtherSessions(PlatEndpointDevice& device, bool on);
    void attenuateSession(PlatEndpointDevice& device, const PlatAudioSession& session, uint32_t ownProcess,
                          std::vector<std::string>& handledGroups);

    // The shared-mode buffer duration for an "outputDelay" (100 ns units).
    static int64_t bufferDuration(int32_t outputDelay);

    struct Attenuated {
        float before;
        float set;
    };
    // Session key to its volumes; the render thread's alone.
    std::vector<std::pair<std::string, Attenuated>> attenuatedVolumes;

protected:
    void run() override;
};

} // namespace zuzodu
