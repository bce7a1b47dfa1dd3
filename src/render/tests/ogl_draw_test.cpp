// Primitive lists in every vertex format read back from the framebuffer, the client-array
// cache read back from GL, and the render buckets.
#include "render/ogl_local.h"
#include "render/tests/ogl_fixture.h"

#include <cstring>

namespace {

// Draws small primitives through the renderer's entry points and checks the result in the
// framebuffer, in GL's own state or in the counters. DrawTest sets identity matrices, so kCorners
// spans the whole viewport and the centre pixel tells which colour was drawn; many tests clear
// between draws so that an old colour can't pass for a new one. ArrayTest changes GL pointers
// directly, behind the client-array cache, to see whether the next cached call really sends its
// pointer. BucketTest starts no device and checks how primitive counts map to the 256 table
// entries.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Counter-clockwise from the bottom left. Indices 0, 1, 2 make the lower right triangle and 0, 2,
// 3 the upper left one, which the streamed test relies on to tell the two apart.
const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

struct Vertex0 {
    float pos[3], normal[3], uv[2];
};
// Serves two formats: OGL_LVERTEX puts pos through the matrices, while OGL_TLVERTEX takes it as
// window pixels with y down.
struct Vertex1 {
    float pos[3];
    uint32_t reserved;
    uint8_t colour[4];
    uint32_t specular;
    float uv[2];
};
struct Vertex3 {
    float pos[3], normal[3];
    uint8_t colour[4];
    float uv[2];
};
struct Vertex4 {
    float pos[3], normal[3];
    uint8_t colour[4];
    float uvw[3];
};
struct Vertex5 {
    float pos[3], normal[3], uvw2[3], uv[2];
};
// The draws get a bare pointer and a format number, so the stride has to come out right by layout
// alone. Vertex3, for example, is 12 + 12 + 4 + 8 = 36 bytes; padding would shift every vertex
// after the first.
static_assert(sizeof(Vertex0) == 32 && sizeof(Vertex1) == 32 && sizeof(Vertex3) == 36 && sizeof(Vertex4) == 40 &&
              sizeof(Vertex5) == 44);
static_assert(offsetof(Vertex1, colour) == 16 && offsetof(Vertex1, uv) == 24 && offsetof(Vertex3, uv) == 28 &&
              offsetof(Vertex5, uv) == 36);

// Copies the word byte for byte, so on a little-endian machine 0xFF0000FF is stored as FF 00 00
// FF, full red and full alpha. The pixel checks also have red in the low byte, so that colour
// reads back as 0x0000FF.
void setColour(uint8_t* c, uint32_t rgba) { memcpy(c, &rgba, 4); }

class DrawTest : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp returns from that function alone. Without
        // this check the state calls below would run even though the set-up was cut short.
        if (HasFatalFailure() || IsSkipped())
            return;
        oglSetWorldMatrix(kIdentity);
        oglSetViewMatrix(kIdentity);
        oglSetProjectionMatrix(kIdentity);
        // The quads lie at z 0, so with the depth test off a later draw covers an earlier one at
        // the same depth.
        oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000);
        oglClear(3);
        oglResetRenderCounters(); // the counters run on across devices
    }

    static uint32_t centre() { return rgb(pixel(kWidth / 2, kHeight / 2)); }
};

TEST_F(DrawTest, Format0UsesTheCurrentColour)
{
    Vertex0 v[4] = {};
    for (int i = 0; i < 4; ++i) {
        v[i].pos[0] = kCorners[i][0];
        v[i].pos[1] = kCorners[i][1];
        v[i].normal[2] = 1;
    }
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFF00FFFF); // yellow
    EXPECT_EQ(oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_VERTEX, v, 4), 1);
    EXPECT_EQ(centre(), 0x00FFFFu);
}

