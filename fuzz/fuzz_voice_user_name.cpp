// Voice user names read back as (player id, name): any text gives the name before its first "_"
// and never reads past it; a name made by the voice client reads back as it was made.
// fuzz-libs: vy7_ivc
#include "ivc/src/client/ivc_client.h"
#include "fuzz_common.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto user = ivc::client::Client::parseVoiceUserName(text);
    fuzzCheck(user.has_value() == !text.empty());
    if (!user)
        return 0;
    fuzzCheck(user->second == text.substr(0, text.find('_')));
    // A player's own name (no "_") with any id comes back whole.
    if (user->second.find('\0') == std::string::npos) {
        const uint32_t id = size >= 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                            uint32_t(data[3]) << 24
                                      : 0;
        const auto back =
            ivc::client::Client::parseVoiceUserName(ivc::client::Client::voiceUserName(user->second, id));
        fuzzCheck(back && back->first == id && back->second == user->second);
    }
    return 0;
}
