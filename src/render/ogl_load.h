#pragma once
// Device-level forms of texture loading (see loadtexture.h) and the pixel writers that put
// bitmap rows into locked texture surfaces (see OglSurface in ogl.h). Main thread only.
#include "render/ogl.h"

#include <cstdint>
#include <string>
#include <vector>

class Texture2D;

// loadTextureByCStr: (name, colour key, flags).
int oglLoadTexture(const char* name, int colourKey, int flags);
// loadTextureWithParams.
int oglLoadTextureWithSampling(const std::string& name, uint32_t wrapS, uint32_t wrapT, uint32_t minFilter,
                               uint32_t magFilter, int flags);
// loadTextureArray.
int oglCreateTextureArray(const std::string& name, const std::vector<std::string>& files, uint32_t wrapS,
                          uint32_t wrapT, uint32_t minFilter, uint32_t magFilter);
// loadTextureGet2D.
Texture2D* oglGetTexture2D(int index);
// Index of "white.dds", loaded on first use. Without that file: a white 4 x 4 entry of the same
// name made in memory, so callers always get something to bind.
int oglGetWhiteTexture();

// A new block (free() it) of width x height blue, green, red bytes from 8-bit indices through a
// palette of paletteCount 4-byte entries (blue, green, red, reserved); an index past the
// palette reads black. Null when it can't be allocated or an argument is out of range.
uint8_t* oglExpandPalettedBMP(int width, int height, const uint8_t* palette, int paletteCount,
                              const uint8_t* indices);
// Writes rows of blue, green, red bytes (row stride 0 = width x 3) into a locked surface in its
// bit layout, clipped to the surface. A pixel equal to the key (0xRRGGBB, compared in the
// surface layout; 0x1000000 and above for none) becomes 0, every other one gets the alpha mask.
// 1, or 0 for missing arguments.
int oglBlitBGRToSurface(const uint8_t* bgr, int stride, int width, int height, OglSurface* surface,
                        uint32_t colourKey);
// Writes 8-bit values (row stride 0 = width) into the alpha bits of a locked surface, keeping
// its colour bits; clipped to the surface. 1, or 0 for missing arguments.
int oglBlitAlphaToSurface(const uint8_t* values, int stride, int width, int height, OglSurface* surface);
