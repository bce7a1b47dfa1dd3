// Primitive lists in the six device vertex formats, strided draws and the render buckets.
#include "render/ogl_local.h"

#include "core/dbg.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns vertices in a fixed set of layouts into array pointers and issues the draw, counting
// primitives on the way. Vertices come from the caller's memory, from separate strided arrays, or
// from a buffer filled beforehand by oglStreamVertices or oglUseStaticVertices. Those two record
// their buffer as the current one, and oglDrawStreamedIndexed then draws from it with offsets in
// place of addresses. The legacy profile gets fixed-function arrays and the other gets numbered
// attributes. The bucket tables group draws by size, and the report functions print them per
// presented frame.
constexpr int kBuckets = 256;
// Entry n counts the draws of n primitives made without indices; g_indexBuckets does the same for
// indexed draws. The last entry also gathers larger draws.
uint32_t g_buckets[kBuckets];
uint32_t g_indexBuckets[kBuckets];
OglRenderCounters g_counters;

// Arrays of one draw: null members are not sent.
struct DrawArrays {
    const void* position = nullptr;
    const void* normal = nullptr;
    const void* colour = nullptr;
    const void* texCoord = nullptr;
    int positionStride = 0, normalStride = 0, colourStride = 0, texCoordStride = 0;
    bool inBuffer = false; // offsets into the bound array buffer: a null position is its start
};

// base may be an offset into a bound buffer (null for the start): no pointer arithmetic on it.
const void* at(const void* base, size_t offset)
{
    // Done on integers because arithmetic on a null pointer is undefined: at(nullptr, 12) is
    // simply offset 12.
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
}

// A null indices pointer selects the plain draw, which starts at vertex 0.
void issueDraw(uint32_t mode, int vertexCount, const uint16_t* indices, int indexCount)
{
    if (indices)
        oglDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
    else
        oglDrawArrays(mode, 0, vertexCount);
}

// Sends the arrays that are present and draws. Arrays left out are turned off by the draw call
// itself, so nothing from an earlier draw leaks in.
void commonDraw(uint32_t mode, int format, int vertexCount, const DrawArrays& a, const uint16_t* indices,
                int indexCount)
{
    oglCountPrimitives(mode, vertexCount, indices ? indexCount : 0);
    bool legacy = oglIsLegacyProfile();
    if (!legacy) {
        // Attribute numbers are a contract with the shader programs: 0 position, 1 normal, 2
        // texture coordinate, 8 colour. Colour bytes are normalized, so 255 arrives as 1.0.
        if (a.position || a.inBuffer)
            oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, a.positionStride, a.position);
        if (a.normal)
            oglSetVertexAttribPointer(1, 3, GL_FLOAT, 0, a.normalStride, a.normal);
        if (a.colour)
            oglSetVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, 1, a.colourStride, a.colour);
        if (a.texCoord)
            oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, a.texCoordStride, a.texCoord);
        issueDraw(mode, vertexCount, indices, indexCount);
        return;
    }
    // These vertices are already in window coordinates, so the model and projection matrices are
    // set aside for the draw.
    bool screenSpace = format == OGL_TLVERTEX;
    if (screenSpace) {
        oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
        int x, y, w, h;
        oglGetViewport(&x, &y, &w, &h, nullptr, nullptr);
        oglSetMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        oglSetMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Bottom is y + h and top is y, so y grows downwards: in a 640 by 480 viewport at 0, 0,
        // vertex (0, 0) lands in the top left corner.
        glOrtho(x, x + w, y + h, y, 1, -1);
    }
    if (a.position || a.inBuffer)
        oglSetVertexPointer(3, GL_FLOAT, a.positionStride, a.position);
    if (a.normal)
        oglSetNormalPointer(GL_FLOAT, a.normalStride, a.normal);
    // Lit too: the programs multiply the model's own colour into its light and material.
    if (a.colour)
        oglSetColorPointer(4, GL_UNSIGNED_BYTE, a.colourStride, a.colour);
    if (a.texCoord)
        oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, a.texCoordStride, a.texCoord);
    issueDraw(mode, vertexCount, indices, indexCount);
    if (screenSpace) {
        // The projection matrix is still selected, so it is popped first; then the mode changes to
        // pop the modelview matrix. The mode is left at GL_MODELVIEW.
        glPopMatrix();
        oglSetMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
    }
}

