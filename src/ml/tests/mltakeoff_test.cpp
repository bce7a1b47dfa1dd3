// The automatic take-off on the modelling loop: each generated take-off fighter (tail wheel and
// nose wheel) stands on a flat runway, its engine is started and the autopilot is asked for level
// at rest; by itself it rolls straight, lifts off, raises the gear, retracts the flaps above
// 152.4 m and goes over to the speed mode with its alert. Facing any way it rests on its wheels,
// and its moving parts answer the player's controls with the limits, sounds and parts it carries.
#include "ml/mlloop.h"

#include "app/gmlp.h"
#include "core/rand.h"
#include "fx/visdam.h"
#include "ml/mldata.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/fmammo.h"
#include "veh/fmautopilot.h"
#include "veh/tests/vehdata_fixture.h"
#include "veh/veh.h"
#include "veh/vehautopilot.h"
#include "veh/vehcomm.h"
#include "veh/vehcontrols.h"
#include "veh/vehgear.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The runway: the plane z = 0, its normal up.
bool runway(const double start[3], const double end[3], double point[3], double normal[3], OBJECT** object)
{
    *object = nullptr;
    if (end[2] > 0)
        return false;
    const double f = start[2] > 0 ? start[2] / (start[2] - end[2]) : 0;
    for (int i = 0; i < 3; ++i)
        point[i] = start[i] + (end[i] - start[i]) * f;
    point[2] = 0;
    normal[0] = normal[1] = 0;
    normal[2] = 1;
    return true;
}

std::vector<std::string> autopilotAlerts()
{
    std::vector<std::string> out;
    for (const std::string& l : netJournalLines())
        if (l.rfind("uiGameEventCall 11 ", 0) == 0)
            out.push_back(l.substr(19));
    return out;
}

// What happened when, in frames of 20 ms; -1 for never.
struct Flight {
    int engineRunning = -1, liftOff = -1, gearUp = -1, flapsIn = -1, speedMode = -1;
    double restHeight = 0, worstSideOffset = 0, headingAtLiftOff = 0, heightAtGearUp = 0, flapsInHeight = 0;
    double lowestAfterGearUp = 1e9, worstRoll = 0, heightAtSpeedMode = 0;
};

// The fighters and how far from the runway's axis each may roll: the tail-wheel one swings at
// the start of its roll (full power pulls the nose round before the rudder has air on it), and
// the steering on its track brings it back to the axis.
struct Fighter {
    const char* id;
    const char* name;
    double maxSideOffset;
};
const Fighter kFighters[] = {{"UkT40", "TailWheel", 40}, {"UsT41", "NoseWheel", 40}};
void PrintTo(const Fighter& f, std::ostream* os) { *os << f.id; }

