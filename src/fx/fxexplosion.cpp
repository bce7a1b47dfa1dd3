// Explosion records: 128 records the weapons and wreck code fill and fire; firing places the
// effect groups, starts the flash light and the shock ring and works out the shake that reaches
// the player with the blast.
#include "app/pi.h"
#include "core/mat.h"
#include "fx/fx_local.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr_local.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "render/ogl.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "world/ob.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float kSpeedOfSound = 344.0f; // m/s
constexpr int32_t kShakeFade = 2000;    // ms

// The table owns the records, while the two lists only link into it. lightColour is a borrowed
// pointer, read when a ring starts, so the caller's array has to stay valid until it is replaced.
struct State {
    std::unique_ptr<ExplosionRecord[]> table;
    fxm::List<ExplosionRecord> freeList, active;
    const float* lightColour = nullptr;
    float lastShake = 0;
    int32_t lastShakeAt = 0;
};
State g;

// Callers hold handles that count from 1, while the stored slot and the array index count from 0,
// so handle 128 is entry 127. Zero, a negative handle or one past the end gives null, which the
// callers turn into no action.
ExplosionRecord* record(int slot)
{
    if (!g.table || slot < 1 || slot > FX_EXPLOSION_COUNT)
        return nullptr;
    return &g.table[size_t(slot - 1)];
}

void release(ExplosionRecord* r)
{
    // The links live inside the record, so it has to leave its list before its fields are cleared.
    fxm::List<ExplosionRecord>::unlink(r);
    fxm::clearKeepSlot(r);
    g.freeList.pushBack(r);
}

void spawn(const ExplosionRecord* r, const char* name, const Vec3f& vector)
{
    fxSpawnPlacedEffect(name, vector, r->position);
}

Vec3f directionOf(const ExplosionRecord* r) { return Vec3f{r->direction[0], r->direction[1], r->direction[2]}; }

void flashLight(const ExplosionRecord* r)
{
    const int slot = fxLightAlloc();
    // Light slots count from 0, so only a negative one means that none was free. The explosion
    // then goes on without its flash.
    if (slot < 0)
        return;
    fxLightSetFlags(slot, FXL_ANIMATE_INTENSITY | FXL_ANIMATE_ALPHA | FXL_EXPLOSION);
    fxLightSetKind(slot, FXL_BOMB);
    fxLightSetIntensityKeys(slot, 0.08f, 0.5f, 1.0f, 10.0f);
    const int32_t t = r->explodedAt;
    const float s = r->size;
    // The blast size serves as the key spacing in milliseconds: a charge of 1000 gives a size of
    // 9.98, so the keys fall 0, 10, 20 and 30 ms after the explosion.
    fxLightSetKeyTime0(slot, t);
    fxLightSetKeyTime1(slot, fxMsAdd(t, int32_t(std::lround(s))));
    fxLightSetKeyTime2(slot, fxMsAdd(t, int32_t(std::lround(2 * s))));
    fxLightSetKeyTime3(slot, fxMsAdd(t, int32_t(std::lround(3 * s))));
    fxLightSetColourKey0(slot, 1, 1, 1);
    fxLightSetColourKey1(slot, 1, 1, 1);
    fxLightSetColourKey2(slot, 1, 1, 1);
    fxLightSetColourKey3(slot, 1, 1, 1);
    fxLightSetAlphaKeys(slot, 1, 1, 1, 1);
    fxLightSetPosition(slot, r->position[0], r->position[1], r->position[2]);
    fxLightActivate(slot);
}

void grenade(const ExplosionRecord* r)
{
    spawn(r, r->water ? "watergrenade" : "grenade", directionOf(r));
    flashLight(r);
}

void startRing(ExplosionRecord* r)
{
    if (ScenarioManager::GetInstance()->IsActive())
        return;
    r->ringActive = 1;
    r->ringPlaced = 0;
    const float alpha[4] = {0.5f, 0.3f, 0.1f, 0.0f};
    // Each ring key is four floats with alpha last, so the fade goes into elements 3, 7, 11 and
    // 15.
    for (int k = 0; k < 4; ++k)
        r->ringKeys[k * 4 + 3] = alpha[k];
    const float* c = g.lightColour ? g.lightColour : fxm::defaultLightColour();
    // The copy takes the whole of colour, alpha included, so a caller's array must be at least
    // that long. drawRing then replaces the alpha with the keyed one.
    std::memcpy(r->colour, c, sizeof r->colour);
    const int32_t t = r->explodedAt;
    const float s = r->size;
    r->ringTimes.t[0] = t;
    r->ringTimes.t[1] = fxMsAdd(t, int32_t(std::lround(s * 0.5f)));
    r->ringTimes.t[2] = fxMsAdd(t, int32_t(std::lround(s)));
    r->ringTimes.t[3] = fxMsAdd(t, int32_t(std::lround(s * 1.5f)));
    static const float kCorners[4][3] = {{-0.5f, -0.5f, -0.2f}, {0.5f, -0.5f, -0.2f}, {0.5f, 0.5f, -0.2f}, {-0.5f, 0.5f, -0.2f}};
    // The corners are added to what the record already holds, so they form the unit square only on
    // a record whose corners are still zero.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            r->ringCorners[k][i] += kCorners[k][i];
}

