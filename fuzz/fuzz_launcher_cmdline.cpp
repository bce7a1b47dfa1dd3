// The launcher's command line: any arguments (split at NUL bytes) are accepted exactly when
// they are "key=value" with a key of the table, and the authentication host stays within its
// 255 bytes.
// fuzz-libs: launcher_lib
#include "launcher.h"

#include "fuzz_common.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        const std::string_view arg = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::string before = authHost;
        const bool valid = CommandLineParser::Apply(arg);
        const size_t eq = arg.find('=');
        const std::string_view key = arg.substr(0, eq);
        fuzzCheck(valid == (eq != std::string_view::npos &&
                            (key == "authserver" || key == "game" || key == "params" || key == "path" || key == "data")));
        fuzzCheck(authHost.size() <= 255);
        if (valid && key == "authserver")
            fuzzCheck(arg.substr(eq + 1).substr(0, authHost.size()) == authHost);
        else
            fuzzCheck(authHost == before);
    }
    return 0;
}
