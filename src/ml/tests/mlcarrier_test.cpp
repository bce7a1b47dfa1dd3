// Riding carriers, ships' seats and tow hooks with their refusals; riders placed on carriers;
// component failure effects; resupply requests, rearming and refilling.
#include "ml/mlcarrier.h"

#include "app/rnmain.h"
#include "core/world.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/carrierplace.h"
#include "nurl/nurl.h"
#include "trel/listview.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/uiloc.h"
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"
#include "veh/veh.h"
#include "veh/vehcarrier.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehmount.h"
#include "veh/vehsupply.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/ppo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives a node that stands unrotated at a world position. The position goes through worldToRender
// first, so callers pass the same world metres that the vehicles' positions use.
OBJECT* placedNode(double x, double y, double z)
{
    OBJECT* o = obNewWorldObject();
    // Zeroing first and then setting 0, 5, 10 and 15 leaves an identity matrix; elements 12 to 14
    // below hold the translation.
    std::memset(o->matrix, 0, sizeof o->matrix);
    o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1;
    Vec3f r;
    worldToRender(&r, Vec3d{x, y, z});
    o->matrix[12] = r.x, o->matrix[13] = r.y, o->matrix[14] = r.z;
    return o;
}

// The own truck at the origin (2 m tall, radius 3) and a carrier whose cargo point is 2 m up
// right above it; both of side 1.
class Carriers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        worldSetOrigin(Vec3d{0, 0, 0});
        rnmainOnline = 0;
        // Each interface text is made to read as its own number, so a test can tell which message
        // was shown. "loc.ui." is 7 characters long, so begin() + 7 of "loc.ui.502" leaves "502"
        // and the text becomes "m502".
        for (int n : {273, 500, 501, 502, 505, 506, 507, 515, 516, 517, 530, 531, 532}) {
            const std::string key = "loc.ui." + std::to_string(n);
            const std::u16string text = u"m" + std::u16string(key.begin() + 7, key.end());
            uiLocSetForTest(key.c_str(), text.c_str());
        }
        // These texts are their own keys, so the chat line shows directly which answer was given.
        for (const char* k : {"request.ammo.ok", "request.ammo.na", "request.ammo.onlyground", "request.ammo.toosoon"}) {
            const std::string s = k;
            uiLocSetForTest(k, std::u16string(s.begin(), s.end()).c_str());
        }
        history_.SetFrameDirect(0, 0, 400, 300);
        chatSetHistoryView(&history_);
        // Marks where this test's chat lines start; without it lines() would also return whatever
        // the history held before.
        before_ = chatHistory().size();
        d_ = new VehicleModelData{};
        mlInitModelData(d_);
        groundType_.Type = VEH_TYPE_GROUND;
        seaType_.Type = VEH_TYPE_SEA;
        own_.type = &groundType_;
        own_.vehicleId = 1;
        own_.side = 1;
        own_.modelData = d_;
        own_.objectData = &ownData_;
        d_->vehicle = &own_;
        // The reach tests rest on this 3: a cargo point 2.9 m aside is accepted, one 3.1 m aside
        // is not.
        ownData_.hitRadius = 3;
        ownData_.highestPoint = 2;
        carrier_.type = &groundType_;
        carrier_.vehicleId = 2;
        carrier_.side = 1;
        carrier_.objectData = &carrierData_;
        carrier_.position[1] = 1;
        carrier_.modelRadius = 10;
        carrierData_.hoistDof = placedNode(0, 0, 2.5);
        // The list runs own_, carrier_, end. Tests that need more vehicles append them at
        // carrier_.next, because occupied places are found through this list.
        own_.next = &carrier_;
        vehSetVehicleListStandIn(&own_);
        vehSetPlayerVehicleStandIn(&own_);
    }
    // The list and the player's vehicle are unhooked first, since they lead to fixture members and
    // to vehicles that were locals of a finished test.
    void TearDown() override
    {
        vehSetVehicleListStandIn(nullptr);
        vehSetPlayerVehicleStandIn(nullptr);
        own_.modelData = nullptr;
        own_.objectData = nullptr;
        carrier_.objectData = nullptr;
        // Tests point components at a table on their own stack, so the pointer is dropped before
        // the model data is freed.
        d_->components = nullptr;
        mlFreeModelData(d_);
        obmainKill();
        chatSetHistoryView(nullptr);
        chatResetChannelsForTest();
        uiLocClearForTest();
        rnmainOnline = 0;
        vehResetAmmoRequest();
    }
    // Returns the chat lines added since the previous call and moves the mark forward, so each
    // line is reported once. Call it after every action under test: two actions before one call
    // give both lines in one vector. The plain narrowing to char works because the texts set above
    // are ASCII.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        for (size_t i = before_; i < chatHistory().size(); ++i)
            out.push_back(std::string(chatHistory()[i].text.begin(), chatHistory()[i].text.end()));
        before_ = chatHistory().size();
        return out;
    }
    Trel::ListView history_;
    size_t before_ = 0;
    VehicleModelData* d_ = nullptr;
    // groundType_ is shared by own_ and carrier_, so a test that changes groundType_.Type changes
    // both vehicles at once. To change only one of them, point its type at another VehicleType.
    VehicleType groundType_{}, seaType_{};
    Vehicle own_{}, carrier_{};
    VehicleObjectData ownData_, carrierData_;
};

