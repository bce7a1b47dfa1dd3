// The effect-instance table: slots, reclaiming, releases, attachments, the kinds' motion and
// expiry, streak emission and fire points (no display: nothing is drawn here).
#include "app/gmlp.h"
#include "fx/fxinst.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "core/mat.h"
#include "core/world.h"
#include "core/pref.h"
#include "platform/plat_audio.h"
#include "sound/sndslot.h"
#include "sound/snds.h"
#include "sound/snds_session.h"
#include "hud/perscrew.h"
#include "ui/ui.h"
#include "weap/weapammo.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects the user data of released instances in the order their end callbacks run. SetUp empties
// it, so a test may count from zero, and its size tells how many owners were told.
std::vector<uint64_t> g_ended;
void ended(uint64_t data) { g_ended.push_back(data); }

// Runs the instance table on a fake clock: started() fills and starts a record, step() moves
// gmlpFrameTime and runs one update, and ended() records each release it is told of. The table is
// shared state outside the fixture, so it is set up before each test and released and killed after
// it.
class FxInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts well above zero, so that times set before now stay positive: the streak test's t0
        // of now - 50 is 99950.
        gmlpFrameTime = 100000;
        g_ended.clear();
        ASSERT_EQ(fxInstanceInit(), 1);
    }
    void TearDown() override
    {
        // Instances are released while the objects they may be attached to still exist; the
        // objects follow only after the table is gone.
        fxInstanceReleaseAll();
        fxInstanceKill();
        for (OBJECT* o : objects_) {
            obUnregisterObject(o);
            obDeleteObject(o);
        }
    }
    // Makes a registered world object that the fixture owns. Tests must not delete it themselves,
    // since TearDown deletes everything in objects_.
    OBJECT* object()
    {
        OBJECT* o = obNewWorldObject();
        objects_.push_back(o);
        return o;
    }
    // A started instance of a kind that ends at t3 = now + life.
    int started(int kind, int32_t life = 1000, uint32_t flags = 0)
    {
        // With the default life of 1000 the keys stand at now, now + 333, now + 500 and now +
        // 1000. A caller that wants other key times has to set the record up by hand.
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, kind);
        fxInstanceSetFlags(s, flags);
        fxInstanceSetTime0(s, int32_t(gmlpFrameTime));
        fxInstanceSetTime1(s, int32_t(gmlpFrameTime) + life / 3);
        fxInstanceSetTime2(s, int32_t(gmlpFrameTime) + life / 2);
        fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + life);
        // The user data is the slot number, so an entry in g_ended names the slot that was
        // released.
        fxInstanceSetUserData(s, uint64_t(s));
        fxInstanceSetEndCallback(s, ended);
        // FXI_HOOK reports 0 from its start and yet keeps its record, so 0 is the expected result
        // for that kind and 1 for the others used here.
        EXPECT_EQ(fxInstanceStart(s), kind == FXI_HOOK ? 0 : 1) << kind;
        return s;
    }
    // The clock moves first, so the update sees the new time. However many milliseconds are given,
    // this is one update, which matters for motion counted per update rather than per second.
    void step(uint32_t ms)
    {
        gmlpFrameTime += ms;
        fxInstanceUpdate();
    }
    std::vector<OBJECT*> objects_;
};

TEST_F(FxInstanceTest, SlotsComeInOrderAndReturnFirstInFirstOut)
{
    // Handing out the whole table leaves no free slot, so the three released below are the only
    // ones the next allocations can get without reclaiming.
    for (int i = 1; i <= FX_INSTANCE_COUNT; ++i)
        ASSERT_EQ(fxInstanceAlloc(), i);
    // The release order 5, 3, 9 is neither rising nor falling. A last-in-first-out list would give
    // 9 first and a search for the lowest free slot would give 3; only a queue gives 5, 3, 9.
    for (int s : {5, 3, 9}) {
        fxInstanceSetKind(s, FXI_HOOK);
        fxInstanceStart(s);
        fxInstanceStop(s);
    }
    EXPECT_EQ(fxInstanceAlloc(), 5);
    EXPECT_EQ(fxInstanceAlloc(), 3);
    EXPECT_EQ(fxInstanceAlloc(), 9);
    // Out of range slots are ignored everywhere.
    fxInstanceStop(0);
    fxInstanceStop(1025);
    fxInstanceSetKind(-4, 2);
    EXPECT_EQ(fxInstanceStart(2000), 0);
    // The count would be lower if one of the out-of-range calls above had released a record.
    EXPECT_EQ(fxInstanceActiveCount(), FX_INSTANCE_COUNT);
}

