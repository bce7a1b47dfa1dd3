#pragma once
// Windows bitmaps (8-bit paletted and 24-bit) into raw, memory-backed texture-table entries,
// written through locked surfaces: a colour bitmap becomes a texture in which one colour key is
// transparent black, and an 8-bit bitmap can then fill that texture's alpha channel.
//
// A "BMP block" is the file after its 14-byte header. Every block is checked (header, sizes,
// palette, rows) against its length before a pixel is read. Failures log to the game debug log
// and give 0 or -1. Main thread only, GL context current.
#include <cstdint>

// Reads a file (through the theme-free file layer) into a new block (free() it) of *size bytes.
// A stored image size of 0 is replaced by the computed one. 1, or 0 with nothing allocated.
int ldbmpReadBMPFile(const char* name, uint8_t** block, uint32_t* size);
// The checks that the loaders make on a block: a BMP_* code (render/image_format.h).
int ldbmpCheckBlock(const uint8_t* block, uint32_t size);
// keyAndAlpha: low 24 bits the colour key (0xRRGGBB), high byte the alpha argument of the raw
// texture (nonzero: four components). A new raw texture index, or -1 (no entry left behind).
int ldbmpCreateTextureFromBMP(const uint8_t* block, uint32_t size, uint32_t keyAndAlpha, uint32_t flags);
// The theme variant of the file when it exists, else the file; the entry is marked as BMP.
int ldbmpLoadBMPFileToTexture(const char* name, uint32_t keyAndAlpha, uint32_t flags);
// The red of each pixel's palette colour into the level's alpha bits. 1 when written; 0 leaves
// the texture's pixels as they were.
int ldbmpLoadBMPAlphaFileToSurface(const char* name, int texture, int level);
// 8-bit values (row stride 0 = width) into the level's alpha bits. 1 when written, else 0.
int ldbmpSetSurfaceAlpha(int texture, int level, const uint8_t* values, int width, int height, int stride);
