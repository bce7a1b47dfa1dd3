// Vehicle states: visdamWheelUpdate and visdamUpdate for 256 tracked vehicles, each with a state
// table of moving parts, emitters, sounds and visible damage and a model of 24 DOF nodes, against
// a plain loop copying the same vehicles' stateValue to statePrevious. Both in one run; the goal
// is within 20x, no allocation in steady frames ("allocs"), and the frame's share of 16.7 ms
// ("frame_share").
// bench-libs: vy7_client
#include "count_alloc.h"

#include "app/gmlp.h"
#include "fx/visdam.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kVehicles = 256;

// Every vehicle points to the one type here, so a Fleet must stay at its address; makeFleet hands
// it out by pointer. Vehicles and DOF records free themselves, but the object trees and each
// objectData are raw and need freeFleet.
struct Fleet {
    VehicleType type;
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    std::vector<OBJECT*> roots;
    std::vector<std::unique_ptr<DOF_NODE>> dofs;
};

// Makes a named node; a null parent gives the root of a new tree. A name longer than the field is
// cut off.
OBJECT* makeNode(const char* name, OBJECT* parent, uint32_t flags)
{
    OBJECT* o = obNewWorldObject();
    std::snprintf(o->name, sizeof o->name, "%s", name);
    o->flags = flags;
    if (parent)
        obtreeAppendChild(parent, o);
    return o;
}

// Fills slot i of the type's state table. The slot number matters, as makeFleet sets stateValue by
// the same indices.
void state(VehicleType& t, int i, int type, int sub, const char* name, int n, int m, const char* node)
{
    VehicleStateDef& d = t.states[i];
    d.StateType = type;
    d.StateSubType = sub;
    d.number = n;
    d.secondNumber = m;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    std::snprintf(d.nodeName, sizeof d.nodeName, "%s", node);
}

std::unique_ptr<Fleet> makeFleet()
{
    auto f = std::make_unique<Fleet>();
    VehicleType& t = f->type;
    t.Type = VEH_TYPE_GROUND;
    std::snprintf(t.description, sizeof t.description, "benchtank");
    state(t, 0, 6, 22, "spawnprotect", 0, 0, "");
    state(t, 1, 1, 1, "gear", 2000, 0, "");
    state(t, 2, 1, 4, "canopy1", 1, 1500, "");
    state(t, 3, 1, 5, "hatch1", 1, 1500, "");
    state(t, 4, 1, 3, "prop1", 1, 1200, "");
    // The last argument names a node of the model: "ex1" and "eng1" must match the nodes made
    // under efx below.
    state(t, 5, 2, 6, "exhaust1", 1, 0, "ex1");
    state(t, 6, 2, 10, "enginefire1", 1, 0, "eng1");
    state(t, 7, 2, 7, "oilleak1", 1, 0, "eng1");
    state(t, 8, 2, 20, "treaddust1", 1, 0, "ex1");
    state(t, 9, 3, 13, "engine1", 1, 0, "");
    state(t, 10, 5, 18, "turret", 0, 0, "ex1");
    state(t, 11, 5, 21, "lefttread", 1, 0, "eng1");
    for (int i = 0; i < 4; ++i)
        t.turretKind[i] = 1, t.traverseRate[i] = 4, t.elevationRate[i] = 2;
    visdamInit();
    const int kinds[6] = {48, 49, 53, 55, 56, 125};
    for (int k = 0; k < kVehicles; ++k) {
        auto v = std::make_unique<Vehicle>();
        v->type = &t;
        v->vehicleId = k + 1;
        v->status |= VEH_STATUS_HOST_DRIVEN;
        v->objectData = new VehicleObjectData;
        OBJECT* root = makeNode("root", nullptr, OBJECT_VISIBLE | OBJECT_GROUP);
        OBJECT* efx = makeNode("efx", root, OBJECT_VISIBLE | OBJECT_GROUP);
        v->objectData->root = root;
        v->objectData->efx = efx;
        for (const char* n : {"ex1", "eng1"}) {
            OBJECT* o = makeNode(n, efx, OBJECT_VISIBLE | OBJECT_DOF);
            f->dofs.push_back(std::make_unique<DOF_NODE>());
            o->dof = f->dofs.back().get();
        }
        // The parent moves down after every third part: parts 0 to 2 hang under the root, 3 to 5
        // under part 2, and so on, eight levels in all.
        OBJECT* parent = root;
        for (int i = 0; i < 24; ++i) {
            OBJECT* o = makeNode("part", parent, OBJECT_VISIBLE | OBJECT_DOF);
            f->dofs.push_back(std::make_unique<DOF_NODE>());
            DOF_NODE* d = f->dofs.back().get();
            // Six kinds against four instance numbers repeat after 12 parts, so the 24 parts hold
            // 12 different pairs, each twice.
            d->kindId = uint16_t(kinds[i % 6]);
            d->instanceId = uint16_t(i % 4);
            d->inputLow = -1;
            d->inputHigh = 1;
            o->dof = d;
            if (i % 3 == 2)
                parent = o;
        }
        for (int i = 0; i < 8; ++i)
            v->objectData->dofRadii[i] = 0.5f;
        v->velocity[1] = 5 + k % 7;
        visdamCreateVehicleRecord(v.get(), &v->visDamageId);
        // About two thirds of the states are on, in a pattern shifted from vehicle to vehicle: for
        // k = 0 states 3, 6 and 9 are off, for k = 1 states 2, 5, 8 and 11. Slot 0 is left as it
        // was.
        for (int i = 1; i <= 11; ++i)
            v->stateValue[i] = (i + k) % 3 != 0;
        f->roots.push_back(root);
        f->vehicles.push_back(std::move(v));
    }
    return f;
}

