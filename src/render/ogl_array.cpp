// Client-array cache: each draw sends only the array state that differs from the previous draw.
#include "render/ogl_local.h"

#include "world/ob.h"

// Tracks which client arrays, vertex attributes and buffers GL has been given, and sends a call
// only where a request differs from that record. A caller binds its buffers, sets its pointers and
// then draws. The draw first turns off arrays that were enabled earlier but not set again since
// the previous draw, then clears the per-draw marks, so a draw must set again the arrays it needs.
// The record describes GL's default vertex array object, so a bound one is released before client
// state is touched. Changing this state with direct GL calls would make the record wrong.
GLuint oglBoundVertexArray;

namespace {

// A cached pointer that never equals a real pointer or buffer offset.
const void* const kInvalidPointer = reinterpret_cast<const void*>(uintptr_t(0xFFFF));

// The GL_ARRAY_BUFFER name last sent to GL; 0 means pointers are addresses in memory.
GLuint g_arrayBuffer;

// A pointer is an offset into the array buffer bound when it was set: the same offset into
// another buffer is another pointer.
struct ArrayCache {
    // Whether the array is switched on in GL; it may stay on across draws.
    bool enabled = false;
    // Set again since the last draw; oglDisableUnusedArrays reads this mark and clears it.
    bool set = false;
    const void* pointer = kInvalidPointer;
    int size = -1;
    GLenum type = 0xFFFF;
    int stride = -1;
    GLuint buffer = 0;

    // Compares the whole request with what GL last got. Offset 12 stored under buffer 3 differs
    // from offset 12 with buffer 5 bound, so it is sent again. An unchanged memory address needs
    // no call even if the data there changed, because GL reads client memory at the draw.
    bool differs(int s, GLenum t, int st, const void* p) const
    {
        return p != pointer || s != size || t != type || st != stride || buffer != g_arrayBuffer;
    }
    void store(int s, GLenum t, int st, const void* p)
    {
        pointer = p;
        size = s;
        type = t;
        stride = st;
        buffer = g_arrayBuffer;
    }
};

enum { kVertex, kNormal, kColour, kIndex, kEdgeFlag, kFixedCount };
// Indexed by the enum above, so both must keep the same order.
const GLenum kFixedArrays[kFixedCount] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY,
                                          GL_EDGE_FLAG_ARRAY};
constexpr int kTexUnits = 7;
constexpr int kAttribs = 16;

ArrayCache g_fixed[kFixedCount];
ArrayCache g_tex[kTexUnits];
ArrayCache g_attrib[kAttribs];
// The client texture unit selected in GL; -1 is unknown and makes the next selection go out.
int g_clientUnit = -1;
GLuint g_elementBuffer;
// True from binding a non-zero array buffer until the next draw: pointers set meanwhile are
// offsets into it.
bool g_arrayBufferInUse;
// The latest bind switched buffers, so pointers are sent even when their cached values match.
bool g_arrayBufferChanged;
bool g_elementBufferInUse;
bool g_legacy = true;
// The core path's programs read the vertex colour from this attribute; a draw without colours
// gets white, the generic value sent while its array is off.
constexpr int kColourAttrib = 8;
bool g_colourIsWhite;

// Tests the entry point as well as the extension flag, since calling a null function pointer would
// crash.
bool haveVao() { return GLEW_ARB_vertex_array_object && glBindVertexArray; }

void unbindVertexArray()
{
    if (oglBoundVertexArray && haveVao()) {
        glBindVertexArray(0);
        oglBoundVertexArray = 0;
    }
}

void selectClientUnit(int unit)
{
    if (g_clientUnit != unit) {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        g_clientUnit = unit;
    }
}

// Settles what the coming pointer means. With a buffer in use it is an offset and the binding
// stays. Otherwise it is a memory address, and a buffer left bound by an earlier draw must go
// first, or GL would read the address as an offset into it.
void oglPrepareArrayPointer()
{
    unbindVertexArray();
    if (g_arrayBufferInUse)
        return;
    if (g_arrayBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_arrayBuffer = 0;
        g_arrayBufferChanged = true;
    } else {
        g_arrayBufferChanged = false;
    }
    g_arrayBufferInUse = false;
}

void setFixedPointer(int which, int size, GLenum type, int stride, const void* pointer)
{
    oglPrepareArrayPointer();
    ArrayCache& a = g_fixed[which];
    if (!a.enabled) {
        glEnableClientState(kFixedArrays[which]);
        a.enabled = true;
    }
    // The comparison comes after oglPrepareArrayPointer, which may have changed the bound buffer
    // that differs() looks at.
    if (g_arrayBufferChanged || a.differs(size, type, stride, pointer)) {
        if (which == kVertex)
            glVertexPointer(size, type, stride, pointer);
        else if (which == kNormal)
            glNormalPointer(type, stride, pointer);
        else
            glColorPointer(size, type, stride, pointer);
        a.store(size, type, stride, pointer);
    }
    a.set = true;
}