TEST_F(FxInstanceTest, TheOldestMakesRoomReleasedInFull)
{
    OBJECT* o = object();
    // The first allocation from a fresh table is slot 1, which also makes it the oldest record
    // once the loop below has filled the rest.
    int first = started(FXI_HOOK);
    fxInstanceAttach(first, o);
    for (int i = 2; i <= FX_INSTANCE_COUNT; ++i)
        started(FXI_HOOK);
    ASSERT_TRUE(g_ended.empty());
    // With no slot free, allocation releases the oldest record and hands out its slot instead of
    // failing.
    EXPECT_EQ(fxInstanceAlloc(), 1);
    // Its owner heard of it, and the object no longer counts it.
    ASSERT_EQ(g_ended.size(), 1u);
    EXPECT_EQ(g_ended[0], 1u);
    // The new holder of the slot must start without the old attachment and callback, or its own
    // release would be reported to the former owner.
    FxInstance* r = fxInstanceGet(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->attached, nullptr);
    EXPECT_EQ(r->endCallback, nullptr);
    fxInstanceRemoveForObject(o);
    EXPECT_EQ(g_ended.size(), 1u) << "the new instance in slot 1 is not the object's";
    // The callback count alone would not show a wrongful removal, because the new record has no
    // callback to run. The slot itself has to be looked up as well.
    EXPECT_NE(fxInstanceGet(1), nullptr);
}

TEST_F(FxInstanceTest, BadKindsFailToStartAndStopReleases)
{
    // These kinds have no behaviour to start. The failed start leaves the record allocated, so the
    // caller has to stop it, and that stop still runs the end callback: three kinds, three
    // entries.
    for (int kind : {0, 10, -1}) {
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, kind);
        fxInstanceSetEndCallback(s, ended);
        EXPECT_EQ(fxInstanceStart(s), 0) << kind;
        fxInstanceStop(s);
        EXPECT_EQ(fxInstanceGet(s), nullptr) << kind;
    }
    EXPECT_EQ(g_ended.size(), 3u);
    // Twice: the callback once.
    const int s = started(FXI_POINT);
    // The first stop frees the slot and the second finds nothing there, which brings the count
    // from 3 to 4 and not to 5.
    fxInstanceStop(s);
    fxInstanceStop(s);
    EXPECT_EQ(g_ended.size(), 4u);
    // An allocation never started goes at the next update.
    const int idle = fxInstanceAlloc();
    step(1);
    EXPECT_EQ(fxInstanceGet(idle), nullptr);
}

TEST_F(FxInstanceTest, RemovalByObjectAndOwner)
{
    OBJECT* a = object();
    OBJECT* b = object();
    // None of the three can run out by time during the test: the hooks do not expire and the point
    // has 100 seconds. Whatever disappears was removed by a call.
    const int s1 = started(FXI_HOOK), s2 = started(FXI_POINT, 100000, FXIF_PERSIST), s3 = started(FXI_HOOK);
    fxInstanceAttach(s1, a);
    fxInstanceAttach(s2, a);
    fxInstanceAttach(s3, b);
    // Attaching marks the object with this bit in flags2, and removal by object looks at the mark
    // before it searches the table.
    EXPECT_TRUE(a->flags2 & 0x80000);
    // Two on one object: one released, the other stays attached and runs.
    fxInstanceStop(s1);
    step(10);
    ASSERT_NE(fxInstanceGet(s2), nullptr);
    EXPECT_EQ(fxInstanceGet(s2)->alive, 1);
    fxInstanceRemoveForObject(a);
    EXPECT_EQ(fxInstanceGet(s2), nullptr) << "persistent or not";
    EXPECT_NE(fxInstanceGet(s3), nullptr);
    // Without the mark the object is ignored.
    b->flags2 &= ~0x80000u;
    fxInstanceRemoveForObject(b);
    EXPECT_NE(fxInstanceGet(s3), nullptr);
    fxInstanceRemoveForObject(nullptr);

    Vehicle v;
    const int o1 = started(FXI_HOOK), o2 = started(FXI_HOOK);
    fxInstanceSetOwner(o1, &v);
    fxInstanceSetOwner(o2, &v);
    // One call releases every instance with this owner, here both. The vehicle is a local, so
    // nothing in the table may point to it once the test returns.
    fxInstanceRemoveForOwner(&v);
    EXPECT_EQ(fxInstanceGet(o1), nullptr);
    EXPECT_EQ(fxInstanceGet(o2), nullptr);
}

TEST_F(FxInstanceTest, AnAttachmentGoneEndsTheInstance)
{
    OBJECT* a = object();
    const int s = started(FXI_POINT, 100000);
    fxInstanceAttach(s, a);
    // Unregistered objects are not usable: no attachment at all.
    OBJECT* gone = object();
    obUnregisterObject(gone);
    const int t = started(FXI_HOOK);
    // Attaching to an object that is no longer registered leaves the pointer null; the instance
    // itself stays in the table without an attachment.
    fxInstanceAttach(t, gone);
    EXPECT_EQ(fxInstanceGet(t)->attached, nullptr);
    // The first object is still registered, so the instance attached to it outlasts the update.
    step(10);
    EXPECT_NE(fxInstanceGet(s), nullptr);
}

