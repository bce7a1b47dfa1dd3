#pragma once
// The Mersenne Twister (MT19937) shared by the particles' random sizes and the weather's day
// schedules. Seeding sets the first word to the seed with its lowest bit set and each further
// word to the previous one times 69069; the draws are the standard twist and tempering. One
// process-wide instance; main thread only.
#include <cstdint>

void mtSeed(uint32_t seed);
// The next 32-bit draw.
uint32_t mtRandom();
// The next draw times 2^-32, as a float (0 to 1; the largest draws round up to 1).
float mtRandomFloat();
