// Terrain main, the supercell grid and the loader with a scripted camera, a fake clock and a
// counting transport poll, over the generated supercell files.
#include "app/gmlp.h"
#include "core/fs.h"
#include "core/world.h"
#include "hud/pers.h"
#include "vegetation/clutter.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/trncampath.h"
#include "world/trnldr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

namespace {

// The loader's hooks are plain function pointers and can't carry a test's state, so they read and
// write these globals. Terrain::SetUp resets them; a plain TEST must set what it uses.
float g_camX = 0, g_camY = 0;
// g_tick is the number of milliseconds added per clock reading. At 0 time stands still and a slice
// never runs out of budget.
uint32_t g_now = 0, g_tick = 0;
int g_polls = 0, g_online = 0;

void camera(float* x, float* y)
{
    *x = g_camX;
    *y = g_camY;
}
// Time moves only when the loader reads the clock, so the number of steps in a slice is the same
// on every machine.
uint32_t fakeClock() { return g_now += g_tick; }
void countPoll(uint64_t) { ++g_polls; }
int online() { return g_online; }
// Each texture gets the same non-zero index, so loading succeeds without a graphics device. A test
// that must tell textures apart installs its own hook.
int fakeTexture(const char*, int, int) { return 1; }

// The middle of supercell (x, y).
void cameraAt(int x, int y)
{
    // Half a supercell, 6400, is added to the south-west corner: x = 10 gives 134400. The middle
    // is far from any border, so hysteresis plays no part.
    g_camX = x * 12800.0f + 6400.0f;
    g_camY = y * 12800.0f + 6400.0f;
}

// Runs the whole terrain on the "sample" data with scripted hooks. The camera starts in supercell
// (0, 0), which loads nothing as the very first centre, so each test begins with an empty grid and
// usually calls settleAt() first.
class Terrain : public ::testing::Test {
protected:
    void SetUp() override
    {
        fsSetMode(0);
        fsSetLooseDataDir(SDM_FIXTURE_DIR);
        obmainInit();
        g_now = 0, g_tick = 0, g_polls = 0, g_online = 0;
        // The hooks must be in place before trnmainInit, which already loads textures and looks at
        // the camera.
        trnldrSetHooks({fakeClock, countPoll, online, fakeTexture, nullptr});
        trnSetCameraHook(camera);
        // The tick counts are global. With all of them at zero, no timed work runs until a test
        // sets one.
        for (uint32_t& d : gmlpTickDelta)
            d = 0;
        g_camX = g_camY = 100.0f;
        // A fatal failure in SetUp makes Google Test skip the test body, so no test runs on a
        // half-started terrain.
        ASSERT_EQ(trnmainInit("sample", 0.0f, 0.0f), 1);
    }
    void TearDown() override
    {
        // Shutdown runs in the reverse order of the start. The hooks are removed only after
        // trnmainKill, which may still call them to free textures.
        trnmainKill();
        obmainKill();
        trnSetCameraHook(nullptr);
        trnldrSetHooks({});
        fsSetLooseDataDir("");
    }
    // Centre (x, y) loaded and every slot idle.
    void settleAt(int x, int y)
    {
        cameraAt(x, y);
        // The camera must be placed first, since the reload takes its centre from there. The call
        // after it finishes the outer slots as well. A failed ASSERT only leaves this helper, and
        // the test goes on.
        ASSERT_EQ(trnForceReload(1), 1);
        trnldrLoadAllNow();
    }
    std::string capture(int (*fn)(int), int arg)
    {
        ::testing::internal::CaptureStderr();
        fn(arg);
        return ::testing::internal::GetCapturedStderr();
    }
    // Entry 0 is the next state to start, and a value of 0 marks a free entry.
    int queued(int slot, int entry) { return trnGetSlot(slot)->queueState[entry]; }
};

int16_t centreX()
{
    int16_t x, y;
    trnGetCenterSupercell(&x, &y);
    return x;
}
int16_t centreY()
{
    int16_t x, y;
    trnGetCenterSupercell(&x, &y);
    return y;
}

} // namespace

TEST_F(Terrain, StartUpPlacesTheOriginAndLoadsNothingAtZero)
{
    Vec3d origin;
    worldGetOrigin(&origin);
    EXPECT_EQ(origin.x, 0.0);
    EXPECT_EQ(origin.y, 0.0);
    char name[TRN_NAME_SIZE];
    trnGetTerrainName(name);
    EXPECT_STREQ(name, "sample");
    // Each slot's mesh is named after the terrain and the slot number.
    EXPECT_STREQ(trnGetSlot(7)->mesh->name, "sample_r7");
    // The very first centre (0, 0) loads nothing.
    EXPECT_EQ(centreX(), 0);
    // The centre reads as (0, 0) although no slot holds a supercell, so the centre alone doesn't
    // show that anything is loaded.
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        EXPECT_EQ(trnGetSlot(i)->supercellX, TRN_NO_SUPERCELL) << i;
        EXPECT_EQ(queued(i, 0), 0) << i;
    }
    EXPECT_EQ(trnLoaderIdle, 1);

    // Elsewhere and back: the later (0, 0) loads normally.
    settleAt(3, 3);
    // Going to (3, 3) first makes this a change of centre, which the start at (0, 0) was not.
    settleAt(0, 0);
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->supercellX, 0);
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->stratLoaded, 1);
}

