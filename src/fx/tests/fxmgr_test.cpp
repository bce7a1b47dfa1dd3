// Flash lights, explosion records and the effects manager's start-up, list and light colour,
// on a fake game clock without a device.
#include "app/cam.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "fx/particlemgr.h"
#include "hud/pers.h"
#include "platform/plat_audio.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "render/ogl.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "world/light.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// Sets up the shared state the effects use: material table, loose data files, clock at 1000 ms,
// eye at the origin, a light table with sun and moon, and particles. Tests move the clock with
// at(), fire explosions with fire() and read the results from the records. These are globals, so
// TearDown puts back what a test may have changed.
class FxMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(oglMaterialTableCreate());
        // Opens all log categories, since some tests look for messages on stderr.
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(std::string(FX_FIXTURE_DIR) + "/sample");
        at(1000);
        eye(0, 0, 0);
        lightClearTable();
        addSunAndMoon();
        fxInitParticles();
        prefAppNormalmaps = 0;
        prefAppWantbloodeffects = 1;
        // The sound switch is a global preference. It is kept here and put back in TearDown, also
        // after the test that turns sound on.
        soundWas_ = prefAppBsoundenable;
        prefAppBsoundenable = 0; // no sound system here
    }
    void TearDown() override
    {
        fxMgrKill();
        KillFxSystem();
        // Clears the injected failure, which would otherwise make the next test's start-up fail
        // too.
        fxMgrFailForTest(0);
        ScenarioManager::GetInstance()->SetActive(false);
        lightClearTable();
        fsSetLooseDataDir("");
        oglMaterialTableDestroy();
        // Tests may hand over the address of a vehicle on their own stack, so the pointer is
        // dropped before the next test runs.
        persSetPlayerVehicleStandIn(nullptr);
        prefAppBsoundenable = soundWas_;
    }
    decltype(prefAppBsoundenable) soundWas_{};
    static void at(int32_t ms) { gmlpFrameTime = uint32_t(ms); }
    static void eye(float x, float y, float z)
    {
        CamViewPoint v{};
        // The view point stores the eye's position negated, so callers of eye() can give the
        // position itself.
        v.eyeOffset = {-x, -y, -z};
        camSetViewPoint(v);
    }
    static void addSunAndMoon()
    {
        LIGHT_SOURCE sun{};
        std::strcpy(sun.name, "sun");
        sun.kind = LIGHT_DIRECTIONAL;
        sun.flags = LIGHT_ON;
        sun.position[2] = 1;
        for (int i = 0; i < 3; ++i)
            sun.diffuse[i] = 0.3f;
        lightAdd(&sun, nullptr);
        // The moon starts as a copy of the sun and differs in name, in being off and in pointing
        // the other way. The names matter, as the lights are looked up by them.
        LIGHT_SOURCE moon = sun;
        std::strcpy(moon.name, "moon");
        moon.flags = 0;
        moon.position[2] = -1;
        lightAdd(&moon, nullptr);
    }
    // A fired explosion of a charge and mode at world (x, 0, 0) with the clock at its time.
    static int fire(double charge, double x = 0, int mode = FXE_IMPACT, int kind = 3)
    {
        // The record must be complete before fxExplode, which works out size, ring, light and
        // shake from it. The start time is the current clock, so later times in the tests count
        // from the firing.
        const int slot = fxExplosionAlloc();
        EXPECT_GT(slot, 0);
        fxExplosionSetPosition(slot, x, 0, 0);
        fxExplosionSetCharge(slot, charge);
        fxExplosionSetKind(slot, kind);
        fxExplosionSetMode(slot, mode);
        fxExplosionSetStartTime(slot, int32_t(gmlpFrameTime));
        fxExplode(slot);
        return slot;
    }
    static const FlashLight* newestLight()
    {
        // The newest flash stands right behind the list's head, a node that itself has no
        // predecessor. Finding it this way spares the tests from assuming which slot a flash
        // received.
        for (int s = 1; s <= FX_LIGHT_COUNT; ++s)
            if (const FlashLight* f = fxLightGet(s); f && f->kind && f->prev && f->prev->prev == nullptr)
                return f;
        return nullptr;
    }
    static int groupsNamed(const char* name)
    {
        int n = 0;
        // Counts active groups by definition name, which is how the tests tell which effect an
        // explosion chose.
        for (TransformEffect* g : fxActiveGroups())
            if (g->definitionName == name)
                ++n;
        return n;
    }
};

