#include "zuzodu/src/zuzodu/zuzodu_playback.h"

#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

namespace {
std::mutex g_samplesLock;
std::vector<PlaybackEngine::SampleRequest> g_samples;
} // namespace

// stand-in: the sample players of the playback engine replace this record of the request.
std::shared_ptr<void> PlaybackEngine::playSample(const QString& file, bool loop)
{
    std::lock_guard<std::mutex> hold(g_samplesLock);
    g_samples.push_back({file, loop});
    return nullptr;
}

std::vector<PlaybackEngine::SampleRequest> PlaybackEngine::takeSampleRequests()
{
    std::lock_guard<std::mutex> hold(g_samplesLock);
    std::vector<SampleRequest> out;
    out.swap(g_samples);
    return out;
}

// stand-in: the playback engine's buffer table replaces this; no buffer is kept yet.
void PlaybackEngine::dropUserBuffer(const PeerUser*) {}
void PlaybackEngine::dropAllBuffers() {}

void WinPlaybackEngine::run()
{
    VoiceClientContext* context = VoiceClientContext::get();
    idleOnDevice(PLAT_FLOW_RENDER, context ? context->settings.wasapiOutput.get() : QString());
}

} // namespace zuzodu
