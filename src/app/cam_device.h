#pragma once
// Device matrix slots the camera writes. They belong to the program-interface layer (pi.h);
// until it provides them, cam_device.cpp keeps plain copies with these contracts.
// Main thread only; the pointers stay valid for the process and hold the last stored matrix.

// The camera's own placement. Returns 1.
int piSetCameraMatrix(const float* m);
const float* piGetCameraMatrix();
// The view matrix the device draws with.
void piSetViewMatrix(const float* m);
const float* piGetViewMatrix();
// The device's copy of the camera's view matrix, read back by the shadow and entity passes.
// Returns 1.
int piSetCameraViewMatrix(const float* m);
const float* piGetCameraViewMatrix();
