// The third-person soldier's timing file, surface sound files and bone hit locations, written
// here into a private data folder beside a copy of the writer's trooper skeleton.
#include "char_fixture.h"

#include "character/fpkits.h"
#include "character/fptpsdata.h"
#include "character/fpweapon.h"
#include "character/tslanim.h"
#include "character/tsltps.h"

#include "core/rand.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

using namespace chartest;

namespace {

namespace sfs = std::filesystem;

// Swaps the fixture folder for a private temporary one that each test fills itself. The process id
// in its name keeps test programs running side by side apart.
class SoldierData : public CharTest {
protected:
    void SetUp() override
    {
        // Has to come first: the base points the loose data folder at the fixtures, and the
        // redirect below would otherwise be overwritten.
        CharTest::SetUp();
        dir_ = sfs::temp_directory_path() / ("vy7_soldierdata_" + std::to_string(getpid()));
        sfs::create_directories(dir_ / "vehicles" / "ground" / "groundman" / "surfaces");
        sfs::create_directories(dir_ / "tslData" / "TPS");
        fsSetLooseDataDir(dir_.string());
        // The hit classes are a global table, so what another test loaded would look like a result
        // of this one.
        for (int32_t& c : tslHitLocationClasses)
            c = 0;
        fpTPSGetTimings() = fpTPSTimings{};
    }
    void TearDown() override
    {
        for (int32_t& c : tslHitLocationClasses)
            c = 0;
        tslTPSGetData() = tslTPSData{};
        CharTest::TearDown();
        // Removed last, once the model layer that reads from it is down.
        sfs::remove_all(dir_);
    }
    void write(const sfs::path& relative, const std::string& text)
    {
        // The parent folder must exist already, since an output stream does not create it and a
        // failed open goes unnoticed here. Binary mode keeps the line ends as written.
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }
    void skeleton(const char* fixture)
    {
        // Puts a fixture under the name the loader asks for. Overwriting lets a test change the
        // skeleton half way, but the model layer has to be restarted before the new file is seen.
        sfs::copy_file(sfs::path(CHAR_FIXTURE_DIR) / "tslData" / fixture, dir_ / "tslData" / "TPS" / "Inf_BaseSkeleton.tsl",
                       sfs::copy_options::overwrite_existing);
    }
    sfs::path dir_;
};

TEST_F(SoldierData, TimingFileValuesAndHitLocations)
{
    // Key names match whatever their case, as TOSTANDWEIGHT shows, and the blanks around "=" are
    // optional. Of the six boneLoc lines only "38 4" is accepted; the others include a negative
    // bone, a class of 5, a missing class and trailing text.
    write("vehicles/ground/groundman/tpsData.txt", "# timings\n"
                                                    "toProneInTime = 0.5\n"
                                                    "TOSTANDWEIGHT = 0.75\n"
                                                    "fireHoldTime=2\n"
                                                    "waterSound = sounds\\troop\\water.wav\n"
                                                    "waterSoundHalfDistance = 4\n"
                                                    "waterSoundMaxDistance = 40\n"
                                                    "deathSoundFMin = 3\n"
                                                    "deathSoundFMax = 90\n"
                                                    "boneLoc = 38 4\n"
                                                    "boneLoc = 39 0\n"
                                                    "boneLoc = -1 2\n"
                                                    "boneLoc = 5 5\n"
                                                    "boneLoc = 7\n"
                                                    "boneLoc = 8 1 x\n"
                                                    "somethingElse = 1\n");
    LogCapture log;
    fpLoadPostureTimings();
    const std::string text = log.text();
    const fpTPSTimings& t = fpTPSGetTimings();
    EXPECT_EQ(t.toProneInTime, 0.5f);
    EXPECT_EQ(t.toStandWeight, 0.75f);
    EXPECT_EQ(t.fireHoldTime, 2.0f);
    EXPECT_STREQ(t.waterSound, "sounds\\troop\\water.wav");
    EXPECT_EQ(tslHitLocationClasses[38], 4);
    // The angle brackets are part of the logged text, so ">7<" matches that whole value and not a
    // 7 inside another message.
    for (const char* bad : {">39 0<", ">-1 2<", ">5 5<", ">7<", ">8 1 x<"})
        EXPECT_NE(text.find(std::string("Bad data passed to fpTPSDataReadHitLocation .. ") + bad), std::string::npos)
            << bad << "\n" << text;
    // A refused line must leave its cell alone, here at the 0 from SetUp.
    EXPECT_EQ(tslHitLocationClasses[5], 0);
    EXPECT_EQ(tslHitLocationClasses[8], 0);
    EXPECT_EQ(text.find("somethingElse"), std::string::npos) << "other keys are ignored quietly";
    // What the trooper animation reads.
    const tslTPSData& d = tslTPSGetData();
    // Loading the timings also hands the sound values to the data the trooper animation reads,
    // under shorter names.
    EXPECT_EQ(d.waterSound, "sounds\\troop\\water.wav");
    EXPECT_EQ(d.waterMin, 4.0f);
    EXPECT_EQ(d.waterMax, 40.0f);
    EXPECT_EQ(d.deathSoundMin, 3.0f);
    EXPECT_EQ(d.deathSoundMax, 90.0f);
}

TEST_F(SoldierData, SurfaceFilesFillTheirCells)
{
    // The number in the file name is the surface index, so this fills surface 0 and the next file
    // surface 7. Key case does not matter here either.
    write("vehicles/ground/groundman/surfaces/surface_00.txt", "FPSCRAWLSOUND = crawl.wav\n"
                                                                "fpsTrotAimSound = trotaim.wav\n"
                                                                "tpsCreepSound = creep.wav\n"
                                                                "tpsCreepAimSound = creepaim.wav\n"
                                                                "tpsTrotLeftStep = left.wav\n"
                                                                "tpsTrotAimRightStep = walkright.wav\n"
                                                                "tpsSprintSoundMaxDistance = 55\n"
                                                                "tpsCrawlSoundHalfDistance = 3.5\n"
                                                                "tpsSprintAimSound = nothing.wav\n"
                                                                "tpsSwimSound = nothing.wav\n");
    // The same two creep lines as in surface 0 but in the opposite order. The plain key writes
    // forward and backward, the aim key only forward, so the later line decides what forward
    // holds: creepaim.wav on surface 0, creep.wav here.
    write("vehicles/ground/groundman/surfaces/surface_07.txt", "tpsCreepAimSound = creepaim.wav\n"
                                                                "tpsCreepSound = creep.wav\n");
    // Surface 3 has no file, so this text can only vanish if the load empties the whole table
    // first.
    tslTPSGetData().surfaces[3].loop[0][0] = "stale.wav";
    fpLoadSurfaceSounds();
    const tslTPSData& d = tslTPSGetData();
    EXPECT_STREQ(fpGetSurfaceFirstPerson(0).sounds[FP_SURFACE_CRAWL], "crawl.wav");
    EXPECT_STREQ(fpGetSurfaceFirstPerson(0).sounds[FP_SURFACE_TROT_AIM], "trotaim.wav");
    // An unset first-person sound is a null pointer, while an unset third-person one is an empty
    // string.
    EXPECT_EQ(fpGetSurfaceFirstPerson(0).sounds[FP_SURFACE_SPRINT], nullptr);
    const tslTPSSurfaceSounds& s0 = d.surfaces[0];
    EXPECT_EQ(s0.loop[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_FORWARD], "creepaim.wav") << "the later aim line wins";
    EXPECT_EQ(s0.loop[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_BACKWARD], "creep.wav") << "aim sets only forward";
    EXPECT_EQ(d.surfaces[7].loop[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_FORWARD], "creep.wav");
    // One trot key fills three moves, and the last index is the foot, 0 for left. The trot aim key
    // goes to the walk move instead, so there only the right foot, 1, is set.
    for (int m : {TPS_MOVETYPE_FORWARD, TPS_MOVETYPE_BACKWARD, TPS_MOVETYPE_TURN})
        EXPECT_EQ(s0.step[TPS_POSETYPE_STAND][m][0], "left.wav");
    EXPECT_EQ(s0.step[TPS_POSETYPE_STAND][TPS_MOVETYPE_WALK][0], "");
    EXPECT_EQ(s0.step[TPS_POSETYPE_STAND][TPS_MOVETYPE_WALK][1], "walkright.wav");
    // A single sprint distance serves both standing and crouching; in the same way the crawl
    // distance serves both directions when prone.
    EXPECT_EQ(s0.loopMax[TPS_POSETYPE_STAND][TPS_MOVETYPE_SPRINT], 55.0f);
    EXPECT_EQ(s0.loopMax[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_SPRINT], 55.0f);
    EXPECT_EQ(s0.loopMin[TPS_POSETYPE_PRONE][TPS_MOVETYPE_FORWARD], 3.5f);
    EXPECT_EQ(s0.loopMin[TPS_POSETYPE_PRONE][TPS_MOVETYPE_BACKWARD], 3.5f);
    EXPECT_EQ(s0.loop[TPS_POSETYPE_STAND][TPS_MOVETYPE_SPRINT], "") << "sprint has no aim words";
    EXPECT_EQ(d.surfaces[3].loop[0][0], "") << "every surface starts empty";
}

TEST_F(SoldierData, BonesAreClassifiedByName)
{
    // The expected classes here are 0 for the head, 1 for the spine, 2 for a finger, 3 for a toe,
    // and -1 for a bone that has no class.
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 L Toe0"), 3);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 HeadNub"), 0);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01"), -1);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 R Finger1"), 2);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 Spine2"), 1);
    EXPECT_EQ(tslHitClassOfBoneName("bip01 head"), -1) << "names compare by case";

    // Without a skeleton the table keeps what the timing file set.
    tslHitLocationClasses[2] = 4;
    // No skeleton has been copied yet, so the load fails and the table must stay untouched.
    tslClassifyHitBones();
    EXPECT_EQ(tslHitLocationClasses[2], 4);

    skeleton("trooper.tsl");
    tslKill();  // forgets the failed load
    tslInit();
    tslClassifyHitBones();
    EXPECT_EQ(tslHitLocationClasses[0], -1);   // Bip01
    EXPECT_EQ(tslHitLocationClasses[1], 1);    // Pelvis
    EXPECT_EQ(tslHitLocationClasses[2], 3) << "the skeleton overwrites the timing file";
    EXPECT_EQ(tslHitLocationClasses[15], 2);   // L Hand
    EXPECT_EQ(tslHitLocationClasses[19], 0);   // HeadNub
    EXPECT_EQ(tslHitLocationClasses[27], 3);   // L Toe0
    EXPECT_EQ(tslHitLocationClasses[38], -1);  // Prop2
    // The skeleton is needed only for its bone names, so it must not stay in the pool.
    EXPECT_EQ(tslGetPoolCounts().models, 0) << "the skeleton model is released";

    // A skeleton of more bones than the table: the first 60, logged.
    skeleton("big250.tsl");
    // The first skeleton is already cached under this name; without the restart the replaced file
    // would not be read.
    tslKill();
    tslInit();
    // A marker in the last of the 60 cells. It must turn into -1, which shows that the loop
    // reaches the end of the table.
    tslHitLocationClasses[59] = 4;
    LogCapture log;
    tslClassifyHitBones();
    EXPECT_NE(log.text().find("the first 60 are classified"), std::string::npos);
    EXPECT_EQ(tslHitLocationClasses[59], -1);
}

} // namespace

