// The cockpit model variables: the table, the setters, the per-frame gauges and a generated
// cockpit whose DOF nodes follow them.
#include "hud/gauges.h"

#include "sight_fixture.h"

#include "app/gmlp.h"
#include "ml/mlmodel.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "core/world.h"
#include "../../../tests/fakes/phys_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Checks the named cockpit variables from several sides: the table of rows, the setters that write
// converted values, and the per-frame update that derives others from the vehicle record. Each
// case starts from reset variables, changes the record or calls setters, moves gmlpFrameTime on,
// runs the update and reads the values back by name. The order matters for moving gauges, which
// advance by the time since the previous update. The last case carries the values on into the DOF
// nodes of a built model.
float cockpitValue(const char* name, int element = 0)
{
    float v = -1;
    EXPECT_EQ(cockpitGetVariable(&v, cockpitVariableId(name), element), 0) << name;
    return v;
}

class Cockpit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        trncdInit();
        cockpitResetVariables();
        gmlpFrameTime = 10000;
        d_ = std::make_unique<VehicleModelData>();
        // Identity matrices make body axes and world axes coincide, so a test can write a velocity
        // or position and predict the gauge directly.
        for (int i = 0; i < 4; ++i)
            d_->bodyToWorld[i][i] = d_->worldToBody[i][i] = 1;
        d_->state.rotation[1][1] = 1;
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse: the record first, then the terrain, then the object
        // system.
        d_.reset();
        trncdKill();
        obmainKill();
    }
    void frame(uint32_t ms, OBJECT* model = nullptr)
    {
        // The clock moves before the update, so ms is the elapsed time the gauges see. A null
        // model leaves the propeller nodes out.
        gmlpFrameTime += ms;
        cockpitUpdateGauges(d_.get(), model);
    }
    OBJECT* node(const char* name, OBJECT* parent) { return model_.node(name, parent); }
    OBJECT* dofNode(const char* name, const char* comment, OBJECT* parent)
    {
        return model_.dofNode(name, comment, parent);
    }
    std::unique_ptr<VehicleModelData> d_;
    sightfix::ModelBuilder model_;
};

TEST_F(Cockpit, TheTableHasItsIdsCountsSharedAndMarkerRows)
{
    // Ids just outside the table on either side give no row; callers have to test for null.
    EXPECT_EQ(cockpitVariableRow(182), nullptr);
    EXPECT_EQ(cockpitVariableRow(-1), nullptr);
    struct Row {
        const char* name;
        int count;
        bool storage, cyclic;
    } rows[] = {
        {"none", 1, true, false},          {"throttle", 8, true, false},        {"ttraversewheel", 16, true, true},
        {"ttraverse", 16, true, true},     {"televatewheel", 16, true, true},   {"televate", 16, true, false},
        {"flexelevate", 16, true, false},  {"proppitchdial", 8, true, true},    {"proppitch", 8, true, false},
        {"asimph", 1, true, true},         {"asimphstop", 1, true, false},      {"bmpivot", 1, false, false},
        {"wcontact", 32, false, false},    {"wrotate", 32, true, false},        {"wcastor", 32, true, true},
        {"ttraverseconverge3_", 16, true, true}, {"televateconverge16_", 16, true, true}, {"vehseat", 1, false, false},
        {"clocksec", 1, true, true},       {"aglfeet", 1, true, false},
    };
    // A row without storage has a name and a count but holds no values. The cyclic flag marks
    // dials that wrap round, as opposed to those with end stops.
    for (const Row& r : rows) {
        const CockpitVariable* v = cockpitVariableRow(cockpitVariableId(r.name));
        ASSERT_NE(v, nullptr) << r.name;
        EXPECT_STREQ(v->name, r.name);
        EXPECT_EQ(v->count, r.count) << r.name;
        EXPECT_EQ(v->storage != nullptr, r.storage) << r.name;
        EXPECT_EQ(v->cyclic != 0, r.cyclic) << r.name;
    }
    auto row = [](const char* n) { return cockpitVariableRow(cockpitVariableId(n)); };
    // These pairs are two names for one block of values, so writing through either name moves both
    // dials.
    EXPECT_EQ(row("ttraverse")->storage, row("ttraversewheel")->storage);
    EXPECT_EQ(row("flexelevate")->storage, row("televatewheel")->storage);
    EXPECT_EQ(row("flextraverse")->storage, row("ttraversestops")->storage);
    EXPECT_EQ(row("asiktsstop")->storage, row("asikts")->storage);
    EXPECT_NE(row("asikts")->storage, row("asikph")->storage);
    // Own storage never overlaps the next row's.
    EXPECT_EQ(row("mixture")->storage, row("throttle")->storage + 8);
    // A row's id must equal its position in the table, since lookups index by id.
    EXPECT_EQ(cockpitVariableRow(150)->id, 150);
}

