// Flash lights: a pool of 16 timed entries feeding the two light sources "fxbomb" (explosions)
// and "fxmuzzle" (muzzle flashes).
#include "core/dbg.h"
#include "core/pref.h"
#include "fx/fx_local.h"
#include "fx/fxmgr_local.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Shared by all the functions below. While the table exists, each entry sits in exactly one of the
// two lists, and both light pointers are set, because a failed init tears everything down again. A
// null table means the pool is not running.
struct State {
    std::unique_ptr<FlashLight[]> table;
    // The active list runs from newest to oldest, since fxLightAlloc pushes at the front; both the
    // reuse of a busy entry and the choice in fxLightsApplyAll depend on that order.
    fxm::List<FlashLight> freeList, active;
    LIGHT_SOURCE* bomb = nullptr;
    LIGHT_SOURCE* muzzle = nullptr;
    bool bombOn = false, muzzleOn = false; // as last handed to the device (for the log)
    const float* cameraMatrix = nullptr;
    float range = 0;
};
State g;

int answerTrue(LIGHT_SOURCE*) { return 1; }

// Public slot numbers run from 1 to FX_LIGHT_COUNT, while the slot field inside an entry counts
// from 0: slot 1 is table[0]. Anything outside the range, such as the -1 of a failed fxLightAlloc,
// gives null, and the setters then do nothing.
FlashLight* entry(int slot)
{
    if (!g.table || slot < 1 || slot > FX_LIGHT_COUNT)
        return nullptr;
    return &g.table[size_t(slot - 1)];
}

LIGHT_SOURCE* sourceOf(int32_t kind)
{
    return kind == FXL_BOMB ? g.bomb : kind == FXL_MUZZLE ? g.muzzle : nullptr;
}

// A change of state is logged once, but lightEnable is called each time, even when the state is
// unchanged.
void setOn(LIGHT_SOURCE* light, bool on)
{
    if (!light)
        return;
    bool& was = light == g.bomb ? g.bombOn : g.muzzleOn;
    if (was != on)
        dbgPrintf("[fxLights] %s %s", light->name, on ? "on" : "off");
    was = on;
    lightEnable(light, on);
}

// The block's parameters go into the light; its name, slot and callback stay.
void copyBlock(LIGHT_SOURCE* light, const LIGHT_SOURCE& block)
{
    light->kind = block.kind;
    std::memcpy(light->diffuse, block.diffuse, sizeof light->diffuse);
    std::memcpy(light->specular, block.specular, sizeof light->specular);
    std::memcpy(light->ambient, block.ambient, sizeof light->ambient);
    std::memcpy(light->position, block.position, sizeof light->position);
    std::memcpy(light->direction, block.direction, sizeof light->direction);
    light->range = block.range;
    light->falloff = block.falloff;
    light->attenuation0 = block.attenuation0;
}

// Builds the light parameters from the entry's current values. It leaves falloff alone, and the
// entry's intensity goes into attenuation0.
void fillBlock(FlashLight* f)
{
    LIGHT_SOURCE& b = f->lightBlock;
    b.kind = LIGHT_POINT;
    for (int i = 0; i < 4; ++i)
        b.diffuse[i] = b.specular[i] = b.ambient[i] = f->colour[i];
    b.position[0] = f->renderPosition.x;
    b.position[1] = f->renderPosition.y;
    b.position[2] = f->renderPosition.z;
    std::memcpy(b.direction, f->params, sizeof b.direction);
    b.range = g.range;
    b.attenuation0 = f->intensity;
}

// Unlinking comes first, while the links still describe the entry's place in its list. Freed
// entries join the back and fxLightAlloc takes from the front, so the slot that has been free
// longest is reused first.
void toFree(FlashLight* f)
{
    fxm::List<FlashLight>::unlink(f);
    fxm::clearKeepSlot(f);
    g.freeList.pushBack(f);
}

