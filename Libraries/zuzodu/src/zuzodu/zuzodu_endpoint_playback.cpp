// The render thread of the endpoint back end: opens the playback device, asks the mixer for a
// period whenever the device has room, and turns other programs down while voice plays.
#include <QCoreApplication>
#include <QDebug>

#include <log4cxx/logger.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint_local.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"

namespace zuzodu {

namespace {
// The LoggerPtr is allocated on the first call and never freed, so a render thread that still logs
// while statics are being destroyed finds a live logger.
const log4cxx::LoggerPtr& renderLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.WinPlaybackEngine"));
    return *logger;
}

// A failed layer call: the Qt warning and its logger copy.
void failed(const char* what, int32_t hr)
{
    qWarning("WinPlaybackEngine: %s failed: hr=0x%08lx", what, code(hr));
    // A 32-bit code takes at most 8 hex digits and a terminator, so 16 bytes always hold it. The
    // digits are not padded here: a code of 0x1f prints as 0000001f in the Qt line and as 1f in
    // the logger copy.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%lx", code(hr));
    LOG4CXX_WARN(renderLog(), "WinPlaybackEngine: " << what << " failed: hr=0x" << hex);
}

// Volumes equal within a relative 1e-5; equality with 0 means exactly 0.
bool sameVolume(float a, float b) { return std::fabs(a - b) * 100000.0f <= std::min(std::fabs(a), std::fabs(b)); }

// Restores the sessions whatever way the thread body ends, then stops the stream.
struct RenderCleanup {
    // A raw back pointer: the object lives on the stack of run(), whose engine joins the thread
    // before its members go.
    WinPlaybackEngine* engine;
    std::shared_ptr<PlatEndpointDevice> device;
    // Stays null until start() has succeeded, so an early return does not stop a stream that never
    // ran. It does not own the client, which therefore has to be declared before the cleanup
    // object.
    PlatAudioClient* started = nullptr;
    ~RenderCleanup()
    {
        // With no session turned down the table is empty and this call does nothing, so it needs
        // no check of whether attenuation was on.
        if (device)
            engine->attenuateOtherSessions(*device, false);
        if (started)
            started->stop();
    }
};

// One entry per bit of a 32-bit channel mask; it bounds the mask array in run().
constexpr uint32_t kMaxChannels = 32;
} // namespace

WinPlaybackEngine::~WinPlaybackEngine() { stopThread(); }

// Turns the delay setting into a buffer length in units of 100 ns, where 100000 is 10 ms. A delay
// of 5 gives 6 * 100000 = 600000, or 60 ms; a delay of 1 or less gives 0.
int64_t WinPlaybackEngine::bufferDuration(int32_t outputDelay)
{
    return outputDelay > 1 ? int64_t(outputDelay + 1) * 100000 : 0;
}

void WinPlaybackEngine::configureSession(PlatEndpointDevice&)
{
    // The sound server never ducks one stream for another: there is nothing to opt out of.
}

// Switching on multiplies the volume of other programs' sessions by the configured factor and
// notes in `attenuatedVolumes` what was there before and what was set. Switching off walks that
// table and writes the old volumes back. run() calls it only when the wanted state changes, and
// RenderCleanup calls it once more with false when the thread ends.
void WinPlaybackEngine::attenuateOtherSessions(PlatEndpointDevice& device, bool on)
{
    if (!on) {
        for (const auto& [key, volumes] : attenuatedVolumes) {
            // A failed read counts as 1.0. For a session that had been set to 0.5 the comparison
            // below then fails, and nothing is written to it.
            float now = 1.0f;
            if (device.sessionVolume(key, &now) < 0)
                now = 1.0f;
            // Someone else changed it meanwhile: theirs stands.
            if (sameVolume(now, volumes.set))
                device.setSessionVolume(key, volumes.before);
        }
        // Emptied after the restore, so a second call with false, such as the one from
        // RenderCleanup, cannot write old volumes again.
        attenuatedVolumes.clear();
        return;
    }
    const uint32_t own = uint32_t(QCoreApplication::applicationPid());
    attenuatedVolumes.clear();
    VoiceClientContext* context = VoiceClientContext::get();
    // Without a client context the factor falls back to one half.
    const float other = context ? context->settings.otherVolume.load() : 0.5f;
    // A factor of 1 would change nothing, so the sessions are not even listed. The table stays
    // empty and the later restore has nothing to do.
    if (sameVolume(other, 1.0f))
        return;
    std::vector<PlatAudioSession> sessions;
    if (device.sessions(&sessions) < 0)
        return;
    // Lives for one pass only: the next switch-on picks the first session of each group afresh.
    std::vector<std::string> handledGroups;
    for (const PlatAudioSession& s : sessions)
        attenuateSession(device, s, own, handledGroups);
}

