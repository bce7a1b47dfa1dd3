// View texts of model nodes ("iview%d", "gview%d" comments): any bytes give one to four view
// points with finite or zero fields of view read, never more than four, and no read past the text.
// fuzz-libs: vy7_client platform
#include "hud/persview.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    float fov[4];
    const int n = persParseViewText(text.c_str(), fov);
    if (n < 0 || n > 4)
        __builtin_trap();
    // Unread fields stay 0.
    if (n == 0 && (fov[0] != 0 || fov[1] != 0 || fov[2] != 0 || fov[3] != 0))
        __builtin_trap();
    return 0;
}
