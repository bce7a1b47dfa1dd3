// Weapon effects: what a projectile's hits, splashes, flight and explosion show and sound like.
// The effect queue's handlers run here on the main thread.
#include "weap/weapfx.h"

#include "app/gmlp.h"
#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/rand.h"
#include "fx/datafx.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "fx/fxutil.h"
#include "ml/mlground.h"
#include "net/client.h"
#include "net/online.h"
#include "net/sto.h"
#include "nurl/nurl.h"
#include "phys/phys.h"
#include "sound/sndslot.h"
#include "veh/fmammo.h"
#include "veh/fmatmos.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "world/ob.h"

#include <cmath>
#include <cstring>
#include <strings.h>

// Turns projectile events into placed effects, sounds, decals, scorch marks and smoke objects.
// weapfxPlayEntry takes a queued event, settles which projectile record to use and hands it to the
// handler for its kind; hits then branch by what was struck, and explosions end in a physics blast
// as well. Sounds are set up from kSounds through takeSlot. Handlers keep their progress in the
// projectile itself (soundSlot, trailStarted, flyByPlayed), so repeated events do not start the
// same thing twice. Fly-bys, explosions and smoke stamp weapLastCombatTime with the frame clock.
// The mounted weapon sounds at the end are called directly and keep their slot ids in the mount.
int32_t weapLastCombatTime = 0;

