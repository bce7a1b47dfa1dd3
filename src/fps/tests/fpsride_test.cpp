// Boarding and leaving friendly vehicles, the parachute jump, the kit's slots and the soldier's
// surroundings, with the rider positions, the ground below and the interface recorded.
#include "fpsarms_fixture.h"

#include "app/look.h"
#include "character/fpvisloadout.h"
#include "fps/fpsfx.h"
#include "fps/fpsride.h"
#include "net/strat.h"
#include "phys/physspace.h"
#include "script/scenario.h"
#include "core/world.h"
#include "veh/vehmodel.h"
#include "world/ob.h"
#include "world/trnent.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Seen {
    // Seat positions by vehicle. One that is not in the map has no seats, which riderCount reports
    // as 0.
    std::map<const Vehicle*, std::vector<std::array<double, 3>>> riders;
    bool ground = true;
    std::vector<std::string> chat;
    std::vector<std::pair<int, double>> damage;
    std::vector<std::u16string> names; // shown; "-" for a hide
    std::vector<double> lifts;
    // One entry for each sound named: 1 when it was the hurt sound, 0 for another.
    std::vector<int> soldierSounds;
};
Seen& seen()
{
    static Seen s;
    return s;
}

FPSRideWorld recordingWorld()
{
    FPSRideWorld w{};
    w.groundBelow = [](const double*, double depth) {
        // Checked on each call, so every test that probes the ground also proves the depth asked
        // for.
        EXPECT_EQ(depth, 10);
        return seen().ground;
    };
    w.riderCount = [](const Vehicle* v) {
        auto it = seen().riders.find(v);
        return it == seen().riders.end() ? 0 : int(it->second.size());
    };
    w.riderPosition = [](const Vehicle* v, int i, double out[3]) {
        // The checked lookups throw for an unknown vehicle or seat, so a wrong index fails the
        // test instead of reading past the end.
        const auto& p = seen().riders.at(v).at(size_t(i));
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
        return true;
    };
    w.chat = [](const char* text) { seen().chat.push_back(text); };
    w.damage = [](Vehicle*, int component, double amount) { seen().damage.push_back({component, amount}); };
    // Shows and hides go into one list, which lets a test check their order as well as their
    // number.
    w.showName = [](const char16_t* name, bool show) { seen().names.push_back(show ? name : u"-"); };
    w.lift = [](double h) { seen().lifts.push_back(h); };
    return w;
}

// A listed vehicle of the category, side and speed, with its record and type kept by the test.
// A remote one has no modelling record: its received velocity and angles count.
struct Listed {
    Listed(int category, int side, int32_t id, double speed, bool remote = false)
    {
        type.Type = category;
        vehicle.type = &type;
        vehicle.side = side;
        vehicle.vehicleId = id;
        vehicle.velocity[0] = speed;
        model->state.position[0] = 0;
        // Without a model record the tested code has to fall back on the vehicle's own received
        // values, which is what makes it a remote one.
        vehicle.modelData = remote ? nullptr : model.get();
        model->state.velocity[0] = speed;
    }
    // Gives the angles the tested code will read: the model's for a local vehicle, the displayed
    // motion's for a remote one.
    double* angles() { return vehicle.modelData ? model->state.angles : vehicle.motion.display.angles; }
    // Members are destroyed in reverse order, the model before the vehicle. Clearing the pointer
    // keeps the vehicle from being destroyed while it still points at freed data.
    ~Listed() { vehicle.modelData = nullptr; }
    VehicleType type{};
    Vehicle vehicle;
    std::unique_ptr<VehicleModelData> model = std::make_unique<VehicleModelData>();
};

