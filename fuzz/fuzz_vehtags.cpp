// Model tags from random comments: the input's zero-separated parts become the comments of a
// small vehicle tree (groups, DOF nodes of kinds named by the bytes, meshes); the setup and the
// own vehicle's parts keep every fixed list inside its bounds.
// fuzz-libs: vy7_client
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"
#include "fuzz_common.h"
#include "world/obpool.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// The tree loop indexes this table with a remainder of 16, so it must keep at least 16 entries.
const char* kNames[] = {"lod1", "lodloadout", "linecollider", "hitmap", "outside", "hitbox", "visdamage",
                        "lodhulk", "vcpit", "posit1", "gview", "mesh", "lodc", "mass", "hoistcollider", "extern"};
} // namespace

// Each comment becomes one node under a root group; setup fills the vehicle data from that tree,
// the checks read its counts, and the part builder then works from the same data, so this order
// must hold.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = obmainInit();
    (void)ready;
    std::vector<std::string> comments;
    std::string current;
    for (size_t i = 0; i < size && comments.size() < 48; ++i) {
        if (data[i] == 0) {
            comments.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    // The tail after the last zero is kept even when empty, so there is always at least one
    // comment and at most 49: empty input gives one empty comment.
    comments.push_back(current);
    std::vector<std::unique_ptr<DOF_PARAMS>> params;
    OBJECT* root = obNewWorldObject();
    root->flags = OBJECT_VISIBLE | OBJECT_GROUP;
    std::vector<OBJECT*> nodes{root};
    for (size_t i = 0; i < comments.size(); ++i) {
        // This byte decides the node's kind, name and parent. As the first comment, "a" (97)
        // leaves remainder 1 and makes a DOF node named "lodloadout" with kind 181 and instance
        // 24.
        const uint8_t b = comments[i].empty() ? uint8_t(i) : uint8_t(comments[i][0]);
        OBJECT* o = b % 3 == 0 ? obCreateMeshObject("m", 3, 1) : obNewWorldObject();
        std::snprintf(o->name, sizeof o->name, "%s", kNames[(b + i) % 16]);
        o->flags = OBJECT_VISIBLE | (b % 3 == 0 ? 0u : OBJECT_GROUP);
        if (b % 3 == 0) {
            // Coordinates are overlapping two-bit slices of the byte, from 0 to 3: 99 puts the
            // first vertex at (3, 1, 0), while 0 collapses the triangle to a point.
            for (int v = 0; v < 3; ++v)
                for (int k = 0; k < 3; ++k)
                    o->baseVertices[v].pos[k] = float((b >> (v + k)) & 3);
            o->indices[0] = 0;
            o->indices[1] = 1;
            o->indices[2] = 2;
        } else if (b % 3 == 1) {
            o->flags = OBJECT_VISIBLE | OBJECT_DOF;
            o->dof = new DOF_NODE{};
            params.push_back(std::make_unique<DOF_PARAMS>());
            *params.back() = {};
            // The node only borrows this pointer; the vector owns the record and outlives the
            // tree, which is deleted before the function returns.
            o->dof->params = params.back().get();
            const uint16_t kinds[] = {55, 124, 126, 128, 132, 133, 134, 135, 136, 137, 138, 139, 180, 181};
            o->dof->kindId = kinds[b % 14];
            o->dof->instanceId = uint16_t(b >> 2);
        }
        obSetComment(o, comments[i].c_str());
        // The parent comes from nodes already attached, and the new one joins the list afterwards,
        // so no cycle can form. Meshes can be parents too.
        obtreeAppendChild(nodes[(b * 7u + i) % nodes.size()], o);
        nodes.push_back(o);
    }
    VehicleType type;
    type.componentCount = 2;
    std::strcpy(type.componentNames[0], "mesh");
    std::strcpy(type.componentNames[1], "gone");
    VehicleObjectData d;
    d.root = root;
    vehSetupModel(&d, &type, int(size & 1));
    for (uint32_t c : {d.gearUpCount, d.gearDownCount, d.flapUpCount, d.flapDownCount, d.dof138Count, d.dof181Count})
        fuzzCheck(c <= 16);
    fuzzCheck(d.gearUpCount <= 8 && d.flapDownCount <= 8);
    for (int e = 0; e < 8; ++e)
        fuzzCheck(d.engineFastCount[e] <= 8 && d.engineSlowCount[e] <= 8);
    for (uint32_t i = 0; i < d.connectionCount; ++i)
        fuzzCheck(d.connections[i].pairCount >= 0 && d.connections[i].pairCount <= 32);
    for (uint32_t i = 0; i < d.lineColliderCount; ++i)
        fuzzCheck(std::memchr(d.lineColliderPoints[i].visDamage, 0, 32) != nullptr);
    VehicleModelData* model = new VehicleModelData();
    mlInitModelData(model);
    vehBuildModelParts(model, &d);
    fuzzCheck(model->hitSegmentCount >= 0 && model->hitSegmentCount <= 127);
    vehFindViews(root, int(size % 17));
    vehRebuildLineCollider(&d);
    mlFreeModelData(model);
    // The data still points at the root, so it is reset while the tree exists.
    d.reset();
    obDeleteTree(root);
    // Retired records are reused only after two frames' release steps.
    obpoolRunReleases();
    obpoolRunReleases();
    return 0;
}