namespace {

// While set, this receives the decal request of weapfxBulletImpact in place of fxDecalAdd, and its
// result decides the return value.
weapfxDecalFn g_decalHook = nullptr;

// Indexed by the weapfxS_ constants, so the row order must follow theirs. A row with a null name
// depends on its caller to pass one.
const weapfxSoundRow kSounds[weapfxS_COUNT] = {
    {nullptr, 1, SND_KIND_ONCE_SECONDARY, SND_MODE_WORLD, 10, 50, 0},
    {nullptr, 1, SND_KIND_ONCE_SECONDARY, SND_MODE_WORLD, 10, 50, 0},
    {nullptr, 1, SND_KIND_ONCE_SECONDARY, SND_MODE_WORLD, 10, 1069, 0},
    {nullptr, 1, SND_KIND_ONCE_SECONDARY, SND_MODE_WORLD, 10, 100, 0},
    {nullptr, 1, SND_KIND_ONCE, SND_MODE_WORLD, 5, 100, 0},
    {"sounds\\3dbomb.wav", 1, SND_KIND_LOOP_SECONDARY, SND_MODE_ORDNANCE, 20, 8000, SND_SLOT_START_NOW},
    {"sounds\\torp_loop.wav", 1, SND_KIND_LOOP_SECONDARY, SND_MODE_ORDNANCE, 20, 1000, 0},
    {nullptr, 7, SND_KIND_ONCE_SECONDARY, SND_MODE_WORLD, 100, 3218, SND_SLOT_START_NOW},
    {nullptr, 5, SND_KIND_ONCE_SECONDARY, SND_MODE_WORLD, 100, 3218, SND_SLOT_START_NOW},
    {nullptr, 8, SND_KIND_LOOP, SND_MODE_FLAT, SND_DEFAULT_MIN_DISTANCE, SND_DEFAULT_MAX_DISTANCE, 0},
    {nullptr, 6, SND_KIND_ONCE, SND_MODE_FLAT, SND_DEFAULT_MIN_DISTANCE, SND_DEFAULT_MAX_DISTANCE, 0},
};

// The first index is 0 for subsonic and 1 for supersonic rounds, the second is the size class
// found by weapfxFlyByCrack less one.
const char* const kFlyBy[2][3] = {
    {"sounds\\loshot1.wav", "sounds\\loshot2.wav", "sounds\\loshot3.wav"},
    {"sounds\\hishot1.wav", "sounds\\hishot2.wav", "sounds\\hishot3.wav"},
};
const char* const kWood[3] = {"sounds\\hitwood1.wav", "sounds\\hitwood2.wav", "sounds\\hitwood3.wav"};
// Up has a negative z here because the render frame's z axis runs opposite to the world's, where
// height is positive.
const Vec3f kUp{0, 0, -1};

int32_t fxClockMs() { return int32_t(gmlpFrameTime); }

// A missing vehicle or type gives 0, so callers can compare categories without a null check of
// their own.
int fxCategoryOf(const Vehicle* v) { return v && v->type ? v->type->Type : 0; }

// The -1 for a missing projectile or type is relied on: weapfxWaterHit has a case for it and
// weapfxFlyByCrack leaves on any negative kind.
int kindOf(const weapAmmo* a) { return a && a->type ? a->type->kind : -1; }

bool isExplosive(const weapAmmoType* t) { return t->explosive > 0.0001f; }

double speedSq(const double v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// A taken slot filled from its row; -1 when none is free. A null name leaves the slot nameless,
// so its start frees it and nothing plays.
int takeSlot(int row, const char* name, float volume, float pitch, const double at[3])
{
    const weapfxSoundRow& r = kSounds[row];
    const int id = sndSlotAlloc();
    if (id < 0)
        return -1;
    // The caller's name wins over the row's.
    if (const char* n = name ? name : r.name)
        sndSlotSetName(id, n);
    sndSlotSetKind(id, r.kind);
    sndSlotSetMode(id, r.mode);
    sndSlotSetPriority(id, r.priority);
    sndSlotInitVolume(id, volume);
    sndSlotInitPitch(id, pitch);
    sndSlotInitMinDistance(id, r.minDistance);
    sndSlotInitMaxDistance(id, r.maxDistance);
    if (r.flags)
        sndSlotSetFlags(id, r.flags);
    // Without a position the caller has to tie the slot to a record or an object afterwards, as
    // followingSound and mountSound do.
    if (at)
        sndSlotSetPosition(id, at[0], at[1], at[2]);
    return id;
}

// Returns 0 when the sound started, 1 when no slot was free and 2 when the start failed.
int play(int row, const char* name, float volume, float pitch, const double at[3])
{
    const int id = takeSlot(row, name, volume, pitch, at);
    if (id < 0)
        return 1;
    return sndSlotStart(id) ? 0 : 2;
}

// Maps a unit random number to a pitch between 0.6 and 1.0: 0 gives 0.6, 0.5 gives 0.8 and 1 gives
// 1.0.
float randomPitch() { return 0.8f + 0.2f * (2.0f * persRandomUnit() - 1.0f); }

// The contact point in the world: its local point through the object, else its point as given.
void contactWorld(double out[3], const trncdSegmentHit* c)
{
    // This point is in the render frame; worldOf turns it into world coordinates at the end.
    float r[3];
    // Going through the object's present matrix keeps the point on an object that has moved since
    // the contact was recorded.
    if (c->object)
        weapmath::xformPoint(r, c->object->matrix, c->local);
    else
        std::memcpy(r, c->point, sizeof r);
    weapmath::worldOf(out, r);
}

// The struck face's normal turned by its object (render frame); false without face normals.
bool faceNormal(float out[3], const trncdSegmentHit* c)
{
    OBJECT* o = c ? c->object : nullptr;
    // On failure out is left untouched, which lets weapfxBulletImpact preset a default normal and
    // ignore the result.
    if (!o || c->triangle < 0 || c->triangle >= o->triangleCount)
        return false;
    // A model file's objects come without face normals: they are made at the first hit.
    if (!o->faceNormals && !obComputeFaceNormals(o))
        return false;
    // Three floats are stored per triangle, so triangle 5 starts at index 15.
    const float* n = o->faceNormals + 3 * c->triangle;
    const float* m = o->matrix;
    // Only the matrix's rotation part is applied, since a direction must not take on the object's
    // translation.
    for (int i = 0; i < 3; ++i)
        out[i] = n[0] * m[i] + n[1] * m[4 + i] + n[2] * m[8 + i];
    return true;
}

// Points back along the flight path, in the render frame, with a length of about scale. Reversing
// the direction and flipping z cancel out for the third component, so it keeps its sign: a round
// falling at (0, 0, -100) gives (0, 0, -1), which is kUp.
Vec3f negatedVelocity(const weapAmmo* a, float scale)
{
    Vec3f d{float(-a->velocity[0]), float(-a->velocity[1]), float(a->velocity[2])};
    fxNormalizeFast(&d);
    return {d.x * scale, d.y * scale, d.z * scale};
}

// A surface whose material carries hit sounds, and wood, by the struck object's names.
bool materialSurface(const OBJECT* o)
{
    return o && o->materialName && fxMaterialHasSounds(o->materialName);
}
bool woodSurface(const trncdSegmentHit* c)
{
    // The contact's own flag settles it first; otherwise any surface name containing "wood", in
    // upper or lower case, counts.
    if (c->flags & weapHC_WOOD)
        return true;
    const char* s = c->object ? mlObjectSurfaceName(c->object) : nullptr;
    return s && strcasestr(s, "wood");
}

// Binds the emitters of group that run the named particle to a fresh copy made by edit.
template <typename Edit> void bindCopies(TransformEffect* group, const char* particle, Edit edit)
{
    DataFx* data = fxGetDataFx();
    if (!data)
        return;
    for (EffectEmitter* e : group->emitters) {
        // The first empty emitter ends the search, so later ones are not looked at.
        if (!e || !e->definition)
            break;
        if (e->definition->name != particle)
            continue;
        // Each matching emitter gets its own copy, because editing the shared definition would
        // change the other effects that use it.
        ParticleDef* copy = data->copyParticleDef(particle);
        if (!copy)
            return;
        edit(copy);
        e->rebind(copy);
    }
}

void place(const char* name, const Vec3f& direction, const double at[3]) { fxSpawnPlacedEffect(name, direction, at); }

} // namespace

void weapfxSetDecalHookForTest(weapfxDecalFn fn) { g_decalHook = fn; }

// A row outside the table gives row 0 rather than reading past the end.
const weapfxSoundRow& weapfxSoundTable(int row) { return kSounds[row < 0 || row >= weapfxS_COUNT ? 0 : row]; }

// ---- water -------------------------------------------------------------------------------------

bool weapfxIsWaterSurface(const OBJECT* object)
{
    if (!object)
        return false;
    if (weapIsWaterSurface(object))
        return true;
    // A surface not recognised directly can still count as water by its rolling value. A nonzero
    // result from the lookup means there is no value to judge.
    float rolling = 0;
    if (mlGetGroundProperties(nullptr, nullptr, nullptr, nullptr, &rolling, nullptr, const_cast<OBJECT*>(object), 0))
        return false;
    // The answer depends on the player's vehicle, not just on the object. A vehicle without a type
    // gives no answer, while having no vehicle at all falls through to the last test.
    const Vehicle* own = playerGetVehicle();
    if (own && !own->type)
        return false;
    // For a player in a sea vehicle water is marked by a rolling value of 1, otherwise by 199;
    // both are floats, hence the narrow bands.
    if (fxCategoryOf(own) == VEH_TYPE_SEA)
        return rolling > 0.999f && rolling < 1.001f;
    return rolling > 198.99f && rolling < 199.001f;
}

// ---- sounds --------------------------------------------------------------------------------------

int weapfxImpactSound(const double point[3], double energy, const char* record)
{
    const char* sound = nullptr;
    float least = 0, full = 0;
    // Nothing plays and 1 is returned when the record has no ground effect or an empty sound name.
    if (mlGetGroundEffect(&sound, &least, &full, record) != 0 || !sound || !sound[0])
        return 1;
    float volume = 1;
    // Below full energy the volume rises linearly from least to 1. With least 0.2 and full 1000,
    // an energy of 500 gives 0.8 * 0.5 + 0.2 = 0.6. A full value of 0 turns the scaling off and
    // avoids the division.
    if (full != 0 && energy < full) {
        volume = float((1.0 - least) * energy / full + least);
        // Written as a negated comparison so that a volume that is not a number is dropped too.
        if (!(volume >= 0.01f))
            return 1;
    }
    return play(weapfxS_IMPACT, sound, volume, randomPitch(), point);
}

// weapfxHitEffect passes 1 for a struck person and 0 for other vehicles.
int weapfxKnifeSound(const double point[3], int index)
{
    return play(weapfxS_KNIFE, index >= 1 ? "sounds\\stabknife.wav" : "sounds\\genericknife.wav", 1, randomPitch(),
                point);
}

// End callback for the slots made by followingSound; field is the address of the projectile's
// soundSlot. The field is cleared only while it still holds the ended id, so a late call cannot
// wipe the id of a newer sound.
void weapfxSoundEnded(int id, void* field)
{
    auto* slot = static_cast<int32_t*>(field);
    if (slot && *slot == id)
        *slot = 0;
}

int weapfxDetachAmmo(weapAmmo* ammo)
{
    if (!ammo || ammo->soundSlot <= 0)
        return 0;
    // Only a slot this projectile still owns: a reissued id belongs to someone else.
    const SOUND_SLOT* s = sndSlotGet(ammo->soundSlot);
    if (s && s->inUse && s->endCallback == weapfxSoundEnded && s->user == &ammo->soundSlot)
        sndSlotFree(ammo->soundSlot);
    // The field is cleared even when the slot was no longer this projectile's, so the stale id is
    // not used again.
    ammo->soundSlot = 0;
    return 0;
}

namespace {
// A slot following the projectile, cleared from its field when it ends.
int followingSound(weapAmmo* a, int row, float volume)
{
    // No position is given because the attached projectile record supplies it.
    const int id = takeSlot(row, nullptr, volume, 1, nullptr);
    if (id < 0)
        return -1;
    sndSlotAttachRecord(id, a);
    sndSlotSetEndCallback(id, weapfxSoundEnded);
    // The slot keeps a pointer into the projectile, so weapfxDetachAmmo has to run before the
    // record goes away with the sound still playing.
    sndSlotSetCallbackData(id, &a->soundSlot);
    return id;
}
} // namespace

// Returns 0 when the falling sound runs, 1 when the projectile is not a bomb or shell with an
// attached object or no slot is free, and 2 when the start fails.
int weapfxBombSound(weapAmmo* ammo)
{
    const int k = kindOf(ammo);
    if ((k != weapAT_BOMB && k != weapAT_ARTILLERY) || !ammo->type->attachedObject)
        return 1;
    const Vehicle* own = playerGetVehicle();
    // A player sitting in an aircraft hears it at a tenth of the volume.
    const int id = followingSound(ammo, weapfxS_BOMB, fxCategoryOf(own) == VEH_TYPE_AIR ? 0.1f : 1.0f);
    if (id < 0)
        return 1;
    if (!sndSlotStart(id))
        return 2;
    // Stored only after a successful start, so a nonzero soundSlot stands for a sound that was
    // started.
    ammo->soundSlot = id;
    return 0;
}

int weapfxExplosionSound(weapAmmo* ammo, const double position[3])
{
    const weapAmmoType* t = ammo->type;
    // A nearFarDistance below 0.001 means the type makes no distinction, and the near sound is
    // used at any range.
    if (t->nearFarDistance >= 0.001f) {
        Vec3f eye, front, up;
        sndSlotListenerView(&eye, &front, &up);
        Vec3f at;
        // The listener's eye is in the render frame, so the explosion has to be brought there
        // before the distance is measured.
        fxWorldToRender(&at, Vec3d{position[0], position[1], position[2]});
        const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
        // With a nearFarDistance of 500, a listener 600 away gets the far sound and one 400 away
        // the near sound. The far sound stays at its fixed position and is not attached to the
        // projectile.
        if (sndSlotFastSqrt(dx * dx + dy * dy + dz * dz) >= t->nearFarDistance) {
            const int id = takeSlot(weapfxS_EXPLOSION_FAR, t->explosionSoundFar, 1, 1, position);
            if (id < 0)
                return 1;
            if (!sndSlotStart(id)) {
                sndSlotFree(id);
                return 1;
            }
            return 0;
        }
    }
    const int id = takeSlot(weapfxS_EXPLOSION_NEAR, t->explosionSoundNear, 1, 1, position);
    if (id < 0)
        return 1;
    sndSlotAttachRecord(id, ammo);
    return sndSlotStart(id) ? 0 : 1;
}

// ---- hits ---------------------------------------------------------------------------------------

int weapfxBulletImpact(weapAmmo* ammo, const trncdSegmentHit* c, const float direction[3], Vehicle* vehicle,
                       int penetrated, int withHitEffect)
{
    const weapAmmoType* t = ammo->type;
    double hw[3];
    contactWorld(hw, c);
    // Water takes no decal: the hit shows as a ripple and the function returns 0.
    if (weapfxIsWaterSurface(c->object)) {
        // The ripple grows with the fourth root of the kinetic energy, which tames the range
        // between small and large rounds. A weight of 0.02 at speed 1000 has energy 10000 and root
        // 10, so the four sizes below become 2.5, 5, 7.5 and 10.
        const double t4 = std::pow(0.5 * t->weight * speedSq(ammo->velocity), 0.25);
        TransformEffect* g = fxSpawnPlacedEffect("waterhit", kUp, hw);
        if (!g)
            return 0;
        bindCopies(g, "waterhitwakeparticle", [t4](ParticleDef* d) {
            // The loop writes four size keys, so a definition with fewer is extended first.
            if (d->size.size() < 4)
                d->size.resize(4);
            for (int i = 0; i < 4; ++i)
                d->size[size_t(i)] = float(t4 * 0.25 * (i + 1));
        });
        return 0;
    }
    // Stays pointing up when the contact has no usable face, for faceNormal writes nothing when it
    // fails.
    float n[3] = {0, 0, -1};
    faceNormal(n, c);
    // The rocket branch of weapfxHitEffect passes 0 here; a rocket's hitEffect is placed by
    // weapfxExplosion instead.
    if (withHitEffect && t->hitEffect[0])
        place(t->hitEffect, Vec3f{n[0], n[1], n[2]}, hw);
    // Zero-initialised, so fields not assigned below have a defined value.
    DecalRequest r{};
    r.energy = float(0.5 * t->weight * speedSq(ammo->velocity));
    r.size = t->diameter * 0.5f;
    r.object = c->object;
    r.hitNode = c->vehicle;
    r.penetrated = penetrated;
    r.faceIndex = c->triangle;
    std::memcpy(r.direction, direction, sizeof r.direction);
    r.ammoValue = t->bulletObject ? 1 : 0;
    r.hitKind = t->kind;
    std::memcpy(r.position, hw, sizeof r.position);
    std::memcpy(r.velocity, ammo->velocity, sizeof r.velocity);
    r.vehicle = vehicle;
    return (g_decalHook ? g_decalHook(&r) : fxDecalAdd(&r)) ? 1 : 0;
}

int weapfxHitEffect(weapAmmo* ammo, const trncdSegmentHit* c, const float start[3], const float end[3],
                    Vehicle* vehicle, int penetrated, double energy)
{
    // Smoke grenades and projectiles flagged for no effects leave no trace of a hit.
    if (!ammo || !ammo->type || !c || (ammo->flags & weapAF_NO_EFFECTS) || ammo->type->isSmokeGrenade == 1)
        return 0;
    const weapAmmoType* t = ammo->type;
    // Direction of travel in the render frame; weapfxPlayEntry converts both ends before the call.
    Vec3f d{end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    fxNormalizeFast(&d);
    const float D[3] = {d.x, d.y, d.z};
    const int cat = fxCategoryOf(vehicle);
    // This first part handles sound, blood and the twitch for a struck vehicle; the mark on the
    // surface follows separately. Hits on the player's own vehicle make no impact sound here.
    if (vehicle) {
        double h[3];
        contactWorld(h, c);
        const Vehicle* own = playerGetVehicle();
        const bool mine = vehicle == own;
        if (cat == VEH_TYPE_PERSON) {
            if (!mine) {
                if (t->kind == weapAT_KNIFE)
                    weapfxKnifeSound(h, 1);
                else
                    weapfxImpactSound(h, energy, "fps");
                if (prefAppWantbloodeffects)
                    place("trooperhit", negatedVelocity(ammo, 0.25f), h);
            }
            // The twitch is played when the player's own shot strikes a trooper of the player's
            // side.
            if (own && ammo->shooter == own && own->side == vehicle->side && vehicle->trooperObject)
                tslAnimPlayTwitch(vehicle->trooperObject);
        } else if (!mine) {
            if (t->kind == weapAT_KNIFE)
                weapfxKnifeSound(h, 0);
            else
                weapfxImpactSound(h, energy,
                                  cat == VEH_TYPE_AIR ? "airvehicle" : cat == VEH_TYPE_GROUND ? "groundvehicle" : "default");
        }
    }
    // People are finished here, so the wood, face and debris handling below never applies to them.
    // An explosive round adds nothing at this point.
    if (cat == VEH_TYPE_PERSON) {
        if (!isExplosive(t))
            weapfxBulletImpact(ammo, c, D, vehicle, penetrated, 1);
        return 0;
    }
    // Tested ahead of the face normal, so wood still reacts when the contact has no valid
    // triangle. The effect sprays back along the flight path instead of along the surface.
    if (woodSurface(c) && !isExplosive(t) && t->kind == weapAT_BALLISTIC) {
        double h[3];
        contactWorld(h, c);
        place("genericbullethit", negatedVelocity(ammo, 1), h);
        play(weapfxS_WOOD, kWood[randNext() % 3], 1, 1, h);
        return 0;
    }
    float n[3];
    if (!faceNormal(n, c))
        return 0;
    // A dot product of zero or more means the face was met edge-on or from behind, and no mark is
    // made. A round going down, (0, 0, 1) in this frame, onto a face with normal (0, 0, -1) gives
    // -1 and carries on.
    if (n[0] * D[0] + n[1] * D[1] + n[2] * D[2] >= 0)
        return 0;
    double hw[3];
    contactWorld(hw, c);
    if (isExplosive(t)) {
        // The local point is passed unchanged because weapfxShellImpactMark applies the object's
        // matrix itself.
        weapfxShellImpactMark(ammo, c->local, n, c->object, c->vehicle, vehicle);
        // A rocket also gets a bullet decal, recorded as penetrating whatever the caller reported.
        if (t->kind == weapAT_ROCKET)
            weapfxBulletImpact(ammo, c, D, vehicle, 1, 0);
        else
            weapfxThrowDebris(ammo, c, D, vehicle, penetrated);
    } else if (materialSurface(c->object) && t->kind != weapAT_KNIFE) {
        // A material with sounds of its own gets this effect and its own hit sound in place of the
        // decal and debris.
        place("genericbullethit", Vec3f{n[0], n[1], n[2]}, hw);
        fxHitSound(hw, c->object);
    } else {
        weapfxBulletImpact(ammo, c, D, vehicle, penetrated, 1);
        weapfxThrowDebris(ammo, c, D, vehicle, penetrated);
    }
    return 0;
}

void weapfxRicochet(weapAmmo* ammo, const trncdSegmentHit* c, const char* name)
{
    float n[3];
    if (!ammo || !c || !c->object || !name || !faceNormal(n, c))
        return;
    // The effect sits at the projectile's position; the contact supplies only the normal.
    place(name, Vec3f{n[0], n[1], n[2]}, ammo->position);
}

int weapfxWaterHit(weapAmmo* ammo, const double position[3])
{
    switch (kindOf(ammo)) {
    case weapAT_TORPEDO:
        // A torpedo splashes while it is not yet running; once it runs, further water events are
        // ignored.
        if (!ammo->torpedoRunning)
            place("shellwaterhit", kUp, position);
        return 0;
    // Bombs and artillery get their water effect from weapfxShellImpactMark, so a splash here
    // would be a second one.
    case weapAT_BOMB:
    case weapAT_PLACED:
    case weapAT_ARTILLERY:
    case -1:
        return 0;
    case weapAT_BALLISTIC:
        place("watersplash", kUp, position);
        play(weapfxS_WATER, "sounds/hitwater1.wav", 1, 1, position);
        return 0;
    case weapAT_GRENADE:
    case weapAT_MORTAR:
        weapfxWaterSplash(position, ammo);
        return 0;
    default:
        place("watersplash", kUp, position);
        return 0;
    }
}

void weapfxWaterSplash(const double position[3], const weapAmmo*)
{
    place("watersplash", kUp, position);
    play(weapfxS_WATER, "sounds/grenadesplash.wav", 1, 1, position);
}

int weapfxTracer(weapAmmo* ammo, const double position[3])
{
    // A trailStarted of 0 means no tracer was made yet, so a projectile gets at most one.
    if (!ammo || !ammo->type || ammo->trailStarted != 0 || !(ammo->type->tracerTime > 0))
        return 0;
    const weapAmmoType* t = ammo->type;
    // Half the step from the projectile to the given position. Points 20 apart give a length L of
    // 10, used below as the spacing of the smoke.
    const float T[3] = {float((position[0] - ammo->position[0]) / 2), float((position[1] - ammo->position[1]) / 2),
                        float((position[2] - ammo->position[2]) / 2)};
    const float L = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
    DataFx* data = fxGetDataFx();
    ParticleDef* a = data ? data->copyParticleDef("tracerparticle") : nullptr;
    ParticleDef* b = data ? data->copyParticleDef("tracersmokeparticle") : nullptr;
    if (a) {
        // Two equal sizes with the size keys switched off keep the tracer at a constant width.
        a->size.assign(2, t->tracerScale * t->diameter);
        a->particleFlags &= ~PDEF_SIZEKEYS;
    }
    if (b) {
        const float d = t->diameter;
        // The smoke widens from 2 to 32 diameters while its alpha falls from 0.2 to 0. The three
        // lists hold four keys each and belong together index by index.
        b->size = {2 * d, 8 * d, 16 * d, 32 * d};
        b->time = {0, 200, 400, 800};
        b->alpha = {0.2f, 0.1f, 0.05f, 0.0f};
        b->particleFlags |= PDEF_SIZEKEYS | PDEF_TIMEKEYS | PDEF_ALPHAKEYS;
        b->separation = L;
    }
    TransformEffect* g = fxSpawnEffect("tracer", Vec3f{T[0], T[1], T[2]}, 0, nullptr);
    if (g) {
        fxAttachEffectToAmmo(g, ammo);
        fxSetEffectState(g, 1);
        // The smoke emitter lives 15 percent as long as the tracer: a tracerTime of 2 gives 2000
        // and 300.
        const int32_t life[2] = {int32_t(std::lround(t->tracerTime * 1000.0)),
                                 int32_t(t->tracerTime * 1000.0 * 0.15)};
        ParticleDef* copies[2] = {a, b};
        // Copies are matched to emitters by position, so the effect must list the tracer first and
        // its smoke second.
        for (int i = 0; i < 2; ++i)
            if (size_t(i) < g->emitters.size() && g->emitters[size_t(i)] && copies[i]) {
                g->emitters[size_t(i)]->rebind(copies[i]);
                g->emitters[size_t(i)]->lifetime = life[i];
                // A bound copy now belongs to its emitter; clearing the pointer keeps it from
                // being freed below.
                copies[i] = nullptr;
            }
        a = copies[0];
        b = copies[1];
    }
    // Copies no emitter took go back.
    if (data) {
        data->freeParticleDef(a);
        data->freeParticleDef(b);
    }
    // Set even when the effect could not be spawned, so it is not tried again.
    ammo->trailStarted = -1;
    return 0;
}

int weapfxFlyByCrack(weapAmmo* ammo)
{
    const int k = kindOf(ammo);
    if (k < 0 || ammo->flyByPlayed || k == weapAT_BOMB || k == weapAT_TORPEDO || k == weapAT_MORTAR ||
        k == weapAT_ARTILLERY)
        return 0;
    Vec3f eye, front, up;
    sndSlotListenerView(&eye, &front, &up);
    Vec3f p, q;
    fxWorldToRender(&p, Vec3d{ammo->position[0], ammo->position[1], ammo->position[2]});
    fxWorldToRender(&q, Vec3d{ammo->previousPosition[0], ammo->previousPosition[1], ammo->previousPosition[2]});
    auto dist = [&eye](float x, float y, float z) {
        return std::sqrt((x - eye.x) * (x - eye.x) + (y - eye.y) * (y - eye.y) + (z - eye.z) * (z - eye.z));
    };
    const float d1 = dist(p.x, p.y, p.z), d0 = dist(q.x, q.y, q.z);
    // Goes on only when the projectile is within 20 of the listener and nearer than at its
    // previous position.
    if (!(d1 < 20.0f && d1 < d0))
        return 0;
    // The closest point to the listener of the path ahead: ten steps on.
    const float s[3] = {10 * (p.x - q.x), 10 * (p.y - q.y), 10 * (p.z - q.z)};
    const float w[3] = {eye.x - p.x, eye.y - p.y, eye.z - p.z};
    const float ss = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    // Projects the listener onto the path ahead, as a fraction of its length. With a path 40 long
    // and a listener 10 along and 1 to the side, f is 0.25 and the miss distance c is 1.
    float f = ss > 0 ? (w[0] * s[0] + w[1] * s[1] + w[2] * s[2]) / ss : 0;
    // Clamped so that the closest point stays between the projectile and the end of the ten steps.
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    const float c = dist(p.x + f * s[0], p.y + f * s[1], p.z + f * s[2]);
    double a = 340;
    fmSpeedOfSound(ammo->position[2], &a);
    // Squares are compared, which spares a square root.
    const bool subsonic = a * a > speedSq(ammo->velocity);
    const float d = ammo->type->diameter;
    int file = 0;
    // Bigger rounds are heard from further off. A diameter of 0.00762 passing at 0.3 takes file 1,
    // but at 0.8 it fails this test and takes file 2 from the next one; at 1.5 it takes none.
    if (d < 0.008f && c < 0.5f)
        file = 1;
    else if (d < 0.11f && c < 1.0f)
        file = 2;
    else if (d >= 0.11f && c < 2.0f)
        file = 3;
    // With file 0 the slot is nameless and stays silent, yet the fly-by still counts as played and
    // as combat.
    const int id = takeSlot(weapfxS_FLYBY, file ? kFlyBy[subsonic ? 0 : 1][file - 1] : nullptr, 1, 1, ammo->position);
    // flyByPlayed stays unset here, so a later event can try again.
    if (id < 0)
        return 1;
    sndSlotStart(id);
    ammo->flyByPlayed = 1;
    weapLastCombatTime = fxClockMs();
    return 0;
}

void weapfxTorpedoTrail(weapAmmo* ammo)
{
    if (!ammo)
        return;
    // The trail effect is tried once, whether or not it could be spawned.
    if (ammo->trailStarted == 0) {
        if (TransformEffect* g = fxSpawnEffect("torpedotrail", Vec3f{0, 0, 0}, 0, nullptr)) {
            fxSetEffectState(g, 1);
            fxAttachEffectToAmmo(g, ammo);
            fxSetEffectFlags(g, FXG_RELEASE_WHEN_DONE);
        }
        ammo->trailStarted = -1;
    }
    // Unlike the trail, the sound can restart: weapfxSoundEnded sets the field back to 0, and the
    // next torpedo event then takes a new slot.
    if (ammo->soundSlot == 0) {
        const int id = followingSound(ammo, weapfxS_TORPEDO, 1);
        if (id >= 0) {
            if (sndSlotStart(id))
                ammo->soundSlot = id;
            else
                sndSlotStop(id);
        }
    }
}

// ---- explosions ------------------------------------------------------------------------------------

int weapfxShellImpactMark(weapAmmo* ammo, const float local[3], const float normal[3], OBJECT* object,
                          void* contactVehicle, Vehicle* vehicle)
{
    const weapAmmoType* t = ammo->type;
    // Without an object the local point is taken as already being in the render frame.
    float r[3] = {local[0], local[1], local[2]};
    if (object)
        weapmath::xformPoint(r, object->matrix, local);
    double w[3];
    weapmath::worldOf(w, r);
    if (!weapfxIsWaterSurface(object)) {
        // No scorch is drawn on people.
        if (fxCategoryOf(vehicle) == VEH_TYPE_PERSON)
            return 0;
        // Roughly the cube root of the explosive energy: 1000000 gives about 100, and the radius
        // set below is then about 0.4.
        const float size = std::pow(t->explosive, 0.333f);
        if (!(size > 0.0001f))
            return 1;
        const int h = fxScorchAlloc();
        if (h < 0)
            return 1;
        // The scorch is filled in completely before fxScorchPlace puts it down.
        fxScorchSetSize(h, size);
        fxScorchSetNormal(h, normal[0], normal[1], normal[2]);
        fxScorchAttach(h, object);
        fxScorchSetUserValue(h, uint64_t(reinterpret_cast<uintptr_t>(contactVehicle)));
        fxScorchSetPosition(h, w[0], w[1], w[2]);
        if (vehicle)
            fxScorchSetVehicle(h, vehicle);
        fxScorchSetRadius(h, size * 0.004f);
        fxScorchSetTime(h, fxClockMs());
        fxScorchPlace(h);
        return 0;
    }
    switch (t->kind) {
    // These kinds splash elsewhere: grenades and mortars through weapfxWaterSplash, torpedoes
    // through weapfxWaterHit.
    case weapAT_GRENADE:
    case weapAT_TORPEDO:
    case weapAT_MORTAR:
        return 0;
    case weapAT_BOMB:
    case weapAT_ARTILLERY:
        place("bigshellwaterhit", kUp, w);
        return 0;
    default:
        // Other kinds get the large splash when their explosive energy exceeds 30 million.
        place(t->explosive > 30000000.0f ? "bigshellwaterhit" : "shellwaterhit", kUp, w);
        return 0;
    }
}

int weapfxExplosion(weapAmmo* ammo, const double position[3], const float direction[3], int water)
{
    // The checks run in order, each pointer being tested before it is read. Infinite and
    // not-a-number coordinates are both refused, and the first failure is logged and returns 1.
    const char* refusal = nullptr;
    if (!position)
        refusal = "[weapfxExplosion] pPos is nullptr";
    else if (!std::isfinite(position[0]))
        refusal = "[weapfxExplosion] pPos->x is INFINITE";
    else if (!std::isfinite(position[1]))
        refusal = "[weapfxExplosion] pPos->y is INFINITE";
    else if (!std::isfinite(position[2]))
        refusal = "[weapfxExplosion] pPos->z is INFINITE";
    else if (!ammo)
        refusal = "[weapfxExplosion] pAmmo is nullptr";
    else if (!ammo->type)
        refusal = "[weapfxExplosion] pAmmo->AmmoType is nullptr";
    else if (!(ammo->type->explosive >= 0.0001f))
        refusal = "[weapfxExplosion] ExplosiveEnergy <= 0.0";
    if (refusal) {
        dbgMessage(1024, 1, "%s", refusal);
        return 1;
    }
    const weapAmmoType* t = ammo->type;
    weapLastCombatTime = fxClockMs();
    // Outside water a type with its own hit effect shows just that and its sound; no explosion
    // record is made. Without a surface direction the effect points up.
    if (!water && t->hitEffect[0]) {
        place(t->hitEffect, direction ? Vec3f{direction[0], direction[1], direction[2]} : kUp, position);
        weapfxExplosionSound(ammo, position);
        return 0;
    }
    if (t->kind == weapAT_MORTAR && water) {
        weapfxWaterSplash(position, ammo);
        return 0;
    }
    const int e = fxExplosionAlloc();
    // With no free record the function leaves before the sound, so this explosion is silent as
    // well as unseen.
    if (e < 0)
        return 1;
    int cls = FXE_AIRBURST;
    // A torpedo counts as an impact even without a surface, and its direction is left unset.
    // Otherwise a direction means a struck object, and its absence an air burst.
    if (t->kind == weapAT_TORPEDO) {
        cls = FXE_IMPACT;
        dbgMessage(1024, 2, "[weapfxExplosion] Weapon is ground torpedo burst");
    } else if (direction) {
        cls = FXE_IMPACT;
        fxExplosionSetDirection(e, direction[0], direction[1], direction[2]);
        dbgMessage(1024, 2, "[weapfxExplosion] Weapon hit object");
    } else {
        dbgMessage(1024, 2, "[weapfxExplosion] Weapon is air burst");
    }
    fxExplosionSetKind(e, cls);
    fxExplosionSetCharge(e, t->explosive);
    fxExplosionSetMode(e, t->kind);
    fxExplosionSetAmmo(e, ammo);
    fxExplosionSetPosition(e, position[0], position[1], position[2]);
    // The motion comes from the previous velocity, while weapfxPlacedExplosion uses the current
    // one.
    fxExplosionSetMotion(e, float(ammo->previousVelocity[0]), float(ammo->previousVelocity[1]),
                         float(ammo->previousVelocity[2]));
    fxExplosionSetWater(e, water != 0);
    fxExplosionSetStartTime(e, fxClockMs());
    fxExplode(e);
    weapfxExplosionSound(ammo, position);
    return 0;
}

int weapfxPlacedExplosion(weapAmmo* ammo)
{
    const weapAmmoType* t = ammo->type;
    OBJECT* o = ammo->attached;
    float r[3] = {ammo->localPosition[0], ammo->localPosition[1], ammo->localPosition[2]};
    // The charge goes off where its object is now, which matters when it was fixed to something
    // that moves.
    if (o)
        weapmath::xformPoint(r, o->matrix, ammo->localPosition);
    double w[3];
    weapmath::worldOf(w, r);
    float dir[3];
    bool water = false;
    if (o) {
        const float* m = o->matrix;
        const float* n = ammo->localNormal;
        // Turns the stored normal with the object, as faceNormal does for a struck face.
        for (int i = 0; i < 3; ++i)
            dir[i] = n[0] * m[i] + n[1] * m[4 + i] + n[2] * m[8 + i];
        water = weapfxIsWaterSurface(o);
    } else {
        // A charge on no object explodes back against its motion; z keeps its sign for the same
        // reason as in negatedVelocity.
        dir[0] = float(-ammo->velocity[0]);
        dir[1] = float(-ammo->velocity[1]);
        dir[2] = float(ammo->velocity[2]);
    }
    const int e = fxExplosionAlloc();
    // Without a free record just the visual explosion is lost; the mark and the sound below still
    // follow.
    if (e >= 0) {
        fxExplosionSetPosition(e, w[0], w[1], w[2]);
        fxExplosionSetCharge(e, t->explosive);
        fxExplosionSetMode(e, t->kind);
        fxExplosionSetKind(e, FXE_PLACED);
        fxExplosionSetMotion(e, float(ammo->velocity[0]), float(ammo->velocity[1]), float(ammo->velocity[2]));
        fxExplosionSetDirection(e, dir[0], dir[1], dir[2]);
        fxExplosionSetWater(e, water);
        fxExplosionSetStartTime(e, fxClockMs());
        fxExplode(e);
    }
    // On water the explosion's water flag covers the surface, so no mark is made.
    if (!water)
        weapfxShellImpactMark(ammo, ammo->localPosition, dir, o, nullptr, ammo->carrierVehicle);
    weapfxExplosionSound(ammo, w);
    return 0;
}

namespace {
// An explosion with the surface form and water flag of the contact it came from, if any.
void explodeAt(weapAmmo* ammo, const double position[3], const trncdSegmentHit* contact)
{
    if (!ammo || !ammo->type)
        return;
    if (ammo->type->kind == weapAT_PLACED) {
        weapfxPlacedExplosion(ammo);
    } else {
        float n[3];
        // n is filled only when surface is true, and a null direction makes weapfxExplosion treat
        // the burst as an air burst.
        const bool surface = contact && faceNormal(n, contact);
        const int water = contact && weapfxIsWaterSurface(contact->object) ? 1 : 0;
        weapfxExplosion(ammo, position, surface ? n : nullptr, water);
    }
    // The physics blast does not depend on the visual result: it is added even when no explosion
    // record was free.
    if (position)
        physAddExplosion(position, ammo->type->explosive);
}
} // namespace

int weapfxAmmoExplosion(weapAmmo* ammo, const double position[3], double, const trncdSegmentHit* contact)
{
    explodeAt(ammo, position, contact);
    return 0;
}

// ---- smoke -----------------------------------------------------------------------------------------

int weapfxSmokeLaunch(weapAmmo*) { return 0; }

bool weapfxSmokeGrenade(const double position[3], weapAmmo* ammo)
{
    if (!ammo || !ammo->type || !position)
        return true;
    const weapAmmoType* t = ammo->type;
    // A random lifetime from 47500 to 53800 in steps of 100, which fits the 16 bits it is cut to.
    const uint32_t T = uint16_t(47500 + 100 * (randNext() & 63));
    double g[3] = {position[0], position[1], position[2]};
    float angles[3];
    int kind = 0;
    bool result = true;
    if (t->kind == weapAT_MORTAR) {
        const double* v = ammo->velocity;
        // A mortar round is aligned with its flight: pitch from climb against ground speed,
        // heading measured from the y axis. A velocity of (100, 100, 0) gives pitch 0 and a
        // heading of about 0.785.
        angles[0] = float(std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])));
        angles[1] = 0;
        angles[2] = float(std::atan2(v[0], v[1]));
    } else {
        g[2] -= 0.02;
        // The first two body angles change places on the way into the smoke's orientation.
        angles[0] = float(ammo->bodyOrientation[1]);
        angles[1] = float(ammo->bodyOrientation[0]);
        angles[2] = float(ammo->bodyOrientation[2]);
        // Names are matched exactly, including case; any other name keeps kind 0.
        if (strcmp(t->name, "uk_smokegrenade") == 0)
            kind = 1;
        else if (strcmp(t->name, "fr_smokegrenade") == 0)
            kind = 2;
        else if (strcmp(t->name, "desmokegrenade") == 0)
            kind = 4;
        if (kind) {
            // False is returned just for the three named grenades, whose own lifetime is extended
            // next. With T at 50000 the extra is 50 + 10 = 60.
            result = false;
            // The settled grenade outlives its smoke; the type's lifetime stays as read.
            ammo->extraLifetime = float(T) / 1000.0f + 10.0f;
        }
    }
    // A ghost projectile fired by someone else creates no smoke object here; only the combat time
    // and the result are set.
    if ((ammo->flags & weapAF_GHOST) && ammo->shooter != playerGetVehicle()) {
        weapLastCombatTime = fxClockMs();
        return result;
    }
    auto* smoke = new SmokeSTO;
    smoke->version = 1;
    std::memcpy(smoke->position, g, sizeof g);
    std::memcpy(smoke->orientation, angles, sizeof angles);
    // Refreshes nurlClock64, which is read on the next line as the creation time.
    nurlUpdateClock64();
    smoke->created = nurlClock64;
    smoke->removable = 1;
    smoke->extra = uint32_t(kind);
    smoke->lifetime = T;
    // A client sends the smoke as an update and deletes its own object at once. Otherwise a
    // successful stoRegister keeps the object, and it is deleted here only when registration
    // fails.
    if (clientZoduve) {
        smoke->sendUpdate(clientCellFlags());
        delete smoke;
    } else if (stoRegister(smoke) != 0) {
        delete smoke;
    }
    weapLastCombatTime = fxClockMs();
    return result;
}