TEST_F(DrawTest, Format1And3And4CarryVertexColours)
{
    Vertex1 v1[4] = {};
    Vertex3 v3[4] = {};
    Vertex4 v4[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Eight bytes are the two floats x and y; z keeps the zero from the initialiser.
        memcpy(v1[i].pos, kCorners[i], 8);
        memcpy(v3[i].pos, kCorners[i], 8);
        memcpy(v4[i].pos, kCorners[i], 8);
        setColour(v1[i].colour, 0xFF0000FF);
        setColour(v3[i].colour, 0xFF00FF00);
        setColour(v4[i].colour, 0xFFFF0000);
    }
    // There is no clear between the three draws. Each uses another colour, so each has to
    // overwrite the one before it for its check to pass.
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_LVERTEX, v1, 4);
    EXPECT_EQ(centre(), 0x0000FFu);
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_NCVERTEX, v3, 4);
    EXPECT_EQ(centre(), 0x00FF00u);
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_NCVERTEX3, v4, 4);
    EXPECT_EQ(centre(), 0xFF0000u);
}

TEST_F(DrawTest, Format2DrawsInWindowPixelsAndLeavesTheDepthTestOn)
{
    // The top-left quarter of the window, y down.
    const float px[4][2] = {{0, 0}, {kWidth / 2.0f, 0}, {kWidth / 2.0f, kHeight / 2.0f}, {0, kHeight / 2.0f}};
    Vertex1 v[4] = {};
    for (int i = 0; i < 4; ++i) {
        v[i].pos[0] = px[i][0];
        v[i].pos[1] = px[i][1];
        setColour(v[i].colour, 0xFFFFFFFF);
    }
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_TLVERTEX, v, 4);
    // pixel counts y from the bottom. In the 64 by 48 window this is (2, 45), inside the quad that
    // covers 32 by 24 pixels from the top left; (61, 2) lies well outside it.
    EXPECT_EQ(rgb(pixel(2, kHeight - 3)), 0xFFFFFFu) << "top left is drawn";
    EXPECT_EQ(rgb(pixel(kWidth - 3, 2)), 0u) << "bottom right is not";
    // SetUp turned the depth test off and this draw leaves it on, in GL and in the cached render
    // state alike. Code that wants it off has to set it again after a draw in this format.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_ZENABLE), 1u);
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "the projection is popped again";
}

TEST_F(DrawTest, Format5IsAlwaysIndexedTriangles)
{
    Vertex5 v[4] = {};
    for (int i = 0; i < 4; ++i)
        memcpy(v[i].pos, kCorners[i], 8);
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFFFF00FF); // magenta
    // The mode is ignored for this format: lines would leave most of the square black, but the
    // centre must be filled.
    oglDrawIndexedPrimitive(GL_LINES, OGL_NTVERTEX, v, 4, idx, 6);
    EXPECT_EQ(centre(), 0xFF00FFu);
    // Six indices make two triangles, so the draw is counted in entry 2 of the indexed table.
    EXPECT_EQ(oglGetRenderIndexBuckets()[2], 1u);
    // Without indices nothing is drawn and entry 0 of the plain buckets counts it.
    oglClear(1);
    oglDrawPrimitive(GL_TRIANGLES, OGL_NTVERTEX, v, 4);
    EXPECT_EQ(centre(), 0u);
    EXPECT_EQ(oglGetRenderBuckets()[0], 1u);
}

TEST_F(DrawTest, UnknownFormatsDrawNothing)
{
    Vertex0 v[4] = {};
    // The return value is 1, as for a draw that worked, so the counter is what shows that nothing
    // was drawn. It can be compared with 0 because SetUp reset it.
    EXPECT_EQ(oglDrawPrimitive(GL_TRIANGLE_FAN, 6, v, 4), 1);
    EXPECT_EQ(oglGetRenderCounters().totalDraws, 0u);
}

