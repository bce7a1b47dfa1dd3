// The first-person models from the fixture files of tools/tsl_fps.py on a started device: what a
// spawn loads, the once-a-tick update, the hidden-mesh list and a weapon that can't be attached.
#include "fps_fixture.h"

#include "character/fpvisloadout.h"
#include "character/fpanimsets.h"
#include "character/fpweapon.h"
#include "character/tslmodel.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "fps/fpsarms.h"
#include "phys/fptpsdeathcam.h"
#include "phys/fptpsragdoll.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "world/ob.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int g_draws = 0;
void countDraw(const tslDrawCall&) { ++g_draws; }

class Models : public fpsfix::Soldier {
protected:
    void SetUp() override
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("fps models test", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        fsSetMode(0);
        scnSetRenderPass(1);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetProjectionMatrix(identity);
        oglSetViewMatrix(identity);
        oglSetWorldMatrix(identity);
        tslInit();
        fpResetAnimationSets();
        fpFillAnimationSets();
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        FPSWeaponData* w = fpWeaponData(ENFIELD);
        w->weaponType = FPS_WEAPONTYPE_RIFLE;
        w->weaponModel = "FPS\\weapons\\rifle";
        w->weaponConnect = "gun-connect";
        w->weaponConnectTo = "rifle-control";
        w->clipModel = "FPS\\weapons\\rifleclip";
        w->clipConnect = "clip";
        w->clipConnectTo = "clip-connect";
        w->clipBullets = 5;
        fpsCounters() = FpsCounters{};
        // The soldier's kit gives him the rifle.
        std::snprintf(type.Id, sizeof type.Id, "%s", kKit);
        fpVisLoadouts()[kKit] = fpVisLoadout{kKit, -1, 0, 1.0f, {{ENFIELD, 0, 0, 0}}};
        Soldier::SetUp(); // spawns the soldier without the fixture files; the tests spawn again
        tslKill(); // forgets the files that spawn missed
        tslInit();
        fsSetLooseDataDir(FPS_FIXTURE_DIR);
        g_draws = 0;
        tslSetDrawHook(countDraw);
    }
    void TearDown() override
    {
        tslSetDrawHook(nullptr);
        Soldier::TearDown(); // releases the models
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        fpsCounters() = FpsCounters{};
        fpVisLoadouts().erase(kKit);
        fpResetAnimationSets();
        tslKill();
        fsSetLooseDataDir("");
        if (oglIsDeviceUp())
            oglKill();
        if (window_)
            platWindowDestroy(window_);
    }
    // Spawns again with the models loaded (the fixture's spawn is reset by Soldier::SetUp).
    bool respawn()
    {
        fpFPSDestroy(fpFPSRecordOf(&soldier));
        return fpFPSCreate(&soldier);
    }
    static FPSState& st() { return fpFPSGetState(); }
    static constexpr const char* kKit = "ModelsKit";
    PlatWindow* window_ = nullptr;
};

TEST_F(Models, ASpawnLoadsTheSetAndMapAndBinocularsGetNoWeaponModel)
{
    ASSERT_TRUE(respawn());
    EXPECT_TRUE(st().ready);
    EXPECT_NE(st().skeleton, nullptr);
    EXPECT_NE(st().armsModels[BRITISH_INFANTRY], nullptr);
    EXPECT_NE(st().legsModels[BRITISH_INFANTRY], nullptr);
    EXPECT_EQ(st().slotWeapons[7], MAP);
    EXPECT_EQ(st().slotWeapons[9], BINOCS);
    EXPECT_NE(st().weapons[ENFIELD].weapon, nullptr);
    EXPECT_NE(st().weapons[ENFIELD].clip, nullptr);
    EXPECT_EQ(st().weapons[MAP].weapon, nullptr);
    EXPECT_EQ(st().weapons[BINOCS].weapon, nullptr);
    EXPECT_EQ(st().weaponInUse, st().weapons[ENFIELD].weapon);
    EXPECT_EQ(st().legsInUse, nullptr) << "no legs in first person until seated";
    // The states' animations load where the sets name a file; the others stay empty.
    ASSERT_NE(st().weapons[ENFIELD].arms[IDLE], nullptr);
    EXPECT_STREQ(st().weapons[ENFIELD].arms[IDLE]->name, "arms-idle");
    EXPECT_NE(st().weapons[ENFIELD].weaponAnim[RELOAD], nullptr);
    EXPECT_EQ(st().weapons[ENFIELD].arms[SPRINT], nullptr);
    EXPECT_EQ(st().weaponState, IDLE);
    EXPECT_NE(st().controls[FPS_CONTROL_ARMS], nullptr) << "IDLE runs on the skeleton";
    // The weapon hangs on the skeleton's rifle-control bone.
    EXPECT_EQ(st().weaponInUse->attachedTo, st().skeleton);
    EXPECT_EQ(st().clipInUse->attachedTo, st().weaponInUse);
}

