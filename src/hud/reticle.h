#pragma once
// Icon sets: a texture "<name>.bmp" (colour-keyed) and a rectangle list "<name>.uv", one
// "%f %f %f %f" line (u0 v0 u1 v1) per entry, read until a line doesn't parse. Main thread only.
#include "core/vec.h"

#include <cstdint>
#include <vector>

struct PersIconSet {
    int texture = -1; // texture-table index, -1 when the file is missing
    std::vector<float> rects; // four floats per entry
    int count() const { return int(rects.size() / 4); }
};

// Never null; a missing file leaves the set without texture or rectangles.
PersIconSet* persReticleLoad(const char* name);
void persReticleFree(PersIconSet* set);
// Draws the entry's rectangle as a textured quad on the four positions (render frame, corners
// in order) in the colour (0xAABBGGRR). Nothing for an entry out of
// range or a set without rectangles.
void persReticleDraw(const PersIconSet* set, int entry, const Vec3f corners[4], uint32_t colour);

// Tests see every draw that passes the checks (set, entry, corners, colour); null: none.
using PersReticleDrawHook = void (*)(const PersIconSet* set, int entry, const Vec3f corners[4], uint32_t colour);
void persReticleSetDrawHook(PersReticleDrawHook hook);
