#include "zuzodu/src/zuzodu/zuzodu_capture_packet.h"

#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

namespace {
std::mutex g_flushedLock;
std::vector<FlushedPacket> g_flushed;
} // namespace

std::vector<FlushedPacket> takeFlushedPackets()
{
    std::lock_guard<std::mutex> hold(g_flushedLock);
    std::vector<FlushedPacket> out;
    out.swap(g_flushed);
    return out;
}

// stand-in: the voice packet writer (header, sequence, position, sending) replaces this record.
void CaptureEngine::flushPacket(const QByteArray& frame, bool terminator, int32_t voiceTarget)
{
    pendingPackets.append(frame);
    if (!terminator && bufferedFrames < framesPerPacket.load())
        return;
    const int n = bufferedFrames;
    bufferedFrames = 0;
    FlushedPacket p;
    p.frame = pendingPackets.takeFirst();
    p.terminator = terminator;
    p.voiceTarget = voiceTarget;
    p.sequence = frameCounter - n;
    p.frames = n;
    std::lock_guard<std::mutex> hold(g_flushedLock);
    g_flushed.push_back(std::move(p));
}

// stand-in: the bandwidth fit of the voice packet writer replaces this: the settings as they stand.
CaptureEngine::Bandwidth CaptureEngine::fitToBandwidth(int32_t)
{
    VoiceClientContext* context = VoiceClientContext::get();
    Bandwidth b{40000, 2, true};
    if (context) {
        b.quality = context->settings.quality.load();
        b.framesPerPacket = context->settings.framesPerPacket.load();
        b.allowLowDelay = context->settings.allowLowDelay.load();
    }
    b.quality = std::max(b.quality, 8000);
    return b;
}

} // namespace zuzodu
