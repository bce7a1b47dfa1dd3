#pragma once
// Vertex buffers: parts of vertex bytes in GL buffer objects, each with its attribute layout and
// its draw primitives (array ranges or copied 16- or 32-bit index lists).
//
// Attribute slots: 0-15 generic vertex attributes, 16 normal array, 17 colour array, 18-21
// texture-coordinate arrays of units 0-3, 22 vertex array. A part bound as generic attributes
// (kind 1) uses client arrays on the legacy path, where slots 0, 1, 2-5 and 8 stand for the
// vertex, normal, texture-coordinate 0-3 and colour arrays (the definition file's locations).
//
// Main thread only, GL context current. Counted: the owner holds a reference.
#include "core/referenced.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class oglVertexBuffer : public Referenced {
public:
    enum : int { BIND_ATTRIBUTES = 1, BIND_CLIENT_ARRAYS = 2 };
    enum : int { SLOT_NORMAL = 16, SLOT_COLOUR = 17, SLOT_TEXCOORD0 = 18, SLOT_VERTEX = 22, SLOT_COUNT = 23 };

    oglVertexBuffer();
    ~oglVertexBuffer() override;

    // Copies the bytes into a new part; its index.
    int addPart(const void* data, size_t bytes, int value = 1, int kind = BIND_ATTRIBUTES);
    // Replaces a part's bytes; the GL buffer is refilled in place once uploaded. False for a bad part.
    bool replacePart(int part, const void* data, size_t bytes);
    // False for a bad part or slot.
    bool setAttribute(int slot, int size, uint32_t type, int stride, size_t offset, int part = 0);
    // Each returns the primitive's index within the part, or -1 for a bad part or index list.
    int addDrawArrays(uint32_t mode, int first, int count, int part = 0);
    int addDrawElements16(uint32_t mode, int count, const uint16_t* indices, int part = 0);
    int addDrawElements32(uint32_t mode, int count, const uint32_t* indices, int part = 0);
    int addDrawElements(uint32_t mode, int count, const uint16_t* indices, int part = 0)
    {
        return addDrawElements16(mode, count, indices, part);
    }
    int addDrawRangeElements(uint32_t mode, int count, const uint32_t* indices, int part = 0);
    // Sizes and fills the GL vertex and index buffers of every part.
    void upload();
    // Draws one primitive of a part; nothing for a primitive or part that doesn't exist.
    void draw(int primitive, int part = 0);
    void drawInstanced(int instances, int primitive, int part = 0);

    // On: parts bind through the context's array state instead of a vertex array object, so
    // client arrays the caller sets before a draw (per-draw values on other units) join it.
    // Set before the first upload.
    void setContextArrays(bool on) { m_contextArrays = on; }

    int partCount() const { return int(m_parts.size()); }
    // A part's vertex bytes as added, and its primitive count; empty and 0 for a bad part.
    const std::vector<uint8_t>& partBytes(int part) const
    {
        static const std::vector<uint8_t> none;
        return part >= 0 && part < partCount() ? m_parts[size_t(part)].data : none;
    }
    int primitiveCount(int part) const
    {
        return part >= 0 && part < partCount() ? int(m_parts[size_t(part)].primitives.size()) : 0;
    }

private:
    struct Attribute {
        int slot, size;
        uint32_t type;
        int stride;
        size_t offset;
    };
    struct Primitive {
        int kind; // 0 arrays, 1 16-bit elements, 2 32-bit elements, 3 32-bit range
        uint32_t mode;
        int first, count;
        size_t indexOffset; // bytes into the part's index buffer
        uint32_t minIndex, maxIndex;
    };
    struct Part {
        std::vector<uint8_t> data;
        std::vector<uint8_t> indices;
        int kind;
        std::vector<Attribute> attributes;
        std::vector<Primitive> primitives;
        uint32_t vbo = 0, ibo = 0, vao = 0;
        size_t uploadedBytes = 0;
        bool dirty = true;
    };

    int addIndexed(int kind, uint32_t mode, int count, const void* indices, size_t indexBytes, int part);
    void uploadPart(Part& p);
    bool bindPart(Part& p);
    void setArrays(const Part& p, bool direct);

    std::vector<Part> m_parts;
    bool m_contextArrays = false;
};
