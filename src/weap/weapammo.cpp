// The projectile pool, the per-frame flight of every projectile, the ballistics chart and the
// module's start-up, shut-down and log lines.
#include "weap/weapammo.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/rand.h"
#include "core/world.h"
#include "sound/sndslot.h"
#include "veh/fmammo.h"
#include "veh/vehweapon.h"
#include "weap/weapbody.h"
#include "weap/weapdraw.h"
#include "weap/weapfx.h"
#include "world/dof.h"
#include "weap/weaplog.h"
#include "world/ob.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// After fillPool a record is on either the free or the live list. The anchors are dummy heads that
// are never handed out: the first real record has its anchor as previous, so unlink needs no case
// for the head. live must change together with the moves between the lists.
struct Pool {
    weapAmmo records[WEAP_POOL_SIZE];
    weapAmmo freeAnchor;
    weapAmmo liveAnchor;
    int live = 0;
    uint32_t nextId = 0;
} g_pool;

// Drag coefficient by Mach number in steps of 0.005, so entry 200 is for Mach 1.0.
float g_chart[WEAP_CHART_SIZE];
float g_torpedoDepth = 0.0f;
// Seconds; weapSetVariableFuzeTime keeps 0 as it is and brings other settings into 0.5 to 6.
float g_variableFuse = 0.0f;
bool g_started = false;

// Atomic because weapLog tests it without taking g_logMutex; the lines themselves are changed
// under the mutex.
std::atomic<bool> g_logCapture{false};
std::deque<std::string> g_logLines;
// The collision worker logs too.
std::mutex g_logMutex;

void unlink(weapAmmo* a)
{
    if (a->previous)
        a->previous->next = a->next;
    if (a->next)
        a->next->previous = a->previous;
    a->next = a->previous = nullptr;
}

void insertHead(weapAmmo* anchor, weapAmmo* a)
{
    a->previous = anchor;
    a->next = anchor->next;
    if (anchor->next)
        anchor->next->previous = a;
    anchor->next = a;
}

// Overwrites the records without _KillAmmo, so bodies and effects of projectiles still in flight
// would not be released; run it when none are left. nextId is not reset.
void fillPool()
{
    for (weapAmmo& a : g_pool.records)
        a = weapAmmo{};
    g_pool.freeAnchor = weapAmmo{};
    g_pool.liveAnchor = weapAmmo{};
    g_pool.live = 0;
    // Inserting at the head reverses the order, so counting down makes record 0 the first one
    // handed out.
    for (int i = WEAP_POOL_SIZE - 1; i >= 0; --i)
        insertHead(&g_pool.freeAnchor, &g_pool.records[i]);
}

const char* baseName(const char* path)
{
    const char* s = std::strrchr(path, '/');
    return s ? s + 1 : path;
}

} // namespace

// ---- log ------------------------------------------------------------------------------------------

void weapLog(const char* file, int line, int level, const weapAmmo* ammo, const char* format, ...)
{
    // Leaves before any formatting when nobody listens; with the capture on, lines are built even
    // if the category is off.
    if (!g_logCapture && !(dbgGetCategories() & DBG_WEAP))
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char full[1400];
    // The tag tells who holds the projectile at this moment: WEAPT while the worker bit is set,
    // WEAP otherwise. The flag word is loaded atomically because the worker changes it too.
    if (ammo)
        std::snprintf(full, sizeof full, "%s:%d %s %s(%d) %s", baseName(file), line,
                      (__atomic_load_n(&ammo->flags, __ATOMIC_ACQUIRE) & weapAF_IN_WORKER) ? "WEAPT" : "WEAP", ammo->type ? ammo->type->name : "",
                      int(ammo->id), message);
    else
        std::snprintf(full, sizeof full, "%s:%d WEAP %s", baseName(file), line, message);
    // The finished line goes through "%s", so a percent sign in it is not taken as a format.
    dbgMessage(DBG_WEAP, level, "%s", full);
    if (g_logCapture) {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_logLines.emplace_back(full);
        // Drops the oldest line, which keeps a long capture at 4096 lines.
        if (g_logLines.size() > 4096)
            g_logLines.pop_front();
    }
}

