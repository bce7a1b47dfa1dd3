#pragma once
// Frame loop.
#include <cstdint>

// The frame callback: one frame of every subsystem in the fixed order.
int gmlpMain();
// Frame clock: the current frame's time and the previous frame's, in milliseconds.
extern uint32_t gmlpFrameTime;
extern uint32_t gmlpPrevFrameTime;