// ---------------------------------------------------------------- flash lights

TEST_F(FxMgrTest, AMuzzleFlashRunsItsIntensityKeysForAHundredAndFiftyMilliseconds)
{
    ASSERT_TRUE(fxLightsInit());
    // The same flash is run with and without normal maps. The clock goes back to 1000 for the
    // second pass, so both use the same table of times.
    for (bool normalMaps : {false, true}) {
        prefAppNormalmaps = normalMaps ? 1 : 0;
        at(1000);
        const double p[3] = {10, 20, -5};
        const float params[3] = {0, 0, 1};
        ASSERT_EQ(fxLightMuzzleFlash(p, params), 1);
        const FlashLight* f = newestLight();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, FXL_MUZZLE);
        // The render frame has z the other way round: -5 in the world becomes 5. The direction
        // checked further down is passed through without such a change.
        EXPECT_FLOAT_EQ(f->renderPosition.z, 5.0f);
        struct Row {
            int32_t t;
            float plain, normal;
        } rows[] = {{1000, 0.6f, 5}, {1025, 0.6f, 5}, {1075, 0.7f, 5}, {1100, 0.8f, 5}, {1125, 5.4f, 5}, {1150, 10, 5}};
        for (const Row& r : rows) {
            at(r.t);
            // The order matters: the update works out the intensity for the current time, and the
            // apply then copies it to the shared light source.
            fxLightsUpdate();
            EXPECT_NEAR(f->intensity, normalMaps ? r.normal : r.plain, 1e-4) << r.t;
            EXPECT_EQ(f->active, 1) << r.t;
            fxLightApply(f->slot);
            EXPECT_TRUE(fxLightSource(FXL_MUZZLE)->flags & LIGHT_ON) << r.t;
            EXPECT_FLOAT_EQ(fxLightSource(FXL_MUZZLE)->direction[2], 1.0f) << "the caller's vector";
            EXPECT_FLOAT_EQ(fxLightSource(FXL_MUZZLE)->direction[1], 0.0f);
            EXPECT_FLOAT_EQ(fxLightSource(FXL_MUZZLE)->attenuation0, f->intensity);
        }
        // The last key is at 1150, and the flash is still active there. One millisecond later the
        // update clears active, and the apply that follows switches the light source off.
        at(1151);
        fxLightsUpdate();
        EXPECT_EQ(f->active, 0);
        fxLightApply(f->slot);
        EXPECT_FALSE(fxLightSource(FXL_MUZZLE)->flags & LIGHT_ON) << "off in the first apply after its end";
        EXPECT_EQ(fxLightActiveCount(), 0);
    }
}

TEST_F(FxMgrTest, WithNoFlashLiveBothLightsAreOffAndTheSeventeenthTakesTheOldest)
{
    ASSERT_TRUE(fxLightsInit());
    EXPECT_NE(lightFind("fxbomb"), nullptr);
    EXPECT_NE(lightFind("fxmuzzle"), nullptr);
    // Both lights are switched on by hand first, so that finding them off afterwards shows the
    // update did it.
    lightEnable(lightFind("fxbomb"), true);
    lightEnable(lightFind("fxmuzzle"), true);
    fxLightsUpdate();
    EXPECT_FALSE(lightFind("fxbomb")->flags & LIGHT_ON);
    EXPECT_FALSE(lightFind("fxmuzzle")->flags & LIGHT_ON);

    int first = -1;
    for (int i = 0; i < FX_LIGHT_COUNT; ++i) {
        const int s = fxLightAlloc();
        fxLightSetKind(s, FXL_BOMB);
        fxLightSetPosition(s, double(i), 0, 0);
        if (i == 0)
            first = s;
    }
    EXPECT_EQ(fxLightActiveCount(), FX_LIGHT_COUNT);
    // With all sixteen records taken, the oldest is reused: the same handle comes back and the
    // count stays at sixteen.
    const int seventeenth = fxLightAlloc();
    EXPECT_EQ(seventeenth, first);
    EXPECT_EQ(fxLightGet(seventeenth)->position[0], 0.0) << "taken over cleared";
    EXPECT_EQ(fxLightActiveCount(), FX_LIGHT_COUNT);
    // Handles outside 1 to 16 change nothing.
    for (int bad : {0, 17, -1}) {
        fxLightSetKind(bad, 7);
        fxLightSetPosition(bad, 9, 9, 9);
        EXPECT_EQ(fxLightGet(bad), nullptr);
    }
}

