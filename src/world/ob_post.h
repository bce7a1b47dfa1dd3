#pragma once
// Weld hints for the model post-passes: a reader that made a node's vertices from a table of
// distinct vertices says which entry each vertex is, so the weld finds equal vertices by entry
// instead of by their bytes.
#include "world/ob.h"

#include <cstddef>
#include <cstdint>

// The rules of the merge of compatible faces (obIsMergeableMesh, obSameMergeKey), inline for a
// reader that asks them face by face.
inline bool obIsMeshNode(const OBJECT* o)
{
    return o->flags < OBJECT_GROUPING && o->vertexCount > 0 && o->baseVertices;
}
// Line strips keep their vertex order: welding or joining them would make other lines.
inline bool obIsTriangleMeshNode(const OBJECT* o)
{
    return obIsMeshNode(o) && !(o->flags & (OBJECT_FACE_BIT6 | OBJECT_FACE_BIT7));
}
inline bool obMergeKeysMatch(const OBJECT* a, const OBJECT* b)
{
    return a->materialIndex == b->materialIndex && a->textureIndex == b->textureIndex &&
           (a->flags2 & (OBJECT2_BLENDED | OBJECT2_HIDDEN)) == (b->flags2 & (OBJECT2_BLENDED | OBJECT2_HIDDEN)) &&
           a->surfaceCode == b->surfaceCode && (a->flags & OBJECT_INDEXED) == (b->flags & OBJECT_INDEXED);
}

// vertices[i] stands for a copy of table[ids[i]] for i < count. Entries of the table are
// distinct (no two hold the same 36 bytes), so equal ids mean equal vertices and the reverse.
// The array may still be unwritten: it is written from the table when a pass reads it, and
// before the call returns at the latest (nothing else may read it until then).
struct ObWeldHint {
    const OB_VERTEX* vertices;
    int count;
    const uint32_t* ids;
};

// obMergeAndWeld with hints for some nodes' vertex arrays (found by their array). A hint goes
// when its array is replaced or its node deleted; the hints and the table are read only during
// the call. Same tree as obMergeAndWeld.
int obMergeAndWeldHinted(OBJECT* root, const OB_VERTEX* table, size_t tableSize, const ObWeldHint* hints,
                         size_t hintCount);
