#pragma once
// Collision bits of a terrain object for the colliders the near-object scan builds.
#include <cstdint>

struct trnObjectEntry;

// Bits of the pool model's properties: colliders in the static space, a physics box.
constexpr uint32_t PHYS_OBJECT_STATIC_SPACE = 0x800000;
constexpr uint32_t PHYS_OBJECT_PHYSICS_BOX = 0x400000;

// The base bits, 0x2000000 when its tree is marked 0x8000, the pool model's static-space
// (0x800000) and physics-box (0x400000) properties, and the category bits of its name.
uint32_t physObjectCollideBits(uint32_t base, const trnObjectEntry* entry);
