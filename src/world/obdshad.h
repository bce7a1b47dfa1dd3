#pragma once
// Drop shadows of world objects: a textured quad laid on the ground under a model that has a
// "shadow" node, its small alpha texture redrawn each frame from the node's triangles as the sun
// sees them. Main thread only; the texture work needs the device's texture table.
#include <cstdint>

struct OBJECT;
struct OglSurface;

constexpr int OBDSHAD_SIZE = 64;     // texels a side
constexpr int OBDSHAD_MIN = 1;       // usable texel range
constexpr int OBDSHAD_MAX = 62;
constexpr int OBDSHAD_LAST = 63;
constexpr float OBDSHAD_MIN_SUN = 0.17364818f; // sine of 10 degrees
constexpr float OBDSHAD_RANGE = 200.0f;        // world units (times the world scale)

// Object manager start-up: the raster settings. 1.
int obdshadInit();
// Builds the shadow object of a model for its shadow node: a 4-vertex quad (name + "_s") with
// its own alpha texture and material, linked from the node, whose subtree stops being drawn.
// 1 on success (and at once in scenario mode), 0 on failure.
int obdshadCreate(OBJECT* model, OBJECT* shadowNode);
// Shutdown: logs only (shadow objects are ordinary objects).
void obdshadKill();
// Frame-loop step kept for the loop's order; the update runs in the object world's frame step.
void obdshadPerFrame();

// Widens the shadow's box over the vertices (rotated by each member's world matrix, no
// translation) of node, its siblings and their subtrees; grouping nodes add nothing. 1.
int obdshadGrowBox(OBJECT* node, OBJECT* shadow);
// Lays the quad of the caster's shadow on the ground; 1 when shown, 0 when hidden (too far, or
// a corner without ground under it).
int obdshadPlaceQuad(OBJECT* caster, OBJECT* shadowNode);
// Rasters the lit triangles of node, its siblings and subtrees into the surface. 1, 0 when the
// surface is missing.
int obdshadRasterTree(OBJECT* node, OBJECT* shadow, bool pointLight, const float lightPosition[3],
                      float lightDirection[3], uint32_t colour, OglSurface* surface);
// One triangle in texel coordinates into the surface through the row span table. 1.
int obdshadFillTriangle(OglSurface* surface, const float triangle[3][2], uint32_t colour);
// The row span table of the last triangle: 64 rows of (minimum x, maximum x).
const int32_t (*obdshadGetSpans())[2];

// Sun factor: 255 x the sun's height of the frame (set by the update).
float obdshadGetSunFactor();
void obdshadSetSunFactor(float factor);
// The shadow node of a caster with its shadow object linked, else null.
OBJECT* obdshadFindShadowNode(OBJECT* object);
bool obdshadIsCaster(const OBJECT* object);
// The per-frame update of every caster: 0 when one failed (the rest wait for the next frame).
int obdshadUpdateAll();
