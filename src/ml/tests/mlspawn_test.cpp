// The spawn place, the spawn file and the placement of the own vehicle at rest.
#include "ml/mlspawn.h"
#include "script/scenario.h"
#include "fps/fpsarms.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/bombsight.h"
#include "hud/hudmgr.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/strat.h"
#include "app/rnmain.h"
#include "net/vy7client.h"

#include "app/gmlp.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/vehspec.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehgear.h"
#include "veh/vehtype.h"

#include <gtest/gtest.h>

#include "core/appdirs.h"
#include "core/fs.h"
#include "core/world.h"
#include "world/ob.h"
#include "world/trn.h"

#include <cmath>
#include <cstring>
#include <string>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The result tells whether the position was read; a missing or bad pitch does not make it false.
// The outputs start with marker values, so a value still at -1 or 1 shows that the parser left it
// alone.
TEST(MlSpawnFile, Lines)
{
    struct Row {
        const char* text;
        bool read;
        double z, pitch;
    };
    // Blank lines and carriage returns are skipped. The pitch is converted with the rounded factor
    // 0.017453, so 10 degrees gives 0.17453. A bare "Pitch" uses up the pitch's turn, and the
    // "Pitch 5" after it is not read.
    const Row rows[] = {
        {"Position 0 0 1.5\nPitch 10.00\n", true, 1.5, 10 * 0.01745299994945526},
        {"\n  \nPosition 0 0 1.5\r\n\r\nPitch 10\r\n", true, 1.5, 10 * 0.01745299994945526},
        {"Position 0 0 1.5\n", true, 1.5, -1},
        {"Position 0 0\nPitch 10\n", false, 0, -1}, // two numbers: the pitch is skipped too
        {"Position 0 0 2\nPitch\nPitch 5\n", true, 2, -1},
        {"", false, 0, -1},
        {"Position x y z\n", false, 0, -1},
        {"Position nan 0 1\n", false, 0, -1},
        {"Position 0 0 INF\nPitch 5\n", false, 0, -1},
        {"Position 0 0 1\nPitch nan\n", true, 1, -1},
    };
    for (const Row& r : rows) {
        double offset[3] = {1, 2, 0}, pitch = -1;
        EXPECT_EQ(mlParseSpawnFile(r.text, offset, &pitch), r.read) << r.text;
        EXPECT_DOUBLE_EQ(offset[2], r.z) << r.text;
        // The files give 0 for x, yet the caller's 1 stays: only the height is taken from the
        // position line.
        EXPECT_EQ(offset[0], 1);
        EXPECT_NEAR(pitch, r.pitch, 1e-12) << r.text;
    }
    EXPECT_FALSE(mlParseSpawnFile(nullptr, nullptr, nullptr));
}

TEST(MlSpawnFile, AVehicleNameGivesItsTypesSpecId)
{
    // The type table is shared by the whole program, so its entries are copied before it is
    // replaced and put back at the end for the tests that follow.
    std::vector<VehicleType> saved;
    for (int i = 0; i < vehTypeCount(); ++i)
        saved.push_back(*vehtypeGetByIndex(i));
    VehicleType tank;
    std::snprintf(tank.Id, sizeof tank.Id, "%s", "DeV02");
    // The id packs the four fields from the lowest byte up: 1 + (3 << 8) + (2 << 16) + (4 << 24) =
    // 0x04020301. A name that is not found gives 0.
    tank.WeaponSpec = WEAPON_SPEC{1, 3, 2, 4};
    vehtypeSetTable({tank});
    EXPECT_EQ(vehSpecIdByName("DeV02"), 0x04020301u) << "country, branch, class, type";
    EXPECT_EQ(vehSpecIdByName("DeV03"), 0u);
    EXPECT_EQ(vehSpecIdByName(""), 0u);
    EXPECT_EQ(vehSpecIdByName(nullptr), 0u);
    vehtypeSetTable(saved);
}

