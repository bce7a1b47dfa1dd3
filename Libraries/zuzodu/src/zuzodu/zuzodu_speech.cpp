/*
 * Turns one speaker's received voice packets into samples at the mixer's rate. Arriving packets
 * are checked and put into a jitter buffer under its lock. When the mixer asks for a period,
 * packets are taken out, split into codec frames, decoded or concealed, faded, resampled and
 * appended to the output until the period is covered. The same pass moves the jitter buffer's
 * clock on and updates the user's level statistics and talk state. An end mark or too many misses
 * lets the current period play out, and the next call reports the end.
 */
#include "zuzodu/src/zuzodu/zuzodu_speech.h"

#include <speex/speex.h>
#include <speex/speex_jitter.h>
#include <speex/speex_resampler.h>

#include <log4cxx/logger.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_loopback.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_packet.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

namespace {
const log4cxx::LoggerPtr& speechLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.SpeechPlayer"));
    return *logger;
}

// Size of the stack array a packet is copied into, and so the longest packet fetchPacket handles.
constexpr size_t kFetchBytes = 4096;

// Reads a little-endian float; the caller has checked that four bytes remain.
float readFloatLE(const uint8_t* p)
{
    // The bytes 00 00 80 3F give 0x3F800000, which is 1.0. The copy moves the bits without
    // breaking the aliasing rules.
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
} // namespace

SpeechPlayer::SpeechPlayer(std::shared_ptr<PeerUser> user, uint32_t mixerRate, int codecType, uint32_t systemMaxBuffer)
    : PlaybackBuffer(user ? user->name.get() : QString()), user_(std::move(user)), mixerRate_(mixerRate),
      codecType_(codecType)
{
    // Decides whether prepareSampleBuffer pulls frames from the loopback user before it looks at
    // the jitter buffer.
    loopback_ = user_ && user_ == LoopbackUser::get();
    VoiceClientContext* context = VoiceClientContext::get();
    if (codecType_ == packet::kTypeOpus) {
        stereo = true;
        opus_ = context ? context->opusCodec.load() : nullptr;
        // Without a usable library no decoder is made; the player still runs, and decodeInto fills
        // in silence.
        if (opus_ && opus_->isValid()) {
            opusDecoder_ = opus_->opus_decoder_create(48000, 2, nullptr);
            if (opusDecoder_)
                opus_->opus_decoder_ctl(opusDecoder_, OPUS_SET_PHASE_INVERSION_DISABLED(1));
        } else {
            opus_ = nullptr;
        }
    } else if (codecType_ == packet::kTypeSpeex) {
        auto* bits = new SpeexBits;
        speex_bits_init(bits);
        speexBits_ = bits;
        speexDecoder_ = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_UWB));
        if (speexDecoder_) {
            int on = 1, size = 0, rate = 0;
            speex_decoder_ctl(speexDecoder_, SPEEX_SET_ENH, &on);
            speex_decoder_ctl(speexDecoder_, SPEEX_GET_FRAME_SIZE, &size);
            speex_decoder_ctl(speexDecoder_, SPEEX_GET_SAMPLING_RATE, &rate);
            // Zeros are not taken over: the rate is a divisor just below, and the frame size is
            // one in prepareSampleBuffer.
            if (size > 0 && rate > 0) {
                frameSize_ = uint32_t(size);
                codecRate_ = uint32_t(rate);
            }
        }
    }
    // Room for 60 ms per channel. At a codec rate of 48000 that is 2880 samples, and for a mixer
    // at 44100 it gives 2646 after resampling.
    decodeCapacity_ = codecRate_ * 60 / 1000;
    outputSize_ = uint32_t(std::ceil(float(decodeCapacity_) * float(mixerRate_) / float(codecRate_)));
    bufferSize = outputSize_ + systemMaxBuffer;
    // Up to here the counts are per channel, from here on they cover both: 2880 becomes 5760. Code
    // that calls the codec or the resampler has to divide by the channels again.
    if (stereo) {
        decodeCapacity_ *= 2;
        outputSize_ *= 2;
        bufferSize *= 2;
        frameSize_ *= 2;
    }
    buffer.reset(new float[bufferSize]);
    // With equal rates there is no resampler, and frames are decoded straight into the output
    // buffer.
    if (mixerRate_ != codecRate_) {
        int error = 0;
        resampler_ = speex_resampler_init(stereo ? 2 : 1, codecRate_, mixerRate_, 3, &error);
        resamplerInput_.reset(new float[decodeCapacity_]);
    }
    // The jitter buffer's clock counts samples of all channels, so one step is one frameSize_. The
    // margin setting is in frames and is scaled to the same unit; without a context it is one
    // frame.
    jitter_ = jitter_buffer_init(int(frameSize_));
    int margin = (context ? context->settings.jitterBuffer.load() : 1) * int(frameSize_);
    jitter_buffer_ctl(jitter_, JITTER_BUFFER_SET_MARGIN, &margin);

    // A quarter sine: fadeIn_ climbs from 0 towards 1, and fadeOut_ is its mirror image, so its
    // last value is exactly 0.
    const float m = float((M_PI / 2.0) / double(kFadeLength));
    for (uint32_t i = 0; i < kFadeLength; i++) {
        const float v = std::sin(float(i) * m);
        fadeIn_[i] = v;
        fadeOut_[kFadeLength - 1 - i] = v;
    }
}

