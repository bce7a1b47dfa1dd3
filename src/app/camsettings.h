#pragma once
// Camera settings of the application: the configured field of view (degrees) and the
// free-camera flag (allows the external view online, no inside-terrain blackout).
#include <cstdint>

extern float appConfiguredFieldOfView;
extern bool appFreeCamera;
// The two overlay option words: the screen tints draw while bit 0x10 of the first and bit 2 of
// the second are set.
extern uint32_t appOverlayOptions[2];