// The hand grenade has no model in the hand, but its set names the Mills bomb's arms: the throw
// plays its own animation on the skeleton, the wind-up another, and the state lasts the throw.
TEST_F(Models, TheGrenadesThrowPlaysItsArmsAnimation)
{
    fpWeaponData(MILLS36MK1)->weaponType = FPS_WEAPONTYPE_GRENADE;
    fpVisLoadouts()[kKit].weapons.push_back({MILLS36MK1, 2, 0, 0});
    ASSERT_TRUE(respawn());
    const FPSState::WeaponModels& m = st().weapons[MILLS36MK1];
    EXPECT_EQ(m.weapon, nullptr);
    ASSERT_NE(m.arms[THROW], nullptr);
    EXPECT_STREQ(m.arms[THROW]->name, "fire-arms-mills36mk1(20)");
    ASSERT_NE(m.arms[STAND_FIRE], nullptr);
    EXPECT_STREQ(m.arms[STAND_FIRE]->name, "charge-arms-mills36mk1(45)");
    fpFPSChangeState(MILLS36MK1, THROW, 0, 0);
    ASSERT_NE(st().controls[FPS_CONTROL_ARMS], nullptr) << "the throw runs on the skeleton";
    EXPECT_FALSE(tslIsControlComplete(st().controls[FPS_CONTROL_ARMS])) << "not over as it starts";
}

// The model load marks the soldier's trooper object and its child as his own body: the other
// objects, and no object, are not.
TEST_F(Models, TheLoadMarksTheOwnBody)
{
    OBJECT body{}, child{}, other{};
    body.child = &child;
    soldier.trooperObject = &body;
    EXPECT_FALSE(fpFPSIsOwnBody(&body)) << "not before the load";
    ASSERT_TRUE(respawn());
    EXPECT_TRUE(fpFPSIsOwnBody(&body));
    EXPECT_TRUE(fpFPSIsOwnBody(&child));
    EXPECT_FALSE(fpFPSIsOwnBody(&other));
    EXPECT_FALSE(fpFPSIsOwnBody(nullptr));
    soldier.trooperObject = nullptr;
}

// The load starts a new life: the death camera forgets the last one's body, eye and look-at.
TEST_F(Models, TheLoadResetsTheDeathCamera)
{
    DeathCameraState& cam = fpTPSDeathCameraState();
    alignas(8) static char lastBody[64];
    fpTPSSetOwnRagdoll(reinterpret_cast<fpTPSRagdoll*>(lastBody));
    cam.eye[0] = 12, cam.lookAt[1] = 7, cam.lastBody[2] = 3;
    cam.setUp = true;
    ASSERT_TRUE(respawn());
    EXPECT_EQ(fpTPSOwnRagdoll(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cam.eye[i], 0) << i;
        EXPECT_EQ(cam.lookAt[i], 0) << i;
        EXPECT_EQ(cam.lastBody[i], 0) << i;
    }
    EXPECT_FALSE(cam.setUp);
    fpTPSSetOwnRagdoll(nullptr);
}

TEST_F(Models, TwoDrawRequestsInOneTickUpdateOnce)
{
    ASSERT_TRUE(respawn());
    const int before = st().modelTicks;
    gmlpFrameTime += 16;
    EXPECT_EQ(fpFPSUpdateModels(nullptr, 1), 1);
    const int drawsOnce = g_draws;
    EXPECT_GT(drawsOnce, 0);
    EXPECT_EQ(fpFPSUpdateModels(nullptr, 1), 1);
    EXPECT_EQ(st().modelTicks, before + 1);
    EXPECT_EQ(g_draws, 2 * drawsOnce) << "drawn twice, updated once";
    gmlpFrameTime += 16;
    fpFPSUpdateModels(nullptr, 0);
    EXPECT_EQ(st().modelTicks, before + 2);
    EXPECT_EQ(g_draws, 2 * drawsOnce) << "no draw without the request";
    // The binocular draw flags leave arms and weapon out.
    st().drawArms = st().drawWeapon = st().drawClip = false;
    g_draws = 0;
    fpFPSUpdateModels(nullptr, 1);
    EXPECT_LT(g_draws, drawsOnce);
}

