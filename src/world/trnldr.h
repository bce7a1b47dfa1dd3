#pragma once
// Supercell loader: fills and empties the 25 slots through per-slot state machines that the main
// thread advances within a per-frame time budget, centre first. Results: 1 success, 0 failure.
// Main thread only.
#include "world/trnslot.h"

#include <cstdint>

// Budget factor (x 20 ms) and frame divisor of the slice; the client start-up sets both to 1.
extern float trnldrBudgetFactor;
extern float trnldrFrameDivisor;

// Every slot idle with an empty queue; loads the 8 default textures and the raster header
// "Terrain\<name>.hdr". 0 when either fails.
int trnldrInit();
// Releases every slot, its mesh and names, the default textures and the forest block pool.
void trnldrKill();
// The per-frame slice; returns 1.
int trnldrUpdate();
// Steps every slot to idle in one call, polling the network every 32 steps while online.
int trnldrLoadAllNow();
// Steps to idle, queues an object refresh for every inner slot, steps to idle again.
int trnldrRestartAndLoadAllNow();
// One step of the slot's machine: 1 when the slot is idle (or failed), 0 when it did work.
int UpdateSupercellState(int slot);
// Queuing: 1, or 0 for a slot outside 0..24. A full queue logs and drops the state.
int trnldrStartLoadingFirstHalf(int slot, int x, int y);
int trnldrStartLoadingSecondHalf(int slot, int x, int y);
int trnldrStartUnloadingFirstHalf(int slot);
int trnldrStartUnloadingSecondHalf(int slot);
// Releases everything the slot holds at once; the terrain mesh stays.
int trnldrReleaseSupercell(int slot);
// Forest block, flat grid (no data, normals up) and flat mesh at the slot's supercell.
int trnldrPrepareSlot(int slot);
// The whole load of the slot in one call.
int trnldrModifySupercell(int slot);
// Writes the slot index into the slot's mesh and texture objects.
void trnldrStampSlotIndex(int slot);

// Reads the slot's supercell file (or the default file) into the slot record (supercell file).
int trnldrLoadSupercellFile(SupercellSlot* slot);

// The same over file bytes in memory (path for the messages only).
int trnldrReadSupercellData(SupercellSlot* slot, const uint8_t* data, size_t size, const char* path);
// The whole load from file bytes in memory.
int trnldrModifySupercellData(int slot, const uint8_t* data, size_t size);
// Frees the slot's strategic block, its tables and its strat id table.
void trnldrFreeStrat(SupercellSlot* slot);

// ESRI BIL header of the terrain raster, read once at loader start-up.
struct TrnRasterHeader {
    char byteOrder;
    char layout[8];
    int32_t nrows, ncols, nbands, nbits, bandRowBytes, totalRowBytes, bandGapBytes, nodata;
    double ulxmap, ulymap, xdim, ydim;
};
// 1, or 0 when the file cannot be opened.
int trnldrReadRasterHeader(const char* path, TrnRasterHeader* header);
// The same over text already in memory (lines ended by CR, LF or CRLF).
int trnldrParseRasterHeader(const char* text, size_t size, TrnRasterHeader* header);

// Replaceable services: the millisecond clock that times the slice, the transport poll of the
// blocking loads, the online test and the texture loader of the start-up with its release. Null
// members keep the defaults (platform clock, nurlPoll, the client's online flag, oglLoadTexture,
// oglFreeMipTextures); a replaced loader without a release of its own frees nothing.
struct TrnLoaderHooks {
    uint32_t (*clock)();
    void (*poll)(uint64_t waitMs);
    int (*online)();
    int (*loadTexture)(const char* name, int colourKey, int flags);
    void (*freeTexture)(int index);
};
void trnldrSetHooks(const TrnLoaderHooks& hooks);
// A texture through the hook's loader (oglLoadTexture by default).
int trnldrLoadTexture(const char* name, int colourKey, int flags);
// Releases a texture trnldrLoadTexture gave; negative indices are ignored.
void trnldrFreeTexture(int index);
// The loading flag: set while edits are replayed and objects made, so moves aren't recorded.
int trnldrIsLoading();
// Sets the loading flag around steps run outside the state machine (benchmarks, tools).
void trnldrSetLoading(int loading);
// One zero-wait transport poll through the hook.
void trnldrPollNetwork();
const char* trnldrStateName(int state);