TEST_F(Cockpit, GetVariableChecksTheIdAndTheElement)
{
    // The 5 is a mark: an unknown id reports 1 yet still sets the output to 0. A row without
    // storage also gives 0, but reports success.
    float v = 5;
    EXPECT_EQ(cockpitGetVariable(&v, 182, 0), 1);
    EXPECT_EQ(v, 0);
    v = 5;
    EXPECT_EQ(cockpitGetVariable(&v, cockpitVariableId("bmpivot"), 0), 0);
    EXPECT_EQ(v, 0);
    // Engine 7 is the last of 8, so this write reaches the row's end while the reads at 8 and -1
    // must find nothing.
    gaugeSetEngine(7, 2400, 1, 1, 90);
    EXPECT_EQ(cockpitValue("rpm", 7), 2400);
    EXPECT_EQ(cockpitValue("rpm", 8), 0) << "beyond the row's 8 elements";
    EXPECT_EQ(cockpitValue("rpm", -1), 0);
    EXPECT_EQ(gaugeSetEngine(8, 1000, 1, 1, 1), 1);
    EXPECT_EQ(gaugeSetEngine(-1, 1000, 1, 1, 1), 1);
    EXPECT_EQ(cockpitValue("mixture", 0), 0) << "engine 8 wrote nowhere";
}

