// Shell casings and the sound functions of the infantry code.
#include "fps/fpsfx.h"

#include "app/gmlp.h"
#include "character/fpsdata.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/world.h"
#include "fx/fxeffect.h"
#include "fx/fxutil.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "sound/sndslot.h"
#include "world/ob.h"
#include "world/obpool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Flies ejected shell casings from a fixed ring of reusable objects and starts sounds through a
// replaceable table of slot operations. A physical casing leaves the free queue in
// fpPlayShellCasing, is moved by its frame callback fpShellCasingUpdate, and returns through land,
// which plays the clink and queues it again. fpFPSfxInit has to fill the ring first: with an empty
// queue a physical casing is refused with 1. The public sound functions differ in the arguments
// they pass and meet in play, which claims, fills and starts one slot.
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kLongestFlightMs = 3000;

// Every case object of the ring, and the free ones in the order they fly again.
struct Ring {
    // Unlike queue, this also holds the cases in flight, so fpFPSfxKill can release those too.
    OBJECT* all[FPS_CASINGS];
    int count;
    OBJECT* queue[FPS_CASINGS];
    int head, size;
} g_ring{};

void push(OBJECT* o)
{
    if (g_ring.size >= FPS_CASINGS)
        return;
    // The tail wraps round the array: with head 30 and 4 free cases, the next one goes to index 34
    // % 32 = 2.
    g_ring.queue[(g_ring.head + g_ring.size) % FPS_CASINGS] = o;
    ++g_ring.size;
}

OBJECT* pop()
{
    // A case the object manager deleted (its shut-down) is skipped.
    while (g_ring.size) {
        OBJECT* o = g_ring.queue[g_ring.head];
        g_ring.head = (g_ring.head + 1) % FPS_CASINGS;
        --g_ring.size;
        if (obIsRegistered(o))
            return o;
    }
    return nullptr;
}

void toPoolList(OBJECT* o)
{
    // The flag changes before the link call, so obLinkObject already sees the object's new state;
    // toWorldList keeps the same order.
    o->flags2 |= OBJECT2_POOL;
    obLinkObject(o);
}

void toWorldList(OBJECT* o)
{
    o->flags2 &= ~OBJECT2_POOL;
    obLinkObject(o);
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rotation of the 3 x 3 part of a row-vector matrix about one axis.
void rotate(float m[16], int axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // The two columns that the axis leaves free are mixed, for axis 0 columns 1 and 2: a quarter
    // turn takes row (0, 1, 0) to (0, 0, 1). Row 3 is not touched, so the case tumbles about its
    // own origin instead of swinging around the world's.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    for (int r = 0; r < 3; ++r) {
        const float x = m[r * 4 + a], y = m[r * 4 + b];
        m[r * 4 + a] = c * x - s * y;
        m[r * 4 + b] = s * x + c * y;
    }
}

int16_t randomShort() { return int16_t(std::rand() & 0xffff); }

// Calls go through this copy, so a change made through fpFPSSoundSlots takes effect from the next
// sound on.
FPSSoundSlotOps g_ops = fpFPSDefaultSoundSlots();

void fillSlot(int id, const char* name, int priority, int kind, int flags, float reference, float maximum, int mode,
              const double position[3], OBJECT* object)
{
    const FPSSoundSlotOps& o = g_ops;
    o.setName(id, name);
    o.setPriority(id, priority);
    o.setKind(id, kind);
    o.initPitch(id, 1.0f);
    o.initVolume(id, 1.0f);
    o.setFlags(id, flags);
    // A distance of 0 means "not given": the setter is skipped, and the slot keeps what it had.
    if (reference != 0)
        o.initMinDistance(id, reference);
    if (maximum != 0)
        o.initMaxDistance(id, maximum);
    o.setMode(id, mode);
    if (position)
        o.setPosition(id, position[0], position[1], position[2]);
    if (object)
        o.attachObject(id, object);
}

// The shared path: name check, a slot, filled, started.
int play(const char* name, int priority, int kind, int mode, const double position[3], OBJECT* object, int flags,
         float reference, float maximum, void* data, void (*callback)(int, void*))
{
    if (!name || !*name) {
        dbgMessage(DBG_FPS, 2, "nullptr sound");
        return -1;
    }
    dbgMessage(DBG_FPS, 2, "Playing sound %s", name);
    const int id = g_ops.alloc();
    if (id < 0)
        return -1;
    fillSlot(id, name, priority, kind, flags, reference, maximum, mode, position, object);
    // The data goes in before the callback and both before the start, so a sound that ends at once
    // already finds them set.
    if (callback) {
        g_ops.setCallbackData(id, data);
        g_ops.setEndCallback(id, callback);
    }
    // A slot that fails to start is given back here, because the caller gets only -1 and could not
    // release it.
    if (!g_ops.start(id)) {
        g_ops.release(id);
        return -1;
    }
    return id;
}