void weapLogCapture(bool on)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logCapture = on;
    // Cleared on switching off as well as on, so lines must be counted before the capture is
    // stopped.
    g_logLines.clear();
}
int weapLogCount(const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    int n = 0;
    // Counts lines that contain the text; two occurrences in one line add 1.
    for (const std::string& s : g_logLines)
        n += s.find(text) != std::string::npos;
    return n;
}
const std::deque<std::string>& weapLogLines() { return g_logLines; }

// Milliseconds to seconds: a frame time of 1500 gives 1.5.
double weapNow() { return double(gmlpFrameTime) / 1000.0; }

// ---- pool -----------------------------------------------------------------------------------------

bool weapIsPoolRecord(const weapAmmo* ammo)
{
    return ammo >= g_pool.records && ammo < g_pool.records + WEAP_POOL_SIZE;
}

weapAmmo* weapFirstLiveAmmo() { return g_pool.liveAnchor.next; }
int weapLiveCount() { return g_pool.live; }
uint32_t weapNextAmmoId() { return g_pool.nextId++; }

// Takes the first free record and puts it at the head of the live list. With the pool used up it
// returns 1 and leaves *out null; no projectile in flight is given up to make room.
int weapAllocAmmo(weapAmmo** out)
{
    if (!out)
        return 1;
    *out = nullptr;
    weapAmmo* a = g_pool.freeAnchor.next;
    if (!a) {
        WEAPLOG(1, nullptr, "Ammo free list empty");
        return 1;
    }
    unlink(a);
    insertHead(&g_pool.liveAnchor, a);
    // The record is already linked in, and the reset below would wipe its links and cut the live
    // list, so they are saved and put back.
    weapAmmo* next = a->next;
    weapAmmo* previous = a->previous;
    *a = weapAmmo{};
    a->next = next;
    a->previous = previous;
    a->inUse = 1;
    ++g_pool.live;
    *out = a;
    return 0;
}

int _KillAmmo(weapAmmo* ammo)
{
    // Only live pool records go back: a stack pseudo-projectile or a record already free is
    // left alone, so nothing is returned twice.
    if (!ammo || !weapIsPoolRecord(ammo) || !ammo->inUse)
        return 0;
    // While the worker holds the record it cannot go back to the pool. It is marked and loses its
    // effects now, stays on the live list, and weapFlyAmmo returns it once the worker bit is
    // clear. The atomic OR keeps bits the worker sets at the same time.
    if (__atomic_load_n(&ammo->flags, __ATOMIC_ACQUIRE) & weapAF_IN_WORKER) {
        ammo->state |= weapAS_DEAD;
        __atomic_fetch_or(&ammo->flags, weapAF_KILL, __ATOMIC_ACQ_REL);
        weapfxDetachAmmo(ammo);
        return 0;
    }
    if (ammo->type)
        WEAPLOG(2, ammo, "_KillAmmo");
    else
        WEAPLOG(2, nullptr, "_KillAmmo id=%d", int(ammo->id));
    // Cleared first, as this is what a second call and weapFlyAmmo test to see that the record has
    // gone back. Its other fields, links aside, stay readable for the two calls at the end until
    // weapAllocAmmo resets them.
    ammo->inUse = 0;
    unlink(ammo);
    insertHead(&g_pool.freeAnchor, ammo);
    --g_pool.live;
    weapfxDetachAmmo(ammo);
    weapDestroyAmmoBody(ammo);
    return 0;
}

// Sets the mark and leaves the record on the live list; the next weapFlyAmmo that finds it free of
// the worker returns it.
void weapMarkAmmoDead(weapAmmo* ammo)
{
    if (ammo)
        ammo->state |= weapAS_DEAD;
}

