#pragma once
// The player view's camera as the interface scripts set it. Main thread only.

// Switches to the next view mode.
void persToggleViewMode();
// Turns the orbit camera by x degrees of heading and y of pitch and takes it z metres farther
// out, over w seconds (at once for 0 or less); to the external view first.
void persSetCameraOffset(float x, float y, float z, float w);
