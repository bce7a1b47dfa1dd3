// The 5 x 5 window of supercell slots around the camera: centre choice with hysteresis, one-step
// moves that keep what stays, and full reloads.
#include "app/cam.h"
#include "core/dbg.h"
#include "core/world.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/trnldr.h"

#include <cmath>

namespace {
// The supercell at the middle of the window; TRN_NO_SUPERCELL until trnUpdateCenterSquare first
// picks one.
int16_t g_centerX = TRN_NO_SUPERCELL, g_centerY = TRN_NO_SUPERCELL;
bool g_ignoreOrigin = true; // the very first centre (0, 0) loads nothing
// Holds the one record lifted out while moveRecords shifts a chain. Its pointers belong to a grid
// slot again afterwards, so nothing may be freed through it.
SupercellSlot g_spare;
TrnCameraFn g_camera = nullptr;

constexpr uint32_t kAllSlots = 0x1FFFFFF;

// Rotation starts for each move (du, dv), indexed [dv + 1][du + 1]; -1 ends a list.
constexpr int kCycles[3][3][8] = {
    {{24, 23, 22, 21, 19, 14, 9, -1}, {24, 23, 22, 21, 20, -1}, {20, 15, 10, 5, 21, 22, 23, -1}},
    {{24, 19, 14, 9, 4, -1}, {-1}, {20, 15, 10, 5, 0, -1}},
    {{4, 3, 2, 1, 9, 14, 19, -1}, {0, 1, 2, 3, 4, -1}, {0, 1, 2, 3, 5, 10, 15, -1}},
};

// Source slot of j for a move, or -1 outside the grid.
int sourceOf(int j, int du, int dv)
{
    // Columns are j % 5 and rows j / 5. For a move of (1, 0), slot 3 takes from slot 4, and slot 4
    // has no source.
    const int c = j % 5 + du, r = j / 5 + dv;
    return c >= 0 && c < 5 && r >= 0 && r < 5 ? r * 5 + c : -1;
}

void moveRecords(int du, int dv)
{
    // Each start is a record leaving the window. For (1, 0), the chain from 20 pulls in 21, 22, 23
    // and 24, and the old record of 20 lands in 24. Records are thus reused with their storage
    // instead of being lost or owned twice.
    for (const int* p = kCycles[dv + 1][du + 1]; *p >= 0; ++p) {
        int s = *p;
        g_spare = *trnGetSlot(s);
        for (int src = sourceOf(s, du, dv); src >= 0; src = sourceOf(s, du, dv)) {
            *trnGetSlot(s) = *trnGetSlot(src);
            s = src;
        }
        *trnGetSlot(s) = g_spare;
    }
}

int16_t slotX(int j) { return int16_t(g_centerX + j % 5 - 2); }
// Rows run downwards from the highest y: with the centre at y = 10, slot 0 has y = 12 and slot 24
// has y = 8.
int16_t slotY(int j) { return int16_t(g_centerY + 2 - j / 5); }

// Candidate supercell index on one axis; floor keeps x = -12800 in supercell -1.
int16_t candidate(float position, float size) { return int16_t(std::floor(position / size)); }

void defaultCamera(float* x, float* y)
{
    Vec3d origin;
    worldGetOrigin(&origin);
    const Vec3f& eye = camGetViewPoint().eyeOffset;
    *x = float(origin.x) - eye.x;
    *y = float(origin.y) - eye.y;
}
} // namespace

void trnSetCameraHook(TrnCameraFn fn) { g_camera = fn; }

void trnGetCameraWorldXY(float* x, float* y) { (g_camera ? g_camera : defaultCamera)(x, y); }

void trnGetCenterSupercell(int16_t* x, int16_t* y)
{
    *x = g_centerX;
    *y = g_centerY;
}

// Forgets the centre but not the slots' contents, and makes a centre of (0, 0) be ignored again.
void trnResetCenter()
{
    g_centerX = g_centerY = TRN_NO_SUPERCELL;
    g_ignoreOrigin = true;
}

void trnAcceptOriginCenter() { g_ignoreOrigin = false; }

SupercellSlot* trnFindLoadedSupercell(int x, int y)
{
    for (int i = 0; i < TRN_SLOT_COUNT; ++i) {
        SupercellSlot* s = trnGetSlot(i);
        // Outer slots don't count, and an inner slot whose strat tables are not ready gives null
        // too.
        if (trnIsInnerSlot(i) && s->supercellX == int16_t(x) && s->supercellY == int16_t(y))
            return s->stratLoaded ? s : nullptr;
    }
    return nullptr;
}

