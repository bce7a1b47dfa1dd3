#pragma once
// The voice packets the capture side sends, read back: a link published on the voice route that
// records what reaches sendVoicePacket, and a reader of the packet layout written from the
// layout itself (header; varint sequence; varint size word with the end mark; Opus data;
// optional x, y, z as little-endian floats).
#include <QByteArray>

#include <opus/opus.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"

namespace zuzodu::test {

struct SentPacket {
    std::string bytes;       // the whole packet
    uint8_t header = 0;
    QByteArray frame;        // the Opus data
    bool terminator = false;
    int32_t voiceTarget = 0; // the header's target bits
    int sequence = 0;
    int frames = 0;          // 10 ms frames in the Opus data
    bool hasPosition = false;
    float position[3] = {0, 0, 0};
    bool readable = false;   // the layout read to its end
};

// The protocol's varints (prefix forms), only the positive ones a packet carries.
inline bool readVarint(const std::string& b, size_t& at, uint64_t& value)
{
    if (at >= b.size())
        return false;
    const auto byte = [&](size_t i) { return uint64_t(uint8_t(b[i])); };
    const uint64_t v = byte(at);
    size_t need = 1;
    if (!(v & 0x80)) {
        value = v;
    } else if ((v & 0xC0) == 0x80) {
        need = 2;
    } else if ((v & 0xE0) == 0xC0) {
        need = 3;
    } else if ((v & 0xF0) == 0xE0) {
        need = 4;
    } else {
        return false;
    }
    if (at + need > b.size())
        return false;
    if (need == 2)
        value = ((v & 0x3F) << 8) | byte(at + 1);
    else if (need == 3)
        value = ((v & 0x1F) << 16) | (byte(at + 1) << 8) | byte(at + 2);
    else if (need == 4)
        value = ((v & 0x0F) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    at += need;
    return true;
}

inline SentPacket readPacket(const std::string& bytes)
{
    SentPacket p;
    p.bytes = bytes;
    if (bytes.empty())
        return p;
    p.header = uint8_t(bytes[0]);
    p.voiceTarget = p.header & 0x1F;
    size_t at = 1;
    uint64_t sequence = 0, size = 0;
    if (!readVarint(bytes, at, sequence) || !readVarint(bytes, at, size))
        return p;
    p.sequence = int(sequence);
    p.terminator = (size & 0x2000) != 0;
    const size_t n = size & 0x1FFF;
    if (at + n > bytes.size())
        return p;
    p.frame = QByteArray(bytes.data() + at, int(n));
    at += n;
    const int samples = opus_packet_get_nb_samples(reinterpret_cast<const unsigned char*>(p.frame.constData()),
                                                   p.frame.size(), 48000);
    p.frames = samples > 0 ? samples / 480 : 0;
    if (bytes.size() - at == 12) {
        p.hasPosition = true;
        std::memcpy(p.position, bytes.data() + at, 12);
        at += 12;
    }
    p.readable = at == bytes.size();
    return p;
}

class RecordingLink : public ServerLink {
public:
    void sendVoicePacket(const char* data, int length, bool forceUdp) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        sent_.push_back({std::string(data, size_t(length)), forceUdp});
    }
    std::vector<SentPacket> take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<SentPacket> out;
        for (const auto& s : sent_)
            out.push_back(readPacket(s.first));
        sent_.clear();
        return out;
    }

private:
    std::mutex lock_;
    std::vector<std::pair<std::string, bool>> sent_;
};

// Publishes a recording link on the context's route for the scope.
class SentPackets {
public:
    explicit SentPackets(VoiceClientContext* context) : context_(context)
    {
        if (context_)
            context_->route.publish(kInstance, link);
    }
    ~SentPackets()
    {
        if (context_)
            context_->route.withdraw(kInstance);
    }
    std::vector<SentPacket> take() { return link->take(); }

    std::shared_ptr<RecordingLink> link = std::make_shared<RecordingLink>();

private:
    static constexpr int kInstance = 901;
    VoiceClientContext* context_;
};

} // namespace zuzodu::test