// One copy serves several index lists: vertices changed in memory after the copy don't show. A
// bad format or no vertices streams nothing, and a streamed draw then has nothing to draw from;
// client draws read memory again.
TEST_F(DrawTest, StreamedVerticesServeEveryIndexListFromOneCopy)
{
    Vertex3 v[4] = {};
    for (int i = 0; i < 4; ++i) {
        memcpy(v[i].pos, kCorners[i], 8);
        setColour(v[i].colour, 0xFF00FF00);
    }
    ASSERT_TRUE(oglStreamVertices(OGL_NCVERTEX, v, 4));
    // From here memory holds red and the copy green, so the colour on screen tells which of the
    // two a draw has read.
    for (Vertex3& x : v)
        setColour(x.colour, 0xFF0000FF);
    const uint16_t lower[3] = {0, 1, 2}, upper[3] = {0, 2, 3};
    EXPECT_EQ(oglDrawStreamedIndexed(GL_TRIANGLES, lower, 3), 1);
    EXPECT_EQ(rgb(pixel(kWidth - 3, 2)), 0x00FF00u) << "the lower triangle, in the copy's colour";
    EXPECT_EQ(rgb(pixel(2, kHeight - 3)), 0u);
    EXPECT_EQ(oglDrawStreamedIndexed(GL_TRIANGLES, upper, 3), 1);
    EXPECT_EQ(rgb(pixel(2, kHeight - 3)), 0x00FF00u) << "the upper one from the same copy";
    // Two draws, one copy: the counter goes up per oglStreamVertices call that succeeds, not per
    // draw. The three refused calls below leave it at 1.
    EXPECT_EQ(oglGetRenderCounters().streams, 1u);
    EXPECT_FALSE(oglStreamVertices(OGL_NTVERTEX + 1, v, 4));
    EXPECT_FALSE(oglStreamVertices(OGL_NCVERTEX, nullptr, 4));
    EXPECT_FALSE(oglStreamVertices(OGL_NCVERTEX, v, 0));
    EXPECT_EQ(oglGetRenderCounters().streams, 1u);
    // A refused call also drops the stream that was current. The earlier green copy must not be
    // drawn by mistake, so the draw returns 0.
    EXPECT_EQ(oglDrawStreamedIndexed(GL_TRIANGLES, lower, 3), 0);
    oglClear(1);
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_NCVERTEX, v, 4);
    EXPECT_EQ(centre(), 0x0000FFu);
}

