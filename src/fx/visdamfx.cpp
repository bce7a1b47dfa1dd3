// Vehicle state effects: emitter states and their nodes, effect-wanted markers, engine and siren
// sounds, the crash explosion.
#include "core/dbg.h"
#include "core/world.h"
#include "fx/fx_local.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "fx/fxutil.h"
#include "fx/visdam.h"
#include "fx/visdam_local.h"
#include "sound/sndslot.h"
#include "veh/vehcomm.h"
#include "world/dof.h"
#include "world/trncd.h"

#include <cmath>
#include <cstdio>

using namespace visdam;

namespace {

// Tests a vertical line from 100 below the point to 100 above it. The ends are offset in double
// precision before they are turned into render floats.
bool lineTestHits(const double world[3])
{
    Vec3f a, b;
    worldToRender(&a, Vec3d{world[0], world[1], world[2] - 100.0});
    worldToRender(&b, Vec3d{world[0], world[1], world[2] + 100.0});
    float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    return trncdLineOfSight(from, to, nullptr) != 0;
}
VisdamLineTest g_lineTest = lineTestHits;

const char* typeText(const Vehicle* v) { return v->type->description; }

// A node an emitter state names, looked up once. A missing one is a data error: it is logged once
// per vehicle and state, and the effect stays off rather than stopping the game.
OBJECT* requiredNode(Vehicle* v, OBJECT*& cache, const VehicleStateDef* d, const char* what)
{
    // Only a found node is cached. After a miss the pointer stays null, so the look-up runs again
    // on the next call even though the message doesn't repeat.
    if (!cache)
        cache = findEffectNode(v, d->nodeName);
    if (!cache) {
        // The bit is the state's index in the type's table, taken modulo 64; states 64 apart would
        // share one message.
        const uint64_t bit = uint64_t(1) << ((d - v->type->states) & 63);
        if (!(v->vis.missingNodes & bit)) {
            v->vis.missingNodes |= bit;
            dbgMessage(DBG_VEHICLE, 1, "State %s, %s, unable to find dof %s, Vehicle type = %s", d->name, what,
                       d->nodeName, typeText(v));
        }
    }
    return cache;
}

// A missing exhaust or tread-dust node is only logged; the look-up runs again next time.
OBJECT* optionalNode(Vehicle* v, OBJECT*& cache, const VehicleStateDef* d)
{
    if (!cache)
        cache = findEffectNode(v, d->nodeName);
    if (!cache)
        dbgMessage(DBG_VEHICLE, 1, "State %s, exhaust smoke, unable to find dof %s, Vehicle type = %s", d->name,
                   d->nodeName, typeText(v));
    return cache;
}

// Has an effect on the own vehicle only, so callers needn't test for it.
void setOwnFire(Vehicle* v)
{
    if (isOwn(v))
        v->modelData->fireFlag = 1;
}

// Sounds hang on the hit map node where the model has one, otherwise on the root.
OBJECT* soundAnchor(const Vehicle* v)
{
    return v->objectData && v->objectData->hitMap ? v->objectData->hitMap : root(v);
}

void startEngineSounds(Vehicle* v, int engine)
{
    const VehicleType* t = v->type;
    for (int k = 0; k < 4; ++k) {
        // Each engine owns four consecutive slots: engine 1 has 4 to 7. The reference matters,
        // since the field's address is given to the sound as callback data and must stay valid
        // while it runs.
        int32_t& field = v->soundSlots[engine * 4 + k];
        // Makes repeated calls harmless: running sounds are passed over, and one that failed to
        // start is tried again.
        if (!t->engineSound[k][0] || soundRunning(field))
            continue;
        // The engine's place comes from its fire emitter node, which smokeState looks up when it
        // handles subtype 10. Until that has happened the engine stays silent.
        OBJECT* node = v->vis.engineFireNode[engine];
        float p[3];
        if (!isDofNode(node) || dofGetWorldFrame(node, nullptr, p, nullptr) != 0)
            continue;
        const OBJECT* r = root(v);
        const float off[3] = {p[0] - r->matrix[12], p[1] - r->matrix[13], p[2] - r->matrix[14]};
        // A node practically at the root is taken as having no engine position, and no sound is
        // started for it.
        if (std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]) <= 0.01f)
            continue;
        const int id = sndSlotAlloc();
        if (id < 0)
            continue;
        sndSlotSetName(id, t->engineSound[k]);
        sndSlotInitPitch(id, 1);
        sndSlotInitVolume(id, 1);
        sndSlotSetOffsetF(id, off[0], off[1], off[2]);
        sndSlotSetKind(id, isOwn(v) ? SND_KIND_LOOP : SND_KIND_LOOP_SECONDARY);
        sndSlotSetPriority(id, 5);
        sndSlotAttachObject(id, soundAnchor(v));
        sndSlotSetMode(id, SND_MODE_OBJECT);
        sndSlotSetCallbackData(id, &field);
        sndSlotSetEndCallback(id, resetSlotField);
        sndSlotSetFlags(id, SND_SLOT_SUPPRESS_AMBIENCE);
        // Aircraft engines carry about twice as far as those of ground and sea vehicles. Other
        // types keep the slot's own distances.
        if (t->Type == VEH_TYPE_AIR) {
            sndSlotInitMinDistance(id, 100);
            sndSlotInitMaxDistance(id, 3218);
        } else if (t->Type == VEH_TYPE_GROUND || t->Type == VEH_TYPE_SEA) {
            sndSlotInitMinDistance(id, 25);
            sndSlotInitMaxDistance(id, 1609);
        }
        // The id is recorded only after a successful start, so the field doesn't name a sound that
        // never ran.
        if (sndSlotStart(id))
            field = id;
    }
}

