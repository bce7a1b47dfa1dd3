/*
 * Simulates audio endpoints in memory: a backend holds a map of endpoints, devices activate
 * clients on them, and clients hand out capture or render streams. Time enters through
 * advanceLocked, called by advance() or by the ticker thread, which credits frames to capture
 * streams, drains render streams and sets their events. Rendered bytes go from releaseBuffer to
 * the kept output, the WAV file and the queue that loopback streams read. A stream must be
 * initialised before it can be started or asked for its capture or render client. Streams and the
 * endpoint map are guarded by one lock, listeners by another, and listeners are called after the
 * first is released.
 */
#include "platform/plat_endpoint_null.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters: 0x44 0xAC reads as
// 0xAC44, 44100.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
// Takes 32 bits and keeps the low 16, which lets put32 pass its value whole for the lower half.
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Ignores the channel mask and how float is spelled: a plain float tag and an extensible one with
// the float sub-format compare equal.
bool sameStreamFormat(const PlatMixFormat& a, const PlatMixFormat& b)
{
    auto isFloat = [](const PlatMixFormat& f) {
        return f.tag == PLAT_FORMAT_IEEE_FLOAT || (f.tag == PLAT_FORMAT_EXTENSIBLE && f.subFormat == PLAT_SUBFORMAT_IEEE_FLOAT);
    };
    return a.channels == b.channels && a.rate == b.rate && a.bits == b.bits && isFloat(a) == isFloat(b);
}

// A 44-byte header of a plain WAV; extensible formats are written as their plain tag.
void wavHeader(uint8_t* h, const PlatMixFormat& f, uint32_t dataBytes)
{
    const bool isFloat = f.tag == PLAT_FORMAT_IEEE_FLOAT || (f.tag == PLAT_FORMAT_EXTENSIBLE && f.subFormat == PLAT_SUBFORMAT_IEEE_FLOAT);
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    put32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, isFloat ? PLAT_FORMAT_IEEE_FLOAT : PLAT_FORMAT_PCM);
    put16(h + 22, f.channels);
    put32(h + 24, f.rate);
    put32(h + 28, f.rate * f.blockAlign());
    put16(h + 32, f.blockAlign());
    put16(h + 34, f.bits);
    memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

} // namespace

// Walks the chunks until the first data chunk, which ends the search. *format and *data are
// written just before success, so a failed call leaves them as they were; any of the three
// pointers may be null.
bool platReadWav(const std::string& path, PlatMixFormat* format, std::vector<uint8_t>* data, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot be read");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    bool haveFormat = false;
    PlatMixFormat f;
    size_t at = 12;
    // A chunk needs its 8-byte header to fit; fewer bytes than that at the end of the file are
    // ignored.
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t size = le32(chunk + 4);
        const size_t body = at + 8;
        // Compared by subtraction, as body + size could wrap where size_t has 32 bits. The loop
        // condition keeps body within the file, so the difference cannot go below zero.
        if (size > bytes.size() - body)
            return fail("a chunk runs past the end of the file");
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return fail("format chunk too short");
            const uint8_t* p = bytes.data() + body;
            uint16_t tag = le16(p);
            f.channels = le16(p + 2);
            f.rate = le32(p + 4);
            f.bits = le16(p + 14);
            if (tag == PLAT_FORMAT_EXTENSIBLE) {
                // 40 bytes are the 16 basic ones, a 2-byte extension length and 22 bytes of
                // extension, so the reads at offsets 20 and 24 stay inside the chunk.
                if (size < 40)
                    return fail("extensible format chunk too short");
                f.channelMask = le32(p + 20);
                tag = le16(p + 24); // the sub-format's first two bytes are its plain tag
            }
            if (tag == PLAT_FORMAT_PCM && f.bits == 16) {
                f.tag = PLAT_FORMAT_PCM;
                f.subFormat = PLAT_SUBFORMAT_NONE;
            } else if (tag == PLAT_FORMAT_IEEE_FLOAT && f.bits == 32) {
                // Float comes out as extensible even when the file has the plain tag, and PCM
                // comes out as plain even from an extensible file, so callers meet just two forms.
                f.tag = PLAT_FORMAT_EXTENSIBLE;
                f.subFormat = PLAT_SUBFORMAT_IEEE_FLOAT;
            } else {
                return fail("only 16-bit PCM and 32-bit float are read");
            }
            // 32 is the number of bits in the channel mask. Zero channels must be refused before
            // the frame size is used as a divisor below.
            if (f.channels == 0 || f.channels > 32 || f.rate == 0 || f.rate > 768000)
                return fail("channel count or rate out of range");
            // A mask that is missing or disagrees with the channel count is replaced by the lowest
            // bits: 2 channels give (1 << 2) - 1 = 3. 32 channels are a case of their own, because
            // shifting a 32-bit value by 32 is undefined.
            if (f.tag != PLAT_FORMAT_EXTENSIBLE || f.channelMask == 0 || __builtin_popcount(f.channelMask) != f.channels)
                f.channelMask = f.channels >= 32 ? 0xFFFFFFFFu : (1u << f.channels) - 1;
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail("data before the format chunk");
            // Drops an incomplete last frame: 10 bytes of 4-byte frames become 8.
            const uint32_t whole = size - size % f.blockAlign();
            if (data)
                data->assign(bytes.begin() + long(body), bytes.begin() + long(body + whole));
            if (format)
                *format = f;
            return true;
        }
        // Chunks start on even offsets and the padding byte is not counted in size: a 5-byte body
        // is followed by one more byte to skip.
        at = body + size + (size & 1);
    }
    return fail("no data chunk");
}

