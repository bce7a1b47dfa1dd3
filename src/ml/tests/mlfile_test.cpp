// The own vehicle's model file, its crew position file, the world-convention state and the
// record's release.
#include "ml/mldata.h"

#include "core/euler.h"
#include "core/mat.h"
#include "fps/fpscreate.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "veh/tests/vehdata_fixture.h"
#include "veh/veh.h"
#include "veh/fmammo.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Compares whole lines, so an expected message must match in full, including the mix of slashes in
// its path.
bool has(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Keeps a ground vehicle with an initialised model record, so a test only has to write its files
// and call read(). The vehicle's folder mixes both kinds of slash, while the files are written
// with forward slashes: the reader has to cope with both.
class MlVehicleFile : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        type_.Type = VEH_TYPE_GROUND;
        std::snprintf(type_.folder, sizeof type_.folder, "de/Tank");
        v_.type = &type_;
        v_.modelData = new VehicleModelData();
        mlInitModelData(v_.modelData);
        v_.modelData->vehicle = &v_;
        netJournalClear();
    }
    void TearDown() override
    {
        // Releases the record while type_ and v_ still exist, since the record points back at the
        // vehicle; the pointer is then cleared so that v_ keeps no dangling one.
        mlFreeModelData(v_.modelData);
        v_.modelData = nullptr;
        VehDataTest::TearDown();
    }
    int read(const char* file = "tank.veh") { return mlReadVehicleFile(&v_, file, "vehicles\\de/Tank", 0); }
    VehicleModelData& d() { return *v_.modelData; }
    // Component file text with one ballast part ahead of the given number of weapon mounts. The
    // table read from it has mounts + 1 entries, so a test can tell by mountCount which file was
    // chosen.
    static std::string cmpWithMounts(int mounts)
    {
        std::string s = "[hull]\ntype=ballast\ncriticalsecondary=2\n";
        for (int i = 0; i < mounts; ++i)
            s += "[gun" + std::to_string(i) + "]\ntype=weaponmount\n";
        return s;
    }
    VehicleType type_;
    Vehicle v_;
};

// One file covers the parser's variants: a comment line, upper-case keywords, "=" as separator, an
// overlong value, unknown keywords and a keyword without a value.
TEST_F(MlVehicleFile, KeywordsValuesAndMessages)
{
    write("vehicles/de/Tank/tank.veh",
          "# comment\nvehicletype Tank\nvehiclename Panzer_IV\naileronmaxspeed 360\nHATCHDEPLOYSPEED 2.5\n"
          "elevatorresponsetime = 0.25\nthrottleresponsetime 0.5\nnumberofflappositions 3.9\nprimaryisautomatic 1\n"
          "staticfriction 0.5\nmax_g_base_mass 800\nstallsound stall.wav\ncanopyjamsound jam.wav\n"
          "vehicleobjectname " + std::string(100, 'o') + "\nnone 1\nnokey 2\ndeploysound d.wav\nlonely\n"
          "componentfile tank.cmp\n");
    write("vehicles/de/Tank/tank.cmp", cmpWithMounts(3));
    // A stale count that the read must clear, or the limits of the new component file would be
    // compared with old losses.
    d().criticalCount[1] = 7;
    capture();
    ASSERT_EQ(read(), 0);
    const auto log = messages();
    EXPECT_STREQ(d().vehicleName, "Panzer_IV");
    // The file's 360 is divided by 3.6, as from km/h to m/s, which gives 100.
    EXPECT_DOUBLE_EQ(d().aileron.maxSpeed, 100.0);
    EXPECT_DOUBLE_EQ(d().hatchDeploySpeed, 2.5);
    EXPECT_DOUBLE_EQ(d().elevator.responseTime, 0.25);
    EXPECT_DOUBLE_EQ(d().throttle.responseTime, 0.5);
    // The fraction is cut off, not rounded: 3.9 becomes 3.
    EXPECT_EQ(d().numberOfFlapPositions, 3);
    EXPECT_EQ(d().primaryIsAutomatic, 1);
    EXPECT_FLOAT_EQ(d().staticFriction, 0.5f);
    // The file doesn't name this one, so it keeps the 1.0 set by mlInitModelData.
    EXPECT_FLOAT_EQ(d().dynamicFriction, 1.0f);
    EXPECT_FLOAT_EQ(d().maxGBaseMass, 800.0f);
    EXPECT_STREQ(d().sounds[ML_SOUND_STALL], "stall.wav");
    EXPECT_STREQ(d().sounds[ML_SOUND_CANOPY_JAM], "jam.wav");
    // An overlong value is shortened to 79 characters and doesn't make the read fail.
    EXPECT_EQ(std::string(d().vehicleObjectName), std::string(79, 'o'));
    EXPECT_TRUE(has(log, "Unidentified variable none in file tank.veh")) << ::testing::PrintToString(log);
    EXPECT_TRUE(has(log, "Unidentified variable nokey in file tank.veh"));
    // This keyword is reported with its folder in front, unlike the two above, so the expected
    // text differs.
    EXPECT_TRUE(has(log, "Unidentified variable deploysound in file vehicles\\de/Tank\\tank.veh"));
    // A keyword without a value is passed over without a message.
    EXPECT_FALSE(has(log, "Unidentified variable lonely in file tank.veh"));
    // The component file counts its critical classes after the counters were cleared.
    EXPECT_EQ(d().criticalCount[1], 0);
    EXPECT_EQ(d().criticalLimit[1], 1);
    ASSERT_NE(d().components, nullptr);
    // The hull and three mounts.
    EXPECT_EQ(d().components->count, 4);
    EXPECT_EQ(d().mountCount, 3);
    // mountIndex counts weapon mounts only. The hull takes component 0, so the mount at component
    // 1 has index 0.
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(static_cast<VehicleWeaponMount*>(d().components->components[k].detail)->mountIndex, k - 1);
    EXPECT_EQ(d().modelTime, 0u);
}

