// Track, brake and turret sounds of a vehicle's effect row.
#include "fx/visdam.h"
#include "fx/fxutil.h"
#include "fx/visdam_local.h"
#include "hud/pers.h"
#include "sound/sndslot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace visdam;

namespace {

// Fills and starts a looping slot whose id goes into field; false when none could be had.
bool startLoop(int32_t& field, const char* name, float pitch, int mode, OBJECT* object, const float offset[3],
               int priority)
{
    // A negative id means no slot was free. The field is then left as it was, so an empty one
    // stays empty and a later call can try again.
    const int id = sndSlotAlloc();
    if (id < 0)
        return false;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, SND_KIND_LOOP);
    sndSlotInitPitch(id, pitch);
    sndSlotInitVolume(id, 1);
    sndSlotSetStartTime(id, now());
    sndSlotSetMode(id, mode);
    sndSlotAttachObject(id, object);
    sndSlotSetPriority(id, priority);
    sndSlotSetOffsetF(id, offset[0], offset[1], offset[2]);
    sndSlotInitMinDistance(id, 10);
    sndSlotInitMaxDistance(id, 100);
    // The slot keeps the field's address, so the field must stay in place for as long as the slot
    // can call back. clearSlotField zeroes it only while it still holds this slot's id.
    sndSlotSetCallbackData(id, &field);
    sndSlotSetEndCallback(id, clearSlotField);
    if (!sndSlotStart(id))
        return false;
    // Stored only after the start succeeded, so a failed start never leaves an id behind that
    // would pass for a playing sound.
    field = id;
    return true;
}

// The rolling or brake sounds at the eight track nodes.
int nodeSounds(VehicleEffectRow* r, int32_t* slots, const char* file, bool on, bool missingEnds)
{
    const Vehicle* v = r->vehicle;
    if (!on) {
        for (int i = 0; i < 8; ++i)
            endSound(slots[i], 0);
        return 1;
    }
    for (int i = 0; i < 8; ++i) {
        // A loop that already plays is only retuned to the vehicle's speed. A new one starts at
        // pitch 1 and gets its speed pitch from the next call.
        if (soundRunning(slots[i])) {
            sndSlotSetPitch(slots[i], visdamSpeedPitch(v));
            continue;
        }
        OBJECT* node = v->vis.trackNodes[i];
        if (!node) {
            // Brake sounds give up at the first missing node, while track sounds skip the gap and
            // go on. Loops started at earlier nodes keep playing either way.
            if (missingEnds)
                return 0;
            continue;
        }
        if (!isDofNode(node))
            return 0;
        // Elements 12 to 14 hold the translation of the 4x4 matrix; the slot's offset takes its z
        // with the sign turned.
        const float* t = node->dof->fromLocal + 12;
        const float offset[3] = {t[0], t[1], -t[2]};
        if (!startLoop(slots[i], file, 1, SND_MODE_OBJECT, node, offset, 2))
            return 0;
    }
    return 1;
}

// What tells one turret sound from another: the row's slot field, the key into the type's sound
// table, the pitch, and whether hand-turned turrets are left silent on other vehicles.
struct TurretSound {
    int32_t* field;
    const char* key;
    float pitch;
    bool handException;
};

bool hasRoot(const Vehicle* v) { return root(v) != nullptr; }

void startTurretSound(const Vehicle* v, int turret, const TurretSound& s, int mode)
{
    // A nonzero field means the loop was started and has not ended, so calling this every frame
    // while the turret moves does not stack up sounds.
    if (*s.field)
        return;
    const auto& names = v->type->turretSounds[turret];
    const auto it = names.find(s.key);
    if (it == names.end() || it->second.empty() || !hasRoot(v))
        return;
    // The sound of a turret cranked by hand is played for the own vehicle only; on others a file
    // name containing this text starts nothing.
    if (s.handException && !isOwn(v) && it->second.find("hand_turret_move") != std::string::npos)
        return;
    char file[96];
    // snprintf returns the length it wanted to write. With the 7 characters of the prefix, a name
    // of up to 88 characters fits; a longer one starts no sound instead of looking up a truncated
    // path.
    if (std::snprintf(file, sizeof file, "sounds\\%s", it->second.c_str()) >= int(sizeof file))
        return;
    OBJECT* r = root(v);
    const float offset[3] = {r->matrix[12], r->matrix[13], r->matrix[14]};
    startLoop(*s.field, file, s.pitch, mode, r, offset, 4);
}

