// Device packets of any layout through the capture base: 0 to 9 channels, both sample formats,
// 1 Hz to 192 kHz for the microphone and the speaker, packets of any size. A layout that can't
// be converted is refused; every other one is mixed, resampled and cut without reading past a
// packet or a buffer.
// fuzz-libs: vy7_zuzodu Qt5::Core
#include "zuzodu/src/zuzodu/zuzodu_capture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_common.h"

using namespace zuzodu;

namespace {
// The frames are counted, not encoded: no voice client exists here.
class Counting : public CaptureEngine {
public:
    void encodeAndSend(const ChunkPair& pair) override
    {
        int sum = 0;
        for (int i = 0; i < 480; i++)
            sum += pair.mic[i];
        if (pair.speaker)
            for (int i = 0; i < echoChunkSize; i++)
                sum += pair.speaker[i];
        chunks += sum != 0x7FFFFFFF;
    }
    int chunks = 0;
};

uint32_t rateOf(const uint8_t* p) { return 1 + ((uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)) % 192000); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > 65536)
        return 0;
    Counting engine;
    engine.micChannels = data[0] % 10;
    engine.micFormat = data[1] & 1;
    engine.micRate = rateOf(data + 2);
    engine.echoChannels = data[5] % 10;
    engine.echoFormat = data[6] & 1;
    engine.echoRate = 1 + (uint32_t(data[7]) * 997) % 192000;
    if (!engine.initializeMixer())
        return 0;
    size_t at = 8;
    while (at + 3 <= size) {
        const bool echo = data[at] & 1;
        const uint32_t frames = uint32_t(data[at + 1]) | (uint32_t(data[at + 2]) << 8);
        at += 3;
        const uint32_t channels = echo ? engine.echoChannels : engine.micChannels;
        const size_t sample = (echo ? engine.echoFormat : engine.micFormat) == 1 ? 4 : 2;
        const size_t wanted = size_t(frames) * channels * sample;
        const size_t have = std::min(wanted, size - at);
        // An exact copy of a whole number of frames: one byte past it is caught.
        const uint32_t whole = channels ? uint32_t(have / (channels * sample)) : 0;
        std::vector<uint8_t> packet(data + at, data + at + size_t(whole) * channels * sample);
        at += have;
        if (echo)
            engine.addEchoFrames(packet.data(), whole);
        else
            engine.addMicFrames(packet.data(), whole);
    }
    return 0;
}