// A static copy goes to the device once and serves later draws without being sent again; other
// vertices, a new count or format send it anew, a stream in between doesn't disturb it, and a new
// device start makes a new buffer (the old name was the old device's). Bad arguments draw nothing.
TEST_F(DrawTest, StaticVerticesGoToTheDeviceOnceAndAgainOnlyWhenTheyOrTheDeviceChange)
{
    Vertex3 green[4] = {}, red[4] = {};
    for (int i = 0; i < 4; ++i) {
        memcpy(green[i].pos, kCorners[i], 8);
        memcpy(red[i].pos, kCorners[i], 8);
        setColour(green[i].colour, 0xFF00FF00);
        setColour(red[i].colour, 0xFF0000FF);
    }
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    OglStaticVertices s;
    // Clears, makes the record current and draws both triangles, so the colour returned comes from
    // this draw alone. The checks inside are EXPECT because gtest's ASSERT can't be used in a
    // function that returns a value.
    auto drawn = [&](const void* v, int format, int count) {
        oglClear(1);
        EXPECT_TRUE(oglUseStaticVertices(&s, format, v, count));
        EXPECT_EQ(oglDrawStreamedIndexed(GL_TRIANGLES, quad, 6), 1);
        return centre();
    };
    EXPECT_EQ(drawn(green, OGL_NCVERTEX, 4), 0x00FF00u);
    const uint32_t name = s.buffer;
    EXPECT_NE(name, 0u);
    // Corner 2 lies at (1, 1), and the centre is halfway between corners 0 and 2. If the vertices
    // were sent again, the centre would read a mix of green and blue instead of pure green.
    setColour(green[2].colour, 0xFFFF0000); // memory changed after the copy: the copy shows
    EXPECT_EQ(drawn(green, OGL_NCVERTEX, 4), 0x00FF00u);
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 1u);
    setColour(green[2].colour, 0xFF00FF00);

    // A stream in between draws from its own buffer; the static copy is still the device's.
    ASSERT_TRUE(oglStreamVertices(OGL_NCVERTEX, red, 4));
    oglClear(1);
    EXPECT_EQ(oglDrawStreamedIndexed(GL_TRIANGLES, quad, 6), 1);
    EXPECT_EQ(centre(), 0x0000FFu);
    EXPECT_EQ(drawn(green, OGL_NCVERTEX, 4), 0x00FF00u);
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 1u);

    // Other vertices, another count, another format: sent again into the same buffer.
    EXPECT_EQ(drawn(red, OGL_NCVERTEX, 4), 0x0000FFu);
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 2u);
    // The pointer and the format are the same as in the draw before, so the count going from 4 to
    // 3 is alone enough to cause an upload.
    EXPECT_TRUE(oglUseStaticVertices(&s, OGL_NCVERTEX, red, 3));
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 3u);
    Vertex1 lit[4] = {};
    for (int i = 0; i < 4; ++i) {
        memcpy(lit[i].pos, kCorners[i], 8);
        setColour(lit[i].colour, 0xFFFF0000);
    }
    static_assert(sizeof(Vertex1) == 32);
    // Compared with the last use, the pointer, the format and the count all differ, and the stride
    // drops from 36 to 32 bytes. This still makes one upload, the fourth, and the buffer keeps its
    // name.
    EXPECT_EQ(drawn(lit, OGL_LVERTEX, 4), 0xFF0000u);
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 4u);
    EXPECT_EQ(s.buffer, name);

    // A new device start: the record's name is not used again, a new one is made and filled.
    oglKill();
    // The record s is left as it was, still naming the old device's buffer. The size, matrices and
    // render states from SetUp are set again because they were made for the device that is gone.
    ASSERT_EQ(oglStartDevice(), 1);
    oglResizeClientArea(kWidth, kHeight);
    oglSetWorldMatrix(kIdentity);
    oglSetViewMatrix(kIdentity);
    oglSetProjectionMatrix(kIdentity);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000);
    // The counters aren't cleared by a device start, so without this the upload below would be
    // counted as the fifth and not the first.
    oglResetRenderCounters();
    EXPECT_EQ(drawn(lit, OGL_LVERTEX, 4), 0xFF0000u);
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 1u) << "the same vertices sent again to the new device";
    // The new name isn't compared with the old one, as GL may hand out the same number again.
    EXPECT_NE(s.buffer, 0u);

    // Bad arguments: nothing current, so the draw has nothing to draw from.
    EXPECT_FALSE(oglUseStaticVertices(&s, OGL_NTVERTEX + 1, lit, 4));
    EXPECT_EQ(oglDrawStreamedIndexed(GL_TRIANGLES, quad, 6), 0);
    EXPECT_FALSE(oglUseStaticVertices(&s, OGL_LVERTEX, nullptr, 4));
    EXPECT_FALSE(oglUseStaticVertices(&s, OGL_LVERTEX, lit, 0));
    EXPECT_FALSE(oglUseStaticVertices(nullptr, OGL_LVERTEX, lit, 4));
    EXPECT_EQ(oglDrawStreamedIndexed(GL_TRIANGLES, quad, 6), 0);

    // A record from an earlier device: its name may be another buffer's now, which stays.
    GLuint other = 0;
    glGenBuffers(1, &other);
    // A name from glGenBuffers becomes a buffer object when it is first bound; before that,
    // glIsBuffer would return false and the check below would prove nothing.
    oglBindArrayBuffer(other);
    glBufferData(GL_ARRAY_BUFFER, sizeof green, green, GL_STATIC_DRAW);
    oglBindArrayBuffer(0);
    OglStaticVertices stale;
    stale.buffer = other;
    // A value that differs from the running device's is what marks the record as stale. The free
    // then clears the record but must leave the GL buffer alone.
    stale.device = s.device - 1;
    oglFreeStaticVertices(&stale);
    EXPECT_TRUE(glIsBuffer(other)) << "not the record's to delete";
    EXPECT_EQ(stale.buffer, 0u);
    glDeleteBuffers(1, &other);

    // Freed: the name goes and the record is empty; the next use makes a new buffer.
    oglFreeStaticVertices(&s);
    EXPECT_EQ(s.buffer, 0u);
    EXPECT_EQ(s.source, nullptr);
    EXPECT_EQ(drawn(green, OGL_NCVERTEX, 4), 0x00FF00u);
    oglFreeStaticVertices(&s);
}