SpeechPlayer::~SpeechPlayer()
{
    // A decoder exists only when opus_ was valid, so opus_ needs no test of its own.
    if (opusDecoder_)
        opus_->opus_decoder_destroy(opusDecoder_);
    if (speexBits_) {
        speex_bits_destroy(static_cast<SpeexBits*>(speexBits_));
        delete static_cast<SpeexBits*>(speexBits_);
    }
    if (speexDecoder_)
        speex_decoder_destroy(speexDecoder_);
    if (resampler_)
        speex_resampler_destroy(resampler_);
    if (jitter_)
        jitter_buffer_destroy(jitter_);
    // The user may outlive the player and would otherwise keep the last talk state.
    if (user_)
        user_->setTalking(Settings::NotTalking);
}

int32_t SpeechPlayer::jitterTimestamp()
{
    // The library's jitter buffer does no locking itself, so each access after construction goes
    // through this mutex.
    std::lock_guard<std::mutex> hold(jitterLock_);
    return jitter_buffer_get_pointer_timestamp(jitter_);
}

int32_t SpeechPlayer::jitterMargin()
{
    std::lock_guard<std::mutex> hold(jitterLock_);
    int32_t margin = 0;
    jitter_buffer_ctl(jitter_, JITTER_BUFFER_GET_MARGIN, &margin);
    return margin;
}

int SpeechPlayer::availableCount()
{
    std::lock_guard<std::mutex> hold(jitterLock_);
    int avail = 0;
    jitter_buffer_ctl(jitter_, JITTER_BUFFER_GET_AVAILABLE_COUNT, &avail);
    return avail;
}

