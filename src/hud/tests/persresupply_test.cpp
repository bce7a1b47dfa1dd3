// Resupply on a test clock with recorded refills: supply vehicles, supply objects, the pause
// after a move, the aircraft wait and the scenario's resupply anywhere.
#include "../../../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "core/hostinfo.h"
#include "fps/fpsstate.h"
#include "hud/persresupply.h"
#include "net/sto.h"
#include "nurl/nurl.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "veh/vehcmp.h"
#include "veh/vehmount.h"
#include "veh/vehsupply.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

namespace {

// The clock is gmlpFrameTime, which moves only when a test calls run(). SetUp puts a side 1
// soldier with an empty slot 9 m from a side 1 supply truck, so a test changes just the condition
// it is about.
class Resupply : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = gmlpFrameTime;
        gmlpFrameTime = 100000;
        hostSettings.clear();
        persResupplyInit();
        vehRefillLog() = VehRefillLog{};
        persResetCrewConditions();
        fpFPSResetState();
        persClearInfantryDeathReported();
        uiSetInGameStandIn(true);
        // Starting from 7, "no source", makes the first 8 a change that run() can report.
        persGetPlayerState()->lastResupplyCode = 7;
        player_ = std::make_unique<FakePlayerVehicle>(VEH_TYPE_PERSON);
        player_->vehicle.side = 1;
        // A move at the very start of the clock makes the first checks restart the pause. Tests
        // that want no such pause set this to 0, which puts the move 100 s back.
        player_->vehicle.movementTime = gmlpFrameTime; // he just stopped
        // A rifle's clips to refill, one a refill; a vehicle's gun the same.
        player_->vehicle.weaponSlots[0].fullLoad[0] = 10;
        // rounds counts up towards fullLoad, so a slot with 0 of 10 has something to refill and
        // one with 10 of 10 has not.
        mount_.slots[0].fullLoad[0] = 10;
        mountPart_.type = VEH_COMP_WEAPONMOUNT;
        mountPart_.detail = &mount_;
        player_->own()->components = &mounts_;
        truckType_.WeaponSpec.wClass = 6;
        truckType_.WeaponSpec.wType = 2;
        truck_.type = &truckType_;
        truck_.side = 1;
        truck_.vehicleId = 44;
        truck_.motion.received.position[0] = 9;
        // 6 s at rest is more than the default period of 5 s, so the truck qualifies from the
        // first check on.
        truck_.movementTime = gmlpFrameTime - 6000;
        vehSetVehicleListStandIn(&truck_);
    }
    void TearDown() override
    {
        // The list points at truck_, a member of this fixture, so it is taken away before the
        // fixture ends.
        vehSetVehicleListStandIn(nullptr);
        stoRemoveAll();
        ScenarioManager::GetInstance()->SetActive(false);
        uiSetInGameStandIn(false);
        // Some tests destroy the player themselves, hence the null checks. The component table
        // belongs to the fixture and is detached before the vehicle goes.
        if (player_ && player_->own())
            player_->own()->components = nullptr;
        player_.reset();
        fpFPSResetState();
        persResetCrewConditions();
        hostSettings.clear();
        persResupplyInit();
        gmlpFrameTime = saved_;
    }
    // Frames of 100 ms for `ms`; the codes the interface heard, in order.
    std::vector<int> run(int ms)
    {
        std::vector<int> heard;
        // The clock steps before the update, so after SetUp run(100) makes one update at 100100,
        // which is the first check. With the default period, run(5000) then reaches exactly the
        // next one.
        for (int t = 0; t < ms; t += 100) {
            gmlpFrameTime += 100;
            const int before = persGetPlayerState()->lastResupplyCode;
            persUpdate();
            // Just changes are kept: a code sent again with the same value is not seen here, and
            // an empty result means that it stayed as it was.
            if (persGetPlayerState()->lastResupplyCode != before)
                heard.push_back(persGetPlayerState()->lastResupplyCode);
        }
        return heard;
    }
    // As the tests use them: 7 is no source, 8 a source in reach but no refill yet, and 9 a refill
    // or an aircraft's wait at the source.
    int code() const { return persGetPlayerState()->lastResupplyCode; }

    uint32_t saved_ = 0;
    std::unique_ptr<FakePlayerVehicle> player_;
    VehicleWeaponMount mount_{};
    VehicleComponent mountPart_{};
    VehicleComponentTable mounts_{1, &mountPart_};
    VehicleType truckType_;
    Vehicle truck_{};
};

