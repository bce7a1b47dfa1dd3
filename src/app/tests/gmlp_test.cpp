/*
 * Checks the frame loop, its clock and its start and shutdown by comparing a log of step names
 * with the expected sequence. The fixture points gmlpStepHook at a recorder, so the code under
 * test appends each reported step to one shared list. Small builder functions assemble the
 * expected lists for the two render paths from blocks they have in common. The clock tests feed in
 * millisecond readings by hand, so their results don't depend on real time. The list and several
 * globals outlive a single call, so tests clear or restore them between measurements.
 */
#include "core/dbg.h"
#include "app/gmlp.h"

#include "hud/bombsight.h"
#include "core/cmd.h"
#include "app/gmlp_local.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "render/shadow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Shared by every test here. It grows until cleared, so a test that makes several measured calls
// must clear it before each one, or the earlier steps show up in the next comparison.
std::vector<std::string> g_steps;
void record(const char* step) { g_steps.push_back(step); }

// Each test starts from reset frame state and an empty log. The hook is removed afterwards so that
// code run outside this fixture doesn't keep appending to the log.
class Gmlp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the log is cleared and the hook set, so nothing it does can
        // appear in a test's log.
        gmlpResetForTest();
        g_steps.clear();
        gmlpStepHook = record;
        // Any non-zero value gives the legacy path its shadow pass.
        // NoShadowPassWhenNoReceiversAreSet overrides it with 0.
        shadowReceivers = 53;
    }
    void TearDown() override { gmlpStepHook = nullptr; }
};

// The order of the frame, written out from the frame loop's description.
const std::vector<std::string> kTick = {
    "gmlpUpdateFrameClock", "nurlIsInitialized", "dimainPoll",     "dimainTakeWindowKeys", "uiProcessInput",
    "imapEnableInput",      "imapEnableInputGroup2", "imapProcessIAC", "imapSetTimeOfDay"};
const std::vector<std::string> kSimulation = {
    "todAdvance", "fpsPerFrame", "physStepWorld", "tslAnimUpdateTroopers", "vehUpdate", "persUpdate",
    "persGunsightUpdateControls", "weapUpdate", "vehupdateSendDamageReports", "fxUpdateProximityObjects", "persUpdateEffectLevels", "mlPerFrame"};
const std::vector<std::string> kPreRender = {
    "piClear",         "trnmainUpdate", "mlUpdateOwnVehicleState", "trnUpdateAutoGuns", "camUpdateView",
    "obUpdateObjects", "clutterUpdate", "skyUpdate",               "obpoolRunReleases", "uiPerFrame"};
const std::vector<std::string> kLightProjection = {"oglApplyLights", "oglUpdateFrameUniforms", "scnPrepareFrameLists",
                                                      "piSetProjection"};
const std::vector<std::string> kQueues = {"oglClearMaterialQueues", "oglClearNormalMapQueue", "oglClearShaderQueue"};
const std::vector<std::string> kScreenEffects = {"fxDrawScreenEffects", "PostRenderFilter::run", "persDrawScreenTint",
                                                 "persPopupUpdate"};
const std::vector<std::string> kEndSteps = {"uiRender",          "gmlpUpdateFrameRate", "vehStampAllVehicles",
                                            "readoutSetNone",     "persGetEyePosition", "trnSetOriginShift",  "trnApplyOriginShift",
                                            "uiUpdateSoundSlots", "skyRunScriptTimers", "mlEndFrame"};

// Joins the lists in argument order into a new vector. The initializer list holds copies, so a
// caller can write s = cat({s, ...}) to extend a list with itself as the first part.
std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Expected steps of the legacy path up to nurlUpdateClock64; callers append the closing steps.
// Shadow steps need both flags, so a hidden world has none even when receivers are set. Particles
// are updated before the lights and projection here, unlike in the core path.
std::vector<std::string> legacyPath(bool visible, bool shadows)
{
    std::vector<std::string> s = {"obdshadPerFrame", "atfInitShaders", "fxUpdateWeatherSounds",
                                  "fxMgrUpdate", "CRadClutter::SetEnabled"};
    if (visible && shadows)
        s = cat({s, {"ShadowMap::renderTreeTiles", "ShadowMap::renderObjects"}});
    s = cat({s, kPreRender, {"fxUpdateParticles"}, kLightProjection});
    if (visible)
        s = cat({s, kQueues,
                 {"frustumBuildPlanes", "skyRender", "skySunGlareUpdate", "skySunGlareReadDepth", "trnRender",
                  "gmlpCopyTerrainReceivers", "scnRenderWorld"},
                 kScreenEffects, {"persDrawOverlays"}});
    return cat({s, {"obUpdateMarkedObjects"}, kEndSteps, {"nurlUpdateClock64"}});
}