// glDisableClientState acts on the selected client unit, hence the selection first. The invalid
// pointer makes the next set send its pointer again.
void disableTexUnit(int unit)
{
    selectClientUnit(unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    g_tex[unit].enabled = false;
    g_tex[unit].pointer = kInvalidPointer;
}

void disableAttrib(int i)
{
    glDisableVertexAttribArray(GLuint(i));
    g_attrib[i].enabled = false;
    g_attrib[i].pointer = kInvalidPointer;
}

// Compares the enabled arrays with those set for this draw. If one draw sets vertices and normals
// and the next sets vertices alone, normals are turned off here. The marks are cleared on the way,
// so a second call with no pointers set in between turns off all the arrays.
void oglDisableUnusedArrays()
{
    unbindVertexArray();
    for (int i = 0; i < kFixedCount; ++i) {
        // The cached pointer is kept, as GL keeps it too: switching the array on again with the
        // same values needs no pointer call.
        if (!g_fixed[i].set && g_fixed[i].enabled) {
            glDisableClientState(kFixedArrays[i]);
            g_fixed[i].enabled = false;
        }
        g_fixed[i].set = false;
    }
    for (int u = 0; u < kTexUnits; ++u) {
        if (!g_tex[u].set && g_tex[u].enabled)
            disableTexUnit(u);
        g_tex[u].set = false;
    }
    if (glDisableVertexAttribArray) {
        for (int i = 0; i < kAttribs; ++i) {
            if (!g_attrib[i].set && g_attrib[i].enabled)
                disableAttrib(i);
            g_attrib[i].set = false;
        }
    }
    // Comes after the attribute loop, so a colour array this draw does not use is already off.
    if (!g_legacy && !g_attrib[kColourAttrib].enabled && !g_colourIsWhite && glVertexAttrib4f) {
        glVertexAttrib4f(kColourAttrib, 1.0f, 1.0f, 1.0f, 1.0f);
        g_colourIsWhite = true;
    }
    // The buffer stays bound in GL, but the next draw must name it again through
    // oglBindArrayBuffer to have its pointers taken as offsets.
    g_arrayBufferInUse = false;
    g_arrayBufferChanged = false;
}

// The index counterpart of oglPrepareArrayPointer: if no element buffer was bound for this draw,
// the indices are a memory address and a leftover binding has to go.
void prepareElementDraw()
{
    oglDisableUnusedArrays();
    unbindVertexArray();
    if (!g_elementBufferInUse && g_elementBuffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        g_elementBuffer = 0;
    }
}

void countCall(ObRenderCall counter)
{
    obCountRenderCall(obGetRenderStats(), counter);
}

} // namespace

void oglSetVertexPointer(int size, uint32_t type, int stride, const void* pointer)
{
    setFixedPointer(kVertex, size, type, stride, pointer);
}

void oglSetNormalPointer(uint32_t type, int stride, const void* pointer)
{
    // The normal array has no component count; 3 keeps the comparison uniform.
    setFixedPointer(kNormal, 3, type, stride, pointer);
}

void oglSetColorPointer(int size, uint32_t type, int stride, const void* pointer)
{
    setFixedPointer(kColour, size, type, stride, pointer);
}

void oglSetTexCoordPointer(uint32_t unit, int size, uint32_t type, int stride, const void* pointer)
{
    // Units past 6 are outside the cache: ignored rather than sent unguarded.
    if (unit < GL_TEXTURE0 || unit >= GL_TEXTURE0 + kTexUnits)
        return;
    int n = int(unit - GL_TEXTURE0);
    oglPrepareArrayPointer();
    ArrayCache& a = g_tex[n];
    if (!a.enabled) {
        selectClientUnit(n);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        a.enabled = true;
    }
    if (g_arrayBufferChanged || a.differs(size, type, stride, pointer)) {
        // Needed again for a unit that was already enabled, since the block above was skipped and
        // another unit may be selected.
        selectClientUnit(n);
        glTexCoordPointer(size, type, stride, pointer);
        a.store(size, type, stride, pointer);
    }
    a.set = true;
}

void oglSetVertexAttribPointer(int index, int size, uint32_t type, int normalized, int stride, const void* pointer)
{
    oglPrepareArrayPointer();
    if (!glVertexAttribPointer || index < 0 || index >= kAttribs)
        return;
    ArrayCache& a = g_attrib[index];
    if (!a.enabled) {
        glEnableVertexAttribArray(GLuint(index));
        a.enabled = true;
    }
    // A draw from an array may leave the generic value undefined.
    if (index == kColourAttrib)
        g_colourIsWhite = false;
    if (g_arrayBufferChanged || a.differs(size, type, stride, pointer)) {
        a.store(size, type, stride, pointer);
        glVertexAttribPointer(GLuint(index), size, type, GLboolean(normalized & 0xFF), stride, pointer);
    }
    a.set = true;
}

