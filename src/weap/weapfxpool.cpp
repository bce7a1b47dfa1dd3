// The weapon effects' ready-made models: debris pieces thrown from hit aircraft and ships, and
// the muzzle-flash models of gun flashes. Both pools are made at start-up so that effects never
// allocate while they play.
#include "weap/weapfx.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/rand.h"
#include "fps/fpsstate.h"
#include "hud/pers.h"
#include "fx/fxeffect.h"
#include "fx/fxinst.h"
#include "fx/fxmgr.h"
#include "fx/fxutil.h"
#include "net/online.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "weap/weapammo.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <cmath>
#include <cstring>

namespace {

// Capacity of both rings and length of the instance and flight arrays, so a ring can hold its
// whole pool at once and a push of a model from a full set never runs out of room.
constexpr int kPool = 128;
constexpr uint32_t kDebrisLife = 5000;

// A fixed ring of free models: taken at the front, given back at the back.
struct Ring {
    OBJECT* items[kPool] = {};
    // The free entries are the count slots from head onward, wrapping at kPool. With head 126 and
    // count 4 they are slots 126, 127, 0 and 1, and the next push writes slot (126 + 4) % 128 = 2.
    int head = 0, count = 0;
    void clear() { head = count = 0; }
    // Null and a full ring are ignored without notice. Duplicates aren't detected, so a caller
    // must give a model back once only, or two effects would share it.
    void push(OBJECT* o)
    {
        if (!o || count >= kPool)
            return;
        items[(head + count) % kPool] = o;
        ++count;
    }
    OBJECT* pop()
    {
        if (!count)
            return nullptr;
        OBJECT* o = items[head];
        head = (head + 1) % kPool;
        --count;
        return o;
    }
};

// The instance arrays hold the roots taken from the object pool, which weapfxKill releases. The
// rings hold the first child of each root, the part that is thrown or drawn. A model in use is in
// neither ring, but its root stays in the array.
struct Pools {
    OBJECT* debrisInstances[kPool] = {};
    OBJECT* flashInstances[kPool] = {};
    Ring debris, flashes;
    // Per piece: velocity (world) and spin (radians) while it flies.
    struct Flight {
        // Key for flightOf. It is set once in weapfxInit and stays with the piece through all its
        // flights, until weapfxKill clears it.
        OBJECT* piece;
        double velocity[3];
        float spin[3];
    } flights[kPool] = {};
};
Pools g_pools;

int32_t poolClockMs() { return int32_t(gmlpFrameTime); }

// A missing vehicle or a vehicle without a type gives 0, so callers can pass an unchecked shooter.
int poolCategoryOf(const Vehicle* v) { return v && v->type ? v->type->Type : 0; }

Pools::Flight* flightOf(const OBJECT* piece)
{
    for (Pools::Flight& f : g_pools.flights)
        if (f.piece == piece)
            return &f;
    return nullptr;
}

// Drops the pointers and hooks left from the last shot, so a model waiting in the ring refers to
// no mount or shooter. The matrix isn't touched; weapfxMuzzleFlashEnd resets that itself.
void clearFlash(OBJECT* m)
{
    m->effectAnchor = nullptr;
    m->owner = nullptr;
    m->effectScale = m->effectRoll = 0;
    m->viewFlag = 0;
    m->frameCallback = nullptr;
    m->releaseCallback = nullptr;
    m->drawHook = nullptr;
}

void identity(float m[16]) { matIdentity4x4f(m); }

void renderPosition(float out[3], const double world[3]) { weapmath::renderOf(out, world); }

// A point of a mount object in the world: the muzzle point M carried by the object's matrix, or
// with anchored the object's effect anchor when it has one.
void mountPoint(double at[3], const OBJECT* object, const float M[3], bool anchored)
{
    // The anchor wins over M, which is then ignored. Without one, M is taken as local to the
    // object, carried through its matrix and then converted to world coordinates.
    if (anchored && object->effectAnchor) {
        fxAnchorPosition(static_cast<const FxFirePointNode*>(object->effectAnchor), object->matrix, at);
        return;
    }
    float r[3];
    weapmath::xformPoint(r, object->matrix, M);
    weapmath::worldOf(at, r);
}

// The pools take the first child of each instance: a model without one leaves its pool short.
int poolModelMissing(const char* name, OBJECT* instance)
{
    dbgPrintf("Weapon effects: model %s %s; its pool stays short", name,
              instance ? "has no piece below its root" : "not found");
    // Gives back only the instance that failed the check. Those accepted earlier stay in the pool
    // and usable.
    if (instance && obIsRegistered(instance))
        obpoolReleaseCallback(instance);
    return 0;
}

} // namespace

