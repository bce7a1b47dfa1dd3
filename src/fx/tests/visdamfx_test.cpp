// Vehicle state effects and sounds: exhaust puffs after an engine start, engine pitch, emitter
// states, tank fire, the crash explosion, missing nodes, and the track and turret sounds.
#include "visdam_fixture.h"

#include "core/dbg.h"
#include "core/pref.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "hud/pers.h"
#include "platform/plat_audio.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/vehcomm.h"

#include <string>

namespace {

class VisdamFx : public VisdamRig {
protected:
    void SetUp() override
    {
        VisdamRig::SetUp();
        prefAppBsoundenable = 1;
        platAudioSelectDriver("dummy", nullptr);
        sound_ = sndsInit();
        uiSetInGameStandIn(true);
        persSoundStandIn() = PersSoundStandIn{};
        sndSlotInit();
        v_.status |= VEH_STATUS_HOST_DRIVEN;
        fxExplosionInit();
    }
    void TearDown() override
    {
        fxExplosionKill();
        sndSlotFreeAll();
        uiSetInGameStandIn(false);
        if (sound_)
            sndsKill();
        VisdamRig::TearDown();
    }
    static bool running(int32_t id)
    {
        const SOUND_SLOT* s = id > 0 ? sndSlotGet(id) : nullptr;
        return s && s->inUse;
    }
    // Slots in use with that name.
    static int playing(const char* name)
    {
        int n = 0;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse && std::strcmp(s->name, name) == 0)
                ++n;
        return n;
    }
    bool sound_ = false;
};

TEST_F(VisdamFx, ExhaustsPuffForTwoSecondsAfterAnEngineStartOfAnUpdatedVehicle)
{
    dof("ex1", 0, 0, efx_);
    state(1, 2, 6, "exhaust1", 1, 0, 0, "ex1");
    state(2, 3, 13, "engine1", 1);
    state(3, 2, 6, "exhaust2", 2, 0, 0, "ex1");
    v_.stateValue[2] = 1; // on in the very first update: no start time
    frame(16);
    EXPECT_EQ(v_.vis.engineStartTime, 0);
    frame(16);
    ASSERT_NE(v_.vis.exhaustNodes[0][1], nullptr) << "the second node on a later call";
    EXPECT_EQ(v_.vis.exhaustFlag[0], 0);

    v_.stateValue[2] = 0;
    frame(16);
    v_.stateValue[2] = 1;
    frame(16);
    const int32_t started = v_.vis.engineStartTime;
    EXPECT_EQ(started, int32_t(gmlpFrameTime));
    frame(16);
    EXPECT_EQ(v_.vis.exhaustFlag[0], 1);
    while (int32_t(gmlpFrameTime) - started <= 2000) {
        EXPECT_EQ(v_.vis.exhaustFlag[0], 1);
        frame(100);
    }
    EXPECT_EQ(v_.vis.exhaustFlag[0], 0);
    EXPECT_EQ(v_.vis.exhaustFlag[1], 0) << "every exhaust stops puffing";
    EXPECT_EQ(v_.vis.engineStartTime, 0);
    // Afterwards the exhaust follows its own state.
    v_.stateValue[1] = 1;
    frame(16);
    EXPECT_EQ(v_.vis.exhaustFlag[0], 1);
    EXPECT_EQ(visdamExhaustState(&v_, &type_.states[0], 0, 0), 1) << "emitter number below 1";
}

TEST_F(VisdamFx, AMissingExhaustNodeIsLoggedAndLookedUpAgain)
{
    dbgSetCategories(DBG_ALL, true);
    state(1, 2, 6, "exhaust1", 1, 0, 0, "later");
    testing::internal::CaptureStderr();
    frame(16);
    frame(16);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "State exhaust1, exhaust smoke, unable to find dof later, Vehicle type = testtank";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(line, at + 1), std::string::npos) << "every call";
    dof("later", 0, 0, efx_);
    frame(16);
    EXPECT_NE(v_.vis.exhaustNodes[0][0], nullptr);
}

