// Animation event lines (".evt") over arbitrary bytes: every line is read into a zeroed record,
// fields counted 0 to 3, a name of at most 32 characters, never a read past the line.
// fuzz-libs: vy7_client
#include "character/tslmodel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start).substr(0, 255);
        line = line.c_str();  // the file layer's lines end at their first zero byte
        tslEvent e;
        int fields = tslParseEventLine(line.c_str(), &e);
        if (fields < 0 || fields > 3 || strlen(e.name) > 32 || (fields < 3 && e.name[0]))
            __builtin_trap();
        start = end + 1;
    }
    return 0;
}