void engineSoundPitch(Vehicle* v, int engine)
{
    const VehicleType* t = v->type;
    int32_t* slots = &v->soundSlots[engine * 4];
    // The first sound stands for the engine: without it the pitch isn't touched.
    if (!soundRunning(slots[0]))
        return;
    const double speed = std::sqrt(v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                                   v->velocity[2] * v->velocity[2]);
    const float start = t->engineSpeedStart[engine], end = t->engineSpeedEnd[engine];
    const float p0 = t->enginePitchStart[engine], p1 = t->enginePitchEnd[engine];
    if (speed < start) {
        // Speeds from start to end map linearly to p0 to p1. With 10 to 30 and pitches 1 to 1.5, a
        // speed of 20 gives 1.25. The width test avoids dividing by a range of almost zero.
        sndSlotSetPitch(slots[0], p0);
    } else if (speed < end && end - start >= 0.0001f) {
        const float pitch = float((1.0 - (end - speed) / (end - start)) * (p1 - p0) + p0);
        for (int k = 0; k < 4; ++k)
            if (soundRunning(slots[k]))
                sndSlotSetPitch(slots[k], pitch);
    }
    v->vis.pitchStamp = now();
}

void siren(Vehicle* v, int value, int previous)
{
    int32_t& slot = v->vis.sirenSlot;
    // Acts on changes only: 0 to nonzero starts the siren, nonzero to 0 ends it, and a steady
    // value does nothing. The slot test prevents a second loop over a running one.
    if (value != 0 && previous == 0 && !soundRunning(slot)) {
        const int id = sndSlotAlloc();
        if (id < 0)
            return;
        sndSlotSetName(id, v->type->sirenSound);
        sndSlotSetPriority(id, 5);
        sndSlotSetKind(id, SND_KIND_LOOP_SECONDARY);
        sndSlotSetOffsetF(id, 0, 0, 0);
        sndSlotAttachObject(id, soundAnchor(v));
        sndSlotSetMode(id, SND_MODE_OBJECT);
        sndSlotInitMaxDistance(id, 1609);
        sndSlotInitMinDistance(id, 100);
        sndSlotSetCallbackData(id, &slot);
        sndSlotSetEndCallback(id, clearSlotField);
        sndSlotSetFlags(id, SND_SLOT_SUPPRESS_AMBIENCE);
        sndSlotInitVolume(id, 1);
        sndSlotInitPitch(id, 1);
        if (sndSlotStart(id))
            slot = id;
    } else if (value == 0 && previous != 0) {
        endSound(slot, 0);
    }
}