TEST_F(VisdamFx, AMissingOilLeakNodeIsReportedOnceAndTheGameGoesOn)
{
    dbgSetCategories(DBG_ALL, true);
    state(1, 2, 7, "oil1", 1, 0, 0, "nosuchnode");
    testing::internal::CaptureStderr();
    frame(16);
    frame(16);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "State oil1, oil leak smoke, unable to find dof nosuchnode, Vehicle type = testtank";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "once";
    EXPECT_EQ(v_.vis.oilLeakNode[0], nullptr);
    dof("nosuchnode", 0, 0, efx_);
    frame(16);
    EXPECT_NE(v_.vis.oilLeakNode[0], nullptr) << "found once the model has it";
}

TEST_F(VisdamFx, EmitterStatesMarkersAndFireFlags)
{
    dof("e1", 0, 0, efx_);
    dof("f1", 0, 0, efx_);
    dof("g12", 0, 0, efx_);
    state(1, 2, 10, "enginefire1", 1, 0, 0, "e1");
    state(2, 2, 11, "fuelfire1", 1, 0, 0, "f1");
    state(3, 2, 9, "glycol1", 1, 0, 0, "nosuchnode"); // outlet 0: ignored, no look-up
    state(4, 2, 9, "glycol12", 1, 2, 0, "g12");
    state(5, 2, 15, "tankfire", 3);
    makeOwn(0);
    for (int i = 1; i <= 5; ++i)
        v_.stateValue[i] = 1;
    frame(16);
    const VehicleVisualState& s = v_.vis;
    EXPECT_EQ(s.engineFire[0], 1);
    EXPECT_EQ(s.engineFireMarker[0], -1);
    EXPECT_EQ(s.glycolLeak[0][0], 0);
    EXPECT_EQ(s.glycolLeak[0][1], 1);
    EXPECT_EQ(s.glycolMarker[0][1], -1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s.fuelFireMarker[0][k], -1);
    EXPECT_EQ(v_.modelData->fireFlag, 1);
    EXPECT_EQ(s.tankFireActive, 1);
    EXPECT_EQ(s.tankFireKind, 3);
    const int32_t tankStart = s.tankFireStart;

    // A marker the effects set stays while the state is on; off clears it.
    v_.vis.engineFireMarker[0] = 55;
    frame(16);
    EXPECT_EQ(s.engineFireMarker[0], 55);
    v_.stateValue[1] = v_.stateValue[2] = 0;
    v_.stateValue[5] = 0;
    frame(16);
    EXPECT_EQ(s.engineFireMarker[0], 0);
    EXPECT_EQ(s.fuelFireMarker[0][0], 0);
    v_.stateValue[5] = 1;
    frame(1000);
    EXPECT_EQ(s.tankFireStart, tankStart) << "a tank fire starts once";

    // On an aircraft an engine fire leaves the fire flag alone; a fuel fire sets it.
    type_.Type = VEH_TYPE_AIR;
    v_.modelData->fireFlag = 0;
    v_.stateValue[1] = 1;
    frame(16);
    EXPECT_EQ(v_.modelData->fireFlag, 0);
    v_.stateValue[2] = 1;
    frame(16);
    EXPECT_EQ(v_.modelData->fireFlag, 1);
}

// Crash explosions fired for the vehicle: mode 3 records of 2.5e8 J at its position.
int crashes(const Vehicle* v)
{
    int n = 0;
    for (int slot = 1; slot <= FX_EXPLOSION_COUNT; ++slot)
        if (const ExplosionRecord* r = fxExplosionGet(slot); r && r->next && r->mode == FXE_CRASH &&
                                                              r->charge == 2.5e8 && r->vehicle == v &&
                                                              r->position[0] == v->position[0] && r->size > 0)
            ++n;
    return n;
}

