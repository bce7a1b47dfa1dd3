/*
 * Runs the frame from input to drawing: gmlpMain advances the game, renders through one of two
 * paths depending on the GL profile, then publishes the player's position for another thread.
 * gmlpTick moves the frame clock near the start, so the updates and drawing after it share one
 * frame time. Calls made through STEP report their name to a hook and to the frame timing.
 * gmlpMainInit must run before the first frame, since it sets up the subsystems and registers the
 * pass callbacks, and gmlpMainKill takes them down. The position is the only state here guarded by
 * a mutex; the rest relies on the frame thread.
 */
#include "app/gmlp.h"

#include "core/dbg.h"
#include "app/ddp.h"
#include "app/cam.h"
#include "app/frametiming.h"
#include "core/cmd.h"
#include "app/gmlp_local.h"
#include "core/pref.h"
#include "core/rand.h"
#include "app/rnmain.h"
#include "app/pi.h"
#include "character/tslanim.h"
#include "fps/fps.h"
#include "fx/fx.h"
#include "hud/bombsight.h"
#include "hud/ldscr.h"
#include "hud/gunsight.h"
#include "hud/pers.h"
#include "hud/readout.h"
#include "hud/perspopup.h"
#include "input/dimain.h"
#include "input/imap.h"
#include "input/keymapedit.h"
#include "ml/autoguns.h"
#include "ml/fxprox.h"
#include "ml/ml.h"
#include "ml/vehupdate.h"
#include "net/client.h"
#include "net/sto.h"
#include "net/strat.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "phys/phys.h"
#include "sn/ivcSupport.h"
#include "platform/plat_time.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/postfilter.h"
#include "render/scn.h"
#include "render/scn_receivers.h"
#include "render/shadow.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "ui/uisound.h"
#include "ui/uikeymap.h"
#include "vegetation/clutter.h"
#include "vegetation/grass.h"
#include "vegetation/atf.h"
#include "vegetation/veg.h"
#include "veh/veh.h"
#include "weap/weap.h"
#include "world/ob.h"
#include "map/map.h"
#include "world/obdshad.h"
#include "world/obpool.h"
#include "world/ppo.h"
#include "world/sdm.h"
#include "world/sky.h"
#include "world/tod.h"
#include "world/trn.h"
#include "world/trndraw.h"

#include <map>
#include <mutex>

// The order must match the GMLP_ period indexes: gmlpUpdateFrameRate reads the GMLP_1000MS slot as
// whole seconds.
const uint32_t gmlpPeriodMs[GMLP_PERIODS] = {1000, 500, 200, 100, 50};
uint32_t gmlpFrameTime;
uint32_t gmlpPrevFrameTime;
uint32_t gmlpTickCount[GMLP_PERIODS];
// How many period boundaries the latest clock advance crossed: 0 when none, more than 1 after a
// long frame.
uint32_t gmlpTickDelta[GMLP_PERIODS];
uint32_t gmlpTick10ms;
float gmlpFrameRate;
float gmlpDisplayedFrameRate;
GmlpStepHook gmlpStepHook;

