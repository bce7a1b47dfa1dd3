/*
 * Serves an object's interleaved vertex records as strided views and derives bounds, face normals
 * and planes from them. Base vertices are the original data; the first request through a writable
 * getter copies them into a second array, which from then on supplies the plain getters, the
 * bounds and the face normals. Bits in owned_ record which arrays this object allocated, so arrays
 * shared with a model are not freed through it. Changing vertices updates nothing derived: the
 * bounds and normal functions have to be called again afterwards. Chain walks stamp walkMark_ on
 * the records they pass, so a cyclic chain still ends.
 */
#include "world/ob.h"
#include "world/ob_local.h"
#include "render/obsegment.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Points out at one field of the first record; stepping by the stride reaches the same field of
// the next. The count comes back as 0 when there is no array, so a caller looping to the returned
// count never touches the null data pointer. A null out just asks for the count.
int strided(OB_VERTEX* v, int count, size_t offset, ObStrided* out)
{
    if (out) {
        out->data = v ? reinterpret_cast<uint8_t*>(v) + offset : nullptr;
        out->stride = OB_VERTEX_STRIDE;
    }
    return v ? count : 0;
}

// Copy on first write: instances may share baseVertices, so edits go to a private copy. Without
// base data or a vertex count, or when memory runs out, the result is null and the getters report
// 0 vertices.
OB_VERTEX* writable(OBJECT* o)
{
    if (!o)
        return nullptr;
    if (!o->vertices && o->baseVertices && o->vertexCount) {
        o->vertices = new (std::nothrow) OB_VERTEX[o->vertexCount];
        if (o->vertices) {
            std::memcpy(o->vertices, o->baseVertices, sizeof(OB_VERTEX) * o->vertexCount);
            o->owned_ |= OB_OWN_WRITABLE;
        }
    }
    return o->vertices;
}

void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Unit length, or left zero when too short to give a direction.
bool normalise(float v[3])
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated test so that a NaN length also lands here and gives a zero vector.
    if (!(len > 1e-20f)) {
        v[0] = v[1] = v[2] = 0.0f;
        return false;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    return true;
}

using Box = ObBox;

// Squared distance from c to the farthest vertex, 0 for an empty array. NaN distances drop out
// because obMaxOf then keeps the other value.
float farthestSq(const OB_VERTEX* v, int n, const float c[3])
{
    float r = 0.0f;
    for (int i = 0; i < n; ++i) {
        float dx = v[i].pos[0] - c[0], dy = v[i].pos[1] - c[1], dz = v[i].pos[2] - c[2];
        r = obMaxOf(r, dx * dx + dy * dy + dz * dz);
    }
    return r;
}

} // namespace

OB_VERTEX* obAllocBaseVertices(OBJECT* o)
{
    if (!o)
        return nullptr;
    // An existing array is returned as it is, so vertexCount must be set before the first call;
    // raising it later does not enlarge the array. Objects flagged as sharing vertices never get
    // an array of their own here.
    if ((o->flags2 & OBJECT2_SHAREDVERTS) || o->baseVertices || !o->vertexCount)
        return o->baseVertices;
    o->baseVertices = new (std::nothrow) OB_VERTEX[o->vertexCount]();
    if (o->baseVertices)
        o->owned_ |= OB_OWN_BASE;
    return o->baseVertices;
}

uint16_t* obAllocIndices(OBJECT* o)
{
    if (!o)
        return nullptr;
    if (o->indices || !o->triangleCount)
        return o->indices;
    // Three indices per triangle, zeroed. The ownership bit and indexCount change only once the
    // allocation has succeeded.
    o->indices = new (std::nothrow) uint16_t[size_t(o->triangleCount) * 3]();
    if (o->indices) {
        o->owned_ |= OB_OWN_INDICES;
        o->indexCount = o->triangleCount * 3;
    }
    return o->indices;
}

