/*
 * Starts, steps and stops the terrain pieces and holds the state they share: the slot array,
 * terrain name, map origin, square size and object callbacks. trnmainInit comes first and sets
 * g_started; without it trnmainUpdate does nothing and trnmainKill returns at once. An origin
 * shift takes two steps: trnSetOriginShift records it in g_pending, then trnApplyOriginShift moves
 * the origin, free camera, meshes and terrain objects together. Other pieces reach a slot through
 * trnGetSlot, which gives null for an index outside the array.
 */
#include "world/trn.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/world.h"
#include "hud/pers.h"
#include "ml/autoguns.h"
#include "vegetation/clutter.h"
#include "vegetation/grass.h"
#include "world/ob.h"
#include "world/sky.h"
#include "world/tod.h"
#include "world/trncampath.h"
#include "world/trncd.h"
#include "world/trndata.h"
#include "world/trndraw.h"
#include "world/trnwtr.h"
#include "world/trnldr.h"
#include "world/trnmesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int trnLoaderIdle = 1;

namespace {
Vec3f g_pending = {0, 0, 0};
bool g_hasPending = false;
int g_shiftedThisFrame = 0;
SupercellSlot g_slots[TRN_SLOT_COUNT] = {};

char g_name[TRN_NAME_SIZE] = "";
double g_mapOrigin[2] = {0, 0};
float g_squareWidth = 400.0f, g_squareHeight = 400.0f;
float g_horizon = 8000.0f;
int g_relight = 0;
TrnObjectPlaceFn g_placeCallback = nullptr;
TrnObjectRemoveFn g_removeCallback = nullptr;
bool g_started = false;

// The 5 x 5 window read row by row: the ones mark the middle 3 x 3, indices 6-8, 11-13 and 16-18.
constexpr int kInner[TRN_SLOT_COUNT] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
} // namespace

int trnGetHorizonDistance(float* distance)
{
    *distance = 8000.0f * rnmainWorldScale;
    return 1;
}

void skyResetScriptTimers() {}

int trnSetOriginShift(const Vec3f& viewOffset)
{
    const bool shiftX = std::fabs(viewOffset.x) > WORLD_SHIFT_LIMIT;
    const bool shiftY = std::fabs(viewOffset.y) > WORLD_SHIFT_LIMIT;
    if (!shiftX && !shiftY)
        return 0;
    // An axis within the limit gets 0 and stays where it is. A call that finds both axes within it
    // returns earlier and leaves a shift that is still pending untouched.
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
    // The offset is origin minus eye, so subtracting it puts the origin at the eye on that axis:
    // origin 5000 and eye 9000 give -4000, and 5000 + 4000 = 9000. The render-frame holders below
    // take the same s added, which keeps their world places unchanged.
    origin.x -= s.x;
    origin.y -= s.y;
    worldSetOrigin(origin);
    persShiftFreeCamera(s);
    trnShiftMeshes(s);
    trnShiftTerrainObjects(s);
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

int trnIsInnerSlot(int index) { return index >= 0 && index < TRN_SLOT_COUNT ? kInner[index] : 0; }

int trnIsSlotInUse(int index)
{
    const SupercellSlot* s = trnGetSlot(index);
    // Both parts are needed: trnSetSlotInUse can set the flag on a slot that holds no supercell,
    // and such a slot still answers 0.
    return s && s->supercellX != TRN_NO_SUPERCELL && (s->flags & TRN_SLOT_FILE_READ) ? 1 : 0;
}

bool trnAnySlotInUse()
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i)
        if (trnIsSlotInUse(i))
            return true;
    return false;
}

void trnSetSlotInUse(int index, int inUse)
{
    if (SupercellSlot* s = trnGetSlot(index)) {
        if (inUse)
            s->flags |= TRN_SLOT_FILE_READ;
        else
            s->flags &= ~TRN_SLOT_FILE_READ;
    }
}


// ---------------------------------------------------------------- terrain main

int trnGetTerrainName(char* out)
{
    // Copies the whole array, so out needs room for TRN_NAME_SIZE bytes however short the name is.
    memcpy(out, g_name, sizeof g_name);
    return 1;
}

int trnSetLightingDirty(int value)
{
    g_relight = value;
    return 1;
}

int trnSetObjectPlaceCallback(TrnObjectPlaceFn fn)
{
    g_placeCallback = fn;
    return 1;
}

int trnSetObjectRemoveCallback(TrnObjectRemoveFn fn)
{
    g_removeCallback = fn;
    return 1;
}

TrnObjectRemoveFn trnGetObjectRemoveCallback() { return g_removeCallback; }

void trnGetMapOrigin(double* x, double* y)
{
    *x = g_mapOrigin[0];
    *y = g_mapOrigin[1];
}

