/*
 * Mixes queued voices and cue sounds into device sample blocks, optionally placing voices in 3D
 * around the listener. Other threads put sources into a locked table; the playback thread prepares
 * each one, sums it into an accumulator with a gain per speaker, then clamps the sum and converts
 * it where the device wants integers. Frames are accepted only once the frequency and channel
 * count are set, and mix needs a layout that initializeMixer built for the same channel count. For
 * placement, listenerStep turns the plugin's position into rotated speaker directions once a
 * period, and mixPositional measures sources against them. Whatever holds the table's lock for
 * reading keeps its buffers alive, so a removal waits for the period to end.
 */
#include "zuzodu/src/zuzodu/zuzodu_playback.h"

#include <QByteArray>
#include <QtGlobal>

#include <log4cxx/logger.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_packet.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"
#include "zuzodu/src/zuzodu/zuzodu_sample.h"
#include "zuzodu/src/zuzodu/zuzodu_speech.h"
#include "zuzodu/src/zuzodu/zuzodu_timer.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

// The cue sounds are compiled in; a static library's resources register only when asked.
static void initCueResources()
{
    // Q_INIT_RESOURCE can't be used inside a namespace, which is why this function stands outside
    // zuzodu. The flag lets any number of engines be constructed while the registration runs once.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(zuzodu_cues); });
}