// A missing file, a name that climbs out of its folder, a null vehicle and a vehicle without a
// model record all return 1 instead of crashing.
TEST_F(MlVehicleFile, MissingFileAndRefusedNames)
{
    capture();
    EXPECT_EQ(read("gone.veh"), 1);
    EXPECT_EQ(read("../../etc/passwd"), 1);
    const auto log = messages();
    EXPECT_TRUE(has(log, "Failed to load vehicle file vehicles\\de/Tank\\gone.veh")) << ::testing::PrintToString(log);
    EXPECT_EQ(mlReadVehicleFile(nullptr, "tank.veh", "vehicles", 0), 1);
    Vehicle bare;
    EXPECT_EQ(mlReadVehicleFile(&bare, "tank.veh", "vehicles", 0), 1);
    // A component file name that climbs out of the data folder is not opened.
    write("vehicles/de/Tank/tank.veh", "componentfile ../../x.cmp\npositionfile /abs.pos\n");
    write("x.cmp", cmpWithMounts(1));
    // A refused component or position file doesn't fail the vehicle file: the read still returns 0
    // and the component table stays null.
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(d().components, nullptr);
}

// The fraction is global and not part of the record. It is put back to 0.5 before each read, so
// the value found afterwards must have been written by that read: 0.125 for ships, 0 for aircraft
// and ground vehicles.
TEST_F(MlVehicleFile, GunsightElevationByCategory)
{
    write("vehicles/de/Tank/tank.veh", "vehiclename x\n");
    for (int category : {VEH_TYPE_SEA, VEH_TYPE_AIR, VEH_TYPE_GROUND}) {
        type_.Type = category;
        vehSetGunsightElevationFraction(0.5f);
        ASSERT_EQ(read(), 0);
        EXPECT_FLOAT_EQ(vehGunsightElevationFraction(), category == VEH_TYPE_SEA ? 0.125f : 0.0f);
    }
}

// A loadout type ignores the file names in its vehicle file. A loadout above 0 looks for the
// loadout stem, "_" and the number, as in ld_2.cmp; where that file doesn't exist, the non-loadout
// stem is used. Component and position file are chosen independently.
TEST_F(MlVehicleFile, LoadoutChoosesComponentAndPositionFiles)
{
    type_.hasLoadout = 1;
    std::snprintf(type_.loadoutFilename, sizeof type_.loadoutFilename, "ld");
    std::snprintf(type_.nonloadoutFilename, sizeof type_.nonloadoutFilename, "nl");
    write("vehicles/de/Tank/tank.veh", "componentfile named.cmp\npositionfile named.pos\n");
    write("vehicles/de/Tank/named.cmp", cmpWithMounts(5));
    write("vehicles/de/Tank/ld_2.cmp", cmpWithMounts(2));
    write("vehicles/de/Tank/nl.cmp", cmpWithMounts(1));
    write("vehicles/de/Tank/nl.pos", "position 1\ncanopysound nl.wav\n");
    write("vehicles/de/Tank/ld_3.pos", "position 1\ncanopysound ld3.wav\n");
    struct Row {
        int loadout;
        int mounts;
        const char* canopy;
    };
    // 2: its own component file, the non-loadout position file; 3: the other way round.
    const Row rows[] = {{0, 1, "nl.wav"}, {2, 2, "nl.wav"}, {3, 1, "ld3.wav"}, {4, 1, "nl.wav"}};
    for (const Row& r : rows) {
        mlInitModelData(v_.modelData);
        v_.modelData->vehicle = &v_;
        v_.m_optionalLoadout = uint8_t(r.loadout);
        ASSERT_EQ(read(), 0);
        // Loadout 4 has neither file of its own and falls back to both "nl" files. A count of 5
        // would mean that named.cmp had been read after all.
        EXPECT_EQ(d().mountCount, r.mounts) << r.loadout;
        EXPECT_STREQ(d().crew.canopySound[0], r.canopy) << r.loadout;
    }
}