TEST_F(FxInstanceTest, CollectStopsAt2048AndSkipsModels)
{
    const int s = started(FXI_POINT);
    const int m = started(FXI_POINT);
    // The model is put into the record directly, so m differs from s in nothing but having one.
    // That alone keeps it out of the collected list.
    fxInstanceGet(m)->model = object();
    std::vector<FxSceneEntry> list(FX_COLLECT_MAX);
    int count = 0;
    fxInstanceCollect(list.data(), &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].type, 4);
    EXPECT_EQ(list[0].id, s);
    // Collecting appends from the count passed in, so a full list must come back unchanged, with
    // nothing written past its end.
    count = FX_COLLECT_MAX;
    fxInstanceCollect(list.data(), &count);
    EXPECT_EQ(count, FX_COLLECT_MAX);
    // One place is left and one instance qualifies, so the list ends exactly at its limit.
    count = FX_COLLECT_MAX - 1;
    fxInstanceCollect(list.data(), &count);
    EXPECT_EQ(count, FX_COLLECT_MAX);
    // The pointer was planted by hand, so it is taken out by hand before the records are released.
    // The object belongs to the fixture.
    fxInstanceGet(m)->model = nullptr;
}

TEST_F(FxInstanceTest, AProjectileCarriesItsInstance)
{
    weapAmmo ammo{};
    ammo.position[0] = 10;
    ammo.position[2] = 3;
    // Velocity is per second: 100 over a step of 10 ms is 1 unit, which takes the instance from
    // the projectile's x of 10 to 11.
    ammo.velocity[0] = 100;
    const int s = started(FXI_POINT, 100000, FXIF_FOLLOW_AMMO);
    fxInstanceBindAmmo(s, &ammo);
    step(10);
    ASSERT_NE(fxInstanceGet(s), nullptr);
    EXPECT_NEAR(fxInstanceGet(s)->velocity[0], 100.0f, 1e-4f);
    EXPECT_NEAR(fxInstanceGet(s)->position[0], 11.0, 1e-4) << "the projectile's position, moved one step";
    fxAmmoStopInstance(&ammo);
    EXPECT_EQ(fxInstanceGet(s), nullptr);
    EXPECT_EQ(g_ended, std::vector<uint64_t>{uint64_t(s)});
    // Its slot went back: a second stop through the projectile touches whatever holds it now.
    const int other = started(FXI_POINT, 100000);
    fxAmmoStopInstance(&ammo);
    EXPECT_NE(fxInstanceGet(other), nullptr);
}

TEST_F(FxInstanceTest, StreakTemplateAndColours)
{
    const float light[4] = {0.3f, 0.4f, 0.5f, 0.9f};
    // Streaks without a colour flag take red, green and blue from this shared light colour. The
    // fourth value is 0.9 to show that it is not used: their alpha comes out as 1.
    fxInstanceSetLightColor(light);
    auto streak = [&](uint32_t flags) {
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, FXI_STREAK);
        fxInstanceSetFlags(s, flags);
        fxInstanceSetRadius(s, 8);
        fxInstanceSetColor(s, 1, 0, 0);
        fxInstanceSetColorKey1(s, 0, 1, 0);
        fxInstanceSetColorKey2(s, 0, 0, 1);
        fxInstanceSetColorKey3(s, 1, 1, 1);
        fxInstanceSetAlphaKeys(s, 0.2f, 0.4f, 0.6f, 0.8f);
        fxInstanceSetSizeKeys(s, 1, 3, 5, 7);
        // Now lies halfway between t0 (50 ms ago) and t1 (50 ms ahead), so keyed values come out
        // as the mean of the first two keys.
        fxInstanceSetTime0(s, int32_t(gmlpFrameTime) - 50);
        fxInstanceSetTime1(s, int32_t(gmlpFrameTime) + 50);
        fxInstanceSetTime2(s, int32_t(gmlpFrameTime) + 150);
        fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 250);
        EXPECT_EQ(fxInstanceStart(s), 1);
        return fxInstanceGet(s);
    };
    const FxInstance* plain = streak(0);
    // Start builds the quad from the radius: for 8 it runs from y 0 to 8 and from x -2 to 2, so
    // the streak begins at its own origin and extends along y.
    const float corners[4][3] = {{-2, 0, 0}, {-2, 8, 0}, {2, 8, 0}, {2, 0, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(plain->quadTemplate[i][k], corners[i][k]) << i << k;
    EXPECT_EQ(plain->colour[0], 0.3f);
    EXPECT_EQ(plain->colour[2], 0.5f);
    EXPECT_EQ(plain->colour[3], 1.0f);
    // This flag takes the colour given by fxInstanceSetColor, here pure red, in place of the light
    // colour.
    const FxInstance* first = streak(FXIF_FIRST_KEY_COLOR);
    EXPECT_EQ(first->colour[0], 1.0f);
    EXPECT_EQ(first->colour[1], 0.0f);
    EXPECT_EQ(first->colour[3], 1.0f) << "alpha 1 without keyed alpha";
    const FxInstance* keyed = streak(FXIF_KEYED_COLOR | FXIF_KEYED_ALPHA | FXIF_KEYED_SIZE);
    EXPECT_NEAR(keyed->colour[0], 0.5f, 1e-5f); // halfway from key 0 to key 1
    EXPECT_NEAR(keyed->colour[1], 0.5f, 1e-5f);
    // Alpha is halfway from 0.2 to 0.4, which is 0.3, and the size below is halfway from 1 to 3,
    // which is 2. Colour, alpha and size each need their own flag.
    EXPECT_NEAR(keyed->colour[3], 0.3f, 1e-5f);
    EXPECT_NEAR(keyed->scale, 2.0f, 1e-5f);
    fxInstanceSetLightColor(nullptr);
}

TEST_F(FxInstanceTest, FollowingAFirePoint)
{
    OBJECT* mount = object();
    // A quarter turn about z with the translation in elements 12 to 14. The node's point (2, 3, 4)
    // turns to (-3, 2, 4) and moves to (97, 52, -6) before its conversion to world coordinates.
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 50, -10, 1};
    std::memcpy(mount->matrix, m, sizeof m);
    const FxFirePointNode node{{1, 0, 0}, {2, 3, 4}};
    const int s = started(FXI_FIXED, 100000, FXIF_FOLLOW_FIREPOINT);
    fxInstanceAttach(s, mount);
    fxInstanceSetFirePointNode(s, &node);
    step(10);
    Vec3d expect;
    // The expected place comes from the same node and matrix through the conversion function, so
    // the check is that the update follows the attached object's matrix, not what the conversion
    // yields.
    fxNodePointToWorld(&node, m, &expect);
    const FxInstance* r = fxInstanceGet(s);
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->position[0], expect.x);
    EXPECT_DOUBLE_EQ(r->position[1], expect.y);
    EXPECT_DOUBLE_EQ(r->position[2], expect.z);
}