namespace {

constexpr uint32_t kPurgePeriodMs = 2000;
// The comparison is made in double, so a float holding 0.12 widens to about 0.1199999973 and
// already counts as below the floor.
constexpr double kInputScaleFloor = 0.12;
constexpr float kInputScaleReset = 1.5f;
constexpr float kViewMode2Near = 0.05f;
constexpr int kFramesPerMeasurement = 2;

bool g_clockOriginTaken;
// Source time minus this gives the frame time; it is set by the first advance.
uint32_t g_clockOrigin;

uint64_t g_perfFrequency;
uint64_t g_lastMeasurement;
int g_framesSinceMeasurement;
bool g_measuredThisFrame;

// Each render path keeps its own purge time.
uint32_t g_lastPurgeLegacy;
uint32_t g_lastPurgeCore;

std::mutex g_positionMutex;
GmlpPosition g_position;

// Used without STEP, a note opens no timing level. The time up to the next mark on the same level
// then goes to the named step, including whatever runs after the call it announces.
void note(const char* step)
{
    if (gmlpStepHook)
        gmlpStepHook(step);
    frametimingMark(step);
}

// Calls a step by name, telling the hook first; the frame timing counts the call as the step's.
#define STEP(fn, ...) (note(#fn), FrameTimingCall(), fn(__VA_ARGS__))

bool isMouseEvent(uint32_t code)
{
    return (code >= 0x70000000u && code <= 0x70000004u) || code == 0x70001000u || code == 0x70001001u ||
           (code >= 0x80000000u && code <= 0x80000002u);
}

// Shared by the frame's projection step and gmlpUpdateProjection, so both use the same near plane.
float nearPlane() { return persGetViewMode() == 2 ? kViewMode2Near : rnmainGetNearPlane(); }

void commonPreRender()
{
    // Bit 0 clears colour and bit 1 clears depth, so both give 3. A bare sky frame drops the
    // colour bit, and with neither bit set the clear is skipped.
    uint32_t mask = (ddpClearColour && !skyBareFrame() ? 1u : 0u) | (ddpClearDepth ? 2u : 0u);
    if (mask)
        STEP(piClear, mask);
    STEP(trnmainUpdate);
    STEP(mlUpdateOwnVehicleState, 0);
    STEP(trnUpdateAutoGuns);
    STEP(camUpdateView);
    STEP(obUpdateObjects);
    STEP(clutterUpdate);
    STEP(skyUpdate);
    STEP(obpoolRunReleases);
    STEP(uiPerFrame);
}

void lightAndProjection()
{
    STEP(oglApplyLights);
    STEP(oglUpdateFrameUniforms);
    STEP(scnPrepareFrameLists);
    STEP(piSetProjection, persGetFieldOfView(), nearPlane(), rnmainGetFogEnd());
}

void screenEffects()
{
    STEP(fxDrawScreenEffects);
    note("PostRenderFilter::run");
    PostRenderFilter::instance()->run();
    STEP(persDrawScreenTint);
    STEP(persPopupUpdate);
}

// The eye must be read first, since it is the shift handed to the terrain. The angles are fetched
// only because the call returns both.
void originShift()
{
    Vec3f eye{}, angles{};
    STEP(persGetEyePosition, &eye, &angles);
    STEP(trnSetOriginShift, eye);
    STEP(trnApplyOriginShift, 0);
    STEP(uiUpdateSoundSlots);
}

// An active scenario skips all of this, the offline clock update included. That update is outside
// the period test, so offline it runs on each call.
void purge(uint32_t* lastPurge)
{
    if (ScenarioManager::GetInstance()->IsActive())
        return;
    if (!rnmainIsOnline())
        STEP(nurlUpdateClock64);
    // The unsigned difference stays right when the millisecond counter wraps. If the frame clock
    // was set back below the last purge, the difference becomes huge and the purge is due at once:
    // 5 - 10000 wraps to 4294957301.
    if (gmlpFrameTime - *lastPurge > kPurgePeriodMs) {
        *lastPurge = gmlpFrameTime;
        STEP(stoRemoveExpired);
        STEP(stoFlushDamageQueue);
    }
}

void clearQueues()
{
    STEP(oglClearMaterialQueues);
    STEP(oglClearNormalMapQueue);
    STEP(oglClearShaderQueue);
}

// In flight the user's preference decides; otherwise it depends on whether the clutter is
// available.
void radialClutter(bool flying)
{
    STEP(CRadClutter::SetEnabled, flying ? prefAppRadialclutterwhenflying != 0 : CRadClutter::Available());
}

// Shared tail of both render paths. It runs even when the world is not drawn, so the interface is
// still rendered then.
void endOfFrameSteps()
{
    STEP(uiRender);
    STEP(gmlpUpdateFrameRate);
    STEP(vehStampAllVehicles);
    STEP(readoutSetNone);
    originShift();
    STEP(skyRunScriptTimers);
    STEP(mlEndFrame);
}

} // namespace

// ---- frame clock and frame rate ----

void gmlpAdvanceFrameClock(uint32_t sourceMs)
{
    if (!g_clockOriginTaken) {
        // One less than the first reading, so the first frame time is 1 and not 0: a source of
        // 5000 gives an origin of 4999.
        g_clockOrigin = sourceMs - 1;
        g_clockOriginTaken = true;
    }
    gmlpPrevFrameTime = gmlpFrameTime;
    gmlpFrameTime = sourceMs - g_clockOrigin;
    for (int p = 0; p < GMLP_PERIODS; ++p) {
        // Counts come from the total time, not from adding up frames, so no remainder is lost.
        // Going from 1010 to 1310 ms moves the 50 ms count from 20 to 26, a delta of 6, while the
        // 1000 ms count stays at 1 with a delta of 0.
        uint32_t count = gmlpFrameTime / gmlpPeriodMs[p];
        gmlpTickDelta[p] = count - gmlpTickCount[p];
        gmlpTickCount[p] = count;
    }
    gmlpTick10ms = gmlpFrameTime / 10;
}

