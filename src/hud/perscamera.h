#pragma once
// The player view's camera as the interface scripts set it. Main thread only.

// Switches to the next view mode.
void persToggleViewMode();
// Moves the camera by the four offsets (x, y, z, zoom).
void persSetCameraOffset(float x, float y, float z, float w);
