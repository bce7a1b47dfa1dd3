// The building alert: the nearest control point, friendly and enemy facility and enemy building
// by kind, side and state; the range (at least 400 m), the minute between alerts of one
// building, the heading's degrees; the 5 s clock and the ids stored on the own vehicle.
#include "veh/vehalert.h"

#include "app/gmlp.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "net/strat.h"
#include "veh/veh.h"
#include "weap/weap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks two things a player is told about: nearby objects for the building alert, and HUD markers
// for destroyed ground vehicles and dead soldiers. The alert's selection, range, quiet time and
// heading are tested as separate functions on plain values, then the periodic check is driven
// through the global frame clock. The marker tests work on the shared HUD, scenario and preference
// state, so they clear the HUD before each row, use a temporary user directory and put the saved
// one back at the end.
VehAlertCandidate candidate(uint64_t id, int kind, int type, int side, double q, int state = 0)
{
    VehAlertCandidate c;
    c.id = id;
    c.kind = kind;
    c.type = type;
    c.ownerSide = side;
    c.q = q;
    c.entryState = state;
    return c;
}

TEST(VehBuildingAlert, NearestOfEachKind)
{
    std::vector<VehAlertCandidate> all = {
        candidate(1, CLASS_CP, 1, 2, 900),
        candidate(2, CLASS_CP, 5, 2, 100),        // type 5 is never the nearest control point
        candidate(3, CLASS_CP, 1, 1, 400),
        candidate(4, CLASS_FACILITY, 1, 1, 500),  // friendly
        candidate(5, CLASS_FACILITY, 1, 2, 700),  // enemy
        candidate(6, CLASS_FACILITY, 1, 2, 600),  // nearer enemy
        candidate(7, CLASS_FACILITY, 7, 2, 10),   // type 7, not owned: left out
        candidate(8, CLASS_BUILDING, 1, 1, 5),    // own side's building
        candidate(9, CLASS_BUILDING, 1, 2, 50, 4),  // state 4 raises no alert
        candidate(10, CLASS_BUILDING, 1, 2, 60, 6), // nor state 6
        candidate(11, CLASS_BUILDING, 1, 2, 80),
        candidate(12, CLASS_BUILDING, 1, 2, 70),
        candidate(13, CLASS_BUILDING, 1, 3, 70),  // a tie keeps the first found
    };
    // With a q of 1 this would beat every other enemy building, so the parent flag alone keeps it
    // out.
    all.push_back(candidate(14, CLASS_BUILDING, 1, 2, 1));
    all.back().parentIsFacility7 = true;      // a building of a type-7 facility: left out
    // For side 1, control point 3 at 400 wins because the closer one is of type 5. Building 12 at
    // 70 beats 11 at 80, and 13 ties with it but comes later.
    VehAlertNearest n = vehAlertPickNearest(all, 1);
    EXPECT_EQ(n.controlPoint, 3u);
    EXPECT_EQ(n.friendlyFacility, 4u);
    EXPECT_EQ(n.enemyFacility, 6u);
    // The building is a pointer and null when none qualifies, so the test must stop here before
    // reading its id.
    ASSERT_NE(n.building, nullptr);
    EXPECT_EQ(n.building->id, 12u);

    // An owned type-7 facility counts; the other side sees the sides swapped.
    all[6].ownerBit = true;
    // all[6] is the candidate with id 7. Seen from side 2 it is friendly and, at 10, nearer than 5
    // and 6; facility 4 and building 8 of side 1 are now the enemy's.
    n = vehAlertPickNearest(all, 2);
    EXPECT_EQ(n.friendlyFacility, 7u);
    EXPECT_EQ(n.enemyFacility, 4u);
    EXPECT_EQ(n.controlPoint, 3u) << "control points are anyone's";
    ASSERT_NE(n.building, nullptr);
    EXPECT_EQ(n.building->id, 8u);
    EXPECT_EQ(vehAlertPickNearest({}, 1).building, nullptr);
}