// Gives the flight after a bounce at time t a record of its own, starting from the old one's
// current position and velocity. Returns null, with the old record untouched, when the pool is
// empty. Ending the old record is left to the caller.
weapAmmo* weapCopyForRicochet(weapAmmo* ammo, double t)
{
    weapAmmo* copy = nullptr;
    if (weapAllocAmmo(&copy) != 0)
        return nullptr;
    weapAmmo* next = copy->next;
    weapAmmo* previous = copy->previous;
    *copy = *ammo;
    // The struct copy brought over the old record's links; the copy needs its own place in the
    // live list back.
    copy->next = next;
    copy->previous = previous;
    copy->inUse = 1;
    copy->physicsBody = nullptr; // a thrown body stays with the record it was made for
    // The copy owns the sound from now on; the old record must not free it when it ends, and a
    // sound that followed the old record follows the copy.
    ammo->soundSlot = 0;
    if (copy->soundSlot > 0)
        if (const SOUND_SLOT* slot = sndSlotGet(copy->soundSlot)) {
            if (slot->ordnance == ammo)
                sndSlotAttachRecord(copy->soundSlot, copy);
            if (slot->user == &ammo->soundSlot)
                sndSlotSetCallbackData(copy->soundSlot, &copy->soundSlot);
        }
    // Previous and current values are made equal and the clocks set to t, so the next step starts
    // at the bounce and does not cover the path before it again. The stored drag belonged to the
    // old direction and is dropped.
    std::memcpy(copy->previousPosition, copy->position, sizeof copy->position);
    std::memcpy(copy->previousVelocity, copy->velocity, sizeof copy->velocity);
    copy->updateTime = copy->stepTime = t;
    std::memset(copy->dragAcceleration, 0, sizeof copy->dragAcceleration);
    return copy;
}

// Clears the pointer in live projectiles that refer to this vehicle, so none keeps it afterwards.
// One that is attached then skips the hit box refresh but still follows its object.
void weapForgetCarrier(const Vehicle* vehicle)
{
    for (weapAmmo* a = g_pool.liveAnchor.next; a; a = a->next)
        if (a->carrierVehicle == vehicle)
            a->carrierVehicle = nullptr;
}

void weapSetTorpedoDepth(float metres) { g_torpedoDepth = metres; }
float weapGetTorpedoDepth() { return g_torpedoDepth; }

void weapSetVariableFuzeTime(float seconds)
{
    // 0 passes through unchanged; 0.2 becomes 0.5 and 9 becomes 6. A negative value also ends up
    // as 0.5.
    if (seconds > 6.0f)
        seconds = 6.0f;
    else if (seconds != 0.0f && seconds < 0.5f)
        seconds = 0.5f;
    g_variableFuse = seconds;
}
float weapGetVariableFuzeTime() { return g_variableFuse; }

// ---- chart ----------------------------------------------------------------------------------------

const float* weapBallisticsChart() { return g_chart; }

double weapDragCoefficient(double mach)
{
    // Written as a negated test so that a Mach number that is not a number counts as 0 too, like a
    // negative one.
    if (!(mach >= 0.0))
        mach = 0.0;
    // Linear between neighbours: Mach 0.8125 gives x = 162.5, halfway between entries 162 and 163.
    const double x = mach / 0.005;
    // Above the chart the last value holds. The test also keeps the conversion to int in range and
    // i + 1 inside the array.
    if (x + 1.0 >= double(WEAP_CHART_SIZE))
        return g_chart[WEAP_CHART_SIZE - 1];
    const int i = int(x);
    return g_chart[i] + (g_chart[i + 1] - g_chart[i]) * (x - i);
}