// Expected steps of the core path up to nurlUpdateClock64. It has no obdshadPerFrame, shadow map
// or obUpdateMarkedObjects steps, and fxUpdateParticles is absent because it runs after this list
// ends; callers append it before oglEndFrame.
std::vector<std::string> corePath(bool visible)
{
    std::vector<std::string> s = {"atfInitShaders", "fxUpdateWeatherSounds", "fxMgrUpdate",
                                  "CRadClutter::SetEnabled"};
    s = cat({s, kPreRender, kLightProjection});
    // The state steps mirror each other around the drawing: set then lock before it, lock then set
    // after it. Only then do the overlays draw.
    if (visible)
        s = cat({s, {"oglSetRenderState", "oglLockRenderState"}, kQueues, {"frustumBuildPlanes", "scnRenderWorldCore"},
                 kScreenEffects, {"oglLockRenderState", "oglSetRenderState", "persDrawOverlays"}});
    return cat({s, kEndSteps, {"nurlUpdateClock64"}});
}

TEST_F(Gmlp, FrameRunsEveryStepInTheFixedOrder)
{
    EXPECT_EQ(gmlpMain(), 1);
    // No player is in the game world yet, so the world is not drawn.
    bool legacy = oglIsLegacyProfile();
    // The active profile decides which path the frame takes, so the expectation is chosen at run
    // time and the test holds under either one.
    auto path = legacy ? cat({legacyPath(false, true), {"oglEndFrame", "ShadowMap::updateForceFlag"}})
                       : cat({corePath(false), {"fxUpdateParticles", "oglEndFrame"}});
    // The transport starts once per process: after a whole session has run in this process, the
    // frame polls it.
    std::vector<std::string> tick = kTick;
    // The poll belongs directly after the check that allows it, hence the + 1 on the found
    // position. kTick must keep its nurlIsInitialized entry, since find would otherwise return
    // end() and the + 1 would step past it.
    if (nurlIsInitialized())
        tick.insert(std::find(tick.begin(), tick.end(), "nurlIsInitialized") + 1, "nurlPoll");
    auto expected = cat({{"obRenderStatsBeginFrame", "gmlpTick"}, tick, kSimulation, path,
                         {"clientSendQueued", "IVCSessionFrame", "uiUpdateSpawnState", "persGetPlayerVehicle",
                          "obRenderStatsEndFrame", "platYield"}});
    // ElementsAreArray compares length, content and order, so an extra, missing or swapped step
    // fails the test.
    EXPECT_THAT(g_steps, ElementsAreArray(expected));
}

TEST_F(Gmlp, RenderPathsDrawTheWorldOnlyWhenVisible)
{
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        g_steps.clear();
        gmlpRunLegacyPath(visible);
        EXPECT_THAT(g_steps, ElementsAreArray(cat({legacyPath(visible, true), {"oglEndFrame", "ShadowMap::updateForceFlag"}})));
        g_steps.clear();
        gmlpRunCorePath(visible);
        EXPECT_THAT(g_steps, ElementsAreArray(cat({corePath(visible), {"fxUpdateParticles", "oglEndFrame"}})));
    }
}

TEST_F(Gmlp, NoShadowPassWhenNoReceiversAreSet)
{
    // Set after SetUp has stored its non-zero value. The world is visible in this test, so the
    // missing receivers are the only reason for the shadow steps to be absent.
    shadowReceivers = 0;
    gmlpRunLegacyPath(true);
    EXPECT_THAT(g_steps, ElementsAreArray(cat({legacyPath(true, false), {"oglEndFrame", "ShadowMap::updateForceFlag"}})));
    EXPECT_EQ(ShadowMap::instance()->enabled, 0);
}