// A supercell is 12800 m wide. 25700 / 12800 is just over 2 and gives 2, while -100 must give -1;
// plain truncation would give 0 and merge the cells on both sides of the origin.
TEST(MlSpawnPlace, SupercellsRoundDown)
{
    EXPECT_EQ(mlSupercellOf(25700), 2);
    EXPECT_EQ(mlSupercellOf(-100), -1);
    EXPECT_EQ(mlSupercellOf(0), 0);
    EXPECT_EQ(mlSupercellOf(-12800), -1);
    const double pos[3] = {25700, -100, 5}, angles[3] = {0, 0, 1};
    mlQueueSpawnPosition(0, pos, angles);
    EXPECT_TRUE(mlSpawnPlace().spawnQueued);
    // Choosing a spawn by cell and number cancels a queued position, so the last of the two calls
    // decides how the next placement finds its place.
    mlSetSpawnStuff(3, 4, 5, 6);
    EXPECT_FALSE(mlSpawnPlace().spawnQueued);
    EXPECT_EQ(mlSpawnPlace().spawnCellX, 3);
    EXPECT_EQ(mlSpawnPlace().spawnNumber, 6);
}

// The ground: the plane z = 0 round the spawn place (25700, -100).
bool groundAtZero(const double start[3], const double end[3], double point[3], double normal[3], OBJECT** object)
{
    *object = nullptr;
    // A hit needs a segment that starts at or above the plane and ends at or below it, with both
    // ends within 50 m of the spawn place in x and y. Anything else reports no ground, so a test
    // that uses this probe must place its vehicle there.
    if (end[2] > 0 || start[2] < 0 || std::fabs(start[0] - 25700) > 50 || std::fabs(start[1] + 100) > 50 ||
        std::fabs(end[0] - 25700) > 50 || std::fabs(end[1] + 100) > 50)
        return false;
    // The fraction of the way down to the plane: from z = 5 to z = -15 it is 5 / 20 = 0.25. A
    // start on the plane gives 0 directly, which also avoids dividing 0 by 0 when both ends lie on
    // it.
    const double f = start[2] > 0 ? start[2] / (start[2] - end[2]) : 0;
    for (int i = 0; i < 3; ++i)
        point[i] = start[i] + (end[i] - start[i]) * f;
    normal[0] = normal[1] = 0;
    normal[2] = 1;
    return true;
}

// The probe is a global hook, so it is tied to a scope: it is taken out again on every way out of
// the test, including an early return from a failed assertion.
struct GroundProbe {
    GroundProbe() { vehSetGroundProbe(groundAtZero); }
    ~GroundProbe() { vehSetGroundProbe(nullptr); }
};

TEST(MlPlace, QueuedSpawnPlacesAtRestWithGear)
{
    GroundProbe ground;
    struct Row {
        int category;
        double gear, raise;
    };
    // Ground vehicles are raised by 0.2 m above the queued height and have their gear out,
    // aircraft have the gear out but no raise, and floaters have neither. The aircraft row rests
    // only because its height of 5 m is close enough to the probe's ground.
    const Row rows[] = {{VEH_TYPE_FLOATER, 0.0, 0.0}, {VEH_TYPE_GROUND, 1.0, 0.2}, {VEH_TYPE_AIR, 1.0, 0.0}};
    for (const Row& r : rows) {
        VehicleType type;
        type.Type = r.category;
        Vehicle v;
        v.type = &type;
        v.modelData = new VehicleModelData();
        mlInitModelData(v.modelData);
        // Movement left from before the placement, which must be gone afterwards. The manual mode
        // is set to 0 for the same reason, so that the 1 expected below can only come from the
        // placement.
        v.modelData->state.velocity[0] = 9;
        v.modelData->state.angularVelocity[2] = 3;
        v.modelData->fm.manualMode = 0;
        const double pos[3] = {25700, -100, 5}, angles[3] = {0.1, 0.2, 0.3};
        mlQueueSpawnPosition(0, pos, angles);
        mlResetVehiclePos(&v);
        const VehicleModelData& d = *v.modelData;
        EXPECT_EQ(d.gearPosition, r.gear) << r.category;
        EXPECT_EQ(d.gearTarget, r.gear);
        EXPECT_NEAR(d.state.position[2], 5 + r.raise, 1e-12);
        EXPECT_EQ(d.state.velocity[0], 0);
        EXPECT_EQ(d.state.angularVelocity[2], 0);
        EXPECT_EQ(d.state.angles[0], 0.1);
        // The second and third angles change sign on the way into the dynamics state, so the
        // queued 0.2 and 0.3 are stored as -0.2 and -0.3, while the first keeps its sign.
        EXPECT_EQ(d.state.angles[1], -0.2) << "dynamics convention";
        EXPECT_EQ(d.state.angles[2], -0.3);
        EXPECT_EQ(d.settleTicks, 5);
        EXPECT_EQ(d.fm.manualMode, 1) << "the engine updates' mode (the ground's automatic gearbox)";
        EXPECT_EQ(d.spawnPosition[0], 25700);
        EXPECT_EQ(v.spawnProtected, 1);
        // The cell is worked out from the queued position itself: (25700, -100) lies in cell (2,
        // -1).
        EXPECT_EQ(mlSpawnPlace().spawnCellX, 2);
        EXPECT_EQ(mlSpawnPlace().spawnCellY, -1);
        mlFreeModelData(v.modelData);
    }
}

