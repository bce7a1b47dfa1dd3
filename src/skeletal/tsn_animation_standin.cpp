// Animation-side entries in least-behaviour form until they are built: mesh bindings are computed
// plainly, no deformer is available, and two-bone IK (never run by the game) refuses.
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_animation_standin"

struct tsnMeshBinding {
    const skeleton* From;
    int32_t BoneCount;
    int32_t* FromBoneIndices;
    int32_t* ToBoneIndices;
};

namespace {

template <typename T>
T* newZeroed(uint64_t size)
{
    void* block = TSN_ALLOCATE(16, size, TesselAllocationInstance);
    if (block)
        std::memset(block, 0, size_t(size));
    return static_cast<T*>(block);
}

} // namespace

bool tsnSolveTwoBoneIK(int32_t, const float*, const float*, const skeleton*, const float*, tsnLocalPose*,
                       tsnWorldPose*, float, float)
{
    TSN_PARAMETER_FAILED(IK);
    return false;
}

tsnMeshBinding* tsnNewMeshBinding(const mesh* m, const skeleton* from, const skeleton* to)
{
    if (!m || !from || !to || m->BoneBindingCount < 0 || (m->BoneBindingCount && !m->BoneBindings)) {
        TSN_PARAMETER_FAILED(MeshBinding);
        return nullptr;
    }
    const int32_t n = m->BoneBindingCount;
    auto* binding = newZeroed<tsnMeshBinding>(32 + uint64_t(n) * 8);
    if (!binding)
        return nullptr;
    binding->From = from;
    binding->BoneCount = n;
    binding->FromBoneIndices = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(binding) + 32);
    binding->ToBoneIndices = binding->FromBoneIndices + n;
    for (int32_t i = 0; i < n; ++i) {
        int32_t a = 0, b = 0;
        const char* name = m->BoneBindings[i].BoneName;
        binding->FromBoneIndices[i] = tsnFindBoneByName(from, name, &a) ? a : 0;
        binding->ToBoneIndices[i] = tsnFindBoneByName(to, name, &b) ? b : 0;
    }
    return binding;
}

void tsnFreeMeshBinding(tsnMeshBinding* binding)
{
    if (binding)
        TSN_DEALLOCATE(binding);
}

int32_t tsnGetMeshBindingBoneCount(const tsnMeshBinding* binding)
{
    return binding ? binding->BoneCount : 0;
}

const int32_t* tsnGetMeshBindingToBoneIndices(const tsnMeshBinding* binding)
{
    return binding ? binding->ToBoneIndices : nullptr;
}

void tsnBuildMeshBindingMatrices(const tsnMeshBinding* binding, const tsnWorldPose* world, int32_t first,
                                 int32_t count, float* matrices)
{
    if (!binding || !world || !matrices || first < 0 || count < 0 || first >= binding->BoneCount ||
        count > binding->BoneCount - first) {
        TSN_PARAMETER_FAILED(MeshBinding);
        return;
    }
    for (int32_t i = first; i < first + count; ++i) {
        int32_t from = binding->FromBoneIndices[i], to = binding->ToBoneIndices[i];
        if (to >= world->BoneCount || from >= binding->From->BoneCount)
            continue;
        float inverse[16];
        std::memcpy(inverse, binding->From->Bones[from].InverseWorldTransform, sizeof inverse);
        tsnAffineMatrixProduct(matrices + 16 * (i - first), inverse, world->WorldTransformBuffer + 16 * to);
    }
}

tsnMeshDeformer* tsnNewMeshDeformer(const tsnMemberDefinition*, const tsnMemberDefinition*, int32_t, int32_t)
{
    return nullptr;  // no deformation kernels yet: callers take the rigid path
}

void tsnFreeMeshDeformer(tsnMeshDeformer* deformer)
{
    if (deformer)
        TSN_DEALLOCATE(deformer);
}

void tsnDeformVertices(const tsnMeshDeformer* deformer, const int32_t*, const float*, int32_t, const void*, void*)
{
    if (!deformer)
        TSN_PARAMETER_FAILED(Deformer);
}
