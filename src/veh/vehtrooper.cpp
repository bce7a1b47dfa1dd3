// The trooper's probe cage, the run-over test and the trooper tick.
#include "veh/vehtrooper.h"

#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/mat.h"
#include "app/gmlp.h"
#include "character/tslanim.h"
#include "core/world.h"
#include "fps/fpsride.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/perscrew.h"
#include "hud/perspopup.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/vehrec.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "veh/vehweapon.h"
#include "weap/weapammo.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>
#include <cstring>

namespace {

constexpr float kSmall[6][2] = {{-0.125f, 0},      {-0.0625f, 0.075f}, {0.0625f, 0.075f},
                                {0.125f, 0},       {0.0625f, -0.075f}, {-0.0625f, -0.075f}};
constexpr float kLarge[6][2] = {{-0.5f, 0}, {-0.25f, 0.433f}, {0.25f, 0.433f}, {0.5f, 0}, {0.25f, -0.433f}, {-0.25f, -0.433f}};
constexpr int kMostHits = 32;
constexpr float kRunOverSq = 0.2025f; // 0.45 m
constexpr int32_t kSettleAfterDismountMs = 2500;
constexpr int32_t kStratNoticeMs = 30000;

struct Cages {
    float stand[24][2][3], crouch[24][2][3], prone[12][2][3], change[36][2][3];
};

void ring(float (*out)[2][3], const float (&v)[6][2], float z)
{
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        out[i][0][0] = v[i][0], out[i][0][1] = v[i][1], out[i][0][2] = z;
        out[i][1][0] = v[j][0], out[i][1][1] = v[j][1], out[i][1][2] = z;
    }
}

void upright(float (*out)[2][3], float top)
{
    ring(out, kSmall, 0.5f);
    for (int i = 0; i < 6; ++i) {
        float* a = out[6 + i][0];
        float* b = out[6 + i][1];
        a[0] = kSmall[i][0], a[1] = kSmall[i][1], a[2] = 0.5f;
        b[0] = kLarge[i][0], b[1] = kLarge[i][1], b[2] = 0.99f;
    }
    ring(out + 12, kLarge, 0.99f);
    for (int i = 0; i < 6; ++i) {
        float* a = out[18 + i][0];
        float* b = out[18 + i][1];
        a[0] = b[0] = kLarge[i][0];
        a[1] = b[1] = kLarge[i][1];
        a[2] = 0.99f, b[2] = top;
    }
}

const Cages& cages()
{
    static const Cages c = [] {
        Cages k{};
        upright(k.stand, 1.8f);
        upright(k.crouch, 1.3f);
        for (int i = 0; i < 6; ++i) {
            float* a = k.prone[i][0];
            float* b = k.prone[i][1];
            a[0] = 0, a[1] = 0, a[2] = 0.5f;
            b[0] = kLarge[i][0], b[1] = kLarge[i][1], b[2] = 0.94f;
        }
        ring(k.prone + 6, kLarge, 0.94f);
        std::memcpy(k.change, k.stand, sizeof k.stand);
        std::memcpy(k.change + 24, k.prone, sizeof k.prone);
        return k;
    }();
    return c;
}

// A cage's box in the body frame: its centre and half-sizes.
struct CageBound {
    float centre[3];
    float half[3];
};

CageBound boundOf(const float (*segs)[2][3], int count)
{
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int s = 0; s < count; ++s)
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 3; ++k) {
                const float v = segs[s][e][k];
                lo[k] = s == 0 && e == 0 ? v : std::min(lo[k], v);
                hi[k] = s == 0 && e == 0 ? v : std::max(hi[k], v);
            }
    CageBound b{};
    for (int k = 0; k < 3; ++k) {
        b.centre[k] = (lo[k] + hi[k]) / 2;
        b.half[k] = (hi[k] - lo[k]) / 2;
    }
    return b;
}

// Postures without a cage have no bound; their callers test nothing.
const CageBound& cageBound(int posture)
{
    static const std::array<CageBound, 4> bounds = [] {
        std::array<CageBound, 4> b{};
        for (int p = 0; p < 4; ++p) {
            const float (*segs)[2][3] = nullptr;
            const int n = vehTrooperProbes(p, &segs);
            b[size_t(p)] = n > 0 ? boundOf(segs, n) : CageBound{};
        }
        return b;
    }();
    return bounds[size_t(posture >= 0 && posture < 4 ? posture : 0)];
}

