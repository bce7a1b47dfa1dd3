// Third-person blend files over arbitrary bytes: the reader either accepts the text, with at most
// five closed entries whose paths are terminated and whose set bones lie below the skeleton's
// count, or reports one of its errors with a message; it never stops the program or reads past
// the text.
// fuzz-libs: vy7_client
#include "character/tslblendfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int bones = size > 0 ? 1 + data[0] % 255 : 58;
    auto spec = std::make_unique<tslBlendText>();
    tslBlendReport report;
    const bool ok = tslReadBlendText(reinterpret_cast<const char*>(data), size, "fuzz.txt", bones, spec.get(), &report);
    if (ok != (report.error == tslBlendError::none))
        __builtin_trap();
    if (!ok && (report.detail.empty() || report.stop.empty()))
        __builtin_trap();
    if (ok && (spec->closed < 1 || spec->closed > kTslBlendEntries))
        __builtin_trap();
    for (const tslBlendEntry& e : spec->entries) {
        if (memchr(e.path, 0, sizeof e.path) == nullptr)
            __builtin_trap();
        for (int b = bones; b < kTslBlendBones; ++b)
            if (e.set[b])
                __builtin_trap();
    }
    return 0;
}