// Held by shared_ptr from the map, the devices and the streams, so it outlives its removal from
// the map while one of them still refers to it.
struct PlatNullBackend::Endpoint {
    PlatNullEndpointSpec spec;
    // Checked when devices are listed or a stream is initialised; a stream already started goes on
    // whatever the state becomes.
    uint32_t state = PLAT_DEVICE_ACTIVE;
    std::vector<PlatAudioSession> sessions;
    std::vector<uint8_t> rendered;  // kept render output
    std::vector<uint8_t> monitor;   // render output not yet read by loopback streams
    // Initialised loopback streams on this endpoint; render output is copied to monitor while this
    // is above zero.
    int loopbacks = 0;
};

// State of one stream, shared by the audio client and the capture or render clients it creates.
// Apart from construction and destruction it is touched under Shared::lock.
struct PlatNullBackend::Stream {
    std::shared_ptr<Endpoint> endpoint;
    PlatMixFormat format;
    bool capture = true;
    bool loopback = false;
    bool initialized = false;
    bool started = false;
    // Frames in a capture packet, 10 ms at the stream's rate once initialize has run.
    uint32_t period = 480;
    // Capacity for render: queued stays at or below it.
    uint32_t bufferFrames = 0;
    // Borrowed: the event must stay alive until it is replaced or the audio client is destroyed.
    PlatEndpointEvent* event = nullptr;
    // capture: frames the clock made available and not yet read; offset into the source
    uint64_t available = 0;
    // In bytes, unlike available, and it may run past the end of the source, where packets turn to
    // silence.
    size_t readOffset = 0;
    uint32_t pendingFrames = 0; // a packet handed out by getBuffer
    std::vector<uint8_t> packet;
    // render: frames queued for the device
    uint32_t queued = 0;
    // Frames promised by the render getBuffer and not yet released; zero means no buffer is out.
    uint32_t granted = 0;
    std::vector<uint8_t> writeBuffer;
    FILE* wav = nullptr;
    uint32_t wavBytes = 0;
    // Part of a frame left over by the last clock step, in millionths of a frame.
    uint64_t microRemainder = 0;

    ~Stream() { closeWav(); }
    // The header was first written with a data size of 0, so it is written again now that wavBytes
    // is known. Clearing wav makes a second call do nothing, which matters because both the
    // client's destructor and ~Stream call this.
    void closeWav()
    {
        if (!wav)
            return;
        uint8_t header[44];
        wavHeader(header, format, wavBytes);
        fseek(wav, 0, SEEK_SET);
        fwrite(header, 1, sizeof header, wav);
        fclose(wav);
        wav = nullptr;
    }
};

// Kept alive together by the backend, its ticker thread, and the devices and clients handed out,
// so those objects can outlast the backend itself.
struct PlatNullBackend::Shared {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Endpoint>> endpoints;
    // Default endpoint ids, indexed by PlatFlow, so a flow used here must be 0 or 1. An id may
    // name an endpoint that is gone; defaultEndpoint checks it on use.
    std::string defaults[2];
    // Weak, so the clock does not keep streams alive; expired entries are erased on the next step.
    std::vector<std::weak_ptr<Stream>> streams;
    bool realTime = false;
    bool ending = false;
    std::condition_variable tick;