// The player's own ground vehicle soaks up part of the blast by its mass.
bool shakeDamping(float* a)
{
    *a = 1.0f;
    if (!persIsVehicleCategory(VEH_TYPE_GROUND))
        return true;
    const Vehicle* v = persGetPlayerVehicle();
    // No vehicle cancels the shake altogether, whereas a player outside the ground category gets
    // it undamped, with a factor of 1.
    if (!v)
        return false;
    double m = v->modelData ? v->modelData->totalMass : (v->type ? v->type->totalMass : 0.0);
    // The divisor is the fifth root of the mass: 1024 gives 4, so a quarter of the shake is left.
    // A mass of 100 or less damps nothing.
    if (m > 100) {
        const float p = float(std::pow(m, 0.2));
        *a = p < 1.0f ? 1.0f : 1.0f / p;
    }
    return true;
}

void shake(ExplosionRecord* r)
{
    float a;
    if (!shakeDamping(&a))
        return;
    float d = std::sqrt(r->eyeDistanceSq);
    // Keeps the division by d below away from zero when the eye is at the blast.
    if (d < 0.001f)
        d = 0.01f;
    // Sound needs less than 2000 ms only within 688 m, and beyond that there is no shake. The
    // negated test also turns away a distance that is not a number.
    const float travel = d / kSpeedOfSound * 1000.0f;
    if (!(travel < float(kShakeFade)))
        return;
    r->shakeArrival = fxMsAdd(r->explodedAt, int32_t(std::lround(travel)));
    // Strength falls with distance and weak shakes are dropped: size 9.98 undamped gives 0.0050 at
    // 5 m, which passes, but 0.0025 at 10 m, which does not.
    const float s = r->size / d * 0.0025f * a;
    if (s < 0.004f)
        return;
    r->shakePending = 1;
    r->shakeStrength = r->shakeValue = s;
    r->shakeDuration = float(kShakeFade);
}

void impact(ExplosionRecord* r)
{
    // A zero charge gives a zero size, so an impact without charge ends here with no effect, light
    // or shake.
    if (r->size <= 0.0001f)
        return;
    r->ringLift = r->size * 0.005f;
    switch (r->kind) {
    case 1:
    case 9: grenade(r); break;
    case 3:
    case 7: {
        startRing(r);
        flashLight(r);
        // Water takes precedence over the ammunition's own hit effect. That effect is used on land
        // when it is named, and the general land explosion covers the rest.
        const char* own = r->ammo && r->ammo->type ? r->ammo->type->hitEffect : nullptr;
        if (r->water)
            fxExplosionWater(r->position, r->charge);
        else if (own && *own)
            spawn(r, own, directionOf(r));
        else
            fxExplosionLand(r->position, r->charge);
        break;
    }
    default:
        flashLight(r);
        if (r->water)
            fxExplosionWater(r->position, r->charge);
        else
            fxExplosionLand(r->position, r->charge);
        break;
    }
    shake(r);
}

void crash(ExplosionRecord* r)
{
    fxExplosionLand(r->position, r->charge);
    if (r->vehicle && r->vehicle->modelRoot) {
        // The fires hang on named nodes of the wreck's model. A model may have some or none of
        // them, and a missing one is passed over.
        for (const char* name : {"efire", "efire1", "efire2"}) {
            OBJECT* node = obFindInTree(r->vehicle->modelRoot, name);
            if (!node)
                continue;
            if (TransformEffect* e = fxSpawnEffect("planecrashfire", Vec3f{0, 0, -1}, 0, node)) {
                fxSetEffectState(e, 1);
                fxSetEffectFlags(e, FXG_RELEASE_WHEN_DONE);
            }
        }
    }
    flashLight(r);
    startRing(r);
    shake(r);
}