// An aircraft put where no ground lies within 20 m under its wheels flies off at its best climb
// speed along its heading; one over the ground, and anything that is no aircraft, stands still.
TEST(MlPlace, AnAircraftPutInTheAirFliesOffAlongItsHeading)
{
    GroundProbe ground;
    struct Row {
        int category;
        // Heights 21 and 19 lie on either side of the 20 m limit. The ground vehicle at 500 m has
        // no ground near it either, and shows that height alone does not start the motion.
        double z, speed;
    } const rows[] = {
        {VEH_TYPE_AIR, 500, 90}, {VEH_TYPE_AIR, 21, 90}, {VEH_TYPE_AIR, 19, 0}, {VEH_TYPE_AIR, 0.5, 0},
        {VEH_TYPE_GROUND, 500, 0},
    };
    for (const Row& r : rows) {
        VehicleType type;
        type.Type = r.category;
        Vehicle v;
        v.type = &type;
        v.modelData = new VehicleModelData();
        mlInitModelData(v.modelData);
        v.modelData->fm.autopilot.bestClimb = 90;
        const double pos[3] = {25700, -100, r.z}, angles[3] = {0, 0, 0.3};
        mlQueueSpawnPosition(0, pos, angles);
        mlResetVehiclePos(&v);
        // The world state keeps the heading with its own sign, +0.3, where the dynamics state
        // holds -0.3. Reading the wrong one of the two would turn the expected velocity to the
        // west.
        const VehicleDynamicsState& w = v.modelData->worldState;
        // World frame: the heading turns the nose from north toward the east.
        EXPECT_NEAR(w.velocity[0], std::sin(0.3) * r.speed, 1e-9) << r.category << " at " << r.z;
        EXPECT_NEAR(w.velocity[1], std::cos(0.3) * r.speed, 1e-9) << r.category << " at " << r.z;
        EXPECT_EQ(w.velocity[2], 0);
        EXPECT_NEAR(w.angles[2], 0.3, 1e-12) << "the heading kept";
        EXPECT_NEAR(w.position[2], r.z + (r.category == VEH_TYPE_GROUND ? 0.2 : 0), 1e-9) << "the place kept";
        mlFreeModelData(v.modelData);
    }
}

// A spawned soldier's body takes his view heading at once (half a turn from the spawn's heading),
// so his first step goes the way the spawn faces.
TEST(MlPlace, ASpawnedSoldierWalksTheWaySpawnFaces)
{
    const double kPi = 3.14159265358979;
    for (double heading : {0.0, 0.5, -2.0}) {
        VehicleType type;
        type.Type = VEH_TYPE_PERSON;
        Vehicle v;
        v.type = &type;
        v.modelData = new VehicleModelData();
        mlInitModelData(v.modelData);
        const double pos[3] = {100, 200, 5}, angles[3] = {0, 0, heading};
        mlQueueSpawnPosition(0, pos, angles);
        mlResetVehiclePos(&v);
        VehicleModelData& d = *v.modelData;
        // Headings are compared modulo a full turn, since two values that differ by 2 pi mean the
        // same direction. The next check asks separately that the stored heading stays within half
        // a turn of zero.
        EXPECT_NEAR(std::remainder(fpFPSOwnHeading(&d) - fpFPSGetState().viewHeading, 2 * kPi), 0, 1e-6) << heading;
        EXPECT_LE(std::fabs(fpFPSOwnHeading(&d)), kPi + 1e-9);
        // The two states hold the heading with opposite signs, so their sum must be zero or a
        // whole number of turns.
        EXPECT_NEAR(std::remainder(d.worldState.angles[2] + d.state.angles[2], 2 * kPi), 0, 1e-6) << "the world state too";
        EXPECT_EQ(d.prevState.angles[2], d.state.angles[2]) << "a refused turn goes back to the previous tick's heading";
        // His step forward goes (sin, cos) of the spawn's heading: north at 0.
        double forward[3] = {0, 1, 0};
        // A unit step forward for one second moves him 1 m. For heading 0.5 that is about 0.479
        // east and 0.878 north of (100, 200), although his body angle itself is half a turn off.
        fpFPSMoveStep(&d, forward, 1);
        EXPECT_NEAR(d.state.position[0] - 100, std::sin(heading), 1e-6) << heading;
        EXPECT_NEAR(d.state.position[1] - 200, std::cos(heading), 1e-6) << heading;
        mlFreeModelData(v.modelData);
    }
    // The view heading is global and outlives the vehicle, so it is set back for later tests.
    fpFPSSetViewHeading(0);
}

