// The third-person soldier's timing file, surface sound files and bone hit locations, written
// here into a private data folder beside a copy of the writer's trooper skeleton.
#include "char_fixture.h"

#include "character/fptpsdata.h"
#include "character/tslanim.h"
#include "character/tsltps.h"

#include <filesystem>
#include <fstream>

using namespace chartest;

namespace {

namespace sfs = std::filesystem;

class SoldierData : public CharTest {
protected:
    void SetUp() override
    {
        CharTest::SetUp();
        dir_ = sfs::temp_directory_path() / ("vy7_soldierdata_" + std::to_string(getpid()));
        sfs::create_directories(dir_ / "vehicles" / "ground" / "groundman" / "surfaces");
        sfs::create_directories(dir_ / "tslData" / "TPS");
        fsSetLooseDataDir(dir_.string());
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
        sfs::remove_all(dir_);
    }
    void write(const sfs::path& relative, const std::string& text)
    {
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }
    void skeleton(const char* fixture)
    {
        sfs::copy_file(sfs::path(CHAR_FIXTURE_DIR) / "tslData" / fixture, dir_ / "tslData" / "TPS" / "Inf_BaseSkeleton.tsl",
                       sfs::copy_options::overwrite_existing);
    }
    sfs::path dir_;
};

TEST_F(SoldierData, TimingFileValuesAndHitLocations)
{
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
    for (const char* bad : {">39 0<", ">-1 2<", ">5 5<", ">7<", ">8 1 x<"})
        EXPECT_NE(text.find(std::string("Bad data passed to fpTPSDataReadHitLocation .. ") + bad), std::string::npos)
            << bad << "\n" << text;
    EXPECT_EQ(tslHitLocationClasses[5], 0);
    EXPECT_EQ(tslHitLocationClasses[8], 0);
    EXPECT_EQ(text.find("somethingElse"), std::string::npos) << "other keys are ignored quietly";
    // What the trooper animation reads.
    const tslTPSData& d = tslTPSGetData();
    EXPECT_EQ(d.waterSound, "sounds\\troop\\water.wav");
    EXPECT_EQ(d.waterMin, 4.0f);
    EXPECT_EQ(d.waterMax, 40.0f);
    EXPECT_EQ(d.deathSoundMin, 3.0f);
    EXPECT_EQ(d.deathSoundMax, 90.0f);
}

TEST_F(SoldierData, SurfaceFilesFillTheirCells)
{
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
    write("vehicles/ground/groundman/surfaces/surface_07.txt", "tpsCreepAimSound = creepaim.wav\n"
                                                                "tpsCreepSound = creep.wav\n");
    tslTPSGetData().surfaces[3].loop[0][0] = "stale.wav";
    fpLoadSurfaceSounds();
    const tslTPSData& d = tslTPSGetData();
    EXPECT_STREQ(fpGetSurfaceFirstPerson(0).sounds[FP_SURFACE_CRAWL], "crawl.wav");
    EXPECT_STREQ(fpGetSurfaceFirstPerson(0).sounds[FP_SURFACE_TROT_AIM], "trotaim.wav");
    EXPECT_EQ(fpGetSurfaceFirstPerson(0).sounds[FP_SURFACE_SPRINT], nullptr);
    const tslTPSSurfaceSounds& s0 = d.surfaces[0];
    EXPECT_EQ(s0.loop[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_FORWARD], "creepaim.wav") << "the later aim line wins";
    EXPECT_EQ(s0.loop[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_BACKWARD], "creep.wav") << "aim sets only forward";
    EXPECT_EQ(d.surfaces[7].loop[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_FORWARD], "creep.wav");
    for (int m : {TPS_MOVETYPE_FORWARD, TPS_MOVETYPE_BACKWARD, TPS_MOVETYPE_TURN})
        EXPECT_EQ(s0.step[TPS_POSETYPE_STAND][m][0], "left.wav");
    EXPECT_EQ(s0.step[TPS_POSETYPE_STAND][TPS_MOVETYPE_WALK][0], "");
    EXPECT_EQ(s0.step[TPS_POSETYPE_STAND][TPS_MOVETYPE_WALK][1], "walkright.wav");
    EXPECT_EQ(s0.loopMax[TPS_POSETYPE_STAND][TPS_MOVETYPE_SPRINT], 55.0f);
    EXPECT_EQ(s0.loopMax[TPS_POSETYPE_CROUCH][TPS_MOVETYPE_SPRINT], 55.0f);
    EXPECT_EQ(s0.loopMin[TPS_POSETYPE_PRONE][TPS_MOVETYPE_FORWARD], 3.5f);
    EXPECT_EQ(s0.loop[TPS_POSETYPE_STAND][TPS_MOVETYPE_SPRINT], "") << "sprint has no aim words";
    EXPECT_EQ(d.surfaces[3].loop[0][0], "") << "every surface starts empty";
}

TEST_F(SoldierData, BonesAreClassifiedByName)
{
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 L Toe0"), 3);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 HeadNub"), 0);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01"), -1);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 R Finger1"), 2);
    EXPECT_EQ(tslHitClassOfBoneName("Bip01 Spine2"), 1);
    EXPECT_EQ(tslHitClassOfBoneName("bip01 head"), -1) << "names compare by case";

    // Without a skeleton the table keeps what the timing file set.
    tslHitLocationClasses[2] = 4;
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
    EXPECT_EQ(tslGetPoolCounts().models, 0) << "the skeleton model is released";

    // A skeleton of more bones than the table: the first 60, logged.
    skeleton("big250.tsl");
    tslKill();
    tslInit();
    tslHitLocationClasses[59] = 4;
    LogCapture log;
    tslClassifyHitBones();
    EXPECT_NE(log.text().find("the first 60 are classified"), std::string::npos);
    EXPECT_EQ(tslHitLocationClasses[59], -1);
}

} // namespace