void WinPlaybackEngine::attenuateSession(PlatEndpointDevice& device, const PlatAudioSession& session, uint32_t ownProcess,
                                         std::vector<std::string>& handledGroups)
{
    // These sessions are passed over before their group is noted, so a later session of the same
    // group can still be turned down.
    if (session.processId == ownProcess || session.state == 2)
        return;
    // Only the first session of a group is turned down.
    if (std::find(handledGroups.begin(), handledGroups.end(), session.grouping) != handledGroups.end())
        return;
    // The group is noted before the muted and zero checks: a first session that is muted uses up
    // its group's turn.
    handledGroups.push_back(session.grouping);
    if (session.muted)
        return;
    float volume = 1.0f;
    // A volume of exactly 0 stays 0 under any factor, so there is nothing to set or restore.
    if (device.sessionVolume(session.key, &volume) < 0 || volume == 0.0f)
        return;
    VoiceClientContext* context = VoiceClientContext::get();
    const float other = context ? context->settings.otherVolume.load() : 0.5f;
    if (device.setSessionVolume(session.key, volume * other) < 0)
        return;
    // The volume is read back because the restore compares with a relative tolerance of 1e-5. If
    // 0.4 were stored by the device as 0.3999, a comparison with the computed 0.4 would look like
    // someone else's change and the session would stay turned down.
    float applied = volume * other;
    if (device.sessionVolume(session.key, &applied) < 0)
        applied = volume * other;
    attenuatedVolumes.push_back({session.key, Attenuated{volume, applied}});
}