TEST_F(Cockpit, SettersConvertTheirUnits)
{
    // The input is metres per second: 100 x 2.237 is 223.7 mph, 100 x 3.6 is 360 km/h and 100 x
    // 1.969 is 196.9 knots.
    gaugeSetSpeed(100);
    EXPECT_NEAR(cockpitValue("asimph"), 223.7, 1e-3);
    EXPECT_NEAR(cockpitValue("asikph"), 360, 1e-3);
    EXPECT_NEAR(cockpitValue("asikts"), 196.9, 1e-3);
    EXPECT_NEAR(cockpitValue("asiktsstop"), 196.9, 1e-3) << "the stop shares the dial";
    // The manifold pressure is given in atmospheres. At 1, the cmhg and lbs gauges read 0 because
    // they show the excess over one atmosphere, while the inhg and atm gauges show the full
    // pressure.
    gaugeSetEngine(2, 1800, 1, 1, 80);
    EXPECT_NEAR(cockpitValue("manpresscmhg", 2), 0, 1e-5);
    EXPECT_NEAR(cockpitValue("manpresslbs", 2), 0, 1e-5);
    EXPECT_NEAR(cockpitValue("manpressinhg", 2), 29.92, 1e-4);
    EXPECT_NEAR(cockpitValue("manpressatm", 2), 1, 1e-6);
    // Half an atmosphere of excess gives 0.5 x 76 = 38 and 0.5 x 14.7 = 7.35.
    gaugeSetEngine(2, 1800, 1.5, 1, 80);
    EXPECT_NEAR(cockpitValue("manpresscmhg", 2), 38, 1e-4);
    EXPECT_NEAR(cockpitValue("manpresslbs", 2), 7.35, 1e-4);
    EXPECT_EQ(cockpitValue("starter", 2), 1);
    EXPECT_EQ(cockpitValue("engtemp", 2), 80);
    // The first number picks the row and the second the element, both counted from 1, so (3, 2)
    // lands in element 1 of the row named with 3.
    gaugeSetConvergence(3, 2, 1.5, -0.5);
    EXPECT_EQ(cockpitValue("ttraverseconverge3_", 1), 1.5f);
    EXPECT_EQ(cockpitValue("televateconverge3_", 1), -0.5f);
    // One past the end and 0 are tried for both numbers; none of the four calls may write.
    gaugeSetConvergence(17, 1, 9, 9);
    gaugeSetConvergence(1, 0, 9, 9);
    gaugeSetConvergence(0, 3, 9, 9);
    gaugeSetConvergence(2, 17, 9, 9);
    EXPECT_EQ(cockpitValue("ttraverseconverge1_", 0), 0);
    EXPECT_EQ(cockpitValue("none"), 0) << "an index outside writes nowhere, not into row 0";
    // The last element of the last row must still be reached.
    gaugeSetConvergence(16, 16, 4, 5);
    EXPECT_EQ(cockpitValue("ttraverseconverge16_", 15), 4);
    EXPECT_EQ(cockpitValue("televateconverge16_", 15), 5);
    // Engine systems by engine 0 .. 7; others are ignored.
    gaugeSetOil(7, 0.5);
    gaugeSetCoolant(7, 0.25);
    gaugeSetOilLevel(7, 0.75);
    gaugeSetOil(8, 9);
    gaugeSetCoolant(-1, 9);
    EXPECT_EQ(cockpitValue("oilpress", 7), 0.5f);
    EXPECT_EQ(cockpitValue("coolpress", 7), 0.25f);
    EXPECT_EQ(cockpitValue("oillevel", 7), 0.75f);
    EXPECT_EQ(cockpitValue("coolpress", 0), 0);
    // Wheels 0 .. 31.
    gaugeSetWheelStrut(31, 0.5);
    gaugeSetWheelCastor(31, 12);
    // Wheel 32 is one past the end. The same pair of checks, last index accepted and next one
    // ignored, follows for the propellers and the ammunition counters.
    gaugeSetWheelStrut(32, 9);
    gaugeSetPropeller(7, 30, 2100, 0, 1);
    gaugeSetPropeller(8, 99, 99, 99, 99);
    EXPECT_EQ(cockpitValue("proppitch", 7), 30);
    EXPECT_EQ(cockpitValue("proprpmsetting", 7), 2100);
    EXPECT_EQ(cockpitValue("propadjust", 7), 1);
    EXPECT_EQ(cockpitValue("wstrut", 31), 0.5f);
    EXPECT_EQ(cockpitValue("wcastor", 31), 12);
    // Copied switches by row name, the first row included; unknown names go nowhere.
    gaugeSetSwitch("gearhandle", 0, 1);
    gaugeSetSwitch("hatchcontrol", 15, 1);
    gaugeSetSwitch("nosuchrow", 0, 7);
    gaugeSetSwitch("none", 0, 7);
    EXPECT_EQ(cockpitValue("gearhandle"), 1);
    EXPECT_EQ(cockpitValue("hatchcontrol", 15), 1);
    EXPECT_EQ(cockpitValue("none"), 0);
    gaugeSetLeftSlat(0.3);
    gaugeSetRightSlat(0.6);
    gaugeSetGear(-2);
    gaugeSetClutch(0.9);
    EXPECT_EQ(cockpitValue("lslot"), 0.3f);
    EXPECT_EQ(cockpitValue("rslot"), 0.6f);
    EXPECT_EQ(cockpitValue("gearshift"), -2);
    EXPECT_EQ(cockpitValue("clutch"), 0.9f);
    // The value comes first and the counter's index second, the reverse of the engine setters:
    // counter 15 gets 30, and index 16 is ignored.
    gaugeSetAmmoCounter(30, 15);
    gaugeSetAmmoCounter(99, 16);
    EXPECT_EQ(cockpitValue("ammocounter", 15), 30);
    gaugeSetBombsight(50, 2000);
    EXPECT_EQ(cockpitValue("bspeed"), 50);
    EXPECT_EQ(cockpitValue("balt"), 2000);
    gaugeSetGearLever(0.25, 0.5, 3);
    EXPECT_EQ(cockpitValue("gearshiftx"), 0.25f);
    EXPECT_EQ(cockpitValue("lineargearshift"), 3);
}

