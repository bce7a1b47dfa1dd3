// Voice packets as the receivers read them: header, session, sequence, then the Opus size word
// or the older codecs' frame chain, and the position. Every read stays inside the input.
// fuzz-libs: vy7_zuzodu
#include "zuzodu/src/zuzodu/zuzodu_packet.h"

#include <cstdint>
#include <vector>

#include "fuzz_common.h"

using namespace zuzodu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    std::vector<uint8_t> bytes(data, data + size); // exact copy: one byte past it is caught
    const uint8_t header = bytes[0];
    VoicePacketStream in(bytes.data() + 1, uint32_t(size - 1));
    in.readVarint(); // session
    in.readVarint(); // sequence
    const uint8_t type = packet::typeOf(header);
    if (type == packet::kTypeOpus) {
        const uint64_t word = in.readVarint();
        in.skip(uint32_t(word & packet::kOpusLengthMask));
    } else if (type == packet::kTypeCeltAlpha || type == packet::kTypeSpeex || type == packet::kTypeCeltBeta) {
        for (;;) {
            const uint8_t frame = in.readByte();
            if (!in.ok() || frame == 0 || !in.skip(frame & packet::kFrameLength) || !(frame & packet::kFrameMore))
                break;
        }
    }
    if (in.remaining() >= packet::kPositionBytes) {
        in.readFloat();
        in.readFloat();
        in.readFloat();
    }
    fuzzCheck(in.size() <= size - 1);
    // What is read writes back into a buffer of the same size without running past it.
    std::vector<uint8_t> out(size);
    VoicePacketStream back(out.data(), uint32_t(size));
    VoicePacketStream again(bytes.data() + 1, uint32_t(size - 1));
    while (again.remaining() && back.ok())
        back.writeVarint(again.readVarint());
    fuzzCheck(back.size() <= size);
    return 0;
}