TEST_F(VisdamFx, CrashExplosions)
{
    auto crashes = [this] { return ::crashes(&v_); };
    state(1, 4, 18, "crash");
    struct Row {
        int category;
        bool lineHits, recordFree;
        int explosions, crashSounds;
    } rows[] = {
        {VEH_TYPE_SEA, true, true, 0, 0},   // a ship: destroyed, nothing plays
        {VEH_TYPE_AIR, true, true, 1, 1},   // a remote aircraft over something
        {VEH_TYPE_AIR, false, true, 0, 1},  // over nothing: the sound only
        {VEH_TYPE_AIR, true, false, 0, 0},  // no explosion table: neither
        {VEH_TYPE_GROUND, false, true, 0, 1},
    };
    for (const Row& r : rows) {
        sndSlotFreeAll();
        fxExplosionClearAll();
        type_.Type = r.category;
        v_.status &= ~VEH_STATUS_DESTROYED;
        v_.vis.crashRequested = v_.vis.crashDone = 0;
        v_.stateValue[1] = 0;
        frame(16);
        visdamSetLineTest(r.lineHits ? [](const double*) { return true; } : [](const double*) { return false; });
        if (r.recordFree)
            fxExplosionInit();
        else
            fxExplosionKill();
        v_.stateValue[1] = 1;
        frame(16);
        frame(16);
        EXPECT_TRUE(v_.status & VEH_STATUS_DESTROYED) << r.category;
        EXPECT_EQ(crashes(), r.explosions) << r.category << r.lineHits;
        EXPECT_EQ(playing("sounds\\crashexp.wav"), r.crashSounds) << r.category << r.lineHits << r.recordFree;
    }
    // The default line test meets nothing where no terrain objects are loaded.
    visdamSetLineTest(nullptr);
    fxExplosionInit();
    type_.Type = VEH_TYPE_AIR;
    v_.vis.crashDone = 0;
    v_.stateValue[1] = 0;
    frame(16);
    v_.stateValue[1] = 1;
    frame(16);
    EXPECT_EQ(crashes(), 0);
    // The own aircraft explodes only when none of its velocity components exceeds 0.0001.
    type_.Type = VEH_TYPE_AIR;
    makeOwn(0);
    for (double vz : {-30.0, 5.0}) {
        fxExplosionClearAll();
        v_.modelData->state.velocity[2] = vz;
        v_.vis.crashDone = 0;
        v_.stateValue[1] = 0;
        frame(16);
        v_.stateValue[1] = 1;
        frame(16);
        EXPECT_EQ(crashes(), vz < 0 ? 1 : 0) << vz;
    }
}

// Engine sounds start at the engine's node; their pitch follows the speed inside the range.
TEST_F(VisdamFx, EngineSoundPitchBelowInAndAboveTheRange)
{
    ASSERT_TRUE(sound_);
    dof("eng1", 0, 0, efx_, 3, 0, 0);
    state(1, 2, 10, "enginefire1", 1, 0, 0, "eng1");
    state(2, 3, 13, "engine1", 1);
    for (int k = 0; k < 4; ++k)
        std::snprintf(type_.engineSound[k], 32, "eng%d.wav", k);
    type_.engineSpeedStart[0] = 10;
    type_.engineSpeedEnd[0] = 30;
    type_.enginePitchStart[0] = 0.5f;
    type_.enginePitchEnd[0] = 1.0f;
    v_.stateValue[2] = 1;
    frame(16);
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(running(v_.soundSlots[k])) << k;
        EXPECT_TRUE(sndSlotGet(v_.soundSlots[k])->flags & SND_SLOT_SUPPRESS_AMBIENCE) << k;
    }
    auto pitch = [&](int k) { return sndSlotGet(v_.soundSlots[k])->pitch; };
    for (int k = 0; k < 4; ++k)
        sndSlotSetPitch(v_.soundSlots[k], 0.2f);
    v_.velocity[0] = 5;
    frame(16);
    EXPECT_FLOAT_EQ(pitch(0), 0.5f);
    EXPECT_FLOAT_EQ(pitch(3), 0.2f) << "only the first below the range";
    v_.velocity[0] = 20;
    frame(16);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(pitch(k), 0.75f) << k;
    v_.velocity[0] = 40;
    frame(16);
    EXPECT_FLOAT_EQ(pitch(1), 0.75f) << "above the range nothing changes";
    EXPECT_EQ(v_.vis.pitchStamp, int32_t(gmlpFrameTime));

    // Off: the slots are given 1 ms to end and their fields show none.
    int32_t ids[4];
    std::memcpy(ids, v_.soundSlots, sizeof ids);
    v_.stateValue[2] = 0;
    frame(16);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v_.soundSlots[k], -1) << k;
        EXPECT_EQ(sndSlotGet(ids[k])->maxPlayTime, 1) << k;
    }
}

