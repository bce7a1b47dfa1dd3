/*
 * Offers PulseAudio sinks and sources as render and capture endpoints with shared-mode streams,
 * per-session volume and change notifications. One Core owns the threaded main loop and the
 * context; the backend, its devices, clients and streams share it, so it lives until the last of
 * them is gone. Calls from outside take the loop lock, send an asynchronous request and sleep
 * until a callback on the loop's thread signals them. Server events take the other way: they
 * update Core's record of known devices and then reach the listeners. A caller starts the backend,
 * gets a device, activates a client and initializes it before asking for a capture or render
 * client.
 */
#include "platform/plat_endpoint_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Speaker bits in channel order, from PulseAudio's positions.
uint32_t speakerBit(pa_channel_position_t p)
{
    switch (p) {
    // Mono and front centre share one bit, so a map holding both would count one bit for two
    // channels.
    case PA_CHANNEL_POSITION_MONO: return 0x4;
    case PA_CHANNEL_POSITION_FRONT_LEFT: return 0x1;
    case PA_CHANNEL_POSITION_FRONT_RIGHT: return 0x2;
    case PA_CHANNEL_POSITION_FRONT_CENTER: return 0x4;
    case PA_CHANNEL_POSITION_LFE: return 0x8;
    case PA_CHANNEL_POSITION_REAR_LEFT: return 0x10;
    case PA_CHANNEL_POSITION_REAR_RIGHT: return 0x20;
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: return 0x40;
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: return 0x80;
    case PA_CHANNEL_POSITION_REAR_CENTER: return 0x100;
    case PA_CHANNEL_POSITION_SIDE_LEFT: return 0x200;
    case PA_CHANNEL_POSITION_SIDE_RIGHT: return 0x400;
    case PA_CHANNEL_POSITION_TOP_CENTER: return 0x800;
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT: return 0x1000;
    case PA_CHANNEL_POSITION_TOP_FRONT_CENTER: return 0x2000;
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT: return 0x4000;
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT: return 0x8000;
    case PA_CHANNEL_POSITION_TOP_REAR_CENTER: return 0x10000;
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT: return 0x20000;
    // A position without a bit here adds nothing to the mask, which lets formatOf notice that the
    // mask falls short of the channel count.
    default: return 0;
    }
}

// Builds the format offered for a device. The result is 16-bit PCM or 32-bit float, the two sample
// types that specOf accepts back.
PlatMixFormat formatOf(const pa_sample_spec& spec, const pa_channel_map& map)
{
    PlatMixFormat f;
    f.channels = spec.channels;
    f.rate = spec.rate;
    uint32_t mask = 0;
    for (int i = 0; i < map.channels; i++)
        mask |= speakerBit(map.map[i]);
    // When positions repeat or have no bit, the mask can't name each channel, so the lowest bits
    // are used instead. Two channels with no known position give mask 0, and (1 << 2) - 1 = 0x3
    // replaces it. From 32 channels on the shift would be undefined, hence the full mask.
    if (__builtin_popcount(mask) != spec.channels)
        mask = spec.channels >= 32 ? 0xFFFFFFFFu : (1u << spec.channels) - 1;
    f.channelMask = mask;
    if (spec.format == PA_SAMPLE_S16LE) {
        f.tag = PLAT_FORMAT_PCM;
        f.subFormat = PLAT_SUBFORMAT_NONE;
        f.bits = 16;
    } else {
        // The server converts: every other device format is offered as float.
        f.tag = PLAT_FORMAT_EXTENSIBLE;
        f.subFormat = PLAT_SUBFORMAT_IEEE_FLOAT;
        f.bits = 32;
    }
    return f;
}

// Translates a requested format to a sample spec and returns false for anything but 32-bit float
// or 16-bit PCM. On false the spec may be partly filled and must not be used.
bool specOf(const PlatMixFormat& f, pa_sample_spec* spec)
{
    const bool isFloat = f.tag == PLAT_FORMAT_IEEE_FLOAT || (f.tag == PLAT_FORMAT_EXTENSIBLE && f.subFormat == PLAT_SUBFORMAT_IEEE_FLOAT);
    const bool isPcm = f.tag == PLAT_FORMAT_PCM || (f.tag == PLAT_FORMAT_EXTENSIBLE && f.subFormat == PLAT_SUBFORMAT_PCM);
    if (isFloat && f.bits == 32)
        spec->format = PA_SAMPLE_FLOAT32LE;
    else if (isPcm && f.bits == 16)
        spec->format = PA_SAMPLE_S16LE;
    else
        return false;
    spec->channels = uint8_t(f.channels);
    spec->rate = f.rate;
    // The range is tested on the original channel count because the cast above keeps only eight
    // bits: 258 channels would pass as 2.
    return f.channels > 0 && f.channels <= PA_CHANNELS_MAX && pa_sample_spec_valid(spec);
}

