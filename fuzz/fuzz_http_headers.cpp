// Response header lines of the web requests: any bytes split into a map whose names are lower
// case and whose names and values are trimmed and never empty.
// fuzz-libs: vy7_core
#include "core/http.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> headers;
    httpParseHeaders(raw, headers);
    for (const auto& [name, value] : headers) {
        if (name.empty() || value.empty() || name.find('\n') != std::string::npos)
            __builtin_trap();
        for (char c : name)
            if (tolower(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c))
                __builtin_trap();
        if (isspace(static_cast<unsigned char>(value.front())) || isspace(static_cast<unsigned char>(value.back())))
            __builtin_trap();
    }
    return 0;
}