// What a case can land on: the ground, water and the placed objects.
constexpr uint32_t kCaseLandsOn = PHYS_CAT_GROUND | PHYS_CAT_WATER | PHYS_CAT_BUILDING | PHYS_CAT_BRIDGE |
                                  PHYS_CAT_CULTURAL | PHYS_CAT_HULK | PHYS_CAT_TILE | PHYS_CAT_BLOCK;
constexpr float kNoGround = -1e30f;

// The height (render z negated) of the first surface of the physics world below a world point;
// kNoGround when there is none, and the case lands only at its time-out.
float groundBelow(const double at[3])
{
    if (!physIsCreated())
        return kNoGround;
    // The ray starts half a unit above the point, so a surface level with the point is still
    // found. Example: point z 101.5 gives top 102; a hit at depth 2 is world height 100, and with
    // the origin at z 90 the result is 10.
    const double top = at[2] + 0.5;
    const float depth = physRayCastWorld(kCaseLandsOn, 10000, at[0], at[1], top, 0, 0, -1, true);
    if (!(depth > 0))
        return kNoGround;
    Vec3d origin;
    worldGetOrigin(&origin);
    return float(top - depth - origin.z);
}

void land(OBJECT* o)
{
    // A frame's fall may carry it past the ground: it lies on it, not in it.
    if (o->groundHeight > -o->matrix[14]) {
        float m[16];
        std::memcpy(m, o->matrix, sizeof m);
        m[14] = -o->groundHeight;
        fxSetNodeMatrix(o, m);
    }
    // The place is read before the matrix is reset below, or the clink would sound at the render
    // origin. A case that timed out without ground clinks wherever it is by then.
    Vec3d world;
    renderToWorld(&world, Vec3f{o->matrix[12], o->matrix[13], o->matrix[14]});
    const int clink = g_ops.playAt("sounds/casing.wav", 5, 50, 1, world.x, world.y, world.z);
    dbgMessage(DBG_FPS, 2, "Shell casing landed at (%.2f, %.2f, %.2f) after %d ms, clink %d", world.x, world.y, world.z,
               int(int32_t(int32_t(gmlpFrameTime) - int32_t(o->startTime))), clink);
    o->startTime = o->updateTime = 0;
    // With the callback cleared, a waiting case is no longer stepped. It joins the queue last,
    // once its state is reset, since pop may hand it out from then on.
    o->frameCallback = nullptr;
    fxSetNodeMatrix(o, kIdentity);
    toPoolList(o);
    push(o);
}

} // namespace

FPSSoundSlotOps& fpFPSSoundSlots() { return g_ops; }
FPSSoundSlotOps fpFPSDefaultSoundSlots()
{
    // The entries are matched by position, so their order must follow FPSSoundSlotOps. Swapping
    // two of the same signature, such as priority and kind, would still compile.
    return FPSSoundSlotOps{sndSlotAlloc,        sndSlotSetName,         sndSlotSetPriority,  sndSlotSetKind,
                           sndSlotInitPitch,    sndSlotInitVolume,      sndSlotSetFlags,     sndSlotInitMinDistance,
                           sndSlotInitMaxDistance, sndSlotSetMode,      sndSlotSetPosition,  sndSlotAttachObject,
                           sndSlotSetCallbackData, sndSlotSetEndCallback, sndSlotStart,      sndSlotFree,
                           sndSlotPlay};
}