// An engine whose node is no DOF node, or sits at the model's origin, starts no sound.
TEST_F(VisdamFx, EngineSoundsNeedAPlacedDofNode)
{
    ASSERT_TRUE(sound_);
    OBJECT* plain = node("eng1", efx_);
    plain->matrix[12] = 3;
    dof("eng2", 0, 0, efx_); // at the origin
    state(1, 2, 10, "enginefire1", 1, 0, 0, "eng1");
    state(2, 2, 10, "enginefire2", 2, 0, 0, "eng2");
    state(3, 3, 13, "engine1", 1);
    state(4, 3, 13, "engine2", 2);
    std::snprintf(type_.engineSound[0], 32, "eng.wav");
    for (int i = 3; i <= 4; ++i)
        v_.stateValue[i] = 1;
    frame(16);
    EXPECT_EQ(playing("eng.wav"), 0);
}

// The siren plays for every vehicle, valid from the server or not.
TEST_F(VisdamFx, TheSirenFollowsItsState)
{
    ASSERT_TRUE(sound_);
    state(1, 3, 16, "siren");
    std::snprintf(type_.sirenSound, 32, "siren.wav");
    v_.status &= ~VEH_STATUS_HOST_DRIVEN;
    v_.stateValue[1] = 1;
    frame(16);
    ASSERT_EQ(playing("siren.wav"), 1);
    EXPECT_TRUE(sndSlotGet(v_.vis.sirenSlot)->flags & SND_SLOT_SUPPRESS_AMBIENCE);
    const int32_t id = v_.vis.sirenSlot;
    v_.stateValue[1] = 0;
    frame(16);
    EXPECT_EQ(v_.vis.sirenSlot, 0);
    EXPECT_EQ(sndSlotGet(id)->maxPlayTime, 1);
}

TEST_F(VisdamFx, OwnTracksStaySilentForThreeSeconds)
{
    ASSERT_TRUE(sound_);
    type_.hasTreadSound = 1;
    std::snprintf(type_.rollSound, 32, "roll.wav");
    v_.vis.trackNodes[0] = dof("track1", 0, 0, root_);
    makeOwn(0);
    const int32_t r = v_.visDamageId;
    v_.modelData->spawnTime = gmlpFrameTime - 2999;
    EXPECT_EQ(visdamTrackSounds(r, 1), 0);
    EXPECT_EQ(playing("roll.wav"), 0);
    v_.modelData->spawnTime = gmlpFrameTime - 3000;
    EXPECT_EQ(visdamTrackSounds(r, 1), 1);
    EXPECT_EQ(playing("roll.wav"), 1);
    EXPECT_EQ(visdamTrackSounds(r, 1), 1);
    EXPECT_EQ(playing("roll.wav"), 1) << "a running sound only gets its pitch";
    EXPECT_EQ(visdamTrackSounds(r, 0), 1);
    EXPECT_EQ(row()->trackSounds[0], 0);

    // Brakes: a missing node ends the call.
    type_.hasBrakeSound = 1;
    std::snprintf(type_.brakeSound, 32, "brake.wav");
    EXPECT_EQ(visdamBrakeSounds(r, 1), 0);
    EXPECT_EQ(playing("brake.wav"), 1) << "the node before the gap";
    for (int32_t bad : {0, 257})
        EXPECT_EQ(visdamTrackSounds(bad, 1), 0);
}

TEST_F(VisdamFx, TheSpeedPitchIsUnclampedAboveTheRange)
{
    type_.engineSpeedStart[0] = 10;
    type_.engineSpeedEnd[0] = 30;
    type_.enginePitchStart[0] = 0.5f;
    type_.enginePitchEnd[0] = 1.0f;
    struct Row {
        double speed;
        float pitch;
    } rows[] = {{10, 0.5f}, {20, 0.75f}, {50, 1.5f}, {0, 0.25f}};
    for (const Row& r : rows) {
        v_.velocity[2] = r.speed;
        EXPECT_FLOAT_EQ(visdamSpeedPitch(&v_), r.pitch) << r.speed;
    }
    // The own vehicle's pitch follows its simulated speed, not its record's.
    VehOwnControl control{};
    control.velocity[0] = 12; // 20 m/s across the ground
    control.velocity[1] = 16;
    v_.ownControl = &control;
    EXPECT_FLOAT_EQ(visdamSpeedPitch(&v_), 0.75f);
    v_.ownControl = nullptr;
    type_.engineSpeedEnd[0] = 10;
    EXPECT_FLOAT_EQ(visdamSpeedPitch(&v_), 1.0f);
    EXPECT_FLOAT_EQ(visdamSpeedPitch(nullptr), 1.0f);
}

