/*
 * Remembers the client size last set and reports it as a viewport at 0, 0 with depth range 0 to 1;
 * weak linkage lets strong definitions replace both functions.
 */
#include "render/ogl_frame_stubs.h"

namespace {
int g_viewportWidth;
int g_viewportHeight;
} // namespace

__attribute__((weak)) int oglGetViewport(int* x, int* y, int* width, int* height, float* nearZ, float* farZ)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (width)
        *width = g_viewportWidth;
    if (height)
        *height = g_viewportHeight;
    if (nearZ)
        *nearZ = 0.0f;
    if (farZ)
        *farZ = 1.0f;
    return 1;
}

__attribute__((weak)) void oglSetClientArea(int width, int height)
{
    g_viewportWidth = width;
    g_viewportHeight = height;
}