// Call before setting the pointers that are offsets into the buffer. Binding the same name again
// sends nothing to GL but still marks the buffer as in use for the coming draw.
void oglBindArrayBuffer(uint32_t buffer)
{
    if (buffer != g_arrayBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        g_arrayBuffer = buffer;
        g_arrayBufferChanged = true;
    } else {
        g_arrayBufferChanged = false;
    }
    g_arrayBufferInUse = buffer != 0;
}

void oglBindElementBuffer(uint32_t buffer)
{
    // The element binding belongs to the bound vertex array object: leave a vertex buffer's alone.
    unbindVertexArray();
    if (buffer != g_elementBuffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        g_elementBuffer = buffer;
    }
    g_elementBufferInUse = buffer != 0;
}

void oglDrawArrays(uint32_t mode, int first, int count)
{
    oglDisableUnusedArrays();
    countCall(OB_RC_DRAW_ARRAYS);
    glDrawArrays(mode, first, count);
}

void oglDrawArraysInstanced(uint32_t mode, int first, int count, int instances)
{
    oglDisableUnusedArrays();
    if (glDrawArraysInstanced)
        glDrawArraysInstanced(mode, first, count, instances);
}

void oglDrawElements(uint32_t mode, int count, uint32_t type, const void* indices)
{
    prepareElementDraw();
    countCall(OB_RC_DRAW_ELEMENTS);
    glDrawElements(mode, count, type, indices);
    // The mark lasts for one indexed draw, so the next must bind its element buffer again or pass
    // indices in memory.
    g_elementBufferInUse = false;
}

void oglDrawElementsInstanced(uint32_t mode, int count, uint32_t type, const void* indices, int instances)
{
    prepareElementDraw();
    if (glDrawElementsInstanced)
        glDrawElementsInstanced(mode, count, type, indices, instances);
    g_elementBufferInUse = false;
}

void oglDrawRangeElements(uint32_t mode, uint32_t start, uint32_t end, int count, uint32_t type, const void* indices)
{
    prepareElementDraw();
    countCall(OB_RC_DRAW_RANGE_ELEMENTS);
    glDrawRangeElements(mode, start, end, count, type, indices);
    g_elementBufferInUse = false;
}

// Turns off in GL what the cache has enabled and unbinds both buffers, so it needs a current
// context. Invalid pointers make the following sets go out in full.
void oglResetClientArrays()
{
    unbindVertexArray();
    for (int i = 0; i < kFixedCount; ++i) {
        if (g_fixed[i].enabled) {
            glDisableClientState(kFixedArrays[i]);
            g_fixed[i].enabled = false;
        }
        g_fixed[i].set = false;
        g_fixed[i].pointer = kInvalidPointer;
    }
    for (int u = 0; u < kTexUnits; ++u) {
        if (g_tex[u].enabled)
            disableTexUnit(u);
        g_tex[u] = ArrayCache{};
    }
    if (glDisableVertexAttribArray) {
        for (int i = 0; i < kAttribs; ++i) {
            if (g_attrib[i].enabled)
                disableAttrib(i);
            g_attrib[i].set = false;
            g_attrib[i].pointer = kInvalidPointer;
        }
    }
    if (g_arrayBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_arrayBuffer = 0;
        g_arrayBufferChanged = true;
    } else {
        g_arrayBufferChanged = false;
    }
    g_arrayBufferInUse = false;
    if (g_elementBuffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        g_elementBuffer = 0;
    }
    g_elementBufferInUse = false;
}

// Makes no GL call: it only returns the record to the defaults of a new context. In a context with
// arrays still enabled, the cache would believe them off and not disable them.
void oglClientArraysForget()
{
    for (ArrayCache& a : g_fixed)
        a = ArrayCache{};
    for (ArrayCache& a : g_tex)
        a = ArrayCache{};
    for (ArrayCache& a : g_attrib)
        a = ArrayCache{};
    g_clientUnit = -1;
    g_colourIsWhite = false;
    g_arrayBuffer = g_elementBuffer = 0;
    g_arrayBufferInUse = g_arrayBufferChanged = g_elementBufferInUse = false;
    oglBoundVertexArray = 0;
}

void oglSetLegacyProfile(bool legacy) { g_legacy = legacy; }
bool oglIsLegacyProfile() { return g_legacy; }

namespace {
// -1 follows the driver's extension flag; 0 and 1 override it.
int g_forceDepthFloat = -1;
}

bool oglHasDepthBufferFloat() { return g_forceDepthFloat >= 0 ? g_forceDepthFloat != 0 : GLEW_ARB_depth_buffer_float != 0; }
void oglForceDepthBufferFloat(int force) { g_forceDepthFloat = force < 0 ? -1 : (force ? 1 : 0); }
