#pragma once
// Audio endpoints: the sound devices of each flow with their ids and friendly names, the default
// one of a flow and role, shared (and, where a back end allows it, exclusive) streams driven by
// one event, loopback capture of a render endpoint, other processes' sessions and their volumes,
// and device notifications.
//
// Results are 32-bit codes in the layout of the callers' logs ("hr=0x%08lx"): 0 success, 1 the
// "false" success, negative values failures. Times are in units of 100 ns.
//
// Back ends: PulseAudio (the system's), and Null endpoints that read a WAV file for capture and
// write one for render. Tests install their own back end (platEndpointSetBackend).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum : int32_t {
    PLAT_EP_OK = 0,
    PLAT_EP_FALSE = 1,
    PLAT_EP_BUFFER_EMPTY = 0x08890001,
    PLAT_EP_E_FAIL = int32_t(0x80004005),
    PLAT_EP_E_POINTER = int32_t(0x80004003),
    PLAT_EP_E_ACCESSDENIED = int32_t(0x80070005),
    PLAT_EP_E_NOTFOUND = int32_t(0x80070490),
    PLAT_EP_E_NOT_INITIALIZED = int32_t(0x88890001),
    PLAT_EP_E_ALREADY_INITIALIZED = int32_t(0x88890002),
    PLAT_EP_E_WRONG_ENDPOINT_TYPE = int32_t(0x88890003),
    PLAT_EP_E_DEVICE_INVALIDATED = int32_t(0x88890004),
    PLAT_EP_E_NOT_STOPPED = int32_t(0x88890005),
    PLAT_EP_E_BUFFER_TOO_LARGE = int32_t(0x88890006),
    PLAT_EP_E_OUT_OF_ORDER = int32_t(0x88890007),
    PLAT_EP_E_UNSUPPORTED_FORMAT = int32_t(0x88890008),
    PLAT_EP_E_INVALID_SIZE = int32_t(0x88890009),
    PLAT_EP_E_EXCLUSIVE_MODE_NOT_ALLOWED = int32_t(0x8889000E),
    PLAT_EP_E_SERVICE_NOT_RUNNING = int32_t(0x88890010),
};

enum PlatFlow : int32_t { PLAT_FLOW_RENDER = 0, PLAT_FLOW_CAPTURE = 1 };
enum PlatRole : int32_t { PLAT_ROLE_CONSOLE = 0, PLAT_ROLE_MULTIMEDIA = 1, PLAT_ROLE_COMMUNICATIONS = 2 };
enum PlatDeviceState : uint32_t {
    PLAT_DEVICE_ACTIVE = 1,
    PLAT_DEVICE_DISABLED = 2,
    PLAT_DEVICE_NOTPRESENT = 4,
    PLAT_DEVICE_UNPLUGGED = 8,
};
enum PlatShareMode : int32_t { PLAT_SHARE_SHARED = 0, PLAT_SHARE_EXCLUSIVE = 1 };
enum : uint32_t {
    PLAT_STREAM_LOOPBACK = 0x20000,
    PLAT_STREAM_EVENTCALLBACK = 0x40000,
};
enum : uint32_t {
    PLAT_BUFFER_DATA_DISCONTINUITY = 1,
    PLAT_BUFFER_SILENT = 2,
    PLAT_BUFFER_TIMESTAMP_ERROR = 4,
};

// Format tags and the sub-formats of an extensible format.
enum : uint16_t { PLAT_FORMAT_PCM = 1, PLAT_FORMAT_IEEE_FLOAT = 3, PLAT_FORMAT_EXTENSIBLE = 0xFFFE };
enum PlatSubFormat : int32_t { PLAT_SUBFORMAT_NONE = 0, PLAT_SUBFORMAT_PCM = 1, PLAT_SUBFORMAT_IEEE_FLOAT = 3, PLAT_SUBFORMAT_OTHER = 99 };

struct PlatMixFormat {
    uint16_t tag = PLAT_FORMAT_EXTENSIBLE;
    uint16_t channels = 2;
    uint32_t rate = 48000;
    uint16_t bits = 32;
    uint32_t channelMask = 3; // speaker bits, one per channel (extensible only)
    PlatSubFormat subFormat = PLAT_SUBFORMAT_IEEE_FLOAT;
    std::string subFormatId;  // the identifier of another sub-format, for its message

    uint32_t blockAlign() const { return uint32_t(channels) * bits / 8; }
};

// Which property of an endpoint changed.
enum PlatEndpointProperty : int32_t {
    PLAT_PROPERTY_OTHER = 0,
    PLAT_PROPERTY_DEVICE_FORMAT = 1,   // the shared mix format
    PLAT_PROPERTY_PHYSICAL_SPEAKERS = 2, // the speaker configuration
};

// An auto-reset event that a stream sets when it has room or data.
class PlatEndpointEvent {
public:
    void set();
    // True when set within the time; the set is consumed.
    bool wait(int milliseconds);

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool set_ = false;
};