namespace {

// Adds the folders for blend files and one animation that they all share, so a test only has to
// name the blends it wants.
class BlendTable : public SoldierData {
protected:
    void SetUp() override
    {
        SoldierData::SetUp();
        for (const char* folder : {"tslData/TPS/blends", "tslData/TPS/animations", "tslData/TPS/mixins/twitches/stand",
                                   "tslData/TPS/mixins/twitches/kneel", "tslData/TPS/mixins/twitches/prone",
                                   "tslData/TPS/mixins/twitches/swim", "tslData/TPS/mixins/deaths"})
            sfs::create_directories(dir_ / folder);
        sfs::copy_file(sfs::path(CHAR_FIXTURE_DIR) / "tslData" / "anim" / "walk.tsl",
                       dir_ / "tslData" / "TPS" / "animations" / "walk.tsl");
    }
    void TearDown() override
    {
        // Has to run before the base TearDown, which overwrites the data holding the blend
        // pointers; after that they could no longer be released.
        tslFreeBlendSets();
        SoldierData::TearDown();
    }
    void blend(const std::string& relative) { write(sfs::path("tslData") / "TPS" / relative, "anim walk.TSL 1\nend\n"); }
    void twitches()
    {
        // Three variants each for standing and prone, then one each for kneeling and swimming. The
        // expected twitch counts depend on these numbers.
        for (int i = 1; i <= 3; ++i) {
            blend("mixins/twitches/stand/twitchstand" + std::to_string(i) + ".txt");
            blend("mixins/twitches/prone/twitchprone" + std::to_string(i) + ".txt");
        }
        blend("mixins/twitches/kneel/twitchkneel1.txt");
        blend("mixins/twitches/swim/twitchswim1.txt");
    }
};

TEST_F(BlendTable, KeysWordsFallbacksAndTheMixins)
{
    skeleton("trooper.tsl");
    blend("blends/stand_forward_rifle_ready.txt");
    blend("blends/stand_forward_any_ready.txt");
    blend("blends/swim_straferight_garand_para.txt");
    // Differs from a real blend by its ending. It must be passed over, so the table ends up with
    // three entries.
    blend("blends/Stand_Forward_SMG_ready.txt.bak");
    twitches();
    blend("mixins/deaths/death_para.txt");
    LogCapture log;
    EXPECT_EQ(tslLoadBlendSets(), 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("Blend type bits used = 20"), std::string::npos);
    const tslTPSData& d = tslTPSGetData();
    // Twitches and the parachute death are kept in fields of their own and do not count as table
    // entries.
    EXPECT_EQ(d.blends.size(), 3u);
    EXPECT_EQ(d.blends.count(tslBlendKey(0, 3, 0, 1, 0)), 1u);
    // The key packs its parts by shifts: the last word from bit 0, the weapon from bit 4, the move
    // from 11, the pose from 15 and the weapon mark at 18. Move 3 with last word 1 gives 6145.
    EXPECT_EQ(tslBlendKey(0, 3, 0, 1, 0), (3u << 11) | 1u);
    // The largest parts together: 262144 + 131072 + 26624 + 656 + 13 = 420509. Overlapping fields
    // would show up as a different sum.
    EXPECT_EQ(tslBlendKey(4, 13, 41, 13, 1), (1u << 18) | (4u << 15) | (13u << 11) | (41u << 4) | 13u);
    tslAnimationBlend* rifle = tslFindBlendSet(0, 3, TPS_WEAPONTYPE_RIFLE, 1, 0);
    tslAnimationBlend* any = tslFindBlendSet(0, 3, TPS_WEAPONTYPE_ANY, 1, 0);
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(any, nullptr);
    EXPECT_NE(rifle, any);
    EXPECT_STREQ(rifle->name, "stand_forward_rifle_ready.txt");
    // There is no file for this type, so the lookup tries the same pose and move again with the
    // type "any".
    EXPECT_EQ(tslFindBlendSet(0, 3, TPS_WEAPONTYPE_SMG, 1, 0), any) << "the any fallback";
    // The last argument says whether the third is a weapon type (0) or an identifier (1).
    // Identifiers have no "any" entry to fall back on, so the caller must handle null.
    EXPECT_EQ(tslFindBlendSet(0, 3, TPS_WEAPONTYPE_SMG, 1, 1), nullptr) << "no fallback for a weapon";
    EXPECT_NE(tslFindBlendSet(4, 13, 41, 13, 1), nullptr) << "weapon 41 by its short name";
    EXPECT_EQ(tslFindBlendSet(4, 13, 41, 13, 0), nullptr);
    ASSERT_NE(d.paraDeath, nullptr);
    // Indexed by pose: 4 is swimming, and pose 3 has no twitches.
    const int counts[5] = {3, 1, 3, 0, 1};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(d.twitchCount[p], counts[p]);
        // Slots past the count must be null as well, so code that tests the pointer and code that
        // uses the count agree.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.twitches[p][i] != nullptr, i < counts[p]) << p << " " << i;
    }
    EXPECT_EQ(tslGetPoolCounts().models, 0) << "the skeleton instance is released";
    tslFreeBlendSets();
    EXPECT_TRUE(d.blends.empty());
    EXPECT_EQ(d.paraDeath, nullptr);
    EXPECT_EQ(tslGetPoolCounts().blends, 0) << "the table owned its blends";
}