int weapfxFreeDebris() { return g_pools.debris.count; }
int weapfxFreeFlashModels() { return g_pools.flashes.count; }

// Debris is made first, so a missing "debris2" returns before any flash model is made and leaves
// the flash ring empty. The instance arrays are overwritten without a release, so a repeated start
// needs weapfxKill in between.
int weapfxInit()
{
    g_pools.debris.clear();
    g_pools.flashes.clear();
    for (int i = 0; i < kPool; ++i) {
        OBJECT* o = obpoolGetInstance("debris2");
        if (!o || !o->child)
            return poolModelMissing("debris2", o);
        g_pools.debrisInstances[i] = o;
        g_pools.flights[i] = Pools::Flight{o->child, {0, 0, 0}, {0, 0, 0}};
        obSetFlagsTree(o->child, OBJECT_DEBRIS);
        obLinkObject(o->child);
        g_pools.debris.push(o->child);
    }
    for (int i = 0; i < kPool; ++i) {
        OBJECT* o = obpoolGetInstance("muzzleflash");
        if (!o || !o->child)
            return poolModelMissing("muzzleflash", o);
        g_pools.flashInstances[i] = o;
        obSetFlagsTree(o, OBJECT_MUZZLEFLASH);
        // New models start in the same state as returned ones, so weapfxMuzzleFlashModel needs no
        // special case for a first use.
        clearFlash(o->child);
        g_pools.flashes.push(o->child);
        obLinkObject(o->child);
    }
    return 1;
}

void weapfxKill()
{
    for (int i = 0; i < kPool; ++i) {
        // Entries are null where a pool stayed short, and an instance may already be unregistered;
        // both are skipped, and the pointer is cleared either way so a second call does nothing to
        // it.
        for (OBJECT** p : {&g_pools.debrisInstances[i], &g_pools.flashInstances[i]}) {
            if (*p && obIsRegistered(*p))
                obpoolReleaseCallback(*p);
            *p = nullptr;
        }
        g_pools.flights[i] = Pools::Flight{};
    }
    // The rings point at children of the instances just released, so they must be emptied too.
    g_pools.debris.clear();
    g_pools.flashes.clear();
    dbgMessage(1, 2, "[weapfxKill]");
}

// ---- debris ----------------------------------------------------------------------------------------

void weapfxOrientDebris(OBJECT* piece, const float direction[3], float scale, const double point[3])
{
    const float sq = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    // The limit is on the squared length, so directions of about 0.01 or shorter, and ones holding
    // NaN or infinity, leave the piece exactly as it was, position included.
    if (!std::isfinite(sq) || std::fabs(sq) <= 0.0001f)
        return;
    const float inv = 1.0f / std::sqrt(sq);
    // Its y axis along the direction, the others completing a right-handed frame.
    const float y[3] = {direction[0] * inv, direction[1] * inv, direction[2] * inv};
    float ref[3] = {0, 0, 1};
    // Close to the z axis the cross product with (0, 0, 1) would shrink towards zero and its
    // normalisation would divide by it, so x becomes the reference. Direction (0, 0, 1) then gives
    // x = (0, 1, 0) and z = (1, 0, 0).
    if (std::fabs(y[2]) > 0.9f)
        ref[0] = 1, ref[2] = 0;
    float x[3] = {y[1] * ref[2] - y[2] * ref[1], y[2] * ref[0] - y[0] * ref[2], y[0] * ref[1] - y[1] * ref[0]};
    const float xl = 1.0f / std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (float& c : x)
        c *= xl;
    const float z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    float r[16] = {x[0], x[1], x[2], 0, y[0], y[1], y[2], 0, z[0], z[1], z[2], 0, 0, 0, 0, 1};
    float out[16];
    matMultiply4x4f(out, piece->matrix, r);
    // Scales the three axis rows and leaves their fourth elements alone. The position row is
    // replaced below, so it takes no scale.
    for (int i = 0; i < 12; ++i)
        if (i % 4 != 3)
            out[i] *= scale;
    float at[3];
    renderPosition(at, point);
    out[12] = at[0];
    out[13] = at[1];
    out[14] = at[2];
    std::memcpy(piece->matrix, out, sizeof out);
}