class PlatCaptureClient {
public:
    virtual ~PlatCaptureClient() = default;
    virtual int32_t nextPacketSize(uint32_t* frames) = 0;
    // PLAT_EP_BUFFER_EMPTY (frames 0) when nothing is pending.
    virtual int32_t getBuffer(const uint8_t** data, uint32_t* frames, uint32_t* flags) = 0;
    virtual int32_t releaseBuffer(uint32_t frames) = 0;
};

class PlatRenderClient {
public:
    virtual ~PlatRenderClient() = default;
    virtual int32_t padding(uint32_t* frames) = 0;
    virtual int32_t getBuffer(uint32_t frames, uint8_t** data) = 0;
    virtual int32_t releaseBuffer(uint32_t frames, uint32_t flags) = 0;
};

class PlatAudioClient {
public:
    virtual ~PlatAudioClient() = default;
    virtual int32_t mixFormat(PlatMixFormat* out) = 0;
    virtual int32_t devicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) = 0;
    // PLAT_EP_FALSE with *closest filled when only a near format would do.
    virtual int32_t isFormatSupported(PlatShareMode mode, const PlatMixFormat& format, PlatMixFormat* closest) = 0;
    virtual int32_t initialize(PlatShareMode mode, uint32_t streamFlags, int64_t bufferDuration, int64_t period,
                               const PlatMixFormat& format) = 0;
    virtual int32_t bufferSize(uint32_t* frames) = 0;
    virtual int32_t streamLatency(int64_t* latency) = 0;
    // The event stays the caller's; it must outlive the client's start.
    virtual int32_t setEventHandle(PlatEndpointEvent* event) = 0;
    virtual int32_t start() = 0;
    virtual int32_t stop() = 0;
    virtual int32_t captureClient(std::unique_ptr<PlatCaptureClient>* out) = 0;
    virtual int32_t renderClient(std::unique_ptr<PlatRenderClient>* out) = 0;
};

// Another process's stream on a render endpoint.
struct PlatAudioSession {
    std::string key;       // stable while the session lives
    uint32_t processId = 0;
    std::string grouping;  // sessions of one group are changed together
    int32_t state = 1;     // 0 inactive, 1 active, 2 expired
    bool muted = false;
    float volume = 1.0f;
};

class PlatEndpointDevice {
public:
    virtual ~PlatEndpointDevice() = default;
    virtual int32_t id(std::string* out) = 0;
    virtual int32_t friendlyName(std::string* out) = 0;
    virtual PlatFlow flow() const = 0;
    virtual int32_t activate(std::unique_ptr<PlatAudioClient>* out) = 0;
    virtual int32_t sessions(std::vector<PlatAudioSession>* out) = 0;
    virtual int32_t sessionVolume(const std::string& key, float* volume) = 0;
    virtual int32_t setSessionVolume(const std::string& key, float volume) = 0;
};

// Receives the notifications of every endpoint, on a thread of the back end.
class PlatEndpointListener {
public:
    virtual ~PlatEndpointListener() = default;
    virtual void onDeviceStateChanged(const std::string& id, uint32_t state) = 0;
    virtual void onDeviceAdded(const std::string& id) = 0;
    virtual void onDeviceRemoved(const std::string& id) = 0;
    virtual void onDefaultDeviceChanged(PlatFlow flow, PlatRole role, const std::string& id) = 0;
    virtual void onPropertyValueChanged(const std::string& id, PlatEndpointProperty property) = 0;
};

class PlatEndpointBackend {
public:
    virtual ~PlatEndpointBackend() = default;
    // The active endpoints of a flow.
    virtual int32_t enumerate(PlatFlow flow, std::vector<std::shared_ptr<PlatEndpointDevice>>* out) = 0;
    virtual int32_t defaultEndpoint(PlatFlow flow, PlatRole role, std::shared_ptr<PlatEndpointDevice>* out) = 0;
    virtual int32_t device(const std::string& id, std::shared_ptr<PlatEndpointDevice>* out) = 0;
    // A listener registered stays until unregistered; unregistering waits for a call in progress.
    virtual int32_t registerListener(PlatEndpointListener* listener) = 0;
    virtual int32_t unregisterListener(PlatEndpointListener* listener) = 0;
};

// Installs a back end (null: none, or the system's once started). It must outlive its use.
void platEndpointSetBackend(PlatEndpointBackend* backend);
// The back end in use; null when none is installed or started (no enumerator can be made).
PlatEndpointBackend* platEndpointBackend();

// Starts the system back end unless one is installed: Null endpoints when VY7_VOICE_NULL_AUDIO
// is "in.wav,out.wav", else PulseAudio (its threaded main loop). False when none could start.
bool platEndpointStartSystem();
// Stops what platEndpointStartSystem started (PulseAudio's loop ends); an installed back end stays.
void platEndpointStopSystem();
