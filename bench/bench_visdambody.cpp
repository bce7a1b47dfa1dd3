// Flying damage bodies: one physics frame (the world step, then visdamUpdateBodies) of 200 loose
// parts of one vehicle, each a 1 m box with its collider query, against the step of 200 bare ODE
// bodies of the same mass and box in the same world set-up. Both in one run; goal: at most 1.5x.
// Two more runs show where the difference lies: the bare bodies with what every loose part does
// each step, a collision test of its box against the world's spaces, and the bare bodies with
// the integration settings of the parts' bodies. The bare step leaves out both, which every
// part's body must have; the bare bodies with both are the fair baseline, with the same goal.
// bench-libs: vy7_client
#include "app/gmlp.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/visdam.h"
#include "fx/visdambody.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"

#include "../tests/fakes/phys_meshes.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBodies = 200;

// 200 bodies spread over a 20 x 10 grid, 500 m up, so a frame is flight without contacts.
void gridPoint(int i, double p[3])
{
    p[0] = (i % 20) * 5.0;
    p[1] = (i / 20) * 5.0;
    p[2] = 500;
}

struct World {
    World()
    {
        obmainInit();
        worldSetOrigin(Vec3d{0, 0, 0});
        physSetWorldOriginXY(0, 0);
        physCreateWorld();
        gmlpFrameTime = 1000;
        physStepWorld(int32_t(gmlpFrameTime));
        randSeed(1);
    }
    ~World() { physDestroyWorld(); }
    // One frame of 16 ms.
    static void tick()
    {
        gmlpFrameTime += 16;
        physStepWorld(int32_t(gmlpFrameTime));
    }
};

struct Parts : World {
    VehicleType type{};
    Vehicle v;
    std::vector<OBJECT*> nodes;
    Parts()
    {
        type.Type = VEH_TYPE_GROUND;
        VehicleStateDef& d = type.states[0];
        d.StateType = 5;
        std::snprintf(d.name, sizeof d.name, "hatch");
        std::snprintf(d.partName, sizeof d.partName, "hatch");
        std::snprintf(type.massEntries[0].name, sizeof type.massEntries[0].name, "hatch");
        type.massEntries[0].massValue = 100;
        v.type = &type;
        v.objectData = new VehicleObjectData;
        vehSetVehicleListStandIn(&v);
        const double lo[3] = {-0.5, -0.5, -0.5}, hi[3] = {0.5, 0.5, 0.5};
        for (int i = 0; i < kBodies; ++i) {
            gridPoint(i, v.position);
            OBJECT* n = obNewWorldObject();
            n->flags = OBJECT_VISIBLE | OBJECT_GROUP;
            OBJECT* box = physfakes::makeBox("shape", lo, hi);
            obtreeAppendChild(n, box);
            nodes.push_back(n);
            visdamCreateDamageBodies(&v, n, "hatch", 0, 0);
        }
        for (VisualDamageBody* b = visdamFirstBody(&v); b; b = b->next)
            b->expiry = INT_MAX;
    }
    ~Parts()
    {
        visdamFreeBodies(&v);
        vehSetVehicleListStandIn(nullptr);
        for (OBJECT* n : nodes)
            obDeleteTree(n);
        delete v.objectData;
        v.objectData = nullptr;
    }
};

void BM_DamageBodiesFrame(benchmark::State& st)
{
    Parts parts;
    if (visdamBodyCount(&parts.v) != kBodies) {
        st.SkipWithError("bodies not made");
        return;
    }
    const int64_t steps = physGetStepCount();
    for (auto _ : st) {
        World::tick();
        visdamUpdateBodies();
    }
    st.counters["bodies"] = visdamBodyCount(&parts.v);
    st.counters["steps_per_frame"] = double(physGetStepCount() - steps) / double(st.iterations());
}
BENCHMARK(BM_DamageBodiesFrame)->Unit(benchmark::kMicrosecond);

// The two halves of the frame apart: the world step alone and the bodies' update alone.
void BM_DamageBodiesStepOnly(benchmark::State& st)
{
    Parts parts;
    for (auto _ : st)
        World::tick();
}
BENCHMARK(BM_DamageBodiesStepOnly)->Unit(benchmark::kMicrosecond);

void BM_DamageBodiesUpdateOnly(benchmark::State& st)
{
    Parts parts;
    World::tick();
    for (auto _ : st)
        visdamUpdateBodies();
}
BENCHMARK(BM_DamageBodiesUpdateOnly)->Unit(benchmark::kMicrosecond);

