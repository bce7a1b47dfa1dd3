// The end of a sortie: result rules, kill credit from the received hits, the bail-out fall, and
// the vehicles that server-tracked objects stand for.
#include "veh/vehend.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/marker.h"
#include "core/world.h"
#include "core/rand.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"
#include "ml/mldata.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "net/vehrec.h"
#include "nurl/nurl.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehstatus.h"
#include "net/strat.h"
#include "app/rnmain.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "veh/vehtype.h"

#include "../../../tests/fakes/strat_world.h"
#include "../../../tests/fakes/weap_shapes.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Fixture for tests that run offline on a fixed clock. SetUp empties the state that outlives a
// test: the type table, vehicle pool, received hits, bail-out and end state, tracked objects and
// journal. The tests then make the player's vehicle with own() and move time by hand through
// gmlpFrameTime.
class VehEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The positions in this table matter: tests pass them to own() as 0 for the aircraft, 1
        // for the soldier and 2 for the tank. The last number of each weapon spec is the country,
        // so the aircraft is of country 2, the rifle of 1 and the tank of 4.
        std::vector<VehicleType> table(3);
        table[0].Type = VEH_TYPE_AIR;
        table[0].WeaponSpec = WEAPON_SPEC{1, 3, 1, 2};
        std::strcpy(table[0].Id, "spit");
        table[1].Type = VEH_TYPE_PERSON;
        table[1].WeaponSpec = WEAPON_SPEC{1, 1, 2, 1};
        std::strcpy(table[1].Id, "uk-para-rfl");
        table[2].Type = VEH_TYPE_GROUND;
        table[2].WeaponSpec = WEAPON_SPEC{2, 2, 4, 4};
        std::strcpy(table[2].Id, "tank");
        vehtypeSetTable(table);
        rnmainOnline = 0;
        // The exit key test expects absolute times built on this value, 70000 for leaving now and
        // 80000 for ten seconds later.
        gmlpFrameTime = 70000;
        vehPoolReset();
        vehReceivedHitsClear();
        vehEndReset();
        // Vehicle ids for tracked objects count down from -1000, and the tests look them up by
        // number, so the counter has to start afresh for each test.
        VehicleSTO::resetIdCounter();
        stoRemoveAll();
        netJournalClear();
    }
    void TearDown() override
    {
        // Objects go before the pool is emptied, because an activated vehicle object releases its
        // own vehicle when it is removed.
        stoRemoveAll();
        // Each pass has to take the head off the list or the loop would not end. A vehicle in use
        // goes through the full release; one that is merely linked is just unlinked.
        while (Vehicle* v = vehGetFirstVehicle()) {
            if (v->stateFlags & VEH_STATE_IN_USE)
                vehReleaseVehicle(v);
            else
                vehUnlink(v);
        }
        // The loop has released the player's vehicle too, so the pointer to it must not survive
        // into the next test.
        vehSetPlayerVehicleStandIn(nullptr);
        vehEndReset();
        vehPoolReset();
        // The types go last, since a vehicle's type points into this table.
        vehtypeSetTable({});
    }
    // Makes a pool vehicle with fresh model data and installs it as the player's own, replacing
    // whichever was set before. The id also serves as the shooter identity in the kill tests,
    // where the own id 50 means that nobody else is credited.
    Vehicle* own(int32_t id, int typeIndex = 0)
    {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, id, typeIndex, 0, 0);
        // The model data and the vehicle point at each other; both links are set before the
        // vehicle becomes the player's.
        v->modelData = new VehicleModelData();
        mlInitModelData(v->modelData);
        v->modelData->vehicle = v;
        vehSetPlayerVehicleStandIn(v);
        return v;
    }
};

