// Control messages as a server sends them: a type byte, then the payload, parsed as the voice
// interface does (required fields checked, unknown fields dropped).
// fuzz-libs: vy7_zuzodu
#include "zuzodu/src/zuzodu/zuzodu_messages.h"

#include <cstdint>
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    const uint16_t type = uint16_t(data[0] % (zuzodu::kMessageTypeCount + 1));
    std::vector<uint8_t> payload(data + 1, data + size);
    auto message = zuzodu::parseMessage(type, payload.data(), int(payload.size()), true);
    if (message) {
        // A parsed message encodes again and parses to the same message.
        const std::string again = message->SerializeAsString();
        auto reparsed = zuzodu::parseMessage(type, again.data(), int(again.size()), true);
        fuzzCheck(reparsed && reparsed->SerializeAsString() == again);
    }
    return 0;
}
