#include "veh/fmengine.h"

#include "core/loc.h"
#include "core/rand.h"
#include "fx/fx.h"
#include "fx/visdam.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "ui/uiloc.h"
#include "veh/fmairfoil.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"
#include "vehdata_fixture.h"

#include <gmock/gmock.h>

#include "hud/gauges.h"

#include <cmath>

using ::testing::ElementsAre;

namespace {

std::vector<std::string> engineMessages()
{
    std::vector<std::string> out;
    for (const std::string& l : netJournalLines())
        if (l.rfind("fmEngineMessage ", 0) == 0)
            out.push_back(l.substr(16));
    return out;
}

// An engine, its propeller, a fuel tank and a WEP tank, linked as the component reader links them.
struct Plant {
    VehicleComponent c[4] = {};
    EngineData engine{}, prop{}, fuel{}, wep{};
    EngineType T{};
    Vehicle vehicle;
    VehicleModelData* model = new VehicleModelData{};
    Plant()
    {
        EngineData* d[4] = {&engine, &prop, &fuel, &wep};
        const int kinds[4] = {ENGINE_ENGINE, ENGINE_PROPELLER, ENGINE_FUELTANK, ENGINE_WEPTANK};
        for (int i = 0; i < 4; ++i) {
            c[i].type = VEH_COMP_ENGINE;
            c[i].detail = d[i];
            d[i]->kind = kinds[i];
            d[i]->engineNumber = 1;
            d[i]->type = &T;
        }
        c[2].mass = 200;
        c[3].mass = 20;
        fuel.tankNumber = 1;
        engine.propeller = &c[1];
        engine.fuelTank[0] = &c[2];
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
        T.superchargerType = 1;
        T.speed1MilBoost = 1.2;
        T.speed1WepBoost = 1.4;
        T.speed1CritAlt = 4000;
        T.speed1EffTop = 0.9;
        T.maxSafeRpm = 3000;
        T.maxWepTime = 300;
        T.wepConsumption = 1.0 / 300;
        vehicle.modelData = model;
    }
    ~Plant() { delete model; }
    void tick(double throttle, int wepKey = 0, double altitude = 0, int stepMs = 20, const double flow[3] = nullptr)
    {
        static const double still[3] = {0, 60, 0};
        const double* f = flow ? flow : still;
        FmEngineInputs in{throttle, 0, 0, 0, 0, 0, 0, 0, wepKey};
        double F[3], M[3];
        const double w[3] = {};
        for (int i : {2, 3, 0, 1}) // tanks first, as a component file lists them
            fmUpdateEngineSystems(F, M, &c[i], f, altitude, stepMs, w, in, nullptr, nullptr, &vehicle, now, 1.0);
        now += uint32_t(stepMs);
    }
    uint32_t now = 1000;
};

class Engines : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        randSeed(61);
        netJournalClear();
        // The engine texts as a language has them: the numbered ones with the engine's place.
        auto set = [](int n, const std::string& text) {
            const std::string ascii = text + std::to_string(n);
            uiLocSetForTest(locFormatChat(0, uint32_t(n)), std::u16string(ascii.begin(), ascii.end()).c_str());
        };
        for (int n : {16, 17, 18, 846, 847})
            set(n, "Engine %d: t");
        for (int n : {19, 23, 24, 27, 28, 29})
            set(n, "t");
    }
    void TearDown() override
    {
        uiLocClearForTest();
        VehDataTest::TearDown();
    }
};