// The movement of a turret angle this frame and the threshold it must pass.
bool turretMoves(const Vehicle* v, int turret, bool elevation, float* movement, float* threshold)
{
    // The own vehicle compares the simulation's current and previous mount angles. A change of
    // 0.0005 passes the traverse threshold of 0.0001 but not the elevation threshold of 0.001.
    if (isOwn(v)) {
        const VehicleMountState& m = v->modelData->fm.mount;
        const float cur = elevation ? m.elevation[turret] : m.traverse[turret];
        const float prev = elevation ? m.prevElevation[turret] : m.prevTraverse[turret];
        *threshold = elevation ? 0.001f : 0.0001f;
        *movement = std::fabs(cur - prev);
    } else {
        // Other vehicles compare against the angles that visdamUpdate stores at its end. The
        // turret sounds therefore have to run before visdamUpdate in a frame, or both values are
        // equal and the turret seems to stand still.
        const float cur = elevation ? v->groupElevation[turret] : v->groupTraverse[turret];
        const float prev = elevation ? v->vis.prevElevation[turret] : v->vis.prevTraverse[turret];
        *threshold = elevation ? 0.001f : 0.0001f;
        *movement = std::fabs(std::fabs(cur) - std::fabs(prev));
        if (*movement < 0.0001f)
            *movement = 0;
    }
    // An infinite or NaN angle counts as no movement, so a bad value stops the sound instead of
    // holding it on.
    if (!std::isfinite(*movement))
        *movement = 0;
    return *movement > *threshold;
}

// The player has left the turret's crew position: its sounds stop without their trail.
bool leftPosition(const Vehicle* v, int turret)
{
    // Turret indexes are compared directly with crew positions, so in the own vehicle only the
    // turret the player is seated at can sound. For other vehicles this is always false.
    return isOwn(v) && persGetCrewPosition() != turret;
}

} // namespace

// Maps speed linearly from the type's first speed range to its first pitch range. With speeds 0 to
// 20 and pitches 0.8 to 1.2, a speed of 10 gives 1.0. Nothing clamps the result: a speed of 30
// gives 1.4.
float visdamSpeedPitch(const Vehicle* v)
{
    if (!v || !v->type)
        return 1.0f;
    const float start = v->type->engineSpeedStart[0], end = v->type->engineSpeedEnd[0];
    // An empty or reversed speed range would divide by zero or turn the slope round, so it gives
    // the neutral pitch.
    if (end - start < 0.0001f)
        return 1.0f;
    // The own vehicle's simulated motion, not the last one its record was sent.
    double u[3];
    fxVehicleVelocity(v, u);
    const double speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float p0 = v->type->enginePitchStart[0], p1 = v->type->enginePitchEnd[0];
    return float((1.0 - (end - speed) / (end - start)) * (p1 - p0) + p0);
}

int visdamTrackSounds(int32_t row, int moving)
{
    VehicleEffectRow* r = rowWithVehicle(row);
    if (!r || !r->vehicle->type || !r->vehicle->type->hasTreadSound)
        return 0;
    const Vehicle* v = r->vehicle;
    if (isOwn(v)) {
        // The own vehicle's track sounds are held back for the first 3 seconds after its spawn,
        // and while no spawn time is set. The signed difference stays right when the millisecond
        // clock wraps.
        const uint32_t start = v->modelData->spawnTime;
        if (!start || int32_t(gmlpFrameTime - start) < 3000)
            return 0;
    }
    return nodeSounds(r, r->trackSounds, v->type->rollSound, moving != 0, false);
}

