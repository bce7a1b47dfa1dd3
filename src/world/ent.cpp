/*
 * Builds world objects that carry meshes, by two routes. One resolves a filled template's material
 * and texture, scales its texture coordinates and then moves its arrays into a new object, so the
 * template must be resolved before the object is made. The other loads a texture, makes an object,
 * lets buildGrid compute a parametric grid into it and scales the coordinates last. Both share
 * g_loader, which decides where textures come from and also how an index is judged valid.
 */
#include "world/ent.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/str.h"
#include "render/ogl_load.h"
#include "world/ob_local.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

EntTextureLoader g_loader = nullptr;

enum GridKind { GRID_SPHERE, GRID_CYLINDER, GRID_HEMISPHERE };

// Stored byte order red, green, blue, alpha from 0xAARRGGBB.
void packColour(uint32_t argb, uint8_t out[4])
{
    // For example 0xFF204060 is stored as the bytes 20 40 60 FF.
    out[0] = uint8_t(argb >> 16);
    out[1] = uint8_t(argb >> 8);
    out[2] = uint8_t(argb);
    out[3] = uint8_t(argb >> 24);
}

template <typename T> bool freshArray(T*& field, size_t n)
{
    T* a = new (std::nothrow) T[n]();
    if (!a)
        return false;
    field = a;
    return true;
}

