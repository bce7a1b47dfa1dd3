#pragma once
// Device calls of the display layer that the device does not declare yet. Weak stand-ins in
// ogl_frame_stubs.cpp give way to the device's own definitions.

// Copies the device's viewport record; each out pointer may be null. Returns 1.
int oglGetViewport(int* x, int* y, int* width, int* height, float* nearZ, float* farZ);
// Resets projection, viewport and depth range for a new client size.
void oglSetClientArea(int width, int height);