TEST_F(Cockpit, GaugesFollowTheOwnVehicle)
{
    // One position drives both ailerons with opposite signs, the right one negated.
    d_->aileron.position = 0.5;
    d_->throttle.position = 0.75;
    // A velocity z of -2 reads as a climb of 2 m/s, while position z counts upwards as height.
    d_->state.velocity[2] = -2;
    d_->state.position[2] = 1000;
    frame(16);
    EXPECT_EQ(cockpitValue("raileron"), -0.5f);
    EXPECT_EQ(cockpitValue("laileron"), 0.5f);
    EXPECT_EQ(cockpitValue("throttle", 7), 0.75f);
    EXPECT_NEAR(cockpitValue("vsim"), 2, 1e-6);
    // Feet per minute: 2 m/s x 3.281 x 60 is about 394.
    EXPECT_NEAR(cockpitValue("vsift"), 2 * 3.281 * 60, 1e-3);
    EXPECT_NEAR(cockpitValue("alt100ft"), 3281, 1e-2);
    // No ground within 1000 m.
    EXPECT_EQ(cockpitValue("aglmeters"), 1000);
    EXPECT_NEAR(cockpitValue("aglfeet"), 2810, 1e-3);
    // Ground 400 m up under the aircraft, far from the world's zero: 600 m above it.
    {
        // The origin is shared by the whole program, so it is saved here and put back at the end
        // of the block.
        const Vec3d saved = [] { Vec3d o; worldGetOrigin(&o); return o; }();
        worldSetOrigin(Vec3d{25600, -12800, 0});
        // In the shifted world the aircraft is at (100, 50) from the origin, 25700 - 25600 and
        // -12750 + 12800, which is where the tile is placed. At 1000 m over ground at 400 m the
        // gauge must read 600.
        d_->state.position[0] = 25700;
        d_->state.position[1] = -12750;
        OBJECT* field = physfakes::makeTile("field", 500);
        physfakes::placeAt(field->matrix, 100, 50, 400);
        trnObjectEntry* e = trncdAddTerrainObject(field, -1, -1, 0, 0);
        ASSERT_NE(e, nullptr);
        frame(16);
        EXPECT_NEAR(cockpitValue("aglmeters"), 600, 1e-2);
        EXPECT_NEAR(cockpitValue("aglfeet"), 600 * 2.81, 1e-1);
        d_->state.position[2] = 300; // under it: the ground below is none within 1000 m
        frame(16);
        EXPECT_EQ(cockpitValue("aglmeters"), 1000);
        // The tile and the origin are undone before the gear checks, so the frames that follow see
        // empty ground again.
        trncdRemoveTerrainObject(e);
        worldSetOrigin(saved);
        d_->state.position[0] = d_->state.position[1] = 0;
        d_->state.position[2] = 1000;
    }
    // Gear position 0 lights the up lamps and 1 the down lamps; at 0.5 neither end is lit and the
    // moving lamps are.
    EXPECT_EQ(cockpitValue("gearlup"), 1);
    EXPECT_EQ(cockpitValue("gearcdown"), 0);
    d_->gearPosition = 0.5;
    frame(16);
    EXPECT_EQ(cockpitValue("gearlup"), 0);
    EXPECT_EQ(cockpitValue("gearrmov"), 1);
    d_->gearPosition = 1;
    frame(16);
    EXPECT_EQ(cockpitValue("gearcdown"), 1);
    EXPECT_EQ(cockpitValue("gearcmov"), 0);
}