class MlTakeoff : public VehDataTest, public ::testing::WithParamInterface<Fighter> {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        saved_ = gmlpFrameTime;
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " +
                                root_.string() + " --types 4 --fighters > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_EQ(fmReadAmmoTypes(nullptr), 0);
        ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
        ASSERT_EQ(vehReadDefinitions(), 0);
        vehPoolReset();
    }
    void TearDown() override
    {
        vehSetGroundProbe(nullptr);
        vehSetPlayerVehicleStandIn(nullptr);
        if (vehicle_)
            vehReleaseVehicle(vehicle_);
        vehtypeSetTable({});
        weapFreeTables();
        fmFreeAmmoTypes([](void*) {});
        mlResetControlInputs();
        gmlpFrameTime = saved_;
        VehDataTest::TearDown();
    }
    // Makes the type the player's vehicle, standing on the runway facing the heading (radians) with
    // the clock at 5 s; null when it can't be made.
    VehicleModelData* spawnOnRunway(const char* id, double heading = 0)
    {
        randSeed(62); // the engine's start and the ground's bumps draw on it
        int index = -1;
        for (int i = 0; i < vehTypeCount(); ++i)
            if (std::strcmp(vehtypeGetByIndex(i)->Id, id) == 0)
                index = i;
        if (index < 0 || vehCreateNewVehicle(&vehicle_, 900, index, 0, 0) != 1 ||
            vehMakePlayerControlled(vehicle_, 0) != 0) {
            ADD_FAILURE() << id << " not made";
            return nullptr;
        }
        VehicleModelData* d = vehicle_->modelData;
        vehSetPlayerVehicleStandIn(vehicle_);
        d->placedTime = 1;
        d->state.position[2] = 2.3; // a little above its wheels
        d->state.angles[2] = heading;
        d->prevState = d->state;
        mlUpdateWorldState(d);
        vehSetGroundProbe(runway);
        gmlpFrameTime = 5000;
        d->modelTime = gmlpFrameTime;
        mlResetControlInputs();
        netJournalClear();
        return d;
    }
    // Spawns the type on the runway, gear down and flaps at 2, and flies frames of frameMs until
    // the speed mode (or the limit; frames count in 20 ms).
    Flight fly(const char* id, int frames, int frameMs = 20)
    {
        Flight out;
        VehicleModelData* d = spawnOnRunway(id);
        if (!d)
            return out;
        d->gearTarget = d->gearPosition = 1;
        d->flapTarget = d->flapPosition = d->fm.flapSelection = 2;
        const AutopilotState& ap = d->fm.autopilot;
        // One press of the starter; once the engine runs the pilot asks for level.
        mlSetEngineStartKey(d, 1);
        for (int f = 0; f < frames && out.speedMode < 0; f += frameMs / 20) {
            gmlpFrameTime += frameMs;
            if (out.engineRunning < 0 && mlAllEnginesRunning(d)) {
                out.engineRunning = f;
                out.restHeight = d->worldState.position[2];
                vehSetAutopilotMode(AUTOPILOT_LEVEL);
            }
            mlUpdateOwnVehicleFrame(d);
            mlModelOwnVehicle(d);
            const VehicleDynamicsState& w = d->worldState;
            const double height = w.position[2] - out.restHeight;
            if (out.engineRunning >= 0 && out.liftOff < 0) {
                out.worstSideOffset = std::max(out.worstSideOffset, std::fabs(w.position[0]));
                if (height > 3) {
                    out.liftOff = f;
                    out.headingAtLiftOff = w.angles[2];
                }
            }
            if (out.liftOff >= 0)
                out.worstRoll = std::max(out.worstRoll, std::fabs(w.angles[0]));
            if (out.gearUp < 0 && d->gearTarget == 0) {
                out.gearUp = f;
                out.heightAtGearUp = height;
            }
            if (out.gearUp >= 0 && f > out.gearUp + 50)
                out.lowestAfterGearUp = std::min(out.lowestAfterGearUp, height);
            if (out.flapsIn < 0 && d->flapTarget == 0) {
                out.flapsIn = f;
                out.flapsInHeight = height;
            }
            if (ap.mode == AUTOPILOT_SPEED) {
                out.speedMode = f;
                out.heightAtSpeedMode = height;
            }
        }
        return out;
    }
    Vehicle* vehicle_ = nullptr;
    uint32_t saved_ = 0;
};

TEST_P(MlTakeoff, FromTheRunwayIntoTheSpeedMode)
{
    const Flight f = fly(GetParam().id, 12000);
    ASSERT_GE(f.engineRunning, 0) << "the engine never ran";
    ASSERT_GE(f.liftOff, 0) << "never left the runway";
    EXPECT_LT(f.worstSideOffset, GetParam().maxSideOffset) << "the roll strayed from the runway's axis";
    EXPECT_LT(std::fabs(f.headingAtLiftOff), 0.15) << "lifted off across the runway";
    // The gear comes up as the climb begins, and the fighter never sinks back onto the runway.
    ASSERT_GE(f.gearUp, 0) << "the gear never came up";
    EXPECT_LT(std::abs(f.gearUp - f.liftOff), 250);
    EXPECT_LT(f.heightAtGearUp, 5);
    EXPECT_GT(f.lowestAfterGearUp, 0.5);
    ASSERT_GE(f.flapsIn, 0) << "the flaps were never retracted";
    EXPECT_GT(f.flapsInHeight, 152.4);
    EXPECT_LT(f.flapsInHeight, 200);
    ASSERT_GT(f.speedMode, f.flapsIn) << "the speed mode before the flaps came in";
    EXPECT_GT(f.heightAtSpeedMode, f.flapsInHeight);
    EXPECT_LT(f.worstRoll, 0.2) << "the wings were not held level";
    EXPECT_EQ(vehicle_->modelData->fm.autopilot.heldSpeed, vehicle_->modelData->fm.autopilot.bestClimb);
    EXPECT_EQ(autopilotAlerts(), (std::vector<std::string>{"?hud.alerts.autopilot.autotakeoff?",
                                                           "?hud.alerts.autopilot.speed?"}));
}

