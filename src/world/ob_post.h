#pragma once
// Weld hints for the model post-passes: a reader that made a node's vertices from a table of
// distinct vertices says which entry each vertex is, so the weld finds equal vertices by entry
// instead of by their bytes.
#include "world/ob.h"

#include <cstddef>
#include <cstdint>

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