// The records go first, while their vehicles and nodes still exist, then the trees, and the
// visible damage system last. The vehicles and DOF records themselves live until the Fleet is
// destroyed.
void freeFleet(Fleet& f)
{
    for (auto& v : f.vehicles) {
        visdamReleaseRecord(v->visDamageId, v.get());
        delete v->objectData;
        v->objectData = nullptr;
    }
    for (OBJECT* r : f.roots) {
        // The DOF records belong to the fleet.
        std::vector<OBJECT*> stack{r};
        // An explicit stack visits every node of the tree, the root included, and clears its dof,
        // so that obDeleteTree cannot reach records that the fleet's unique_ptrs free later.
        while (!stack.empty()) {
            OBJECT* o = stack.back();
            stack.pop_back();
            o->dof = nullptr;
            for (OBJECT* c = o->child; c; c = c->sibling)
                stack.push_back(c);
        }
        obDeleteTree(r);
    }
    visdamKill();
}

void BM_VehicleStates(benchmark::State& st)
{
    gmlpFrameTime = 100000;
    auto f = makeFleet();
    // Stamped with the current time, so the first warm-up frame already sees a step of 16 ms like
    // the later ones.
    for (auto& v : f->vehicles)
        v->stampTime = gmlpFrameTime;
    // Warm-up: the first frames look up and cache every node.
    for (int i = 0; i < 3; ++i) {
        gmlpFrameTime += 16;
        for (auto& v : f->vehicles) {
            visdamWheelUpdate(v.get());
            visdamUpdate(v.get());
            // Written after both updates, which thus still find the previous frame's time in it.
            v->stampTime = gmlpFrameTime;
        }
    }
    // Read after the warm-up, so the allocations of building the fleet and filling the caches are
    // left out.
    const long before = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : st) {
        gmlpFrameTime += 16;
        for (auto& v : f->vehicles) {
            // The turret turns by 0.01 a frame and wraps from 0.99 to 0, which keeps the moving
            // parts busy. The first timed frame is at 100064 ms: 100064 / 16 = 6254, giving 0.54.
            v->groupTraverse[0] = float((gmlpFrameTime / 16) % 100) / 100.0f;
            visdamWheelUpdate(v.get());
            visdamUpdate(v.get());
            v->stampTime = gmlpFrameTime;
        }
        ++frames;
    }
    // The average per frame; the fallback to 1 avoids dividing by zero when no frame ran.
    st.counters["allocs"] = double(g_allocations.load() - before) / double(frames ? frames : 1);
    // An inverted rate is the time divided by the value, here seconds / (frames * 0.0167). A frame
    // of 1 ms gives about 0.06, and 1 would mean the whole 16.7 ms is used.
    st.counters["frame_share"] = benchmark::Counter(double(frames) * 0.0167, benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
    freeFleet(*f);
}
BENCHMARK(BM_VehicleStates)->Unit(benchmark::kMicrosecond);

// The yardstick: bare vehicles with no type, model or record, so only the copy is timed.
void BM_CopyStateValues(benchmark::State& st)
{
    std::vector<std::unique_ptr<Vehicle>> vehicles;
    for (int k = 0; k < kVehicles; ++k)
        vehicles.push_back(std::make_unique<Vehicle>());
    for (auto _ : st) {
        for (auto& v : vehicles) {
            // Flipping one value changes the source on each pass, and ClobberMemory makes the
            // compiler carry out the stores, so the copy cannot be dropped.
            v->stateValue[1] ^= 1;
            std::memcpy(v->statePrevious, v->stateValue, sizeof v->stateValue);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_CopyStateValues)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