// An own copy of what the server reports on a sink or source. PulseAudio's info structs are valid
// only during their callback, so everything needed later is copied out.
struct Info {
    uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    std::string monitor; // a sink's monitor source
    bool isMonitor = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

Info infoOf(const pa_sink_info* i)
{
    Info out;
    out.index = i->index;
    out.name = i->name ? i->name : "";
    // A device without a description shows its name, so this is empty only if the server gives
    // neither or an empty one.
    out.description = i->description ? i->description : out.name;
    out.monitor = i->monitor_source_name ? i->monitor_source_name : "";
    out.spec = i->sample_spec;
    out.map = i->channel_map;
    return out;
}

Info infoOf(const pa_source_info* i)
{
    Info out;
    out.index = i->index;
    out.name = i->name ? i->name : "";
    out.description = i->description ? i->description : out.name;
    // A monitor source records what a sink plays. The flag keeps it out of enumeration and
    // notifications.
    out.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
    out.spec = i->sample_spec;
    out.map = i->channel_map;
    return out;
}

// Compares sample format, rate and channel count only; the channel positions are left to
// sameSpeakers.
bool sameLayout(const Info& a, const Info& b) { return pa_sample_spec_equal(&a.spec, &b.spec); }
bool sameSpeakers(const Info& a, const Info& b) { return pa_channel_map_equal(&a.map, &b.map); }

// Holds the connection and the devices known so far. PulseAudio runs the callbacks on the loop's
// thread with the loop lock held, so they reach this state without locking it again.
class Core {
public:
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    std::mutex listenerLock; // held across a notification: unregistering waits for it
    std::vector<PlatEndpointListener*> listeners;
    // Known on the loop's thread only (and at start, under the loop lock).
    std::map<uint32_t, Info> sinks, sources;
    std::string defaultSink, defaultSource;

    // The loop's thread is stopped first, so no callback can run while the context is taken down
    // without the lock. The loop goes last because the context uses its API. The null tests cover
    // a start that failed halfway.
    ~Core()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (ctx) {
            pa_context_disconnect(ctx);
            pa_context_unref(ctx);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    // Holds the loop lock for a scope. It is for threads other than the loop's own, which must not
    // lock its own loop.
    struct Lock {
        pa_threaded_mainloop* l;
        explicit Lock(pa_threaded_mainloop* l) : l(l) { pa_threaded_mainloop_lock(l); }
        ~Lock() { pa_threaded_mainloop_unlock(l); }
    };

    // Waits, under the loop lock, for an operation whose callbacks signal the loop.
    void await(pa_operation* op)
    {
        // Null means the request could not be sent. The caller's result then keeps its initial,
        // empty value.
        if (!op)
            return;
        // The wait gives up the loop lock while it sleeps, so that the callbacks can run. One
        // signal wakes waits of different kinds, so the state is tested again after each wake. A
        // lost connection cancels the operation, which also ends this loop.
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(op);
    }

    template <typename F>
    void notify(F&& call)
    {
        // The mutex is not recursive, so a listener must not register or unregister from within
        // its own notification.
        std::lock_guard<std::mutex> hold(listenerLock);
        for (PlatEndpointListener* l : listeners)
            call(l);
    }

    // List look-ups, called with the loop lock held.
    struct Listing {
        Core* core;
        // Filled on the loop's thread while the calling thread sleeps in await. The Listing sits
        // on that caller's stack, so await has to finish before the function returns.
        std::vector<Info> found;
    };
    static void sinkListed(pa_context*, const pa_sink_info* i, int eol, void* u)
    {
        auto* l = static_cast<Listing*>(u);
        if (!eol && i)
            l->found.push_back(infoOf(i));
        // The end marker is positive after the last item and negative on an error. Either one must
        // signal, or await would sleep on.
        if (eol)
            pa_threaded_mainloop_signal(l->core->loop, 0);
    }
    static void sourceListed(pa_context*, const pa_source_info* i, int eol, void* u)
    {
        auto* l = static_cast<Listing*>(u);
        if (!eol && i)
            l->found.push_back(infoOf(i));
        if (eol)
            pa_threaded_mainloop_signal(l->core->loop, 0);
    }
    std::vector<Info> listSinks()
    {
        Listing l{this, {}};
        // An error is not told apart from an empty list: the caller gets whatever was collected
        // until then.
        await(pa_context_get_sink_info_list(ctx, sinkListed, &l));
        return l.found;
    }
    std::vector<Info> listSources()
    {
        Listing l{this, {}};
        await(pa_context_get_source_info_list(ctx, sourceListed, &l));
        return l.found;
    }
    struct Defaults {
        Core* core;
        std::string sink, source;
    };
    static void serverRead(pa_context*, const pa_server_info* i, void* u)
    {
        auto* d = static_cast<Defaults*>(u);
        if (i) {
            d->sink = i->default_sink_name ? i->default_sink_name : "";
            d->source = i->default_source_name ? i->default_source_name : "";
        }
        // Signals even without server info, in which case both names stay empty and
        // defaultEndpoint reports that nothing was found.
        pa_threaded_mainloop_signal(d->core->loop, 0);
    }
    Defaults readDefaults()
    {
        Defaults d{this, {}, {}};
        await(pa_context_get_server_info(ctx, serverRead, &d));
        return d;
    }

    // Notifications, on the loop's thread.
    static void serverChanged(pa_context*, const pa_server_info* i, void* u)
    {
        auto* core = static_cast<Core*>(u);
        if (!i)
            return;
        // A missing default becomes an empty string, so losing the default device is reported as a
        // change to an empty id.
        const std::string sink = i->default_sink_name ? i->default_sink_name : "";
        const std::string source = i->default_source_name ? i->default_source_name : "";
        // One default serves every role: each role hears of the change.
        auto report = [core](PlatFlow flow, const std::string& id) {
            for (PlatRole role : {PLAT_ROLE_CONSOLE, PLAT_ROLE_MULTIMEDIA, PLAT_ROLE_COMMUNICATIONS})
                core->notify([&](PlatEndpointListener* l) { l->onDefaultDeviceChanged(flow, role, id); });
        };
        // Server events also arrive for other reasons, so only a name that differs from the
        // remembered one is reported. One new default sink gives three calls to each listener, one
        // for each role.
        if (sink != core->defaultSink) {
            core->defaultSink = sink;
            report(PLAT_FLOW_RENDER, sink);
        }
        if (source != core->defaultSource) {
            core->defaultSource = source;
            report(PLAT_FLOW_CAPTURE, source);
        }
    }
    // Merges a fresh look-up into the sinks or sources map and reports the difference. An unknown
    // index counts as an added device; a known one is compared with its last state.
    void changed(std::map<uint32_t, Info>& known, const Info& now)
    {
        auto it = known.find(now.index);
        if (it == known.end()) {
            known[now.index] = now;
            // Monitors are recorded but not announced. The record lets a later removal event see
            // that it concerns a monitor and stay silent too.
            if (!now.isMonitor)
                notify([&](PlatEndpointListener* l) { l->onDeviceAdded(now.name); });
            return;
        }
        // Both states are needed after the map is overwritten, hence the copy.
        const Info before = it->second;
        it->second = now;
        if (now.isMonitor)
            return;
        // The two tests are independent. Going from 48000 to 44100 Hz with the same map reports
        // the format only, while going from two to six channels changes both and gives two calls.
        // Other changes, such as a new description, are stored without a report.
        if (!sameLayout(before, now))
            notify([&](PlatEndpointListener* l) { l->onPropertyValueChanged(now.name, PLAT_PROPERTY_DEVICE_FORMAT); });
        if (!sameSpeakers(before, now))
            notify([&](PlatEndpointListener* l) { l->onPropertyValueChanged(now.name, PLAT_PROPERTY_PHYSICAL_SPEAKERS); });
    }
    static void sinkChanged(pa_context*, const pa_sink_info* i, int eol, void* u)
    {
        // If the device vanished before the look-up was answered, only the end or error marker
        // arrives and nothing happens. No signal is needed, as no thread waits for this look-up.
        if (!eol && i)
            static_cast<Core*>(u)->changed(static_cast<Core*>(u)->sinks, infoOf(i));
    }
    static void sourceChanged(pa_context*, const pa_source_info* i, int eol, void* u)
    {
        if (!eol && i)
            static_cast<Core*>(u)->changed(static_cast<Core*>(u)->sources, infoOf(i));
    }
    // An event carries only a kind and an index, so the details are requested and arrive in a
    // later callback. Waiting with await is not possible here, because this already runs on the
    // loop's thread.
    static void subscribed(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* u)
    {
        auto* core = static_cast<Core*>(u);
        const unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const unsigned kind = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        pa_operation* op = nullptr;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            op = pa_context_get_server_info(c, serverChanged, core);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            const bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
            std::map<uint32_t, Info>& known = sink ? core->sinks : core->sources;
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                // A removed device can't be asked for its name any more, so the name comes from
                // the map. An index that was not recorded is ignored.
                auto it = known.find(index);
                if (it != known.end()) {
                    // Copied before the erase, since the notification still needs the name.
                    const Info gone = it->second;
                    known.erase(it);
                    if (!gone.isMonitor)
                        core->notify([&](PlatEndpointListener* l) { l->onDeviceRemoved(gone.name); });
                }
            } else if (sink) {
                op = pa_context_get_sink_info_by_index(c, index, sinkChanged, core);
            } else {
                op = pa_context_get_source_info_by_index(c, index, sourceChanged, core);
            }
        }
        // This gives up only the local reference; the request goes on and its callback still runs.
        if (op)
            pa_operation_unref(op);
    }
    // Wakes the start-up loop in platPulseBackendStart, which then reads the new state itself.
    static void stateChanged(pa_context*, void* u) { pa_threaded_mainloop_signal(static_cast<Core*>(u)->loop, 0); }
};

