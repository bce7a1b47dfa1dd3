#include "ml/mlloop.h"
#include "ml/mldeploy.h"
#include "fx/visdam.h"
#include "ml/mlforces.h"

#include "app/gmlp.h"
#include "ml/mldata.h"
#include "ml/mlground.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/vehmodel.h"
#include "ml/mlmodel.h"
#include "veh/vehcmp.h"
#include "veh/vehgear.h"
#include "world/ob.h"
#include "ml/mlmount.h"
#include "ml/mlspawn.h"
#include "veh/fmmotion.h"
#include "ui/uiloc.h"
#include "wreck_model.h"
#include "sound/sndslot.h"
#include "sound/tests/sound_fixture.h"
#include "ui/ui.h"
#include "veh/fmengine.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <array>
#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Ground: the plane through the origin with the given slope along +y (radians).
double slope = 0;
double groundHeight = 0;
bool plane(const double start[3], const double end[3], double point[3], double normal[3], OBJECT** object)
{
    *object = nullptr;
    const double t0 = start[2] - (groundHeight + start[1] * std::tan(slope));
    const double t1 = end[2] - (groundHeight + end[1] * std::tan(slope));
    if (t0 < 0 || t1 > 0)
        return false;
    const double f = t0 / (t0 - t1);
    for (int i = 0; i < 3; ++i)
        point[i] = start[i] + (end[i] - start[i]) * f;
    normal[0] = 0;
    normal[1] = -std::sin(slope);
    normal[2] = std::cos(slope);
    return true;
}

// A truck: four sprung wheels at the corners and a ballast above their middle.
struct Truck {
    std::vector<VehicleComponent> parts;
    std::vector<VehicleGear> gears;
    VehicleComponentTable table{};
    VehicleModelData* d = new VehicleModelData{};

    explicit Truck(double wheelMass = 100, double ballastMass = 2000)
    {
        mlInitModelData(d);
        gears.resize(4);
        parts.resize(5);
        const double corners[4][2] = {{-1, -1.5}, {1, -1.5}, {-1, 1.5}, {1, 1.5}};
        for (int i = 0; i < 4; ++i) {
            VehicleComponent& k = parts[i];
            k.type = VEH_COMP_GEAR;
            k.mass = wheelMass;
            k.position[0] = corners[i][0];
            k.position[1] = corners[i][1];
            gears[i].subtype = 1;
            gears[i].wheelRadius = 0.4;
            gears[i].wheelRotationalInertia = 20;
            k.detail = &gears[i];
        }
        parts[4].type = VEH_COMP_BALLAST;
        parts[4].mass = ballastMass;
        parts[4].position[2] = 0.5;
        // A loaded bed 4 m long and 2 m wide.
        parts[4].inertiaRoll = ballastMass * (2 * 2 + 1) / 12;
        parts[4].inertiaPitch = ballastMass * (4 * 4 + 1) / 12;
        parts[4].inertiaYaw = ballastMass * (4 * 4 + 2 * 2) / 12;
        table.count = 5;
        table.components = parts.data();
        d->components = &table;
        d->placedTime = 1; // placed already: no spawn place is looked up
        vehSetGroundProbe(plane);
    }
    ~Truck()
    {
        d->components = nullptr;
        mlFreeModelData(d);
        vehSetGroundProbe(nullptr);
        slope = groundHeight = 0;
    }
    // The centre of gravity over the model origin: the wheels' height is z - this.
    double cogHeight() const
    {
        double m = 0, mz = 0;
        for (const VehicleComponent& k : parts) {
            m += k.mass;
            mz += k.mass * k.position[2];
        }
        return mz / m;
    }
    void placeWheelsAt(double z, int settle = 0)
    {
        d->state.position[2] = z + cogHeight();
        d->settleTicks = settle;
        mlUpdateWorldState(d);
    }
    // Runs frames of 20 ms from the clock's time.
    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            gmlpFrameTime += 20;
            mlModelOwnVehicle(d);
        }
    }
    void start(uint32_t now)
    {
        gmlpFrameTime = now;
        d->modelTime = now;
    }
};

TEST(MlModelLoop, TicksPerFrame)
{
    EXPECT_EQ(mlTicksDue(-1), 0);
    EXPECT_EQ(mlTicksDue(19), 0);
    EXPECT_EQ(mlTicksDue(30), 1);
    EXPECT_EQ(mlTicksDue(1000), 50);
    EXPECT_EQ(mlTicksDue(4000), 200);
    EXPECT_EQ(mlTicksDue(5000), 200);

    struct Row {
        int32_t frame;
        uint32_t ticks;
        int32_t modelTimeBehindNow;
    } const rows[] = {
        {30, 1, 10}, {1000, 50, 0}, {5000, 200, 0}, {-40, 0, 0}, {0, 0, 0}, {4019, 200, 19},
    };
    for (const Row& r : rows) {
        Truck t;
        t.placeWheelsAt(0);
        t.start(100000);
        gmlpFrameTime += uint32_t(r.frame);
        const uint32_t before = t.d->tickCount;
        mlModelOwnVehicle(t.d);
        EXPECT_EQ(t.d->tickCount - before, r.ticks) << r.frame;
        EXPECT_EQ(int32_t(gmlpFrameTime - t.d->modelTime), r.modelTimeBehindNow) << r.frame;
    }
}

// The motion averages start at a placement with the placed state and take the world state of
// every tick after it, so their means follow the vehicle as it moves.
TEST(MlModelLoop, PlacementAndTicksFeedTheMotionAverages)
{
    Truck t;
    VehicleType type;
    type.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.type = &type;
    v.modelData = t.d;
    t.d->vehicle = &v;
    t.d->motionAverages.position.count = 7; // from the last life
    const double at[3] = {100, 200, 0.4 + t.cogHeight()}, forward[3] = {3, 0, 0}, angles[3] = {};
    mlPlaceVehicle(&v, at, forward, angles);
    const MotionAverages& m = t.d->motionAverages;
    ASSERT_EQ(m.position.count, 1) << "the placement restarts them with the placed state";
    const double placed = t.d->worldState.position[0];
    EXPECT_DOUBLE_EQ(m.position.mean[0], placed);
    EXPECT_DOUBLE_EQ(m.velocity.mean[0], t.d->worldState.velocity[0]);
    t.d->settleTicks = 0;
    t.start(100000);
    double sum = m.position.sum[0];
    for (int i = 0; i < 5; ++i) {
        t.run(1);
        sum += t.d->worldState.position[0];
        ASSERT_EQ(m.position.count, 2 + i) << "one more with each tick";
        EXPECT_EQ(m.attitude.count, 2 + i);
    }
    EXPECT_NEAR(m.position.mean[0], sum / 6, 1e-9) << "the mean of the placed and the ticked states";
    EXPECT_GT(std::fabs(m.position.mean[0] - placed), 0.1) << "it rolled on, so the mean moved";
    // Each of the six vectors goes to its own mean.
    fmMotionAverageReset(&t.d->motionAverages);
    VehicleDynamicsState& w = t.d->worldState;
    for (int i = 0; i < 3; ++i) {
        w.acceleration[i] = 1 + i;
        w.velocity[i] = 4 + i;
        w.position[i] = 7 + i;
        w.angularAcceleration[i] = 10 + i;
        w.angularVelocity[i] = 13 + i;
        w.angles[i] = 16 + i;
    }
    mlAddMotionAverage(t.d);
    const MotionMean* means[] = {&m.acceleration, &m.velocity, &m.position, &m.angularAcceleration,
                                 &m.angularVelocity, &m.attitude};
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(means[k]->mean[i], 1 + 3 * k + i) << k << " " << i;
    t.d->vehicle = nullptr;
    v.modelData = nullptr;
}

