#pragma once
// Frame loop internals, shared with its tests and benchmark.
#include <cstdint>

#include "input/dimain.h"

// Called with the name of every step gmlpMain, gmlpTick, gmlpMainInit and gmlpMainKill take,
// in order, before the step runs. Null in the program.
using GmlpStepHook = void (*)(const char* step);
extern GmlpStepHook gmlpStepHook;

// The frame clock advanced to a reading of the millisecond source.
void gmlpAdvanceFrameClock(uint32_t sourceMs);
// Forgets the clock's origin and the frame-rate state, as at program load.
void gmlpResetForTest();

// The two render paths of gmlpMain (the legacy and the core GL device).
void gmlpRunLegacyPath(bool worldVisible);
void gmlpRunCorePath(bool worldVisible);

// Removes the mouse events (buttons, wheel, axes) from an input queue, keeping the order of the
// others; returns the new count.
int gmlpRemoveMouseEvents(IACEvent* queue, int count);

// The frame-pass callbacks registered with the scene renderer.
int gmlpPassKind1(int arg);
int gmlpPassKind2(int arg);
int gmlpPassKind4(int arg);