// The writable copy wins over the base. Without a copy the pointer leads to the base array, which
// other instances may be reading, so use the writable getters for edits.
OB_VERTEX* obGetVertexData(const OBJECT* o)
{
    if (!o)
        return nullptr;
    return o->vertices ? o->vertices : o->baseVertices;
}

int obGetBaseVertices(const OBJECT* o, ObStrided* out) { return obGetBasePositions(o, out); }
int obGetBasePositions(const OBJECT* o, ObStrided* out)
{
    return strided(o ? o->baseVertices : nullptr, o ? o->vertexCount : 0, offsetof(OB_VERTEX, pos), out);
}
int obGetBaseNormals(const OBJECT* o, ObStrided* out)
{
    return strided(o ? o->baseVertices : nullptr, o ? o->vertexCount : 0, offsetof(OB_VERTEX, normal), out);
}
int obGetBaseColors(const OBJECT* o, ObStrided* out)
{
    return strided(o ? o->baseVertices : nullptr, o ? o->vertexCount : 0, offsetof(OB_VERTEX, colour), out);
}
int obGetBaseTexCoords(const OBJECT* o, ObStrided* out)
{
    return strided(o ? o->baseVertices : nullptr, o ? o->vertexCount : 0, offsetof(OB_VERTEX, uv), out);
}
int obGetBaseTexCoords2(const OBJECT* o, ObStrided* out) { return obGetBaseTexCoords(o, out); }

int obGetVertices(const OBJECT* o, ObStrided* out)
{
    return strided(obGetVertexData(o), o ? o->vertexCount : 0, offsetof(OB_VERTEX, pos), out);
}
int obGetNormals(const OBJECT* o, ObStrided* out)
{
    return strided(obGetVertexData(o), o ? o->vertexCount : 0, offsetof(OB_VERTEX, normal), out);
}
int obGetTexCoords(const OBJECT* o, ObStrided* out)
{
    return strided(obGetVertexData(o), o ? o->vertexCount : 0, offsetof(OB_VERTEX, uv), out);
}

int obGetWritableVertices(OBJECT* o, ObStrided* out)
{
    return strided(writable(o), o ? o->vertexCount : 0, offsetof(OB_VERTEX, pos), out);
}
int obGetWritableNormals(OBJECT* o, ObStrided* out)
{
    return strided(writable(o), o ? o->vertexCount : 0, offsetof(OB_VERTEX, normal), out);
}
int obGetWritableColors(OBJECT* o, ObStrided* out)
{
    return strided(writable(o), o ? o->vertexCount : 0, offsetof(OB_VERTEX, colour), out);
}
int obGetWritableTexCoords(OBJECT* o, ObStrided* out)
{
    return strided(writable(o), o ? o->vertexCount : 0, offsetof(OB_VERTEX, uv), out);
}

// Copies whole records, so edits to normals, colours and texture coordinates are undone along with
// positions. Returns 0 when there is no separate copy to reset.
int obResetWritableVertices(OBJECT* o)
{
    if (!o || !o->vertices || !o->baseVertices)
        return 0;
    std::memcpy(o->vertices, o->baseVertices, sizeof(OB_VERTEX) * o->vertexCount);
    return 1;
}

int obGetVertexFormat(const OBJECT* o, ObVertexFormat* out)
{
    if (!out)
        return 0;
    *out = {};
    OB_VERTEX* v = obGetVertexData(o);
    if (!v || !o->vertexCount)
        return 0;
    // Only the pointer and stride are wanted here, so the count passed is 0 and the result is
    // ignored.
    strided(v, 0, offsetof(OB_VERTEX, pos), &out->position);
    strided(v, 0, offsetof(OB_VERTEX, normal), &out->normal);
    strided(v, 0, offsetof(OB_VERTEX, colour), &out->colour);
    strided(v, 0, offsetof(OB_VERTEX, uv), &out->texCoord);
    out->count = o->vertexCount;
    return 1;
}

