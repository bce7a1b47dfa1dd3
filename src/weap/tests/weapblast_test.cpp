// Explosions: the blast laws, the hand-over to the collision worker, its queues and its stop.
#include "../../../tests/fakes/weap_range.h"
#include "weap/weapblast.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace weaprange;

namespace {

const double kUp[3] = {0, 0, 1};

// Waits for a condition with a generous limit (a loaded machine is slow, never wrong).
template <typename F> bool eventually(F f)
{
    for (int i = 0; i < 20000 && !f(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return f();
}

TEST(BlastLaw, EnergiesByDistance)
{
    struct Row {
        const char* what;
        double got, want, tolerance;
    };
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
    EXPECT_EQ(weapBlastEnergy(1.7e9), WEAP_DESTRUCTION_MARKER);
    EXPECT_LE(weapComponentBlast(WEAP_DESTRUCTION_MARKER, 1, VEH_TYPE_GROUND, false, false, 0), 0)
        << "components take nothing from the marker";
}

TEST(BlastLaw, FragmentsAreHalfToOneAndAHalfTimesTheConfigured)
{
    int lo = 1000, hi = 0;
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
std::atomic<int> g_onWorker{0};
std::atomic<bool> g_hold{false};
std::atomic<bool> g_inJob{false};
std::atomic<int> g_effectsToAdd{0};
std::atomic<int> g_damageToAdd{0};
Vehicle* g_target = nullptr;

void recordingExplosion(weapAmmo* ammo, const double point[3], const double*, double, int, uint32_t)
{
    g_inJob = true;
    while (g_hold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_onWorker += weapOnCollisionWorker() ? 1 : 0;
    for (int i = 0; i < g_effectsToAdd.load(); ++i)
        _AddWeaponEffect(weapWET_AMMO_HIT, ammo, point, i, nullptr);
    for (int i = 0; i < g_damageToAdd.load(); ++i)
        _AddDamageToQueue(0, ammo, g_target, 1, 5.0 + i, ammo->id, nullptr, nullptr);
    ++g_explosions;
    g_inJob = false;
}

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
        weapSetExplosionForTest(recordingExplosion);
    }
    void TearDown() override
    {
        g_hold = false;
        Range::TearDown();
        weapSetExplosionForTest(nullptr);
        weapFailWorkerStartForTest(false);
    }
    weapAmmo* shell()
    {
        const double from[3] = {0, 0, 100};
        weapAmmo* a = launch("heshell", from, kUp, 1);
        EXPECT_NE(a, nullptr);
        return a;
    }
    void explode(weapAmmo* a, uint32_t flags = 0)
    {
        const double v[3] = {0, 0, 0};
        weapQueueExplosion(a, a->position, v, weapNow(), 1, flags);
    }
};

TEST_F(Worker, TheFirstExplosionStartsTheWorkerOnceAndItsProjectileIsReturned)
{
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
    ASSERT_TRUE(eventually([] { return weapCollisionWorkerStats().jobs == 0; }));
    EXPECT_EQ(weapLiveCount(), 2);
    step(10);
    EXPECT_EQ(weapLiveCount(), 0) << "killed by the worker, returned by the main thread";
}

TEST_F(Worker, ArmourStrikesAndStackRecordsExplodeAtOnce)
{
    weapAmmo* a = shell();
    a->flags |= weapAF_STRUCK_VEHICLE;
    explode(a);
    EXPECT_EQ(g_explosions.load(), 1);
    EXPECT_EQ(g_onWorker.load(), 0);
    weapAmmo copy = *shell();
    explode(&copy);
    EXPECT_EQ(g_explosions.load(), 2) << "a copy on the stack is not handed over";
    EXPECT_FALSE(weapCollisionWorkerStats().running);
}

TEST_F(Worker, NothingWantedNothingHappens)
{
    weapAmmo* a = shell();
    a->flags &= ~weapAF_APPLIES_DAMAGE;
    explode(a);
    a->flags |= weapAF_APPLIES_DAMAGE | weapAF_REMOTE;
    explode(a);
    EXPECT_EQ(g_explosions.load(), 0);
    EXPECT_FALSE(weapCollisionWorkerStats().running);
}

TEST_F(Worker, AWorkerThatCannotStartComputesAtOnceAndTheNextTriesAgain)
{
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
    g_effectsToAdd = 33;
    explode(shell());
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 1; }));
    EXPECT_EQ(weapLogCount("WeaponEffectsList Queue is full with 32"), 1);
    const size_t shown = weapQueueStandIn().effects.size();
    weapWaitForCollisionWorker();
    EXPECT_EQ(weapQueueStandIn().effects.size(), shown + 32);
    EXPECT_EQ(weapCollisionWorkerStats().effectsQueued, 0);
}