void addToBucket(uint32_t* buckets, int primitives)
{
    buckets[primitives < 0 || primitives > 255 ? 255 : primitives]++;
}

} // namespace

// Prints for each size the count, the rounded count per frame, its share and the running share,
// which reaches 100 at the end. Takes a table of 256 entries.
void oglReportBucketTable(const uint32_t* buckets, const char* title, int frames)
{
    uint64_t total = 0;
    for (int n = 0; n < kBuckets; ++n)
        total += buckets[n];
    // Both values are divisors below.
    if (total == 0 || frames <= 0)
        return;
    dbgPrintf("%s", title);
    uint64_t running = 0;
    for (int n = 0; n < kBuckets; ++n) {
        running += buckets[n];
        // Adding half the frames rounds to nearest: over 10 frames, 25 draws give 30 / 10 = 3 and
        // 24 give 29 / 10 = 2.
        int perFrame = int((uint64_t(frames / 2) + buckets[n]) / uint64_t(frames));
        dbgPrintf(" %3d = %7d (%7d) - %7.3f : %7.3f", n, int(buckets[n]), perFrame,
                  double(buckets[n]) * 100.0 / double(total), double(running) * 100.0 / double(total));
    }
}

// An indexCount of 0 means a draw without indices. Seven vertices make 5 triangles as a strip but
// 7 / 3 = 2 as a list. A mode not listed here returns 0 and changes no counter.
int oglCountPrimitives(uint32_t mode, int vertexCount, int indexCount)
{
    int c = indexCount ? indexCount : vertexCount;
    int primitives;
    switch (mode) {
    case GL_POINTS: primitives = c; break;
    case GL_LINES: primitives = c / 2; break;
    case GL_LINE_STRIP: primitives = c - 1; break;
    case GL_TRIANGLES: primitives = c / 3; break;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: primitives = c - 2; break;
    default: return 0;
    }
    // A line strip of 0 vertices or a triangle strip of 1 gives -1 and is left out of the counts.
    if (primitives == -1)
        return 1;
    if (indexCount) {
        addToBucket(g_indexBuckets, primitives);
        g_counters.indexedDraws++;
        // Clamped before the conversion: a negative number would otherwise add about four billion
        // to the unsigned total.
        g_counters.indexedPrimitives += uint32_t(primitives > 0 ? primitives : 0);
        g_counters.indices += uint32_t(indexCount > 0 ? indexCount : 0);
    } else {
        addToBucket(g_buckets, primitives);
        g_counters.draws++;
        g_counters.primitives += uint32_t(primitives > 0 ? primitives : 0);
    }
    g_counters.vertices += uint32_t(vertexCount > 0 ? vertexCount : 0);
    g_counters.totalDraws++;
    return 1;
}

namespace {

// The stream buffer and what it holds.
struct Stream {
    GLuint buffer = 0;
    size_t capacity = 0; // bytes of the buffer's storage
    // -1 while the stream holds no usable vertices.
    int format = -1;
    int vertexCount = 0;
} g_stream;

// The vertices oglDrawStreamedIndexed draws from: the stream's or a static copy's.
struct Current {
    // Borrowed from the stream or from a static copy, so it must be cleared when that buffer is
    // deleted.
    GLuint buffer = 0;
    int format = -1;
    int vertexCount = 0;
} g_current;

// Counts device starts (and shutdowns): a static copy's name is only good in the one it was made in.
uint32_t g_device = 1;

// Must agree with the strides and offsets in drawIndexed. 0 marks an unknown format, which both
// upload functions refuse.
int vertexBytes(int format)
{
    switch (format) {
    case OGL_VERTEX:
    case OGL_LVERTEX:
    case OGL_TLVERTEX: return 32;
    case OGL_NCVERTEX: return 36;
    case OGL_NCVERTEX3: return 40;
    case OGL_NTVERTEX: return 44;
    default: return 0;
    }
}

// vertices: a pointer into memory, or an offset into the bound array buffer.
int drawIndexed(uint32_t mode, int format, const void* vertices, int vertexCount, const uint16_t* indices,
                int indexCount);

} // namespace

