// The collision worker: explosions with blast or fragments are computed on one worker thread;
// the damage and effects it produces wait in two fixed queues until the main thread drains them.
// Each queue is swapped out under its mutex and applied unlocked, so applying damage may release
// a vehicle (which waits for the worker) without holding a lock the worker needs.
#include "app/app.h"
#include "hud/persweap.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

// Computes one explosion. explode() calls it on the worker for queued jobs and on the caller's own
// thread for those that are not queued.
void weapExplode(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments,
                 uint32_t flags);

namespace {

// A node is on the queue, on the free list, or on neither while weapQueueExplosion fills it. Only
// in that last state may it be written without the job mutex.
struct Job {
    weapAmmo* ammo; // the pool record, touched only under the job mutex
    weapAmmo copy;  // what the worker computes with
    double velocity[3];
    double point[3];
    double time;
    int fragments;
    uint32_t flags;
    Job* next;
};

// A non-null jobMutex also means that the worker has been started, which is what
// weapQueueExplosion tests. The head is atomic because the worker and the waiters poll it without
// a lock, while tail and freeList change under jobMutex as long as the thread runs.
struct Worker {
    PlatMutex* jobMutex = nullptr;
    PlatMutex* damageMutex = nullptr;
    PlatMutex* effectMutex = nullptr;
    PlatThread* thread = nullptr;
    std::atomic<int> stop{0};
    std::atomic<Job*> head{nullptr};
    Job* tail = nullptr;
    Job* freeList = nullptr;
    std::atomic<int> jobs{0};
    Job nodes[WEAP_JOB_POOL_SIZE];
    weapDamageQueueEntry damage[WEAP_DAMAGE_QUEUE_SIZE];
    int damageCount = 0;
    weapEffectQueueEntry effects[WEAP_EFFECT_QUEUE_SIZE];
    int effectCount = 0;
};

Worker& worker()
{
    static Worker* w = new Worker; // never destroyed: a worker may outlive static destruction order
    return *w;
}

// Set once by the worker at its start. Every other thread reads its own copy, which stays false.
thread_local bool tl_onWorker = false;
std::atomic<int> g_threadsStarted{0}, g_mutexSets{0};
std::atomic<bool> g_failStart{false};
std::atomic<weapExplosionFn> g_explode{nullptr};
weapDamageHook g_damageHook = nullptr; // main thread only

// What the main thread applies, swapped out of the queues.
weapDamageQueueEntry g_drainDamage[WEAP_DAMAGE_QUEUE_SIZE];
weapEffectQueueEntry g_drainEffects[WEAP_EFFECT_QUEUE_SIZE];

struct Lock {
    // A null mutex is accepted and locks nothing. Callers rely on this before the worker is
    // started and when an effect is played directly.
    explicit Lock(PlatMutex* m) : m_(m)
    {
        if (m_)
            thrWaitForObject(m_);
    }
    ~Lock()
    {
        if (m_)
            thrReleaseMutex(m_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    PlatMutex* m_;
};

// Takes what a queue holds out from under its mutex, so it is applied unlocked. Applying may
// release a vehicle, which waits for the worker and drains again: a nested drain (depth above
// 0) takes its own buffer. Null when the queue is empty.
template <typename T, int N>
T* swapOut(PlatMutex* m, T (&queue)[N], int& count, T* mainBuffer, int depth, std::unique_ptr<T[]>& nested, int* n)
{
    // Held until the return, so the worker cannot append an entry between the copy and the reset
    // of the count, where it would be lost.
    Lock lock(m);
    *n = count;
    if (*n == 0)
        return nullptr;
    T* buffer = mainBuffer;
    // The outer drain is still walking mainBuffer at this point, so a nested one must not
    // overwrite it. The caller's unique_ptr keeps the extra buffer alive while it is applied.
    if (depth > 0) {
        nested.reset(new T[size_t(*n)]);
        buffer = nested.get();
    }
    // This is a raw copy: an entry's ammo.type still points at the queue slot afterwards, and both
    // drains must set it again before using the entry.
    std::memcpy(static_cast<void*>(buffer), queue, sizeof(T) * size_t(*n));
    count = 0;
    return buffer;
}

// Raises a drain's nesting count for the length of a scope, so that each way out lowers it again.
struct Depth {
    explicit Depth(int& d) : d_(d) { ++d_; }
    ~Depth() { --d_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    int& d_;
};

const char* const kEffectKindName[] = {"weapWET_AMMO_EXPLOSION", "weapWET_AMMO_HIT",    "weapWET_RICOCHET",
                                       "weapWET_DETACH_AMMO",    "weapWET_AMMO_WATER_SPLASH", "weapWET_AMMO_TRACER",
                                       "weapWET_AMMO_FLY_BY",    "weapWET_TORPEDO"};

std::mutex g_tapMutex;

// Every shown effect is kept for the tests; a long run keeps the most recent ones.
template <typename T> void keep(std::vector<T>& v, T&& r)
{
    // Records come from the worker as well as the main thread, so the shared vectors need a lock
    // of their own.
    std::lock_guard<std::mutex> lock(g_tapMutex);
    // At 8192 records the oldest 4096 go at once and the new one makes 4097, so the cost of
    // shifting the rest comes only once in 4096 additions.
    if (v.size() >= 8192)
        v.erase(v.begin(), v.begin() + 4096);
    v.push_back(std::move(r));
}

// Copies the type along with the record, so that a queued entry does not depend on the original
// type staying in place. Without a type, ammoOut->type is null and typeOut is left untouched, so
// callers zero it first.
void copyAmmo(weapAmmoType* typeOut, weapAmmo* ammoOut, const weapAmmo* ammo)
{
    *ammoOut = *ammo;
    if (ammo->type) {
        *typeOut = *ammo->type;
        ammoOut->type = typeOut;
    }
}

void explode(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments,
             uint32_t flags)
{
    // Read once, so the test and the call use the same function even if another thread changes the
    // hook in between. Null selects the real computation.
    weapExplosionFn fn = g_explode.load();
    (fn ? fn : weapExplode)(ammo, point, velocity, time, fragments, flags);
}

// Takes jobs in the order they were queued. A job stays at the head while it is computed and is
// unlinked only afterwards, so an empty head means that nothing is in progress either;
// weapWaitForCollisionWorkerIdle depends on that.
void weapCollisionWorker(void*)
{
    tl_onWorker = true;
    Worker& w = worker();
    // Checked between jobs only: a job already begun is finished, and the ones behind it stay in
    // the list for weapStopCollisionWorker.
    while (!w.stop.load()) {
        Job* j = w.head.load(std::memory_order_acquire);
        if (!j) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        WEAPLOG(2, &j->copy, "Processing Collision in thread");
        // Runs without the job mutex, so the main thread can queue further explosions during a
        // long computation.
        explode(&j->copy, j->point, j->velocity, j->time, j->fragments, j->flags);
        Lock lock(w.jobMutex);
        // KILL goes in before IN_WORKER comes out, so nobody can see the projectile released by
        // the worker but not yet marked for removal.
        __atomic_fetch_or(&j->ammo->flags, weapAF_KILL, __ATOMIC_ACQ_REL);
        __atomic_fetch_and(&j->ammo->flags, ~uint32_t(weapAF_IN_WORKER), __ATOMIC_ACQ_REL);
        WEAPLOG(2, &j->copy, "RemovedFromThread"); // before the unlink: a waiter returns after it
        // The next pointer is read under the mutex because weapQueueExplosion may be linking a new
        // job behind this one.
        w.head.store(j->next, std::memory_order_release);
        if (!j->next)
            w.tail = nullptr;
        w.jobs.fetch_sub(1);
        std::memset(static_cast<void*>(j), 0, sizeof *j);
        j->next = w.freeList;
        w.freeList = j;
    }
}

// Creates the mutexes and the thread; false (everything undone) when one cannot be made.
bool startWorker()
{
    Worker& w = worker();
    // Brings the lists, counters and stop flag back to their initial state, so a start after an
    // earlier stop or failure begins clean.
    weapStopCollisionWorker();
    if (!g_failStart.load()) {
        w.jobMutex = thrCreateMutex();
        w.damageMutex = thrCreateMutex();
        w.effectMutex = thrCreateMutex();
    }
    // A forced failure for tests leaves all three null and takes this same path. If only some were
    // made, the stop call closes those.
    if (!w.jobMutex || !w.damageMutex || !w.effectMutex) {
        weapStopCollisionWorker();
        return false;
    }
    ++g_mutexSets;
    // Pushed from the last node to the first, so node 0 is handed out first: a pool of 4 pushes 3,
    // 2, 1, 0.
    for (int i = WEAP_JOB_POOL_SIZE - 1; i >= 0; --i) {
        w.nodes[i].next = w.freeList;
        w.freeList = &w.nodes[i];
    }
    // Started last, since the thread uses the mutexes at once when it finds a job.
    w.thread = thrCreateThread(weapCollisionWorker, nullptr);
    if (!w.thread) {
        weapStopCollisionWorker();
        return false;
    }
    ++g_threadsStarted;
    return true;
}

} // namespace

WeapQueueStandIn& weapQueueStandIn()
{
    static WeapQueueStandIn s;
    return s;
}

bool weapOnCollisionWorker() { return tl_onWorker; }

void weapSetExplosionForTest(weapExplosionFn fn) { g_explode.store(fn); }
void weapFailWorkerStartForTest(bool fail) { g_failStart.store(fail); }
void weapSetDamageHookForTest(weapDamageHook hook) { g_damageHook = hook; }

weapWorkerStats weapCollisionWorkerStats()
{
    Worker& w = worker();
    weapWorkerStats s{};
    s.running = w.thread != nullptr;
    // Includes the job being computed, because the worker lowers the count only after finishing
    // it.
    s.jobs = w.jobs.load();
    s.threadsStarted = g_threadsStarted.load();
    s.mutexSets = g_mutexSets.load();
    {
        Lock lock(w.damageMutex);
        s.damageQueued = w.damageCount;
    }
    {
        Lock lock(w.effectMutex);
        s.effectsQueued = w.effectCount;
    }
    return s;
}

// ---- explosions -----------------------------------------------------------------------------------

void weapQueueExplosion(weapAmmo* ammo, const double point[3], const double velocity[3], double time, int fragments,
                        uint32_t flags)
{
    if (!ammo)
        return;
    // One snapshot serves all the decisions below. It is loaded atomically because the worker
    // changes the flags of pool records.
    const uint32_t f = __atomic_load_n(&ammo->flags, __ATOMIC_ACQUIRE);
    // Recorded and journalled before any decision, so explosions that turn out to have no blast or
    // fragments, or are dropped, appear as well.
    keep(weapQueueStandIn().explosions, weapExplosionRecord{ammo->id, {point[0], point[1], point[2]},
                                                            {velocity[0], velocity[1], velocity[2]}, time, fragments,
                                                            flags});
    netJournal("weapexplosion %u %.2f %.2f %.2f flags %u", ammo->id, point[0], point[1], point[2], flags);
    // A remote projectile has no effect here unless it is also a ghost: APPLIES_DAMAGE alone
    // passes, with REMOTE it fails, and with REMOTE and GHOST it passes again.
    const bool effective = (f & weapAF_APPLIES_DAMAGE) && !((f & weapAF_REMOTE) && !(f & weapAF_GHOST));
    const weapAmmoType* t = ammo->type;
    // A jet is denied the blast only; it can still throw shrapnel through the next test.
    const bool blast = effective && t && t->explosive != 0 && !(f & weapAF_JET);
    const bool pieces = effective && t && t->numShrapnelPieces != 0;
    if (!blast && !pieces)
        return;
    // The player view judges the distance itself; an explosion the worker passes on rang already.
    if (blast && !(f & weapAF_IN_WORKER) && !tl_onWorker)
        persEarRinging(ammo);
    // Only pool records go to the worker: a stack record (fragment, jet, test copy) may be gone
    // before the job runs.
    if (!(f & (weapAF_IN_WORKER | weapAF_STRUCK_VEHICLE)) && weapIsPoolRecord(ammo) && !tl_onWorker) {
        Worker& w = worker();
        // A failed start leaves jobMutex null, so this explosion is computed on the calling thread
        // below and the next one tries to start the worker again.
        if (w.jobMutex || startWorker()) {
            Job* j = nullptr;
            {
                Lock lock(w.jobMutex);
                // Once off the free list the node belongs to this thread alone, so it can be
                // filled without the lock until it is linked in.
                j = w.freeList;
                if (j)
                    w.freeList = j->next;
                WEAPLOG(2, ammo, "Adding To Thread");
            }
            if (!j) {
                WEAPLOG(1, ammo, "no free collision job, explosion dropped");
                return;
            }
            j->ammo = ammo;
            j->copy = *ammo;
            // Marks the copy too, so an explosion that the computation passes on with this record
            // is computed in place instead of being queued, and does not ring the ears again.
            j->copy.flags |= weapAF_IN_WORKER;
            // The copy is not a member of the pool's list, so it must not lead to the neighbours
            // of the original.
            j->copy.next = j->copy.previous = nullptr;
            std::memcpy(j->point, point, sizeof j->point);
            std::memcpy(j->velocity, velocity, sizeof j->velocity);
            j->time = time;
            j->fragments = fragments;
            j->flags = flags;
            j->next = nullptr;
            Lock lock(w.jobMutex);
            w.jobs.fetch_add(1);
            // Set before the job becomes reachable. Were it set later, the worker could finish
            // first and clear the flag, and the projectile would then stay marked as in the
            // worker.
            __atomic_fetch_or(&ammo->flags, weapAF_IN_WORKER, __ATOMIC_ACQ_REL);
            // The tail may be the very job being computed. Linking behind it works because the
            // worker reads its next pointer under this mutex. With an empty queue, the release
            // store of the head makes the filled node visible to the worker's acquire load.
            if (w.tail)
                w.tail->next = j;
            else
                w.head.store(j, std::memory_order_release);
            w.tail = j;
            return;
        }
    }
    // Reached by stack records, projectiles that struck a vehicle, explosions raised on the worker
    // itself, and all others when the worker cannot be started.
    explode(ammo, point, velocity, time, fragments, flags);
}

void weapWaitForCollisionWorkerIdle()
{
    Worker& w = worker();
    if (tl_onWorker || !w.head.load(std::memory_order_acquire))
        return;
    WEAPLOG(1, nullptr, "WEAP Waiting on threaded collision system");
    // Without a thread nobody would empty the list, so the wait ends then too.
    while (w.head.load(std::memory_order_acquire) && w.thread)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void weapWaitForCollisionWorker()
{
    if (tl_onWorker)
        return; // the worker never waits for itself nor drains the main thread's queues
    // Must come first: only when the worker is idle do the queues hold everything its jobs
    // produced.
    weapWaitForCollisionWorkerIdle();
    weapProcessQueuedEffects();
    _ProcessAllAmmoDamage();
}

void weapStopCollisionWorker()
{
    Worker& w = worker();
    if (tl_onWorker)
        return; // the worker cannot join itself
    if (w.thread) {
        w.stop.store(1);
        // Joined without a time-out: the state below is never torn down under a running job.
        thrWaitForObject(w.thread);
        thrCloseHandle(w.thread);
        w.thread = nullptr;
    }
    // Explosions never computed: their projectiles go back at their next step.
    for (Job* j = w.head.load(); j; j = j->next) {
        // The worker has been joined, so the list can be walked and the flags changed without the
        // job mutex. The order of the two flag changes matches the worker's.
        __atomic_fetch_or(&j->ammo->flags, weapAF_KILL, __ATOMIC_ACQ_REL);
        __atomic_fetch_and(&j->ammo->flags, ~uint32_t(weapAF_IN_WORKER), __ATOMIC_ACQ_REL);
    }
    // What the worker produced before it stopped is still applied.
    if (w.jobMutex) {
        // Done before the mutexes are closed, since both drains lock them.
        weapProcessQueuedEffects();
        _ProcessAllAmmoDamage();
    }
    for (PlatMutex** m : {&w.jobMutex, &w.effectMutex, &w.damageMutex})
        if (*m) {
            // The null left behind is what makes the next queued explosion start the worker anew.
            thrCloseHandle(*m);
            *m = nullptr;
        }
    w.stop.store(0);
    w.head.store(nullptr);
    w.tail = nullptr;
    w.freeList = nullptr;
    w.jobs.store(0);
    std::memset(static_cast<void*>(w.nodes), 0, sizeof w.nodes);
    w.damageCount = 0;
    w.effectCount = 0;
}

// ---- damage ---------------------------------------------------------------------------------------

void _AddDamageToQueue(int kind, const weapAmmo* ammo, Vehicle* vehicle, int component, double energy,
                       uint32_t shooterId, const trnObjectEntry* building, const void* extra)
{
    Worker& w = worker();
    // Off the worker, damage skips the queue and is applied before this call returns.
    if (!tl_onWorker || !w.damageMutex) {
        static weapDamageQueueEntry now; // main thread only
        // Without ammo the flags stay zero, so _ProcessAmmoDamage records the entry and passes it
        // to the hook but applies no damage.
        std::memset(static_cast<void*>(&now), 0, sizeof now);
        if (ammo)
            copyAmmo(&now.ammoType, &now.ammo, ammo);
        now.kind = kind;
        now.vehicle = vehicle;
        now.component = component;
        now.energy = energy;
        now.shooterId = shooterId;
        now.building = building;
        now.extra = extra;
        _ProcessAmmoDamage(now);
        return;
    }
    Lock lock(w.damageMutex);
    if (w.damageCount >= WEAP_DAMAGE_QUEUE_SIZE)
        return; // dropped until the next drain
    weapDamageQueueEntry& e = w.damage[w.damageCount];
    // Slots are reused after each drain, so fields of an earlier entry must be cleared.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    if (ammo)
        copyAmmo(&e.ammoType, &e.ammo, ammo);
    e.kind = kind;
    e.vehicle = vehicle;
    e.component = component;
    e.energy = energy;
    e.shooterId = shooterId;
    e.building = building;
    e.extra = extra;
    ++w.damageCount;
    WEAPLOG(2, ammo, "_AddDamageToQueue %s Queued %d ", building ? building->name : "null", kind);
}

void weapQueueDamage(int kind, const void* target, int component, double energy, const weapAmmo* ammo)
{
    // Kind 0 takes target as a vehicle; any other value is stored as 1 and takes it as a building.
    // The ammo's id serves as the shooter id, or 0 without ammo.
    if (kind == 0)
        _AddDamageToQueue(0, ammo, static_cast<Vehicle*>(const_cast<void*>(target)), component, energy,
                          ammo ? ammo->id : 0, nullptr, nullptr);
    else
        _AddDamageToQueue(1, ammo, nullptr, component, energy, ammo ? ammo->id : 0,
                          static_cast<const trnObjectEntry*>(target), nullptr);
}

void _ProcessAmmoDamage(const weapDamageQueueEntry& e)
{
    const uint32_t f = e.ammo.flags;
    const void* target = e.kind == 0 ? static_cast<const void*>(e.vehicle) : static_cast<const void*>(e.building);
    // Kept before the checks below, so refused damage is recorded too. The hook also sees it and
    // does not replace the application.
    keep(weapQueueStandIn().damage, weapDamageRecord{e.kind, target, e.component, e.energy, e.shooterId});
    WEAPLOG(3, nullptr, "_ProcessAmmoDamage %d", e.kind);
    if (weapDamageHook hook = g_damageHook)
        hook(e);
    const Vehicle* player = playerGetVehicle();
    if (e.kind == 0) {
        if (!e.vehicle)
            return;
        // Ghost ammo can hurt only the player's own vehicle. If that vehicle has the model flag
        // set, the player must also be the shooter.
        if (f & weapAF_GHOST) {
            if (e.vehicle != player)
                return;
            if (vehCheckModelFlag(player) && e.ammo.shooter != player)
                return;
        }
        // A vehicle with the model flag set takes damage from jets only, and this holds for ghosts
        // that passed the test above as well.
        if (vehCheckModelFlag(e.vehicle) && !(f & weapAF_JET))
            return;
        if (!(f & weapAF_APPLIES_DAMAGE) || ((f & weapAF_PLAYER_ONLY_DAMAGE) && e.vehicle != player))
            return;
        vehApplyDamageToVehicleComponent(e.vehicle, e.component, e.energy, e.shooterId, &e.ammo);
    } else {
        if (!e.building)
            return;
        if ((f & weapAF_GHOST) && e.ammo.shooter != player)
            return;
        // Ammo that may damage only the player leaves buildings alone, except for ghosts, which at
        // this point are the player's own.
        if (!(f & weapAF_APPLIES_DAMAGE) || ((f & weapAF_PLAYER_ONLY_DAMAGE) && !(f & weapAF_GHOST)))
            return;
        ProcessAmmoDamage(e.energy, e.building, e.extra, &e.ammo);
    }
}

void _ProcessAllAmmoDamage()
{
    Worker& w = worker();
    // Passed to swapOut before it is raised: the outermost drain passes 0 and gets the static
    // buffer, while a drain started from within its loop passes 1 and gets its own.
    static int depth = 0;
    std::unique_ptr<weapDamageQueueEntry[]> nested;
    int n = 0;
    weapDamageQueueEntry* buffer = swapOut(w.damageMutex, w.damage, w.damageCount, g_drainDamage, depth, nested, &n);
    if (!buffer)
        return;
    WEAPLOG(2, nullptr, "_ProcessAllAmmoDamage TotalQued=%d", n);
    Depth guard(depth);
    for (int i = 0; i < n; ++i) {
        // The copied pointer still leads into the queue, where the worker may already be writing a
        // new entry. Ammo that had no type gets a zeroed one here, not null.
        buffer[i].ammo.type = &buffer[i].ammoType;
        _ProcessAmmoDamage(buffer[i]);
    }
}

// ---- effects --------------------------------------------------------------------------------------

void _AddWeaponEffect(int kind, const weapAmmo* ammo, const double point[3], double value, const trncdSegmentHit* hit,
                      const char* name)
{
    // kind also indexes kEffectKindName below, so values outside the range must not get through.
    if (kind < 0 || kind > weapWET_TORPEDO)
        return;
    // NO_EFFECTS silences every kind but the detaching of ammo.
    if (ammo && (ammo->flags & weapAF_NO_EFFECTS) && kind != weapWET_DETACH_AMMO)
        return;
    Worker& w = worker();
    const bool queue = tl_onWorker && w.effectMutex;
    static weapEffectQueueEntry now; // main thread only
    // Held to the end of the function when queuing. The direct path passes null, so no lock is
    // held while the effect plays.
    Lock lock(queue ? w.effectMutex : nullptr);
    if (queue && w.effectCount >= WEAP_EFFECT_QUEUE_SIZE) {
        WEAPLOG(0x4000, nullptr, "WeaponEffectsList Queue is full with %d", w.effectCount);
        return;
    }
    weapEffectQueueEntry& e = queue ? w.effects[w.effectCount] : now;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.kind = kind;
    e.source = const_cast<weapAmmo*>(ammo);
    if (ammo) {
        copyAmmo(&e.ammoType, &e.ammo, ammo);
        e.hasAmmo = true;
    }
    // Without a point the position stays at the origin, as the entry was zeroed.
    if (point)
        std::memcpy(e.position, point, sizeof e.position);
    e.value = value;
    if (hit) {
        e.hit = *hit;
        e.hasHit = true;
    }
    if (name)
        std::snprintf(e.text, sizeof e.text, "%s", name);
    if (queue) {
        ++w.effectCount;
        WEAPLOG(2, ammo, "_AddWeaponEffect Queuing %s", kEffectKindName[kind]);
    } else {
        weapPlayEffect(e);
    }
}

// Each entry goes to its handler; the record stays for the tests of the queues.
void weapPlayEffect(const weapEffectQueueEntry& e)
{
    const uint32_t id = e.hasAmmo ? e.ammo.id : 0;
    keep(weapQueueStandIn().effects,
         weapEffectRecord{e.kind, id, {e.position[0], e.position[1], e.position[2]}, e.value, e.text});
    weapfxPlayEntry(e);
}

void weapProcessQueuedEffects()
{
    Worker& w = worker();
    static int depth = 0;
    std::unique_ptr<weapEffectQueueEntry[]> nested;
    int n = 0;
    weapEffectQueueEntry* buffer = swapOut(w.effectMutex, w.effects, w.effectCount, g_drainEffects, depth, nested, &n);
    if (!buffer)
        return;
    Depth guard(depth);
    for (int i = 0; i < n; ++i) {
        weapEffectQueueEntry& e = buffer[i];
        // Points the type at this buffer's copy. An empty type name means that copyAmmo found no
        // type to copy, so the pointer becomes null again.
        e.ammo.type = e.hasAmmo && e.ammoType.name[0] ? &e.ammoType : nullptr;
        WEAPLOG(3, nullptr, "_ProcessWeaponEffect Queued %d", e.kind);
        weapPlayEffect(e);
    }
}

void weapfxRunQueues()
{
    // Takes what is queued now without waiting for the worker; results of a job still running come
    // with a later call.
    weapProcessQueuedEffects();
    _ProcessAllAmmoDamage();
}
