// ATF tree reader: any bytes are loaded or refused with the kit's error text, within their
// bounds; a loaded tree computes and saves, and its saved bytes load again. (A second save may
// differ: a curve tangent written with six digits is made unit length again on reading.) A tree
// that computes is asked its discrete levels over the whole range, with and without billboards,
// and every level named lies within its kind's count.
// fuzz-libs: vy7_treekit
#include "treekit/arbora.h"

#include "treekit/arb_indexed.h"
#include "treekit/arbora_local.h"

#include <cmath>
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
        if (tree.Compute(nullptr, 1, true)) {
            const int32_t counts[3] = {tree.GetBranchGeometry() ? tree.GetBranchGeometry()->LevelCount() : 0,
                                       tree.GetNumFrondLodLevels(), tree.GetLeafGeometry()->LevelCount()};
            for (bool drop : {false, true}) {
                CArboraRT::SetDropToBillboard(drop);
                for (float v : {-1.0f, 0.0f, 0.03f, 0.3f, 0.5f, 0.97f, 1.0f, NAN}) {
                    SDiscreteLod lod;
                    tree.GetDiscreteLodLevels(lod, v);
                    const int32_t levels[4] = {lod.m_nBranchLevel, lod.m_nFrondLevel, lod.m_nLeafLevel1, lod.m_nLeafLevel2};
                    const int32_t kinds[4] = {counts[0], counts[1], counts[2], counts[2]};
                    for (int k = 0; k < 4; ++k)
                        if (levels[k] < -1 || levels[k] >= kinds[k])
                            std::abort();
                    tree.GetBranchTriangleCount(v);
                    tree.GetFrondTriangleCount(v);
                    tree.GetDiscreteLeafLodLevel(v);
                }
            }
            CArboraRT::SetDropToBillboard(false);
        }
    }
    return 0;
}
