/*
 * Turns points, lines, triangles and quads into small vertex arrays on the stack and hands each to
 * oglDrawPrimitive at once. World-space shapes go out as OGL_LVERTEX, the screen quad as
 * OGL_TLVERTEX. Triangles and quads branch on oglIsLegacyProfile: the legacy path sets render
 * state first, the other draws with what is current. The named debug shapes are separate: they
 * live in a static table that is filled and queried here, and adding one draws nothing.
 */
#include "render/draw3d.h"

#include "core/dbg.h"
#include "render/ogl.h"
#include "render/ogl_load.h"

#include <GL/glew.h>

#include <cstring>

namespace {

// The device's vertex kinds 1 (world) and 2 (window pixels).
struct Vertex {
    float x, y, z, w;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(Vertex) == 32);

// Full alpha with zero colour, so no specular tint is carried by the vertices.
constexpr uint32_t kSpecular = 0xFF000000u;

Vertex world(const float p[3], uint32_t colour, float u = 0, float v = 0)
{
    return Vertex{p[0], p[1], p[2], 0.0f, colour, kSpecular, u, v};
}

bool g_debugSwitch[2];
DebugShape g_shapes[DEBUG_SHAPE_COUNT];

// Default material, white texture, 2-D texturing and lighting off: the untextured look.
void untexturedState()
{
    oglSetDefaultMaterial();
    oglSetTextureStageState(0, oglTEXSTAGE_ENABLE2D, 0);
    bindWhiteTexture();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
}

// The stored form of a name: at most 31 characters.
void storedName(const char* name, char out[DEBUG_SHAPE_NAME_LEN + 1])
{
    // strncpy leaves no terminator when the name has 31 characters or more, so the next line
    // writes one. Shorter names are padded with zeros, which leaves all 32 bytes defined for the
    // memcpy into the table.
    std::strncpy(out, name ? name : "", DEBUG_SHAPE_NAME_LEN);
    out[DEBUG_SHAPE_NAME_LEN] = 0;
}

int findShape(const char* stored)
{
    // An empty name never matches, so each unnamed line takes a new entry instead of replacing the
    // previous one.
    if (!stored[0])
        return -1;
    for (int i = 0; i < DEBUG_SHAPE_COUNT; ++i)
        if ((g_shapes[i].flags & DEBUG_SHAPE_USED) && std::strcmp(g_shapes[i].name, stored) == 0)
            return i;
    return -1;
}

} // namespace

int draw2dByUV(float x, float y, float z, const DrawUV& uv, int width, int height, uint32_t colour)
{
    // Window y grows upwards here: y = 100 with height 20 puts the bottom edge at 80. v0 belongs
    // to the edge at y, v1 to the one at b.
    const float r = x + float(width), b = y - float(height);
    const Vertex v[6] = {
        {x, y, z, 1.0f, colour, kSpecular, uv.u0, uv.v0}, {x, b, z, 1.0f, colour, kSpecular, uv.u0, uv.v1},
        {r, b, z, 1.0f, colour, kSpecular, uv.u1, uv.v1}, {r, b, z, 1.0f, colour, kSpecular, uv.u1, uv.v1},
        {r, y, z, 1.0f, colour, kSpecular, uv.u1, uv.v0}, {x, y, z, 1.0f, colour, kSpecular, uv.u0, uv.v0},
    };
    if (!oglDrawPrimitive(GL_TRIANGLES, OGL_TLVERTEX, v, 6))
        dbgPrintf("[draw2dByUV] piRenderScene failed");
    return 1;
}

int drawPoint3d(const float p[3], uint32_t colour)
{
    untexturedState();
    const Vertex v = world(p, colour);
    return oglDrawPrimitive(GL_POINTS, OGL_LVERTEX, &v, 1) ? 1 : 0;
}

int drawLine3d(const float from[3], const float to[3], uint32_t colour)
{
    // Unlike drawPoint3d, this clears the texture units instead of binding the white texture, and
    // leaves the material as it was.
    oglClearTextureUnits(0);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    const Vertex v[2] = {world(from, colour), world(to, colour)};
    return oglDrawPrimitive(GL_LINES, OGL_LVERTEX, v, 2) ? 1 : 0;
}

void drawSetDebugSwitch(int which, bool on)
{
    // Any other index is ignored here and reads back as off, so the array is never indexed out of
    // range.
    if (which == 0 || which == 1)
        g_debugSwitch[which] = on;
}
bool drawDebugSwitch(int which) { return (which == 0 || which == 1) && g_debugSwitch[which]; }

int drawDebugLine(const float from[3], const float to[3], uint32_t colour)
{
    // A line skipped because both switches are off counts as success, so callers can't tell it
    // from a drawn one.
    if (!g_debugSwitch[0] && !g_debugSwitch[1])
        return 1;
    return drawLine3d(from, to, colour);
}

int drawTriangle3d(const float p0[3], const float p1[3], const float p2[3], uint32_t c0, uint32_t c1, uint32_t c2)
{
    const Vertex v[3] = {world(p0, c0), world(p1, c1), world(p2, c2)};
    // On this path the draw result is dropped and 1 returned, so only the legacy path can report a
    // refused draw.
    if (!oglIsLegacyProfile()) {
        oglDrawPrimitive(GL_TRIANGLES, OGL_LVERTEX, v, 3);
        return 1;
    }
    untexturedState();
    return oglDrawPrimitive(GL_TRIANGLES, OGL_LVERTEX, v, 3) ? 1 : 0;
}