TEST(TerrainOrigin, MapCoordinatesAndShift)
{
    // The two map coordinates are scaled separately: a by 48000 and b by 59999.2876224399. The
    // last row gives -2 * 48000 = -96000 and half of the second factor, 29999.6438112199.
    struct Row {
        float a, b;
        double x, y;
    } rows[] = {{0, 0, 0, 0}, {1, 0, 48000, 0}, {0, 1, 0, 59999.2876224399}, {-2, 0.5f, -96000, 29999.6438112199}};
    for (const Row& r : rows) {
        trnldrSetHooks({nullptr, nullptr, nullptr, fakeTexture, nullptr});
        trnSetCameraHook(camera);
        fsSetMode(0);
        fsSetLooseDataDir(SDM_FIXTURE_DIR);
        obmainInit();
        // The camera stands 100 from the expected origin on both axes, well within the shift
        // distance tested below, so the origin can be compared with the start-up value.
        g_camX = float(r.x) + 100.0f, g_camY = float(r.y) + 100.0f;
        trnmainInit("sample", r.a, r.b);
        Vec3d origin;
        worldGetOrigin(&origin);
        EXPECT_NEAR(origin.x, r.x, 1e-9) << r.a;
        EXPECT_NEAR(origin.y, r.y, 1e-9) << r.b;
        trnmainKill();
        obmainKill();
        trnSetCameraHook(nullptr);
        trnldrSetHooks({});
    }
    // The argument is origin minus eye, so the origin lands on the eye.
    worldSetOrigin({1000, 0, 0});
    // Applies whatever shift might still be pending, so that the checks below start from a settled
    // origin.
    trnApplyOriginShift(0);
    // The limit itself doesn't count. With the origin at 1000, an eye at 3000 is exactly 2000 away
    // and is refused, while 3000.5 is taken.
    EXPECT_EQ(trnSetOriginShift({1000.0f - 3000.0f, 0, 0}), 0); // 2000 away: no shift
    EXPECT_EQ(trnSetOriginShift({1000.0f - 3000.5f, 5, 0}), 1);
    trnApplyOriginShift(0);
    Vec3d origin;
    worldGetOrigin(&origin);
    EXPECT_EQ(origin.x, 3000.5);
    // The y difference was only 5, so that axis keeps its origin; the axes are shifted separately.
    EXPECT_EQ(origin.y, 0.0);
    EXPECT_EQ(trnIsShiftActive(), 1);
    // The shift counts as active for one round: the apply after the request reports it, and the
    // next one, with nothing requested, clears it.
    trnApplyOriginShift(0);
    EXPECT_EQ(trnIsShiftActive(), 0);
    worldSetOrigin({0, 0, 0});
}

// Global because the free hook is a lambda turned into a function pointer, which can't capture a
// local.
std::vector<int> g_freedTextures;
TEST_F(Terrain, ShutdownFreesTheEightDefaultTextures)
{
    // The fixture started the terrain without a free hook and with one index for all textures, so
    // it is stopped and started again with hooks that number and record them.
    trnmainKill();
    // A lambda without captures can still use a static. The initialiser runs only once per
    // process, so the next line resets the counter if the test is repeated.
    static int next = 100;
    next = 100;
    g_freedTextures.clear();
    trnldrSetHooks({fakeClock, countPoll, online, [](const char*, int, int) { return next++; },
                    [](int index) { g_freedTextures.push_back(index); }});
    ASSERT_EQ(trnmainInit("sample", 0.0f, 0.0f), 1);
    const int loaded = next - 100;
    ASSERT_GE(loaded, 8);
    trnmainKill();
    // The eight defaults are the first loads; whatever else the terrain loaded is freed by its owner.
    ASSERT_GE(g_freedTextures.size(), 8u);
    // Sorting makes the check independent of the order of freeing. The defaults must then be the
    // lowest numbers, 100 to 107.
    std::sort(g_freedTextures.begin(), g_freedTextures.end());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g_freedTextures[size_t(i)], 100 + i);
    g_freedTextures.clear();
    trnmainKill(); // a second shutdown frees nothing again
    EXPECT_TRUE(g_freedTextures.empty());
    trnldrSetHooks({fakeClock, countPoll, online, fakeTexture, nullptr});
    // Gives TearDown a running terrain with the usual hooks again.
    ASSERT_EQ(trnmainInit("sample", 0.0f, 0.0f), 1);
}

