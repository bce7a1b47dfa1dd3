/*
 * Tests a line segment against the triangles of world objects. The world search walks the object
 * list, drops objects by flags, parentage and two cheap bounds tests, and hands the rest to the
 * per-object face test, which stops at the first face it accepts. Results travel back in the
 * caller's SegmentHit, written only on a hit, so after a miss the out fields keep their earlier
 * contents. Vertices are fetched through obGetVertices for each object.
 */
#include "render/obsegment.h"

#include "world/ob.h"

#include <cmath>
#include <cstring>

namespace {

// A start this close to a face's plane counts as on it.
constexpr float kOnPlane = 1.0f / 524288.0f;

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero-length segment leaves dir all zero instead of dividing by zero; the face test then finds
// no negative cosine and reports a miss.
void direction(const SegmentHit& q, float dir[3])
{
    for (int k = 0; k < 3; ++k)
        dir[k] = q.end[k] - q.start[k];
    const float len = std::sqrt(dot(dir, dir));
    if (len != 0.0f)
        for (int k = 0; k < 3; ++k)
            dir[k] /= len;
}

const float* vertexAt(const ObStrided& v, int index)
{
    // The stride is in bytes, and the position must be the first thing in each vertex. The index
    // isn't checked here, so callers compare it with vertexCount first.
    return reinterpret_cast<const float*>(v.data + size_t(index) * size_t(v.stride));
}

// Quick rejection: some bounding-box corner (or, for small objects, some vertex) lies ahead of
// the start along the direction.
bool anythingAhead(const OBJECT* o, const ObStrided& v, const float start[3], const float dir[3])
{
    auto ahead = [&](const float* p) {
        float d[3] = {p[0] - start[0], p[1] - start[1], p[2] - start[2]};
        return dot(d, dir) > 0.0f;
    };
    if (o->vertexCount > 8) {
        for (int c = 0; c < 8; ++c) {
            float p[3];
            // Bit k of c picks the maximum or minimum on axis k: c = 5 (binary 101) takes the
            // maximum on x and z and the minimum on y.
            for (int k = 0; k < 3; ++k)
                p[k] = o->boundsCentre[k] + ((c >> k) & 1 ? o->boxOffsetMax[k] : o->boxOffsetMin[k]);
            if (ahead(p))
                return true;
        }
        return false;
    }
    for (int i = 0; i < o->vertexCount; ++i)
        if (ahead(vertexAt(v, i)))
            return true;
    return false;
}

bool extentMeetsBox(const OBJECT* o, const float start[3], const float end[3])
{
    for (int k = 0; k < 3; ++k) {
        const float lo = std::fmin(start[k], end[k]), hi = std::fmax(start[k], end[k]);
        const float boxLo = o->boundsCentre[k] + o->boxOffsetMin[k];
        const float boxHi = o->boundsCentre[k] + o->boxOffsetMax[k];
        // Strict comparisons, so a segment that merely touches the box still counts as meeting it.
        if (hi < boxLo || lo > boxHi)
            return false;
    }
    return true;
}

} // namespace

bool obSegmentHitObject(OBJECT* o, SegmentHit* q)
{
    if (!o || !q || !o->indices || !o->triangleCount)
        return false;
    const float* normals = o->faceNormalsXf ? o->faceNormalsXf : o->faceNormals;
    const float* edges = o->faceRecordsXf ? o->faceRecordsXf : o->faceRecords;
    ObStrided v{};
    if (!normals || !edges || !obGetVertices(o, &v) || !v.data)
        return false;
    // A positive index count must cover three per triangle: ten triangles need 30. A count of zero
    // or less skips this check.
    if (o->indexCount > 0 && o->indexCount < int(o->triangleCount) * 3)
        return false;
    float dir[3];
    direction(*q, dir);
    for (int f = 0; f < o->triangleCount; ++f) {
        const float* n = normals + f * 3;
        const float l = dot(n, dir);
        // Written as a negated test so that a NaN cosine is skipped too.
        if (!(l < 0.0f))
            continue; // seen from behind or edge-on
        const uint16_t* idx = o->indices + f * 3;
        if (idx[0] >= o->vertexCount || idx[1] >= o->vertexCount || idx[2] >= o->vertexCount)
            continue;
        const float B = dot(n, vertexAt(v, idx[0]));
        const float F = dot(n, q->start);
        const float E = dot(n, q->end);
        float point[3];
        if (std::fabs(B - F) <= kOnPlane && B >= E) {
            std::memcpy(point, q->start, sizeof point);
        } else if (B <= F && B >= E) {
            // dir has unit length, so t is a distance. With normal (0,1,0), a start at y = 5, a
            // face at y = 2 and a straight downward direction, l is -1 and t = (5 - 2) / 1 = 3,
            // which puts the point at y = 2.
            const float t = (F - B) / -l;
            for (int k = 0; k < 3; ++k)
                point[k] = q->start[k] + dir[k] * t;
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k) {
                // Nine floats per face: three edge planes, the k-th passing through the face's
                // k-th vertex. The normals point outward, so a point inside or exactly on an edge
                // passes.
                const float* plane = edges + f * 9 + k * 3;
                inside = dot(plane, point) <= dot(plane, vertexAt(v, idx[k]));
            }
            if (!inside)
                continue;
        } else {
            continue;
        }
        q->hitObject = o;
        q->hitFace = f;
        std::memcpy(q->hitPoint, point, sizeof point);
        std::memcpy(q->hitNormal, n, sizeof q->hitNormal);
        q->hitCosine = l;
        return true;
    }
    return false;
}

bool obSegmentHitWorld(SegmentHit* q)
{
    if (!q)
        return false;
    if (q->start[0] == q->end[0] && q->start[1] == q->end[1] && q->start[2] == q->end[2])
        return false;
    float dir[3];
    direction(*q, dir);
    for (OBJECT* o = obWorldList(); o; o = o->listNext) {
        // Child objects are skipped even when onlyObject names one, so such a query finds nothing.
        if (o->parent || (q->onlyObject && q->onlyObject != o))
            continue;
        if (!(o->flags & OBJECT_COLLISION) || (o->flags & OBJECT_TERRAIN))
            continue;
        ObStrided v{};
        if (!obGetVertices(o, &v) || !v.data)
            continue;
        if (!anythingAhead(o, v, q->start, dir) || !extentMeetsBox(o, q->start, q->end))
            continue;
        if (obSegmentHitObject(o, q))
            return true;
    }
    return false;
}