// The record's switches and turret settings are copied each frame, per position and turret at
// their own elements; the last element of each is reached, none writes its neighbour.
TEST_F(Cockpit, SwitchesAndTurretsAreCopied)
{
    VehicleMountState& m = d_->fm.mount;
    m.primaryTrigger[0] = 1;
    d_->fm.steering = -0.25;
    d_->fm.steerLeft = 0.75;
    d_->fm.steerRight = 0.5;
    m.hatchOpen[3] = 1;
    m.canopyOpen[15] = 1;
    m.traverse[2] = 0.125f;
    m.elevation[15] = -0.5f;
    m.limitedTraverse[1] = 0.75f;
    d_->rudder.trim = 0.25;
    d_->brakeBoth = 1;
    frame(16);
    EXPECT_EQ(cockpitValue("maintrigger"), 1);
    EXPECT_EQ(cockpitValue("secondtrigger"), 0);
    EXPECT_EQ(cockpitValue("wsteer"), -0.25f);
    EXPECT_EQ(cockpitValue("lefttrackclutch"), 0.75f);
    EXPECT_EQ(cockpitValue("righttrackclutch"), 0.5f);
    EXPECT_EQ(cockpitValue("hatchcontrol", 3), 1);
    // Neighbouring elements are read as well, so a value written one place off would be noticed.
    EXPECT_EQ(cockpitValue("hatchcontrol", 2), 0);
    EXPECT_EQ(cockpitValue("canopycontrol", 15), 1);
    EXPECT_EQ(cockpitValue("canopycontrol", 3), 0);
    EXPECT_EQ(cockpitValue("ttraverse", 2), 0.125f);
    EXPECT_EQ(cockpitValue("ttraverse", 3), 0);
    EXPECT_EQ(cockpitValue("televate", 15), -0.5f);
    // The limited traverse goes to the stops row, apart from the plain traverse, which has its own
    // storage.
    EXPECT_EQ(cockpitValue("ttraversestops", 1), 0.75f);
    EXPECT_EQ(cockpitValue("rtrim"), 0.25f);
    EXPECT_EQ(cockpitValue("brakeb"), 1);
    // Released, they follow the next frame.
    m.primaryTrigger[0] = 0;
    m.secondaryTrigger[0] = 1;
    m.hatchOpen[3] = 0;
    frame(16);
    EXPECT_EQ(cockpitValue("maintrigger"), 0);
    EXPECT_EQ(cockpitValue("secondtrigger"), 1);
    EXPECT_EQ(cockpitValue("hatchcontrol", 3), 0);
}

TEST_F(Cockpit, SlipIsFadedInBelowTenMetresPerSecond)
{
    // 45 degrees off the nose at 5 m/s: half of 45.
    d_->state.velocity[0] = 5 / std::sqrt(2.0);
    d_->state.velocity[1] = 5 / std::sqrt(2.0);
    frame(16);
    EXPECT_NEAR(cockpitValue("slipdeg"), 22.5, 1e-3);
    d_->state.velocity[0] = 20 / std::sqrt(2.0);
    d_->state.velocity[1] = 20 / std::sqrt(2.0);
    frame(16);
    EXPECT_NEAR(cockpitValue("slipdeg"), 45, 1e-3);
}

TEST_F(Cockpit, TheGearLeverTakesHalfASecond)
{
    // This frame sets the clock's starting point with the gear still up, so the 250 ms after the
    // change count in full: 250 / 500 = 0.5, then 0.9 after 450 ms and 1 after 500.
    frame(16);
    d_->gearTarget = 1;
    frame(250);
    EXPECT_NEAR(cockpitValue("gearhandle"), 0.5, 1e-5);
    frame(200);
    EXPECT_NEAR(cockpitValue("gearhandle"), 0.9, 1e-5);
    frame(50);
    EXPECT_NEAR(cockpitValue("gearhandle"), 1, 1e-6);
    frame(500);
    EXPECT_NEAR(cockpitValue("gearhandle"), 1, 1e-6) << "and stops there";
    // Flaps without a rate follow at once.
    d_->flapPosition = 0.4;
    frame(16);
    EXPECT_NEAR(cockpitValue("cflaps", 3), 0.4, 1e-6);
}

