// Timed scenario events and the battle effects they drive: bombing runs, barrages, firepoints,
// first-person battle noise and ordnance at a point.
#include "script/scenario.h"

#include "core/dbg.h"
#include "core/rand.h"
#include "fx/fxeffect.h"
#include "hud/pers.h"
#include "net/sto.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "weap/weapammo.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The number of steps of a count: 0 or less counts as 1.
int steps(int count) { return count > 0 ? count : 1; }

// Starts a sound at world point p and keeps no slot number, so a sound begun here cannot be
// stopped or followed later. With no free slot it is silently dropped.
void playAt(const char* file, float volume, float nearDistance, float farDistance, const double p[3])
{
    const int slot = sndSlotAlloc();
    if (slot < 0)
        return;
    sndSlotSetName(slot, file);
    sndSlotSetPriority(slot, 1);
    sndSlotSetKind(slot, 202);
    sndSlotInitPitch(slot, 1.0f);
    sndSlotInitVolume(slot, volume);
    sndSlotInitMinDistance(slot, nearDistance);
    sndSlotInitMaxDistance(slot, farDistance);
    sndSlotSetPosition(slot, p[0], p[1], p[2]);
    sndSlotSetMode(slot, -101);
    sndSlotStart(slot);
}

} // namespace

// Returns true once the round has been handed to launcher_ or to the weapon code, false outside
// the game, for a null name or for an ammo name that is not found. The callers here ignore the
// result, so an event counts the step either way.
bool ScenarioManager::LaunchOrdnance(const char* ammo, const double position[3], const double direction[3])
{
    if (!uiInGame() || !ammo)
        return false;
    // A set launcher_ replaces the rest of the method: the ammo name is then not looked up, and
    // true says nothing about whether it exists.
    if (launcher_) {
        launcher_(ammo, position, direction);
        return true;
    }
    weapAmmoType* type = nullptr;
    fmFindAmmoType(&type, ammo);
    if (!type)
        return false;
    dbgMessage(DBG_WEAP, 0, "Scenario ordnance %s launched at %.1f %.1f %.1f", ammo, position[0], position[1],
               position[2]);
    // The round's y axis turned onto the direction (row vectors).
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A direction of zero length skips the block and leaves m as the identity, which also avoids
    // dividing by zero.
    const double len = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (len > 0) {
        const double y[3] = {direction[0] / len, direction[1] / len, direction[2] / len};
        // Any axis not along y makes the frame.
        double a[3] = {std::fabs(y[0]) < 0.9 ? 1.0 : 0.0, std::fabs(y[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        // x = a × y, then z = x × y, gives a right-handed frame. The 0.9 test keeps a well away
        // from y, so xl cannot reach zero. Straight down, y = (0, 0, -1), takes a = (1, 0, 0) and
        // gives x = (0, 1, 0) and z = (-1, 0, 0).
        double x[3] = {a[1] * y[2] - a[2] * y[1], a[2] * y[0] - a[0] * y[2], a[0] * y[1] - a[1] * y[0]};
        const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (double& v : x)
            v /= xl;
        const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
        for (int i = 0; i < 3; ++i) {
            m[i] = float(x[i]);
            m[4 + i] = float(y[i]);
            m[8 + i] = float(z[i]);
        }
    }
    double recoil[3] = {0, 0, 0};
    const double velocity[3] = {0, 0, 0};
    // The time argument is divided as integers before the conversion, so a clock of 1999 is passed
    // as 1.0.
    weapLaunchAmmo(recoil, type, position, velocity, m, double(now() / 1000u), 0x3044, nullptr, nullptr, nullptr,
                   nullptr);
    return true;
}

// The object's text names the ammo and the argument, "x y z", says where it goes off.
void ScenarioManager::launchAmmoObject(ScenarioObject* o, const char* argument)
{
    double p[3] = {0, 0, 0};
    // A partial parse is thrown away whole: "10 20" fills two values, fails the count of 3 and is
    // reset to zero, which the next test takes as "at the player". The exact world origin
    // therefore cannot be targeted.
    if (!argument || sscanf(argument, "%lf %lf %lf", &p[0], &p[1], &p[2]) != 3)
        p[0] = p[1] = p[2] = 0;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
        const Vehicle* v = persGetPlayerVehicle();
        if (!v)
            return;
        p[0] = v->position[0], p[1] = v->position[1], p[2] = v->position[2];
    }
    p[2] += 0.1;
    const double down[3] = {0, 0, -1};
    LaunchOrdnance(o->text.c_str(), p, down);
}

// Fires the first event with exactly this name. It returns straight after FireEvent, because a
// script run from there may change the events list being iterated.
void ScenarioManager::RunEvent(const char* name)
{
    if (!name)
        return;
    for (ScenarioEvent* e : events)
        if (e->name == name) {
            FireEvent(e);
            return;
        }
}

// Does one step of the event on each call. A null handle means idle, and the call tries to pick a
// target; otherwise handle is the running target and the call advances it by its kind. nextTime is
// only written here, never tested, so the caller must hold back calls until it is due.
void ScenarioManager::FireEvent(ScenarioEvent* e)
{
    if (!e || e->retired)
        return;
    const int32_t t = int32_t(now());
    auto* target = static_cast<ScenarioObject*>(e->handle);
    if (!target) {
        // Set before the draw, so a failed probability or an empty candidate list also costs a
        // full interval. With probability 0.25 a draw of 0.3 ends the call.
        e->nextTime = t + e->interval;
        const float r = float(randNext()) / 32767.0f;
        if (e->probability < r)
            return;
        std::vector<ScenarioObject*> candidates;
        // The event is listed under its own name as well, so it has to be left out or it could
        // pick itself.
        for (auto [it, end] = Named(e->name); it != end; ++it)
            if (it->second != e && PassesFilters(it->second))
                candidates.push_back(it->second);
        if (candidates.empty())
            return;
        ScenarioObject* pick = candidates.size() == 1 ? candidates[0] : candidates[size_t(randNext()) % candidates.size()];
        ++walkDepth_;
        RegisterObject(pick, SCENARIO_ON_RUN);
        if (--walkDepth_ == 0)
            retired_.clear();
        if (e->retired || pick->retired)
            return;
        e->lastFired = t;
        // Due at once: the next call goes into the switch below, now that handle is set, without
        // waiting for the interval.
        e->nextTime = t;
        e->handle = pick;
        return;
    }
    // Back to idle: -1 marks a target that has not begun, and the interval to the next pick counts
    // from this call, replacing any stepDelay set earlier in it.
    auto release = [&] {
        e->nextTime = t + e->interval;
        e->counter = -1;
        e->handle = nullptr;
    };
    switch (target->kind) {
    case ScenarioObject::TYPE_SOUND:
        // The event holds on to the sound until scenSoundEnded puts slot back to -1. A sound that
        // never got a slot is let go on the first call after the pick.
        if (static_cast<ScenarioSound*>(target)->slot == -1) {
            e->nextTime = t + e->interval;
            e->handle = nullptr;
        }
        break;
    case ScenarioObject::TYPE_BOMBINGRUN: {
        auto* run = static_cast<ScenarioBombRun*>(target);
        e->nextTime = t + e->stepDelay;
        const int count = steps(e->count);
        if (e->counter == -1) {
            e->counter = 0;
            for (int i = 0; i < 3; ++i) {
                // The position moves before each drop, so the first round falls one step past
                // start and the last one on end. From 0 to 100 with count 4 the step is 25 and the
                // rounds fall at 25, 50, 75 and 100; a fifth call then releases the run.
                run->step[i] = (run->end[i] - run->start[i]) / count;
                run->current[i] = run->start[i];
            }
        }
        if (e->counter < count) {
            for (int i = 0; i < 3; ++i)
                run->current[i] += run->step[i];
            const double at[3] = {run->current[0], run->current[1], run->current[2] + 500};
            const double down[3] = {0, 0, -1};
            LaunchOrdnance(run->text.c_str(), at, down);
            ++e->counter;
        } else {
            release();
        }
        break;
    }
    case ScenarioObject::TYPE_BARRAGE: {
        auto* b = static_cast<ScenarioBombBarrage*>(target);
        e->nextTime = t + e->stepDelay;
        if (e->counter == -1)
            e->counter = 0;
        if (e->counter < steps(e->count)) {
            const float spread = float(b->spread);
            // Both offsets are drawn separately, so the rounds fill a square and not a circle:
            // spread 50 around (100, 200) covers x 50 to 150 and y 150 to 250.
            const double dx = scenRandomRange(-spread, spread);
            const double dy = scenRandomRange(-spread, spread);
            const double at[3] = {b->centre[0] + dx, b->centre[1] + dy, b->centre[2] + 500};
            const double down[3] = {0, 0, -1};
            LaunchOrdnance(b->text.c_str(), at, down);
            ++e->counter;
        } else {
            release();
        }
        break;
    }
    case ScenarioObject::TYPE_FIREPOINT: {
        auto* f = static_cast<ScenarioFirepoint*>(target);
        e->nextTime = t + e->stepDelay;
        // Activate pulled the trigger when the firepoint was picked. The first call after that
        // only sets counter to 1, and the next one, a stepDelay later, lets the trigger go.
        if (e->counter != -1 && e->counter != 0) {
            release();
            // The vehicle is looked up by id again, since it may have been removed while firing.
            // The range test keeps the shift defined.
            if (Vehicle* v = firepointVehicle(f))
                if (f->trigger >= 0 && f->trigger < 32)
                    v->fireState &= ~(1u << f->trigger);
            // An empty handle is what lets Activate take a clone again.
            f->handle = nullptr;
            f->stoId = 0;
        } else {
            e->counter = 1;
        }
        break;
    }
    case ScenarioObject::TYPE_FPSFX: {
        auto* fx = static_cast<ScenarioFPSFX*>(target);
        e->nextTime = t + e->stepDelay;
        if (e->counter == -1) {
            // The length of the burst is drawn once at its start and kept in the event's value:
            // count 5 gives 1 to 5 shots.
            e->value = randNext() % steps(e->count) + 1;
            e->counter = 0;
        }
        if (e->counter < e->value) {
            fx->Fire();
            ++e->counter;
        } else {
            release();
            // All zero means "no place yet" to Fire, so the next burst starts somewhere new.
            fx->x = fx->y = fx->z = 0;
        }
        break;
    }
    default:
        release();
        break;
    }
}

Vehicle* ScenarioManager::firepointVehicle(const ScenarioFirepoint* f) const
{
    auto* sto = dynamic_cast<VehicleSTO*>(f && f->stoId ? stoFind(f->stoId) : nullptr);
    return sto ? sto->GetVehicle() : nullptr;
}

// A non-null handle means a clone is already taken, and the call does nothing until FireEvent
// clears it. Only one clone is drawn; if it has no placed vehicle, no other is tried.
void ScenarioFirepoint::Activate()
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    if (handle)
        return;
    std::vector<ScenarioObject*> clones;
    for (ScenarioObject* o : m->namedObjects)
        if (o->kind == TYPE_CLONE && o->name == text)
            clones.push_back(o);
    if (clones.empty())
        return;
    ScenarioObject* pick = clones[size_t(randNext()) % clones.size()];
    auto* sto = dynamic_cast<VehicleSTO*>(m->PlacedObject(pick));
    Vehicle* v = sto ? sto->GetVehicle() : nullptr;
    if (!v)
        return;
    // Weapon groups and trigger switches out of the record's range write nothing.
    if (group < 0 || group >= 16 || trigger < 0 || trigger >= 32)
        return;
    v->groupElevation[group] = float(aim[0] + scenRandomRange(-float(spread[1]), float(spread[1])));
    v->groupTraverse[group] = float(aim[1] + scenRandomRange(-float(spread[0]), float(spread[0])));
    // Trigger n is bit n of fireState, so trigger 3 sets 0x8. FireEvent clears the same bit
    // through stoId.
    v->fireState |= 1u << trigger;
    stoId = sto->id;
    handle = pick;
}

// A non-zero value plays a passing shot close around the player. Otherwise the shot is an impact
// on the ground or water, with sound and effect, and x, y, z carry its place on to the next shot.
void ScenarioFPSFX::Fire()
{
    const Vehicle* v = persGetPlayerVehicle();
    if (!uiInGame() || !v)
        return;
    auto unit = [] { return double(randNext()) / 32767.0; };
    if (value) {
        static const char* const files[] = {"sounds/bulletby.wav", "sounds/loshot1.wav", "sounds/loshot2.wav",
                                            "sounds/loshot3.wav"};
        const char* file = files[randNext() % 4];
        const double p[3] = {v->position[0] + unit() * 20 - 10, v->position[1] + unit() * 20 - 10,
                             v->position[2] + unit() * 9.9 + 0.1};
        playAt(file, 5.0f, 5.0f, 10.0f, p);
        return;
    }
    if (x == 0 && y == 0 && z == 0) {
        const double w = scenRandomRange(14, 50);
        const double turn = scenRandomRange(-35, 35) * kPi / 180.0;
        const double facing = v->heading + turn;
        // Heading 0 looks along +y, hence sine for x and cosine for y. The first impact lies 14 to
        // 50 away within 35 degrees of the vehicle's heading; later ones wander up to 3 on each
        // axis from the last.
        x = v->position[0] + std::sin(facing) * w;
        y = v->position[1] + std::cos(facing) * w;
        z = v->position[2];
    } else {
        x += scenRandomRange(-3, 3);
        y += scenRandomRange(-3, 3);
    }
    // Starting 50 above with a length of 100, the ray finds surfaces from 50 above to 50 below the
    // last height. A miss plays nothing, but the moved x and y are kept.
    const double above[3] = {x, y, z + 50};
    double from[3];
    physToLocalPosition(from, above);
    const double down[3] = {0, 0, -1};
    const auto& hits = physRayCast(0x800000, 100, from, down, false);
    if (hits.empty())
        return;
    double hit[3];
    physToWorldPosition(hit, hits[0].position);
    x = hit[0], y = hit[1], z = hit[2];
    const bool water = hits[0].geom2 && physGeomHasCategory(hits[0].geom2, PHYS_CAT_WATER);
    static const char* const splash[] = {"sounds/hitwater1.wav", "sounds/hitwater2.wav"};
    static const char* const dirt[] = {"sounds/hitdirt1.wav",      "sounds/hitdirt2.wav",      "sounds/hitdirt3.wav",
                                       "sounds/tex/hground1.wav", "sounds/tex/hground2.wav", "sounds/tex/hground3.wav"};
    const char* file = water ? splash[randNext() % 2] : dirt[randNext() % 6];
    const double p[3] = {x, y, z};
    playAt(file, 1.5f, 5.0f, 25.0f, p);
    if (TransformEffect* group = fxSpawnEffect(water ? "waterhit" : "sandhit", Vec3f{0, 0, 1}, 0, nullptr)) {
        fxSetEffectState(group, 1);
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(x), float(y), float(-z), 1};
        fxSetEffectPosition(group, m);
        fxSetEffectFlags(group, 1);
    }
}
