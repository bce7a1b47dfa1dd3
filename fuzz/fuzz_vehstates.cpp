// Vehicle states over arbitrary bytes: a state table, DOF kinds of a generated model and the
// values of a few frames go through visdamWheelUpdate and visdamUpdate. Byte 0 is the category,
// byte 1 the vehicle's flags (own, crew position, host-driven, destroyed), the next 8 bytes the
// DOF kind and index of the model's eight nodes, then 64 entries of 8 bytes (state type,
// sub-type, number, second number, crew, node, two frame values). Every state names a node the
// model has, so only the state numbers and values are hostile: nothing may index past an array
// or leave a position non-finite.
// fuzz-libs: vy7_client
#include "app/gmlp.h"
#include "fx/visdam.h"
#include "ml/mlmodel.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"
#include "fuzz_common.h"
#include "world/obpool.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kNodes = 8;
constexpr size_t kHead = 2 + 2 * kNodes;
constexpr size_t kEntry = 8;

OBJECT* makeNode(const char* name, OBJECT* parent)
{
    OBJECT* o = obNewWorldObject();
    std::snprintf(o->name, sizeof o->name, "%s", name);
    o->flags = OBJECT_VISIBLE | OBJECT_GROUP;
    if (parent)
        obtreeAppendChild(parent, o);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHead)
        return 0;
    static const bool ready = visdamInit() == 1;
    fuzzCheck(ready);
    gmlpFrameTime = 100000;

    auto type = std::make_unique<VehicleType>();
    type->Type = data[0] % 6;
    std::snprintf(type->description, sizeof type->description, "fuzz");
    for (int i = 0; i < 16; ++i) {
        type->turretKind[i] = 1 + (data[0] >> 4) % 2;
        type->traverseRate[i] = float(data[0] % 5);
        type->elevationRate[i] = float(data[1] % 3);
    }
    auto v = std::make_unique<Vehicle>();
    v->type = type.get();
    const uint8_t flags = data[1];
    if (flags & 1)
        v->modelData = new VehicleModelData{};
    v->crewStation = (flags >> 1) & 3;
    if (flags & 8)
        v->status |= VEH_STATUS_HOST_DRIVEN;
    if (flags & 16)
        v->status |= VEH_STATUS_DESTROYED;
    if (flags & 32)
        v->markFlags |= VEH_MARK_HULK;
    v->velocity[1] = (flags & 64) ? -12.0 : 3.0;
    v->objectData = new VehicleObjectData;
    OBJECT* root = makeNode("root", nullptr);
    OBJECT* efx = makeNode("efx", root);
    v->objectData->root = root;
    v->objectData->efx = efx;
    v->objectData->dofRadii[0] = 0.4f;
    OBJECT* nodes[kNodes];
    DOF_NODE dofs[kNodes] = {};
    for (int i = 0; i < kNodes; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "n%d", i);
        nodes[i] = makeNode(name, efx);
        nodes[i]->flags = OBJECT_VISIBLE | OBJECT_DOF;
        nodes[i]->dof = &dofs[i];
        dofs[i].kindId = data[2 + 2 * i];
        dofs[i].instanceId = data[3 + 2 * i];
        dofs[i].inputLow = -1;
        dofs[i].inputHigh = 1;
        for (float* m : {nodes[i]->matrix, dofs[i].fromLocal, dofs[i].toLocal})
            for (int k = 0; k < 16; ++k)
                m[k] = k % 5 == 0 ? 1.0f : 0.0f;
        nodes[i]->matrix[12] = float(i);
    }
    v->objectData->gearDown[0] = nodes[0];
    v->objectData->gearDownCount = 1;
    v->objectData->engineFast[0][0] = nodes[1];
    v->objectData->engineFastCount[0] = 1;
    visdamCreateVehicleRecord(v.get(), &v->visDamageId);

    const size_t entries = std::min<size_t>((size - kHead) / kEntry, VEH_MAX_STATES);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = data + kHead + i * kEntry;
        VehicleStateDef& d = type->states[i];
        d.StateType = e[0] % 8;
        d.StateSubType = e[1] % 24;
        d.number = int8_t(e[2]);
        d.secondNumber = int8_t(e[3]);
        d.crewPosition = e[4] % 4;
        std::snprintf(d.name, sizeof d.name, "s%zu", i);
        std::snprintf(d.nodeName, sizeof d.nodeName, "n%d", e[5] % kNodes);
        if (e[5] & 0x80)
            std::snprintf(d.parentName, sizeof d.parentName, "s%d", e[5] % 64);
        v->stateValue[i] = int8_t(e[6]);
    }
    for (int f = 0; f < 4; ++f) {
        for (size_t i = 0; i < entries; ++i)
            visdamSetPartState(v.get(), int(i), f % 2 ? int8_t(data[kHead + i * kEntry + 7]) : 0);
        gmlpFrameTime += 16 + 500 * uint32_t(f);
        visdamWheelUpdate(v.get());
        visdamUpdate(v.get());
        v->stampTime = gmlpFrameTime;
    }
    const VehicleVisualState& s = v->vis;
    fuzzCheck(std::isfinite(s.position.gear) && std::isfinite(s.position.flap));
    for (int i = 0; i < 16; ++i)
        fuzzCheck(std::isfinite(s.recoilOutput[i]) && std::isfinite(s.shownTraverse[i]));
    for (float p : s.propPhase)
        fuzzCheck(std::isfinite(p));

    visdamReleaseRecord(v->visDamageId, v.get());
    for (int i = 0; i < kNodes; ++i)
        nodes[i]->dof = nullptr;
    obDeleteTree(root);
    // Retired records are reused only after two frames' release steps.
    obpoolRunReleases();
    obpoolRunReleases();
    delete v->objectData;
    delete v->modelData;
    return 0;
}