void SpeechPlayer::addFrameToBuffer(const QByteArray& frame, uint32_t sequence)
{
    // At least the flags byte and one byte of content.
    if (frame.size() < 2)
        return;
    const auto* data = reinterpret_cast<const uint8_t*>(frame.constData());
    VoicePacketStream in(data + 1, uint32_t(frame.size() - 1));
    int samples = 0;
    if (codecType_ == packet::kTypeOpus) {
        // Only the length bits matter here; fetchPacket reads the end mark from the same word.
        const uint32_t length = uint32_t(in.readVarint()) & packet::kOpusLengthMask;
        if (!in.ok() || length == 0 || in.remaining() < length)
            return;
        // Doubled to count both channels, as frameSize_ does: 20 ms at 48000 Hz is 960 per
        // channel, a span of 1920.
        if (opus_ && opusDecoder_)
            samples = opus_->opus_decoder_get_nb_samples(opusDecoder_, in.current(), opus_int32(length)) * 2;
    } else {
        // Walks the frame headers without decoding, adding one frameSize_ for each header, so
        // three headers span three frames. A frame that claims more bytes than remain drops the
        // whole packet.
        uint8_t header = 0;
        do {
            if (in.remaining() == 0)
                return;
            header = in.readByte();
            samples += int(frameSize_);
            if (!in.skip(header & packet::kFrameLength))
                return;
        } while (header & packet::kFrameMore);
    }
    // No samples (an Opus packet the decoder can't count) would put a span of nothing, or less.
    if (samples <= 0)
        return;
    JitterBufferPacket p{};
    // The cast only suits the struct's field. No destroy callback is set, so the jitter buffer
    // copies the bytes and the caller's array need not outlive the call. The flags byte goes in
    // too, since fetchPacket parses the packet again from its start.
    p.data = const_cast<char*>(frame.constData());
    p.len = uint32_t(frame.size());
    // The sequence counts frames: number 10 with a frameSize_ of 960 starts at 9600.
    p.timestamp = sequence * frameSize_;
    p.span = uint32_t(samples);
    std::lock_guard<std::mutex> hold(jitterLock_);
    jitter_buffer_put(jitter_, &p);
}

void SpeechPlayer::fetchPacket(bool* nextAlive, int avail)
{
    char data[kFetchBytes];
    JitterBufferPacket p{};
    p.data = data;
    p.len = kFetchBytes;
    std::lock_guard<std::mutex> hold(jitterLock_);
    if (jitter_buffer_get(jitter_, &p, int(frameSize_), nullptr) != JITTER_BUFFER_OK) {
        // A miss lets the buffer adjust its delay. The player ends once the count passes 10, which
        // is the eleventh miss in a row, or sooner if prepareSampleBuffer raised the same count
        // while waiting; a packet that is found resets it.
        jitter_buffer_update_delay(jitter_, &p, nullptr);
        if (++missCount_ > 10)
            *nextAlive = false;
        return;
    }
    missCount_ = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    const uint32_t len = std::min<uint32_t>(p.len, kFetchBytes);
    packetFlags = len ? bytes[0] : 0;
    hasTerminator_ = false;
    VoicePacketStream in(len ? bytes + 1 : bytes, len ? len - 1 : 0);
    if (codecType_ == packet::kTypeOpus) {
        const uint32_t word = uint32_t(in.readVarint());
        hasTerminator_ = (word & packet::kOpusTerminator) != 0;
        const uint32_t size = word & packet::kOpusLengthMask;
        if (in.ok() && in.remaining() >= size) {
            pendingFrames_.append(QByteArray(reinterpret_cast<const char*>(in.current()), int(size)));
            in.skip(size);
        } else {
            // An empty entry stands for a lost frame, which decodeInto lets the codec conceal.
            pendingFrames_.append(QByteArray());
        }
    } else {
        bool valid = true;
        uint8_t header = 0;
        do {
            if (in.remaining() == 0) {
                header = 0;
                valid = false;
            } else {
                header = in.readByte();
            }
            // A header byte of 0 is the end mark. The 0 set when the data ran out looks the same,
            // and valid tells the two apart, so a cut packet does not end the speech.
            if (header) {
                const uint32_t size = header & packet::kFrameLength;
                if (in.remaining() >= size) {
                    pendingFrames_.append(QByteArray(reinterpret_cast<const char*>(in.current()), int(size)));
                    in.skip(size);
                } else {
                    pendingFrames_.append(QByteArray());
                    valid = false;
                }
            } else if (valid) {
                hasTerminator_ = true;
            }
        } while ((header & packet::kFrameMore) && valid);
    }
    // A position that is cut short or not finite counts as none.
    bool placed = false;
    // The stream now stands behind the last frame, where the three floats of the position follow.
    // A position of all zeros also counts as none.
    if (in.ok() && in.remaining() >= packet::kPositionBytes) {
        float pos[3];
        for (int i = 0; i < 3; i++)
            pos[i] = readFloatLE(in.current() + 4 * i);
        if (std::isfinite(pos[0]) && std::isfinite(pos[1]) && std::isfinite(pos[2])) {
            std::copy(pos, pos + 3, position);
            placed = pos[0] != 0 || pos[1] != 0 || pos[2] != 0;
        } else {
            std::fill(position, position + 3, 0.0f);
        }
    } else {
        std::fill(position, position + 3, 0.0f);
    }
    if (placed) {
        // Replaces the flags the packet came with, so updateTalkState shows a placed voice as
        // shouting.
        packetFlags = 1;
        LOG4CXX_TRACE(speechLog(),
                      "Position (" << position[0] << ", " << position[1] << ", " << position[2] << ") and shouting");
    } else {
        LOG4CXX_TRACE(speechLog(), "No position - packetFlags = " << int(packetFlags));
    }
    if (user_) {
        // Jumps to a new peak at once and otherwise falls by one percent per packet: from 10 with
        // 4 waiting it goes to 9.9. prepareSampleBuffer uses it as the number to wait for when
        // speech starts.
        if (float(avail) >= user_->averageAvailable)
            user_->averageAvailable = float(avail);
        else
            user_->averageAvailable *= 0.99f;
    }
}