TEST_F(FxMgrTest, ApplyingAllLeavesTheOldestLiveFlashOfEachKindInItsLight)
{
    ASSERT_TRUE(fxLightsInit());
    const float params[3] = {0, 0, 0};
    const double older[3] = {1, 0, 0}, newer[3] = {2, 0, 0};
    // Both flashes are of one kind and share one light source, so each apply overwrites the one
    // before. The position x of 1 shows that the older flash is written last.
    fxLightMuzzleFlash(older, params);
    fxLightMuzzleFlash(newer, params);
    fxLightsUpdate();
    fxLightsApplyAll();
    EXPECT_TRUE(fxLightSource(FXL_MUZZLE)->flags & LIGHT_ON);
    EXPECT_FLOAT_EQ(fxLightSource(FXL_MUZZLE)->position[0], 1.0f);
    EXPECT_FALSE(fxLightSource(FXL_BOMB)->flags & LIGHT_ON);
    // 200 ms after the firing both flashes are past their 150 ms, so the shared light goes off and
    // both records are free again.
    at(1200);
    fxLightsUpdate();
    fxLightsApplyAll();
    EXPECT_FALSE(fxLightSource(FXL_MUZZLE)->flags & LIGHT_ON);
    EXPECT_EQ(fxLightActiveCount(), 0);
}

// ---------------------------------------------------------------- explosion records

TEST_F(FxMgrTest, AMegajouleGivesItsSizeRingKeysAndLightKeys)
{
    ASSERT_TRUE(fxExplosionInit());
    ASSERT_TRUE(fxLightsInit());
    const int slot = fire(1e6, 2000);
    const ExplosionRecord* r = fxExplosionGet(slot);
    // The size is the charge to the power 0.333: 1e6 gives 10^1.998, about 99.54. The ring and
    // light keys below are multiples of it in milliseconds.
    EXPECT_NEAR(r->size, 99.54f, 0.01f);
    EXPECT_EQ(r->ringActive, 1);
    const int32_t ring[4] = {1000, 1050, 1100, 1149}; // 49.77, 99.54 and 149.31 ms to the nearest ms
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(r->ringTimes.t[k], ring[k]) << k;
    const FlashLight* f = newestLight();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, FXL_BOMB);
    // The light runs twice as long as the ring: its keys lie at 1, 2 and 3 times the size, 99.54,
    // 199.08 and 298.62 ms, where the ring's lie at 0.5, 1 and 1.5 times.
    const int32_t light[4] = {1000, 1100, 1199, 1299};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(f->keyTimes.t[k], light[k]) << k;
    EXPECT_EQ(f->flags & (FXL_ANIMATE_INTENSITY | FXL_ANIMATE_ALPHA | FXL_EXPLOSION),
              FXL_ANIMATE_INTENSITY | FXL_ANIMATE_ALPHA | FXL_EXPLOSION);
    // The intensity rises 0.08, 0.5, 1, 10 over the keys; the light ends after the last.
    for (auto [t, want] : {std::pair{1000, 0.08f}, {1100, 0.5f}, {1199, 1.0f}, {1299, 10.0f}}) {
        at(t);
        fxLightsUpdate();
        EXPECT_NEAR(f->intensity, want, 1e-4) << t;
    }
    at(1300);
    fxLightsUpdate();
    EXPECT_EQ(f->active, 0);
    // The threshold is strict, so a charge exactly on it does not bring the explosion group.
    EXPECT_EQ(groupsNamed("genericsmallexplosion"), 0) << "1e6 is not above the small threshold";
    EXPECT_EQ(groupsNamed("smallcannon"), 1);
}