// ---- the queue -------------------------------------------------------------------------------------

void weapfxPlayEntry(const weapEffectQueueEntry& e)
{
    if (!e.hasAmmo)
        return;
    // The live projectile when it is still the one queued: what the handlers keep in it (trail,
    // fly-by, sound slot) must stay with it.
    weapAmmo* a = const_cast<weapAmmo*>(&e.ammo);
    // A pool record can be reused, so the id must still match the queued copy's. If it does not,
    // the handlers work on the copy and what they store in it is not seen by the live record.
    if (e.source && weapIsPoolRecord(e.source) && e.source->inUse && e.source->id == e.ammo.id && e.source->type)
        a = e.source;
    if (!a->type)
        return;
    const trncdSegmentHit* hit = e.hasHit ? &e.hit : nullptr;
    switch (e.kind) {
    case weapWET_AMMO_EXPLOSION:
        // The queued explosion takes its surface and water from the contact it carries.
        if (isExplosive(a->type) && !(a->flags & weapAF_NO_EFFECTS))
            weapfxAmmoExplosion(a, e.position, e.value, hit);
        break;
    case weapWET_AMMO_HIT:
        if (hit) {
            float s[3], end[3];
            weapmath::renderOf(s, a->previousPosition);
            weapmath::renderOf(end, e.position);
            // The contact's vehicle pointer is read as a Vehicle only when the flag says so.
            Vehicle* v = (hit->flags & weapHK_VEHICLE) ? static_cast<Vehicle*>(hit->vehicle) : nullptr;
            // For a hit the entry's value is a penetration flag, not an energy; the energy is
            // worked out here from the velocity.
            weapfxHitEffect(a, hit, s, end, v, e.value == 1 ? 1 : 0,
                            0.5 * a->type->weight * speedSq(a->velocity));
        }
        break;
    case weapWET_RICOCHET:
        weapfxRicochet(a, hit, e.text);
        break;
    case weapWET_DETACH_AMMO:
        weapfxDetachAmmo(a);
        break;
    case weapWET_AMMO_WATER_SPLASH:
        weapfxWaterHit(a, e.position);
        break;
    case weapWET_AMMO_TRACER:
        weapfxTracer(a, e.position);
        break;
    case weapWET_AMMO_FLY_BY:
        weapfxFlyByCrack(a);
        break;
    case weapWET_TORPEDO:
        weapfxTorpedoTrail(a);
        break;
    default:
        break;
    }
}

