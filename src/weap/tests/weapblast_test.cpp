// Explosions: the blast laws, the hand-over to the collision worker, its queues and its stop.
#include "../../../tests/fakes/weap_range.h"
#include "character/fpsdata.h"
#include "weap/weapblast.h"
#include "ml/mlmodel.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace weaprange;

namespace {

const double kUp[3] = {0, 0, 1};

// Waits for a condition with a generous limit (a loaded machine is slow, never wrong).
template <typename F> bool eventually(F f)
{
    // Waits at least 20 s in all before giving up. The condition is asked once more after the
    // loop, so it must be repeatable and stay true once it has become true.
    for (int i = 0; i < 20000 && !f(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return f();
}

// Each row calls one of the energy laws with numbers that can be worked out by hand; what names
// the case in a failure.
TEST(BlastLaw, EnergiesByDistance)
{
    struct Row {
        const char* what;
        double got, want, tolerance;
    };
    // The squared reach is energy / 50000, except for the marker, which is held to 10. A component
    // gets energy / (29584 * distance squared), so 1 MJ at 1 m gives 33.80 J. The last three
    // arguments of weapComponentBlast are the internal tree, the explosion being inside, and the
    // divisor; the divisor counts just when inside and not for aircraft. An aircraft's internal
    // tree takes five times as much, 169.01 J.
    const Row rows[] = {
        {"50 kJ reaches 1 m", weapBlastReachSquared(50000), 1, 1e-12},
        {"5 MJ reaches 10 m", weapBlastReachSquared(5e6), 100, 1e-9},
        {"the marker reaches sqrt 10", weapBlastReachSquared(2e9), 10, 0},
        {"soldier 2 m from 1 MJ", weapBlastAt(1e6, 2), 27.70, 0.005},
        {"capped at the energy", weapBlastAt(1e6, 0), 1e6, 0},
        {"the marker passes", weapBlastAt(WEAP_DESTRUCTION_MARKER, 5), WEAP_DESTRUCTION_MARKER, 0},
        {"component 1 m off", weapComponentBlast(1e6, 1, VEH_TYPE_GROUND, false, false, 0), 33.80, 0.005},
        {"inside, divisor 31500", weapComponentBlast(1e6, 1, VEH_TYPE_GROUND, true, true, 31500), 0.0261, 0.00005},
        {"divisor without the inside flag", weapComponentBlast(1e6, 1, VEH_TYPE_GROUND, true, false, 31500), 33.80,
         0.005},
        {"inside, half the divisor doubles", weapComponentBlast(1e6, 1, VEH_TYPE_GROUND, true, true, 15750), 0.0522,
         0.00005},
        {"aircraft internal tree x5", weapComponentBlast(1e6, 1, VEH_TYPE_AIR, true, false, 0), 169.01, 0.01},
        {"aircraft external tree x1", weapComponentBlast(1e6, 1, VEH_TYPE_AIR, false, false, 0), 33.80, 0.005},
        {"aircraft under 0.5 m is 0.02 m", weapComponentBlast(1e6, 0.4, VEH_TYPE_AIR, false, true, 31500),
         1e6 / (0.0004 * 29584), 0.5},
        {"aircraft ignore the divisor", weapComponentBlast(1e6, 1, VEH_TYPE_AIR, false, true, 31500), 33.80, 0.005},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(r.got, r.want, r.tolerance) << r.what;
    EXPECT_EQ(weapBlastEnergy(1.691583e9), 1.691583e9);
    // Very large energies are turned into the marker. The switch lies somewhere above 1.691583e9,
    // which still passes unchanged, and at or below 1.7e9.
    EXPECT_EQ(weapBlastEnergy(1.7e9), WEAP_DESTRUCTION_MARKER);
    EXPECT_LE(weapComponentBlast(WEAP_DESTRUCTION_MARKER, 1, VEH_TYPE_GROUND, false, false, 0), 0)
        << "components take nothing from the marker";
}

TEST(BlastLaw, FragmentsAreHalfToOneAndAHalfTimesTheConfigured)
{
    int lo = 1000, hi = 0;
    // With 2000 draws spread over 50 to 150, missing the lowest or highest tenth altogether is
    // practically impossible, so the checks on the spread do not fail by chance.
    for (int i = 0; i < 2000; ++i) {
        const int n = weapFragmentCount(100);
        lo = std::min(lo, n);
        hi = std::max(hi, n);
    }
    EXPECT_GE(lo, 50);
    EXPECT_LE(hi, 150);
    EXPECT_LT(lo, 60) << "the whole range is drawn";
    EXPECT_GT(hi, 140);
}

// What the worker and the at-once path computed, as the tests set it.
std::atomic<int> g_explosions{0};
// Counts the explosions that ran on the worker thread. Compared with g_explosions it tells a
// hand-over from a computation at once.
std::atomic<int> g_onWorker{0};
// While set, the test explosion does not finish, which lets a test act with a job known to be
// under way.
std::atomic<bool> g_hold{false};
std::atomic<bool> g_inJob{false};
std::atomic<int> g_effectsToAdd{0};
std::atomic<int> g_damageToAdd{0};
// Not atomic, so the tests set it before they queue the explosion that reads it.
Vehicle* g_target = nullptr;
// Energy of the first damage entry; the following ones count up from it, which makes the order of
// application visible.
std::atomic<double> g_energyBase{5.0};

// Takes the place of the real explosion and adds a chosen number of effects and damage entries.
// g_inJob is raised before the hold, so a test can wait until the job has begun. g_explosions is
// raised after the entries are added, so a test that sees the count can rely on the queues being
// filled.
void recordingExplosion(weapAmmo* ammo, const double point[3], const double*, double, int, uint32_t)
{
    g_inJob = true;
    while (g_hold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_onWorker += weapOnCollisionWorker() ? 1 : 0;
    for (int i = 0; i < g_effectsToAdd.load(); ++i)
        _AddWeaponEffect(weapWET_AMMO_HIT, ammo, point, i, nullptr);
    for (int i = 0; i < g_damageToAdd.load(); ++i)
        _AddDamageToQueue(0, ammo, g_target, 1, g_energyBase.load() + i, ammo->id, nullptr, nullptr);
    ++g_explosions;
    g_inJob = false;
}

// Fixture for the hand-over tests: explosions run recordingExplosion, and the counters start from
// zero for each test.
class Worker : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        g_explosions = 0;
        g_onWorker = 0;
        g_hold = false;
        g_effectsToAdd = 0;
        g_damageToAdd = 0;
        g_target = nullptr;
        g_energyBase = 5.0;
        weapSetExplosionForTest(recordingExplosion);
    }
    void TearDown() override
    {
        // The hold must go first. A job still spinning on it would never end, and nor would a wait
        // for the worker during the teardown.
        g_hold = false;
        Range::TearDown();
        // Taken out after the range is torn down, together with the other test hooks, so that the
        // next fixture gets the real explosion again.
        weapSetExplosionForTest(nullptr);
        weapFailWorkerStartForTest(false);
        weapSetDamageHookForTest(nullptr);
    }
    weapAmmo* shell()
    {
        const double from[3] = {0, 0, 100};
        weapAmmo* a = launch("heshell", from, kUp, 1);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_NE(a, nullptr);
        return a;
    }
    // Queues the explosion at the projectile's own position with no velocity. Whether it is
    // computed at once or on the worker is left to weapQueueExplosion.
    void explode(weapAmmo* a, uint32_t flags = 0)
    {
        const double v[3] = {0, 0, 0};
        weapQueueExplosion(a, a->position, v, weapNow(), 1, flags);
    }
};

TEST_F(Worker, TheFirstExplosionStartsTheWorkerOnceAndItsProjectileIsReturned)
{
    // The start counters are compared as differences, so workers started by earlier tests do not
    // disturb the result.
    const weapWorkerStats before = weapCollisionWorkerStats();
    weapAmmo* a = shell();
    weapAmmo* b = shell();
    explode(a);
    explode(b);
    const weapWorkerStats after = weapCollisionWorkerStats();
    EXPECT_TRUE(after.running);
    EXPECT_EQ(after.mutexSets, before.mutexSets + 1);
    EXPECT_EQ(after.threadsStarted, before.threadsStarted + 1);
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 2; }));
    EXPECT_EQ(g_onWorker.load(), 2);
    // g_explosions is raised inside the job, before the worker has finished its own bookkeeping,
    // so the job count needs a wait of its own.
    ASSERT_TRUE(eventually([] { return weapCollisionWorkerStats().jobs == 0; }));
    // Both records are still live although their jobs are done; it takes a step on the main thread
    // to return them.
    EXPECT_EQ(weapLiveCount(), 2);
    step(10);
    EXPECT_EQ(weapLiveCount(), 0) << "killed by the worker, returned by the main thread";
}