TEST_F(FxMgrTest, TheRingGrowsAtHalfTheSpeedOfSoundFromWhereverTheFirstUpdateFindsIt)
{
    ASSERT_TRUE(fxExplosionInit());
    const int slot = fire(1e9, 30);
    const ExplosionRecord* r = fxExplosionGet(slot);
    // The first update comes a frame after the firing time: the ring is still placed.
    at(1016);
    // Updates take an index from 0 while handles count from 1, hence slot - 1.
    fxExplosionUpdate(slot - 1);
    EXPECT_FLOAT_EQ(r->ringMatrix[12], 30.0f);
    // The size for 1e9 is about 993.1, which puts the ring at a z of about -0.35.
    EXPECT_FLOAT_EQ(r->ringMatrix[14], -r->size * 0.005f * 0.07f);
    at(2000);
    fxExplosionUpdate(slot - 1);
    // One second after firing the radius is 172, half of 344 units per second. The scale along z
    // stays 0, so the ring is flat.
    EXPECT_FLOAT_EQ(r->ringMatrix[0], 172.0f);
    EXPECT_FLOAT_EQ(r->ringMatrix[5], 172.0f);
    EXPECT_FLOAT_EQ(r->ringMatrix[10], 0.0f);
    EXPECT_EQ(r->ringActive, 1);
    // The ring ends 1.5 times the size after firing: 993.1 gives 1490 ms, and one more millisecond
    // is added to be past it.
    at(1000 + int32_t(std::lround(r->size * 1.5f)) + 1);
    fxExplosionUpdate(slot - 1);
    EXPECT_EQ(r->ringActive, 0);
}

TEST_F(FxMgrTest, TheShakeWaitsForTheBlastAndIsDroppedWhenItCannotArriveOrIsTooWeak)
{
    ASSERT_TRUE(fxExplosionInit());
    struct Row {
        // The blast travels 344 units per second, so 688 units take 2000 ms, 500 take 1453 and 10
        // take 29. The shake fades to nothing 2000 ms after the firing, so a blast that needs that
        // long has none left to bring.
        double charge, distance;
        bool pending;
        int32_t arrival;
    } rows[] = {
        {1e6, 688, false, 0},                          // 2000 ms away: never
        {std::pow(100.0, 1 / 0.333), 300, false, 0},   // size 100: 0.00083, too weak
        {1e9, 500, true, 1000 + 1453},                 // arrives 1453 ms after the firing
        {1e6, 10, true, 1000 + 29},                    // close: at once, with the firing's distance
    };
    for (const Row& row : rows) {
        at(1000);
        // Each row starts with an empty table, so that no pending shake from the row before is
        // left.
        fxExplosionClearAll();
        const int slot = fire(row.charge, row.distance, FXE_IMPACT, 5);
        const ExplosionRecord* r = fxExplosionGet(slot);
        EXPECT_EQ(r->shakePending != 0, row.pending) << row.charge << " " << row.distance;
        if (!row.pending)
            continue;
        EXPECT_EQ(r->shakeArrival, row.arrival) << row.distance;
        // Strength is size over distance times 0.0025. For 1e9 at 500 units that is 993.1 / 500 *
        // 0.0025, about 0.005.
        EXPECT_NEAR(r->shakeStrength, r->size / float(row.distance) * 0.0025f, 1e-6);
        float shake = 0;
        int32_t when = 0;
        fxExplosionLastShake(nullptr, nullptr);
        at(row.arrival - 1);
        fxExplosionUpdate(slot - 1);
        fxExplosionLastShake(&shake, &when);
        EXPECT_EQ(shake, 0.0f) << "not before the blast arrives";
        EXPECT_EQ(r->shakePending, 1);
        at(row.arrival);
        fxExplosionUpdate(slot - 1);
        fxExplosionLastShake(&shake, &when);
        // The fade counts from the firing and not from the arrival. At 1453 ms the factor is 1 -
        // 0.7265 = 0.2735, so a distant shake is already weak when it is first felt.
        EXPECT_NEAR(shake, (1 - float(row.arrival - 1000) / 2000) * r->shakeStrength, 1e-6) << row.distance;
        EXPECT_EQ(when, row.arrival);
        at(3000);
        fxExplosionUpdate(slot - 1);
        EXPECT_EQ(r->shakePending, 0) << "faded out after 2 s";
    }
}