// One frame into `out`: the samples decoded (all channels).
int SpeechPlayer::decodeInto(float* out, bool* quiet)
{
    const int channels = stereo ? 2 : 1;
    int decoded = int(frameSize_);
    const bool muted = user_ && user_->localMute.load();
    if (!pendingFrames_.isEmpty()) {
        const QByteArray frame = pendingFrames_.takeFirst();
        const auto* data = reinterpret_cast<const unsigned char*>(frame.constData());
        bool measured = false;
        if (codecType_ == packet::kTypeOpus && opusDecoder_) {
            if (!frame.isEmpty() && muted) {
                // Not decoded; the whole packet's length still moves the jitter buffer on.
                const int n = opus_->opus_packet_get_nb_samples(data, opus_int32(frame.size()), 48000);
                // The cap keeps the silence inside out, which has room for decodeCapacity_
                // samples. A length that can't be read counts as one frame.
                decoded = n > 0 ? std::min(n * channels, int(decodeCapacity_)) : int(frameSize_);
                std::fill(out, out + decoded, 0.0f);
            } else {
                decoded = opus_->opus_decode_float(opusDecoder_, frame.isEmpty() ? nullptr : data,
                                                   opus_int32(frame.size()), out, int(decodeCapacity_) / channels, 0);
                // Opus counts per channel. An error is negative and stays so after the
                // multiplication, and the next test turns it into one silent frame.
                decoded *= channels;
                if (decoded < 0) {
                    decoded = int(frameSize_);
                    std::fill(out, out + decoded, 0.0f);
                }
                measured = true;
            }
        } else if (codecType_ == packet::kTypeSpeex && speexDecoder_) {
            auto* bits = static_cast<SpeexBits*>(speexBits_);
            if (frame.isEmpty()) {
                // A null bit stream asks Speex to conceal the frame.
                speex_decode(speexDecoder_, nullptr, out);
            } else {
                speex_bits_read_from(bits, const_cast<char*>(frame.constData()), frame.size());
                speex_decode(speexDecoder_, bits, out);
            }
            // Speex delivers floats in the range of 16-bit samples, so 32767 becomes 1.0.
            for (uint32_t i = 0; i < frameSize_; i++)
                out[i] *= 1.0f / 32767.0f;
            measured = true;
        } else {
            std::fill(out, out + frameSize_, 0.0f);
        }
        *quiet = true;
        if (user_ && measured && decoded > 0) {
            double sum = 0;
            for (int i = 0; i < decoded; i++)
                sum += double(out[i]) * out[i];
            const float pow = float(std::sqrt(sum / decoded));
            // New extremes are taken at once, and otherwise the two drift towards each other to
            // follow a changing level. A frame is quiet when it lies in the lowest hundredth of
            // the range: with 0.01 and 0.21 after the update, below 0.012.
            if (pow >= user_->powerMax) {
                user_->powerMax = pow;
            } else if (pow <= user_->powerMin) {
                user_->powerMin = pow;
            } else {
                user_->powerMax *= 0.99f;
                user_->powerMin += 0.0001f * pow;
            }
            *quiet = pow < user_->powerMin + 0.01f * (user_->powerMax - user_->powerMin);
        }
        return decoded;
    }
    // Nothing fetched: conceal.
    *quiet = false;
    if (codecType_ == packet::kTypeOpus && opusDecoder_) {
        decoded = opus_->opus_decode_float(opusDecoder_, nullptr, 0, out, int(frameSize_), 0) * channels;
        if (decoded < 0) {
            decoded = int(frameSize_);
            std::fill(out, out + decoded, 0.0f);
        }
    } else if (codecType_ == packet::kTypeSpeex && speexDecoder_) {
        speex_decode(speexDecoder_, nullptr, out);
        for (uint32_t i = 0; i < frameSize_; i++)
            out[i] *= 1.0f / 32767.0f;
    } else {
        std::fill(out, out + frameSize_, 0.0f);
    }
    return decoded;
}