// A loadout type without its non-loadout stem reads no component file at loadout 0, not even the
// one its vehicle file names: its data must name the stem, or the vehicle has nothing to model.
TEST_F(MlVehicleFile, LoadoutTypeWithoutStemHasNoComponentsWithoutLoadout)
{
    // Only the loadout stem is set in this test; nonloadoutFilename is left as it was.
    type_.hasLoadout = 1;
    std::snprintf(type_.loadoutFilename, sizeof type_.loadoutFilename, "ld");
    write("vehicles/de/Tank/tank.veh", "componentfile named.cmp\n");
    write("vehicles/de/Tank/named.cmp", cmpWithMounts(5));
    write("vehicles/de/Tank/ld_2.cmp", cmpWithMounts(2));
    const struct {
        int loadout;
        int mounts;
    } rows[] = {{0, 0}, {2, 2}};
    for (const auto& r : rows) {
        mlInitModelData(v_.modelData);
        v_.modelData->vehicle = &v_;
        v_.m_optionalLoadout = uint8_t(r.loadout);
        ASSERT_EQ(read(), 0);
        EXPECT_EQ(d().mountCount, r.mounts) << r.loadout;
        // Checks both directions: the table must be null at loadout 0 and present at loadout 2.
        EXPECT_EQ(d().components == nullptr, r.loadout == 0) << r.loadout;
    }
}

// A "position" line selects the crew seat that the following lines fill. Seats count from 1 in the
// file and from 0 in the arrays, so "position 3" fills index 2. The seats come out of order here,
// and some lines stand where no valid seat is selected.
TEST_F(MlVehicleFile, PositionFile)
{
    write("vehicles/de/Tank/crew.pos",
          "groupmsg 1 early\ncanopysound early.wav\nx\nposition 1\nenginefullpowervol 0.25\ndeploysoundvolume 0.25\n"
          "canopysound " + std::string(40, 'c') + "\nnumberofsecondarygroups 3\nCanopySound wrongcase.wav\n"
          "position 3\ngroupmsg 2 Guns and cannon\ngroupmsg 4 bad\ngroupmsg\ngroupmsg 1\n"
          "groupmsg 3 " + std::string(40, 'g') + "\nbombbaydoor 2\nalwaysexposed 1\n"
          "position 2\ngroupmsg=1=Flak\ngroupmsg 2 = AA\n"
          "position 17\ncanopysound lost.wav\nposition 0\ngroupmsg 1 lost\n");
    capture();
    ASSERT_EQ(mlReadPositionFile(&d(), "crew.pos", "vehicles\\de/Tank"), 0);
    const auto log = messages();
    const CrewPositionData& c = d().crew;
    // Stored as 1 minus the file's value: 0.25 becomes 0.75. The deploy volume below is stored as
    // written.
    EXPECT_FLOAT_EQ(c.engineFullPowerVolume[0], 0.75f);
    EXPECT_FLOAT_EQ(c.deployVolume[0], 0.25f);
    // Cut to 31 characters. It also shows that "CanopySound" was not taken: keywords of this file
    // are case-sensitive, unlike those of the vehicle file.
    EXPECT_EQ(std::string(c.canopySound[0]), std::string(31, 'c'));
    EXPECT_EQ(c.secondaryGroupCount[0], 2);
    EXPECT_STREQ(c.groupMessages[2][1], "Guns and cannon");
    EXPECT_EQ(std::string(c.groupMessages[2][2]), std::string(31, 'g'));
    // "groupmsg 1" without a text is reported and leaves the entry empty.
    EXPECT_STREQ(c.groupMessages[2][0], "");
    // The line ahead of the first "position" must not end up in the first seat.
    EXPECT_STREQ(c.groupMessages[0][0], "");
    // Each split ends at the first blank or "=": a blank after the group number ends it, so an
    // "=" after that belongs to the text.
    EXPECT_STREQ(c.groupMessages[1][0], "Flak");
    EXPECT_STREQ(c.groupMessages[1][1], "= AA");
    // A separate flag tells a seat with a door from one that has none, so the door number alone
    // need not express that.
    EXPECT_EQ(c.hasBombBayDoor[2], 1);
    EXPECT_EQ(c.bombBayDoor[2], 2);
    EXPECT_EQ(c.hasBombBayDoor[0], 0);
    EXPECT_EQ(c.alwaysExposed[2], 1);
    // Positions 17 and 0 are out of range. Lines after them are dropped, not written to the
    // nearest seat or to the one selected before.
    for (int p = 0; p < 16; ++p)
        EXPECT_STRNE(c.canopySound[p], "lost.wav");
    // In order, these come from the groupmsg ahead of any position, from group 4 where only 1 to 3
    // exist, from the bare keyword, and from a group number without text.
    const char* expected[] = {"Attempted to specify a weapon grouping message before a position has been specified",
                              "Weapon grouping message has invalid weapon group number",
                              "Weapon grouping message has no parameters",
                              "Weapon grouping message has insufficient parameters"};
    for (const char* e : expected)
        EXPECT_TRUE(has(log, e)) << e << ::testing::PrintToString(log);
    EXPECT_EQ(mlReadPositionFile(&d(), "gone.pos", "vehicles\\de/Tank"), 1);
    EXPECT_EQ(mlReadPositionFile(nullptr, "crew.pos", "vehicles\\de/Tank"), 1);
    EXPECT_EQ(mlReadPositionFile(&d(), nullptr, "vehicles\\de/Tank"), 1);
}

