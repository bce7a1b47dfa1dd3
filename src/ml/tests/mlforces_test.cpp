// The own vehicle's airfoil update (which airfoils act, overspeed damage and jams) and the frame's
// damage sounds over the dummy sound driver.
#include "ml/mlforces.h"

#include "sound/tests/sound_fixture.h"

#include "app/gmlp.h"
#include "hud/pers.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "world/ob.h"
#include "veh/fmairfoil.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr double kDeg = 0.01745329238474369;

// One airfoil of a thin section (2 pi alpha, a flat plate past 15 degrees) in a record of its own.
struct Wing {
    AirfoilType type{};
    AirfoilData air{};
    VehicleComponent part{};
    VehicleComponentTable table{1, &part};
    VehicleModelData* d = new VehicleModelData{};

    explicit Wing(int kind)
    {
        mlInitModelData(d);
        for (int a = -180; a < 180; ++a) {
            const double r = a * kDeg;
            type.base.c[a + 180][0] = float(std::abs(a) <= 15 ? 2 * M_PI * r : 2 * std::sin(r) * std::cos(r));
            type.base.c[a + 180][1] = float(0.008 + 1.8 * std::sin(r) * std::sin(r));
        }
        type.up = type.down = type.base;
        type.stallPosStart = 40;
        type.stallPosFull = 50;
        type.stallNegStart = -40;
        type.stallNegFull = -50;
        type.mdivNeutral = type.mdivPos10 = type.mdivNeg10 = 0.9;
        air.kind = kind;
        air.type = &type;
        air.area = 2;
        air.chord = 1.6;
        air.innerChord = 1.8;
        air.outerChord = 1.4;
        air.aspectRatio = 6;
        air.span = 10;
        air.liftMultiplier = 1;
        part.type = VEH_COMP_AIRFOIL;
        part.detail = &air;
        part.position[0] = 2;
        part.mass = 100;
        for (int i = 0; i < 4; ++i)
            part.damageLevels[i] = 1000.0 * (i + 1);
        d->components = &table;
        d->totalMass = 1000;
        d->inertia[0] = d->inertia[1] = d->inertia[2] = 1000;
        d->fm.groundEffectOff = 1;
        // 100 m/s, 5 degrees up into the wing.
        d->state.velocity[1] = 100 * std::cos(5 * kDeg);
        d->state.velocity[2] = 100 * std::sin(5 * kDeg);
    }
    ~Wing()
    {
        d->components = nullptr;
        mlFreeModelData(d);
    }
    // One tick; the size of the force it added.
    double tick()
    {
        d->force[0] = d->force[1] = d->force[2] = 0;
        mlUpdateAirfoil(&part, d, 20);
        return std::hypot(d->force[0], d->force[1], d->force[2]);
    }
};

// Canopy, gear and deploy airfoils act only with the canopy open, the gear not up and the bomb
// bay open; any other kind always.
TEST(MlUpdateAirfoil, MovingPartsActOnlyWhenOut)
{
    struct Row {
        int kind;
        void (*out)(VehicleModelData*, int);
    } const rows[] = {
        {AIRFOIL_CANOPY, [](VehicleModelData* d, int on) { d->fm.canopyPosition[3] = on ? 0.5 : 0; }},
        {AIRFOIL_GEAR, [](VehicleModelData* d, int on) { d->gearPosition = on ? 0.2 : 0; }},
        {AIRFOIL_DEPLOY, [](VehicleModelData* d, int on) { d->bombBayOpen = on; }},
        {AIRFOIL_NORMAL, [](VehicleModelData*, int) {}},
    };
    for (const Row& r : rows) {
        Wing w(r.kind);
        w.air.positionIndex = 3;
        r.out(w.d, 0);
        const double in = w.tick();
        r.out(w.d, 1);
        const double out = w.tick();
        if (r.kind == AIRFOIL_NORMAL)
            EXPECT_GT(in, 1000) << r.kind;
        else
            EXPECT_EQ(in, 0) << r.kind;
        EXPECT_GT(out, 1000) << r.kind;
    }
}