bool SpeechPlayer::prepareSampleBuffer(uint32_t frameCount)
{
    const uint32_t channels = stereo ? 2 : 1;
    const uint32_t need = frameCount * channels;
    // When the samples left over already cover the period, nothing is decoded and the state of the
    // last pass is reported.
    if (shiftConsumed(filled_, lastConsume_, need))
        return alive_;

    bool nextAlive = alive_;
    while (filled_ < need) {
        int decoded = int(frameSize_);
        // The room must exist before out is set, since a pointer into the old array would not
        // survive a new allocation.
        growBuffer(filled_ + outputSize_);
        float* out = resampler_ ? resamplerInput_.get() : buffer.get() + filled_;
        if (!alive_) {
            std::fill(out, out + frameSize_, 0.0f);
        } else {
            if (loopback_)
                LoopbackUser::get()->fetchFrames(*this);
            int32_t ts = 0;
            int avail = 0;
            {
                // Held only for this block, because fetchPacket takes the same mutex, which is not
                // recursive.
                std::lock_guard<std::mutex> hold(jitterLock_);
                ts = jitter_buffer_get_pointer_timestamp(jitter_);
                jitter_buffer_ctl(jitter_, JITTER_BUFFER_GET_AVAILABLE_COUNT, &avail);
            }
            bool waiting = false;
            // At the start of speech, silence is played until as many packets wait as this user
            // tends to need; an average of 3.96 asks for 3. Counting from 0, at most 19 frames are
            // held back. No tick is made meanwhile, so the timestamp stays at 0 and the fade-in is
            // still to come.
            if (user_ && ts == 0 && avail < int(user_->averageAvailable)) {
                if (++missCount_ < 20) {
                    std::fill(out, out + frameSize_, 0.0f);
                    waiting = true;
                }
            }
            if (!waiting) {
                if (pendingFrames_.isEmpty())
                    fetchPacket(&nextAlive, avail);
                const bool hadFrames = !pendingFrames_.isEmpty();
                bool quiet = true;
                decoded = decodeInto(out, &quiet);
                // The packet's last frame has just been decoded. Only now may the delay be
                // adjusted, and only in a quiet moment, when a jump is hardest to hear. The end
                // mark also waits until here, so that the packet's earlier frames play first.
                if (hadFrames && pendingFrames_.isEmpty()) {
                    if (quiet) {
                        std::lock_guard<std::mutex> hold(jitterLock_);
                        jitter_buffer_update_delay(jitter_, nullptr, nullptr);
                    }
                    if (hasTerminator_)
                        nextAlive = false;
                }
                const uint32_t fadeFrames = std::min<uint32_t>(kFadeLength, uint32_t(decoded) / channels);
                // The timestamp was read before the fetch, so 0 marks the first frame. The
                // fade-out wins when one frame is both first and last.
                const float* curve = !nextAlive ? fadeOut_ : (ts == 0 ? fadeIn_ : nullptr);
                if (curve) {
                    for (uint32_t i = 0; i < fadeFrames; i++)
                        for (uint32_t c = 0; c < channels; c++)
                            out[i * channels + c] *= curve[i];
                }
                std::lock_guard<std::mutex> hold(jitterLock_);
                // One tick for each frameSize_ decoded keeps the clock in step with the audio:
                // 1920 samples with a frameSize_ of 960 tick twice.
                for (int t = 0; t < decoded / int(frameSize_); t++) {
                    jitter_buffer_tick(jitter_);
                    ticks_++;
                }
            }
        }
        // Frames decoded or concealed for a muted user keep the codec's state going and are
        // silenced only here.
        if (user_ && user_->localMute.load())
            std::fill(out, out + decoded, 0.0f);
        lastDecoded_ = decoded;
        spx_uint32_t inlen = uint32_t(decoded) / channels;
        // An estimate that the resampler replaces with the number it wrote: 480 samples per
        // channel from 48000 to 44100 give 441. Without a resampler the rates are equal and it is
        // the input length.
        spx_uint32_t outlen = uint32_t(std::ceil(float(inlen) * float(mixerRate_) / float(codecRate_)));
        if (resampler_) {
            float* to = buffer.get() + filled_;
            if (alive_) {
                if (stereo)
                    speex_resampler_process_interleaved_float(resampler_, out, &inlen, to, &outlen);
                else
                    speex_resampler_process_float(resampler_, 0, out, &inlen, to, &outlen);
            } else {
                std::fill(to, to + outlen * channels, 0.0f);
            }
        }
        filled_ += outlen * channels;
    }
    if (user_)
        updateTalkState(nextAlive);
    // Returning the earlier state lets the period that holds the fade-out be mixed; the end shows
    // in the next call.
    const bool wasAlive = alive_;
    alive_ = nextAlive;
    return wasAlive;
}