// The stray ".pos" is the file that would be opened if an empty name were simply joined with the
// extension. Its sound must not appear.
TEST_F(MlVehicleFile, WithoutPositionFileNoneIsRead)
{
    write("vehicles/de/Tank/tank.veh", "vehiclename x\n");
    write("vehicles/de/Tank/.pos", "position 1\ncanopysound stray.wav\n");
    ASSERT_EQ(read(), 0);
    EXPECT_STREQ(d().crew.canopySound[0], "");
    EXPECT_EQ(d().components, nullptr);
}

// Feeds a different number into each component, so a swapped axis or a wrong sign shows up in
// exactly one comparison.
TEST(MlWorldState, ConventionsAndMatrices)
{
    VehicleDynamicsState s{};
    const double acc[3] = {1, 2, 3}, vel[3] = {4, 5, 6}, pos[3] = {7, 8, 9}, aa[3] = {0.1, 0.2, 0.3},
                 av[3] = {0.4, 0.5, 0.6}, ang[3] = {0.3, -0.2, 1.1};
    std::memcpy(s.acceleration, acc, sizeof acc);
    std::memcpy(s.velocity, vel, sizeof vel);
    std::memcpy(s.position, pos, sizeof pos);
    std::memcpy(s.angularAcceleration, aa, sizeof aa);
    std::memcpy(s.angularVelocity, av, sizeof av);
    std::memcpy(s.angles, ang, sizeof ang);
    VehicleDynamicsState w{};
    // A marker: mlToWorldState must leave the angular acceleration alone although the source holds
    // values for it, so 42 and 0 have to survive.
    w.angularAcceleration[0] = 42;
    mlToWorldState(&w, s);
    // Linear vectors change sign in x and z, angular ones in y and z; the position is taken over
    // as it is.
    const double wantAcc[3] = {-1, 2, -3}, wantVel[3] = {-4, 5, -6}, wantAv[3] = {0.4, -0.5, -0.6},
                 wantAng[3] = {0.3, 0.2, -1.1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(w.acceleration[i], wantAcc[i]);
        EXPECT_DOUBLE_EQ(w.velocity[i], wantVel[i]);
        EXPECT_DOUBLE_EQ(w.position[i], pos[i]);
        EXPECT_DOUBLE_EQ(w.angularVelocity[i], wantAv[i]);
        EXPECT_DOUBLE_EQ(w.angles[i], wantAng[i]);
    }
    EXPECT_DOUBLE_EQ(w.angularAcceleration[0], 42);
    EXPECT_DOUBLE_EQ(w.angularAcceleration[1], 0);
    double m[16];
    // The expected rotation is built from the converted angles, not from those in the source
    // state.
    eulerToMatrixd(m, 0, Vec3d{0.3, 0.2, -1.1});
    // Walks the 4 x 4 rotation as 16 doubles in a row, starting at its first element.
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ((&w.rotation[0][0])[i], m[i]);
    // Body-frame acceleration: the world acceleration as a row vector times the rotation.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(w.bodyAcceleration[j], -1 * m[j] + 2 * m[4 + j] - 3 * m[8 + j], 1e-12);
}