// Each placement releases the bombsight and activates the type's kind (0: none stays).
TEST(MlPlace, PlacementStartsTheTypesBombsight)
{
    for (int kind : {0, 3, 1}) {
        VehicleType type;
        type.Type = VEH_TYPE_AIR;
        type.bombSight = kind;
        std::snprintf(type.bombMount, sizeof type.bombMount, "bay");
        Vehicle v;
        v.type = &type;
        v.modelData = new VehicleModelData();
        mlInitModelData(v.modelData);
        // Kind 5 belongs to none of the rows, so the row with kind 0 proves that the old sight is
        // released even when no new one is started.
        persBombsightActivate(5, "x", nullptr); // left over from the last vehicle
        const double pos[3] = {100, 200, 5}, angles[3] = {};
        mlQueueSpawnPosition(0, pos, angles);
        mlResetVehiclePos(&v);
        EXPECT_EQ(persBombsightActiveKind(), kind);
        EXPECT_EQ(persBombsightGet(), nullptr) << "no bombsight nodes in a bare model";
        mlFreeModelData(v.modelData);
    }
    persBombsightRelease();
}

TEST(MlPlace, SpawnFileRaisesAndPitches)
{
    // The process id in the name keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("mlspn_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "vehicles" / "de" / "tank");
    // The file is looked up as vehicles, then the type's folder, then its Id with the ending .spn,
    // so these names must agree with the type filled in below.
    std::ofstream(dir / "vehicles" / "de" / "tank" / "Tank.spn") << "Position 0 0 1.5\nPitch 10.00\n";
    const std::string saved = appDataDir;
    appDataDir = dir.string();
    fsSetMode(0);
    VehicleType type;
    type.Type = VEH_TYPE_GROUND;
    std::snprintf(type.Id, sizeof type.Id, "Tank");
    std::snprintf(type.folder, sizeof type.folder, "de/tank");
    Vehicle v;
    v.type = &type;
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    const double pos[3] = {100, 200, 5}, angles[3] = {0, 0, 0.5};
    mlQueueSpawnPosition(0, pos, angles);
    mlResetVehiclePos(&v);
    const VehicleModelData& d = *v.modelData;
    EXPECT_EQ(d.state.position[0], 100);
    EXPECT_EQ(d.state.position[1], 200);
    // The queued height 5, the ground vehicle's raise of 0.2 and the file's 1.5 add up to 6.7. The
    // remembered spawn position stops at 5.2, so the file's offset must be applied after that
    // position is stored.
    EXPECT_NEAR(d.state.position[2], 5 + 0.2 + 1.5, 1e-12);
    // Only the size of the pitch is checked here, about 0.17453; the sign depends on the dynamics
    // convention.
    EXPECT_NEAR(std::fabs(d.state.angles[1]), 10 * 0.01745299994945526, 1e-12);
    EXPECT_EQ(d.spawnPosition[2], 5.2) << "the spawn place before the file";
    mlFreeModelData(v.modelData);
    appDataDir = saved;
    std::filesystem::remove_all(dir);
}

TEST(MlPlace, OnlyTheOwnVehicleEndsItsProtection)
{
    Vehicle own, other;
    mlSetSpawnProtection(&own, 1);
    mlSetSpawnProtection(&other, 1);
    vehSetPlayerVehicleStandIn(&own);
    mlEndSpawnProtection(&other);
    EXPECT_EQ(other.spawnProtected, 1) << "a remote vehicle's shots";
    mlEndSpawnProtection(&own);
    EXPECT_EQ(own.spawnProtected, 0);
    vehSetPlayerVehicleStandIn(nullptr);
}

