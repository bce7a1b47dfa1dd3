// The readout panel over a recording context: what each kind of own vehicle and each sight
// readout shows, in which colour.
#include "../../../tests/fakes/player_vehicle.h"

#include "hud/readout.h"
#include "hud/readouttarget.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "hud/gauges.h"
#include "hud/gunsight.h"
#include "hud/reticle.h"
#include "hudpanel_fixture.h"
#include "ml/mlreadout.h"
#include "ui/uiloc.h"
#include "veh/fmengine.h"
#include "veh/vehcmp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using hud_test::PanelScreen;
using Lines = std::vector<std::string>;

bool has(const std::string& line, const char* part) { return line.find(part) != std::string::npos; }

// Components of a ground vehicle: a gearbox with gears and the given engines.
struct DriveTrain {
    // Part 0 is the gearbox and engine i is part i + 1, so no engines still gives a table with one
    // entry.
    explicit DriveTrain(int engineCount)
    {
        gearbox.kind = ENGINE_GEARBOX;
        gearbox.forwardGears = 4;
        gearbox.reverseGears = 1;
        type.starterRpm = 300;
        type.maxSafeRpm = 3000;
        // Both vectors get their final size before any address is taken. The parts point into
        // engines and the table points into parts, so growing either later, or copying the whole
        // object, would leave pointers to the wrong storage.
        engines.resize(size_t(engineCount));
        parts.resize(size_t(engineCount + 1));
        parts[0].type = VEH_COMP_ENGINE;
        parts[0].detail = &gearbox;
        for (int i = 0; i < engineCount; ++i) {
            engines[size_t(i)].kind = ENGINE_ENGINE;
            engines[size_t(i)].type = &type;
            parts[size_t(i + 1)].type = VEH_COMP_ENGINE;
            parts[size_t(i + 1)].detail = &engines[size_t(i)];
        }
        table.count = int32_t(parts.size());
        table.components = parts.data();
    }
    // Speed and running state go to the engines only; the gearbox entry keeps its zeros.
    void run(double rpm, int running)
    {
        for (EngineData& e : engines) {
            e.rpm = rpm;
            e.running = running;
        }
    }
    // One type serves all the engines. Its limits of 300 and 3000 rpm are what the gear line cases
    // are chosen around.
    EngineType type{};
    EngineData gearbox{};
    std::vector<EngineData> engines;
    std::vector<VehicleComponent> parts;
    VehicleComponentTable table{};
};

// Each test goes through the same steps: vehicle() installs the player's vehicle, panel() makes a
// view for it, draw() records one drawing, and the lines or colourOf() are checked. The order
// matters, because a panel made before the vehicle would carry the wrong flags.
class Readout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no texts loaded a label is drawn as its key between question marks. That is why the
        // expected lines read ?hud.readout...? and do not depend on a language.
        uiLocClearForTest();
        mlReadoutClear();
        rnmainOnline = 0;
        gmlpFrameTime = 1000;
        gaugeSetGear(0);
        persGunsightControls().ammoName[0] = 0;
    }
    void TearDown() override
    {
        readoutSetTargetSource(nullptr);
        vehSetVehicleListStandIn(nullptr);
        mlReadoutClear();
        rnmainOnline = 0;
        gaugeSetGear(0);
        uiLocClearForTest();
        // The components are a local of the test and are gone by now. If a fatal assertion left
        // the test early, the vehicle would still point at them when it is destroyed.
        if (own)
            own->components = nullptr;
    }
    // A panel made now (its flags are those of the vehicle of this moment) in the lower left.
    ReadoutView* panel()
    {
        auto* p = new ReadoutView;
        screen.root->AddChild(p);
        p->SetFrameDirect(10, 10, 100, 30);
        p->Show();
        return p;
    }
    // The recording is cleared first, so the result holds the lines of this one drawing even when
    // several panels hang on the same screen.
    Lines draw(ReadoutView* p)
    {
        screen.gc.clear();
        p->Draw();
        return screen.gc.lines();
    }
    // Looks through the texts of the last draw() and gives the colour of the first that contains
    // the part, or null if none does. The pointer leads into the recording and must not be kept
    // over the next draw().
    const float* colourOf(const char* part)
    {
        for (const auto& t : screen.gc.texts) {
            std::string s(t.text.begin(), t.text.end());
            if (has(s, part))
                return t.colour;
        }
        return nullptr;
    }
    // Replaces the vehicle of an earlier call, so own is fetched anew and older copies of it are
    // stale. The gun tests choose their kind of gun by the name, which therefore has to be set
    // here, before the panel is made.
    void vehicle(int category, const char* name = "")
    {
        fake = std::make_unique<FakePlayerVehicle>(category);
        own = fake->own();
        std::snprintf(own->vehicleName, sizeof own->vehicleName, "%s", name);
    }

    hud_test::PrefSandbox prefs;
    PanelScreen screen;
    std::unique_ptr<FakePlayerVehicle> fake;
    OwnVehicleState* own = nullptr;
    int objectData = 0; // stands for the placed vehicle's object data
};

