// DTL tiles of the offline build: any bytes read cleanly or are refused with a reason; what is
// read stays inside its capacities and every name ends inside its field.
// fuzz-libs: vy7_client
#include "fuzz_common.h"
#include "world/sdmdtl.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzTempPath("fuzz_dtl", ".dtl");
    if (!fuzzWriteFile(path, data, size))
        return 0;
    static auto d = std::make_unique<DtlContents>();
    std::string warning;
    const bool ok = sdmReadDtlFile(path.c_str(), d.get(), &warning);
    if (ok != warning.empty())
        __builtin_trap();
    if (d->heightCount < 0 || d->heightCount > DTL_POINTS || d->normalCount < 0 || d->normalCount > DTL_POINTS ||
        d->textureCount < 0 || d->textureCount > DTL_MAX_NAMES || d->editCount < 0 || d->editCount > DTL_EDITS ||
        d->objectCount < 0 || d->objectCount > DTL_MAX_OBJECTS)
        __builtin_trap();
    for (int i = 0; i < d->objectCount; ++i)
        if (!std::memchr(d->objects[i].model, 0, sizeof d->objects[i].model))
            __builtin_trap();
    const int nullIndex = sdmFinishDtlTextures(d.get(), ok ? "0000_0000" : "Default");
    if (nullIndex < 0 || nullIndex >= d->textureCount || d->textureCount > DTL_MAX_NAMES + 1)
        __builtin_trap();
    for (int i = 0; i < d->textureCount; ++i)
        if (!std::memchr(d->textures[i], 0, DTL_NAME_SIZE))
            __builtin_trap();
    return 0;
}