void drawRing(ExplosionRecord* r, int32_t now, bool draw)
{
    if (fxMsSince(now, r->ringTimes.t[3]) > 0) {
        r->ringActive = 0;
        return;
    }
    // Placed on the first update after firing, whenever that frame comes.
    if (!r->ringPlaced) {
        r->ringPlaced = 1;
        r->ringMatrix[12] = r->renderPosition.x;
        r->ringMatrix[13] = r->renderPosition.y;
        r->ringMatrix[14] = r->renderPosition.z - r->ringLift * 0.07f;
    }
    // The scale grows by 172 per second, half the speed of sound: 10 ms after firing it is 1.72,
    // which puts the corners at 0.86 either side of the centre.
    const float radius = float(fxMsSince(now, r->explodedAt)) * 0.001f * kSpeedOfSound * 0.5f;
    r->ringMatrix[0] = radius;
    r->ringMatrix[5] = radius;
    // A zero depth scale flattens the ring, so the -0.2 in the corner table has no effect on the
    // drawn quad.
    r->ringMatrix[10] = 0.0f;
    fxKeyAlpha(r->ringTimes, r->ringKeys, &r->colour[3]);
    // Expiry, placing and fading come before this test, so a ring also runs out while the device
    // is down.
    if (!draw)
        return;
    AtlasRect rect;
    fxAtlasRect(&rect, 35);
    const uint32_t colour = fxm::packColour(r->colour);
    const float uv[4][2] = {{rect.u1, rect.v2}, {rect.u1, rect.v1}, {rect.u2, rect.v1}, {rect.u2, rect.v2}};
    fxm::Vertex v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = fxm::Vertex{r->ringCorners[k][0], r->ringCorners[k][1], r->ringCorners[k][2], 0, colour,
                           fxm::kOpaqueBlack, uv[k][0], uv[k][1]};
    static const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    float saved[16];
    // The matrix is copied out, since the pointer may refer to storage that the next call
    // overwrites.
    std::memcpy(saved, piGetWorldMatrix(), sizeof saved);
    piSetWorldMatrix(r->ringMatrix);
    piSetRenderState(180, 0);
    fxm::drawTriangles(v, 4, indices, 6);
    piSetWorldMatrix(saved);
    piSetRenderState(180, 1);
}

} // namespace

bool fxExplosionInit()
{
    fxExplosionKill();
    if (fxm::failStep(6))
        return false;
    // The trailing parentheses zero the records, which startRing relies on when it adds its
    // corners.
    g.table.reset(new (std::nothrow) ExplosionRecord[FX_EXPLOSION_COUNT]());
    if (!g.table)
        return false;
    g.freeList.reset();
    g.active.reset();
    for (int i = 0; i < FX_EXPLOSION_COUNT; ++i) {
        g.table[size_t(i)].slot = i;
        g.freeList.pushBack(&g.table[size_t(i)]);
    }
    return true;
}

void fxExplosionKill()
{
    g.table.reset();
    g.freeList.reset();
    g.active.reset();
}

void fxExplosionClearAll()
{
    // release moves the visited record to another list, so the walk must have fetched the next
    // link before it makes the call.
    if (g.table)
        g.active.forEach(release);
}

int fxExplosionAlloc()
{
    if (!g.table)
        return -1;
    ExplosionRecord* r = g.freeList.first();
    if (!r) {
        // New records go in at the front, so the last active one is the oldest. It loses any ring
        // or shake still running, and its old handle now means the new explosion.
        r = g.active.last();
        fxm::List<ExplosionRecord>::unlink(r);
        fxm::clearKeepSlot(r);
    } else {
        fxm::List<ExplosionRecord>::unlink(r);
    }
    // drawRing writes only the scale and the translation, so the other elements have to come from
    // an identity matrix.
    matIdentity4x4f(r->ringMatrix);
    g.active.pushFront(r);
    return r->slot + 1;
}

// This and the setters below ignore a bad handle. They only store values, so they have to run
// before fxExplode, which reads them to choose and time the effects.
void fxExplosionSetCharge(int slot, double charge)
{
    if (ExplosionRecord* r = record(slot))
        r->charge = charge;
}
void fxExplosionSetWater(int slot, bool water)
{
    if (ExplosionRecord* r = record(slot))
        r->water = water;
}
void fxExplosionSetDirection(int slot, float x, float y, float z)
{
    if (ExplosionRecord* r = record(slot)) {
        r->direction[0] = x;
        r->direction[1] = y;
        r->direction[2] = z;
    }
}
void fxExplosionSetPosition(int slot, double x, double y, double z)
{
    if (ExplosionRecord* r = record(slot)) {
        r->position[0] = x;
        r->position[1] = y;
        r->position[2] = z;
    }
}
void fxExplosionSetStartTime(int slot, int32_t t)
{
    // Light keys, ring keys, shake arrival and fade all count from this time.
    if (ExplosionRecord* r = record(slot))
        r->explodedAt = t;
}
void fxExplosionSetKind(int slot, int32_t kind)
{
    if (ExplosionRecord* r = record(slot))
        r->kind = kind;
}
void fxExplosionSetMode(int slot, int32_t mode)
{
    if (ExplosionRecord* r = record(slot))
        r->mode = mode;
}
void fxExplosionSetVehicle(int slot, Vehicle* vehicle)
{
    if (ExplosionRecord* r = record(slot))
        r->vehicle = vehicle;
}
void fxExplosionSetMotion(int slot, float x, float y, float z)
{
    if (ExplosionRecord* r = record(slot)) {
        r->motion[0] = x;
        r->motion[1] = y;
        r->motion[2] = z;
    }
}
void fxExplosionSetAmmo(int slot, weapAmmo* ammo)
{
    if (ExplosionRecord* r = record(slot))
        r->ammo = ammo;
}
void fxExplosionSetLightColour(const float* colour) { g.lightColour = colour; }