// Runs the result rules on plain values, with no world loaded: each row gives a vehicle state and
// the places around it, and expects a result and the object index of the place it ended at.
TEST_F(VehEnd, ResultRules)
{
    VehEndPlace airfield;
    airfield.subtype = 8;
    airfield.side = 1;
    airfield.distance = 800;
    airfield.location.objectIndex = 12;
    VehEndPlace depot = airfield;
    depot.subtype = 7;
    depot.distance = 300;
    depot.location.objectIndex = 13;
    // Copies keep what they don't override, so this depot also lies at 300 m and differs from the
    // own one by its side alone.
    VehEndPlace enemyDepot = depot;
    enemyDepot.side = 2;
    VehEndPlace farBarracks = depot;
    farBarracks.subtype = 9;
    farBarracks.distance = 700; // out of reach, yet the nearest of all
    // At 900 m it is farther than the own barracks at 700 m. The nearest place is then an own one,
    // which gives "near" although neither is close enough to return to.
    VehEndPlace farEnemy = enemyDepot;
    farEnemy.distance = 900;
    // The plane row returns while the flying row, which differs just by stopped = false, does not:
    // a default state counts as stopped.
    VehEndState plane;
    plane.category = VEH_TYPE_AIR;
    plane.side = 1;
    VehEndState tank = plane;
    tank.category = VEH_TYPE_GROUND;
    VehEndState flying = plane;
    flying.stopped = false;
    VehEndState bailed = plane;
    bailed.bailedOut = true;
    // A soldier whose type may return at a depot (subtype 4), and an airfield nearer than it.
    VehEndState soldier = plane;
    soldier.category = VEH_TYPE_PERSON;
    soldier.group = 2;
    soldier.cls = 6;
    // The soldier's two cases: with the depot at 120 m and the airfield at 90 m he ends at the
    // airfield (22). With the depot at 50 m and the airfield at 30 m he ends at the depot (21),
    // although the airfield is still nearer.
    VehEndPlace hq = depot;
    hq.subtype = 4;
    hq.distance = 120;
    hq.location.objectIndex = 21;
    VehEndPlace nearField = airfield;
    nearField.distance = 90;
    nearField.location.objectIndex = 22;
    VehEndPlace hqAt50 = hq;
    hqAt50.distance = 50;
    VehEndPlace fieldAt30 = nearField;
    fieldAt30.distance = 30;
    struct Row {
        const char* what;
        VehEndState own;
        std::vector<VehEndPlace> places;
        int result;
        // Object index of the place returned to; 0 where the vehicle returned nowhere.
        uint16_t place;
    } rows[] = {
        {"landed at an airfield", plane, {airfield}, VEH_END_RETURNED, 12},
        {"a tank at a depot", tank, {airfield, depot}, VEH_END_RETURNED, 13},
        {"a tank near an airfield only", tank, {airfield}, VEH_END_NEAR, 0},
        {"still flying", flying, {airfield}, VEH_END_NEAR, 0},
        {"bailed out over it", bailed, {airfield}, VEH_END_NEAR, 0},
        {"at the enemy's", tank, {enemyDepot}, VEH_END_IN_FIELD, 0},
        {"nowhere", tank, {}, VEH_END_IN_FIELD, 0},
        {"the nearest is own though out of reach", tank, {farBarracks, farEnemy}, VEH_END_NEAR, 0},
        {"a soldier far from his depot ends at the nearer place", soldier, {hq, nearField}, VEH_END_RETURNED, 22},
        {"a soldier 50 m from his depot ends there", soldier, {hqAt50, fieldAt30}, VEH_END_RETURNED, 21},
        {"a soldier with only his depot", soldier, {hq}, VEH_END_RETURNED, 21},
    };
    for (const Row& r : rows) {
        VehEndLocation at;
        // Preset to a value no row expects, so a result without a place must actively clear the
        // location to pass.
        at.objectIndex = 99;
        EXPECT_EQ(vehEndResultFrom(r.own, r.places, &at), r.result) << r.what;
        EXPECT_EQ(at.objectIndex, r.place) << r.what;
    }
    // Without a modelling record the sortie isn't judged; after a bail-out it ended in the field.
    int32_t result = 0;
    // No player vehicle exists at this point, and the location pointer may be null when the caller
    // doesn't want the place.
    vehEndResult(&result, nullptr);
    EXPECT_EQ(result, VEH_END_NOT_JUDGED);
    vehSetBailedOutStandIn(1);
    vehEndResult(&result, nullptr);
    EXPECT_EQ(result, VEH_END_IN_FIELD);
}

TEST_F(VehEnd, TheKillGoesToTheNewestShooterOfTheLastMinute)
{
    Vehicle* me = own(50);
    VehicleHitMessage m;
    m.vehicleIndex = 50;
    // The hits arrive oldest first. The two after shooter 8 carry the own id 50 and no shooter at
    // all (0); neither may hide shooter 8, though both are newer.
    for (uint32_t shooter : {7u, 8u, 50u, 0u}) {
        m.identity = shooter;
        vehProcessHitMessage(m);
    }
    // The minute runs from shooter 8's own hit (the clock may have moved on by the later ones).
    uint64_t at = 0;
    for (const auto& hit : vehReceivedHits())
        if (hit.shooter == 8u)
            at = hit.time;
    EXPECT_EQ(vehKillerFromHits(me, at + 59000), 8u);
    // The minute includes its last millisecond: a hit exactly 60000 ms old still counts. At 61000
    // shooter 7's hit, no younger than shooter 8's, has expired as well, so the answer falls to 0
    // instead of back to 7.
    EXPECT_EQ(vehKillerFromHits(me, at + 60000), 8u);
    EXPECT_EQ(vehKillerFromHits(me, at + 61000), 0u);
    EXPECT_EQ(vehKillerFromHits(nullptr, at), 0u);
}

// Ending the sortie looks up the killer by itself: no component is reported destroyed here, and
// one received hit is enough to fill killerSent.
TEST_F(VehEnd, AnAircraftShotDownCreditsTheShooterOnEnding)
{
    Vehicle* me = own(50);
    VehicleHitMessage m;
    m.vehicleIndex = 50;
    m.identity = 8;
    vehProcessHitMessage(m);
    vehEndOwnVehicle(2);
    EXPECT_EQ(me->modelData->killerSent, 8);
    EXPECT_EQ(me->endedTime, gmlpFrameTime);
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle 2"), 1);
    // A second end keeps the first end time.
    gmlpFrameTime += 10;
    vehEndOwnVehicle(2);
    // The clock moved on by 10 before the second call, so a rewritten end time would differ by
    // exactly that.
    EXPECT_EQ(me->endedTime, gmlpFrameTime - 10);
}