// The rows fit a strict limit of more than 2000 ms since the last purge, counted from 0 at first.
// 2000 is too early and 2001 purges; 4001 is exactly 2000 later and does not, while 4002 does. The
// rows build on each other and must stay in order.
TEST_F(Gmlp, ServerTrackedObjectsArePurgedEveryTwoSecondsOffline)
{
    // (frame time, purged in this frame)
    const struct {
        uint32_t time;
        bool purged;
    } rows[] = {{1, false}, {1000, false}, {2000, false}, {2001, true}, {4001, false}, {4002, true}, {4100, false}};
    gmlpAdvanceFrameClock(1000); // origin: the first reading is 1
    for (const auto& row : rows) {
        // The origin reading of 1000 counts as time 1, so a reading of 999 + time gives the time
        // in the row.
        gmlpAdvanceFrameClock(999 + row.time);
        ASSERT_EQ(gmlpFrameTime, row.time);
        // Without this, the purge logged for one row would still be found when the following rows
        // are searched.
        g_steps.clear();
        gmlpRunLegacyPath(false);
        bool purged = std::find(g_steps.begin(), g_steps.end(), "stoRemoveExpired") != g_steps.end();
        EXPECT_EQ(purged, row.purged) << "at " << row.time;
    }
}

// Each delta is the whole number of periods in the new time minus that in the old one, not the
// elapsed time divided by the period. From 951 to 1101 the 100 ms count goes from 9 to 11, a delta
// of 2, although just 150 ms passed. From 1101 to 1251 it goes from 11 to 12, a delta of 1.
TEST_F(Gmlp, FrameClockCountsTicksCrossed)
{
    // Readings of the millisecond source, after an origin reading of 10000 (clock time 1).
    const struct {
        uint32_t reading;
        uint32_t time;
        uint32_t delta1000, delta500, delta200, delta100, delta50;
    } rows[] = {
        {10950, 951, 0, 1, 4, 9, 19},   // from 1: every smaller period crossed several times
        {11100, 1101, 1, 1, 1, 2, 3},   // 150 ms across a second boundary: 100 ms delta 2
        {11250, 1251, 0, 0, 1, 1, 3},   // 150 ms inside a second: 100 ms delta 1
        {11250, 1251, 0, 0, 0, 0, 0},   // no time passed
        {11251, 1252, 0, 0, 0, 0, 0},
    };
    gmlpAdvanceFrameClock(10000);
    EXPECT_EQ(gmlpFrameTime, 1u);
    for (const auto& r : rows) {
        uint32_t before = gmlpFrameTime;
        gmlpAdvanceFrameClock(r.reading);
        SCOPED_TRACE(r.reading);
        EXPECT_EQ(gmlpPrevFrameTime, before);
        EXPECT_EQ(gmlpFrameTime, r.time);
        EXPECT_EQ(gmlpTickDelta[GMLP_1000MS], r.delta1000);
        EXPECT_EQ(gmlpTickDelta[GMLP_500MS], r.delta500);
        EXPECT_EQ(gmlpTickDelta[GMLP_200MS], r.delta200);
        EXPECT_EQ(gmlpTickDelta[GMLP_100MS], r.delta100);
        EXPECT_EQ(gmlpTickDelta[GMLP_50MS], r.delta50);
        EXPECT_EQ(gmlpTickCount[GMLP_100MS], r.time / 100);
        EXPECT_EQ(gmlpTick10ms, r.time / 10);
    }
}

// The difference is taken in unsigned 32-bit arithmetic: 0x100 minus 0xFFFFFF00 is 0x200, and the
// starting time of 1 makes 0x201. That is 513 ms, which crosses the 500 ms boundary once.
TEST_F(Gmlp, FrameClockRunsOnAcrossTheSourceWrapping)
{
    gmlpAdvanceFrameClock(0xFFFFFF00u);
    gmlpAdvanceFrameClock(0x00000100u);
    EXPECT_EQ(gmlpFrameTime, 0x201u);
    EXPECT_EQ(gmlpTickDelta[GMLP_500MS], 1u);
}

