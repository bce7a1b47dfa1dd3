// Placement, attachment, bone queries and the segment test against bone boxes.
#include "character/tsl_local.h"
#include "skeletal/tsn.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const char* sourceName(const tslModel* model)
{
    return model && model->source && model->source->Name ? model->source->Name : "";
}

// The bone of that exact name, logged ("<operation>: Bone %s not found in model %s") when missing.
bool findBone(tslModel* model, const char* name, const char* operation, int32_t* index)
{
    if (tsnFindBoneByName(model->skeleton, name, index))
        return true;
    char text[256];
    snprintf(text, sizeof text, "%s%sBone %s not found in model %s", operation ? operation : "",
             operation ? ": " : "", name ? name : "(null)", sourceName(model));
    tslLog("%s", text);
    return false;
}

// Reads the bone with the placement chain put at the origin: the given final transform is the
// identity while the models are updated (forced, events on) and the bone read.
int readAtOrigin(tslModel* placed, tslModel* model, const char* bone, float* out)
{
    float saved[16];
    memcpy(saved, placed->finalTransform, sizeof saved);
    memcpy(placed->finalTransform, kIdentity, sizeof kIdentity);
    if (placed != model)
        tslUpdateModel(placed, 1, 1);
    tslUpdateModel(model, 1, 1);
    int result = tslGetBonePosition(model, bone, out);
    memcpy(placed->finalTransform, saved, sizeof saved);
    if (placed != model)
        tslUpdateModel(placed, 1, 1);
    tslUpdateModel(model, 1, 1);
    return result;
}

} // namespace

void tslSetModelRotation(tslModel* model, const float* matrix)
{
    float* f = tslFinalTransform(model);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        f[i] = matrix[i];
}

void tslSetModelPosition(tslModel* model, float x, float y, float z)
{
    float* f = tslFinalTransform(model);
    f[12] = x;
    f[13] = y;
    f[14] = z;
}

int tslAttachModel(tslModel* model, const char* ownBone, tslModel* parent, const char* parentBone)
{
    if (!model) {
        tslLog("Null model passed to tslAttachModel!");
        return 0;
    }
    model->attachedTo = parent;
    bool failed = false;
    int32_t own = 0;
    if (ownBone && !findBone(model, ownBone, nullptr, &own))
        failed = true;
    int32_t parentIndex = 0;
    bool parentFound = parent && findBone(parent, parentBone, nullptr, &parentIndex);
    if (parentFound && !failed) {
        model->attachBone = own;
        model->attachTargetBone = parentIndex;
        model->attachDirty = 1;
        return 1;
    }
    model->attachedTo = nullptr;
    model->attachBone = model->attachTargetBone = 0;
    return 0;
}

int tslAttachModelByIndex(tslModel* model, int ownBone, tslModel* parent, int parentBone)
{
    if (!model) {
        tslLog("Null model passed to tslAttachModel!");
        return 0;
    }
    model->attachedTo = parent;
    model->attachBone = ownBone;
    model->attachTargetBone = parentBone;
    return 1;
}

void tslDetachModel(tslModel* model)
{
    if (!model)
        return;
    model->attachedTo = nullptr;
    model->attachBone = model->attachTargetBone = 0;
}

skeleton* tslGetModelSkeleton(tslModel* model) { return model ? model->skeleton : nullptr; }
tsnWorldPose* tslGetModelWorldPose(tslModel* model) { return model ? model->worldPose : nullptr; }
const char* tslGetModelName(tslModel* model) { return model ? model->path : nullptr; }
uint32_t tslGetModelBoneCount(tslModel* model) { return model ? model->boneCount : 0; }

tslModel* tslGetSkeletonOwner(tslModel* model)
{
    if (model && model->hasSkeletonParent && model->skeletonParent)
        return model->skeletonParent;
    return model;
}

float* tslGetModelBoneMatrix(tslModel* model, int bone)
{
    return model && model->worldPose ? tsnGetWorldPoseBoneMatrix(model->worldPose, bone) : nullptr;
}

