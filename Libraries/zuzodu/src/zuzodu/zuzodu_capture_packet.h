#pragma once
// What the capture engine handed on as voice packets, for tests until packets are built.
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace zuzodu {

struct FlushedPacket {
    QByteArray frame;
    bool terminator = false;
    int32_t voiceTarget = 0;
    int sequence = 0;   // the frame counter less the packet's frames
    int frames = 0;     // frames in the packet
};

// The packets flushed since the last take, oldest first.
std::vector<FlushedPacket> takeFlushedPackets();

} // namespace zuzodu
