#pragma once
// Kit maths.

#include <cstdint>
#include <cstring>

// Approximate square root: halves the exponent through the bit pattern (error up to about
// 6 percent). Tree lengths, radii and LOD distances depend on its exact results.
inline float arbApproxSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = (bits >> 1) + 0x1FC00000;
    float root;
    std::memcpy(&root, &bits, sizeof root);
    return root;
}