TEST_F(FxMgrTest, AHeavyGroundVehicleSoaksUpPartOfTheShake)
{
    ASSERT_TRUE(fxExplosionInit());
    VehicleType tank{};
    tank.Type = VEH_TYPE_GROUND;
    tank.totalMass = 1e5f; // 1e5^0.2 = 10: a tenth of the shake
    Vehicle v{};
    v.type = &tank;
    struct Row {
        const Vehicle* player;
        float factor;
    } rows[] = {{nullptr, 1.0f}, {&v, 0.1f}};
    for (const Row& r : rows) {
        // The player's vehicle has to be set before the firing, because the damping goes into the
        // strength then and is not applied at arrival.
        persSetPlayerVehicleStandIn(r.player);
        fxExplosionClearAll();
        const int slot = fire(1e9, 50, FXE_IMPACT, 5);
        const ExplosionRecord* e = fxExplosionGet(slot);
        EXPECT_NEAR(e->shakeStrength, e->size / 50 * 0.0025f * r.factor, 1e-6) << r.factor;
    }
    // Light vehicles are not damped.
    tank.totalMass = 90;
    persSetPlayerVehicleStandIn(&v);
    fxExplosionClearAll();
    const ExplosionRecord* e = fxExplosionGet(fire(1e9, 50, FXE_IMPACT, 5));
    EXPECT_NEAR(e->shakeStrength, e->size / 50 * 0.0025f, 1e-6);
}

TEST_F(FxMgrTest, TheHundredAndTwentyNinthTakesTheOldestAndATinyImpactShowsNothing)
{
    ASSERT_TRUE(fxExplosionInit());
    ASSERT_TRUE(fxLightsInit());
    const int first = fxExplosionAlloc();
    // A charge is left in the oldest record so that reading 0 after the takeover shows that it was
    // cleared.
    fxExplosionSetCharge(first, 5);
    for (int i = 1; i < FX_EXPLOSION_COUNT; ++i)
        fxExplosionAlloc();
    EXPECT_EQ(fxExplosionActiveCount(), FX_EXPLOSION_COUNT);
    EXPECT_EQ(fxExplosionAlloc(), first);
    EXPECT_EQ(fxExplosionGet(first)->charge, 0.0);
    EXPECT_EQ(fxExplosionActiveCount(), FX_EXPLOSION_COUNT);
    for (int bad : {0, 129}) {
        fxExplosionSetCharge(bad, 7);
        fxExplode(bad);
        EXPECT_EQ(fxExplosionGet(bad), nullptr);
    }

    fxExplosionClearAll();
    const int slot = fire(1e-13, 0); // size 4.6e-5
    EXPECT_EQ(fxLightActiveCount(), 0);
    EXPECT_EQ(fxExplosionGet(slot)->ringActive, 0);
    EXPECT_EQ(fxActiveGroups().size(), 0u);
    // With no ring, light or effect group to run, the record has nothing to wait for and frees its
    // slot.
    fxExplosionUpdate(slot - 1);
    EXPECT_EQ(fxExplosionActiveCount(), 0) << "released at its first update";
}

