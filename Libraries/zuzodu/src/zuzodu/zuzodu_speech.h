#pragma once
// The speech buffer of one speaking user: packets wait in a jitter buffer and are decoded (Opus,
// old Speex packets) at the mixer's rate as the mixer asks, losses concealed, speech faded in and
// out, locally muted users silenced, the speaker's position kept, and the user's talk state set.
//
// Threads: addFrameToBuffer on the delivering thread (a network thread; the loopback user's
// capture or playback thread), under the jitter lock; everything else on the playback thread.
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>
#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_playback.h"

struct JitterBuffer_;
struct SpeexResamplerState_;
struct OpusDecoder;

namespace zuzodu {

class OpusCodec;
class PeerUser;

class SpeechPlayer : public PlaybackBuffer {
    Q_OBJECT
public:
    // `user` may be none (tests of decoding alone). Codec types: 0 and 3 (no decoder: silence),
    // 2 Speex, 4 Opus.
    SpeechPlayer(std::shared_ptr<PeerUser> user, uint32_t mixerRate, int codecType, uint32_t systemMaxBuffer);
    // Sets the user's talk state to passive.
    ~SpeechPlayer() override;

    // Stores the frame (flags byte, codec payload, optional position) in the jitter buffer at
    // sequence × frame size; malformed frames, and frames of no samples, are dropped.
    void addFrameToBuffer(const QByteArray& frame, uint32_t sequence);
    // True while the speech was alive before this call.
    bool prepareSampleBuffer(uint32_t frameCount) override;
    SpeechPlayer* asSpeech() override { return this; }

    const std::shared_ptr<PeerUser>& user() const { return user_; }
    int codecType() const { return codecType_; }
    // The flags byte of the packet being played; 0xFF: none yet, or the speech ended.
    uint8_t packetFlags = 0xFF;

    // Read-outs for tests.
    uint32_t outputSize() const { return outputSize_; }
    uint32_t frameSize() const { return frameSize_; }
    uint32_t codecRate() const { return codecRate_; }
    bool hasResampler() const { return resampler_ != nullptr; }
    int missCount() const { return missCount_; }
    // The jitter buffer's current time stamp and the ticks it was given.
    int32_t jitterTimestamp();
    // The jitter buffer's margin, in samples, and its count of packets available.
    int32_t jitterMargin();
    int availableCount();
    uint64_t ticks() const { return ticks_; }
    // The samples one decode took before resampling (the last produced frame).
    int lastDecoded() const { return lastDecoded_; }

    static constexpr uint32_t kFadeLength = 480;

private:
    // `avail`: the jitter buffer's count read before the start-up wait, which the user's
    // average available count follows.
    void fetchPacket(bool* nextAlive, int avail);
    int decodeInto(float* out, bool* quiet);
    void updateTalkState(bool nextAlive);

    std::shared_ptr<PeerUser> user_;
    bool loopback_ = false;
    uint32_t decodeCapacity_ = 0;
    uint32_t filled_ = 0;
    uint32_t outputSize_ = 0;
    uint32_t lastConsume_ = 0;
    uint32_t frameSize_ = 480;
    uint32_t codecRate_ = 48000;
    uint32_t mixerRate_ = 48000;
    bool alive_ = true;
    bool hasTerminator_ = false;
    float fadeIn_[kFadeLength];
    float fadeOut_[kFadeLength];
    std::unique_ptr<float[]> resamplerInput_;
    SpeexResamplerState_* resampler_ = nullptr;
    std::mutex jitterLock_;
    JitterBuffer_* jitter_ = nullptr;
    int missCount_ = 0;
    OpusCodec* opus_ = nullptr;
    OpusDecoder* opusDecoder_ = nullptr;
    void* speexBits_ = nullptr; // SpeexBits, owned
    void* speexDecoder_ = nullptr;
    QList<QByteArray> pendingFrames_;
    const int codecType_;
    uint64_t ticks_ = 0;
    int lastDecoded_ = 0;
};

} // namespace zuzodu