// Changes one condition at a time, so each message belongs to a single cause. The wrong side and
// too great a distance give the same m502, while a carrier that moves too fast gives m507.
TEST_F(Carriers, AttachingToACarrierAndItsRefusals)
{
    carrier_.side = 2;
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m502"}) << "the other side's carrier";
    carrier_.side = 1;
    carrierData_.hoistDof = placedNode(4, 0, 2.5);
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m502"}) << "4 m away";
    carrierData_.hoistDof = placedNode(0, 3.1, 2.5);
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m502"}) << "3.1 m away along y";
    // Within reach from here on, so the next refusals can come only from the carrier's speed.
    carrierData_.hoistDof = placedNode(0, 2.9, 2.5);
    carrier_.velocity[2] = 6;
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m507"}) << "climbing at 6 m/s";
    carrier_.velocity[2] = 0;
    // The same 6 m/s, now level instead of climbing: speed is refused in either direction, and the
    // 4 m/s set further down is accepted.
    carrier_.velocity[0] = 6;
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m507"});
    carrier_.velocity[0] = 4;
    // Someone already stands on the cargo place: refused.
    Vehicle rider{};
    rider.type = &groundType_;
    rider.vehicleId = 9;
    rider.carrierId = 2;
    rider.carrierPosition = 128;
    // The rider has to be in the list to count as an occupant; its carrierId 2 and carrierPosition
    // 128 together name the cargo place.
    carrier_.next = &rider;
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m515"});
    EXPECT_EQ(own_.carrierId, 0);
    rider.carrierPosition = 5; // a seat of the same carrier leaves the cargo place free
    // Set beforehand so that the checks after the attach can show both being cleared: riding a
    // carrier ends a tow and releases the held trigger.
    d_->towed = 1;
    d_->fm.mount.primaryTrigger[0] = 1;
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m501"});
    EXPECT_EQ(own_.carrierId, 2);
    EXPECT_EQ(own_.carrierPosition, 128u);
    EXPECT_EQ(d_->hooked, 1);
    EXPECT_EQ(d_->towed, 0);
    EXPECT_EQ(d_->fm.mount.primaryTrigger[0], 0);
}

// The place answer itself: only a listed carrier's free place, seat 0 included.
TEST_F(Carriers, APlaceIsGrantedOnlyOnAListedCarrierWhileFree)
{
    EXPECT_TRUE(commRequestCarrierPlace(2, 0)) << "seat 0";
    EXPECT_TRUE(commRequestCarrierPlace(2, 128));
    EXPECT_FALSE(commRequestCarrierPlace(77, 128)) << "no such carrier";
    EXPECT_FALSE(commRequestCarrierPlace(0, 128)) << "no carrier";
    EXPECT_FALSE(commRequestCarrierPlace(2, -1)) << "no such place";
    // The occupant is the own vehicle, which is in the list like any other. It takes seat 0 only,
    // so seat 1 is still granted.
    own_.carrierId = 2;
    own_.carrierPosition = 0;
    EXPECT_FALSE(commRequestCarrierPlace(2, 0)) << "taken";
    EXPECT_TRUE(commRequestCarrierPlace(2, 1));
}