class PulseStream;

// Lends out captured fragments one at a time: getBuffer, then releaseBuffer. The state of the loan
// lies in the stream, so several capture clients of one stream share it.
class PulseCaptureClient : public PlatCaptureClient {
public:
    explicit PulseCaptureClient(std::shared_ptr<PulseStream> s) : s_(std::move(s)) {}
    int32_t nextPacketSize(uint32_t* frames) override;
    int32_t getBuffer(const uint8_t** data, uint32_t* frames, uint32_t* flags) override;
    int32_t releaseBuffer(uint32_t frames) override;

private:
    std::shared_ptr<PulseStream> s_;
};

// Lends the caller memory of its own and hands it to the stream on release. Unlike capture, the
// loan is tracked in each client.
class PulseRenderClient : public PlatRenderClient {
public:
    explicit PulseRenderClient(std::shared_ptr<PulseStream> s) : s_(std::move(s)) {}
    int32_t padding(uint32_t* frames) override;
    int32_t getBuffer(uint32_t frames, uint8_t** data) override;
    int32_t releaseBuffer(uint32_t frames, uint32_t flags) override;

private:
    std::shared_ptr<PulseStream> s_;
    std::vector<uint8_t> buffer_;
    // Frames lent by getBuffer and not yet released; zero means that nothing is lent.
    uint32_t granted_ = 0;
};

// Joint state of an initialized client and its capture or render clients. The last holder to go
// disconnects the stream, so a capture or render client may outlive its PulseAudioClient.
class PulseStream {
public:
    std::shared_ptr<Core> core;
    pa_stream* stream = nullptr;
    PlatMixFormat format;
    bool capture = true;
    uint32_t bufferFrames = 0;
    // Atomic because wake reads it on the loop's thread, while setEventHandle stores it without
    // the loop lock.
    std::atomic<PlatEndpointEvent*> event{nullptr};
    // A peeked fragment not yet dropped.
    const uint8_t* peeked = nullptr;
    size_t peekedBytes = 0;
    // True from a successful getBuffer to releaseBuffer. A fragment can be peeked without being
    // handed out, after nextPacketSize for instance.
    bool handedOut = false;