// Checks how a destroyed component finds its killer: the component numbers in its hit map are
// matched against the entries of the received hit messages, and the newest matching shooter wins.
// Without a match the own vehicle's id, 50, comes back.
TEST_F(VehEnd, TheDestroyedComponentCreditsTheNewestShooterOfItsHitMap)
{
    Vehicle* me = own(50);
    // Shooter 7 hit components 2 and 9, then shooter 8 component 5, then 9 a full message whose
    // last entry is component 11.
    auto hit = [](uint32_t shooter, std::vector<uint32_t> components) {
        VehicleHitMessage m;
        m.vehicleIndex = 50;
        m.identity = shooter;
        // The count tells how many entries are valid, so it has to agree with the entries filled
        // below.
        m.count = uint32_t(components.size());
        for (size_t i = 0; i < components.size(); ++i) {
            m.entries[i].component = components[i];
            m.entries[i].hits = 1;
        }
        vehProcessHitMessage(m);
    };
    hit(7, {2, 9});
    hit(8, {5});
    // Fifteen entries of a component that no case maps, then 11 in the last of the 16, so a search
    // that stopped one short would miss shooter 9.
    std::vector<uint32_t> full(16, 100);
    full[15] = 11;
    hit(9, full);
    struct Case {
        const char* what;
        std::vector<int32_t> map;
        uint32_t killer;
    } cases[] = {
        {"the slot holds the component's own number", {2}, 7},
        {"the component after the one struck is not credited", {3}, 50},
        {"the newest shooter of the component", {5, 2}, 8},
        {"any of the first four slots", {0, 0, 0, 9}, 7},
        {"the fifth slot is not looked at", {0, 0, 0, 0, 5}, 50},
        {"the last entry of a full message", {11}, 9},
        {"unmapped", {0}, 50},
    };
    for (const Case& c : cases) {
        // Zeroed first, because a zero slot means unmapped. In the map {5, 2} both shooters 8 and
        // 7 match, and 8 wins as the later one; in the five-slot map the 5 would credit shooter 8
        // if that slot were read.
        VehicleComponent k{};
        for (size_t s = 0; s < c.map.size(); ++s)
            k.hitMap[s] = c.map[s];
        EXPECT_EQ(vehSendKilledBy(&k), c.killer) << c.what;
    }
    // A null component is treated like one without a match and gives the own id.
    EXPECT_EQ(vehSendKilledBy(nullptr), 50u);
    // The report is logged while none has been sent; a second one is not.
    VehicleComponent turret{};
    turret.hitMap[0] = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vehSendKilledBy(&turret), 8u);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WEAP Determined KilledBy due to damage to hitmap 5 .. shooter = 8"), std::string::npos) << log;
    EXPECT_NE(log.find("COMM Sending KilledBy message to host .. vehicle index = 50"), std::string::npos) << log;
    // With a killer already noted the call still returns the shooter, but neither log line appears
    // again.
    me->modelData->killerSent = 8;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vehSendKilledBy(&turret), 8u);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("KilledBy"), std::string::npos) << log;
    vehSetPlayerVehicleStandIn(nullptr);
    VehicleComponent k{};
    k.hitMap[0] = 3;
    // Without a player vehicle there is no own id to fall back on, so no match gives 0 instead of
    // 50.
    EXPECT_EQ(vehSendKilledBy(&k), 0u);
}

// Registering a vehicle object creates a pool vehicle that mirrors it. The test follows the link
// both ways, by vehicle id and through getVehicle(), and then checks that removal undoes it for
// that one object.
TEST_F(VehEnd, ServerTrackedVehiclesTakeIdsFromMinusOneThousand)
{
    std::vector<VehicleSTO*> objects;
    for (int i = 0; i < 3; ++i) {
        auto* o = new VehicleSTO;
        // The class id is the packed weapon spec of the tank, which is how the vehicle ends up
        // with type 2 of the table and with side 2.
        o->classId = weapSpecValue(WEAPON_SPEC{2, 2, 4, 4});
        o->position[0] = 100.0 * i;
        o->position[2] = 5;
        o->orientation[2] = 0.5f;
        // Nineteen characters, for example "Clone0WithALongName", so the 12 expected in the handle
        // below prove that the name is cut.
        o->name = "Clone" + std::to_string(i) + "WithALongName";
        ASSERT_EQ(stoRegister(o), 0);
        objects.push_back(o);
    }
    for (int i = 0; i < 3; ++i) {
        Vehicle* v = vehFindById(-1000 - i);
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(objects[size_t(i)]->getVehicle(), v);
        // The ident is the object's own id negated, a different number from the vehicle id, which
        // counts down from -1000.
        EXPECT_EQ(v->ident, -int32_t(objects[size_t(i)]->id));
        EXPECT_DOUBLE_EQ(v->motion.received.position[0], 100.0 * i);
        EXPECT_DOUBLE_EQ(v->motion.display.position[2], 5);
        EXPECT_FLOAT_EQ(float(v->motion.received.angles[2]), 0.5f);
        EXPECT_EQ(v->type, vehtypeGetByIndex(2));
        EXPECT_EQ(v->side, 2);
        EXPECT_EQ(std::strlen(v->handle), 12u);
    }
    // Going, each object releases its vehicle.
    stoRemove(objects[1]->id);
    // Just the middle vehicle goes; its neighbour keeps its id and stays findable.
    EXPECT_EQ(vehFindById(-1001), nullptr);
    EXPECT_NE(vehFindById(-1000), nullptr);
}

// Drives activation directly on an object that was never registered, to show that both calls can
// be repeated without taking or releasing a second vehicle.
TEST_F(VehEnd, AVehicleObjectActivatesOnceAndGoesInactive)
{
    VehicleSTO o;
    o.id = 77;
    EXPECT_TRUE(o.activate());
    // The id is stored as the unsigned 32-bit pattern widened to 64 bits: -1000 becomes
    // 4294966296, without sign extension.
    EXPECT_EQ(o.vehicleId, uint64_t(uint32_t(-1000)));
    EXPECT_FALSE(o.activate()); // already active: no second vehicle id
    EXPECT_EQ(o.vehicleId, uint64_t(uint32_t(-1000)));
    ASSERT_NE(o.getVehicle(), nullptr);
    o.deactivate();
    EXPECT_FALSE(o.isActive());
    EXPECT_EQ(vehFindById(-1000), nullptr);
    o.deactivate(); // inactive: nothing
    EXPECT_FALSE(o.isActive());
}

// A hulk that arrives before the vehicle it belongs to is held as waiting and has no vehicle yet.
// Removing it must clear the waiting entry without touching the pool.
TEST_F(VehEnd, AHulkGoneBeforeItsVehicleLeavesNothing)
{
    auto* hulk = new HulkSTO;
    ASSERT_EQ(stoRegister(hulk), 0);
    EXPECT_EQ(vehWaitingHulks(), 1u);
    EXPECT_EQ(hulk->getVehicle(), nullptr);
    const int before = vehCountInUse();
    stoRemove(hulk->id);
    EXPECT_EQ(vehWaitingHulks(), 0u);
    EXPECT_EQ(vehCountInUse(), before);
    // An ending own vehicle takes no more hulks.
    Vehicle* me = own(50);
    me->endedTime = 5;
    auto* late = new HulkSTO;
    // A refused registration leaves the object with the caller, hence the delete below; accepted
    // objects are left to the store.
    EXPECT_EQ(stoRegister(late), -1);
    delete late;
}

