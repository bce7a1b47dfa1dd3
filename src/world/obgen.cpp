/*
 * Builds the six-sided backdrop box and moves existing objects by matrices. A rotation and
 * position become one matrix, which is either stored in each object of a chain or worked into its
 * vertices, depending on the first object's flags. The tree functions instead combine a matrix
 * with those already stored in the nodes. Matrices are for row vectors, with the translation in
 * elements 12 to 14, and the link-following loops are capped so that a cycle cannot hold them
 * forever.
 */
#include "world/obgen.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/str.h"
#include "world/ent.h"
#include "world/ob.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxChain = 65536; // a longer chain is a cycle

// One side of the box: the ending of its texture name, its inward normal and its corners on a cube
// reaching from -1 to 1.
struct BackdropFace {
    const char* suffix;
    float normal[3];
    float corner[4][3];
};

// Each face seen from inside: triangle (0, 1, 3) winds counter-clockwise about the normal.
const BackdropFace kFaces[6] = {
    {"s", {0, -1, 0}, {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}}},
    {"e", {-1, 0, 0}, {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}},
    {"n", {0, 1, 0}, {{1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {"w", {1, 0, 0}, {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}},
    {"u", {0, 0, 1}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}},
    {"d", {0, 0, -1}, {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}},
};
// Belongs to the corner order in the face table; reordering either one turns or mirrors the
// pictures.
const float kFaceUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// v.R for the rotation rows of a row-vector matrix.
void rotate(const float m[16], const float in[3], float out[3])
{
    // The input is copied first so that in and out may be the same array.
    const float x = in[0], y = in[1], z = in[2];
    for (int j = 0; j < 3; ++j)
        out[j] = x * m[j] + y * m[4 + j] + z * m[8 + j];
}

void transformPoint(const float m[16], const float in[3], float out[3])
{
    rotate(m, in, out);
    for (int j = 0; j < 3; ++j)
        out[j] += m[12 + j];
}

// The node's later siblings first (the last one first), then for each: its chain members, itself,
// its subtree. Siblings are gathered iteratively so long sibling lists don't recurse.
template <typename F> void walkPremultiply(OBJECT* node, F& apply, int depth)
{
    if (!node || depth > 256)
        return;
    std::vector<OBJECT*> siblings;
    for (OBJECT* s = node; s && siblings.size() <= 65536; s = s->sibling)
        siblings.push_back(s);
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        OBJECT* n = *it;
        int guard = 0;
        // Starts after n and stops on returning to it, so a closed chain gives each member the
        // matrix once and n gets it last.
        for (OBJECT* m = n->chain; m && m != n && guard < kMaxChain; m = m->chain, ++guard)
            apply(m);
        apply(n);
        walkPremultiply(n->child, apply, depth + 1);
    }
}

} // namespace

int obCreateBackdrop(const char* name, float size)
{
    if (!name)
        return 0;
    // This is half the side: size 10 at world scale 1 puts the faces at -10 and 10.
    const float s = size * rnmainWorldScale;
    OBJECT* previous = nullptr;
    for (const BackdropFace& face : kFaces) {
        OBJECT* o = obNewWorldObject();
        if (!o)
            return 0;
        char textureName[64];
        // The suffix picks the picture: name "sky" loads "skys", "skye", "skyn", "skyw", "skyu"
        // and "skyd".
        snprintf(textureName, sizeof textureName, "%s%s", name, face.suffix);
        const int texture = entLoadTexture(textureName, -1, 0);
        if (!entIsTextureValid(texture))
            return 0;
        o->flags = 0x40101;
        obSetName(o, name);
        o->vertexCount = 4;
        o->triangleCount = 2;
        o->textureIndex = int16_t(texture);
        o->materialIndex = -1;
        o->textureName = strIntern(textureName);
        float identity[16];
        matIdentity4x4f(identity);
        memcpy(o->matrix, identity, sizeof identity);
        uint16_t* idx = obAllocIndices(o);
        OB_VERTEX* v = obAllocBaseVertices(o);
        if (!idx || !v)
            return 0;
        // Both triangles share the diagonal from corner 1 to corner 3 and wind the same way, so
        // they face the same side.
        const uint16_t tri[6] = {0, 1, 3, 1, 2, 3};
        memcpy(idx, tri, sizeof tri);
        for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 3; ++c) {
                v[k].pos[c] = face.corner[k][c] * s;
                v[k].normal[c] = face.normal[c];
            }
            memset(v[k].colour, 0xFF, 4);
            v[k].uv[0] = kFaceUV[k][0];
            v[k].uv[1] = kFaceUV[k][1];
        }
        ObStrided w;
        obGetWritableVertices(o, &w);
        obResetWritableVertices(o);
        if (!obComputeFaceNormals(o) || !obComputeBounds(o))
            return 0;
        // Done after obComputeFaceNormals so that the table's exact normals are the ones that
        // stay.
        for (int t = 0; t < 2; ++t)
            memcpy(o->faceNormalsXf + t * 3, face.normal, sizeof face.normal);
        // The first face heads the chain; only those linked behind it are marked attached.
        if (previous) {
            previous->chain = o;
            o->flags |= OBJECT_ATTACHED;
        }
        previous = o;
        dbgPrintf("Created environment object: %s", textureName);
    }
    return 1;
}