int smokeState(Vehicle* v, const VehicleStateDef* d, int value, int previous)
{
    VehicleVisualState& s = v->vis;
    const int n = d->number, m = d->secondNumber;
    // State numbers count from 1 and the arrays from 0, so 0 means no emitter and must leave
    // before the n - 1 below.
    if (n == 0)
        return 0;
    switch (d->StateSubType) {
    case 6:
        visdamExhaustState(v, d, value, previous);
        break;
    case 7:
        s.oilLeak[n - 1] = value;
        requiredNode(v, s.oilLeakNode[n - 1], d, "oil leak smoke");
        break;
    case 8:
        s.fuelLeak[n - 1] = value;
        requiredNode(v, s.fuelLeakNode[n - 1], d, "fuel leak smoke");
        break;
    case 10:
        s.engineFire[n - 1] = value;
        requiredNode(v, s.engineFireNode[n - 1], d, "engine fire smoke");
        // An engine fire raises the own vehicle's fire flag except in aircraft; a fuel fire raises
        // it for every type.
        if (value != 0 && v->type->Type != VEH_TYPE_AIR)
            setOwnFire(v);
        break;
    case 11:
        s.fuelFire[n - 1] = value;
        requiredNode(v, s.fuelFireNode[n - 1], d, "fuel fire emitter smoke");
        if (value != 0)
            setOwnFire(v);
        break;
    case 9:
        // Glycol leaks are indexed by engine and outlet, so the second number must be set as well.
        if (m == 0)
            break;
        s.glycolLeak[n - 1][m - 1] = value;
        requiredNode(v, s.glycolNode[n - 1][m - 1], d, "glycol leak smoke");
        break;
    case 12:
        s.wingVortex[n - 1] = value;
        requiredNode(v, s.wingVortexNode[n - 1], d, "wingtip vortex smoke");
        break;
    case 15:
        // Latches: the first value of 1 fixes the start time and kind, and later values neither
        // restart nor end the fire here.
        if (!s.tankFireActive && value == 1) {
            setOwnFire(v);
            s.tankFireActive = 1;
            s.tankFireStart = now();
            s.tankFireKind = n;
        }
        break;
    case 20:
        // The value is stored only when the node exists and the value has changed.
        if (optionalNode(v, s.treadDustNode[n - 1], d) && value != previous)
            s.treadDust[n - 1] = value;
        break;
    }
    return 0;
}

} // namespace

// Null brings back the built-in vertical test.
void visdamSetLineTest(VisdamLineTest test) { g_lineTest = test ? test : lineTestHits; }

int visdamDofState(Vehicle* v, const VehicleStateDef* d, int value);

int visdamUpdateStateEffects(Vehicle* v, const VehicleStateDef* d, int value, int previous)
{
    if (!v || !d || !v->type)
        return 0;
    switch (d->StateType) {
    case 1:
        return visdamDofState(v, d, value);
    case 2:
        return smokeState(v, d, value, previous);
    case 4:
        // A crash request is only ever set here, so a later 0 doesn't withdraw it;
        // visdamEffectMarkers acts on it. The riders' flag below follows the value both ways.
        if (d->StateSubType == 18 && value == 1) {
            setOwnFire(v);
            v->vis.crashRequested = 1;
        } else if (d->StateSubType == 19) {
            v->vis.ejectRiders = value == 1;
        }
        return 0;
    }
    return 0;
}

