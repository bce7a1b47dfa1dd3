// Voice user names read back as (player id, name): any text gives the name before its first "_"
// and never reads past it; a name made by the voice client reads back as it was made.
// fuzz-libs: vy7_ivc
#include "ivc/src/client/ivc_client.h"
#include "fuzz_common.h"

#include <cstdlib>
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
    // The id as atoi (glibc: strtol cut to an int) reads the text between the first two "_".
    const size_t first = text.find('_');
    if (first != std::string::npos) {
        const size_t second = text.find('_', first + 1);
        const std::string digits = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        fuzzCheck(user->first == uint32_t(int(std::strtol(digits.c_str(), nullptr, 10))));
    }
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
