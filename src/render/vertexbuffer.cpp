// Vertex buffers: GL buffer objects per part, drawn through vertex array objects when GL has
// them and through the client-array cache otherwise.
#include "render/vertexbuffer.h"

#include "render/ogl_local.h"

#include <cstring>

namespace {

// Keeps each part's vertex and index bytes on the CPU and turns them into GL buffers on demand.
// Callers add a part, describe its attributes and primitives, then draw; bindPart uploads whatever
// upload() hasn't sent yet. Where vertex array objects are in use, uploadPart records the layout
// in one, otherwise setArrays replays the layout through the cached array calls before a draw.
// Both routes share the tracked bindings and oglBoundVertexArray, so direct GL binds made here
// have to leave that record correct.
bool haveVao() { return GLEW_ARB_vertex_array_object && glBindVertexArray && glGenVertexArrays; }

// With a buffer object bound, GL reads its pointer arguments as byte offsets: offset 12 travels as
// the address 12 and is not followed as a pointer.
const void* offsetPointer(size_t offset) { return reinterpret_cast<const void*>(offset); }

} // namespace

oglVertexBuffer::oglVertexBuffer() = default;

oglVertexBuffer::~oglVertexBuffer()
{
    for (Part& p : m_parts) {
        if (p.vao && glDeleteVertexArrays) {
            // GL drops the binding of a deleted vertex array object and may hand its name out
            // again. Clearing the shared record stops bindPart from matching a new object against
            // the old name and skipping its bind.
            if (oglBoundVertexArray == p.vao) {
                glBindVertexArray(0);
                oglBoundVertexArray = 0;
            }
            glDeleteVertexArrays(1, &p.vao);
        }
        // Deleting a bound buffer unbinds it: let the cache forget it first.
        if (p.vbo && glDeleteBuffers) {
            oglBindArrayBuffer(0);
            glDeleteBuffers(1, &p.vbo);
        }
        if (p.ibo && glDeleteBuffers) {
            oglBindElementBuffer(0);
            glDeleteBuffers(1, &p.ibo);
        }
    }
}

// Null data or zero bytes still makes a part, an empty one, which can take its bytes from
// replacePart later. Parts are only appended, so a returned index stays valid for the buffer's
// lifetime.
int oglVertexBuffer::addPart(const void* data, size_t bytes, int, int kind)
{
    Part p;
    if (data && bytes)
        p.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    p.kind = kind;
    m_parts.push_back(std::move(p));
    return int(m_parts.size()) - 1;
}

// Touches the vertex bytes only: indices, attributes and the dirty flag stay as they are. Before
// the first upload the new bytes just wait in p.data for uploadPart.
bool oglVertexBuffer::replacePart(int part, const void* data, size_t bytes)
{
    if (part < 0 || part >= partCount())
        return false;
    Part& p = m_parts[size_t(part)];
    // Null data yields an empty range whatever the byte count says, so it empties the part.
    p.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? bytes : 0));
    if (!p.vbo)
        return true;
    oglBindArrayBuffer(p.vbo);
    // An equal size rewrites the existing storage, another size reallocates it. Both keep the
    // buffer name, so a layout recorded in a vertex array object still refers to this buffer.
    if (p.data.size() == p.uploadedBytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(p.data.size()), p.data.data());
    else
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(p.data.size()), p.data.data(), GL_STATIC_DRAW);
    p.uploadedBytes = p.data.size();
    return true;
}

// A slot appears at most once in a part: setting it again overwrites its entry. Either way the
// part turns dirty, and the next bindPart uploads it and records the layout anew.
bool oglVertexBuffer::setAttribute(int slot, int size, uint32_t type, int stride, size_t offset, int part)
{
    if (part < 0 || part >= partCount() || slot < 0 || slot >= SLOT_COUNT)
        return false;
    Part& p = m_parts[size_t(part)];
    for (Attribute& a : p.attributes)
        if (a.slot == slot) {
            a = Attribute{slot, size, type, stride, offset};
            p.dirty = true;
            return true;
        }
    p.attributes.push_back(Attribute{slot, size, type, stride, offset});
    p.dirty = true;
    return true;
}

// The range stays in the CPU-side list and is handed to GL at draw time, so unlike an index list
// it doesn't make the part dirty.
int oglVertexBuffer::addDrawArrays(uint32_t mode, int first, int count, int part)
{
    if (part < 0 || part >= partCount() || first < 0 || count < 0)
        return -1;
    Part& p = m_parts[size_t(part)];
    p.primitives.push_back(Primitive{0, mode, first, count, 0, 0, 0});
    return int(p.primitives.size()) - 1;
}