TEST_F(Models, AHiddenMeshListIsCutAt128Characters)
{
    // "scope" and "bayonet" inside the first 128 characters, "sling" after them.
    const std::string list = "scope, bayonet" + std::string(120, ' ') + ",sling";
    ASSERT_GT(list.find("sling"), size_t(kFpHiddenMeshesMax));
    fpWeaponData(ENFIELD)->hiddenMeshes = strdup(list.c_str());
    ASSERT_TRUE(respawn());
    tslModel* gun = st().weapons[ENFIELD].weapon;
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->meshes.size(), 4u);
    EXPECT_TRUE(gun->meshes[0]->visible) << "gun";
    EXPECT_FALSE(gun->meshes[1]->visible) << "scope";
    EXPECT_FALSE(gun->meshes[2]->visible) << "bayonet";
    EXPECT_TRUE(gun->meshes[3]->visible) << "sling, past the cut";
    std::free(const_cast<char*>(fpWeaponData(ENFIELD)->hiddenMeshes));
    fpWeaponData(ENFIELD)->hiddenMeshes = nullptr;
}

// The weapon's state animation fires its mesh events: the fixture's reload takes the bayonet off
// from 0.5 s to 1.5 s.
TEST_F(Models, TheWeaponsAnimationEventsHideAndShowItsMeshes)
{
    ASSERT_TRUE(respawn());
    tslModel* gun = st().weapons[ENFIELD].weapon;
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->meshes.size(), 4u);
    fpFPSChangeState(ENFIELD, RELOAD, 0, 0);
    const struct {
        uint32_t afterMs;
        bool bayonet;
    } rows[] = {{200, true}, {700, false}, {1400, false}, {1700, true}};
    const uint32_t start = gmlpFrameTime;
    for (const auto& r : rows) {
        gmlpFrameTime = start + r.afterMs;
        tslModelUpdate(gun, 1, 1);
        EXPECT_EQ(bool(gun->meshes[2]->visible), r.bayonet) << r.afterMs << " ms into the reload";
        EXPECT_TRUE(gun->meshes[0]->visible) << "the gun itself stays";
    }
}

TEST_F(Models, AWeaponWithoutItsConnectBoneFailsTheSpawn)
{
    fpWeaponData(ENFIELD)->weaponModel = "FPS\\weapons\\broken";
    EXPECT_FALSE(respawn()) << "the spawn fails instead of ending the program";
    EXPECT_FALSE(st().ready);
    // A loadout row or weapon outside the tables is skipped.
    fpWeaponData(ENFIELD)->weaponModel = "FPS\\weapons\\rifle";
    fpVisLoadouts()[kKit].weapons.push_back({99, 3, 0, 0});
    EXPECT_TRUE(respawn());
    EXPECT_EQ(st().slotWeapons[3], NO_WEAPON);
}

TEST_F(Models, TheViewModelShowsTheArmsAndTheWeaponInTheLowerHalf)
{
    ASSERT_TRUE(respawn());
    constexpr int kSize = 64; // the window's size
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);

    // The eye of a standing soldier looking ahead (+y), z up; the view model sits at the eye.
    st().stateFlags |= FPS_STATE_STEADY;
    const float eye = 1.7f + st().eyeOffset;
    const float at[3] = {0, 0, eye}, ahead[3] = {0, 1, eye}, up[3] = {0, 0, 1};
    float view[16];
    oglLookAt(view, at, ahead, up, nullptr); // the game's half turn: ahead is +z
    oglSetViewMatrix(view);
    oglSetPerspective(60, 0.05f, 100);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetWorldMatrix(identity);
    gmlpFrameTime += 16;
    ASSERT_EQ(fpFPSUpdateModels(nullptr, 1), 1);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int arms[2] = {}, gun[2] = {}; // [lower half, upper half]
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
            // The game's camera turns the view half about x: GL's first row is the screen's top.
            const int half = y >= kSize / 2 ? 0 : 1;
            if (p[0] > 40 && p[0] > 2 * p[1] && p[0] > 2 * p[2])
                ++arms[half];
            if (p[2] > 40 && p[2] > 2 * p[0] && p[2] > p[1])
                ++gun[half];
        }
    EXPECT_GT(arms[0], 10) << "the arms' red below the middle";
    EXPECT_GT(gun[0], 10) << "the weapon's blue below the middle";
    EXPECT_EQ(arms[1] + gun[1], 0) << "nothing above the eye line";
}

} // namespace
