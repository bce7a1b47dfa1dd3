// The terms of service's RTF reader: any bytes give a bounded text, and only input that begins
// as RTF gives any.
// fuzz-libs: launcher_lib
#include "launcher_rtf.h"

#include "fuzz_common.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    RtfText text;
    const bool rtf = launcherReadRtf(in, text);
    fuzzCheck(rtf == (in.substr(0, 5) == "{\\rtf"));
    size_t characters = 0;
    for (const RtfParagraph& p : text.paragraphs)
        for (const RtfRun& r : p.runs) {
            fuzzCheck(!r.text.empty());
            characters += r.text.size();
        }
    fuzzCheck(rtf || text.paragraphs.empty());
    fuzzCheck(characters <= RTF_TEXT_MAX);
    fuzzCheck(characters <= size); // every character comes from at least one byte
    return 0;
}