TEST_F(FxMgrTest, ACrashSetsFireOnItsFireNodesAndAScenarioHasNoRing)
{
    ASSERT_TRUE(fxExplosionInit());
    ASSERT_TRUE(fxLightsInit());
    OBJECT* root = obNewWorldObject();
    std::strcpy(root->name, "hull");
    OBJECT* last = nullptr;
    // The children form a sibling chain under the root. Three names begin with efire and one does
    // not, so a crash has to set three fires and leave the wing alone.
    for (const char* name : {"efire", "wing", "efire1", "efire2"}) {
        OBJECT* n = obNewWorldObject();
        std::strcpy(n->name, name);
        n->parent = root;
        if (last)
            last->sibling = n;
        else
            root->child = n;
        last = n;
    }
    Vehicle v{};
    v.modelRoot = root;
    const int slot = fxExplosionAlloc();
    fxExplosionSetPosition(slot, 0, 0, 0);
    fxExplosionSetCharge(slot, 2.5e8);
    fxExplosionSetMode(slot, FXE_CRASH);
    fxExplosionSetVehicle(slot, &v);
    fxExplosionSetStartTime(slot, 1000);
    fxExplode(slot);
    EXPECT_EQ(groupsNamed("planecrashfire"), 3);
    for (TransformEffect* g : fxActiveGroups())
        if (g->definitionName == "planecrashfire") {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a test for the prefix.
            EXPECT_EQ(std::string(g->anchorObject->name).rfind("efire", 0), 0u);
        }
    EXPECT_EQ(groupsNamed("genericmediumexplosion"), 1);
    EXPECT_EQ(fxExplosionGet(slot)->ringActive, 1);
    EXPECT_EQ(fxLightActiveCount(), 1);

    ScenarioManager::GetInstance()->SetActive(true);
    // An active scenario suppresses the ring but not the light, which brings the count from the
    // crash's one flash to two.
    const int quiet = fire(1e9, 50);
    EXPECT_EQ(fxExplosionGet(quiet)->ringActive, 0);
    EXPECT_EQ(fxLightActiveCount(), 2) << "the flash still lights";
    // Walks a copy of the set, because freeing an effect may take it out of the live one and
    // invalidate the iterator. The effects go before the model tree, since the fires are anchored
    // to its nodes.
    for (TransformEffect* g : std::set<TransformEffect*>(fxActiveGroups()))
        fxFreeEffect(g);
    obDeleteTree(root);
}

// ---------------------------------------------------------------- the manager

TEST_F(FxMgrTest, EachFailingStartUpIdlesOnlyItsOwnTableAndTheClientGoesOn)
{
    // The effects material is made once per run: its failure comes first here.
    for (int step : {10, 1, 5, 6, 7, 8, 9, 11}) {
        fxMgrFailForTest(step);
        EXPECT_EQ(fxMgrInit(), 0) << step;
        // The failure is needed only during start-up. Cleared here, it cannot affect the
        // operations that follow.
        fxMgrFailForTest(0);
        EXPECT_EQ(fxMgrStarted(), step != 11) << step;
        // Each of the steps 6 to 9 belongs to one table: explosions, lights, scorches and
        // instances. The others must still hand out slots, though start-up as a whole returned 0.
        // Step 11 is the one that leaves the manager itself not started.
        EXPECT_EQ(fxExplosionAlloc() > 0, step != 6) << step;
        EXPECT_EQ(fxLightAlloc() > 0, step != 7) << step;
        EXPECT_EQ(fxScorchAlloc() > 0, step != 8) << step;
        EXPECT_EQ(fxInstanceAlloc() > 0, step != 9) << step;
        // Every operation of the manager and the sub-managers stays safe.
        OBJECT* o = obNewWorldObject();
        DecalRequest q{};
        q.object = o;
        q.size = 0.1f;
        EXPECT_FALSE(fxDecalAdd(&q)) << "nothing to lay it on";
        // Where the explosion table failed this handle is not valid, and the setters and fxExplode
        // have to ignore it.
        const int e = fxExplosionAlloc();
        fxExplosionSetCharge(e, 1e6);
        fxExplosionSetMode(e, FXE_IMPACT);
        fxExplode(e);
        const double at[3] = {0, 0, 0};
        fxLightMuzzleFlash(at, nullptr);
        const int s = fxScorchAlloc();
        fxScorchAttach(s, o);
        fxScorchPlace(s);
        fxMgrUpdate();
        EXPECT_EQ(fxMgrDraw(), step == 11 ? 0 : 1) << step;
        obDeleteObject(o);
        fxMgrReset();
        // Every round is killed at its end so that the next start-up begins from nothing.
        fxMgrKill();
    }
    // Without a device the screen effects never start; that failure alone is not fatal.
    EXPECT_EQ(fxMgrInit(), 1);
    EXPECT_TRUE(fxMgrStarted());
    fxMgrKill();
    EXPECT_FALSE(fxMgrStarted());
}