// Appends the list to the part's one index store and remembers where it begins. Three 16-bit
// indices at offset 0 take 6 bytes and are padded to 8, so the next list starts at offset 8.
int oglVertexBuffer::addIndexed(int kind, uint32_t mode, int count, const void* indices, size_t indexBytes, int part)
{
    if (part < 0 || part >= partCount() || count < 0 || (count > 0 && !indices))
        return -1;
    Part& p = m_parts[size_t(part)];
    // The range starts inverted, so the first index sets both ends: 4, 9, 6 finishes as minimum 4
    // and maximum 9.
    Primitive prim{kind, mode, 0, count, p.indices.size(), 0xFFFFFFFFu, 0};
    const uint8_t* bytes = static_cast<const uint8_t*>(indices);
    p.indices.insert(p.indices.end(), bytes, bytes + size_t(count) * indexBytes);
    for (int i = 0; i < count; ++i) {
        uint32_t v = indexBytes == 2 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
        prim.minIndex = v < prim.minIndex ? v : prim.minIndex;
        prim.maxIndex = v > prim.maxIndex ? v : prim.maxIndex;
    }
    // Without this an empty list would keep the inverted start, with its minimum above its
    // maximum.
    if (count == 0)
        prim.minIndex = 0;
    // Keep every list aligned for the 32-bit ones that may follow.
    while (p.indices.size() % 4)
        p.indices.push_back(0);
    p.primitives.push_back(prim);
    p.dirty = true;
    return int(p.primitives.size()) - 1;
}

// The kind given to addIndexed decides the element type at draw time: 1 draws as
// GL_UNSIGNED_SHORT, 2 and 3 as GL_UNSIGNED_INT.
int oglVertexBuffer::addDrawElements16(uint32_t mode, int count, const uint16_t* indices, int part)
{
    return addIndexed(1, mode, count, indices, 2, part);
}

int oglVertexBuffer::addDrawElements32(uint32_t mode, int count, const uint32_t* indices, int part)
{
    return addIndexed(2, mode, count, indices, 4, part);
}

int oglVertexBuffer::addDrawRangeElements(uint32_t mode, int count, const uint32_t* indices, int part)
{
    return addIndexed(3, mode, count, indices, 4, part);
}

// The part's vertex buffer must already be bound, because GL ties each pointer to the array buffer
// bound at that moment. Direct mode writes into the bound vertex array object and bypasses the
// cache, which describes context state; the other mode goes through the cache.
void oglVertexBuffer::setArrays(const Part& p, bool direct)
{
    bool clientArrays = p.kind == BIND_CLIENT_ARRAYS || oglIsLegacyProfile();
    for (const Attribute& a : p.attributes) {
        int slot = a.slot;
        if (clientArrays) {
            // Slot 3, for example, becomes 18 + 1 = 19, the array of texture unit 1. Slots without
            // a mapping, such as 9, pass through and stay generic attributes.
            if (slot == 0)
                slot = SLOT_VERTEX;
            else if (slot == 1)
                slot = SLOT_NORMAL;
            else if (slot >= 2 && slot <= 5)
                slot = SLOT_TEXCOORD0 + (slot - 2);
            else if (slot == 8)
                slot = SLOT_COLOUR;
        }
        const void* at = offsetPointer(a.offset);
        // Unsigned bytes are scaled to 0..1, so 255 arrives as 1.0; other types keep their numeric
        // value.
        GLboolean normalized = a.type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE;
        if (slot < 16) {
            if (direct) {
                glEnableVertexAttribArray(GLuint(slot));
                glVertexAttribPointer(GLuint(slot), a.size, a.type, normalized, a.stride, at);
            } else {
                oglSetVertexAttribPointer(slot, a.size, a.type, normalized, a.stride, at);
            }
        } else if (slot == SLOT_NORMAL) {
            if (direct) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(a.type, a.stride, at);
            } else {
                oglSetNormalPointer(a.type, a.stride, at);
            }
        } else if (slot == SLOT_COLOUR) {
            if (direct) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(a.size, a.type, a.stride, at);
            } else {
                oglSetColorPointer(a.size, a.type, a.stride, at);
            }
        } else if (slot == SLOT_VERTEX) {
            if (direct) {
                glEnableClientState(GL_VERTEX_ARRAY);
                glVertexPointer(a.size, a.type, a.stride, at);
            } else {
                oglSetVertexPointer(a.size, a.type, a.stride, at);
            }
        } else {
            // Only slots 18 to 21 get here, since setAttribute rejects anything above 22 and the
            // rest are handled before. Slot 20 gives unit 2.
            int unit = slot - SLOT_TEXCOORD0;
            if (direct) {
                glClientActiveTexture(GL_TEXTURE0 + unit);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(a.size, a.type, a.stride, at);
            } else {
                oglSetTexCoordPointer(GL_TEXTURE0 + uint32_t(unit), a.size, a.type, a.stride, at);
            }
        }
    }
}