// The engine file: sections, the WEP consumption from the WEP time, the safe rpm from the last
// base or WEP rpm, an unknown engine type word and the two unused rows reported.
TEST_F(Engines, EngineFile)
{
    write("vehicles/e/fighter.eng",
          "# engines\n[v12]\ntype propeller\nbasehprpm 2700\nweprpm 3000\nmaxweptime 60\nfuelperhphour 3600\n"
          "superchargetype twospeed\nweptype methanolwater\nmanifoldunits inhg\nexhaustthrustangle 90\n"
          "neg_g_fuel_cutout 1\nnot_used 4\n[radial]\ntype jet\nbasehprpm 2000\nmaxsaferpm 2500\nweprpm 2600\n");
    EngineTypeList* list = nullptr;
    capture();
    ASSERT_EQ(fmReadEngineTypes(&list, "fighter.eng", "vehicles\\e"), 0);
    EXPECT_THAT(messages(), ElementsAre("Unidentified variable not_used in file fighter.eng",
                                        "Engine type jet not recognized in file vehicles\\e\\fighter.eng"));
    ASSERT_EQ(list->count, 2);
    const EngineType& a = list->types[0];
    const EngineType& b = list->types[1];
    EXPECT_STREQ(a.name, "v12");
    EXPECT_EQ(a.kind, 1);
    EXPECT_DOUBLE_EQ(a.wepConsumption, 1.0 / 60);
    EXPECT_EQ(a.maxSafeRpm, 3000);
    EXPECT_DOUBLE_EQ(a.fuelPerHpSec, 1);
    EXPECT_EQ(a.superchargerType, 2);
    EXPECT_EQ(a.wepType, 2);
    EXPECT_EQ(a.manifoldUnits, 2);
    EXPECT_NEAR(a.exhaustThrustAngle, 1.5707963, 1e-6);
    EXPECT_EQ(a.negGFuelCutout, 1);
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(b.maxSafeRpm, 2600);
    EXPECT_EQ(b.wepConsumption, 0);

    // Component keys: prefix engine types, links, clamped gear counts, fuel burn locations.
    VehicleComponent comps[3] = {};
    std::snprintf(comps[0].name, 32, "engine1");
    std::snprintf(comps[1].name, 32, "propeller1");
    std::snprintf(comps[2].name, 32, "fueltank1");
    VehicleComponentTable table{3, comps};
    EngineData e{};
    struct Row {
        const char *key, *value;
    } const rows[] = {{"enginetype", "rad"},          {"propellercomponent", "prop"}, {"fueltank2component", "fuel"},
                      {"numforwardgears", "40"},      {"numreversegears", "-2"},      {"gear16ratio", "1.5"},
                      {"fuelburncomponent8", "wing"}, {"transtype", "epicyclic"},     {"fueltanktype", "bag_with_goodselfsealing"}};
    for (const Row& r : rows)
        ASSERT_EQ(fmReadEngineComponents(&e, r.key, r.value, list, &table, "engine1", nullptr, nullptr), 0);
    EXPECT_EQ(e.type, &list->types[1]);
    EXPECT_EQ(e.oilLevel, 1.0);
    EXPECT_EQ(e.propeller, &comps[1]);
    EXPECT_EQ(e.fuelTank[1], &comps[2]);
    EXPECT_EQ(e.forwardGears, 16);
    EXPECT_EQ(e.reverseGears, 0);
    EXPECT_EQ(e.gearRatio[15], 1.5);
    EXPECT_STREQ(e.fuelBurn[7], "wing");
    EXPECT_EQ(e.transType, 3);
    EXPECT_EQ(e.fuelTankType, 5);
    capture();
    fmReadEngineComponents(&e, "enginetype", "jumo", list, &table, "engine1", nullptr, nullptr);
    fmReadEngineComponents(&e, "oiltankcomponent", "oil", list, &table, "engine1", nullptr, nullptr);
    fmReadEngineComponents(&e, "propairfoil", "x", list, &table, "engine1", nullptr, nullptr);
    fmReadEngineComponents(&e, "wobble", "x", list, &table, "engine1", nullptr, nullptr);
    EXPECT_THAT(messages(), ElementsAre("Unable to find engine type jumo in component engine1",
                                        "Unable to find component called oil stated in component engine1",
                                        "Attempting to add a propellor airfoil with no airfoils in vehicle!",
                                        "Unidentified variable wobble in component engine1"));
    EXPECT_EQ(e.type, nullptr);
    EXPECT_STREQ(e.typeName, "");
    EXPECT_EQ(fmReadEngineComponents(&e, "tanknum", "1", nullptr, &table, "x", nullptr, nullptr), 1);
    int32_t kind = 0;
    EXPECT_EQ(fmReadEngineKind(&kind, "gearbox", list), 0);
    EXPECT_EQ(kind, ENGINE_GEARBOX);
    fmDeleteEngineTypeList(list);
}

