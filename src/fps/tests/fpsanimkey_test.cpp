// The local soldier's third-person key: pose, movement and point by posture and motion, the idle
// fidget's waits, the packed key on the own vehicle, and the repair tool's targets.
#include "fps_fixture.h"

#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "character/tslanim.h"
#include "fps/fpsanimkey.h"
#include "fps/fpsfire.h"
#include "veh/vehmount.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/ppo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These tests drive the code that turns the local soldier's state into his third-person key,
// through hooks that stand in for the animation and object queries. The hooks are lambdas without
// captures, so they share this record: a test sets fidgets, hits and target before a call, and
// reads fidgetType and damage after it.
struct KeyRecord {
    int fidgets = 0;
    int fidgetType = -1; // the weapon type the last count was asked for
    int hits = 1;
    FPSRepairTarget target{};
    std::vector<double> damage;
};
// One record serves the whole program and outlives each test, so SetUp has to assign a new one.
KeyRecord& rec()
{
    static KeyRecord r;
    return r;
}

// The hooks, the fidget state and the weapon records are all global, so this fixture sets them
// before each test and puts them back afterwards.
class Key : public fpsfix::Soldier {
protected:
    void SetUp() override
    {
        Soldier::SetUp();
        rec() = KeyRecord{};
        FPSKeyWorld w{};
        w.fidgets = [](int, int type) {
            rec().fidgetType = type;
            return rec().fidgets;
        };
        // The target is copied out whatever the count is, so even with hits at 0 or 2 the caller
        // sees a complete, repairable target and must decide by the returned count.
        w.objectsOnSegment = [](const float*, const float*, FPSRepairTarget* t) {
            *t = rec().target;
            return rec().hits;
        };
        w.damage = [](const FPSRepairTarget*, double amount, Vehicle*) { rec().damage.push_back(amount); };
        fpFPSKeyWorld() = w;
        fpFPSFidget() = FPSFidget{-1, 0};
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        // This has to follow the loop above, which would otherwise clear the type again. A test
        // that puts another weapon in hand must give that one its type itself.
        fpWeaponData(KAR98K)->weaponType = FPS_WEAPONTYPE_RIFLE;
        st().weaponInHand = KAR98K;
        st().slotWeapons[0] = KAR98K;
    }
    void TearDown() override
    {
        // The default hooks go back before the base class destroys the soldier and the physics
        // world.
        fpFPSKeyWorld() = fpFPSDefaultKeyWorld();
        fpFPSFidget() = FPSFidget{-1, 0};
        for (int id = 0; id < NUM_WEAPONS; ++id)
            fpResetWeaponData(fpWeaponData(id));
        Soldier::TearDown();
    }
    FPSState& st() { return fpFPSGetState(); }
    // The weapon record is looked up from weaponInHand at the time of the call, so a test changes
    // the weapon first and calls this afterwards.
    void fields(int* pose, int* move, int* point)
    {
        fpFPSComputeAnimKeyFields(fpWeaponData(st().weaponInHand), pose, move, point);
    }
};

