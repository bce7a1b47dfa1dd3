// Track masks: a weight per bone (or per track) and a default for every other index.
#include "skeletal/tsn_local.h"

// Creates, reads, changes and frees per-bone weights that fall back to a default outside the
// array. The structure and its weights are planned as one aggregate allocation, so a single
// release frees both.
#define TSN_MODULE "tessel_track_mask"

tsnTrackMask* tsnNewTrackMask(float defaultWeight, int32_t boneCount)
{
    if (boneCount <= 0) {
        TSN_PARAMETER_FAILED(TrackMask);
        return nullptr;
    }
    // Stays null until the plan is ended, so the check after tsnAggrAllocEnd catches a failed
    // allocation.
    tsnTrackMask* mask = nullptr;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
    tsnAggrAllocPush(&plan, &mask, sizeof(tsnTrackMask));
    tsnAggrAllocPushCountedArray(&plan, mask, offsetof(tsnTrackMask, BoneCount), offsetof(tsnTrackMask, BoneWeights),
                                 boneCount, sizeof(float));
    tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationInstance);
    if (!mask)
        return nullptr;
    mask->DefaultWeight = defaultWeight;
    for (int32_t i = 0; i < boneCount; ++i)
        mask->BoneWeights[i] = defaultWeight;
    return mask;
}

void tsnFreeTrackMask(tsnTrackMask* mask)
{
    if (mask)
        TSN_DEALLOCATE(mask);
}

void tsnSetTrackMaskBoneWeight(tsnTrackMask* mask, int32_t boneIndex, float weight)
{
    if (!mask) {
        TSN_PARAMETER_FAILED(TrackMask);
        return;
    }
    // Writing outside the array is an error and changes nothing, the default included.
    if (boneIndex < 0 || boneIndex >= mask->BoneCount) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::TrackMask, TSN_MODULE, __LINE__,
               "BoneIndex %d is out-of-bounds (only %d bones in this track mask)", boneIndex, mask->BoneCount);
        return;
    }
    mask->BoneWeights[boneIndex] = weight;
}

float tsnGetTrackMaskBoneWeight(const tsnTrackMask* mask, int32_t boneIndex)
{
    if (!mask) {
        TSN_PARAMETER_FAILED(TrackMask);
        return 0.0f;
    }
    // Reading outside the array is normal and is not logged: with 3 bones, index 3 or -1 returns
    // DefaultWeight.
    return boneIndex >= 0 && boneIndex < mask->BoneCount ? mask->BoneWeights[boneIndex] : mask->DefaultWeight;
}
