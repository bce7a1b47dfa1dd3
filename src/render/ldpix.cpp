/*
 * Passes its arguments unchanged to oglBlitBGRToSurface and hands back that function's result.
 */
#include "render/ldpix.h"

#include "render/ogl_load.h"

int ldpixCopyBitsToSurface(const uint8_t* pixels, int stride, int width, int height, OglSurface* surface,
                           uint32_t colourKey)
{
    return oglBlitBGRToSurface(pixels, stride, width, height, surface, colourKey);
}