int drawQuad3d(const float p0[3], const float p1[3], const float p2[3], const float p3[3], uint32_t colour)
{
    // Split along the p0-p2 diagonal into p0 p1 p2 and p2 p3 p0. The corners must therefore follow
    // the outline in order; swapping two neighbours folds the quad over itself.
    const Vertex v[6] = {world(p0, colour, 0, 0), world(p1, colour, 0, 1), world(p2, colour, 1, 1),
                         world(p2, colour, 1, 1), world(p3, colour, 1, 0), world(p0, colour, 0, 0)};
    if (!oglIsLegacyProfile()) {
        oglDrawPrimitive(GL_TRIANGLES, OGL_LVERTEX, v, 6);
        return 1;
    }
    oglSetDefaultMaterial();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    return oglDrawPrimitive(GL_TRIANGLES, OGL_LVERTEX, v, 6) ? 1 : 0;
}

int drawAtlasQuad3d(int texture, const DrawUV& uv, const float c[12], uint32_t colour)
{
    // Each corner is three consecutive floats, so P2 starts at c + 6. P0 gets (u0, v0) and P2 the
    // opposite cell corner (u1, v1).
    const Vertex v[6] = {world(c + 0, colour, uv.u0, uv.v0), world(c + 3, colour, uv.u0, uv.v1),
                         world(c + 6, colour, uv.u1, uv.v1), world(c + 6, colour, uv.u1, uv.v1),
                         world(c + 9, colour, uv.u1, uv.v0), world(c + 0, colour, uv.u0, uv.v0)};
    // The texture argument is used only by the legacy path below; here the caller's current
    // binding applies.
    if (!oglIsLegacyProfile()) {
        oglDrawPrimitive(GL_TRIANGLES, OGL_LVERTEX, v, 6);
        return 1;
    }
    oglSelectTexture(0, texture);
    oglSetDefaultMaterial();
    // Lighting is put back after the draw, whereas the selected texture and default material stay
    // in force for later draws.
    const uint32_t lighting = oglGetRenderState(oglRENDERSTATE_LIGHTING);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglDrawPrimitive(GL_TRIANGLES, OGL_LVERTEX, v, 6);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, lighting);
    return 1;
}

void bindWhiteTexture()
{
    const int white = oglGetWhiteTexture();
    // Returning before the unit is selected leaves both the active unit and its binding as they
    // were.
    if (white < 0)
        return;
    oglSelectTextureUnit(0);
    oglSelectTexture(0, white);
}

int debugShapeAddLine(const double from[3], const double to[3], const char* name, uint32_t colour)
{
    char stored[DEBUG_SHAPE_NAME_LEN + 1];
    storedName(name, stored);
    // The lookup uses the cut name, so two names that differ only after character 31 share one
    // entry, and the later line overwrites the earlier at the same index.
    int index = findShape(stored);
    if (index < 0) {
        // The index < 0 condition ends the scan at the first free entry; if it is still negative
        // afterwards, the table is full and nothing has been changed.
        for (int i = 0; i < DEBUG_SHAPE_COUNT && index < 0; ++i)
            if (!(g_shapes[i].flags & DEBUG_SHAPE_USED))
                index = i;
        if (index < 0)
            return -1;
        g_shapes[index] = DebugShape{};
        g_shapes[index].flags = DEBUG_SHAPE_USED;
    }
    DebugShape& s = g_shapes[index];
    s.kind = DEBUG_SHAPE_LINE;
    std::memcpy(s.name, stored, sizeof s.name);
    s.flags |= DEBUG_SHAPE_DISPLAY;
    s.colour = colour;
    std::memcpy(s.from, from, sizeof s.from);
    std::memcpy(s.to, to, sizeof s.to);
    return index;
}

const DebugShape* debugShapeFind(const char* name)
{
    char stored[DEBUG_SHAPE_NAME_LEN + 1];
    storedName(name, stored);
    const int index = findShape(stored);
    // Points into the static table: a later add under the same name changes what it shows, and
    // debugShapeClear zeroes it.
    return index < 0 ? nullptr : &g_shapes[index];
}

const DebugShape* debugShapeAt(int index)
{
    if (index < 0 || index >= DEBUG_SHAPE_COUNT || !(g_shapes[index].flags & DEBUG_SHAPE_USED))
        return nullptr;
    return &g_shapes[index];
}

int debugShapeCount()
{
    int n = 0;
    // Counted by walking the whole table on each call, as no running total is kept.
    for (const DebugShape& s : g_shapes)
        n += (s.flags & DEBUG_SHAPE_USED) ? 1 : 0;
    return n;
}

void debugShapeClear()
{
    // Zeroed flags mark an entry free, so indices handed out earlier yield null from debugShapeAt
    // until they are reused. The debug switches are not touched.
    for (DebugShape& s : g_shapes)
        s = DebugShape{};
}