TEST_F(Carriers, TheOwnPointFollowsTheModelPosition)
{
    // Only the model data moves to x = 10; own_.position stays at 0. Measured from own_.position
    // the cargo point would be 10 m off, beyond the radius of 3, so the attach succeeds only if
    // the model's position is used.
    d_->modelPosition[0] = d_->state.position[0] = 10;
    carrierData_.hoistDof = placedNode(10, 0, 2.5);
    mlToggleCarrierAttach(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m501"});
    EXPECT_EQ(own_.carrierId, 2);
}

// Covers the choice of a seat by reach and by occupancy, and the limit on the seat index. The ship
// claims 4000 seats but has 16 nodes, so a loop that trusted the count would read past the array.
TEST_F(Carriers, EmbarkingReadsAtMostSixteenSeats)
{
    Vehicle ship{};
    VehicleObjectData shipData;
    ship.type = &seaType_;
    ship.vehicleId = 3;
    ship.side = 1;
    ship.objectData = &shipData;
    shipData.hitRadius = 50;
    // A model that claims more seats than the record holds: only the 16 are looked at.
    shipData.dof181Count = 4000;
    // All seats start 100 m or more away, so a test brings one into reach by replacing its node.
    for (int k = 0; k < 16; ++k)
        shipData.dof181Nodes[k] = placedNode(100 + k, 0, 0);
    carrier_.next = &ship;
    // Embarking starts from a carrier; with carrierId 0 the same call acts as the attach key, as
    // the end of this test shows.
    own_.carrierId = 2;
    own_.carrierPosition = 128;
    mlEmbarkOnShip(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m505"}) << "no seat within reach";
    // Seat 5 is now 1.5 m from the own vehicle at the origin: the root of 1 + 1 + 0.25.
    shipData.dof181Nodes[5] = placedNode(1, 1, 0.5);
    // The seat in reach is taken by a soldier of the ship: refused.
    Vehicle sailor{};
    sailor.type = &groundType_;
    sailor.vehicleId = 8;
    sailor.carrierId = 3;
    sailor.carrierPosition = 5;
    ship.next = &sailor;
    mlEmbarkOnShip(d_);
    // Two lines from one call: m516 for the taken seat 5, then m505 because the search went on and
    // found no other seat in reach.
    EXPECT_EQ(lines(), (std::vector<std::string>{"m516", "m505"}));
    sailor.carrierId = 2; // on another carrier's seat 5: this one is free
    mlEmbarkOnShip(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m506"});
    EXPECT_EQ(own_.carrierId, 3);
    EXPECT_EQ(own_.carrierPosition, 5u);
    // The last of the sixteen seats is one too.
    shipData.dof181Nodes[5] = placedNode(105, 0, 0);
    // Index 15 is the last valid one, so this catches a loop that stops one seat early.
    shipData.dof181Nodes[15] = placedNode(1, 1, 0.5);
    own_.carrierPosition = 128;
    mlEmbarkOnShip(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m506"});
    EXPECT_EQ(own_.carrierPosition, 15u);
    // Without a carrier the key is the attach key: no ship is looked for.
    own_.carrierId = 0;
    own_.carrierPosition = 128;
    mlEmbarkOnShip(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m500"}) << "off the (missing) carrier";
    // ship and shipData are locals, so the links to them are removed before they go out of scope.
    carrier_.next = nullptr;
    ship.objectData = nullptr;
}

// The rows follow one rule: a hook holds when the haul point's level is at least the tow type.
// Type 3 on level 2 is refused, 2 on 2 holds, and 1 holds on levels 1 to 3.
TEST_F(Carriers, TowTypesMatchHaulPoints)
{
    VehicleComponent tow{};
    tow.type = VEH_COMP_TOWPOINT;
    // The tow point lies at y = -2 and the haul point below at y = -3, so they are 1 m apart and
    // only type and level decide the outcome.
    tow.position[1] = -2;
    VehicleComponentTable table{1, &tow};
    d_->components = &table;
    carrierData_.hitRadius = 2;
    carrier_.motion.received.position[1] = -4;
    carrierData_.viewDof = placedNode(0, -3, 0);
    struct Row {
        int towType, level;
        bool hooks;
    };
    for (const Row& r : std::vector<Row>{{3, 1, false}, {3, 2, false}, {3, 3, true}, {1, 1, true}, {1, 2, true},
                                         {1, 3, true}, {2, 1, false}, {2, 2, true}}) {
        tow.towType = r.towType;
        carrierData_.viewDofLevel = r.level;
        // The call is a toggle, so a hook left from the previous row would be released instead of
        // a new one tried.
        d_->towed = 0;
        own_.carrierId = 0;
        mlToggleTowHook(d_);
        EXPECT_EQ(d_->towed, r.hooks ? 1 : 0) << r.towType << " on " << r.level;
        EXPECT_EQ(lines(), std::vector<std::string>{r.hooks ? "m531" : "m530"});
        if (r.hooks) {
            // 254 in carrierPosition marks a towed vehicle, as 128 marks one on the cargo place.
            EXPECT_EQ(own_.carrierPosition, 254u);
        }
    }
    // The last row left the vehicle hooked, so this toggle releases it: m532, and the vehicle is
    // stopped.
    d_->state.velocity[0] = 3;
    mlToggleTowHook(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m532"});
    EXPECT_EQ(d_->state.velocity[0], 0);
    // Now unhooked, the next toggle would try to hook again, but the open bay refuses it with its
    // own message.
    d_->bombBayOpen = 1;
    mlToggleTowHook(d_);
    EXPECT_EQ(lines(), std::vector<std::string>{"m273"});
    d_->components = nullptr;
}

// Walks one rider through the result codes. A carrier at 5 m/s still takes it and one at 6 does
// not.
TEST_F(Carriers, PlacingRiders)
{
    Vehicle rider{};
    rider.type = &groundType_;
    rider.objectData = &ownData_;
    rider.carrierId = 2;
    rider.carrierPosition = 128;
    carrier_.velocity[0] = 6;
    EXPECT_EQ(vehPlaceOnCarrier(&rider), VEH_PLACE_TOO_FAST);
    carrier_.velocity[0] = 5;
    EXPECT_EQ(vehPlaceOnCarrier(&rider), VEH_PLACE_OK);
    EXPECT_NEAR(rider.position[2], 2.5, 1e-6);
    // The same place number 20 fails differently by type: a ground vehicle gets NO_OBJECT, a
    // soldier BAD_SEAT.
    rider.carrierPosition = 20;
    EXPECT_EQ(vehPlaceOnCarrier(&rider), VEH_PLACE_NO_OBJECT);
    VehicleType soldier{};
    soldier.Type = VEH_TYPE_PERSON;
    rider.type = &soldier;
    EXPECT_EQ(vehPlaceOnCarrier(&rider), VEH_PLACE_BAD_SEAT);
    EXPECT_EQ(rider.velocity[2], -3000) << "hidden";
    rider.carrierId = 99;
    EXPECT_EQ(vehPlaceOnCarrier(&rider), VEH_PLACE_NO_CARRIER);
    // Carrier 99 is still not in the list, yet the result is OK: place 254 is accepted without
    // needing the carrier.
    rider.carrierPosition = 254;
    EXPECT_EQ(vehPlaceOnCarrier(&rider), VEH_PLACE_OK) << "towed: not placed here";
    rider.carrierId = 2;
    rider.carrierPosition = 3;
    rider.next = nullptr;
    carrier_.next = &rider;
    EXPECT_EQ(vehFindRider(2, 3, VEH_TYPE_PERSON), &rider);
    // The place matches but the type does not, so no rider is found; the type is part of the
    // search.
    EXPECT_EQ(vehFindRider(2, 3, VEH_TYPE_GROUND), nullptr);
    carrier_.next = nullptr;
}

// Each row runs one frame step for a rider and checks where it is displayed. A soldier is hidden
// at z = -3000 when the player's own soldier has that very seat or when the carrier has no such
// seat: with 4 seats, place 2 shows at x = 2, while place 20 is hidden.
TEST_F(Carriers, OthersRidersAreShownOnTheirCarriersPlaces)
{
    VehicleType soldier{};
    soldier.Type = VEH_TYPE_PERSON;
    for (int seat = 0; seat < 4; ++seat)
        carrierData_.dof138Nodes[seat] = placedNode(seat, 0, 1.5);
    carrierData_.dof138Count = 4;
    VehicleObjectData riderData;
    const struct {
        const char* what;
        bool person;
        uint32_t place;
        bool ownInSeat; // the player's own soldier sits in seat 3 of the same carrier
        double x, z;    // where it is shown
    } rows[] = {
        {"a vehicle on the cargo place", false, 128, false, 0, 2.5},
        {"a soldier in his seat", true, 2, false, 2, 1.5},
        {"a soldier in another seat than the own one", true, 2, true, 2, 1.5},
        {"a soldier in the own soldier's seat", true, 3, true, 0, -3000},
        {"a soldier in a seat the carrier lacks", true, 20, false, 0, -3000},
    };
    for (const auto& r : rows) {
        Vehicle rider{};
        rider.type = r.person ? &soldier : &groundType_;
        rider.objectData = &riderData;
        rider.carrierId = 2;
        rider.carrierPosition = r.place;
        // A start position and speed that no row expects, so a step that left the display
        // untouched would fail the checks.
        rider.motion.display.position[0] = 50; // where its own motion had it
        rider.motion.display.velocity[1] = 4;
        own_.type = r.ownInSeat ? &soldier : &groundType_;
        // carrierId decides whether the own soldier counts; with 0, the seat number 3 below has no
        // effect.
        own_.carrierId = r.ownInSeat ? 2 : 0;
        own_.carrierPosition = 3;
        vehupdateCarrierStep(&rider); // the frame step of a rider
        EXPECT_NEAR(rider.motion.display.position[2], r.z, 1e-6) << r.what;
        // For a hidden rider only the height matters, so its x and speed are not checked.
        if (r.z > -3000) {
            EXPECT_NEAR(rider.motion.display.position[0], r.x, 1e-6) << r.what;
            EXPECT_EQ(rider.motion.display.velocity[1], 0) << r.what;
        }
    }
    own_.type = &groundType_;
    own_.carrierId = 0;
}

// Failure depends on the component: a wing fails at once, a canopy opens and is jettisoned but
// stays live, and a propeller fails only when the last argument is 1.
TEST_F(Carriers, FailedComponents)
{
    AirfoilData wing{}, canopy{};
    wing.vortexSide = 1;
    canopy.kind = AIRFOIL_CANOPY;
    canopy.positionIndex = 2;
    VehicleComponent a{}, c{}, p{};
    a.type = c.type = VEH_COMP_AIRFOIL;
    a.detail = &wing;
    c.detail = &canopy;
    mlComponentFailed(d_, &a, 0);
    EXPECT_EQ(a.state, VEH_COMP_FAILED);
    EXPECT_EQ(a.failed, 1);
    mlComponentFailed(d_, &c, 0);
    EXPECT_EQ(c.state, VEH_COMP_LIVE) << "a canopy stays live";
    // positionIndex 2 of the canopy selects the entry in both mount arrays.
    EXPECT_EQ(d_->fm.mount.canopyOpen[2], 1);
    EXPECT_EQ(d_->fm.mount.canopyJettisoned[2], 1);
    EngineData prop{};
    prop.kind = ENGINE_PROPELLER;
    prop.engineSoundSlot = -1;
    p.type = VEH_COMP_ENGINE;
    p.detail = &prop;
    mlComponentFailed(d_, &p, 0);
    EXPECT_EQ(p.state, VEH_COMP_LIVE);
    mlComponentFailed(d_, &p, 1);
    EXPECT_EQ(p.state, VEH_COMP_FAILED);
    // The holder is reset to -1 only when the ended slot is its own: 6 leaves the 7 alone, 7
    // clears it. A null holder is accepted.
    int32_t holder = 7;
    mlSoundSlotEnded(6, &holder);
    EXPECT_EQ(holder, 7);
    mlSoundSlotEnded(7, &holder);
    EXPECT_EQ(holder, -1);
    mlSoundSlotEnded(7, nullptr);
}

// A refusal starts the waiting time too: the air vehicle is turned down, and the next request, now
// from a ground vehicle, comes too soon. vehResetAmmoRequest ends the wait, so each later case can
// be seen on its own.
TEST_F(Carriers, ResupplyRequestsAreSpacedAlsoAfterRefusals)
{
    groundType_.Type = VEH_TYPE_AIR;
    vehRequestAmmo("");
    EXPECT_EQ(lines(), std::vector<std::string>{"request.ammo.onlyground"});
    groundType_.Type = VEH_TYPE_GROUND;
    vehRequestAmmo("");
    EXPECT_EQ(lines(), std::vector<std::string>{"request.ammo.toosoon"}) << "10 s after a refusal";
    vehResetAmmoRequest();
    vehRequestAmmo("");
    EXPECT_EQ(lines(), std::vector<std::string>{"request.ammo.na"});
    vehResetAmmoRequest();
    d_->resupplyCapable = 1;
    vehRequestAmmo("");
    EXPECT_EQ(lines(), std::vector<std::string>{"request.ammo.ok"});
}

// The return values count what was changed: belts that received rounds in vehRearm, tanks that
// were filled in vehRefillTanks.
TEST_F(Carriers, RearmAndRefill)
{
    VehicleWeaponMount mount{};
    mount.slots[0].fullLoad[0] = 100;
    mount.slots[0].rounds[0] = 10;
    mount.slots[1].fullLoad[0] = 5;
    mount.slots[1].rounds[0] = 5; // full
    EngineData fuel{}, oil{}, engine{};
    fuel.kind = ENGINE_FUELTANK;
    fuel.fullContents = 100;
    fuel.contents = 99.95; // 0.05 short
    oil.kind = ENGINE_OILTANK;
    oil.fullContents = 10;
    oil.contents = 2;
    engine.kind = ENGINE_ENGINE;
    engine.fullContents = 10;
    VehicleComponent parts[4]{};
    parts[0].type = VEH_COMP_WEAPONMOUNT;
    parts[0].detail = &mount;
    for (int i = 1; i < 4; ++i)
        parts[i].type = VEH_COMP_ENGINE;
    parts[1].detail = &fuel;
    parts[2].detail = &oil;
    parts[3].detail = &engine;
    VehicleComponentTable table{4, parts};
    d_->components = &table;
    // Only slot 0 is short, so the count is 1. A ground vehicle gains one round here, 10 to 11,
    // while an aircraft goes straight to 100; the third call finds nothing to add and returns 0.
    EXPECT_EQ(vehRearm(&own_), 1);
    EXPECT_EQ(mount.slots[0].rounds[0], 11) << "a ground vehicle by the weapon's count";
    groundType_.Type = VEH_TYPE_AIR;
    EXPECT_EQ(vehRearm(&own_), 1);
    EXPECT_EQ(mount.slots[0].rounds[0], 100) << "an aircraft fully";
    EXPECT_EQ(vehRearm(&own_), 0);
    EXPECT_EQ(vehRefillTanks(&own_), 1);
    EXPECT_DOUBLE_EQ(fuel.contents, 99.95) << "0.05 short is left alone";
    EXPECT_DOUBLE_EQ(oil.contents, 10);
    // An engine has fullContents as well but is not a tank, so it stays at 0.
    EXPECT_DOUBLE_EQ(engine.contents, 0);
    groundType_.Type = VEH_TYPE_PERSON;
    // Emptied again so that there is something to fill; the 0 result then comes from the vehicle
    // type alone.
    oil.contents = 0;
    EXPECT_EQ(vehRefillTanks(&own_), 0) << "not for soldiers";
    // A soldier's rounds are in the vehicle's own slots. Two belts, in slots 3 and 7, are empty
    // below their full load of 4, hence the 2.
    own_.weaponSlots[3].fullLoad[1] = 4;
    own_.weaponSlots[7].fullLoad[0] = 4;
    EXPECT_EQ(vehRearm(&own_), 2);
    d_->components = nullptr;
}

// More rounds than a belt's full load is more than the standard load; a belt without a full load
// has no standard to pass.
TEST_F(Carriers, OversuppliedIsAboveAFullLoad)
{
    EXPECT_FALSE(vehIsOversupplied(nullptr));
    VehicleWeaponMount mount{};
    mount.slots[2].fullLoad[3] = 40;
    mount.slots[2].rounds[3] = 40;
    // 12 rounds against a full load of 0 would count as too many in a plain comparison, so belts
    // without a full load have to be skipped.
    mount.slots[5].rounds[1] = 12; // no full load given
    VehicleComponent parts[2]{};
    // A component of another type, with no detail, comes first: the search has to pass over it to
    // reach the mount.
    parts[0].type = VEH_COMP_ENGINE;
    parts[1].type = VEH_COMP_WEAPONMOUNT;
    parts[1].detail = &mount;
    VehicleComponentTable table{2, parts};
    d_->components = &table;
    EXPECT_FALSE(vehIsOversupplied(&own_)) << "a full belt is the standard load";
    mount.slots[2].rounds[3] = 41;
    EXPECT_TRUE(vehIsOversupplied(&own_)) << "one round over, in the last belt of a later slot";
    // Back to the standard load, so the soldier cases below depend on the own slots only.
    mount.slots[2].rounds[3] = 40;
    // A soldier's load is in the vehicle's own slots.
    groundType_.Type = VEH_TYPE_PERSON;
    own_.weaponSlots[63].fullLoad[2] = 8;
    own_.weaponSlots[63].rounds[2] = 8;
    EXPECT_FALSE(vehIsOversupplied(&own_));
    own_.weaponSlots[63].rounds[2] = 9;
    EXPECT_TRUE(vehIsOversupplied(&own_));
    // Slot 63 still holds 9 of 8, and the vehicle type alone turns the answer back to false.
    groundType_.Type = VEH_TYPE_GROUND;
    EXPECT_FALSE(vehIsOversupplied(&own_)) << "a vehicle's load is in its mounts";
    own_.weaponSlots[63].rounds[2] = 8;
    d_->components = nullptr;
}

// The deployment state is kept outside the fixture, so the last line sets it back to NONE for the
// tests that follow. STOPPED is neither countdown nor placing.
TEST_F(Carriers, DeploymentState)
{
    vehSetDeploymentState(VEH_DEPLOY_COUNTDOWN);
    EXPECT_TRUE(vehOwnStateIsCountdown());
    EXPECT_FALSE(vehOwnStateIsPlacing());
    EXPECT_EQ(vehCanDeployHere(), 0);
    own_.carrierId = 2;
    EXPECT_EQ(vehCanDeployHere(), 1) << "riding a carrier";
    own_.carrierId = 0;
    // With control mode 2 the stop request is ignored and the countdown stays; with 0 it takes
    // effect.
    d_->controlMode = 2;
    vehStopDeployment();
    EXPECT_EQ(vehDeploymentState(), VEH_DEPLOY_COUNTDOWN) << "a gunner can't stop it";
    d_->controlMode = 0;
    vehStopDeployment();
    EXPECT_EQ(vehDeploymentState(), VEH_DEPLOY_STOPPED);
    EXPECT_FALSE(vehOwnStateIsCountdown());
    EXPECT_FALSE(vehOwnStateIsPlacing());
    vehSetDeploymentState(VEH_DEPLOY_PLACING);
    EXPECT_TRUE(vehOwnStateIsPlacing());
    vehSetDeploymentState(VEH_DEPLOY_NONE);
}

// The placement list is shared state reached by reference, so it is emptied at the start and again
// at the end. Every case returns null, and the index and the chat lines show how far the call got.
TEST_F(Carriers, ForwardResupplyPlacement)
{
    PPOPlacementList& list = ppoPlacementList();
    list.items.clear();
    list.current = -1;
    EXPECT_EQ(vehCreateFru(), nullptr) << "an empty list";
    list.items.push_back({5, true});
    // The list has one entry, so index 3 is past the end and is brought back to 0 before use.
    list.current = 3;
    rnmainOnline = 1;
    EXPECT_EQ(vehCreateFru(), nullptr);
    EXPECT_EQ(list.current, 0) << "past the end wraps to the first";
    EXPECT_EQ(lines().size(), 1u) << "a leader's object: the notice";
    rnmainOnline = 0;
    EXPECT_EQ(vehCreateFru(), nullptr) << "no such kind: nothing made";
    // The list still has its entry here, so this null comes from the absent player vehicle, not
    // from an empty list.
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(vehCreateFru(), nullptr) << "no vehicle";
    list.items.clear();
    list.current = -1;
}

} // namespace