// toFree moves the entry to another list in the middle of the walk, so this relies on forEach
// fetching the next entry before it calls back. An entry whose kind is set but which is not yet
// active is freed too, so setup must be finished before the next apply pass.
void freeFinished()
{
    g.active.forEach([](FlashLight* f) {
        if ((f->kind == FXL_MUZZLE || f->kind == FXL_BOMB) && !f->active)
            toFree(f);
    });
}

void setKeyTime(int slot, int k, int32_t t)
{
    if (FlashLight* f = entry(slot))
        f->keyTimes.t[k] = t;
}

// Each key takes four floats, with alpha in the fourth: key 2 writes elements 8, 9 and 10 and
// leaves 11 to fxLightSetAlphaKeys. Key 0 also becomes the current colour, which fillBlock reads.
void setColourKey(int slot, int k, float r, float gr, float b)
{
    FlashLight* f = entry(slot);
    if (!f)
        return;
    f->colourKeys[k * 4 + 0] = r;
    f->colourKeys[k * 4 + 1] = gr;
    f->colourKeys[k * 4 + 2] = b;
    if (k == 0) {
        f->colour[0] = r;
        f->colour[1] = gr;
        f->colour[2] = b;
    }
}

// An already registered light is reused, so a second init does not add it again. The result comes
// from lightFind because the block built here is a local.
LIGHT_SOURCE* registerLight(const char* name)
{
    LIGHT_SOURCE l{};
    std::strncpy(l.name, name, sizeof l.name - 1);
    l.kind = LIGHT_POINT;
    for (int i = 0; i < 4; ++i)
        l.diffuse[i] = l.ambient[i] = 1.0f;
    l.range = 100.0f;
    l.falloff = 1.0f;
    if (!lightFind(name) && !lightAdd(&l, answerTrue))
        return nullptr;
    return lightFind(name);
}

} // namespace

bool fxLightsInit()
{
    fxLightsKill();
    if (fxm::failStep(7))
        return false;
    g.table.reset(new (std::nothrow) FlashLight[FX_LIGHT_COUNT]());
    if (!g.table)
        return false;
    // About 1.8e19, the largest range whose square still fits in a float.
    g.range = std::sqrt(std::numeric_limits<float>::max());
    g.freeList.reset();
    g.active.reset();
    for (int i = 0; i < FX_LIGHT_COUNT; ++i) {
        g.table[size_t(i)].slot = i;
        g.freeList.pushBack(&g.table[size_t(i)]);
    }
    g.bomb = registerLight("fxbomb");
    g.muzzle = registerLight("fxmuzzle");
    if (!g.bomb || !g.muzzle) {
        fxLightsKill();
        return false;
    }
    g.bombOn = g.muzzleOn = false;
    lightEnable(g.bomb, false);
    lightEnable(g.muzzle, false);
    return true;
}

// Also runs at the start of init and after a failed one. The lists link entries that live in the
// table, so they are emptied along with it.
void fxLightsKill()
{
    g.table.reset();
    g.freeList.reset();
    g.active.reset();
    g.bomb = g.muzzle = nullptr;
    g.bombOn = g.muzzleOn = false;
}

void fxLightsSetCameraMatrix(const float* m) { g.cameraMatrix = m; }

int fxLightAlloc()
{
    if (!g.table)
        return -1;
    FlashLight* f = g.freeList.first();
    if (!f) {
        // With no free entry left, the oldest active one is given up, even if it is still lit. Its
        // slot number then names the new light, so a holder of the old number would be changing
        // the new one.
        f = g.active.last();
        toFree(f);
        f = g.freeList.first();
    }
    fxm::List<FlashLight>::unlink(f);
    fxm::clearKeepSlot(f);
    // Set after the clearing, because fillBlock does not write falloff and copyBlock carries it
    // into the light source.
    f->lightBlock.falloff = 1.0f;
    g.active.pushFront(f);
    return f->slot + 1;
}