// The index is the first-person weapon kind. Kinds run from 0 to 14; entry 15 and the call with -1
// check that values outside give group 0.
TEST(WeaponGroups, ByFirstPersonKind)
{
    const int a[16] = {1, 2, 1, 3, 0, 4, 0, 5, 2, 1, 0, 6, 0, 6, 0, 0};
    const int b[16] = {1, 1, 1, 2, 0, 2, 0, 0, 1, 1, 0, 2, 0, 2, 0, 0};
    for (int kind = 0; kind < 16; ++kind) {
        EXPECT_EQ(fpTPSWeaponGroupA(kind), a[kind]) << kind;
        EXPECT_EQ(fpTPSWeaponGroupB(kind), b[kind]) << kind;
    }
    EXPECT_EQ(fpTPSWeaponGroupA(-1), 0);
}

TEST(WeaponKinds, ConvertedToThirdPersonTypes)
{
    // SMG, satchel, rifle, automatic pistol, grenade, revolver, item, knife, LMG, (rifle grenade),
    // ATR, light mortar, build, automatic rifle, rocket.
    const int type[15] = {1, 5, 0, 2, 3, 2, 4, 7, 8, 4, 9, 11, 12, 0, 13};
    for (int kind = 0; kind < 15; ++kind) {
        // A fresh capture for each kind, so one kind's message is not taken for another's.
        LogCapture log;
        EXPECT_EQ(fpTPSConvertWeaponTypes(kind), type[kind]) << kind;
        const bool logged = log.text().find("fpTPSConvertWeaponTypes: Invalid weapon type passed") != std::string::npos;
        // Kinds 6 and 9 both give 4, but 9 has no third-person type of its own and is logged. The
        // message is what tells the fallback from a real match.
        EXPECT_EQ(logged, kind == FPS_WEAPONTYPE_RIFLE_GRENADE) << kind;
    }
    for (int kind : {-1, 15, 1 << 30}) {
        // Values outside the table must be caught before they are used as an index; they answer
        // the empty type and log the number.
        LogCapture log;
        EXPECT_EQ(fpTPSConvertWeaponTypes(kind), TPS_WEAPONTYPE_EMPTY) << kind;
        EXPECT_NE(log.text().find("Invalid weapon type passed " + std::to_string(kind) + "!"), std::string::npos);
    }
}