TEST_F(Terrain, CandidateCentreUsesFloor)
{
    // Division that truncates would put -1 in supercell 0; floor puts it in -1. Exactly -12800 is
    // still the west edge of -1, and half a unit further is -2.
    struct Row {
        float x;
        int16_t centre;
    } rows[] = {{-1.0f, -1}, {12800.0f, 1}, {12799.9f, 0}, {-12800.0f, -1}, {-12800.5f, -2}};
    for (const Row& r : rows) {
        // Without the reset, hysteresis would hold the previous row's centre for nearby positions.
        // Without finishing the loads below, the busy loader would refuse to move the centre at
        // all.
        trnResetCenter();
        trnldrLoadAllNow();
        g_camX = r.x;
        // Row 5 keeps the candidates away from (0, 0), which is treated specially as a first
        // centre.
        g_camY = 5 * 12800.0f + 10;
        trnUpdateCenterSquare(0);
        EXPECT_EQ(centreX(), r.centre) << r.x;
    }
}

TEST_F(Terrain, HysteresisKeepsTheCentreWithinTenPercent)
{
    settleAt(10, 10);
    g_camY = 10 * 12800.0f + 6400.0f;
    // The eastern border of supercell 10 lies at 11 * 12800 = 140800, and ten percent of 12800 is
    // 1280. The limit of 142080 still belongs to the old centre, and one unit more moves it.
    g_camX = 142080.0f; // 10 % beyond the eastern border
    EXPECT_EQ(trnUpdateCenterSquare(0), 1);
    EXPECT_EQ(centreX(), 10);
    EXPECT_EQ(trnLoaderIdle, 1);
    g_camX = 142081.0f;
    EXPECT_EQ(trnUpdateCenterSquare(0), 1);
    EXPECT_EQ(centreX(), 11);
    EXPECT_EQ(centreY(), 10);
    EXPECT_EQ(trnLoaderIdle, 0);
    // Nothing moves while the loader is busy.
    g_camX = 20 * 12800.0f;
    EXPECT_EQ(trnUpdateCenterSquare(0), 1);
    EXPECT_EQ(centreX(), 11);
}

// A jump out of range loads the nine inner slots before the call returns and leaves the 16 outer
// ones queued. The slots form five rows of five from the north-west: slot i lies i % 5 - 2 east
// and 2 - i / 5 north of the centre.
TEST_F(Terrain, WarpCompletesTheInnerSquare)
{
    cameraAt(10, 10);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(trnUpdateCenterSquare(0), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The coordinates are printed in hexadecimal, so supercell 10 appears as 000a.
    EXPECT_NE(log.find("Force reload of all cells, Out of range supercell became center square (000a_000a)"),
              std::string::npos);
    EXPECT_NE(log.find("Warping to new terrain location"), std::string::npos);
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        const SupercellSlot* s = trnGetSlot(i);
        // Both sides are compared as truth values: an inner slot must already hold its supercell,
        // and an outer one must not hold it yet.
        EXPECT_EQ(s->supercellX == 10 + i % 5 - 2 && s->supercellY == 10 + 2 - i / 5, trnIsInnerSlot(i) == 1) << i;
        if (trnIsInnerSlot(i)) {
            EXPECT_EQ(s->stratLoaded, 1) << i;
            EXPECT_EQ(s->state, TRN_STATE_IDLE) << i;
            EXPECT_EQ(trnFindLoadedSupercell(s->supercellX, s->supercellY), s) << i;
        } else {
            EXPECT_EQ(queued(i, 0), TRN_STATE_LOAD_DEFAULT) << i;
        }
    }
    EXPECT_EQ(trnLoaderIdle, 0);
    EXPECT_EQ(trnFindLoadedSupercell(8, 8), nullptr); // an outer slot's supercell
    trnldrLoadAllNow();
    EXPECT_EQ(trnGetSlot(0)->supercellX, 8);
    EXPECT_EQ(trnGetSlot(0)->stratLoaded, 1);
    EXPECT_EQ(trnFindLoadedSupercell(8, 12), nullptr); // loaded, but in the ring
}

