#pragma once
// Painting into the memory surface of a texture-table texture and uploading it: clear a mip
// level to one colour, fill a rectangle, copy an image in with a colour key. Colours are
// 0xAABBGGRR, converted with the surface's own masks. Main thread only.
#include "render/ogl.h"

#include <cstdint>

using TextureSurface = OglSurface;

// An image in the target surface's pixel format; rowPixels is its row length in pixels.
struct TexsurfImage {
    int rowPixels;
    int rows;
    const uint8_t* pixels;
};

// Describes and locks the level's surface for writing; true on success.
bool texsurfLock(int texture, int level, TextureSurface* out);
// Marks the level used this frame and uploads it; true unless the upload fails.
bool texsurfUnlockUpload(int texture, int level);
// Lock, clear, mark and upload; false at the first failing step (the texture keeps what it had
// when the lock fails).
bool texsurfFill(int texture, int level, uint32_t colour);

// Surfaces of 8, 16, 24 or 32 bits per pixel are painted; others are left alone. A row holds
// pitch / bytes-per-pixel pixels.
int texsurfRowPixels(const TextureSurface& surface);
// The whole surface.
void texsurfClear(TextureSurface& surface, uint32_t colour);
// Columns min(x0, x1) up to max(x0, x1), rows likewise, clipped to the surface.
void texsurfFillRect(TextureSurface& surface, uint32_t colour, int x0, int y0, int x1, int y1);
// Copies width x height pixels from (srcX, srcY) of the image to (dstX, dstY) of the surface,
// cut to what both hold; pixels equal to the key stay as they were, the others are written
// ORed with the surface's alphaMask. TEXSURF_NO_KEY (-1) copies every pixel. Always true.
constexpr uint32_t TEXSURF_NO_KEY = 0xFFFFFFFFu;
bool texsurfCopyKeyed(int width, int height, int srcX, int srcY, const TexsurfImage& source, int dstX, int dstY,
                      TextureSurface& surface, uint32_t keyColour);