// The worker tests a segment against every loaded object: the own vehicle's near lists and the
// step's grid belong to the main thread, which refreshes them.
std::atomic<int> g_workerHits{-1};
// Tests a 30 m segment along x, 5 m up, which crosses the wall at x = 22. Ground and vehicles are
// excluded by flags, so a hit can come just from an object. The points are converted to render
// coordinates first.
int wallSegmentHits()
{
    const double from[3] = {0, 0, 5}, to[3] = {30, 0, 5};
    float s[3], e[3];
    weapmath::renderOf(s, from);
    weapmath::renderOf(e, to);
    weapHitRecord hits[WEAP_MAX_HITS];
    return weapFindSegmentHits(nullptr, weapAF_NO_GROUND | weapAF_NO_VEHICLES, hits, WEAP_MAX_HITS, s, e, 0,
                               weapNow());
}
void segmentOnWorker(weapAmmo*, const double*, const double*, double, int, uint32_t)
{
    g_workerHits = weapOnCollisionWorker() ? wallSegmentHits() : -2;
}

TEST_F(Worker, OnTheWorkerEveryObjectIsTestedWhateverTheOwnVehicleHolds)
{
    wall(22, 0, 5, 2);
    Vehicle* own = boxVehicle(0, 500, 5, 1, 0);
    auto data = std::make_unique<VehicleModelData>(); // its scan found nothing
    own->modelData = data.get();
    vehSetPlayerVehicleStandIn(own);
    // The same query on the main thread finds nothing, although the wall is there, so the later
    // hit shows the difference between the two threads and not a difference in the scene.
    EXPECT_EQ(wallSegmentHits(), 0) << "the main thread keeps to the own vehicle's list";
    g_workerHits = -1;
    weapSetExplosionForTest(segmentOnWorker);
    explode(shell());
    // Waits for any answer, -2 included, so a job on the wrong thread fails the next check instead
    // of running into the time limit.
    ASSERT_TRUE(eventually([] { return g_workerHits.load() != -1; }));
    EXPECT_GT(g_workerHits.load(), 0);
    weapWaitForCollisionWorker();
    // The worker is stopped before the own vehicle is taken away, since data belongs to this
    // function and is destroyed at its end.
    weapStopCollisionWorker();
    vehSetPlayerVehicleStandIn(nullptr);
    own->modelData = nullptr;
}

