#pragma once
// Immediate drawing for HUD, cockpit, collision and physics debug views: a textured screen quad
// with explicit texture coordinates, 3-D points, lines, triangles and quads in the current world
// transform, and a fixed registry of named debug shapes. Colours are 0xAABBGGRR. Main thread only.
#include <cstdint>

struct DrawUV {
    float u0, v0, u1, v1;
};

// The quad from (x, y) to (x + width, y - height) in window pixels at depth z, with the current
// texture; 1 (a refused draw is logged).
int draw2dByUV(float x, float y, float z, const DrawUV& uv, int width, int height, uint32_t colour);
// Untextured (white texture), unlit: whether the device drew it.
int drawPoint3d(const float p[3], uint32_t colour);
int drawLine3d(const float from[3], const float to[3], uint32_t colour);
// drawLine3d only while one of the two debug display switches is on; else 1.
int drawDebugLine(const float from[3], const float to[3], uint32_t colour);
void drawSetDebugSwitch(int which, bool on); // which 0 or 1; both start off
bool drawDebugSwitch(int which);
// Legacy path: untextured and unlit, whether drawn; core path: the current state, 1.
int drawTriangle3d(const float p0[3], const float p1[3], const float p2[3], uint32_t c0, uint32_t c1, uint32_t c2);
int drawQuad3d(const float p0[3], const float p1[3], const float p2[3], const float p3[3], uint32_t colour);
// A quad textured from one cell of a texture: corners P0..P3 in 12 floats; 1.
int drawAtlasQuad3d(int texture, const DrawUV& uv, const float corners[12], uint32_t colour);
// Binds "white.dds" on unit 0; nothing while it can't be loaded (the next call tries again).
void bindWhiteTexture();

// ---------------------------------------------------------------- debug shapes

enum : int {
    DEBUG_SHAPE_COUNT = 20480,
    DEBUG_SHAPE_NAME_LEN = 31,
    DEBUG_SHAPE_LINE = 0,
};
enum : uint32_t {
    DEBUG_SHAPE_USED = 0x1,
    DEBUG_SHAPE_DISPLAY = 0x4,
};
struct DebugShape {
    uint32_t flags;
    int kind;
    char name[DEBUG_SHAPE_NAME_LEN + 1];
    double from[3], to[3];
    uint32_t colour;
};

// Sets the line of this name (names compare as stored, cut to 31 characters), or takes the
// first free entry; the entry index, or -1 when the name is new and the registry is full.
int debugShapeAddLine(const double from[3], const double to[3], const char* name, uint32_t colour);
// The used entry of this name, or null.
const DebugShape* debugShapeFind(const char* name);
const DebugShape* debugShapeAt(int index); // null outside the table or for a free entry
int debugShapeCount();                     // used entries
void debugShapeClear();
