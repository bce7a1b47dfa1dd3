// The unit record: the weapon-slot file, landings, falls after a ride change, vehicle shoves.
#include "fps_fixture.h"

#include "core/appdirs.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "fps/fpsfx.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "veh/vehmodel.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "world/ob.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fpsfix::Soldier;

// Copies slot 0 out of a static array that every call shares, so the returned value stays valid
// after the next call. The slot count goes out through used only when the caller passes a pointer.
FPJmmSlot parse(const std::string& text, int* used = nullptr)
{
    static FPJmmSlot slots[FP_JMM_SLOTS];
    const int n = fpReadJmm(text.data(), text.size(), slots);
    if (used)
        *used = n;
    return slots[0];
}

TEST(Jmm, SlotLinesCommentsAndLimits)
{
    FPJmmSlot slots[FP_JMM_SLOTS];
    // Only comments: the weapon of slot 0 and nothing else.
    EXPECT_EQ(fpReadJmm("# a\n# b\n", 8, slots), 1);
    // The count of 1 does not mean that a line was read: slot 0 is reported so that it can still
    // get its weapon, while set stays false because no numbers were found.
    EXPECT_FALSE(slots[0].set);

    // Traced by line: "30,-5 1" fills slot 0, the comment line uses no slot, "7" uses slot 1 but
    // lacks the number after the space, and the last line lands in slot 2. That makes three slots
    // used from four lines.
    const std::string text = "30,-5 1\n# between\n7\n12,3,4,5,6 9\n";
    const int used = fpReadJmm(text.data(), text.size(), slots);
    EXPECT_EQ(used, 3);
    ASSERT_TRUE(slots[0].set);
    EXPECT_EQ(slots[0].count, 2);
    EXPECT_EQ(slots[0].rounds[0], 30);
    EXPECT_EQ(slots[0].rounds[1], -5);
    EXPECT_EQ(slots[0].number, 1);
    EXPECT_FALSE(slots[1].set) << "a line without its number sets nothing";
    ASSERT_TRUE(slots[2].set) << "the next line fills the next slot";
    EXPECT_EQ(slots[2].count, 4) << "integers past the fourth are not read";
    EXPECT_EQ(slots[2].rounds[3], 5);

    // Line i carries the count i + 1, so slot 15 must hold 16 and the seventeenth line is dropped.
    // The "\r\n" endings also check that a carriage return does not spoil the number before it.
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += std::to_string(i + 1) + " 0\r\n";
    EXPECT_EQ(fpReadJmm(seventeen.data(), seventeen.size(), slots), 16);
    EXPECT_EQ(slots[15].rounds[0], 16);

    // A rounds word longer than a line is cut, never overruns.
    const std::string longWord = std::string(500, '9') + " 1\n";
    EXPECT_EQ(fpReadJmm(longWord.data(), longWord.size(), slots), 1);
    // The overlong line still uses up its slot, as the count of 1 shows, but sets nothing in it.
    EXPECT_FALSE(slots[0].set);
    // A null pointer with size 0 is accepted and gives 0, as the empty string below does. This
    // differs from text with only comments, which gives 1.
    EXPECT_EQ(fpReadJmm(nullptr, 0, slots), 0);
    int n = 0;
    parse("", &n);
    EXPECT_EQ(n, 0);
}