TEST_F(Terrain, DiagonalMoveQueuesOnlyWhatChanged)
{
    settleAt(10, 10);
    // A copy of the whole record, needed because the move overwrites slot 18. Its pointers still
    // lead to the live objects, which is what the mesh comparison below relies on.
    const SupercellSlot before18 = *trnGetSlot(18);
    // Slot 18 lies 18 % 5 - 2 = 1 east and 2 - 18 / 5 = 1 south of the centre, so (10, 10) becomes
    // (11, 9).
    cameraAt(11, 9); // the supercell of slot 18
    ASSERT_EQ(trnUpdateCenterSquare(0), 1);
    EXPECT_EQ(centreX(), 11);
    EXPECT_EQ(centreY(), 9);
    // The record moved whole: no reload of the new centre.
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->mesh, before18.mesh);
    // The mesh knows its slot number, which must be updated when a record moves to another slot.
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->mesh->slot, TRN_CENTER_SLOT);
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->stratLoaded, 1);
    // The new eastern column and southern row, whose supercells were outside the old grid. The old
    // contents must be unloaded before the load, so the order of the two entries matters.
    for (int j : {4, 9, 14, 19, 20, 21, 22, 23, 24}) {
        EXPECT_EQ(queued(j, 0), TRN_STATE_UNLOAD_OTHERS) << j;
        EXPECT_EQ(queued(j, 1), TRN_STATE_LOAD_DEFAULT) << j;
        EXPECT_EQ(queued(j, 2), 0) << j;
    }
    // These supercells were in the outer ring and are now inner, so they already have their ground
    // and need only their objects. Slot 8, for example, now holds (12, 10), two east of the old
    // centre.
    for (int j : {8, 13, 16, 17, 18}) {
        EXPECT_EQ(queued(j, 0), TRN_STATE_LOAD_OBJECTS) << j;
        EXPECT_EQ(queued(j, 1), 0) << j;
    }
    // The opposite case: these were inner and are now in the ring, so they give up their objects
    // and keep the rest. Slot 0 now holds (9, 11), one west and one north of the old centre.
    for (int j : {0, 1, 2, 5, 10}) {
        EXPECT_EQ(queued(j, 0), TRN_STATE_UNLOAD_OBJECTS) << j;
        EXPECT_EQ(queued(j, 1), 0) << j;
    }
    // These stayed inner or stayed in the ring and need no work. With the three groups above they
    // make up all 25 slots.
    for (int j : {3, 6, 7, 11, 12, 15})
        EXPECT_EQ(queued(j, 0), 0) << j;
    trnldrLoadAllNow();
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        EXPECT_EQ(trnGetSlot(i)->supercellX, 11 + i % 5 - 2) << i;
        EXPECT_EQ(trnGetSlot(i)->supercellY, 9 + 2 - i / 5) << i;
        EXPECT_EQ(trnGetSlot(i)->state, TRN_STATE_IDLE) << i;
    }
}

TEST_F(Terrain, FullQueueDropsTheSeventeenthEntry)
{
    // The loader isn't updated here, so nothing leaves the queue and 16 calls fill it.
    for (int e = 0; e < TRN_QUEUE_LENGTH; ++e)
        trnldrStartLoadingFirstHalf(3, 1, 1);
    ::testing::internal::CaptureStderr();
    // A dropped request still returns 1, and only the message shows the loss. A result of 0 is for
    // a slot number out of range, as with 25 at the end.
    EXPECT_EQ(trnldrStartLoadingFirstHalf(3, 2, 2), 1);
    EXPECT_EQ(trnldrStartLoadingSecondHalf(3, 2, 2), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("State queue is full in trnldrStartLoadingFirstHalf for supercell 3"), std::string::npos);
    EXPECT_NE(log.find("State queue is full in trnldrStartLoadingSecondHalf for supercell 3"), std::string::npos);
    for (int e = 0; e < TRN_QUEUE_LENGTH; ++e) {
        EXPECT_EQ(queued(3, e), TRN_STATE_LOAD_DEFAULT);
        // The queued entries must keep their own coordinates; the dropped ones asked for (2, 2).
        EXPECT_EQ(trnGetSlot(3)->queueX[e], 1);
    }
    EXPECT_EQ(trnldrStartLoadingFirstHalf(25, 0, 0), 0);
}

TEST_F(Terrain, ObjectStateWaitsForPassOne)
{
    settleAt(10, 10);
    SupercellSlot* waiting = trnGetSlot(0);
    // Puts an idle outer slot into the object state by hand, with its records marked as not
    // loaded, so that it really has something to do.
    waiting->state = TRN_STATE_LOAD_OBJECTS;
    waiting->step = 0;
    for (int i = 0; i < waiting->objectCount; ++i)
        waiting->objects[i].flags &= ~TRN_OBJ_LOADED;
    // Gives the centre a complete load, whose early states belong to pass 1. As long as that pass
    // has work, the waiting slot must not advance.
    trnldrReleaseSupercell(TRN_CENTER_SLOT);
    trnldrStartLoadingFirstHalf(TRN_CENTER_SLOT, 10, 10);
    g_tick = 0; // the budget never runs out
    trnldrUpdate();
    EXPECT_EQ(waiting->state, TRN_STATE_LOAD_OBJECTS);
    EXPECT_EQ(waiting->step, 0);
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->state, TRN_STATE_LOAD_LIGHT); // pass 1 stops after state 11
    EXPECT_EQ(trnLoaderIdle, 0);
    // The bound turns a loader that never gets idle into a failed test instead of an endless loop.
    for (int slice = 0; slice < 10 && !trnLoaderIdle; ++slice)
        trnldrUpdate();
    EXPECT_EQ(waiting->state, TRN_STATE_IDLE);
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->state, TRN_STATE_IDLE);
}

