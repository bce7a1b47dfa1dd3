/*
 * Provides the auto-reset event for streams and selects the audio back end in use.
 * platEndpointBackend prefers an installed back end over the system one and takes no lock, reading
 * g_systemView, a mirror of the pointer g_system owns. Starting and stopping change both under
 * g_systemLock.
 */
#include "platform/plat_endpoint.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/plat_endpoint_null.h"
#include "platform/plat_endpoint_pulse.h"

void PlatEndpointEvent::set()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        set_ = true;
    }
    wake_.notify_one();
}

bool PlatEndpointEvent::wait(int milliseconds)
{
    std::unique_lock<std::mutex> hold(lock_);
    // A set made before the wait still counts, and several sets before one wait count as one. A
    // negative time only polls.
    const bool was = wake_.wait_for(hold, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds), [this] { return set_; });
    set_ = false;
    return was;
}

namespace {
std::atomic<PlatEndpointBackend*> g_installed{nullptr};
std::mutex g_systemLock;
std::unique_ptr<PlatEndpointBackend> g_system;
std::atomic<PlatEndpointBackend*> g_systemView{nullptr};

// "in.wav,out.wav": a capture endpoint reading the first, a render endpoint writing the second.
std::unique_ptr<PlatEndpointBackend> nullFromEnvironment(const char* value)
{
    const std::string spec(value);
    const size_t comma = spec.find(',');
    // Without a comma the whole text is the input: "a.wav" gives no output path, while ",b.wav"
    // gives an empty input and output "b.wav".
    const std::string in = spec.substr(0, comma);
    const std::string out = comma == std::string::npos ? std::string() : spec.substr(comma + 1);
    auto backend = std::make_unique<PlatNullBackend>(true);
    PlatNullEndpointSpec mic;
    mic.id = "null-capture";
    mic.name = "Null microphone";
    mic.flow = PLAT_FLOW_CAPTURE;
    mic.format.tag = PLAT_FORMAT_PCM;
    mic.format.subFormat = PLAT_SUBFORMAT_NONE;
    mic.format.bits = 16;
    mic.format.channels = 1;
    mic.wavPath = in;
    std::string error;
    if (!in.empty() && !backend->addEndpoint(mic, &error))
        fprintf(stderr, "VY7_VOICE_NULL_AUDIO: %s; the microphone is silent\n", error.c_str());
    else if (in.empty())
        backend->addEndpoint(mic);
    PlatNullEndpointSpec speaker;
    speaker.id = "null-render";
    speaker.name = "Null speaker";
    speaker.flow = PLAT_FLOW_RENDER;
    speaker.wavPath = out;
    backend->addEndpoint(speaker);
    return backend;
}
} // namespace

void platEndpointSetBackend(PlatEndpointBackend* backend) { g_installed.store(backend); }

PlatEndpointBackend* platEndpointBackend()
{
    PlatEndpointBackend* installed = g_installed.load();
    return installed ? installed : g_systemView.load();
}

// Repeated starts keep the running back end; after a failure g_system stays null, so a later call
// tries again.
bool platEndpointStartSystem()
{
    if (g_installed.load())
        return true;
    std::lock_guard<std::mutex> hold(g_systemLock);
    if (g_system)
        return true;
    const char* null = getenv("VY7_VOICE_NULL_AUDIO");
    if (null && *null)
        g_system = nullFromEnvironment(null);
    else
        g_system = platPulseBackendStart();
    g_systemView.store(g_system.get());
    return g_system != nullptr;
}

void platEndpointStopSystem()
{
    // Declared outside the locked block so the back end is destroyed after the lock is released.
    // Pointers obtained earlier from platEndpointBackend die with it.
    std::unique_ptr<PlatEndpointBackend> ending;
    {
        std::lock_guard<std::mutex> hold(g_systemLock);
        g_systemView.store(nullptr);
        ending = std::move(g_system);
    }
}