// A soldier type whose ".jmm" file lies in a private data folder.
class JmmFile : public Soldier {
protected:
    // The base SetUp runs first because type, changed below, belongs to the fixture. The old data
    // folder is kept before the global is redirected, and fsSetMode(0) follows the change both
    // here and in TearDown.
    void SetUp() override
    {
        Soldier::SetUp();
        // The process id keeps test programs that run side by side out of each other's folder. The
        // remove_all after it clears what an earlier run with the same id may have left.
        root = std::filesystem::temp_directory_path() / ("fpsjmm" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "vehicles" / "uk" / "Rifle");
        keepData = appDataDir;
        appDataDir = root.string();
        fsSetMode(0);
        std::snprintf(type.folder, sizeof type.folder, "uk/Rifle");
        std::snprintf(type.vehFile, sizeof type.vehFile, "rifle.veh");
        // The file holds counts and numbers but no weapon, so the weapon expected in
        // weaponSlots[0] comes from this loadout entry.
        type.loadouts[0].mountWeapons[0][0] = &rifle;
    }
    // The global goes back to the kept folder before the private one is deleted, so it never names
    // a folder that is gone.
    void TearDown() override
    {
        appDataDir = keepData;
        fsSetMode(0);
        std::filesystem::remove_all(root);
        Soldier::TearDown();
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // text is on disk before fpFPSCreate reads it. Each call replaces the earlier text.
    void write(const std::string& text)
    {
        std::ofstream(root / "vehicles" / "uk" / "Rifle" / "rifle.jmm") << text;
    }
    std::filesystem::path root;
    std::string keepData;
    weaponType rifle{};
};

TEST_F(JmmFile, SlotLinesFillTheWeaponGroups)
{
    // Weapon slot 4 is where the second slot line of the file would land. The 77s are marks: if
    // they survive the create call, the incomplete line "7" wrote nothing there.
    for (int i = 0; i < 4; ++i) {
        soldier.weaponSlots[4].rounds[i] = 77;
        soldier.weaponSlots[4].fullLoad[i] = 77;
    }
    write("# the rifleman\n30,-5 1\n7\n");
    ASSERT_TRUE(fpFPSCreate(&soldier));
    const VehicleWeaponSlot& slot0 = soldier.weaponSlots[0];
    EXPECT_EQ(slot0.weapon, &rifle);
    EXPECT_EQ(slot0.rounds[0], 30);
    EXPECT_EQ(slot0.fullLoad[0], 30);
    // A negative count is kept as it stands in rounds, but fullLoad is held at 0 or above: -5
    // gives rounds -5 and full load 0.
    EXPECT_EQ(slot0.rounds[1], -5);
    EXPECT_EQ(slot0.fullLoad[1], 0);
    EXPECT_EQ(slot0.rounds[2], 0) << "slots 2 and 3 untouched";
    // The number after the space on the slot line ends up in the unit record, not in the weapon
    // slot.
    EXPECT_EQ(fpFPSOwnUnit()->slotNumbers[0], 1);
    // The line without its number sets nothing for group 1.
    EXPECT_EQ(soldier.weaponSlots[4].rounds[0], 77);
    EXPECT_EQ(soldier.weaponSlots[4].fullLoad[0], 77);
}

TEST_F(JmmFile, OnlyCommentsSetTheFirstWeaponAndAMissingFileIsLogged)
{
    write("# nothing\n# here\n");
    ASSERT_TRUE(fpFPSCreate(&soldier));
    EXPECT_EQ(soldier.weaponSlots[0].weapon, &rifle);
    EXPECT_EQ(soldier.weaponSlots[0].rounds[0], 0);
    std::filesystem::remove(root / "vehicles" / "uk" / "Rifle" / "rifle.jmm");
    // The first create call set this pointer. It is cleared so that the last check can tell that a
    // create call without the file leaves the weapon unset.
    soldier.weaponSlots[0].weapon = nullptr;
    // The message is looked for on stderr, so the category is switched on and the capture started
    // before the create call that logs it.
    dbgSetCategories(DBG_FPS, true);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(fpFPSCreate(&soldier)) << "the models still load";
    const std::string err = testing::internal::GetCapturedStderr();
    // The logged path is relative to the data folder. It is built from type.folder and from
    // type.vehFile with its ending changed, so "uk/Rifle" and "rifle.veh" give
    // "vehicles/uk/Rifle/rifle.jmm".
    EXPECT_NE(err.find("ERROR: Unable to find JMM file: vehicles/uk/Rifle/rifle.jmm"), std::string::npos) << err;
    EXPECT_EQ(soldier.weaponSlots[0].weapon, nullptr);
}

TEST_F(Soldier, LandingHarmByHeight)
{
    // Heights 2 and 4.75 do no damage, 10 gives 225 and 16 gives 900. Only the 900 row changes the
    // location to 0, clears woundFree and leaves the view unjolted; the sound number is 1 as soon
    // as there is damage.
    const struct {
        double height;
        double damage;
        int location;
        bool woundFree;
        double look;
        int sound;
    } rows[] = {
        {4.75, 0, 3, false, 20, 0}, {16, 900, 0, false, 0, 1}, {10, 225, 3, false, 20, 1}, {2, 0, 3, false, 20, 0},
    };
    for (const auto& r : rows) {
        const FPLandingHarm h = fpFPSLandingHarm(nullptr, fpFPSOwnUnit(), r.height);
        EXPECT_NEAR(h.damage, r.damage, 1e-9) << r.height;
        EXPECT_EQ(h.position, 0);
        EXPECT_EQ(h.location, r.location) << r.height;
        EXPECT_EQ(h.woundFree, r.woundFree) << r.height;
        EXPECT_EQ(h.look, r.look) << r.height;
        EXPECT_EQ(h.sound, r.sound) << r.height;
    }
    // The jolts add up between calls until they are taken: the rows for 4.75, 10 and 2 add 20
    // each, the row for 16 adds nothing, so 60 is waiting.
    EXPECT_NEAR(fpFPSTakeLook(0, 1), 60, 1e-9) << "three landings jolted the view by 20 each";
}

TEST_F(Soldier, EachVehicleStepStartsWithoutATouch)
{
    // Set by hand so that the update has something to clear. Without this the last check would
    // also pass if the step never touched the flag.
    fpFPSSetTouchFlag(1);
    ASSERT_TRUE(fpFPSTouchFlag());
    fpFPSVehicleUpdate(model.get(), 0.02);
    EXPECT_FALSE(fpFPSTouchFlag()) << "nothing near touched him";
}

// The sound slots a landing takes: the name of each one started, on which object.
struct LandingSounds {
    std::vector<std::string> names;
    OBJECT* attached = nullptr;
};
// The sound hooks below are lambdas without captures, so they reach the record through this
// function and its static object.
LandingSounds& landingSounds()
{
    static LandingSounds s;
    return s;
}

TEST_F(Soldier, ALandingPlaysTheSoldierSoundOfItsKindOnTheTrooper)
{
    // The table of sound functions is global. The whole table is copied here and put back at the
    // end, so a hook added to the test needs no restore of its own.
    const FPSSoundSlotOps keep = fpFPSSoundSlots();
    FPSSoundSlotOps o = keep;
    // The allocation always answers slot 5 and start answers 1, so the landing code sees a working
    // sound system and runs through to its end.
    o.alloc = [] { return 5; };
    o.setName = [](int, const char* n) { landingSounds().names.push_back(n); };
    o.attachObject = [](int, OBJECT* object) { landingSounds().attached = object; };
    o.start = [](int) { return 1; };
    o.setPriority = [](int, int) {};
    o.setKind = [](int, int) {};
    o.initPitch = o.initVolume = [](int, float) {};
    o.setFlags = [](int, int) {};
    o.setMode = [](int, int) {};
    fpFPSSoundSlots() = o;
    fpTuningRecord& t = fpGetTuning();
    const char* names[4] = {"land0.wav", "land1.wav", "land2.wav", "land3.wav"};
    // The four tuning entries from 84 on hold the landing sounds in order of their kind: kind 0
    // reads entry 84, kind 2 reads entry 86.
    for (int k = 0; k < 4; ++k)
        t.values[84 + k].text = names[k];
    OBJECT trooper{};
    const struct {
        double height;
        const char* sound;
    } rows[] = {{2, "land0.wav"}, {10, "land1.wav"}, {16, "land1.wav"}};
    for (const auto& r : rows) {
        // A fresh record for each row. The comparison is with a list of exactly one name, so a
        // second sound, or one left from the row before, would fail it.
        landingSounds() = LandingSounds{};
        fpFPSLandingHarm(&trooper, fpFPSOwnUnit(), r.height);
        EXPECT_EQ(landingSounds().names, std::vector<std::string>{r.sound}) << r.height;
        EXPECT_EQ(landingSounds().attached, &trooper) << r.height;
    }
    // In water a deep fall is the swimmer's splash.
    fpFPSSetSwimming(true);
    landingSounds() = LandingSounds{};
    // The same height of 10 gave "land1.wav" on dry ground, so the change to "land2.wav" comes
    // from the swimming flag alone.
    fpFPSLandingHarm(&trooper, fpFPSOwnUnit(), 10);
    EXPECT_EQ(landingSounds().names, std::vector<std::string>{"land2.wav"});
    fpFPSSetSwimming(false);
    fpFPSSoundSlots() = keep;
    for (int k = 0; k < 4; ++k)
        t.values[84 + k].text = nullptr;
    // The landings above jolted the view as well. The pending look is taken here and dropped, so
    // it is not left for whoever reads it next.
    fpFPSTakeLook(0, 1);
}

// A soldier on a flat floor with no vehicle touching him. The collision hook is replaced by one
// that answers false, so a test that wants a touch must install its own hook after SetUp.
class Ground : public Soldier {
protected:
    void SetUp() override
    {
        Soldier::SetUp();
        uiSetInGameStandIn(true);
        floor();
        // Off the origin: a ground contact at (0, 0, 0) counts as none.
        pos()[0] = pos()[1] = 1;
        saved = fpFPSCollideVectorHook();
        fpFPSCollideVectorHook() = [](VehicleModelData*, double*, int, Vehicle**) { return false; };
    }
    void TearDown() override
    {
        fpFPSCollideVectorHook() = saved;
        Soldier::TearDown();
    }
    // One tick is 20 ms, and the three measures must agree: 20 on the millisecond clock, 2 on the
    // 10 ms clock and 0.02 s for the step. Fifty ticks make one second. A failed ASSERT leaves
    // this function only; the calling test goes on.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            gmlpFrameTime += 20;
            gmlpTick10ms += 2;
            ASSERT_TRUE(fpFPSVehicleUpdate(model.get(), 0.02));
        }
    }
    FPSCollideVectorFn saved;
};