TEST_F(Worker, ArmourStrikesAndStackRecordsExplodeAtOnce)
{
    weapAmmo* a = shell();
    // A strike on armour is computed inside the call, on this thread, which is why the counts can
    // be checked without waiting.
    a->flags |= weapAF_STRUCK_VEHICLE;
    explode(a);
    EXPECT_EQ(g_explosions.load(), 1);
    EXPECT_EQ(g_onWorker.load(), 0);
    // The copy has the fields of a live record; it differs just in not lying in the pool.
    weapAmmo copy = *shell();
    explode(&copy);
    EXPECT_EQ(g_explosions.load(), 2) << "a copy on the stack is not handed over";
    EXPECT_FALSE(weapCollisionWorkerStats().running);
}

TEST_F(Worker, NothingWantedNothingHappens)
{
    weapAmmo* a = shell();
    // Without the damage flag there is nothing to compute. With it, a remote round alone is turned
    // away too, and in neither case is a worker started.
    a->flags &= ~weapAF_APPLIES_DAMAGE;
    explode(a);
    a->flags |= weapAF_APPLIES_DAMAGE | weapAF_REMOTE;
    explode(a);
    EXPECT_EQ(g_explosions.load(), 0);
    EXPECT_FALSE(weapCollisionWorkerStats().running);
}

// The player's ears ring once per blast, where it is handed over, not again on the worker.
TEST_F(Worker, ABlastRingsThePlayersEarsOnceFragmentsAloneDoNot)
{
    weapAmmo* a = shell();
    // The space at the end keeps one id from matching a longer id that begins with the same
    // digits.
    const std::string line = "persEarRinging " + std::to_string(a->id) + " ";
    explode(a);
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 1; }));
    EXPECT_EQ(netJournalCount(line.c_str()), 1);
    weapAmmoType* t = ammo("heshell");
    const weapAmmoType saved = *t;
    // With no explosive but 20 pieces the job still runs, so the count reaches 2, but there is no
    // blast to ring the ears.
    t->explosive = 0;
    t->numShrapnelPieces = 20;
    weapAmmo* b = shell();
    explode(b);
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 2; }));
    EXPECT_EQ(netJournalCount(("persEarRinging " + std::to_string(b->id) + " ").c_str()), 0);
    weapWaitForCollisionWorker();
    weapStopCollisionWorker(); // it reads the type
    *t = saved;
}

TEST_F(Worker, AWorkerThatCannotStartComputesAtOnceAndTheNextTriesAgain)
{
    // A failed start must not lose the explosion: it is computed inside the call, so the count is
    // 1 at once. The failure is not remembered either, and the next explosion starts a worker
    // normally.
    weapFailWorkerStartForTest(true);
    explode(shell());
    EXPECT_EQ(g_explosions.load(), 1);
    EXPECT_FALSE(weapCollisionWorkerStats().running);
    weapFailWorkerStartForTest(false);
    explode(shell());
    EXPECT_TRUE(weapCollisionWorkerStats().running);
    EXPECT_TRUE(eventually([] { return g_explosions.load() == 2; }));
}

TEST_F(Worker, TheThirtyThirdEffectIsLoggedAndDropped)
{
    // One more than the effects queue holds.
    g_effectsToAdd = 33;
    explode(shell());
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 1; }));
    EXPECT_EQ(weapLogCount("WeaponEffectsList Queue is full with 32"), 1);
    // Taken while the 32 effects are still queued; the wait that follows plays them on this
    // thread.
    const size_t shown = weapQueueStandIn().effects.size();
    weapWaitForCollisionWorker();
    ASSERT_EQ(weapQueueStandIn().effects.size(), shown + 32);
    // Values 0 to 31 arrive, so a full queue drops the newcomer and keeps what it already has.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(weapQueueStandIn().effects[shown + size_t(i)].value, i) << "played in order";
    EXPECT_EQ(weapCollisionWorkerStats().effectsQueued, 0);
}

TEST_F(Worker, WorkerDamageWaitsForTheDrainMainThreadDamageDoesNot)
{
    g_target = boxVehicle(10, 0, 0, 1, 0.01);
    g_damageToAdd = 3;
    // Set before the explosion is queued, so the worker is certainly in the middle of its job when
    // the main thread's own damage arrives.
    g_hold = true;
    weapAmmo* a = shell();
    explode(a);
    ASSERT_TRUE(eventually([] { return g_inJob.load(); }));
    const size_t before = weapQueueStandIn().damage.size();
    // Damage from the main thread does not go through the worker's queue and is recorded right
    // away, even with a job running.
    weapQueueDamage(0, g_target, 2, 77, shell());
    ASSERT_EQ(weapQueueStandIn().damage.size(), before + 1) << "at once while the worker runs";
    EXPECT_EQ(weapQueueStandIn().damage.back().energy, 77);
    g_hold = false;
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 1; }));
    EXPECT_EQ(weapQueueStandIn().damage.size(), before + 1) << "queued, not applied";
    EXPECT_EQ(weapCollisionWorkerStats().damageQueued, 3);
    weapWaitForCollisionWorker();
    // One direct entry and three drained ones. The drained energies are 5, 6 and 7, so 7 must come
    // last.
    ASSERT_EQ(weapQueueStandIn().damage.size(), before + 4);
    EXPECT_EQ(weapQueueStandIn().damage.back().energy, 7) << "in order";
    EXPECT_EQ(weapCollisionWorkerStats().damageQueued, 0);
}