// ---- vehicle weapon sounds -------------------------------------------------------------------------

namespace {
bool singleShotSlot(const VehicleWeaponSlot& s) { return s.weapon && s.weapon->fireType == weapFT_SINGLESHOT; }
// The slot id, 0 when its start failed, -1 when none was free. A single-shot fire sound plays once.
int mountSound(int row, const char* name, const double position[3], OBJECT* object, bool once = false)
{
    // No world position is given: the position below is an offset that goes with the attached
    // object.
    const int id = takeSlot(row, name, 1, 1, nullptr);
    if (id < 0)
        return -1;
    // The fire row is a looping sound, which suits automatic weapons but would repeat a single
    // shot.
    if (once)
        sndSlotSetKind(id, SND_KIND_ONCE);
    if (position)
        sndSlotSetOffset(id, position[0], position[1], position[2]);
    if (object)
        sndSlotAttachObject(id, object);
    return sndSlotStart(id) ? id : 0;
}
} // namespace

int weapfxWeaponFireSound(VehicleWeaponMount* m, int i, int count, const double position[3], OBJECT* object)
{
    // The mount's arrays are used for indices 0 to 7.
    if (!m || i < 0 || i >= 8)
        return 0;
    const VehicleWeaponSlot& s = m->slots[i];
    const bool one = singleShotSlot(s);
    int32_t& slot = m->weaponSoundSlots[i];
    // An automatic weapon is always due, a single-shot one only when count differs from the rounds
    // in its current belt. The mask keeps the belt index within 0 to 3.
    const bool due = !one || s.rounds[s.currentBelt & 3] != count;
    if (due && m->weaponSounds[i][0] && count > 0) {
        // A running automatic sound is left to loop, while a single-shot sound still held is cut
        // short to make way for the next.
        if (slot > 0) {
            if (!one)
                return 0;
            sndSlotSetDuration(slot, 1);
            slot = 0;
        }
        const int id = mountSound(weapfxS_WEAPON_FIRE, m->weaponSounds[i], position, object, one);
        if (id < 0)
            return 1;
        // A failed start stores 0, so an automatic weapon tries again on the next call.
        slot = id;
        return 0;
    }
    // Reached when nothing is due, no sound is named or count is 0: the loop is ended, but a
    // single shot is left to ring out.
    if (!one && slot > 0) {
        sndSlotSetDuration(slot, 1);
        slot = 0;
    }
    return 0;
}

int weapfxWeaponStopSound(VehicleWeaponMount* m, int i, int)
{
    if (!m || i < 0 || i >= 8)
        return 0;
    int32_t& slot = m->weaponSoundSlots[i];
    if (slot > 0) {
        // A single shot is given a duration of 1, while a loop is stopped outright.
        if (singleShotSlot(m->slots[i]))
            sndSlotSetDuration(slot, 1);
        else
            sndSlotStop(slot);
    }
    slot = 0;
    return 0;
}

int weapfxWeaponReloadSound(VehicleWeaponMount* m, int i, const double position[3], OBJECT* object)
{
    if (!m || i < 0 || i >= 8)
        return 0;
    // Returns 1 only when no slot was free; a failed start still gives 0. The id is not kept, so
    // the reload sound cannot be stopped through the mount.
    return mountSound(weapfxS_WEAPON_RELOAD, m->reloadSounds[i], position, object) < 0 ? 1 : 0;
}
