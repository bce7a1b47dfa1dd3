#pragma once
// Fast approximate roots, nearest-integer conversion and the power-of-two choice for
// screen-sized textures. Pure functions, any thread.
#include <cstdint>

// One Newton step from the 0x5F3759DF guess; x must be positive.
float mathFastInvSqrt(float x);
// The name the effects use for it (their unit vectors and sort distances follow its bits).
inline float fastInvSqrt(float x) { return mathFastInvSqrt(x); }
// Bit-halving approximation: exact for even powers of two, within about 6 % elsewhere (2 gives 1.5).
float mathFastSqrt(float v);
// The nearer power of two, split at three quarters (5 -> 4, 6 -> 8); 0 gives 0. a <= 2^30.
uint32_t mathNearestPow2(uint32_t a);
// Nearest integer, halves to even; stored in *out and returned.
int mathRoundToInt(int* out, float x);
double mathExp(double x);
// Wraps an angle in degrees into -180..180 (an angle outside is moved by whole turns: positive
// ones land in (-180, 180], negative ones in [-180, 180)); 180 and -180 stay. Non-finite gives 0.
// Written back and returned.
double mathWrapDegrees(double* angle);
// Identity with the rotation by degrees about axis 0 x, 1 y or 2 z (angle x pi/180 in single
// precision); the sine sits at (2,1) for x, (2,0) for y and (1,0) for z, its negation mirrored
// across the diagonal. Any other axis leaves out untouched.
void matRotationAxisDeg4x4f(int axis, double degrees, float* out);