void SpeechPlayer::updateTalkState(bool nextAlive)
{
    // Selects the case for a user who is not talking. Otherwise the flags of the last packet stay
    // in force, so a period without a new packet keeps its state.
    if (!nextAlive)
        packetFlags = 0xFF;
    Settings::TalkState state;
    switch (packetFlags) {
    case 0:
        LOG4CXX_TRACE(speechLog(), "Talking Mode");
        state = Settings::Talking;
        break;
    case 1:
        LOG4CXX_TRACE(speechLog(), "Shouting Mode");
        state = Settings::Shouting;
        break;
    case 3:
        LOG4CXX_TRACE(speechLog(), "Listen Mode");
        LOG4CXX_TRACE(speechLog(), "Talking Mode");
        state = Settings::Talking;
        break;
    case 0xFF:
        LOG4CXX_TRACE(speechLog(), "Passive Mode");
        state = Settings::NotTalking;
        break;
    default:
        LOG4CXX_TRACE(speechLog(), "Whisper Mode: " << int(packetFlags));
        state = Settings::Whispering;
        break;
    }
    // Only a user who would show as talking is changed, so the end of speech is still reported for
    // a muted one.
    if (state != Settings::NotTalking && user_->localMute.load()) {
        LOG4CXX_TRACE(speechLog(), "Overriding due to local mute");
        state = Settings::MutedTalking;
    }
    LOG4CXX_TRACE(speechLog(), "Setting talking to " << int(state));
    user_->setTalking(state);
}

} // namespace zuzodu