TEST_F(Worker, TheUpdateDrainsBothQueues)
{
    g_target = boxVehicle(10, 0, 0, 1, 0.01);
    g_damageToAdd = 2;
    g_effectsToAdd = 2;
    explode(shell());
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 1; }));
    // The worker is idle before the update, so nothing can be queued behind the drain and leave a
    // count above 0.
    ASSERT_TRUE(eventually([] { return weapCollisionWorkerStats().jobs == 0; }));
    weapUpdate();
    const weapWorkerStats s = weapCollisionWorkerStats();
    EXPECT_EQ(s.damageQueued, 0);
    EXPECT_EQ(s.effectsQueued, 0);
}

TEST_F(Worker, StoppingDuringAJobWaitsForItAndReturnsTheRest)
{
    // The hold keeps the first job running, so the second is still waiting in the queue when the
    // stop arrives.
    g_hold = true;
    weapAmmo* a = shell();
    weapAmmo* b = shell();
    explode(a);
    explode(b);
    ASSERT_TRUE(eventually([] { return g_inJob.load(); }));
    // The hold has to be lifted from another thread, because weapStopCollisionWorker blocks this
    // one until the running job is done. The 50 ms give the stop time to begin first.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_hold = false;
    });
    weapStopCollisionWorker();
    release.join();
    EXPECT_EQ(g_explosions.load(), 1) << "the job under way finished, the queued one was never started";
    EXPECT_FALSE(weapCollisionWorkerStats().running);
    EXPECT_EQ(weapCollisionWorkerStats().jobs, 0);
    // The stop clears the hold on both records, that of the job never started included. A record
    // left marked as held would not be returned by the step below.
    EXPECT_FALSE(a->flags & weapAF_IN_WORKER);
    EXPECT_FALSE(b->flags & weapAF_IN_WORKER);
    step(10);
    EXPECT_EQ(weapLiveCount(), 0);
    explode(shell());
    EXPECT_TRUE(weapCollisionWorkerStats().running) << "the next explosion starts a new worker";
}

// Applying one damage entry kills a vehicle: its release waits for the worker (which computes one
// more explosion) and drains again, inside the drain under way.
weapAmmo* g_second = nullptr;
// Damage hook that queues another explosion and waits for it while a drain is applying its
// entries. It acts once, on the entry with energy 5.
void releaseOnFirstDamage(const weapDamageQueueEntry& e)
{
    if (e.energy != 5.0 || !g_second)
        return;
    weapAmmo* b = g_second;
    // Cleared before the wait, because the nested drain applies damage too and calls this hook
    // again.
    g_second = nullptr;
    // Changed before the explosion is queued, so the second job's entries carry 100 to 102 and can
    // be told from the first job's 5 to 7.
    g_energyBase = 100.0;
    const double v[3] = {0, 0, 0};
    weapQueueExplosion(b, b->position, v, weapNow(), 1, 0);
    weapWaitForCollisionWorker();
}

TEST_F(Worker, AKillDuringTheDrainThatReleasesAVehicleCompletes)
{
    g_target = boxVehicle(10, 0, 0, 1, 0.01);
    g_damageToAdd = 3;
    explode(shell());
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 1; }));
    // The first job must be finished before the hook changes the base energy, or its own entries
    // could pick up the new one.
    ASSERT_TRUE(eventually([] { return weapCollisionWorkerStats().jobs == 0; }));
    g_second = shell();
    weapSetDamageHookForTest(releaseOnFirstDamage);
    const size_t before = weapQueueStandIn().damage.size();
    weapUpdate();
    const std::vector<weapDamageRecord>& d = weapQueueStandIn().damage;
    ASSERT_EQ(d.size(), before + 6);
    // Entry 5 is recorded, then its hook runs the second job and drains 100 to 102, and then the
    // outer drain goes on with 6 and 7. The nested drain must therefore not see the entries the
    // outer one has still to apply; otherwise 6 and 7 would come earlier or twice.
    const double want[6] = {5, 100, 101, 102, 6, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d[before + size_t(i)].energy, want[i]) << i;
    EXPECT_EQ(weapCollisionWorkerStats().damageQueued, 0);
}