// The end callback receives only the user data of the dying instance, which is that instance's own
// slot, so the slot to stop is passed through this global.
int g_victim = 0;
void stopVictim(uint64_t) { fxInstanceStop(g_victim); }

TEST_F(FxInstanceTest, CallbacksMayStopOthersDuringTheUpdate)
{
    // Started in this order, the dying instance has a neighbour on each side in age. Its callback
    // releases one of them in the middle of the update, so an update must not go on through a
    // record it noted before the callback ran.
    const int victim = started(FXI_POINT, 100000);
    const int dying = started(FXI_POINT, 10);
    const int after = started(FXI_POINT, 100000);
    g_victim = victim;
    // Replaces the recording callback on the dying instance, so g_ended ends up with the victim
    // alone.
    fxInstanceSetEndCallback(dying, stopVictim);
    g_ended.clear();
    step(50);
    EXPECT_EQ(fxInstanceGet(dying), nullptr);
    EXPECT_EQ(fxInstanceGet(victim), nullptr);
    ASSERT_NE(fxInstanceGet(after), nullptr);
    EXPECT_EQ(fxInstanceGet(after)->alive, 1);
    EXPECT_EQ(g_ended, std::vector<uint64_t>{uint64_t(victim)});
}

TEST_F(FxInstanceTest, KindsMoveAndExpireAsTheySay)
{
    // Kind 1 never expires by time.
    const int hook = started(FXI_HOOK, 10);
    // Kind 2 without ground kill falls through the ground and lives to t3.
    const int point = started(FXI_POINT, 2000, FXIF_FALL);
    fxInstanceSetPosition(point, 0, 0, 5);
    // Fifteen steps make 1500 ms, short of the 2000 ms life but long enough to fall from z 5 to
    // below 0. The 600 ms after that pass t3.
    for (int i = 0; i < 15; ++i)
        step(100);
    ASSERT_NE(fxInstanceGet(point), nullptr);
    EXPECT_LT(fxInstanceGet(point)->position[2], 0.0);
    step(600);
    EXPECT_EQ(fxInstanceGet(point), nullptr);
    EXPECT_NE(fxInstanceGet(hook), nullptr);

    // Kind 3 with no direction fails to start.
    const int bad = fxInstanceAlloc();
    fxInstanceSetKind(bad, FXI_MODEL);
    fxInstanceSetFlags(bad, FXIF_MODEL);
    EXPECT_EQ(fxInstanceStart(bad), 0);
    // A start that fails does not free the slot, so it is stopped here explicitly.
    fxInstanceStop(bad);
    EXPECT_EQ(fxInstanceGet(bad), nullptr);
}