// Pass 2 steps only the inner square: while an inner slot has work there, an outer slot waits
// for pass 3 of a later slice.
TEST_F(Terrain, PassTwoLeavesOuterSlotsForPassThree)
{
    settleAt(10, 10);
    ASSERT_FALSE(trnIsInnerSlot(0));
    ASSERT_TRUE(trnIsInnerSlot(TRN_CENTER_SLOT));
    SupercellSlot* outer = trnGetSlot(0);
    SupercellSlot* inner = trnGetSlot(TRN_CENTER_SLOT);
    for (SupercellSlot* s : {outer, inner}) {
        s->queueState[0] = TRN_STATE_UNLOAD_OTHERS; // not a pass-1 state
        // The entry names the supercell the slot already holds, so only the state changes and the
        // grid stays consistent.
        s->queueX[0] = s->supercellX;
        s->queueY[0] = s->supercellY;
    }
    g_tick = 0; // the budget never runs out
    trnldrUpdate(); // pass 1 starts both queued states
    ASSERT_EQ(inner->state, TRN_STATE_UNLOAD_OTHERS);
    ASSERT_EQ(outer->state, TRN_STATE_UNLOAD_OTHERS);
    // Starting a queued state also marks whether the slot lies in the ring, so the flag can be
    // checked only after this first slice.
    EXPECT_TRUE(outer->flags & TRN_SLOT_OUTER);
    EXPECT_FALSE(inner->flags & TRN_SLOT_OUTER);
    trnldrUpdate(); // pass 2 finishes the inner slot, then the slice ends
    EXPECT_EQ(inner->state, TRN_STATE_IDLE);
    EXPECT_EQ(outer->state, TRN_STATE_UNLOAD_OTHERS);
    EXPECT_EQ(outer->step, 0);
    EXPECT_EQ(trnLoaderIdle, 0);
    for (int slice = 0; slice < 200 && !trnLoaderIdle; ++slice)
        trnldrUpdate();
    EXPECT_EQ(outer->state, TRN_STATE_IDLE);
    EXPECT_EQ(inner->state, TRN_STATE_IDLE);
}

// While idle, the loader walks the 25 places once refreshing the inner slots' objects, then
// rests for a whole walk of 25 idle slices before the next round.
TEST_F(Terrain, ObjectRefreshAlternatesWithAWalkOfRest)
{
    settleAt(10, 10);
    g_tick = 0;
    // Makes the 50 ms timer look due in every slice, as nothing changes the value during the loop.
    gmlpTickDelta[GMLP_50MS] = 1;
    // A slot carries this flag while it is only renewing its objects, which tells a refresh from
    // an ordinary load.
    auto refreshing = [] {
        for (int i = 0; i < TRN_SLOT_COUNT; ++i)
            if (trnGetSlot(i)->flags & TRN_SLOT_REFRESH_ONLY)
                return true;
        return false;
    };
    std::vector<int> starts; // slices that began a refresh
    bool was = false;
    for (int slice = 0; slice < 400; ++slice) {
        trnldrUpdate();
        const bool now = refreshing();
        // Counts only the change from none to some, so a refresh that lasts several slices is
        // recorded once.
        if (now && !was)
            starts.push_back(slice);
        was = now;
    }
    gmlpTickDelta[GMLP_50MS] = 0;
    // Nine inner slots a round; between the last of one round and the first of the next lie the
    // 16 outer places and the 25 resting slices.
    ASSERT_GE(starts.size(), 10u);
    int longest = 0;
    for (size_t i = 1; i < starts.size(); ++i)
        longest = std::max(longest, starts[i] - starts[i - 1]);
    EXPECT_GE(longest, 16 + 25);
    EXPECT_EQ(trnGetSlot(0)->flags & TRN_SLOT_REFRESH_ONLY, 0u);
}

// The budget is checked after a step, never in the middle of one, so a slice may run over. At 7 ms
// a reading, two steps come to 14 and the third to 21, past the 20 ms.
TEST_F(Terrain, SliceEndsAfterTheStepThatCrossedTheBudget)
{
    settleAt(10, 10);
    trnldrReleaseSupercell(TRN_CENTER_SLOT);
    // Slot 6 is emptied now for the second half of the test, where it gets its load once the
    // centre has passed the early states.
    trnldrReleaseSupercell(6);
    trnldrStartLoadingFirstHalf(TRN_CENTER_SLOT, 10, 10);
    g_tick = 7; // 7 ms a clock reading: the third step crosses 20 ms
    trnldrUpdate();
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->state, TRN_STATE_LOAD_NORMALS); // start, 5, 6
    EXPECT_EQ(trnLoaderIdle, 0);
    trnldrUpdate(); // the same slot goes on
    EXPECT_EQ(trnGetSlot(TRN_CENTER_SLOT)->state, TRN_STATE_LOAD_LIGHT);

    trnldrBudgetFactor = 2.0f; // 40 ms: six clock readings, the first at slot 12 (nothing to step)
    trnldrStartLoadingFirstHalf(6, 10, 11);
    trnldrUpdate();
    EXPECT_EQ(trnGetSlot(6)->state, TRN_STATE_LOAD_CALC);
    // The factor is global and TearDown doesn't reset it.
    trnldrBudgetFactor = 1.0f;
}

