/*
 * Runs a fixed table of effect instances, each known by a slot number counted from 1.
 * fxInstanceAlloc takes a free slot or reclaims an old one, the setters fill it, and
 * fxInstanceStart runs the start function of its kind and then a first update. fxInstanceUpdate
 * later moves and expires the live ones, while fxDrawInstances sorts and draws those that have no
 * model node. An instance ends by having alive set to 0, after which release notifies its owner,
 * unlinks it and clears it. The maps by object, vehicle and projectile mirror fields of the
 * records, so both have to change together.
 */
#include "fx/fxinst.h"

#include "app/pi.h"
#include "character/tslanim.h"
#include "fps/fpsarms.h"
#include "core/mat.h"
#include "core/world.h"
#include "fx/fx_local.h"
#include "render/frustum.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "fx/particlemgr.h"

#include <GL/glew.h>
#include "sound/sndslot.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "weap/weapammo.h"
#include "world/dof.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

namespace {

using StartFn = bool (*)(FxInstance*);
using UpdateFn = void (*)(FxInstance*);

// The list is threaded through the records: next points to the following record, and prevNext
// points to the next field that leads here. A null prevNext marks a record that is not in use, and
// the sentinels spare the list code its special cases at the ends. cameraMatrix and lightColour
// are borrowed pointers and must outlive their use.
struct Table {
    FxInstance* records = nullptr;
    uint32_t* serials = nullptr; // per record, renewed at every allocation
    FxInstance head{}, tail{};   // sentinels; head.next is the newest
    std::deque<int32_t> freeSlots;
    std::multimap<OBJECT*, int32_t> attached;
    std::multimap<Vehicle*, int32_t> owners;
    std::map<weapAmmo*, int32_t> ammoSlots; // the projectiles' effect-instance slots
    StartFn start[10] = {};
    UpdateFn update[10] = {};
    const float* cameraMatrix = nullptr;
    const float* lightColour = nullptr;
    const FxInstance* updating = nullptr; // never reclaimed while its update runs
    uint32_t serial = 0;
    int active = 0;
    int stopsAsked = 0;
};
Table g;

constexpr uint32_t kCarriesEffects = 0x80000; // second flag word: the object has instances

// Checks the range only, so the result may be a free record. fxInstanceGet adds the test for one
// in use.
FxInstance* record(int slot)
{
    if (!g.records || slot < 1 || slot > FX_INSTANCE_COUNT)
        return nullptr;
    return &g.records[slot - 1];
}

// One key can file several slots, so erasing by key would drop the others too. Returning straight
// after the erase avoids stepping an iterator that is no longer valid.
template <typename M, typename K> void eraseEntry(M& map, K key, int32_t slot)
{
    auto [a, b] = map.equal_range(key);
    for (auto it = a; it != b; ++it)
        if (it->second == slot) {
            map.erase(it);
            return;
        }
}

void unlink(FxInstance* r)
{
    // A record already out of the list is left alone, which keeps the active count from dropping
    // twice.
    if (!r->prevNext)
        return;
    *r->prevNext = r->next;
    if (r->next)
        r->next->prevNext = r->prevNext;
    r->next = nullptr;
    r->prevNext = nullptr;
    --g.active;
}

void linkAtHead(FxInstance* r)
{
    r->next = g.head.next;
    r->prevNext = &g.head.next;
    // The old first record, or the tail in an empty list, must be pointed at r->next before the
    // head moves on. reclaimOldest depends on the tail's prevNext being right.
    g.head.next->prevNext = &r->next;
    g.head.next = r;
    ++g.active;
}

void clearRecord(FxInstance* r)
{
    // The map entries go first, because their keys are the pointers that the memset below wipes.
    // The links are wiped as well, so the record must already be unlinked.
    if (r->attached)
        eraseEntry(g.attached, r->attached, r->slot);
    if (r->owner)
        eraseEntry(g.owners, r->owner, r->slot);
    if (r->ammo) {
        auto it = g.ammoSlots.find(r->ammo);
        // A projectile may have been bound to a newer instance meanwhile, and that entry must
        // survive the release of this one.
        if (it != g.ammoSlots.end() && it->second == r->slot)
            g.ammoSlots.erase(it);
    }
    const int32_t slot = r->slot;
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->slot = slot;
    // Serial 0 marks a free slot and is not given to an allocation, so a snapshot in
    // fxInstanceUpdate cannot match it.
    g.serials[slot - 1] = 0;
    // Freed slots join the back of the queue and are handed out from the front, which puts off the
    // reuse of a number that callers may still hold.
    g.freeSlots.push_back(slot);
}

// Hands back the model and tells the owner, then frees the slot. Only for records not alive.
void release(FxInstance* r)
{
    if (r->alive == 1 || !r->prevNext)
        return;
    const bool modelKind = r->kind == FXI_MODEL || r->kind == FXI_CASING || r->kind == FXI_FIREPOINT;
    if (modelKind && (r->flags & FXIF_MODEL)) {
        // For an instance that carries a model, the end callback takes over the handing back.
        // Without a callback the model goes to the object pool from here.
        if (r->endCallback) {
            auto cb = r->endCallback;
            // The pointer is cleared before the call, so the callback cannot run twice for one
            // instance. The record is still linked at this point, but alive is 0, so a stop from
            // inside the callback does nothing.
            r->endCallback = nullptr;
            cb(r->userData);
        } else if (r->model) {
            obpoolReleaseCallback(r->model);
            r->model = nullptr;
        }
    }
    if (r->endCallback) {
        auto cb = r->endCallback;
        r->endCallback = nullptr;
        cb(r->userData);
    }
    unlink(r);
    clearRecord(r);
}

// The oldest instance makes room, released in full so its owner learns the slot went.
bool reclaimOldest()
{
    FxInstance* r = nullptr;
    // The record just before the tail, or the one before it while that one is being updated.
    FxInstance** link = g.tail.prevNext;
    while (link && link != &g.head.next) {
        // The link is the address of a record's next field, so subtracting that field's offset
        // gives the record itself.
        r = reinterpret_cast<FxInstance*>(reinterpret_cast<char*>(link) - offsetof(FxInstance, next));
        if (r != g.updating)
            break;
        link = r->prevNext;
        // If the record being updated is the only one, r stays null and nothing is reclaimed.
        // fxInstanceAlloc then returns -1.
        r = nullptr;
    }
    if (!r)
        return false;
    // release ignores a live record, so the flag has to drop first.
    r->alive = 0;
    release(r);
    return true;
}

void setTemplate(FxInstance* fx, float hx, float hy)
{
    // The corners run from lower left through upper left and upper right to lower right.
    // fxDrawQuad pairs its texture coordinates and indices with this order.
    const float c[4][2] = {{-hx, -hy}, {-hx, hy}, {hx, hy}, {hx, -hy}};
    for (int i = 0; i < 4; ++i) {
        fx->quadTemplate[i][0] = c[i][0];
        fx->quadTemplate[i][1] = c[i][1];
        fx->quadTemplate[i][2] = 0;
    }
}

// radius is used as the full side here: a radius of 4 puts the corners at 2 either side of the
// centre.
void setSquare(FxInstance* fx) { setTemplate(fx, fx->radius * 0.5f, fx->radius * 0.5f); }

void updateRender(FxInstance* fx)
{
    worldToRender(&fx->renderPosition, Vec3d{fx->position[0], fx->position[1], fx->position[2]});
}

void probeGround(FxInstance* fx)
{
    Vec3d gnd;
    // The probe starts from the render position, so updateRender has to come first. When no ground
    // is found the old height stays, which is 0 on a fresh record.
    if (fxGroundBelow(fx->renderPosition, &gnd)) {
        fx->ground[0] = gnd.x;
        fx->ground[1] = gnd.y;
        fx->ground[2] = gnd.z;
    }
}

// At the exact millisecond of t neither this nor past is true, so an instance already runs at its
// start time and still lives at its end time.
bool before(const FxInstance*, int32_t t) { return fxMsSince(fxNow(), t) < 0; }
bool past(const FxInstance*, int32_t t) { return fxMsSince(fxNow(), t) > 0; }

// The object pointer is used only as a map key and is not followed, so the test also works after
// the object is gone.
bool attachmentGone(const FxInstance* fx) { return fx->attached && g.attached.find(fx->attached) == g.attached.end(); }

// ---------------------------------------------------------------- kinds 1 to 5, 7 and 8

bool fxiStartHook(FxInstance*) { return true; }

bool fxiStartPoint(FxInstance* fx)
{
    updateRender(fx);
    if (fx->flags & FXIF_GROUND_KILL)
        probeGround(fx);
    fx->lastEmission = fxNow();
    setSquare(fx);
    return true;
}

bool fxiStartGroundedPoint(FxInstance* fx)
{
    // This kind looks up the ground whatever its flags say, while fxiStartPoint does so only under
    // FXIF_GROUND_KILL.
    updateRender(fx);
    probeGround(fx);
    fx->lastEmission = fxNow();
    setSquare(fx);
    return true;
}

void fxiUpdatePoint(FxInstance* fx)
{
    if (before(fx, fx->times.t[0]))
        return;
    // While the object it hangs on is hidden, the instance still moves and ages, but the ground
    // test is skipped.
    if (fx->attached && (fx->attached->flags & OBJECT_SKIPDRAWING)) {
        fxInstanceMove(fx);
        return;
    }
    if ((fx->flags & FXIF_GROUND_KILL) && fx->position[2] < fx->ground[2] && fx->alive)
        fx->alive = 0;
    fxInstanceMove(fx);
}

bool fxiStartFixed(FxInstance* fx)
{
    // The static flag makes fxInstanceMove leave out drag and integration, so the instance stays
    // where it was put and only its lifetime runs.
    fx->flags |= FXIF_STATIC;
    updateRender(fx);
    fx->lastEmission = fxNow();
    setSquare(fx);
    return true;
}

void fxiUpdateFixed(FxInstance* fx)
{
    if (!before(fx, fx->times.t[0]))
        fxInstanceMove(fx);
}

void fxiUpdateFixedGround(FxInstance* fx) { fxiUpdatePoint(fx); }

bool fxiStartFixedGround(FxInstance* fx)
{
    fx->flags |= FXIF_STATIC;
    updateRender(fx);
    if (fx->flags & FXIF_GROUND_KILL)
        probeGround(fx);
    setSquare(fx);
    fx->lastEmission = fxNow();
    return true;
}

// Without the model flag there is nothing to orient and the start succeeds. With it, an unusable
// direction makes the start fail.
bool fxiStartModel(FxInstance* fx) { return (fx->flags & FXIF_MODEL) ? fxOrientModel(fx) : true; }

void fxiUpdateModel(FxInstance* fx)
{
    if ((fx->flags & FXIF_MODEL) && (fx->flags & FXIF_SPIN) && fx->model)
        fxSpinModel(fx);
    // A model node is not drawn through the table, so its motion and expiry run here.
    if (fx->model)
        fxInstanceMove(fx);
}

bool fxiStartCasing(FxInstance* fx)
{
    if (fx->flags & FXIF_MODEL) {
        if (!fxOrientModel(fx))
            return false;
    } else {
        // A casing without a model is a quad twice as tall as wide: radius 0.02 at scale 1 gives
        // half sizes of 0.01 and 0.02.
        const float h = fx->radius * 0.5f * fx->scale;
        setTemplate(fx, h, 2 * h);
    }
    updateRender(fx);
    probeGround(fx);
    return true;
}

void landingSound(const FxInstance* fx)
{
    const int id = sndSlotAlloc();
    // No free sound slot just means a silent landing, and the casing ends all the same.
    if (id <= 0)
        return;
    sndSlotSetName(id, "sounds\\casing.wav");
    sndSlotSetPosition(id, fx->position[0], fx->position[1], fx->position[2]);
    sndSlotSetPriority(id, 1);
    sndSlotSetKind(id, 202);
    sndSlotInitVolume(id, 0.5f);
    sndSlotInitPitch(id, 1.0f);
    sndSlotSetMode(id, -101);
    sndSlotInitMaxDistance(id, 50.0f);
    sndSlotInitMinDistance(id, 5.0f);
    sndSlotStart(id);
}

void fxiUpdateCasing(FxInstance* fx)
{
    if (fx->flags & FXIF_MODEL) {
        if (!fx->model)
            return;
        if (fx->flags & FXIF_SPIN) {
            fxSpinModel(fx);
        } else {
            // Without spin the node keeps its rotation and scale, and only its translation is
            // brought to the render position.
            float m[16];
            std::memcpy(m, fx->model->matrix, sizeof m);
            matSetTranslationPtf(m, fx->renderPosition);
            fxSetNodeMatrix(fx->model, m);
        }
        fxInstanceMove(fx);
    } else {
        if (fx->flags & FXIF_SPIN) {
            // The template itself is turned, so the angle adds up from call to call. spin[2] is
            // therefore radians per update and not per second.
            const float a = fx->spin[2], c = std::cos(a), s = std::sin(a);
            for (auto& q : fx->quadTemplate) {
                const float x = q[0], y = q[1];
                q[0] = x * c + y * s;
                q[1] = -x * s + y * c;
                q[2] = 0;
            }
        }
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The corners are carried through the camera matrix here, with the render position added
        // first. Without a matrix they stay in the render frame. This branch does not move the
        // casing, as fxInstanceDraw does that for sprites.
        const float* m = g.cameraMatrix ? g.cameraMatrix : identity;
        for (int i = 0; i < 4; ++i) {
            const float x = fx->scale * fx->quadTemplate[i][0], y = fx->scale * fx->quadTemplate[i][1],
                        z = fx->scale * fx->quadTemplate[i][2];
            const float p[3] = {fx->renderPosition.x + x, fx->renderPosition.y + y, fx->renderPosition.z + z};
            for (int k = 0; k < 3; ++k)
                fx->quad[i][k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
        }
    }
    // Falling below the ground height found at the start ends the casing. The alive test and the
    // reset below keep the sound to one per casing.
    if (!(fx->position[2] < fx->ground[2]) || !fx->alive)
        return;
    landingSound(fx);
    fx->alive = 0;
}

uint32_t packColour(const float c[4])
{
    // Values are cut and not rounded, so 0.5 gives 127. There is no clamp, so components must stay
    // between 0 and 1: 1.5 makes 382, which the mask turns into 126.
    auto b = [](float v) { return uint32_t(int(v * 255.0f)) & 0xFF; };
    return b(c[3]) << 24 | b(c[2]) << 16 | b(c[1]) << 8 | b(c[0]);
}

void rotateY(const float in[3], int degrees, float out[3])
{
    const float c = fxCos(degrees), s = fxSin(degrees);
    // in is read again after out[0] is written, so the two arrays must not be the same. At 90
    // degrees the point (q, 0, 0) goes to (0, 0, q).
    out[0] = in[0] * c - in[2] * s;
    out[1] = in[1];
    out[2] = in[0] * s + in[2] * c;
}

void scaleRollPlace(float m[16], float scale, float roll, const Vec3f& t)
{
    float s[16], r[16];
    matScale4x4f(s, scale, scale, scale);
    matPostMult4x4f(m, s);
    matRotationFromAxis(r, roll, 0, 1, 0);
    matPreMult4x4f(m, r);
    // The translation is set last, so that the scale and roll multiplied in before cannot shift
    // it.
    matSetTranslationPtf(m, t);
}

// The model node's size and roll as its maker set them; without them, the instance's size.
float nodeScale(const FxInstance* fx) { return fx->model && fx->model->effectScale > 0 ? fx->model->effectScale : fx->scale; }
// An instance without a model node has no roll.
float nodeRoll(const FxInstance* fx) { return fx->model ? fx->model->effectRoll : 0.0f; }

// Only the end of its lifetime kills the instance here. A missing or ended owner, a missing model
// root or a start still ahead just skips the placing, and later calls try again.
bool ownerPlaceable(FxInstance* fx)
{
    const Vehicle* o = fx->owner;
    if (!o || o->endedTime != 0 || !o->objectData || !o->objectData->root)
        return false;
    if (before(fx, fx->times.t[0]))
        return false;
    if (!(fx->flags & FXIF_PERSIST) && past(fx, fx->times.t[3])) {
        fx->alive = 0;
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- table

int fxInstanceInit()
{
    if (g.records)
        return 1;
    g.records = new (std::nothrow) FxInstance[FX_INSTANCE_COUNT]();
    g.serials = new (std::nothrow) uint32_t[FX_INSTANCE_COUNT]();
    // The table needs both arrays or neither. Deleting the null one is harmless, and resetting
    // both lets a later call try again.
    if (!g.records || !g.serials) {
        delete[] g.records;
        delete[] g.serials;
        g.records = nullptr;
        g.serials = nullptr;
        return 0;
    }
    g.head = FxInstance{};
    g.tail = FxInstance{};
    // An empty list is the head pointing at the tail and the tail pointing back at the head's next
    // field.
    g.head.next = &g.tail;
    g.tail.prevNext = &g.head.next;
    g.freeSlots.clear();
    g.attached.clear();
    g.owners.clear();
    g.ammoSlots.clear();
    g.active = 0;
    for (int i = 0; i < FX_INSTANCE_COUNT; ++i) {
        // The stored slot counts from 1, unlike the array index, and clearRecord puts it back
        // after each wipe.
        g.records[i].slot = i + 1;
        g.freeSlots.push_back(i + 1);
    }
    // Both tables are indexed by kind. Entry 0 is null, so a record whose kind was not set cannot
    // start, and kind 1 has no update function.
    const StartFn starts[10] = {nullptr,          fxiStartHook,       fxiStartPoint,  fxiStartModel,       fxiStartGroundedPoint,
                                fxiStartCasing,      fxiStartFirePoint, fxiStartFixed, fxiStartFixedGround, fxiStartStreak};
    const UpdateFn updates[10] = {nullptr,      nullptr,           fxiUpdatePoint, fxiUpdateModel,    fxiUpdatePoint,
                                  fxiUpdateCasing, fxiUpdateFirePoint, fxiUpdateFixed, fxiUpdateFixedGround, fxiUpdateStreak};
    std::memcpy(g.start, starts, sizeof starts);
    std::memcpy(g.update, updates, sizeof updates);
    return 1;
}

void fxInstanceKill()
{
    // Frees the table without calling release, so no end callback runs and no model is handed
    // back. Where owners need that, fxInstanceReleaseAll has to run first.
    delete[] g.records;
    delete[] g.serials;
    g.records = nullptr;
    g.serials = nullptr;
    g.head = FxInstance{};
    g.tail = FxInstance{};
    g.freeSlots.clear();
    g.attached.clear();
    g.owners.clear();
    g.ammoSlots.clear();
    g.active = 0;
}

void fxInstanceReleaseAll()
{
    if (!g.records)
        return;
    while (g.head.next != &g.tail) {
        FxInstance* r = g.head.next;
        // Clearing alive is what lets release remove the record. Otherwise the same head would
        // come up again and the loop would not end.
        r->alive = 0;
        release(r);
    }
}

int fxInstanceAlloc()
{
    if (!g.records)
        return -1;
    if (g.freeSlots.empty() && !reclaimOldest())
        return -1;
    // front() needs a queue that is not empty, so this is tested again after the reclaim.
    if (g.freeSlots.empty())
        return -1;
    const int32_t slot = g.freeSlots.front();
    g.freeSlots.pop_front();
    FxInstance* r = record(slot);
    linkAtHead(r);
    // When the counter wraps from its highest value to 0 it is raised once more to 1, because 0
    // stands for a free slot.
    g.serials[slot - 1] = ++g.serial ? g.serial : ++g.serial;
    return slot;
}

FxInstance* fxInstanceGet(int slot)
{
    // Being linked is what counts as in use, whether the instance has started or not. A slot
    // number alone does not show that it was given to a new instance since the caller got it.
    FxInstance* r = record(slot);
    return r && r->prevNext ? r : nullptr;
}

int fxInstanceActiveCount() { return g.active; }

int fxInstanceStart(int slot)
{
    FxInstance* r = fxInstanceGet(slot);
    if (!r)
        return 0;
    // Set before the start function runs and not taken back if that fails. The caller then has to
    // call fxInstanceStop, as fxEmitStreaks does, or the slot stays taken.
    r->alive = 1;
    if (r->kind < 1 || r->kind > 9 || !g.start[r->kind] || !g.start[r->kind](r))
        return 0;
    AtlasRect a;
    if (r->atlasIndex >= 0) {
        fxAtlasRect(&a, r->atlasIndex);
        // The texture rectangle is taken over only when the effect data is there and the rectangle
        // is filled in. A negative atlas index leaves the coordinates as they are.
        if (fxGetDataFx() && a.u2 != 0) {
            r->u1 = a.u1;
            r->v1 = a.v1;
            r->u2 = a.u2;
            r->v2 = a.v2;
        }
    }
    r->lastUpdate = fxNow();
    // With equal positions and a fresh lastUpdate the first update sees no movement, so an emitter
    // does not lay streaks from the origin to its starting place.
    std::memcpy(r->previousPosition, r->position, sizeof r->position);
    // Unset values get a default of 1, and a negative third spin component counts as unset too.
    if (r->spin[2] < 1e-4f)
        r->spin[2] = 1.0f;
    if (r->spacing < 1e-5f)
        r->spacing = 1.0f;
    // The first update runs at once. The outer marker is put back afterwards, because a start can
    // happen inside the update of another instance. A hook has no update function, so it returns 0
    // from here although it stays alive.
    if (r->alive && g.update[r->kind]) {
        const FxInstance* outer = g.updating;
        g.updating = r;
        g.update[r->kind](r);
        g.updating = outer;
        return 1;
    }
    return 0;
}

int fxKilledInstances() { return g.stopsAsked; }

void fxInstanceStop(int slot)
{
    // Counts the requests, including those for slots that are free or already dead.
    ++g.stopsAsked;
    FxInstance* r = fxInstanceGet(slot);
    if (!r || !r->alive)
        return;
    r->alive = 0;
    release(r);
}

void fxAmmoStopInstance(weapAmmo* ammo)
{
    if (!ammo || !g.records)
        return;
    auto it = g.ammoSlots.find(ammo);
    if (it == g.ammoSlots.end())
        return;
    const int32_t slot = it->second;
    // The entry goes first, so clearRecord finds nothing left to erase for this projectile.
    g.ammoSlots.erase(it);
    fxInstanceStop(slot);
}

void fxInstanceBindAmmo(int slot, weapAmmo* ammo)
{
    FxInstance* r = fxInstanceGet(slot);
    if (!r)
        return;
    r->ammo = ammo;
    // A later binding of the same projectile replaces the earlier slot, so fxAmmoStopInstance
    // reaches the newest one only.
    if (ammo)
        g.ammoSlots[ammo] = slot;
}

// The body works on r, and the parameter list must name its handle slot, since the lookup uses
// that name. Commas in a body have to sit inside parentheses, or the preprocessor takes them for
// further arguments. A slot that is not in use is ignored.
#define FX_SETTER(name, params, body)                                                                                  \
    void name params                                                                                                   \
    {                                                                                                                  \
        FxInstance* r = fxInstanceGet(slot);                                                                           \
        if (r) {                                                                                                       \
            body;                                                                                                      \
        }                                                                                                              \
    }

namespace {
void set3(float* d, float x, float y, float z)
{
    d[0] = x;
    d[1] = y;
    d[2] = z;
}
} // namespace

// Flags are added to those already set, so removing one needs fxInstanceClearFlags. Colour keys
// are four groups of red, green, blue and alpha: the colour setters write the first three floats
// of a group, the alpha setter elements 3, 7, 11 and 15. The first colour and first alpha also
// become the current ones. Time 0 is the start and time 3 the end of the lifetime.
FX_SETTER(fxInstanceSetKind, (int slot, int32_t kind), r->kind = kind)
FX_SETTER(fxInstanceSetFlags, (int slot, uint32_t bits), r->flags |= bits)
FX_SETTER(fxInstanceClearFlags, (int slot, uint32_t bits), r->flags &= ~bits)
FX_SETTER(fxInstanceSetPosition, (int slot, double x, double y, double z),
          r->position[0] = x; r->position[1] = y; r->position[2] = z)
FX_SETTER(fxInstanceSetVelocity, (int slot, float x, float y, float z), set3(r->velocity, x, y, z))
FX_SETTER(fxInstanceSetDirection, (int slot, float x, float y, float z), set3(r->direction, x, y, z))
FX_SETTER(fxInstanceSetSpin, (int slot, float x, float y, float z), set3(r->spin, x, y, z))
FX_SETTER(fxInstanceSetColor, (int slot, float cr, float cg, float cb),
          set3(r->colourKeys, cr, cg, cb); set3(r->colour, cr, cg, cb))
FX_SETTER(fxInstanceSetColorKey1, (int slot, float cr, float cg, float cb), set3(r->colourKeys + 4, cr, cg, cb))
FX_SETTER(fxInstanceSetColorKey2, (int slot, float cr, float cg, float cb), set3(r->colourKeys + 8, cr, cg, cb))
FX_SETTER(fxInstanceSetColorKey3, (int slot, float cr, float cg, float cb), set3(r->colourKeys + 12, cr, cg, cb))
FX_SETTER(fxInstanceSetAlphaKeys, (int slot, float a0, float a1, float a2, float a3),
          r->colourKeys[3] = a0; r->colourKeys[7] = a1; r->colourKeys[11] = a2; r->colourKeys[15] = a3;
          r->colour[3] = a0)
FX_SETTER(fxInstanceSetSizeKeys, (int slot, float s0, float s1, float s2, float s3),
          r->sizeKeys[0] = s0; r->sizeKeys[1] = s1; r->sizeKeys[2] = s2; r->sizeKeys[3] = s3)
FX_SETTER(fxInstanceSetTime0, (int slot, int32_t t), r->times.t[0] = t)
FX_SETTER(fxInstanceSetTime1, (int slot, int32_t t), r->times.t[1] = t)
FX_SETTER(fxInstanceSetTime2, (int slot, int32_t t), r->times.t[2] = t)
FX_SETTER(fxInstanceSetTime3, (int slot, int32_t t), r->times.t[3] = t)
FX_SETTER(fxInstanceSetTrailTiming, (int slot, float a, float b, float c, float d),
          r->trail[0] = a; r->trail[1] = b; r->trail[2] = c; r->trail[3] = d)
FX_SETTER(fxInstanceSetVelocityKey0, (int slot, float x, float y, float z), set3(r->velocityKeys, x, y, z))
FX_SETTER(fxInstanceSetVelocityKey1, (int slot, float x, float y, float z), set3(r->velocityKeys + 3, x, y, z))
FX_SETTER(fxInstanceSetVelocityKey2, (int slot, float x, float y, float z), set3(r->velocityKeys + 6, x, y, z))
FX_SETTER(fxInstanceSetVelocityKey3, (int slot, float x, float y, float z), set3(r->velocityKeys + 9, x, y, z))
FX_SETTER(fxInstanceSetRadius, (int slot, float v), r->radius = v)
FX_SETTER(fxInstanceSetScale, (int slot, float v), r->scale = v)
FX_SETTER(fxInstanceSetDrag, (int slot, float v), r->drag = v)
FX_SETTER(fxInstanceSetRate, (int slot, float v), r->rate = v)
FX_SETTER(fxInstanceSetInterval, (int slot, float v), r->interval = v)
FX_SETTER(fxInstanceSetSpacing, (int slot, float v), r->spacing = v)
FX_SETTER(fxInstanceSetAtlasIndex, (int slot, int32_t index), r->atlasIndex = index)
FX_SETTER(fxInstanceSetMatrix, (int slot, const float m[16]), if (m) std::memcpy(r->matrix, m, sizeof r->matrix))
FX_SETTER(fxInstanceSetModel, (int slot, OBJECT* object), r->model = fxUsableObject(object))
FX_SETTER(fxInstanceSetFirePointNode, (int slot, const FxFirePointNode* node), r->firePoint = node)
FX_SETTER(fxInstanceSetUserData, (int slot, uint64_t data), r->userData = data)
FX_SETTER(fxInstanceSetEndCallback, (int slot, void (*cb)(uint64_t)), r->endCallback = cb)
FX_SETTER(fxInstanceSetFrameCallback, (int slot, void (*cb)(FxInstance*)), r->frameCallback = cb)

void fxInstanceAttach(int slot, OBJECT* object)
{
    FxInstance* r = fxInstanceGet(slot);
    if (!r)
        return;
    // An instance is filed under one object at a time, so the old entry goes before the field
    // changes.
    if (r->attached)
        eraseEntry(g.attached, r->attached, r->slot);
    r->attached = fxUsableObject(object);
    if (r->attached) {
        g.attached.emplace(r->attached, slot);
        // The flag lets fxInstanceRemoveForObject turn away other objects without a search.
        // Nothing here clears it, so it means that the object has had instances, not that it still
        // has some.
        r->attached->flags2 |= kCarriesEffects;
    }
}

void fxInstanceSetOwner(int slot, Vehicle* owner)
{
    FxInstance* r = fxInstanceGet(slot);
    if (!r)
        return;
    // As with the object, the old entry must go while the field still holds its key.
    if (r->owner)
        eraseEntry(g.owners, r->owner, r->slot);
    r->owner = owner;
    if (owner)
        g.owners.emplace(owner, slot);
}

namespace {
// Releases every instance a map files under key; the entries go first, so no release meets them.
template <class Map, class Key, class Detach>
void releaseFiled(Map& map, Key key, Detach detach)
{
    auto [a, b] = map.equal_range(key);
    // An instance has at most one entry in the map, so the table size is enough room. The slots
    // are copied because the erase below ends the iterators.
    int32_t slots[FX_INSTANCE_COUNT];
    int n = 0;
    for (auto it = a; it != b && n < FX_INSTANCE_COUNT; ++it)
        slots[n++] = it->second;
    map.erase(key);
    for (int i = 0; i < n; ++i)
        if (FxInstance* r = fxInstanceGet(slots[i])) {
            r->alive = 0;
            // With the field cleared, clearRecord does not search the map for an entry that is
            // already gone.
            detach(r);
            release(r);
        }
}

} // namespace

void fxInstanceRemoveForObject(OBJECT* object)
{
    // Reads the object's flags, so it has to be called while the object still exists.
    if (!g.records || !object || !(object->flags2 & kCarriesEffects))
        return;
    releaseFiled(g.attached, object, [](FxInstance* r) { r->attached = nullptr; });
}

void fxInstanceRemoveForOwner(Vehicle* owner)
{
    if (!g.records || !owner)
        return;
    releaseFiled(g.owners, owner, [](FxInstance* r) { r->owner = nullptr; });
}

void fxInstanceUpdate()
{
    if (!g.records)
        return;
    // Callbacks may stop or start other instances: walk a snapshot of (slot, serial) so a
    // released record is skipped and the ones started meanwhile wait for the next frame.
    static int32_t slots[FX_INSTANCE_COUNT];
    // The snapshot arrays are static and shared between calls, so an update or callback must not
    // call fxInstanceUpdate itself.
    static uint32_t serials[FX_INSTANCE_COUNT];
    int n = 0;
    for (FxInstance* r = g.head.next; r && r != &g.tail && n < FX_INSTANCE_COUNT; r = r->next) {
        slots[n] = r->slot;
        serials[n++] = g.serials[r->slot - 1];
    }
    for (int i = 0; i < n; ++i) {
        FxInstance* r = record(slots[i]);
        // An unlinked record was released during this walk, and a different serial means its slot
        // was released and then handed out again.
        if (!r->prevNext || g.serials[slots[i] - 1] != serials[i])
            continue;
        // Losing the object skips the update and the frame callback, and the release below still
        // runs.
        if (attachmentGone(r))
            r->alive = 0;
        g.updating = r;
        if (r->alive && r->kind >= 1 && r->kind <= 9 && g.update[r->kind])
            g.update[r->kind](r);
        // Runs after the update, so it sees the new position, and it is left out when the update
        // ended the instance.
        if (r->frameCallback && r->alive)
            r->frameCallback(r);
        g.updating = nullptr;
        // If the instance was stopped during its own update it is already cleared, and release
        // returns at once because it is no longer linked.
        if (!r->alive)
            release(r);
    }
}

void fxInstanceCollect(FxSceneEntry* list, int* count)
{
    if (!g.records || !list || !count)
        return;
    for (FxInstance* r = g.head.next; r && r != &g.tail && *count < FX_COLLECT_MAX; r = r->next) {
        // Instances with a model node are drawn through their node, so they stay out of the sorted
        // list.
        if (r->model)
            continue;
        // The key is the squared eye distance, which sorts in the same order as the distance. The
        // slot goes in counted from 1, unlike that of the explosions.
        list[(*count)++] = FxSceneEntry{4, r->slot, r->eyeDistance};
    }
}

int fxInstanceDraw(int slot)
{
    // 0 means the whole table is empty. A slot that is free, a hook or not yet due returns 1 like
    // one that was drawn.
    if (!g.records || g.head.next == &g.tail)
        return 0;
    FxInstance* r = fxInstanceGet(slot);
    if (!r || r->kind == FXI_HOOK || before(r, r->times.t[0]))
        return 1;
    piSetDefaultMaterial();
    // A streak is moved by its own update. Moving the others here as well does not double their
    // speed, since each step covers only the time since lastUpdate.
    if (r->kind != FXI_STREAK)
        fxInstanceMove(r);
    const float centre[3] = {r->renderPosition.x, r->renderPosition.y, r->renderPosition.z};
    // The move may have ended the instance, so alive is tested again. The point and fixed kinds
    // have no branch below: for them this call only moves and expires.
    if (r->alive && frustumTestSphere(centre, r->radius)) {
        if ((r->kind == FXI_MODEL || r->kind == FXI_CASING) && (r->flags & FXIF_MODEL))
            scnRenderObjectTree(r->model);
        else if (r->kind == FXI_CASING)
            fxDrawQuad(r);
        else if (r->kind == FXI_STREAK)
            fxDrawStreak(r);
    }
    if (!r->alive)
        release(r);
    return 1;
}

void fxInstanceSetCameraMatrix(const float* m) { g.cameraMatrix = m; }
void fxInstanceSetLightColor(const float* colour) { g.lightColour = colour; }

// ---------------------------------------------------------------- motion

void fxInstanceMove(FxInstance* fx)
{
    if (!fx)
        return;
    if (attachmentGone(fx)) {
        fx->alive = 0;
        return;
    }
    // fxEmitStreaks measures the distance covered from this copy, so it must be taken before
    // anything below changes the position.
    std::memcpy(fx->previousPosition, fx->position, sizeof fx->position);
    // Following a node needs both the node and the object whose matrix places it. If either is
    // missing, the instance moves on by its own velocity.
    if ((fx->flags & FXIF_FOLLOW_FIREPOINT) && fx->firePoint && fx->attached) {
        Vec3d p;
        fxNodePointToWorld(fx->firePoint, fx->attached->matrix, &p);
        fx->position[0] = p.x;
        fx->position[1] = p.y;
        fx->position[2] = p.z;
        updateRender(fx);
    }
    if ((fx->flags & FXIF_FOLLOW_AMMO) && fx->ammo) {
        for (int i = 0; i < 3; ++i) {
            fx->position[i] = fx->ammo->position[i];
            fx->velocity[i] = float(fx->ammo->velocity[i]);
        }
    }
    // Drag comes before integration, so the step below already uses the slowed velocity.
    if ((fx->flags & FXIF_DRAG) && !(fx->flags & FXIF_STATIC))
        fxApplyDrag(fx->velocity, fx->drag, fx->lastUpdate);
    if (!(fx->flags & FXIF_STATIC)) {
        if (fx->flags & FXIF_KEYED_VELOCITY) {
            fxKeyVector(fx->times, fx->velocityKeys, fx->velocity);
        } else {
            fxIntegrate(fx->velocity, fx->position, fx->lastUpdate, fx->flags);
            updateRender(fx);
            fx->eyeDistance = fxEyeDistanceSq(fx->renderPosition);
        }
    }
    // A persistent instance has no end of its own. It lasts until it is stopped, reclaimed, or
    // removed with its object or vehicle.
    if (!(fx->flags & FXIF_PERSIST) && past(fx, fx->times.t[3]))
        fx->alive = 0;
    // Drag and integration take their time step from lastUpdate, so it may change only after both.
    fx->lastUpdate = fxNow();
}

bool fxOrientModel(FxInstance* fx)
{
    const Vec3f d{fx->direction[0], fx->direction[1], fx->direction[2]};
    // This is the squared length, so directions shorter than 0.01 are refused: 0.005 gives
    // 0.000025. They would not define a rotation.
    const float len = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!std::isfinite(len) || (len > -1e-4f && len < 1e-4f))
        return false;
    float align[16], inv[16], s[16], m[16];
    matIdentity4x4f(align);
    persAlignToDirection(&d, align);
    if (!matInvert4x4f(inv, align))
        return false;
    matScale4x4f(s, fx->scale, fx->scale, fx->scale);
    matMultiply4x4f(inv, inv, s);
    // The result builds on the node's present matrix, so a second call would turn and scale the
    // model again.
    if (fx->model)
        matMultiply4x4f(m, fx->model->matrix, inv);
    else
        std::memcpy(m, inv, sizeof m);
    if (fx->model)
        fxSetNodeMatrix(fx->model, m);
    std::memcpy(fx->matrix, m, sizeof m);
    return true;
}

void fxSpinModel(FxInstance* fx)
{
    if (!fx || !fx->model)
        return;
    float m[16], r[16];
    std::memcpy(m, fx->model->matrix, sizeof m);
    // The three angles are radians added at each call, about x, then y, then z, on top of the
    // node's current matrix. The speed of the spin therefore depends on how often this runs.
    const float a = fx->spin[0], b = fx->spin[1], c = fx->spin[2];
    matSet4x4f(r, 1, 0, 0, 0, 0, std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1);
    matPostMult4x4f(m, r);
    matSet4x4f(r, std::cos(b), 0, -std::sin(b), 0, 0, 1, 0, 0, std::sin(b), 0, std::cos(b), 0, 0, 0, 0, 1);
    matPostMult4x4f(m, r);
    matSet4x4f(r, std::cos(c), std::sin(c), 0, 0, -std::sin(c), std::cos(c), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    matPostMult4x4f(m, r);
    // The turns may also have moved the translation, so it is set again from the instance.
    matSetTranslationPtf(m, fx->renderPosition);
    fxSetNodeMatrix(fx->model, m);
}

void fxDrawQuad(const FxInstance* fx)
{
    struct V {
        float x, y, z, reserved;
        uint32_t diffuse, specular;
        float u, v;
    } v[4];
    // The corners in quad must already be placed for the current world matrix, because nothing is
    // transformed here.
    const uint32_t colour = packColour(fx->colour);
    const float uv[4][2] = {{fx->u1, fx->v2}, {fx->u1, fx->v1}, {fx->u2, fx->v1}, {fx->u2, fx->v2}};
    for (int i = 0; i < 4; ++i)
        v[i] = V{fx->quad[i][0], fx->quad[i][1], fx->quad[i][2], 0, colour, 0xFF000000u, uv[i][0], uv[i][1]};
    static const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    if (oglIsLegacyProfile()) {
        piRenderIndexScene(4, 1, v, 4, indices, 6);
        return;
    }
    // The core path has no fixed-function arrays: the particle program's attributes take the
    // corners, texture coordinates and colours.
    float a[4][9];
    for (int i = 0; i < 4; ++i) {
        // Nine floats per corner: position at 0, texture coordinates at 3 and colour at 5. The
        // attribute pointers below use the same offsets.
        const float row[9] = {v[i].x, v[i].y, v[i].z, v[i].u, v[i].v, fx->colour[0], fx->colour[1], fx->colour[2],
                              fx->colour[3]};
        std::memcpy(a[i], row, sizeof row);
    }
    // With no buffer bound, OpenGL takes the pointers below as addresses in memory. With one bound
    // it would read them as offsets into that buffer.
    oglBindArrayBuffer(0);
    oglBindElementBuffer(0);
    oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, sizeof a[0], a[0]);
    oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, sizeof a[0], a[0] + 3);
    oglSetVertexAttribPointer(8, 4, GL_FLOAT, 0, sizeof a[0], a[0] + 5);
    oglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
}

// ---------------------------------------------------------------- streaks

bool fxiStartStreak(FxInstance* fx)
{
    // The quad is half the radius wide and one radius long, and it starts at y 0: radius 4 gives x
    // from -1 to 1 and y from 0 to 4. Stretching it in y therefore lengthens it away from its
    // position only.
    const float q = fx->radius / 4;
    const float c[4][3] = {{-q, 0, 0}, {-q, fx->radius, 0}, {q, fx->radius, 0}, {q, 0, 0}};
    std::memcpy(fx->quadTemplate, c, sizeof c);
    return true;
}

void fxiUpdateStreak(FxInstance* fx)
{
    if (before(fx, fx->times.t[0]))
        return;
    // Emission comes before the move, because it works from the path and the time of the previous
    // step, which the move overwrites. Only the persistent emitter lays streaks.
    if (fx->flags & FXIF_PERSIST)
        fxEmitStreaks(fx);
    fxInstanceMove(fx);
    if (fx->flags & FXIF_KEYED_COLOR) {
        fxKeyColor(fx->times, fx->colourKeys, &fx->colour[0], &fx->colour[1], &fx->colour[2]);
    } else if (fx->flags & FXIF_FIRST_KEY_COLOR) {
        std::memcpy(fx->colour, fx->colourKeys, 4 * sizeof(float));
    } else if (g.lightColour) {
        // The scene light colour is the fallback when no colour flag is set, and only three floats
        // are read from it. Alpha is settled separately below.
        std::memcpy(fx->colour, g.lightColour, 3 * sizeof(float));
    }
    if (fx->flags & FXIF_KEYED_ALPHA)
        fxKeyAlpha(fx->times, fx->colourKeys, &fx->colour[3]);
    else
        fx->colour[3] = 1.0f;
    if (fx->flags & FXIF_KEYED_SIZE)
        fx->scale = fxKeyScalar(fx->times, fx->sizeKeys);
    fx->lastUpdate = fxNow();
}

void fxEmitStreaks(FxInstance* e)
{
    // Rules out a division by zero or a tiny spacing. The negated comparison also stops a value
    // that is not a number.
    if (!e || !(e->spacing > 0.01f))
        return;
    const double d[3] = {e->position[0] - e->previousPosition[0], e->position[1] - e->previousPosition[1],
                         e->position[2] - e->previousPosition[2]};
    const float L = float(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    if (!(L >= 0.01f))
        return;
    // One piece per spacing covered, and at least one: a path of 10 with spacing 2 gives 5 pieces,
    // and 0.3 with spacing 1 is raised from 0 to 1.
    int n = int(std::lround(L / e->spacing));
    if (n < 1)
        n = 1;
    // A step of more than 32 pieces lays none at all, so a sudden jump neither draws a long line
    // nor floods the table.
    if (n > 32)
        return;
    // Milliseconds between the starts of neighbouring pieces: 5 pieces over a step of 40 ms begin
    // at 0, 8, 16, 24 and 32 ms.
    const float dt = float(fxMsSince(fxNow(), e->lastUpdate)) / float(n);
    float m[16], s[16];
    const Vec3f face{float(-d[0]), float(-d[1]), float(-d[2])};
    persAlignToDirection(&face, m); // writes the whole matrix: no identity first
    matScale4x4f(s, 1.0f, std::max(1.0f, L * e->radius), 1.0f);
    matPreMult4x4f(m, s);
    double p[3] = {e->position[0], e->position[1], e->position[2]};
    float offset = 0;
    const FxInstance* outer = g.updating;
    // The allocations below may reclaim the oldest instance, and this mark keeps them from taking
    // the emitter itself.
    g.updating = e;
    for (int i = 0; i < n; ++i) {
        const int slot = fxInstanceAlloc();
        if (FxInstance* s9 = fxInstanceGet(slot)) {
            std::memcpy(s9->matrix, m, sizeof m);
            // Without the persistent flag a piece expires and does not emit pieces of its own.
            // Without the static flag it can move.
            s9->flags = e->flags & ~(FXIF_PERSIST | FXIF_STATIC);
            s9->kind = FXI_STREAK;
            s9->drag = 4.0f;
            s9->atlasIndex = 7;
            std::memcpy(s9->velocity, e->velocity, sizeof e->velocity);
            s9->times.t[0] = fxMsAdd(fxNow(), int32_t(std::lround(offset)));
            // The trail values are durations in milliseconds added one after another: 100, 200 and
            // 300 put the keys 100, 300 and 600 ms after the start.
            s9->times.t[1] = fxMsAdd(s9->times.t[0], int32_t(e->trail[1]));
            s9->times.t[2] = fxMsAdd(s9->times.t[1], int32_t(e->trail[2]));
            s9->times.t[3] = fxMsAdd(s9->times.t[2], int32_t(e->trail[3]));
            s9->radius = e->radius;
            s9->scale = e->sizeKeys[0];
            std::memcpy(s9->colourKeys, e->colourKeys, sizeof e->colourKeys);
            std::memcpy(s9->colour, e->colourKeys, 4 * sizeof(float));
            std::memcpy(s9->sizeKeys, e->sizeKeys, sizeof e->sizeKeys);
            std::memcpy(s9->position, p, sizeof p);
            if (!fxInstanceStart(slot))
                fxInstanceStop(slot);
        }
        // The first piece lies at the current position, and each later one lies a spacing further
        // along the direction of travel, with a start that is later to match.
        for (int k = 0; k < 3; ++k)
            p[k] += e->spacing * d[k] / L;
        offset += dt;
    }
    g.updating = outer;
}

void fxDrawStreak(FxInstance* fx)
{
    float world[16];
    std::memcpy(world, fx->matrix, sizeof world);
    // The stored matrix holds the direction and stretch from the emission, and only the
    // translation follows the instance.
    matSetTranslationPtf(world, fx->renderPosition);
    if (fx->flags & FXIF_ADDITIVE)
        piSetRenderState(20, 1);
    piSetRenderState(180, 0);
    float base[4][3];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            base[i][k] = fx->scale * fx->quadTemplate[i][k];
    // The corners are carried through the world matrix here, so both paths draw them in the
    // render frame with the world matrix as it was.
    auto place = [&](const float (*corners)[3]) {
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                fx->quad[i][k] = corners[i][0] * world[k] + corners[i][1] * world[4 + k] +
                                 corners[i][2] * world[8 + k] + world[12 + k];
        fxDrawQuad(fx);
    };
    place(base);
    // Four planes at 45 degree steps about the long axis keep the streak visible from the side
    // whatever the angle. Each is drawn before the next one overwrites quad.
    for (int deg : {45, 90, 135}) {
        float turned[4][3];
        for (int i = 0; i < 4; ++i)
            rotateY(base[i], deg, turned[i]);
        place(turned);
    }
    piSetRenderState(180, 1);
    // Set back whether or not the additive flag changed it, so what follows finds the same state
    // either way.
    piSetRenderState(20, 771);
}

// ---------------------------------------------------------------- fire points

bool fxiStartFirePoint(FxInstance* fx)
{
    if (fx->model && !fxOrientModel(fx))
        return false;
    // Places the node at once, so it does not stay at its old place until the next update.
    fxiUpdateFirePoint(fx);
    return true;
}

void fxiUpdateFirePoint(FxInstance* fx)
{
    Vehicle* o = fx->owner;
    // An instance whose owner has ended is left where it stands, while an owner without a type
    // ends it.
    if (!o || o->endedTime != 0)
        return;
    if (!o->type) {
        fx->alive = 0;
        return;
    }
    if (o->type->Type == VEH_TYPE_PERSON)
        fxPlaceOnSoldierFirePoint(fx);
    else
        fxPlaceOnVehicleFirePoint(fx);
}

void fxPlaceOnSoldierFirePoint(FxInstance* fx)
{
    if (!ownerPlaceable(fx))
        return;
    Vehicle* o = fx->owner;
    float F[16];
    matIdentity4x4f(F);
    // The node's third-person mark: the animated soldier's fire point, else the first-person
    // weapon's (the local player in his own view).
    if (!fx->model || fx->model->viewFlag) {
        if (o->trooperObject)
            tslAnimGetFirePointMatrix(o->trooperObject, F, 0);
    } else {
        fpFPSGetFirePointMatrix(nullptr, F, false);
    }
    float R[16];
    matIdentity4x4f(R);
    // The 3 by 3 orientation goes into the upper part of a 4 by 4 matrix: element 3 of the one
    // becomes element 4 of the other.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            R[4 * i + k] = float(o->orientation[3 * i + k]);
    Vec3d p;
    // The fire point is given in the soldier's own frame, so it is turned by his orientation
    // before his position is added. The sum is kept in doubles and is reduced to floats only as a
    // render position.
    matTransformPointd(&p, Vec3d{F[12], F[13], F[14]}, R);
    p.x += o->position[0];
    p.y += o->position[1];
    p.z += o->position[2];
    float RF[16];
    matMultiply4x4f(RF, R, F);
    const Vec3f d{-RF[1], RF[5], -RF[9]};
    float m[16];
    matIdentity4x4f(m);
    persAlignToDirection(&d, m);
    Vec3f t;
    worldToRender(&t, p);
    scaleRollPlace(m, nodeScale(fx), nodeRoll(fx), t);
    if (fx->model)
        fxSetNodeMatrix(fx->model, m);
    fx->renderPosition = t;
    // The world position is taken back from the render position, so the two fields agree.
    Vec3d w;
    renderToWorld(&w, t);
    fx->position[0] = w.x;
    fx->position[1] = w.y;
    fx->position[2] = w.z;
}

void fxPlaceOnVehicleFirePoint(FxInstance* fx)
{
    if (!ownerPlaceable(fx))
        return;
    Vec3f dir{fx->direction[0], fx->direction[1], fx->direction[2]};
    Vec3d point{fx->position[0], fx->position[1], fx->position[2]};
    if (fx->firePoint) {
        float W[16];
        if (fx->attached)
            std::memcpy(W, fx->attached->matrix, sizeof W);
        else
            matIdentity4x4f(W);
        // The node gives both muzzle position and direction. The direction is stored in the
        // instance as well, so later calls start from the last one known.
        fxNodeDirection(fx->firePoint, W, &dir);
        fxNodePointToWorld(fx->firePoint, W, &point);
        std::memcpy(fx->direction, &dir, sizeof fx->direction);
    }
    // Without a fire-point node the model stands where the instance was put, along its direction
    // (the frame's origin would put it far from any gun).
    Vec3f t{0, 0, 0};
    float m[16];
    matIdentity4x4f(m);
    persAlignToDirection(&dir, m);
    worldToRender(&t, point);
    // The same size and roll rules apply as for a soldier, since both placings use the node's own
    // values where it has them.
    scaleRollPlace(m, nodeScale(fx), nodeRoll(fx), t);
    if (fx->model)
        fxSetNodeMatrix(fx->model, m);
    fx->renderPosition = t;
    Vec3d w;
    renderToWorld(&w, t);
    fx->position[0] = w.x;
    fx->position[1] = w.y;
    fx->position[2] = w.z;
}

// ---------------------------------------------------------------- the frame's draw

int fxDrawInstances()
{
    if (!g.records || g.head.next == &g.tail)
        return 0;
    // Static, so the list stays off the stack, and one call at a time may use it.
    static FxSceneEntry entries[FX_COLLECT_MAX];
    int count = 0;
    fxInstanceCollect(entries, &count);
    if (count == 0)
        return 0;
    // Far to near, as the translucent list sorts.
    std::sort(entries, entries + count, [](const FxSceneEntry& a, const FxSceneEntry& b) { return a.key > b.key; });
    float world[16];
    const float* w = piGetWorldMatrix();
    // The matrix is copied because the calls below replace it. If none was set, identity is put
    // back at the end.
    if (w)
        std::memcpy(world, w, sizeof world);
    else
        matIdentity4x4f(world);
    float identity[16];
    // The quads are already placed in the render frame, so the world matrix must not move them
    // again.
    piSetWorldMatrix(matIdentity4x4f(identity));
    if (!oglIsLegacyProfile()) {
        ParticleMgr* m = fxGetParticleMgr();
        if (!m || !m->particleMaterial)
            return 0;
        m->particleMaterial->apply();
        m->particleMaterial->legacyMaterial = oglDefaultMaterialIndex();
        m->particleMaterial->applyProgram();
    }
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    // Depth writes are off, so a translucent quad does not hide the ones drawn after it.
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
    for (int i = 0; i < count; ++i) {
        if (oglIsLegacyProfile())
            fxBindAtlasTexture();
        // An instance may expire and be released in this call. The list holds slot numbers and no
        // pointers, so the remaining entries stay usable.
        fxInstanceDraw(entries[i].id);
    }
    piSetWorldMatrix(world);
    // The blend factors go back to the display settings and not to whatever was set before the
    // call.
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, oglDisplaySettings.dstBlend);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    return count;
}