TEST_F(Resupply, ASoldierBesideAStoppedTruckIsRearmedAfterThePauseFromHisLastMove)
{
    // Checks every 5 s from +0.1 s; the ones within 10 s of his move (+0.1, +5.1) start the
    // 20 s pause again, so the first refill comes at the check of +25.1 s.
    EXPECT_EQ(run(100), std::vector<int>{8});
    // 100 + 24900 ms ends at +25.0 s, one frame before the check that brings the first refill.
    run(24900);
    EXPECT_EQ(code(), 8) << "the pause after his move";
    EXPECT_EQ(vehRefillLog().rearmCalls, 0);
    run(100);
    EXPECT_EQ(code(), 9);
    EXPECT_EQ(vehRefillLog().rearmCalls, 1);
    // This ends at +30.0 s; the frame after it is the check of +30.1 s with the second refill.
    run(4900);
    EXPECT_EQ(vehRefillLog().rearmCalls, 1) << "the next check a period later";
    run(100);
    EXPECT_EQ(vehRefillLog().rearmCalls, 2);
    // Nothing left to refill: 8 and a pause.
    player_->vehicle.weaponSlots[0].rounds[0] = 10;
    // The slot now holds 10 of 10, so the check at +35.1 s finds nothing to rearm and the code
    // falls back from 9 to 8.
    run(5000);
    EXPECT_EQ(code(), 8);
    EXPECT_EQ(vehRefillLog().refuelCalls, 1) << "a supply vehicle also refuels";
}

TEST_F(Resupply, AGroundVehicleMayAskForAmmunitionOnlyWhileASourceIsInReach)
{
    // A new vehicle has none of the soldier's set-up, so side and components are given again.
    player_ = std::make_unique<FakePlayerVehicle>(VEH_TYPE_GROUND);
    player_->vehicle.side = 1;
    player_->own()->components = &mounts_;
    // Cleared first, so that the 1 below can only have been set by the update.
    player_->own()->resupplyCapable = 0;
    run(100);
    EXPECT_EQ(code(), 8) << "the truck is in reach";
    EXPECT_EQ(player_->own()->resupplyCapable, 1);
    truck_.motion.received.position[0] = 500; // drives off
    // The flag follows the source at the next check: with the truck 500 m away, it goes back to 0
    // together with the code 7.
    run(5000);
    EXPECT_EQ(code(), 7);
    EXPECT_EQ(player_->own()->resupplyCapable, 0);
    player_->own()->components = nullptr;
}

TEST_F(Resupply, AMovingUnitNeverPassesEight)
{
    // 60 s hold twelve checks and three times the pause, so it is the speed of 0.5 and not the
    // waiting time that keeps the code at 8.
    player_->own()->state.velocity[0] = 0.5;
    run(60000);
    EXPECT_EQ(code(), 8);
    EXPECT_EQ(vehRefillLog().rearmCalls, 0);
}

TEST_F(Resupply, SourcesThatDoNotQualify)
{
    // From here on one condition is broken at a time and then put back, so a refusal has a single
    // cause. The clock stands still, as run() is not called.
    truck_.movementTime = gmlpFrameTime - 4000; // stopped less than a period ago
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    truck_.movementTime = gmlpFrameTime - 6000;
    EXPECT_TRUE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    // The player's own vehicle is never a source for itself.
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &player_->vehicle));
    truck_.velocity[1] = 0.6;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_)) << "it drives";
    // 44 is the truck's vehicleId. A rider moves along with the truck, so its speed does not count
    // against it.
    player_->vehicle.carrierId = 44;
    EXPECT_TRUE(persIsSupplyVehicle(&player_->vehicle, &truck_)) << "unless the player rides it";
    player_->vehicle.carrierId = 0;
    truck_.velocity[1] = 0;
    truck_.side = 2;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    truck_.side = 1;
    // 10.5 m squared is 110.25, above the default radiusSq of 100.
    truck_.motion.received.position[0] = 10.5;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    truck_.motion.received.position[0] = 9;
    // Class 6 alone is not enough; the type has to be 2 as well.
    truckType_.WeaponSpec.wType = 1;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_)) << "not the supply class";
    truckType_.WeaponSpec.wType = 2;
    truck_.status |= VEH_STATUS_DESTROYED;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_)) << "a wreck";
}

