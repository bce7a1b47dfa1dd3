#include "world/trn.h"
#include "app/rnmain.h"
#include "core/world.h"
#include "hud/pers.h"
#include <cmath>


void trnmainUpdate() {}
void trnRender() {}

void trnGetHorizonDistance(float* distance) { *distance = 8000.0f * rnmainWorldScale; }
void skyResetScriptTimers() {}

namespace {
Vec3f g_pending = {0, 0, 0};
bool g_hasPending = false;
int g_shiftedThisFrame = 0;
SupercellSlot g_slots[TRN_SLOT_COUNT] = {};
int g_slotInUse[TRN_SLOT_COUNT] = {};
} // namespace

int trnSetOriginShift(const Vec3f& viewOffset)
{
    const bool shiftX = std::fabs(viewOffset.x) > WORLD_SHIFT_LIMIT;
    const bool shiftY = std::fabs(viewOffset.y) > WORLD_SHIFT_LIMIT;
    if (!shiftX && !shiftY)
        return 0;
    g_pending = {shiftX ? viewOffset.x : 0.0f, shiftY ? viewOffset.y : 0.0f, 0.0f};
    g_hasPending = true;
    return 1;
}

int trnApplyOriginShift(int force)
{
    if (!g_hasPending && !force) {
        g_shiftedThisFrame = 0;
        return 0;
    }
    const Vec3f s = g_hasPending ? g_pending : Vec3f{0, 0, 0};
    Vec3d origin;
    worldGetOrigin(&origin);
    origin.x -= s.x;
    origin.y -= s.y;
    worldSetOrigin(origin);
    persShiftFreeCamera(s);
    g_pending = {0, 0, 0};
    g_hasPending = false;
    g_shiftedThisFrame = 1;
    return 0;
}

int trnIsShiftActive() { return g_shiftedThisFrame; }

SupercellSlot* trnGetSlot(int index)
{
    return index >= 0 && index < TRN_SLOT_COUNT ? &g_slots[index] : nullptr;
}

int trnIsSlotInUse(int index) { return index >= 0 && index < TRN_SLOT_COUNT ? g_slotInUse[index] : 0; }

void trnSetSlotInUse(int index, int inUse)
{
    if (index >= 0 && index < TRN_SLOT_COUNT)
        g_slotInUse[index] = inUse;
}

void trnComputeSlotPlanes(TrnMesh*, SupercellSlot*) {}