// Copies the vertices into the shared stream buffer and makes them current, replacing what was
// streamed before. On false nothing is current, so a following oglDrawStreamedIndexed draws
// nothing instead of reusing old vertices.
bool oglStreamVertices(int format, const void* vertices, int vertexCount)
{
    g_stream.format = -1;
    g_current = Current{};
    const int size = vertexBytes(format);
    if (!size || !vertices || vertexCount <= 0 || !glGenBuffers || !glBufferData)
        return false;
    if (!g_stream.buffer)
        glGenBuffers(1, &g_stream.buffer);
    oglBindArrayBuffer(g_stream.buffer);
    // The storage is kept and only grows: new storage for every copy costs the driver an
    // allocation and fresh pages each time.
    const size_t bytes = size_t(size) * size_t(vertexCount);
    // Growth at least doubles: with 3200 bytes held, 110 vertices of 32 bytes need 3520 and get
    // 6400, so 200 such vertices later fit without new storage.
    if (bytes > g_stream.capacity) {
        g_stream.capacity = std::max(bytes, g_stream.capacity * 2);
        // Null data only reserves the storage; the copy below fills the part in use.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g_stream.capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), vertices);
    g_stream.format = format;
    g_stream.vertexCount = vertexCount;
    g_current = {g_stream.buffer, format, vertexCount};
    g_counters.streams++;
    return true;
}

// Uploads once and afterwards reuses the buffer while address, format and count stay the same. The
// contents are not compared, so vertices edited in place need oglFreeStaticVertices before the
// next use.
bool oglUseStaticVertices(OglStaticVertices* s, int format, const void* vertices, int vertexCount)
{
    g_current = Current{};
    const int size = vertexBytes(format);
    if (!s || !size || !vertices || vertexCount <= 0 || !glGenBuffers || !glBufferData)
        return false;
    if (s->device != g_device)
        s->buffer = 0; // the old device's name
    if (!s->buffer) {
        glGenBuffers(1, &s->buffer);
        s->device = g_device;
        // Null differs from the vertices, which were checked above, so the new buffer is sure to
        // be filled.
        s->source = nullptr;
    }
    oglBindArrayBuffer(s->buffer);
    if (s->source != vertices || s->format != format || s->vertexCount != vertexCount) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(size) * size_t(vertexCount)), vertices, GL_STATIC_DRAW);
        s->source = vertices;
        s->format = format;
        s->vertexCount = vertexCount;
        g_counters.staticUploads++;
    }
    g_current = {s->buffer, format, vertexCount};
    return true;
}

// Returns the struct to its empty state, ready for another use. A name from an earlier device is
// only forgotten, since in the present one it could belong to another buffer.
void oglFreeStaticVertices(OglStaticVertices* s)
{
    if (!s)
        return;
    if (s->buffer && s->device == g_device && glDeleteBuffers) {
        if (g_current.buffer == s->buffer)
            g_current = Current{};
        // GL unbinds a deleted buffer by itself; going through the cache keeps its record in step.
        oglBindArrayBuffer(0);
        glDeleteBuffers(1, &s->buffer);
    }
    *s = OglStaticVertices{};
}

// Draws from the vertices made current last, and can be repeated with other indices. Returns 0 if
// there are none.
int oglDrawStreamedIndexed(uint32_t mode, const uint16_t* indices, int indexCount)
{
    if (g_current.format < 0 || !g_current.buffer)
        return 0;
    // Every pointer set for this draw is an offset into the buffer.
    oglBindArrayBuffer(g_current.buffer);
    // Null vertices tell drawIndexed to count its offsets from the start of the bound buffer.
    return drawIndexed(mode, g_current.format, nullptr, g_current.vertexCount, indices, indexCount);
}