TEST_F(DrawTest, IndexedAndStridedDraws)
{
    float pos[4][3] = {};
    uint8_t col[4][4];
    for (int i = 0; i < 4; ++i) {
        memcpy(pos[i], kCorners[i], 8);
        setColour(col[i], 0xFF808080);
    }
    OglStridedData data = {};
    // Each array is a pointer with its own stride in bytes. The arrays left zero, such as normals,
    // are not supplied, although OGL_NCVERTEX has room for them.
    data.position = {pos, 12};
    data.diffuse = {col, 4};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    oglDrawIndexedPrimitiveStrided(GL_TRIANGLES, OGL_NCVERTEX, &data, 4, idx, 6);
    EXPECT_EQ(centre(), 0x808080u);

    oglClear(1);
    setColour(col[0], 0xFF0000FF);
    for (int i = 1; i < 4; ++i)
        setColour(col[i], 0xFF0000FF);
    oglDrawPrimitiveStrided(GL_TRIANGLE_FAN, OGL_LVERTEX, &data, 4);
    EXPECT_EQ(centre(), 0x0000FFu);

    // One stride for every array.
    struct Packed {
        float pos[3];
        uint8_t colour[4];
    } packed[4];
    for (int i = 0; i < 4; ++i) {
        packed[i].pos[0] = kCorners[i][0];
        packed[i].pos[1] = kCorners[i][1];
        packed[i].pos[2] = 0;
        setColour(packed[i].colour, 0xFF00FF00);
    }
    oglClear(1);
    // The stride of 16 bytes, 12 for the position and 4 for the colour, serves both arrays; the
    // null arrays are left out. The last two numbers are 4 vertices and 6 indices.
    oglDrawStridedArrays(GL_TRIANGLES, packed, nullptr, nullptr, packed[0].colour, idx, sizeof(Packed), 4, 6);
    EXPECT_EQ(centre(), 0x00FF00u);
}

// Lit models keep their own colour: the legacy programs multiply it into light and material.
TEST_F(DrawTest, WithLightingOnTheVertexColoursAreStillSent)
{
    Vertex1 v[4] = {};
    for (int i = 0; i < 4; ++i) {
        memcpy(v[i].pos, kCorners[i], 8);
        setColour(v[i].colour, 0xFFFFFFFF);
    }
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_LVERTEX, v, 4);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    // All zero, so the fan has no area and shows nothing. The draw is made to see whether the
    // colour array is on afterwards.
    Vertex4 v4[4] = {};
    oglDrawPrimitive(GL_TRIANGLE_FAN, OGL_NCVERTEX3, v4, 4);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY)) << "format 4 always sends its colours";
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
}

// ---------------------------------------------------------------- client-array cache

const void* glPointer(GLenum which)
{
    void* p = nullptr;
    glGetPointerv(which, &p);
    return p;
}

// Reads one unit's texture-coordinate array without moving GL's client unit under the cache.
bool texArrayEnabled(int unit, const void** pointer = nullptr)
{
    GLint saved = 0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &saved);
    glClientActiveTexture(GL_TEXTURE0 + unit);
    bool on = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    if (pointer)
        *pointer = glPointer(GL_TEXTURE_COORD_ARRAY_POINTER);
    glClientActiveTexture(GLenum(saved));
    return on;
}

using ArrayTest = OglTest;

