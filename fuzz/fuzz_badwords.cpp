// The language filter's file: any bytes as "badwords.xml" load or give no rules, and the rules
// kept then mask a text (the input itself, as UTF-8) without running away.
// fuzz-libs: vy7_client platform
#include "fuzz_datafile.h"
#include "core/pref.h"
#include "ui/chat.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192 || !fuzzWriteDataFile("fuzz_badwords", "languages/english/badwords.xml", data, size))
        return 0;
    prefAppLanguage = 0;
    chatLoadBadWords();
    const std::string text(reinterpret_cast<const char*>(data), size < 599 ? size : 599);
    std::u16string wide;
    for (unsigned char c : text)
        wide += char16_t(c);
    const std::u16string out = chatFilterText(wide);
    // Masking replaces characters one for one.
    if (out.size() != wide.size())
        __builtin_trap();
    return 0;
}