TEST_F(Gmlp, ResetZeroesTheTicks)
{
    // These two readings bring the time to 2001 and the counts above zero, so the zeros checked
    // below come from the reset. The argument of the reset ends up as the previous frame time,
    // while the current one becomes 0.
    gmlpAdvanceFrameClock(5000);
    gmlpAdvanceFrameClock(7000);
    gmlpResetFrameClock(1234);
    EXPECT_EQ(gmlpFrameTime, 0u);
    EXPECT_EQ(gmlpPrevFrameTime, 1234u);
    for (int p = 0; p < GMLP_PERIODS; ++p) {
        EXPECT_EQ(gmlpTickCount[p], 0u);
        EXPECT_EQ(gmlpTickDelta[p], 0u);
    }
}

TEST_F(Gmlp, LongFrameIsLoggedAbove500Ms)
{
    // Everything to standard error: the line is at the debug level. An earlier test of this
    // program may have opened the system otherwise; this one leaves it closed again.
    dmsResetForTest();
    dmsOpen(1, nullptr);
    const struct {
        uint32_t frameMs;
        bool logged;
    } rows[] = {{499, false}, {500, false}, {501, true}, {2000, true}};
    uint32_t reading = 100000;
    gmlpAdvanceFrameClock(reading);
    for (const auto& r : rows) {
        reading += r.frameMs;
        gmlpAdvanceFrameClock(reading);
        // Capturing starts after the clock has advanced, so the text holds only what the check
        // itself prints. Googletest allows one capture of a stream at a time, so each must be
        // collected before the next row begins.
        CaptureStderr();
        // The limit is exclusive: a frame of exactly 500 ms is not logged, and one of 501 ms is.
        bool logged = gmlpCheckLongFrame(500);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(logged, r.logged) << r.frameMs;
        if (r.logged)
            EXPECT_THAT(err, HasSubstr(" Long Frame " + std::to_string(r.frameMs) + " MS"));
        else
            EXPECT_THAT(err, testing::Not(HasSubstr("Long Frame")));
    }
    dmsResetForTest();
}

TEST_F(Gmlp, InterfaceOwningTheMouseDropsMouseEventsInOrder)
{
    // Codes on both sides of each range edge are mixed with keys, so the test catches a range that
    // is one too wide or too narrow as well as a change in the order of the survivors.
    std::vector<IACEvent> q = {
        {0x41, 1, 0},          // key A
        {0x70000000, 1, 0},    // mouse button 0
        {0x70001000, 1, 0},    // wheel up
        {0x42, 1, 0},          // key B
        {0x70000004, 1, 0},    // last mouse button
        {0x70000005, 7, 0},    // beyond the buttons: kept
        {0x70001001, 1, 0},    // wheel down
        {0x70001002, 8, 0},    // kept
        {0x80000002u, 1, 0}, // last mouse axis
        {0x80000003u, 9, 0}, // kept
        {0x6FFFFFFF, 10, 0},   // kept
    };
    // Survivors are moved to the front of the same array and their number is returned. The vector
    // keeps its size, so only the first n entries are meaningful afterwards.
    int n = gmlpRemoveMouseEvents(q.data(), int(q.size()));
    std::vector<uint32_t> codes;
    for (int i = 0; i < n; ++i)
        codes.push_back(q[size_t(i)].iac);
    EXPECT_THAT(codes, ElementsAreArray({0x41u, 0x42u, 0x70000005u, 0x70001002u, 0x80000003u, 0x6FFFFFFFu}));
}

// The argument changes what two of the callbacks do: kind 2 adds the ammo step for 1 but not for
// 0, and kind 4 selects the gunsight for 0 but not for 3. Each row expects a return value of 1,
// even where no step is logged.
TEST_F(Gmlp, PassCallbacks)
{
    const struct {
        int (*pass)(int);
        int arg;
        std::vector<std::string> steps;
    } rows[] = {
        {gmlpPassKind2, 0, {"scnDrawVehicleMarkers"}},
        {gmlpPassKind2, 1, {"scnDrawVehicleMarkers", "weapDrawAmmo"}},
        {gmlpPassKind4, 0, {"oglClearTextureUnits", "persSelectGunsight"}},
        {gmlpPassKind4, 3, {"oglClearTextureUnits"}},
        {gmlpPassKind1, 1, {}},
    };
    for (const auto& r : rows) {
        g_steps.clear();
        EXPECT_EQ(r.pass(r.arg), 1);
        EXPECT_THAT(g_steps, ElementsAreArray(r.steps));
    }
}