int trnUpdateCenterSquare(int mode)
{
    // A new centre waits until the loader is idle, because a move shifts the records that hold the
    // states and queues.
    if (trnIsShiftActive() || !trnLoaderIdle)
        return 1;
    float camX, camY;
    trnGetCameraWorldXY(&camX, &camY);
    const float w = 32.0f * trnGetSquareSize(), h = w;
    const int16_t nx = candidate(camX, w), ny = candidate(camY, h);

    // The old centre stays until the camera is a tenth of a supercell outside it on some axis.
    // With w = 12800 and centre 0, x = 13500 is still kept, since the limit is 14080, but x =
    // 14100 moves the centre.
    const bool keep = (nx != g_centerX || ny != g_centerY) && g_centerX != TRN_NO_SUPERCELL &&
                      g_centerY != TRN_NO_SUPERCELL && camX >= g_centerX * w - 0.1f * w &&
                      camX <= g_centerX * w + w + 0.1f * w && camY >= g_centerY * h - 0.1f * h &&
                      camY <= g_centerY * h + h + 0.1f * h;
    if (!keep) {
        g_centerX = nx;
        g_centerY = ny;
    }
    if (g_centerX == 0 && g_centerY == 0 && g_ignoreOrigin)
        return 1;
    if (g_centerX != 0 || g_centerY != 0)
        g_ignoreOrigin = false;

    // Bit j means that slot j has something to load.
    uint32_t mask = 0;
    bool full = false;
    if (mode == 1) {
        dbgPrintf("Manual (forced) reload where center square now (%04x_%04x)", unsigned(uint16_t(g_centerX)),
                  unsigned(uint16_t(g_centerY)));
        full = true;
    } else {
        int found = -1;
        for (int i = 0; i < TRN_SLOT_COUNT && found < 0; ++i) {
            const SupercellSlot* s = trnGetSlot(i);
            if (s->supercellX == g_centerX && s->supercellY == g_centerY)
                found = i;
        }
        // The usual case: the window already sits where it should.
        if (found == TRN_CENTER_SLOT)
            return 1;
        if (found >= 0 && trnIsInnerSlot(found)) {
            // An inner slot is at most one step from the centre on each axis, which is the range
            // kCycles covers.
            const int du = found % 5 - 2, dv = found / 5 - 2;
            moveRecords(du, dv);
            for (int j = 0; j < TRN_SLOT_COUNT; ++j) {
                const int src = sourceOf(j, du, dv);
                if (src < 0) {
                    // This slot received a record that left the window at the other side, so its
                    // old contents are unloaded first. The load queued further down runs after it.
                    if (!trnIsInnerSlot(j))
                        trnldrStartUnloadingSecondHalf(j);
                    mask |= 1u << j;
                } else if (!trnIsInnerSlot(j) && trnIsInnerSlot(src)) {
                    // Has moved from the inner square to the rim: the objects go, the ground
                    // stays.
                    trnldrStartUnloadingFirstHalf(j);
                } else if (trnIsInnerSlot(j) && !trnIsInnerSlot(src)) {
                    // Has moved in from the rim with its ground, so just its objects are still to
                    // load.
                    mask |= 1u << j;
                }
            }
        } else if (found >= 0) {
            dbgPrintf("Supercell %d became center square (%04x_%04x)", found, unsigned(uint16_t(g_centerX)),
                      unsigned(uint16_t(g_centerY)));
            full = true;
        } else {
            dbgPrintf("Force reload of all cells, Out of range supercell became center square (%04x_%04x)",
                      unsigned(uint16_t(g_centerX)), unsigned(uint16_t(g_centerY)));
            full = true;
        }
    }
    if (full) {
        mask = kAllSlots;
        for (int j = 0; j < TRN_SLOT_COUNT; ++j) {
            // Also empties the slot's queue, so the loads queued below start afresh.
            trnldrReleaseSupercell(j);
            trnldrPollNetwork();
        }
    }

    // Records may have changed places, while their meshes and textures still carry the old slot
    // number.
    for (int j = 0; j < TRN_SLOT_COUNT; ++j)
        trnldrStampSlotIndex(j);

    for (int j = 0; j < TRN_SLOT_COUNT; ++j) {
        if (!trnIsInnerSlot(j) && (mask & (1u << j)) && !trnldrStartLoadingFirstHalf(j, slotX(j), slotY(j))) {
            dbgPrintf("Could not build terrain map at %d", j);
            return 0;
        }
    }

    // Reached only by a full reload: in a one-step move the centre slot takes its record from an
    // inner slot, so its bit stays clear.
    if (mask == kAllSlots) {
        dbgPrintf("Warping to new terrain location");
        for (int pass = 0; pass < 2; ++pass) {
            // The centre first, then the other inner slots.
            for (int j = 0; j < TRN_SLOT_COUNT; ++j) {
                // The first pass takes the centre alone, the second the other inner slots. They
                // load at once here, while the outer ones stay queued for trnldrUpdate.
                if (!trnIsInnerSlot(j) || (pass == 0) != (j == TRN_CENTER_SLOT))
                    continue;
                SupercellSlot* s = trnGetSlot(j);
                // Set by hand, because no queue entry will do it for these slots as startQueued
                // does.
                s->supercellX = slotX(j);
                s->supercellY = slotY(j);
                s->flags &= ~TRN_SLOT_OUTER;
                if (!trnldrPrepareSlot(j)) {
                    dbgPrintf("Could not build terrain map offset from center by (%d, %d)", j % 5 - 2, 2 - j / 5);
                    return 0;
                }
            }
        }
        if (!trnldrModifySupercell(TRN_CENTER_SLOT)) {
            dbgPrintf("Could not modify center terrain map");
            return 0;
        }
        for (int j = 0; j < TRN_SLOT_COUNT; ++j) {
            if (trnIsInnerSlot(j) && j != TRN_CENTER_SLOT && !trnldrModifySupercell(j)) {
                dbgPrintf("Could not modify cell %d terrain map", j);
                return 0;
            }
        }
    } else {
        for (int j = 0; j < TRN_SLOT_COUNT; ++j) {
            if (trnIsInnerSlot(j) && j != TRN_CENTER_SLOT && (mask & (1u << j)) &&
                !trnldrStartLoadingSecondHalf(j, slotX(j), slotY(j))) {
                dbgPrintf("Could not build cell at offset (%d, %d) terrain map", j % 5 - 2, 2 - j / 5);
                return 0;
            }
        }
    }
    // Holds off further centre changes until the loader has found nothing left to do.
    trnLoaderIdle = 0;
    return 1;
}
