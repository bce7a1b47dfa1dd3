// ATF tree reader: any bytes are loaded or refused with the kit's error text, within their
// bounds; a loaded tree computes and saves, and its saved bytes load again. (A second save may
// differ: a curve tangent written with six digits is made unit length again on reading.)
// fuzz-libs: vy7_treekit
#include "treekit/arbora.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact copy, so reading one byte past the input is caught.
    std::vector<uint8_t> bytes(data, data + size);
    CArboraRT tree;
    if (tree.LoadTree(bytes.data(), static_cast<int32_t>(bytes.size()))) {
        int32_t length = 0;
        unsigned char* saved = tree.SaveTree(length);
        if (saved) {
            CArboraRT again;
            if (!again.LoadTree(saved, length))
                std::abort();
        }
        arbFreeArray(saved);
        tree.Compute(nullptr, 1, true);
    }
    return 0;
}