class Ride : public fpsarms::Arms {
protected:
    void SetUp() override
    {
        Arms::SetUp();
        // The record is static and outlives a test, so it is replaced by a fresh one each time.
        seen() = Seen{};
        fpFPSRideWorld() = recordingWorld();
        fpFPSSurroundings() = FPSSurroundings{};
        lookSetMouseLook(0);
        setTuning(19, 2);    // safe ride speed
        setTuning(20, 12);   // full-harm speed
        setTuning(21, 50);   // harm scale
        fpGetTuning().values[85].text = "sounds/troop/hurt.wav";
        slots = fpFPSSoundSlots();
        FPSSoundSlotOps o = slots;
        // A fixed handle: the tests look at which sound was named, not at the slot it got.
        o.alloc = [] { return 7; };
        o.setName = [](int, const char* name) { seen().soldierSounds.push_back(std::string(name) == "sounds/troop/hurt.wav"); };
        o.start = [](int) { return 1; };
        o.setPosition = [](int, double, double, double) {};
        o.attachObject = [](int, OBJECT*) {};
        fpFPSSoundSlots() = o;
        hold(0, ENFIELD, FPS_WEAPONTYPE_RIFLE, 5);
        soldier.vehicleId = 99;
        // 255 is the value for having no seat.
        soldier.carrierPosition = 255;
    }
    void TearDown() override
    {
        vehSetVehicleListStandIn(nullptr);
        fpFPSSoundSlots() = slots;
        fpFPSRideWorld() = fpFPSDefaultRideWorld();
        fpFPSSurroundings() = FPSSurroundings{};
        fpGetTuning().values[85].text = nullptr;
        lookSetMouseLook(0);
        fpVisLoadouts().erase("KitTest");
        Arms::TearDown();
    }
    // Links the vehicles in order after the soldier.
    void list(std::initializer_list<Listed*> vehicles)
    {
        // The soldier himself heads the list, so a search has to pass over him. With no vehicles
        // given, he is the whole list.
        Vehicle* prev = &soldier;
        for (Listed* l : vehicles) {
            prev->next = &l->vehicle;
            prev = &l->vehicle;
        }
        // Ends the chain explicitly, since a vehicle used in an earlier list may still point at
        // its old neighbour.
        prev->next = nullptr;
        vehSetVehicleListStandIn(&soldier);
    }
    // Seated on the vehicle at the seat, as boarding leaves him.
    void seat(Listed& l, uint32_t position)
    {
        // Carrier, seat and sitting posture belong together. Leaving undoes all three, so a test
        // that ends while he is seated has to stand him up again.
        soldier.carrierId = l.vehicle.vehicleId;
        soldier.carrierPosition = position;
        fpFPSSetSitting(true, &l.vehicle);
    }
    FPSSoundSlotOps slots{};
};

TEST_F(Ride, BoardingTakesTheLastFriendlySlowVehicleWithARiderPositionWithinThreeMetres)
{
    // Each rejected vehicle fails in one way: too fast, too far, wrong side, no id, no seats,
    // seats too high, or climbing. Just near and later qualify.
    Listed fast(VEH_TYPE_GROUND, 1, 10, 2.5), far(VEH_TYPE_GROUND, 1, 11, 0), enemy(VEH_TYPE_GROUND, 2, 12, 0),
        noId(VEH_TYPE_GROUND, 1, 0, 0), near(VEH_TYPE_GROUND, 1, 13, 1.9), later(VEH_TYPE_GROUND, 1, 14, 0),
        behind(VEH_TYPE_GROUND, 1, 15, 0), above(VEH_TYPE_GROUND, 1, 16, 0), climbing(VEH_TYPE_AIR, 1, 17, 0);
    climbing.model->state.velocity[2] = 2.5; // too fast, straight up
    seen().riders[&fast.vehicle] = {{1, 0, 0}};
    // Both seats are exactly 3 m away and don't count, while 2.99 below does: the limit itself is
    // outside.
    seen().riders[&far.vehicle] = {{3, 0, 0}, {0, 3, 0}};
    seen().riders[&enemy.vehicle] = {{1, 0, 0}};
    seen().riders[&noId.vehicle] = {{1, 0, 0}};
    seen().riders[&near.vehicle] = {{2.99, 0, 0}};
    // Seat 0 is 5 m away, seat 1 is 2.9 m and seat 2 is 1 m. Seat 1 is taken: the first in reach,
    // not the nearest.
    seen().riders[&later.vehicle] = {{5, 0, 0}, {0, 0, 2.9}, {0, 0, 1}};
    // Distance is measured in all three dimensions. The second seat is 2 across and 2.5 up, about
    // 3.2 m, so it is out of reach too.
    seen().riders[&above.vehicle] = {{0, 0, 3.5}, {0, 2, 2.5}};
    seen().riders[&climbing.vehicle] = {{0, 0, 1}};
    list({&fast, &far, &enemy, &noId, &near, &later, &behind, &above, &climbing});
    EXPECT_EQ(fpFPSRideOrDismount(), 1);
    EXPECT_EQ(soldier.carrierId, 14) << "a later vehicle in the list replaces the choice";
    EXPECT_EQ(soldier.carrierPosition, 1u) << "its first position within 3 m";
    EXPECT_TRUE(st().ridePending);
    EXPECT_TRUE(st().stateFlags & FPS_STATE_SEATED);
    // SetUp turned mouse look off, so boarding must have turned it on.
    EXPECT_TRUE(lookIsMouseLook());

    // Nothing near: looked at, nothing done.
    soldier.carrierId = 0;
    soldier.carrierPosition = 255;
    st().ridePending = false;
    list({&fast, &far});
    // The result is 1 although he boarded nothing: it says the request was handled, not that he
    // now rides.
    EXPECT_EQ(fpFPSRideOrDismount(), 1);
    EXPECT_EQ(soldier.carrierId, 0);
    EXPECT_FALSE(st().ridePending);
}