float* tslGetModelCompositeMatrix(tslModel* model, int bone)
{
    if (!model || !model->worldPose || bone < 0 || bone >= model->worldPose->BoneCount)
        return nullptr;
    return tsnGetWorldPoseCompositeMatrix(model->worldPose, bone);
}

float* tslGetBoneTransform(tslModel* model, const char* bone)
{
    if (!model)
        return nullptr;
    int32_t index = 0;
    if (!findBone(model, bone, "tslGetBoneTransform", &index))
        return nullptr;
    return tslGetModelBoneMatrix(model, index);
}

int tslGetBonePosition(tslModel* model, const char* bone, float* out)
{
    if (!model)
        return 0;
    int32_t index = 0;
    if (!findBone(model, bone, "tslGetBonePosition", &index))
        return 0;
    const float* m = tslGetModelBoneMatrix(model, index);
    for (int i = 0; i < 16; ++i)
        out[i] = m && !std::isnan(m[i]) ? m[i] : kIdentity[i];
    return 1;
}

int tslGetBonePositionAttached(tslModel* model, const char* bone, float* out)
{
    if (!model)
        return 0;
    if (model->attachedTo && model->attachedTo->finalTransform)
        return readAtOrigin(model->attachedTo, model, bone, out);
    if (!model->attachedTo && model->finalTransform)
        return readAtOrigin(model, model, bone, out);
    return tslGetBonePosition(model, bone, out);
}

int tslFindBoneIndex(tslModel* model, const char* name, int exact)
{
    if (!model || !name || !*name)
        return -1;
    const skeleton* s = tslGetSkeletonOwner(model)->skeleton;
    if (!s)
        return -1;
    int32_t index = -1;
    if (exact)
        return tsnFindBoneByNameNoCase(s, name, &index) ? index : -1;
    size_t length = strlen(name);
    if (length > 128)
        return -1;
    for (int32_t i = 0; i < s->BoneCount; ++i) {
        const char* bone = s->Bones[i].Name;
        if (bone && strlen(bone) >= length && strncasecmp(bone, name, length) == 0)
            return i;
    }
    return -1;
}

int tslRayHitBone(tslModel* model, const float* start, const float* vector, int* boneOut, float* point, float v)
{
    if (!model || !model->visible)
        return 0;
    tsnWorldPose* pose = tslGetSkeletonOwner(model)->worldPose;
    if (!pose)
        return 0;
    float t = 0;
    for (tslMesh* mi : model->meshes) {
        if (!mi->shared || !mi->shared->binding)
            continue;
        const mesh* m = static_cast<const mesh*>(mi->shared->runtime);
        const int32_t* bones = tsnGetMeshBindingToBoneIndices(mi->shared->binding);
        int32_t count = tsnGetMeshBindingBoneCount(mi->shared->binding);
        if (!m || !bones || count > m->BoneBindingCount)
            continue;
        for (int32_t j = 0; j < count; ++j) {
            int32_t b = bones[j];
            const float* M = tsnGetWorldPoseBoneMatrix(pose, b);
            if (!M)
                continue;
            bool built = false;
            for (int k : {0, 2, 4, 6, 8, 10, 12, 14})
                built = built || M[k] != 0;
            if (!built)
                continue;
            // Bones the table does not cover are never hit.
            int32_t hitClass = b >= 0 && b < kTslHitLocationBones ? tslHitLocationClasses[b] : 4;
            if (v != 1.0f && hitClass == 2) {
                // Hit without a box test: the point is the bone's own.
                *boneOut = b;
                for (int k = 0; k < 3; ++k)
                    point[k] = M[12 + k];
                return 1;
            }
            const bone_binding& binding = m->BoneBindings[j];
            tsnBoxHit hit{};
            bool inside = tsnClipSegmentToBox(M, binding.OBBMin, binding.OBBMax, start, vector, &hit);
            t = hit.EntryT;
            if (inside && hitClass >= 0 && hitClass <= 3) {
                *boneOut = b;
                for (int k = 0; k < 3; ++k)
                    point[k] = start[k] + t * vector[k];
                return 1;
            }
        }
    }
    return 0;
}