TEST_F(FxMgrTest, KillLogsAndObjectsWithoutEffectsAreLeftAlone)
{
    ASSERT_EQ(fxMgrInit(), 1);
    testing::internal::CaptureStderr();
    fxMgrKill();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[fxMgrKill]"), std::string::npos);
    ASSERT_EQ(fxMgrInit(), 1);
    OBJECT* o = obNewWorldObject();
    // This flag has nothing to do with attached effects and must come through each removal
    // unchanged.
    o->flags2 = OBJECT2_BLENDED;
    EXPECT_EQ(fxRemoveObjectEffects(o), 0);
    EXPECT_EQ(o->flags2, uint32_t(OBJECT2_BLENDED));
    EXPECT_EQ(fxRemoveObjectEffects(nullptr), 0);
    // The attachments flag marks an object as having effects. With it set the removal reports 1
    // and clears that one bit; without it the object is skipped and the result is 0.
    o->flags2 |= OBJECT2_ATTACHMENTS;
    EXPECT_EQ(fxRemoveObjectEffects(o), 1);
    EXPECT_EQ(o->flags2, uint32_t(OBJECT2_BLENDED));
    obDeleteObject(o);
}

TEST_F(FxMgrTest, TheLightColourKeepsToItsBoundsByNightAndByDay)
{
    ASSERT_EQ(fxMgrInit(), 1);
    LIGHT_SOURCE* sun = lightFind("sun");
    LIGHT_SOURCE* moon = lightFind("moon");
    struct Row {
        bool sunOn;
        float sunZ, moonZ, diffuse;
        uint32_t ambient;
        float want[3];
    } rows[] = {
        // Night: the sun off, the moon below the horizon: the ambient colour alone, at least 70/255.
        {false, 1, -1, 0.5f, 0x00102030, {70 / 255.0f, 70 / 255.0f, 70 / 255.0f}},
        {false, 1, -1, 0.5f, 0x00506070, {0x70 / 255.0f, 0x60 / 255.0f, 0x50 / 255.0f}},
        // Bright day with the sun overhead: at most 180/255.
        {true, 1, -1, 0.9f, 0x00C0C0C0, {180 / 255.0f, 180 / 255.0f, 180 / 255.0f}},
        {true, 0.5f, -1, 0.2f, 0x00505050, {0x50 / 255.0f + 0.1f, 0x50 / 255.0f + 0.1f, 0x50 / 255.0f + 0.1f}},
    };
    for (const Row& r : rows) {
        sun->flags = r.sunOn ? int(LIGHT_ON) : 0;
        sun->direction[2] = r.sunZ;
        moon->direction[2] = r.moonZ;
        for (int i = 0; i < 3; ++i)
            sun->diffuse[i] = moon->diffuse[i] = r.diffuse;
        oglSetRenderState(oglRENDERSTATE_AMBIENT, r.ambient);
        fxUpdateSunMoonLight();
        const float* c = fxMgrLightColour();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c[i], r.want[i], 1e-5) << r.ambient << " " << i;
        EXPECT_FLOAT_EQ(c[3], 0.94118f);
    }
    // Without the sun or the moon the colour stays and the error is logged.
    const float before = fxMgrLightColour()[0];
    // With the table empty the lookup of both lights fails. The update logs it and returns with
    // the last good colour still in place.
    lightClearTable();
    testing::internal::CaptureStderr();
    fxUpdateSunMoonLight();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: Cannot find sun/moon object"), std::string::npos);
    EXPECT_FLOAT_EQ(fxMgrLightColour()[0], before);
}

