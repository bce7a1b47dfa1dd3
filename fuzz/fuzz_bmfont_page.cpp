// The bitmap-font page description reader over arbitrary bytes: the input is copied to an
// exact-size buffer with no terminator, so any read past its end is caught.
// fuzz-libs: trel_ui
#include "trel/font.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        copy[i] = char(data[i]);
    BmfontPage page;
    int added = bmfontParsePage(page, copy.get(), size);
    if (added < 0 || size_t(added) > size)
        __builtin_trap();
    return 0;
}
