#include "zuzodu/src/zuzodu/zuzodu_playback.h"

namespace zuzodu {

// stand-in: the playback engine's buffer table replaces this; no buffer is kept yet.
void PlaybackEngine::dropUserBuffer(const PeerUser*) {}
void PlaybackEngine::dropAllBuffers() {}

} // namespace zuzodu