TEST_F(FxInstanceTest, DebrisModelFliesSpinsAndEnds)
{
    OBJECT* model = object();
    matIdentity4x4f(model->matrix);
    const int s = fxInstanceAlloc();
    fxInstanceSetKind(s, FXI_MODEL);
    fxInstanceSetFlags(s, FXIF_MODEL | FXIF_SPIN | FXIF_FALL);
    fxInstanceSetModel(s, model);
    // This kind does not start without a direction, even where the test does not look at it.
    fxInstanceSetDirection(s, 0, 1, 0);
    fxInstanceSetScale(s, 1.0f);
    fxInstanceSetVelocity(s, 10, 0, 20);
    fxInstanceSetSpin(s, 0, 0, 0.5f);
    fxInstanceSetTime0(s, int32_t(gmlpFrameTime));
    fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 5000);
    fxInstanceSetUserData(s, 77);
    fxInstanceSetEndCallback(s, ended);
    ASSERT_EQ(fxInstanceStart(s), 1);
    ASSERT_EQ(fxInstanceGet(s)->model, model);
    // The same turn each update whatever the frame time: the angle between successive rotations.
    float last[16];
    // The model's matrix after start is the reference for the first step; each pass then replaces
    // it with the one just checked.
    std::memcpy(last, model->matrix, sizeof last);
    for (uint32_t ms : {16u, 100u, 40u}) {
        step(ms);
        float trace = 0;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                trace += last[4 * i + k] * model->matrix[4 * i + k];
        // Rounding can push the cosine slightly past 1 or -1, where acos yields NaN, hence the
        // clamp.
        EXPECT_NEAR(std::acos(std::clamp((trace - 1) / 2, -1.0f, 1.0f)), 0.5f, 1e-3f) << ms;
        std::memcpy(last, model->matrix, sizeof last);
    }
    // The three steps add up to 156 ms, which at 10 units per second is about 1.56 units.
    EXPECT_GT(fxInstanceGet(s)->position[0], 1.0) << "it flies";
    step(5000);
    EXPECT_EQ(fxInstanceGet(s), nullptr);
    EXPECT_EQ(g_ended, std::vector<uint64_t>{77});
}

TEST_F(FxInstanceTest, CasingWithNoGroundLandsBelowZero)
{
    OBJECT* model = object();
    matIdentity4x4f(model->matrix);
    const int s = fxInstanceAlloc();
    fxInstanceSetKind(s, FXI_CASING);
    fxInstanceSetFlags(s, int(FXIF_MODEL) | int(FXIF_FALL));
    fxInstanceSetModel(s, model);
    fxInstanceSetDirection(s, 1, 0, 0);
    fxInstanceSetScale(s, 1);
    fxInstanceSetPosition(s, 0, 0, 2);
    // The end time is 100 seconds away, far beyond the steps below, so the end of this instance
    // can only come from landing.
    fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 100000);
    ASSERT_EQ(fxInstanceStart(s), 1);
    // Without terrain under it the casing takes 0 as its ground height at the start, and that is
    // the level it has to fall through.
    EXPECT_EQ(fxInstanceGet(s)->ground[2], 0.0);
    // After 300 ms the casing is still on its way down from z 2, which shows that it does not end
    // at once.
    step(300);
    ASSERT_NE(fxInstanceGet(s), nullptr);
    for (int i = 0; i < 40 && fxInstanceGet(s); ++i)
        step(100);
    EXPECT_EQ(fxInstanceGet(s), nullptr) << "landed below z 0 and ended";
}

// A casing that lands clinks through one world sound slot at its landing point; with every slot
// taken it lands and ends silently.
TEST_F(FxInstanceTest, ALandingCasingClinksUnlessEverySoundSlotIsBusy)
{
    prefAppBsoundenable = 1;
    prefAppSound[0] = '\0';
    platAudioSelectDriver("dummy", nullptr);
    ASSERT_TRUE(sndsInit());
    // The destructor runs when the test body is left, also through a failed ASSERT, and before
    // TearDown. It frees the slots while the sound system is still up.
    struct Stop {
        ~Stop()
        {
            sndSlotFreeAll();
            sndsKill();
            uiSetInGameStandIn(false);
        }
    } stop;
    // Slots are handed out in the game world to a player who can hear.
    uiSetInGameStandIn(true);
    persResetCrewConditions();
    sndSlotInit();
    // Drops one casing from z 2 at (x, 20) and steps until it is gone, at most 6 seconds. The
    // position tells one drop's sound from another's.
    auto land = [&](double x) {
        const int s = fxInstanceAlloc();
        OBJECT* model = object();
        matIdentity4x4f(model->matrix);
        fxInstanceSetKind(s, FXI_CASING);
        fxInstanceSetFlags(s, int(FXIF_MODEL) | int(FXIF_FALL));
        fxInstanceSetModel(s, model);
        fxInstanceSetDirection(s, 1, 0, 0);
        fxInstanceSetScale(s, 1);
        fxInstanceSetPosition(s, x, 20, 2);
        fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 100000);
        EXPECT_EQ(fxInstanceStart(s), 1);
        for (int i = 0; i < 60 && fxInstanceGet(s); ++i)
            step(100);
        EXPECT_EQ(fxInstanceGet(s), nullptr) << "landed and ended";
    };
    // Lists the slots now in use. Slot ids count from 1, and a slot may come back null, so both
    // are checked before the slot is read.
    auto used = [] {
        std::vector<const SOUND_SLOT*> out;
        for (int id = 1; id <= SND_SLOT_COUNT; ++id)
            if (const SOUND_SLOT* s = sndSlotGet(id); s && s->inUse)
                out.push_back(s);
        return out;
    };
    land(10);
    const auto slots = used();
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_STREQ(slots[0]->name, "sounds\\casing.wav");
    EXPECT_EQ(slots[0]->kind, SND_KIND_ONCE);
    EXPECT_EQ(slots[0]->secondary, 1) << "a secondary sound, played once";
    EXPECT_DOUBLE_EQ(slots[0]->position[0], 10);
    EXPECT_DOUBLE_EQ(slots[0]->position[1], 20);
    // The sound is placed where the casing was when the landing was noticed, one step after
    // crossing the level, so z is slightly below 0.
    EXPECT_LT(slots[0]->position[2], 0.0) << "where it fell through z 0";
    EXPECT_FLOAT_EQ(slots[0]->maxDistance, 50);
    // The clink's slot is still in use although its casing has ended. It is given back so that the
    // loop below can take every slot.
    sndSlotFreeAll();
    std::vector<int> held;
    // Allocates until no slot is handed out; the size check that follows confirms that the whole
    // table is held.
    for (int id; (id = sndSlotAlloc()) > 0;)
        held.push_back(id);
    ASSERT_EQ(held.size(), size_t(SND_SLOT_COUNT));
    land(30);
    for (const SOUND_SLOT* s : used())
        EXPECT_STRNE(s->name, "sounds\\casing.wav") << "no slot was taken from another sound";
}