    // The caller must hold lock. Stopped streams gain no frames and their event is left alone.
    void advanceLocked(uint64_t micros)
    {
        for (auto it = streams.begin(); it != streams.end();) {
            std::shared_ptr<Stream> s = it->lock();
            if (!s) {
                it = streams.erase(it);
                continue;
            }
            ++it;
            if (!s->started)
                continue;
            // Carrying the remainder keeps short steps from losing time. At 44100 Hz a step of
            // 5000 µs is 220500000 units: 220 frames with 500000 left over. The next such step
            // reaches 221000000 and gives 221 frames.
            const uint64_t units = micros * s->format.rate + s->microRemainder;
            const uint64_t frames = units / 1000000;
            s->microRemainder = units % 1000000;
            bool wake = false;
            // Captured samples become due with time, and the reader is woken once a full period is
            // there.
            if (s->capture && !s->loopback) {
                s->available += frames;
                wake = s->available >= s->period;
            } else if (s->capture) {
                // Loopback depends on what was rendered, not on elapsed frames; the clock step is
                // just the moment at which the queue is looked at.
                wake = s->endpoint->monitor.size() >= size_t(s->period) * s->format.blockAlign();
            } else {
                // The minimum is taken in 64 bits before narrowing, so a long step empties the
                // queue and cannot push it below zero.
                const uint32_t drained = uint32_t(std::min<uint64_t>(frames, s->queued));
                s->queued -= drained;
                // Wakes the writer even when nothing was queued; otherwise one that waits before
                // its first write would not be prompted.
                wake = frames > 0;
            }
            if (wake && s->event)
                s->event->set();
        }
    }
};

namespace {

// Reads a stream packet by packet: getBuffer lends a packet and releaseBuffer consumes it. The
// pointer lent belongs to the stream or its endpoint and is meant for use until the release.
class NullCaptureClient : public PlatCaptureClient {
public:
    NullCaptureClient(std::shared_ptr<PlatNullBackend::Shared> shared, std::shared_ptr<PlatNullBackend::Stream> stream)
        : shared_(std::move(shared)), s_(std::move(stream))
    {
    }
    int32_t nextPacketSize(uint32_t* frames) override
    {
        if (!frames)
            return PLAT_EP_E_POINTER;
        std::lock_guard<std::mutex> hold(shared_->lock);
        *frames = pendingLocked();
        return PLAT_EP_OK;
    }
    int32_t getBuffer(const uint8_t** data, uint32_t* frames, uint32_t* flags) override
    {
        if (!data || !frames)
            return PLAT_EP_E_POINTER;
        std::lock_guard<std::mutex> hold(shared_->lock);
        // One packet at a time: a second call could overwrite the packet buffer the caller is
        // still reading.
        if (s_->pendingFrames)
            return PLAT_EP_E_OUT_OF_ORDER;
        const uint32_t n = pendingLocked();
        if (flags)
            *flags = 0;
        if (n == 0) {
            *data = nullptr;
            *frames = 0;
            return PLAT_EP_BUFFER_EMPTY;
        }
        const size_t bytes = size_t(n) * s_->format.blockAlign();
        // A loopback packet starts at the front of monitor, since releaseBuffer erases what was
        // read; a file source stays whole and is read at a moving offset.
        std::vector<uint8_t>& source = s_->loopback ? s_->endpoint->monitor : s_->endpoint->spec.samples;
        const size_t offset = s_->loopback ? 0 : s_->readOffset;
        // Bytes that really exist, with the offset tested first so that the subtraction cannot
        // wrap. With 1920-byte packets and a 5000-byte source, the third packet starts at 3840 and
        // has 1160 bytes; the other 760 are zeroed below.
        const size_t have = offset < source.size() ? std::min(bytes, source.size() - offset) : 0;
        s_->pendingFrames = n;
        *frames = n;
        // A file's samples never change: a whole packet of them is handed out in place.
        if (!s_->loopback && have == bytes) {
            *data = source.data() + offset;
            return PLAT_EP_OK;
        }
        // Loopback data is copied because a render stream may append to monitor once the lock is
        // released, which can move its storage under the reader.
        if (s_->packet.size() < bytes)
            s_->packet.resize(bytes);
        if (have)
            memcpy(s_->packet.data(), source.data() + offset, have);
        if (have < bytes) {
            memset(s_->packet.data() + have, 0, bytes - have); // past the file: silence
            // Flagged when the whole packet lies past the end; a packet holding the last real
            // samples is not.
            if (flags && have == 0)
                *flags = PLAT_BUFFER_SILENT;
        }
        *data = s_->packet.data();
        return PLAT_EP_OK;
    }
    // Takes the whole packet or 0 frames. Releasing 0 consumes nothing, so the next getBuffer
    // starts at the same frame again.
    int32_t releaseBuffer(uint32_t frames) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (frames != s_->pendingFrames && frames != 0)
            return PLAT_EP_E_INVALID_SIZE;
        const size_t bytes = size_t(frames) * s_->format.blockAlign();
        if (s_->loopback) {
            std::vector<uint8_t>& m = s_->endpoint->monitor;
            m.erase(m.begin(), m.begin() + long(std::min(bytes, m.size())));
        } else {
            // Moves on past the end of the samples too, so a finished file yields silence at the
            // clock's pace instead of stopping or looping.
            s_->readOffset += bytes;
            s_->available -= frames;
        }
        s_->pendingFrames = 0;
        return PLAT_EP_OK;
    }

private:
    // The caller must hold the lock. Reports one full period or nothing: with a period of 480, 479
    // available frames give 0, while 1000 give 480 and after its release another 480, leaving 40.
    uint32_t pendingLocked() const
    {
        if (!s_->started)
            return 0;
        if (s_->loopback) {
            const size_t frames = s_->endpoint->monitor.size() / s_->format.blockAlign();
            return frames >= s_->period ? s_->period : 0;
        }
        return s_->available >= s_->period ? s_->period : 0;
    }
    std::shared_ptr<PlatNullBackend::Shared> shared_;
    std::shared_ptr<PlatNullBackend::Stream> s_;
};