// Whether anything the cage's segments are tested against comes within reach of the placed
// cage: its box turned into the render frame against the near objects' boxes and the other
// vehicles' spheres. A cage that reaches nothing has no hit on any of its segments.
bool cageReachesSomething(const VehicleModelData* d, int posture, float lift)
{
    const CageBound& b = cageBound(posture);
    const float* m = &d->bodyToWorld[0][0];
    Vec3d w;
    matRotatePointd(&w, Vec3d{b.centre[0], b.centre[1], b.centre[2] + lift}, m);
    const double* at = d->modelPosition;
    Vec3f c;
    worldToRender(&c, Vec3d{w.x + at[0], w.y + at[1], w.z + at[2]});
    const float centre[3] = {c.x, c.y, c.z};
    // Room for the segments' own rounding to the render frame's floats.
    const double slack = 0.05 + 1e-5 * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z));
    // The turned box's half-sizes: whatever the matrix, every end lies within them.
    float reach[3];
    for (int k = 0; k < 3; ++k) {
        double h = slack;
        for (int i = 0; i < 3; ++i)
            h += std::fabs(double(m[4 * i + k])) * b.half[i];
        reach[k] = float(h);
        if (!std::isfinite(reach[k]) || !std::isfinite(centre[k]))
            return true;
    }
    for (int i = 0; i < d->nearCount; ++i) {
        const trnObjectEntry* e = d->nearObjects[i];
        if (!e)
            continue;
        bool apart = false;
        for (int k = 0; k < 3 && !apart; ++k)
            apart = centre[k] + reach[k] < e->boxMin[k] || centre[k] - reach[k] > e->boxMax[k]; // no number: near
        if (!apart)
            return true;
    }
    return fpFPSVehiclesWithin(centre, reach);
}

bool moving(const Vehicle* v)
{
    return v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] + v->velocity[2] * v->velocity[2] > 1e-4;
}

void renderToWorldPoint(double out[3], const float p[3])
{
    Vec3d w;
    renderToWorldD(&w, Vec3d{p[0], p[1], p[2]});
    out[0] = w.x, out[1] = w.y, out[2] = w.z;
}

// The weapons code numbers a hit on a soldier's body as its bone plus one; the soldier model
// classes the bone (0 head, 1 torso, 2 arms, 3 legs, anything else no wound).
int zoneOfComponent(int component) { return tslAnimGetHitLocation(component - 1); }

// The hit-map component of the soldier's torso: the first torso bone's.
int torsoComponent()
{
    for (int bone = 0; bone < 127; ++bone)
        if (tslAnimGetHitLocation(bone) == 1)
            return bone + 1;
    return 1;
}

// A soldier just off a vehicle brushes what he lands among: no notices for a while.
bool settledAfterDismount()
{
    const int last = fpFPSGetLastDismountTime();
    return last == 0 || int32_t(gmlpFrameTime - uint32_t(last)) > kSettleAfterDismountMs;
}

// The strategic object a touched terrain object stands for, named at most every 30 s.
void noticeStrategicObject(const trnObjectEntry* entry)
{
    static bool noticed = false;
    static uint32_t lastNotice = 0;
    if (noticed && int32_t(gmlpFrameTime - lastNotice) <= kStratNoticeMs)
        return;
    const auto* o = static_cast<const StratDB::StratObject*>(trncdGetStratObject(entry));
    if (!o)
        return;
    noticed = true;
    lastNotice = gmlpFrameTime;
    fpFPSShowStrategicObject(o);
}

// VY7_ENEMY_SHOT (tests, offline): every SIGUSR1 is a scripted enemy's round on the own soldier.
volatile sig_atomic_t g_shotsAsked = 0;
void onEnemyShotSignal(int) { g_shotsAsked = g_shotsAsked + 1; }

struct EnemyShots {
    std::vector<double> joules; // empty: off
    sig_atomic_t taken = 0;
};

EnemyShots& enemyShots()
{
    static EnemyShots s = [] {
        EnemyShots e;
        const char* setting = std::getenv("VY7_ENEMY_SHOT");
        if (!setting || !*setting)
            return e;
        e.joules = vehEnemyShotList(setting);
        if (e.joules.empty()) {
            dbgSettingRefused("VY7_ENEMY_SHOT", setting,
                              "the rounds' energies in joules, 1 to 1000000, separated by commas");
            return e;
        }
        struct sigaction a {};
        a.sa_handler = onEnemyShotSignal;
        sigemptyset(&a.sa_mask);
        a.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &a, nullptr);
        std::string list;
        for (double j : e.joules)
            list += (list.empty() ? "" : ", ") + std::to_string(int64_t(j));
        dbgPrintf("Scripted enemy shots armed: %s J on the own soldier for each SIGUSR1", list.c_str());
        return e;
    }();
    return s;
}

} // namespace

