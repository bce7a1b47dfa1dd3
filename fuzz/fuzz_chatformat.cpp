// The notice formatters on arbitrary kinds, numbers and texts: byte 0 picks the domain, bytes
// 1-4 the kind and number, the rest are six NUL-separated texts (also a capture record and a
// player line's text). Every printed line stays within the history's limits.
// fuzz-libs: vy7_client platform
#include "net/chatrec.h"
#include "trel/listview.h"
#include "ui/chat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > 8192)
        return 0;
    static Trel::ListView list;
    chatSetHistoryView(&list);
    const int domain = data[0] % 7 - 1;
    const int kind = int(int16_t(data[1] | data[2] << 8));
    const int number = int(int16_t(data[3] | data[4] << 8));
    std::vector<std::u16string> texts(6);
    size_t t = 0;
    for (size_t i = 5; i < size && t < 6; ++i) {
        if (data[i] == 0)
            ++t;
        else
            texts[t] += char16_t(data[i] | ((i + 1 < size ? data[i + 1] << 8 : 0) & 0xFF00));
    }
    const char16_t* pointers[6];
    for (int i = 0; i < 6; ++i)
        pointers[i] = (data[size - 1] >> i) & 1 ? nullptr : texts[size_t(i)].c_str();
    chatFormatMessage(domain, kind, number, pointers);
    if (const char16_t* built = chatBuildMessageText(domain, number, pointers))
        if (std::char_traits<char16_t>::length(built) > 4095)
            __builtin_trap();

    uint8_t capture[CHAT_CAPTURE_BYTES] = {};
    memcpy(capture, data, size < sizeof capture ? size : sizeof capture);
    chatFormatCapture(capture, data[0] & 1);

    std::string narrow(reinterpret_cast<const char*>(data + 5), size - 5);
    narrow.resize(strnlen(narrow.c_str(), narrow.size()));
    ChatLine line;
    line.kind = data[1] & 63;
    for (int i = 0; i < 6; ++i)
        line.radio[i] = data[(i + 2) % size] & 63;
    line.sender = data[2] & 1 ? 0 : 0x0000000000000421ull;
    line.text = narrow.data();
    chatFormatPlayerLine(line);

    for (const auto& l : chatHistory())
        if (l.text.size() > 4095 || l.action.size() > 254)
            __builtin_trap();
    if (list.CountRows() != int(chatHistory().size()) || chatHistory().size() > CHAT_HISTORY_MAX)
        __builtin_trap();
    return 0;
}