// Output reaches its destinations at releaseBuffer, without waiting for the clock; queued merely
// models how full the device buffer is.
class NullRenderClient : public PlatRenderClient {
public:
    NullRenderClient(std::shared_ptr<PlatNullBackend::Shared> shared, std::shared_ptr<PlatNullBackend::Stream> stream)
        : shared_(std::move(shared)), s_(std::move(stream))
    {
    }
    int32_t padding(uint32_t* frames) override
    {
        if (!frames)
            return PLAT_EP_E_POINTER;
        std::lock_guard<std::mutex> hold(shared_->lock);
        *frames = s_->queued;
        return PLAT_EP_OK;
    }
    int32_t getBuffer(uint32_t frames, uint8_t** data) override
    {
        if (!data)
            return PLAT_EP_E_POINTER;
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (s_->granted)
            return PLAT_EP_E_OUT_OF_ORDER;
        // queued cannot exceed bufferFrames, because it grows by no more than was granted here, so
        // the subtraction does not wrap.
        if (frames > s_->bufferFrames - s_->queued)
            return PLAT_EP_E_BUFFER_TOO_LARGE;
        const size_t bytes = size_t(frames) * s_->format.blockAlign();
        // Grows to the largest request and is reused, so it may still hold the samples of an
        // earlier write.
        if (s_->writeBuffer.size() < bytes)
            s_->writeBuffer.resize(bytes);
        s_->granted = frames;
        *data = s_->writeBuffer.data();
        return PLAT_EP_OK;
    }
    int32_t releaseBuffer(uint32_t frames, uint32_t flags) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        // Fewer frames than granted may be released, even none: of 480 granted, releasing 200
        // writes and queues 200 and gives up the rest.
        if (frames > s_->granted)
            return PLAT_EP_E_INVALID_SIZE;
        const size_t bytes = size_t(frames) * s_->format.blockAlign();
        // The buffer may hold old samples, so a silent release has to clear it before it is copied
        // on.
        if (flags & PLAT_BUFFER_SILENT)
            memset(s_->writeBuffer.data(), 0, bytes);
        PlatNullBackend::Endpoint& e = *s_->endpoint;
        if (e.spec.keepRendered)
            e.rendered.insert(e.rendered.end(), s_->writeBuffer.begin(), s_->writeBuffer.begin() + long(bytes));
        // Copied just while a loopback stream is initialised; without one nothing would take the
        // bytes out again.
        if (e.loopbacks > 0)
            e.monitor.insert(e.monitor.end(), s_->writeBuffer.begin(), s_->writeBuffer.begin() + long(bytes));
        if (s_->wav && bytes) {
            fwrite(s_->writeBuffer.data(), 1, bytes, s_->wav);
            s_->wavBytes += uint32_t(bytes);
        }
        // From here padding() counts these frames until clock steps drain them.
        s_->queued += frames;
        s_->granted = 0;
        return PLAT_EP_OK;
    }

private:
    std::shared_ptr<PlatNullBackend::Shared> shared_;
    std::shared_ptr<PlatNullBackend::Stream> s_;
};