// Plays the same loops as visdamTrackSounds, then moves the running ones to the secondary loop
// kind. This is repeated on every call because startLoop gives a new slot the ordinary kind.
int visdamTrackSoundsRemote(int32_t row, int moving)
{
    const int result = visdamTrackSounds(row, moving);
    if (VehicleEffectRow* r = rowWithVehicle(row))
        for (int32_t id : r->trackSounds)
            if (soundRunning(id))
                sndSlotSetKind(id, SND_KIND_LOOP_SECONDARY);
    return result;
}

int visdamBrakeSounds(int32_t row, int on)
{
    VehicleEffectRow* r = rowWithVehicle(row);
    if (!r || !r->vehicle->type || !r->vehicle->type->hasBrakeSound)
        return 0;
    return nodeSounds(r, r->brakeSounds, r->vehicle->type->brakeSound, on != 0, true);
}

void visdamTurretSounds(int32_t row, int turret)
{
    VehicleEffectRow* r = rowWithVehicle(row);
    if (!r || turret < 0 || turret >= VISDAM_TURRETS || !r->vehicle->type)
        return;
    Vehicle* v = r->vehicle;
    // This comes before the movement test, so a turret that still turns after the player has
    // changed seats falls silent at once.
    if (leftPosition(v, turret)) {
        stopSound(r->turretTraverseSound[turret], true);
        stopSound(r->turretGeneralSound[turret], true);
        return;
    }
    float movement, threshold;
    if (turretMoves(v, turret, false, &movement, &threshold)) {
        // The own turret is heard flat, without a place in the world; another vehicle's turret
        // sounds from the object it is attached to.
        const int mode = isOwn(v) ? SND_MODE_FLAT : SND_MODE_OBJECT;
        startTurretSound(v, turret, {&r->turretTraverseSound[turret], "turrettraverse", 0.9f, true}, mode);
        startTurretSound(v, turret, {&r->turretGeneralSound[turret], "turretgeneral", 1.0f, false}, mode);
    } else {
        stopSound(r->turretTraverseSound[turret], false);
        stopSound(r->turretGeneralSound[turret], false);
    }
}

// The elevation counterpart of visdamTurretSounds, with one loop instead of two and the coarser
// elevation threshold.
void visdamTurretElevateSound(int32_t row, int turret)
{
    VehicleEffectRow* r = rowWithVehicle(row);
    if (!r || turret < 0 || turret >= VISDAM_TURRETS || !r->vehicle->type)
        return;
    Vehicle* v = r->vehicle;
    if (leftPosition(v, turret)) {
        stopSound(r->turretElevateSound[turret], true);
        return;
    }
    float movement, threshold;
    if (turretMoves(v, turret, true, &movement, &threshold))
        startTurretSound(v, turret, {&r->turretElevateSound[turret], "turretelevate", 1.0f, true},
                         isOwn(v) ? SND_MODE_FLAT : SND_MODE_OBJECT);
    else
        stopSound(r->turretElevateSound[turret], false);
}

// Called per frame for a row. Only ground and sea vehicles get turret sounds, and turrets whose
// sound table is empty are skipped before any movement is worked out.
void visdamUpdateTurretSounds(int32_t row)
{
    VehicleEffectRow* r = rowWithVehicle(row);
    if (!r || !r->vehicle->type)
        return;
    Vehicle* v = r->vehicle;
    const int category = v->type->Type;
    if (category != VEH_TYPE_GROUND && category != VEH_TYPE_SEA)
        return;
    for (int i = 0; i < VISDAM_TURRETS; ++i) {
        if (v->type->turretSounds[i].empty())
            continue;
        visdamTurretSounds(row, i);
        visdamTurretElevateSound(row, i);
    }
}
