// Meshes, topology and skeletons: vertex and index copies, triangle groups, bone level of detail,
// rays against bone boxes, bone lookup and bone chains.
#include "skeletal/tsn_local.h"

#include <cmath>

#define TSN_MODULE "tessel_mesh"

namespace {
// Shared by the whole process; tsnGetBoneCountForLOD multiplies the allowed error by it.
float gFadeFraction = 0.8f;

constexpr float kMaxFloat = 3.4028235e38f;

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

float tsnGetAllowedErrorFadeFraction()
{
    return gFadeFraction;
}

void tsnSetAllowedErrorFadeFraction(float fraction)
{
    gFadeFraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
}

const tsnMemberDefinition* tsnGetMeshVertexType(const mesh* m)
{
    return m->PrimaryVertexData ? m->PrimaryVertexData->VertexType : nullptr;
}

int32_t tsnGetMeshVertexCount(const mesh* m)
{
    return m->PrimaryVertexData ? m->PrimaryVertexData->VertexCount : 0;
}

void* tsnGetMeshVertices(const mesh* m)
{
    return m->PrimaryVertexData ? m->PrimaryVertexData->Vertices : nullptr;
}

void tsnCopyMeshVertices(const mesh* m, const tsnMemberDefinition* layout, void* destination)
{
    const vertex_data* data = m->PrimaryVertexData;
    if (!data || !data->Vertices || !data->VertexType) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Mesh, TSN_MODULE, __LINE__, "Mesh \"%s\" has no vertices.",
               m->Name);
        return;
    }
    if (!layout || !destination) {
        TSN_PARAMETER_FAILED(Mesh);
        return;
    }
    tsnCopyVerticesToLayout(data->VertexCount, data->VertexType, data->Vertices, layout, destination);
}

int32_t tsnGetMeshIndexCount(const mesh* m)
{
    const tri_topology* t = m->PrimaryTopology;
    if (!t)
        return 0;
    // The 32-bit indices take precedence and the 16-bit ones count only when there are none;
    // tsnCopyMeshIndices makes the same choice, so this count fits what it writes.
    return t->IndexCount ? t->IndexCount : t->Index16Count;
}

void tsnRepackIndices(int32_t count, int32_t fromBytes, const void* source, int32_t toBytes, void* destination)
{
    auto valid = [](int32_t b) { return b == 1 || b == 2 || b == 4; };
    if (!valid(fromBytes)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Mesh, TSN_MODULE, __LINE__,
               "Illegal value for FromBytesPerIndex (%d)", fromBytes);
        return;
    }
    if (!valid(toBytes)) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Mesh, TSN_MODULE, __LINE__,
               "Illegal value for ToBytesPerIndex (%d)", toBytes);
        return;
    }
    if (count <= 0 || !source || !destination)
        return;
    auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    if (fromBytes == toBytes) {
        std::memcpy(to, from, size_t(count) * size_t(fromBytes));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Values pass through an unsigned 32-bit integer, and narrowing keeps just the low bits:
        // 65537 becomes 1 in two bytes. The caller must choose a width that holds the largest
        // index.
        uint32_t v = fromBytes == 1   ? from[i]
                     : fromBytes == 2 ? tsnLoad<uint16_t>(from + 2 * i)
                                      : tsnLoad<uint32_t>(from + 4 * i);
        if (toBytes == 1)
            to[i] = uint8_t(v);
        else if (toBytes == 2)
            tsnStore<uint16_t>(to + 2 * i, uint16_t(v));
        else
            tsnStore<uint32_t>(to + 4 * i, v);
    }
}

void tsnCopyMeshIndices(const mesh* m, int32_t bytesPerIndex, void* destination)
{
    const tri_topology* t = m->PrimaryTopology;
    const void* source = nullptr;
    int32_t fromBytes = 0, count = 0;
    if (t) {
        if (t->IndexCount) {
            source = t->Indices;
            fromBytes = 4;
            count = t->IndexCount;
        } else {
            source = t->Indices16;
            // An empty 16-bit list gets width 0, which tsnRepackIndices refuses with a log
            // message.
            fromBytes = t->Index16Count ? 2 : 0;
            count = t->Index16Count;
        }
    }
    if (!t || !source) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Mesh, TSN_MODULE, __LINE__, "Mesh \"%s\" has no indices.",
               m->Name);
        return;
    }
    tsnRepackIndices(count, fromBytes, source, bytesPerIndex, destination);
}

int32_t tsnGetMeshTriangleGroupCount(const mesh* m)
{
    return m->PrimaryTopology ? m->PrimaryTopology->GroupCount : 0;
}

tri_material_group* tsnGetMeshTriangleGroups(const mesh* m)
{
    return m->PrimaryTopology ? m->PrimaryTopology->Groups : nullptr;
}

bool tsnMeshIsRigid(const mesh* m)
{
    // A single binding moves the whole mesh together, so both 0 and 1 count as rigid.
    return m->BoneBindingCount < 2;
}

int32_t tsnGetBoneCountForLOD(const skeleton* s, float allowedError)
{
    if (!s) {
        TSN_PARAMETER_FAILED(Skeleton);
        return 0;
    }
    if (!(allowedError != 0.0f))  // a NaN counts as 0
        return s->BoneCount;
    float threshold = allowedError > 0.0f ? allowedError * gFadeFraction : 0.0f;
    if (s->LODType == 0 || !s->Bones)
        return s->BoneCount;
    // Counts the leading bones up to the first one below the threshold, so it relies on errors
    // that do not rise along the array. An allowed error of 0.5 with fraction 0.8 gives 0.4, and
    // bones with errors 1.0, 0.5 and 0.3 yield 2.
    int32_t i = 0;
    for (; i < s->BoneCount; ++i)
        if (s->Bones[i].LODError < threshold)
            break;
    return i;
}