namespace {

void readChart()
{
    // Without the file the chart is left as it was; at start-up that is zeros, which means flight
    // without drag.
    const int64_t h = fsOpen("vehicles\\mcg1.txt", true);
    if (h < 0) {
        WEAPLOG(1, nullptr, "Can't find ballistics chart vehicles\\mcg1.txt");
        return;
    }
    std::memset(g_chart, 0, sizeof g_chart);
    int n = 0;
    double m0 = 0, k0 = 0;
    char line[256];
    while (n < WEAP_CHART_SIZE && fsReadLine(h, line, 255) > 0) {
        float mf = 0, kf = 0;
        // Lines that do not start with two finite numbers, such as headings, are passed over.
        if (std::sscanf(line, "%f %f", &mf, &kf) != 2 || !std::isfinite(mf) || !std::isfinite(kf))
            continue;
        const double m = mf, k = kf;
        // A repeated Mach number replaces the value to interpolate from and avoids a division by
        // zero below. A first row at Mach 0 comes this way too, because m0 starts at 0.
        if (m == m0) {
            k0 = k;
            continue;
        }
        // A line that goes back in Mach number adds nothing (the chart is ascending).
        const double step = 0.005 * (k - k0) / (m - m0);
        // Fills from the previous row up to, but not including, m: rows at 0 and 0.05 write the 10
        // entries 0 to 0.045, and the next row writes 0.05. The half-step margin keeps rounding
        // from writing that point twice. As n simply counts on, index and Mach agree when the
        // file's Mach numbers are multiples of 0.005.
        for (int j = 0; n < WEAP_CHART_SIZE; ++j) {
            const double x = m0 + 0.005 * j;
            if (!(x < m - 0.0025))
                break;
            g_chart[n++] = float(k0 + step * j);
        }
        m0 = m;
        k0 = k;
    }
    fsClose(h);
}

} // namespace

int weapReadBallisticsChart()
{
    FmAmmoHandlers handlers;
    // The key "object" names the model drawn in flight.
    handlers[9] = [](const char* value, weapAmmoType* type, int index) { weapLoadAmmoObject(value, type, index); };
    // Types that are already loaded are not read again, and the "object" handler does not run for
    // them.
    if (fmGetAmmoType(0) == nullptr)
        fmReadAmmoTypes(&handlers);
    readChart();
    fillPool();
    weapCreateTracker();
    weapfxInit();
    g_started = true;
    return 0;
}

int weapKillAllAmmo()
{
    weapClearPlacementPreview();
    // The order matters: once the worker has stopped, nobody sets its bit again, so the loop below
    // can clear it without atomics. With the bit still set, _KillAmmo would just mark the records
    // and leave them live.
    weapStopCollisionWorker();
    for (weapAmmo* a = g_pool.liveAnchor.next; a; a = a->next)
        a->flags &= ~weapAF_IN_WORKER;
    for (weapAmmo* a = g_pool.liveAnchor.next; a;) {
        // Read before the kill, which moves the record to the free list and changes its next
        // pointer.
        weapAmmo* next = a->next;
        _KillAmmo(a);
        a = next;
    }
    return 0;
}

int weapAmmoKill()
{
    if (!g_started)
        return 0;
    // Projectiles go before the types, because _KillAmmo still reads a projectile's type for its
    // log line.
    weapKillAllAmmo();
    // Several types may share one model (every "bullet1" type): each is released once.
    std::vector<void*> released;
    fmFreeAmmoTypes([&released](void* model) {
        if (std::find(released.begin(), released.end(), model) != released.end())
            return;
        released.push_back(model);
        auto* o = static_cast<OBJECT*>(model);
        // A model that is no longer registered is skipped.
        if (obIsRegistered(o))
            obpoolReleaseCallback(o);
    });
    weapDestroyTracker();
    weapfxKill();
    std::memset(g_chart, 0, sizeof g_chart); // a restart reads its chart afresh
    g_started = false;
    return 0;
}

// ---- module entry points --------------------------------------------------------------------------