// The alpha must be 1 in each case. The null check is a fatal assertion, which returns from the
// calling function, so this can be used only where the function returns void. The colour argument
// is evaluated again on each line.
#define EXPECT_COLOUR(c, r, g, b)                                                                                  \
    do {                                                                                                           \
        ASSERT_NE(c, nullptr);                                                                                     \
        EXPECT_FLOAT_EQ(c[0], r);                                                                                  \
        EXPECT_FLOAT_EQ(c[1], g);                                                                                  \
        EXPECT_FLOAT_EQ(c[2], b);                                                                                  \
        EXPECT_FLOAT_EQ(c[3], 1);                                                                                  \
    } while (0)

// 100 by 30 is the size panel() gave the view; a drawing that refitted it to its lines would
// change it.
TEST_F(Readout, WithoutAnOwnVehicleNothingIsDrawnOrRefitted)
{
    ReadoutView* p = panel();
    EXPECT_TRUE(draw(p).empty());
    EXPECT_EQ(p->Width(), 100);
    EXPECT_EQ(p->Height(), 30);
}

// The modes publish nothing, a gun range, a bombsight speed and a torpedo solution in turn. The
// same three lines each time show that the free camera takes precedence over whatever a sight has
// published.
TEST_F(Readout, TheFreeCameraShowsVisibilityAndTwoPositionsInEveryMode)
{
    vehicle(VEH_TYPE_FLOATER);
    own->worldState.position[0] = 100;
    own->worldState.position[1] = 200;
    own->worldState.position[2] = 30;
    ReadoutView* p = panel();
    // Each lambda has a type of its own, so they are wrapped explicitly to let the list have one
    // element type.
    const auto modes = {std::function<void()>([] { mlReadoutClear(); }),
                        std::function<void()>([] { readoutSetRange(500); }),
                        std::function<void()>([] { bsReadoutSpeed(1000, 50); }),
                        std::function<void()>([] { readoutSetTorpedo(0, 0, 1000, 10, 3, 0, 0, 5, 1); })};
    for (const auto& mode : modes) {
        mode();
        const Lines lines = draw(p);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "?hud.readout.invisible?");
        EXPECT_EQ(lines[1], "?hud.readout.position?: 100, 200, 30");
        EXPECT_TRUE(has(lines[2], "?hud.readout.position?: ")) << lines[2];
    }
    fake->vehicle.floaterState = 1;
    EXPECT_EQ(draw(p)[0], "?hud.readout.visible?");
}