TEST_F(Ride, ASeatTakenByAnotherRiderIsReplacedByTheFirstFreeOneExceptOnShips)
{
    for (int category : {VEH_TYPE_GROUND, VEH_TYPE_SEA}) {
        Listed truck(category, 1, 20, 0), rider0(VEH_TYPE_PERSON, 1, 21, 0), rider1(VEH_TYPE_PERSON, 1, 22, 0),
            onDeck(VEH_TYPE_PERSON, 1, 23, 0), untyped(VEH_TYPE_PERSON, 1, 24, 0);
        untyped.vehicle.type = nullptr; // a record not yet created counts as no soldier
        untyped.vehicle.carrierId = 20;
        untyped.vehicle.carrierPosition = 1;
        // Seats 0 and 1 are in reach, 2 and 3 are not. Seat 0 is the first choice but rider0 has
        // it.
        seen().riders[&truck.vehicle] = {{0, 0, 1}, {0, 0, 0.5}, {9, 9, 9}, {9, 9, 9}};
        rider0.vehicle.carrierId = rider1.vehicle.carrierId = onDeck.vehicle.carrierId = 20;
        rider0.vehicle.carrierPosition = 0;
        rider1.vehicle.carrierPosition = 2;
        onDeck.vehicle.carrierPosition = 255; // standing on deck takes no seat
        // Riders stand both before and after the truck in the list, so the search for taken seats
        // can't begin at the truck.
        list({&rider0, &truck, &rider1, &onDeck, &untyped});
        soldier.carrierId = 0;
        soldier.carrierPosition = 255;
        EXPECT_EQ(fpFPSRideOrDismount(), 1);
        EXPECT_EQ(soldier.carrierId, 20);
        // On the ground vehicle he is moved to seat 1, which only the untyped record claims. On
        // the ship he keeps seat 0 although it is occupied.
        EXPECT_EQ(soldier.carrierPosition, category == VEH_TYPE_SEA ? 0u : 1u) << category;
        fpFPSSetSitting(false, nullptr);
    }
}

TEST_F(Ride, BoardingIsRefusedWhileBusy)
{
    Listed truck(VEH_TYPE_GROUND, 1, 30, 0);
    seen().riders[&truck.vehicle] = {{0, 0, 1}};
    list({&truck});
    FPSWeaponData* w = fpWeaponData(ENFIELD);
    // Four rows refuse through a single state or view flag. The last needs two things at once: he
    // is deployed, and the weapon in hand has the static-deploy flag.
    const struct {
        uint32_t flags, view, weaponFlags;
        const char* what;
    } rows[] = {
        {FPS_STATE_DEPLOYING, 0, 0, "deploying"},
        {FPS_STATE_RELOADING, 0, 0, "reloading"},
        {FPS_STATE_RECYCLE, 0, 0, "cycling"},
        {0, FPS_VIEW_RELOAD_REQUEST, 0, "a reload asked"},
        {FPS_STATE_DEPLOYED, 0, FPS_WEAPONFLAG_STATIC_DEPLOY, "deployed with a fixed weapon"},
    };
    for (const auto& r : rows) {
        st().stateFlags = FPS_STATE_FRESH | r.flags;
        st().viewFlags = r.view;
        w->flags = r.weaponFlags;
        EXPECT_EQ(fpFPSRideOrDismount(), 0) << r.what;
        EXPECT_EQ(soldier.carrierId, 0) << r.what;
    }
    // The same deployed flag as in the last row but without the weapon's flag, which shows that
    // the pair is what refuses.
    st().stateFlags = FPS_STATE_FRESH | FPS_STATE_DEPLOYED;
    st().viewFlags = 0;
    w->flags = 0;
    EXPECT_EQ(fpFPSRideOrDismount(), 1) << "deployed with a movable weapon he may board";
    EXPECT_EQ(soldier.carrierId, 30);
}

