#pragma once
// A model node for the marking tests: a shown 2 x 2 quad whose base texture coordinates span the
// whole texture, hung under parent when given.
#include "world/ob.h"

namespace markingfakes {

inline OBJECT* quad(const char* name, OBJECT* parent)
{
    OBJECT* o = obCreateMeshObject(name, 4, 2);
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        o->baseVertices[i].uv[0] = uv[i][0];
        o->baseVertices[i].uv[1] = uv[i][1];
    }
    o->flags |= OBJECT_VISIBLE;
    o->textureIndex = -1;
    if (parent) {
        o->parent = parent;
        o->sibling = parent->child;
        parent->child = o;
    }
    return o;
}

} // namespace markingfakes