TEST_F(Cockpit, TotalsAverageOnlyTheEnginesThatReported)
{
    // Two engines report 0.2 and 0.6, so the mean is 0.4; dividing by all 8 would give 0.1. The
    // ammunition total is a plain sum, 10 + 5.
    gaugeSetFuel(0, 0.2);
    gaugeSetFuel(1, 0.6);
    gaugeSetAmmoCounter(10, 0);
    gaugeSetAmmoCounter(5, 3);
    frame(16);
    EXPECT_NEAR(cockpitValue("totalfuel"), 0.4, 1e-6);
    EXPECT_EQ(cockpitValue("totalammo"), 15);
    // Reports count for one frame. Just engine 1 reports here, so the mean is its own 1.0, and the
    // old 0.2 of engine 0 plays no part.
    gaugeSetFuel(1, 1.0);
    frame(16);
    EXPECT_NEAR(cockpitValue("totalfuel"), 1.0, 1e-6) << "engine 0 did not report this frame";
    frame(16);
    EXPECT_NEAR(cockpitValue("totalfuel"), 1.0, 1e-6) << "unchanged when none reported";
}

TEST_F(Cockpit, PropellersTurnAndFadeWithTheirRpm)
{
    OBJECT* root = node("root", nullptr);
    OBJECT* prop = node("propa1", root);
    OBJECT* blade = node("blade", prop);
    OBJECT* tip = node("tip", blade);
    OBJECT* hub = dofNode("hub", "propspin", prop);
    OBJECT* other = node("propa2", root);
    OBJECT* marked = node("marked", prop); // the DOF flag without a DOF: drawn as a disc part
    marked->flags |= OBJECT_DOF;
    // An odd value that the fade would not produce, so a DOF node touched by mistake is noticed.
    hub->alpha = 77;
    // Fixes the previous frame time before the propeller turns, so the next 100 ms are the full
    // elapsed time.
    frame(16);
    gaugeSetPropeller(0, 20, 2000, 150, 0);
    gmlpFrameTime += 100;
    cockpitUpdateGauges(d_.get(), root);
    // 150 rpm for 0.1 s: a quarter turn.
    EXPECT_NEAR(cockpitValue("propspin", 0), 0.25, 1e-5);
    EXPECT_NEAR(cockpitValue("propeffect", 0), 0.25, 1e-5);
    // The expected fade is (1 - f) x 245 + 10.5 cut to a whole number: 133 belongs to f = 0.5 at
    // 150 rpm.
    EXPECT_EQ(blade->alpha, 133);
    EXPECT_EQ(prop->alpha, 133);
    EXPECT_EQ(tip->alpha, 133) << "every node below";
    EXPECT_EQ(hub->alpha, 77) << "DOF nodes keep theirs";
    EXPECT_EQ(other->alpha, 255) << "engine 2 is not turning: 0 rpm";
    // The disc's nodes draw themselves; the DOF node and the root stay with the scene's draw.
    for (OBJECT* n : {prop, blade, tip, other, marked}) {
        EXPECT_EQ(n->drawHook, cockpitDrawPropeller) << n->name;
        EXPECT_TRUE(n->flags & OBJECT_USERDRAW) << n->name;
    }
    for (OBJECT* n : {hub, root}) {
        EXPECT_EQ(n->drawHook, nullptr) << n->name;
        EXPECT_FALSE(n->flags & OBJECT_USERDRAW) << n->name;
    }
    EXPECT_FALSE(cockpitDrawPropeller(nullptr));
    // 600 rpm is 10 turns a second, so 0.1 s adds exactly one turn and the wrapped dial stays at
    // 0.25. The disc is fully faded: 10.5 cut to 10.
    gaugeSetPropeller(0, 20, 2000, 600, 0);
    gmlpFrameTime += 100;
    cockpitUpdateGauges(d_.get(), root);
    EXPECT_NEAR(cockpitValue("propspin", 0), 0.25, 1e-5) << "a whole turn more";
    EXPECT_EQ(blade->alpha, 10);
    // A destroyed propeller is drawn solid although its rpm is still 600.
    gaugeSetPropellerDestroyed(0, 1);
    frame(16, root);
    EXPECT_EQ(blade->alpha, 255);
    gaugeSetPropeller(0, 20, 2000, 0, 0);
    gaugeSetPropellerDestroyed(0, 0);
    frame(16, root);
    EXPECT_EQ(blade->alpha, 255) << "0 rpm: (1 - 0) x 245 + 10.5";
    // Wheels turn backwards on their dial; tracks wrap at 1000.
    gaugeSetWheelSpeed(4, 2);
    gaugeSetWheelSpeed(31, 4);
    gaugeSetWheelSpeed(32, 4);
    gaugeSetWheelSpeed(5, std::nan(""));
    gaugeSetTrackSpeed(1, 9000);
    // In 1/8 s wheel 4 turns 2 x 0.125 = 0.25 back from 1 to 0.75, and the NaN speed leaves wheel
    // 5 at 1. The track moves 9000 x 0.125 = 1125, and one wrap of 1000 leaves 125.
    frame(125);
    EXPECT_NEAR(cockpitValue("wrotate", 4), 0.75, 1e-5);
    EXPECT_NEAR(cockpitValue("wrotate", 5), 1, 1e-6);
    EXPECT_NEAR(cockpitValue("wrotate", 31), 0.5, 1e-5) << "four turns a second for 1/8 s";
    EXPECT_NEAR(gaugeGetTrackOffset(1), 125, 1e-3);
    frame(1000);
    EXPECT_NEAR(gaugeGetTrackOffset(1), 125 + 9000 - 1000, 1e-2) << "one wrap per frame";
    // An index outside the tracks reads as 0.
    EXPECT_EQ(gaugeGetTrackOffset(4), 0);
}