TEST_F(Ride, TheParachuteJumpIsRefusedAboveThirtyDegreesOfBankOrPitch)
{
    // Angles are in degrees, with the sign ignored and full turns removed: 389 counts as 29 and he
    // jumps, -391 counts as -31 and he is refused. An angle that is not a number doesn't stop the
    // jump.
    const struct {
        double roll, pitch;
        bool jumps;
        bool remote;
    } rows[] = {{31, 0, false, false}, {29, 0, true, false},  {0, -31, false, false}, {-29, 29, true, false},
                {0, 0, true, false},   {31, 0, false, true},  {29, 0, true, true},    {std::nan(""), 0, true, false},
                {360 + 29, 0, true, false}, {-360 - 31, 0, false, true}};
    for (const auto& r : rows) {
        // At a speed of 60 a plain exit would be refused, so the rows that jump also show that
        // speed doesn't matter to the parachute.
        Listed plane(VEH_TYPE_AIR, 1, 40, 60, r.remote);
        // Element 0 is roll and element 1 is pitch, in radians. For a remote plane angles() leads
        // to the displayed motion instead of the model.
        plane.angles()[0] = r.roll * kPi / 180;
        plane.angles()[1] = r.pitch * kPi / 180;
        plane.vehicle.heading = 0.5;
        list({&plane});
        fpFPSSetOwnHeading(model.get(), 0);
        seen().ground = false;
        // Set again for each row, so that no row depends on what the one before did with the
        // parachute.
        st().parachuteKit = st().parachuteReady = true;
        st().ridePending = false;
        seat(plane, 2);
        const int result = fpFPSRideOrDismount();
        EXPECT_EQ(result, r.jumps ? 1 : 0) << r.roll << " " << r.pitch << (r.remote ? " remote" : "");
        if (r.jumps) {
            EXPECT_EQ(soldier.carrierId, 0);
            EXPECT_TRUE(st().ridePending) << "the descent applies";
            EXPECT_TRUE(st().stateFlags & FPS_STATE_STEADY) << "the jump step ran";
            // His heading is pi minus the plane's, not a plain copy: 0.5 gives about 2.64.
            EXPECT_NEAR(fpFPSOwnHeading(model.get()), kPi - 0.5, 1e-9);
            EXPECT_TRUE(seen().damage.empty()) << "the jump counts as leaving at no speed";
            EXPECT_TRUE(seen().chat.empty());
        } else {
            EXPECT_EQ(soldier.carrierId, 40) << "he stays in his seat";
            EXPECT_TRUE(st().stateFlags & FPS_STATE_SEATED);
            EXPECT_FALSE(st().ridePending);
            // A refused jump leaves him seated, so he is stood up before the next row begins.
            fpFPSSetSitting(false, nullptr);
        }
        soldier.carrierId = 0;
        soldier.carrierPosition = 255;
    }
}

TEST_F(Ride, LeavingAMovingAircraftWithoutAParachuteIsRefusedUnlessItForcesTheExit)
{
    // 0.6 is well under the safe ride speed of 2, so the refusal comes from its being an aircraft
    // in motion.
    Listed bare(VEH_TYPE_AIR, 1, 42, 0.6);
    list({&bare});
    seat(bare, 0);
    EXPECT_EQ(fpFPSRideOrDismount(), 0) << "a type without the forcing state";
    EXPECT_EQ(soldier.carrierId, 42);
    fpFPSSetSitting(false, nullptr);
    // Whatever the first plane caused to be said is dropped, so the count below belongs to the
    // second.
    seen().chat.clear();
    Listed plane(VEH_TYPE_AIR, 1, 41, 0.6);
    plane.type.stateCount = 2;
    // The type declares the state and the vehicle holds its value at the same index. While the
    // value is 0 the exit is refused with a message; set to 1, it lets him out.
    plane.type.states[1].StateSubType = 19;
    list({&plane});
    seat(plane, 0);
    EXPECT_EQ(fpFPSRideOrDismount(), 0);
    ASSERT_EQ(seen().chat.size(), 1u);
    EXPECT_EQ(soldier.carrierId, 41);
    plane.vehicle.stateValue[1] = 1;
    EXPECT_EQ(fpFPSRideOrDismount(), 1);
    EXPECT_EQ(soldier.carrierId, 0);
    // Still the one message from the refusal: the forced exit adds none.
    EXPECT_EQ(seen().chat.size(), 1u);
}