// Each row gives state flags and a forward speed, and the three fields expected from them. The
// fidget count stays 0 here, so a row that stands still cannot turn into the idle movement.
TEST_F(Key, PoseMovementAndPointByPostureAndMotion)
{
    const struct {
        uint32_t flags;
        float speed;
        int pose, move, point;
        const char* what;
    } rows[] = {
        {FPS_STATE_STAND | FPS_STATE_STILL, 0, TPS_POSETYPE_STAND, TPS_MOVETYPE_STILL, TPS_POINTTYPE_RELAXED,
         "standing still"},
        {FPS_STATE_CROUCH | FPS_STATE_STILL, 0, TPS_POSETYPE_CROUCH, TPS_MOVETYPE_STILL, TPS_POINTTYPE_READY,
         "crouched: ready"},
        {FPS_STATE_STAND | FPS_STATE_AIM, 0, TPS_POSETYPE_STAND, TPS_MOVETYPE_STILL, TPS_POINTTYPE_AIM, "aiming"},
        {FPS_STATE_CROUCH | FPS_STATE_FORWARD | FPS_STATE_FAST, 5, TPS_POSETYPE_STAND, TPS_MOVETYPE_FORWARD,
         TPS_POINTTYPE_RELAXED, "a crouched sprinter is shown standing and moving forward"},
        {FPS_STATE_STAND | FPS_STATE_FORWARD | FPS_STATE_FAST, 5, TPS_POSETYPE_STAND, TPS_MOVETYPE_SPRINT,
         TPS_POINTTYPE_RELAXED, "a standing sprinter sprints"},
        {FPS_STATE_STAND | FPS_STATE_BACKWARD | FPS_STATE_AIM, -1, TPS_POSETYPE_STAND, TPS_MOVETYPE_BACKWARD,
         TPS_POINTTYPE_RELAXED, "no aim walking backward"},
        {FPS_STATE_STAND | FPS_STATE_STRAFE_LEFT, 1, TPS_POSETYPE_STAND, TPS_MOVETYPE_FORWARD, TPS_POINTTYPE_RELAXED,
         "strafing shows forward"},
        {FPS_STATE_STAND | FPS_STATE_RELOADING, 0, TPS_POSETYPE_STAND, TPS_MOVETYPE_STILL, TPS_POINTTYPE_RELOAD,
         "reloading"},
        {FPS_STATE_PRONE, 0, TPS_POSETYPE_PRONE, TPS_MOVETYPE_STILL, TPS_POINTTYPE_READY, "prone still: ready"},
        {FPS_STATE_PRONE | FPS_STATE_FORWARD, 1, TPS_POSETYPE_PRONE, TPS_MOVETYPE_FORWARD, TPS_POINTTYPE_RELAXED,
         "crawling"},
        {FPS_STATE_SEATED | FPS_STATE_STAND, 0, TPS_POSETYPE_SIT, TPS_MOVETYPE_STILL, TPS_POINTTYPE_RELAXED, "seated"},
        {FPS_STATE_SWIMMING | FPS_STATE_FORWARD, 1, TPS_POSETYPE_SWIM, TPS_MOVETYPE_FORWARD, TPS_POINTTYPE_RELAXED,
         "swimming"},
        {FPS_STATE_SWIMMING, 0.1f, TPS_POSETYPE_SWIM, TPS_MOVETYPE_STILL, TPS_POINTTYPE_RELAXED,
         "swimming at 0.1 m/s is still"},
    };
    for (const auto& r : rows) {
        // The flags are replaced as a whole, so no posture or motion of the previous row remains.
        st().stateFlags = r.flags;
        st().forwardSpeed = r.speed;
        int pose = -1, move = -1, point = -1;
        fields(&pose, &move, &point);
        EXPECT_EQ(pose, r.pose) << r.what;
        EXPECT_EQ(move, r.move) << r.what;
        EXPECT_EQ(point, r.point) << r.what;
    }
}