// Runs the same state through mlUpdateWorldState as a ground vehicle and as a person. Only the
// linear and angular acceleration rules differ; heading, matrices and model origin follow the same
// rules for both.
TEST(MlWorldState, PersonsKeepTheirLinearValuesAndTheOriginFollowsTheCentreOfGravity)
{
    for (int category : {VEH_TYPE_GROUND, VEH_TYPE_PERSON}) {
        VehicleType type;
        type.Type = category;
        Vehicle v;
        v.type = &type;
        VehicleModelData* d = new VehicleModelData();
        mlInitModelData(d);
        d->vehicle = &v;
        d->state.velocity[0] = 3;
        d->state.angularAcceleration[0] = 0.5;
        d->state.angularAcceleration[1] = 0.25;
        d->state.angles[2] = M_PI / 2; // a quarter turn of heading
        d->state.position[0] = 10;
        d->state.position[2] = 1;
        d->centreOfGravity[1] = 2;
        mlUpdateWorldState(d);
        const bool person = category == VEH_TYPE_PERSON;
        // For a person the x velocity keeps its sign, for the vehicle it is negated.
        EXPECT_DOUBLE_EQ(d->worldState.velocity[0], person ? 3 : -3);
        // Only a person's angular acceleration is carried over, here with x negated and y kept;
        // the vehicle's stays 0.
        EXPECT_DOUBLE_EQ(d->worldState.angularAcceleration[0], person ? -0.5 : 0.0);
        EXPECT_DOUBLE_EQ(d->worldState.angularAcceleration[1], person ? 0.25 : 0.0);
        EXPECT_DOUBLE_EQ(d->worldState.angles[2], -M_PI / 2);
        // worldToBody is the transposed rotation of bodyToWorld.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_FLOAT_EQ(d->worldToBody[i][j], d->bodyToWorld[j][i]);
        Vec3d cg{0, 2, 0}, turned;
        matTransformPointd(&turned, cg, &d->bodyToWorld[0][0]);
        // The turn keeps the 2 m length in the horizontal plane. Together with the next check this
        // means that y is close to 0; which side x falls on is left open.
        EXPECT_NEAR(std::hypot(turned.x, turned.y), 2.0, 1e-6);
        EXPECT_NEAR(std::fabs(turned.x), 2.0, 1e-6); // the quarter turn moves the centre sideways
        // The state's position is that of the centre of gravity, and the model origin is found by
        // subtracting the turned offset. From x = 10 with an offset of 2 m sideways, the origin
        // lies at 8 or 12, depending on the side.
        EXPECT_DOUBLE_EQ(d->modelPosition[0], 10 - turned.x);
        EXPECT_DOUBLE_EQ(d->modelPosition[1], -turned.y);
        EXPECT_DOUBLE_EQ(d->modelPosition[2], 1 - turned.z);
        mlFreeModelData(d);
    }
}