float trnGetSquareSize() { return g_squareWidth; }

int trnForceReload(int mode) { return trnUpdateCenterSquare(mode) ? 1 : 0; }

int trnmainInit(const char* name, float a, float b)
{
    if (g_started)
        trnmainKill(); // a new terrain replaces the running one
    trndataLoad();
    // Cleared before trncdInit, which installs its own pair; clearing them after it would lose
    // those.
    g_placeCallback = nullptr;
    g_removeCallback = nullptr;
    trnResetCenter();
    snprintf(g_name, sizeof g_name, "%s", name ? name : "");
    trnDrawInit();
    // Set before the first step whose failure is checked, so trnmainKill still does its work after
    // a start that returned 0.
    g_started = true;
    if (!trnldrInit())
        return 0;
    trncdInit();
    trnLoaderIdle = 1;
    // The automatic guns' types, before any building that carries one is placed.
    trnReadAutoGunFile();
    trnSetAutoGunsZoduve();

    const float scale = rnmainWorldScale;
    // Degrees map linearly to world units: a = 90 gives x = 4320000 and b = 35.09375 gives y =
    // 2105600.
    const double x = double(a) / 180.0 * 8640000.0, y = double(b) / 70.1875 * 4211200.0;
    worldSetOrigin({x, y, 0.0});
    g_mapOrigin[0] = x;
    g_mapOrigin[1] = y;

    g_squareWidth = g_squareHeight = scale * 800.0f * 0.5f;
    dbgPrintf("Terrain square dimensions: width = %f, height = %f", g_squareWidth / scale, g_squareHeight / scale);
    g_horizon = scale * 8000.0f;
    dbgPrintf("Terrain minimal horizons: %f", g_horizon / scale);

    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = &g_slots[i];
        s->supercellX = s->supercellY = TRN_NO_SUPERCELL;
        char meshName[TRN_NAME_SIZE + 16];
        snprintf(meshName, sizeof meshName, "%s_r%d", g_name, i);
        OBJECT* mesh = nullptr;
        if (!obCreateMesh(&mesh, meshName, 2304, 2048))
            return 0;
        mesh->textureIndex = -1;
        mesh->slot = uint8_t(i);
        mesh->flags = 0x10008;
        mesh->drawSetting = 2;
        s->mesh = mesh;
        trnResetObjectMatrix(mesh);
        s->pointCount = s->normalCount = s->textureCount = s->editCount = s->objectCount = 0;
        // One zeroed block holds the slot's texture names, cut into pieces of SDM_NAME_SIZE bytes.
        // If the allocation fails the name pointers are null and start-up goes on.
        s->nameBlock = static_cast<char*>(calloc(1, TRN_MAX_TEXTURES * SDM_NAME_SIZE));
        for (int t = 0; t < TRN_MAX_TEXTURES; ++t)
            s->textureNames[t] = s->nameBlock ? s->nameBlock + t * SDM_NAME_SIZE : nullptr;
    }

    // Sky, water and centre update run in this order, and the first failure skips the rest.
    if (!skyInit("sky", 6, g_horizon / scale) || !trnwtrInit("water") || !trnUpdateCenterSquare(0))
        return 0;
    todReset();
    todApplyStartSetting();
    CRadClutter::Init();
    return 1;
}

int trnmainUpdate()
{
    if (!g_started)
        return 1; // no terrain until one is started
    // Runs ahead of the loader and the grid, so both work from this frame's scripted position.
    trnCameraPathStep();
    trnldrUpdate();
    // A failed centre update ends the frame's terrain work here: objects, water, clutter and grass
    // are not stepped.
    if (gmlpTickDelta[GMLP_200MS] > 0 && !trnUpdateCenterSquare(0))
        return 0;
    if (trnLoaderIdle)
        trnProcessPendingObjects();
    trnUpdateTerrainObjects(0);
    if (gmlpTickDelta[GMLP_50MS] > 0)
        trnwtrUpdate();
    CRadClutter::Update();
    grassUpdate();
    return 1;
}

void trnmainKill()
{
    if (!g_started)
        return;
    int idle = 0;
    for (const SupercellSlot& s : g_slots)
        // A slot in the periodic object refresh has finished loading; the refresh just came round.
        idle += (s.state == TRN_STATE_IDLE || (s.flags & TRN_SLOT_REFRESH_ONLY)) && s.queueState[0] == 0;
    dbgPrintf("Terrain slots idle at shutdown: %d of %d", idle, TRN_SLOT_COUNT);
    trndataKill();
    skyKill();
    trnwtrKill();
    trncdKill();
    trnldrKill();
    trnReportRemainingAutoGuns();
    dbgMessage(DBG_OLD, 2, "[trnmainKill]");
    g_started = false;
}