TEST_F(Resupply, LosingTheSourceGivesSevenAndStartsThePause)
{
    run(100);
    ASSERT_EQ(code(), 8);
    truck_.side = 2; // captured
    // The check at +5.1 s sees the truck on the other side, gives 7 and starts the pause.
    run(5000);
    EXPECT_EQ(code(), 7);
    truck_.side = 1;
    run(10000);
    EXPECT_EQ(code(), 8);
    // The soldier's own move is now far in the past and can no longer hold back the refill.
    player_->vehicle.movementTime = 0; // long still: only the pause holds
    run(10000);
    EXPECT_EQ(code(), 8) << "the pause from losing it";
    EXPECT_EQ(vehRefillLog().rearmCalls, 0);
    // At +25.1 s, 20 s after the loss, no refill has come yet. 6000 ms more cover another whole
    // check period, and the code becomes 9.
    run(6000);
    EXPECT_EQ(code(), 9);
}

TEST_F(Resupply, FriendlySupplyObjects)
{
    // Without the truck, the object under test is the one possible source.
    vehSetVehicleListStandIn(nullptr);
    // The player is on side 1. Countries 1, 2 and 5 pass for him and 4 fails for a mobile spawn,
    // yet type 51 is accepted with country 4. Types 25 and 26 serve an aircraft at 40 m, within
    // its 50 m for placed objects, while the other accepted rows lie within 10 m.
    const struct {
        uint16_t kind;
        uint32_t type, country;
        double distance;
        int category;
        bool source;
    } rows[] = {
        {STO_MOBILE_SPAWN, 0, 1, 9, VEH_TYPE_PERSON, true},      {STO_MOBILE_SPAWN, 0, 4, 9, VEH_TYPE_PERSON, false},
        {STO_PLAYER_PLACED, 27, 2, 9, VEH_TYPE_PERSON, true},    {STO_PLAYER_PLACED, 27, 2, 11, VEH_TYPE_PERSON, false},
        {STO_PLAYER_PLACED, 25, 5, 40, VEH_TYPE_AIR, true},      {STO_PLAYER_PLACED, 25, 5, 40, VEH_TYPE_GROUND, false},
        {STO_PLAYER_PLACED, 24, 5, 9, VEH_TYPE_GROUND, true},    {STO_PLAYER_PLACED, 24, 5, 9, VEH_TYPE_PERSON, false},
        {STO_PLAYER_PLACED, 51, 4, 9, VEH_TYPE_PERSON, true},    {STO_PLAYER_PLACED, 3, 1, 1, VEH_TYPE_PERSON, false},
        {STO_PLAYER_PLACED, 26, 5, 40, VEH_TYPE_AIR, true},      {STO_PLAYER_PLACED, 31, 5, 40, VEH_TYPE_AIR, false},
    };
    for (const auto& r : rows) {
        player_->type.Type = r.category;
        ServerTrackedObject o;
        o.type = r.kind;
        o.classId = r.type;
        o.extra = r.country;
        o.id = 77;
        o.position[1] = r.distance;
        uint32_t id = 0;
        EXPECT_EQ(persIsSupplyObject(&o, &id), r.source) << r.kind << " " << r.type << " " << r.category;
        // The id is written on success alone: it becomes 77 for a source and keeps its 0 for a
        // refused object.
        EXPECT_EQ(id, r.source ? 77u : 0u);
    }
}