// The fall runs at 10 m a second and stops 1 m above ground. From 120 m the lifetime is (120 - 1)
// / 10 s = 11900 ms, counted from the creation stamp, and after 2000 ms the figure is 20 m lower.
// From 21 m the same 20 m leave just the last metre, so it has landed.
TEST_F(VehEnd, AParatrooperFallsFromItsStampAndLandsWhenItsLifeEnds)
{
    struct Row {
        double height;
        uint64_t age;
        bool falls;
        double lowered;
        uint32_t lifetime;
    } rows[] = {
        {1001, 0, true, 0, 100000},
        {120, 2000, true, 20, 11900},
        {21, 2000, false, 0, 1}, // 1 m left
        {0, 0, false, 0, 1},     // no ground below
    };
    // Object and vehicle are new for each row, because the call changes the stamp, the lifetime
    // and the positions.
    for (const Row& r : rows) {
        BailoutSTO object;
        object.created = 50000;
        Vehicle v;
        v.motion.received.position[2] = 500;
        v.motion.predicted.position[2] = 500;
        EXPECT_EQ(vehBailoutFall(&object, &v, r.height, 50000 + r.age), r.falls) << r.height;
        EXPECT_DOUBLE_EQ(v.motion.received.position[2], 500 - r.lowered) << r.height;
        // The received and the predicted position are lowered by the same amount, so the two don't
        // drift apart during the fall.
        EXPECT_DOUBLE_EQ(v.motion.predicted.position[2], 500 - r.lowered) << r.height;
        EXPECT_EQ(object.lifetime, r.lifetime) << r.height;
        if (!r.falls) {
            // Creation time and lifetime both become 1, which puts the end of its life far behind
            // the clock.
            EXPECT_EQ(object.created, 1u);
        }
    }
}

// The weapon is chosen by the vehicle's country. Countries 1 and 2 both lead to the one rifle in
// the table; country 4, the tank's, finds nothing and gives null, which callers have to expect.
TEST_F(VehEnd, ParatroopersCarryTheirCountrysRifle)
{
    Vehicle* plane = own(50);
    ASSERT_NE(vehParatrooperWeapon(plane), nullptr);
    EXPECT_STREQ(vehParatrooperWeapon(plane)->Id, "uk-para-rfl");
    Vehicle* tank = nullptr;
    vehCreateNewVehicle(&tank, 51, 2, 0, 0);
    EXPECT_EQ(vehParatrooperWeapon(tank), nullptr);
    // This writes to the shared table entry, so it changes the type for every vehicle that uses it
    // until the table is replaced.
    const_cast<VehicleType*>(plane->type)->WeaponSpec.wCountry = 1;
    ASSERT_NE(vehParatrooperWeapon(plane), nullptr);
    EXPECT_STREQ(vehParatrooperWeapon(plane)->Id, "uk-para-rfl");
    const_cast<VehicleType*>(plane->type)->WeaponSpec.wCountry = 4; // no German rifle in the table
    EXPECT_EQ(vehParatrooperWeapon(plane), nullptr);
    // The range matches the drop below the aircraft that the offline bail-out test expects for the
    // pilot's object, 0.5 to 2 m.
    for (int i = 0; i < 200; ++i) {
        const float f = vehRandomFloat(-2.0f, -0.5f);
        EXPECT_GE(f, -2.0f);
        EXPECT_LE(f, -0.5f);
    }
}

TEST_F(VehEnd, OnlyAircraftBailOutAndTheObjectIsForgottenWhenItGoes)
{
    Vehicle* tank = own(50, 2);
    // Values other than zero on every control, so that both outcomes show: kept when the bail-out
    // is refused, zeroed when it happens.
    mlSetControlInputX(0.5);
    mlSetControlInputY(-0.25);
    mlSetControlInputZ(1);
    mlSetThrottleInput(0.8);
    vehBailout(nullptr);
    EXPECT_FALSE(vehHasBailedOut());
    EXPECT_EQ(mlThrottleInput(), 0.8) << "no bail-out, the inputs stay";
    // Swapping the type turns the same vehicle into an aircraft, so nothing else can explain the
    // different outcome.
    tank->type = vehtypeGetByIndex(0); // an aircraft of country 2
    vehBailout(nullptr);
    EXPECT_TRUE(vehHasBailedOut());
    // The stick, the rudder and the throttle are let go.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(mlControlInput(axis), 0.0) << axis;
    EXPECT_EQ(mlThrottleInput(), 0.0);
    auto* mine = new BailoutSTO;
    BailoutSTO other;
    // The bail-out has already begun without an object; a later call with one adopts it.
    vehBailout(mine);
    EXPECT_EQ(vehBailoutObject(), mine);
    // Forgetting compares the pointer, so another object's end must not clear the one being
    // followed.
    vehForgetBailoutObject(&other);
    EXPECT_EQ(vehBailoutObject(), mine);
    // Destroying the object clears the reference to it, which leaves no dangling pointer for the
    // camera to follow.
    delete mine;
    EXPECT_EQ(vehBailoutObject(), nullptr);
}

