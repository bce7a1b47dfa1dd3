#pragma once
// Paul Hsieh's SuperFastHash, as the published description gives it: 32-bit keys of clutter
// and grass names and the grass cards' choice of size and cell. Tail bytes count as signed.
#include <cstddef>
#include <cstdint>

// 0 for no data or a length of 0.
uint32_t sfHash(const void* data, size_t length);
// The bytes of a name without its terminator; 0 for null.
uint32_t sfHashName(const char* name);