// Creates a stream at construction and sets it up in initialize, which can succeed once. Capture
// and render clients share the stream, so they stay valid objects after this client is destroyed.
class NullAudioClient : public PlatAudioClient {
public:
    NullAudioClient(std::shared_ptr<PlatNullBackend::Shared> shared, std::shared_ptr<PlatNullBackend::Endpoint> endpoint)
        : shared_(std::move(shared)), s_(std::make_shared<PlatNullBackend::Stream>())
    {
        s_->endpoint = std::move(endpoint);
    }
    // Undoes initialize under the lock: once this returns, the clock no longer touches the
    // caller's event. The WAV is closed here and not left to ~Stream, because a render client may
    // still be holding the stream.
    ~NullAudioClient() override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (s_->loopback && s_->initialized)
            s_->endpoint->loopbacks--;
        s_->started = false;
        s_->initialized = false;
        s_->event = nullptr;
        s_->closeWav();
    }
    int32_t mixFormat(PlatMixFormat* out) override
    {
        if (!out)
            return PLAT_EP_E_POINTER;
        std::lock_guard<std::mutex> hold(shared_->lock);
        *out = s_->endpoint->spec.format;
        return PLAT_EP_OK;
    }
    // In units of 100 ns: 100000 is 10 ms and 30000 is 3 ms.
    int32_t devicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) override
    {
        if (defaultPeriod)
            *defaultPeriod = 100000;
        if (minimumPeriod)
            *minimumPeriod = 30000;
        return PLAT_EP_OK;
    }
    // In shared mode a mismatch is not an error: it returns PLAT_EP_FALSE and offers the
    // endpoint's format. Exclusive mode offers no alternative and leaves *closest alone.
    int32_t isFormatSupported(PlatShareMode mode, const PlatMixFormat& format, PlatMixFormat* closest) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        const PlatNullEndpointSpec& spec = s_->endpoint->spec;
        if (mode == PLAT_SHARE_EXCLUSIVE) {
            for (const PlatMixFormat& f : spec.exclusiveFormats)
                if (sameStreamFormat(f, format))
                    return PLAT_EP_OK;
            return PLAT_EP_E_UNSUPPORTED_FORMAT;
        }
        if (sameStreamFormat(spec.format, format))
            return PLAT_EP_OK;
        if (closest)
            *closest = spec.format;
        return PLAT_EP_FALSE;
    }
    // The refusals come before the first change to the stream, so after a failure the same client
    // can try again with another format or mode.
    int32_t initialize(PlatShareMode mode, uint32_t streamFlags, int64_t bufferDuration, int64_t /*period*/,
                       const PlatMixFormat& format) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        PlatNullBackend::Endpoint& e = *s_->endpoint;
        if (s_->initialized)
            return PLAT_EP_E_ALREADY_INITIALIZED;
        if (e.state != PLAT_DEVICE_ACTIVE)
            return PLAT_EP_E_DEVICE_INVALIDATED;
        // Loopback reads back what is rendered, so it needs a render endpoint, yet the stream
        // counts as capture from here on.
        const bool loopback = (streamFlags & PLAT_STREAM_LOOPBACK) != 0;
        if (loopback && e.spec.flow != PLAT_FLOW_RENDER)
            return PLAT_EP_E_WRONG_ENDPOINT_TYPE;
        if (mode == PLAT_SHARE_EXCLUSIVE) {
            bool accepted = false;
            for (const PlatMixFormat& f : e.spec.exclusiveFormats)
                accepted = accepted || sameStreamFormat(f, format);
            // An empty list means that exclusive mode is off for this endpoint; otherwise the
            // format is what was refused.
            if (!accepted)
                return e.spec.exclusiveFormats.empty() ? PLAT_EP_E_EXCLUSIVE_MODE_NOT_ALLOWED : PLAT_EP_E_UNSUPPORTED_FORMAT;
        } else {
            // Applies to shared mode; an exclusive request is judged by its format list alone.
            if (e.spec.denyAccess)
                return PLAT_EP_E_ACCESSDENIED;
            if (!sameStreamFormat(e.spec.format, format))
                return PLAT_EP_E_UNSUPPORTED_FORMAT;
        }
        // A format with zeros can match a spec that has the same zeros, but packet sizes need a
        // rate and a frame size above zero.
        if (format.channels == 0 || format.rate == 0 || format.bits == 0)
            return PLAT_EP_E_UNSUPPORTED_FORMAT;
        s_->format = format;
        s_->capture = loopback || e.spec.flow == PLAT_FLOW_CAPTURE;
        s_->loopback = loopback;
        // 10 ms of frames: 441 at 44100 Hz. Rates under 100 would give 0, hence the minimum of 1.
        s_->period = std::max<uint32_t>(1, format.rate / 100);
        const int64_t duration = std::max<int64_t>(bufferDuration, 200000); // at least 20 ms
        // Durations are in 100 ns units, 10000000 to the second: 200000 at 48000 Hz gives 960
        // frames.
        s_->bufferFrames = uint32_t(duration * format.rate / 10000000);
        // Copying to monitor begins now, before start(); the destructor takes this count back.
        if (loopback)
            e.loopbacks++;
        if (!s_->capture && !e.spec.wavPath.empty()) {
            s_->wav = fopen(e.spec.wavPath.c_str(), "wb");
            // A file that cannot be opened does not fail the stream; it plays on without one. The
            // header holds a size of 0 and reserves 44 bytes for closeWav to fill in.
            if (s_->wav) {
                uint8_t header[44];
                wavHeader(header, format, 0);
                fwrite(header, 1, sizeof header, s_->wav);
            } else {
                fprintf(stderr, "null audio: %s cannot be written\n", e.spec.wavPath.c_str());
            }
        }
        s_->initialized = true;
        // Enters the stream in the clock's list, once per stream since a second initialize is
        // refused.
        shared_->streams.push_back(s_);
        return PLAT_EP_OK;
    }
    int32_t bufferSize(uint32_t* frames) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (!s_->initialized)
            return PLAT_EP_E_NOT_INITIALIZED;
        *frames = s_->bufferFrames;
        return PLAT_EP_OK;
    }
    // A fixed 10 ms, whatever the buffer size.
    int32_t streamLatency(int64_t* latency) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (!s_->initialized)
            return PLAT_EP_E_NOT_INITIALIZED;
        *latency = 100000;
        return PLAT_EP_OK;
    }
    // Null detaches the event, as the clock tests the pointer before setting it.
    int32_t setEventHandle(PlatEndpointEvent* event) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (!s_->initialized)
            return PLAT_EP_E_NOT_INITIALIZED;
        s_->event = event;
        return PLAT_EP_OK;
    }
    int32_t start() override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (!s_->initialized)
            return PLAT_EP_E_NOT_INITIALIZED;
        if (s_->started)
            return PLAT_EP_E_NOT_STOPPED;
        s_->started = true;
        // Wakes the ticker at once instead of at its next 5 ms timeout; without real time nobody
        // is waiting.
        shared_->tick.notify_all();
        return PLAT_EP_OK;
    }
    // Keeps the read position, the queued frames and the clock remainder, so a later start()
    // resumes where the stream stood. Stopping twice is no error.
    int32_t stop() override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (!s_->initialized)
            return PLAT_EP_E_NOT_INITIALIZED;
        s_->started = false;
        return PLAT_EP_OK;
    }
    // Also serves loopback streams, which initialize marks as capture.
    int32_t captureClient(std::unique_ptr<PlatCaptureClient>* out) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (!s_->initialized)
            return PLAT_EP_E_NOT_INITIALIZED;
        if (!s_->capture)
            return PLAT_EP_E_WRONG_ENDPOINT_TYPE;
        *out = std::make_unique<NullCaptureClient>(shared_, s_);
        return PLAT_EP_OK;
    }
    int32_t renderClient(std::unique_ptr<PlatRenderClient>* out) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        if (!s_->initialized)
            return PLAT_EP_E_NOT_INITIALIZED;
        if (s_->capture)
            return PLAT_EP_E_WRONG_ENDPOINT_TYPE;
        *out = std::make_unique<NullRenderClient>(shared_, s_);
        return PLAT_EP_OK;
    }