// Goes through the record's life: fill it, stop its sounds, clear it, initialise it again and free
// it. The arrays and the component table are allocated here, but the record owns them and releases
// them on clearing.
TEST(MlModelData, ClearReleasesAndZeroes)
{
    VehicleModelData* d = new VehicleModelData();
    mlInitModelData(d);
    EXPECT_EQ(mlStopComponentSounds(d), 1); // no component table
    EXPECT_EQ(mlStopComponentSounds(nullptr), 1);
    d->hitSegmentCount = 2;
    // Allocated with new[], two points of three coordinates each, and not deleted in this test:
    // mlClearModelData does it.
    d->hitSegmentStart = new double[2][3];
    d->hitSegmentEnd = new double[2][3];
    d->hitSegmentObject = new OBJECT*[2];
    d->components = new VehicleComponentTable{};
    d->components->count = 2;
    d->components->components = new VehicleComponent[2]();
    d->components->components[0].type = VEH_COMP_WEAPONMOUNT;
    // The detail pointer is untyped, so the component's type must say that it is a weapon mount;
    // stopping the sounds relies on that to reach the mount's slots.
    auto* mount = vehNewWeaponMount();
    mount->weaponSoundSlots[1] = 7;
    d->components->components[0].detail = mount;
    d->components->components[1].type = VEH_COMP_HAULPOINT;
    d->components->components[1].haulSoundSlot = 5;
    d->stallSoundStarted = 1;
    d->rattleSound = 3;
    EXPECT_EQ(mlStopComponentSounds(d), 0);
    // A stopped weapon sound slot goes back to 0, while a haul point's goes back to -1. Code that
    // tests for a running sound must not mix up the two idle values.
    EXPECT_EQ(mount->weaponSoundSlots[1], 0);
    EXPECT_EQ(d->components->components[1].haulSoundSlot, -1);
    EXPECT_EQ(d->stallSoundStarted, 0);
    EXPECT_EQ(d->rattleSound, 0);
    // Gives the clearing something to erase, since a field that was 0 before would prove nothing.
    d->totalMass = 5;
    EXPECT_EQ(mlClearModelData(d), 0); // the leak checker sees the arrays and the table freed
    EXPECT_EQ(d->components, nullptr);
    EXPECT_EQ(d->hitSegmentStart, nullptr);
    EXPECT_EQ(d->totalMass, 0);
    // Clearing leaves the matrices all zero, not as identity. mlInitModelData has to run again
    // before the record is used, as the checks below show.
    EXPECT_EQ(d->bodyToWorld[0][0], 0.0f);
    mlInitModelData(d);
    EXPECT_EQ(d->bodyToWorld[2][2], 1.0f);
    EXPECT_EQ(d->state.rotation[3][3], 1.0);
    EXPECT_EQ(d->dynamicFriction, 1.0f);
    mlFreeModelData(d);
}

// The generated data set's own-vehicle files, read through the player's vehicle as a spawn does.
class MlGeneratedFiles : public VehDataTest {};