double vehEnemyShotJoules(const char* text)
{
    const std::vector<double> one = dbgSettingNumberList(text, 1, 1e6, false, 1);
    return one.empty() ? 0 : one[0];
}

std::vector<double> vehEnemyShotList(const char* text)
{
    return dbgSettingNumberList(text, 1, 1e6, false, 16);
}

double vehEnemyShotPick(const std::vector<double>& joules, size_t n)
{
    return joules.empty() ? 0 : joules[std::min(n, joules.size() - 1)];
}

int vehEnemyShot(Vehicle* v, double joules)
{
    if (!v || !v->modelData || v != playerGetVehicle() || !(joules > 0))
        return 0;
    VehicleHitMessage m;
    m.vehicleIndex = uint32_t(v->vehicleId);
    m.count = 1;
    m.entries[0].component = uint8_t(torsoComponent());
    m.entries[0].hits = 1;
    m.entries[0].damage = uint64_t(int64_t(joules));
    dbgPrintf("Scripted enemy shot: %.0f J on the own soldier %d", joules, int(v->vehicleId));
    vehProcessHitMessage(m);
    return 1;
}

int vehTrooperProbes(int posture, const float (**segments)[2][3])
{
    const Cages& c = cages();
    switch (posture) {
    case VEH_POSTURE_STAND: *segments = c.stand; return 24;
    case VEH_POSTURE_CROUCH: *segments = c.crouch; return 24;
    case VEH_POSTURE_PRONE: *segments = c.prone; return 12;
    case VEH_POSTURE_CHANGE: *segments = c.change; return 36;
    default: *segments = nullptr; return 0;
    }
}

int vehTestCollideVector(VehicleModelData* d, double velocity[3], int posture, int runOver, int trees, Vehicle** first)
{
    if (first)
        *first = nullptr;
    Vehicle* self = d ? d->vehicle : nullptr;
    if (!d || !self || !velocity)
        return 0;
    // Riding another vehicle: only on a carrier's deck, and then the carrier is left out.
    const int carrier = self->carrierId;
    if (carrier != 0 && self->carrierPosition != 255)
        return 0;
    const float (*segs)[2][3] = nullptr;
    const int count = vehTrooperProbes(posture, &segs);
    const double* at = d->modelPosition;
    // A swimmer's cage rides half a metre higher, clear of the bottom he floats over.
    const float lift = fpFPSIsSwimming() ? 0.5f : 0.0f;
    // Out in the open the whole cage is clear: no segment need be tested.
    if (!trees && count > 0 && posture >= 0 && posture < 4 && !cageReachesSomething(d, posture, lift))
        return 0;
    const float* ref = d->fm.mount.postureRef[posture & 3];
    Vec3d refTurned;
    matRotatePointd(&refTurned, Vec3d{ref[0], ref[1], ref[2]}, &d->bodyToWorld[0][0]);
    const bool settled = settledAfterDismount();
    int result = 0;
    // Nothing moves a vehicle between the cage's segments.
    weapBeginVehicleBatch();
    for (int s = 0; s < count; ++s) {
        float ends[2][3];
        for (int e = 0; e < 2; ++e) {
            Vec3d w;
            matRotatePointd(&w, Vec3d{segs[s][e][0], segs[s][e][1], segs[s][e][2] + lift}, &d->bodyToWorld[0][0]);
            Vec3f r;
            worldToRender(&r, Vec3d{w.x + at[0], w.y + at[1], w.z + at[2]});
            ends[e][0] = r.x, ends[e][1] = r.y, ends[e][2] = r.z;
        }
        trncdSegmentHit hits[kMostHits + TRNCD_RESERVE];
        int places = kMostHits;
        int n = trncdCollectSegmentHits(hits, &places, d->nearObjects, d->nearCount, ends[0], ends[1], TRNCD_ALL, 0,
                                        trees != 0);
        if (n < kMostHits) {
            weapHitRecord* cursor = hits + n;
            int left = kMostHits - n;
            fpFPSCollideVectorVehicles(&cursor, &left, ends[0], ends[1]);
            const int total = int(cursor - hits);
            for (int k = n; k < total; ++k) {
                Vehicle* other = static_cast<Vehicle*>(hits[k].vehicle);
                if (!other || other == self || (other->type && other->type->Type == VEH_TYPE_PERSON) ||
                    (carrier && other->vehicleId == carrier))
                    continue;
                if (runOver) {
                    double p[3];
                    renderToWorldPoint(p, hits[k].point);
                    const double dx = p[0] - at[0], dy = p[1] - at[1];
                    const float sq = float(dx * dx + dy * dy);
                    dbgMessage(128, 2, "CollideVector %f", double(sq));
                    if (sq < kRunOverSq && moving(other)) {
                        d->fm.mount.killerId = other->vehicleId;
                        persKillCrew();
                        d->crewKilled = 1;
                    }
                } else {
                    fpFPSSetTouchFlag(1);
                }
                if (first && !*first)
                    *first = other;
            }
            n = total;
        }
        // The segment's result: its first solid hit on a placed object pushes.
        const trncdSegmentHit* solid = nullptr;
        for (int k = 0; k < n && !solid; ++k)
            if (hits[k].solid > 0.5f)
                solid = &hits[k];
        if (!solid)
            continue;
        const Vehicle* hitVehicle = static_cast<const Vehicle*>(solid->vehicle);
        OBJECT* touched = hitVehicle || !settled ? nullptr : solid->object;
        if (touched) {
            noticeStrategicObject(solid->entry);
            if (touched->flags3 & OBJECT3_POPUP)
                persPopupRegister(persPopupText(touched->name), touched);
            if (touched != d->fm.mount.touchedObject)
                if (TutorialManager* tm = TutorialManager::GetInstance())
                    tm->PostEvent(TUT_EVENT_COLLISION, TutValue(touched, "OBJECT"));
        }
        d->fm.mount.touchedObject = touched;
        if (!solid->object || (hitVehicle && carrier && hitVehicle->vehicleId == carrier))
            continue;
        double p[3];
        renderToWorldPoint(p, solid->point);
        // Toward the obstacle from the posture's reference point, level.
        double dir[2] = {p[0] - (at[0] + refTurned.x), p[1] - (at[1] + refTurned.y)};
        const double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
        if (l > 0)
            dir[0] /= l, dir[1] /= l;
        else
            dir[0] = dir[1] = 0;
        const double into = dir[0] * velocity[0] + dir[1] * velocity[1];
        if (into >= 0) {
            velocity[0] -= (into + 0.1) * dir[0];
            velocity[1] -= (into + 0.1) * dir[1];
        }
        result = 1;
    }
    weapEndVehicleBatch();
    return result;
}