namespace zuzodu {

namespace {
const log4cxx::LoggerPtr& playbackLog()
{
    // The pointer is never deleted, so logging still works while static objects are being
    // destroyed at exit.
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.PlaybackEngine"));
    return *logger;
}

// A voice frame larger than any datagram is never a real one.
constexpr int kMaxFrameBytes = 2048;
// 10^(-18/20) is about 0.126, so a voice that would play at 0.8 drops to about 0.1.
constexpr float kPrioritySpeakerAttenuation = 0.12589255f; // -18 dB

// A mask bit with its rough direction from the listener: x to the right, y up, z ahead. The
// vectors aren't unit length; initializeMixer normalizes its copies.
struct Speaker {
    uint32_t mask;
    const char* name;
    float x, y, z;
};
// Looked up by exact equality, so a mask with two bits set matches no row.
constexpr Speaker kSpeakers[] = {
    {0x1, "SPEAKER_FRONT_LEFT", -0.5f, 0, 1},
    {0x2, "SPEAKER_FRONT_RIGHT", 0.5f, 0, 1},
    {0x4, "SPEAKER_FRONT_CENTER", 0, 0, 1},
    {0x8, "SPEAKER_LOW_FREQUENCY", 0, 0, 0},
    {0x10, "SPEAKER_BACK_LEFT", -0.5f, 0, -1},
    {0x20, "SPEAKER_BACK_RIGHT", 0.5f, 0, -1},
    {0x40, "SPEAKER_FRONT_LEFT_OF_CENTER", -0.25f, 0, 1},
    {0x80, "SPEAKER_FRONT_RIGHT_OF_CENTER", 0.25f, 0, 1},
    {0x100, "SPEAKER_BACK_CENTER", 0, 0, -1},
    {0x200, "SPEAKER_SIDE_LEFT", -1, 0, 0},
    {0x400, "SPEAKER_SIDE_RIGHT", 1, 0, 0},
    {0x800, "SPEAKER_TOP_CENTER", 0, 1, 1},
    {0x1000, "SPEAKER_TOP_FRONT_LEFT", -0.5f, 1, 1},
    {0x2000, "SPEAKER_TOP_FRONT_CENTER", 0, 1, 1},
    {0x4000, "SPEAKER_TOP_FRONT_RIGHT", 0.5f, 1, 1},
    {0x8000, "SPEAKER_TOP_BACK_LEFT", -0.5f, 1, -1},
    {0x10000, "SPEAKER_TOP_BACK_CENTER", 0, 1, -1},
    {0x20000, "SPEAKER_TOP_BACK_RIGHT", 0.5f, 1, -1},
};

// The listener frame and the last good one: the process's, touched only by mix.
float g_front[3], g_top[3], g_pos[3];
// Replaced together, and only when front, top and position have all passed the checks in
// listenerStep. The three always come from the same period.
float g_goodFront[3], g_goodTop[3], g_goodPos[3];

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Limits to [-1, 1]; NaN becomes silence, so the device never gets one.
float clampUnit(float v)
{
    // The test has to come first: std::min(1.0f, NaN) returns 1.0f, so without it a NaN would
    // leave as a full-scale sample.
    if (!(v == v))
        return 0.0f;
    return std::max(-1.0f, std::min(1.0f, v));
}
} // namespace

// ---- buffers ----

PlaybackBuffer::PlaybackBuffer(const QString& name) : name(name) {}

PlaybackBuffer::~PlaybackBuffer() = default;

// Sizes count floats, not frames, so a stereo source needs twice its frame count. The floats past
// the old contents are uninitialized and must be written before they are read.
void PlaybackBuffer::growBuffer(uint32_t newSize)
{
    if (newSize <= bufferSize)
        return;
    std::unique_ptr<float[]> grown(new float[newSize]);
    if (buffer)
        std::memcpy(grown.get(), buffer.get(), bufferSize * sizeof(float));
    buffer = std::move(grown);
    bufferSize = newSize;
}

// Example: filled 1000, lastConsume 480, need 480. The last 520 floats move to the front, filled
// becomes 520 and the result is true. On false the caller has to add samples itself, yet
// lastConsume is already set to need.
bool PlaybackBuffer::shiftConsumed(uint32_t& filled, uint32_t& lastConsume, uint32_t need)
{
    // If the last period was short, fewer floats are left than were recorded as taken. Clamping
    // keeps the unsigned subtraction below from wrapping.
    lastConsume = std::min(lastConsume, filled);
    if (filled > lastConsume)
        std::memmove(buffer.get(), buffer.get() + lastConsume, (filled - lastConsume) * sizeof(float));
    filled -= lastConsume;
    lastConsume = need;
    return filled >= need;
}

// ---- the engine ----

PlaybackEngine::PlaybackEngine() : AudioEngineThread("PlaybackEngine: Wait expired while shutting down")
{
    // Done in the constructor so the cue files can be opened before the first playSample.
    initCueResources();
}

PlaybackEngine::~PlaybackEngine()
{
    // The thread has to end first, because its mix reads the buffers dropped next. Inside a
    // destructor the virtual call below reaches this class's dropAllBuffers, not an override.
    stopThread();
    dropAllBuffers();
}

// Reads masks only when there is more than one channel. The vectors are written without a lock, so
// mix must not be running at the same time.
void PlaybackEngine::initializeMixer(const uint32_t* masks, bool forceHeadphone)
{
    const uint32_t n = channelCount.load();
    speakerDirections.assign(size_t(n) * 3, 0.0f);
    speakerGains.assign(n, 1.0f);
    speakerKnown.assign(n, 0);
    stereoPan.assign(size_t(n) * 2, 0.0f);
    VoiceClientContext* context = VoiceClientContext::get();
    const bool headphone = forceHeadphone || (context && context->settings.positionalHeadphone.load());

    if (n > 1) {
        for (uint32_t i = 0; i < n; i++) {
            float* d = &speakerDirections[size_t(i) * 3];
            speakerKnown[i] = 1;
            LOG4CXX_DEBUG(playbackLog(), "Initializing channel " << i);
            const Speaker* found = nullptr;
            // Zero, combined or unlisted masks leave found null. That channel then gets gain 0 and
            // stays silent instead of playing from a guessed direction.
            for (const Speaker& s : kSpeakers)
                if (s.mask == masks[i])
                    found = &s;
            if (found) {
                d[0] = found->x;
                d[1] = found->y;
                d[2] = found->z;
                LOG4CXX_DEBUG(playbackLog(), "Which is " << found->name);
            } else {
                LOG4CXX_DEBUG(playbackLog(), "Which is Unknown");
                speakerKnown[i] = 0;
                speakerGains[i] = 0.0f;
                qWarning("PlaybackEngine: Unknown speaker %d: %08x", int(i), masks[i]);
            }
            // Only left and right survive here. A front-left speaker at (-0.5, 0, 1) becomes
            // (-0.5, 0, 0), normalizes to -1 and takes the left input alone. Speakers with x 0,
            // such as the centre, are muted.
            if (headphone) {
                LOG4CXX_DEBUG(playbackLog(), "Forcing into headphone mode");
                d[1] = 0;
                d[2] = 0;
                if (d[0] == 0)
                    speakerGains[i] = 0.0f;
            }
        }
        for (uint32_t i = 0; i < n; i++) {
            float* d = &speakerDirections[size_t(i) * 3];
            LOG4CXX_DEBUG(playbackLog(), "Channel " << i << " vector (" << d[0] << ", " << d[1] << ", " << d[2] << ")");
            const float len = length3(d);
            // The low-frequency and unknown speakers have a zero vector, which is left alone to
            // avoid dividing by zero.
            if (len > 0) {
                for (int k = 0; k < 3; k++)
                    d[k] /= len;
                LOG4CXX_DEBUG(playbackLog(), "Channel " << i << " with distance " << len << " has new vector (" << d[0]
                                                        << ", " << d[1] << ", " << d[2] << ")");
            }
            // The two weights add up to 1. Front left normalizes to x of about -0.447, giving
            // about 0.72 of the left input and 0.28 of the right; x 0 gives half of each.
            stereoPan[2 * i] = (1.0f - d[0]) * 0.5f;
            stereoPan[2 * i + 1] = (d[0] + 1.0f) * 0.5f;
            LOG4CXX_DEBUG(playbackLog(),
                          "Channel " << i << " with spf (" << stereoPan[2 * i] << ", " << stereoPan[2 * i + 1] << ")");
        }
    } else if (n == 1) {
        LOG4CXX_DEBUG(playbackLog(), "Only mixing one channel");
        // A single channel plays the average of a stereo source's two sides. Mono sources don't
        // use these weights.
        stereoPan[0] = 0.5f;
        stereoPan[1] = 0.5f;
    }
    // Scratch of the mix, made here once per layout.
    channelVolume.assign(n, 0.0f);
    rotated_.assign(size_t(n) * 3, 0.0f);
    accumulator_.assign(size_t(n) * 480, 0.0f);
    // Reserved so that mix doesn't allocate for these lists while there are at most 32 sources;
    // beyond that they grow.
    mixList_.reserve(32);
    dropList_.reserve(32);
    speechOf_.reserve(32);
    // Stored last: the release pairs with the acquire in isMixerReady, so a thread that sees true
    // also sees the finished layout vectors.
    mixerReady_.store(true, std::memory_order_release);
    qWarning("PlaybackEngine: Initialized %d channel %d hz mixer", int(n), int(mixerFrequency.load()));
    LOG4CXX_DEBUG(playbackLog(), "PlaybackEngine: Initialized " << n << " channels " << mixerFrequency.load() << " hz mixer");
}

// Two factors make the gain: f, how squarely the speaker faces the source (0 behind, 0.5 at the
// side, 1 straight on), and t, the loss over distance. With the fallback settings, a source 8 away
// at dot 0 gets t = sqrt(0.8), about 0.894, times 0.5, about 0.447.
float PlaybackEngine::calcGain(float dot, float distance)
{
    VoiceClientContext* context = VoiceClientContext::get();
    const float m = context ? context->settings.minDistance.load() : 1.0f;
    const float M = context ? context->settings.maxDistance.load() : 15.0f;
    const float v = context ? context->settings.maxDistanceVolume.load() : 0.8f;
    const float b = context ? context->settings.bloom.load() : 0.5f;
    const float f = (dot + 1.0f) * 0.5f;
    if (v > 0.99f) {
        LOG4CXX_DEBUG(playbackLog(), "Didn't expect to be here, bloom disabled??");
        return std::min(1.0f, f + b);
    }
    // Close sources spread into all speakers: the added bloom is b at distance 0 and shrinks to
    // nothing at m, where the result meets the curve below without a step. Distances aren't
    // negative, so m is above 0 here.
    if (distance < m) {
        LOG4CXX_DEBUG(playbackLog(), "Didn't expect to see this bloom triggered at distance " << distance << " where min is " << m);
        return std::min(1.0f, (1.0f - distance / m) * b + f);
    }
    float t;
    if (distance >= M) {
        t = v;
        LOG4CXX_TRACE(playbackLog(), "Setting to max distance volume of " << t);
    } else {
        // Falls evenly in decibels from 1 at m to v at M. Getting here means m <= distance < M, so
        // the divisor is positive. The floor of 0.01 keeps the logarithm finite when v is 0.
        t = std::pow(10.0f, std::log10(std::max(v, 0.01f)) * (distance - m) / (M - m));
    }
    const float result = t * f;
    LOG4CXX_TRACE(playbackLog(), "Returning att " << result << " with datt of " << t << " and dotfactor of " << f);
    return result;
}

// The listener step: true when placement applies this period.
static bool listenerStep(uint32_t n, const std::vector<float>& directions, float* rotated)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || !context->settings.positionalAudio.load() || n <= 1)
        return false;
    Plugins* plugins = context->plugins.load();
    if (!plugins || !plugins->fetch())
        return false;
    float P[3] = {}, F[3] = {}, T[3] = {};
    if (!plugins->copyPositionalData(P, F, T, nullptr, nullptr, nullptr))
        return false;
    // A position of exactly zero on all axes counts as no position. Returning before the copies
    // below leaves the previous listener frame untouched.
    if (P[0] == 0 && P[1] == 0 && P[2] == 0)
        return false;
    std::copy(P, P + 3, g_pos);
    std::copy(F, F + 3, g_front);
    std::copy(T, T + 3, g_top);
    const float flen = length3(g_front);
    // A vector that isn't finite is no better than a missing front: the last good frame serves.
    if (flen > 0.9f && std::isfinite(flen) && finite3(g_top) && finite3(g_pos)) {
        LOG4CXX_TRACE(playbackLog(), "Pre-norm Front = (" << g_front[0] << "," << g_front[1] << "," << g_front[2] << ")");
        for (float& c : g_front)
            c /= flen;
        LOG4CXX_TRACE(playbackLog(), "Post-norm Front (flen " << flen << ") = (" << g_front[0] << "," << g_front[1] << ","
                                                              << g_front[2] << ")");
        const float tlen = length3(g_top);
        if (tlen > 0) {
            LOG4CXX_TRACE(playbackLog(), "Pre-norm Top = (" << g_top[0] << "," << g_top[1] << "," << g_top[2] << ")");
            for (float& c : g_top)
                c /= tlen;
            LOG4CXX_TRACE(playbackLog(), "Post-norm Top = (" << g_top[0] << "," << g_top[1] << "," << g_top[2] << ")");
        } else {
            g_top[0] = 0;
            g_top[1] = 1;
            g_top[2] = 0;
            LOG4CXX_TRACE(playbackLog(), "Have no top vector, ok");
        }
        const float d = g_top[0] * g_front[0] + g_top[1] * g_front[1] + g_top[2] * g_front[2];
        // Both vectors are unit length, so d is the cosine of their angle; above 0.5 in size, top
        // is more than 30 degrees off perpendicular. It is then discarded and rebuilt from front
        // alone, as if the head weren't tilted sideways. A level front gives (0, 1, 0); a front of
        // (0.707, 0.707, 0) gives (-0.707, 0.707, 0).
        if (std::fabs(d) > 0.5f) {
            LOG4CXX_TRACE(playbackLog(), "Top and Bottom not perpendicular - way off");
            const float a = (g_front[0] != 0 || g_front[2] != 0) ? std::atan2(g_front[2], g_front[0]) : 0.0f;
            // Rounding can put a unit vector's component just past 1.
            const float e = std::acos(std::max(-1.0f, std::min(1.0f, g_front[1]))) - 1.5707964f;
            g_top[0] = std::sin(e) * std::cos(a);
            g_top[1] = std::cos(e);
            g_top[2] = std::sin(e) * std::sin(a);
            LOG4CXX_TRACE(playbackLog(), "Corrected Top = (" << g_top[0] << "," << g_top[1] << "," << g_top[2] << ")");
        } else if (std::fabs(d) > 0.01f) {
            LOG4CXX_TRACE(playbackLog(), "Top and Bottom not perpendicular - close");
            // Takes out the part of top that lies along front. With |d| at most 0.5 the remainder
            // is at least about 0.866 long, so dividing by clen can't blow up.
            float c[3];
            for (int k = 0; k < 3; k++)
                c[k] = g_top[k] - d * g_front[k];
            const float clen = length3(c);
            for (int k = 0; k < 3; k++)
                g_top[k] = c[k] / clen;
            LOG4CXX_TRACE(playbackLog(), "Corrected Top = (" << g_top[0] << "," << g_top[1] << "," << g_top[2] << ")");
        } else {
            LOG4CXX_TRACE(playbackLog(), "Top and Bottom ARE perpendicular - good");
        }
        std::copy(g_front, g_front + 3, g_goodFront);
        std::copy(g_top, g_top + 3, g_goodTop);
        std::copy(g_pos, g_pos + 3, g_goodPos);
    } else {
        LOG4CXX_TRACE(playbackLog(), "No front vector specified, retaining previous");
        // The position goes back too, so it isn't combined with a direction from another period.
        // Until a good frame has been seen these are all zero, and so are the rotated speaker
        // directions.
        std::copy(g_goodFront, g_goodFront + 3, g_front);
        std::copy(g_goodTop, g_goodTop + 3, g_top);
        std::copy(g_goodPos, g_goodPos + 3, g_pos);
    }
    const float* F2 = g_front;
    const float* T2 = g_top;
    // Top cross front is the listener's right: top (0, 1, 0) and front (0, 0, 1) give (1, 0, 0).
    // Swapping the operands would exchange left and right.
    const float R[3] = {T2[1] * F2[2] - T2[2] * F2[1], T2[2] * F2[0] - T2[0] * F2[2], T2[0] * F2[1] - T2[1] * F2[0]};
    LOG4CXX_TRACE(playbackLog(), "Rotating " << n << " channels of speakers to match");
    for (uint32_t s = 0; s < n; s++) {
        const float* D = &directions[size_t(s) * 3];
        // The speaker's x, y and z are used as amounts of right, top and front, which turns the
        // layout from head space into the world space of the sources' positions.
        for (int k = 0; k < 3; k++)
            rotated[s * 3 + k] = D[0] * R[k] + D[1] * T2[k] + D[2] * F2[k];
    }
    return true;
}