// 200 bare bodies with a 1 m box each (in the space when one is given). asParts gives them the
// integration settings every loose part's body has: finite rotation, the spin cap, the resting
// thresholds.
std::vector<dBodyID> bareBodies(dSpaceID space, bool asParts)
{
    std::vector<dBodyID> bodies;
    for (int i = 0; i < kBodies; ++i) {
        dBodyID b = dBodyCreate(physGetWorldId());
        dMass m;
        dMassSetBoxTotal(&m, 100, 1, 1, 1);
        dBodySetMass(b, &m);
        if (asParts) {
            dBodySetFiniteRotationMode(b, 1);
            dBodySetAutoDisableFlag(b, 1);
            dBodySetAutoDisableLinearThreshold(b, 0.2);
            dBodySetAutoDisableAngularThreshold(b, 0.2);
            dBodySetMaxAngularSpeed(b, 25);
        }
        double p[3];
        gridPoint(i, p);
        dBodySetPosition(b, p[0], p[1], p[2]);
        // Thrown and spinning as the parts are, so both sides integrate rotations.
        auto r = [] { return double(persRandomUnit()); };
        dBodySetLinearVel(b, 10 * r() - 5, 10 * r() - 5, 4 * r() + 1);
        dBodySetAngularVel(b, 4 * r() - 2, 4 * r() - 2, 4 * r() - 2);
        dGeomSetBody(dCreateBox(space, 1, 1, 1), b);
        bodies.push_back(b);
    }
    return bodies;
}

void freeBareBodies(const std::vector<dBodyID>& bodies)
{
    for (dBodyID b : bodies) {
        while (dGeomID g = dBodyGetFirstGeom(b))
            dGeomDestroy(g);
        dBodyDestroy(b);
    }
}

// The same fixed steps per 16 ms frame as the world takes, straight on ODE.
void bareStep(benchmark::State& st, bool asParts)
{
    World world;
    std::vector<dBodyID> bodies = bareBodies(nullptr, asParts);
    const double step = physGetStepSize();
    double carried = 0;
    for (auto _ : st) {
        carried += 0.016;
        for (; carried >= step; carried -= step)
            dWorldQuickStep(physGetWorldId(), step);
    }
    freeBareBodies(bodies);
}

void BM_BareOdeBodiesStep(benchmark::State& st) { bareStep(st, false); }
BENCHMARK(BM_BareOdeBodiesStep)->Unit(benchmark::kMicrosecond);

// The bare step with the parts' integration settings: what of the difference is ODE's own work.
void BM_BareOdeBodiesAsPartsStep(benchmark::State& st) { bareStep(st, true); }
BENCHMARK(BM_BareOdeBodiesAsPartsStep)->Unit(benchmark::kMicrosecond);

// Contacts a bare box would get; at 500 m up there are none, so the callback only counts.
void countContacts(void* data, dGeomID a, dGeomID b)
{
    if (dGeomIsSpace(a) || dGeomIsSpace(b)) {
        dSpaceCollide2(a, b, data, countContacts);
        return;
    }
    dContactGeom c[3];
    *static_cast<int*>(data) += dCollide(a, b, 3, c, sizeof c[0]);
}

void collidedStep(benchmark::State& st, bool asParts)
{
    World world;
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    dSpaceSetCleanup(space, 0);
    std::vector<dBodyID> bodies = bareBodies(space, asParts);
    const double step = physGetStepSize();
    double carried = 0;
    int contacts = 0;
    for (auto _ : st) {
        carried += 0.016;
        for (; carried >= step; carried -= step) {
            for (int k = 0; k < dSpaceGetNumGeoms(space); ++k)
                dSpaceCollide2(dSpaceGetGeom(space, k), (dGeomID)physGetRootSpace(), &contacts, countContacts);
            dWorldQuickStep(physGetWorldId(), step);
        }
    }
    st.counters["contacts"] = contacts;
    freeBareBodies(bodies);
    dSpaceDestroy(space);
}

void BM_BareOdeBodiesCollidedStep(benchmark::State& st) { collidedStep(st, false); }
BENCHMARK(BM_BareOdeBodiesCollidedStep)->Unit(benchmark::kMicrosecond);

// The fair baseline of a frame: what every loose part's body must be and do each step on bare
// ODE, the parts' integration settings and a collision test of its box against the world's root
// space (the parts' own query runs once a step by their rule), without our classes around it.
void BM_BareOdeBodiesAsPartsCollidedStep(benchmark::State& st) { collidedStep(st, true); }
BENCHMARK(BM_BareOdeBodiesAsPartsCollidedStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