void gmlpUpdateFrameClock() { gmlpAdvanceFrameClock(uint32_t(ddpTimerMilliseconds())); }

// Leaves the clock's origin alone, so the next advance still measures from the first reading.
void gmlpResetFrameClock(uint32_t previousTime)
{
    gmlpPrevFrameTime = previousTime;
    gmlpFrameTime = 0;
    for (int p = 0; p < GMLP_PERIODS; ++p)
        gmlpTickCount[p] = gmlpTickDelta[p] = 0;
    gmlpTick10ms = 0;
}

bool gmlpCheckLongFrame(int thresholdMs)
{
    // The signed result matters after a reset: with a previous time of 5000 and a frame time of 0
    // it is -5000, which is not a long frame. A frame exactly at the threshold is not long either.
    int frameMs = int(gmlpFrameTime - gmlpPrevFrameTime);
    if (frameMs <= thresholdMs)
        return false;
    dmsLog("", 0, 6, " Long Frame %d MS", frameMs);
    return true;
}

// Measures across two calls at a time. With a counter frequency of 1,000,000,000 and 40,000,000
// counts elapsed, the rate is 2 * 1e9 / 4e7 = 50 frames per second.
void gmlpUpdateFrameRate()
{
    if (!g_perfFrequency)
        g_perfFrequency = platPerfFrequency();
    if (++g_framesSinceMeasurement >= kFramesPerMeasurement) {
        uint64_t elapsed = platPerfCounter() - g_lastMeasurement;
        // A zero interval would divide by zero, so the previous rate is kept.
        if (elapsed)
            gmlpFrameRate = float(double(g_perfFrequency) * kFramesPerMeasurement / double(elapsed));
        g_lastMeasurement = platPerfCounter();
        g_framesSinceMeasurement = 0;
        g_measuredThisFrame = true;
    } else {
        g_measuredThisFrame = false;
    }
    // The displayed rate changes only on a frame that crosses a whole second, which keeps the
    // figure readable.
    if (gmlpTickDelta[GMLP_1000MS] != 0)
        gmlpDisplayedFrameRate = gmlpFrameRate;
    piResetRenderCounters();
}

int gmlpUpdateProjection()
{
    piSetProjection(persGetFieldOfView(), nearPlane(), rnmainGetFogEnd());
    return 0;
}

// ---- tick ----

int gmlpRemoveMouseEvents(IACEvent* queue, int count)
{
    // Compacts in place and keeps the order: of key, mouse, key the two keys remain in front and 2
    // is returned. Entries past the returned count are leftovers. A null queue is fine with a
    // count of 0, as nothing is read.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (!isMouseEvent(queue[i].iac))
            queue[kept++] = queue[i];
    return kept;
}

// The clock goes first, so the network and input work below sees this frame's time. The interface
// gets the input events before the key map does.
int gmlpTick()
{
    STEP(gmlpUpdateFrameClock);
    if (STEP(nurlIsInitialized)) {
        if (rnmainIsOnline()) {
            note("GameClient::tick");
            GameClient::instance()->tick();
        }
        // Every network receive callback of the frame runs in here, on this thread.
        STEP(nurlPoll, 0);
    }
    if (double(imapGetMouseSensitivity()) < kInputScaleFloor)
        STEP(imapSetMouseSensitivity, kInputScaleReset);
    if (double(imapAimScalar) < kInputScaleFloor) {
        imapAimScalar = kInputScaleReset;
        STEP(imapSetAimSensitivity, kInputScaleReset);
    }
    IACEvent* queue = nullptr;
    int count = 0;
    STEP(dimainPoll, &queue, &count);
    WindowKeyEvent* raw = nullptr;
    int rawCount = 0;
    STEP(dimainTakeWindowKeys, &raw, &rawCount);
    STEP(uiProcessInput, queue, count, raw, rawCount);
    // Read after the interface has handled its input, so a view that has just taken focus already
    // blocks the key map in this frame.
    bool focus = uiHasFocusView();
    STEP(imapEnableInput, !(focus || uiKeyGroupHeldOff(1)));
    STEP(imapEnableInputGroup2, !uiKeyGroupHeldOff(2));
    // The interface has already had the full queue; with the mouse captured, its events are
    // withheld from the key map.
    if (uiMouseCaptured() && queue)
        count = gmlpRemoveMouseEvents(queue, count);
    STEP(imapProcessIAC, queue, count);
    // The focus value is the one read before the key map ran, while the hold on group 1 is asked
    // for again.
    if (uiInGame() && !focus && !uiKeyGroupHeldOff(1))
        STEP(imapEnableInput, 1);
    return STEP(imapSetTimeOfDay);
}