private:
    std::shared_ptr<PlatNullBackend::Shared> shared_;
    std::shared_ptr<PlatNullBackend::Stream> s_;
};

// A handle on one endpoint that keeps it alive after removeEndpoint; activate still works then,
// but initialize reports the device as invalidated. The id, name, flow and fail flags are read
// without the lock because they do not change once the endpoint is added.
class NullDevice : public PlatEndpointDevice {
public:
    NullDevice(std::shared_ptr<PlatNullBackend::Shared> shared, std::shared_ptr<PlatNullBackend::Endpoint> endpoint)
        : shared_(std::move(shared)), e_(std::move(endpoint))
    {
    }
    int32_t id(std::string* out) override
    {
        if (e_->spec.failId)
            return PLAT_EP_E_FAIL;
        *out = e_->spec.id;
        return PLAT_EP_OK;
    }
    int32_t friendlyName(std::string* out) override
    {
        if (e_->spec.failName)
            return PLAT_EP_E_FAIL;
        *out = e_->spec.name;
        return PLAT_EP_OK;
    }
    PlatFlow flow() const override { return e_->spec.flow; }
    int32_t activate(std::unique_ptr<PlatAudioClient>* out) override
    {
        if (e_->spec.failActivate)
            return PLAT_EP_E_DEVICE_INVALIDATED;
        *out = std::make_unique<NullAudioClient>(shared_, e_);
        return PLAT_EP_OK;
    }
    // Returns a copy; volumes change through setSessionVolume, not through this list.
    int32_t sessions(std::vector<PlatAudioSession>* out) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        *out = e_->sessions;
        return PLAT_EP_OK;
    }
    int32_t sessionVolume(const std::string& key, float* volume) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        for (const PlatAudioSession& s : e_->sessions)
            if (s.key == key) {
                *volume = s.volume;
                return PLAT_EP_OK;
            }
        return PLAT_EP_E_NOTFOUND;
    }
    int32_t setSessionVolume(const std::string& key, float volume) override
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        for (PlatAudioSession& s : e_->sessions)
            if (s.key == key) {
                // Volumes outside 0 to 1 are brought to the nearest end: 1.5 is stored as 1.0.
                s.volume = std::clamp(volume, 0.0f, 1.0f);
                return PLAT_EP_OK;
            }
        return PLAT_EP_E_NOTFOUND;
    }

