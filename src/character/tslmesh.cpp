#include "character/tslmesh.h"

#include <cstddef>

const uint8_t* tslGetMeshVertices(tslMeshInstance* instance)
{
    if (!instance || !instance->mesh)
        return nullptr;
    const tslMesh* mesh = instance->mesh;
    if (instance->wantsPrivateCopy && instance->copy.empty() && mesh->vertices && mesh->vertexCount > 0)
        instance->copy.assign(mesh->vertices, mesh->vertices + size_t(mesh->vertexCount) * kTslFpsVertexSize);
    return instance->copy.empty() ? mesh->vertices : instance->copy.data();
}