// ---- the frame ----

void gmlpCopyTerrainReceivers()
{
    // The receiving pass draws this frame's terrain triangles again; with receivers off it
    // gets nothing, so no earlier frame's lists are left for it. The lists are refilled in place
    // and swapped in: after the first frames they copy the triangles once and allocate nothing.
    static std::map<int, std::vector<float>> lists;
    static std::map<int, OBJECT*> objects;
    const int count = shadowReceivers ? trnGetDrawMapCount() : 0;
    // A group counts only when it has both positions and a mesh. The two maps therefore hold the
    // same groups, and the dereference below has something to point at.
    auto drawn = [count](int group) {
        return group >= 0 && group < count && trnGetDrawMapPositions(group) && trnGetDrawMapMesh(group);
    };
    // After a swap these maps hold an older set, so groups not drawn now are dropped first. The
    // groups that stay keep their vectors, and assign can reuse that memory. With receivers off
    // the count is 0 and both maps end up empty.
    for (auto it = lists.begin(); it != lists.end();)
        it = drawn(it->first) ? std::next(it) : lists.erase(it);
    for (auto it = objects.begin(); it != objects.end();)
        it = drawn(it->first) ? std::next(it) : objects.erase(it);
    for (int group = 0; group < count; ++group) {
        if (!drawn(group))
            continue;
        const std::vector<float>& positions = *trnGetDrawMapPositions(group);
        lists[group].assign(positions.begin(), positions.end());
        objects[group] = trnGetDrawMapMesh(group);
    }
    scnSwapTerrainReceivers(lists, objects);
}

void gmlpRunLegacyPath(bool worldVisible)
{
    STEP(obdshadPerFrame);
    STEP(atfInitShaders);
    STEP(fxUpdateWeatherSounds);
    STEP(fxMgrUpdate);
    // With shadowReceivers at 0x3F, ground vehicles get shadows and aircraft do not; 0x40 turns
    // them on for both.
    bool flying = persIsVehicleCategory(3);
    // Aircraft cast shadows only when bit 6 of the receivers asks for them.
    bool shadows = flying ? (shadowReceivers & 0x40) != 0 : shadowReceivers != 0;
    ShadowMap* shadow = ShadowMap::instance();
    shadow->enabled = shadows ? 1 : 0;
    radialClutter(flying);
    // The shadow maps are rendered before the frame's clear and projection are set up. An active
    // scenario uses a single render instead of separate tree tile and object passes.
    if (shadows && worldVisible) {
        if (ScenarioManager::GetInstance()->IsActive()) {
            note("ShadowMap::renderSingle");
            shadow->renderSingle();
        } else {
            note("ShadowMap::renderTreeTiles");
            shadow->renderTreeTiles();
            note("ShadowMap::renderObjects");
            shadow->renderObjects();
        }
    }
    commonPreRender();
    STEP(fxUpdateParticles);
    lightAndProjection();
    if (worldVisible) {
        clearQueues();
        STEP(frustumBuildPlanes);
        STEP(skyRender);
        STEP(skySunGlareUpdate);
        STEP(skySunGlareReadDepth);
        STEP(trnRender);
        // Has to follow trnRender, whose triangles for this frame it copies, and precede the world
        // pass.
        STEP(gmlpCopyTerrainReceivers);
        STEP(scnRenderWorld);
        if (worldVisible)
            screenEffects();
        STEP(persDrawOverlays);
    }
    STEP(obUpdateMarkedObjects);
    endOfFrameSteps();
    purge(&g_lastPurgeLegacy);
    STEP(oglEndFrame);
    note("ShadowMap::updateForceFlag");
    ShadowMap::instance()->updateForceFlag();
}

