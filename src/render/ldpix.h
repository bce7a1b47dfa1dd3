#pragma once
// Pixel copies of the model layer's bitmap code.
#include "render/ogl.h"

#include <cstdint>

// Rows of blue, green, red bytes into a locked surface (see oglBlitBGRToSurface); nonzero on
// success.
int ldpixCopyBitsToSurface(const uint8_t* pixels, int stride, int width, int height, OglSurface* surface,
                           uint32_t colourKey);