// The bail-out camera also acts as the timer: it is called once for each step of the clock, and
// one of these calls ends the sortie. If it isn't called, time alone does nothing here.
TEST_F(VehEnd, TheBailOutCameraEndsTheSortieAfterThirtySeconds)
{
    own(50);
    BailoutSTO confirm;
    vehBailout(&confirm);
    EXPECT_TRUE(vehHasBailedOut());
    EXPECT_EQ(vehBailoutObject(), &confirm);
    double eye[3], target[3];
    for (int i = 0; i < 4; ++i) {
        gmlpFrameTime += 1000;
        vehBailoutCamera(eye, target);
    }
    // The count without the argument matches an end of any kind, so this shows that nothing has
    // ended during the first four seconds.
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 0);
    gmlpFrameTime += 30000;
    vehBailoutCamera(eye, target);
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle 2"), 1);
    vehBailoutCamera(eye, target);
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle 2"), 1); // once
}

TEST_F(VehEnd, TheExitKeyLeavesThroughTheExitViewUnlessAFlyingPilotCanBailOut)
{
    // A reference into the player state: setting it to 0 before each case clears what the previous
    // one left there.
    uint32_t& exitAt = persGetPlayerState()->exitViewTime;
    struct Case {
        int type;
        double speed;
        int destroyedByKiller;
        int pressed;
        uint32_t expected; // the exit view's time, 0 none
    } cases[] = {
        {2, 0, 0, 1, 70000},     // a tank leaves now
        {2, 0, 1, 1, 80000},     // a destroyed tank breaks up and leaves ten seconds later
        {2, 0, 0, 0, 0},         // a release does nothing
        {0, 2, 0, 1, 70000},     // an aircraft at rest leaves now
        {0, 50, 0, 1, 0},        // flying with no ground in reach: the bail-out is offered instead
        {0, 50, 1, 1, 0},
    };
    for (const Case& c : cases) {
        exitAt = 0;
        Vehicle* v = own(5, c.type);
        // The aircraft counts as at rest with a speed of 2 and as flying with 50. The tank rows
        // leave it at 0.
        v->modelData->worldState.velocity[1] = c.speed;
        v->modelData->killerSent = c.destroyedByKiller ? 9 : 0;
        v->modelData->destroyed = c.destroyedByKiller;
        EXPECT_EQ(vehOnExitVehicleKey(c.pressed), 0);
        EXPECT_EQ(exitAt, c.expected) << c.type << " " << c.speed << " " << c.destroyedByKiller << " " << c.pressed;
        // Detach first, then release, so the player pointer doesn't name a freed vehicle and id 5
        // is free for the next case.
        vehSetPlayerVehicleStandIn(nullptr);
        vehReleaseVehicle(v);
    }
    // Through the mapped function: a press (1) leaves, a release does not.
    imapInit();
    vehBindExitKey();
    // Binding goes through the input map, so the handler is fetched back and called with the key
    // value first, as the map would do.
    ImapHandler key = imapGetFunctionHandler(IMAP_TMP_EXIT_VEHICLE);
    ASSERT_NE(key, nullptr);
    Vehicle* tank = own(6, 2);
    for (int value : {0, 1}) {
        exitAt = 0;
        key(value, IMAP_TMP_EXIT_VEHICLE, nullptr);
        EXPECT_EQ(exitAt, value ? 70000u : 0u) << value;
    }
    vehSetPlayerVehicleStandIn(nullptr);
    vehReleaseVehicle(tank);
    imapKill();
    // After a bail-out the key is ignored.
    exitAt = 0;
    own(5, 2);
    // The vehicle is a tank that would otherwise leave at once, so the bail-out flag alone
    // accounts for the ignored key.
    vehSetBailedOutStandIn(1);
    vehOnExitVehicleKey(1);
    EXPECT_EQ(exitAt, 0u);
    // Without own vehicle nothing happens.
    vehSetBailedOutStandIn(0);
    vehSetPlayerVehicleStandIn(nullptr);
    vehOnExitVehicleKey(1);
    EXPECT_EQ(exitAt, 0u);
}

// Owner countries of the range's terrain objects, by building id.
int rangeOwner(const trnObjectEntry* e) { return e->objectId >= 100 ? 4 : e->objectId == 0 ? -1 : 1; }