    // The callbacks hold a raw pointer to this object, so they are removed under the loop lock
    // before the object goes. A null stream means that creation or connection failed and there is
    // nothing to undo.
    ~PulseStream()
    {
        if (!stream)
            return;
        Core::Lock hold(core->loop);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    // Serves as both read and write callback: data has arrived, or there is room to write. Without
    // an event set, the caller has to poll.
    static void wake(pa_stream*, size_t, void* u)
    {
        PlatEndpointEvent* e = static_cast<PulseStream*>(u)->event.load();
        if (e)
            e->set();
    }
    static void stateChanged(pa_stream*, void* u) { pa_threaded_mainloop_signal(static_cast<PulseStream*>(u)->core->loop, 0); }
    static void done(pa_stream*, int, void* u) { pa_threaded_mainloop_signal(static_cast<PulseStream*>(u)->core->loop, 0); }

    // With the loop lock held: the pending fragment's frames (a hole is skipped).
    uint32_t peekLocked()
    {
        // A fragment stays current until releaseBuffer drops it, so repeated calls return the same
        // frames and don't move on in the stream.
        if (!peeked) {
            for (;;) {
                const void* data = nullptr;
                size_t bytes = 0;
                // Zero bytes mean an empty buffer, where there is nothing to drop.
                if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                    return 0;
                // No data but a byte count marks a hole in the recording. It has to be dropped, or
                // the next peek would return the same hole again.
                if (!data) {
                    pa_stream_drop(stream);
                    continue;
                }
                peeked = static_cast<const uint8_t*>(data);
                peekedBytes = bytes;
                break;
            }
        }
        // A fragment of 1920 bytes with 4-byte blocks gives 480 frames.
        return uint32_t(peekedBytes / format.blockAlign());
    }
};

int32_t PulseCaptureClient::nextPacketSize(uint32_t* frames)
{
    if (!frames)
        return PLAT_EP_E_POINTER;
    Core::Lock hold(s_->core->loop);
    if (pa_stream_get_state(s_->stream) != PA_STREAM_READY)
        return PLAT_EP_E_DEVICE_INVALIDATED;
    *frames = s_->peekLocked();
    return PLAT_EP_OK;
}

int32_t PulseCaptureClient::getBuffer(const uint8_t** data, uint32_t* frames, uint32_t* flags)
{
    if (!data || !frames)
        return PLAT_EP_E_POINTER;
    Core::Lock hold(s_->core->loop);
    // Only one fragment can be on loan, because the next drop would invalidate the pointer already
    // given out.
    if (s_->handedOut)
        return PLAT_EP_E_OUT_OF_ORDER;
    if (flags)
        *flags = 0;
    // A failed peek also counts as zero frames, so a broken stream with no pending fragment reads
    // as empty here, while nextPacketSize reports it as invalidated.
    const uint32_t n = s_->peekLocked();
    if (n == 0) {
        *data = nullptr;
        *frames = 0;
        return PLAT_EP_BUFFER_EMPTY;
    }
    s_->handedOut = true;
    *data = s_->peeked; // stays valid until the drop
    *frames = n;
    return PLAT_EP_OK;
}

int32_t PulseCaptureClient::releaseBuffer(uint32_t frames)
{
    Core::Lock hold(s_->core->loop);
    // Releasing zero frames with nothing on loan is accepted, which suits a caller that releases
    // after an empty getBuffer as well.
    if (!s_->handedOut)
        return frames == 0 ? PLAT_EP_OK : PLAT_EP_E_OUT_OF_ORDER;
    // A fragment goes whole: what is released short of it is dropped too.
    pa_stream_drop(s_->stream);
    // The drop ends the life of the peeked memory. Clearing the pointer makes the next peekLocked
    // fetch a new fragment.
    s_->peeked = nullptr;
    s_->peekedBytes = 0;
    s_->handedOut = false;
    return PLAT_EP_OK;
}

int32_t PulseRenderClient::padding(uint32_t* frames)
{
    if (!frames)
        return PLAT_EP_E_POINTER;
    Core::Lock hold(s_->core->loop);
    if (pa_stream_get_state(s_->stream) != PA_STREAM_READY)
        return PLAT_EP_E_DEVICE_INVALIDATED;
    // The stream tells how much may be written, while the caller wants how much is still queued,
    // so the result is the buffer size less the room.
    const size_t writable = pa_stream_writable_size(s_->stream);
    if (writable == size_t(-1))
        return PLAT_EP_E_DEVICE_INVALIDATED;
    // The stream may ask for more than bufferFrames; without the limit the unsigned subtraction
    // below would wrap. With a buffer of 1920 frames, room for 960 gives a padding of 960, and
    // room for 2400 gives 0.
    const uint32_t room = uint32_t(std::min<size_t>(writable / s_->format.blockAlign(), s_->bufferFrames));
    *frames = s_->bufferFrames - room;
    return PLAT_EP_OK;
}

int32_t PulseRenderClient::getBuffer(uint32_t frames, uint8_t** data)
{
    if (!data)
        return PLAT_EP_E_POINTER;
    if (granted_)
        return PLAT_EP_E_OUT_OF_ORDER;
    // The limit is the whole buffer, not the room free at the moment, which padding reports.
    if (frames > s_->bufferFrames)
        return PLAT_EP_E_BUFFER_TOO_LARGE;
    const size_t bytes = size_t(frames) * s_->format.blockAlign();
    // The buffer only grows. A resize may move it, so a pointer from an earlier getBuffer must not
    // be kept.
    if (buffer_.size() < bytes)
        buffer_.resize(bytes);
    // A request for zero frames lends nothing, so another getBuffer may follow without a release.
    granted_ = frames;
    *data = buffer_.data();
    return PLAT_EP_OK;
}

int32_t PulseRenderClient::releaseBuffer(uint32_t frames, uint32_t flags)
{
    // Fewer frames than lent are fine, and the rest is discarded. After this error the loan
    // stands, so the caller can release again with a valid count.
    if (frames > granted_)
        return PLAT_EP_E_INVALID_SIZE;
    granted_ = 0;
    const size_t bytes = size_t(frames) * s_->format.blockAlign();
    if (bytes == 0)
        return PLAT_EP_OK;
    // All-zero bytes are silence in both sample types that specOf lets through, so the caller need
    // not fill the buffer.
    if (flags & PLAT_BUFFER_SILENT)
        memset(buffer_.data(), 0, bytes);
    Core::Lock hold(s_->core->loop);
    // Without a free callback PulseAudio copies the data, so buffer_ can be lent again right after
    // this call.
    if (pa_stream_write(s_->stream, buffer_.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return PLAT_EP_E_DEVICE_INVALIDATED;
    return PLAT_EP_OK;
}

// Works on the device's details as they were when it was looked up. Until initialize succeeds s_
// is null, and the methods that need a stream return PLAT_EP_E_NOT_INITIALIZED.
class PulseAudioClient : public PlatAudioClient {
public:
    PulseAudioClient(std::shared_ptr<Core> core, Info info, PlatFlow flow)
        : core_(std::move(core)), info_(std::move(info)), flow_(flow)
    {
    }
    int32_t mixFormat(PlatMixFormat* out) override
    {
        if (!out)
            return PLAT_EP_E_POINTER;
        *out = formatOf(info_.spec, info_.map);
        return PLAT_EP_OK;
    }
    // Both values are fixed for every device and either pointer may be null. The period passed to
    // initialize is ignored as well; streams there work in hundredths of a second.
    int32_t devicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) override
    {
        if (defaultPeriod)
            *defaultPeriod = 100000;
        if (minimumPeriod)
            *minimumPeriod = 30000;
        return PLAT_EP_OK;
    }
    int32_t isFormatSupported(PlatShareMode mode, const PlatMixFormat& format, PlatMixFormat* closest) override
    {
        pa_sample_spec spec;
        if (mode == PLAT_SHARE_EXCLUSIVE)
            return PLAT_EP_E_EXCLUSIVE_MODE_NOT_ALLOWED;
        // The spec is only scratch space for the test. The suggested alternative is the mix
        // format, written only when the request is refused.
        if (!specOf(format, &spec)) {
            if (closest)
                *closest = formatOf(info_.spec, info_.map);
            return PLAT_EP_FALSE;
        }
        return PLAT_EP_OK; // the server converts any valid layout
    }
    int32_t initialize(PlatShareMode mode, uint32_t streamFlags, int64_t bufferDuration, int64_t /*period*/,
                       const PlatMixFormat& format) override
    {
        if (s_)
            return PLAT_EP_E_ALREADY_INITIALIZED;
        if (mode == PLAT_SHARE_EXCLUSIVE)
            return PLAT_EP_E_EXCLUSIVE_MODE_NOT_ALLOWED;
        const bool loopback = (streamFlags & PLAT_STREAM_LOOPBACK) != 0;
        // Loopback records what a sink plays, so it makes sense only on a render endpoint. The
        // stream then becomes a capture stream.
        if (loopback && flow_ != PLAT_FLOW_RENDER)
            return PLAT_EP_E_WRONG_ENDPOINT_TYPE;
        pa_sample_spec spec;
        if (!specOf(format, &spec))
            return PLAT_EP_E_UNSUPPORTED_FORMAT;
        pa_channel_map map;
        // With an equal channel count the device's own positions are kept. Otherwise a default
        // layout is used: a two-channel request on a six-channel sink gets plain stereo, and the
        // server remixes.
        if (format.channels == info_.spec.channels)
            map = info_.map;
        else
            pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        auto s = std::make_shared<PulseStream>();
        s->core = core_;
        s->format = format;
        s->capture = loopback || flow_ == PLAT_FLOW_CAPTURE;
        const uint32_t block = format.blockAlign();
        // A hundredth of a second: 48000 Hz gives 480 frames, or 1920 bytes with 4-byte blocks.
        // The minimum of one frame keeps the size above zero for rates below 100.
        const uint32_t periodBytes = std::max<uint32_t>(1, format.rate / 100) * block;
        const int64_t duration = std::max<int64_t>(bufferDuration, 400000); // at least 40 ms
        // Durations count in 100 ns units, so the minimum of 400000 at 48000 Hz gives 400000 *
        // 48000 / 10000000 = 1920 frames.
        s->bufferFrames = uint32_t(duration * format.rate / 10000000);
        // Held until the stream is ready, apart from the waits, so no state change can slip
        // between a test and the wait after it.
        Core::Lock hold(core_->loop);
        s->stream = pa_stream_new(core_->ctx, s->capture ? "VY7 voice capture" : "VY7 voice playback", &spec, &map);
        if (!s->stream)
            return PLAT_EP_E_UNSUPPORTED_FORMAT;
        pa_stream_set_state_callback(s->stream, PulseStream::stateChanged, s.get());
        pa_buffer_attr attr;
        // The value -1 leaves the maximum length to the server. Of the sizes below, fragsize
        // applies to recording, tlength and minreq to playback.
        attr.maxlength = uint32_t(-1);
        attr.fragsize = periodBytes;
        attr.tlength = s->bufferFrames * block;
        attr.minreq = periodBytes;
        attr.prebuf = 0; // an empty buffer never stops the stream
        // The stream starts corked, so no audio flows until start() uncorks it. The latency flag
        // lets the server adjust the device's latency to the sizes asked for.
        const pa_stream_flags_t flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        int rc;
        if (s->capture) {
            pa_stream_set_read_callback(s->stream, PulseStream::wake, s.get());
            const std::string source = loopback ? info_.monitor : info_.name;
            rc = pa_stream_connect_record(s->stream, source.c_str(), &attr, flags);
        } else {
            pa_stream_set_write_callback(s->stream, PulseStream::wake, s.get());
            rc = pa_stream_connect_playback(s->stream, info_.name.c_str(), &attr, flags, nullptr, nullptr);
        }
        if (rc == 0) {
            // A successful connect call only sends the request. The outcome shows in the stream's
            // state, which stateChanged signals on each change.
            for (;;) {
                const pa_stream_state_t st = pa_stream_get_state(s->stream);
                if (st == PA_STREAM_READY)
                    break;
                if (!PA_STREAM_IS_GOOD(st)) {
                    rc = -1;
                    break;
                }
                pa_threaded_mainloop_wait(core_->loop);
            }
        }
        if (rc != 0) {
            // Read before the clean-up, since later calls on the context may change it.
            const int error = pa_context_errno(core_->ctx);
            pa_stream_set_state_callback(s->stream, nullptr, nullptr);
            pa_stream_set_read_callback(s->stream, nullptr, nullptr);
            pa_stream_set_write_callback(s->stream, nullptr, nullptr);
            pa_stream_unref(s->stream);
            // The reference is already given up; null keeps the destructor of PulseStream from
            // releasing it a second time.
            s->stream = nullptr;
            return error == PA_ERR_ACCESS ? PLAT_EP_E_ACCESSDENIED : PLAT_EP_E_DEVICE_INVALIDATED;
        }
        if (!s->capture) {
            const pa_buffer_attr* got = pa_stream_get_buffer_attr(s->stream);
            // The server may grant a longer buffer than requested, and the larger count is used.
            // With 4-byte blocks, a grant of 9600 bytes gives 2400 frames and replaces 1920.
            if (got && got->tlength != uint32_t(-1))
                s->bufferFrames = std::max<uint32_t>(got->tlength / block, s->bufferFrames);
        }
        // Stored only on success, so a failed initialize can be tried again, while a second one
        // after success is refused.
        s_ = std::move(s);
        return PLAT_EP_OK;
    }
    int32_t bufferSize(uint32_t* frames) override
    {
        if (!s_)
            return PLAT_EP_E_NOT_INITIALIZED;
        *frames = s_->bufferFrames;
        return PLAT_EP_OK;
    }
    int32_t streamLatency(int64_t* latency) override
    {
        if (!s_)
            return PLAT_EP_E_NOT_INITIALIZED;
        Core::Lock hold(core_->loop);
        pa_usec_t usec = 0;
        // The latency comes in microseconds and is multiplied by ten for 100 ns units: 20000
        // becomes 200000. If it is unknown or negative, the caller gets 0 and still PLAT_EP_OK.
        int negative = 0;
        *latency = pa_stream_get_latency(s_->stream, &usec, &negative) == 0 && !negative ? int64_t(usec) * 10 : 0;
        return PLAT_EP_OK;
    }
    int32_t setEventHandle(PlatEndpointEvent* event) override
    {
        if (!s_)
            return PLAT_EP_E_NOT_INITIALIZED;
        // Null is allowed and turns the signalling off.
        s_->event.store(event);
        return PLAT_EP_OK;
    }
    int32_t start() override { return cork(false); }
    int32_t stop() override { return cork(true); }
    int32_t captureClient(std::unique_ptr<PlatCaptureClient>* out) override
    {
        if (!s_)
            return PLAT_EP_E_NOT_INITIALIZED;
        // Decided by the stream's direction, not the endpoint's: a render device initialized for
        // loopback gives a capture client and refuses a render client.
        if (!s_->capture)
            return PLAT_EP_E_WRONG_ENDPOINT_TYPE;
        *out = std::make_unique<PulseCaptureClient>(s_);
        return PLAT_EP_OK;
    }
    int32_t renderClient(std::unique_ptr<PlatRenderClient>* out) override
    {
        if (!s_)
            return PLAT_EP_E_NOT_INITIALIZED;
        if (s_->capture)
            return PLAT_EP_E_WRONG_ENDPOINT_TYPE;
        *out = std::make_unique<PulseRenderClient>(s_);
        return PLAT_EP_OK;
    }

private:
    int32_t cork(bool on)
    {
        if (!s_)
            return PLAT_EP_E_NOT_INITIALIZED;
        Core::Lock hold(core_->loop);
        pa_operation* op = pa_stream_cork(s_->stream, on ? 1 : 0, PulseStream::done, s_.get());
        if (!op)
            return PLAT_EP_E_DEVICE_INVALIDATED;
        // Sleeps until the server has answered, so the request is over when start() or stop()
        // returns.
        core_->await(op);
        return PLAT_EP_OK;
    }
    std::shared_ptr<Core> core_;
    Info info_;
    PlatFlow flow_;
    std::shared_ptr<PulseStream> s_;
};

// A snapshot of one sink or source. Its name, description and format stay as they were at look-up,
// while sessions and their volumes are read from the server on each call.
class PulseDevice : public PlatEndpointDevice {
public:
    PulseDevice(std::shared_ptr<Core> core, Info info, PlatFlow flow) : core_(std::move(core)), info_(std::move(info)), flow_(flow) {}
    int32_t id(std::string* out) override
    {
        // The PulseAudio name serves as the endpoint's id; PulseBackend::device takes the same
        // string to find the device again.
        if (info_.name.empty())
            return PLAT_EP_E_FAIL;
        *out = info_.name;
        return PLAT_EP_OK;
    }
    int32_t friendlyName(std::string* out) override
    {
        *out = info_.description;
        return PLAT_EP_OK;
    }
    PlatFlow flow() const override { return flow_; }
    int32_t activate(std::unique_ptr<PlatAudioClient>* out) override
    {
        *out = std::make_unique<PulseAudioClient>(core_, info_, flow_);
        return PLAT_EP_OK;
    }

    struct Inputs {
        Core* core;
        uint32_t sink;
        uint32_t own;
        // The three vectors run in parallel: one position in each describes the same sink input.
        std::vector<PlatAudioSession> found;
        std::vector<pa_cvolume> volumes;
        std::vector<uint32_t> indices;
    };
    static void inputListed(pa_context*, const pa_sink_input_info* i, int eol, void* u)
    {
        auto* in = static_cast<Inputs*>(u);
        if (eol) {
            pa_threaded_mainloop_signal(in->core->loop, 0);
            return;
        }
        // Keeps only inputs that play on this sink, and leaves out those of this program's own
        // connection. If the own index is unknown, nothing is left out on that ground.
        if (!i || i->sink != in->sink || (in->own != PA_INVALID_INDEX && i->client == in->own))
            return;
        PlatAudioSession s;
        // The input's index as text is the key that sessionVolume and setSessionVolume look for.
        // Once the input has ended, the key is no longer found.
        s.key = std::to_string(i->index);
        const char* pid = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        s.processId = pid ? uint32_t(strtoul(pid, nullptr, 10)) : 0;
        // Streams of one client share a group: two inputs of client 12 both get "client 12". An
        // input without a client forms a group of its own.
        s.grouping = i->client == PA_INVALID_INDEX ? s.key : "client " + std::to_string(i->client);
        s.state = i->corked ? 0 : 1;
        s.muted = i->mute != 0;
        // The channels are averaged into one value, which is then converted from PulseAudio's
        // scale to a linear factor.
        s.volume = float(pa_sw_volume_to_linear(pa_cvolume_avg(&i->volume)));
        in->found.push_back(s);
        in->volumes.push_back(i->volume);
        in->indices.push_back(i->index);
    }
    Inputs readInputs()
    {
        Inputs in{core_.get(), info_.index, PA_INVALID_INDEX, {}, {}, {}};
        Core::Lock hold(core_->loop);
        in.own = pa_context_get_index(core_->ctx);
        core_->await(pa_context_get_sink_input_info_list(core_->ctx, inputListed, &in));
        return in;
    }
    int32_t sessions(std::vector<PlatAudioSession>* out) override
    {
        if (flow_ != PLAT_FLOW_RENDER)
            return PLAT_EP_E_WRONG_ENDPOINT_TYPE;
        *out = readInputs().found;
        return PLAT_EP_OK;
    }
    int32_t sessionVolume(const std::string& key, float* volume) override
    {
        const Inputs in = readInputs();
        for (const PlatAudioSession& s : in.found)
            if (s.key == key) {
                *volume = s.volume;
                return PLAT_EP_OK;
            }
        return PLAT_EP_E_NOTFOUND;
    }
    static void setDone(pa_context*, int, void* u) { pa_threaded_mainloop_signal(static_cast<Core*>(u)->loop, 0); }
    int32_t setSessionVolume(const std::string& key, float volume) override
    {
        // The inputs are read afresh, under a lock that readInputs releases again, so the write
        // below takes its own.
        const Inputs in = readInputs();
        for (size_t i = 0; i < in.found.size(); i++) {
            if (in.found[i].key != key)
                continue;
            // The copy supplies the channel count; every channel then gets the same level, so a
            // previous balance is not kept. A volume of 1.5 is limited to 1.0 and -0.2 to 0.0.
            pa_cvolume cv = in.volumes[i];
            pa_cvolume_set(&cv, cv.channels, pa_sw_volume_from_linear(std::clamp(double(volume), 0.0, 1.0)));
            Core::Lock hold(core_->loop);
            core_->await(pa_context_set_sink_input_volume(core_->ctx, in.indices[i], &cv, setDone, core_.get()));
            return PLAT_EP_OK;
        }
        return PLAT_EP_E_NOTFOUND;
    }

private:
    std::shared_ptr<Core> core_;
    Info info_;
    PlatFlow flow_;
};

class PulseBackend : public PlatEndpointBackend {
public:
    explicit PulseBackend(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    // Devices and streams can keep the Core alive after the backend is gone, so the notifications
    // are ended here and not left to Core's destructor.
    ~PulseBackend() override
    {
        {
            Core::Lock hold(core_->loop);
            pa_context_set_subscribe_callback(core_->ctx, nullptr, nullptr);
        }
        // A look-up already under way may still reach notify, which then finds no listeners. Code
        // that needs both locks must take the loop lock first, as the loop's thread holds it when
        // notify takes this one.
        std::lock_guard<std::mutex> hold(core_->listenerLock);
        core_->listeners.clear();
    }
    int32_t enumerate(PlatFlow flow, std::vector<std::shared_ptr<PlatEndpointDevice>>* out) override
    {
        if (!out)
            return PLAT_EP_E_POINTER;
        out->clear();
        std::vector<Info> found;
        {
            Core::Lock hold(core_->loop);
            found = flow == PLAT_FLOW_RENDER ? core_->listSinks() : core_->listSources();
        }
        // Monitor sources are left out of the capture list; what a sink plays is reached through
        // loopback on the render device.
        for (Info& i : found)
            if (!i.isMonitor)
                out->push_back(std::make_shared<PulseDevice>(core_, std::move(i), flow));
        return PLAT_EP_OK;
    }
    // The role is ignored, as the server has one default for each direction. The name is read
    // first and looked up in a second request, so a device that vanishes in between gives
    // PLAT_EP_E_NOTFOUND.
    int32_t defaultEndpoint(PlatFlow flow, PlatRole, std::shared_ptr<PlatEndpointDevice>* out) override
    {
        std::string name;
        {
            Core::Lock hold(core_->loop);
            const Core::Defaults d = core_->readDefaults();
            name = flow == PLAT_FLOW_RENDER ? d.sink : d.source;
        }
        if (name.empty())
            return PLAT_EP_E_NOTFOUND;
        return find(name, flow, out);
    }
    int32_t device(const std::string& id, std::shared_ptr<PlatEndpointDevice>* out) override
    {
        // Sinks are searched before sources, so a name found in both directions yields the render
        // device.
        if (find(id, PLAT_FLOW_RENDER, out) == PLAT_EP_OK)
            return PLAT_EP_OK;
        return find(id, PLAT_FLOW_CAPTURE, out);
    }
    int32_t registerListener(PlatEndpointListener* listener) override
    {
        std::lock_guard<std::mutex> hold(core_->listenerLock);
        // Registering twice has no effect, so a listener gets each notification once.
        if (std::find(core_->listeners.begin(), core_->listeners.end(), listener) == core_->listeners.end())
            core_->listeners.push_back(listener);
        return PLAT_EP_OK;
    }
    int32_t unregisterListener(PlatEndpointListener* listener) override
    {
        // With the lock obtained no notification is running, and later ones no longer see the
        // listener, so it may be destroyed after this returns.
        std::lock_guard<std::mutex> hold(core_->listenerLock);
        auto& l = core_->listeners;
        l.erase(std::remove(l.begin(), l.end(), listener), l.end());
        return PLAT_EP_OK;
    }

private:
    int32_t find(const std::string& id, PlatFlow flow, std::shared_ptr<PlatEndpointDevice>* out)
    {
        if (!out)
            return PLAT_EP_E_POINTER;
        std::vector<Info> found;
        {
            Core::Lock hold(core_->loop);
            found = flow == PLAT_FLOW_RENDER ? core_->listSinks() : core_->listSources();
        }
        // Monitors are not filtered here: one can be opened by its name or as the default source,
        // though enumerate leaves it out.
        for (Info& i : found)
            if (i.name == id) {
                *out = std::make_shared<PulseDevice>(core_, std::move(i), flow);
                return PLAT_EP_OK;
            }
        return PLAT_EP_E_NOTFOUND;
    }
    std::shared_ptr<Core> core_;
};

} // namespace

// Connects to the server and returns null on failure. Whatever was built by then is taken down by
// Core's destructor when the shared pointer goes.
std::unique_ptr<PlatEndpointBackend> platPulseBackendStart()
{
    auto core = std::make_shared<Core>();
    core->loop = pa_threaded_mainloop_new();
    if (!core->loop)
        return nullptr;
    core->ctx = pa_context_new(pa_threaded_mainloop_get_api(core->loop), "VY7 voice");
    if (!core->ctx)
        return nullptr;
    // Set before connecting so that no state change is missed. The loop's thread is not running
    // yet, so these calls need no lock.
    pa_context_set_state_callback(core->ctx, Core::stateChanged, core.get());
    // A null server name means the default server. With this flag the library does not launch a
    // server when none is running.
    if (pa_context_connect(core->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        fprintf(stderr, "PulseAudio: no server: %s\n", pa_strerror(pa_context_errno(core->ctx)));
        return nullptr;
    }
    if (pa_threaded_mainloop_start(core->loop) < 0)
        return nullptr;
    bool ready = false;
    {
        Core::Lock hold(core->loop);
        for (;;) {
            const pa_context_state_t st = pa_context_get_state(core->ctx);
            if (st == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(st)) {
                fprintf(stderr, "PulseAudio: no server: %s\n", pa_strerror(pa_context_errno(core->ctx)));
                pa_context_set_state_callback(core->ctx, nullptr, nullptr);
                break;
            }
            pa_threaded_mainloop_wait(core->loop);
        }
    }
    // The core's destructor stops the loop, which it must not do under the loop's lock.
    if (!ready)
        return nullptr;
    {
        Core::Lock hold(core->loop);
        // The maps are filled before events are handled. Otherwise the first change of a device
        // already present would be reported as an added one.
        for (const Info& i : core->listSinks())
            core->sinks[i.index] = i;
        for (const Info& i : core->listSources())
            core->sources[i.index] = i;
        const Core::Defaults d = core->readDefaults();
        core->defaultSink = d.sink;
        core->defaultSource = d.source;
        // The handler is in place before the subscription is requested, so the first event already
        // finds it.
        pa_context_set_subscribe_callback(core->ctx, Core::subscribed, core.get());
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        pa_operation* op = pa_context_subscribe(core->ctx, mask, nullptr, nullptr);
        // The answer is not awaited; events begin to arrive once the server has handled the
        // request.
        if (op)
            pa_operation_unref(op);
    }
    return std::make_unique<PulseBackend>(core);
}