// Run under ThreadSanitizer too: the worker computes while the main thread goes on, and the main
// thread waits for it before it moves or releases what the worker reads.
TEST_F(Worker, TwoHundredFragmentExplosionsWhileVehiclesMoveAndAreReleased)
{
    // Puts the real explosion back, since this test is about what it reads from the world while
    // the main thread runs.
    weapSetExplosionForTest(nullptr);
    weapAmmoType* t = ammo("heshell");
    const weapAmmoType saved = *t;
    t->numShrapnelPieces = 150;
    t->totalShrapnelMass = 1;
    t->explosive = 1e5;
    std::vector<Vehicle*> fleet;
    // Twelve vehicles 3 m apart, from x = -15 to 18, beside the row of explosions at the same
    // height.
    for (int i = 0; i < 12; ++i)
        fleet.push_back(withModel(boxVehicle(-15 + 3.0 * i, 4, 100, 1, 0.01), VEH_TYPE_GROUND));
    // The last vehicle is the own one. Releases take the front of the list, so the own vehicle
    // stays to the end.
    vehSetPlayerVehicleStandIn(fleet.back());
    int queued = 0;
    for (int frame = 0; queued < 200; ++frame) {
        // Ten explosions a frame make 20 frames. Every fourth frame releases a vehicle, five in
        // all, which leaves seven.
        for (int k = 0; k < 10 && queued < 200; ++k, ++queued) {
            const double from[3] = {-12.0 + 2.0 * k, 0, 100};
            weapAmmo* a = launch("heshell", from, kUp, 1);
            ASSERT_NE(a, nullptr);
            const double v[3] = {0, 0, 0};
            weapQueueExplosion(a, a->position, v, weapNow(), 1, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the frame's drawing
        // Positions and list links below are plain data that the worker reads, so they may change
        // just after this wait and before the next explosion is queued.
        weapWaitForCollisionWorker();
        for (Vehicle* v : fleet)
            v->motion.received.position[1] += 0.5;
        if (frame % 4 == 3 && fleet.size() > 2) {
            // Released: off the vehicle list once the worker is idle.
            fleet.erase(fleet.begin());
            // The links are rebuilt from the remaining vehicles, which takes the erased one out of
            // the list the next explosions walk.
            for (size_t i = 0; i + 1 < fleet.size(); ++i)
                fleet[i]->next = fleet[i + 1];
            fleet.back()->next = nullptr;
            vehSetVehicleListStandIn(fleet.front());
        }
        step(10);
    }
    weapWaitForCollisionWorker();
    step(10);
    EXPECT_EQ(weapLiveCount(), 0);
    EXPECT_EQ(weapCollisionWorkerStats().jobs, 0);
    weapStopCollisionWorker(); // it reads the type
    *t = saved;
}

class Blast : public Range {};

TEST_F(Blast, BuildingsInReachTakeTheBlastBarrageNever)
{
    trnObjectEntry* near = wall(0, 0, 0, 2);
    trnObjectEntry* barrage = wall(20, 0, 0, 2);
    std::snprintf(barrage->name, sizeof barrage->name, "%s", "barrage");
    weapAmmoType* t = ammo("heshell");
    weapAmmo a{};
    a.type = t;
    a.flags = weapAF_APPLIES_DAMAGE;
    struct Row {
        double explosive, x;
        bool reaches;
    };
    // The limit counts from the building's side, 2 m from its centre. 50 kJ reaches 1 m, so it
    // ends at x = 3; 5 MJ reaches 10 m and ends at x = 12. Each pair of rows lies on either side
    // of that limit.
    const Row rows[] = {{50000, 2.9, true}, {50000, 3.2, false}, {5e6, 11.9, true}, {5e6, 12.2, false}};
    for (const Row& r : rows) {
        t->explosive = float(r.explosive);
        weapQueueStandIn() = WeapQueueStandIn{};
        const double p[3] = {r.x, 0, 0};
        _DoExplosionConcussion(&a, p, 0);
        bool hit = false;
        for (const weapDamageRecord& d : weapQueueStandIn().damage) {
            // The barrage is exempt by its name, not by its distance, as the case 0.5 m from its
            // side shows further down.
            EXPECT_NE(d.target, barrage);
            hit = hit || d.target == near;
        }
        EXPECT_EQ(hit, r.reaches) << r.explosive << " J at " << r.x;
    }
    t->explosive = 1e6;
    weapQueueStandIn() = WeapQueueStandIn{};
    // The barrage's near side is at x = 18, well within the 4.47 m that 1 MJ reaches, so the
    // exemption is used and logged.
    const double beside[3] = {17.5, 0, 0};
    weapLogCapture(true);
    _DoExplosionConcussion(&a, beside, 0);
    EXPECT_EQ(weapLogCount("concussion ignored against barrage"), 1);
    t->explosive = 2e9;
    weapQueueStandIn() = WeapQueueStandIn{};
    // 2 m from the side, inside the marker's reach of sqrt 10 = 3.16 m. The damage carries the
    // marker itself and not an energy reduced by distance.
    const double far[3] = {4, 0, 0};
    _DoExplosionConcussion(&a, far, 0);
    ASSERT_FALSE(weapQueueStandIn().damage.empty());
    EXPECT_EQ(weapQueueStandIn().damage[0].energy, WEAP_DESTRUCTION_MARKER) << "the marker reaches buildings";
}

// What stands on a building takes the blast once more when the explosion sees it; a bridge
// passes the blast only that way, a bridge of subclass 5 not at all.
TEST_F(Blast, WhatStandsOnABuildingTakesTheBlastOnceMoreWhenInSight)
{
    weapAmmoType* t = ammo("heshell");
    t->explosive = 1e6;
    weapAmmo a{};
    a.type = t;
    struct Row {
        const char* what;
        int modelClass, subtype;
        bool attached, screened;
        uint32_t flags;
        size_t damages;
    };
    // The last column counts the building's damage entries: one for the blast itself and one more
    // for what stands on it. A wall in the line of sight or the player-only flag removes the
    // second. A bridge lacks the first, and with subclass 5 it gets neither.
    const Row rows[] = {
        {"a building, nothing on it", 7, 0, false, false, 0, 1},
        {"a building with a gun on it", 7, 0, true, false, 0, 2},
        {"the gun screened by a wall", 7, 0, true, true, 0, 1},
        {"player-only damage of own", 7, 0, true, false, weapAF_PLAYER_ONLY_DAMAGE, 1},
        {"a bridge with something on it", 3, 0, true, false, 0, 1},
        {"a bridge of subclass 5", 3, 5, true, false, 0, 0},
    };
    for (const Row& r : rows) {
        // The object world is emptied for each row, so walls from the row before cannot screen or
        // take the blast.
        trncdKill();
        trncdInit();
        trnObjectEntry* b = wall(0, 0, 0, 2);
        b->modelClass = uint8_t(r.modelClass);
        b->subtype = uint8_t(r.subtype);
        b->definitionFlags |= 0x8000; // damageable whatever its class
        OBJECT* gun = boxMesh("gun", 0.2f, 0.2f, 0.2f);
        place(gun, 0, 0, 3);
        b->attached = r.attached ? gun : nullptr;
        // Stands at x = 1.5 on the straight line from the explosion at (3, 0, 3) to the gun at (0,
        // 0, 3).
        if (r.screened)
            wall(1.5, 0, 3, 0.4f);
        a.flags = weapAF_APPLIES_DAMAGE | r.flags;
        weapQueueStandIn() = WeapQueueStandIn{};
        const double p[3] = {3, 0, 3};
        _DoExplosionConcussion(&a, p, 0);
        size_t n = 0;
        for (const weapDamageRecord& d : weapQueueStandIn().damage)
            if (d.target == b) {
                ++n;
                // The energy goes by the distance to the building's bounding sphere: sqrt 18 =
                // 4.24 m to the centre less a radius of sqrt 12 = 3.46 m leaves 0.78 m, with 0.01
                // m as the least. Both entries carry the same energy.
                EXPECT_NEAR(d.energy, weapBlastAt(1e6, std::max(0.01, std::sqrt(9.0 + 9.0) - std::sqrt(12.0))), 1e-6)
                    << r.what;
            }
        EXPECT_EQ(n, r.damages) << r.what;
        b->attached = nullptr;
    }
}

// A blast on the range, computed at once.
class RangeBlast : public Range {
protected:
    void SetUp() override
    {
        Range::SetUp();
        // The own vehicle is placed far from the origin, where the targets stand, so that it takes
        // no part in the blasts there.
        player_ = withModel(newVehicle(900, 900, 0, 1));
        link();
        vehSetPlayerVehicleStandIn(player_);
        shell_.type = ammo("heshell");
        shell_.flags = weapAF_APPLIES_DAMAGE;
        // blast writes the explosive into the shared ammunition type, so the whole type is saved
        // here and put back in TearDown.
        saved_ = *shell_.type;
    }
    void TearDown() override
    {
        weapStopCollisionWorker(); // it reads the type
        *shell_.type = saved_;
        Range::TearDown();
    }
    // Computes one blast on the calling thread and returns a copy of its damage. The records are
    // emptied first, so the result holds this blast alone and stays valid when the next one runs.
    std::vector<weapDamageRecord> blast(double explosive, const double p[3], int inside = 0)
    {
        shell_.type->explosive = float(explosive);
        weapQueueStandIn() = WeapQueueStandIn{};
        _DoExplosionConcussion(&shell_, p, inside);
        return weapQueueStandIn().damage;
    }
    Vehicle* player_ = nullptr;
    weapAmmo shell_{};
    weapAmmoType saved_{};
};

TEST_F(RangeBlast, ASoldierTakesTheBlastOnFourComponentsAboveTenJoules)
{
    Vehicle* s = withModel(soldier(0, 0, 0), VEH_TYPE_PERSON);
    const double p[3] = {2, 0, 1}; // 2 m from the reference point 1 m above the feet
    std::vector<weapDamageRecord> d = blast(1e6, p);
    ASSERT_EQ(d.size(), 4u);
    // The components are expected in this order, each with the full 27.70 J and not a share of it.
    const int parts[4] = {5, 1, 20, 29};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d[i].target, s);
        EXPECT_EQ(d[i].component, parts[i]);
        EXPECT_NEAR(d[i].energy, 27.70, 0.005);
    }
    EXPECT_TRUE(blast(1e5, p).empty()) << "2.77 J is under 10";
    // The infantry data's multiplier scales it.
    fpGetTuning().values[141].number = 0.5;
    d = blast(1e6, p);
    // Put back before the ASSERT below, which would leave the function on failure and carry the
    // changed tuning into later tests.
    fpGetTuning().values[141].number = 0;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_NEAR(d[0].energy, 13.85, 0.005);
    d = blast(2e9, p);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].energy, WEAP_DESTRUCTION_MARKER) << "the marker reaches soldiers";
}