// Builds terrain objects around a tank and takes the result from the world instead of from
// prepared places: first the filtering and distances, then the reach limit, then the facility
// named by the return-to-base status.
TEST_F(VehEnd, TheResultWeighsTheLoadedStrategicPlaces)
{
    ASSERT_TRUE(obmainInit());
    trncdInit();
    worldSetOrigin(Vec3d{0, 0, 0});
    // The lookup returns a country, not a side: country 4 comes out as side 2 and country 1 as
    // side 1, while -1 means no owner.
    vehEndSetOwnerLookup(rangeOwner);
    std::vector<OBJECT*> models;
    // A strategic object at a world place (x, y), of class and subtype, owner by id.
    auto place = [&](double x, double y, int cls, int subtype, int id, int state = 0) {
        OBJECT* o = obNewWorldObject();
        models.push_back(o);
        // The cell is (3, 1). Places report cells times 16, hence the 48 and 16 expected below.
        trnObjectEntry* e = trncdAddTerrainObject(o, 3, 1, id, 7);
        Vec3f r;
        // Terrain entries keep their position in render coordinates, so the world place has to be
        // converted before it is stored.
        worldToRender(&r, Vec3d{x, y, 50});
        e->position[0] = r.x, e->position[1] = r.y, e->position[2] = r.z;
        e->modelClass = uint8_t(cls);
        e->subtype = uint8_t(subtype);
        e->trnObjectState = uint8_t(state);
        e->indexInCell = uint16_t(id + 1000);
        return e;
    };
    uint64_t none = 99;
    EXPECT_EQ(vehGetRtbStatus(&none), 0) << "no own vehicle, no status";
    // The output is cleared even when there is no vehicle; the 99 put in before must not remain.
    EXPECT_EQ(none, 0u);
    Vehicle* tank = own(5, 2);
    tank->side = 1;
    // The position is held in two places in the model data; the test moves both together, here and
    // at the later step.
    tank->modelData->modelPosition[0] = 1000;
    tank->modelData->state.position[0] = 1000;
    const double* at = vehPosition(tank);
    // Not strategic places (first, so each is passed over on its own): another class, an
    // invalid state, other subtypes, no owner.
    place(at[0], at[1], 1, 7, 8);
    place(at[0], at[1], 2, 7, 9, 255);
    place(at[0], at[1], 2, 5, 10);
    place(at[0], at[1], 2, 11, 11);
    place(at[0], at[1], 2, 7, 0);
    // An enemy depot nearer than the own one, the own one 400 m away on x and 300 on y (500 m).
    place(at[0] + 100, at[1], 2, 7, 100);
    trnObjectEntry* depot = place(at[0] + 400, at[1] + 300, 2, 7, 7);
    const std::vector<VehEndPlace> places = vehEndPlacesNear(at);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].side, 2);
    EXPECT_NEAR(places[0].distance, 100, 0.01);
    EXPECT_EQ(places[1].side, 1);
    EXPECT_NEAR(places[1].distance, 500, 0.01);
    EXPECT_EQ(places[1].location.cellX16, 48);
    EXPECT_EQ(places[1].location.cellY16, 16);
    EXPECT_EQ(places[1].location.objectIndex, 1007);
    EXPECT_EQ(places[1].location.objectClass, 2);
    EXPECT_EQ(places[1].location.objectSubtype, 7);
    // 500 m is not within reach; the nearest place is the enemy's: ended in the field.
    int32_t r = 0;
    VehEndLocation where;
    vehEndResult(&r, &where);
    EXPECT_EQ(r, VEH_END_IN_FIELD);
    // A step nearer, it returns there.
    tank->modelData->state.position[0] += 1;
    tank->modelData->modelPosition[0] += 1;
    vehEndResult(&r, &where);
    EXPECT_EQ(r, VEH_END_RETURNED);
    EXPECT_EQ(where.objectIndex, 1007);
    EXPECT_EQ(where.cellX16, 48);
    // The return-to-base status is the result the vehicle would get now; without the place's
    // strategic record loaded no facility is named.
    uint64_t facility = 99;
    EXPECT_EQ(vehGetRtbStatus(&facility), VEH_END_RETURNED);
    EXPECT_EQ(facility, 0u);
    EXPECT_EQ(vehGetRtbStatus(nullptr), VEH_END_RETURNED);
    {
        // With it, the facility is the strategic object of the place the vehicle returns at:
        // only the depot's terrain object names it.
        TestStratWorld world("vehrtb",
                             R"({"cells": [{"x": 3, "y": 1,
                                "cps": [{"id": 1, "type": 2, "posx": 0, "posy": 0, "side": 1, "country": 1, "name": "Alpha"}],
                                "facilities": [{"id": 9, "type": 7, "parent": [48, 16, 1, 1, 2], "side": 1, "country": 1,
                                                "name": "Depot"}]}]})");
        ASSERT_TRUE(world.made());
        // The other terrain objects get 0, so a status that picked the wrong one would not arrive
        // at the depot's facility.
        for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next)
            e->stratId = e == depot ? 9 : 0;
        // The expected id comes from a direct lookup with the same cell and object number, so the
        // test doesn't repeat how full ids are built.
        const StratDB::StratObject* named = StratDB::LookupStratObjectAt(3, 1, 9);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(vehGetRtbStatus(&facility), VEH_END_RETURNED);
        EXPECT_EQ(facility, stratIdToU64(named->FullObjID));
        EXPECT_NE(facility, 0u);
    }
    vehEndSetOwnerLookup(nullptr);
    // Terrain entries refer to the objects, so they are dropped first, then the objects, and the
    // object system last.
    trncdKill();
    for (OBJECT* o : models)
        obDeleteTree(o);
    obmainKill();
}

// Each candidate fails in one respect: the first is near but has 4 as its second argument instead
// of 2, the second stands 25 m away, the third is near but of another class, and the last is null.
TEST_F(VehEnd, OnlyAnOwnSideMobileSpawnCloseByCanTakeTheVehicleBack)
{
    Vehicle* tank = own(5, 2);
    tank->side = 1;
    const double* at = vehPosition(tank);
    const double near[3] = {at[0] + 10, at[1], at[2]}, far[3] = {at[0] + 25, at[1], at[2]};
    const float turned[3] = {0, 0, 0};
    MobileSpawnSTO enemy(1, 4, near, turned), distant(1, 2, far, turned);
    PlayerPlacedSTO placed(1, 2, near, turned);
    EXPECT_FALSE(vehIsFriendlyMobileSpawnNear(&enemy));
    EXPECT_FALSE(vehIsFriendlyMobileSpawnNear(&distant));
    EXPECT_FALSE(vehIsFriendlyMobileSpawnNear(&placed));
    EXPECT_FALSE(vehIsFriendlyMobileSpawnNear(nullptr));
}

