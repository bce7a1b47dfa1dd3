#pragma once
// Hand-built meshes of the weapons range and benchmark: boxes and flat quads as terrain objects,
// hit boxes and guns. Render frame: world with z negated.
#include "world/ob.h"

#include <cstdint>
#include <cstring>

namespace weaprange {

// A closed box mesh of the half-size around its own origin.
inline OBJECT* boxMesh(const char* name, float hx, float hy, float hz)
{
    OBJECT* o = obCreateMeshObject(name, 8, 12);
    o->flags = OBJECT_VISIBLE;
    for (int i = 0; i < 8; ++i) {
        o->baseVertices[i].pos[0] = (i & 1) ? hx : -hx;
        o->baseVertices[i].pos[1] = (i & 2) ? hy : -hy;
        o->baseVertices[i].pos[2] = (i & 4) ? hz : -hz;
    }
    const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                            2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    std::memcpy(o->indices, f, sizeof f);
    o->localRotation[0] = o->localRotation[4] = o->localRotation[8] = 1;
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    return o;
}

// A horizontal quad of half-size h at render height z (world height -z) around (x, y).
inline OBJECT* quad(const char* name, float x, float y, float z, float h)
{
    OBJECT* o = obCreateMeshObject(name, 4, 2);
    o->flags = OBJECT_VISIBLE;
    const float v[4][3] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    for (int i = 0; i < 4; ++i)
        std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
    const uint16_t f[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(o->indices, f, sizeof f);
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    o->matrix[12] = x;
    o->matrix[13] = y;
    o->matrix[14] = z;
    return o;
}

inline void place(OBJECT* o, double x, double y, double z)
{
    o->matrix[12] = float(x);
    o->matrix[13] = float(y);
    o->matrix[14] = float(-z);
}

} // namespace weaprange