TEST(VehBuildingAlert, RangeQuietMinuteAndHeading)
{
    WeaponEntry e{};
    e.alertRange = 300;
    e.alertRangeSquared = 90000;
    struct Row {
        uint32_t range;
        uint64_t rangeSq;
        bool floater;
        // Squared distance, compared with a squared limit: 400 * 400 = 160000 is still in range
        // and 160001 is not, so the limit itself counts as inside.
        double q;
        bool in;
    };
    const Row rows[] = {
        {300, 90000, false, 160000, true},    // within 400 m, the least range
        {300, 90000, false, 160001, false},
        {1000, 1000000, false, 1000000, true},
        {1000, 1000000, false, 1000001, false},
        {0, 0, false, 1, false},              // no alert range: never
        {1000, 1000000, true, 1, false},      // floaters never
    };
    for (const Row& r : rows) {
        // The entry holds the range and its square as separate fields, so both have to be set
        // together.
        e.alertRange = r.range;
        e.alertRangeSquared = r.rangeSq;
        EXPECT_EQ(vehAlertInRange(&e, r.floater, r.q), r.in) << r.range << " " << r.q;
    }
    // Without a weapon entry there is no range, and so no alert.
    EXPECT_FALSE(vehAlertInRange(nullptr, false, 1));
    // A last alert time of 0 means there was none yet; otherwise 5 seconds would be too soon.
    EXPECT_TRUE(vehAlertQuiet(0, 5));
    EXPECT_FALSE(vehAlertQuiet(100, 159));
    // Exactly 60 seconds is enough: 160 - 100 passes, 159 - 100 does not.
    EXPECT_TRUE(vehAlertQuiet(100, 160));
    EXPECT_EQ(vehAlertHeading(0), 0);
    // The heading runs against the angle's sign and stays within one turn, so minus a quarter turn
    // is 90 and plus a quarter turn is 270.
    EXPECT_EQ(vehAlertHeading(-3.141592653589793 / 2), 90);
    EXPECT_EQ(vehAlertHeading(3.141592653589793 / 2), 270);
    // The angle is one full turn and 0.1 radian, or 5.73 degrees. The turn is taken off and the
    // fraction dropped, not rounded to 6.
    EXPECT_EQ(vehAlertHeading(-2 * 3.141592653589793 - 0.1), 5);
    // 0.0 / 0.0 is not a number, and the heading for it is 0.
    EXPECT_EQ(vehAlertHeading(0.0 / 0.0), 0);
}

TEST(VehBuildingAlert, EveryFiveSecondsTheIdsAreClearedAndFoundAgain)
{
    // The time of the last check outlives a single call, so it is reset first; otherwise an
    // earlier run could shift the 5-second steps below.
    vehResetBuildingAlert();
    VehicleType type;
    type.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.type = &type;
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    // No terrain objects: the check finds nothing and clears what an earlier one stored.
    v.modelData->nearestControlPoint = 77;
    gmlpFrameTime = 3000;
    vehCheckBuildingAlert(&v);
    EXPECT_EQ(v.modelData->nearestControlPoint, 77u) << "within 5 s of the clock's start";
    // The frame time is in milliseconds. Exactly 5000 is enough for a check, and the stored 77
    // disappearing is the sign that it ran.
    gmlpFrameTime = 5000;
    vehCheckBuildingAlert(&v);
    EXPECT_EQ(v.modelData->nearestControlPoint, 0u);
    v.modelData->nearestEnemyBuilding = 5;
    // 4999 ms after the last check, one short of the interval, so the 5 must survive.
    gmlpFrameTime = 9999;
    vehCheckBuildingAlert(&v);
    EXPECT_EQ(v.modelData->nearestEnemyBuilding, 5u);
    gmlpFrameTime = 10000;
    vehCheckBuildingAlert(&v);
    EXPECT_EQ(v.modelData->nearestEnemyBuilding, 0u);
    // A null vehicle must be accepted without a crash.
    vehCheckBuildingAlert(nullptr);
    mlFreeModelData(v.modelData);
}

} // namespace

