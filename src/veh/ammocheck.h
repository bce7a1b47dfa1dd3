#pragma once
// The ammunition check value that hit reports carry for the type of the round that hit; the game
// server computes the same from its own copy of the type. It holds no secret: FNV-1a 64-bit
// (offset basis 0xCBF29CE484222325, prime 0x100000001B3) over, in this order,
//   the type's name bytes (lower case, without the terminating zero),
//   kind (int32), diameter, weight, velocity, explosive (IEEE-754 float32 bit patterns),
// each number as 4 little-endian bytes.
#include <cstdint>

struct weapAmmoType;

constexpr uint64_t kAmmoCheckBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kAmmoCheckPrime = 0x100000001B3ull;

uint64_t fmAmmoCheckValue(const weapAmmoType* type);