// Frame callback set by weapfxThrowDebris. It returns true while the piece flies and false once
// the piece has gone back to the ring.
bool weapfxDebrisUpdate(OBJECT* piece)
{
    Pools::Flight* f = flightOf(piece);
    const uint32_t t = uint32_t(poolClockMs());
    // The comparison is strict: a piece thrown at 20000 ms still flies at 25000 and retires at the
    // first update after that. A piece without a flight record retires at once.
    if (!f || t - piece->startTime > kDebrisLife) {
        piece->startTime = 0;
        piece->frameCallback = nullptr;
        // weapfxOrientDebris multiplies onto the matrix it finds, so without this reset the next
        // throw would inherit this flight's rotation and scale.
        identity(piece->matrix);
        obRelinkObject(piece);
        g_pools.debris.push(piece);
        return false;
    }
    const float dt = float(t - piece->updateTime) / 1000.0f;
    piece->updateTime = t;
    float r[16], out[16];
    for (int axis = 0; axis < 3; ++axis) {
        identity(r);
        const float c = std::cos(f->spin[axis]), s = std::sin(f->spin[axis]);
        // The two axes that turn in the plane across this one; for axis 2 they are 0 and 1, so the
        // sines and cosines land in r[0], r[1], r[4] and r[5].
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        r[a * 4 + a] = c;
        r[a * 4 + b] = s;
        r[b * 4 + a] = -s;
        r[b * 4 + b] = c;
        matMultiply4x4f(out, r, piece->matrix);
        std::memcpy(piece->matrix, out, sizeof out);
    }
    piece->matrix[12] += dt * float(f->velocity[0]);
    piece->matrix[13] += dt * float(f->velocity[1]);
    piece->matrix[14] += dt * float(f->velocity[2] + 9.8);
    return true;
}

// Returns 1 when a piece was thrown, else 0. The direction argument is unused: the piece leaves
// along the normal of the face that was hit.
int weapfxThrowDebris(weapAmmo* ammo, const trncdSegmentHit* c, const float[3], Vehicle* vehicle, int flag)
{
    if (!flag || !vehicle || !ammo || !ammo->type || !c)
        return 0;
    const int cat = poolCategoryOf(vehicle);
    if (cat != VEH_TYPE_AIR && cat != VEH_TYPE_SEA)
        return 0;
    if (ammo->type->kind == weapAT_BALLISTIC) {
        const int r = int16_t(persRandomShort());
        // Lets through one remainder in four for ballistic hits. The remainder keeps the sign of
        // r, hence the abs: -6 gives -2 and passes, 7 gives 3 and doesn't. Airburst hits skip this
        // draw, and other kinds throw nothing.
        if (std::abs(r % 4) != 2)
            return 0;
    } else if (ammo->type->kind != weapAT_AIRBURST) {
        return 0;
    }
    // Taken only after all the refusals above. From here on each path throws the piece, and
    // weapfxDebrisUpdate is what brings it back to the ring.
    OBJECT* piece = g_pools.debris.pop();
    if (!piece)
        return 0;
    Pools::Flight* f = flightOf(piece);
    piece->frameCallback = weapfxDebrisUpdate;
    obRegisterObject(piece);
    obRelinkObject(piece);
    piece->startTime = piece->updateTime = uint32_t(poolClockMs());
    // Used when the contact has no object, the object has no face normals or the triangle index is
    // out of range.
    float G[3] = {0, 1, 0};
    const OBJECT* o = c->object;
    if (o && o->faceNormals && c->triangle >= 0 && c->triangle < o->triangleCount) {
        const float* n = o->faceNormals + 3 * c->triangle;
        const float* m = o->matrix;
        // Turns the face normal by the object's matrix and adds a random offset on each axis, so
        // pieces from one face scatter. The result isn't unit length, and the velocity below grows
        // with it.
        for (int i = 0; i < 3; ++i)
            G[i] = n[0] * m[i] + n[1] * m[4 + i] + n[2] * m[8 + i] + (2 * persRandomUnit() - 1);
    }
    const float scale = 0.75f * persRandomUnit() + 0.1f;
    if (f) {
        for (int i = 0; i < 3; ++i) {
            f->velocity[i] = vehicle->velocity[i] + 5.0 * G[i];
            // The remainder runs from -9 to 9 degrees, stored in radians: a draw of 27 gives 7
            // degrees, about 0.122.
            f->spin[i] = float((int16_t(persRandomShort()) % 10) * M_PI / 180.0);
        }
    }
    for (int i = 0; i < 3; ++i)
        piece->velocity[i] = f ? float(f->velocity[i]) : 0;
    double point[3];
    float r[3];
    // The local contact point goes through the object's present matrix, so the piece starts where
    // the struck spot is now. Without an object the contact's own point serves.
    if (o)
        weapmath::xformPoint(r, o->matrix, c->local);
    else
        std::memcpy(r, c->point, sizeof r);
    weapmath::worldOf(point, r);
    weapfxOrientDebris(piece, G, scale, point);
    return 1;
}

