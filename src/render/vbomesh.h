#pragma once
// Vertex-array meshes: a world object's vertices and triangle indices copied once into GL
// buffer objects and drawn from there (OBJECT::arrayMesh). The object draws from its mesh while
// its second flag word has OBJECT2_MESHRECORD set.
//
// Main thread only, GL context current. The object owns its mesh: vboMeshFree before the
// object's vertices or the context go.
#include <cstdint>

struct OBJECT;

// The attribute-set word: which arrays a draw binds. Shadow receivers limit it to positions.
enum : uint32_t {
    VBO_MESH_POSITIONS = 0x1,
    VBO_MESH_NORMALS = 0x2,
    VBO_MESH_COLOURS = 0x4,
    VBO_MESH_TEXCOORDS = 0x8,
    VBO_MESH_ALL = 0xF,
};

struct VboMesh {
    uint32_t attributes = VBO_MESH_ALL;
    bool ready = false; // buffers filled; a mesh that isn't is never drawn
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int vertexCount = 0;
    int indexCount = 0;
};

// Builds the object's mesh from its current vertices and its index array (three indices a
// triangle; without indices, the vertices in order) and sets OBJECT2_MESHRECORD. Replaces an
// older mesh. Null, and nothing changed, for an object without vertices or without GL buffers.
VboMesh* vboMeshCreate(OBJECT* object);
// Frees the object's mesh and clears arrayMesh and OBJECT2_MESHRECORD; nothing without one.
void vboMeshFree(OBJECT* object);
// The object's mesh when it has one and it is ready, else null.
VboMesh* vboMeshOf(const OBJECT* object);
// Draws the mesh's triangles instances times (instanced on the core path only; the legacy path
// draws once). Binds only the arrays of the attribute-set word. False when not ready.
bool vboMeshDraw(const VboMesh* mesh, int instances);