TEST_F(ArrayTest, AnUnchangedPointerIsNotSentAgain)
{
    float a[12] = {}, other[12] = {};
    oglSetVertexPointer(3, GL_FLOAT, 0, a);
    oglDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(glPointer(GL_VERTEX_ARRAY_POINTER), a);
    // Plants another pointer in GL without the cache knowing. If the next cached call were sent,
    // GL would hold a again; finding other there proves that the call was skipped.
    glVertexPointer(3, GL_FLOAT, 0, other);
    oglSetVertexPointer(3, GL_FLOAT, 0, a);
    oglDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(glPointer(GL_VERTEX_ARRAY_POINTER), other);
    // Any changed value is sent.
    oglSetVertexPointer(3, GL_FLOAT, 12, a);
    EXPECT_EQ(glPointer(GL_VERTEX_ARRAY_POINTER), a);
}

TEST_F(ArrayTest, ArraysNotSetForADrawAreDisabledAndTheirPointersForgotten)
{
    float v[16] = {};
    oglSetVertexPointer(3, GL_FLOAT, 0, v);
    oglSetNormalPointer(GL_FLOAT, 0, v);
    oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 0, v);
    oglSetTexCoordPointer(GL_TEXTURE1, 2, GL_FLOAT, 0, v);
    oglDrawArrays(GL_POINTS, 0, 1);
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(texArrayEnabled(1));

    // Each draw uses up the list of arrays set since the draw before. Normals and unit 1 are not
    // set this time, so oglDrawArrays has to switch them off; otherwise GL would go on reading
    // arrays the caller no longer supplies.
    oglSetVertexPointer(3, GL_FLOAT, 0, v);
    oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 0, v);
    oglDrawArrays(GL_POINTS, 0, 1);
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(texArrayEnabled(1));
    EXPECT_TRUE(texArrayEnabled(0));

    // Unit 1's pointer was forgotten: the same pointer is sent again on its next use.
    GLint saved = 0;
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &saved);
    glClientActiveTexture(GL_TEXTURE1);
    float other[4] = {};
    // The planted pointer again: if the cache still remembered v for unit 1, the call below would
    // be skipped and GL would keep other.
    glTexCoordPointer(2, GL_FLOAT, 0, other);
    glClientActiveTexture(GLenum(saved));
    oglSetTexCoordPointer(GL_TEXTURE1, 2, GL_FLOAT, 0, v);
    const void* pointer = nullptr;
    EXPECT_TRUE(texArrayEnabled(1, &pointer));
    EXPECT_EQ(pointer, v);

    // Units past the cache are ignored.
    oglSetTexCoordPointer(GL_TEXTURE0 + 7, 2, GL_FLOAT, 0, v);
    EXPECT_FALSE(texArrayEnabled(7));
}

TEST_F(ArrayTest, ClientMemoryAfterABufferResendsThePointer)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    float data[12] = {};
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // With a buffer bound, GL takes the pointer argument as a byte offset into it, so this null
    // pointer means the start of the buffer.
    const void* low = reinterpret_cast<const void*>(uintptr_t(0));
    oglBindArrayBuffer(buffer);
    oglSetVertexPointer(3, GL_FLOAT, 0, low);
    oglDrawArrays(GL_POINTS, 0, 1);
    GLint bound = -1;
    // This is the buffer that was bound when the vertex pointer was set, which GL stores with the
    // array. GL_ARRAY_BUFFER_BINDING, read further down, is the buffer bound at the moment; the
    // two can differ.
    glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, GLint(buffer));

    // Same offset from the same buffer: not re-sent.
    oglBindArrayBuffer(buffer);
    oglSetVertexPointer(3, GL_FLOAT, 0, low);
    oglDrawArrays(GL_POINTS, 0, 1);

    // Client memory: the buffer is unbound and the pointer re-sent under the new binding.
    oglSetVertexPointer(3, GL_FLOAT, 0, data);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glPointer(GL_VERTEX_ARRAY_POINTER), data);
    oglDrawArrays(GL_POINTS, 0, 1);
    // The cache must not keep a pointer to data, which ends with this test, so it is emptied
    // before the buffer is deleted.
    oglResetClientArrays();
    glDeleteBuffers(1, &buffer);
}

