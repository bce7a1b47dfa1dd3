// tsl reader: any bytes read as a tsl file are refused or loaded within their bounds; the root is
// taken (its tree walked) and the file freed.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    // An exact copy, so reading one byte past the input is caught.
    std::vector<uint8_t> bytes(data, data + size);
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    if (file) {
        if (tsnFileRoot* root = tsnGetFileRoot(file)) {
            volatile int32_t sink = root->ModelCount + root->AnimationCount;
            (void)sink;
        }
        if (file->SectionCount > 6)
            tsnFreeFileSection(file, 6);
        tsnFreeFile(file);
    }
    return 0;
}
