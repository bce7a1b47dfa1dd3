#pragma once
// Image files to texture-table entries, cached by name.
#include <cstdint>

// Loads `name` through the file layer into a texture-table entry, or finds the entry already
// loaded under that name (taking a reference). Answers the index, 0 or less on failure; index
// 0 is never answered for a loaded image. Reads uncompressed 24- and 32-bit DDS files only;
// `colorKey` and `flags` are accepted and not used yet.
int loadTextureByCStr(const char* name, uint32_t colorKey, uint32_t flags);
