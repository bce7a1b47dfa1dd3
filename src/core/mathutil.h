#pragma once
// Fast approximate roots, nearest-integer conversion and the power-of-two choice for
// screen-sized textures. Pure functions, any thread.
#include <cstdint>

// One Newton step from the 0x5F3759DF guess; x must be positive.
float mathFastInvSqrt(float x);
// Bit-halving approximation: exact for even powers of two, within about 6 % elsewhere (2 gives 1.5).
float mathFastSqrt(float v);
// The nearer power of two, split at three quarters (5 -> 4, 6 -> 8); 0 gives 0. a <= 2^30.
uint32_t mathNearestPow2(uint32_t a);
// Nearest integer, halves to even; stored in *out and returned.
int mathRoundToInt(int* out, float x);
double mathExp(double x);
