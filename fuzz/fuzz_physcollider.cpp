// Collider builders and the object category over arbitrary bytes: byte 0 the vertex count, byte 1
// the triangle count, then 12-byte positions and 6-byte triangles (taken as they come, so indices
// may point anywhere and positions may be NaN), then a model path and a comment separated by a
// zero byte. The mesh goes into an object collider and, through a pool model, into a shared node
// collider wrapped by an instance; a ray is cast through it. Every stored index must lie below the
// vertex count.
// fuzz-libs: vy7_client
#include "phys/phys.h"
#include "phys/physcollider.h"
#include "phys/physspace.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkIndices(const physicsCollider* c, int vertexCount)
{
    for (const auto& e : c->geoms)
        if (e.indices)
            for (uint32_t i : *e.indices)
                fuzzCheck(i < (uint32_t)vertexCount);
}

// One object world and physics world per input, shut down in the client's order.
struct Session {
    Session()
    {
        obmainInit();
        physCreateWorld();
    }
    ~Session()
    {
        obmainKill();
        physDestroyWorld();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Session session;
    if (!physIsCreated())
        return 0;
    const int vc = data[0], tc = data[1];
    size_t at = 2;
    OBJECT* o = obCreateMeshObject("fuzz", vc, tc);
    if (!o)
        return 0;
    o->flags = OBJECT_VISIBLE;
    for (int i = 0; i < vc && at + 12 <= size; i++, at += 12)
        std::memcpy(o->baseVertices[i].pos, data + at, 12);
    for (int t = 0; t < tc && at + 6 <= size; t++, at += 6)
        std::memcpy(o->indices + 3 * t, data + at, 6);
    std::string rest(reinterpret_cast<const char*>(data) + std::min(at, size), size - std::min(at, size));
    const size_t zero = rest.find('\0');
    const std::string path = rest.substr(0, zero);
    const std::string comment = zero == std::string::npos ? "" : rest.substr(zero + 1);

    (void)physCategoryForObject(PHYS_CAT_GROUND, path.c_str(), comment.c_str(), 0);
    (void)physCategoryForObject(data[1] | (uint32_t)data[0] << 20, nullptr, comment.c_str(), -1);

    physicsObjectCollider c(physGetObjectSpace(), PHYS_CAT_BUILDING, 0);
    c.build(o, o->matrix);
    checkIndices(&c, vc);

    OBJECT* root = obNewWorldObject();
    root->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    root->child = o;
    o->parent = root;
    obSetComment(o, comment.c_str());
    const std::string modelPath = "fuzz\\" + path + "\\m";
    if (POOL_OBJECT* model = obpoolRegisterModel(modelPath.c_str(), root)) {
        OBJECT* inst = obpoolCreateInstanceAt(model, nullptr);
        if (inst) {
            physAttachTreeColliders(inst, physGetObjectSpace(), PHYS_CAT_GROUND, 0, false, true, false, nullptr);
            if (o->collider)
                checkIndices(o->collider, vc);
            const double origin[3] = {0, 0, 100}, down[3] = {0, 0, -1};
            (void)physRayCast(~0u, 1000, origin, down, false);
            obDeleteTree(inst);
        }
    } else {
        obDeleteTree(root);
    }
    return 0;
}