// An engine must turn at no less than the starter's 300 rpm to count as working, so 100 rpm is
// reported as stopped even with running set. 1000 rpm is ready, and 4000 is above the safe 3000
// and turns the line grey. In neutral the colour follows clock & 512: 512 gives yellow and 1024
// gives grey.
TEST_F(Readout, TheGearLineFollowsTheEnginesAndBlinksOnBit9OfTheClock)
{
    struct Case {
        const char* what;
        int engines;
        double rpm;
        int running;
        int gear;
        uint32_t clock;
        const char* text; // null: no gear line
        float r, g, b;
    } cases[] = {
        {"no engine entries: no line", 0, 0, 0, 1, 0, nullptr, 0, 0, 0},
        {"one engine stopped", 1, 0, 0, 1, 0, "?hud.readout.gear.engine?: ?hud.readout.gear.kaput?", 1, 0, 0},
        {"two engines stopped", 2, 100, 1, 1, 0, "?hud.readout.gear.engines?: ?hud.readout.gear.kaput?", 1, 0, 0},
        {"ready in gear 2", 1, 1000, 1, 2, 0, "?hud.readout.gear?: 2", 0.3f, 1, 0.3f},
        {"reverse warns", 1, 1000, 1, -1, 0, "?hud.readout.gear?: ?hud.readout.gear.reverse?", 1, 0.8f, 0},
        {"over the limit: not ready", 1, 4000, 1, 2, 0, "?hud.readout.gear?: 2", 0.6f, 0.6f, 0.6f},
        {"neutral while bit 9 is set", 1, 1000, 1, 0, 512, "?hud.readout.gear?: ?hud.readout.gear.neutral?", 1, 1, 0},
        {"neutral while bit 9 is clear", 1, 1000, 1, 0, 1024, "?hud.readout.gear?: ?hud.readout.gear.neutral?", 0.6f,
         0.6f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vehicle(VEH_TYPE_GROUND);
        DriveTrain drive(c.engines);
        drive.run(c.rpm, c.running);
        own->components = &drive.table;
        gaugeSetGear(c.gear);
        gmlpFrameTime = c.clock;
        ReadoutView* p = panel();
        // The gearbox alone makes the panel one with a gear line. In the first case this holds
        // although there are no engines, and still nothing is drawn.
        ASSERT_TRUE(p->HasGearbox());
        const Lines lines = draw(p);
        // drive ends with this round, so the vehicle lets go of it before any check can leave the
        // loop body.
        own->components = nullptr;
        if (!c.text) {
            EXPECT_TRUE(lines.empty()) << lines[0];
            continue;
        }
        ASSERT_FALSE(lines.empty());
        // Only the first line is compared, since the gear line comes before whatever else the
        // vehicle shows.
        EXPECT_EQ(lines[0], c.text);
        EXPECT_COLOUR(colourOf("hud.readout.gear"), c.r, c.g, c.b);
    }
}

// Two velocities are at work: the world velocity decides whether the flight is slow, and the body
// velocity gives the angles. At a speed of 20 the angle is still shown as 0.0, although the body
// velocity alone would give 0 - 90 = -90 degrees.
TEST_F(Readout, SlowFlightShowsNoAngleOfAttackOrSlip)
{
    vehicle(VEH_TYPE_AIR);
    // The identity matrix makes world and body axes the same, so the velocities set below can be
    // read directly in body axes.
    for (int i = 0; i < 4; ++i)
        own->worldToBody[i][i] = 1;
    own->gLoad = 1.5f;
    own->gearPosition = 1;
    // Trims are printed as percentages without a sign, the direction being given by a word: 0.25
    // becomes 25.0% right and -0.1 becomes 10.0% down. The untouched rudder shows 0.0% and no
    // word.
    own->aileron.trim = 0.25;
    own->elevator.trim = -0.1;
    ReadoutView* p = panel();
    own->state.velocity[1] = 10; // along the body's y: 0 degrees less 90
    own->worldState.velocity[0] = 20;
    Lines lines = draw(p);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "?hud.readout.gforce?:    1.5    ?hud.readout.aoa?: 0.0*    ?hud.readout.slip?: 0.0*  ");
    EXPECT_EQ(lines[1], "?hud.readout.trim?:   ?hud.readout.ail? 25.0% ?hud.readout.right?;   ?hud.readout.rud? 0.0%;  "
                        "      ?hud.readout.elev? 10.0% ?hud.readout.down?;   ");
    EXPECT_EQ(lines[2], "?hud.readout.gear?: ?hud.readout.down?      ?hud.readout.flaps?: ?hud.readout.up?");
    // Just above 20 the angles appear. Equal y and z parts are 45 degrees, less 90 gives -45.0.
    own->worldState.velocity[0] = 20.5;
    own->state.velocity[2] = 10; // 45 degrees off the body's y axis
    lines = draw(p);
    EXPECT_TRUE(has(lines[0], "?hud.readout.aoa?: -45.0*")) << lines[0];
    EXPECT_COLOUR(colourOf("gforce"), 1, 1, 0);
}