// The same offset into another buffer is another pointer: sent again under that buffer, even when
// the buffer was bound twice in a row before the pointer was set (the second bind changes nothing).
TEST_F(ArrayTest, TheSameOffsetIntoAnotherBufferIsSentAgain)
{
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    float data[12] = {};
    for (GLuint b : buffers) {
        glBindBuffer(GL_ARRAY_BUFFER, b);
        glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const void* low = reinterpret_cast<const void*>(uintptr_t(0));
    GLint bound = -1;
    // Stride and offset stay the same through all four passes, so the buffer is the one thing that
    // differs from the pass before. A cache that compared pointers alone would leave the arrays on
    // the first buffer.
    for (int round = 0; round < 2; ++round)
        for (GLuint b : buffers) {
            oglBindArrayBuffer(b);
            oglBindArrayBuffer(b);
            oglSetVertexPointer(3, GL_FLOAT, 12, low);
            oglSetNormalPointer(GL_FLOAT, 12, low);
            oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 12, low);
            oglDrawArrays(GL_POINTS, 0, 1);
            glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &bound);
            EXPECT_EQ(bound, GLint(b)) << "round " << round;
            glGetIntegerv(GL_NORMAL_ARRAY_BUFFER_BINDING, &bound);
            EXPECT_EQ(bound, GLint(b)) << "round " << round;
            // The texture-coordinate binding is kept per client unit, so unit 0 has to be selected
            // before it is read.
            glClientActiveTexture(GL_TEXTURE0);
            glGetIntegerv(GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING, &bound);
            EXPECT_EQ(bound, GLint(b)) << "round " << round;
        }
    oglResetClientArrays();
    glDeleteBuffers(2, buffers);
}

TEST_F(ArrayTest, ClientIndicesAfterAnElementBufferUnbindIt)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    const uint16_t idx[3] = {0, 1, 2};
    float v[9] = {};
    oglBindElementBuffer(buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
    oglSetVertexPointer(3, GL_FLOAT, 0, v);
    // With an element buffer bound, null means offset 0 into it. The later draw passes a real
    // address, which GL would take for a huge offset if the buffer stayed bound.
    oglDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, GLint(buffer));
    // Set again because a draw disables the arrays that were not set since the draw before.
    oglSetVertexPointer(3, GL_FLOAT, 0, v);
    oglDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, idx);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glDeleteBuffers(1, &buffer);
}

TEST_F(ArrayTest, AttributesAndResetFollowTheCache)
{
    float v[8] = {};
    // Index 16 comes first on purpose: the call for attribute 3 must still work after it.
    oglSetVertexAttribPointer(16, 2, GL_FLOAT, 0, 0, v);
    oglSetVertexAttribPointer(3, 2, GL_FLOAT, 0, 0, v);
    GLint enabled = 0;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);
    // The first draw counts attribute 3 as set and keeps it; the second finds it not set since
    // then and disables it. A count of 0 is enough, as the bookkeeping runs even when there is
    // nothing to draw.
    oglDrawArrays(GL_POINTS, 0, 0);
    oglDrawArrays(GL_POINTS, 0, 0);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "an attribute not set for a draw is disabled";

    oglSetVertexPointer(3, GL_FLOAT, 0, v);
    oglResetClientArrays();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    float other[8] = {};
    // Reset has to forget the pointer as well as disable the array. With v still remembered, the
    // next call would be skipped and GL would keep this planted pointer.
    glVertexPointer(3, GL_FLOAT, 0, other);
    oglSetVertexPointer(3, GL_FLOAT, 0, v);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glPointer(GL_VERTEX_ARRAY_POINTER), v) << "reset forgets the cached pointers";
}

// ---------------------------------------------------------------- render buckets