int buildGrid(GridKind kind, const char* name, int n, const float centre[3], float radius, float h, uint32_t colour,
              OBJECT* o)
{
    if (n <= 1 || !o)
        return 0;
    // Each of the n bands has 2n quads of two triangles. With n = 8 that gives 17 * 9 = 153
    // vertices, 256 triangles and 768 indices.
    const int64_t vertices = int64_t(2 * n + 1) * (n + 1);
    const int limit = piGetMaxIndexCount();
    if (vertices > limit) {
        dbgPrintf("Sphere has too many vertices: %lld; max is %d", static_cast<long long>(vertices), limit);
        return 0;
    }
    const int triangles = 4 * n * n;
    if (triangles > 0xFFFF) {
        // The record counts triangles in 16 bits: a larger grid would draw only part of itself.
        dbgPrintf("Sphere has too many triangles: %d; max is %d", triangles, 0xFFFF);
        return 0;
    }
    // One column more than the 2n quads need: the last column repeats the first one's position, so
    // that u can be 1 there and 0 at the start.
    const int ring = 2 * n + 1;

    o->flags = 0x22F;
    if (name)
        obSetName(o, name);
    // A record being filled a second time drops what it owned before.
    if (o->owned_ & OB_OWN_BASE)
        delete[] o->baseVertices;
    if (o->owned_ & OB_OWN_WRITABLE)
        delete[] o->vertices;
    if (o->owned_ & OB_OWN_INDICES)
        delete[] o->indices;
    // Pointers and ownership bits are cleared together, so that a return on a failed allocation
    // below leaves no freed array for a later cleanup to delete again.
    o->baseVertices = o->vertices = nullptr;
    o->indices = nullptr;
    o->owned_ &= ~(OB_OWN_BASE | OB_OWN_WRITABLE | OB_OWN_INDICES);
    // The triangle check leaves n at 127 or less, thus at most 255 * 128 = 32640 vertices, which
    // fits this field and the 16-bit indices.
    o->vertexCount = uint16_t(vertices);
    o->triangleCount = uint16_t(triangles);
    o->indexCount = triangles * 3;
    if (!obAllocIndices(o))
        return 0;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(o->matrix, m, sizeof m);
    OB_VERTEX* v = obAllocBaseVertices(o);
    if (!v)
        return 0;

    const float W = rnmainWorldScale;
    const double pi = M_PI;
    uint8_t packed[4];
    packColour(colour, packed);
    for (int i = 0; i <= n; ++i) {
        // The sphere and cylinder sweep half a turn, the hemisphere a quarter, from its pole at i
        // = 0 to its rim at i = n.
        const double theta = kind == GRID_HEMISPHERE ? pi * i / (2.0 * n) : pi * i / n;
        const float st = float(std::sin(theta)), ct = float(std::cos(theta));
        for (int k = 0; k < ring; ++k) {
            // The quarter-turn offset puts column 0 on the +y side; k = 2n comes round to it
            // again.
            const double phi = pi * k / n + pi / 2.0;
            const float cp = float(std::cos(phi)), sp = float(std::sin(phi));
            float pos[3], nrm[3];
            switch (kind) {
            case GRID_SPHERE:
                nrm[0] = st * cp, nrm[1] = st * sp, nrm[2] = ct;
                pos[0] = radius * nrm[0], pos[1] = radius * nrm[1], pos[2] = radius * ct;
                break;
            case GRID_CYLINDER:
                nrm[0] = cp, nrm[1] = sp, nrm[2] = h * ct;
                // The rings follow the cosine, so they are not evenly spaced for larger n, and
                // nothing closes the ends. With radius 2 and h 0.5 the band runs from z = 1 down
                // to z = -1 about the centre.
                pos[0] = radius * cp, pos[1] = radius * sp, pos[2] = h * radius * ct;
                break;
            case GRID_HEMISPHERE:
                nrm[0] = st * cp, nrm[1] = st * sp, nrm[2] = -h * ct;
                // With a positive h the pole lies on the negative z side and the rim in the plane
                // of the centre.
                pos[0] = radius * nrm[0], pos[1] = radius * nrm[1], pos[2] = -h * radius * ct;
                break;
            }
            OB_VERTEX& out = v[i * ring + k];
            for (int c = 0; c < 3; ++c) {
                // The centre is added before scaling, so centre and radius are both given in
                // unscaled units.
                out.pos[c] = (pos[c] + centre[c]) * W;
                out.normal[c] = nrm[c];
            }
            memcpy(out.colour, packed, 4);
            out.uv[0] = float(k) / float(2 * n);
            // On the hemisphere v runs from 1 at the pole to 0 at the rim; the other kinds run
            // from 0 at the first ring to 1 at the last.
            out.uv[1] = kind == GRID_HEMISPHERE ? float(n - i) / float(n) : float(i) / float(n);
        }
    }
    ObStrided w;
    obGetWritableVertices(o, &w); // the writable copy starts as the base
    obResetWritableVertices(o);

    uint16_t* idx = o->indices;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2 * n; ++k) {
            // a and b are the same column on neighbouring rings. With n = 2 the ring is 5, so the
            // first quad has a = 0, b = 5 and gives 0 5 1 and 5 6 1. On the sphere and hemisphere
            // the first ring is a single point, so half the triangles of that band have no area
            // but are still counted.
            const uint16_t a = uint16_t(i * ring + k), b = uint16_t(a + ring);
            if (kind == GRID_HEMISPHERE) {
                // The hemisphere's z is mirrored against the sphere's, which would turn its faces
                // inside out, so the order is reversed: 0 1 5 and 5 1 6 for that same quad.
                const uint16_t t[6] = {a, uint16_t(a + 1), b, b, uint16_t(a + 1), uint16_t(b + 1)};
                memcpy(idx, t, sizeof t);
            } else {
                const uint16_t t[6] = {a, b, uint16_t(a + 1), b, uint16_t(b + 1), uint16_t(a + 1)};
                memcpy(idx, t, sizeof t);
            }
            idx += 6;
        }

    if (!obComputeFaceNormals(o) || !obComputeBounds(o))
        return 0;
    // Set after obComputeBounds so that the given centre stands. For a hemisphere this is the
    // middle of the rim, not the middle of its box.
    for (int c = 0; c < 3; ++c)
        o->boundsCentre[c] = centre[c] * W;
    float chainCentre[3], box[2][3], radii[2];
    // Only success matters here; the three results are not read.
    if (!obComputeChainBounds(o, chainCentre, box, radii))
        return 0;
    dbgPrintf("%s '%s' created with %d triangles comprised of %d vertices %d indices",
              kind == GRID_HEMISPHERE ? "Hemisphere" : "Sphere", o->name, triangles, int(vertices), triangles * 3);
    return 1;
}

// Loads the texture before making the object, so a refused texture leaves no object behind.
// Without a name the index stays -1 and mustLoad is not applied, so an untextured cylinder or
// hemisphere is allowed. A name over 255 characters fails for every kind.
OBJECT* newTextured(const char* texture, bool mustLoad, bool* failed)
{
    *failed = false;
    int index = -1;
    const char* interned = strIntern("");
    if (texture && *texture) {
        if (strlen(texture) > 255) {
            *failed = true;
            return nullptr;
        }
        index = entLoadTexture(texture, 0, 1);
        if (mustLoad && !entIsTextureValid(index)) {
            *failed = true;
            return nullptr;
        }
        interned = strIntern(texture);
    }
    OBJECT* o = obNewWorldObject();
    if (!o) {
        *failed = true;
        return nullptr;
    }
    o->materialIndex = -1;
    o->textureIndex = int16_t(index);
    o->textureName = interned;
    return o;
}

} // namespace