// Angles come in as radians and speeds in metres per second: 0.5 rad is 28.6, shown as 29 degrees,
// and 10 m/s is 19.4, shown as 19 kts. For a torpedo the control time picks the second line: 0
// gives none, 42 the solution, and -1 the notice that there is none.
TEST_F(Readout, SightReadouts)
{
    struct Case {
        const char* what;
        std::function<void()> set;
        Lines expect;
    } cases[] = {
        {"gun range", [] { readoutSetRange(812.4f); }, {"?hud.readout.range?: 812"}},
        {"torpedo without control time", [] { readoutSetTorpedo(0.5f, -0.25f, 1500, 10, 4, 0.1f, 0.2f, 0, 1); },
         {"?hud.readout.torp.bearing?: 29 ?hud.readout.torp.aob?: -14 ?hud.readout.torp.speed?: 19 kts "
          "?hud.readout.torp.range?: 1500 m ?hud.readout.torp.depth?: 4 m"}},
        {"torpedo solution", [] { readoutSetTorpedo(0, 0, 100, 0, 1, 0.1f, 0.2f, 42, 1); },
         {"?hud.readout.torp.bearing?: 0 ?hud.readout.torp.aob?: 0 ?hud.readout.torp.speed?: 0 kts "
          "?hud.readout.torp.range?: 100 m ?hud.readout.torp.depth?: 1 m",
          "?hud.readout.torp.control?: 6 ?hud.readout.torp.control.angle?: 11 ?hud.readout.torp.control.time?: 42 s"}},
        {"no solution", [] { readoutSetTorpedo(0, 0, 100, 0, 1, 0, 0, -1, 1); },
         {"?hud.readout.torp.bearing?: 0 ?hud.readout.torp.aob?: 0 ?hud.readout.torp.speed?: 0 kts "
          "?hud.readout.torp.range?: 100 m ?hud.readout.torp.depth?: 1 m",
          "?hud.readout.torp.control.invalid?"}},
        {"imperial bombsight", [] { bsReadoutSpeed(1000, 100); },
         {"?hud.readout.agl?: 3282ft, TAS: 224mph, IAS: 224mph", "Bomb Sight: ?hud.readout.unlocked?"}},
        {"metric bombsight", [] { bsReadoutSpeedMetric(1000, 100); },
         {"?hud.readout.agl?: 1000m, TAS: 360kph, IAS: 360kph", "Bomb Sight: ?hud.readout.unlocked?"}},
    };
    vehicle(VEH_TYPE_AIR);
    // One panel serves all the cases without clearing in between, so each published readout must
    // fully replace the one before it.
    ReadoutView* p = panel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(draw(p), c.expect);
    }
    // With a bomb bay the bay's state follows the sight's on one line.
    fake->type.bombSight = 1;
    own->bombBayOpen = 1;
    own->fm.mount.bombsightLock[0] = 1;
    bsReadoutSpeedMetric(1000, 100);
    EXPECT_EQ(draw(p)[1], "Bomb Sight: ?hud.readout.locked?    ?hud.readout.bombbay?: ?hud.readout.open?");
}

// Each name makes an artillery gun in any seat, and the vehicle line is always there. The seat
// decides only whether the barrel and target lines follow: index 0 for lefh1840, index 1 for the
// other two.
TEST_F(Readout, TowedGunsLayOnlyFromTheirLayingPosition)
{
    struct Case {
        const char* name;
        int position; // index of the player's crew position
        bool laying;
    } cases[] = {
        {"lefh1840", 0, true}, {"lefh1840", 1, false}, {"sdkfz2512c", 1, true},
        {"sdkfz2512c", 0, false}, {"ucm_fr", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.position));
        vehicle(VEH_TYPE_GROUND, c.name);
        fake->vehicle.objectData = reinterpret_cast<VehicleObjectData*>(&objectData);
        // Positions count from 0 here.
        persGetPlayerState()->crewPosition = uint32_t(c.position);
        ReadoutView* p = panel();
        ASSERT_TRUE(p->IsArtilleryGun());
        const Lines lines = draw(p);
        // The address does not belong to a real object, so it is taken out again before the checks
        // on the lines can end the test.
        fake->vehicle.objectData = nullptr;
        ASSERT_GE(lines.size(), 1u);
        EXPECT_TRUE(has(lines[0], "?hud.readout.vehicle? - ?hud.readout.azimuth?: 0.0*")) << lines[0];
        // The size is tested first because the vehicle line may be the only one, and lines[1]
        // would then not exist.
        const bool laid = lines.size() >= 3 && has(lines[1], "?hud.readout.elevation?");
        EXPECT_EQ(laid, c.laying);
        if (laid) {
            EXPECT_EQ(lines[2], "?hud.readout.target? - N/A  ?hud.readout.azimuth?: 0.0* (0mils)  "
                                "?hud.readout.target.distance?: 0m")
                << "no mission target";
        }
    }
}