// A loaded machine's long frames (0.4 s, twenty ticks each) fly the same take-off: the
// autopilot steps with the ticks, not once a frame with the frame's time.
TEST_P(MlTakeoff, LongFramesFlyTheSameTakeOff)
{
    const Flight f = fly(GetParam().id, 12000, 400);
    ASSERT_GE(f.liftOff, 0) << "never left the runway";
    EXPECT_LT(f.worstSideOffset, GetParam().maxSideOffset) << "the roll strayed from the runway's axis";
    EXPECT_LT(std::fabs(f.headingAtLiftOff), 0.15) << "lifted off across the runway";
    EXPECT_GT(f.lowestAfterGearUp, 0.5);
    EXPECT_LT(f.worstRoll, 0.2) << "the wings rocked";
    EXPECT_GE(f.speedMode, 0) << "never reached the speed mode";
}

// Handed over to the speed mode at the best climb speed, the fighter holds that speed for a minute
// on its pitch alone: neither pulled up into a stall nor let down into a dive.
TEST_P(MlTakeoff, TheSpeedModeHoldsItsSpeedForAMinute)
{
    const Flight f = fly(GetParam().id, 12000);
    ASSERT_GE(f.speedMode, 0) << "never reached the speed mode";
    VehicleModelData* d = vehicle_->modelData;
    const AutopilotState& ap = d->fm.autopilot;
    const double held = ap.heldSpeed;
    double slowest = 1e9, fastest = 0, highestPitch = -1e9, lowestPitch = 1e9;
    for (int frame = 0; frame < 3000; ++frame) {
        gmlpFrameTime += 20;
        mlUpdateOwnVehicleFrame(d);
        mlModelOwnVehicle(d);
        ASSERT_EQ(ap.mode, AUTOPILOT_SPEED) << "left the speed mode at frame " << frame;
        if (frame < 250)
            continue; // the hand-over's first seconds
        slowest = std::min(slowest, ap.eas);
        fastest = std::max(fastest, ap.eas);
        highestPitch = std::max(highestPitch, ap.attitude[1]);
        lowestPitch = std::min(lowestPitch, ap.attitude[1]);
    }
    EXPECT_GT(slowest, held - 8) << "slowed toward a stall (held " << held << ")";
    EXPECT_LT(fastest, held + 8) << "ran away fast (held " << held << ")";
    EXPECT_LT(highestPitch, 0.5) << "the nose pulled up toward the vertical";
    EXPECT_GT(lowestPitch, -0.3) << "dived";
    EXPECT_GT(d->worldState.position[2] - f.restHeight, 100) << "came down";
}

// The engine not running keeps the take-off's throttle at 0: the fighter stays where it stands.
TEST_P(MlTakeoff, WithoutTheEngineItStaysPut)
{
    VehicleModelData* d = spawnOnRunway(GetParam().id);
    ASSERT_NE(d, nullptr);
    vehSetAutopilotMode(AUTOPILOT_LEVEL);
    ASSERT_EQ(d->fm.autopilot.mode, AUTOPILOT_TAKEOFF);
    for (int f = 0; f < 500; ++f) {
        gmlpFrameTime += 20;
        mlUpdateOwnVehicleFrame(d);
        mlModelOwnVehicle(d);
    }
    EXPECT_EQ(d->fm.autopilot.throttle, 0);
    EXPECT_EQ(d->fm.autopilot.takeoffStarted, 0);
    EXPECT_LT(std::hypot(d->worldState.position[0], d->worldState.position[1]), 0.5);
}