// Needs the listener frame and rotated_ from this period's listenerStep. Each speaker's gain
// slides from the one it ended the last placed period with to the new one, because a jump between
// periods would be heard as a click.
void PlaybackEngine::mixPositional(PlaybackBuffer& b, float* acc, uint32_t frameCount, float adjust)
{
    const uint32_t n = channelCount.load();
    float U[3] = {b.position[0] - g_pos[0], b.position[1] - g_pos[1], b.position[2] - g_pos[2]};
    const float L = length3(U);
    if (L > 0)
        for (float& c : U)
            c /= L;
    LOG4CXX_TRACE(playbackLog(), "Distance to speaker " << L << " with unit vector (" << U[0] << "," << U[1] << "," << U[2] << ")");
    // -1 can't be a real strength, so it marks a source with no earlier gain. Its first placed
    // period starts directly at S instead of fading in from 0.
    if (!b.lastSpeakerGains) {
        b.lastSpeakerGains.reset(new float[n]);
        std::fill(b.lastSpeakerGains.get(), b.lastSpeakerGains.get() + n, -1.0f);
    }
    const float* in = b.buffer.get();
    for (uint32_t s = 0; s < n; s++) {
        const float* W = &rotated_[size_t(s) * 3];
        // A speaker with no known direction gets the straight-on value; its channelVolume is 0, so
        // nothing is heard from it.
        const float dot = speakerKnown[s] ? U[0] * W[0] + U[1] * W[1] + U[2] * W[2] : 1.0f;
        const float g = calcGain(dot, L);
        const float S = g * channelVolume[s] * adjust;
        const float S0 = b.lastSpeakerGains[s] >= 0 ? b.lastSpeakerGains[s] : S;
        // Going from 0.2 to 0.68 over 480 frames adds 0.001 a frame. The last frame is one step
        // short of S, and the next period starts at S.
        const float inc = (S - S0) * (1.0f / float(frameCount));
        b.lastSpeakerGains[s] = S;
        LOG4CXX_TRACE(playbackLog(), s << ": Pos " << W[0] << " " << W[1] << " " << W[2] << " : Dot " << dot << " Len " << L
                                       << " Str " << S << " svol " << channelVolume[s] << " gain " << g << " VA "
                                       << adjust << " old " << S0 << " inc " << inc);
        // Both ends must be inaudible before the speaker is skipped. Testing S alone would cut off
        // a fade to silence.
        if (!(S0 >= 1e-8f || S >= 1e-8f))
            continue;
        if (b.stereo) {
            // A placed source is a single point, so its two sides are averaged before the gain.
            for (uint32_t i = 0; i < frameCount; i++)
                acc[i * n + s] += (in[2 * i] + in[2 * i + 1]) * 0.5f * (S0 + inc * float(i));
        } else {
            for (uint32_t i = 0; i < frameCount; i++)
                acc[i * n + s] += in[i] * (S0 + inc * float(i));
        }
    }
}