TEST(MlPlace, AMissingSpawnPointEndsTheOwnVehicle)
{
    struct Row {
        int kind, id;
        const char* message;
        const char* centre; // the world moves to the supercell's centre first
    } const rows[] = {
        {VEH_TYPE_AIR, 3, "Cannot find strat spawn object for scx = 1, scy = 2, id = 3", "Pos x=19200.000000, y=32000.000000"},
        // Offline, a negative id is the type's default spawn.
        {VEH_TYPE_GROUND, -1, "Cannot find strat spawn object for scx = -25, scy = 281, id = 289",
         "Pos x=-313600.000000, y=3603200.000000"},
        {VEH_TYPE_SEA, -1, "Cannot find strat spawn object for scx = -25, scy = 281, id = 300", "Pos x=-313600.000000"},
        {VEH_TYPE_AIR, -1, "Cannot find strat spawn object for scx = -25, scy = 281, id = 286", "Pos x=-313600.000000"},
        {VEH_TYPE_FLOATER, -1, "Cannot find strat spawn object for scx = -25, scy = 281, id = 288", "Pos x=-313600.000000"},
    };
    for (const Row& r : rows) {
        // This drops a position queued by an earlier test, which would otherwise be used instead
        // of the lookup. With a negative id the cell (1, 2) given here is ignored as well, and
        // only the vehicle's category picks the default id.
        mlSetSpawnStuff(1, 2, r.id, 0);
        VehicleType type;
        type.Type = r.kind;
        Vehicle v;
        v.type = &type;
        v.modelData = new VehicleModelData();
        mlInitModelData(v.modelData);
        // The journal is counted below, so calls recorded by the row before must not be in it.
        netJournalClear();
        gmlpFrameTime = 7000;
        testing::internal::CaptureStderr();
        mlResetVehiclePos(&v);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(r.message), std::string::npos) << log;
        EXPECT_NE(log.find(r.centre), std::string::npos) << log;
        EXPECT_EQ(log.find("Spawning'"), std::string::npos) << "no undefined place";
        EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 1);
        // Both times are taken from the frame clock set above. A filled placedTime marks the
        // placement as done even though it failed, which keeps the next frames from repeating the
        // lookup and the message.
        EXPECT_EQ(v.endedTime, 7000u);
        EXPECT_EQ(v.modelData->controlMode, 2u); // no motion of its own while it ends
        EXPECT_EQ(v.modelData->placedTime, 7000u); // not tried again
        mlFreeModelData(v.modelData);
    }
}

TEST(MlPlace, WithoutModellingRecordNothingMoves)
{
    // This vehicle is given no modelling record, and both the direct placement and the reset must
    // cope with that. Protection staying 0 shows that they return before they set anything on the
    // vehicle.
    Vehicle v;
    const double pos[3] = {1, 2, 3}, angles[3] = {};
    mlPlaceVehicle(&v, pos, nullptr, angles);
    mlResetVehiclePos(&v);
    mlResetVehiclePos(nullptr);
    EXPECT_EQ(v.spawnProtected, 0);
}

TEST(MlPlace, FarJumpsByDistanceOrHost)
{
    struct Row {
        double x;
        int64_t host;
        bool scenario, far;
    };
    const double last[3] = {1000, 2000, 10};
    // The last place is x = 1000 on host 3, so 1511 is 511 m away and near, while 1513 is 513 m
    // away and far. A scenario switches off the distance check only: a change of host is a far
    // jump in both cases.
    const Row rows[] = {{1100, 3, false, false}, {1600, 3, false, true}, {1511, 3, false, false},
                        {1513, 3, false, true},  {1100, 4, false, true}, {1600, 3, true, false},
                        {1100, 4, true, true}};
    for (const Row& r : rows) {
        const double at[3] = {r.x, 2000, 10};
        EXPECT_EQ(mlIsFarJump(last, 3, at, r.host, r.scenario), r.far) << r.x << " " << r.host << " " << r.scenario;
    }
}

TEST(MlPlace, PlacementsFarApartRemoveTheTrackedObjects)
{
    VehicleType type;
    type.Type = VEH_TYPE_AIR;
    Vehicle v;
    v.type = &type;
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    // The last spawn is remembered across vehicles, so without this the first placement could be
    // measured from wherever an earlier test ended.
    mlResetLastSpawn();
    const double angles[3] = {};
    auto placeAt = [&](double x) {
        const double pos[3] = {x, 0, 100};
        mlQueueSpawnPosition(0, pos, angles);
        mlResetVehiclePos(&v);
    };
    // Objects made before the first placement (offline, on no host) stay when it is near.
    auto* object = new VehicleSTO;
    ASSERT_EQ(stoRegister(object), 0);
    // A stale count that the placement has to clear; averages carried over would mix the movement
    // at the old place into that at the new one.
    v.modelData->motionAverages.velocity.count = 5;
    placeAt(100);
    EXPECT_EQ(stoFind(object->id), object);
    EXPECT_EQ(v.modelData->motionAverages.velocity.count, 0) << "the averages restart";
    // The id is copied while the object is still registered. The far placement removes the object,
    // so after it only the id may be used for the lookup, not the pointer.
    const uint32_t id = object->id;
    placeAt(200); // 100 m on
    EXPECT_EQ(stoFind(id), object);
    placeAt(800); // 600 m on
    EXPECT_EQ(stoFind(id), nullptr);
    stoRemoveAll();
    mlFreeModelData(v.modelData);
}