TEST_F(RangeBlast, EveryComponentNodeTakesTheBlastByItsDistanceNotTheMarker)
{
    Vehicle* v = withModel(boxVehicle(0, 0, 0, 1, 0.01), VEH_TYPE_GROUND);
    const double p[3] = {1, 0, 0};
    weapLogCapture(true);
    std::vector<weapDamageRecord> d = blast(1e6, p);
    // One entry for each tree, external and internal, since this vehicle has one component in
    // each.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(weapLogCount("external concussion to component outside"), 1);
    EXPECT_EQ(weapLogCount("internal concussion to component inside"), 1) << "each hit part as its own tree";
    for (const weapDamageRecord& r : d) {
        EXPECT_EQ(r.target, v);
        EXPECT_NEAR(r.energy, 33.80, 0.005) << "component " << r.component;
    }
    // The sum does not depend on which tree comes first.
    EXPECT_EQ(d[0].component + d[1].component, 3) << "the external and the internal tree";
    for (const weapDamageRecord& r : blast(1e6, p, 1))
        EXPECT_NEAR(r.energy, 33.80, 0.005) << "inside, without an internal-blast divisor";
    // The type's total mass damps a blast inside: 31500 kg as the law has it, half as much twice.
    const struct {
        float mass;
        int inside;
        double energy, within;
    } masses[] = {{31500, 1, 0.0261, 0.00005}, {15750, 1, 0.0522, 0.0001}, {31500, 0, 33.80, 0.005}};
    for (const auto& m : masses) {
        // The mass serves as the divisor of the component law, so 31500 gives the 0.0261 J of the
        // table in BlastLaw. The third row has the same mass with the explosion outside, where it
        // has no effect.
        const_cast<VehicleType*>(v->type)->totalMass = m.mass;
        d = blast(1e6, p, m.inside);
        ASSERT_EQ(d.size(), 2u) << m.mass;
        for (const weapDamageRecord& r : d)
            EXPECT_NEAR(r.energy, m.energy, m.within) << m.mass << " inside " << m.inside;
    }
    const_cast<VehicleType*>(v->type)->totalMass = 0;
    v->type = nullptr;
    for (const weapDamageRecord& r : blast(1e6, p, 1))
        EXPECT_NEAR(r.energy, 33.80, 0.005) << "a vehicle without a type is not damped";
    EXPECT_TRUE(blast(2e9, p).empty()) << "the marker gives components nothing";
    const double off[3] = {5, 0, 0};
    // 1 kJ reaches about 0.14 m. 1 MJ reaches 4.47 m, less than the 5 m to the vehicle's centre,
    // so the vehicle's own size counts toward the reach.
    EXPECT_TRUE(blast(1e3, off).empty()) << "out of reach";
    EXPECT_EQ(blast(1e6, off).size(), 2u) << "in reach";
}