// The engine texts are the language's, by number: entry 0 too; a number the language lacks shows
// as its key in question marks; no number below 0; two texts held at once stay apart.
TEST_F(Engines, EngineTextsAreTheLanguagesTexts)
{
    uiLocSetForTest("loc.ui.0", u"t0");
    EXPECT_STREQ(fmEngineText(0), "t0");
    EXPECT_STREQ(fmEngineText(19), "t19");
    EXPECT_STREQ(fmEngineText(12345), "?loc.ui.12345?");
    EXPECT_STREQ(fmEngineText(-1), "");
    const char* a = fmEngineText(16);
    const char* b = fmEngineText(17);
    EXPECT_STREQ(a, "Engine %d: t16");
    EXPECT_STREQ(b, "Engine %d: t17");
}

// Engine texts are never formats: the number replaces one "%d", any other "%" prints as written;
// within a tick a repeat is suppressed unless it is numbered for another engine.
TEST_F(Engines, MessagesAreNeverFormats)
{
    fmBeginEngineMessages();
    fmEngineMessageNumbered("Engine %d %s at 100%", 2);
    fmEngineMessageNumbered("Engine %d %s at 100%", 2);
    fmEngineMessageNumbered("Engine %d %s at 100%", 3);
    fmEngineMessage("Gear");
    fmEngineMessage("Gear");
    fmEndEngineMessages();
    fmEngineMessage("Gear");
    EXPECT_THAT(engineMessages(), ElementsAre("Engine 2 %s at 100%", "Engine 3 %s at 100%", "Gear", "Gear"));
}

// WEP key presses with a filled WEP tank: WEP, injected WEP, WEP, military, with their texts.
TEST_F(Engines, WepKeyCycle)
{
    Plant p;
    p.engine.wepTank = &p.c[3];
    p.engine.running = 1;
    p.prop.rpm = 2000;
    p.tick(1);
    std::vector<int> modes;
    for (int i = 0; i < 4; ++i) {
        p.tick(1, 1);
        modes.push_back(p.engine.powerMode);
        p.tick(1, 0);
    }
    EXPECT_THAT(modes, ElementsAre(1, 5, 1, 2));
    std::vector<std::string> wep;
    for (const std::string& m : engineMessages())
        if (m != "t28")
            wep.push_back(m);
    EXPECT_THAT(wep, ElementsAre("Engine 1: t846", "Injected Wep On", "Injected WEP Off, WEP On", "Engine 1: t847"));
    // Injected WEP drains the tank.
    p.tick(1, 1);
    p.tick(1, 0);
    p.tick(1, 1);
    EXPECT_EQ(p.engine.powerMode, 5);
    const double before = p.wep.contents;
    p.tick(1);
    EXPECT_LT(p.wep.contents, before);
}