// Placed while a scenario runs, the vehicle waits for the scenario's terrain content to be put
// in place again; without a scenario nothing waits.
TEST(MlPlace, APlacementInAScenarioAsksForItsTerrain)
{
    GroundProbe ground;
    VehicleType type;
    type.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.type = &type;
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    const double pos[3] = {100, 0, 5}, angles[3] = {};
    // The run without a scenario comes first and must leave the manager ready. In the second run
    // the placement itself clears the ready state.
    for (bool active : {false, true}) {
        scenario->SetActive(active);
        mlQueueSpawnPosition(0, pos, angles);
        mlResetVehiclePos(&v);
        EXPECT_EQ(scenario->IsReady(), !active) << active;
    }
    // The manager is a shared instance, so it is left inactive for the tests that follow.
    scenario->SetActive(false);
    stoRemoveAll();
    mlFreeModelData(v.modelData);
}

TEST(MlPlace, TheWorldOriginMovesToTheSpawnPlace)
{
    // The checks depend on where the origin starts, since a move is judged by the distance from
    // the current origin, not from zero.
    worldSetOrigin(Vec3d{0, 0, 0});
    VehicleType type;
    type.Type = VEH_TYPE_AIR;
    Vehicle v;
    v.type = &type;
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    const double pos[3] = {25700, -100, 5}, angles[3] = {};
    mlQueueSpawnPosition(0, pos, angles);
    mlResetVehiclePos(&v);
    Vec3d origin;
    worldGetOrigin(&origin);
    // Each axis is judged by itself: x lies 25700 m away and is moved, while y is only 100 m off
    // and stays. The second placement then keeps x and moves y by 5000 m.
    EXPECT_DOUBLE_EQ(origin.x, 25700); // shifted: more than 2000 m away
    EXPECT_DOUBLE_EQ(origin.y, 0);     // 100 m: kept
    EXPECT_DOUBLE_EQ(v.modelData->state.position[0], 25700) << "world positions stay world positions";
    EXPECT_EQ(trnIsShiftActive(), 0) << "the spawn leaves no shift pending for the frame";
    const double south[3] = {25700, -5000, 5};
    mlQueueSpawnPosition(0, south, angles);
    mlResetVehiclePos(&v);
    worldGetOrigin(&origin);
    EXPECT_DOUBLE_EQ(origin.y, -5000);
    const double back[3] = {0, 0, 0};
    mlMoveWorldTo(back);
    worldGetOrigin(&origin);
    EXPECT_DOUBLE_EQ(origin.x, 0);
    mlFreeModelData(v.modelData);
    stoRemoveAll();
}

TEST(MlSpawnWaypoints, OriginThenTheMissionsWaypointsUntilOneIsShown)
{
    PersHUDManager* hud = PersHUDManager::Instance();
    hud->Clear();
    GameClient* client = GameClient::instance();
    // The list is a reference into the client, so it is cleared before the client is destroyed and
    // not touched afterwards.
    std::vector<Waypoint>& list = client->GetWaypoints();
    list.clear();
    // Five waypoints give only four markers after the origin, so one of these kinds is passed over
    // without a marker.
    const uint32_t kinds[] = {2, 5, 4, 13, 17};
    for (uint32_t i = 0; i < 5; ++i) {
        Waypoint w;
        w.id = 100 + i;
        w.type = kinds[i];
        list.push_back(w);
    }
    VehicleType type;
    type.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.type = &type;
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    // The origin marker is rounded to whole metres: 1234.7 becomes 1235 and -50.2 becomes -50.
    v.modelData->state.position[0] = 1234.7;
    v.modelData->state.position[1] = -50.2;
    mlAddSpawnWaypoints(&v);
    // The cast is unchecked and relies on the manager holding nothing but waypoints, which is why
    // it is cleared at the start.
    auto at = [&](size_t i) -> const HUDWaypoint& { return static_cast<const HUDWaypoint&>(*hud->Objects()[i]); };
    std::vector<std::string> names;
    for (size_t i = 0; i < hud->Objects().size(); ++i)
        names.push_back(at(i).templateName);
    EXPECT_EQ(names, (std::vector<std::string>{"origin", "rally", "attack", "bomb", "ammo_request"}));
    EXPECT_EQ(at(0).position[0], 1235);
    EXPECT_EQ(at(0).position[1], -50);
    EXPECT_EQ(at(0).position[2], 0) << "placed on the ground later";
    EXPECT_EQ(at(1).key, 100u);
    EXPECT_EQ(at(1).heightOffset, 1.5f);
    // Placed again with the waypoints still shown: only the origin is added.
    mlAddSpawnWaypoints(&v);
    ASSERT_EQ(hud->Objects().size(), 6u);
    EXPECT_EQ(at(5).templateName, "origin");
    mlAddSpawnWaypoints(nullptr);
    EXPECT_EQ(hud->Objects().size(), 6u);
    hud->Clear();
    list.clear();
    GameClient::destroyInstance();
    mlFreeModelData(v.modelData);
}