// Switching loaders also changes how entIsTextureValid judges indices that objects already hold.
void entSetTextureLoader(EntTextureLoader loader) { g_loader = loader; }

int entLoadTexture(const char* name, int colourKey, int flags)
{
    return g_loader ? g_loader(name, colourKey, flags) : oglLoadTexture(name, colourKey, flags);
}

// A loader set by a test stands for the texture table too: its non-negative indices are valid.
bool entIsTextureValid(int texture) { return texture >= 0 && (g_loader || piIsTextureValid(texture, 0)); }

// Multiplies in place, so a second call on the same vertices scales them twice.
void entApplyTexCoordScale(OBJECT* o)
{
    if (!o)
        return;
    float us = 1.0f, vs = 1.0f;
    if (entIsTextureValid(o->textureIndex) && o->baseVertices && piGetTextureSize(o->textureIndex, 0, &us, &vs))
        for (int i = 0; i < o->vertexCount; ++i) {
            o->baseVertices[i].uv[0] *= us;
            o->baseVertices[i].uv[1] *= vs;
        }
    obResetWritableVertices(o);
}

bool entPrepareTemplate(OBJECT* t)
{
    // Resolving comes first because it may replace the texture index that the scaling reads.
    if (!entResolveTemplate(t))
        return false;
    entApplyTexCoordScale(t);
    return true;
}

bool entResolveTemplate(OBJECT* t)
{
    if (!t)
        return false;
    // A template with neither a valid index nor a name passes without a material; only a name that
    // cannot be found is refused.
    if (!piIsMaterialValid(t->materialIndex) && t->materialName && *t->materialName) {
        t->materialIndex = int16_t(piFindMaterial(t->materialName));
        if (!piIsMaterialValid(t->materialIndex)) {
            dbgPrintf("Material not found: %s\n", t->materialName);
            return false;
        }
    }
    // Index and name are replaced together so that they describe the same texture. The name is
    // interned because the buffer is local.
    if (!entIsTextureValid(t->textureIndex)) {
        t->textureIndex = int16_t(piGetMaterialTexture(t->materialIndex));
        char name[256] = "";
        piGetMaterialTextureName(t->materialIndex, name, sizeof name);
        t->textureName = strIntern(name);
    }
    const int limit = piGetMaxIndexCount();
    // A limit of 0 refuses even an empty template; a count equal to the limit passes.
    if (limit == 0 || limit < t->vertexCount) {
        dbgPrintf("Entity has too many vertices: %d, max: %d\n", t->vertexCount, limit);
        return false;
    }
    return true;
}

// Takes a template that has not been prepared yet, since preparing scales its coordinates.
OBJECT* entCreateFromTemplate(OBJECT* head, OBJECT* t)
{
    return entPrepareTemplate(t) ? entCreatePrepared(head, t) : nullptr;
}