// ---- flashes ---------------------------------------------------------------------------------------

void weapfxNamedFlash(const weapAmmo* ammo, const char* name)
{
    // The z component of the velocity changes sign for the effect direction, here and in the two
    // other flash functions: (0, 300, -40) points the flash along (0, 300, 40).
    Vec3f d{float(ammo->velocity[0]), float(ammo->velocity[1]), float(-ammo->velocity[2])};
    fxNormalizeFast(&d);
    fxSpawnPlacedEffect(name, d, ammo->position);
}

void weapfxReturnFlashModel(OBJECT* model)
{
    if (!model)
        return;
    clearFlash(model);
    g_pools.flashes.push(model);
    obRelinkObject(model);
}

// End callback of the effect instance. Its argument is the model pointer that
// weapfxMuzzleFlashModel stored as user data.
void weapfxMuzzleFlashEnd(uint64_t model)
{
    auto* m = reinterpret_cast<OBJECT*>(uintptr_t(model));
    if (!m)
        return;
    identity(m->matrix);
    weapfxReturnFlashModel(m);
}

bool weapfxDrawFlashModel(OBJECT* model)
{
    if (!model || !model->material)
        return true;
    // Both states are saved and put back after drawing, so geometry drawn later isn't affected by
    // the flash.
    const uint32_t zWrite = oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE);
    const uint32_t dest = oglGetRenderState(oglRENDERSTATE_DESTBLEND);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, 1);
    scnApplyMaterial(model->material);
    // The whole chain is drawn with the first model's material, applied once above.
    for (OBJECT* n = model; n; n = n->chain)
        scnDrawEntityGeometry(n);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, dest);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, zWrite);
    return true;
}

int weapfxMuzzleFlashModel(const weapAmmo* ammo, OBJECT* object, const float muzzle[3])
{
    // The ring is checked first, then the slot is allocated, and only then is a model popped. A
    // failure at either check therefore leaves no slot or model taken, and the pop can't return
    // null.
    if (!g_pools.flashes.count)
        return 0;
    const int slot = fxInstanceAlloc();
    if (slot < 0)
        return 0;
    OBJECT* m = g_pools.flashes.pop();
    const weapAmmoType* t = ammo->type;
    double at[3];
    if (object)
        mountPoint(at, object, muzzle, true);
    else
        std::memcpy(at, ammo->position, sizeof at);
    Vec3f d{float(ammo->velocity[0]), float(ammo->velocity[1]), float(-ammo->velocity[2])};
    fxNormalizeFast(&d);
    fxInstanceSetFlags(slot, FXIF_MODEL | FXIF_STATIC);
    fxInstanceSetEndCallback(slot, weapfxMuzzleFlashEnd);
    fxInstanceSetUserData(slot, uint64_t(uintptr_t(m)));
    fxInstanceSetModel(slot, m);
    fxInstanceSetKind(slot, FXI_FIREPOINT);
    fxInstanceSetPosition(slot, at[0], at[1], at[2]);
    if (object) {
        // Riding on the mount: each update puts it on the anchor as the mount moves. A mount the
        // instance can't follow (no drawn object below it) leaves it where it starts, on the anchor.
        fxInstanceAttach(slot, object);
        const FxInstance* fx = fxInstanceGet(slot);
        if (fx && fx->attached)
            fxInstanceSetFirePointNode(slot, static_cast<const FxFirePointNode*>(object->effectAnchor));
    }
    fxInstanceSetOwner(slot, ammo->shooter);
    fxInstanceSetDirection(slot, d.x, d.y, d.z);
    fxInstanceSetRadius(slot, t->diameter * 50.0f);
    fxInstanceSetTime0(slot, poolClockMs());
    fxInstanceSetTime3(slot, poolClockMs() + 100);
    if (!prefAppSuppressmuzzlelight) {
        const float params[3] = {d.x, d.y, d.z};
        fxLightMuzzleFlash(at, params);
    }
    // The size follows the cube root of velocity squared times weight, so eight times the weight
    // doubles it. Velocity 800 and weight 0.01 give 8320, a root of about 20.3 and a scale of
    // about 0.32.
    float s = std::pow(double(t->velocity) * t->velocity * 1.3 * t->weight, 0.333333) * 2 * 0.008;
    // The player's own flash is drawn smaller: half size when aiming on foot under own control,
    // three quarters otherwise. A scale of 0.32 becomes 0.16 or 0.24.
    if (ammo->shooter && ammo->shooter == playerGetVehicle()) {
        if (poolCategoryOf(ammo->shooter) == VEH_TYPE_PERSON && ammo->shooter->ownControl)
            s *= fpFPSIsAim() ? 0.5f : 0.75f;
        else
            s *= 0.75f;
    }
    fxInstanceSetScale(slot, s);
    m->effectScale = s;
    m->drawHook = weapfxDrawFlashModel;
    m->owner = ammo->shooter;
    m->viewFlag = uint8_t((ammo->flags & weapAF_REMOTE) || (!clientZoduve && persIsExternalView()) ? 1 : 0);
    float rot[16];
    identity(rot);
    // One of four quarter turns, so repeated flashes of the same model don't look alike.
    const float roll = float((randNext() & 3) * M_PI / 2);
    m->effectRoll = roll;
    // Heading is measured from the y axis, so direction (1, 0, 0) gives 90 degrees. A direction
    // with positive z gives a negative pitch.
    const float heading = std::atan2(d.x, d.y), pitch = std::atan2(-d.z, std::sqrt(d.x * d.x + d.y * d.y));
    camRotationMatrix(rot, pitch, roll, heading);
    std::memcpy(m->matrix, rot, sizeof rot);
    float r[3];
    renderPosition(r, at);
    m->matrix[12] = r[0];
    m->matrix[13] = r[1];
    m->matrix[14] = r[2];
    m->startTime = uint32_t(poolClockMs());
    obRelinkObject(m);
    if (!fxInstanceStart(slot)) {
        fxInstanceStop(slot);
        return 0;
    }
    return 1;
}