TEST_F(BlendTable, TrooperModelNamesWithTheSkeleton)
{
    skeleton("trooper.tsl");
    twitches();
    tslTPSData& d = tslTPSGetData();
    // Body type 5 is not among the real ones, so finding it gone shows that old entries do not
    // survive a load.
    d.bodyPaths[5] = {"stale", "", "", "", ""};
    EXPECT_EQ(tslLoadBlendSets(), 1);
    EXPECT_EQ(d.skeletonPath, "TPS\\Inf_BaseSkeleton");
    EXPECT_EQ(d.damagePath, "TPS\\meshes\\damage\\damagemodel");
    EXPECT_EQ(d.chutePath, "TPS\\meshes\\chute\\chute");
    EXPECT_EQ(d.facesPath, "TPS/meshes/faces/faces");
    EXPECT_EQ(d.defaultBlends[0], "TPS\\blends\\stand\\idle\\ui\\relaxed.txt");
    EXPECT_EQ(d.defaultBlends[1], "TPS\\blends\\stand\\idle.txt");
    // Bodies: 13 types, five levels but four for the Americans; the table is emptied first.
    EXPECT_EQ(d.bodyPaths.size(), 13u);
    EXPECT_EQ(d.bodyPaths.count(5), 0u);
    EXPECT_EQ(d.bodyPaths.at(0)[0], "TPS\\meshes\\british_inf\\inf_uk_lod1");
    EXPECT_EQ(d.bodyPaths.at(21)[4], "TPS\\meshes\\para_us\\para_us_lod5");
    EXPECT_EQ(d.bodyPaths.at(18)[3], "TPS\\meshes\\american_inf\\inf_us_lod4");
    // Type 18 has four detail levels, and the unused fifth is an empty path. Code that walks the
    // levels has to expect that.
    EXPECT_EQ(d.bodyPaths.at(18)[4], "");
    // Weapons: carried and alternate lists.
    EXPECT_EQ(d.weaponPaths.size(), 63u) << "every identifier but 0 and 20";
    EXPECT_EQ(d.weaponPaths.count(20), 0u);
    EXPECT_EQ(d.weaponPaths.at(64)[1], "TPS\\meshes\\mg42\\mg342");
    // The second path is optional. Identifier 28 has none in the carried list but does have one in
    // the alternate list.
    EXPECT_EQ(d.weaponPaths.at(28)[1], "");
    EXPECT_EQ(d.altWeaponPaths.at(28)[1], "TPS\\meshes\\mills-rg\\mills-2");
    EXPECT_EQ(d.altWeaponPaths.at(53)[0], "TPS\\meshes\\piat\\piat");
    EXPECT_EQ(d.altWeaponPaths.at(42)[1], "");
    // Not every carried weapon has an alternate, so a lookup by identifier has to allow for a
    // missing entry.
    EXPECT_EQ(d.altWeaponPaths.count(41), 0u);
    EXPECT_EQ(d.altWeaponPaths.size(), 16u);
    // Mount points: the left-hand flag exactly where the hand is the left one.
    const int left[15] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    // Read together with the array above: type 11 has both flags set, type 10 only the left-hand
    // one.
    const int second[15] = {1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    for (int type = 0; type < 15; ++type) {
        EXPECT_EQ(d.mountLeft[type], left[type]) << type;
        EXPECT_EQ(d.mountSecond[type], second[type]) << type;
    }
    EXPECT_EQ(d.mountBone[11], "MortarConnect");
    EXPECT_EQ(d.mountHand[11], "lthand");
    EXPECT_EQ(d.mountBone[4], "");
    EXPECT_EQ(d.mountHand[14], "");
    EXPECT_EQ(d.mountBone[9], "lmgattach");
    EXPECT_EQ(tslGetPoolCounts().models, 0) << "the model loads only fill the file cache";
}

// The default blends become the base and interface poses and the faces model stays loaded, all
// of them until the shutdown's release.
TEST_F(BlendTable, DefaultBlendsAndTheFacesLiveUntilTheRelease)
{
    skeleton("trooper.tsl");
    twitches();
    // The shared folder tree does not include this path, and writing a file would not create it.
    sfs::create_directories(dir_ / "tslData" / "TPS" / "blends" / "stand" / "idle" / "ui");
    blend("blends/stand/idle.txt");
    blend("blends/stand/idle/ui/relaxed.txt");
    sfs::create_directories(dir_ / "tslData" / "TPS" / "meshes" / "faces");
    // The load only needs some valid model under this name, so the kit fixture serves as the
    // faces.
    sfs::copy_file(sfs::path(CHAR_FIXTURE_DIR) / "tslData" / "kit.tsl", dir_ / "tslData" / "TPS" / "meshes" / "faces" / "faces.tsl");
    const int models = tslGetPoolCounts().models;
    EXPECT_EQ(tslLoadBlendSets(), 1);
    tslTPSData& d = tslTPSGetData();
    ASSERT_NE(d.basePose, nullptr);
    ASSERT_NE(d.interfacePose, nullptr);
    EXPECT_STREQ(d.basePose->name, "idle.txt");
    EXPECT_STREQ(d.interfacePose->name, "relaxed.txt");
    ASSERT_NE(d.faces, nullptr);
    EXPECT_EQ(tslGetPoolCounts().models, models + 1) << "the faces alone; the skeleton instance is released";
    EXPECT_TRUE(d.blends.empty()) << "the default blends are not table entries";
    // One release must drop the poses, the faces and the blends and leave null pointers, because
    // the data object lives on and is loaded a second time below.
    tslFreeBlendSets();
    EXPECT_EQ(d.basePose, nullptr);
    EXPECT_EQ(d.interfacePose, nullptr);
    EXPECT_EQ(d.faces, nullptr);
    EXPECT_EQ(tslGetPoolCounts().models, models);
    EXPECT_EQ(tslGetPoolCounts().blends, 0);
    // Without the default blends the start-up goes on: soldiers start without a base pose.
    sfs::remove(dir_ / "tslData" / "TPS" / "blends" / "stand" / "idle.txt");
    sfs::remove(dir_ / "tslData" / "TPS" / "blends" / "stand" / "idle" / "ui" / "relaxed.txt");
    // The faces file is still there, so only the two poses are missing; the load reports success
    // all the same.
    EXPECT_EQ(tslLoadBlendSets(), 1);
    EXPECT_EQ(d.basePose, nullptr);
    EXPECT_EQ(d.interfacePose, nullptr);
    EXPECT_NE(d.faces, nullptr);
}

// Every weapon identifier but 0 gets an entry of its record's kind; earlier entries go.
TEST(WeaponTable, FromTheWeaponRecords)
{
    tslTPSData& d = tslTPSGetData();
    // An entry for identifier 0, which the fill never makes. It has to be gone afterwards.
    d.weapons[0] = {FPS_WEAPONTYPE_LMG, 1, 1};
    for (int id = 0; id < NUM_WEAPONS; ++id)
        fpResetWeaponData(fpWeaponData(id));
    fpWeaponData(18)->weaponType = FPS_WEAPONTYPE_LMG;
    fpWeaponData(64)->weaponType = FPS_WEAPONTYPE_ROCKET;
    fpWeaponData(1)->weaponType = FPS_WEAPONTYPE_SMG;
    tslFillWeaponTable();
    EXPECT_EQ(d.weapons.size(), 64u);
    EXPECT_EQ(d.weapons.count(0), 0u);
    EXPECT_EQ(d.weapons.at(18).kind, FPS_WEAPONTYPE_LMG);
    EXPECT_EQ(d.weapons.at(64).kind, FPS_WEAPONTYPE_ROCKET);
    EXPECT_EQ(d.weapons.at(1).kind, FPS_WEAPONTYPE_SMG);
    // Nothing set a kind for record 2, so it still gets an entry, with the kind 0 a reset leaves.
    EXPECT_EQ(d.weapons.at(2).kind, 0);
    // This test has no fixture to clean up after it, so it resets the global records and the table
    // itself.
    for (int id = 0; id < NUM_WEAPONS; ++id)
        fpResetWeaponData(fpWeaponData(id));
    d = tslTPSData{};
}

TEST_F(BlendTable, WordsAndWithoutASkeletonNothingIsBound)
{
    EXPECT_STREQ(tslPoseWord(4), "swim");
    EXPECT_STREQ(tslMoveWord(7), "leanleft");
    EXPECT_STREQ(tslWeaponTypeWord(14), "any");
    EXPECT_STREQ(tslPointWord(0), "relax");
    // One past the last word gives null, so callers can stop there but must not print the result
    // unchecked.
    EXPECT_EQ(tslPointWord(14), nullptr);
    const char* emotes[] = {"double", "getdown", "halt",   "moveout", "ammo",  "jump",  "salute",
                            "salute", "salute",  "salute", "gesture", "cheer", "laugh", "attention"};
    // Emotes 6 to 9 share the word "salute", so a word cannot be turned back into a single emote
    // number.
    for (int e = 0; e < 14; ++e)
        EXPECT_STREQ(fpTPSEmoteWord(e), emotes[e]) << e;
    EXPECT_EQ(fpTPSEmoteWord(14), nullptr);
    EXPECT_EQ(fpTPSEmoteWord(-1), nullptr);
    blend("blends/stand_forward_rifle_ready.txt");
    LogCapture log;
    // A missing skeleton still returns 1, so the return value does not tell whether blends exist;
    // the log and the empty table do. The blend file written above must not be bound.
    EXPECT_EQ(tslLoadBlendSets(), 1);
    EXPECT_NE(log.text().find("no skeleton TPS\\Inf_BaseSkeleton; no blends loaded"), std::string::npos);
    EXPECT_TRUE(tslTPSGetData().blends.empty());
    EXPECT_TRUE(tslTPSGetData().skeletonPath.empty()) << "no soldier model can be built";
    EXPECT_TRUE(tslTPSGetData().facesPath.empty());
    EXPECT_TRUE(tslTPSGetData().altWeaponPaths.empty());
    EXPECT_TRUE(tslTPSGetData().bodyPaths.empty());
    EXPECT_TRUE(tslTPSGetData().weaponPaths.empty());
}

} // namespace

