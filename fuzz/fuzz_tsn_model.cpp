// Model data of a fuzzed tsl file: every mesh's vertices into both game layouts and its indices at
// each width, every texture level into the game's pixel layout, bones looked up and counted.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <cstdint>
#include <vector>

// Loads the input as a file image, then drives the mesh, texture and skeleton functions over
// whatever the loader accepted. The loops share only the loaded file and its root; the root may be
// null, so each loop condition tests it and the array before indexing. Fixed caps bound the work
// per input, whatever counts the file declares.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    // The input is const and must stay unmodified, so the loader gets a copy, which outlives the
    // file because tsnFreeFile runs before the vector is destroyed.
    std::vector<uint8_t> bytes(data, data + size);
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    if (!file)
        return 0;
    tsnFileRoot* root = tsnGetFileRoot(file);
    for (int32_t k = 0; root && root->Meshes && k < root->MeshCount && k < 16; ++k) {
        const mesh* m = root->Meshes[k];
        if (!m)
            continue;
        int32_t n = tsnGetMeshVertexCount(m);
        if (n >= 0 && n <= 4096) {
            // One buffer serves both layouts in turn; the extra byte keeps data() non-null for a
            // mesh of zero vertices.
            std::vector<uint8_t> vertices(size_t(n) * 44 + 1);
            tsnCopyMeshVertices(m, tsnLayoutPosNormTanUV, vertices.data());
            tsnCopyMeshVertices(m, tsnLayoutPosNormUV, vertices.data());
        }
        int32_t indices = tsnGetMeshIndexCount(m);
        if (indices >= 0 && indices <= 1 << 16) {
            std::vector<uint8_t> out(size_t(indices) * 4 + 1);
            for (int32_t width : {1, 2, 4})
                tsnCopyMeshIndices(m, width, out.data());
        }
        volatile int32_t groups = tsnGetMeshTriangleGroupCount(m) + tsnMeshIsRigid(m);
        (void)groups;
    }
    for (int32_t k = 0; root && root->Textures && k < root->TextureCount && k < 16; ++k) {
        const texture* t = root->Textures[k];
        if (!t || t->ImageCount <= 0 || !t->Images || t->Images[0].MIPLevelCount <= 0)
            continue;
        for (int32_t level = 0; level < t->Images[0].MIPLevelCount && level < 4; ++level) {
            int32_t w = t->Width >> level, h = t->Height >> level;
            // A side can shift down to zero: a 256 by 1 texture at level 3 gives 32 by 0, raised
            // here to 32 by 1.
            w = w > 1 ? w : 1;
            h = h > 1 ? h : 1;
            if (int64_t(w) * h > (1 << 20))
                continue;
            std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
            tsnCopyTextureImage(t, 0, level, &tsnPixelBGR8, w, h, 3 * w, pixels.data());
        }
    }
    for (int32_t k = 0; root && root->Skeletons && k < root->SkeletonCount && k < 4; ++k) {
        const skeleton* s = root->Skeletons[k];
        int32_t index = 0;
        tsnFindBoneByNameNoCase(s, "bip01", &index);
        tsnGetBoneCountForLOD(s, 1.0f);
    }
    tsnFreeFile(file);
    return 0;
}