TEST_F(RangeBlast, AWallOrAVehicleBetweenShieldsTheBlast)
{
    Vehicle* s = withModel(soldier(0, 0, 0), VEH_TYPE_PERSON);
    wall(3, 0, 1, 0.5f);
    const double behind[3] = {4.5, 0, 1};
    for (const weapDamageRecord& r : blast(1e7, behind))
        EXPECT_NE(r.target, s) << "shielded by the wall";
    // The same energy from the open side does reach the soldier, so it is the wall and not the
    // distance that kept the blast off.
    const double beside[3] = {0, 4, 1};
    bool hit = false;
    for (const weapDamageRecord& r : blast(1e7, beside))
        hit = hit || r.target == s;
    EXPECT_TRUE(hit) << "open to the side";
    withModel(boxVehicle(0, -2, 1, 0.5f, 0.01), VEH_TYPE_GROUND);
    // Objects are left out of the test from here on, so the vehicle at y = -2 is the one thing
    // left between the explosion and the soldier.
    shell_.flags |= weapAF_NO_TERRAIN_OBJECTS;
    const double south[3] = {0, -4, 1};
    for (const weapDamageRecord& r : blast(1e7, south))
        EXPECT_NE(r.target, s) << "shielded by the vehicle";
}

TEST_F(RangeBlast, FragmentsFlyOnlyAtTargets)
{
    weapAmmoType* t = shell_.type;
    t->numShrapnelPieces = 100;
    t->totalShrapnelMass = 1;
    t->explosive = 1e5;
    const double v0[3] = {0, 0, 0};
    // Nothing stands near this point, so the search finds no target and no fragment is flown, not
    // even one that misses.
    const double far[3] = {300, 300, 50};
    weapLogCapture(true);
    _DoExplosionShrapnel(&shell_, far, v0, weapNow(), 1);
    EXPECT_EQ(weapLogCount("TestCollideCnt = 0"), 1);
    EXPECT_EQ(weapLogCount("no hit"), 0) << "nothing to fly at";
    Vehicle* v = withModel(boxVehicle(10, 0, 0, 1, 0.0), VEH_TYPE_GROUND);
    weapLogCapture(true);
    weapQueueStandIn() = WeapQueueStandIn{};
    const double p[3] = {9, 0, 0};
    _DoExplosionShrapnel(&shell_, p, v0, weapNow(), 1);
    EXPECT_EQ(weapLogCount("TestCollideCnt = 1"), 1);
    EXPECT_EQ(weapLogCount("InSideRadiusOfObject"), 1) << "1 m from the centre of a 2 m reach";
    int onTarget = 0;
    for (const weapDamageRecord& r : weapQueueStandIn().damage)
        onTarget += r.target == v;
    EXPECT_GT(onTarget, 0) << "fragments reached the vehicle";
    weapLogCapture(true);
    // Without the damage flag the function ends before it announces any pieces.
    shell_.flags &= ~weapAF_APPLIES_DAMAGE;
    _DoExplosionShrapnel(&shell_, p, v0, weapNow(), 1);
    EXPECT_EQ(weapLogCount("pieces of shrapnel"), 0);
}

// Automatic guns are fragment targets within 5 m of the flight reach, seen as 5 m spheres.
TEST_F(RangeBlast, AutomaticGunsInReachAreFragmentTargets)
{
    // Static, because the gun list keeps pointers to them; a failed ASSERT would leave the
    // function with the list still set.
    static trnAutoGun far{}, near{};
    const double p[3] = {100, 200, 30};
    far.pivot[0] = p[0] - 15.5; // out of a 10 m reach, listed first
    far.pivot[1] = p[1];
    far.pivot[2] = p[2];
    near.pivot[0] = p[0] + 12; // 4 m beyond a 10 m reach: in
    near.pivot[1] = p[1];
    // 12 m across and 9 m up is exactly 15 m, the reach of 10 plus the sphere's 5, so the limit
    // itself still counts as in range.
    near.pivot[2] = p[2] + 9;
    far.model = near.model = nullptr;
    far.next = &near;
    near.next = nullptr;
    trnSetAutoGunListForTest(&far);
    trncdSegmentHit targets[32];
    int inside = -1;
    shell_.flags = weapAF_APPLIES_DAMAGE | weapAF_NO_VEHICLES;
    ASSERT_EQ(weapVehiclesInRange(&shell_, targets, 32, p, 10, &inside), 1);
    EXPECT_EQ(targets[0].flags, weapHK_AUTOGUN);
    EXPECT_EQ(targets[0].vehicle, &near);
    EXPECT_FLOAT_EQ(targets[0].fraction, 15);
    // solid is the cosine of the angle the 5 m sphere takes up at 15 m, about 0.949. The point is
    // the offset from the explosion, and the normal is that offset divided by its length: 12 / 15
    // = 0.8 and 9 / 15 = 0.6.
    EXPECT_NEAR(targets[0].solid, std::cos(std::atan2(5.0, 15.0)), 1e-6);
    EXPECT_FLOAT_EQ(targets[0].point[0], 12);
    EXPECT_FLOAT_EQ(targets[0].point[2], 9);
    EXPECT_FLOAT_EQ(targets[0].normal[0], 0.8f);
    EXPECT_FLOAT_EQ(targets[0].normal[2], 0.6f);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(weapVehiclesInRange(&shell_, targets, 32, p, 10.5, &inside), 2) << "5 m beyond the reach counts";
    EXPECT_EQ(weapVehiclesInRange(&shell_, targets, 1, p, 10.5, &inside), 1) << "never past the capacity";
    // Now 3 m from the explosion. The other gun is at 15.5 m and out of a reach of 1 m, so the
    // count is 1.
    near.pivot[0] = p[0] + 3; // within 5 m: the explosion is inside its sphere
    near.pivot[2] = p[2];
    EXPECT_EQ(weapVehiclesInRange(&shell_, targets, 32, p, 1, &inside), 1);
    EXPECT_EQ(inside, 1);
    shell_.flags |= weapAF_NO_GROUND;
    EXPECT_EQ(weapVehiclesInRange(&shell_, targets, 32, p, 10, &inside), 0) << "guns are ground targets";
    trnSetAutoGunListForTest(nullptr);
}