// The game host's supply point (its writer, tests/peers/sto_wire.py) as the client reads it.
std::vector<uint8_t> hostSupplyStream(double x, double y, double z, int country, int id)
{
    char args[160];
    std::snprintf(args, sizeof args, " supply %.3f %.3f %.3f %d %d", x, y, z, country, id);
    // The script prints the stream as hex digits. If the pipe cannot be opened or nothing is
    // printed, the result is empty, so a caller should test for that before reading it.
    FILE* pipe = popen((std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/sto_wire.py" + args).c_str(), "r");
    std::vector<uint8_t> out;
    if (!pipe)
        return out;
    unsigned byte = 0;
    // %2x takes two digits a time and skips white space, so line breaks in the output do no harm.
    // Reading stops at the end or at the first text that is not hex.
    while (fscanf(pipe, "%2x", &byte) == 1)
        out.push_back(uint8_t(byte));
    pclose(pipe);
    return out;
}

// Reads the stream's records into the registry as the update handler does.
void receive(std::vector<uint8_t>& bytes)
{
    // The action object points into the caller's bytes, which must not be empty and must stay
    // alive during the call.
    ACTION_OBJECT a{};
    a.buffer = bytes.data();
    uint32_t count = 0;
    // The stream starts with an 8-bit record count. The offset after it is stored, so that
    // stoCreate goes on at the first record.
    a.bitOffset = nurlPackUInt32(0, a.buffer, 0, &count, 8);
    ASSERT_EQ(count, 1u);
    uint16_t type = 0;
    ASSERT_GE(stoPeekType(0, a.buffer, a.bitOffset, &type), 0);
    // A failed ASSERT leaves this function but not the test, which is why the caller looks the
    // object up with stoFind afterwards.
    ASSERT_TRUE(stoCreate(type, &a));
}

TEST_F(Resupply, TheHostsSupplyPointRearmsAStoppedTankOfItsSide)
{
    vehSetVehicleListStandIn(nullptr);
    player_ = std::make_unique<FakePlayerVehicle>(VEH_TYPE_GROUND);
    // For side 2 the friendly countries differ: the point of country 1 must be ignored and that of
    // country 4 must serve.
    player_->vehicle.side = 2;
    player_->vehicle.movementTime = 0;
    player_->own()->components = &mounts_;
    player_->own()->state.position[0] = 43200;
    player_->own()->state.position[1] = 16000;
    player_->own()->state.position[2] = 380;
    mount_.slots[0].rounds[0] = 3; // rounds fired
    // Index 3 is full with 5 of 5 and index 0 has 3 of 10, which gives the 8 of 15 in the log
    // line. One refill adds a round to index 0 alone: 9 of 15.
    mount_.slots[0].fullLoad[3] = mount_.slots[0].rounds[3] = 5; // a last belt still full
    // The other side's point beside him, then his own 8 m away.
    std::vector<uint8_t> theirs = hostSupplyStream(43201, 16000, 380, 1, 76);
    ASSERT_FALSE(theirs.empty());
    receive(theirs);
    run(30000);
    EXPECT_EQ(code(), 7);
    EXPECT_EQ(mount_.slots[0].rounds[0], 3);
    // 8 m to the side and 0.5 m lower is about 8.02 m, still within the 10 m radius.
    std::vector<uint8_t> ours = hostSupplyStream(43208, 16000, 379.5, 4, 77);
    receive(ours);
    ASSERT_NE(stoFind(77), nullptr);
    EXPECT_EQ(stoFind(77)->type, STO_MOBILE_SPAWN);
    // The refill line goes to stderr, so capturing has to start before the run that writes it.
    testing::internal::CaptureStderr();
    run(30000);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GT(mount_.slots[0].rounds[0], 3) << "rearmed at the point";
    // A belt without a weapon gets one round a refill; the line tells before and after.
    EXPECT_NE(log.find("Rearmed 1 belts: rounds 8 -> 9 of 15\n"), std::string::npos) << log;
    EXPECT_GE(persResupplyRefills(), 1);
    player_->own()->components = nullptr;
}

TEST_F(Resupply, GameOptionsSetThePeriodsAndDistances)
{
    hostSettings["resupply_tick"] = "4000";
    // airtick is a number of periods and not a time: 3 x 4000 ms gives 12000.
    hostSettings["resupply_airtick"] = "3";
    hostSettings["resupply_radius"] = "12";
    hostSettings["resupply_pause"] = "junk";
    persResupplyInit();
    const PersResupplySettings& s = persResupplySettings();
    EXPECT_EQ(s.tick, 4000);
    EXPECT_EQ(s.airTick, 12000);
    // Text that is no number gives 0 and not the default of 20000. Options that are not set keep
    // their defaults, as the three distances below show.
    EXPECT_EQ(s.pause, 0) << "not a number";
    EXPECT_EQ(s.radiusSq, 144.0);
    EXPECT_EQ(s.radiusAirPpoSq, 2500.0);
    EXPECT_EQ(s.radiusAirSq, 250000.0);
    EXPECT_EQ(s.radiusSeaSq, 640000.0);
    // Numbers beyond 32 bits, and products of them, stay within the range.
    hostSettings["resupply_airtick"] = "99999999";
    // The square is taken after limiting the value to INT32_MIN, and in double, so it stays
    // positive. The air wait of 99999999 x 4000 is limited to INT32_MAX.
    hostSettings["resupply_radius_sea"] = "-99999999999999";
    persResupplyInit();
    EXPECT_EQ(persResupplySettings().airTick, INT32_MAX);
    EXPECT_EQ(persResupplySettings().radiusSeaSq, double(INT32_MIN) * double(INT32_MIN));
}

TEST_F(Resupply, AnywhereInTheScenarioAnAircraftWaitsFirst)
{
    hostSettings["resupply_tick"] = "4000";
    hostSettings["resupply_airtick"] = "3";
    persResupplyInit();
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->SetActive(true);
    // Flag 512 makes the scenario itself a source. With the vehicle list removed below, nothing
    // else could give the 8.
    scenario->SetFlags(512);
    player_->type.Type = VEH_TYPE_AIR;
    player_->vehicle.movementTime = 0;
    vehSetVehicleListStandIn(nullptr);
    run(100);
    EXPECT_EQ(code(), 8);
    // The check at +4.1 s starts the wait of 12000 ms, which ends at +16.1 s. The run of 11000 ms
    // stops at +15.1 s, and the last 1000 ms bring the refill.
    run(4000);
    EXPECT_EQ(code(), 9) << "waiting at the source";
    EXPECT_EQ(vehRefillLog().rearmCalls, 0);
    run(11000);
    EXPECT_EQ(vehRefillLog().rearmCalls, 0) << "12000 ms of waiting";
    run(1000);
    EXPECT_EQ(vehRefillLog().rearmCalls, 1);
    EXPECT_EQ(code(), 9);
    player_->type.Type = VEH_TYPE_FLOATER;
    // The floater gets 7 although the scenario flag is still set, so its category is tested even
    // for resupply anywhere.
    run(4000);
    EXPECT_EQ(code(), 7) << "a floater never";
    // Another scenario flag: the ordinary sources, and an aircraft without any gets none.
    scenario->SetFlags(1);
    player_->type.Type = VEH_TYPE_AIR;
    run(4000);
    EXPECT_EQ(code(), 7);
}

TEST_F(Resupply, TheBadlyHurtAndThoseWithoutAVehicleGetNone)
{
    // The truck is in reach and would otherwise give 8 at the first check, so the 7 comes from the
    // damage.
    persApplyDamage(40, 0, 0);
    run(1000);
    EXPECT_EQ(code(), 7);
    persResetCrewConditions();
    // persUpdate also has to run without a player vehicle; the code then stays at 7.
    player_.reset();
    run(1000);
    EXPECT_EQ(code(), 7);
}

TEST_F(Resupply, AGroundUnitNeverUsesAFacility)
{
    player_->type.Type = VEH_TYPE_GROUND;
    EXPECT_EQ(persFindResupplyFacility(), nullptr);
    player_->type.Type = VEH_TYPE_PERSON;
    EXPECT_EQ(persFindResupplyFacility(), nullptr);
}

} // namespace

#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "net/strat.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST_F(Resupply, DefaultsSpeedInEveryAxisAndRefillCounts)
{
    // The distances are kept squared: 10 m, 50 m, 500 m and 800 m, in this order from radiusSq on.
    const PersResupplySettings& s = persResupplySettings();
    EXPECT_EQ(s.tick, 5000);
    EXPECT_EQ(s.airTick, 20000);
    EXPECT_EQ(s.pause, 20000);
    EXPECT_EQ(s.radiusSq, 100.0);
    EXPECT_EQ(s.radiusAirPpoSq, 2500.0);
    EXPECT_EQ(s.radiusAirSq, 250000.0);
    EXPECT_EQ(s.radiusSeaSq, 640000.0);
    truck_.velocity[2] = 0.6;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_)) << "rising counts as moving";
    truck_.velocity[2] = 0;
    // A negative speed counts like a positive one. The last move is set far back, so the falling
    // alone keeps the code at 8.
    player_->own()->state.velocity[2] = -0.6;
    player_->vehicle.movementTime = 0;
    run(30000);
    EXPECT_EQ(code(), 8) << "falling counts as moving";
    player_->own()->state.velocity[2] = 0;
    // This is a running count, so it is compared with its value before and not with a fixed
    // number.
    const int before = persResupplyRefills();
    // 30 s outlast the 20 s pause and a further check period, so a refill must come within this
    // run.
    run(30000);
    EXPECT_EQ(code(), 9);
    EXPECT_GT(persResupplyRefills(), before) << "game event 10 with the refill";
    player_.reset();
    EXPECT_EQ(persFindResupplyFacility(), nullptr) << "no player vehicle";
}

