#pragma once
// The caller's view of a tree's geometry. Only the per-level leaf block exists yet; the geometry
// query fills it.

#include <cstdint>

struct SGeometry {
    struct SLeaf {
        int32_t m_nLeafCount = 0;
        bool m_bValid = false;
    };
};