OBJECT* entCreatePrepared(OBJECT* head, OBJECT* t)
{
    if (!t)
        return nullptr;
    OBJECT* o = obNewWorldObject();
    if (!o)
        return nullptr;
    // Done before the copy below, so the new object receives the head's comment through the
    // template. If strdup fails, the template keeps its own comment.
    if (head && head->comment) {
        char* copy = strdup(head->comment);
        if (copy) {
            if (t->owned_ & OB_OWN_COMMENT)
                free(const_cast<char*>(t->comment));
            t->comment = copy;
            t->owned_ |= OB_OWN_COMMENT;
        }
    }
    // Copies the bytes from parent up to, but not including, owned_. This depends on the member
    // order of OBJECT: a field placed outside that span keeps what obNewWorldObject gave it.
    constexpr size_t from = offsetof(OBJECT, parent), to = offsetof(OBJECT, owned_);
    memcpy(reinterpret_cast<char*>(o) + from, reinterpret_cast<const char*>(t) + from, to - from);
    // The arrays now belong to the object; a comment the template didn't own is copied.
    uint32_t own = 0;
    if (o->comment) {
        if (t->owned_ & OB_OWN_COMMENT)
            own |= OB_OWN_COMMENT;
        else if ((o->comment = strdup(o->comment)) != nullptr)
            own |= OB_OWN_COMMENT;
    }
    // Ownership follows from the pointer being set, not from the template's bits, so the caller
    // must hand over arrays that the object may delete.
    if (o->baseVertices)
        own |= OB_OWN_BASE;
    if (o->vertices)
        own |= OB_OWN_WRITABLE;
    if (o->indices)
        own |= OB_OWN_INDICES;
    if (o->faceNormals || o->faceNormalsXf || o->faceRecords || o->faceRecordsXf)
        own |= OB_OWN_FACES;
    if (o->ownVertices)
        own |= OB_OWN_OWNVERTS;
    o->owned_ |= own;
    // Bits and pointers go together, so that clearing the template later, as fltClearTemplate does
    // by these bits, does not free what the object now owns.
    t->owned_ &= ~(OB_OWN_COMMENT | OB_OWN_BASE | OB_OWN_WRITABLE | OB_OWN_INDICES | OB_OWN_FACES | OB_OWN_OWNVERTS);
    t->comment = nullptr;
    t->baseVertices = t->vertices = t->ownVertices = nullptr;
    t->indices = nullptr;
    t->faceNormals = t->faceNormalsXf = t->faceRecords = t->faceRecordsXf = nullptr;
    t->material = nullptr; // its reference, if any, went with the copy
    t->dof = nullptr;
    t->mesh = nullptr;
    if (head)
        obAttachChain(head, o);
    return o;
}

// The sphere keeps whatever its texture load gave; the cylinder and hemisphere need a valid one.
OBJECT* entCreateSphere(const char* name, const char* texture, int n, const float centre[3], float radius,
                        uint32_t colour)
{
    bool failed = false;
    OBJECT* o = newTextured(texture, false, &failed);
    if (failed || !meshBuildSphere(name, n, centre, radius, colour, o))
        return nullptr;
    // The builder writes coordinates from 0 to 1, so the scaling has to follow it.
    entApplyTexCoordScale(o);
    return o;
}

OBJECT* entCreateCylinder(const char* name, const char* texture, int n, const float centre[3], float radius,
                          float h, uint32_t colour)
{
    bool failed = false;
    OBJECT* o = newTextured(texture, true, &failed);
    if (failed || !meshBuildCylinder(name, n, centre, radius, h, colour, o))
        return nullptr;
    entApplyTexCoordScale(o);
    return o;
}

OBJECT* entCreateHemisphere(const char* name, const char* texture, int n, const float centre[3], float radius,
                            float h, uint32_t colour)
{
    bool failed = false;
    OBJECT* o = newTextured(texture, true, &failed);
    if (failed || !meshBuildHemisphere(name, n, centre, radius, h, colour, o))
        return nullptr;
    entApplyTexCoordScale(o);
    return o;
}

OBJECT* entCreateSphereVoxel(const char* name, const char* texture, int n, const float centre[3], float radius,
                             float second, uint32_t colour)
{
    if (!texture)
        return nullptr;
    bool failed = false;
    OBJECT* o = newTextured(texture, true, &failed);
    if (failed)
        return nullptr;
    return meshBuildSphereVoxel(name, n, centre, radius, second, colour, o) ? o : nullptr;
}

int meshBuildSphere(const char* name, int n, const float centre[3], float radius, uint32_t colour, OBJECT* o)
{
    // The sphere case does not read h, so the 1.0f has no effect on the shape.
    return buildGrid(GRID_SPHERE, name, n, centre, radius, 1.0f, colour, o);
}

int meshBuildCylinder(const char* name, int n, const float centre[3], float radius, float h, uint32_t colour,
                      OBJECT* o)
{
    return buildGrid(GRID_CYLINDER, name, n, centre, radius, h, colour, o);
}

int meshBuildHemisphere(const char* name, int n, const float centre[3], float radius, float h, uint32_t colour,
                        OBJECT* o)
{
    return buildGrid(GRID_HEMISPHERE, name, n, centre, radius, h, colour, o);
}

int meshBuildSphereVoxel(const char*, int, const float*, float, float, uint32_t, OBJECT*) { return 0; }