void fxLightSetFlags(int slot, uint32_t bits)
{
    if (FlashLight* f = entry(slot))
        f->flags |= bits;
}
void fxLightClearFlags(int slot, uint32_t bits)
{
    if (FlashLight* f = entry(slot))
        f->flags &= ~bits;
}
void fxLightSetKind(int slot, int32_t kind)
{
    if (FlashLight* f = entry(slot))
        f->kind = kind;
}
void fxLightSetIntensityKeys(int slot, float a, float b, float c, float d)
{
    if (FlashLight* f = entry(slot)) {
        const float k[4] = {a, b, c, d};
        std::memcpy(f->intensityKeys, k, sizeof k);
        f->intensity = a;
    }
}
void fxLightSetKeyTime0(int slot, int32_t t) { setKeyTime(slot, 0, t); }
void fxLightSetKeyTime1(int slot, int32_t t) { setKeyTime(slot, 1, t); }
void fxLightSetKeyTime2(int slot, int32_t t) { setKeyTime(slot, 2, t); }
void fxLightSetKeyTime3(int slot, int32_t t) { setKeyTime(slot, 3, t); }
void fxLightSetColourKey0(int slot, float r, float gr, float b) { setColourKey(slot, 0, r, gr, b); }
void fxLightSetColourKey1(int slot, float r, float gr, float b) { setColourKey(slot, 1, r, gr, b); }
void fxLightSetColourKey2(int slot, float r, float gr, float b) { setColourKey(slot, 2, r, gr, b); }
void fxLightSetColourKey3(int slot, float r, float gr, float b) { setColourKey(slot, 3, r, gr, b); }
void fxLightSetAlphaKeys(int slot, float a, float b, float c, float d)
{
    FlashLight* f = entry(slot);
    if (!f)
        return;
    const float k[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        f->colourKeys[i * 4 + 3] = k[i];
    f->colour[3] = a;
}
void fxLightSetPosition(int slot, double x, double y, double z)
{
    FlashLight* f = entry(slot);
    if (!f)
        return;
    f->position[0] = x;
    f->position[1] = y;
    f->position[2] = z;
    fxWorldToRender(&f->renderPosition, Vec3d{x, y, z});
}
void fxLightSetParams(int slot, float x, float y, float z)
{
    if (FlashLight* f = entry(slot)) {
        f->params[0] = x;
        f->params[1] = y;
        f->params[2] = z;
    }
}

// The last step of a manual setup: it fills the block from what the setters stored, so an apply
// before the next update already has valid parameters. Until then the entry counts as finished.
void fxLightActivate(int slot)
{
    FlashLight* f = entry(slot);
    if (!f)
        return;
    fxWorldToRender(&f->renderPosition, Vec3d{f->position[0], f->position[1], f->position[2]});
    fillBlock(f);
    f->active = 1;
}

int fxLightMuzzleFlash(const double position[3], const float params[3])
{
    const int slot = fxLightAlloc();
    FlashLight* f = entry(slot);
    if (!f || !position)
        return 0;
    f->kind = FXL_MUZZLE;
    f->flags |= FXL_ANIMATE_INTENSITY;
    fxLightSetPosition(slot, position[0], position[1], position[2]);
    if (prefAppNormalmaps)
        fxLightSetIntensityKeys(slot, 5, 5, 5, 5);
    else
        fxLightSetIntensityKeys(slot, 0.6f, 0.6f, 0.8f, 10);
    const int32_t t = fxNow();
    // The keys fall 0, 50, 100 and 150 ms after the start, and the last one is also the end time.
    for (int k = 0; k < 4; ++k)
        f->keyTimes.t[k] = fxMsAdd(t, 50 * k);
    setColourKey(slot, 0, 1, 1, 1);
    fxLightSetAlphaKeys(slot, 1, 1, 1, 1);
    if (params)
        fxLightSetParams(slot, params[0], params[1], params[2]);
    fillBlock(f);
    f->active = 1;
    return 1;
}

void fxLightsUpdate()
{
    if (!g.table)
        return;
    // The LIGHT_ON test keeps an idle pool from switching the sources off again on each update.
    if (g.active.empty()) {
        if (g.bomb && (g.bomb->flags & LIGHT_ON))
            setOn(g.bomb, false);
        if (g.muzzle && (g.muzzle->flags & LIGHT_ON))
            setOn(g.muzzle, false);
        return;
    }
    const int32_t now = fxNow();
    g.active.forEach([now](FlashLight* f) {
        if (f->kind != FXL_MUZZLE && f->kind != FXL_BOMB)
            return;
        // Expiry only marks the entry; it stays listed until an apply pass frees it. A flash
        // started at 1000 has its last key at 1150, so it is still active at 1150 and finished at
        // 1151.
        if (!(f->flags & FXL_NO_TIMEOUT) && fxMsSince(now, f->keyTimes.t[3]) > 0)
            f->active = 0;
        // Recomputed from the double-precision world position on each update, so the render
        // position follows any change in that conversion.
        fxWorldToRender(&f->renderPosition, Vec3d{f->position[0], f->position[1], f->position[2]});
        f->eyeDistanceSq = fxEyeDistanceSq(f->renderPosition);
        if (f->flags & FXL_ANIMATE_INTENSITY)
            f->intensity = fxKeyScalar(f->keyTimes, f->intensityKeys);
        if (f->flags & FXL_ANIMATE_ALPHA)
            fxKeyAlpha(f->keyTimes, f->colourKeys, &f->colour[3]);
        fillBlock(f);
    });
}

// The ids are the zero-based slots that fxLightApply expects. Finished entries are listed as well,
// since fxLightApply is what returns them to the pool. The list needs room for FX_COLLECT_MAX
// entries.
void fxLightsCollect(FxSceneEntry* list, int* count)
{
    if (!g.table || !list || !count)
        return;
    g.active.forEach([&](FlashLight* f) {
        if (*count < FX_COLLECT_MAX)
            list[(*count)++] = FxSceneEntry{3, f->slot, f->eyeDistanceSq};
    });
}

int fxLightApply(int slot, int)
{
    if (!g.table)
        return 0;
    if (g.active.empty()) {
        setOn(g.bomb, false);
        setOn(g.muzzle, false);
        return 1;
    }
    FlashLight* f = entry(slot + 1);
    if (!f || (f->kind != FXL_MUZZLE && f->kind != FXL_BOMB))
        return 1;
    // A finished entry lights nothing more: it goes back to the pool, and the last one out
    // switches the lights off, so a flash is dark from the first apply after its end.
    if (!f->active) {
        toFree(f);
        if (g.active.empty()) {
            setOn(g.bomb, false);
            setOn(g.muzzle, false);
        }
        return 1;
    }
    // Entries of one kind share a source, so each apply replaces the settings of the one before.
    LIGHT_SOURCE* light = sourceOf(f->kind);
    copyBlock(light, f->lightBlock);
    lightUpdate(light);
    setOn(light, true);
    return 1;
}

void fxLightsApplyAll()
{
    if (!g.table)
        return;
    // Newest to oldest, each kind's light takes the entry: the oldest live one remains.
    const FlashLight* chosen[3] = {nullptr, nullptr, nullptr};
    // If slot 5 is a newer muzzle flash than slot 4, the walk stores 5 and then overwrites it with
    // 4. The array is indexed by kind, so both kind values must stay below 3.
    g.active.forEach([&](FlashLight* f) {
        if ((f->kind == FXL_MUZZLE || f->kind == FXL_BOMB) && f->active)
            chosen[f->kind] = f;
    });
    for (int32_t kind : {FXL_MUZZLE, FXL_BOMB}) {
        LIGHT_SOURCE* light = sourceOf(kind);
        if (chosen[kind]) {
            copyBlock(light, chosen[kind]->lightBlock);
            setOn(light, true);
        } else {
            setOn(light, false);
        }
    }
    freeFinished();
}

// Returns the record whether it is in use or free; its contents change when the slot is reused,
// and the pointer ends with fxLightsKill.
const FlashLight* fxLightGet(int slot) { return entry(slot); }

// Counts listed entries, including those not yet activated and those finished but not yet freed.
int fxLightActiveCount()
{
    int n = 0;
    if (g.table)
        g.active.forEach([&](FlashLight*) { ++n; });
    return n;
}

LIGHT_SOURCE* fxLightSource(int32_t kind) { return sourceOf(kind); }