// The building action needs both a standing posture and an object marked pending less than 30000
// ms ago. With the clock at 100000 when it is marked, 129999 still shows the action and 130000
// shows ready.
TEST_F(Key, AStandingBuilderShowsTheBuildingActionWhileHisObjectWaitsForItsPlace)
{
    fpWeaponData(BUILD_TOOL)->weaponType = FPS_WEAPONTYPE_BUILD;
    st().weaponInHand = BUILD_TOOL;
    OBJECT* preview = obNewWorldObject();
    ppoSetActive(preview);
    const uint32_t since = gmlpFrameTime;
    const struct {
        uint32_t flags;
        bool pending;
        uint32_t after;
        int point;
        const char* what;
    } rows[] = {
        {FPS_STATE_STAND | FPS_STATE_STILL, false, 0, TPS_POINTTYPE_READY, "nothing waits"},
        {FPS_STATE_STAND | FPS_STATE_STILL, true, 0, TPS_POINTTYPE_ACTION1, "his object waits"},
        {FPS_STATE_STAND | FPS_STATE_STILL, true, 29999, TPS_POINTTYPE_ACTION1, "still within its wait"},
        {FPS_STATE_STAND | FPS_STATE_STILL, true, 30000, TPS_POINTTYPE_READY, "its wait is over"},
        {FPS_STATE_CROUCH | FPS_STATE_STILL, true, 0, TPS_POINTTYPE_READY, "crouched"},
    };
    for (const auto& r : rows) {
        // The clock goes back before the mark is made, so that `after` is exactly the age of the
        // mark when the fields are computed.
        gmlpFrameTime = since;
        if (r.pending)
            ppoMarkPending();
        gmlpFrameTime = since + r.after;
        st().stateFlags = r.flags;
        int pose = -1, move = -1, point = -1;
        fields(&pose, &move, &point);
        EXPECT_EQ(point, r.point) << r.what;
        ppoSetActive(nullptr);
        // The next row gets a new object, so a pending mark made in this row does not carry over
        // to one that expects none.
        ppoSetActive(preview = obNewWorldObject());
    }
    // No preview stays active for later tests, and the releases run while the fixture's world
    // still exists.
    ppoSetActive(nullptr);
    obpoolRunReleases();
}

// The clock is moved by hand from a noted shot, then from a control input, and the movement field
// tells whether a fidget is running.
TEST_F(Key, NoFidgetWithinFifteenSecondsOfAShotOrTenOfInput)
{
    rec().fidgets = 3;
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    int pose, move, point;
    fpFPSNoteShot();
    const int32_t shot = int32_t(gmlpFrameTime);
    // Every 500 ms for 25 s: the fidget comes only once the shot is 15 s old and the wait after
    // that has passed.
    int32_t first = 0;
    // A value of 0 in `first` means no fidget yet. The loop stops at the first one, so `point`
    // below still belongs to that call.
    for (int t = 0; t <= 30000 && !first; t += 500) {
        gmlpFrameTime = uint32_t(shot + t);
        fields(&pose, &move, &point);
        if (move == TPS_MOVETYPE_IDLE)
            first = t;
    }
    ASSERT_GT(first, 0) << "a fidget comes in the end";
    // The bound works out at 24501 ms, the 500 taken off allowing for the sampling step. As
    // samples fall on multiples of 500, the earliest time that passes is 25000.
    EXPECT_GE(first, 15001 + 10000 - 500) << "no fidget within 15 s of the shot and the 10 s wait after";
    // While a fidget runs, the point field holds the number of the chosen idle animation, here 0
    // to 2 for a count of 3.
    EXPECT_GE(point, 0);
    EXPECT_LT(point, 3) << "an index below the count";
    // A control input cancels it and sets the next wait.
    fpFPSControlInput(1, 0, 0);
    // The clock has not moved since the fidget was seen, so only the input can have ended it.
    fields(&pose, &move, &point);
    EXPECT_NE(move, TPS_MOVETYPE_IDLE) << "cancelled by the input";
    const int32_t input = int32_t(gmlpFrameTime);
    // The samples run from 500 to 9500 ms, all inside the ten-second wait that the input starts.
    for (int t = 500; t < 10000; t += 500) {
        gmlpFrameTime = uint32_t(input + t);
        fields(&pose, &move, &point);
        EXPECT_NE(move, TPS_MOVETYPE_IDLE) << t << " ms after the input";
    }
    // No idle animations for the pose and weapon: never a fidget.
    rec().fidgets = 0;
    // Two calls are made 20 s apart: should the first only begin a new wait, the second still
    // comes after ten seconds of it.
    gmlpFrameTime += 60000;
    fields(&pose, &move, &point);
    gmlpFrameTime += 20000;
    fields(&pose, &move, &point);
    EXPECT_NE(move, TPS_MOVETYPE_IDLE);
}