// The generator writes the data files and also a JSON list of the values it put in them. The test
// creates each listed type at each listed loadout, makes it the player's vehicle and compares the
// record with that list.
TEST_F(MlGeneratedFiles, EveryTypeReadsWhatTheGeneratorWrote)
{
    const std::string json = (root_ / "own.json").string();
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " + root_.string() +
                            " --types 12 --vehfile-json " + json + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Ammunition and weapons are loaded ahead of the vehicle definitions and vehicles, because the
    // mounts read later refer to both.
    ASSERT_EQ(fmReadAmmoTypes(nullptr), 0); // the belts' ammunition
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    ASSERT_EQ(vehReadDefinitions(), 0);
    vehPoolReset();
    nlohmann::json expected;
    std::ifstream(json) >> expected;
    // Together with the count at the end, this keeps an empty or shortened list from passing
    // without any comparison.
    ASSERT_GE(expected.size(), 8u);
    int checked = 0;
    for (int index = 0; index < vehTypeCount(); ++index) {
        const VehicleType* type = vehtypeGetByIndex(index);
        // A type that the generator didn't list has nothing to compare with.
        if (!expected.contains(type->Id))
            continue;
        const nlohmann::json& e = expected[type->Id];
        for (const auto& [loadoutText, file] : e["componentFiles"].items()) {
            // The JSON keys are text, so the loadout number is converted back from the key.
            const int loadout = std::stoi(loadoutText);
            Vehicle* v = nullptr;
            // The two calls report success differently: creation returns 1, taking control returns
            // 0. The id can be used again for the next loadout because the vehicle is released at
            // the end of each round.
            ASSERT_EQ(vehCreateNewVehicle(&v, 900 + index, index, 0, loadout), 1) << type->Id;
            ASSERT_EQ(vehMakePlayerControlled(v, 0), 0) << type->Id;
            const VehicleModelData& d = *v->modelData;
            const std::string id = type->Id;
            EXPECT_EQ(d.vehicleName, e["vehicleName"].get<std::string>()) << id;
            EXPECT_EQ(d.vehicleObjectName, e["vehicleObjectName"].get<std::string>()) << id;
            EXPECT_DOUBLE_EQ(d.aileron.maxSpeed, e["aileronMaxSpeed"].get<double>()) << id;
            EXPECT_DOUBLE_EQ(d.hatchDeploySpeed, e["hatchDeploySpeed"].get<double>()) << id;
            EXPECT_EQ(d.physicsVersion, e["physicsVersion"].get<int>()) << id;
            EXPECT_FLOAT_EQ(d.staticFriction, e["staticFriction"].get<float>()) << id;
            EXPECT_FLOAT_EQ(d.maxGBaseMass, e["maxGBaseMass"].get<float>()) << id;
            EXPECT_EQ(d.sounds[ML_SOUND_STALL], e["stallSound"].get<std::string>()) << id;
            // The list holds separate component and mount counts for loadout 2; every other
            // loadout is compared with the common ones.
            const bool second = loadout == 2;
            const int count = e[second ? "loadout2ComponentCount" : "componentCount"].get<int>();
            // A missing table counts as 0 components, so a type without any can be compared in the
            // same way.
            EXPECT_EQ(d.components ? d.components->count : 0, count) << id << " loadout " << loadout;
            // Without components the modelling loop runs no tick: the vehicle a spawn asks for
            // (loadout 0) would stand frozen.
            if (loadout == 0 && type->Type != VEH_TYPE_PERSON)
                EXPECT_GT(d.components ? d.components->count : 0, 0) << id << " has nothing to model";
            EXPECT_EQ(d.mountCount, e[second ? "loadout2MountCount" : "mountCount"].get<int>()) << id;
            // The generated mount section: its keys, and the weapon of loadout 1, mount 2 with
            // its rounds and its second belt from "mountbelt".
            const VehicleWeaponMount* mount = nullptr;
            // Skipped for loadout 2, where mount therefore stays null. The loop doesn't stop at a
            // match, so the last component whose name has this prefix is the one compared.
            for (int k = 0; !second && d.components && k < d.components->count; ++k)
                if (std::strncmp(d.components->components[k].name, "weaponmount_", 12) == 0)
                    mount = static_cast<const VehicleWeaponMount*>(d.components->components[k].detail);
            // Where the generator wrote no such section, none may turn up.
            if (e["mount"].is_null()) {
                EXPECT_EQ(mount, nullptr) << id;
            }
            if (!second && count > 0 && !e["mount"].is_null()) {
                ASSERT_NE(mount, nullptr) << id;
                const nlohmann::json& m = e["mount"];
                const std::string weapon = m["weapon"].get<std::string>();
                // An empty weapon name in the list stands for a mount without a weapon, so both
                // the count and the name check allow for that case.
                EXPECT_EQ(mount->weaponCount, weapon.empty() ? 0 : 1) << id;
                EXPECT_EQ(mount->slots[0].weapon ? mount->slots[0].weapon->name : "", weapon) << id;
                EXPECT_EQ(mount->triggerType, m["triggerType"].get<int>()) << id;
                EXPECT_EQ(mount->crewPosition, m["crewPosition"].get<int>()) << id;
                EXPECT_FLOAT_EQ(mount->minConvergence, m["minConvergence"].get<float>()) << id;
                // Only the first three crew positions may jettison, the other thirteen must read
                // 0.
                for (int p = 0; p < 16; ++p)
                    EXPECT_EQ(mount->jettisonPositions[p], p < 3 ? 1 : 0) << id;
                for (int b = 0; b < 2; ++b) {
                    EXPECT_EQ(mount->slots[0].rounds[b], m["rounds"][b].get<int>()) << id << " belt " << b;
                    EXPECT_EQ(mount->slots[0].fullLoad[b], m["fullLoad"][b].get<int>()) << id << " belt " << b;
                }
                EXPECT_EQ(mount->slots[0].beltLength[1], m["beltLength2"].get<int>()) << id;
                EXPECT_EQ(std::string(mount->slots[0].beltNames[1]), m["beltName2"].get<std::string>()) << id;
                EXPECT_STREQ(mount->slots[0].beltNames[0], "") << id << ": before any weapon";
                EXPECT_EQ(std::string(mount->weaponSounds[0]), m["weaponSound"].get<std::string>()) << id;
            }
            // Without a position file the seats keep their empty defaults, which the other branch
            // checks on the canopy sound.
            if (e["positionRead"].get<bool>()) {
                EXPECT_FLOAT_EQ(d.crew.engineFullPowerVolume[0], e["enginefullpowervol1"].get<float>()) << id;
                EXPECT_EQ(d.crew.canopySound[0], e["canopySound1"].get<std::string>()) << id;
                EXPECT_EQ(d.crew.secondaryGroupCount[0], e["secondaryGroups1"].get<int>()) << id;
                EXPECT_EQ(d.crew.groupMessages[2][1], e["group2of3"].get<std::string>()) << id;
                EXPECT_EQ(d.crew.bombBayDoor[2], e["bombBayDoor3"].get<int>()) << id;
            } else {
                EXPECT_STREQ(d.crew.canopySound[0], "") << id;
            }
            vehReleaseVehicle(v);
            ++checked;
        }
    }
    EXPECT_GE(checked, 10);
    // The type, weapon and ammunition tables are global and would otherwise outlive this test.
    vehtypeSetTable({});
    weapFreeTables();
    fmFreeAmmoTypes([](void*) {});
}

} // namespace