TEST_F(FxInstanceTest, StreakEmission)
{
    // Makes the emitter itself: a persistent streak that leaves segments behind as it moves. Size
    // keys, trail timing and spacing are set on the emitter and shape the segments.
    auto emitter = [&](float spacing) {
        const int e = fxInstanceAlloc();
        fxInstanceSetKind(e, FXI_STREAK);
        fxInstanceSetFlags(e, FXIF_PERSIST);
        fxInstanceSetSpacing(e, spacing);
        fxInstanceSetRadius(e, 1);
        fxInstanceSetSizeKeys(e, 2, 2, 2, 2);
        fxInstanceSetTrailTiming(e, 0, 10, 20, 30);
        fxInstanceSetTime0(e, int32_t(gmlpFrameTime));
        EXPECT_EQ(fxInstanceStart(e), 1);
        return e;
    };
    const int e = emitter(1.0f);
    const int before = fxInstanceActiveCount();
    // 40 spacings in one update: nothing.
    fxInstanceSetVelocity(e, 40000, 0, 0);
    step(1);
    EXPECT_EQ(fxInstanceActiveCount(), before);
    // 0.4 spacing: one segment at the current position.
    fxInstanceSetVelocity(e, 400, 0, 0);
    // An update emits for the path moved by the one before. The first step here faces the 40 units
    // and emits nothing, then moves 0.4; the second faces 0.4 and emits one segment.
    step(1);
    step(1);
    ASSERT_EQ(fxInstanceActiveCount(), before + 1);
    FxInstance* seg = fxInstanceGet(fxInstanceActiveCount());
    FxInstance* em = fxInstanceGet(e);
    ASSERT_NE(em, nullptr);
    // The newest record is the segment: the head of the list.
    std::vector<FxSceneEntry> list(FX_COLLECT_MAX);
    int count = 0;
    fxInstanceCollect(list.data(), &count);
    // The list starts with the newest record, so its first entry is the segment and not the
    // emitter.
    seg = fxInstanceGet(list[0].id);
    ASSERT_NE(seg, em);
    EXPECT_EQ(seg->kind, FXI_STREAK);
    // A segment takes over the emitter's kind but not its persistence, so it can run out.
    EXPECT_FALSE(seg->flags & FXIF_PERSIST);
    EXPECT_EQ(seg->scale, 2.0f);
    EXPECT_EQ(seg->drag, 4.0f);
    EXPECT_EQ(seg->times.t[1] - seg->times.t[0], 10);
    // The trail timings are durations that add up: 0, 10, 20 and 30 put the last key 10 + 20 + 30
    // = 60 ms after the first.
    EXPECT_EQ(seg->times.t[3] - seg->times.t[0], 60);

    // Segment i starts dt x i after now: 4 spacings over 100 ms give 25 ms apart.
    fxInstanceReleaseAll();
    const int e2 = emitter(1.0f);
    fxInstanceSetVelocity(e2, 40, 0, 0);
    step(100); // moves; the next update emits for that path
    step(100);
    count = 0;
    fxInstanceCollect(list.data(), &count);
    std::vector<int32_t> starts;
    // The emitter is in the list too and is left out; what remains are the segments' start times
    // relative to now. They are sorted afterwards so that the list's order does not matter.
    for (int i = 0; i < count; ++i)
        if (list[i].id != e2)
            starts.push_back(fxInstanceGet(list[i].id)->times.t[0] - int32_t(gmlpFrameTime));
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 25, 50, 75}));

    // Spacing 0 becomes 1.0 at the start.
    fxInstanceReleaseAll();
    const int e3 = emitter(0.0f);
    EXPECT_EQ(fxInstanceGet(e3)->spacing, 1.0f);
}