// Steps a bail-out that no host has confirmed through its phases on exact times: start at 70000,
// canopy at 71000, still nothing at 72999, the pilot's object at 73000, then the crew.
TEST_F(VehEnd, OfflineTheCanopyGoesThenTwoCrewFollowThePilotOut)
{
    std::vector<VehicleType> table(2);
    table[0].Type = VEH_TYPE_AIR;
    table[0].WeaponSpec = WEAPON_SPEC{1, 3, 1, 2};
    std::strcpy(table[0].Id, "bomber");
    // Crew positions 0 (the pilot), 2, 3 and 5; position 1 has none.
    for (int p : {0, 2, 3, 5})
        table[0].stationNumber[p] = p + 1;
    // Both states share the same type and differ by name, so setting the canopy and leaving the
    // wing shows that the name decides.
    table[0].stateCount = 3;
    table[0].states[1].StateType = 5;
    std::strcpy(table[0].states[1].name, "canopy_off");
    table[0].states[2].StateType = 5;
    std::strcpy(table[0].states[2].name, "wing_off");
    table[1].Type = VEH_TYPE_PERSON;
    table[1].WeaponSpec = WEAPON_SPEC{1, 1, 2, 1};
    std::strcpy(table[1].Id, "uk-para-rfl");
    vehtypeSetTable(table);
    // The drop and the crew's delays are random; a fixed seed makes every run take the same
    // course.
    randSeed(7);
    Vehicle* plane = own(50, 0);
    plane->modelData->state.position[2] = 800;
    vehBailout(nullptr);
    ASSERT_TRUE(vehHasBailedOut());
    double eye[3], target[3];
    // The orbit, then the canopy (two seconds for it to go), then the pilot's parachute.
    vehBailoutCamera(eye, target);
    gmlpFrameTime += 1000;
    vehBailoutCamera(eye, target);
    EXPECT_EQ(plane->stateValue[1], 1);
    EXPECT_EQ(plane->stateValue[2], 0);
    EXPECT_EQ(stoCount(), 0u);
    gmlpFrameTime += 1999;
    vehBailoutCamera(eye, target);
    EXPECT_EQ(stoCount(), 0u);
    gmlpFrameTime += 1;
    vehBailoutCamera(eye, target);
    ASSERT_EQ(stoCount(), 1u);
    const uint32_t pilotOut = gmlpFrameTime;
    ASSERT_NE(vehBailoutObject(), nullptr);
    // No physics world exists here, so no ground is found below and the lifetime is the fallback
    // of a minute. The last test of this suite has ground and gets a computed one.
    EXPECT_EQ(vehBailoutObject()->lifetime, 60000u);
    EXPECT_LT(vehBailoutObject()->position[2], 800 - 0.5 + 1e-9);
    EXPECT_GT(vehBailoutObject()->position[2], 800 - 2 - 1e-9);
    // Two crew members follow, one to two seconds apart; never a third.
    std::vector<uint32_t> lives;
    // Six seconds in steps of 100 ms, longer than two delays of at most 2100 ms each. A third
    // jumper would have had time left to show up in the list.
    for (int i = 0; i < 60; ++i) {
        gmlpFrameTime += 100;
        const size_t before = stoCount();
        vehBailoutCamera(eye, target);
        if (stoCount() > before)
            lives.push_back(uint32_t(gmlpFrameTime));
    }
    ASSERT_EQ(lives.size(), 2u);
    EXPECT_GT(lives[0] - pilotOut, 1000u);
    // The delay is at most two seconds, and a step of 100 ms can notice it up to that much late.
    EXPECT_LE(lives[0] - pilotOut, 2100u);
    EXPECT_GT(lives[1] - lives[0], 1000u);
    EXPECT_LE(lives[1] - lives[0], 2100u);
    EXPECT_EQ(stoCount(), 3u);
    // The eye stands 30 m from the parachutist, looking at the aircraft.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(target[i], vehPosition(plane)[i]);
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 0);
    // The view's hook gives the same places in its frame: negated render coordinates.
    PersCameraCallback hook = persGetPlayerState()->cameraCallback;
    ASSERT_NE(hook, nullptr);
    float e[3], t[3];
    EXPECT_TRUE(hook(e, t));
    // The clock hasn't moved since the hook ran, so both calls describe the same moment and can be
    // compared.
    vehBailoutCamera(eye, target);
    Vec3f re, rt;
    worldToRender(&re, Vec3d{eye[0], eye[1], eye[2]});
    worldToRender(&rt, Vec3d{target[0], target[1], target[2]});
    EXPECT_FLOAT_EQ(e[0], -re.x);
    EXPECT_FLOAT_EQ(e[2], -re.z);
    EXPECT_FLOAT_EQ(t[0], -rt.x);
    EXPECT_FLOAT_EQ(t[2], -rt.z);
}

// The same kind of bomber with two more crew, but the bail-out starts with an object passed in.
// The camera then adds nothing to the store: neither a pilot's object nor any crew.
TEST_F(VehEnd, ABailOutTheHostConfirmedFirstTakesNoCrewAlong)
{
    std::vector<VehicleType> table(2);
    table[0].Type = VEH_TYPE_AIR;
    table[0].WeaponSpec = WEAPON_SPEC{1, 3, 1, 2};
    std::strcpy(table[0].Id, "bomber");
    for (int p : {0, 2, 3})
        table[0].stationNumber[p] = p + 1;
    table[1].Type = VEH_TYPE_PERSON;
    table[1].WeaponSpec = WEAPON_SPEC{1, 1, 2, 1};
    std::strcpy(table[1].Id, "uk-para-rfl");
    vehtypeSetTable(table);
    own(50, 0);
    BailoutSTO confirm;
    vehBailout(&confirm);
    double eye[3], target[3];
    // Eight seconds, past the 7.2 by which both crew members are out in the offline case: 3 for
    // the pilot and at most 2.1 for each of the two.
    for (int i = 0; i < 80; ++i) {
        gmlpFrameTime += 100;
        vehBailoutCamera(eye, target);
    }
    EXPECT_EQ(stoCount(), 0u);
    // The host's object lives as long as the fall.
    EXPECT_EQ(confirm.lifetime, 60000u);
}

