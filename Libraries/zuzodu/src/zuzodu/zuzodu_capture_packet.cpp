/*
 * Packs encoded voice frames into packets, routes them, and fits bitrate and packet length to a
 * server limit. flushPacket collects frames until a group is full or the transmission ends, builds
 * the packet in a stack buffer and hands it to sendPacket, which picks local loopback or the
 * server link. fitToBandwidth works out settings from the stored preferences with the help of
 * estimateBandwidth, and adjustBandwidth applies them to the running engine. Without a
 * VoiceClientContext the code falls back to defaults or does nothing.
 */
#include <QCoreApplication>

#include <algorithm>
#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_loopback.h"
#include "zuzodu/src/zuzodu/zuzodu_packet.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"

namespace zuzodu {

void CaptureEngine::flushPacket(const QByteArray& frame, bool terminator, int32_t voiceTarget)
{
    pendingPackets.append(frame);
    if (!terminator && bufferedFrames < groupFrames)
        return;
    VoiceClientContext* context = VoiceClientContext::get();
    const bool serverLoop = context && context->settings.loopMode.load() == LoopbackMode::Server;
    // Server loopback overrides the caller's target; otherwise a voiceTarget of zero or below
    // becomes 0, normal talking.
    const uint8_t target = serverLoop ? packet::kTargetServerLoopback : voiceTarget > 0 ? uint8_t(voiceTarget) : 0;
    // The count is saved before the reset because the sequence number below still needs it.
    const int n = bufferedFrames;
    bufferedFrames = 0;

    uint8_t buffer[packet::kBufferSize];
    buffer[0] = packet::header(uint8_t(codecType), target);
    VoicePacketStream stream(buffer + 1, packet::kBufferSize - 1);
    // The sequence names the packet's first frame: with frameCounter at 106 and two frames
    // buffered, 104 is written.
    stream.writeVarint(uint64_t(int64_t(frameCounter - n)));
    const QByteArray opusData = pendingPackets.takeFirst();
    // The size and the end-of-transmission flag share one varint, so the size must stay below the
    // flag's bit.
    stream.writeVarint(uint64_t(opusData.size()) | (terminator ? packet::kOpusTerminator : 0));
    stream.appendBytes(opusData.constData(), uint32_t(opusData.size()));
    Plugins* plugins = context ? context->plugins.load() : nullptr;
    // fetch() comes last so that plugins are asked only when a position may really be sent.
    if (context && context->settings.transmitPosition.load() && plugins && !context->suppressPosition.load() &&
        plugins->fetch()) {
        float position[3] = {0, 0, 0};
        plugins->copyPositionalData(nullptr, nullptr, nullptr, position, nullptr, nullptr);
        for (float axis : position)
            stream.writeFloat(axis);
    }
    // The header byte lies in front of the stream's range, hence the extra 1.
    sendPacket(buffer, int(1 + stream.size()));
}

void CaptureEngine::sendPacket(const uint8_t* data, int length)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    // The shared pointer keeps the link alive for the whole send, even if the context drops it
    // meanwhile.
    std::shared_ptr<ServerLink> link = context->currentLink();
    if (context->settings.loopMode.load() == LoopbackMode::Local) {
        // QByteArray copies the bytes here, which matters because flushPacket's buffer is gone
        // once it returns.
        LoopbackUser::get()->addFrame(QByteArray(reinterpret_cast<const char*>(data), length));
        return;
    }
    if (link)
        link->sendVoicePacket(reinterpret_cast<const char*>(data), length, false);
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

// One frame is 10 ms, so 800 / frames is packets per second times 8 bits. For 40000 bit/s and 2
// frames, without position or TCP, that is 40000 + 400 * 37 = 54800. The division is whole: 6
// frames give 133.
int32_t CaptureEngine::estimateBandwidth(int32_t bitrate, int32_t frames)
{
    VoiceClientContext* context = VoiceClientContext::get();
    const bool position = context && context->settings.transmitPosition.load();
    frames = validFrames(frames);
    return bitrate + (800 / frames) * (frames + 35 + (position ? 12 : 0) + (isTcpModeEnabled() ? 12 : 0));
}

// A limit of -1 means none. The result is computed afresh from the stored settings, which stay
// untouched, so a later, higher limit brings the quality back.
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
        // Longer packets are tried before lower quality, since they save overhead. At 40000 with 2
        // frames and a limit of 48000, 54800 is too much; 4 frames need 47800 and the quality
        // stays.
        if (b.framesPerPacket <= 4 && limit <= 32000)
            b.framesPerPacket = 4;
        else if (b.framesPerPacket == 1 && limit <= 64000)
            b.framesPerPacket = 2;
        else if (b.framesPerPacket == 2 && limit <= 48000)
            b.framesPerPacket = 4;
        while (b.quality > 8000 && estimateBandwidth(b.quality, b.framesPerPacket) > limit)
            b.quality -= 1000;
    }
    // The last step can undershoot, as from 8500 to 7500. The floor holds even when the estimate
    // is still above the limit.
    b.quality = std::max(b.quality, 8000);
    return b;
}

// An unchanged limit returns early, so repeated announcements do not show the message again.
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