// The thread body: picks a format, opens the stream in exclusive or shared mode, sets up the mixer
// and then fills the device buffer on each wake until `running` is cleared. It does not retry: a
// failure that it returns on ends the thread, with the locals undoing whatever was done so far.
void WinPlaybackEngine::run()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    Settings& settings = context->settings;
    const int32_t outputDelay = settings.outputDelay.load();
    const int64_t duration = bufferDuration(outputDelay);
    // Declared first among the objects with clean-up, so it is destroyed last and the old
    // scheduling comes back only after the stream has stopped.
    ProAudio proAudio("WinPlaybackEngine: Failed to set Pro Audio thread priority");
    if (!proAudio.isSet())
        LOG4CXX_WARN(renderLog(), "WinPlaybackEngine: Failed to set Pro Audio thread priority");

    std::shared_ptr<PlatEndpointDevice> device =
        WASAPI::openDevice(settings.wasapiOutput.get(), PLAT_FLOW_RENDER, WASAPI::roleName());
    if (!device)
        return;
    // Declared before the cleanup, so the stream stops and the sessions come back first.
    std::unique_ptr<PlatAudioClient> client;
    std::unique_ptr<PlatRenderClient> render;
    RenderCleanup cleanup{this, device};
    configureSession(*device);

    int32_t hr = device->activate(&client);
    // A success code with no client is reported as PLAT_EP_E_FAIL, so the log line never shows a
    // success code as the reason.
    if (hr < 0 || !client) {
        failed("Activate AudioClient", hr < 0 ? hr : PLAT_EP_E_FAIL);
        return;
    }
    int64_t defaultPeriod = 0, minimumPeriod = 0;
    client->devicePeriod(&defaultPeriod, &minimumPeriod);
    // At least 10 ms: a minimum period of 30000 gives 100000, one of 200000 stays 200000. Only the
    // exclusive attempt uses this value.
    const int64_t wanted = std::max<int64_t>(minimumPeriod, 100000);
    qWarning("WinPlaybackEngine: Latencies %lld %lld => %lld", static_cast<long long>(defaultPeriod),
             static_cast<long long>(minimumPeriod), static_cast<long long>(wanted));
    LOG4CXX_DEBUG(renderLog(), "WinPlaybackEngine: Latencies " << defaultPeriod << " " << minimumPeriod << " => " << wanted);

    const bool positional = settings.positionalAudio.load();
    PlatMixFormat stream;
    bool extensible = false;
    bool exclusive = false;
    // The exclusive attempt takes the mix format as its base and asks for 48 kHz, 16-bit PCM. If
    // initialize() refuses, nothing has been stored in `stream` and the shared path below takes
    // over; a failed mixFormat() ends the thread instead.
    if (settings.exclusiveOutput.load()) {
        LOG4CXX_DEBUG(renderLog(), "Asking for exclusive output");
        PlatMixFormat f;
        hr = client->mixFormat(&f);
        if (hr < 0) {
            failed("GetMixFormat", hr);
            return;
        }
        extensible = f.tag == PLAT_FORMAT_EXTENSIBLE;
        if (!positional) {
            LOG4CXX_DEBUG(renderLog(), "EXCLUSIVE: Overriding channels specified (" << f.channels
                                                                                    << " with 2, positional audio not set");
            // Two channels need a mask of two bits: 3 sets bits 0 and 1, so the mask decoding
            // further down counts 2 as well.
            f.channels = 2;
            if (extensible)
                f.channelMask = 3;
        } else {
            LOG4CXX_DEBUG(renderLog(), "EXCLUSIVE: Positional audio is set");
        }
        if (extensible)
            f.subFormat = PLAT_SUBFORMAT_PCM;
        else
            f.tag = PLAT_FORMAT_PCM;
        f.rate = 48000;
        f.bits = 16;
        if (client->initialize(PLAT_SHARE_EXCLUSIVE, PLAT_STREAM_EVENTCALLBACK, wanted, wanted, f) >= 0) {
            // The value that goes with the 16-bit PCM asked for above; the shared path takes its
            // value from checkMixFormat().
            sampleFormat = 0;
            stream = f;
            exclusive = true;
            qWarning("WinPlaybackEngine: Successfully opened exclusive mode");
            LOG4CXX_WARN(renderLog(), "WinPlaybackEngine: Successfully opened exclusive mode");
        }
    }
    if (!exclusive) {
        if (settings.exclusiveOutput.load()) {
            qWarning("WinPlaybackEngine: Failed to open exclusive mode.");
            LOG4CXX_WARN(renderLog(), "WinPlaybackEngine: Failed to open exclusive mode.");
        }
        int format = 1;
        if (!WASAPI::checkMixFormat("WinPlaybackEngine", "Output", client.get(), &stream, &extensible, &format))
            return;
        sampleFormat = format;
        if (!positional) {
            LOG4CXX_DEBUG(renderLog(),
                          "Overriding channels specified (" << stream.channels << " with 2, positional audio not set");
            stream.channels = 2;
            if (extensible)
                stream.channelMask = 3;
            PlatMixFormat closest;
            hr = client->isFormatSupported(PLAT_SHARE_SHARED, stream, &closest);
            // Here the device refuses two channels but names a closest format. The mix format is
            // read again, which undoes the override of channels and mask. An outright error is
            // only logged, and initialize() below decides.
            if (hr == PLAT_EP_FALSE) {
                qWarning("WinPlaybackEngine: Driver says no to 2 channel output. Closest format: %d channels @ %lu kHz",
                         int(closest.channels), static_cast<unsigned long>(closest.rate));
                LOG4CXX_WARN(renderLog(), "WinPlaybackEngine: Driver says no to 2 channel output. Closest format: "
                                              << closest.channels << " channels @ " << closest.rate << "kHz");
                if (!WASAPI::checkMixFormat("WinPlaybackEngine", "Output", client.get(), &stream, &extensible, &format))
                    return;
                sampleFormat = format;
            } else if (hr < 0) {
                failed("IsFormatSupported", hr);
            }
        } else {
            LOG4CXX_DEBUG(renderLog(), "Positional audio is set");
        }
        // Shared mode takes its buffer length from the delay setting and passes a period of 0.
        hr = client->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, duration, 0, stream);
        if (hr < 0) {
            failed("Initialize", hr);
            return;
        }
    }
    qWarning() << "WinPlaybackEngine: Output stream format" << sampleFormat.load();
    LOG4CXX_DEBUG(renderLog(), "WinPlaybackEngine: Output stream format" << sampleFormat.load());

    int64_t latency = 0;
    uint32_t bufferFrames = 0;
    client->streamLatency(&latency);
    client->bufferSize(&bufferFrames);
    qWarning("WinPlaybackEngine: Stream Latency %lld (%d)", static_cast<long long>(latency), int(bufferFrames));
    LOG4CXX_DEBUG(renderLog(), "WinPlaybackEngine: Stream Latency " << latency << " (" << bufferFrames << ")");
    if (stream.channels > kMaxChannels) {
        // More channels than speaker bits: no mask could name them.
        qWarning("WinPlaybackEngine: %d channels are more than the mixer takes", int(stream.channels));
        return;
    }
    mixerFrequency = stream.rate;
    qWarning("WinPlaybackEngine: Periods %lldus %lldus (latency %lldus)", static_cast<long long>(defaultPeriod / 10),
             static_cast<long long>(minimumPeriod / 10), static_cast<long long>(latency / 10));
    LOG4CXX_DEBUG(renderLog(), "WinPlaybackEngine: Periods " << defaultPeriod / 10 << " " << minimumPeriod / 10
                                                             << " (latency " << latency / 10 << ")");
    // The product is formed in 64 bits, since frames times 1000000 leaves the int range above 2147
    // frames. 480 frames at 48000 give 10000 us. A rate of 0 is kept out of the division.
    const int bufferUs = stream.rate ? int(int64_t(bufferFrames) * 1000000 / stream.rate) : 0;
    qWarning("WinPlaybackEngine: Buffer is %dus (%d)", bufferUs, int(outputDelay));
    LOG4CXX_DEBUG(renderLog(), "WinPlaybackEngine: Buffer is " << bufferUs << " (" << outputDelay << ")");

    hr = client->renderClient(&render);
    if (hr < 0 || !render) {
        failed("GetService", hr < 0 ? hr : PLAT_EP_E_FAIL);
        return;
    }
    client->setEventHandle(&event);
    hr = client->start();
    if (hr < 0) {
        qWarning("WinPlaybackEngine: Failed to start: hr=0x%08lx", code(hr));
        char hex[16];
        std::snprintf(hex, sizeof hex, "%lx", code(hr));
        LOG4CXX_WARN(renderLog(), "WinPlaybackEngine: Failed to start: hr=0x" << hex);
        return;
    }
    cleanup.started = client.get();

    // A mask with fewer bits than channels leaves the rest 0: unknown, and silent.
    uint32_t masks[kMaxChannels] = {};
    uint32_t count = 0;
    if (extensible) {
        // Splits the mask into one speaker bit per channel, lowest first: 0x33 gives 0x1, 0x2,
        // 0x10 and 0x20 with a count of 4.
        for (uint32_t bit = 0; bit < 32 && count < kMaxChannels; bit++)
            if (stream.channelMask & (1u << bit))
                masks[count++] = 1u << bit;
    } else {
        qWarning("WinPlaybackEngine: No chanmask available. Assigning in order.");
        LOG4CXX_DEBUG(renderLog(), "WinPlaybackEngine: No chanmask available. Assigning in order.");
        for (uint32_t i = 0; i < stream.channels && count < kMaxChannels; i++)
            masks[count++] = 1u << i;
    }
    // A mismatch is logged and playback goes on; the mixer's channel count follows the stream, not
    // the mask.
    if (count != stream.channels) {
        qWarning("WinPlaybackEngine: Chanmask bits doesn't match number of channels.");
        LOG4CXX_DEBUG(renderLog(), "WinPlaybackEngine: Chanmask bits doesn't match number of channels.");
    }
    channelCount = stream.channels;
    LOG4CXX_DEBUG(renderLog(), "Initializing output mixer with " << stream.channels << " channels");
    initializeMixer(masks, false);

    bool attenuated = false;
    while (running.load()) {
        // Exclusive mode leaves the padding at 0, so each wake fills the whole buffer.
        uint32_t padding = 0;
        if (!exclusive) {
            hr = render->padding(&padding);
            if (hr < 0) {
                failed("GetCurrentPadding", hr);
                return;
            }
        }
        // Free room is the buffer less what is still queued: 960 frames with 480 queued leave 480.
        // The minimum keeps the unsigned subtraction from wrapping if more than the buffer size is
        // reported.
        uint32_t frames = bufferFrames - std::min(padding, bufferFrames);
        while (frames != 0) {
            uint8_t* data = nullptr;
            hr = render->getBuffer(frames, &data);
            if (hr < 0) {
                failed("GetBuffer", hr);
                return;
            }
            // When mix() has nothing to play, the silent flag goes with the buffer on release.
            const bool mixed = mix(data, frames);
            hr = render->releaseBuffer(frames, mixed ? 0u : uint32_t(PLAT_BUFFER_SILENT));
            if (hr < 0) {
                failed("ReleaseBuffer", hr);
                return;
            }
            // One buffer per wake in exclusive mode. Leaving here also skips the attenuation, so
            // it happens in shared mode only.
            if (exclusive)
                break;
            // Compared with the last state, so the sessions are walked when voice starts or ends
            // and not for each buffer.
            const bool attenuate = mixed && settings.attenuateOthers.load();
            if (attenuate != attenuated) {
                attenuateOtherSessions(*device, attenuate);
                attenuated = attenuate;
            }
            // Room may have opened while mixing; the inner loop goes on until the buffer is full.
            hr = render->padding(&padding);
            if (hr < 0) {
                failed("GetCurrentPadding", hr);
                return;
            }
            frames = bufferFrames - std::min(padding, bufferFrames);
        }
        // A stop seen here skips the wait. One that comes later sets the event, and the loop
        // condition then ends the body.
        if (running.load())
            event.wait(exclusive ? 100 : 2000);
    }
}

} // namespace zuzodu