int fpFPSfxInit()
{
    // After the object manager's shut-down deleted the cases, the ring is filled anew.
    for (int i = 0; i < g_ring.count; ++i)
        if (!obIsRegistered(g_ring.all[i])) {
            // One deleted case is enough to drop the whole ring: the survivors are released first,
            // since clearing the ring forgets their pointers.
            for (int k = 0; k < g_ring.count; ++k)
                if (obIsRegistered(g_ring.all[k]))
                    obpoolQueueRelease(g_ring.all[k]);
            g_ring = Ring{};
            break;
        }
    while (g_ring.count < FPS_CASINGS) {
        OBJECT* o = obpoolGetInstance("shell");
        if (!o || !obFindByName("shell"))
            return 0;
        // The instance may be a child node; the ring keeps its topmost parent, so that the matrix,
        // callback and list changes act on the whole model.
        OBJECT* top = o;
        while (top->parent)
            top = top->parent;
        top->startTime = top->updateTime = 0;
        top->frameCallback = nullptr;
        fxSetNodeMatrix(top, kIdentity);
        toPoolList(top);
        g_ring.all[g_ring.count++] = top;
        push(top);
    }
    return 1;
}

void fpFPSfxKill()
{
    for (int i = 0; i < g_ring.count; ++i) {
        // Cases still in flight are released as well, so their callback is cleared before they go
        // to the release queue.
        g_ring.all[i]->frameCallback = nullptr;
        obpoolQueueRelease(g_ring.all[i]);
    }
    g_ring = Ring{};
}

int fpFPSfxFreeCount() { return g_ring.size; }