namespace fs = std::filesystem;

// A port: control point 1 of supercell (1, 1) at (13000, 13000), its naval base 2 and air base 3
// with a dock building 4 700 m east and a hangar 5 400 m north, on side 1.
const char* kPort = R"({
 "cells": [
  {"x": 1, "y": 1,
   "cps": [{"id": 1, "type": 2, "posx": 13000, "posy": 13000, "side": 1, "country": 1, "name": "Port"}],
   "facilities": [
     {"id": 2, "type": 10, "parent": [16, 16, 1, 1, 2], "posx": 13010, "posy": 13010, "side": 1, "country": 1, "name": "Navy"},
     {"id": 3, "type": 8, "parent": [16, 16, 1, 1, 2], "posx": 13020, "posy": 13020, "side": 1, "country": 1, "name": "Air"}],
   "buildings": [
     {"id": 4, "type": 1, "parent": [2, 2, 10], "posx": 13700, "posy": 13000, "name": "dock"},
     {"id": 5, "type": 1, "parent": [3, 2, 8], "posx": 13000, "posy": 13400, "name": "hangar"}]}
 ],
 "town_alts": ["Port, 1"]
})";

// Adds a generated world to the Resupply fixture and removes the truck, so that facilities are the
// sources under test. The player stands on the control point he spawned from, 700 m from the dock
// and 400 m from the hangar.
class FacilityResupply : public Resupply {
protected:
    void SetUp() override
    {
        Resupply::SetUp();
        // The process number in the name keeps test programs that run at the same time out of each
        // other's directory.
        root_ = fs::temp_directory_path() / ("persport" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        std::ofstream(root_ / "world.json") << kPort;
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                                (root_ / "world.json").string() + " " + root_.string();
        // gen_strat.py turns world.json into the data that stratInit loads, so it has to succeed
        // before appDataDir is pointed at the directory.
        ASSERT_EQ(system(cmd.c_str()), 0);
        savedData_ = appDataDir;
        appDataDir = root_.string();
        fsSetLooseDataDir("");
        fsSetMode(0);
        rnmainOnline = 0;
        stratInit(rnmainLoadStratTable);
        vehSetVehicleListStandIn(nullptr);
        const FULL_OBJ_ID cp{16, 16, 1, 1, 2};
        // The same five numbers are the parent of both facilities in kPort. setPortFlags looks the
        // port up by this id, so it can be called only after this line and after stratInit.
        player_->own()->spawnPlaceId = stratIdToU64(cp);
        player_->own()->state.position[0] = player_->own()->state.position[1] = 13000;
        player_->vehicle.movementTime = 0;
        // The port holds a navy and an air force (its state flags).
        setPortFlags(0x4 | 0x10);
    }
    void setPortFlags(uint32_t flags)
    {
        StratDB::StratObject* port = FindStratObject(player_->own()->spawnPlaceId);
        ASSERT_NE(port, nullptr);
        // Replaces the flags as a whole. In these tests 0x4 is the navy, 0x10 the air force and
        // 0x20 a port that is cut off.
        port->stratFlags = flags;
    }
    void TearDown() override
    {
        // The world is shut down before its directory is deleted, and the base fixture is taken
        // down last, in the reverse order of SetUp.
        stratKill();
        appDataDir = savedData_;
        fs::remove_all(root_);
        Resupply::TearDown();
    }
    fs::path root_;
    std::string savedData_;
};

TEST_F(FacilityResupply, AShip700mFromItsDockQualifies)
{
    player_->type.Type = VEH_TYPE_SEA;
    StratDB::StratObject* b = persFindResupplyFacility();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name, "dock");
    run(100);
    EXPECT_EQ(code(), 8);
    // A ship has no wait like an aircraft's: the second check refills at once.
    run(5000);
    EXPECT_EQ(code(), 9);
    EXPECT_EQ(vehRefillLog().rearmCalls, 1);
    // At 800 m, the sea distance, it still is in reach; 801 m away it is out of reach: 7, and
    // the pause starts.
    player_->own()->state.position[0] = 13000 - 100;
    // The dock is at x = 13700. From 12900 the distance squared is 640000, equal to radiusSeaSq,
    // so the limit itself is still in reach; 801 m gives 641601 and is not.
    run(5000);
    EXPECT_NE(code(), 7) << "at 800 m";
    player_->own()->state.position[0] = 13000 - 101;
    run(5000);
    EXPECT_EQ(code(), 7);
}