TEST_F(Cockpit, AGeneratedCockpitsDofNodesMove)
{
    OBJECT* root = node("cockpit", nullptr);
    // The node's text names its variable on the first line and gives the range on the second: 360
    // km/h on a dial to 720 puts the needle at 0.5.
    OBJECT* needle = dofNode("needle", "asikph\n0,0,720", root);
    OBJECT* engine3 = dofNode("rpm4", "rpm4\n0,0,3000", root);
    OBJECT* beyond = dofNode("rpm9", "rpm9\n0,0,3000", root);
    OBJECT* sub = dofNode("sub", "alt1m\n0,0,1000", needle);
    // Has to run before the checks below: the variable id and the element number are read from the
    // DOF records it prepares.
    sightfix::ModelBuilder::apply(root);
    ASSERT_EQ(needle->dof->kindId, cockpitVariableId("asikph"));
    ASSERT_EQ(engine3->dof->instanceId, 3) << "numbered from 1";
    ASSERT_EQ(beyond->dof->instanceId, 8);
    // A mark that must survive: rpm9 names element 8, one past the row's end, so the model pass
    // has to leave this node where it is.
    beyond->dof->position = 0.125f;
    gaugeSetSpeed(100);
    gaugeSetEngine(3, 1500, 1, 1, 80);
    d_->state.position[2] = 500;
    frame(16);
    // Runs after the frame, since it copies the values as they stand into the nodes; before it the
    // needles would get the old ones.
    cockpitApplyModelVariables(root);
    EXPECT_NEAR(needle->dof->position, 0.5, 1e-5);
    EXPECT_NEAR(engine3->dof->position, 0.5, 1e-5);
    EXPECT_NEAR(sub->dof->position, 0.5, 1e-5) << "children are walked";
    EXPECT_EQ(beyond->dof->position, 0.125f) << "element 9 of an 8-element row";
}

} // namespace