// A two-speed supercharger crossing its shift altitude prints text 29 once; a single-speed one
// at its critical altitude at military rpm and full throttle gives the first-speed boost.
TEST_F(Engines, Supercharger)
{
    Plant p;
    p.T.superchargerType = 2;
    p.T.shiftAlt = 5000;
    p.T.speed2MilBoost = 1.5;
    p.T.speed2CritAlt = 8000;
    p.engine.stage = 1;
    p.engine.running = 1;
    p.prop.rpm = 2500;
    fmBeginEngineMessages();
    for (int i = 0; i < 5; ++i)
        p.tick(1, 0, 4900);
    for (int i = 0; i < 5; ++i)
        p.tick(1, 0, 5100);
    EXPECT_EQ(p.engine.stage, 2);
    EXPECT_THAT(engineMessages(), ElementsAre("t29"));
    fmEndEngineMessages();

    EngineData e{};
    EngineType T{};
    T.superchargerType = 1;
    T.speed1MilBoost = 1.2;
    T.speed1CritAlt = 4000;
    T.milRpm = 2700;
    e.stage = 1;
    e.rpm = 2700;
    double limit = 0, rho0 = 0;
    fmSuperchargerLimit(&limit, 4000, &e, &T);
    fmAirDensity(0, &rho0);
    EXPECT_NEAR(limit, rho0 * 1.2, 1e-12);
}

// The starter at rest gives its full power; the engine then catches, idles, and at full
// throttle the governed propeller holds the target within 10 rpm.
TEST_F(Engines, StartsIdlesAndSettles)
{
    Plant p;
    p.prop.governed = 1;
    p.prop.diameter = 3.2;
    p.prop.area = 1.2;
    p.prop.efficiency = 0.9;
    p.prop.response = 20;
    p.prop.minAngle = 5;
    p.prop.maxAngle = 60;
    p.prop.flywheelInertia = 10;
    AirfoilType blade{};
    for (int d = -180; d < 180; ++d) {
        const double a = d * 0.01745329238474369;
        blade.base.c[d + 180][0] = float(std::abs(d) <= 15 ? 6.283 * a : 2 * std::sin(a) * std::cos(a));
        blade.base.c[d + 180][1] = float(0.01 + 1.5 * std::sin(a) * std::sin(a));
    }
    p.prop.propAirfoil = &blade;
    p.model->fm.ignition[0] = 1;
    p.model->fm.starter[0] = 1;
    double F[3], M[3];
    const double w[3] = {}, flow[3] = {0, 0, 0};
    FmEngineInputs in{0, 0, 0, 0, 0, 0, 0, 0, 0};
    fmUpdateEngineSystems(F, M, &p.c[0], flow, 0, 20, w, in, nullptr, nullptr, &p.vehicle, 1000, 1);
    EXPECT_NEAR(p.prop.power, 20 * FM_WATTS_PER_HP, 1e-6);
    int ticks = 0;
    while (!p.engine.running && ticks < 3000) {
        p.tick(0, 0, 0, 20, flow);
        ++ticks;
    }
    ASSERT_TRUE(p.engine.running) << "no start in " << ticks << " ticks";
    p.model->fm.starter[0] = 0;
    for (int i = 0; i < 500; ++i)
        p.tick(0, 0, 0, 20, flow);
    EXPECT_TRUE(p.engine.running);
    EXPECT_GT(p.prop.rpm, p.T.criticalRpm);
    for (int i = 0; i < 3000; ++i)
        p.tick(1, 0, 0, 20, flow);
    EXPECT_TRUE(p.engine.running);
    EXPECT_NEAR(p.prop.rpm, p.prop.targetRpm, 10);
    EXPECT_EQ(p.prop.targetRpm, p.T.climbRpm);
    EXPECT_LT(p.fuel.contents, 200);
    // Out of fuel: the engine stops on the next tick.
    p.fuel.contents = 0;
    p.tick(1, 0, 0, 20, flow);
    EXPECT_FALSE(p.engine.running);
}