// Safe to repeat: existing GL names are reused and their contents replaced.
void oglVertexBuffer::uploadPart(Part& p)
{
    if (!p.vbo)
        glGenBuffers(1, &p.vbo);
    oglBindArrayBuffer(p.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(p.data.size()), p.data.empty() ? nullptr : p.data.data(), GL_STATIC_DRAW);
    p.uploadedBytes = p.data.size();
    if (!p.indices.empty()) {
        if (!p.ibo)
            glGenBuffers(1, &p.ibo);
        oglBindElementBuffer(p.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(p.indices.size()), p.indices.data(), GL_STATIC_DRAW);
        oglBindElementBuffer(0);
    }
    if (haveVao() && !m_contextArrays) {
        // The array layout and element binding live in the vertex array object; the array-buffer
        // binding and the client texture unit are context state the cache tracks: restore them.
        GLint clientUnit = GL_TEXTURE0;
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientUnit);
        if (!p.vao)
            glGenVertexArrays(1, &p.vao);
        glBindVertexArray(p.vao);
        oglBoundVertexArray = p.vao;
        setArrays(p, true);
        // Done while the vertex array object is bound, so the element binding is stored in it and
        // indexed draws need no bind of their own. A part without indices records 0.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ibo);
        glBindVertexArray(0);
        oglBoundVertexArray = 0;
        glClientActiveTexture(GLenum(clientUnit));
    }
    oglBindArrayBuffer(0);
    p.dirty = false;
}

void oglVertexBuffer::upload()
{
    for (Part& p : m_parts)
        uploadPart(p);
}

// True means the vertex array object carries everything a draw needs. False means the arrays were
// set in context state and the caller still has to bind the element buffer. The object stays bound
// afterwards, so drawing the same part again skips the bind.
bool oglVertexBuffer::bindPart(Part& p)
{
    if (!p.vbo || p.dirty)
        uploadPart(p);
    if (p.vao) {
        if (oglBoundVertexArray != p.vao) {
            glBindVertexArray(p.vao);
            oglBoundVertexArray = p.vao;
        }
        return true;
    }
    oglBindArrayBuffer(p.vbo);
    setArrays(p, false);
    return false;
}

// One instance takes the plain draw calls, so draw() shares this path. The primitive reference
// survives bindPart, which never changes the primitive list.
void oglVertexBuffer::drawInstanced(int instances, int primitive, int part)
{
    if (part < 0 || part >= partCount() || instances < 1)
        return;
    Part& p = m_parts[size_t(part)];
    if (primitive < 0 || primitive >= int(p.primitives.size()))
        return;
    const Primitive& prim = p.primitives[size_t(primitive)];
    bool instanced = instances > 1;
    if (bindPart(p)) {
        const void* at = offsetPointer(prim.indexOffset);
        GLenum type = prim.kind == 1 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        if (prim.kind == 0) {
            if (instanced)
                glDrawArraysInstanced(prim.mode, prim.first, prim.count, instances);
            else
                glDrawArrays(prim.mode, prim.first, prim.count);
        } else if (instanced) {
            // Instancing is tested before kind 3, so an instanced range list is drawn without its
            // minimum and maximum.
            glDrawElementsInstanced(prim.mode, prim.count, type, at, instances);
        } else if (prim.kind == 3) {
            glDrawRangeElements(prim.mode, prim.minIndex, prim.maxIndex, prim.count, type, at);
        } else {
            glDrawElements(prim.mode, prim.count, type, at);
        }
        return;
    }
    const void* at = offsetPointer(prim.indexOffset);
    GLenum type = prim.kind == 1 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    if (prim.kind == 0) {
        if (instanced)
            oglDrawArraysInstanced(prim.mode, prim.first, prim.count, instances);
        else
            oglDrawArrays(prim.mode, prim.first, prim.count);
        return;
    }
    // No vertex array object holds the element binding on this path, and uploadPart leaves it at
    // 0, so it is bound for each indexed draw.
    oglBindElementBuffer(p.ibo);
    if (instanced)
        oglDrawElementsInstanced(prim.mode, prim.count, type, at, instances);
    else if (prim.kind == 3)
        oglDrawRangeElements(prim.mode, prim.minIndex, prim.maxIndex, prim.count, type, at);
    else
        oglDrawElements(prim.mode, prim.count, type, at);
}

void oglVertexBuffer::draw(int primitive, int part) { drawInstanced(1, primitive, part); }