// Flaps at 0.5 above their damage speed gain 80 a tick, raise the flap wind (louder with damage)
// and shake the view; past damage level 3 they jam and the wind is at full volume.
TEST(MlUpdateAirfoil, FlapsOverspeedDamageAndJam)
{
    Wing w(AIRFOIL_FLAP);
    w.air.maxDamageSpeed = 90;
    w.d->flapPosition = 0.4;
    w.tick();
    EXPECT_EQ(w.part.damage, 0);
    EXPECT_EQ(w.d->fm.flapWindOn, 0);
    w.d->flapPosition = 0.5;
    w.tick();
    EXPECT_DOUBLE_EQ(w.part.damage, 80);
    EXPECT_EQ(w.d->fm.flapWindOn, 1);
    EXPECT_FLOAT_EQ(w.d->fm.flapWindVolume, float(0.75 * 80 / 4000 + 0.25));
    // Below the damage speed nothing more.
    w.d->state.velocity[1] = 80;
    w.d->state.velocity[2] = 0;
    mlBeginComponentTick(w.d);
    w.tick();
    EXPECT_DOUBLE_EQ(w.part.damage, 80);
    EXPECT_EQ(w.d->fm.flapWindOn, 0);
    w.d->state.velocity[1] = 100;
    int ticks = 1;
    while (!w.air.jammed && ticks < 100) {
        w.tick();
        ++ticks;
    }
    // 3000 is level 3: it jams on the tick after the damage passed it.
    EXPECT_EQ(ticks, 39);
    EXPECT_DOUBLE_EQ(w.part.damage, 3040);
    EXPECT_EQ(w.d->fm.flapsJammed, 1);
    EXPECT_FLOAT_EQ(w.d->fm.flapWindVolume, 1.0f);
    w.tick();
    EXPECT_DOUBLE_EQ(w.part.damage, 3040); // a jammed flap takes no more
}

// Gear out above its damage speed rattles, damages itself and the linked gear leg.
TEST(MlUpdateAirfoil, GearOverspeedRattles)
{
    Wing w(AIRFOIL_GEAR);
    w.air.maxDamageSpeed = 50;
    w.d->gearPosition = 0.05;
    w.tick();
    EXPECT_EQ(w.part.damage, 0); // not yet out enough to be damaged
    EXPECT_EQ(w.d->fm.rattleOn, 1);
    w.d->gearPosition = 1;
    w.tick();
    EXPECT_DOUBLE_EQ(w.part.damage, 80);
    EXPECT_FLOAT_EQ(w.d->fm.rattleVolume, float(0.75 * 80 / 4000 + 0.25));
}

void writeWav(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t samples = 2205;
    f.write("RIFF", 4);
    u32(36 + samples * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        u16(uint16_t(int16_t(8000 * std::sin(i * 0.1))));
}

class DamageSounds : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        dir_ = std::filesystem::path(::testing::TempDir()) / ("mlsounds_" + std::to_string(getpid()));
        for (const char* n : {"sounds/maxgoverstress.wav", "sounds/rattle.wav", "sounds/flapwind.wav",
                              "sounds/geardmg.wav", "wind.wav", "stall.wav", "gear.wav", "flaps.wav"})
            writeWav(dir_ / n);
        fsSetLooseDataDir(dir_.string());
        ASSERT_TRUE(startDummy());
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        persResetCrewConditions(); // full hearing
        gmlpFrameTime = 1000;
        sndSlotInit();
        vehSetBailedOutStandIn(0);
        netJournalClear();
        type_.Type = VEH_TYPE_AIR;
        vehicle_.type = &type_;
        vehicle_.modelData = d;
        d->vehicle = &vehicle_;
        std::snprintf(d->sounds[ML_SOUND_WIND], 64, "wind.wav");
        std::snprintf(d->sounds[ML_SOUND_STALL], 64, "stall.wav");
        std::snprintf(d->sounds[ML_SOUND_GEAR], 64, "gear.wav");
        std::snprintf(d->sounds[ML_SOUND_FLAPS], 64, "flaps.wav");
    }
    void TearDown() override
    {
        vehicle_.modelData = nullptr;
        mlFreeModelData(d);
        sndSlotFreeAll();
        uiSetInGameStandIn(false);
        vehSetBailedOutStandIn(0);
        SoundTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    void speed(double s)
    {
        d->worldState.velocity[0] = 0;
        d->worldState.velocity[1] = s;
        d->worldState.velocity[2] = 0;
    }
    std::string name(int id) const
    {
        const SOUND_SLOT* s = sndSlotGet(id);
        return s && s->inUse ? s->name : "";
    }
    int playing(const std::string& n) const
    {
        int count = 0;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            count += name(id) == n;
        return count;
    }
    OBJECT model_{};
    VehicleModelData* d = [] {
        auto* m = new VehicleModelData{};
        mlInitModelData(m);
        return m;
    }();
    VehicleType type_{};
    Vehicle vehicle_{};
    std::filesystem::path dir_;
};

