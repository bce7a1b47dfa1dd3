#pragma once
// Meshes built in code for the physics tests and benchmarks: boxes, tiles and pool models of box
// houses.
//
// Meshes are described in the physics frame (z up) and stored as the models store them: render
// frame, z negated, each face wound counter-clockwise seen from outside in the render frame (the
// colliders turn them about as they place them).
#include "world/ob.h"
#include "world/obpool.h"

#include <cstdio>

namespace physfakes {

inline void matIdentityInto(float m[16])
{
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// A box mesh with physics-frame corners lo..hi, vertices relative to the object's position.
inline OBJECT* makeBox(const char* name, const double lo[3], const double hi[3])
{
    OBJECT* o = obCreateMeshObject(name, 8, 12);
    if (!o)
        return nullptr;
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
    for (int i = 0; i < 8; i++) {
        OB_VERTEX& v = o->baseVertices[i];
        v.pos[0] = (float)((i & 1) ? hi[0] : lo[0]);
        v.pos[1] = (float)((i & 2) ? hi[1] : lo[1]);
        v.pos[2] = (float)-((i & 4) ? hi[2] : lo[2]);
    }
    // Quads as (a, b, c, d) counter-clockwise from outside in the render frame (clockwise in the
    // physics frame).
    static const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    int k = 0;
    for (const auto& q : quads) {
        const int tri[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
        for (int t : tri)
            o->indices[k++] = (uint16_t)t;
    }
    for (int i = 0; i < 3; i++) {
        o->localMin[i] = (float)(i == 2 ? -hi[2] : lo[i]);
        o->localMax[i] = (float)(i == 2 ? -lo[2] : hi[i]);
    }
    matIdentityInto(o->matrix);
    return o;
}

// A flat square tile at physics height 0, facing up: half size h about the origin.
inline OBJECT* makeTile(const char* name, double h)
{
    OBJECT* o = obCreateMeshObject(name, 4, 2);
    o->flags = OBJECT_VISIBLE | OBJECT_INDEXED;
    const double xy[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int i = 0; i < 4; i++) {
        o->baseVertices[i].pos[0] = (float)xy[i][0];
        o->baseVertices[i].pos[1] = (float)xy[i][1];
        o->baseVertices[i].pos[2] = 0;
    }
    const uint16_t idx[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; i++)
        o->indices[i] = idx[i];
    matIdentityInto(o->matrix);
    return o;
}

// Render-frame placement matrix for a physics-frame position (no rotation).
inline void placeAt(float m[16], double x, double y, double z)
{
    matIdentityInto(m);
    m[12] = (float)x, m[13] = (float)y, m[14] = (float)-z;
}

// A pool model "terrain\bld\<name>": a group root with one box house child of 10 x 10 x 8 m
// (x, y in -5..5, z in 0..8).
inline POOL_OBJECT* makeHouseModel(const char* name)
{
    OBJECT* root = obNewWorldObject();
    std::snprintf(root->name, sizeof root->name, "%s", name);
    root->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    matIdentityInto(root->matrix);
    const double lo[3] = {-5, -5, 0}, hi[3] = {5, 5, 8};
    OBJECT* box = makeBox("house", lo, hi);
    box->parent = root;
    root->child = box;
    char path[128];
    std::snprintf(path, sizeof path, "terrain\\bld\\%s", name);
    return obpoolRegisterModel(path, root);
}

} // namespace physfakes
