// The registry key store ("registry.txt", "ROOT\sub\key|name=value" lines) as any bytes: a value
// written over it reads back, and a value read before the write reads the same after it.
// fuzz-libs: platform
#include "fuzz_common.h"
#include "platform/plat_registry.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        std::string d = fuzzTempPath("fuzz_registry");
        setenv("VY7_REGISTRY_DIR", d.c_str(), 1);
        return d;
    }();
    if (!fuzzWriteFile(dir + "/registry.txt", data, size)) {
        // The folder comes with the first write.
        if (!platRegWriteString(PlatRegRoot::CurrentUser, "a", "b", u"") ||
            !fuzzWriteFile(dir + "/registry.txt", data, size))
            return 0;
    }
    const char* const subKeys[] = {"Software\\VY7", "software\\vy7\\settings", ""};
    const char* const names[] = {"Name", "x", ""};
    std::u16string before[3][3], after;
    bool had[3][3];
    for (int k = 0; k < 3; ++k)
        for (int n = 0; n < 3; ++n)
            had[k][n] = platRegReadString(PlatRegRoot::CurrentUser, subKeys[k], names[n], before[k][n]);
    const std::u16string written = u"value=with\u00e9";
    fuzzCheck(platRegWriteString(PlatRegRoot::LocalMachine, "Software\\VY7", "Name", written));
    fuzzCheck(platRegReadString(PlatRegRoot::LocalMachine, "software\\vy7", "NAME", after) && after == written);
    for (int k = 0; k < 3; ++k)
        for (int n = 0; n < 3; ++n) {
            after.clear();
            const bool has = platRegReadString(PlatRegRoot::CurrentUser, subKeys[k], names[n], after);
            fuzzCheck(has == had[k][n] && (!has || after == before[k][n]));
        }
    return 0;
}
