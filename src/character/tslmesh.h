#pragma once
// Mesh bindings of the character models and their per-model meshes, as the model layer and the
// draw hooks see them. Main thread only.
//
// A tslSharedMesh is made once per (runtime mesh, driving skeleton) and shared by every model drawn
// from that file against that skeleton; a tslMesh is one model's use of it (pooled).
#include "render/ogl.h"

#include <cstdint>
#include <vector>

struct mesh;
struct tsnMeshBinding;
struct tsnMeshDeformer;
struct tslModel;

struct tslMesh;
struct tslMeshGroup {
    int materialSlot;
    int firstTriangle;
    int triangleCount;
};
// Called per mesh group instead of drawing it: (instance, index data at the group's first
// triangle, vertex count, group). True when drawn.
using tslMeshHook = bool (*)(tslMesh* instance, const uint16_t* indices, int vertexCount,
                             const tslMeshGroup* group);

constexpr int kTslFpsVertexSize = 44;  // device vertex format 5
constexpr int kTslVertexSize = 32;     // device vertex format 0
constexpr int kTslMaxMeshVertices = 65536;  // what 16-bit indices reach

struct tslSharedMesh {
    const void* runtime = nullptr;      // the skeletal runtime's mesh
    int vertexCount = 0;                // of the runtime mesh
    const uint16_t* indices = nullptr;  // three a triangle
    const uint8_t* vertices = nullptr;  // kTslFpsVertexSize bytes a vertex, or null
    std::vector<int> textures;          // texture-table index per material slot
    std::vector<int> nameTextures;      // the texture named as the slot's material up to its "*"
    std::vector<int> materials;         // legacy material index per material slot
    tslMeshHook drawRoutine = nullptr;   // the device's normal-mapped drawing, or null: the ordinary path

    // Made by the model layer's binding (null / empty for hand-built records).
    tsnMeshBinding* binding = nullptr;
    tsnMeshDeformer* deformer = nullptr;  // null: rigid, or no deformer serves the layout
    bool rigid = false;                   // bound to fewer than two bones
    bool oversized = false;               // more vertices than 16-bit indices reach: never drawn
    std::vector<uint16_t> indexCopy;      // indices points here
    std::vector<uint8_t> source32;        // the vertices in format 0
    std::vector<uint8_t> tangentVertices;  // format 5: the tangent deformation target, or a rigid mesh's
                                           // static copy for normal mapping; vertices points here
    // The model whose pose the shared buffers hold now: another model re-skins before drawing.
    const tslModel* skinnedBy = nullptr;
    // A rigid mesh's vertices on the device, sent once for every model drawn from the record.
    OglStaticVertices deviceVertices;
};

struct tslMesh {
    tslSharedMesh* shared = nullptr;  // null when the model's skeleton has no record of the mesh
    bool visible = false;
    bool ownVertices = false;                // deform into this model's own buffers
    std::vector<uint8_t> ownVertexBuffer;    // the private 32-byte vertex copy, empty until made
    std::vector<uint8_t> ownTangentBuffer;   // the private 44-byte vertex copy, empty until made
};

// The buffer to deform into or draw from in the tangent layout (44 bytes a vertex): the model's
// private copy (made on first call when it asks for one and its shared record has one), else the
// shared record's; null when neither exists.
const uint8_t* tslMeshTangentBuffer(tslMesh* mesh);
// The same in the plain layout (32 bytes a vertex).
const uint8_t* tslMeshVertexBuffer(tslMesh* mesh);
inline const uint8_t* tslGetMeshVertices(tslMesh* mesh) { return tslMeshTangentBuffer(mesh); }
inline const uint8_t* tslGetMeshVertices32(tslMesh* mesh) { return tslMeshVertexBuffer(mesh); }