TEST_F(Ride, LeavingFasterThanTheSafeSpeedHurtsBySquaredFractionOfTheHarmRange)
{
    // Harm is ((speed - 2) / 10) squared times 50, from the tuning values in SetUp. A speed of 7
    // gives 0.25 * 50 = 12.5, and 30 gives 392, so it is not capped at the full-harm speed. At
    // exactly 2 a harm of 0 is still reported, below it none. At 30.5 he may not leave.
    const struct {
        double speed;
        bool leaves;
        double damage; // -1 none
    } rows[] = {{1.9, true, -1}, {2, true, 0}, {7, true, 0.25 * 50}, {12, true, 50}, {30, true, 28 * 28 / 100.0 * 50},
                {30.5, false, -1}};
    for (const auto& r : rows) {
        Listed truck(VEH_TYPE_GROUND, 1, 50, r.speed);
        list({&truck});
        seen().damage.clear();
        seen().soldierSounds.clear();
        seat(truck, 1);
        // The clock moves on between rows, so a dismount time left by the row before can't match.
        gmlpFrameTime += 10;
        // The capture of the error output has to be closed before another may start, so the call
        // and its capture are wrapped together and the text is kept for the refused case.
        const std::string log = [&] {
            testing::internal::CaptureStderr();
            const int result = fpFPSRideOrDismount();
            EXPECT_EQ(result, r.leaves ? 1 : 0) << r.speed;
            return testing::internal::GetCapturedStderr();
        }();
        EXPECT_EQ(soldier.carrierId, r.leaves ? 0 : 50) << r.speed;
        if (r.damage < 0) {
            EXPECT_TRUE(seen().damage.empty()) << r.speed;
        } else {
            // Stops the test before the first entry is read from an empty list.
            ASSERT_EQ(seen().damage.size(), 1u) << r.speed;
            EXPECT_EQ(seen().damage[0].first, 4);
            EXPECT_NEAR(seen().damage[0].second, r.damage, 1e-9) << r.speed;
            EXPECT_EQ(seen().soldierSounds, std::vector<int>{1}) << "the hurt sound of kind 1";
        }
        if (r.leaves) {
            EXPECT_EQ(st().lastDismountTime, int(gmlpFrameTime));
            EXPECT_FALSE(st().stateFlags & FPS_STATE_SEATED);
        } else {
            EXPECT_NE(log.find("Absurd speed calculated on j:  30.500000 0.000000 0.000000"), std::string::npos) << log;
            fpFPSSetSitting(false, nullptr);
        }
        soldier.carrierId = 0;
        soldier.carrierPosition = 255;
    }
}

TEST_F(Ride, AVanishedVehicleLetsHimDownAndAShipLeavesNoDismountTime)
{
    soldier.carrierId = 77; // listed nowhere
    soldier.carrierPosition = 3;
    // With a working parachute and no ground below, stepping off turns into a descent.
    st().parachuteKit = st().parachuteReady = true;
    seen().ground = false;
    lookSetMouseLook(1);
    gmlpFrameTime = 0; // even at the clock's start the dismount time is one (0 is none)
    EXPECT_EQ(fpFPSRideOrDismount(), 1);
    EXPECT_EQ(soldier.carrierId, 0);
    EXPECT_TRUE(st().ridePending) << "no ground below: the parachute opens";
    EXPECT_FALSE(lookIsMouseLook());
    EXPECT_EQ(st().lastDismountTime, 1);
    // The clock was set to zero for the check above; the ship part needs an ordinary time again.
    gmlpFrameTime = 100000;

    Listed ship(VEH_TYPE_SEA, 1, 60, 0.5);
    list({&ship});
    seat(ship, 0);
    // A value is planted so that the 0 below shows the ship exit really wrote it.
    st().lastDismountTime = 5;
    EXPECT_EQ(fpFPSRideOrDismount(), 1);
    EXPECT_EQ(soldier.carrierId, 0);
    EXPECT_EQ(st().lastDismountTime, 0);
}

