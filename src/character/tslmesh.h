#pragma once
// Pooled meshes of the character models and their per-model instances, as the draw hooks see
// them. Main thread only.
#include <cstdint>
#include <vector>

struct tslMeshInstance;
struct tslMeshGroup {
    int materialSlot;
    int firstTriangle;
    int triangleCount;
};
// Called per mesh group instead of drawing it: (instance, index data at the group's first
// triangle, vertex count, group). True when drawn.
using tslMeshHook = bool (*)(tslMeshInstance* instance, const uint16_t* indices, int vertexCount,
                             const tslMeshGroup* group);

constexpr int kTslFpsVertexSize = 44;

struct tslMesh {
    const void* runtime = nullptr;      // the skeletal runtime's mesh
    int vertexCount = 0;                // of the runtime mesh
    const uint16_t* indices = nullptr;  // three a triangle
    const uint8_t* vertices = nullptr;  // kTslFpsVertexSize bytes a vertex, or null
    std::vector<int> textures;          // texture-table index per material slot
    std::vector<int> materials;         // legacy material index per material slot
    tslMeshHook drawHook = nullptr;
};

struct tslMeshInstance {
    tslMesh* mesh = nullptr;
    bool wantsPrivateCopy = false;
    std::vector<uint8_t> copy; // the private vertex copy, empty until made
};

// The instance's vertex array: its private copy (made on first call when it asks for one and its
// mesh has 44-byte vertices), else the mesh's vertices; null when neither exists.
const uint8_t* tslGetMeshVertices(tslMeshInstance* instance);