// A remote turret of a "hand_turret_move" sound traverses silently; the own crew hears it, and
// leaving the turret's crew position stops its sounds at once.
TEST_F(VisdamFx, TurretSoundsOfRemoteAndOwnCrews)
{
    ASSERT_TRUE(sound_);
    type_.turretSounds[0]["turrettraverse"] = "hand_turret_move.wav";
    type_.turretSounds[0]["turretgeneral"] = "gears.wav";
    const int32_t r = v_.visDamageId;
    v_.groupTraverse[0] = 0.1f;
    visdamUpdateTurretSounds(r);
    EXPECT_EQ(playing("sounds\\hand_turret_move.wav"), 0);
    EXPECT_EQ(playing("sounds\\gears.wav"), 1);
    // Standing still stops both.
    v_.vis.prevTraverse[0] = v_.groupTraverse[0];
    visdamUpdateTurretSounds(r);
    EXPECT_EQ(playing("sounds\\gears.wav"), 0);
    EXPECT_EQ(row()->turretGeneralSound[0], 0);

    v_.status &= ~VEH_STATUS_HOST_DRIVEN;
    makeOwn(1);
    persGetPlayerState()->crewPosition = 0;
    v_.modelData->fm.mount.traverse[0] = 0.2f;
    visdamUpdateTurretSounds(r);
    EXPECT_EQ(playing("sounds\\hand_turret_move.wav"), 1) << "the own crew hears it";
    EXPECT_EQ(sndSlotGet(row()->turretTraverseSound[0])->mode, SND_MODE_FLAT);
    persGetPlayerState()->crewPosition = 1;
    visdamUpdateTurretSounds(r);
    EXPECT_EQ(playing("sounds\\hand_turret_move.wav"), 0);
    EXPECT_EQ(row()->turretTraverseSound[0], 0);

    // Aircraft have no turret sounds here.
    persGetPlayerState()->crewPosition = 0;
    type_.Type = VEH_TYPE_AIR;
    visdamUpdateTurretSounds(r);
    EXPECT_EQ(playing("sounds\\gears.wav"), 0);
}

// An end callback clears a row's field only while it holds that slot: a late end of an older
// slot leaves the field's new sound alone.
TEST_F(VisdamFx, EndCallbacksClearOnlyTheirOwnSlot)
{
    ASSERT_TRUE(sound_);
    type_.turretSounds[0]["turretgeneral"] = "gears.wav";
    const int32_t r = v_.visDamageId;
    v_.groupTraverse[0] = 0.1f;
    visdamTurretSounds(r, 0);
    const int32_t first = row()->turretGeneralSound[0];
    ASSERT_GT(first, 0);
    row()->turretGeneralSound[0] = first + 1; // the field moved on to another slot
    sndSlotFree(first);
    EXPECT_EQ(row()->turretGeneralSound[0], first + 1);
    row()->turretGeneralSound[0] = 0;
}

TEST_F(VisdamFx, NoRowMeansNothing)
{
    visdamReleaseRecord(v_.visDamageId, &v_);
    v_.visDamageId = 0;
    for (int32_t bad : {0, -1, 257}) {
        visdamStopExhaust(bad);
        visdamStopFuelFires(bad);
        visdamStopWake(bad);
        visdamStopFires(bad);
        visdamHulkSmoke(bad);
        visdamHullFire(bad);
        visdamDebrisBurst(bad, 0, 1);
        visdamUpdateTurretSounds(bad);
        EXPECT_EQ(visdamTrackSoundsRemote(bad, 1), 0);
        EXPECT_EQ(visdamBrakeSounds(bad, 1), 0);
        EXPECT_EQ(visdamFreeRow(bad), 0);
    }
    state(1, 3, 13, "engine1", 1);
    v_.stateValue[1] = 1;
    frame(16); // a vehicle without a row still runs its states
    EXPECT_EQ(v_.statePrevious[1], 1);
    ASSERT_EQ(visdamCreateVehicleRecord(&v_, &v_.visDamageId), 1);
}

} // namespace