#include "core/appdirs.h"
#include "core/pref.h"
#include "veh/vehcomm.h"
#include "hud/hudmgr.h"
#include "render/wm.h"
#include "script/scenario.h"
#include "character/tslanim.h"
#include "world/ob.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The values index the colours array in the test below, so both must keep the same order.
enum MarkerColour { DEFAULT, FRIENDLY_FIRE, ENEMY };

// The death markers the HUD holds.
std::vector<const HUDDeath*> deaths()
{
    // The HUD still owns the markers; these pointers are good until it is next cleared.
    std::vector<const HUDDeath*> out;
    for (const auto& o : PersHUDManager::Instance()->Objects())
        if (o->kind == PersHUDManager::KIND_DEATH)
            out.push_back(static_cast<const HUDDeath*>(o.get()));
    return out;
}

TEST(VehDeathMarker, DestroyedGroundVehiclesOfTheSideOrShownEnemies)
{
    VehicleType ground, air;
    ground.Type = VEH_TYPE_GROUND;
    air.Type = VEH_TYPE_AIR;
    Vehicle player;
    player.side = 1;
    struct Row {
        const VehicleType* type;
        bool destroyed;
        int side;
        uint8_t stateFlags;
        bool enemyDeaths, icons, marked;
        MarkerColour colour;
    };
    const Row rows[] = {
        {&ground, true, 1, 0, false, true, true, DEFAULT},
        {&ground, true, 1, VEH_STATE_FRIENDLY_FIRE, false, true, true, FRIENDLY_FIRE},
        {&ground, true, 2, 0, false, true, false, DEFAULT},   // enemies hidden
        {&ground, true, 2, 0, true, true, true, ENEMY},       // "enemydeaths"
        {&ground, false, 1, 0, false, true, false, DEFAULT},  // not destroyed
        {&air, true, 1, 0, false, true, false, DEFAULT},      // aircraft get none
        {&ground, true, 1, 0, false, false, false, DEFAULT},  // "app.deathicons" off
    };
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vehdeath_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string savedUser = appUserDir;
    // The switch comes before the preferences are reset and loaded, so that they are set up with
    // the temporary directory already in place.
    appUserDir = dir.string();
    prefResetForTest();
    ASSERT_TRUE(prefLoad());
    PersHUDManager* hud = PersHUDManager::Instance();
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    for (const Row& r : rows) {
        // Each row starts with an empty HUD, so a marker count of 1 can only come from that row.
        hud->Clear();
        // Showing enemy deaths takes an active scenario as well as the flag. Rows without it make
        // the scenario inactive; the flag itself is not cleared here.
        scenario->SetActive(r.enemyDeaths);
        if (r.enemyDeaths)
            scenario->SetFlags(ScenarioManager::ENEMY_DEATHS);
        prefSetBool("app.deathicons", r.icons);
        Vehicle v;
        v.type = r.type;
        v.side = r.side;
        v.stateFlags = r.stateFlags;
        v.callsignKey = 4242;
        v.status = r.destroyed ? VEH_STATUS_DESTROYED : 0;
        v.motion.received.position[0] = 10;
        v.motion.received.position[2] = 5;
        EXPECT_EQ(vehMarkDeath(&v, &player), r.marked) << (&r - rows);
        // This has to stop the test on a wrong count, because deaths()[0] is read next.
        ASSERT_EQ(deaths().size(), r.marked ? 1u : 0u);
        if (r.marked) {
            const uint32_t colours[] = {0xFFFFFFu, WM_HIGHLIGHT_COLOR, 0x0000FFu}; // friendly, marked, enemy
            EXPECT_EQ(deaths()[0]->colour, colours[r.colour]) << (&r - rows);
            EXPECT_EQ(deaths()[0]->victim, 4242u);
            EXPECT_EQ(deaths()[0]->position[0], 10);
            EXPECT_EQ(deaths()[0]->position[2], 6) << "a metre over the vehicle";
        }
    }
    // No player vehicle, or the own vehicle's modelling record: no marker.
    Vehicle v;
    v.type = &ground;
    v.side = 1;
    v.status = VEH_STATUS_DESTROYED;
    prefSetBool("app.deathicons", true);
    scenario->SetActive(false);
    EXPECT_FALSE(vehMarkDeath(&v, nullptr));
    // Any modelling record marks the vehicle as the player's own, which is enough to suppress the
    // marker although everything else asks for one.
    VehicleModelData own;
    v.modelData = &own;
    EXPECT_FALSE(vehMarkDeath(&v, &player));
    // own was declared after v and is destroyed first, so the pointer is dropped here.
    v.modelData = nullptr;
    // Releasing a listed record leaves the marker.
    hud->Clear();
    // An empty pool to begin with lets the free count at the end be compared with the full size.
    vehPoolReset();
    Vehicle* listed = nullptr;
    ASSERT_EQ(vehAllocVehicle(&listed), 0);
    listed->stateFlags |= VEH_STATE_IN_USE;
    listed->type = &ground;
    listed->side = 1;
    listed->status = VEH_STATUS_DESTROYED;
    // vehReleaseVehicle has no parameter for the player's vehicle, so it is supplied this way. It
    // points at a local and must be set back to null before the test ends.
    vehSetPlayerVehicleStandIn(&player);
    // The release makes the marker itself; nothing here calls vehMarkDeath for this record.
    EXPECT_EQ(vehReleaseVehicle(listed), 0);
    vehSetPlayerVehicleStandIn(nullptr);
    EXPECT_EQ(deaths().size(), 1u);
    EXPECT_EQ(vehFreeCount(), VEH_POOL_SIZE);
    prefRemove("app.deathicons");
    hud->Clear();
    prefResetForTest();
    appUserDir = savedUser;
    std::filesystem::remove_all(dir);
}