// Narrows the interval of t in which the line lies inside all six faces. Rows 0 to 2 of m are the
// box axes, elements 12 to 14 its position, and lo and hi are extents along those axes. The result
// fields are filled even when false is returned.
bool tsnClipSegmentToBox(const float* m, const float* lo, const float* hi, const float* origin,
                         const float* direction, tsnBoxHit* hit)
{
    if (!m || !lo || !hi || !origin || !direction || !hit) {
        TSN_PARAMETER_FAILED(Mesh);
        return false;
    }
    hit->EntryT = -kMaxFloat;
    hit->ExitT = kMaxFloat;
    for (int k = 0; k < 3; ++k)
        hit->EntryNormal[k] = hit->ExitNormal[k] = 0.0f;
    const float r[3] = {origin[0] - m[12], origin[1] - m[13], origin[2] - m[14]};
    for (int k = 0; k < 3; ++k) {
        const float* axis = m + 4 * k;
        // A face at hi along an axis has a dot product of hi times the squared axis length, so
        // scaled axes work without normalising.
        float n = dot3(axis, axis);
        float ad = dot3(axis, direction), ar = dot3(axis, r);
        for (int side = 0; side < 2; ++side) {
            float sign = side == 0 ? 1.0f : -1.0f;
            float a = side == 0 ? ad : -ad;
            // Positive when the origin lies outside this face, while a tells whether the ray moves
            // outwards. Side 0 is the hi face and side 1 the lo face with its signs flipped.
            float b = side == 0 ? ar - n * hi[k] : -ar + n * lo[k];
            if (a == 0.0f) {
                // Parallel to the face and outside it, the ray can never enter. The interval is
                // turned inside out, and no later face can repair it.
                if (b > 0.0f) {
                    hit->EntryT = kMaxFloat;
                    hit->ExitT = -kMaxFloat;
                }
                continue;
            }
            // An origin at x = -5 looking along +x at a box from -1 to 1 has b = -6 and a = 1 for
            // the hi face, so it exits at 6, and b = 4 and a = -1 for the lo face, so it enters at
            // 4.
            float t = -b / a;
            float* normal = nullptr;
            if (a >= 0.0f) {
                if (t < hit->ExitT) {
                    hit->ExitT = t;
                    normal = hit->ExitNormal;
                }
            } else if (t > hit->EntryT) {
                hit->EntryT = t;
                normal = hit->EntryNormal;
            }
            // Only a face that tightened the interval writes its normal. It is the outward axis as
            // given, so its length is that of the axis.
            if (normal)
                for (int c = 0; c < 3; ++c)
                    normal[c] = sign * axis[c];
        }
    }
    if (hit->EntryT > hit->ExitT)
        return false;
    // An origin inside the box has a negative entry and a positive exit and still counts as a hit;
    // a box wholly behind the origin does not.
    return hit->EntryT >= 0.0f || hit->ExitT >= 0.0f;
}

namespace {
// The first match wins. Without a match the index is set to the bone count, one past the last
// bone. A null skeleton returns false without a report and leaves the index alone.
bool findBone(const skeleton* s, const char* name, int32_t* index, bool noCase)
{
    if (!s || !index) {
        if (!index)
            TSN_PARAMETER_FAILED(Skeleton);
        return false;
    }
    *index = 0;
    for (int32_t i = 0; s->Bones && i < s->BoneCount; ++i) {
        const char* boneName = s->Bones[i].Name;
        if (noCase ? tsnStringsEqualNoCase(boneName, name) : tsnStringsEqual(boneName, name)) {
            *index = i;
            return true;
        }
    }
    *index = s->BoneCount;
    return false;
}
} // namespace

bool tsnFindBoneByName(const skeleton* s, const char* name, int32_t* index)
{
    return findBone(s, name, index, false);
}

bool tsnFindBoneByNameNoCase(const skeleton* s, const char* name, int32_t* index)
{
    return findBone(s, name, index, true);
}

// Strides are in bytes, so transforms and parent indices may sit inside larger records.
void tsnBuildBoneChainTransforms(int32_t sourceStride, const tessel_transform* source, int32_t parentStride,
                                 const int32_t* parentIndices, int32_t boneCount, int32_t destinationStride,
                                 tessel_transform* destination)
{
    if (!source || !parentIndices || !destination || boneCount < 0) {
        TSN_PARAMETER_FAILED(Skeleton);
        return;
    }
    auto* from = reinterpret_cast<const uint8_t*>(source);
    auto* parents = reinterpret_cast<const uint8_t*>(parentIndices);
    auto* to = reinterpret_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < boneCount; ++i) {
        int32_t p = tsnLoad<int32_t>(parents + int64_t(i) * parentStride);
        // Copied out before anything is written for this bone, so source and destination may be
        // the same array with the same stride.
        tessel_transform own = tsnLoad<tessel_transform>(from + int64_t(i) * sourceStride);
        uint8_t* out = to + int64_t(i) * destinationStride;
        // Parents come first; anything else (a forward or out-of-range index) is treated as a root.
        if (p < 0 || p >= i) {
            tsnStore(out, own);
            continue;
        }
        // Taken from the destination, where the parent already includes its own ancestors. With
        // parents -1, 0, 1, bone 2 combines with the finished bone 1, which contains bone 0, so
        // one pass is enough.
        tessel_transform parent = tsnLoad<tessel_transform>(to + int64_t(p) * destinationStride);
        tessel_transform result;
        tsnComposeTransforms(&result, &parent, &own);
        tsnStore(out, result);
    }
}
