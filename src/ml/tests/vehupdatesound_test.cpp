// Others' shots heard from afar: a wave sound with a distant twin is heard as the twin when the
// muzzle lies far in front of the eye, as itself near, and not at all past a mile.
#include "ml/vehupdate.h"

#include "app/cam.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "sound/sndslot.h"
#include "sound/tests/sound_fixture.h"
#include "ui/ui.h"
#include "veh/vehtype.h"

#include <filesystem>
#include <fstream>

namespace {

class DistantShots : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        dir_ = ::testing::TempDir() + "distant_" + std::to_string(getpid());
        std::filesystem::create_directories(dir_);
        for (const char* name : {"/shot.wav", "/shot_distant.wav"}) {
            std::ofstream f(dir_ + name, std::ios::binary);
            const unsigned char wav[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                         16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0, 2, 0, 16, 0,
                                         'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0};
            f.write(reinterpret_cast<const char*>(wav), sizeof wav);
        }
        fsSetLooseDataDir(dir_);
        ASSERT_TRUE(startDummy());
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        persResetCrewConditions();
        sndSlotInit();
        // The eye at the origin looking north (the render frame's y is the world's).
        CamViewPoint view{};
        view.zAxis = Vec3f{0, 1, 0};
        camSetViewPoint(view);
    }
    void TearDown() override
    {
        camSetViewPoint(CamViewPoint{});
        sndSlotFreeAll();
        uiSetInGameStandIn(false);
        SoundTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // The names of the slots playing.
    static std::vector<std::string> playing()
    {
        std::vector<std::string> out;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse)
                out.push_back(s->name);
        return out;
    }
    std::string dir_;
};

TEST_F(DistantShots, TheTwinIsHeardFarAwayAndNothingPastAMile)
{
    struct Row {
        double north;
        std::vector<std::string> heard;
    } rows[] = {
        {100, {"shot.wav"}},
        {1000, {"shot_distant.wav"}},
        {2000, {}},
    };
    for (const Row& r : rows) {
        const double at[3] = {0, r.north, 0};
        vehupdatePlayDistantSounds("shot.wav", nullptr, at, VEH_TYPE_GROUND);
        EXPECT_EQ(playing(), r.heard) << r.north << " m ahead";
        sndSlotFreeAll();
        sndSlotInit();
    }
}

} // namespace