TEST_F(FacilityResupply, AnAircraftWaitsAtItsHangarAndAGroundUnitFindsNone)
{
    hostSettings["resupply_tick"] = "4000";
    hostSettings["resupply_airtick"] = "3";
    persResupplyInit();
    player_->type.Type = VEH_TYPE_AIR;
    StratDB::StratObject* b = persFindResupplyFacility();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name, "hangar");
    run(100);
    EXPECT_EQ(code(), 8);
    // The wait starts at +4.1 s, as with the scenario's resupply, and ends at +16.1 s. The hangar
    // at 400 m is within the 500 m for aircraft.
    run(4000);
    EXPECT_EQ(code(), 9) << "waiting";
    run(11000);
    EXPECT_EQ(vehRefillLog().rearmCalls, 0) << "12000 ms";
    run(1000);
    EXPECT_EQ(vehRefillLog().rearmCalls, 1);
    player_->type.Type = VEH_TYPE_GROUND;
    EXPECT_EQ(persFindResupplyFacility(), nullptr);
    player_->type.Type = VEH_TYPE_SEA;
    // The place and the flags are unchanged; the side alone rules the port out.
    player_->vehicle.side = 2;
    EXPECT_EQ(persFindResupplyFacility(), nullptr) << "the enemy's port";
}

