// Typed lines through the sender and the completion: the input carries a host command list
// (as the server sends it), three rate settings and then lines separated by newlines, each
// sent (the window's or the script's way), completed and split. Nothing leaves the process:
// the sender is caught.
// fuzz-libs: vy7_client platform
#include "core/hostinfo.h"
#include "net/chat.h"
#include "trel/listview.h"
#include "ui/chat.h"
#include "ui/chat_local.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
int64_t g_now = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > 8192)
        return 0;
    static bool once = [] {
        chatRegisterCommands();
        chatSetClock([] { return g_now; });
        chatSetSendHook([](uint32_t mask, const char* text) {
            if (mask > 0x3F || !text)
                __builtin_trap();
        });
        return true;
    }();
    (void)once;
    static Trel::ListView list;
    chatSetHistoryView(&list);
    chatSetOnlineForTest(data[0] & 1);
    const size_t listBytes = data[1] % (size - 4);
    std::vector<ChatHostCommand> commands;
    if (chatParseHostCommands(data + 4, int32_t(listBytes), &commands))
        const_cast<std::vector<ChatHostCommand>&>(chatHostCommands()) = commands;
    hostInfoMap.clear();
    hostInfoMap["chat_rate_samples"] = std::to_string(int8_t(data[2]));
    hostInfoMap["chat_rate_threshold"] = std::to_string(data[3] % 200);
    chatRateLimiter() = ChatRateLimiter{};
    chatScriptRateLimiter() = ChatRateLimiter{};
    chatLoadRateSettings();
    std::string rest(reinterpret_cast<const char*>(data + 4 + listBytes), size - 4 - listBytes);
    size_t at = 0;
    int windowLines = 0, scriptLines = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('\n', at);
        if (end == std::string::npos)
            end = rest.size();
        const std::u16string line = chatWide(rest.substr(at, end - at).c_str());
        g_now += 700;
        // Odd lines go the script's way (its own limiter), the rest the window's.
        if (line.size() & 1) {
            chatSendScriptLine(line.c_str());
            scriptLines += line.size() > 0;
        } else {
            chatSendLine(line.c_str());
            ++windowLines;
        }
        chatCompleteCommand(line, false);
        chatCompleteCommand(line, true);
        ChatArgs args;
        chatSplitArgs(&args, rest.substr(at, end - at).c_str(), data[2] % 5, data[3] & 1);
        if (std::u16string(chatLastCommand()).size() > 254)
            __builtin_trap();
        at = end + 1;
    }
    // A limiter holds the server's count until its first line caps it at 25.
    if ((windowLines > 0 && chatRateLimiter().samples > 25) || (scriptLines > 0 && chatScriptRateLimiter().samples > 25))
        __builtin_trap();
    const_cast<std::vector<ChatHostCommand>&>(chatHostCommands()).clear();
    return 0;
}