namespace {

// An aircraft reads its autopilot file over the defaults, a soldier gets his first-person record
// (gone with the vehicle), others neither.
TEST_F(MlGeneratedFiles, AircraftReadTheirAutopilotFileSoldiersGetAFirstPersonRecord)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_vehdata.py " + root_.string() +
                            " --types 12 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(fmReadAmmoTypes(nullptr), 0);
    ASSERT_TRUE(weapReadWeaponTables("th_vuvor/weapon"));
    ASSERT_EQ(vehReadDefinitions(), 0);
    vehPoolReset();
    int aircraft = 0, persons = 0, others = 0;
    // Goes through every type at loadout 0 and sorts it by what its record should hold.
    for (int index = 0; index < vehTypeCount(); ++index) {
        const VehicleType* type = vehtypeGetByIndex(index);
        Vehicle* v = nullptr;
        // A type that can't be created or taken over is skipped, but released if creation got that
        // far. The three counters at the end make sure that this doesn't skip a whole category.
        if (vehCreateNewVehicle(&v, 900 + index, index, 0, 0) != 1 || vehMakePlayerControlled(v, 0) != 0) {
            if (v)
                vehReleaseVehicle(v);
            continue;
        }
        const std::string id = type->Id;
        // Refers into the vehicle's model record, so it may be used only until the vehicle is
        // released below.
        const AutopilotParams& ap = v->modelData->fm.autopilot.params;
        // The fighters (class 1) fly the sample's take-off autopilot, the others the test file.
        if (type->Type == VEH_TYPE_AIR && type->autopilotFile[0] && type->WeaponSpec.wClass == 1) {
            EXPECT_EQ(ap.MaxAuto[1], 0.75) << id;
            EXPECT_EQ(ap.ClimbSpeedIncKPH, 4) << id;
            EXPECT_EQ(ap.IsNoseWheel, 0) << id;
            // 165 times 0.277778, the factor from km/h to m/s, is about 45.8.
            EXPECT_DOUBLE_EQ(v->modelData->fm.autopilot.rotateSpeed, 165 * 0.277778) << id;
            ++aircraft;
        } else if (type->Type == VEH_TYPE_AIR && type->autopilotFile[0]) {
            EXPECT_EQ(ap.MaxTrim[0], 1) << id;
            EXPECT_EQ(ap.MaxTrim[2], 3) << id;
            EXPECT_EQ(ap.ClimbSpeedIncKPH, 12.25) << id;
            EXPECT_EQ(ap.IsNoseWheel, 16) << id;
            EXPECT_EQ(ap.TrimD[1][1], 1) << id << ": a default kept";
            // The line has no value in the file, so the default of 180 stays, converted with the
            // same factor to about 50.
            EXPECT_DOUBLE_EQ(v->modelData->fm.autopilot.rotateSpeed, 180 * 0.277778) << id << ": a line without value";
            ++aircraft;
        } else if (type->Type != VEH_TYPE_AIR) {
            // Still 0 shows that not even the autopilot defaults are applied to anything but
            // aircraft. An aircraft without an autopilot file enters none of these branches and is
            // not counted.
            EXPECT_EQ(ap.ClimbSpeedIncKPH, 0) << id;
            // The comparison adds 1 or 0, so persons are left out here; they are counted below.
            others += type->Type != VEH_TYPE_PERSON;
        }
        // Compares both ways: a person must have the record, and any other type must not.
        EXPECT_EQ(fpFPSRecordOf(v) != nullptr, type->Type == VEH_TYPE_PERSON) << id;
        persons += type->Type == VEH_TYPE_PERSON;
        vehReleaseVehicle(v);
        EXPECT_EQ(fpFPSRecordOf(v), nullptr) << id;
    }
    EXPECT_GT(aircraft, 0);
    EXPECT_GT(persons, 0);
    EXPECT_GT(others, 0);
}

} // namespace