// Dropped onto its wheels facing any way, engine off, it settles as it does facing north: the same
// height and attitude, the heading kept, no roll (a pitch of the body facing east is no roll).
TEST_P(MlTakeoff, FacingAnyWayItComesToRestOnItsWheels)
{
    struct Rest {
        double height, roll, pitch, heading, travel;
    };
    const auto settle = [&](double heading) {
        Rest out{};
        VehicleModelData* d = spawnOnRunway(GetParam().id, heading);
        if (!d)
            return out;
        for (int f = 0; f < 300; ++f) {
            gmlpFrameTime += 20;
            mlUpdateOwnVehicleFrame(d);
            mlModelOwnVehicle(d);
        }
        const VehicleDynamicsState& w = d->worldState;
        // The world heading runs the other way round from the state's.
        out = {w.position[2], w.angles[0], w.angles[1], std::remainder(w.angles[2] + heading, 2 * M_PI),
               std::hypot(w.position[0], w.position[1])};
        vehSetPlayerVehicleStandIn(nullptr);
        vehReleaseVehicle(vehicle_);
        vehicle_ = nullptr;
        vehPoolReset();
        return out;
    };
    const Rest north = settle(0);
    ASSERT_GT(north.height, 0.5) << "fell through the runway";
    EXPECT_LT(std::fabs(north.roll), 0.01);
    for (const double heading : {0.5, M_PI / 2, 2.5, M_PI, -M_PI / 2, -1.0}) {
        const Rest r = settle(heading);
        EXPECT_NEAR(r.height, north.height, 0.02) << "facing " << heading;
        EXPECT_NEAR(r.pitch, north.pitch, 0.005) << "facing " << heading;
        EXPECT_LT(std::fabs(r.roll), 0.01) << "facing " << heading;
        EXPECT_LT(std::fabs(r.heading), 0.01) << "facing " << heading;
        EXPECT_LT(r.travel, 0.5) << "facing " << heading;
    }
}

// The gear, flaps and canopy through their controls: the limits of the gear and canopy airfoils, the
// jam and canopy sounds, and the parts that show each position all come with the fighter's files.
TEST_P(MlTakeoff, ItsMovingPartsAnswerTheControls)
{
    VehicleModelData* d = spawnOnRunway(GetParam().id);
    ASSERT_NE(d, nullptr);
    const FmModelState& m = d->fm;
    EXPECT_NEAR(m.gearOpenSpeed, 320 / 3.6, 1e-4);
    EXPECT_NEAR(m.gearCloseSpeed, 300 / 3.6, 1e-4);
    EXPECT_NEAR(m.canopyOpenSpeed[0], 200 / 3.6, 1e-4);
    EXPECT_NEAR(m.canopyCloseSpeed[0], 400 / 3.6, 1e-4);
    EXPECT_STREQ(d->sounds[ML_SOUND_GEAR_JAM], "sounds\\fighter_gearjam.wav");
    EXPECT_STREQ(d->sounds[ML_SOUND_FLAP_JAM], "sounds\\fighter_flapjam.wav");
    EXPECT_STREQ(d->sounds[ML_SOUND_CANOPY_JAM], "sounds\\fighter_canopyjam.wav");
    EXPECT_STREQ(d->crew.canopySound[0], "sounds\\fighter_canopyopen.wav");
    EXPECT_STREQ(d->crew.canopyCloseSound[0], "sounds\\fighter_canopyclose.wav");
    EXPECT_EQ(d->numberOfFlapPositions, 4);

    Vehicle* v = vehicle_;
    d->gearTarget = d->gearPosition = 1;
    vehControlToggle(1, 1, nullptr);
    EXPECT_EQ(d->gearTarget, 0);
    EXPECT_EQ(visdamPartState(v, "gearstate"), 0);
    vehControlToggle(1, 1, nullptr);
    EXPECT_EQ(visdamPartState(v, "gearstate"), 1);
    // The flap lever's full travel selects each position, and only that position's part is on.
    for (const int lever : {1000, 0, -500, -1000}) {
        vehControlAxis(lever, 3080, nullptr);
        const long at = std::lround((lever + 1000) / 2000.0 * 4);
        EXPECT_EQ(d->flapTarget, at) << lever;
        for (int k = 0; k <= 4; ++k)
            EXPECT_EQ(visdamPartState(v, ("flapstate" + std::to_string(k)).c_str()), k == at) << lever << " " << k;
    }
    vehControlToggle(1, 7, nullptr);
    EXPECT_EQ(visdamPartState(v, "canopystate1"), 1);
    vehControlToggle(1, 7, nullptr);
    EXPECT_EQ(visdamPartState(v, "canopystate1"), 0);
    // At 310 km/h the canopy stays shut and the gear down.
    d->state.velocity[1] = 310 / 3.6;
    vehControlToggle(1, 7, nullptr);
    EXPECT_EQ(visdamPartState(v, "canopystate1"), 0);
    vehControlToggle(1, 1, nullptr);
    EXPECT_EQ(d->gearTarget, 1);
}

INSTANTIATE_TEST_SUITE_P(Fighters, MlTakeoff, ::testing::ValuesIn(kFighters),
                         [](const ::testing::TestParamInfo<Fighter>& i) { return std::string(i.param.name); });

} // namespace