// With free false the names are dropped without a GL call, as when their context is already gone.
// Raising g_device makes the static copies upload anew on their next use.
void oglReleaseStreamBuffer(bool free)
{
    if (free && g_stream.buffer && glDeleteBuffers) {
        oglBindArrayBuffer(0);
        glDeleteBuffers(1, &g_stream.buffer);
    }
    g_stream = Stream{};
    g_current = Current{};
    ++g_device;
}

// Null vertices are stopped here because drawIndexed would take them for the start of a bound
// buffer. Refused input also returns 1, so the result does not show that something was drawn.
int oglDrawIndexedPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount,
                            const uint16_t* indices, int indexCount)
{
    if (format < 0 || format > OGL_NTVERTEX || !vertices)
        return 1;
    return drawIndexed(mode, format, vertices, vertexCount, indices, indexCount);
}

namespace {

int drawIndexed(uint32_t mode, int format, const void* vertices, int vertexCount, const uint16_t* indices,
                int indexCount)
{
    DrawArrays a;
    // Only the position sits at offset 0 and looks absent in a buffer; the other offsets are
    // non-zero and pass the null tests in commonDraw.
    a.inBuffer = vertices == nullptr;
    switch (format) {
    case OGL_VERTEX:
        a.position = vertices;
        a.normal = at(vertices, 12);
        a.texCoord = at(vertices, 24);
        a.positionStride = a.normalStride = a.texCoordStride = 32;
        break;
    case OGL_LVERTEX:
    case OGL_TLVERTEX:
        // Bytes 12 to 15 and 20 to 23 of these vertices are not sent.
        a.position = vertices;
        a.colour = at(vertices, 16);
        a.texCoord = at(vertices, 24);
        a.positionStride = a.colourStride = a.texCoordStride = 32;
        break;
    case OGL_NCVERTEX:
        a.position = vertices;
        a.normal = at(vertices, 12);
        a.colour = at(vertices, 24);
        a.texCoord = at(vertices, 28);
        a.positionStride = a.normalStride = a.colourStride = a.texCoordStride = 36;
        break;
    case OGL_NCVERTEX3:
        // Texture coordinates have three components here, while commonDraw sends two, so this case
        // counts and draws for itself.
        oglCountPrimitives(mode, vertexCount, indices ? indexCount : 0);
        oglSetVertexPointer(3, GL_FLOAT, 40, vertices);
        oglSetNormalPointer(GL_FLOAT, 40, at(vertices, 12));
        oglSetColorPointer(4, GL_UNSIGNED_BYTE, 40, at(vertices, 24));
        oglSetTexCoordPointer(GL_TEXTURE0, 3, GL_FLOAT, 40, at(vertices, 28));
        issueDraw(mode, vertexCount, indices, indexCount);
        return 1;
    case OGL_NTVERTEX:
        // Always indexed triangles, whatever the mode.
        if (!indices || indexCount <= 0) {
            // Nothing is drawn, but the call is recorded as a draw of 0 primitives without
            // indices.
            oglCountPrimitives(GL_TRIANGLES, 0, 0);
            return 1;
        }
        oglCountPrimitives(GL_TRIANGLES, vertexCount, indexCount);
        if (oglIsLegacyProfile()) {
            oglSetVertexPointer(3, GL_FLOAT, 44, vertices);
            oglSetNormalPointer(GL_FLOAT, 44, at(vertices, 12));
            oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 44, at(vertices, 36));
            // The three floats at offset 24 travel as a second texture coordinate, on unit 1 here
            // and as attribute 6 in the other profile.
            oglSetTexCoordPointer(GL_TEXTURE0 + 1, 3, GL_FLOAT, 44, at(vertices, 24));
        } else {
            oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, 44, vertices);
            oglSetVertexAttribPointer(1, 3, GL_FLOAT, 0, 44, at(vertices, 12));
            oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, 44, at(vertices, 36));
            oglSetVertexAttribPointer(6, 3, GL_FLOAT, 0, 44, at(vertices, 24));
        }
        oglDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
        return 1;
    }
    commonDraw(mode, format, vertexCount, a, indices, indexCount);
    return 1;
}

} // namespace

int oglDrawPrimitive(uint32_t mode, int format, const void* vertices, int vertexCount)
{
    return oglDrawIndexedPrimitive(mode, format, vertices, vertexCount, nullptr, 0);
}