void weapInit()
{
    // Comes first because it loads the ammunition types, and weapon types hold pointers to those.
    weapReadBallisticsChart();
    weapReadWeaponsFile();
    WEAPLOG(1, nullptr, "weapons read: %d weapon types, %d ammunition types", weaponTypeCount(), fmAmmoTypeCount());
}

void weapKill()
{
    weapAmmoKill();
    weapFreeWeaponsFile();
}

void weapUpdate()
{
    weapfxRunQueues();
    weapBeginStepVehicles();
    for (weapAmmo* a = g_pool.liveAnchor.next; a;) {
        // Saved because the step may return the record to the pool. A projectile created during
        // the walk enters at the head, behind this position, and gets its first step here next
        // frame.
        weapAmmo* next = a->next;
        weapFlyAmmo(a);
        a = next;
    }
    weapEndStepVehicles();
}

// ---- flight ---------------------------------------------------------------------------------------

int weapFlyAmmo(weapAmmo* ammo)
{
    if (!ammo || !ammo->type)
        return -1;
    // The collision worker sets and clears these bits while the projectile waits for it.
    const uint32_t shared = __atomic_load_n(&ammo->flags, __ATOMIC_ACQUIRE);
    // A record killed while the worker holds it waits for the worker to let go: the worker
    // writes its flag word once more when it is done.
    if ((shared & weapAF_KILL) && !(shared & weapAF_IN_WORKER)) {
        _KillAmmo(ammo);
        return 0;
    }
    // No flight and no time-out check while the worker has the record.
    if (shared & weapAF_IN_WORKER) {
        WEAPLOG(2, ammo, "MainThread, Waiting for thread");
        return 0;
    }
    if (ammo->state & weapAS_DEAD) {
        _KillAmmo(ammo);
        return 0;
    }
    ammo->lastVehicleStruck = nullptr;
    const double now = weapNow();
    const weapAmmoType* t = ammo->type;
    // A lifetime that is not a number would keep the projectile for ever: it counts as 0.
    const double life = (std::isfinite(t->lifetime) ? double(t->lifetime) : 0.0) +
                        (std::isfinite(ammo->extraLifetime) ? double(ammo->extraLifetime) : 0.0);
    // The longest pause allowed between two steps: 3 s, or life + 4 s for a remote projectile
    // whose type has ghostRoundsTo set.
    const double gap = ((ammo->flags & weapAF_REMOTE) && t->ghostRoundsTo) ? life + 4.0 : 3.0;
    // The negated test also ends a projectile whose update time is not a number. With a life of 5
    // s the second test ends it more than 7 s after launch.
    if (!(now - ammo->updateTime <= gap) || now > ammo->launchTime + life + 2.0) {
        if (!(ammo->flags & weapAF_REMOTE))
            WEAPLOG(2, ammo, "timed out after %f s", double(t->lifetime));
        _KillAmmo(ammo);
        return 0;
    }
    std::memcpy(ammo->stepStart, ammo->position, sizeof ammo->position);
    // Attached is tested first, so a thrown type that has stuck to something follows its carrier
    // instead of its physics body. A nonzero result means the flight has ended.
    int result;
    if (ammo->flags & weapAF_ATTACHED)
        result = weapFlyAttached(ammo);
    else if (t->kind == weapAT_TORPEDO)
        result = weapFlyTorpedo(ammo);
    else if (weapIsThrownType(t))
        result = weapFlyPhysicsBody(ammo);
    else
        result = weapFlyBallistic(ammo);
    if (!ammo->inUse)
        return 0; // already returned inside the step (a worker hand-over never is)
    // Cleared after the step because weapFlyBallistic still needs it to recognise a first step
    // without elapsed time.
    ammo->state &= ~weapAS_UNSTEPPED;
    ammo->previousUpdateTime = ammo->updateTime;
    ammo->updateTime = ammo->stepTime = now;
    std::memcpy(ammo->previousPosition, ammo->position, sizeof ammo->position);
    if (result != 0)
        _KillAmmo(ammo);
    return 0;
}