TEST_F(Terrain, UnloadOthersTakesThirtyThreeSteps)
{
    settleAt(10, 10);
    SupercellSlot* s = trnGetSlot(2);
    s->state = TRN_STATE_UNLOAD_OTHERS;
    s->step = 0;
    int steps = 0;
    // The limit ends the loop if the state never finishes, and the count of 33 then fails.
    while (s->state != TRN_STATE_IDLE && steps < 100) {
        // The call that completes the unload also returns 0, because it did work. Only a call that
        // finds the slot idle returns 1.
        EXPECT_EQ(UpdateSupercellState(2), 0);
        ++steps;
    }
    EXPECT_EQ(steps, 33);
    EXPECT_EQ(s->stratLoaded, 0);
    EXPECT_EQ(s->objectCount, 0);
    EXPECT_EQ(s->forest, nullptr);
}

TEST_F(Terrain, BlockingLoadPollsOnlyOnline)
{
    // The same work twice: counted by hand, then by the blocking load.
    auto queueWork = [] {
        trnldrStartUnloadingSecondHalf(0);
        trnldrStartLoadingFirstHalf(0, 8, 12);
        trnldrStartUnloadingSecondHalf(24);
        trnldrStartLoadingFirstHalf(24, 12, 8);
    };
    settleAt(10, 10);
    queueWork();
    int steps = 0;
    for (int slot = 0; slot < TRN_SLOT_COUNT; ++slot)
        while (++steps, UpdateSupercellState(slot) == 0) {
        }
    // More than 64 steps means at least two polls are expected, so the check below can't pass on a
    // single one.
    ASSERT_GT(steps, 64);
    EXPECT_EQ(trnGetSlot(0)->state, TRN_STATE_IDLE);
    EXPECT_EQ(trnGetSlot(24)->state, TRN_STATE_IDLE);

    queueWork();
    g_online = 0;
    g_polls = 0;
    trnldrLoadAllNow();
    EXPECT_EQ(g_polls, 0);

    queueWork();
    g_online = 1;
    trnldrLoadAllNow();
    // One poll for every 32 steps, with the remainder dropped: 70 steps would give 2.
    EXPECT_EQ(g_polls, steps / 32);
    EXPECT_EQ(trnLoaderIdle, 1);

    // A full reload polls once per released slot, online or not.
    g_online = 0;
    g_polls = 0;
    trnForceReload(1);
    EXPECT_EQ(g_polls, TRN_SLOT_COUNT);
}

TEST_F(Terrain, AlwaysLoadRecordsGoOnlyFarBeyondTheHorizon)
{
    settleAt(10, 10);
    SupercellSlot* s = trnGetSlot(TRN_CENTER_SLOT);
    ASSERT_EQ(s->objectCount, 3); // the default file's rock and the two clouds
    const float cx = s->objects[1].x, cy = s->objects[1].y;
    // Unloading starts ten percent beyond the horizon of 8000, at 8800, which keeps an object at
    // the edge from being loaded and unloaded in turn.
    const float r = 1.1f * 8000.0f;
    struct Row {
        float distance;
        bool rockLoaded, cloudLoaded;
    } rows[] = {
        {r - 10.0f, true, true},
        {r + 10.0f, false, true},
        {std::sqrt(10.0f) * r - 10.0f, false, true},
        {std::sqrt(10.0f) * r + 10.0f, false, false},
    };
    for (const Row& row : rows) {
        // Everything starts as loaded, so a flag that is missing afterwards was cleared by this
        // unload.
        for (int i = 0; i < 3; ++i)
            s->objects[i].flags |= TRN_OBJ_LOADED;
        // With the rock moved onto the clouds, all three are equally far from the camera and
        // differ only in their flags.
        s->objects[0].x = cx, s->objects[0].y = cy; // the rock beside the clouds
        g_camX = cx + row.distance;
        g_camY = cy;
        s->state = TRN_STATE_UNLOAD_OBJECTS;
        s->step = 0;
        // Marked as a refresh, the unload ends with the slot idle.
        s->flags |= TRN_SLOT_REFRESH_ONLY;
        for (int n = 0; n < 10 && s->state == TRN_STATE_UNLOAD_OBJECTS; ++n)
            UpdateSupercellState(TRN_CENTER_SLOT);
        EXPECT_EQ(s->state, TRN_STATE_IDLE);
        EXPECT_EQ((s->objects[0].flags & TRN_OBJ_LOADED) != 0, row.rockLoaded) << row.distance;
        EXPECT_EQ((s->objects[1].flags & TRN_OBJ_LOADED) != 0, row.cloudLoaded) << row.distance;
        EXPECT_EQ((s->objects[2].flags & TRN_OBJ_LOADED) != 0, row.cloudLoaded) << row.distance;
    }
    // Loading takes the clouds at any distance and the rock only within the horizon.
    for (int i = 0; i < 3; ++i)
        s->objects[i].flags &= ~TRN_OBJ_LOADED;
    // 9000 lies beyond the horizon, so the rock stays out while the clouds are taken.
    g_camX = cx + 9000.0f;
    s->state = TRN_STATE_LOAD_OBJECTS;
    s->step = 0;
    for (int n = 0; n < 10 && s->state == TRN_STATE_LOAD_OBJECTS; ++n)
        UpdateSupercellState(TRN_CENTER_SLOT);
    EXPECT_EQ(s->state, TRN_STATE_LOAD_SNAP);
    EXPECT_FALSE(s->objects[0].flags & TRN_OBJ_LOADED);
    EXPECT_TRUE(s->objects[1].flags & TRN_OBJ_LOADED);
}