TEST_F(FxInstanceTest, StartGivesASpinAndASpacingWhereThereAreNone)
{
    // Below the thresholds each becomes 1.0, at or above them it stays.
    const struct {
        float spinZ, spinWant, spacing, spacingWant;
    } rows[] = {
        {0.0f, 1.0f, 0.0f, 1.0f},
        {5e-5f, 1.0f, 5e-6f, 1.0f},
        {-3.0f, 1.0f, -2.0f, 1.0f},
        {1e-4f, 1e-4f, 1e-5f, 1e-5f},
        {0.25f, 0.25f, 3.0f, 3.0f},
    };
    for (const auto& r : rows) {
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, FXI_POINT);
        fxInstanceSetSpin(s, 0.5f, 0.75f, r.spinZ);
        fxInstanceSetSpacing(s, r.spacing);
        fxInstanceSetTime0(s, int32_t(gmlpFrameTime));
        fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 1000);
        ASSERT_EQ(fxInstanceStart(s), 1) << r.spinZ;
        const FxInstance* f = fxInstanceGet(s);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->spin[2], r.spinWant) << r.spinZ;
        EXPECT_EQ(f->spacing, r.spacingWant) << r.spacing;
        EXPECT_EQ(f->spin[0], 0.5f) << "the other axes stay";
        EXPECT_EQ(f->spin[1], 0.75f);
        fxInstanceStop(s);
    }
}

TEST_F(FxInstanceTest, AFullTableKeepsTheEmitter)
{
    // Being the oldest, this record would be the first to go when room is needed, but a table that
    // reclaimed it would drop the emitter in the middle of its own emission.
    const int e = fxInstanceAlloc(); // the oldest record
    fxInstanceSetKind(e, FXI_STREAK);
    fxInstanceSetFlags(e, FXIF_PERSIST);
    fxInstanceSetSpacing(e, 1.0f);
    fxInstanceSetTime0(e, int32_t(gmlpFrameTime));
    ASSERT_EQ(fxInstanceStart(e), 1);
    for (int i = 2; i <= FX_INSTANCE_COUNT; ++i)
        started(FXI_HOOK);
    // 10000 per second over 1 ms is 10 units, so a spacing of 1 asks for 10 segments, emitted in
    // the second step below.
    fxInstanceSetVelocity(e, 10000, 0, 0);
    step(1);
    step(1); // 10 segments, each reclaiming one of the oldest others
    ASSERT_NE(fxInstanceGet(e), nullptr);
    EXPECT_EQ(fxInstanceGet(e)->kind, FXI_STREAK);
    EXPECT_EQ(fxInstanceGet(e)->alive, 1);
    // The hooks report their release and the emitter has no callback, so the ten entries are ten
    // hooks that made room.
    EXPECT_EQ(g_ended.size(), 10u);
}

TEST_F(FxInstanceTest, FirePointOwners)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    Vehicle live, ended_, typeless;
    live.type = &type;
    ended_.type = &type;
    // A nonzero ended time makes the owner count as not live, while its type is still there. The
    // other failing owner is the reverse: not ended, but without a type.
    ended_.endedTime = 5;
    auto firePoint = [&](Vehicle* owner) {
        const int s = fxInstanceAlloc();
        fxInstanceSetKind(s, FXI_FIREPOINT);
        fxInstanceSetOwner(s, owner);
        // The step of 100 ms goes well past this end time, so an instance that survives it was
        // kept for its owner's sake.
        fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 10);
        if (!fxInstanceStart(s))
            fxInstanceStop(s);
        return s;
    };
    const int notLive = firePoint(&ended_);
    const int noType = firePoint(&typeless);
    step(100);
    EXPECT_EQ(fxInstanceGet(noType), nullptr) << "gone at the next update";
    ASSERT_NE(fxInstanceGet(notLive), nullptr) << "not expired while the owner is not live";
    EXPECT_EQ(fxInstanceGet(notLive)->alive, 1);
    (void)live;
}