int weapFlyBallistic(weapAmmo* ammo)
{
    const double now = weapNow();
    const double dt = now - ammo->updateTime;
    // No time has passed. That is accepted for a projectile that has not been stepped yet, as in
    // its launch frame; later it ends the flight.
    if (dt < 1.1754943508222875e-38)
        return (ammo->state & weapAS_UNSTEPPED) ? 0 : 1;
    const weapAmmoType* t = ammo->type;
    const double s = weapmath::length(ammo->velocity);
    if (!std::isfinite(s) || !std::isfinite(ammo->position[0]) || !std::isfinite(ammo->position[1]) ||
        !std::isfinite(ammo->position[2]))
        return 1; // a projectile that lost its numbers ends
    double a = 0, rho = 0;
    fmSpeedOfSound(ammo->position[2], &a);
    fmAirDensity(ammo->position[2], &rho);
    const double cd = weapDragCoefficient(a > 0 ? s / a : 0.0);
    const double bc = t->ballisticCoefficient;
    // Drag per unit of velocity, negative so that it works against the motion. Since k already
    // contains the speed, k * velocity grows with its square. A missing or unusable ballistic
    // coefficient means no drag.
    const double k = (bc > 0 && std::isfinite(bc)) ? -(rho * cd * s) / (bc * 1790.0) : 0.0;
    double m3[3];
    for (int i = 0; i < 3; ++i) {
        const double A = k * ammo->velocity[i];
        // The mean of this step's drag and the last one's: -18 now and -20 before give -19. The
        // new value is then kept for the next step.
        m3[i] = (A + ammo->dragAcceleration[i]) / 2.0;
        ammo->dragAcceleration[i] = A;
    }
    const double tracerFrom[3] = {ammo->position[0], ammo->position[1], ammo->position[2]};
    for (int i = 0; i < 3; ++i)
        ammo->velocity[i] += m3[i] * dt;
    ammo->velocity[2] -= 9.8 * dt;
    for (int i = 0; i < 3; ++i) {
        // Uses the velocity from before this step plus the drag term: 100 m/s with m3 = -20 over
        // 0.05 s moves 5 - 0.025 = 4.975 m.
        ammo->position[i] += ammo->previousVelocity[i] * dt + 0.5 * m3[i] * dt * dt;
        ammo->previousVelocity[i] = ammo->velocity[i];
    }
    if (t->bulletObject && (!(ammo->flags & weapAF_FIRST_STEP) || !t->dontDisplayFirstFrame) && t->tracerTime > 0 &&
        ammo->updateTime < ammo->launchTime + t->tracerTime)
        weapQueueEffect(weapWET_AMMO_TRACER, ammo, tracerFrom, 0, nullptr);
    // Cleared after the tracer test above, so a type with dontDisplayFirstFrame draws no tracer in
    // the step that clears the flag.
    if (ammo->previousUpdateTime != 0)
        ammo->flags &= ~weapAF_FIRST_STEP;
    // Hands over the path from the end of the last step to the new position; a nonzero result
    // makes weapFlyAmmo return the record.
    const int result = weapMoveAmmo(ammo, ammo->previousPosition, now - ammo->stepTime, now);
    // Fly-by cracks are heard from the main thread's steps: the worker never flies these.
    if (result == 0 && ammo->inUse && t->bulletObject)
        weapQueueEffect(weapWET_AMMO_FLY_BY, ammo, ammo->position, 0, nullptr);
    return result;
}