TEST(VehDeathMarker, ASoldierWhoseAnimationSaysDead)
{
    VehicleType person;
    person.Type = VEH_TYPE_PERSON;
    Vehicle player;
    player.side = 1;
    const auto dir = std::filesystem::temp_directory_path() / ("vehdeathp_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string savedUser = appUserDir;
    appUserDir = dir.string();
    prefResetForTest();
    ASSERT_TRUE(prefLoad());
    prefSetBool("app.deathicons", true);
    ScenarioManager::GetInstance()->SetActive(false);
    PersHUDManager* hud = PersHUDManager::Instance();
    OBJECT body{};
    tslAnimTrooper trooper{};
    struct Row {
        bool animated, dead, marked;
    } rows[] = {{true, true, true}, {true, false, false}, {false, false, false}};
    for (const Row& r : rows) {
        hud->Clear();
        // The vehicle's status is never set to destroyed in this test: death is read from the
        // trooper's flags, reached through modelRoot and the body's user pointer.
        trooper.flags = r.dead ? int(TSLANIM_DEAD) : 0;
        // A body with no trooper attached has no animation to ask, so it must give no marker and
        // not be read through null.
        body.user = r.animated ? &trooper : nullptr;
        Vehicle v;
        v.type = &person;
        v.side = 1;
        v.modelRoot = &body;
        v.callsignKey = 77;
        v.motion.received.position[2] = 2;
        EXPECT_EQ(vehMarkDeath(&v, &player), r.marked) << (&r - rows);
        ASSERT_EQ(deaths().size(), r.marked ? 1u : 0u);
        if (r.marked) {
            EXPECT_EQ(deaths()[0]->victim, 77u);
            // Height 2 plus the metre above the soldier, as for vehicles.
            EXPECT_EQ(deaths()[0]->position[2], 3);
            EXPECT_EQ(deaths()[0]->colour, 0xFFFFFFu) << "the friendly colour";
        }
    }
    body.user = nullptr;
    hud->Clear();
    prefRemove("app.deathicons");
    prefResetForTest();
    appUserDir = savedUser;
    std::filesystem::remove_all(dir);
}

} // namespace