bool PlaybackEngine::mix(void* out, uint32_t frameCount)
{
    VoiceClientContext* context = VoiceClientContext::get();
    const float volume = context ? context->settings.volume.load() : 1.0f;
    // Written negated so a NaN volume is refused as well. No buffer is prepared on this path, so
    // sources don't advance while the volume is this low.
    if (!(volume >= 0.01f))
        return false;
    const uint32_t n = channelCount.load();
    mixList_.clear();
    dropList_.clear();
    speechOf_.clear();
    bool prioritySpeaker = false;
    std::shared_lock<std::shared_mutex> hold(buffersLock);
    for (Entry& e : buffers_) {
        PlaybackBuffer* b = e.buffer.get();
        // A finished source is left out of this period's sum and only noted for removal, since the
        // table can't change under the read lock.
        if (!b->prepareSampleBuffer(frameCount)) {
            dropList_.push_back(b);
            continue;
        }
        mixList_.push_back(b);
        SpeechPlayer* speech = b->asSpeech();
        // Pushed for sample players too, as null, so index k means the same source in both lists.
        speechOf_.push_back(speech);
        // Has to be known before any source is summed, because the priority speaker may come later
        // in the table than the voices it turns down.
        if (speech && speech->user() && speech->user()->prioritySpeaker.load())
            prioritySpeaker = true;
    }
    if (mixList_.empty() || n == 0 || channelVolume.size() != n) {
        // Released first because dropBuffer takes the same lock for writing; this thread would
        // otherwise wait for itself.
        hold.unlock();
        for (PlaybackBuffer* b : dropList_)
            dropBuffer(b);
        return false;
    }
    const size_t samples = size_t(n) * frameCount;
    float* acc;
    // A float device is mixed directly in its own block. Integer output needs the separate
    // accumulator, because a sum of several voices can pass full scale before it is clamped.
    if (sampleFormat.load() == 1) {
        acc = static_cast<float*>(out);
    } else {
        // The layout makes room for 480 frames. A period of 960 on two channels needs 1920 floats
        // and grows it once.
        if (accumulator_.size() < samples)
            accumulator_.resize(samples);
        acc = accumulator_.data();
    }
    std::fill(acc, acc + samples, 0.0f);
    for (uint32_t s = 0; s < n; s++)
        channelVolume[s] = volume * speakerGains[s];
    const bool listener = listenerStep(n, speakerDirections, rotated_.data());
    const uint32_t own = context ? context->sessionId() : 0;

    for (size_t k = 0; k < mixList_.size(); k++) {
        PlaybackBuffer* b = mixList_[k];
        float adjust = 1.0f;
        if (SpeechPlayer* speech = speechOf_[k]; speech && speech->user()) {
            const PeerUser& u = *speech->user();
            adjust = u.localVolumeAdjustment();
            LOG4CXX_TRACE(playbackLog(), "Base volume adjustment is " << adjust);
            const std::optional<int32_t> channel = u.channelId();
            // The listening volume multiplies the user's own adjustment, and only when a 0x3 flag
            // bit is set and our session listens to the channel the speaker is in.
            if (channel && (speech->packetFlags & 0x3) && ChannelListener::isListening(own, *channel)) {
                adjust *= ChannelListener::listenerVolume(*channel);
                LOG4CXX_TRACE(playbackLog(), "Ammended channel volume adjustment is " << adjust);
            }
            // Whispers and priority speakers themselves keep their level. The factor multiplies
            // the adjustments already made.
            if (prioritySpeaker && u.talkState.load() != Settings::Whispering && !u.prioritySpeaker.load()) {
                adjust *= kPrioritySpeakerAttenuation;
                LOG4CXX_TRACE(playbackLog(), "Ammended priority speaker volume adjustment is " << adjust);
            }
        }
        // Sources without a position, or all of them when placement is off, take the flat path
        // below, with constant gains for the whole period.
        if (listener && (b->position[0] != 0 || b->position[1] != 0 || b->position[2] != 0)) {
            mixPositional(*b, acc, frameCount, adjust);
            continue;
        }
        const float* in = b->buffer.get();
        for (uint32_t s = 0; s < n; s++) {
            const float S = channelVolume[s] * adjust;
            if (b->stereo) {
                const float l = stereoPan[2 * s] * S, r = stereoPan[2 * s + 1] * S;
                for (uint32_t i = 0; i < frameCount; i++)
                    acc[i * n + s] += in[2 * i] * l + in[2 * i + 1] * r;
            } else {
                for (uint32_t i = 0; i < frameCount; i++)
                    acc[i * n + s] += in[i] * S;
            }
        }
    }
    if (sampleFormat.load() == 1) {
        for (size_t i = 0; i < samples; i++)
            acc[i] = clampUnit(acc[i]);
    } else {
        auto* o = static_cast<int16_t*>(out);
        for (size_t i = 0; i < samples; i++) {
            // 1.0 scales to 32768, one more than int16_t holds, so the next line limits it to
            // 32767; -1.0 fits exactly as -32768.
            const float v = clampUnit(acc[i]) * 32768.0f;
            o[i] = int16_t(std::max(-32768.0f, std::min(32767.0f, v)));
        }
    }
    hold.unlock();
    for (PlaybackBuffer* b : dropList_)
        dropBuffer(b);
    return true;
}

