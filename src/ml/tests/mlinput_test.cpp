// The engine start logic and the engine queries, on an engine, its propeller and a fuel tank run
// through the own vehicle's engine update tick by tick.
#include "ml/mlinput.h"

#include "core/rand.h"
#include "ml/mldata.h"
#include "ml/mlforces.h"
#include "ml/mlmodel.h"
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Plant {
    VehicleComponent c[3] = {};
    EngineData engine{}, prop{}, fuel{};
    EngineType T{};
    AirfoilType blade{};
    VehicleComponentTable table{3, c};
    Vehicle vehicle;
    VehicleModelData* d = new VehicleModelData{};

    Plant()
    {
        mlInitModelData(d);
        EngineData* e[3] = {&fuel, &prop, &engine};
        const int kinds[3] = {ENGINE_FUELTANK, ENGINE_PROPELLER, ENGINE_ENGINE};
        for (int i = 0; i < 3; ++i) {
            c[i].type = VEH_COMP_ENGINE;
            c[i].detail = e[i];
            c[i].mass = 50;
            c[i].damageLevels[0] = 1000;
            c[i].damageLevels[1] = 2000;
            c[i].damageLevels[2] = 3000;
            c[i].damageLevels[3] = 4000;
            e[i]->kind = kinds[i];
            e[i]->engineNumber = 1;
            e[i]->type = &T;
        }
        c[0].mass = 200;
        fuel.tankNumber = 1;
        engine.propeller = &c[1];
        engine.fuelTank[0] = &c[0];
        engine.oilLevel = 1;
        T.baseHp = 1500;
        T.baseHpPress = 1.4;
        T.baseHpRpm = 2700;
        T.wepRpm = 3000;
        T.milRpm = 2700;
        T.climbRpm = 2400;
        T.econRpm = 2000;
        T.idleRpm = 600;
        T.criticalRpm = 300;
        T.starterRpm = 400;
        T.starterHp = 20;
        T.idleThrottlePos = 0.2;
        T.fuelPerHpSec = 0.5 / 3600;
        T.propGearRatio = 0.5;
        T.propSpinDirection = 1;
        T.maxSafeRpm = 3000;
        for (int a = -180; a < 180; ++a) {
            const double r = a * 0.01745329238474369;
            blade.base.c[a + 180][0] = float(std::abs(a) <= 15 ? 6.283 * r : 2 * std::sin(r) * std::cos(r));
            blade.base.c[a + 180][1] = float(0.01 + 1.5 * std::sin(r) * std::sin(r));
        }
        prop.propAirfoil = &blade;
        prop.governed = 1;
        prop.diameter = 3.2;
        prop.area = 1.2;
        prop.efficiency = 0.9;
        prop.response = 20;
        prop.minAngle = 5;
        prop.maxAngle = 60;
        prop.flywheelInertia = 10;
        vehicle.modelData = d;
        d->vehicle = &vehicle;
        d->components = &table;
        d->totalMass = 1000;
        d->inertia[0] = d->inertia[1] = d->inertia[2] = 1000;
        randSeed(62);
    }
    ~Plant()
    {
        d->components = nullptr;
        vehicle.modelData = nullptr;
        mlFreeModelData(d);
    }
    // One tick of the three components as the modelling loop gives it.
    void tick()
    {
        mlBeginComponentTick(d);
        for (VehicleComponent& k : c)
            mlUpdateEngine(&k, d, 20);
        mlEndComponentTick(d);
        d->modelTime += 20;
    }
    int crank() const { return d->fm.ignition[0]; }
};