TEST(MlModelLoop, NoComponentsRunNoTicks)
{
    Truck t;
    t.d->components = nullptr;
    t.start(5000);
    gmlpFrameTime += 100;
    mlModelOwnVehicle(t.d);
    EXPECT_EQ(t.d->tickCount, 0u);
    EXPECT_EQ(mlModelOwnVehicle(nullptr), 0);
}

// Own-side vehicles are left out of the contact tests for two minutes after the spawn, and for
// 15 s after the vehicle leaves a carrier; otherwise every vehicle counts.
TEST(MlModelLoop, TheOwnSideIsLeftOutOfContactsJustAfterTheSpawnAndAfterACarrier)
{
    Truck t;
    t.d->components = nullptr; // the frame's own steps only
    Vehicle v;
    v.side = 2;
    t.d->vehicle = &v;
    t.start(1000);
    t.d->collisionSide = 7; // a stale value from before
    mlModelOwnVehicle(t.d);
    EXPECT_EQ(t.d->collisionSide, 2) << "no spawn time yet";
    t.d->spawnTime = 1000;
    struct Row {
        uint32_t at;
        int32_t carrier;
        int32_t side;
    } const rows[] = {
        {1000 + 120000, 0, 2}, {1000 + 120001, 0, 0}, {200000, 5, 0}, // riding changes nothing
        {210000, 0, 2},                                                // set down: timed from here
        {210000 + 14999, 0, 2}, {210000 + 15000, 0, 0},
    };
    for (const Row& r : rows) {
        gmlpFrameTime = r.at;
        v.carrierId = r.carrier;
        mlModelOwnVehicle(t.d);
        EXPECT_EQ(t.d->collisionSide, r.side) << r.at;
    }
    t.d->vehicle = nullptr;
}

// A propeller whose blade collider pressed on something takes its fail level and 1000 J more on
// its first hit-map slot; a collider that only brushed, a failed propeller and an engine of
// another kind on the same collider take nothing.
TEST(MlModelLoop, APropellerThatStrikesTakesItsFailLevelAndAThousandJoules)
{
    Truck t;
    VehicleType air{};
    air.Type = VEH_TYPE_AIR;
    Vehicle v;
    v.type = &air;
    v.objectData = new VehicleObjectData;
    OBJECT* root = obCreateMeshObject("plane", 3, 1);
    OBJECT* blade = obCreateMeshObject("prop1", 3, 1);
    OBJECT* tip = obCreateMeshObject("wingtip", 3, 1);
    v.objectData->root = root;
    v.objectData->lineColliderPoints = new VehicleColliderPoint[2]{};
    v.objectData->lineColliderPoints[0].node = blade;
    v.objectData->lineColliderPoints[1].node = tip;
    v.objectData->lineColliderCount = 2;
    t.d->vehicle = &v;
    t.d->fm.mount.colliders[0].contactForce[1] = 1.2f; // 1.44 squared
    for (float& f : t.d->fm.mount.colliders[1].contactForce)
        f = 0.5f; // 0.75 squared: a brush

    std::vector<VehicleComponent> parts(4);
    std::vector<EngineData> engines(4);
    const struct {
        const char* part;
        int kind, state, slot;
    } rows[] = {
        {"prop1", ENGINE_PROPELLER, VEH_COMP_LIVE, 3},
        {"wingtip", ENGINE_PROPELLER, VEH_COMP_LIVE, 4},
        {"prop1", ENGINE_PROPELLER, VEH_COMP_FAILED, 5},
        {"prop1", 2, VEH_COMP_LIVE, 6},
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        engines[i].kind = rows[i].kind;
        parts[i].type = VEH_COMP_ENGINE;
        parts[i].state = rows[i].state;
        parts[i].hitMap[0] = rows[i].slot;
        parts[i].damageLevelFail = 500;
        std::snprintf(parts[i].visDamage[0], sizeof parts[i].visDamage[0], "%s", rows[i].part);
        parts[i].detail = &engines[i];
    }
    VehicleComponentTable table{};
    table.count = int(parts.size());
    table.components = parts.data();
    t.d->components = &table;
    netJournalClear();
    t.start(5000); // the frame's own steps, no tick
    mlModelOwnVehicle(t.d);
    EXPECT_EQ(netJournalCount("vehApplyDamageToVehicleComponent"), 1);
    EXPECT_EQ(netJournalCount("vehApplyDamageToVehicleComponent 0 3 1500.0 0"), 1);
    // A ground vehicle has no propeller to strike.
    air.Type = VEH_TYPE_GROUND;
    netJournalClear();
    mlPropellerStrike(t.d);
    EXPECT_EQ(netJournalCount("vehApplyDamageToVehicleComponent"), 0);
    for (VehicleComponent& k : parts)
        k.detail = nullptr;
    t.d->components = nullptr;
    t.d->vehicle = nullptr;
    v.objectData->root = nullptr;
    delete v.objectData;
    v.objectData = nullptr;
    v.type = nullptr;
    obDeleteTree(root);
    obDeleteTree(blade);
    obDeleteTree(tip);
}

TEST(MlModelLoop, DroppedOntoFlatGroundSettlesAndRests)
{
    Truck t;
    t.placeWheelsAt(1.0, 5);
    t.start(1000);
    const double z0 = t.d->state.position[2];
    t.run(5);
    EXPECT_EQ(t.d->state.position[2], z0); // held for the settle ticks
    t.run(1);
    EXPECT_LT(t.d->state.position[2], z0);
    t.run(594);
    // At rest on the springs: four penalty forces carry the weight.
    const double mass = 2400, load = mass * 9.8 / 4;
    const double depth = load / 250000; // the mean penetration at rest
    const double wheels = t.d->state.position[2] - t.cogHeight();
    EXPECT_NEAR(wheels, 0.05 - depth, 1e-3);
    EXPECT_NEAR(t.d->worldState.velocity[2], 0, 1e-3);
    EXPECT_NEAR(t.d->state.position[0], 0, 1e-6);
    EXPECT_NEAR(t.d->state.position[1], 0, 1e-6);
    EXPECT_NEAR(t.d->state.angles[1], 0, 1e-4);
    EXPECT_NEAR(t.d->totalMass, mass, 1e-9);
    for (const VehicleGear& g : t.gears) {
        EXPECT_NEAR(g.penaltyForce[2], load, 5);
        EXPECT_LT(g.lastPenetration, 0);
    }
}

TEST(MlModelLoop, FreeFallWithoutGround)
{
    Truck t;
    groundHeight = -1e6;
    t.placeWheelsAt(100);
    t.start(1000);
    t.run(50); // one second
    // Trapezoid steps of constant acceleration are exact: g t^2 / 2.
    // The first tick starts from no acceleration: the trapezoid gives half of it.
    EXPECT_NEAR(t.d->worldState.velocity[2], -9.8 * 0.99, 1e-9);
    EXPECT_LT(t.d->state.position[2], 100 + t.cogHeight() - 4.8);
    EXPECT_GT(t.d->state.position[2], 100 + t.cogHeight() - 4.9);
    EXPECT_EQ(t.d->modelTime, gmlpFrameTime);
}

