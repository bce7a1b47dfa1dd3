// Vertex-array meshes of world objects: one vertex buffer of 36-byte vertices and one 16-bit
// index buffer, bound through the device's array cache so client-array draws that follow
// unbind them again.
#include "render/vbomesh.h"

#include "render/ogl_local.h"
#include "world/ob.h"

#include <vector>

namespace {

// While a buffer is bound, GL reads the pointer argument of an array call as a byte offset into
// it.
const void* offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

} // namespace

// Every check comes before vboMeshFree, so a refused build leaves the object's older mesh in
// place.
VboMesh* vboMeshCreate(OBJECT* o)
{
    if (!o || !glGenBuffers)
        return nullptr;
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || o->vertexCount == 0)
        return nullptr;
    std::vector<uint16_t> indices;
    if (o->indices && o->triangleCount > 0) {
        // Three indices a triangle: 12 triangles copy 36 indices.
        indices.assign(o->indices, o->indices + size_t(o->triangleCount) * 3);
    } else {
        for (uint16_t i = 0; i < o->vertexCount; ++i)
            indices.push_back(i);
    }
    // A broken index would read past the vertex buffer.
    for (uint16_t i : indices)
        if (i >= o->vertexCount)
            return nullptr;
    vboMeshFree(o);
    auto* m = new VboMesh;
    m->vertexCount = o->vertexCount;
    m->indexCount = int(indices.size());
    glGenBuffers(1, &m->vertexBuffer);
    glGenBuffers(1, &m->indexBuffer);
    oglBindArrayBuffer(m->vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(m->vertexCount) * OB_VERTEX_STRIDE), v, GL_STATIC_DRAW);
    oglBindArrayBuffer(0);
    oglBindElementBuffer(m->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    oglBindElementBuffer(0);
    m->ready = true;
    o->arrayMesh = m;
    o->flags2 |= OBJECT2_MESHRECORD;
    return m;
}

// The object's vertices and indices are left alone. The struct and the flag go even when GL's
// delete function isn't loaded.
void vboMeshFree(OBJECT* o)
{
    if (!o || !o->arrayMesh)
        return;
    auto* m = static_cast<VboMesh*>(o->arrayMesh);
    if (glDeleteBuffers) {
        // The array cache must not keep a deleted name bound.
        oglBindArrayBuffer(0);
        oglBindElementBuffer(0);
        if (m->vertexBuffer)
            glDeleteBuffers(1, &m->vertexBuffer);
        if (m->indexBuffer)
            glDeleteBuffers(1, &m->indexBuffer);
    }
    delete m;
    o->arrayMesh = nullptr;
    o->flags2 &= ~uint32_t(OBJECT2_MESHRECORD);
}

VboMesh* vboMeshOf(const OBJECT* o)
{
    auto* m = o ? static_cast<VboMesh*>(o->arrayMesh) : nullptr;
    return m && m->ready ? m : nullptr;
}

// The offsets follow the vertex layout: position at 0, normal at 12, colour at 24 and texture
// coordinates at 28, whose 8 bytes end at the stride of 36. A change to the vertex must be made in
// both branches below.
bool vboMeshDraw(const VboMesh* m, int instances)
{
    if (!m || !m->ready || instances <= 0)
        return false;
    // The positions bit isn't tested: positions are bound whatever the word holds.
    const uint32_t a = m->attributes;
    // Array pointer calls record the buffer bound at that moment, so the vertex buffer must be
    // bound before them.
    oglBindArrayBuffer(m->vertexBuffer);
    if (oglIsLegacyProfile()) {
        oglSetVertexPointer(3, GL_FLOAT, OB_VERTEX_STRIDE, offset(0));
        if (a & VBO_MESH_NORMALS)
            oglSetNormalPointer(GL_FLOAT, OB_VERTEX_STRIDE, offset(12));
        if (a & VBO_MESH_COLOURS)
            oglSetColorPointer(4, GL_UNSIGNED_BYTE, OB_VERTEX_STRIDE, offset(24));
        if (a & VBO_MESH_TEXCOORDS)
            oglSetTexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, OB_VERTEX_STRIDE, offset(28));
    } else {
        oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, OB_VERTEX_STRIDE, offset(0));
        if (a & VBO_MESH_NORMALS)
            oglSetVertexAttribPointer(1, 3, GL_FLOAT, 0, OB_VERTEX_STRIDE, offset(12));
        // The 1 asks for normalised values, so colour bytes 0 to 255 reach the shader as 0.0 to
        // 1.0.
        if (a & VBO_MESH_COLOURS)
            oglSetVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, 1, OB_VERTEX_STRIDE, offset(24));
        if (a & VBO_MESH_TEXCOORDS)
            oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, OB_VERTEX_STRIDE, offset(28));
    }
    // The draws below pass a null index pointer, meaning offset 0 in this buffer, so it has to be
    // bound first.
    oglBindElementBuffer(m->indexBuffer);
    if (instances > 1 && !oglIsLegacyProfile())
        oglDrawElementsInstanced(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_SHORT, nullptr, instances);
    else
        oglDrawElements(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_SHORT, nullptr);
    return true;
}
