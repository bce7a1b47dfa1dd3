#pragma once
// Region ambience: birds and flies by day, crickets, owls and flies by night, gusts at any time,
// frogs and flies near rivers, the sea on coasts and dogs in towns, each a one-shot sound slot
// at or near the listener that waits a random time after it ended. Regions come from three
// rectangle files; loud sounds and suppression hold everything but the gusts for 30 s. Main
// thread only.
#include <cstdint>

enum : int32_t {
    AMB_NIGHT = 0x1,
    AMB_DAY = 0x2,
    AMB_TOWN = 0x4,
    AMB_RIVER = 0x8,
    AMB_COAST = 0x10,
};

// Reads the region files and fills the sets; 1 also when ambience or sound is off, 0 when a
// region file can't be read.
int fxAmbInit();
// Reads one region file ("x1 y1 x2 y2" per line) into list 0 town, 1 river, 2 coast; 0 when it
// can't be opened.
int fxAmbInitRegion(int list, const char* path);
void fxAmbKill();
// Per-frame driver: regions, time of day, crew-position openness, then the sets.
void fxAmbFrame();
// True holds the ambience for 30 s from now; false after true re-draws every timer.
void fxAmbSetSuppressed(bool suppressed);
void fxAmbMute();
void fxAmbRestart();
void fxAmbResetTimers();

// Rectangles held by list 0 town, 1 river, 2 coast.
int fxAmbRegionCount(int list);
// The region and day bits found so far, and the level multiplier (0 off, 1 or 2).
int32_t fxAmbFlags();
int fxAmbLevel();
// Whether time of day t (seconds) is night.
bool fxAmbIsNight(int t);