// A ship whose engine stops (out of fuel) stops its wake and screw effects, once; an aircraft's
// engine stopping leaves its effect record alone.
TEST_F(Engines, ShipEngineStopEndsTheWake)
{
    ASSERT_EQ(visdamInit(), 1);
    for (int category : {VEH_TYPE_SEA, VEH_TYPE_AIR}) {
        Plant p;
        VehicleType type{};
        type.Type = category;
        p.vehicle.type = &type;
        ASSERT_EQ(visdamCreateVehicleRecord(&p.vehicle, &p.vehicle.visDamageId), 1);
        VisDamageRecord* r = visdamGetRecord(p.vehicle.visDamageId);
        r->wake[0] = 41;
        r->wake[1] = 42;
        p.engine.running = 1;
        p.prop.rpm = 800;
        p.tick(0.5);
        ASSERT_TRUE(p.engine.running);
        const int killed = fxKilledInstances();
        p.tick(0.5);
        EXPECT_EQ(fxKilledInstances(), killed);
        p.fuel.contents = 0;
        p.tick(0.5);
        ASSERT_FALSE(p.engine.running);
        p.tick(0.5); // the stop is seen on the tick after
        p.tick(0.5);
        const bool sea = category == VEH_TYPE_SEA;
        EXPECT_EQ(fxKilledInstances() - killed, sea ? 2 : 0) << category;
        EXPECT_EQ(r->wake[0], sea ? 0 : 41);
        visdamReleaseRecord(p.vehicle.visDamageId, &p.vehicle);
    }
    visdamKill();
}

// Fuel tanks: a tank of mass 0 is empty and never leaks; a good self-sealing bag holed once
// stops leaking 20 s after the hit; a tank without a number has no gauge but follows its mass.
TEST_F(Engines, TanksLeakAndSeal)
{
    Plant p;
    VehicleComponent& tank = p.c[2];
    p.fuel.fuelTankType = 5;
    tank.damageLevels[0] = 10;
    tank.damageLevels[1] = 20;
    tank.damageLevels[2] = 30;
    tank.damageLevels[3] = 40;
    p.tick(0);
    ASSERT_EQ(p.fuel.fullContents, 200);
    tank.slotHits[0] = 1;
    tank.slotDamage[0] = 25; // damage state 2
    p.tick(0);
    tank.slotHits[0] = 0;
    EXPECT_EQ(p.fuel.sealed, 0);
    EXPECT_EQ(p.fuel.leaking, 1);
    int sealedAt = -1;
    for (int i = 0; i < 1100 && sealedAt < 0; ++i) {
        p.tick(0);
        if (!p.fuel.leaking)
            sealedAt = i;
    }
    EXPECT_EQ(p.fuel.sealed, 2);
    EXPECT_NEAR(sealedAt * 20, 20000, 40);
    EXPECT_NEAR(tank.mass, p.fuel.contents, 1e-9);

    Plant q;
    q.c[2].mass = 0;
    q.c[2].damageLevels[3] = 1;
    q.c[2].damage = 5;
    q.tick(0);
    EXPECT_EQ(q.fuel.leaking, 0);
    EXPECT_EQ(q.c[2].mass, 0);
    EXPECT_TRUE(std::isfinite(q.c[2].inertiaRoll));

    // An oil tank past level 3 whose level 4 is 0 leaks 1.0 a second.
    EngineData oil{};
    oil.kind = ENGINE_OILTANK;
    oil.tankNumber = 1;
    VehicleComponent k{};
    k.type = VEH_COMP_ENGINE;
    k.detail = &oil;
    k.mass = 10;
    k.damageLevels[2] = 5;
    k.damage = 6;
    double F[3], M[3];
    const double w[3] = {}, flow[3] = {};
    FmEngineInputs in{};
    fmUpdateEngineSystems(F, M, &k, flow, 0, 1000, w, in, nullptr, nullptr, nullptr, 0, 1);
    EXPECT_DOUBLE_EQ(oil.contents, 9);
}

