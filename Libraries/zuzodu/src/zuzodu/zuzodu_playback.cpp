#include "zuzodu/src/zuzodu/zuzodu_playback.h"

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

// stand-in: the playback engine's buffer table replaces this; no buffer is kept yet.
void PlaybackEngine::dropUserBuffer(const PeerUser*) {}
void PlaybackEngine::dropAllBuffers() {}

void WinPlaybackEngine::run()
{
    VoiceClientContext* context = VoiceClientContext::get();
    idleOnDevice(PLAT_FLOW_RENDER, context ? context->settings.wasapiOutput.get() : QString());
}

} // namespace zuzodu