int weapFlyAttached(weapAmmo* ammo)
{
    const double now = weapNow();
    // The point is moved 0.02 along the normal, so it sits just off the surface it is stuck to.
    float local[3];
    for (int i = 0; i < 3; ++i)
        local[i] = ammo->localPosition[i] + ammo->localNormal[i] * 0.02f;
    if (ammo->carrierVehicle)
        weapRefreshVehicleHitBoxes(ammo->carrierVehicle);
    OBJECT* o = ammo->attached;
    // The carrier object is gone: the effect is shown at the last known position, and no
    // weapQueueExplosion follows.
    if (!o || !obIsRegistered(o)) {
        weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, ammo->position, 0, nullptr);
        return 1;
    }
    float r[3];
    weapmath::xformPoint(r, o->matrix, local);
    weapmath::worldOf(ammo->position, r);
    // While attached, velocity holds the turned surface normal and not a speed; weapQueueExplosion
    // below receives it as its direction.
    const double n[3] = {ammo->localNormal[0], ammo->localNormal[1], ammo->localNormal[2]};
    double w[3];
    weapmath::xformDir(w, o->matrix, n);
    // Render-frame direction to world: z flips.
    ammo->velocity[0] = -w[0];
    ammo->velocity[1] = -w[1];
    ammo->velocity[2] = w[2];
    const double fuze = ammo->type->fuzeTime;
    // Adds the length of this step to the age, so it goes off in the step that would otherwise run
    // past the fuze: with a 4 s fuze and 0.05 s steps, an age of 3.96 s gives 4.01 and fires. A
    // fuze of 0 never fires here.
    if (fuze > 0 && (now - ammo->updateTime) + (now - ammo->launchTime) > fuze) {
        weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, ammo->position, 0, nullptr);
        weapQueueExplosion(ammo, ammo->position, ammo->velocity, now, 1, 0);
        return 1;
    }
    return 0;
}

int weapFlyTorpedo(weapAmmo* ammo)
{
    const double now = weapNow();
    if (!ammo->torpedoRunning) {
        // The drop is flown like a shell. When that flight ends with the record still in use, the
        // torpedo starts to run instead of being returned.
        if (weapFlyBallistic(ammo) == 0)
            return 0;
        if (!ammo->inUse)
            return 1;
        const double y[3] = {0, 1, 0};
        double d[3];
        weapmath::xformDir(d, ammo->launchMatrix, y);
        d[2] = 0;
        const double len = std::hypot(d[0], d[1]);
        // A launch direction straight up or down has no horizontal part to normalise, so the run
        // goes along +y.
        if (len > 0) {
            d[0] /= len;
            d[1] /= len;
        } else {
            d[0] = 0;
            d[1] = 1;
        }
        const double v = ammo->type->torpedoRunSpeed;
        ammo->velocity[0] = v * d[0];
        ammo->velocity[1] = v * d[1];
        ammo->velocity[2] = 0;
        // The vehicle limits applied to the drop; the run is tested without them.
        ammo->flags &= ~(weapAF_NO_VEHICLES | weapAF_NOT_OWN_VEHICLE | weapAF_ONLY_OWN_VEHICLE);
        ammo->torpedoRunning = 1;
        weapQueueEffect(weapWET_TORPEDO, ammo, ammo->position, 0, nullptr);
        return 0;
    }
    std::memcpy(ammo->previousVelocity, ammo->velocity, sizeof ammo->velocity);
    const double dt = now - ammo->updateTime;
    ammo->position[0] += ammo->velocity[0] * dt;
    ammo->position[1] += ammo->velocity[1] * dt;
    if (weapFindGroundBelow(ammo) != 0) {
        weapQueueEffect(weapWET_AMMO_EXPLOSION, ammo, ammo->position, 0, nullptr);
        return 1;
    }
    // The run is tested at its depth: with runDepth 3, a path at height 0 is moved to -3 for
    // weapMoveAmmo and position is raised again afterwards. previousPosition needs no such step,
    // since weapFlyAmmo copies position into it.
    ammo->previousPosition[2] -= ammo->runDepth;
    ammo->position[2] -= ammo->runDepth;
    const int result = weapMoveAmmo(ammo, ammo->previousPosition, now - ammo->stepTime, now);
    ammo->position[2] += ammo->runDepth;
    return result;
}