TEST_F(Ground, ADropFallsAndLandsWithinASecondOfARideChangeASmallOneDoesNot)
{
    pos()[2] = 1.5;
    // Stamps the dismount with the present time, so the next tick falls within the grace after a
    // ride and the drop of 1.5 is closed at once instead of starting a fall.
    fpFPSGetState().lastDismountTime = int(gmlpFrameTime);
    tick();
    EXPECT_EQ(fpFPSOwnUnit()->unitFlags & FPS_UNIT_FALLING, 0u);
    EXPECT_NEAR(pos()[2], 0, 1e-9) << "put on the ground";
    // Outside the grace the same drop is a fall that ends on the ground.
    fpFPSGetState().lastDismountTime = 0;
    pos()[2] = 1.5;
    tick();
    EXPECT_TRUE(fpFPSOwnUnit()->unitFlags & FPS_UNIT_FALLING);
    // A hundred ticks are two seconds, ample for a drop of 1.5. Afterwards the falling flag must
    // be clear and the start time back at 0, which marks that no fall is running.
    tick(100);
    EXPECT_EQ(fpFPSOwnUnit()->unitFlags & FPS_UNIT_FALLING, 0u);
    EXPECT_NEAR(pos()[2], 0, 1e-9);
    EXPECT_EQ(fpFPSOwnUnit()->fallStartTime, 0);
}

