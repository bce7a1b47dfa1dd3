// Interface entity files: any bytes as "languages/english/ui.dtd" and "input.dtd" load or
// leave the tables empty, and every lookup answers a text.
// fuzz-libs: vy7_client platform
#include "fuzz_datafile.h"
#include "ui/uiloc.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_uiloc", "languages/english/ui.dtd", data, size) ||
        !fuzzWriteDataFile("fuzz_uiloc", "languages/english/input.dtd", data, size))
        return 0;
    uiLocClearForTest();
    uiLoadLocStrings(true);
    size_t entities = 0;
    uiLocParseDtdText(reinterpret_cast<const char*>(data), size, &entities);
    if (!uiLocString("a") || !uiLocString2("") || !uiInputLocString("a"))
        __builtin_trap();
    uiExpandText("${a} ${b.c}");
    return 0;
}