// Wind: silent up to 25 m/s, full from 50; its pitch 0.5 just above 25, 0.125 more per 25 m/s.
TEST_F(DamageSounds, WindFollowsTheSpeed)
{
    struct Row {
        double speed;
        float volume, pitch;
    } const rows[] = {{10, 0, 1}, {25, 0, 1}, {30, 0.2f, 0.525f}, {50, 1, 0.625f}, {100, 1, 0.875f}, {200, 1, 1}};
    for (const Row& r : rows) {
        speed(r.speed);
        mlUpdateDamageSounds(d);
        ASSERT_GT(d->windSound, 0);
        EXPECT_EQ(name(d->windSound), "wind.wav");
        EXPECT_NEAR(sndSlotGetVolume(d->windSound), r.volume, 1e-6) << r.speed;
        EXPECT_NEAR(sndSlotGet(d->windSound)->pitch, r.pitch, 1e-6) << r.speed;
    }
    // One slot all along; once it ends, the next frame asks again.
    const int first = d->windSound;
    sndSlotStop(first);
    EXPECT_EQ(d->windSound, -1);
    mlUpdateDamageSounds(d);
    EXPECT_GT(d->windSound, 0);
    // Bailed out: silent.
    vehSetBailedOutStandIn(1);
    mlUpdateDamageSounds(d);
    EXPECT_EQ(sndSlotGetVolume(d->windSound), 0);
}

// The stall loop's volume is the frame's buffet (at most 1), which the step consumes; it needs
// the model object.
TEST_F(DamageSounds, StallTakesTheBuffet)
{
    d->fm.buffet = 0.4;
    mlUpdateDamageSounds(d);
    EXPECT_EQ(d->stallSoundStarted, 0); // no model object
    EXPECT_EQ(d->fm.buffet, 0);
    vehicle_.modelRoot = &model_;
    d->fm.buffet = 0.4;
    mlUpdateDamageSounds(d);
    ASSERT_GT(d->stallSound, 0);
    EXPECT_EQ(d->stallSoundStarted, 1);
    EXPECT_NEAR(sndSlotGetVolume(d->stallSound), 0.4, 1e-6);
    EXPECT_EQ(d->fm.buffet, 0);
    d->fm.buffet = 3;
    mlUpdateDamageSounds(d);
    EXPECT_NEAR(sndSlotGetVolume(d->stallSound), 1, 1e-6);
    mlUpdateDamageSounds(d);
    EXPECT_EQ(sndSlotGetVolume(d->stallSound), 0);
}

// Rattle and flap wind live exactly while their conditions hold, at their volumes; the overstress
// loop follows the stress; bailing out stops them.
TEST_F(DamageSounds, LoopsLiveWhileTheirConditionsHold)
{
    d->fm.rattleOn = 1;
    d->fm.rattleVolume = 0.5f;
    d->fm.flapWindOn = 1;
    d->fm.flapWindVolume = 0.75f;
    d->fm.stressLevel = 0.5;
    mlUpdateDamageSounds(d);
    ASSERT_GT(d->rattleSound, 0);
    ASSERT_GT(d->flapWindSound, 0);
    ASSERT_GT(d->overstressSound, 0);
    EXPECT_EQ(name(d->rattleSound), "sounds\\rattle.wav");
    EXPECT_EQ(name(d->flapWindSound), "sounds\\flapwind.wav");
    EXPECT_EQ(name(d->overstressSound), "sounds/maxgoverstress.wav");
    EXPECT_FLOAT_EQ(sndSlotGetVolume(d->rattleSound), 0.5f);
    EXPECT_FLOAT_EQ(sndSlotGetVolume(d->flapWindSound), 0.75f);
    EXPECT_FLOAT_EQ(sndSlotGetVolume(d->overstressSound), 0.875f);
    EXPECT_EQ(sndSlotGet(d->overstressSound)->mode, SND_MODE_FLAT);
    EXPECT_EQ(sndSlotGet(d->overstressSound)->flags, 18);
    EXPECT_EQ(sndSlotGet(d->rattleSound)->flags, 0);
    const int rattle = d->rattleSound, wind = d->flapWindSound;
    // The same loops on the next frame, one each.
    mlUpdateDamageSounds(d);
    EXPECT_EQ(d->rattleSound, rattle);
    EXPECT_EQ(d->flapWindSound, wind);
    // A tick without overspeed clears both; the stress is gone.
    mlBeginComponentTick(d);
    d->fm.stressLevel = 0;
    mlUpdateDamageSounds(d);
    EXPECT_LE(d->rattleSound, 0);
    EXPECT_LE(d->flapWindSound, 0);
    EXPECT_LE(d->overstressSound, 0);
    EXPECT_EQ(name(rattle), "");
    EXPECT_EQ(name(wind), "");
    // Bailed out: no rattle or flap wind whatever the flags, their volumes zeroed.
    d->fm.rattleOn = d->fm.flapWindOn = 1;
    vehSetBailedOutStandIn(1);
    mlUpdateDamageSounds(d);
    EXPECT_LE(d->rattleSound, 0);
    EXPECT_LE(d->flapWindSound, 0);
    EXPECT_EQ(d->fm.rattleVolume, 0);
    EXPECT_EQ(d->fm.flapWindVolume, 0);
}

