#pragma once
// Null audio endpoints: capture endpoints play a WAV file (or bytes given) into their streams
// and render endpoints write what they get to a WAV file (and keep it when asked), on a clock
// that the owner advances, or on real time. Used by tests and by headless runs
// (VY7_VOICE_NULL_AUDIO). Thread-safe.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/plat_endpoint.h"

struct PlatNullEndpointSpec {
    std::string id;
    std::string name;
    PlatFlow flow = PLAT_FLOW_CAPTURE;
    PlatMixFormat format;    // capture endpoints with a readable WAV take its format
    std::string wavPath;     // capture: read; render: written (empty: none)
    std::vector<uint8_t> samples; // capture data in `format` when no WAV is named
    bool keepRendered = false;    // render: keep every frame for rendered()
    bool failId = false;          // id() fails
    bool failName = false;        // friendlyName() fails
    bool failActivate = false;
    bool denyAccess = false;      // a shared initialize is refused with access denied
    // Exclusive initialisation accepts only these formats (tag, channels, rate, bits).
    std::vector<PlatMixFormat> exclusiveFormats;
};

class PlatNullBackend : public PlatEndpointBackend {
public:
    // realTime: streams move with the monotonic clock (a ticker thread); else only by advance().
    explicit PlatNullBackend(bool realTime = false);
    ~PlatNullBackend() override;
    PlatNullBackend(const PlatNullBackend&) = delete;
    PlatNullBackend& operator=(const PlatNullBackend&) = delete;

    // Reads the WAV of a capture endpoint now; false (message in *error) when it is unusable.
    bool addEndpoint(PlatNullEndpointSpec spec, std::string* error = nullptr);
    void removeEndpoint(const std::string& id);
    void setState(const std::string& id, uint32_t state);
    // Makes the endpoint the flow's default for every role (reported for each role).
    void setDefault(PlatFlow flow, const std::string& id);
    void changeFormat(const std::string& id, const PlatMixFormat& format);
    void addSession(const std::string& renderId, const PlatAudioSession& session);
    // The session's volume; -1 when it is unknown.
    float sessionVolumeOf(const std::string& renderId, const std::string& key);

    // Moves every started stream on by that many microseconds and sets their events.
    void advance(uint64_t microseconds);
    // The bytes written to a render endpoint kept so far.
    std::vector<uint8_t> rendered(const std::string& id);
    // How many streams are initialised now (tests wait for a thread to open one).
    int openStreams();

    int32_t enumerate(PlatFlow flow, std::vector<std::shared_ptr<PlatEndpointDevice>>* out) override;
    int32_t defaultEndpoint(PlatFlow flow, PlatRole role, std::shared_ptr<PlatEndpointDevice>* out) override;
    int32_t device(const std::string& id, std::shared_ptr<PlatEndpointDevice>* out) override;
    int32_t registerListener(PlatEndpointListener* listener) override;
    int32_t unregisterListener(PlatEndpointListener* listener) override;

    struct Endpoint;
    struct Stream;
    struct Shared;

private:
    template <typename F>
    void notify(F&& call);
    std::shared_ptr<Shared> shared_;
    std::mutex listenerLock_; // held across a notification: unregistering waits for it
    std::vector<PlatEndpointListener*> listeners_;
    std::thread ticker_;
};

// Reads a 16-bit PCM or 32-bit float WAV file: its format and sample bytes. False with a
// message for a file that is missing, not RIFF/WAVE, of another format, or cut short.
bool platReadWav(const std::string& path, PlatMixFormat* format, std::vector<uint8_t>* data, std::string* error);