// Manual pitch: from military rpm "down" gives climb then economy, "up" goes back; spin 0 gives
// no reaction torque.
TEST_F(Engines, ManualPitchAndSpinZero)
{
    EngineType T{};
    T.milRpm = 2700;
    T.climbRpm = 2400;
    T.econRpm = 2000;
    T.idleRpm = 600;
    T.propGearRatio = 0.5;
    EngineData p{};
    p.type = &T;
    p.area = 1;
    p.diameter = 3;
    p.flywheelInertia = 5;
    p.engineNumber = 1;
    VehicleComponent k{};
    k.type = VEH_COMP_ENGINE;
    k.detail = &p;
    double F[3], M[3];
    const double w[3] = {}, flow[3] = {};
    std::vector<double> targets;
    for (int input : {0, -1, 0, -1, 0, 1, 0, 1}) {
        fmPropeller(F, M, &p, &k, 0, flow, 20, w, input, 1, nullptr);
        if (input != 0)
            targets.push_back(p.targetRpm);
    }
    EXPECT_THAT(targets, ElementsAre(2400, 2000, 2400, 2700));
    p.area = 0;
    F[1] = 5;
    EXPECT_EQ(fmPropeller(F, M, &p, &k, 0, flow, 20, w, 0, 1, nullptr), 1);
    EXPECT_EQ(F[1], 0);
    EXPECT_THAT(engineMessages(), ElementsAre("Engine 1: t17", "Engine 1: t18", "Engine 1: t17", "Engine 1: t16"));

    Plant q;
    q.T.propSpinDirection = 0;
    q.engine.running = 1;
    q.prop.rpm = 2000;
    double F2[3], M2[3];
    const double w2[3] = {};
    FmEngineInputs in{1, 0, 0, 0, 0, 0, 0, 0, 0};
    fmUpdateEngineSystems(F2, M2, &q.c[0], flow, 0, 20, w2, in, nullptr, nullptr, &q.vehicle, 0, 1);
    EXPECT_EQ(M2[0], 0);
    q.T.propSpinDirection = -1;
    fmUpdateEngineSystems(F2, M2, &q.c[0], flow, 0, 20, w2, in, nullptr, nullptr, &q.vehicle, 0, 1);
    EXPECT_NE(M2[0], 0);
}

