#pragma once
// The process's random generator and the caller-owned sequence step.
//
// The process generator behaves like the Windows C run time's rand/srand: state = state x 214013
// + 2531011, each draw yields 0..32767 (callers divide by 32767 and rely on that range). As in that
// run time the state is per thread, each thread starting from seed 1: a worker thread draws its
// own stream and leaves the main thread's sequence as it is.
#include "core/vec.h"

#include <cstdint>

constexpr int RAND_MAX_VALUE = 32767;

// One draw of the process generator: 0..32767.
int randNext();
// Re-seeds the calling thread's generator.
void randSeed(uint32_t seed);

// Stirs the calling thread's generator once per process from the millisecond clock (main thread
// only); later calls only return 1.
int persSeedRandom();
// One draw as an unsigned 16-bit value (0..32767).
uint16_t persRandomShort();
// One draw / 32767: 0..1 inclusive.
float persRandomUnit();
// One draw scaled into lo..hi (both ends reachable).
float persRandomRange(float lo, float hi);
// The same draw under the name the model layer uses.
inline float mathRandomRange(float lo, float hi) { return persRandomRange(lo, hi); }
// x, y, then z drawn as persRandomRange(lo, hi); returns p.
Vec3f* persRandomPoint(Vec3f* p, float lo, float hi);

// Repeatable sequence whose state the caller owns: state = state x 1103515245 + 12345 (wrapping);
// returns the new state shifted right by 16 with sign (-32768..32767).
int mathRandLcg(int32_t* state);
// The same sequence taken whole: returns the new 32-bit state (seeded steps scale it by
// 4.656613e-10 into -1..1).
int32_t mathRandLcgState(uint32_t* state);