int obComputeBounds(OBJECT* o)
{
    const OB_VERTEX* v = obGetVertexData(o);
    // A null object yields null vertex data, so this test also keeps o from being dereferenced.
    if (!v || !o->vertexCount)
        return 0;
    Box box;
    box.add(v, o->vertexCount);
    for (int k = 0; k < 3; ++k) {
        o->boxMin[k] = box.min[k];
        o->boxMax[k] = box.max[k];
        // The node's own box, which its chain's box may replace in boxMin and boxMax.
        o->localMin[k] = box.min[k];
        o->localMax[k] = box.max[k];
        // Centre is the box midpoint and the offsets are relative to it: x from -1 to 3 gives
        // centre 1 and offsets -2 and 2.
        o->boundsCentre[k] = 0.5f * (box.min[k] + box.max[k]);
        o->sphereCentre[k] = o->boundsCentre[k];
        o->boxOffsetMin[k] = box.min[k] - o->boundsCentre[k];
        o->boxOffsetMax[k] = box.max[k] - o->boundsCentre[k];
    }
    // Measured to real vertices, not box corners, so the sphere can be smaller than one around the
    // box. The value stays squared.
    o->radiusSq = farthestSq(v, o->vertexCount, o->boundsCentre);
    return 1;
}

// Merges positions as stored, applying no node transform. Each output may be null, and none is
// written when the chain has no vertices.
int obComputeChainBounds(const OBJECT* o, float centre[3], float boxOut[2][3], float radii[2])
{
    Box box;
    uint32_t mark = obNewWalkMark();
    for (const OBJECT* m = o; m && m->walkMark_ != mark; m = m->chain) {
        const_cast<OBJECT*>(m)->walkMark_ = mark;
        if (const OB_VERTEX* v = obGetVertexData(m))
            box.add(v, m->vertexCount);
    }
    if (!box.any)
        return 0;
    float c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = 0.5f * (box.min[k] + box.max[k]);
    float r2 = 0.0f;
    if (radii) {
        // The radius needs the finished centre, hence a second walk. It takes a new mark because
        // every record already carries the first one and would end the loop at once.
        mark = obNewWalkMark();
        for (const OBJECT* m = o; m && m->walkMark_ != mark; m = m->chain) {
            const_cast<OBJECT*>(m)->walkMark_ = mark;
            if (const OB_VERTEX* v = obGetVertexData(m))
                r2 = obMaxOf(r2, farthestSq(v, m->vertexCount, c));
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (centre)
            centre[k] = c[k];
        if (boxOut) {
            boxOut[0][k] = box.min[k];
            boxOut[1][k] = box.max[k];
        }
    }
    if (radii) {
        radii[0] = std::sqrt(r2);
        radii[1] = r2;
    }
    return 1;
}

int obComputeFaceNormals(OBJECT* o)
{
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || !o->indices || !o->triangleCount)
        return 0;
    const int t = o->triangleCount;
    // A recorded index count too small for the triangles is refused, such as 5 for 2 triangles; a
    // count of 0 is let through.
    if (o->indexCount > 0 && o->indexCount < t * 3)
        return 0;
    // Checked before anything is allocated or replaced, so a bad index leaves the previous normals
    // in place.
    for (int i = 0; i < t * 3; ++i)
        if (o->indices[i] >= o->vertexCount)
            return 0;
    // Fresh arrays sized for the current count; shared (model) arrays are never written.
    float* fn = new (std::nothrow) float[size_t(t) * 3];
    float* fnx = new (std::nothrow) float[size_t(t) * 3];
    float* fe = new (std::nothrow) float[size_t(t) * 9];
    float* fex = new (std::nothrow) float[size_t(t) * 9];
    // All four arrays must exist before the old ones go, so failure leaves the object unchanged.
    if (!fn || !fnx || !fe || !fex) {
        delete[] fn;
        delete[] fnx;
        delete[] fe;
        delete[] fex;
        return 0;
    }
    // Without this bit the old arrays belong to someone else and are merely replaced, not freed.
    if (o->owned_ & OB_OWN_FACES) {
        delete[] o->faceNormals;
        delete[] o->faceNormalsXf;
        delete[] o->faceRecords;
        delete[] o->faceRecordsXf;
    }
    o->faceNormals = fn;
    o->faceNormalsXf = fnx;
    o->faceRecords = fe;
    o->faceRecordsXf = fex;
    o->owned_ |= OB_OWN_FACES;
    for (int f = 0; f < t; ++f) {
        const float* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = v[o->indices[f * 3 + k]].pos;
        float e1[3], e2[3], n[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        cross(e1, e2, n);
        // A degenerate triangle gets a zero normal, which makes its three edge normals zero too.
        normalise(n);
        std::memcpy(o->faceNormals + f * 3, n, sizeof n);
        // Edge k runs from vertex k to k+1; its normal (edge x face normal) points outwards.
        for (int k = 0; k < 3; ++k) {
            float edge[3], out[3];
            for (int c = 0; c < 3; ++c)
                edge[c] = p[(k + 1) % 3][c] - p[k][c];
            // For (0,0,0), (1,0,0), (0,1,0) the face normal is (0,0,1); edge 0 is (1,0,0) and its
            // normal (0,-1,0), pointing away from the third vertex.
            cross(edge, n, out);
            normalise(out);
            std::memcpy(o->faceRecords + f * 9 + k * 3, out, sizeof out);
        }
    }
    std::memcpy(o->faceNormalsXf, o->faceNormals, sizeof(float) * 3 * t);
    std::memcpy(o->faceRecordsXf, o->faceRecords, sizeof(float) * 9 * t);
    return 1;
}

int obCopyCentreToChain(OBJECT* head)
{
    if (!head)
        return 1;
    uint32_t mark = obNewWalkMark();
    // The head is marked first, so a chain that loops back to it stops there.
    head->walkMark_ = mark;
    for (OBJECT* m = head->chain; m && m->walkMark_ != mark; m = m->chain) {
        m->walkMark_ = mark;
        std::memcpy(m->boundsCentre, head->boundsCentre, sizeof m->boundsCentre);
    }
    return 1;
}

// Plane as unit normal and distance term, with n.p + plane[3] = 0 on the plane. Point order picks
// the facing side: (0,0,5), (1,0,5), (0,1,5) give (0,0,1,-5). Points on one line give all zeros
// and 0.
int obPlaneFromPoints(const float p0[3], const float p1[3], const float p2[3], float plane[4])
{
    float e1[3], e2[3], n[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = p1[k] - p0[k];
        e2[k] = p2[k] - p0[k];
    }
    cross(e1, e2, n);
    if (!normalise(n)) {
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
        return 0;
    }
    plane[0] = n[0];
    plane[1] = n[1];
    plane[2] = n[2];
    plane[3] = -(n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]);
    return 1;
}

// end is both input and output: a hit moves it to the hit point, a miss leaves it alone.
bool obSegmentTest(OBJECT* only, const float start[3], float end[3])
{
    if (!start || !end)
        return false;
    SegmentHit q{};
    q.onlyObject = only;
    std::memcpy(q.start, start, sizeof q.start);
    std::memcpy(q.end, end, sizeof q.end);
    if (!obSegmentHitWorld(&q))
        return false;
    std::memcpy(end, q.hitPoint, sizeof q.hitPoint);
    return true;
}

int obCreateDrawBuffers(OBJECT* o)
{
    if (!o)
        return 0;
    int guard = 0;
    // Succeeds only if each record visited has vertex data. A chain closing on its head stops
    // after one lap; the guard bounds loops that never return to the head.
    for (OBJECT* m = o; m && guard < 65536; m = m->chain, ++guard) {
        if (!obGetVertexData(m))
            return 0;
        if (m->chain == o)
            break;
    }
    return 1;
}