// One press of the start key latches the start: the starter cranks until the engine idles, then
// lets go; a press while it runs stops it.
TEST(MlEngineStart, OnePressStartsAnotherStops)
{
    Plant p;
    p.tick();
    EXPECT_EQ(p.crank(), 0);
    EXPECT_EQ(mlEngineRunning(p.d, 1), 0);
    mlSetEngineStartKey(p.d, 1);
    p.tick();
    EXPECT_EQ(p.d->fm.startLatch, 1);
    EXPECT_EQ(p.crank(), 1);
    EXPECT_EQ(p.d->fm.starter[0], 1);
    EXPECT_EQ(p.d->fm.startKey, 0); // let go at the end of the tick
    int ticks = 0;
    while (!mlEngineRunning(p.d, 1) && ticks < 3000) {
        EXPECT_EQ(p.crank(), 1) << ticks;
        p.tick();
        ++ticks;
    }
    ASSERT_EQ(mlEngineRunning(p.d, 1), 1) << "no start in " << ticks << " ticks";
    p.tick();
    EXPECT_EQ(p.d->fm.startLatch, 0); // no engine left to start
    EXPECT_EQ(p.crank(), 0);
    EXPECT_EQ(p.d->fm.starter[0], 0);
    for (int i = 0; i < 200; ++i)
        p.tick();
    EXPECT_EQ(mlEngineRunning(p.d, 1), 1);

    mlSetEngineStartKey(p.d, 1);
    p.tick();
    EXPECT_EQ(p.d->fm.runRequest, 1);
    EXPECT_EQ(p.engine.running, 0);
    p.tick();
    EXPECT_EQ(p.d->fm.runRequest, 0);
    EXPECT_EQ(p.crank(), 0);
    EXPECT_EQ(p.engine.running, 0);
}

// The start, shift and reverse keys ask for one tick: a shift key held over would step a gear
// every tick.
TEST(MlEngineStart, KeyRequestsLastOneTick)
{
    Plant p;
    p.d->fm.gearStep = 1;
    p.d->fm.reverseToggle = 1;
    mlSetEngineStartKey(p.d, 1);
    p.tick();
    EXPECT_EQ(p.d->fm.gearStep, 0);
    EXPECT_EQ(p.d->fm.reverseToggle, 0);
    EXPECT_EQ(p.d->fm.startKey, 0);
    p.d->fm.gearStep = -1;
    p.tick();
    EXPECT_EQ(p.d->fm.gearStep, 0);
}

// No start without fuel or with an engine damaged past its third level; a hooked vehicle's
// running engine is stopped.
TEST(MlEngineStart, FuelDamageAndHook)
{
    struct Row {
        const char* name;
        void (*set)(Plant&);
    } const rows[] = {
        {"empty tank", [](Plant& p) { p.fuel.contents = 0; p.c[0].mass = 0; }},
        {"no tank", [](Plant& p) { p.engine.fuelTank[0] = nullptr; }},
        {"damaged", [](Plant& p) { p.c[2].damage = 3000.5; }},
    };
    {
        Plant p; // at its third damage level exactly it still starts
        p.c[2].damage = 3000;
        p.tick();
        mlSetEngineStartKey(p.d, 1);
        p.tick();
        EXPECT_EQ(p.d->fm.startLatch, 1);
    }
    for (const Row& r : rows) {
        Plant p;
        r.set(p);
        p.tick();
        mlSetEngineStartKey(p.d, 1);
        p.tick();
        EXPECT_EQ(p.d->fm.startLatch, 0) << r.name;
        EXPECT_EQ(p.crank(), 0) << r.name;
    }
    Plant p;
    p.tick();
    p.engine.running = 1;
    p.prop.rpm = 800;
    p.d->hooked = 1;
    p.tick();
    EXPECT_EQ(p.engine.running, 0);
}

TEST(MlEngineStart, FindEngineAndQueries)
{
    Plant p;
    EXPECT_EQ(mlFindEngine(p.d, -1), &p.c[2]);
    EXPECT_EQ(mlFindEngine(p.d, 1), &p.c[2]);
    EXPECT_EQ(mlFindEngine(p.d, 2), nullptr);
    EXPECT_EQ(mlFindEngine(nullptr, 1), nullptr);
    p.engine.running = 1;
    p.prop.rpm = 599;
    EXPECT_EQ(mlEngineRunning(p.d, 1), 0);
    p.prop.rpm = 600;
    EXPECT_EQ(mlEngineRunning(p.d, -1), 1);
    int out = 7;
    EXPECT_EQ(mlEngineStartState(nullptr, &out, 1), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(mlEngineStartState(p.d, &out, 3), 0);
    EXPECT_EQ(out, 0);
}

} // namespace
