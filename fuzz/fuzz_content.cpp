// Content pages: any bytes as a page (and as the page it includes) parse or fail cleanly, and
// string tables hold only keys of word characters and dots.
// fuzz-libs: vy7_client platform
#include "fuzz_datafile.h"
#include "ui/content.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_content", "languages/english/page.xml", data, size) ||
        !fuzzWriteDataFile("fuzz_content", "languages/english/inc.xml", data, size))
        return 0;
    jsContentData page;
    if (!contentLocalizeBody("loc://page.xml", &page))
        return 0;
    if (page.strings)
        for (const auto& [key, value] : *page.strings)
            for (char c : key)
                if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
                    __builtin_trap();
    page.Clear();
    if (page.strings || !page.body.empty())
        __builtin_trap();
    return 0;
}