TEST_F(FacilityResupply, TheFacilityMustHoldTheUnitsBranchAndNotBeCutOff)
{
    struct Case {
        int category;
        uint32_t flags;
        bool found;
    };
    // A ship needs 0x4 and an aircraft 0x10, and 0x20 refuses either of them even when its own bit
    // is set.
    const Case cases[] = {
        {VEH_TYPE_SEA, 0x4, true},   {VEH_TYPE_SEA, 0x10, false}, {VEH_TYPE_SEA, 0x4 | 0x20, false},
        {VEH_TYPE_AIR, 0x10, true},  {VEH_TYPE_AIR, 0x4, false},  {VEH_TYPE_AIR, 0x10 | 0x20, false},
        {VEH_TYPE_SEA, 0, false},
    };
    for (const Case& c : cases) {
        player_->type.Type = c.category;
        setPortFlags(c.flags);
        EXPECT_EQ(persFindResupplyFacility() != nullptr, c.found) << c.category << " " << c.flags;
    }
}

TEST_F(FacilityResupply, AShipLosesItsDockWhenThePortIsCutOff)
{
    player_->type.Type = VEH_TYPE_SEA;
    run(100);
    EXPECT_EQ(code(), 8) << "the dock is remembered";
    // Remembering the dock does not spare it the test: the next check reads the port's flags again
    // and gives 7 before a refill is made.
    setPortFlags(0x4 | 0x20);
    run(5000);
    EXPECT_EQ(code(), 7);
    EXPECT_EQ(vehRefillLog().rearmCalls, 0);
}

} // namespace

namespace {

TEST_F(Resupply, AFriendlySupplyObjectRearmsWithoutATruck)
{
    vehSetVehicleListStandIn(nullptr);
    player_->vehicle.movementTime = 0;
    // Goes through the registry, while FriendlySupplyObjects hands its objects straight to
    // persIsSupplyObject. The update therefore has to find it there by itself.
    auto* o = new ServerTrackedObject;
    o->type = 7; // a friendly mobile spawn
    o->extra = 2;
    o->position[0] = 8;
    ASSERT_EQ(stoRegister(o), 0);
    run(100);
    EXPECT_EQ(code(), 8);
    // The last move is long past and there is no pause, so the first check gives 8 and the second
    // one, at +5.1 s, already refills.
    run(5000);
    EXPECT_EQ(code(), 9);
    EXPECT_EQ(vehRefillLog().rearmCalls, 1);
}

} // namespace