TEST_F(FxMgrTest, TheSortedListPutsTheFarthestFirst)
{
    ASSERT_EQ(fxMgrInit(), 1);
    // An explosion record 3 away (9), a flash 10 away (100) and an instance 2 away (4).
    const int e = fxExplosionAlloc();
    fxExplosionSetPosition(e, 3, 0, 0);
    const float params[3] = {0, 0, 0};
    const double p[3] = {10, 0, 0};
    fxLightMuzzleFlash(p, params);
    const int inst = fxInstanceAlloc();
    fxInstanceSetKind(inst, FXI_POINT);
    fxInstanceSetPosition(inst, 2, 0, 0);
    // Unlike the other two records, the instance needs its times and a start, because one that was
    // never started is dropped at the next update.
    fxInstanceSetTime0(inst, 1000);
    fxInstanceSetTime3(inst, 5000);
    fxInstanceSetRadius(inst, 1);
    ASSERT_TRUE(fxInstanceStart(inst));
    fxMgrUpdate();
    int count = 0;
    const FxSceneEntry* items = fxMgrSortedItems(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(items[0].type, 3);
    // The key is the squared distance from the eye at the origin: 10 gives 100 and 3 gives 9, with
    // the instance's 4 last. Far to near is the order in which blended effects can be drawn over
    // one another.
    EXPECT_FLOAT_EQ(items[0].key, 100.0f);
    EXPECT_EQ(items[1].type, 2);
    EXPECT_FLOAT_EQ(items[1].key, 9.0f);
    EXPECT_EQ(items[2].type, 4);
}


// ---------------------------------------------------------------- hit sounds

TEST_F(FxMgrTest, WaterKeepsNoDecalButPlaysItsSplashAndAKnifeItsOwnSound)
{
    prefAppBsoundenable = 1;
    platAudioSelectDriver("dummy", nullptr);
    const bool sound = sndsInit();
    ASSERT_TRUE(sound);
    uiSetInGameStandIn(true);
    ASSERT_TRUE(sndSlotInit());
    ASSERT_TRUE(fxDecalInit());
    // Counts slots by exact sound name. A slot stays in use after the hit, so an unchanged count
    // means that no further sound was started.
    auto playing = [](const char* name) {
        int n = 0;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse && std::strcmp(s->name, name) == 0)
                ++n;
        return n;
    };
    OBJECT* o = obNewWorldObject();
    // The texture name is what marks the object as water here.
    o->textureName = "water1";
    DecalRequest q{};
    q.object = o;
    q.size = 0.1f;
    q.direction[2] = 1;
    // The request counts as handled although no decal is kept, so the return value must not be
    // read as a decal having been laid.
    EXPECT_TRUE(fxDecalAdd(&q));
    EXPECT_EQ(fxDecalActiveCount(), 0) << "water keeps none";
    EXPECT_EQ(playing("sounds\\hitwater1.wav"), 1);
    // Water blood makes no sound; a knife on water plays the knife.
    q.flags = FXD_BLOOD_SPURT;
    fxDecalAdd(&q);
    EXPECT_EQ(playing("sounds\\hitwater1.wav"), 1);
    q.flags = 0;
    // Hit kind 8 is the knife, whose own sound takes the place of the splash even on water.
    q.hitKind = 8;
    EXPECT_TRUE(fxDecalAdd(&q));
    EXPECT_EQ(playing("sounds\\genericknife.wav"), 1);
    EXPECT_EQ(fxDecalActiveCount(), 0);
    // A trooper's hit plays nothing.
    VehicleType soldier{};
    soldier.Type = VEH_TYPE_PERSON;
    Vehicle trooper{};
    trooper.type = &soldier;
    // The hit kind goes back to 0, so the vehicle is the only difference from the first request,
    // which did play the splash.
    q.hitKind = 0;
    q.vehicle = &trooper;
    fxDecalAdd(&q);
    EXPECT_EQ(playing("sounds\\hitwater1.wav"), 1);
    // The slots are given up before the sound system that plays them is shut down.
    sndSlotFreeAll();
    fxDecalKill();
    obDeleteObject(o);
    uiSetInGameStandIn(false);
    sndsKill();
}

} // namespace