TEST(MlModelLoop, SlopedGroundWithoutFrictionSlidesDownhill)
{
    Truck t;
    slope = 10 * M_PI / 180;
    t.placeWheelsAt(0.02);
    t.start(1000);
    t.run(100);
    EXPECT_LT(t.d->state.position[1], -0.1); // downhill is -y
    EXPECT_TRUE(std::isfinite(t.d->state.position[2]));
}

TEST(MlModelLoop, GuardReplacesNonFiniteValues)
{
    Truck t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    t.d->prevForce[0] = 7;
    t.d->force[0] = nan;
    t.d->prevMoment[2] = 3;
    t.d->moment[2] = -inf;
    t.d->prevState.velocity[1] = 2;
    t.d->state.velocity[1] = nan;
    t.d->state.velocity[0] = 4;
    t.d->worldState.velocity[0] = inf;
    t.d->prevState.angularVelocity[2] = 0.5;
    t.d->state.angularVelocity[2] = inf;
    mlGuardState(t.d);
    EXPECT_EQ(t.d->force[0], 7);
    EXPECT_EQ(t.d->moment[2], 3);
    EXPECT_EQ(t.d->state.velocity[1], 2);
    EXPECT_EQ(t.d->worldState.velocity[0], -4);
    EXPECT_EQ(t.d->state.angularVelocity[2], 0.5);
}

TEST(MlModelLoop, ZeroMassAndInertiaGiveNoAcceleration)
{
    Truck t(0, 0);
    t.placeWheelsAt(5);
    t.start(1000);
    t.run(10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.d->state.acceleration[i], 0);
        EXPECT_TRUE(std::isfinite(t.d->state.position[i]));
        EXPECT_TRUE(std::isfinite(t.d->state.angularVelocity[i]));
    }
    // Inertia zero on one axis only: that axis gets no angular acceleration, the others do.
    VehicleModelData* d = t.d;
    d->moment[0] = 10;
    d->moment[1] = 10;
    const double inertia[3] = {0, 2, 0};
    mlIntegrate(d, 1, inertia, 0.02, 0);
    EXPECT_EQ(d->state.angularAcceleration[0], 0);
    EXPECT_EQ(d->state.angularAcceleration[1], 5);
}

TEST(MlModelLoop, NonFiniteCentreKeepsTheOldOne)
{
    Truck t;
    t.placeWheelsAt(0);
    t.start(1000);
    t.run(1);
    const double cog[3] = {t.d->centreOfGravity[0], t.d->centreOfGravity[1], t.d->centreOfGravity[2]};
    t.parts[2].position[0] = std::numeric_limits<double>::quiet_NaN();
    t.run(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.d->centreOfGravity[i], cog[i]);
        EXPECT_TRUE(std::isfinite(t.d->state.position[i]));
    }
}

TEST(MlModelLoop, AngularVelocityClampedAndIntegrated)
{
    Truck t;
    VehicleModelData* d = t.d;
    d->moment[2] = 1e9;
    d->moment[0] = -1e9;
    const double inertia[3] = {1, 1, 1};
    mlIntegrate(d, 1, inertia, 0.02, 0);
    EXPECT_EQ(d->state.angularVelocity[2], 4.2);
    EXPECT_EQ(d->state.angularVelocity[0], -4.2);
    // Velocity: the mean of the old and new acceleration.
    d->state.acceleration[1] = 2;
    d->force[1] = 4;
    mlIntegrate(d, 1, inertia, 0.02, 0);
    EXPECT_NEAR(d->state.velocity[1], (2 + 4) / 2.0 * 0.02, 1e-12);
    // Gyroscopic terms with the physics version above 2.
    d->state.angularVelocity[0] = 1;
    d->state.angularVelocity[1] = 0;
    d->state.angularVelocity[2] = 2;
    for (double& m : d->moment)
        m = 0;
    const double I[3] = {3, 2, 1};
    mlIntegrate(d, 1, I, 0.02, 1);
    EXPECT_NEAR(d->state.angularAcceleration[1], (3 - 1) * 1 * 2 / 2.0, 1e-12);
}

TEST(MlModelLoop, ForceAtAPointGivesAMoment)
{
    Truck t;
    VehicleModelData* d = t.d;
    const double r[3] = {1, 2, 0}, F[3] = {0, 0, -10};
    mlAddForceAtPoint(d, r, F);
    EXPECT_EQ(d->force[2], 10);
    EXPECT_EQ(d->moment[0], -10);
    EXPECT_EQ(d->moment[1], -20);
    EXPECT_EQ(d->moment[2], 0);
    // Each axis of the force goes to its own sum.
    const double G[3] = {3, 0, 0};
    mlAddForceAtPoint(d, r, G);
    EXPECT_EQ(d->force[0], -3);
    EXPECT_EQ(d->force[1], 0);
    EXPECT_EQ(d->force[2], 10);
}

TEST(MlModelLoop, HardImpactRaisesCrashEject)
{
    Truck t;
    VehicleType type;
    type.Type = VEH_TYPE_GROUND;
    std::snprintf(type.states[1].name, sizeof type.states[1].name, "crashejectriders");
    Vehicle v;
    v.type = &type;
    t.d->vehicle = &v;
    t.placeWheelsAt(0);
    t.start(1000);
    groundHeight = 0.9; // the wheels suddenly deep in the ground
    t.run(1);
    EXPECT_GT(std::fabs(t.d->state.acceleration[2]), 100) << t.gears[0].lastPenetration;
    EXPECT_EQ(mlCrashEjectRiders(), 1);
    EXPECT_EQ(visdamPartState(&v, "crashejectriders"), 1) << "the damage part follows the flag";
    groundHeight = -1e6;
    t.run(40);
    EXPECT_EQ(mlCrashEjectRiders(), 1); // held for 1000 ms
    EXPECT_EQ(visdamPartState(&v, "crashejectriders"), 1);
    t.run(200);
    EXPECT_EQ(mlCrashEjectRiders(), 0);
    EXPECT_EQ(visdamPartState(&v, "crashejectriders"), 0);
    t.d->vehicle = nullptr;
}

TEST(VehGroundBump, FieldAndSeed)
{
    EXPECT_EQ(vehBumpSeed(1, 2), 768u);
    EXPECT_EQ(vehBumpSeed(INT_MAX, INT_MAX), (unsigned(INT_MAX) * 2u) * 256u); // wraps, no overflow
    EXPECT_EQ(vehBumpSeed(-1, 0), 0xFFFFFF00u);
    double h = 1;
    const double p[3] = {12.3, 45.6, 0};
    vehGroundBump(&h, p, 0.00001, 1);
    EXPECT_EQ(h, 0);
    vehGroundBump(&h, p, 2, 0.00001);
    EXPECT_EQ(h, 0);
    // Within half the range, and continuous: near points differ little.
    double prev = 0;
    for (int i = 0; i < 200; ++i) {
        const double q[3] = {10 + i * 0.01, 20 + i * 0.013, 0};
        vehGroundBump(&h, q, 2, 0.5);
        EXPECT_LE(std::fabs(h), 0.25);
        if (i) {
            EXPECT_LT(std::fabs(h - prev), 0.05) << i;
        }
        prev = h;
    }
    // Beyond the grid's integer range there are no bumps, on either axis alone.
    for (const auto& far : {std::array<double, 3>{1e12, -1e12, 0}, std::array<double, 3>{1e12, 20.5, 0},
                            std::array<double, 3>{20.5, -1e12, 0},
                            std::array<double, 3>{std::numeric_limits<double>::quiet_NaN(), 20.5, 0},
                            std::array<double, 3>{20.5, std::numeric_limits<double>::infinity(), 0}}) {
        h = 1;
        vehGroundBump(&h, far.data(), 1, 1);
        EXPECT_EQ(h, 0);
    }
}

} // namespace