TEST_F(Gmlp, DisplayedFrameRateFollowsTheSecondTick)
{
    gmlpAdvanceFrameClock(1000);
    gmlpAdvanceFrameClock(1100); // no second crossed
    gmlpUpdateFrameRate();
    gmlpUpdateFrameRate(); // measures
    EXPECT_GT(gmlpFrameRate, 0.0f);
    EXPECT_EQ(gmlpDisplayedFrameRate, 0.0f);
    // The clock goes from 101 to 1101, which crosses one second boundary. That is what lets the
    // measured rate through to the displayed one, which stayed at 0 until now.
    gmlpAdvanceFrameClock(2100); // a second crossed
    gmlpUpdateFrameRate();
    EXPECT_EQ(gmlpDisplayedFrameRate, gmlpFrameRate);
}

TEST_F(Gmlp, PositionKeepsItsValuesWithoutAPlayerVehicle)
{
    gmlpMain();
    // Filled with non-zero values so that the zeros checked below must have been written by the
    // call.
    GmlpPosition p{1, 2, 3, 4, 5, 6};
    gmlpReadPosition(&p);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.dirZ, 0.0f);
}

TEST_F(Gmlp, InitRegistersThePassesAndKillLogsItsTags)
{
    // Turns off the strategic cell preload during init. The fixture doesn't restore this global,
    // so the test sets it back to 0 itself.
    cmdNoWor = 1;
    EXPECT_EQ(gmlpMainInit(), 0);
    EXPECT_EQ(scnGetPassCallback(1), gmlpPassKind1);
    EXPECT_EQ(scnGetPassCallback(2), gmlpPassKind2);
    EXPECT_EQ(scnGetPassCallback(4), gmlpPassKind4);
    EXPECT_THAT(g_steps, testing::Not(testing::Contains("StratDB::PreloadSupercell")));
    EXPECT_EQ(g_steps.back(), "uiSetCursor");
    cmdNoWor = 0;

    // Drops the init steps so that the comparison below sees only the shutdown sequence.
    g_steps.clear();
    dbgSetCategories(DBG_ALL, true);
    CaptureStderr();
    EXPECT_EQ(gmlpMainKill(), 0);
    std::string err = GetCapturedStderr();
    size_t begin = err.find("[gmlpMainKill] Begin"), end = err.find("[gmlpMainKill] End");
    // Both tags are checked for presence as well as order. npos is the largest size_t, so a
    // missing End tag would still pass the less-than comparison.
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    EXPECT_LT(begin, end);
    EXPECT_THAT(g_steps,
                ElementsAreArray({"uiKill", "persFreeScratch", "persGunsightFreeTextures", "clutterReset", "CRadClutter::Kill",
                                  "grassKill", "fxMgrKill", "KillFxSystem", "PostRenderFilter::kill",
                                  "piReportRenderBuckets", "piReportIndexedRenderBuckets", "obdshadKill",
                                  "vehKill", "weapKill", "persKill", "imapKill",
                                  "mlKillTables", "weapFreeTables", "obFreeNamedTables", "stratKill", "prefKill"}));
}

TEST_F(Gmlp, InitForgetsTheBombsightOfAnEarlierSession)
{
    // Gives the bombsight a non-zero kind, altitude and speed first. The ASSERT confirms that the
    // state took hold, as the zeros after init would otherwise prove nothing.
    persBombsightActivate(3, nullptr, nullptr);
    persBombsightSetSettings(2000, 300);
    ASSERT_EQ(persBombsightActiveKind(), 3);
    cmdNoWor = 1;
    EXPECT_EQ(gmlpMainInit(), 0);
    cmdNoWor = 0;
    EXPECT_EQ(persBombsightActiveKind(), 0);
    EXPECT_EQ(persBombsightGetAltitude(), 0);
    EXPECT_EQ(persBombsightGetSpeed(), 0);
    EXPECT_EQ(persBombsightGet(), nullptr);
}

TEST_F(Gmlp, InitPreloadsTheStrategicCellsUnlessNowor)
{
    cmdNoWor = 0;
    gmlpMainInit();
    EXPECT_THAT(g_steps, testing::Contains("StratDB::PreloadSupercell"));
}

} // namespace