TEST_F(Terrain, RestartRefreshesEveryInnerSlot)
{
    settleAt(10, 10);
    for (int i = 0; i < TRN_SLOT_COUNT; ++i)
        for (int k = 0; k < trnGetSlot(i)->objectCount; ++k)
            trnGetSlot(i)->objects[k].flags &= ~TRN_OBJ_LOADED;
    // The camera stands on the record that is checked, so distance can't be the reason if it isn't
    // loaded.
    g_camX = trnGetSlot(TRN_CENTER_SLOT)->objects[0].x;
    g_camY = trnGetSlot(TRN_CENTER_SLOT)->objects[0].y;
    EXPECT_EQ(trnldrRestartAndLoadAllNow(), 1);
    EXPECT_TRUE(trnGetSlot(TRN_CENTER_SLOT)->objects[0].flags & TRN_OBJ_LOADED);
    // Record 1 is a cloud, which any object load would take whatever the distance, so its clear
    // flag shows that the slot was never refreshed.
    EXPECT_FALSE(trnGetSlot(0)->objects[1].flags & TRN_OBJ_LOADED); // the ring is not refreshed
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        EXPECT_EQ(trnGetSlot(i)->state, TRN_STATE_IDLE) << i;
        EXPECT_FALSE(trnGetSlot(i)->flags & TRN_SLOT_REFRESH_ONLY) << i;
    }
}

TEST_F(Terrain, UndefinedAndFailedStates)
{
    SupercellSlot* s = trnGetSlot(4);
    // A value with no handler. The slot must end as failed instead of hanging or being taken for
    // idle work.
    s->state = 7;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(UpdateSupercellState(4), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Undefined state during UpdateSupercellState"),
              std::string::npos);
    EXPECT_EQ(s->state, TRN_STATE_FAILED);
    // Reporting idle lets the loader finish with the other slots; a failed slot would otherwise
    // keep it busy for good.
    EXPECT_EQ(UpdateSupercellState(4), 1); // a failed slot reports idle

    // A file that can't be read fails the slot; the release makes it idle again.
    fsSetLooseDataDir("/nonexistent-terrain-folder");
    // The state is set by hand to reach the file read directly. With the folder gone, the default
    // file can't stand in either.
    s->state = TRN_STATE_LOAD_FILE;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(UpdateSupercellState(4), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("TRN_STATE_LOAD_FILE failed"), std::string::npos);
    EXPECT_EQ(s->state, TRN_STATE_FAILED);
    trnldrReleaseSupercell(4);
    EXPECT_EQ(s->state, TRN_STATE_IDLE);
}