void vehTrooperTick(VehicleModelData* d, int tickMs)
{
    if (!d)
        return;
    Vehicle* v = d->vehicle;
    EnemyShots& shots = enemyShots();
    if (!shots.joules.empty() && shots.taken != g_shotsAsked) {
        const size_t n = size_t(shots.taken);
        shots.taken = g_shotsAsked;
        vehEnemyShot(v, vehEnemyShotPick(shots.joules, n));
    }
    // The hit message keeps component n's hits at index n.
    if (d->hitsPending)
        for (int n = 1; n <= 127; ++n) {
            if (d->pendingHitCount[n] <= 0)
                continue;
            const int zone = zoneOfComponent(n);
            if (zone < 0 || zone > 3)
                continue;
            static const char* const kZones[4] = {"head", "torso", "arms", "legs"};
            dbgPrintf("Soldier hit on component %d: %s, damage %.1f", n, kZones[zone], d->pendingHitEnergy[n]);
            persApplyDamage(d->pendingHitEnergy[n], 0, unsigned(zone));
            fpFPSCancelSighting();
        }
    fpFPSVehicleUpdate(d, tickMs / 1000.0);
    if (d->hitsPending == 1) {
        std::memset(d->pendingHitEnergy, 0, sizeof d->pendingHitEnergy);
        std::memset(d->pendingHitCount, 0, sizeof d->pendingHitCount);
        d->hitsPending = 0;
    }
    if (d->crewKilled == 1 || d->prevCrewKilled == 1)
        vehApplyDamageToVehicleComponent(v, 1, 10000, 0, nullptr);
    if (!d->destroyed && persIsPositionOut(0)) {
        d->destroyed = 1;
        // The other player whose round struck last, else the vehicle that ran him over, is
        // named his killer in the report forced now.
        const int32_t killer = v && v->damage.lastShooter ? v->damage.lastShooter : d->fm.mount.killerId;
        if (killer && !d->killerSent)
            d->killerSent = killer;
        vehupdateSendDamageReports(1);
    }
}