int visdamExhaustState(Vehicle* v, const VehicleStateDef* d, int value, int previous)
{
    const int e = d->number - 1;
    if (e < 0)
        return 1;
    if (e >= VISDAM_EMITTERS)
        return 0;
    VehicleVisualState& s = v->vis;
    OBJECT*(&pair)[2] = s.exhaustNodes[e];
    // The pair fills over successive calls. The first call finds one node and returns even on
    // success; a later one finds the second from its own state's node name and goes on. No flag
    // changes before both are known.
    if (!pair[0]) {
        optionalNode(v, pair[0], d);
        return 0;
    }
    if (!pair[1]) {
        optionalNode(v, pair[1], d);
        if (!pair[1])
            return 0;
    }
    // After an engine start the exhaust is forced on for 2000 ms whatever the state's value, then
    // switched off. Every flag change also stops the running exhaust effect.
    if (s.engineStartTime) {
        if (now() - s.engineStartTime > 2000) {
            s.exhaustFlag[e] = 0;
            visdamStopExhaust(v->visDamageId);
            // The start time is shared by all emitters, but each call clears just one flag. It is
            // reset only when every flag is 0; otherwise the remaining engines would miss their
            // switch-off.
            bool all = true;
            for (int32_t f : s.exhaustFlag)
                all = all && f == 0;
            if (all)
                s.engineStartTime = 0;
        } else if (!s.exhaustFlag[e]) {
            s.exhaustFlag[e] = 1;
            visdamStopExhaust(v->visDamageId);
        }
    } else if (value != previous) {
        s.exhaustFlag[e] = value;
        visdamStopExhaust(v->visDamageId);
    }
    return 0;
}

int visdamSoundState(Vehicle* v, const VehicleStateDef* d, int value, int previous)
{
    if (!v || !d || !v->type || !v->objectData)
        return 0;
    const VehicleType* t = v->type;
    if (visdamValidFromServer(v)) {
        // A destroyed vehicle counts as switched off, which silences its engines and siren
        // whatever value arrives.
        int val = isDestroyed(v) ? 0 : value;
        if (d->StateSubType == 13) {
            const int engine = d->number - 1;
            if (isOwn(v)) {
                const float f = val == 1 ? 1.0f : 0.0f;
                // Both factors are set from whichever engine's state is being handled.
                v->vis.ownEngineFactor[0] = v->vis.ownEngineFactor[1] = f;
            }
            // Called each time while the value is 1, not just on the change; pitch follows
            // afterwards so that a sound started now gets it at once.
            if (val == 1)
                startEngineSounds(v, engine);
            engineSoundPitch(v, engine);
            if ((isDestroyed(v) || val == 0) && previous != 0) {
                if (t->Type == VEH_TYPE_SEA)
                    visdamStopWake(v->visDamageId);
                for (int k = 0; k < 4; ++k)
                    endSound(v->soundSlots[engine * 4 + k], -1);
            }
        }
        // Starts the exhaust burst that visdamExhaustState times. Without VISDAM_UPDATED no start
        // is stamped, so the value counts as already present.
        if (val != 0 && previous == 0 && (v->vis.status & VISDAM_UPDATED))
            v->vis.engineStartTime = now();
        if (t->Type == VEH_TYPE_GROUND) {
            // Compared as a square, which saves the root: the track sounds count as moving above a
            // speed of 1.
            const double v2 = v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                              v->velocity[2] * v->velocity[2];
            if (isOwn(v))
                visdamTrackSounds(v->visDamageId, v2 > 1);
            else
                visdamTrackSoundsRemote(v->visDamageId, v2 > 1);
        }
        if (d->StateSubType == 16)
            siren(v, val, previous);
    } else if (d->StateSubType == 16) {
        // Without valid server data only the siren is handled, and it takes the value as it comes,
        // without the test for a destroyed vehicle.
        siren(v, value, previous);
    }
    if (t->Type == VEH_TYPE_GROUND || t->Type == VEH_TYPE_SEA)
        visdamUpdateTurretSounds(v->visDamageId);
    return 0;
}