// The automatic gearbox, run as the ticks run it (gearbox, then the clutch that asks for the next
// tick's change) with the wheels' side turning at a given speed: a gear up once the shaft reaches
// the military revolutions, a second after the last change and not before; a gear down once the
// gear below would turn at 0.8 of them or less; never out of neutral, never without the mode.
TEST_F(Engines, AutomaticGearboxChangesByTheShaftsRevolutions)
{
    EngineType T{};
    T.idleRpm = 600;
    T.milRpm = 2600;
    T.wepRpm = 2800;
    VehicleComponent comps[3] = {};
    EngineData clutch{}, box{}, trans{};
    for (int i = 0; i < 3; ++i)
        comps[i].type = VEH_COMP_ENGINE;
    comps[0].detail = &clutch;
    comps[1].detail = &box;
    comps[2].detail = &trans;
    clutch.propeller = &comps[1];
    box.propeller = &comps[2];
    clutch.type = &T;
    clutch.clutchForce = 1000;
    clutch.clutchEnd = 1;
    clutch.flywheelInertia = 2;
    box.forwardGears = 4;
    box.reverseGears = 1;
    const double ratios[] = {35, 25, 15, 10};
    std::copy(std::begin(ratios), std::end(ratios), box.gearRatio);
    box.reverseRatio[0] = 35;
    uint32_t now = 10000;
    // Ticks at a wheel speed (rpm of the transmission): the gears engaged, one a tick.
    const auto run = [&](double wheelRpm, int ticks, int automatic = 1) {
        std::vector<int> gears;
        for (int i = 0; i < ticks; ++i, now += 20) {
            trans.rpm = wheelRpm;
            fmGearbox(&box, &comps[1], 0, 0, automatic, now);
            clutch.rpm = box.rpm;
            fmClutch(&clutch, &comps[0], 1, 20, automatic);
            gears.push_back(box.engagedGear);
        }
        return gears;
    };
    const auto firstOf = [](const std::vector<int>& g, int gear) {
        return int(std::find(g.begin(), g.end(), gear) - g.begin());
    };
    // Neutral stays neutral however fast the shaft turns.
    EXPECT_EQ(run(200, 200), std::vector<int>(200, 0));
    box.selectedGear = 1;
    // Just under the military revolutions in first (35 x 74 = 2590): first it stays.
    EXPECT_EQ(run(74, 200), std::vector<int>(200, 1));
    // At them (35 x 75 = 2625): second, by itself, once the first gear has settled; then third
    // waits out the change and the second's settle before its own turn comes.
    ::testing::internal::CaptureStderr();
    std::vector<int> up = run(75, 10);
    EXPECT_LE(firstOf(up, 2), 3) << "first had settled long since";
    up = run(110, 150); // 25 x 110 = 2750
    const std::string changes = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(changes.find("Gearbox gear 2 engaged by itself"), std::string::npos) << changes;
    EXPECT_NE(changes.find("Gearbox gear 3 engaged by itself"), std::string::npos) << changes;
    const int third = firstOf(up, 3);
    EXPECT_GT(third, (500 + 1000) / 20 - 10) << "changed before the last change had settled";
    EXPECT_LT(third, 150);
    EXPECT_EQ(box.engagedGear, 3);
    // In third at 15 x 110 = 1650: second would turn 2750, over 0.8 of the military: it holds.
    EXPECT_EQ(run(110, 150), std::vector<int>(150, 3));
    // Slowed until second would turn 25 x 83 = 2075 (under 2080): down to second, then it holds.
    std::vector<int> down = run(83, 150);
    EXPECT_EQ(box.engagedGear, 2);
    EXPECT_EQ(std::count(down.begin(), down.end(), 1), 0);
    // Stopped: down gear by gear to first, never to neutral.
    down = run(0, 300);
    EXPECT_EQ(box.engagedGear, 1);
    // Without the automatic mode the gear is the driver's alone.
    EXPECT_EQ(run(200, 200, 0), std::vector<int>(200, 1));
    // The driver's own step in the automatic mode is logged as his.
    ::testing::internal::CaptureStderr();
    fmGearbox(&box, &comps[1], 1, 0, 1, now);
    const std::string own = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(own.find("Gearbox gear 2 engaged"), std::string::npos) << own;
    EXPECT_EQ(own.find("by itself"), std::string::npos) << own;
    // An engine type without its revolutions asks for no change.
    T.milRpm = T.wepRpm = 0;
    EXPECT_EQ(run(200, 200), std::vector<int>(200, 2));
}