void gmlpRunCorePath(bool worldVisible)
{
    STEP(atfInitShaders);
    STEP(fxUpdateWeatherSounds);
    STEP(fxMgrUpdate);
    radialClutter(persIsVehicleCategory(3));
    commonPreRender();
    lightAndProjection();
    if (worldVisible) {
        // Lighting stays off for the whole world pass.
        STEP(oglSetRenderState, 137, 0);
        STEP(oglLockRenderState, 137, true);
        clearQueues();
        STEP(frustumBuildPlanes);
        STEP(scnRenderWorldCore);
        if (worldVisible)
            screenEffects();
        // The screen effects above still run with lighting locked off, while the overlays below
        // are drawn with it back on.
        STEP(oglLockRenderState, 137, false);
        STEP(oglSetRenderState, 137, 1);
        STEP(persDrawOverlays);
    }
    endOfFrameSteps();
    purge(&g_lastPurgeCore);
    STEP(fxUpdateParticles);
    STEP(oglEndFrame);
}

// The order carries data: input and clock first, then simulation, then drawing, then sending. The
// timed part ends before platYield, so the time given up there counts as the rest of the frame and
// not as a step, though the hook still hears its name.
int gmlpMain()
{
    frametimingBeginFrame();
    STEP(obRenderStatsBeginFrame);
    STEP(gmlpTick);
    STEP(todAdvance);
    STEP(fpsPerFrame);
    STEP(physStepWorld, gmlpFrameTime);
    STEP(tslAnimUpdateTroopers);
    STEP(vehUpdate);
    STEP(persUpdate);
    STEP(persGunsightUpdateControls);
    STEP(weapUpdate);
    STEP(vehupdateSendDamageReports, 0);
    STEP(fxUpdateProximityObjects);
    STEP(persUpdateEffectLevels);
    STEP(mlPerFrame);
    // Worked out after the updates, so entering or leaving the world in this frame takes effect in
    // its drawing. Offline, being in the game is enough; online the player must also be in the
    // world.
    bool worldVisible = uiInGame() && (!rnmainIsOnline() || persPlayerInWorld());
    if (oglIsLegacyProfile())
        gmlpRunLegacyPath(worldVisible);
    else
        gmlpRunCorePath(worldVisible);
    STEP(clientSendQueued);
    STEP(IVCSessionFrame);
    STEP(uiUpdateSpawnState);
    {
        // Held only for the copy: the voice client's listener reads it on its own thread.
        std::lock_guard<std::mutex> lock(g_positionMutex);
        if (const Vehicle* v = STEP(persGetPlayerVehicle)) {
            const Vec3f& dir = camGetViewPoint().zAxis;
            g_position = {v->position[0], v->position[1], v->position[2], dir.x, dir.y, dir.z,
                          clientCellHostConnected()};
        } else {
            // Without a vehicle only this flag is cleared; the last position and direction stay
            // readable.
            g_position.cellUpWithVehicle = false;
        }
    }
    STEP(obRenderStatsEndFrame);
    frametimingEndFrame();
    STEP(platYield);
    return 1;
}

// Copies the whole struct under the lock, so the reader cannot mix fields of two frames. out must
// not be null.
void gmlpReadPosition(GmlpPosition* out)
{
    std::lock_guard<std::mutex> lock(g_positionMutex);
    *out = g_position;
}

// ---- pass callbacks ----

int gmlpPassKind1(int) { return 1; }

// A nonzero argument adds the ammunition to the vehicle markers.
int gmlpPassKind2(int arg)
{
    STEP(scnDrawVehicleMarkers);
    if (arg != 0)
        STEP(weapDrawAmmo);
    return 1;
}

int gmlpPassKind4(int arg)
{
    STEP(oglClearTextureUnits, 0);
    if (arg == 0)
        STEP(persSelectGunsight);
    return 1;
}

// ---- start-up and shutdown ----