// The gear and flap sounds play once a target changes (not for the spawn's first frame); the gear
// damage sound once when the gear jams.
TEST_F(DamageSounds, GearFlapsAndJam)
{
    d->gearTarget = 1;
    mlUpdateDamageSounds(d);
    EXPECT_LE(d->fm.gearMotorSound, 0);
    d->gearTarget = 0;
    mlUpdateDamageSounds(d);
    ASSERT_GT(d->fm.gearMotorSound, 0);
    EXPECT_EQ(name(d->fm.gearMotorSound), "gear.wav");
    d->gearTarget = 1; // reversed at once: the running motor stops, a new one starts
    mlUpdateDamageSounds(d);
    EXPECT_GT(d->fm.gearMotorSound, 0);
    EXPECT_EQ(playing("gear.wav"), 1);
    mlUpdateDamageSounds(d);
    EXPECT_EQ(playing("gear.wav"), 1);
    EXPECT_LE(d->fm.flapMotorSound, 0);
    d->flapTarget = 2;
    mlUpdateDamageSounds(d);
    EXPECT_EQ(name(d->fm.flapMotorSound), "flaps.wav");

    d->fm.gearJammed = 1;
    mlUpdateDamageSounds(d);
    EXPECT_EQ(playing("sounds\\geardmg.wav"), 1);
    mlUpdateDamageSounds(d);
    EXPECT_EQ(playing("sounds\\geardmg.wav"), 1);
}

// A ground vehicle's moving sounds run while it moves, the braking sounds while it brakes moving.
TEST_F(DamageSounds, GroundVehicleMovingAndBraking)
{
    type_.Type = VEH_TYPE_GROUND;
    speed(2);
    mlUpdateDamageSounds(d);
    d->brakeBoth = 0.6;
    mlUpdateDamageSounds(d);
    speed(0.5);
    mlUpdateDamageSounds(d);
    std::vector<std::string> lines;
    for (const std::string& l : netJournalLines())
        if (l.rfind("visdamSet", 0) == 0 && l.find("Sounds") != std::string::npos)
            lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"visdamSetMovingSounds 1", "visdamSetBrakingSounds 1",
                                               "visdamSetMovingSounds 0", "visdamSetBrakingSounds 0"}));
}

// The record's held slots stop before it is freed, with or without a component table: no end
// callback writes into freed memory.
TEST_F(DamageSounds, FreeingTheRecordStopsItsSlots)
{
    vehicle_.modelRoot = &model_;
    d->fm.rattleOn = d->fm.flapWindOn = 1;
    d->fm.stressLevel = 1;
    d->fm.buffet = 1;
    mlUpdateDamageSounds(d);
    d->gearTarget = 1;
    d->flapTarget = 1;
    mlUpdateDamageSounds(d);
    const int held[] = {d->windSound, d->stallSound, d->rattleSound, d->flapWindSound, d->overstressSound,
                        d->fm.gearMotorSound, d->fm.flapMotorSound};
    for (int id : held)
        ASSERT_GT(id, 0);
    EXPECT_EQ(mlStopComponentSounds(d), 1); // no component table
    for (int id : held)
        EXPECT_EQ(name(id), "") << id;
}

} // namespace