namespace {

// Builds soldiers by hand, with just a vehicle type and a skeleton model, and gives them kits from
// XML that each test writes. The type's Id selects the kit.
class Kits : public SoldierData {
protected:
    void SetUp() override
    {
        SoldierData::SetUp();
        for (const char* f : {"trooper.tsl", "kit.tsl", "weapon.tsl"})
            sfs::copy_file(sfs::path(CHAR_FIXTURE_DIR) / "tslData" / f, dir_ / "tslData" / f);
        // The kit file is read once until cleared, so tables from another test would otherwise
        // stay in force.
        fpKitClear();
        strcpy(type_.Id, "rifleman");
        vehicle_.type = &type_;
    }
    void TearDown() override
    {
        // The skeletons go back before the kit tables are cleared and before the base shuts the
        // model layer down.
        for (tslAnimTrooper& t : soldiers_)
            tslReleaseModel(t.skeletonModel);
        fpKitClear();
        SoldierData::TearDown();
    }
    void kits(const std::string& xml)
    {
        write("vehicles/ground/groundman/kits.xml", xml);
        // Forced, so a second call within a test replaces the tables instead of being ignored.
        fpKitLoad(true);
    }
    tslAnimTrooper& soldier()
    {
        // A deque keeps references to earlier soldiers valid when it grows at the end; a vector
        // could move them and break the references tests hold.
        soldiers_.emplace_back();
        tslAnimTrooper& t = soldiers_.back();
        t.vehicle = &vehicle_;
        t.skeletonModel = tslLoadModel("trooper@0", nullptr, nullptr, 1, -1, 1);
        return t;
    }
    static const char* kitName(const tslAnimTrooper& t)
    {
        // The soldier stores a pointer into the kit table, so the name is found by comparing
        // addresses. "?" means that the pointer matches no current entry, as after a reload.
        for (const auto& [name, kit] : fpKitGetTables().kits)
            if (&kit == t.kitAttached)
                return name.c_str();
        return t.kitAttached ? "?" : "none";
    }
    // The process generator as the Windows run time has it.
    static int msvcRand(uint32_t* state)
    {
        *state = *state * 214013u + 2531011u;
        // Takes bits 16 to 30 of the state, so the result lies between 0 and 32767.
        return int((*state >> 16) & 0x7fff);
    }
    VehicleType type_{};
    Vehicle vehicle_;
    std::deque<tslAnimTrooper> soldiers_;
};

// The lod of 300 on the outer element is the default for models and files that give none; "gun"
// sets 20 for its first file, and its second falls back to 300. "ghost" is not defined anywhere,
// to test references to unknown models.
constexpr char kDefinitions[] = "<models lod=\"300\">"
                                "<model name=\"vest\" path=\"kit\" attach=\"9\"/>"
                                "<model name=\"gun\" path=\"weapon\" attach=\"24\" lod=\"20\"><lod path=\"weapon@0\"/></model>"
                                "</models>"
                                "<object name=\"chest\" model=\"vest\"/>"
                                "<object name=\"back\" model=\"gun\"><model name=\"vest\"/><model name=\"ghost\"/></object>"
                                "<kit name=\"a\" object=\"chest\"/>"
                                "<kit name=\"b\" object=\"back\"/>"
                                "<kit name=\"c\" object=\"chest\"><object name=\"back\"/></kit>";

TEST_F(Kits, OneKitAlwaysAndThreeByTheGenerator)
{
    kits(std::string("<kits>") + kDefinitions + "<trooper id=\"rifleman\" kit=\"b\"/></kits>");
    for (int i = 0; i < 5; ++i) {
        tslAnimTrooper& t = soldier();
        fpKitAttach(&t);
        EXPECT_STREQ(kitName(t), "b");
        // The object lists two usable models, gun and vest, but a soldier gets only one of them.
        EXPECT_EQ(t.skeletonModel->attachments.size(), 1u);
    }
    kits(std::string("<kits>") + kDefinitions + "<trooper id=\"rifleman\" kit=\"a\"><kit name=\"b\"/><kit name=\"c\"/></trooper></kits>");
    // Both generators start from the same seed, so the copy can predict each choice. This holds
    // only while fpKitAttach draws in the expected order and number.
    randSeed(7);
    uint32_t state = 7;
    int seen[3] = {};
    for (int i = 0; i < 300; ++i) {
        tslAnimTrooper& t = soldier();
        fpKitAttach(&t);
        // Seed 7 gives the state 4029102, whose upper part is 61; 61 % 3 is 1, so the first
        // soldier wears kit "b".
        const int expected = msvcRand(&state) % 3;
        // Asserted, because after one mismatch the two generators may be out of step and later
        // failures would mean nothing.
        ASSERT_STREQ(kitName(t), expected == 0 ? "a" : expected == 1 ? "b" : "c") << i;
        ++seen[expected];
        // One draw for each object's model: a and b have one object, c two.
        for (int o = 0; o < (expected == 2 ? 2 : 1); ++o)
            msvcRand(&state);
        tslReleaseModel(t.skeletonModel);
        // Cleared so that TearDown does not release the same model again.
        t.skeletonModel = nullptr;
    }
    // The product is positive only if each kit came up at least once; with 300 draws it is at most
    // 1000000 and fits an int.
    EXPECT_GT(seen[0] * seen[1] * seen[2], 0);
}

TEST_F(Kits, DefinitionsLodsAndAttachment)
{
    kits(std::string("<kits>") + kDefinitions +
         "<object name=\"none\" model=\"ghost\"/><kit name=\"d\" object=\"none\"><object name=\"chest\"/></kit></kits>");
    const fpKitTables& k = fpKitGetTables();
    ASSERT_EQ(k.models.count("vest"), 1u);
    EXPECT_EQ(k.models.at("vest").files[0].lod, 300) << "the models element's lod";
    ASSERT_EQ(k.models.at("gun").files.size(), 2u);
    EXPECT_EQ(k.models.at("gun").files[0].lod, 20);
    EXPECT_EQ(k.models.at("gun").files[1].lod, 300);
    // "gun" and "vest" remain, and "ghost" is dropped while reading, so attaching never has to
    // choose an undefined model.
    EXPECT_EQ(k.objects.at("back").size(), 2u) << "an undefined model is skipped";

    // No trooper entry: the kit of the type's own name.
    strcpy(type_.Id, "c");
    tslAnimTrooper& t = soldier();
    // The "back" object draws between two models; the seed makes the run repeatable. The first
    // attachment comes from "chest", which has only the vest.
    randSeed(1);
    fpKitAttach(&t);
    EXPECT_STREQ(kitName(t), "c");
    ASSERT_EQ(t.skeletonModel->attachments.size(), 2u);
    tslModel* vest = t.skeletonModel->attachments[0];
    EXPECT_EQ(vest->lodFar, 300u);
    EXPECT_EQ(vest->attachedTo, t.skeletonModel);
    EXPECT_EQ(vest->attachTargetBone, 9);
    EXPECT_TRUE(vest->releasedWithCarrier) << "a dead soldier's body wears it on";
    fpKitRelease(&t);
    EXPECT_EQ(t.kitAttached, nullptr);
    EXPECT_TRUE(t.skeletonModel->attachments.empty());
    // The one model left is the soldier's own skeleton.
    EXPECT_EQ(tslGetPoolCounts().models, 1) << "the kit's models went back";

    // Neither an entry nor a kit of the name.
    strcpy(type_.Id, "nobody");
    tslAnimTrooper& u = soldier();
    fpKitAttach(&u);
    EXPECT_STREQ(kitName(u), "none");
    EXPECT_TRUE(u.skeletonModel->attachments.empty());
    // A null soldier must be accepted without harm.
    fpKitAttach(nullptr);

    // An object without models is passed over; the next still attaches.
    strcpy(type_.Id, "d");
    tslAnimTrooper& w = soldier();
    fpKitAttach(&w);
    EXPECT_STREQ(kitName(w), "d");
    // Kit "d" starts with an object whose only model is undefined; the vest from its second object
    // is the single attachment.
    EXPECT_EQ(w.skeletonModel->attachments.size(), 1u);
}

TEST_F(Kits, RedefinitionsEmptyObjectsAndBonesPastTheSkeleton)
{
    // "vest" is defined twice, with the object that uses it in between. The later definition wins
    // even for that earlier object: its bone is 39 and its path is "weapon".
    kits("<kits><model name=\"vest\" path=\"kit\" attach=\"9\"/>"
         "<object name=\"chest\" model=\"vest\"/>"
         "<model name=\"vest\" path=\"weapon\" attach=\"39\"/>"
         "<object name=\"nothing\" model=\"ghost\"/>"
         "<kit name=\"rifleman\" object=\"chest\"><object name=\"nothing\"/></kit></kits>");
    const fpKitTables& k = fpKitGetTables();
    EXPECT_EQ(k.models.at("vest").files[0].lod, 0) << "no lod anywhere: 0";
    EXPECT_EQ(k.objects.at("chest")[0]->attach, 39) << "the object sees the second definition";
    EXPECT_EQ(k.objects.at("chest")[0]->files[0].path, "weapon");
    tslAnimTrooper& t = soldier();
    LogCapture log;
    fpKitAttach(&t);
    EXPECT_NE(log.text().find("fpKitAttach: bone 39 of weapon is not on the soldier's model; skipped"),
              std::string::npos);
    // The kit pointer is set although nothing could be attached, so it says which kit was chosen
    // and not that models hang on the soldier.
    EXPECT_STREQ(kitName(t), "rifleman") << "a kit that attached nothing is still the kit";
    EXPECT_TRUE(t.skeletonModel->attachments.empty());
    // Its release clears whatever hangs on the soldier.
    tslModel* other = tslLoadModel("weapon", nullptr, nullptr, 1, -1, 1);
    // Attached directly, not by a kit. fpKitRelease() empties the whole attachment list, so
    // anything else the soldier should keep must be attached again afterwards.
    tslAttachModelChild(t.skeletonModel, other, 0, 0, 1);
    fpKitRelease(&t);
    EXPECT_TRUE(t.skeletonModel->attachments.empty());

    // A start-up after the shutdown's clear reads the file again.
    fpKitClear();
    // k refers to the live tables, so the clear shows through it without fetching them again.
    EXPECT_TRUE(k.kits.empty());
    fpKitLoad();
    EXPECT_EQ(k.kits.size(), 1u);
    write("vehicles/ground/groundman/kits.xml", "<kits/>");
    fpKitLoad();
    // The file now holds no kits, yet the earlier one remains: an unforced load after the first
    // does not look at the file.
    EXPECT_EQ(k.kits.size(), 1u) << "read once until cleared or forced";
}

} // namespace
