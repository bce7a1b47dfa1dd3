#pragma once
// Reticle images: icon atlases of a texture "<name>.bmp" (colour-keyed: magenta is transparent)
// and a rectangle list "<name>.uv", one "%f %f %f %f" line (u0 v0 u1 v1) per icon, read until a
// line doesn't parse. Main thread only.
#include "core/vec.h"

#include <array>
#include <cstdint>
#include <vector>

struct PersIconSet {
    int texture = -1;                          // texture-table slot, -1 when the picture is missing
    std::vector<std::array<float, 4>> rectangles; // storage grows in blocks of 64
    int count() const { return int(rectangles.size()); }
};
using RETICLE = PersIconSet;

// Never null; a missing ".uv" file gives a reticle without rectangles (every draw is ignored).
RETICLE* persReticleLoad(const char* name);
// Frees the texture (when valid), the rectangles and the record; null is ignored.
void persReticleFree(RETICLE* reticle);
// The world markers' draw: the entry's rectangle as a textured quad on the four positions
// (render frame, corners bottom-left, top-left, top-right, bottom-right) in the colour
// (0xAABBGGRR). Nothing for an entry out of range.
void persReticleDraw(const RETICLE* reticle, int entry, const Vec3f corners[4], uint32_t colour);
// A 16 x 16 pixel icon with its top-left corner at the screen point (pixels from the top left),
// white; nothing without a valid texture or for an index out of range.
void persReticleDraw(const RETICLE* reticle, int index, float x, float y);
// The icon stretched over the screen rectangle (left, top, right, bottom in pixels) in the colour.
void persReticleDrawRect(const RETICLE* reticle, int index, const float rect[4], uint32_t colour);
// The icon's four texture coordinates; all 0 when the reticle, its texture or the index is not valid.
void persReticleGetRect(const RETICLE* reticle, int index, float* u0, float* v0, float* u1, float* v1);
int persReticleGetTexture(const RETICLE* reticle);
// Reads the rectangle lines of a ".uv" text into the reticle (fuzzing, tests): the number kept.
int persReticleReadRects(RETICLE* reticle, const char* text, int length);

// Tests see every draw that passes the checks (set, entry, corners, colour); null: none. Screen
// draws pass their corners in normalised device coordinates.
using PersReticleDrawHook = void (*)(const RETICLE* set, int entry, const Vec3f corners[4], uint32_t colour);
void persReticleSetDrawHook(PersReticleDrawHook hook);