private:
    std::shared_ptr<PlatNullBackend::Shared> shared_;
    std::shared_ptr<PlatNullBackend::Endpoint> e_;
};

} // namespace

PlatNullBackend::PlatNullBackend(bool realTime) : shared_(std::make_shared<Shared>())
{
    shared_->realTime = realTime;
    if (!realTime)
        return;
    // Captures the shared state and not this, so the thread does not depend on the backend's
    // members.
    ticker_ = std::thread([shared = shared_] {
        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now();
        std::unique_lock<std::mutex> hold(shared->lock);
        while (!shared->ending) {
            // Waiting releases the lock, which lets clients work between steps. Waking early or
            // late does no harm, because the step is the time measured and not an assumed 5 ms.
            shared->tick.wait_for(hold, std::chrono::milliseconds(5));
            const Clock::time_point now = Clock::now();
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
            last = now;
            shared->advanceLocked(uint64_t(std::max<int64_t>(0, micros)));
        }
    });
}

// The flag is set under the lock so that the ticker cannot miss it, and the lock is released
// before join() because the ticker needs it to leave its wait. Clients that outlive the backend
// have no running clock.
PlatNullBackend::~PlatNullBackend()
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->ending = true;
        shared_->tick.notify_all();
    }
    if (ticker_.joinable())
        ticker_.join();
}

// Even when the WAV cannot be read the endpoint is added, with the format and samples from the
// spec, and the result is false. An id already in use gets a new endpoint, while existing devices
// and streams stay with the old one.
bool PlatNullBackend::addEndpoint(PlatNullEndpointSpec spec, std::string* error)
{
    bool ok = true;
    if (spec.flow == PLAT_FLOW_CAPTURE && !spec.wavPath.empty()) {
        PlatMixFormat format;
        std::vector<uint8_t> data;
        // Read before the lock is taken, so file access does not hold up running streams.
        if (platReadWav(spec.wavPath, &format, &data, error)) {
            spec.format = format;
            spec.samples = std::move(data);
        } else {
            ok = false;
        }
    }
    auto e = std::make_shared<Endpoint>();
    // Copied first, because spec is moved from on the next line.
    const std::string id = spec.id;
    e->spec = std::move(spec);
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->endpoints[id] = e;
        // The first endpoint of a flow becomes its default, without an onDefaultDeviceChanged
        // call.
        if (shared_->defaults[e->spec.flow].empty())
            shared_->defaults[e->spec.flow] = id;
    }
    // Called after the lock is released, so a listener may query the backend from its callback
    // without blocking on itself.
    notify([&](PlatEndpointListener* l) { l->onDeviceAdded(id); });
    return ok;
}

// An unknown id is ignored and not reported. The default is not reassigned: if it was this
// endpoint, defaultEndpoint finds nothing until another is set or the id is added again.
void PlatNullBackend::removeEndpoint(const std::string& id)
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        auto it = shared_->endpoints.find(id);
        if (it == shared_->endpoints.end())
            return;
        // Devices and clients may still hold the endpoint; the state is how their initialize
        // learns that it is gone.
        it->second->state = PLAT_DEVICE_NOTPRESENT;
        shared_->endpoints.erase(it);
    }
    notify([&](PlatEndpointListener* l) { l->onDeviceRemoved(id); });
}

// Listeners are told even when the state is the same as before. Leaving the active state hides the
// endpoint from enumerate and defaultEndpoint, but not from device().
void PlatNullBackend::setState(const std::string& id, uint32_t state)
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        auto it = shared_->endpoints.find(id);
        if (it == shared_->endpoints.end())
            return;
        it->second->state = state;
    }
    notify([&](PlatEndpointListener* l) { l->onDeviceStateChanged(id, state); });
}

// The id is stored unchecked; one that is unknown, inactive or of the other flow makes
// defaultEndpoint report not found.
void PlatNullBackend::setDefault(PlatFlow flow, const std::string& id)
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->defaults[flow] = id;
    }
    for (PlatRole role : {PLAT_ROLE_CONSOLE, PLAT_ROLE_MULTIMEDIA, PLAT_ROLE_COMMUNICATIONS})
        notify([&](PlatEndpointListener* l) { l->onDefaultDeviceChanged(flow, role, id); });
}