int gmlpMainInit()
{
    // Steps marked during start-up are not timed, as no frame is open yet; only the hook hears
    // them.
    frametimingConfigureFromSetting();
    note("ShadowMap::createTargets");
    ShadowMap::instance()->createTargets();
    ShadowMap::instance()->setPolygonOffset(8.0f, 4.0f);
    STEP(imapInit);
    mapInit(); // the map's key-map functions, after the key map's own
    STEP(ppoLoadSpecs);
    ldscrPrintStatus("loading.gameloop");
    STEP(persSeedRandom);
    ldscrPrintStatus("loading.blingmeters");
    STEP(fxClearWeather);
    ldscrPrintStatus("loading.fps");
    STEP(persInit);
    ldscrPrintStatusForced("loading.weapons");
    STEP(weapInit);
    STEP(vegInit);
    ldscrPrintStatus("loading.vehicles.init");
    STEP(vehInit);
    ldscrPrintStatus("loading.beefjerky");
    STEP(mlInit);
    ldscrPrintStatus("loading.mspaint");
    STEP(piClearRenderBuckets);
    // Each callback is registered under the pass kind in its name.
    STEP(scnSetPassCallback, gmlpPassKind2, 2);
    STEP(scnSetPassCallback, gmlpPassKind4, 4);
    STEP(scnSetPassCallback, gmlpPassKind1, 1);
    ldscrPrintStatus("loading.stuff.on.the.ground", 1);
    ldscrPrintStatus("loading.eyepatches");
    STEP(persGunsightLoadTextures);
    STEP(persBombsightInit);
    ldscrPrintStatus("loading.uglies");
    STEP(persInitScratch);
    ldscrPrintStatus("loading.nukes");
    STEP(physCreateWorld);
    ldscrPrintStatus("loading.grass");
    STEP(clutterInit);
    STEP(grassCreate);
    ldscrPrintStatus("loading.weather");
    STEP(fxInitWeather);
    if (cmdBuildSdm && cmdData) {
        static const char kStars[] =
            "*********************************************************************************************************";
        static_assert(sizeof kStars - 1 == 105);
        dbgMessage(DBG_TIMER, 2, "%s", kStars);
        dbgMessage(DBG_TIMER, 2, "%s",
                   "************************************ Build SDMs for archives - Begin ************************************");
        dbgMessage(DBG_TIMER, 2, "%s", kStars);
        ldscrPrintStatus("loading.bsdms");
        STEP(sdmBuildMain, 1, 0, 0);
        dbgMessage(DBG_TIMER, 2, "%s", kStars);
        dbgMessage(DBG_TIMER, 2, "%s",
                   "************************************* Build SDMs for archives - End *************************************");
        dbgMessage(DBG_TIMER, 2, "%s", kStars);
    }
    if (!cmdNoWor) {
        ldscrPrintStatus("loading.sdms");
        note("StratDB::PreloadSupercell");
        // Covers 72 rows of 79 columns, 5688 supercells in all. The loading screen is updated once
        // per row, so it keeps moving during the long loop.
        for (int y = 210; y <= 281; ++y) {
            ldscrUpdate();
            for (int x = -26; x <= 52; ++x)
                StratDB::PreloadSupercell(x, y, 1);
        }
    }
    note("PostRenderFilter::setup");
    PostRenderFilter::instance()->setup();
    ldscrPrintStatus("loading.ninetynine.ninenine.percent");
    STEP(ldscrFinish);
    STEP(ldscrActivateWindow);
    STEP(uiSetCursor, 1);
    return 0;
}

int gmlpMainKill()
{
    dbgPrintf("[gmlpMainKill] Begin");
    // Writes the figures when the program ends before the requested frames are done; it does
    // nothing if they were already logged or no timed frame completed.
    frametimingReport();
    STEP(uiKill);
    mapKill(); // the map's tile loader thread is joined here
    STEP(persFreeScratch);
    STEP(persGunsightFreeTextures);
    STEP(clutterReset);
    note("CRadClutter::Kill");
    CRadClutter::Kill();
    STEP(grassKill);
    STEP(fxMgrKill);
    STEP(KillFxSystem);
    note("PostRenderFilter::kill");
    PostRenderFilter::kill();
    STEP(piReportRenderBuckets);
    STEP(piReportIndexedRenderBuckets);
    STEP(obdshadKill);
    STEP(vehKill);
    STEP(weapKill);
    STEP(persKill);
    STEP(imapKill);
    STEP(mlKillTables);
    STEP(weapFreeTables);
    STEP(obFreeNamedTables);
    STEP(stratKill);
    STEP(prefKill);
    dbgPrintf("[gmlpMainKill] End");
    return 0;
}

// Clears the clock origin as well, so the next advance again yields a frame time of 1. The step
// hook is left as it is.
void gmlpResetForTest()
{
    g_clockOriginTaken = false;
    g_clockOrigin = 0;
    gmlpResetFrameClock(0);
    g_perfFrequency = 0;
    g_lastMeasurement = 0;
    g_framesSinceMeasurement = 0;
    g_measuredThisFrame = false;
    gmlpFrameRate = gmlpDisplayedFrameRate = 0;
    g_lastPurgeLegacy = g_lastPurgeCore = 0;
    std::lock_guard<std::mutex> lock(g_positionMutex);
    g_position = {};
}