TEST_F(Worker, WorkerDamageWaitsForTheDrainMainThreadDamageDoesNot)
{
    g_target = boxVehicle(10, 0, 0, 1, 0.01);
    g_damageToAdd = 3;
    g_hold = true;
    weapAmmo* a = shell();
    explode(a);
    ASSERT_TRUE(eventually([] { return g_inJob.load(); }));
    const size_t before = weapQueueStandIn().damage.size();
    weapQueueDamage(0, g_target, 2, 77, shell());
    ASSERT_EQ(weapQueueStandIn().damage.size(), before + 1) << "at once while the worker runs";
    EXPECT_EQ(weapQueueStandIn().damage.back().energy, 77);
    g_hold = false;
    ASSERT_TRUE(eventually([] { return g_explosions.load() == 1; }));
    EXPECT_EQ(weapQueueStandIn().damage.size(), before + 1) << "queued, not applied";
    EXPECT_EQ(weapCollisionWorkerStats().damageQueued, 3);
    weapWaitForCollisionWorker();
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
    ASSERT_TRUE(eventually([] { return weapCollisionWorkerStats().jobs == 0; }));
    weapUpdate();
    const weapWorkerStats s = weapCollisionWorkerStats();
    EXPECT_EQ(s.damageQueued, 0);
    EXPECT_EQ(s.effectsQueued, 0);
}

TEST_F(Worker, StoppingDuringAJobWaitsForItAndReturnsTheRest)
{
    g_hold = true;
    weapAmmo* a = shell();
    weapAmmo* b = shell();
    explode(a);
    explode(b);
    ASSERT_TRUE(eventually([] { return g_inJob.load(); }));
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_hold = false;
    });
    weapStopCollisionWorker();
    release.join();
    EXPECT_EQ(g_explosions.load(), 1) << "the job under way finished, the queued one was never started";
    EXPECT_FALSE(weapCollisionWorkerStats().running);
    EXPECT_EQ(weapCollisionWorkerStats().jobs, 0);
    EXPECT_FALSE(a->flags & weapAF_IN_WORKER);
    EXPECT_FALSE(b->flags & weapAF_IN_WORKER);
    step(10);
    EXPECT_EQ(weapLiveCount(), 0);
    explode(shell());
    EXPECT_TRUE(weapCollisionWorkerStats().running) << "the next explosion starts a new worker";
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
    const Row rows[] = {{50000, 2.9, true}, {50000, 3.2, false}, {5e6, 11.9, true}, {5e6, 12.2, false}};
    for (const Row& r : rows) {
        t->explosive = float(r.explosive);
        weapQueueStandIn() = WeapQueueStandIn{};
        const double p[3] = {r.x, 0, 0};
        _DoExplosionConcussion(&a, p, 0);
        bool hit = false;
        for (const weapDamageRecord& d : weapQueueStandIn().damage) {
            EXPECT_NE(d.target, barrage);
            hit = hit || d.target == near;
        }
        EXPECT_EQ(hit, r.reaches) << r.explosive << " J at " << r.x;
    }
    t->explosive = 1e6;
    weapQueueStandIn() = WeapQueueStandIn{};
    const double beside[3] = {17.5, 0, 0};
    weapLogCapture(true);
    _DoExplosionConcussion(&a, beside, 0);
    EXPECT_EQ(weapLogCount("concussion ignored against barrage"), 1);
    t->explosive = 2e9;
    weapQueueStandIn() = WeapQueueStandIn{};
    const double far[3] = {4, 0, 0};
    _DoExplosionConcussion(&a, far, 0);
    ASSERT_FALSE(weapQueueStandIn().damage.empty());
    EXPECT_EQ(weapQueueStandIn().damage[0].energy, WEAP_DESTRUCTION_MARKER) << "the marker reaches buildings";
}

} // namespace