// Streams already initialised keep their own copy of the old format; mixFormat and later
// initialize calls see the new one.
void PlatNullBackend::changeFormat(const std::string& id, const PlatMixFormat& format)
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        auto it = shared_->endpoints.find(id);
        if (it == shared_->endpoints.end())
            return;
        it->second->spec.format = format;
    }
    notify([&](PlatEndpointListener* l) { l->onPropertyValueChanged(id, PLAT_PROPERTY_DEVICE_FORMAT); });
}

// Ignored when the endpoint is unknown. A key added twice is kept twice, and lookups use the
// first.
void PlatNullBackend::addSession(const std::string& renderId, const PlatAudioSession& session)
{
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto it = shared_->endpoints.find(renderId);
    if (it != shared_->endpoints.end())
        it->second->sessions.push_back(session);
}

float PlatNullBackend::sessionVolumeOf(const std::string& renderId, const std::string& key)
{
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto it = shared_->endpoints.find(renderId);
    if (it == shared_->endpoints.end())
        return -1.0f;
    for (const PlatAudioSession& s : it->second->sessions)
        if (s.key == key)
            return s.volume;
    return -1.0f;
}

// The span is applied in one step and sets an event at most once per stream: 100000 µs at 48000 Hz
// makes 4800 frames due, so a capture reader should take ten packets after that one wake.
void PlatNullBackend::advance(uint64_t microseconds)
{
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->advanceLocked(microseconds);
}

// Empty as well for an unknown or removed id, or when the spec did not ask to keep the output.
std::vector<uint8_t> PlatNullBackend::rendered(const std::string& id)
{
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto it = shared_->endpoints.find(id);
    return it == shared_->endpoints.end() ? std::vector<uint8_t>() : it->second->rendered;
}

int PlatNullBackend::openStreams()
{
    std::lock_guard<std::mutex> hold(shared_->lock);
    int n = 0;
    for (const std::weak_ptr<Stream>& w : shared_->streams) {
        std::shared_ptr<Stream> s = w.lock();
        // A stream can outlive its audio client through a capture or render client; it is then no
        // longer initialised and not counted.
        n += s && s->initialized ? 1 : 0;
    }
    return n;
}

// Lists active endpoints in order of id, as the map is sorted by it.
int32_t PlatNullBackend::enumerate(PlatFlow flow, std::vector<std::shared_ptr<PlatEndpointDevice>>* out)
{
    if (!out)
        return PLAT_EP_E_POINTER;
    out->clear();
    std::lock_guard<std::mutex> hold(shared_->lock);
    for (const auto& entry : shared_->endpoints)
        if (entry.second->spec.flow == flow && entry.second->state == PLAT_DEVICE_ACTIVE)
            out->push_back(std::make_shared<NullDevice>(shared_, entry.second));
    return PLAT_EP_OK;
}

// The role is ignored, since one default serves them all. *out is left alone on failure.
int32_t PlatNullBackend::defaultEndpoint(PlatFlow flow, PlatRole, std::shared_ptr<PlatEndpointDevice>* out)
{
    if (!out)
        return PLAT_EP_E_POINTER;
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto it = shared_->endpoints.find(shared_->defaults[flow]);
    if (it == shared_->endpoints.end() || it->second->spec.flow != flow || it->second->state != PLAT_DEVICE_ACTIVE)
        return PLAT_EP_E_NOTFOUND;
    *out = std::make_shared<NullDevice>(shared_, it->second);
    return PLAT_EP_OK;
}

// Finds an endpoint in whatever state it is, unlike enumerate; an inactive one is refused later,
// in initialize.
int32_t PlatNullBackend::device(const std::string& id, std::shared_ptr<PlatEndpointDevice>* out)
{
    if (!out)
        return PLAT_EP_E_POINTER;
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto it = shared_->endpoints.find(id);
    if (it == shared_->endpoints.end())
        return PLAT_EP_E_NOTFOUND;
    *out = std::make_shared<NullDevice>(shared_, it->second);
    return PLAT_EP_OK;
}

// Registering the same listener twice has no effect, so it still gets one call per event.
int32_t PlatNullBackend::registerListener(PlatEndpointListener* listener)
{
    std::lock_guard<std::mutex> hold(listenerLock_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
    return PLAT_EP_OK;
}

// Once this returns the listener is not called again and may be destroyed. It must not be called
// from within a callback: notify holds the same non-recursive mutex there.
int32_t PlatNullBackend::unregisterListener(PlatEndpointListener* listener)
{
    std::lock_guard<std::mutex> hold(listenerLock_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    return PLAT_EP_OK;
}

// Calls the listeners in order of registration, on the thread that made the change. Callers must
// have released the shared lock first.
template <typename F>
void PlatNullBackend::notify(F&& call)
{
    std::lock_guard<std::mutex> hold(listenerLock_);
    for (PlatEndpointListener* l : listeners_)
        call(l);
}
