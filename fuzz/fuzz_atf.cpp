// ATF tree reader: any bytes are loaded or refused with the kit's error text, within their
// bounds; a loaded tree computes and saves, and its saved bytes load again. (A second save may
// differ: a curve tangent written with six digits is made unit length again on reading.) A tree
// that computes is asked its discrete levels over the whole range, with and without billboards,
// and every level named lies within its kind's count; its geometry (every kind) indexes only
// vertices that exist, its leaf levels name only clusters that exist (facing the camera too), and
// its billboards are asked for the camera.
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
                __builtin_trap();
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
                            __builtin_trap();
                    tree.GetBranchTriangleCount(v);
                    tree.GetFrondTriangleCount(v);
                    tree.GetLeafTriangleCount(v);
                    tree.GetDiscreteLeafLodLevel(v);
                }
            }
            SGeometry geometry;
            tree.GetGeometry(geometry, 1 | 2 | 4 | 8);
            const SGeometry::SIndexed* blocks[2] = {&geometry.m_sBranches, &geometry.m_sFronds};
            for (const SGeometry::SIndexed* block : blocks)
                for (uint32_t level = 0; level < block->m_nNumLods; ++level)
                    for (int32_t s = 0; s < block->m_pNumStrips[level]; ++s)
                        if (const int32_t* indices = block->m_pStrips[level][s])
                            for (int32_t i = 0; i < block->m_pStripLengths[level][s]; ++i)
                                if (indices[i] < 0 || static_cast<uint32_t>(indices[i]) >= block->m_nNumVertices)
                                    __builtin_trap();
            const int32_t clusters = tree.GetLeafGeometry()->ClusterCount();
            auto checkLeaves = [clusters](const SGeometry& g) {
                for (int32_t level = 0; level < g.m_nNumLeafLods; ++level) {
                    const SGeometry::SLeaf& leaves = g.m_pLeaves[level];
                    for (int32_t k = 0; k < leaves.m_nLeafCount; ++k)
                        if (leaves.m_pClusterIndices[k] >= clusters)
                            __builtin_trap();
                }
            };
            checkLeaves(geometry);
            const float camera[3] = {0.0f, 0.0f, 0.0f};
            const float direction[3] = {-1.0f, 0.5f, -0.5f};
            CArboraRT::SetCamera(camera, direction);
            tree.GetCameraFacingLeafGeometry(geometry);
            checkLeaves(geometry);
            int32_t floats = 0;
            tree.GetLeafBillboardTable(floats);
            for (float v : {0.0f, 0.05f, 1.0f}) {
                tree.SetLodLevel(v);
                tree.GetBillboardGeometry(geometry);
            }
            CArboraRT::SetDropToBillboard(false);
        }
    }
    return 0;
}