// ---- intake and removal ----

PlaybackBuffer* PlaybackEngine::findSpeechLocked(const PeerUser* user) const
{
    // The caller holds buffersLock, for reading or writing. A null user would match the first
    // sample player, whose key is null, so callers rule that out or check asSpeech.
    for (const Entry& e : buffers_)
        if (e.key == user)
            return e.buffer.get();
    return nullptr;
}

void PlaybackEngine::addFrameToBuffer(const std::shared_ptr<PeerUser>& user, const QByteArray& frame, uint32_t sequence,
                                      int type)
{
    // No device yet: the frame is lost rather than holding up the network thread.
    if (channelCount.load() == 0 || mixerFrequency.load() == 0 || !user)
        return;
    if (type != packet::kTypeCeltAlpha && type != packet::kTypeSpeex && type != packet::kTypeCeltBeta &&
        type != packet::kTypeOpus) {
        qWarning("PlaybackEngine: ignored frame with invalid message type 0x%x in addFrameToBuffer().", type);
        return;
    }
    if (frame.size() > kMaxFrameBytes)
        return;
    PlaybackBuffer* other = nullptr;
    {
        // The common case, a frame for an existing buffer, needs only the read lock and so doesn't
        // hold up mix. That lock keeps the buffer alive but doesn't keep the mixer out of it.
        std::shared_lock<std::shared_mutex> hold(buffersLock);
        if (PlaybackBuffer* b = findSpeechLocked(user.get())) {
            SpeechPlayer* speech = b->asSpeech();
            if (speech && speech->codecType() == type) {
                speech->addFrameToBuffer(frame, sequence);
                return;
            }
            other = b;
        }
    }
    // A shared_mutex can't be upgraded from reading to writing, so the stale buffer is removed
    // after the read lock is gone, and the table is searched again below.
    if (other)
        dropBuffer(other);
    std::unique_ptr<PlaybackBuffer> replaced;
    {
        std::unique_lock<std::shared_mutex> hold(buffersLock);
        // Another thread may have made it since the look-up.
        if (PlaybackBuffer* b = findSpeechLocked(user.get())) {
            SpeechPlayer* speech = b->asSpeech();
            if (speech && speech->codecType() == type) {
                speech->addFrameToBuffer(frame, sequence);
                return;
            }
            // Another codec again: this frame's codec wins, as it would have one step later.
            replaced = takeLocked(b);
        }
        // Look-up and insertion happen under one write lock, which keeps the table to one buffer
        // per user when two threads bring a user's first frames together.
        auto speech = std::make_unique<SpeechPlayer>(user, mixerFrequency.load(), type, deviceBufferSize);
        speech->addFrameToBuffer(frame, sequence);
        buffers_.push_back(Entry{user.get(), std::move(speech)});
    }
    // A replaced buffer goes outside the lock (its user's talk state changes).
}

