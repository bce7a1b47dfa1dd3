// Model paths with an "@N" suffix over arbitrary bytes: the path is cut at its first "@" into at
// most 255 characters; an index given stands, else the number after "@" is read.
// fuzz-libs: vy7_client
#include "character/tslmodel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path(reinterpret_cast<const char*>(data), size);
    path = path.c_str();
    char out[256];
    memset(out, 0x55, sizeof out);
    int given = tslSplitModelPath(path.c_str(), out, 3);
    if (strlen(out) > 255 || strchr(out, '@'))
        __builtin_trap();
    if (path.find('@') != std::string::npos && given != 3)
        __builtin_trap();
    tslSplitModelPath(path.c_str(), out, -1);
    if (strncmp(out, path.c_str(), strlen(out)) != 0)
        __builtin_trap();
    return 0;
}