// Drive train: the automatic clutch's points at idle 600 in first gear, the lever's three phases,
// a clutch-and-brake transmission with the left lever fully pulled, and both levers pulled.
TEST_F(Engines, DriveTrain)
{
    EngineType T{};
    T.idleRpm = 600;
    VehicleComponent comps[5] = {};
    EngineData clutch{}, box{}, trans{};
    VehicleGear w1{}, w2{};
    for (int i = 0; i < 3; ++i)
        comps[i].type = VEH_COMP_ENGINE;
    comps[0].detail = &clutch;
    comps[1].detail = &box;
    comps[2].detail = &trans;
    comps[3].type = comps[4].type = VEH_COMP_GEAR;
    comps[3].detail = &w1;
    comps[4].detail = &w2;
    clutch.propeller = &comps[1];
    box.propeller = &comps[2];
    trans.driveWheel[0] = &comps[3];
    trans.driveWheel[1] = &comps[4];
    clutch.type = &T;
    clutch.clutchForce = 1000;
    clutch.clutchEnd = 1;
    clutch.flywheelInertia = 2;
    box.engagedGear = 1;
    for (const auto& [rpm, want] : {std::pair{650.0, 0.0}, {750.0, 0.5}, {850.0, 1.0}}) {
        clutch.rpm = rpm;
        gaugeSetClutch(-1);
        ASSERT_EQ(fmClutch(&clutch, &comps[0], 0.3, 20, 1), 0);
        float shown = -1;
        cockpitGetVariable(&shown, cockpitVariableId("clutch"), 0);
        EXPECT_NEAR(shown, want, 1e-4) << rpm; // the clutch gauge
    }
    // No flywheel: the revolutions stay.
    clutch.flywheelInertia = 0;
    clutch.rpm = 800;
    fmClutch(&clutch, &comps[0], 1, 20, 0);
    EXPECT_EQ(clutch.rpm, 800);

    // Shifting without the clutch on a plain gearbox prints text 19 and keeps the gear.
    box.forwardGears = 4;
    box.reverseGears = 1;
    box.gearRatio[0] = 3;
    box.gearRatio[1] = 2;
    box.selectedGear = box.engagedGear = box.effectiveGear = 1;
    box.lever[0] = 0;
    box.lever[1] = 0;
    netJournalClear();
    fmGearbox(&box, &comps[1], 1, 0, 0, 10000);
    EXPECT_EQ(box.selectedGear, 1);
    EXPECT_THAT(engineMessages(), ElementsAre("t19"));
    // With the clutch out: second gear; the lever goes to the middle of its row, across, into
    // the gear: 125, 250 and 125 ms.
    box.clutchDisengaged = 1;
    fmGearbox(&box, &comps[1], 1, 0, 0, 20000);
    EXPECT_EQ(box.engagedGear, 2);
    struct Phase {
        uint32_t t;
        float x, y;
    } const phases[] = {{20000 + 125, 0, 0.5f}, {20000 + 250, 0, 0.5f}, {20000 + 375, 0, 0.5f}, {20000 + 500, 0, 1}};
    for (const Phase& ph : phases) {
        fmGearbox(&box, &comps[1], 0, 0, 0, ph.t);
        EXPECT_NEAR(box.lever[0], ph.x, 1e-6) << ph.t;
        EXPECT_NEAR(box.lever[1], ph.y, 1e-6) << ph.t;
    }
    fmGearbox(&box, &comps[1], 0, 0, 0, 20000 + 62);
    EXPECT_NEAR(box.lever[1], 0.248, 1e-4);
    EXPECT_EQ(box.effectiveGear, 2);

    // Clutch and brake.
    trans.transType = 2;
    trans.power = 1000;
    w1.spin = w2.spin = 0.5;
    fmTransmission(&trans, &comps[2], 20, 1.0, 0);
    EXPECT_EQ(w1.driveTorque, 0);
    EXPECT_EQ(w2.driveTorque, 1000);
    fmTransmission(&trans, &comps[2], 20, 1.0, 1.0);
    EXPECT_EQ(w1.driveTorque, 500);
    EXPECT_EQ(w2.driveTorque, 500);
    fmTransmission(&trans, &comps[2], 20, 0, 0);
    EXPECT_EQ(w1.driveTorque, 500);
    // Epicyclic in gear: the left lever fully pulled sends all to wheel 2, both pulled split.
    trans.transType = 3;
    trans.neutral = 0;
    fmTransmission(&trans, &comps[2], 20, 1.0, 0);
    EXPECT_EQ(w1.driveTorque, 0);
    EXPECT_EQ(w2.driveTorque, 1000);
    fmTransmission(&trans, &comps[2], 20, 1.0, 1.0);
    EXPECT_EQ(w1.driveTorque, 500);
    // In neutral the levers steer: opposite torques and a steering factor.
    trans.neutral = 1;
    fmTransmission(&trans, &comps[2], 20, 0.5, 0);
    EXPECT_EQ(w1.driveTorque, -w2.driveTorque);
    EXPECT_LT(w1.driveTorque, 0);
    EXPECT_DOUBLE_EQ(trans.steeringFactor, 0.5);
}

} // namespace