SamplePlayer* PlaybackEngine::playSample(const QString& file, bool loop)
{
    // Loaded before the wait, so an unreadable file returns at once instead of blocking until the
    // device opens.
    std::unique_ptr<SoundFile> sound = SamplePlayer::loadSoundFile(file);
    if (!sound)
        return nullptr;
    VoiceTimer waited(true);
    // The player is built for the device's rate, so that has to be known first. The wait also ends
    // when the engine's thread isn't running; null is then returned, with the warning only if the
    // second had passed.
    while (mixerFrequency.load() == 0 && isMixerAlive() && waited.elapsed() <= 1000000)
        std::this_thread::sleep_for(std::chrono::microseconds(sampleWaitStepUs.load()));
    if (mixerFrequency.load() == 0) {
        if (waited.elapsed() > 1000000)
            qWarning("PlaybackEngine: playSample() timed out after 1 second: device not ready");
        return nullptr;
    }
    auto player = std::make_unique<SamplePlayer>(file, std::move(sound), loop, mixerFrequency.load(), deviceBufferSize);
    // Taken before the move empties player. Once inserted, the buffer may be deleted by another
    // thread, so the pointer isn't used again here.
    SamplePlayer* made = player.get();
    insertBuffer(nullptr, std::move(player));
    return made;
}

