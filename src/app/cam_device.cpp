/*
 * Keeps the last camera, view and camera view matrix as plain copies that other passes read back
 * by pointer.
 */
#include "app/cam_device.h"

#include <cstring>

namespace {
// Each slot starts as the identity, so a read before the first store gives a usable matrix.
float g_cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float g_viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float g_cameraViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
} // namespace

int piSetCameraMatrix(const float* m)
{
    // memmove lets a caller store a slot's own pointer back into it.
    std::memmove(g_cameraMatrix, m, sizeof g_cameraMatrix);
    return 1;
}
const float* piGetCameraMatrix() { return g_cameraMatrix; }

void piSetViewMatrix(const float* m) { std::memmove(g_viewMatrix, m, sizeof g_viewMatrix); }
const float* piGetViewMatrix() { return g_viewMatrix; }

int piSetCameraViewMatrix(const float* m)
{
    std::memmove(g_cameraViewMatrix, m, sizeof g_cameraViewMatrix);
    return 1;
}
const float* piGetCameraViewMatrix() { return g_cameraViewMatrix; }