TEST_F(Ground, TrotsForwardAtTheSpeedTableSpeed)
{
    fpFPSControlInput(1, 2052, 0);
    fpFPSApplyControls();
    // Fifty ticks of 0.02 s are one second, so the distance from the start at (1, 1) equals the
    // table speed. The tolerance of 0.1 leaves room for the start of the movement.
    tick(50);
    const double moved = std::hypot(pos()[0] - 1, pos()[1] - 1);
    EXPECT_NEAR(moved, fpsfix::kSpeeds[FPS_SPEED_TROT] * 50 * 0.02, 0.1);
    EXPECT_NEAR(pos()[2], 0, 1e-9);
}

// The hook that reports the touched vehicle captures nothing, so the vehicle reaches it through
// this pointer. It must be set before the first tick.
Vehicle* g_truck;

TEST_F(Ground, AFriendlyVehicleDrivingAtTheSoldierCarriesAndShovesHim)
{
    VehicleType truckType{};
    truckType.Type = VEH_TYPE_GROUND;
    Vehicle truck;
    truck.type = &truckType;
    truck.side = 1;
    g_truck = &truck;
    // Answering true and filling touched tells the step that a vehicle is in contact on every
    // tick, wherever the truck really stands. What happens next depends only on its place and
    // velocity.
    fpFPSCollideVectorHook() = [](VehicleModelData*, double*, int, Vehicle** touched) {
        *touched = g_truck;
        return true;
    };
    // In row one the truck at (-4, 1) moves along +x straight at him, so the cosine is 1: he gains
    // 2 * 0.02 = 0.04 in x and is shoved 0.75 * 0.02 = 0.015 to -y. In row two he lies along +y
    // from the truck, at right angles to its motion.
    const struct {
        double at[2];
        double dx, dy;
    } rows[] = {
        {{-4, 1}, 0.02 * 2, 0.02 * -0.75},  // behind him, driving at him: carried along x, shoved to -y
        {{1, -4}, 0.0, 0.0},                // passing beside him (cosine 0): not carried
    };
    for (const auto& r : rows) {
        truck.position[0] = r.at[0];
        truck.position[1] = r.at[1];
        truck.velocity[0] = 2;
        truck.velocity[1] = 0;
        // The first row moves him, so he is put back to the start and each row measures one tick
        // from (1, 1).
        pos()[0] = pos()[1] = 1;
        tick();
        EXPECT_NEAR(pos()[0], 1 + r.dx, 1e-9);
        EXPECT_NEAR(pos()[1], 1 + r.dy, 1e-9);
    }
}