std::unique_ptr<PlaybackBuffer> PlaybackEngine::takeLocked(PlaybackBuffer* buffer)
{
    auto it = std::find_if(buffers_.begin(), buffers_.end(), [buffer](const Entry& e) { return e.buffer.get() == buffer; });
    if (it == buffers_.end())
        return nullptr;
    // Ownership moves out before the erase, which would otherwise delete the buffer. Erasing keeps
    // the remaining entries in order.
    std::unique_ptr<PlaybackBuffer> taken = std::move(it->buffer);
    buffers_.erase(it);
    return taken;
}

// The pointer is only compared until an entry matches, so a buffer that another thread has already
// removed is simply not found and nothing happens.
void PlaybackEngine::dropBuffer(PlaybackBuffer* buffer)
{
    std::unique_lock<std::shared_mutex> hold(buffersLock);
    // Deleted under the write lock, so no period can still be reading it.
    takeLocked(buffer).reset();
}

void PlaybackEngine::dropUserBuffer(const PeerUser* user)
{
    PlaybackBuffer* found = nullptr;
    {
        std::shared_lock<std::shared_mutex> hold(buffersLock);
        // The null check matters: a null key would find a sample player and drop it.
        found = user ? findSpeechLocked(user) : nullptr;
    }
    if (found)
        dropBuffer(found);
}