// Angles are in radians. Used with row vectors, a quarter turn in c alone takes (1, 0, 0) to (0,
// -1, 0).
int obSetRotationTranslation(OBJECT* object, const float position[3], float a, float b, float c)
{
    if (!object || !position)
        return 0;
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                sc = std::sin(c);
    // Rz(c).Ry(b).Rx(a), column-vector form, written row by row.
    float m[16] = {cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa, 0,
                   sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa, 0,
                   -sb,     cb * sa,                cb * ca,                0,
                   position[0], position[1], position[2], 1};
    return obApplyMatrixToChain(object, m);
}

// The first object's OBJECT_USEMATRIX flag decides for the whole chain. With it, only the matrices
// are replaced, so repeating a call changes nothing more. Without it, the base vertices themselves
// are moved and calls add up: a translation of 5 applied twice moves them by 10, while matrix and
// position hold just the last one.
int obApplyMatrixToChain(OBJECT* object, const float m[16])
{
    if (!object || !m)
        return 0;
    if (object->flags & OBJECT_USEMATRIX) {
        int guard = 0;
        for (OBJECT* c = object; c && guard < kMaxChain; c = c->chain, ++guard) {
            memcpy(c->matrix, m, sizeof c->matrix);
            // A chain may close back on its first object; stopping here treats each member once.
            if (c->chain == object)
                break;
        }
        return 1;
    }
    int guard = 0;
    for (OBJECT* c = object; c && guard < kMaxChain; c = c->chain, ++guard) {
        if (!c->baseVertices)
            return 0;
        memcpy(c->matrix, m, sizeof c->matrix);
        for (int k = 0; k < 3; ++k)
            c->position[k] = m[12 + k];
        for (int i = 0; i < c->vertexCount; ++i) {
            OB_VERTEX& v = c->baseVertices[i];
            float p[3], n[3];
            transformPoint(m, v.pos, p);
            // Normals are directions, so they take the rotation without the translation.
            rotate(m, v.normal, n);
            memcpy(v.pos, p, sizeof p);
            memcpy(v.normal, n, sizeof n);
        }
        // The working vertices are renewed only after all base vertices of this member have moved.
        obResetWritableVertices(c);
        for (int t = 0; t < c->triangleCount; ++t) {
            if (c->faceNormals && c->faceNormalsXf)
                rotate(m, c->faceNormals + t * 3, c->faceNormalsXf + t * 3);
            // Each triangle has three vectors of three floats here, rotated from the unchanged
            // source array into the Xf one.
            if (c->faceRecords && c->faceRecordsXf)
                for (int e = 0; e < 3; ++e)
                    rotate(m, c->faceRecords + t * 9 + e * 3, c->faceRecordsXf + t * 9 + e * 3);
        }
        obComputeBounds(c);
        if (c->chain == object)
            break;
    }
    // Computed after the loop because it needs all members in their new places; of the results
    // only the centre is kept, and it is shared along the chain.
    float centre[3], box[2][3], radii[2];
    if (obComputeChainBounds(object, centre, box, radii)) {
        memcpy(object->boundsCentre, centre, sizeof centre);
        obCopyCentreToChain(object);
    }
    return 1;
}

// Also reaches the node's later siblings and their subtrees, not just its own. A null node or
// matrix counts as success with nothing done.
int obtreePremultiply(OBJECT* node, const float matrix[16])
{
    if (!node || !matrix)
        return 1;
    auto apply = [matrix](OBJECT* o) { matMultiply4x4f(o->matrix, matrix, o->matrix); };
    walkPremultiply(node, apply, 0);
    return 1;
}

int obtreePremultiplyOffset(OBJECT* node, const float matrix[16], const float offset[3])
{
    if (!node || !matrix)
        return 1;
    auto apply = [matrix, offset](OBJECT* o) {
        matMultiply4x4f(o->matrix, matrix, o->matrix);
        // Added after the product, so the offset itself is not rotated; a null offset makes this
        // the same as obtreePremultiply.
        if (offset)
            for (int k = 0; k < 3; ++k)
                o->matrix[12 + k] += offset[k];
    };
    walkPremultiply(node, apply, 0);
    return 1;
}

int obOffsetObject(OBJECT*, const float*) { return 0; }
int obPlaceObjectAt(OBJECT*, const float*, float) { return 0; }