TEST_F(Ride, KitSlotsSkipEntriesOutsideTheTablesAndTheBuildToolInAScenario)
{
    fpVisLoadout kit;
    kit.id = "KitTest";
    kit.arms = GERMAN_INFANTRY;
    kit.para = 1;
    kit.atp = 0.75f;
    // weapon, slot, last resort, aux
    kit.weapons = {{KAR98K, 0, 0, 0}, {MP40, 1, 0, 1},       {-1, 2, 0, 0},       {MP40, 10, 0, 0},
                   {LUGER, -1, 0, 0}, {NUM_WEAPONS, 3, 0, 0}, {BUILD_TOOL, 4, 0, 0}, {MILLS36MK1, 5, 1, 0}};
    fpVisLoadouts()["KitTest"] = kit;
    std::snprintf(type.Id, sizeof type.Id, "KitTest");
    // Both passes expect the same rows except row 4, where the build tool is left out in a
    // scenario.
    for (bool scenario : {false, true}) {
        ScenarioManager::GetInstance()->SetActive(scenario);
        int slots[10];
        // Filled with a value that is no expected result, so a row that is not written shows up.
        for (int& s : slots)
            s = 123;
        int infantry = -1, defaultSlot = -1;
        bool para = false;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(fpFPSApplyKitSlots(&soldier, false, slots, &infantry, &defaultSlot, &para));
        const std::string log = testing::internal::GetCapturedStderr();
        // Rows 2 and 3 stay empty because their entries name weapons outside the table. Row 7 gets
        // the map unasked, and row 9 stays empty because the binoculars were not requested.
        const int expected[10] = {KAR98K, MP40, NO_WEAPON, NO_WEAPON, scenario ? NO_WEAPON : BUILD_TOOL,
                                  MILLS36MK1, NO_WEAPON, MAP, NO_WEAPON, NO_WEAPON};
        for (int row = 0; row < 10; ++row)
            EXPECT_EQ(slots[row], expected[row]) << row << (scenario ? " in a scenario" : "");
        EXPECT_EQ(infantry, GERMAN_INFANTRY);
        // The default row is the one whose entry is marked as last resort, here the grenade in row
        // 5.
        EXPECT_EQ(defaultSlot, 5);
        EXPECT_TRUE(para);
        EXPECT_FLOAT_EQ(fpFPSSurroundings().kitAtp, 0.75f);
        EXPECT_EQ(fpWeaponData(MP40)->rgCupFitted, 1);
        // The aux mark on an entry fits the cup and also turns on both of the weapon's
        // attachments.
        EXPECT_TRUE(st().weapons[MP40].drawAttachment[0] && st().weapons[MP40].drawAttachment[1]);
        // Each skipped entry leaves its own line with the row and the weapon as they were given,
        // which covers both a bad row and a bad weapon.
        for (const char* line : {"slot 2 weapon -1 skipped", "slot 10 weapon 2 skipped", "slot -1 weapon 9 skipped",
                                 "slot 3 weapon 65 skipped"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    ScenarioManager::GetInstance()->SetActive(false);

    // No kit for the type: the map, and the binoculars when asked.
    std::snprintf(type.Id, sizeof type.Id, "NoKit");
    int slots[10];
    bool para = true;
    // The infantry and default-row outputs may be null. The result is false, yet the rows are
    // filled all the same.
    EXPECT_FALSE(fpFPSApplyKitSlots(&soldier, true, slots, nullptr, nullptr, &para));
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(slots[row], row == 7 ? MAP : row == 9 ? BINOCS : NO_WEAPON) << row;
    // It went in as true, so the call must clear it when there is no kit.
    EXPECT_FALSE(para);
    // The value 0.75 from the kit above must not linger; without a kit it goes back to 1.
    EXPECT_FLOAT_EQ(fpFPSSurroundings().kitAtp, 1.0f);
}

TEST_F(Ride, TheTrooperLoadoutTakesTheKitAndItsInfantryTypeAsTheUniform)
{
    fpVisLoadout kit;
    kit.id = "KitTest";
    kit.arms = FRENCH_INFANTRY;
    kit.weapons = {{LEBEL, 2, 1, 0}};
    fpVisLoadouts()["KitTest"] = kit;
    std::snprintf(type.Id, sizeof type.Id, "KitTest");
    int rows[10] = {}, uniform = 0;
    fpTPSFillLoadout(&soldier, 1, rows, &uniform);
    EXPECT_EQ(rows[2], LEBEL);
    EXPECT_EQ(rows[4], NO_WEAPON);
    EXPECT_EQ(rows[7], MAP);
    EXPECT_EQ(rows[9], BINOCS);
    EXPECT_EQ(uniform, FRENCH_INFANTRY);
    // Type 0 must be told apart from having no type, so the uniform starts at a different value
    // here.
    fpVisLoadouts()["KitTest"].arms = 0;
    uniform = 5;
    fpTPSFillLoadout(&soldier, 1, rows, &uniform);
    EXPECT_EQ(uniform, 0) << "the first infantry type is one";
    // A kit whose infantry type is not in the table leaves the uniform as it was.
    fpVisLoadouts()["KitTest"].arms = -1;
    uniform = 5;
    fpTPSFillLoadout(&soldier, 1, rows, &uniform);
    EXPECT_EQ(uniform, 5);
    // A type without a kit carries the map and binoculars only, in the uniform it had.
    fpVisLoadouts().erase("KitTest");
    // Rows are filled beforehand to show that the ones without an item are emptied, not merely
    // left alone.
    for (int& row : rows)
        row = THOMPSON;
    fpTPSFillLoadout(&soldier, 1, rows, &uniform);
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(rows[row], row == 7 ? MAP : row == 9 ? BINOCS : NO_WEAPON) << row;
    EXPECT_EQ(uniform, 5);
}

TEST_F(Ride, TheStrategicNameStaysUntilHeMovesMoreThanAMetreAway)
{
    StratDB::StratObject depot;
    depot.Name = "Depot";
    pos()[0] = 10;
    fpFPSShowStrategicObject(&depot);
    pos()[0] = 12; // a second touch keeps the first position
    fpFPSShowStrategicObject(&depot);
    // Both touches show the name again, although the second doesn't move the point the distance is
    // measured from.
    ASSERT_EQ(seen().names, (std::vector<std::u16string>{u"Depot", u"Depot"}));
    // 0.9 from the first touch at 10, so the name stays. Measured from the second touch at 12 it
    // would be 1.1 and already gone.
    pos()[0] = 10.9;
    fpFPSUpdateShownStrategicObject();
    EXPECT_EQ(fpFPSSurroundings().shownStrategicObject, &depot);
    // The reverse case: 1.1 from the first touch hides the name, though it is within a metre of
    // the second.
    pos()[0] = 11.1;
    fpFPSUpdateShownStrategicObject();
    EXPECT_EQ(fpFPSSurroundings().shownStrategicObject, nullptr);
    EXPECT_EQ(seen().names.back(), u"-");
    fpFPSUpdateShownStrategicObject();
    // Two shows and one hide. The second update finds nothing shown and adds no further hide.
    EXPECT_EQ(seen().names.size(), 3u) << "hidden once";
    // The frame step looks after it.
    fpFPSShowStrategicObject(&depot);
    // The name was shown again at 11.1, so this is 1.9 away. This time the frame step is called
    // and not the update itself.
    pos()[0] = 13;
    fpFPSFrame();
    EXPECT_EQ(fpFPSSurroundings().shownStrategicObject, nullptr);
    EXPECT_EQ(seen().names.back(), u"-");
}

TEST_F(Ride, LeavingOrAChangeOfASpecialObjectUnderfootLiftsHim)
{
    trnObjectEntry lift{}, building{}, plain{};
    // Class 1 with subtype 5 is what counts as special here. The plain object shares the class but
    // not the subtype, and the building has another class.
    lift.modelClass = 1, lift.subtype = 5, lift.trnObjectState = 0;
    building.modelClass = 3, building.objectId = 42;
    plain.modelClass = 1, plain.subtype = 4;
    // Stepping onto a special object lifts nothing; it records the object and its state for the
    // next comparison.
    fpFPSUpdateStandingObject(1, &lift);
    EXPECT_TRUE(fpFPSStandsOnSpecialObject());
    EXPECT_TRUE(seen().lifts.empty());
    fpFPSUpdateStandingObject(1, &lift);
    EXPECT_TRUE(seen().lifts.empty()) << "unchanged";
    lift.trnObjectState = 2;
    fpFPSUpdateStandingObject(1, &lift);
    EXPECT_EQ(seen().lifts, std::vector<double>{100}) << "its state changed under him";
    EXPECT_TRUE(fpFPSSurroundings().liftRequested);
    // He leaves with the state at 2, so no lift is added to the one from the change. The
    // building's id and the ground kind are taken over, and the lift request is cleared.
    fpFPSUpdateStandingObject(3, &building);
    EXPECT_EQ(seen().lifts.size(), 1u) << "leaving it with a state other than zero";
    EXPECT_FALSE(fpFPSSurroundings().liftRequested);
    EXPECT_EQ(fpFPSSurroundings().buildingId, 42);
    EXPECT_EQ(fpFPSSurroundings().groundKind, 3);
    EXPECT_FALSE(fpFPSStandsOnSpecialObject());
    // The same departure with state zero does lift him. The two cases differ in the state alone.
    lift.trnObjectState = 0;
    fpFPSUpdateStandingObject(1, &lift);
    fpFPSUpdateStandingObject(1, &plain);
    EXPECT_EQ(seen().lifts.size(), 2u) << "leaving it with state zero";
    EXPECT_EQ(fpFPSSurroundings().buildingId, 0);
    // No object at all is accepted. The object he leaves is the plain one, so this departure lifts
    // nothing either.
    fpFPSUpdateStandingObject(0, nullptr);
    EXPECT_EQ(seen().lifts.size(), 2u);
    EXPECT_FALSE(fpFPSStandsOnSpecialObject());
}

TEST_F(Ride, TheWorldsOwnGroundRiderPositionsDamageAndLift)
{
    // The operations the game itself uses, called directly, so here the physics space, the seat
    // nodes and the journal give the answers.
    const FPSRideWorld w = fpFPSDefaultRideWorld();
    // His own body is no ground; anything else is, a no-ragdoll marker too.
    const double bodyLo[3] = {-1, -1, 20}, bodyHi[3] = {1, 1, 22};
    // The body's top at 22 is well within 10 of the start at 25, so it is skipped for its category
    // and not for distance.
    box(bodyLo, bodyHi, PHYS_CAT_TROOP);
    const double onBody[3] = {0, 0, 25};
    EXPECT_FALSE(w.groundBelow(onBody, 10));
    const double markLo[3] = {4, -1, 20}, markHi[3] = {6, 1, 22};
    // Set off to the side from x 4 to 6, so that the probe at x 5 meets this box and not the body.
    box(markLo, markHi, PHYS_CAT_NORAGDOLL);
    const double onMark[3] = {5, 0, 25};
    EXPECT_TRUE(w.groundBelow(onMark, 10));
    floor(0);
    // From 5 the floor at 0 is within the depth of 10. From 15 the probe ends at 5 and misses it.
    const double low[3] = {0, 0, 5}, high[3] = {0, 0, 15};
    EXPECT_TRUE(w.groundBelow(low, 10));
    EXPECT_FALSE(w.groundBelow(high, 10));

    // Rider positions are the carrier's seat nodes, placed in the world.
    Listed truck(VEH_TYPE_GROUND, 1, 70, 0);
    VehicleObjectData data{};
    OBJECT seats[3]{};
    const double at[3][3] = {{10, 20, 3}, {11, 20, 3}, {12, 21, 4}};
    for (int i = 0; i < 3; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal, which makes each seat an unrotated identity
        // matrix.
        for (int k = 0; k < 16; ++k)
            seats[i].matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
        Vec3f r;
        // Seat matrices are kept in render space, so the expected world points are converted on
        // the way in and riderPosition has to convert them back. The matrices hold floats, hence
        // the tolerance of 1e-3 below.
        worldToRender(&r, Vec3d{at[i][0], at[i][1], at[i][2]});
        seats[i].matrix[12] = r.x, seats[i].matrix[13] = r.y, seats[i].matrix[14] = r.z;
        data.dof138Nodes[i] = &seats[i];
    }
    // Three nodes exist but two are counted, so refusing index 2 shows that the count is obeyed
    // and not just the node.
    data.dof138Count = 2;
    EXPECT_EQ(w.riderCount(&truck.vehicle), 0) << "no object data";
    truck.vehicle.objectData = &data;
    EXPECT_EQ(w.riderCount(&truck.vehicle), 2);
    double p[3];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(w.riderPosition(&truck.vehicle, i, p)) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], at[i][k], 1e-3) << i << " " << k;
    }
    EXPECT_FALSE(w.riderPosition(&truck.vehicle, 2, p)) << "beyond the count";
    EXPECT_FALSE(w.riderPosition(&truck.vehicle, -1, p));
    data.dof138Count = 40;
    EXPECT_EQ(w.riderCount(&truck.vehicle), 16) << "at most 16 seats";
    data.dof138Count = 2;
    data.dof138Nodes[1] = nullptr;
    EXPECT_FALSE(w.riderPosition(&truck.vehicle, 1, p)) << "a seat without its node";
    // The object data is a local, so the vehicle lets go of it before either is destroyed.
    truck.vehicle.objectData = nullptr;

    // The harm goes to the soldier's component; the lift raises him and his model.
    list({});
    netJournalClear();
    w.damage(&soldier, 4, 12.5);
    w.damage(nullptr, 4, 1);
    EXPECT_EQ(netJournalCount("vehApplyDamageToVehicleComponent 99 4 12.5"), 1);
    // The name without arguments counts all such calls: still one, so the null vehicle was
    // ignored.
    EXPECT_EQ(netJournalCount("vehApplyDamageToVehicleComponent"), 1);
    OBJECT body{};
    soldier.trooperObject = &body;
    pos()[2] = 7;
    soldier.position[2] = 7;
    st().reportHold = 1; // a single shot's marker, which his vehicle update hands on offline
    w.lift(100);
    EXPECT_GT(pos()[2], 100) << "raised for the ground to be found again";
    EXPECT_EQ(st().reportHold, 0) << "his vehicle update ran at once";
    EXPECT_DOUBLE_EQ(soldier.position[2], 107);
    // The matrix started at zero, so element 14 holds the raise alone. Its sign is opposite to the
    // height in the world.
    EXPECT_FLOAT_EQ(body.matrix[14], -100.0f);
    // The body is a local object, and the fixture's soldier outlives it.
    soldier.trooperObject = nullptr;
}

} // namespace