// Chooses the flash in three steps: by the type's flash kind when there is a mount object, by a
// shorter rule for soldiers and aircraft without one, else by the name in the weapon slot. The
// result is 0 on every path, so it doesn't tell whether a flash appeared.
int weapfxGunFlash(const weapAmmo* ammo, const float muzzle[3], OBJECT* object, const double*, double,
                   const void* slot)
{
    if (!ammo || !ammo->type || (ammo->flags & weapAF_NO_MUZZLE_FLASH))
        return 0;
    const int cat = poolCategoryOf(ammo->shooter);
    const bool soldierOrAircraft = ammo->shooter && (cat == VEH_TYPE_PERSON || cat == VEH_TYPE_AIR);
    static const float kZero[3] = {0, 0, 0};
    // Without a muzzle point the flash sits at the object's origin, unless the object has an
    // effect anchor.
    const float* M = muzzle ? muzzle : kZero;
    const int kind = ammo->type->muzzleFlash;
    if (object) {
        switch (kind) {
        case 2:
        case 3: {
            double at[3];
            mountPoint(at, object, M, true);
            Vec3f d{float(ammo->velocity[0]), float(ammo->velocity[1]), float(-ammo->velocity[2])};
            fxNormalizeFast(&d);
            fxSpawnPlacedEffect(kind == 2 ? "biggunflash" : "tankgunflash", d, at);
            if (!prefAppSuppressmuzzlelight) {
                const float params[3] = {d.x, d.y, d.z};
                fxLightMuzzleFlash(at, params);
            }
            // Kind 3 adds a pool model to the placed effect. With the pool empty the placed effect
            // still plays.
            if (kind == 3)
                weapfxMuzzleFlashModel(ammo, object, M);
            return 0;
        }
        case 1:
        case 4:
            weapfxMuzzleFlashModel(ammo, object, M);
            return 0;
        case 5:
            weapfxNamedFlash(ammo, "mortarflash");
            return 0;
        case 6:
            weapfxNamedFlash(ammo, "smalltankgunflash");
            return 0;
        default:
            return 0;
        }
    }
    // Unlike the switch above, any kind other than 5 and 6 gets the pool model here, 0 included.
    // It is placed at the projectile's position.
    if (soldierOrAircraft) {
        if (kind == 5)
            weapfxNamedFlash(ammo, "mortarflash");
        else if (kind == 6)
            weapfxNamedFlash(ammo, "smalltankgunflash");
        else
            weapfxMuzzleFlashModel(ammo, nullptr, M);
        return 0;
    }
    // The cast is unchecked, so slot must be null or point at a VehicleWeaponSlot. A weapon that
    // names no flash shows none.
    if (const auto* s = static_cast<const VehicleWeaponSlot*>(slot))
        if (s->weapon && s->weapon->muzzleFlash[0])
            weapfxNamedFlash(ammo, s->weapon->muzzleFlash);
    return 0;
}