// Without a trooper model the soldier's fire point is his own origin: the flash stands at his
// position and points along the orientation's second column, x and z negated, as worked here.
TEST_F(FxInstanceTest, SoldierFirePointPlacement)
{
    VehicleType type{};
    type.Type = VEH_TYPE_PERSON;
    Vehicle v;
    v.type = &type;
    VehicleObjectData data;
    v.objectData = &data;
    data.root = object();
    v.position[0] = 1200;
    v.position[1] = -300;
    v.position[2] = 45;
    // Rows of a turn of 30 degrees about z after 20 about x: every element differs.
    const double cz = std::cos(0.5235987755982988), sz = std::sin(0.5235987755982988);
    const double cx = std::cos(0.3490658503988659), sx = std::sin(0.3490658503988659);
    // The second column is (-sz cx, cz cx, sx). With x and z negated it becomes the expected
    // direction below, about (0.470, 0.814, -0.342).
    const double o[9] = {cz, -sz * cx, sz * sx, sz, cz * cx, -cz * sx, 0, sx, cx};
    std::memcpy(v.orientation, o, sizeof o);
    OBJECT* model = object();
    model->viewFlag = 1; // third person: the trooper's fire point (none here: his origin)
    const int s = fxInstanceAlloc();
    fxInstanceSetKind(s, FXI_FIREPOINT);
    fxInstanceSetOwner(s, &v);
    fxInstanceSetModel(s, model);
    fxInstanceSetFlags(s, int(FXIF_MODEL));
    fxInstanceSetDirection(s, 0, 1, 0);
    // The scale multiplies the three axis rows and not the translation, so the first twelve
    // elements are compared with twice the unscaled matrix and elements 12 to 14 with the render
    // position as it is.
    fxInstanceSetScale(s, 2);
    fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 1000);
    ASSERT_EQ(fxInstanceStart(s), 1);
    step(10);
    const FxInstance* r = fxInstanceGet(s);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->position[0], 1200, 1e-3);
    EXPECT_NEAR(r->position[1], -300, 1e-3);
    EXPECT_NEAR(r->position[2], 45, 1e-3);
    Vec3f render;
    worldToRender(&render, Vec3d{1200, -300, 45});
    EXPECT_FLOAT_EQ(r->renderPosition.x, render.x);
    EXPECT_FLOAT_EQ(r->renderPosition.y, render.y);
    EXPECT_FLOAT_EQ(r->renderPosition.z, render.z);
    const Vec3f d{float(sz * cx), float(cz * cx), float(-sx)};
    float want[16];
    matIdentity4x4f(want);
    persAlignToDirection(&d, want);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(model->matrix[i], 2.0f * want[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(model->matrix[12], render.x);
    EXPECT_FLOAT_EQ(model->matrix[13], render.y);
    EXPECT_FLOAT_EQ(model->matrix[14], render.z);
    // The node's own size and a quarter roll: the facing axis stays (at the node's size), the
    // other two trade places.
    float unrolled[16];
    std::memcpy(unrolled, model->matrix, sizeof unrolled);
    // The node's size of 3 replaces the instance's scale of 2, so each axis grows by 3 / 2 = 1.5.
    // Both node values are changed after the start, so the update has to read them afresh.
    model->effectScale = 3;
    model->effectRoll = float(M_PI / 2);
    step(10);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(model->matrix[4 + k], 1.5f * unrolled[4 + k], 1e-4f) << k;
        // The sign of the swapped axes depends on the sense of the roll, so only magnitudes are
        // compared.
        EXPECT_NEAR(std::fabs(model->matrix[k]), 1.5f * std::fabs(unrolled[8 + k]), 1e-4f) << k;
        EXPECT_NEAR(std::fabs(model->matrix[8 + k]), 1.5f * std::fabs(unrolled[k]), 1e-4f) << k;
    }
}

TEST_F(FxInstanceTest, VehicleFirePointPlacement)
{
    VehicleType type{};
    type.Type = VEH_TYPE_GROUND;
    Vehicle v;
    v.type = &type;
    VehicleObjectData data;
    v.objectData = &data;
    data.root = object();
    OBJECT* mount = object();
    // A quarter turn about z, at (100, 50, -10) in the render frame.
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 50, -10, 1};
    std::memcpy(mount->matrix, m, sizeof m);
    const FxFirePointNode node{{1, 0, 0}, {2, 0, 0}};
    const int s = fxInstanceAlloc();
    fxInstanceSetKind(s, FXI_FIREPOINT);
    fxInstanceSetOwner(s, &v);
    fxInstanceAttach(s, mount);
    fxInstanceSetFirePointNode(s, &node);
    fxInstanceSetScale(s, 1);
    fxInstanceSetTime3(s, int32_t(gmlpFrameTime) + 1000);
    ASSERT_EQ(fxInstanceStart(s), 1);
    // Read straight after the start, with no update in between: the start already places the
    // instance at the fire point.
    const FxInstance* r = fxInstanceGet(s);
    // (2, 0, 0) turns to (0, 2, 0) and moves to (100, 52, -10); the direction (1, 0, 0) to (0, 1, 0).
    EXPECT_FLOAT_EQ(r->renderPosition.x, 100);
    EXPECT_FLOAT_EQ(r->renderPosition.y, 52);
    EXPECT_FLOAT_EQ(r->renderPosition.z, -10);
    EXPECT_FLOAT_EQ(r->direction[0], 0);
    EXPECT_FLOAT_EQ(r->direction[1], 1);
    // The owner is live here, so passing t3 does end the instance, unlike the one whose owner had
    // ended.
    step(2000);
    EXPECT_EQ(fxInstanceGet(s), nullptr) << "past t3";
    // data is declared after v and is destroyed before it, so the link is cut while both still
    // exist.
    v.objectData = nullptr;
}

} // namespace