TEST_F(RangeBlast, AQueuedExplosionDamagesOnTheWorkerAndReachesTheMainThreadAtTheDrain)
{
    trnObjectEntry* barn = wall(0, 0, 100, 2);
    const double from[3] = {2.5, 0, 100};
    weapAmmo* a = launch("heshell", from, kUp, 1);
    ASSERT_NE(a, nullptr);
    shell_.type->explosive = 1e6;
    // Without pieces the blast on the barn is the single source of damage, so exactly one entry is
    // expected.
    shell_.type->numShrapnelPieces = 0;
    weapQueueStandIn() = WeapQueueStandIn{};
    const double v[3] = {0, 0, 0};
    weapQueueExplosion(a, a->position, v, weapNow(), 1, 0);
    EXPECT_TRUE(weapCollisionWorkerStats().running);
    weapWaitForCollisionWorker();
    // The entry appears here because the wait also drains the worker's queue on this thread.
    ASSERT_EQ(weapQueueStandIn().damage.size(), 1u);
    EXPECT_EQ(weapQueueStandIn().damage[0].target, barn);
    EXPECT_GT(weapQueueStandIn().damage[0].energy, 0);
}

TEST_F(RangeBlast, ARemoteExplosionFarFromThePlayerIsNotComputed)
{
    wall(0, 0, 0, 2);
    Vehicle* other = withModel(newVehicle(0, 50, 0, 1));
    link();
    shell_.flags = weapAF_APPLIES_DAMAGE | weapAF_REMOTE | weapAF_GHOST;
    shell_.shooter = other;
    const double p[3] = {2.5, 0, 0};
    struct Row {
        uint32_t limit;
        bool computed;
    };
    // The player's vehicle stands about 1270 m away.
    for (const Row& r : {Row{100, false}, Row{0, true}, Row{5000, true}}) {
        // A limit of 0 means no limit. 100 m is less than the distance to the player and stops the
        // computation, while 5000 m allows it.
        shell_.type->maxCalcDistance = r.limit;
        // Starts the capture afresh, so the counts belong to this row alone.
        weapLogCapture(true);
        blast(1e6, p);
        EXPECT_EQ(weapLogCount("Out of range, don't calculate concussion"), r.computed ? 0 : 1) << r.limit;
        EXPECT_EQ(weapLogCount("concussive explosion"), r.computed ? 1 : 0) << r.limit;
    }
}

TEST(Jets, TheAxisAndTwelveDirectionsOnAThirtyDegreeCone)
{
    // Axes along each coordinate direction, two of them negative, and one oblique, because a side
    // vector built from a fixed axis would vanish for one parallel to it.
    const double axes[][3] = {{0, 10, 0}, {5, 0, 0}, {0, 0, -3}, {0, -2, 0}, {1, 2, 3}};
    for (const auto& a : axes) {
        double d[13][3];
        ASSERT_EQ(weapJetDirections(d, a), 13);
        // The directions keep the length of the given axis and are not unit vectors, so the dot
        // products below are divided by its square.
        const double g = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (int i = 0; i < 13; ++i) {
            const double len = std::sqrt(d[i][0] * d[i][0] + d[i][1] * d[i][1] + d[i][2] * d[i][2]);
            EXPECT_NEAR(len, g, 1e-9 * g);
            const double c = (d[i][0] * a[0] + d[i][1] * a[1] + d[i][2] * a[2]) / (g * g);
            // The first direction is the axis itself; the other twelve lean 30 degrees (0.5236
            // rad) away from it.
            EXPECT_NEAR(c, i == 0 ? 1.0 : std::cos(0.5235899686813354), 1e-9) << i;
        }
        for (int i = 1; i < 12; ++i) {
            const double* n = d[i + 1];
            const double c = (d[i][0] * n[0] + d[i][1] * n[1] + d[i][2] * n[2]) / (g * g);
            const double s = std::sin(0.5235899686813354);
            // This is the spherical law of cosines for two directions 30 degrees off the axis and
            // 30 degrees apart around it: 0.75 + 0.25 * 0.866 = 0.967.
            EXPECT_NEAR(c, std::cos(0.5235899686813354) * std::cos(0.5235899686813354) +
                               s * s * std::cos(0.5235899686813354), 1e-9)
                << "neighbours 30 degrees apart around the axis";
        }
    }
}

} // namespace
