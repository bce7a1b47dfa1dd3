/*
 * Picks the vertex bytes for a model, copying the shared array into the model's own buffer on
 * first request.
 */
#include "character/tslmesh.h"

#include <cstddef>

namespace {

const uint8_t* vertexArray(std::vector<uint8_t>& copy, bool wantsCopy, const uint8_t* shared, int count, int size)
{
    // Only an empty copy is filled, so later calls keep its contents; two 44-byte vertices take 88
    // bytes.
    if (wantsCopy && copy.empty() && shared && count > 0)
        copy.assign(shared, shared + size_t(count) * size_t(size));
    // A copy once made is returned even if wantsCopy is now false.
    return copy.empty() ? shared : copy.data();
}

} // namespace

const uint8_t* tslMeshTangentBuffer(tslMesh* instance)
{
    if (!instance || !instance->shared)
        return nullptr;
    tslSharedMesh* mesh = instance->shared;
    return vertexArray(instance->ownTangentBuffer, instance->ownVertices, mesh->vertices, mesh->vertexCount,
                       kTslFpsVertexSize);
}

const uint8_t* tslMeshVertexBuffer(tslMesh* instance)
{
    if (!instance || !instance->shared)
        return nullptr;
    tslSharedMesh* mesh = instance->shared;
    // An empty vector's data() need not be null, so emptiness is tested.
    const uint8_t* shared = mesh->source32.empty() ? nullptr : mesh->source32.data();
    return vertexArray(instance->ownVertexBuffer, instance->ownVertices, shared, mesh->vertexCount, kTslVertexSize);
}