// The rifle stays in hand in all three rows, so the type asked for follows from slot 9 or from the
// suspended input, and otherwise from the weapon itself.
TEST_F(Key, TheFidgetAsksForTheBinocularsOrTheMapWhenThoseAreOut)
{
    rec().fidgets = 2;
    st().stateFlags = FPS_STATE_STAND | FPS_STATE_STILL;
    const struct {
        int slot;
        bool suspended;
        int type;
    } rows[] = {{9, false, TPS_WEAPONTYPE_BINOCS}, {0, true, TPS_WEAPONTYPE_MAP}, {8, false, TPS_WEAPONTYPE_RIFLE}};
    for (const auto& r : rows) {
        st().currentSlot = r.slot;
        st().inputSuspended = r.suspended;
        // The wait is counted from the present clock, and the 200 s added next take it well past
        // its end, so the count is asked for in this very call.
        fpFPSFidget() = FPSFidget{-1, int32_t(gmlpFrameTime)};
        gmlpFrameTime += 200000; // long after any shot or input
        int pose, move, point;
        fields(&pose, &move, &point);
        // Neighbouring rows expect different types, so a value left from the row before would not
        // pass.
        EXPECT_EQ(rec().fidgetType, r.type) << r.slot;
    }
}

// The `idle` bit tells that the weapon is held relaxed and is separate from the idle movement: no
// fidget is available here, yet the bit is set.
TEST_F(Key, TheWeaponIsRelaxedTwoMinutesAfterTheLastShot)
{
    tslAnimTrooperBits bits{};
    gmlpFrameTime += 200000;
    fpFPSBuildAnimKey(&bits);
    EXPECT_EQ(bits.idle, 1);
    fpFPSOnShot(nullptr, nullptr, nullptr);
    fpFPSBuildAnimKey(&bits);
    EXPECT_EQ(bits.idle, 0) << "a shot takes the weapon up";
    // This is one millisecond more than two minutes after the shot.
    gmlpFrameTime += 120001;
    fpFPSBuildAnimKey(&bits);
    EXPECT_EQ(bits.idle, 1);
}

// The returned key, the key stored on the vehicle and the packed fields must agree. The later
// steps change one condition at a time: the special weapon state, then the firing report.
TEST_F(Key, TheKeyGoesOutWithTheOwnVehicle)
{
    st().stateFlags = FPS_STATE_CROUCH | FPS_STATE_STILL | FPS_STATE_DEAD | FPS_STATE_LOOK_LEFT;
    st().currentSlot = 2;
    st().riding = true;
    const int32_t key = fpFPSUpdateTrooperKey(0);
    EXPECT_EQ(uint32_t(key), soldier.trooperKey) << "the own vehicle's state carries the key";
    tslAnimTrooperBits bits{};
    fpFPSBuildAnimKey(&bits);
    // No report is held when the key is made, so the firing field is zeroed before packing to
    // compare the rest.
    bits.fire = 0;
    EXPECT_EQ(uint32_t(key), tslAnimGetTrooperBits(&bits));
    EXPECT_EQ(bits.pose, TPS_POSETYPE_CROUCH);
    // The row is the current slot, although the rifle in hand was put in slot 0.
    EXPECT_EQ(bits.row, 2);
    EXPECT_EQ(bits.dead, 1);
    EXPECT_EQ(bits.fpsFlag1000, 1);
    EXPECT_EQ(bits.parachute, 1) << "riding locks the third-person state";
    EXPECT_EQ(bits.weaponAlt, 0) << "a rifle has no special state";
    // An unloaded PIAT shows its special state; loaded, or another empty weapon, does not.
    fpWeaponData(PIAT)->weaponType = FPS_WEAPONTYPE_ROCKET;
    st().weaponInHand = PIAT;
    fpFPSBuildAnimKey(&bits);
    EXPECT_EQ(bits.weaponAlt, 1);
    fpWeaponData(PIAT)->roundsInWeapon = 1;
    fpFPSBuildAnimKey(&bits);
    EXPECT_EQ(bits.weaponAlt, 0);
    st().weaponInHand = KAR98K;
    fpFPSBuildAnimKey(&bits);
    EXPECT_EQ(bits.weaponAlt, 0) << "an empty rifle";
    // The firing field while the report holds; a single shot's goes with the hit report.
    st().reportHold = 1;
    tslAnimTrooperBits held{};
    fpFPSUpdateTrooperKey(0);
    // The rifle is back in hand and the slot, flags and clock are as they were for the first key,
    // so firing is what makes the difference.
    EXPECT_NE(soldier.trooperKey, uint32_t(key)) << "the firing field is set";
    fpFPSClearPendingAction();
    EXPECT_EQ(st().reportHold, 0);
    st().reportHold = int32_t(gmlpFrameTime) + 300;
    fpFPSClearPendingAction();
    EXPECT_EQ(st().reportHold, int32_t(gmlpFrameTime) + 300) << "an automatic's report holds its 300 ms";
    (void)held;
}