// Follows the numbers from the mount to the text. Mils are degrees x 6400 / 360, so the barrel's
// 120 degrees become 2133 and its 25 degrees of elevation 444.
TEST_F(Readout, TheGunLayingValuesAndTheTarget)
{
    vehicle(VEH_TYPE_GROUND, "lefh1840");
    fake->vehicle.objectData = reinterpret_cast<VehicleObjectData*>(&objectData);
    fake->vehicle.heading = 1.5707963267948966; // 90 degrees
    fake->type.elevateStart[0] = 10, fake->type.elevateMax[0] = 40, fake->type.elevateMin[0] = -5;
    fake->type.traverseStart[0] = 0, fake->type.traverseMax[0] = 30, fake->type.traverseMin[0] = -30;
    own->fm.mount.elevation[0] = 1;        // (2) x 0.5 x 45 - 30 + 10 = 25
    own->fm.mount.limitedTraverse[0] = -1; // 0 - (0 - 30) = 30, + 90 heading
    // With the gun at the origin, 300 and -400 give a distance of 500. The azimuth runs from +y
    // towards +x: the arc tangent of 300 over -400 is 143.13 degrees, or 2544.5 mils, printed as
    // 2545.
    readoutSetTargetSource([](ReadoutTarget* t) {
        t->valid = true;
        t->x = 300;
        t->y = -400;
        t->name = L"Bravo";
        return true;
    });
    ReadoutView* p = panel();
    const Lines lines = draw(p);
    fake->vehicle.objectData = nullptr;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "?hud.readout.gun.barrel? - ?hud.readout.azimuth?: 120.0* (2133mils)  "
                        "?hud.readout.elevation?: 25.0* (444mils)  ?hud.readout.gun.range?: 0m");
    EXPECT_EQ(lines[2], "?hud.readout.target? - Bravo  ?hud.readout.azimuth?: 143.1* (2545mils)  "
                        "?hud.readout.target.distance?: 500m");
}

// The positions in the test's name count from 1, so they are the indices 1 and 5. There the barrel
// and target lines stand before the range; at the other six positions the range is the only line.
TEST_F(Readout, ADestroyerLaysFromPositions2And6WhileTheSightPublishesARange)
{
    for (int position = 0; position < 8; ++position) {
        SCOPED_TRACE(position);
        vehicle(VEH_TYPE_SEA, "uk_z34");
        fake->vehicle.objectData = reinterpret_cast<VehicleObjectData*>(&objectData);
        persGetPlayerState()->crewPosition = uint32_t(position);
        ReadoutView* p = panel();
        ASSERT_TRUE(p->IsNavalGun());
        readoutSetRange(3000);
        Lines lines = draw(p);
        const bool laying = position == 1 || position == 5;
        ASSERT_EQ(lines.size(), laying ? 3u : 1u);
        EXPECT_EQ(lines.back(), "?hud.readout.range?: 3000");
        if (laying) {
            EXPECT_TRUE(has(lines[0], "?hud.readout.gun.barrel?")) << lines[0];
        }
        // The same vehicle and position are drawn again with just the range withdrawn, which shows
        // that the gun lines depend on it and not on the position alone.
        mlReadoutClear();
        lines = draw(p);
        fake->vehicle.objectData = nullptr;
        EXPECT_FALSE(!lines.empty() && has(lines[0], "gun.barrel")) << "no gun lines without a published range";
    }
}

// Riders are found by walking the vehicle list for a carrierId equal to the own vehicleId. Friends
// are listed one by one, while enemies are reduced to a single entry in each group, so two enemy
// vehicles give one line. The seven lines are the own vehicle, then a heading, a friend and an
// enemy for vehicles and again for infantry.
TEST_F(Readout, RidersOfACarrierAreListedWithOneEntryForTheEnemy)
{
    vehicle(VEH_TYPE_GROUND);
    fake->vehicle.objectData = reinterpret_cast<VehicleObjectData*>(&objectData);
    fake->vehicle.vehicleId = 7;
    fake->vehicle.side = 1;
    fake->vehicle.rank = -1;
    VehicleType groundType, personType;
    groundType.Type = VEH_TYPE_GROUND;
    personType.Type = VEH_TYPE_PERSON;
    Vehicle riders[5];
    const struct {
        const VehicleType* type;
        int side;
        uint32_t seat;
    } spec[] = {{&groundType, 1, 254}, {&groundType, 2, 0}, {&groundType, 2, 1}, {&personType, 1, 2}, {&personType, 2, 3}};
    for (int i = 0; i < 5; ++i) {
        riders[i].type = spec[i].type;
        riders[i].side = spec[i].side;
        riders[i].carrierId = 7;
        riders[i].carrierPosition = spec[i].seat;
        riders[i].rank = -1;
        // The riders form a chain through next, and the last one must end it with null.
        riders[i].next = i < 4 ? &riders[i + 1] : nullptr;
    }
    vehSetVehicleListStandIn(&riders[0]);
    ReadoutView* p = panel();
    Lines lines = draw(p);
    EXPECT_EQ(lines.size(), 1u) << "offline: only the vehicle's own line";
    // The list is drawn only online. The panel stays the same, so the flag is read at each
    // drawing.
    rnmainOnline = 1;
    lines = draw(p);
    fake->vehicle.objectData = nullptr;
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "?hud.readout.vehicles?");
    EXPECT_TRUE(has(lines[2], "(?hud.readout.vehicles.towed?)")) << lines[2];
    EXPECT_EQ(lines[3], "  ?hud.readout.enemy?") << "the second enemy is not listed";
    EXPECT_EQ(lines[4], "?hud.readout.infantry?");
    EXPECT_TRUE(has(lines[5], "(?hud.readout.infantry.seat? 3)")) << lines[5];
    EXPECT_EQ(lines[6], "  ?hud.readout.enemy?");
    EXPECT_COLOUR(colourOf("hud.readout.vehicles?"), 0, 0, 1);
    EXPECT_COLOUR(colourOf("hud.readout.infantry?"), 0, 1, 0);
}