// Like oglDrawIndexedPrimitive, but each array has its own address and stride. OGL_NTVERTEX is not
// accepted, and refused input again returns 1.
int oglDrawIndexedPrimitiveStrided(uint32_t mode, int format, const OglStridedData* data, int vertexCount,
                                   const uint16_t* indices, int indexCount)
{
    if (!data || format < 0 || format > OGL_NCVERTEX3)
        return 1;
    if (format == OGL_NCVERTEX3) {
        oglCountPrimitives(mode, vertexCount, indices ? indexCount : 0);
        oglSetVertexPointer(3, GL_FLOAT, int(data->position.stride), data->position.data);
        oglSetNormalPointer(GL_FLOAT, int(data->normal.stride), data->normal.data);
        oglSetColorPointer(4, GL_UNSIGNED_BYTE, int(data->diffuse.stride), data->diffuse.data);
        oglSetTexCoordPointer(GL_TEXTURE0, 3, GL_FLOAT, int(data->texCoords[0].stride), data->texCoords[0].data);
        issueDraw(mode, vertexCount, indices, indexCount);
        return 1;
    }
    DrawArrays a;
    // inBuffer stays false, so a null member means the array is absent and commonDraw skips it.
    a.position = data->position.data;
    a.positionStride = int(data->position.stride);
    // The other formats carry no normal, so one supplied in data is ignored.
    if (format == OGL_VERTEX || format == OGL_NCVERTEX) {
        a.normal = data->normal.data;
        a.normalStride = int(data->normal.stride);
    }
    a.colour = data->diffuse.data;
    a.colourStride = int(data->diffuse.stride);
    a.texCoord = data->texCoords[0].data;
    a.texCoordStride = int(data->texCoords[0].stride);
    commonDraw(mode, format, vertexCount, a, indices, indexCount);
    return 1;
}

int oglDrawPrimitiveStrided(uint32_t mode, int format, const OglStridedData* data, int vertexCount)
{
    return oglDrawIndexedPrimitiveStrided(mode, format, data, vertexCount, nullptr, 0);
}

// One stride serves all four arrays; null ones are skipped.
void oglDrawStridedArrays(uint32_t mode, const void* position, const void* normal, const void* texCoord,
                          const void* colour, const uint16_t* indices, int stride, int vertexCount, int indexCount)
{
    if (position)
        oglSetVertexPointer(3, GL_FLOAT, stride, position);
    if (normal)
        oglSetNormalPointer(GL_FLOAT, stride, normal);
    // Colours are sent only while lighting is off; with it on the colour array is left out of the
    // draw.
    if (colour && oglGetRenderState(oglRENDERSTATE_LIGHTING) == 0)
        oglSetColorPointer(4, GL_UNSIGNED_BYTE, stride, colour);
    if (texCoord)
        oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, stride, texCoord);
    issueDraw(mode, vertexCount, indices, indexCount);
}

void oglReportRenderBuckets()
{
    oglReportBucketTable(g_buckets, "Triangle render bucket breakdown:", oglFramesPresented());
}

void oglReportRenderIndexBuckets()
{
    oglReportBucketTable(g_indexBuckets, "Triangle render index bucket breakdown:", oglFramesPresented());
}
// Points at the live table of 256 entries, which later draws and resets change.
const uint32_t* oglGetRenderBuckets() { return g_buckets; }
const uint32_t* oglGetRenderIndexBuckets() { return g_indexBuckets; }

// Leaves the index table alone; oglRenderBucketsReset clears both.
void oglClearRenderBuckets() { memset(g_buckets, 0, sizeof g_buckets); }

void oglRenderBucketsReset()
{
    memset(g_buckets, 0, sizeof g_buckets);
    memset(g_indexBuckets, 0, sizeof g_indexBuckets);
}

// A reference to the live totals: copy them to keep a snapshot. Resetting them does not touch the
// bucket tables.
const OglRenderCounters& oglGetRenderCounters() { return g_counters; }
void oglResetRenderCounters() { g_counters = OglRenderCounters{}; }