// A repair needs exactly one object on the segment, with health left, that is a building of the
// soldier's side or a special terrain object. It is dealt as negative damage of the amount in
// tuning value 99, so 250 gives -250.
TEST_F(Key, TheRepairToolRepairsOwnBuildingsOnly)
{
    setTuning(99, 250);
    soldier.side = 1;
    VehicleWeaponSlot& g = soldier.weaponSlots[0];
    // Three rows expect a repair, so the charges run 3, 2, 1, 0 over the table. The count carries
    // on from row to row, which is why each row reads `before` anew.
    g.rounds[0] = 3;
    st().weaponGroup = &g;
    st().weaponInHand = BRIDGE_REPAIR;
    const double at[3] = {0, 0, 1};
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        int kind, subKind;
        double health;
        int country, hits;
        bool repaired;
        const char* what;
    } rows[] = {
        {3, 4, 1, 2, 1, true, "an own-side building"},
        {3, 4, 1, 3, 1, true, "country 3 is of side 1 too"},
        {3, 4, 1, 0, 1, false, "country 0 is side 0"},
        {3, 4, 1, 4, 1, false, "an enemy building"},
        {3, 4, 0, 2, 1, false, "a destroyed one"},
        {1, 5, 1, 9, 1, true, "a special terrain object of any side"},
        {3, 4, 1, 2, 2, false, "two objects on the segment"},
        {3, 4, 1, 2, 0, false, "nothing"},
    };
    for (const auto& r : rows) {
        rec().damage.clear();
        rec().hits = r.hits;
        rec().target = FPSRepairTarget{r.kind, r.subKind, r.health, r.country, 0x12, "bridge", nullptr};
        const int before = g.rounds[0];
        // The repair reports on stderr, so the capture surrounds just this call and is ended
        // before the checks, leaving the next row free to start its own.
        testing::internal::CaptureStderr();
        fpFPSRepairObject(&soldier, at, m);
        const std::string log = testing::internal::GetCapturedStderr();
        if (r.repaired) {
            // The size is asserted first because the next line reads element 0, which an empty
            // vector does not have.
            ASSERT_EQ(rec().damage.size(), 1u) << r.what;
            EXPECT_EQ(rec().damage[0], -250.0) << r.what;
            EXPECT_EQ(g.rounds[0], before - 1) << "one charge";
            EXPECT_NE(log.find("Repair Object <0x12>, name >bridge<!"), std::string::npos) << log;
        } else {
            EXPECT_TRUE(rec().damage.empty()) << r.what;
            EXPECT_EQ(g.rounds[0], before) << r.what;
        }
    }
}

// A missing slot counts as empty too. Each pass clears the slot and fills a single count, so every
// one of the four is shown to matter by itself.
TEST_F(Key, ASlotIsEmptyWhenAllFourCountsAreZero)
{
    VehicleWeaponSlot m{};
    EXPECT_TRUE(fpFPSSlotEmpty(nullptr));
    EXPECT_TRUE(fpFPSSlotEmpty(&m));
    for (int i = 0; i < 4; ++i) {
        m = VehicleWeaponSlot{};
        m.rounds[i] = 1;
        EXPECT_FALSE(fpFPSSlotEmpty(&m)) << i;
    }
}

} // namespace