// A mission end that is a unit (class 7) becomes the chat's map link: the origin first, the target
// only when the origin is not one; a mission without one leaves the link alone.
TEST(MlSpawnWaypoints, TheMissionsUnitBecomesTheChatsMapLink)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("mlspawnstrat" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    appDataDir = root.string();
    fsSetLooseDataDir("");
    fsSetMode(0);
    std::ofstream(root / "world.json") << R"({"cells": [{"x": 18, "y": 52,
      "cps": [{"id": 1, "type": 2, "name": "Alpha"}],
      "facilities": [{"id": 4, "type": 7, "class": 7, "parent": [288, 832, 1, 1, 2], "name": "Alpha Brigade"},
                     {"id": 5, "type": 7, "class": 7, "parent": [288, 832, 1, 1, 2], "name": "Bravo Brigade"},
                     {"id": 2, "type": 4, "parent": [288, 832, 1, 1, 2], "name": "Alpha Depot"}]}],
      "town_alts": ["Alpha, 1"]})";
    // The table is not written by hand: the tool turns the small world file into the data that
    // stratInit then loads, so the test needs a working Python.
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_strat.py " +
                            (root / "world.json").string() + " " + root.string();
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_TRUE(stratInit(rnmainLoadStratTable));
    const auto end = [](int id) {
        NurlTaggedId t;
        t.a = 288, t.b = 832, t.tag = uint16_t(id);
        return t;
    };
    // The key packs three 16 bit parts: 288 in the lowest, 832 from bit 16 and the facility's id
    // from bit 32. It has to match what the mission's ends, filled in above, lead to.
    const uint64_t unit4 = 288 | uint64_t(832) << 16 | uint64_t(4) << 32;
    const uint64_t unit5 = 288 | uint64_t(832) << 16 | uint64_t(5) << 32;
    ASSERT_NE(FindStratObject(unit4), nullptr);
    const struct {
        int origin, target;
        uint64_t link;
        const char* what;
    } rows[] = {
        {4, 5, unit4, "both ends units: the origin's"},
        {2, 5, unit5, "the origin a depot: the target's"},
        {2, 0, 77, "no unit: the link is left as it was"},
        {0, 4, unit4, "no origin: the target's"},
    };
    GameClient* client = GameClient::instance();
    client->GetWaypoints().clear();
    VehicleType type;
    type.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.type = &type;
    v.modelData = new VehicleModelData();
    mlInitModelData(v.modelData);
    for (const auto& r : rows) {
        // 77 is put back for every row, so a link left by the row before cannot pass for a new
        // one, and the row without a unit can show that nothing was written.
        chatSetMapLink(77);
        MissionSummary& m = client->GetCurrentMission().summary;
        // An id of 0 in the table means no such end, which is passed as an empty tagged id.
        m.origin = r.origin ? end(r.origin) : NurlTaggedId{};
        m.target = r.target ? end(r.target) : NurlTaggedId{};
        mlAddSpawnWaypoints(&v);
        EXPECT_EQ(chatGetMapLink(), r.link) << r.what;
        PersHUDManager::Instance()->Clear();
    }
    chatSetMapLink(0);
    GameClient::destroyInstance();
    mlFreeModelData(v.modelData);
    stratKill();
    fs::remove_all(root);
}

} // namespace