TEST(BucketTest, ClearingZeroesTheNonIndexedTableOnly)
{
    // The arguments are mode, vertices, indices. 30 indices count in the indexed table and 30
    // vertices without indices in the plain one, in both cases as 10 triangles in entry 10.
    ASSERT_EQ(oglCountPrimitives(GL_TRIANGLES, 0, 30), 1);
    ASSERT_EQ(oglCountPrimitives(GL_TRIANGLES, 30, 0), 1);
    uint32_t indexed = oglGetRenderIndexBuckets()[10];
    // Not compared with 1, because the indexed table is not cleared and may hold counts from
    // earlier draws in the same process.
    ASSERT_GT(indexed, 0u);
    oglClearRenderBuckets();
    EXPECT_EQ(oglGetRenderBuckets()[10], 0u);
    EXPECT_EQ(oglGetRenderIndexBuckets()[10], indexed) << "indexed draws stay for the shutdown report";
}

TEST(BucketTest, PrimitivesAreCountedByMode)
{
    oglClearRenderBuckets();
    struct Row {
        GLenum mode;
        int vertices, indices;
        bool indexed;
        int bucket;
    } rows[] = {
        {GL_TRIANGLE_STRIP, 10, 0, false, 8}, {GL_TRIANGLE_STRIP, 10, 12, true, 10}, {GL_TRIANGLES, 0, 900, true, 255},
        {GL_POINTS, 7, 0, false, 7},          {GL_LINES, 9, 0, false, 4},            {GL_LINE_STRIP, 5, 0, false, 4},
        {GL_TRIANGLE_FAN, 0, 0, false, 255},
    };
    // Indices are used when there are any, else vertices. A strip of 10 vertices makes 8
    // triangles, but with 12 indices 10; 9 line vertices make 4 lines, the odd one dropped; 900
    // indices make 300 triangles, which go into the last entry, 255. The empty fan is expected
    // there too.
    for (const Row& r : rows) {
        const uint32_t* table = r.indexed ? oglGetRenderIndexBuckets() : oglGetRenderBuckets();
        // Entries are shared between rows and run on, so each row checks for one more than before
        // and not for a fixed count.
        uint32_t before = table[r.bucket];
        EXPECT_EQ(oglCountPrimitives(r.mode, r.vertices, r.indices), 1) << r.mode;
        EXPECT_EQ(table[r.bucket], before + 1) << r.mode << " " << r.vertices << " " << r.indices;
    }
    // A strip of one vertex makes -1 primitives: not counted.
    uint32_t total = 0;
    // The sum over the whole plain table would show a count that landed in any entry, not just in
    // an expected one.
    for (int i = 0; i < 256; ++i)
        total += oglGetRenderBuckets()[i];
    EXPECT_EQ(oglCountPrimitives(GL_TRIANGLE_STRIP, 1, 0), 1);
    // Line loops are a mode the counter doesn't take: it returns 0 and the table stays as it was.
    EXPECT_EQ(oglCountPrimitives(GL_LINE_LOOP, 10, 0), 0);
    uint32_t after = 0;
    for (int i = 0; i < 256; ++i)
        after += oglGetRenderBuckets()[i];
    EXPECT_EQ(after, total);
}

TEST(BucketTest, TheReportShowsTheAveragePerFrame)
{
    uint32_t table[256] = {};
    table[3] = 1000;
    table[10] = 1000;
    testing::internal::CaptureStderr();
    // Over 200 frames, 1000 draws are 5 per frame. Each entry holds 1000 of the 2000 draws, 50
    // percent, and the last column adds the shares up: 50, then 100. Entries with no draws add
    // nothing to it.
    oglReportBucketTable(table, "Triangle render bucket breakdown:", 200);
    // With no frames there is no average to divide out, so not even the title may be printed.
    oglReportBucketTable(table, "never shown", 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Triangle render bucket breakdown:"), std::string::npos);
    EXPECT_NE(log.find("   3 =    1000 (      5) -  50.000 :  50.000"), std::string::npos) << log;
    EXPECT_NE(log.find("  10 =    1000 (      5) -  50.000 : 100.000"), std::string::npos);
    EXPECT_EQ(log.find("never shown"), std::string::npos);
}

} // namespace