// The wreck question depends on the vehicle's state and on the terrain object under it. One tank
// is moved over a deck and a hut whose classes are changed in place, so each answer turns on one
// value.
TEST_F(VehEnd, AWreckStaysUnlessItStandsOnABridgeOrASpawnObject)
{
    ASSERT_TRUE(obmainInit());
    trncdInit();
    worldSetOrigin(Vec3d{0, 0, 0});
    Vehicle* tank = own(5, 2);
    tank->modelData->state.position[2] = 10;
    EXPECT_FALSE(vehMayLeaveHulk()); // not destroyed
    tank->status |= VEH_STATUS_DESTROYED;
    EXPECT_TRUE(vehMayLeaveHulk());
    // Under it: a deck of class 1, subtype 5 (a bridge); beside it a building of class 3.
    OBJECT* deck = weaprange::boxMesh("deck", 4, 4, 1);
    weaprange::place(deck, 0, 0, 8);
    trnObjectEntry* bridge = trncdAddTerrainObject(deck, 0, 0, 1, 0);
    OBJECT* hut = weaprange::boxMesh("hut", 4, 4, 4);
    weaprange::place(hut, 50, 0, 4);
    trnObjectEntry* spawn = trncdAddTerrainObject(hut, 0, 0, 2, 0);
    spawn->modelClass = 3;
    // Subtype 4 on the same deck is allowed, so standing on an object of class 1 is not enough to
    // refuse the wreck; it takes subtype 5 as well.
    for (int subtype : {5, 4}) {
        bridge->modelClass = 1;
        bridge->subtype = uint8_t(subtype);
        EXPECT_EQ(vehMayLeaveHulk(), subtype != 5) << subtype;
    }
    tank->modelData->state.position[0] = 50;
    EXPECT_FALSE(vehMayLeaveHulk());
    // Changing the class from 3 to 2 with the tank still in place shows that the class was the
    // reason for the refusal.
    spawn->modelClass = 2;
    EXPECT_TRUE(vehMayLeaveHulk());
    // An ended vehicle leaves none.
    tank->endedTime = 1;
    EXPECT_FALSE(vehMayLeaveHulk());
    trncdKill();
    obDeleteTree(deck);
    obDeleteTree(hut);
    obmainKill();
}

// A file that already says the player has spawned is written first, so reading back a "UI[" entry
// proves that the end of the sortie rewrote it.
TEST_F(VehEnd, TheEndNotesTheReturnToTheInterfaceInTheMarkerFile)
{
    // The process id keeps test processes that run at the same time from sharing one file.
    const std::string path = "/tmp/vy7_vehend_marker_" + std::to_string(getpid()) + ".bin";
    const std::string savedPath = appMarkerPath;
    const ClientMarkerRecord savedRecord = appMarkerRecord;
    // The file goes however the test ends.
    struct Remove {
        std::string path;
        ~Remove() { std::remove(path.c_str()); }
    } remove{path};
    appMarkerRecordReset(appMarkerRecord);
    appMarkerPath = path;
    appMarkerRecord.tag = "RIZI";
    appMarkerRecord.lastActivity = "SPAWN[then]";
    ASSERT_TRUE(appMarkerFileUpdate());
    own(5, 2);
    vehEndOwnVehicle(2);
    ClientMarkerRecord read;
    read.tag = "RIZI";
    std::string line;
    ASSERT_TRUE(appMarkerFileRead(read, line, path));
    // rfind with position 0 tests for a prefix: 0 means that the text starts with "UI[".
    EXPECT_EQ(read.lastActivity.rfind("UI[", 0), 0u) << read.lastActivity;
    EXPECT_EQ(read.lastActivity.back(), ']');
    appMarkerPath = savedPath;
    appMarkerRecord = savedRecord;
}

// Two empty functions with addresses of their own, so that a handler read back can be told apart
// by pointer.
void heldHandler(int, int, const int*) {}
void keptHandler(int, int, const int*) {}

// Ending the vehicle clears handlers that were set the ordinary way and leaves those set as
// permanent. The key that switches views must go on working after the vehicle is gone.
TEST_F(VehEnd, TheEndUnbindsTheHandlersOfTheVehiclesLifeAndKeepsThePermanentOnes)
{
    imapInit();
    imapSetFunctionHandler(IMAP_MOM_GEARHANDLE, heldHandler);
    imapSetPermanentFunctionHandler(IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS, keptHandler);
    ASSERT_EQ(imapGetFunctionHandler(IMAP_MOM_GEARHANDLE), heldHandler);
    Vehicle* v = own(5, 2);
    vehEndOwnVehicle(2);
    EXPECT_EQ(imapGetFunctionHandler(IMAP_MOM_GEARHANDLE), nullptr);
    EXPECT_EQ(imapGetFunctionHandler(IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS), keptHandler);
    vehSetPlayerVehicleStandIn(nullptr);
    vehReleaseVehicle(v);
    imapKill();
}

// Runs the fall time against a real physics world: the bail-out camera creates the parachute, and
// a ray down to the ground gives its height.
TEST_F(VehEnd, TheParachutesFallTimeIsTheHeightAboveGroundAtTenMetresASecond)
{
    physSetWorldOriginXY(0, 0);
    physCreateWorld();
    ASSERT_TRUE(physIsCreated());
    dGeomID ground = dCreateBox(physGetTileSpace(), 400, 400, 1);
    // The box is 1 m thick and centred at -0.5, which puts its top face at height 0.
    dGeomSetPosition(ground, 0, 0, -0.5);
    physSetCollideBits(ground, 0x800000, 0);
    Vehicle* plane = own(50, 0);
    // The ray starts a metre above the aircraft: 1001 m down to the ground.
    plane->modelData->state.position[2] = 1000;
    vehBailout(nullptr);
    double eye[3], target[3];
    for (int i = 0; i < 4; ++i) {
        gmlpFrameTime += 1000;
        vehBailoutCamera(eye, target);
    }
    ASSERT_NE(vehBailoutObject(), nullptr);
    // (1001 - 1) / 10 m a second = 100 s, the same sum as in the first row of the paratrooper
    // test.
    EXPECT_EQ(vehBailoutObject()->lifetime, 100000u);
    // The objects are removed while the physics world still exists; TearDown would do it after the
    // world is gone.
    stoRemoveAll();
    dGeomDestroy(ground);
    physDestroyWorld();
}

} // namespace