namespace {

TEST(MlCriticalFailure, ClassesCountEachFailedMemberOnce)
{
    struct Row {
        int members, failed, ticks;
        bool destroyed;
    } const rows[] = {
        {1, 1, 1, true},   // a class of one: its one failed member is enough
        {2, 1, 1, false},  // a class of two with one failed member never destroys the vehicle
        {2, 1, 50, false}, // however many ticks it is updated
        {2, 2, 1, true},
        {3, 2, 10, false},
    };
    for (const Row& r : rows) {
        Truck t;
        for (int i = 0; i < r.members; ++i) {
            t.parts[size_t(i)].criticalSecondary = 3;
            t.parts[size_t(i)].damageLevels[3] = 100;
            t.parts[size_t(i)].damage = i < r.failed ? 150 : 10;
        }
        t.d->criticalLimit[2] = r.members;
        t.placeWheelsAt(0);
        t.start(1000);
        t.run(r.ticks);
        EXPECT_EQ(t.d->criticalCount[2], r.failed) << r.members << " " << r.failed << " " << r.ticks;
        EXPECT_EQ(t.d->destroyed != 0, r.destroyed) << r.members << " " << r.failed << " " << r.ticks;
        EXPECT_EQ(t.d->killerSent != 0, r.destroyed);
    }
}

TEST(MlCriticalFailure, PrimaryDestroysAndIsNotedOnce)
{
    Truck t;
    std::strcpy(t.parts[0].name, "leftwheel");
    std::strcpy(t.parts[1].name, "rightwheel");
    t.parts[0].criticalPrimary = 1;
    t.parts[1].criticalPrimary = 1;
    mlCriticalFailureCheck(t.d, &t.parts[0], false);
    EXPECT_EQ(t.d->destroyed, 0);
    mlCriticalFailureCheck(t.d, &t.parts[0], true);
    mlCriticalFailureCheck(t.d, &t.parts[1], true);
    EXPECT_EQ(t.d->destroyed, 1);
    EXPECT_STREQ(t.d->killerComponent, "leftwheel");
    // Neither primary nor class: nothing.
    Truck u;
    mlCriticalFailureCheck(u.d, &u.parts[0], true);
    EXPECT_EQ(u.d->destroyed, 0);
    EXPECT_EQ(u.parts[0].criticalCounted, 0);
}

} // namespace