TEST(MlSpawnPoint, LoweredByHowFarItsFirstVertexWasPlaced)
{
    ASSERT_TRUE(obmainInit());
    struct Row {
        float baseZ, placedZ; // first vertex, render frame (z down); NAN: no writable copy
        bool tilted;          // a matrix that turns the vertex out of its own z
        double lowered;
    } const rows[] = {
        {0.25f, 0.25f, false, 0.0},   {0.25f, 0.25f, true, 0.0},    // not moved: the tilt alone is no move
        {0.25f, -0.5f, false, -0.75}, {0.25f, -0.5f, true, -0.75},  // lifted 0.75 m: the point rises with it
        {-1.0f, 0.5f, true, 1.5},     {0.25f, NAN, true, 0.0},      // sunk; no copy yet: same as its base
    };
    for (const Row& r : rows) {
        OBJECT* o = obCreateMeshObject("spawn0", 4, 0);
        ASSERT_NE(o, nullptr);
        for (int i = 0; i < 4; ++i) {
            o->baseVertices[i].pos[0] = (i & 1) ? 4.0f : -4.0f;
            o->baseVertices[i].pos[1] = (i & 2) ? 4.0f : -4.0f;
            // The other vertices sit at 9, far from all the expected results, so using any vertex
            // but the first would show.
            o->baseVertices[i].pos[2] = i == 0 ? r.baseZ : 9.0f;
        }
        if (r.tilted) {
            o->matrix[5] = o->matrix[10] = 0.6f; // 53 degrees about x
            o->matrix[6] = 0.8f;
            o->matrix[9] = -0.8f;
        }
        // A large offset in the matrix, which must not find its way into the result: the shift is
        // a difference of two vertices, not a place.
        o->matrix[14] = -380.0f;
        // Asking for the writable vertices is what gives the object its copy, so the NAN row skips
        // the call to test an object without one.
        if (!std::isnan(r.placedZ)) {
            ObStrided w{};
            ASSERT_EQ(obGetWritableVertices(o, &w), 4);
            reinterpret_cast<float*>(w.data)[2] = r.placedZ;
        }
        float matrix[16];
        std::memcpy(matrix, o->matrix, sizeof matrix);
        // Every spawn at the object finds the same place: nothing of the object changes.
        const double first = mlSpawnVertexShift(o), second = mlSpawnVertexShift(o);
        EXPECT_NEAR(first, r.lowered, 1e-6) << r.baseZ << " " << r.placedZ << " " << r.tilted;
        EXPECT_EQ(first, second);
        EXPECT_EQ(std::memcmp(matrix, o->matrix, sizeof matrix), 0);
        EXPECT_EQ(o->baseVertices[0].pos[2], r.baseZ);
        obDeleteObject(o);
    }
    // With no vertices there is nothing to compare, and the shift must be 0 instead of a read past
    // an empty array. A null object gives 0 too.
    OBJECT* group = obCreateMeshObject("spawn1", 0, 0); // a spawn node of its own: no vertices
    ASSERT_NE(group, nullptr);
    group->matrix[14] = -380.0f;
    EXPECT_EQ(mlSpawnVertexShift(group), 0.0);
    obDeleteObject(group);
    EXPECT_EQ(mlSpawnVertexShift(nullptr), 0.0);
    obmainKill();
}

namespace {

// A soldier placed on the map looks the way his body faces; a vehicle leaves the soldier's view
// alone.
TEST(MlPlace, APlacedSoldierLooksWhereHisBodyFaces)
{
    VehicleType person, truck;
    person.Type = VEH_TYPE_PERSON;
    truck.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.modelData = new VehicleModelData();
    const double pos[3] = {1, 2, 3}, angles[3] = {0, 0, 0.5};
    // The truck goes first, from a view heading of 0, so that a change can only come from the
    // soldier.
    fpFPSSetViewHeading(0);
    v.type = &truck;
    mlPlaceVehicle(&v, pos, nullptr, angles);
    EXPECT_EQ(fpFPSGetState().viewHeading, 0.0);
    v.type = &person;
    mlPlaceVehicle(&v, pos, nullptr, angles);
    // The view is half a turn from the negated heading: -0.5 + pi is about 2.642.
    EXPECT_NEAR(fpFPSGetState().viewHeading, -0.5 + 3.14159265358979, 1e-6);
    fpFPSSetViewHeading(0);
    mlFreeModelData(v.modelData);
    v.modelData = nullptr;
}

} // namespace
