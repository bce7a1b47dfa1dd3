#pragma once
// The kit's one random generator: multiplicative congruential (16807, modulus 2^31 - 1) with a
// 128-entry shuffle table in single precision. Every growth algorithm draws from it, so equal
// seeds and data give equal trees. Program-wide, main thread only.

#include <cstdint>

class Random {
public:
    // Seeds from s in the open interval (0, 1); std::logic_error "Newran: seed out of range"
    // otherwise.
    static void Set(double s);
    // Seeds from the state n.
    static void SetInteger(int32_t n);
    // The next number in (0, 1]; std::logic_error "Random number generator not initialised"
    // before any seeding.
    static float Next();
    // Entry i of the shuffle table (i in 0 .. 127).
    static float TableEntry(int i);
    // Back to the unseeded state, as before program start-up (tests).
    static void Forget();
};

class arbRandom {
public:
    // Seeds the generator from the clock when nothing has seeded it yet.
    arbRandom();
    // -1 seeds from the clock; any other n seeds the state max(n, 1).
    void Seed(int32_t n);
    // Next() scaled to [min, max].
    float GetUniform(float min, float max);
};

// The clock of Seed(-1), seconds since the epoch; tests replace it.
extern int32_t (*arbRandomClock)();