namespace {

// The truck on gripping ground, its four wheels braked by the "both" input.
void grip(Truck& t, double brakeStrength)
{
    for (VehicleGear& g : t.gears) {
        g.friction = 0.8f;
        g.slidingFriction = 0.6f;
        g.rollingFactor = 1.0f;
        g.brakeType = 3;
        g.brakeStrength = brakeStrength;
    }
}

double speed(const Truck& t)
{
    const double* v = t.d->worldState.velocity;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST(MlGearForce, BrakingAndRolling)
{
    struct Row {
        double brake, roll;
        int ticks;
        double minSpeed, maxSpeed;
    } const rows[] = {
        {1.0, 0, 300, 0, 0.01},    // full brakes stop it from 10 m/s
        {0.3, 0, 100, 9.0, 10.0},  // 0.3 is below the brakes' dead band: it rolls on
        {0.0, 0, 100, 9.0, 10.0},  // roll coefficient 0 counts as 0.02
        {0.0, 0.2, 100, 5.0, 8.5}, // a stiffer roll slows it more
    };
    for (const Row& r : rows) {
        Truck t;
        grip(t, 30000);
        for (VehicleGear& g : t.gears)
            g.rollCoefficient = r.roll;
        t.placeWheelsAt(0.05 - 2400 * 9.8 / 4 / 250000);
        t.start(1000);
        t.run(50); // settled on its wheels
        t.d->state.velocity[1] = 10;
        for (VehicleGear& g : t.gears)
            g.spin = 10 / g.wheelRadius;
        t.d->brakeBoth = r.brake;
        t.run(r.ticks);
        EXPECT_GE(speed(t), r.minSpeed) << r.brake << " " << r.roll;
        EXPECT_LE(speed(t), r.maxSpeed) << r.brake << " " << r.roll;
        EXPECT_NEAR(t.d->state.position[0], 0, 0.01) << r.brake; // straight on
        EXPECT_GT(t.d->state.position[1], 1.0) << r.brake;
    }
}

TEST(MlGearForce, HeldOnARampByTheBrakesAndRollingWithout)
{
    for (const double brake : {1.0, 0.0}) {
        Truck t;
        grip(t, 30000);
        slope = 10 * M_PI / 180;
        t.d->brakeBoth = brake;
        t.placeWheelsAt(0.02, 5);
        t.start(1000);
        t.run(60);
        const double y0 = t.d->state.position[1];
        t.run(200);
        if (brake > 0)
            EXPECT_NEAR(t.d->state.position[1], y0, 0.05);
        else
            EXPECT_LT(t.d->state.position[1], y0 - 0.5);
    }
}

TEST(MlGearForce, ApproximateRoot)
{
    EXPECT_FLOAT_EQ(vehApproxSqrt(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(vehApproxSqrt(4.0f), 2.0f);
    EXPECT_NEAR(vehApproxSqrt(2.0f), 1.5f, 1e-6); // the halved exponent's linear mantissa
    EXPECT_NEAR(vehApproxSqrt(0.01f), 0.1f, 0.01f);
}

} // namespace

namespace {

// A plane probe that names what it hits, so the ground rows answer for it.
OBJECT* groundObject = nullptr;
bool namedPlane(const double start[3], const double end[3], double point[3], double normal[3], OBJECT** object)
{
    const bool hit = plane(start, end, point, normal, object);
    *object = hit ? groundObject : nullptr;
    return hit;
}

struct GroundRows {
    OBJECT node{};
    explicit GroundRows(const char* texture)
    {
        const char* rows = "default,0,0,0.8,0.6,1\nmud,0,0,0.3,0.2,2.5\nwater,0,0,0.5,0.5,199\n";
        mlParseGroundData(rows, uint32_t(std::strlen(rows)));
        node.textureName = texture;
        groundObject = &node;
        vehSetGroundProbe(namedPlane);
    }
    ~GroundRows()
    {
        groundObject = nullptr;
        mlClearGroundData();
    }
};

TEST(MlGearGround, TheGroundRowsOfWhatTheWheelsMeetAreReadIntoTheGear)
{
    struct Row {
        const char* texture;
        float friction, sliding, rolling;
    } const rows[] = {{"mud", 0.3f, 0.2f, 2.5f}, {"folder\\Mud.bmp", 0.3f, 0.2f, 2.5f}, {"tarmac", 0.8f, 0.6f, 1.0f}};
    for (const Row& r : rows) {
        Truck t;
        GroundRows ground(r.texture);
        t.placeWheelsAt(0.02);
        t.start(1000);
        t.run(10);
        for (const VehicleGear& g : t.gears) {
            EXPECT_FLOAT_EQ(g.friction, r.friction) << r.texture;
            EXPECT_FLOAT_EQ(g.slidingFriction, r.sliding) << r.texture;
            EXPECT_FLOAT_EQ(g.rollingFactor, r.rolling) << r.texture;
        }
    }
}

TEST(MlGearGround, AGroundVehicleSinksThroughWater)
{
    Truck t;
    GroundRows ground("water");
    t.placeWheelsAt(0.02);
    t.start(1000);
    t.run(50);
    EXPECT_LT(t.d->state.position[2], -1.0); // no gear force on water
    for (const VehicleGear& g : t.gears)
        EXPECT_EQ(g.penaltyForce[2], 0);
}

// Water that its surface name doesn't call water (a face flagged water, named by no row or by a
// row that isn't water) is water to the gear all the same: the wheels read the water row and carry
// nothing. Ground so flagged only by its row's name keeps its row.
TEST(MlGearGround, AGearOverAWaterFaceReadsTheWaterRowWhateverItsSurfaceName)
{
    struct Case {
        const char* texture;
        bool flagged;
        float rolling;
    } const cases[] = {{"", true, 199}, {"ford1.bmp", true, 199}, {"mud", true, 199}, {"mud", false, 2.5f}};
    for (const Case& c : cases) {
        Truck t;
        GroundRows ground(c.texture);
        if (c.flagged)
            ground.node.flags3 |= OBJECT3_WATER;
        t.placeWheelsAt(0.02);
        t.start(1000);
        t.run(50);
        for (const VehicleGear& g : t.gears) {
            EXPECT_FLOAT_EQ(g.rollingFactor, c.rolling) << c.texture;
            EXPECT_TRUE(!c.flagged || g.penaltyForce[2] == 0) << c.texture;
        }
        if (c.flagged) {
            EXPECT_LT(t.d->state.position[2], -1.0) << c.texture << ": held up by water";
        } else {
            EXPECT_GT(t.d->state.position[2], -0.5) << c.texture;
        }
    }
}

// The truck rolling at 5 m/s on gripping ground for a second; its speed at the end.
double rollFor(Truck& t, int ticks)
{
    grip(t, 0);
    t.placeWheelsAt(0.05 - 2400 * 9.8 / 4 / 250000);
    t.start(1000);
    t.run(60); // past the start brakes
    t.d->state.velocity[1] = 5;
    for (VehicleGear& g : t.gears)
        g.spin = 5 / g.wheelRadius;
    t.run(ticks);
    return speed(t);
}

TEST(MlGearGround, ABrokenWheelDragsWithAQuarterOfTheMass)
{
    Truck whole;
    const double free = rollFor(whole, 50);
    Truck broken;
    for (VehicleComponent& k : broken.parts) {
        k.damageLevels[0] = 10;
        k.damageLevels[1] = 20;
        k.damageLevels[2] = 30;
        k.damageLevels[3] = 40;
    }
    broken.parts[0].damage = 35; // level 3: broken
    EXPECT_EQ(vehGearDamageLevel(&broken.parts[0]), 3);
    EXPECT_EQ(vehGearDamageLevel(&broken.parts[1]), 0);
    broken.parts[1].damage = 15;
    EXPECT_EQ(vehGearDamageLevel(&broken.parts[1]), 1);
    broken.parts[1].damage = 0;
    const double dragged = rollFor(broken, 50);
    EXPECT_GT(free, 4.5);
    EXPECT_LT(dragged, free - 0.3);
    // The broken wheel is held still and slides; the others roll on.
    EXPECT_LT(std::fabs(broken.gears[0].spin), 1.0);
    EXPECT_GT(broken.gears[1].spin, 0.8 * dragged / 0.4);
}

TEST(MlGearGround, TheStrutStaysWithinItsRange)
{
    VehicleModelData* d = new VehicleModelData{};
    mlInitModelData(d);
    VehicleGear g{};
    g.strutSpringStrength = 1000;
    g.strutShockStrength = 10;
    g.strutShockReturnStrength = 10;
    const double push[3] = {0, 0, 1e6}, pull[3] = {0, 0, -1e6};
    vehGearStrut(&g, 10, push, 20, d, nullptr);
    EXPECT_EQ(g.strutPosition, 1.0); // stopped dead at the end
    EXPECT_EQ(g.strutVelocity, 0.0);
    vehGearStrut(&g, 10, pull, 20, d, nullptr);
    EXPECT_EQ(g.strutPosition, 0.0);
    EXPECT_EQ(g.strutVelocity, 0.0);
    // A gentle load settles where the spring carries it.
    const double load[3] = {0, 0, 500};
    for (int i = 0; i < 500; ++i)
        vehGearStrut(&g, 10, load, 20, d, nullptr);
    EXPECT_NEAR(g.strutPosition, 0.5, 0.01);
    EXPECT_DOUBLE_EQ(g.strutLoad, 500);
    mlFreeModelData(d);
}

TEST(MlGearGround, ACastoringWheelCarriesNoSideForceUnlessLocked)
{
    for (const int locked : {0, 1}) {
        Truck t;
        grip(t, 0);
        for (VehicleGear& g : t.gears)
            g.castorRotationalInertia = 1;
        t.d->tailLock = locked;
        t.placeWheelsAt(0.05 - 2400 * 9.8 / 4 / 250000);
        t.start(1000);
        t.run(60);
        t.d->state.velocity[0] = 3; // sliding sideways
        t.run(50);
        const double side = std::fabs(t.d->worldState.velocity[0]);
        if (locked)
            EXPECT_LT(side, 0.5);
        else
            EXPECT_GT(side, 2.9);
    }
}

TEST(MlGearGround, StartBrakesHoldTheFirst49Ticks)
{
    Truck t;
    grip(t, 30000);
    slope = 10 * M_PI / 180;
    t.placeWheelsAt(0.02, 0);
    t.start(1000);
    t.run(30);
    const double y30 = t.d->state.position[1];
    t.run(19); // tick 49: still held
    EXPECT_NEAR(t.d->state.position[1], y30, 0.01);
    t.run(100);
    EXPECT_LT(t.d->state.position[1], y30 - 0.3);
}

TEST(MlForces, WorldForcesMomentsAndAirflow)
{
    VehicleModelData* d = new VehicleModelData{};
    mlInitModelData(d);
    // A world force keeps y and negates x and z in the sums, and turns about the centre.
    const double r[3] = {0, 2, 0}, up[3] = {0, 0, 100};
    mlAddWorldForceAtPoint(d, r, up);
    EXPECT_DOUBLE_EQ(d->force[2], -100);
    EXPECT_DOUBLE_EQ(d->moment[1], 200); // r.y f.z
    const double sideways[3] = {10, 20, 0};
    mlAddWorldForceAtPoint(d, r, sideways);
    EXPECT_DOUBLE_EQ(d->force[0], -10);
    EXPECT_DOUBLE_EQ(d->force[1], 20);
    EXPECT_DOUBLE_EQ(d->moment[2], -20); // r.x f.y - r.y f.x

    // Moments: direct swaps the first two; otherwise each axis keeps I / (|r| M + I).
    std::memset(d->moment, 0, sizeof d->moment);
    const double T[3] = {1, 2, 3}, none[3] = {0, 0, 0}, at[3] = {0, 0, 0};
    mlAddMomentAtPoint(d, at, T, none, 1);
    EXPECT_DOUBLE_EQ(d->moment[0], 1);
    EXPECT_DOUBLE_EQ(d->moment[1], 2);
    EXPECT_DOUBLE_EQ(d->moment[2], 3);
    std::memset(d->moment, 0, sizeof d->moment);
    d->totalMass = 100;
    d->inertia[0] = d->inertia[1] = d->inertia[2] = 100;
    const double off[3] = {0, 1, 0};
    mlAddMomentAtPoint(d, off, T, none, 0);
    EXPECT_DOUBLE_EQ(d->moment[1], 2.0 * 100 / (100 * 1 + 100)); // sqrt(r.y^2 + r.z^2) = 1
    EXPECT_DOUBLE_EQ(d->moment[0], 1.0 * 100 / (100 * 0 + 100));
    EXPECT_DOUBLE_EQ(d->moment[2], 3.0 * 100 / (100 * 1 + 100));
    d->totalMass = 0;
    d->inertia[0] = d->inertia[1] = d->inertia[2] = 0;
    std::memset(d->moment, 0, sizeof d->moment);
    mlAddMomentAtPoint(d, off, T, none, 0);
    EXPECT_EQ(d->moment[0], 0); // no divisor: nothing
    EXPECT_EQ(d->moment[1], 0);

    // Airflow: the body's velocity turned by the orientation, plus the turn at the component.
    VehicleComponent k{};
    k.position[1] = 5;
    d->state.velocity[1] = 50;
    double flow[3];
    mlComponentAirflow(flow, &k, d);
    EXPECT_NEAR(flow[0], 0, 1e-9);
    EXPECT_NEAR(flow[1], 50, 1e-9);
    EXPECT_NEAR(flow[2], 0, 1e-9);
    d->state.velocity[1] = 0;
    d->state.angularVelocity[2] = 0.1; // yawing: a point 5 m ahead moves sideways at 0.5 m/s
    mlComponentAirflow(flow, &k, d);
    EXPECT_NEAR(std::fabs(flow[0]), 0.5, 1e-3);
    EXPECT_NEAR(flow[1], 0, 0.01);
    mlFreeModelData(d);
}

} // namespace

namespace {

struct CrewFixture {
    VehicleType type{};
    Vehicle vehicle{};
    VehicleModelData* d = new VehicleModelData{};
    VehicleComponent crew{};
    int32_t word = 0;
    CrewFixture()
    {
        mlInitModelData(d);
        vehicle.type = &type;
        d->vehicle = &vehicle;
        std::snprintf(type.componentNames[4], 32, "driver_torso");
        std::snprintf(type.componentNames[5], 32, "driver_head");
        std::snprintf(type.componentNames[6], 32, "hull");
        crew.type = VEH_COMP_CREW;
        crew.crewPosition = 2;
        crew.extendedHitMap = 1;
        crew.hitMap[0] = 7;
        crew.hitMap[3] = 5;
        crew.hitMap[8] = 6;
        crew.detail = &word;
        persResetCrewConditions();
        netJournalClear();
    }
    ~CrewFixture()
    {
        persResetCrewConditions();
        mlFreeModelData(d);
    }
    void hit(int component, double energy)
    {
        d->pendingHitEnergy[component] = energy;
        d->pendingHitCount[component] = 1;
        d->hitsPending = 1;
        double a[3] = {}, b[3] = {};
        mlUpdateComponent(&crew, d, 20, 0, a, b);
        mlUpdateComponent(&crew, d, 20, 1, a, b);
        std::memset(d->pendingHitEnergy, 0, sizeof d->pendingHitEnergy);
        std::memset(d->pendingHitCount, 0, sizeof d->pendingHitCount);
        d->hitsPending = 0;
    }
};

TEST(MlCrew, HitsWoundTheBodyPartTheirHitMapNames)
{
    CrewFixture f;
    f.hit(5, 300); // "driver_torso" on slot 4
    // The torso: bleeding 300 / 600, wound damage 300 / 300.
    EXPECT_NEAR(persGetCrewCondition(2)->bleeding, 0.5, 1e-4);
    EXPECT_NEAR(persGetCrewCondition(2)->woundDamage, 1.0, 1e-4);
    EXPECT_FALSE(persIsPositionIncapacitated(2));
    EXPECT_TRUE(persGetCrewCondition(2)->occupied);
    EXPECT_EQ(f.crew.slotHits[3], 0); // cleared in the second pass
    f.hit(7, 5000); // "hull": no body part, no wound
    EXPECT_NEAR(persGetCrewCondition(2)->bleeding, 0.5, 1e-4);
    EXPECT_EQ(f.word, 0);
    f.hit(6, 300); // the head: shock and consciousness loss 1, incapacitated
    EXPECT_FLOAT_EQ(persGetCrewCondition(2)->shock, 1.0f);
    EXPECT_TRUE(persIsPositionIncapacitated(2));
    EXPECT_EQ(f.word, 1);
}

// The crew member's model part goes to its damaged form once he is out, and only once; hit again
// while out, the position's triggers are let go.
TEST(MlCrew, AnIncapacitatedCrewMemberLosesHisModelPartAndHisTriggers)
{
    CrewFixture f;
    f.vehicle.modelData = f.d;
    f.type.states[1].StateType = 5;
    std::snprintf(f.type.states[1].name, 32, "crew3");
    VehicleObjectData model;
    model.root = obNewWorldObject();
    model.root->flags = OBJECT_GROUP;
    OBJECT* seated = obNewWorldObject();
    obSetComment(seated, "visdamage=crew3");
    obtreeAppendChild(model.root, seated);
    obtreeShow(seated);
    // His loose part flies off: the vehicle has been drawn before.
    model.crap = obNewWorldObject();
    model.crap->flags = OBJECT_GROUP;
    obtreeAppendChild(model.root, model.crap);
    OBJECT* loose = obNewWorldObject();
    obSetComment(loose, "visdamage=crew3");
    obtreeAppendChild(model.crap, loose);
    obtreeHide(loose);
    f.vehicle.vis.status |= VISDAM_UPDATED;
    f.vehicle.objectData = &model;
    mlSetTrigger(f.d, 1028, 1);
    f.hit(5, 300); // wounded, still in
    EXPECT_EQ(f.d->fm.mount.primaryTrigger[0], 1) << "a man still in fires on";
    EXPECT_EQ(visdamPartState(&f.vehicle, "crew3"), 0);
    EXPECT_TRUE(seated->flags & OBJECT_VISIBLE);
    f.hit(6, 300); // out
    EXPECT_EQ(visdamPartState(&f.vehicle, "crew3"), 1);
    EXPECT_FALSE(seated->flags & OBJECT_VISIBLE) << "the seated crew member is hidden";
    EXPECT_TRUE(loose->flags & OBJECT_VISIBLE) << "his loose part is out";
    // Once: a part shown again stays so.
    f.vehicle.stateValue[1] = 0;
    obtreeShow(seated);
    mlSetTrigger(f.d, 1028, 1);
    mlSetTrigger(f.d, 1029, 1);
    f.hit(6, 300);
    EXPECT_EQ(visdamPartState(&f.vehicle, "crew3"), 0);
    EXPECT_TRUE(seated->flags & OBJECT_VISIBLE);
    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(f.d->fm.mount.primaryTrigger[w], 0) << w;
        EXPECT_EQ(f.d->fm.mount.secondaryTrigger[w], 0) << w;
    }
    f.vehicle.objectData = nullptr;
    f.vehicle.modelData = nullptr;
    visdamFreeBodies(&f.vehicle);
    obDeleteTree(model.root);
    model.root = model.crap = nullptr;
}

TEST(MlCrew, AnInvalidPositionDoesNothingAndBailedOutCrewsTakeNoWounds)
{
    CrewFixture f;
    f.crew.crewPosition = 16;
    f.hit(5, 300);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(persGetCrewCondition(p)->bleeding, 0.0f) << p;
    EXPECT_FALSE(persGetCrewCondition(15)->occupied);
    f.crew.crewPosition = 2;
    vehSetBailedOutStandIn(1);
    f.hit(5, 300);
    vehSetBailedOutStandIn(0);
    EXPECT_EQ(persGetCrewCondition(2)->bleeding, 0.0f);
    EXPECT_TRUE(persGetCrewCondition(2)->occupied);
}

TEST(MlCrew, ADisabledPositionOfACriticalClassCountsOnce)
{
    CrewFixture f;
    f.crew.criticalSecondary = 1;
    f.d->criticalLimit[0] = 1;
    f.hit(6, 500);
    EXPECT_EQ(f.d->criticalCount[0], 1);
    f.hit(6, 500);
    EXPECT_EQ(f.d->criticalCount[0], 1);
    EXPECT_EQ(f.d->killerSent, 1);
}

TEST(MlBallast, HitsAndDamageGroups)
{
    VehicleModelData* d = new VehicleModelData{};
    mlInitModelData(d);
    VehicleComponent a{}, b{};
    for (VehicleComponent* k : {&a, &b}) {
        k->type = VEH_COMP_BALLAST;
        k->damageGroup = 3;
        k->damageLevels[0] = 10;
        k->damageLevels[3] = 100;
        k->hitMap[0] = 1;
    }
    a.damage = 40;
    b.damage = 60;
    d->pendingHitEnergy[1] = 5;
    d->pendingHitCount[1] = 1;
    d->hitsPending = 1;
    double x[3] = {}, y[3] = {};
    mlUpdateComponent(&a, d, 20, 0, x, y);
    mlUpdateComponent(&b, d, 20, 0, x, y);
    EXPECT_DOUBLE_EQ(a.damage, 45); // the hit's energy joins the damage
    EXPECT_DOUBLE_EQ(b.damage, 65);
    EXPECT_DOUBLE_EQ(d->ballastGroupSum[2], 110);
    EXPECT_DOUBLE_EQ(d->ballastGroupCapacity[2], 200);
    // Past a member's largest level the sum takes the level.
    VehicleComponent c = a;
    c.slotHits[0] = 0;
    d->hitsPending = 0;
    mlUpdateBallast(&c, d);
    EXPECT_DOUBLE_EQ(d->ballastGroupSum[2], 210);
    mlFreeModelData(d);
}

} // namespace

namespace {

TEST(MlDamageSounds, AGroundVehiclesMovingAndBrakingSounds)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    Vehicle v{};
    v.type = &type;
    VehicleModelData* d = new VehicleModelData{};
    mlInitModelData(d);
    d->vehicle = &v;
    // The switches remember the last state by vehicle address, which an earlier test's vehicle
    // may have had: start from off.
    visdamSetMovingSounds(&v, 0);
    visdamSetBrakingSounds(&v, 0);
    netJournalClear();
    mlUpdateDamageSounds(d);
    EXPECT_EQ(netJournalCount("visdamSet"), 0); // standing: nothing changes
    d->worldState.velocity[1] = 1.5;
    mlUpdateDamageSounds(d);
    EXPECT_EQ(netJournalCount("visdamSetMovingSounds 1"), 1);
    EXPECT_EQ(netJournalCount("visdamSetBrakingSounds"), 0);
    d->brakeBoth = 0.6;
    mlUpdateDamageSounds(d);
    EXPECT_EQ(netJournalCount("visdamSetBrakingSounds 1"), 1);
    mlUpdateDamageSounds(d);
    EXPECT_EQ(netJournalCount("visdamSet"), 2); // only changes are passed on
    d->worldState.velocity[1] = 0.5;
    mlUpdateDamageSounds(d);
    EXPECT_EQ(netJournalCount("visdamSetMovingSounds 0"), 1);
    EXPECT_EQ(netJournalCount("visdamSetBrakingSounds 0"), 1);
    // The buffet is consumed every frame; the targets are remembered.
    d->fm.buffet = 0.7;
    d->gearTarget = 1;
    mlUpdateDamageSounds(d);
    EXPECT_EQ(d->fm.buffet, 0);
    EXPECT_EQ(d->fm.lastGearTarget, 1);
    // Without a wind sound named there is no slot, and it is asked for again.
    EXPECT_EQ(d->windSound, -1);
    mlFreeModelData(d);
}

} // namespace

namespace {

TEST(MlModelLoop, SpawnProtectionAlertAndItsEnd)
{
    Truck t;
    VehicleType type{};
    type.Type = VEH_TYPE_AIR; // a ground vehicle's crash would not hold it
    Vehicle v{};
    v.type = &type;
    VehicleObjectData od;
    v.objectData = &od;
    t.d->vehicle = &v;
    v.spawnProtected = 1;
    v.protectSeconds = 1;
    v.protectRadius = 100;
    t.placeWheelsAt(0.02);
    t.start(1000);
    t.d->spawnTime = 1000;
    uiLocSetForTest("hud.alerts.spawnprotected", u"Protected");
    netJournalClear();
    t.run(1);
    EXPECT_EQ(netJournalCount("uiGameEventCall 32 Protected"), 1);
    EXPECT_EQ(v.spawnAlertShown, 1);
    t.run(10);
    EXPECT_EQ(netJournalCount("uiGameEventCall 32"), 1); // shown once
    EXPECT_EQ(netJournalCount("uiGameEventCall 33"), 0);
    EXPECT_EQ(v.spawnProtected, 1);
    t.run(45); // past the second
    EXPECT_EQ(v.spawnProtected, 0);
    t.run(1);
    EXPECT_EQ(netJournalCount("uiGameEventCall 33 Protected"), 1);
    EXPECT_EQ(v.spawnAlertShown, 0);
    t.run(5);
    EXPECT_EQ(netJournalCount("uiGameEventCall 33"), 1); // hidden once
    uiLocClearForTest();
    // Driven out of the radius: ends at once.
    v.spawnProtected = 1;
    t.d->spawnTime = gmlpFrameTime;
    t.d->worldState.position[1] = 150;
    t.d->state.position[1] = 150;
    t.run(1);
    EXPECT_EQ(v.spawnProtected, 0);
    t.d->vehicle = nullptr;
    v.objectData = nullptr;
}

} // namespace

namespace {

TEST(MlModelLoop, FallingPastTheTerrainsEdgeWrecksTheVehicle)
{
    Truck t;
    VehicleType type{};
    type.Type = VEH_TYPE_AIR; // a ground vehicle's crash would not hold it
    Vehicle v{};
    v.type = &type;
    v.modelData = t.d;
    t.d->vehicle = &v;
    WreckModel model(&v);
    groundHeight = -10000; // no ground within reach
    t.placeWheelsAt(0);
    t.start(1000);
    t.run(150); // 3 s: 44 m down
    EXPECT_EQ(t.d->destroyed, 0);
    EXPECT_FALSE(model.wrecked());
    t.run(150); // 6 s: past -100 m
    EXPECT_EQ(t.d->destroyed, 1);
    EXPECT_EQ(t.d->crashed, 1);
    EXPECT_TRUE(model.wrecked());
    const double z = t.d->state.position[2];
    t.run(10);
    EXPECT_EQ(t.d->state.position[2], z); // frozen
    t.d->vehicle = nullptr;
    v.modelData = nullptr;
}

TEST(MlGearGround, ADamagedWheelWobblesAndRidesOnItsRim)
{
    double rest[2];
    for (int damaged = 0; damaged < 2; ++damaged) {
        Truck t;
        grip(t, 30000);
        for (int i = 0; i < 4; ++i) {
            t.parts[i].damageLevels[0] = 0.5;
            t.parts[i].damageLevels[1] = 10;
            t.parts[i].damageLevels[2] = 20;
            t.parts[i].damageLevels[3] = 30;
            t.parts[i].damage = damaged; // above damage level 1: level 1
        }
        t.placeWheelsAt(0.05 - 2400 * 9.8 / 4 / 250000);
        t.start(1000);
        t.run(100);
        rest[damaged] = t.d->state.position[2];
        EXPECT_EQ(vehGearDamageLevel(&t.parts[0]), damaged);
    }
    // Flat on its rim: lower by 0.2 + 0.075 of the radius while still (the wobble angle stays 0).
    EXPECT_NEAR(rest[1] - rest[0], -0.275 * 0.4, 0.005);
}

TEST(MlGearGround, TheWheelsRotationRateAndTurnValue)
{
    Truck t;
    grip(t, 0);
    t.placeWheelsAt(0.05 - 2400 * 9.8 / 4 / 250000);
    t.start(1000);
    t.run(60);
    t.d->state.velocity[1] = 4;
    for (VehicleGear& g : t.gears) {
        g.spin = 10;
        g.turnValue = 0.5;
    }
    t.run(1);
    for (const VehicleGear& g : t.gears) {
        EXPECT_NEAR(g.rotationRate, g.spin / -6.283185307179586, 1e-12);
        EXPECT_GT(g.spin, 9);
        EXPECT_EQ(g.turnValue, 0);
    }
}

TEST(MlGearGround, TrackRoadWheelsHandTheirLoadToTheDriveWheel)
{
    VehicleModelData* d = new VehicleModelData{};
    mlInitModelData(d);
    VehicleComponent road{}, drive{};
    VehicleGear rg{}, dg{};
    road.type = drive.type = VEH_COMP_GEAR;
    road.detail = &rg;
    drive.detail = &dg;
    rg.subtype = 3;
    rg.driveWheel = &drive;
    rg.wheelRadius = 0.3;
    rg.wheelRotationalInertia = 5;
    dg.subtype = 4;
    dg.wheelRadius = 0.5;
    dg.wheelRotationalInertia = 10;
    dg.spin = 4;
    for (VehicleGear* g : {&rg, &dg}) {
        g->friction = 0.8f;
        g->slidingFriction = 0.6f;
        g->rollingFactor = 1;
        g->penaltyForce[2] = 5000;
        g->contactVelocity[1] = 2; // the road rolls forward at 2 m/s
    }
    const double a[3] = {0, 0, -10000}, b[3] = {0, 0, 10000}, none[3] = {0, 0, 0};
    vehGearFrictionForce(&road, d, 20, a, b, none);
    // The road wheel's spin follows the drive wheel's rim, smoothed.
    EXPECT_GT(rg.spin, 0);
    EXPECT_NE(dg.trackLoadSum, 0);
    EXPECT_DOUBLE_EQ(dg.trackInertiaShare, 5);
    const double handed = dg.trackLoadSum;
    vehGearFrictionForce(&drive, d, 20, a, b, none);
    EXPECT_DOUBLE_EQ(dg.prevTrackLoadSum, handed);
    EXPECT_EQ(dg.trackLoadSum, 0);
    EXPECT_EQ(dg.trackInertiaShare, 0);
    mlFreeModelData(d);
}

} // namespace

namespace {

TEST(MlDeployables, FlapsAndGearApproachTheirTargets)
{
    VehicleModelData d{};
    d.flapDeploySpeed = 0.5; // per second: 0.01 a tick
    d.gearDeploySpeed = 2.0; // 0.04 a tick
    d.flapTarget = 1;
    d.gearPosition = 1;
    d.gearTarget = 0;
    EXPECT_EQ(mlUpdateDeployables(&d, ML_TICK_MS), 0);
    EXPECT_NEAR(d.flapPosition, 0.01, 1e-12);
    EXPECT_NEAR(d.gearPosition, 0.96, 1e-12);
    for (int i = 0; i < 200; ++i)
        mlUpdateDeployables(&d, ML_TICK_MS);
    EXPECT_EQ(d.flapPosition, 1.0) << "reached exactly";
    EXPECT_EQ(d.gearPosition, 0.0);
    // A speed of 0 (or below) holds the part where it is.
    d.flapTarget = 0;
    d.flapDeploySpeed = 0;
    d.gearTarget = 1;
    d.gearDeploySpeed = -1;
    mlUpdateDeployables(&d, ML_TICK_MS);
    EXPECT_EQ(d.flapPosition, 1.0);
    EXPECT_EQ(d.gearPosition, 0.0);
    EXPECT_EQ(mlUpdateDeployables(nullptr, ML_TICK_MS), 0);
}

} // namespace

namespace {

// The frame's g-load reaches the crew effects of the player's aircraft, not of another vehicle.
TEST(MlModelLoop, TheGLoadReachesThePlayersCrew)
{
    Truck t;
    t.d->components = nullptr; // the frame's own steps only
    VehicleType air;
    air.Type = VEH_TYPE_AIR;
    Vehicle v;
    v.type = &air;
    t.d->vehicle = &v;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.d->worldToBody[r][c] = r == c ? 1 : 0;
    t.d->state.acceleration[2] = -2 * 9.8; // pulling up hard
    persResetGLoad();
    t.start(1000);
    mlModelOwnVehicle(t.d);
    EXPECT_FLOAT_EQ(persGetGLoad(), 1.0f) << "not the player's vehicle";
    persSetPlayerVehicleStandIn(&v);
    gmlpFrameTime += 20;
    mlModelOwnVehicle(t.d);
    EXPECT_GT(t.d->gLoad, 2.5f);
    EXPECT_FLOAT_EQ(persGetGLoad(), t.d->gLoad);
    persSetPlayerVehicleStandIn(nullptr);
    persResetGLoad();
    t.d->vehicle = nullptr;
}

} // namespace

namespace {

// A model marked for a line-collider rebuild gets its points again in the next frame.
TEST(MlModelLoop, AMarkedLineColliderIsRebuiltByTheFrame)
{
    Truck t;
    t.d->components = nullptr;
    Vehicle v;
    VehicleObjectData objects{};
    v.objectData = &objects;
    t.d->vehicle = &v;
    objects.lineColliderState = 1;
    t.start(1000);
    mlModelOwnVehicle(t.d);
    EXPECT_EQ(objects.lineColliderState, 0);
    EXPECT_EQ(objects.lineColliderCount, 0u) << "no line-collider group: no points";
    v.objectData = nullptr;
    t.d->vehicle = nullptr;
}

// A held vehicle sound gives its holder word back (-1) when its own slot ends; a word that has
// moved on to another slot is left alone.
class HeldVehicleSound : public SoundTest {};

TEST_F(HeldVehicleSound, EndingSlotClearsOnlyItsHolder)
{
    ASSERT_TRUE(startDummy());
    uiSetInGameStandIn(true);
    persSoundStandIn() = PersSoundStandIn{};
    persResetCrewConditions();
    sndSlotInit();
    int32_t held = 0, moved = 0;
    held = mlStartVehicleSound("pcm16.wav", 5, SND_KIND_LOOP, 1, 1, nullptr, nullptr, &held);
    ASSERT_GT(held, 0);
    const int other = mlStartVehicleSound("pcm16.wav", 5, SND_KIND_LOOP, 1, 1, nullptr, nullptr, &moved);
    ASSERT_GT(other, 0);
    moved = other + 1000; // the owner already keeps a later slot
    sndSlotStop(held);
    EXPECT_EQ(held, -1);
    sndSlotStop(other);
    EXPECT_EQ(moved, other + 1000);
    sndSlotFreeAll();
    uiSetInGameStandIn(false);
}

} // namespace
