// Resupply on a test clock with recorded refills: supply vehicles, supply objects, the pause
// after a move, the aircraft wait and the scenario's resupply anywhere.
#include "../../../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "core/hostinfo.h"
#include "hud/persresupply.h"
#include "net/sto.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "veh/vehsupply.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Resupply : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = gmlpFrameTime;
        gmlpFrameTime = 100000;
        hostSettings.clear();
        persResupplyInit();
        vehRefillStandIn() = VehRefillStandIn{};
        vehRefillStandIn().rearmResult = 1;
        persResetCrewConditions();
        uiSetInGameStandIn(true);
        persGetPlayerState()->lastResupplyCode = 7;
        player_ = std::make_unique<FakePlayerVehicle>(VEH_TYPE_PERSON);
        player_->vehicle.side = 1;
        player_->vehicle.movementTime = gmlpFrameTime; // he just stopped
        truckType_.WeaponSpec.wClass = 6;
        truckType_.WeaponSpec.wType = 2;
        truck_.type = &truckType_;
        truck_.side = 1;
        truck_.vehicleId = 44;
        truck_.motion.received.position[0] = 9;
        truck_.movementTime = gmlpFrameTime - 6000;
        vehSetVehicleListStandIn(&truck_);
    }
    void TearDown() override
    {
        vehSetVehicleListStandIn(nullptr);
        stoRemoveAll();
        ScenarioManager::GetInstance()->SetActive(false);
        uiSetInGameStandIn(false);
        player_.reset();
        hostSettings.clear();
        persResupplyInit();
        gmlpFrameTime = saved_;
    }
    // Frames of 100 ms for `ms`; the codes the interface heard, in order.
    std::vector<int> run(int ms)
    {
        std::vector<int> heard;
        for (int t = 0; t < ms; t += 100) {
            gmlpFrameTime += 100;
            const int before = persGetPlayerState()->lastResupplyCode;
            persUpdate();
            if (persGetPlayerState()->lastResupplyCode != before)
                heard.push_back(persGetPlayerState()->lastResupplyCode);
        }
        return heard;
    }
    int code() const { return persGetPlayerState()->lastResupplyCode; }

    uint32_t saved_ = 0;
    std::unique_ptr<FakePlayerVehicle> player_;
    VehicleType truckType_;
    Vehicle truck_{};
};

TEST_F(Resupply, ASoldierBesideAStoppedTruckIsRearmedAfterThePauseFromHisLastMove)
{
    // Checks every 5 s from +0.1 s; the ones within 10 s of his move (+0.1, +5.1) start the
    // 20 s pause again, so the first refill comes at the check of +25.1 s.
    EXPECT_EQ(run(100), std::vector<int>{8});
    run(24900);
    EXPECT_EQ(code(), 8) << "the pause after his move";
    EXPECT_EQ(vehRefillStandIn().rearmCalls, 0);
    run(100);
    EXPECT_EQ(code(), 9);
    EXPECT_EQ(vehRefillStandIn().rearmCalls, 1);
    // Nothing left to refill: 8 and a pause.
    vehRefillStandIn().rearmResult = 0;
    run(5000);
    EXPECT_EQ(code(), 8);
    EXPECT_EQ(vehRefillStandIn().refuelCalls, 1) << "a supply vehicle also refuels";
}

TEST_F(Resupply, AMovingUnitNeverPassesEight)
{
    player_->own()->state.velocity[0] = 0.5;
    run(60000);
    EXPECT_EQ(code(), 8);
    EXPECT_EQ(vehRefillStandIn().rearmCalls, 0);
}

TEST_F(Resupply, SourcesThatDoNotQualify)
{
    truck_.movementTime = gmlpFrameTime - 4000; // stopped less than a period ago
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    truck_.movementTime = gmlpFrameTime - 6000;
    EXPECT_TRUE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &player_->vehicle));
    truck_.velocity[1] = 0.6;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_)) << "it drives";
    player_->vehicle.carrierId = 44;
    EXPECT_TRUE(persIsSupplyVehicle(&player_->vehicle, &truck_)) << "unless the player rides it";
    player_->vehicle.carrierId = 0;
    truck_.velocity[1] = 0;
    truck_.side = 2;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    truck_.side = 1;
    truck_.motion.received.position[0] = 10.5;
    EXPECT_FALSE(persIsSupplyVehicle(&player_->vehicle, &truck_));
    truck_.motion.received.position[0] = 9;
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
    run(5000);
    EXPECT_EQ(code(), 7);
    truck_.side = 1;
    run(10000);
    EXPECT_EQ(code(), 8);
    player_->vehicle.movementTime = 0; // long still: only the pause holds
    run(10000);
    EXPECT_EQ(code(), 8) << "the pause from losing it";
    EXPECT_EQ(vehRefillStandIn().rearmCalls, 0);
    run(6000);
    EXPECT_EQ(code(), 9);
}

TEST_F(Resupply, FriendlySupplyObjects)
{
    vehSetVehicleListStandIn(nullptr);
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
        EXPECT_EQ(id, r.source ? 77u : 0u);
    }
}

TEST_F(Resupply, GameOptionsSetThePeriodsAndDistances)
{
    hostSettings["resupply_tick"] = "4000";
    hostSettings["resupply_airtick"] = "3";
    hostSettings["resupply_radius"] = "12";
    hostSettings["resupply_pause"] = "junk";
    persResupplyInit();
    const PersResupplySettings& s = persResupplySettings();
    EXPECT_EQ(s.tick, 4000);
    EXPECT_EQ(s.airTick, 12000);
    EXPECT_EQ(s.pause, 0) << "not a number";
    EXPECT_EQ(s.radiusSq, 144.0);
    EXPECT_EQ(s.radiusAirPpoSq, 2500.0);
    EXPECT_EQ(s.radiusAirSq, 250000.0);
    EXPECT_EQ(s.radiusSeaSq, 640000.0);
}

TEST_F(Resupply, AnywhereInTheScenarioAnAircraftWaitsFirst)
{
    hostSettings["resupply_tick"] = "4000";
    hostSettings["resupply_airtick"] = "3";
    persResupplyInit();
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->SetActive(true);
    scenario->SetFlags(512);
    player_->type.Type = VEH_TYPE_AIR;
    player_->vehicle.movementTime = 0;
    vehSetVehicleListStandIn(nullptr);
    run(100);
    EXPECT_EQ(code(), 8);
    run(4000);
    EXPECT_EQ(code(), 9) << "waiting at the source";
    EXPECT_EQ(vehRefillStandIn().rearmCalls, 0);
    run(11000);
    EXPECT_EQ(vehRefillStandIn().rearmCalls, 0) << "12000 ms of waiting";
    run(1000);
    EXPECT_EQ(vehRefillStandIn().rearmCalls, 1);
    EXPECT_EQ(code(), 9);
    player_->type.Type = VEH_TYPE_FLOATER;
    run(4000);
    EXPECT_EQ(code(), 7) << "a floater never";
}

TEST_F(Resupply, TheBadlyHurtAndThoseWithoutAVehicleGetNone)
{
    persApplyDamage(40, 0, 0);
    run(1000);
    EXPECT_EQ(code(), 7);
    persResetCrewConditions();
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