void visdamEffectMarkers(Vehicle* v)
{
    if (!v || !root(v))
        return;
    VehicleVisualState& s = v->vis;
    // A hulk has only its own smoke; the emitter markers below are left as they stand.
    if (v->markFlags & VEH_MARK_HULK) {
        visdamHulkSmoke(v->visDamageId);
        return;
    }
    // A marker of 0 means no effect and -1 means one is wanted. Any other value is kept while the
    // state is on, so repeated calls don't ask for a second effect.
    auto follow = [](int32_t& marker, int32_t state) {
        if (state && marker == 0)
            marker = -1;
        else if (!state)
            marker = 0;
    };
    for (int e = 0; e < VISDAM_EMITTERS; ++e) {
        follow(s.engineFireMarker[e], s.engineFire[e]);
        // The oil marker is only cleared here and not requested, unlike its neighbours.
        if (!s.oilLeak[e])
            s.oilLeakMarker[e] = 0;
        for (int k = 0; k < VISDAM_GLYCOL_OUTLETS; ++k)
            follow(s.glycolMarker[e][k], s.glycolLeak[e][k]);
    }
    if (s.crashRequested == 1) {
        // The request stays set, so this latch keeps the explosion to one. The destroyed status
        // and the hidden node are applied again on each call.
        if (!s.crashDone) {
            s.crashDone = 1;
            if (v->type->Type != VEH_TYPE_SEA)
                visdamCrashExplosion(v);
        }
        v->status |= VEH_STATUS_DESTROYED;
        if (s.crashHiddenNode)
            obtreeHide(s.crashHiddenNode);
    }
    for (int e = 0; e < VISDAM_EMITTERS; ++e) {
        follow(s.fuelLeakMarker[e], s.fuelLeak[e]);
        int32_t(&f)[3] = s.fuelFireMarker[e];
        // The first of the three markers stands for the group: it decides whether the fires are
        // stopped or newly requested.
        if (f[0] != 0 && !s.fuelFire[e]) {
            f[0] = f[1] = f[2] = 0;
            visdamStopFuelFires(v->visDamageId);
        } else if (s.fuelFire[e] && f[0] == 0) {
            for (int32_t& k : f)
                if (k == 0)
                    k = -1;
        }
    }
}

void visdamCrashExplosion(Vehicle* v)
{
    if (!v || !v->type)
        return;
    // Must come before the crash sound is set up, so that the vehicle's old sounds are gone and
    // their slots are free for it.
    sndSlotFreeVehicleSounds(v);
    if (v->type->Type == VEH_TYPE_AIR) {
        bool explode;
        if (isOwn(v)) {
            const double* sv = v->modelData->state.velocity;
            explode = !(sv[0] > 0.0001) && !(sv[1] > 0.0001) && !(sv[2] > 0.0001);
        } else {
            // Other aircraft explode only if the vertical test finds something within 100 above or
            // below them.
            explode = g_lineTest(v->position);
        }
        if (explode) {
            const int record = fxExplosionAlloc();
            // Without a free record the crash sound is dropped as well.
            if (record < 0)
                return;
            // The own vehicle's velocity is read from its simulation state, others' from the
            // vehicle record.
            const double* vel = isOwn(v) ? v->modelData->state.velocity : v->velocity;
            fxExplosionSetPosition(record, v->position[0], v->position[1], v->position[2]);
            fxExplosionSetCharge(record, 2.5e8);
            fxExplosionSetMode(record, FXE_CRASH);
            fxExplosionSetVehicle(record, v);
            fxExplosionSetMotion(record, float(vel[0]), float(vel[1]), float(vel[2]));
            fxExplosionSetStartTime(record, fxNow());
            fxExplode(record);
        }
    }
    // The explosion above still takes place; a player who has bailed out just doesn't get the
    // crash sound of his own vehicle.
    if (isOwn(v) && vehHasBailedOut())
        return;
    const int id = sndSlotAlloc();
    if (id < 0)
        return;
    sndSlotSetName(id, "sounds\\crashexp.wav");
    sndSlotSetPriority(id, 5);
    sndSlotSetKind(id, SND_KIND_ONCE_SECONDARY);
    sndSlotInitPitch(id, 1);
    sndSlotInitVolume(id, 1);
    sndSlotSetFlags(id, SND_SLOT_SUPPRESS_AMBIENCE);
    // Placed in the world rather than attached to the vehicle, so it stays where the crash
    // happened. The id isn't kept, as the sound plays once.
    sndSlotSetMode(id, SND_MODE_WORLD);
    sndSlotSetPosition(id, v->position[0], v->position[1], v->position[2]);
    sndSlotInitMaxDistance(id, 10000);
    sndSlotInitMinDistance(id, 100);
    sndSlotStart(id);
}
