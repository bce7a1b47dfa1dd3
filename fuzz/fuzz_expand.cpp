// Text expanders: any text expands without running away, in both forms; the first half of
// the input is a text the key "k" stands for, the rest the text expanded.
// fuzz-libs: vy7_client platform
#include "trel/message.h"
#include "ui/uiloc.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::string value = all.substr(0, size / 2), text = all.substr(size / 2);
    uiLocSetForTest("k", Trel::ToWide(value.c_str()));
    const std::u16string narrow = uiExpandText(text.c_str());
    const std::u16string wide = uiExpandTextW(Trel::ToWide(text.c_str()));
    // A text with no reference comes back as it was.
    if (text.find("${") == std::string::npos && value.empty() && narrow != std::u16string(Trel::ToWide(text.c_str())))
        __builtin_trap();
    (void)wide;
    return 0;
}