TEST_F(Ground, ANonFiniteTickOrPositionIsSkipped)
{
    pos()[0] = 1;
    // The update is called directly because tick() demands a true answer. Refusal must leave the
    // position alone: x still reads 1 after the bad tick length and after the NaN in y.
    EXPECT_FALSE(fpFPSVehicleUpdate(model.get(), std::nan("")));
    pos()[1] = std::nan("");
    EXPECT_FALSE(fpFPSVehicleUpdate(model.get(), 0.02));
    EXPECT_EQ(pos()[0], 1);
    EXPECT_FALSE(fpFPSVehicleUpdate(nullptr, 0.02));
}

} // namespace

namespace {

TEST_F(Soldier, ALandingFromARideHarmsByTheLaunchSpeed)
{
    setTuning(19, 10);  // full-harm ride speed
    setTuning(111, 5);  // descent time
    fpFPSGetState().riding = true;
    // With a full-harm speed of 10, a launch at 20 counts as full and gives 450, and a launch at 5
    // gives half, 225. A flight of 600 hundredths is 6 s, past the descent time of 5 s, and halves
    // the full harm to 225.
    const struct {
        double launch;
        int lastedTicks; // hundredths of a second
        double damage;
    } rows[] = {{20, 100, 450}, {5, 100, 225}, {20, 600, 225}};
    for (const auto& r : rows) {
        const double v[3] = {r.launch, 0, 0};
        fpFPSSetLaunchVelocity(v);
        // The start of the fall is set back on the 10 ms clock, so 100 stands for a flight of one
        // second.
        fpFPSOwnUnit()->fallStartTime = int32_t(gmlpTick10ms) - r.lastedTicks;
        // The height of 30 is the same in every row, so the differences in damage come from launch
        // speed and flight time only.
        const FPLandingHarm h = fpFPSLandingHarm(nullptr, fpFPSOwnUnit(), 30);
        EXPECT_NEAR(h.damage, r.damage, 1e-9) << r.launch << " " << r.lastedTicks;
        EXPECT_EQ(h.location, r.damage > 400 ? 0 : 3);
        EXPECT_EQ(h.woundFree, r.damage <= 400);
    }
    // The state is shared by the unit code, so the riding flag is cleared to let later landings be
    // judged by height again.
    fpFPSGetState().riding = false;
}

TEST_F(Ground, OfflineScenarioTerrainStepsTooAndOnTheGround)
{
    ScenarioManager::GetInstance()->SetActive(true);
    scenarioTerrainActive = true;
    fpFPSControlInput(1, 2052, 0);
    fpFPSApplyControls();
    tick(25);
    EXPECT_NEAR(std::hypot(pos()[0] - 1, pos()[1] - 1), fpsfix::kSpeeds[FPS_SPEED_TROT] * 25 * 0.02, 0.1);
    EXPECT_NEAR(pos()[2], 0, 1e-6);
    // While the scenario's own terrain waits to be put in place the soldier stays where he is.
    ScenarioManager::GetInstance()->RequestTerrainApply(true);
    const double x = pos()[0], y = pos()[1];
    // The clocks are moved by hand here because tick() would fail on the false answer that is
    // expected while the terrain waits.
    gmlpFrameTime += 20;
    gmlpTick10ms += 2;
    EXPECT_FALSE(fpFPSVehicleUpdate(model.get(), 0.02));
    EXPECT_EQ(pos()[0], x);
    EXPECT_EQ(pos()[1], y);
    ScenarioManager::GetInstance()->RequestTerrainApply(false);
    // No new control input is given: the forward order from before the wait still holds, so one
    // tick is enough to move him again.
    tick();
    EXPECT_GT(std::hypot(pos()[0] - x, pos()[1] - y), 0.01);
    ScenarioManager::GetInstance()->SetActive(false);
}

// Seated in a carrier's position he neither walks nor falls: he rides, with the carrier's
// velocity as the one he would leave with and its shake on his view.
TEST_F(Ground, SeatedOnACarrierHeTakesItsVelocityAndWalksNowhere)
{
    Vehicle truck;
    truck.vehicleId = 7;
    VehicleType truckType{};
    truckType.Type = VEH_TYPE_GROUND;
    truck.type = &truckType;
    truck.velocity[0] = 16;  // 20 m/s: a tremble once the first jolt has passed
    truck.velocity[1] = 12;
    // The seat names its carrier by id only. The truck must be in the vehicle list for carrierId 7
    // to lead to its velocity.
    vehSetVehicleListStandIn(&truck);
    soldier.carrierId = 7;
    soldier.carrierPosition = 1;
    pos()[2] = 3;  // on the seat, above the floor
    fpFPSControlInput(1, 2052, 0);  // forward held
    fpFPSApplyControls();
    const double before[3] = {pos()[0], pos()[1], pos()[2]};
    persSetTimedValue(0, 0);
    gmlpFrameTime = 1u << 30;  // later than any jolt an earlier ride left timed
    // Forty ticks are 0.8 s. Without the seat he would have walked off with forward held, or
    // dropped from height 3, so an unchanged position shows that both are suspended.
    tick(40);
    EXPECT_NEAR(pos()[0], before[0], 1e-9);
    EXPECT_NEAR(pos()[1], before[1], 1e-9);
    EXPECT_NEAR(pos()[2], before[2], 1e-9) << "no fall from the seat";
    EXPECT_DOUBLE_EQ(fpFPSGetLaunchVelocity()[0], 16);
    EXPECT_DOUBLE_EQ(fpFPSGetLaunchVelocity()[1], 12);
    EXPECT_FLOAT_EQ(persGetPlayerState()->shakeValue, 0.00075f) << "the ride trembles his view";
    EXPECT_EQ(soldier.carrierId, 7) << "still seated";
    EXPECT_EQ(fpFPSOwnUnit()->previousCarrier, 7) << "the carrier of the last tick";
    // The truck is a local object, so the list lets go of it before it is destroyed.
    vehSetVehicleListStandIn(nullptr);
}

// A placed object underfoot names the ground's material; the plain ground leaves it as it was.
TEST_F(Ground, ThePlacedObjectUnderfootGivesTheGroundItsMaterial)
{
    OBJECT slab{};
    slab.textureIndex = 7;
    // The box is made in no space because the transform geom carries it into the static space;
    // with cleanup set, destroying the transform destroys the box too. It is 0.5 high and centred
    // at 0.25, so its top is at 0.5, where the soldier is placed.
    dGeomID inner = dCreateBox(nullptr, 10, 10, 0.5);
    dGeomID placed = dCreateGeomTransform(physGetStaticSpace());
    dGeomTransformSetCleanup(placed, 1);
    dGeomTransformSetGeom(placed, inner);
    dGeomSetPosition(placed, 20, 20, 0.25);
    physSetCollideBits(placed, PHYS_CAT_GROUND, 0);
    dGeomSetData(placed, &slab);
    geoms.push_back(placed);
    // Starts from -1 so that the 7 read later can only have come from the slab's textureIndex
    // during the tick.
    fpFPSSetGroundMaterial(-1);
    pos()[0] = pos()[1] = 20;
    pos()[2] = 0.5;
    tick();
    ASSERT_EQ(fpFPSGetColliderQuery()->groundObject, &slab);
    EXPECT_EQ(fpFPSGetState().groundMaterial, 7);
    pos()[0] = pos()[1] = 1;
    pos()[2] = 0;
    tick();
    EXPECT_EQ(fpFPSGetState().groundMaterial, 7);
}

TEST_F(Ground, StandingOnAFriendlyDeckHeMovesWithIt)
{
    Vehicle truck;
    truck.vehicleId = 7;
    truck.side = 1;
    VehicleType truckType{};
    truckType.Type = VEH_TYPE_GROUND;
    truck.type = &truckType;
    vehSetVehicleListStandIn(&truck);
    // Away from the floor: a plain ground under the deck would win over it.
    const double lo[3] = {197, -3, 0}, hi[3] = {203, 3, 1};
    dGeomID deck = box(lo, hi, PHYS_CAT_WALK | PHYS_CAT_GROUND);
    // The geom's data pointer leads from the contact underfoot to the vehicle, whose id then
    // becomes the soldier's carrierId.
    dGeomSetData(deck, &truck);
    truck.position[0] = 200;
    pos()[0] = 200;
    pos()[2] = 1;
    tick();
    EXPECT_EQ(soldier.carrierId, 7);
    // Standing on a deck is recorded with position 255, unlike a seat, which has its own number
    // such as the 1 used for the seated ride above.
    EXPECT_EQ(soldier.carrierPosition, 255u);
    // The truck moves 2 m along x: so does the soldier standing on it.
    truck.position[0] += 2;
    // The geom does not follow the truck by itself. Both are moved by the same 2 m, or he would be
    // carried along x with no deck under his feet.
    dGeomSetPosition(deck, 202, 0, 0.5);
    const double x = pos()[0];
    tick();
    EXPECT_NEAR(pos()[0], x + 2, 1e-6);
    EXPECT_NEAR(pos()[2], 1, 1e-6);
    vehSetVehicleListStandIn(nullptr);
}

// The view toggle: from outside the player sees his soldier's body, not the first-person view.
TEST_F(Soldier, TheViewToggleShowsHimFromOutsideAndBack)
{
    // The toggle acts on the player's vehicle, so the soldier must be made that first. It is
    // cleared again at the end because it is kept outside the fixture.
    persSetPlayerVehicle(&soldier, 0);
    ASSERT_FALSE(persIsExternalView());
    ASSERT_FALSE(fpFPSNoFirstPersonView());
    persToggleView();
    EXPECT_TRUE(persIsExternalView());
    EXPECT_TRUE(fpFPSOwnUnit()->unitFlags & FPS_UNIT_OUTSIDE_VIEW);
    EXPECT_TRUE(fpFPSNoFirstPersonView());
    persToggleView();
    EXPECT_FALSE(persIsExternalView());
    EXPECT_FALSE(fpFPSOwnUnit()->unitFlags & FPS_UNIT_OUTSIDE_VIEW);
    EXPECT_FALSE(fpFPSNoFirstPersonView());
    persClearPlayerVehicle(&soldier);
}

TEST_F(Soldier, TheRecordBelongsToItsVehicleOnly)
{
    Vehicle other;
    EXPECT_EQ(fpFPSRecordOf(&other), nullptr);
    EXPECT_EQ(fpFPSRecordOf(nullptr), nullptr);
    EXPECT_EQ(fpFPSRecordOf(&soldier), fpFPSOwnUnit());
    // Setting and clearing the outside view act on the flag word of the record they are given and
    // answer true; a null record is refused with false.
    EXPECT_TRUE(fpFPSSetExternalView(fpFPSOwnUnit()));
    EXPECT_TRUE(fpFPSOwnUnit()->unitFlags & FPS_UNIT_OUTSIDE_VIEW);
    EXPECT_TRUE(fpFPSClearExternalView(fpFPSOwnUnit()));
    EXPECT_FALSE(fpFPSOwnUnit()->unitFlags & FPS_UNIT_OUTSIDE_VIEW);
    EXPECT_FALSE(fpFPSSetExternalView(nullptr));
    // A trooper model is refreshed only on a placed vehicle (with object data), own or not.
    OBJECT trooper{};
    VehicleObjectData placed;
    other.trooperObject = &trooper;
    EXPECT_FALSE(fpFPSRefreshTrooperWeapon(&other));
    other.objectData = &placed;
    EXPECT_TRUE(fpFPSRefreshTrooperWeapon(&other));
    // The vehicle was declared first and is destroyed last, after the trooper and its data, so its
    // pointers to both are cleared while they still exist.
    other.objectData = nullptr;
    other.trooperObject = nullptr;
    // Without a unit the flag word is a clear one of its own.
    fpFPSDestroy(fpFPSOwnUnit());
    EXPECT_EQ(fpsUnitFlags(), 0u);
}

TEST_F(Ground, StrafingTurnsByTheHeadingIntoTheWorld)
{
    // A heading of 60 degrees gives the direction (-0.5, -0.866). At the strafe speed of 2.5 the
    // velocity is about (-1.25, -2.17), and ten ticks cover about 0.5.
    fpFPSSetOwnHeading(model.get(), 3.14159265358979 / 3);
    fpFPSGetState().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL | FPS_STATE_STRAFE_RIGHT;
    tick(10);
    // Sideways is the body's x axis: (-cos h, -sin h) in the world.
    const double dx = pos()[0] - 1, dy = pos()[1] - 1;
    const double len = std::hypot(dx, dy);
    // Must stop the test on failure, since the next lines divide by this length.
    ASSERT_GT(len, 0.1);
    EXPECT_NEAR(dx / len, -std::cos(3.14159265358979 / 3), 1e-6);
    EXPECT_NEAR(dy / len, -std::sin(3.14159265358979 / 3), 1e-6);
    // The own vehicle's velocity is the world velocity of the step.
    EXPECT_NEAR(vel()[0], -2.5 * std::cos(3.14159265358979 / 3), 1e-6);
    EXPECT_NEAR(vel()[1], -2.5 * std::sin(3.14159265358979 / 3), 1e-6);
}

TEST_F(Ground, TheVehicleCodesTestLeavesTheWallsPushInPlace)
{
    fpFPSCollideVectorHook() = saved; // the vehicle code's own test: nothing near answers
    scenarioTerrainActive = true;
    // The wall's near face is at x = 2 and he starts at x = 1 facing it. He has to end between 1.2
    // and 1.6: the lower bound shows that he walked, the upper one that he was held off the face
    // by at least 0.4.
    const double lo[3] = {2, -5, 0}, hi[3] = {3, 5, 3};
    box(lo, hi, PHYS_CAT_BUILDING);
    fpFPSSetOwnHeading(model.get(), 3.14159265358979 / 2); // facing +x
    fpFPSControlInput(1, 2052, 0);
    fpFPSApplyControls();
    tick(50);
    EXPECT_LT(pos()[0], 2 - 0.4) << "walked into the wall";
    EXPECT_GT(pos()[0], 1.2);
}

TEST_F(Soldier, OfflineTheStepClimbsTowardTheGroundAheadKeepingItsLength)
{
    floor();
    // The block begins at y = 0.05 and is 0.3 high. A step of 4 * 0.02 = 0.08 from y = 0 reaches
    // past its edge, so the ground ahead is higher than the ground underfoot.
    const double lo[3] = {-5, 0.05, -1}, hi[3] = {5, 5, 0.3};
    box(lo, hi, PHYS_CAT_GROUND);
    pos()[0] = 1;
    pos()[1] = 0;
    fpFPSSetOwnHeading(model.get(), 3.14159265358979); // forward is +y
    double v[3] = {0, 4, 0};
    // The velocity array is both input and output: the step turns it upward in place, and its
    // length must still be 4 afterwards.
    fpFPSMoveStepOffline(model.get(), v, 0.02);
    const double dx = pos()[0] - 1, dy = pos()[1], dz = pos()[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.08, 1e-9) << "the step keeps its length";
    EXPECT_GT(dz, 0) << "turned up toward the contact";
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 4, 1e-9);
    EXPECT_NEAR(fpFPSGetState().speedFactor, 0, 1e-9) << "a level step against an upward normal";
    // No speed: nothing moves.
    double still[3] = {0, 0, 0};
    const double x = pos()[0];
    fpFPSMoveStepOffline(model.get(), still, 0.02);
    EXPECT_EQ(pos()[0], x);
}

} // namespace