// A state bit wins over the relations: 0x08 picks index 38 even with all relation bits set.
// Without one, 0x80 with 0x21 gives 35, 0x21 alone 37 and 0x01 alone 36. The rank icon follows
// only for ranks above 0, so 3 adds index 2, while 0 and -1 add nothing.
TEST_F(Readout, StateIconsPickTheFirstStateBitThenTheRank)
{
    PersIconSet icons;
    icons.texture = 9;
    // Each rectangle starts at its own index, so the recorded u0 tells directly which icon was
    // drawn.
    for (int i = 0; i < 60; ++i)
        icons.rectangles.push_back({float(i), 0, float(i) + 1, 1});
    hudSetRankIconsForTest(&icons);
    struct Case {
        uint8_t state, relations;
        int16_t rank;
        std::vector<float> firstU; // u0 of each icon drawn (its index)
    } cases[] = {
        {0x08, 0xFF, 3, {38, 2}}, {0, 0x80 | 0x21, -1, {35}}, {0, 0x21, -1, {37}},
        {0, 0x01, 0, {36}},       {0, 0, 5, {4}},             {0, 0, -1, {}},
    };
    vehicle(VEH_TYPE_GROUND);
    fake->vehicle.objectData = reinterpret_cast<VehicleObjectData*>(&objectData);
    ReadoutView* p = panel();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " " << int(c.relations) << " " << c.rank);
        // The flags change after the panel was made, so the icons have to be chosen anew at each
        // drawing.
        fake->vehicle.stateFlags = c.state;
        fake->vehicle.relations = c.relations;
        fake->vehicle.rank = c.rank;
        draw(p);
        std::vector<float> drawn, u;
        for (const auto& m : screen.gc.marks)
            if (m.op == "image9") {
                drawn.push_back(m.x1);
                u.push_back(m.u0);
            }
        EXPECT_EQ(u, c.firstU) << "the icon's rectangle is that of icon n - 1";
        // Each icon is one line height square; the pen moves on 1.25 line heights.
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_NEAR(drawn[i] - drawn[i - 1], 1.25f * 14, 1) << "the origin moves in whole units";
    }
    fake->vehicle.objectData = nullptr;
    // The set is a local of this test and must be unhooked before it goes out of scope.
    hudSetRankIconsForTest(nullptr);
}

// Drawing twice would write the load message twice if the labels were read again each time. None
// at all is accepted as well, as only repeated loading matters here.
TEST_F(Readout, TheModuleLabelsAreReadOncePerLoad)
{
    uiLocSetForTest("hud.readout.gforce", u"G");
    vehicle(VEH_TYPE_AIR);
    ReadoutView* p = panel();
    ::testing::internal::CaptureStderr();
    draw(p);
    draw(p);
    const std::string log = ::testing::internal::GetCapturedStderr();
    size_t n = 0;
    // The search resumes one character after each match, so each message is counted once.
    for (size_t at = log.find("[src/ml/mlReadout::_LoadStringsIfChanged::157] begin"); at != std::string::npos;
         at = log.find("[src/ml/mlReadout::_LoadStringsIfChanged::157] begin", at + 1))
        ++n;
    EXPECT_LE(n, 1u) << log;
}

} // namespace