void PlaybackEngine::dropAllBuffers()
{
    // Works from a copy of the pointers, since dropBuffer needs the write lock and erases from the
    // table being walked. A buffer added after the copy stays.
    std::vector<PlaybackBuffer*> all;
    {
        std::shared_lock<std::shared_mutex> hold(buffersLock);
        for (const Entry& e : buffers_)
            all.push_back(e.buffer.get());
    }
    for (PlaybackBuffer* b : all)
        dropBuffer(b);
}

// Doesn't look for an existing entry, so a caller passing a non-null key must make sure that user
// has none yet.
void PlaybackEngine::insertBuffer(const PeerUser* key, std::unique_ptr<PlaybackBuffer> buffer)
{
    std::unique_lock<std::shared_mutex> hold(buffersLock);
    buffers_.push_back(Entry{key, std::move(buffer)});
}

// Front and top come back normalized, not as the plugin gave them. The values belong to the
// process, not to one engine, and are copied without a lock, so call it while no mix is running.
void PlaybackEngine::listenerFrame(float front[3], float top[3], float position[3])
{
    std::copy(g_front, g_front + 3, front);
    std::copy(g_top, g_top + 3, top);
    std::copy(g_pos, g_pos + 3, position);
}

// Counts sample players as well as voices, including finished ones that mix hasn't dropped yet.
size_t PlaybackEngine::bufferCount() const
{
    std::shared_lock<std::shared_mutex> hold(buffersLock);
    return buffers_.size();
}

// The lock ends with the call, so the pointer is good only while nothing drops that user's buffer.
SpeechPlayer* PlaybackEngine::speechBufferOf(const PeerUser* user) const
{
    std::shared_lock<std::shared_mutex> hold(buffersLock);
    PlaybackBuffer* b = findSpeechLocked(user);
    return b ? b->asSpeech() : nullptr;
}

} // namespace zuzodu
