// Interface atlas rectangle lists (".atlas"): any bytes parse into at most one entry a line, or
// are skipped.
// fuzz-libs: vy7_client
#include "ui/uiatlas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so a read past the list is caught.
    auto text = std::make_unique<char[]>(size ? size : 1);
    if (size)
        memcpy(text.get(), data, size);
    const int taken = atlasParseList(text.get(), size, 7);
    const size_t lines = size_t(std::count(text.get(), text.get() + size, '\n')) + 1;
    if (taken < 0 || size_t(taken) > lines)
        __builtin_trap();
    atlasClear();
    return 0;
}
