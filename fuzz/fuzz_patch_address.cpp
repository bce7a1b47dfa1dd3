// The patch address an update reply carries: the name it saves under is its path's last part
// (escapes decoded), ends ".exe", names no folder and holds no NUL; a name whose escapes are
// written out again names the same file.
// fuzz-libs: launcher_lib
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_common.h"
#include "patch_download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string address(reinterpret_cast<const char*>(data), size);
    std::string name;
    if (!PatchFileNameOf(address, &name))
        return 0;
    fuzzCheck(name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0);
    fuzzCheck(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    std::string escaped;
    for (unsigned char c : name) {
        char hex[4];
        snprintf(hex, sizeof hex, "%%%02X", c);
        escaped += hex;
    }
    std::string again;
    fuzzCheck(PatchFileNameOf("https://host/a/" + escaped, &again) && again == name);
    return 0;
}