void fxExplode(int slot)
{
    ExplosionRecord* r = record(slot);
    if (!r)
        return;
    // Size is close to the cube root of the charge, so eight times the charge gives about twice
    // the size. impact, flashLight, startRing and shake all work from it.
    r->size = float(std::pow(r->charge, 0.333));
    fxWorldToRender(&r->renderPosition, Vec3d{r->position[0], r->position[1], r->position[2]});
    // The shake needs the distance now, not after the next refresh.
    r->eyeDistanceSq = fxEyeDistanceSq(r->renderPosition);
    switch (r->mode) {
    case FXE_AIRBURST:
        r->ringLift = r->size * 0.005f;
        switch (r->kind) {
        case 1:
        case 9: grenade(r); break;
        case 3:
        case 7:
            startRing(r);
            flashLight(r);
            fxExplosionLand(r->position, r->charge);
            break;
        default:
            flashLight(r);
            spawn(r, r->kind == 2 ? "flak" : "smallcannon", Vec3f{0, 0, 0});
            break;
        }
        shake(r);
        break;
    case FXE_IMPACT: impact(r); break;
    case FXE_CRASH: crash(r); break;
    case FXE_PLACED:
        spawn(r, r->water ? "water_satchelgeneric" : "satchelgeneric", directionOf(r));
        flashLight(r);
        shake(r);
        break;
    default: break;
    }
}

void fxExplosionRefresh()
{
    if (!g.table)
        return;
    // Render positions and eye distances depend on the view, so they are worked out again from the
    // fixed world position.
    g.active.forEach([](ExplosionRecord* r) {
        fxWorldToRender(&r->renderPosition, Vec3d{r->position[0], r->position[1], r->position[2]});
        r->eyeDistanceSq = fxEyeDistanceSq(r->renderPosition);
    });
}

void fxExplosionCollect(FxSceneEntry* list, int* count)
{
    if (!g.table || !list || !count)
        return;
    g.active.forEach([&](ExplosionRecord* r) {
        // The count is shared with whatever filled the list before, so the limit applies to the
        // total. The slot goes in counted from 0, and fxExplosionUpdate adds the 1 back.
        if (*count < FX_COLLECT_MAX)
            list[(*count)++] = FxSceneEntry{2, r->slot, r->eyeDistanceSq};
    });
}

int fxExplosionUpdate(int slot, int)
{
    if (!g.table || g.active.empty())
        return 0;
    ExplosionRecord* r = record(slot + 1);
    if (!r || !r->next)
        return 0;
    const int32_t now = fxNow();
    piSetRenderState(137, 0);
    piSetDefaultMaterial();
    if (r->shakePending) {
        // The fade runs from the explosion and not from the arrival: a blast that takes 1000 ms to
        // reach the player starts at half strength.
        r->shakeValue = (1.0f - float(fxMsSince(now, r->explodedAt)) / r->shakeDuration) * r->shakeStrength;
        if (r->shakeValue <= 0) {
            r->shakePending = 0;
            r->shakeValue = 0;
        } else if (fxMsSince(now, r->shakeArrival) >= 0) {
            persSetTimedValue(r->shakeValue, 1000);
            g.lastShake = r->shakeValue;
            g.lastShakeAt = now;
        }
        // Before the blast arrives the shake waits for it.
    }
    if (r->ringActive)
        drawRing(r, now, oglIsDeviceUp());
    piSetRenderState(137, 1);
    // An explosion that started neither ring nor shake is released on its first update. The record
    // is cleared by this, so nothing may read it afterwards.
    if (!r->shakePending && !r->ringActive)
        release(r);
    return 1;
}

const ExplosionRecord* fxExplosionGet(int slot) { return record(slot); }

int fxExplosionActiveCount()
{
    int n = 0;
    if (g.table)
        g.active.forEach([&](ExplosionRecord*) { ++n; });
    return n;
}

void fxExplosionLastShake(float* value, int32_t* at)
{
    if (value)
        *value = g.lastShake;
    if (at)
        *at = g.lastShakeAt;
    // Reading uses up the value, even when the caller passed no place for it, while the time
    // stays. A value of 0 thus means no shake since the last call.
    g.lastShake = 0;
}