int fpPlayShellCasing(const float orientation[3], const float ejection[3], const double carrierVelocity[3],
                      const double ejectionPoint[3], float speed, bool physical, float scale, const double reference[3])
{
    Vec3f along{orientation[0], orientation[1], orientation[2]};
    Vec3f out{ejection[0], ejection[1], ejection[2]};
    const float alongSq = along.x * along.x + along.y * along.y + along.z * along.z;
    // Directions shorter than 0.01, or not finite, don't count as an orientation; normalizing them
    // would give a meaningless axis.
    const bool orient = std::isfinite(alongSq) && std::fabs(alongSq) > 0.0001f;
    if (orient)
        vecNormalizeFast(&along);
    if (std::isfinite(out.x * out.x + out.y * out.y + out.z * out.z) && out.x * out.x + out.y * out.y + out.z * out.z > 0)
        vecNormalizeFast(&out);
    if (!physical) {
        const float varied = speed + float(std::rand()) / 32767.0f * 0.4f - 0.2f;
        TransformEffect* e = fxSpawnEffect("shellcasing", Vec3f{varied * out.x, varied * out.y, varied * out.z}, 0,
                                           nullptr);
        if (e) {
            fxSetEffectState(e, 1);
            double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            m[12] = ejectionPoint[0], m[13] = ejectionPoint[1], m[14] = -ejectionPoint[2];
            fxSetEffectPosition(e, m);
            e->flags |= 1u;
        }
        return 0;
    }
    OBJECT* o = pop();
    if (!o)
        return 1;
    const int32_t now = int32_t(gmlpFrameTime);
    o->frameCallback = fpShellCasingUpdate;
    obRegisterObject(o);
    o->startTime = o->updateTime = uint32_t(now);
    // The landing height is sampled once, under the ejection point, and holds for the whole
    // flight.
    o->groundHeight = groundBelow(ejectionPoint);
    toWorldList(o);
    const double* cv = carrierVelocity;
    o->velocity[0] = float(speed * out.x + (cv ? cv[0] : 0));
    o->velocity[1] = float(speed * out.y + (cv ? cv[1] : 0));
    // Render z points down, so the upward speed changes sign: 2 up becomes -2, and gravity in
    // fpShellCasingUpdate is added as a positive value.
    o->velocity[2] = -float(speed * out.z + (cv ? cv[2] : 0));
    // Whole degrees below 25 in size, stored as radians, so 24 becomes about 0.419. The update
    // turns the case by this angle on each step.
    for (float& a : o->spin)
        a = float(double(randomShort() % 25) * kPi / 180.0);
    Vec3f at;
    worldToRender(&at, Vec3d{reference[0], reference[1], reference[2]});
    o->position[0] = at.x, o->position[1] = at.y, o->position[2] = at.z;
    Vec3f place;
    worldToRender(&place, Vec3d{ejectionPoint[0], ejectionPoint[1], ejectionPoint[2]});
    float m[16];
    // Init and land leave an identity matrix, so a case without a usable direction flies unrotated
    // and at scale 1, whatever scale was passed.
    std::memcpy(m, o->matrix, sizeof m);
    if (orient) {
        // Faces (x, y, -z): that is the second axis; the other two complete a right-handed frame.
        const Vec3f f{along.x, along.y, -along.z};
        Vec3f up{0, 0, 1};
        // Near the vertical, the cross product with (0, 0, 1) would shrink towards zero and leave
        // no usable x axis, so another helper axis is taken. In the plain case, a direction of (0,
        // 1, 0) gives x (1, 0, 0) and z (0, 0, 1), the identity.
        if (std::fabs(f.z) > 0.99f)
            up = Vec3f{1, 0, 0};
        Vec3f x{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
        vecNormalizeFast(&x);
        const Vec3f z{x.y * f.z - x.z * f.y, x.z * f.x - x.x * f.z, x.x * f.y - x.y * f.x};
        const float axes[12] = {x.x, x.y, x.z, 0, f.x, f.y, f.z, 0, z.x, z.y, z.z, 0};
        for (int i = 0; i < 12; ++i)
            m[i] = axes[i] * ((i & 3) == 3 ? 1.0f : scale);
    }
    // Without a usable direction the case keeps its rotation; it still leaves from the point.
    m[12] = place.x, m[13] = place.y, m[14] = place.z, m[15] = 1;
    fxSetNodeMatrix(o, m);
    dbgMessage(DBG_FPS, 2, "Shell casing out at (%.2f, %.2f, %.2f), %d left", ejectionPoint[0], ejectionPoint[1],
               ejectionPoint[2], g_ring.size);
    return 0;
}

bool fpShellCasingUpdate(OBJECT* o)
{
    if (!o)
        return true;
    const int32_t now = int32_t(gmlpFrameTime);
    const float z = o->matrix[14];
    // Height is -z: with ground at 10, a z of -10.5 still flies and -9.8 lands. The time limit
    // brings a case back to the ring even when no ground was found; at exactly 3000 ms it still
    // flies.
    if (o->groundHeight > -z || int32_t(now - int32_t(o->startTime)) > kLongestFlightMs) {
        land(o);
        // The case is back in the queue with its matrix reset, so the step must stop here and not
        // move it.
        return true;
    }
    const float dt = float(int32_t(now - int32_t(o->updateTime))) * 0.001f;
    o->updateTime = uint32_t(now);
    float m[16];
    std::memcpy(m, o->matrix, sizeof m);
    for (int axis = 0; axis < 3; ++axis)
        rotate(m, axis, o->spin[axis]);
    for (int i = 0; i < 3; ++i)
        m[12 + i] += dt * o->velocity[i];
    // Gravity is added after the move, so each step travels at the speed left by the step before.
    o->velocity[2] += dt * 9.8f;
    fxSetNodeMatrix(o, m);
    return true;
}

int fpPlaySound(const char* name, int priority, int kind, int mode, const double position[3], OBJECT* object,
                int flags, float referenceDistance, float maxDistance)
{
    return play(name, priority, kind, mode, position, object, flags, referenceDistance, maxDistance, nullptr, nullptr);
}

int fpPlaySoundFlagged(const char* name, int priority, int kind, const double position[3], OBJECT* object)
{
    return fpPlaySound(name, priority, kind, SND_MODE_FLAT, position, object, 1, 0, 0);
}

int fpPlaySoundPlain(const char* name, int priority, int kind, const double position[3], OBJECT* object)
{
    return fpPlaySound(name, priority, kind, SND_MODE_FLAT, position, object, 0, 0, 0);
}

int fpPlayAttachedSound(const char* name, OBJECT* object, float referenceDistance, float maxDistance)
{
    return play(name, 1, SND_KIND_ONCE_SECONDARY, SND_MODE_OBJECT, nullptr, object, 0, referenceDistance, maxDistance,
                nullptr, nullptr);
}

int fpPlayAttachedSoundWithCallback(const char* name, OBJECT* object, float referenceDistance, float maxDistance,
                                    void* callbackData, void (*callback)(int slot, void* data))
{
    // Besides the callback, this passes a looping kind where fpPlayAttachedSound passes a one-time
    // kind. With a null callback, play ignores the data too.
    return play(name, 1, SND_KIND_LOOP_SECONDARY, SND_MODE_OBJECT, nullptr, object, 0, referenceDistance, maxDistance,
                callbackData, callback);
}

int fpPlaySoldierSound(OBJECT* object, int kind)
{
    if (kind < 0 || kind > 3)
        kind = 0;
    // Kinds 0 to 3 read texts 84 to 87, so kind 2 reads 86, while kind 7 falls back to 84. An
    // empty text ends in play with -1.
    return fpPlaySoundPlain(fpTuningText(84 + kind), 8, SND_KIND_ONCE, nullptr, object);
}
