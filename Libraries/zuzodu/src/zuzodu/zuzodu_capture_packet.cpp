#include "zuzodu/src/zuzodu/zuzodu_capture_packet.h"

#include <QCoreApplication>

#include <algorithm>
#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"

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

namespace {
// Opus packs 10, 20, 40 or 60 ms.
int32_t validFrames(int32_t f)
{
    if (f <= 1)
        return 1;
    if (f <= 2)
        return 2;
    if (f <= 4)
        return 4;
    return 6;
}
} // namespace

int32_t CaptureEngine::estimateBandwidth(int32_t bitrate, int32_t frames)
{
    VoiceClientContext* context = VoiceClientContext::get();
    const bool position = context && context->settings.transmitPosition.load();
    frames = validFrames(frames);
    return bitrate + (800 / frames) * (frames + 35 + (position ? 12 : 0) + (isTcpModeEnabled() ? 12 : 0));
}

CaptureEngine::Bandwidth CaptureEngine::fitToBandwidth(int32_t limit)
{
    VoiceClientContext* context = VoiceClientContext::get();
    Bandwidth b{40000, 2, true};
    if (context) {
        b.quality = context->settings.quality.load();
        b.framesPerPacket = context->settings.framesPerPacket.load();
        b.allowLowDelay = context->settings.allowLowDelay.load();
    }
    b.framesPerPacket = validFrames(b.framesPerPacket);
    if (limit != -1 && estimateBandwidth(b.quality, b.framesPerPacket) > limit) {
        if (b.framesPerPacket <= 4 && limit <= 32000)
            b.framesPerPacket = 4;
        else if (b.framesPerPacket == 1 && limit <= 64000)
            b.framesPerPacket = 2;
        else if (b.framesPerPacket == 2 && limit <= 48000)
            b.framesPerPacket = 4;
        while (b.quality > 8000 && estimateBandwidth(b.quality, b.framesPerPacket) > limit)
            b.quality -= 1000;
    }
    b.quality = std::max(b.quality, 8000);
    return b;
}

void CaptureEngine::adjustBandwidth(int32_t limit)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || context->maxBandwidth.load() == limit)
        return;
    const Bandwidth b = fitToBandwidth(limit);
    context->maxBandwidth = limit;
    if (limit != -1 && (b.quality != context->settings.quality.load() ||
                        b.framesPerPacket != context->settings.framesPerPacket.load())) {
        postMessageBox(context->mainWindow,
                       QCoreApplication::translate("CaptureEngine",
                                                   "The voice server allows at most %1 kbit/s; voice quality lowered to "
                                                   "%2 kbit/s (%3 ms)")
                           .arg(limit / 1000)
                           .arg(b.quality / 1000)
                           .arg(b.framesPerPacket * 10));
    }
    // No engine restart from the network thread: one that is absent may be so on purpose, and
    // the next one reads the stored limit.
    if (std::shared_ptr<CaptureEngine> engine = context->audioInput.get()) {
        engine->quality = b.quality;
        engine->framesPerPacket = b.framesPerPacket;
        engine->allowLowDelay = b.allowLowDelay;
    }
}

} // namespace zuzodu