TEST(TerrainMain, NothingRunsBeforeATerrainStarts)
{
    // Both timers are made to look due, so the update would do its periodic work if it didn't
    // check for a running terrain. No fixture is used here, because it would start one.
    gmlpTickDelta[GMLP_200MS] = 1;
    gmlpTickDelta[GMLP_50MS] = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(trnmainUpdate(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    for (int i = 0; i < TRN_SLOT_COUNT; ++i)
        EXPECT_NE(trnGetSlot(i)->state, TRN_STATE_FAILED) << i;
    gmlpTickDelta[GMLP_200MS] = gmlpTickDelta[GMLP_50MS] = 0;
}

TEST_F(Terrain, StartUpMakesTheRadialClutterPoolAndFramesGoOnWithoutIt)
{
    ASSERT_TRUE(CRadClutter::Available());
    EXPECT_EQ(CRadClutter::FreeCount(), RADCLUTTER_POOL);
    EXPECT_EQ(CRadClutter::Ring(1).size, 90.0f); // the default density and radius
    EXPECT_EQ(trnmainUpdate(), 1);
    // Takes the pool away under a running terrain; the next update must check for it before using
    // it.
    CRadClutter::Kill();
    EXPECT_FALSE(CRadClutter::Available());
    EXPECT_EQ(trnmainUpdate(), 1); // without clutter the frame goes on
}

TEST(TerrainCameraPath, PathsParseAndTheViewFollowsThePathAcrossOriginShifts)
{
    // Points are separated by spaces or semicolons, and a trailing space does no harm. A bad point
    // ends the parse but keeps those before it, so "1,2,3 x" gives one point and not whole. With
    // room for four points, a fifth is dropped and the text still counts as whole.
    struct Row {
        const char* text;
        int points;
        bool whole;
    } rows[] = {{"100,200,3", 1, true},  {"100,200,3 300,400,2;5,6,0", 3, true}, {"", 0, true},
                {"1,2", 0, false},       {"1,2,-4", 0, false},                   {"1,2,3 x", 1, false},
                {"1,2,3 ", 1, true},     {"1,2,3 4,5,6 7,8,9 1,1,1 2,2,2", 4, true}};
    TrnCameraPoint pts[4];
    for (const Row& r : rows) {
        // Starts as the opposite of the expected value, so the check passes only if the parser
        // really writes it.
        bool whole = !r.whole;
        EXPECT_EQ(trnCameraPathParse(r.text, pts, 4, &whole), r.points) << r.text;
        EXPECT_EQ(whole, r.whole) << r.text;
    }
    // The setting refuses a path it can't read whole, and says so.
    setenv("VY7_TERRAIN_CAMERA", "1000,2000,1 3000", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(trnCameraPathInit(), 0);
    const std::string refused = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(refused.find("VY7_TERRAIN_CAMERA=\"1000,2000,1 3000\" is not usable"), std::string::npos) << refused;

    worldSetOrigin({0.0, 0.0, 0.0});
    setenv("VY7_TERRAIN_CAMERA", "1000,2000,1 3000,2000,2", 1);
    setenv("VY7_TERRAIN_EYE", "500", 1);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(trnCameraPathInit(), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Terrain view from 500 above the camera path"), std::string::npos) << log;
    // A reference to the shared view, so the values read below are the current ones and the test
    // must put them back at the end.
    PersFreeEye& view = persFreeEye();
    // The offset is origin minus camera, 0 - 1000, so it is negative while the camera lies east of
    // the origin. The height comes from the other setting.
    EXPECT_EQ(view.eyeOffset.x, -1000.0f);
    EXPECT_EQ(view.eyeOffset.y, -2000.0f);
    EXPECT_EQ(view.eyeOffset.z, 500.0f);
    // Four steps are enough to reach the last point; stepping on after the end must keep the view
    // there.
    for (int i = 0; i < 4; ++i)
        trnCameraPathStep();
    float x, y;
    trnGetCameraWorldXY(&x, &y);
    EXPECT_EQ(x, 3000.0f);
    EXPECT_EQ(view.eyeOffset.x, -3000.0f);
    // The path has ended; an origin shift still moves the view with it.
    worldSetOrigin({2500.0, 1500.0, 0.0});
    trnCameraPathStep();
    // The camera stays at (3000, 2000) in the world, so the new origin gives 2500 - 3000 = -500
    // and 1500 - 2000 = -500.
    EXPECT_EQ(view.eyeOffset.x, -500.0f);
    EXPECT_EQ(view.eyeOffset.y, -500.0f);
    trnCameraPathKill();
    worldSetOrigin({0.0, 0.0, 0.0});
    // A leaning view: tilt and turn in degrees become the view's angles about x and z; a tilt to
    // the horizon or beyond, or two of the three numbers, are refused and leave the view level.
    const struct {
        // The nan row matters because a number parser may accept it, and comparisons with nan are
        // false, so a range test written the wrong way round would let it through.
        const char* eye;
        bool taken;
        float tilt, turn;
    } eyes[] = {{"300,45,30", true, 45.0f, 30.0f}, {"300,-20,0", true, -20.0f, 0.0f}, {"300,90,0", false, 0, 0},
                {"300,45", false, 0, 0},           {"300,45,30,1", false, 0, 0},        {"300,nan,0", false, 0, 0}};
    for (const auto& e : eyes) {
        setenv("VY7_TERRAIN_EYE", e.eye, 1);
        ::testing::internal::CaptureStderr();
        // The camera path is still valid here, so starting succeeds even when the eye setting is
        // refused; only the message tells the two apart.
        ASSERT_EQ(trnCameraPathInit(), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("is not usable") == std::string::npos, e.taken) << e.eye << said;
        if (e.taken) {
            EXPECT_EQ(view.eyeOffset.z, 300.0f) << e.eye;
            // The factor is one degree in radians, so 45 becomes about 0.7854. Tilt goes to x and
            // turn to z.
            EXPECT_NEAR(view.viewAngles.x, e.tilt * 0.017453292f, 1e-6f) << e.eye;
            EXPECT_NEAR(view.viewAngles.z, e.turn * 0.017453292f, 1e-6f) << e.eye;
        }
        trnCameraPathKill();
    }
    // Environment, view and origin all outlive the test, so each is put back for those that
    // follow.
    unsetenv("VY7_TERRAIN_CAMERA");
    unsetenv("VY7_TERRAIN_EYE");
    view.eyeOffset = {0.0f, 0.0f, 0.0f};
    view.viewAngles = {0.0f, 0.0f, 0.0f};
    worldSetOrigin({0.0, 0.0, 0.0});
}
