// 4 x 4 products and inverses, float and double, against a plain reference loop in one run.
// bench-libs: vy7_core
#include "core/mat.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The sines lie in -1 to 1 and the seed varies them, so the operands of a product differ.
template <typename T> void fill(T* m, int seed)
{
    // A well-conditioned general matrix (column 3 not affine) and an affine one.
    for (int i = 0; i < 16; ++i)
        m[i] = T(std::sin(0.7 * (i + 1) * (seed + 1)));
    // Indices 0, 5, 10 and 15 are the diagonal. Adding 3 puts those entries between 2 and 4, which
    // keeps the matrix well away from singular.
    for (int i = 0; i < 4; ++i)
        m[5 * i] += T(3);
}

// Overwrites the last column of a filled matrix with 0, 0, 0, 1. Elements 12 to 14, the
// translation row, keep their values, so call it after fill.
template <typename T> void makeAffine(T* m)
{
    m[3] = m[7] = m[11] = T(0);
    m[15] = T(1);
}

// The textbook triple loop, to measure ours against.
template <typename T> void referenceMultiply(T* r, const T* a, const T* b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Row i of a meets column j of b. Since r is written while a and b are still being
            // read, r must not overlap either of them.
            T s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
}

// Plain Gauss-Jordan with partial pivoting on an augmented copy.
template <typename T> bool referenceInvert(T* r, const T* m)
{
    // The left half starts as m and the right half as the identity. The row steps that turn the
    // left into the identity turn the right into the inverse.
    T a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? m[4 * i + j] : T(j - 4 == i);
    for (int c = 0; c < 4; ++c) {
        // Picks the largest entry at or below the diagonal, since dividing by a small pivot would
        // magnify rounding errors.
        int p = c;
        for (int row = c + 1; row < 4; ++row)
            if (std::fabs(a[row][c]) > std::fabs(a[p][c]))
                p = row;
        // Just an exact zero counts as singular, and r is then left untouched.
        if (a[p][c] == T(0))
            return false;
        for (int j = 0; j < 8; ++j)
            std::swap(a[c][j], a[p][j]);
        // Taken before the loop, because scaling the row turns a[c][c] into 1 partway through.
        const T inv = T(1) / a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] *= inv;
        for (int row = 0; row < 4; ++row)
            if (row != c) {
                // Saved first for the same reason: the step at j = c clears a[row][c] while later
                // columns still need the factor.
                const T f = a[row][c];
                for (int j = 0; j < 8; ++j)
                    a[row][j] -= f * a[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = a[i][4 + j];
    return true;
}

// The function under test is a template argument, so it is known at compile time and no pointer
// lookup is timed.
template <typename T, T* (*Multiply)(T*, const T*, const T*)> void BM_Multiply(benchmark::State& state)
{
    T a[16], b[16], r[16];
    fill(a, 1);
    fill(b, 2);
    for (auto _ : state) {
        // Makes the compiler assume a has changed, so it can't compute the product once and reuse
        // it.
        benchmark::DoNotOptimize(a);
        Multiply(r, a, b);
        benchmark::DoNotOptimize(r);
    }
}

template <typename T> void BM_MultiplyReference(benchmark::State& state)
{
    T a[16], b[16], r[16];
    fill(a, 1);
    fill(b, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        referenceMultiply(r, a, b);
        benchmark::DoNotOptimize(r);
    }
}

template <typename T, bool (*Invert)(T*, const T*)> void BM_Invert(benchmark::State& state)
{
    T m[16], r[16];
    fill(m, 3);
    // Argument 1 times the affine case and 0 the general one. The reference gets the same matrices
    // but runs the same elimination for both.
    if (state.range(0))
        makeAffine(m);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(Invert(r, m));
        benchmark::DoNotOptimize(r);
    }
}

template <typename T> void BM_InvertReference(benchmark::State& state)
{
    T m[16], r[16];
    fill(m, 3);
    if (state.range(0))
        makeAffine(m);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(referenceInvert(r, m));
        benchmark::DoNotOptimize(r);
    }
}

} // namespace

BENCHMARK(BM_Multiply<float, matMultiply4x4f>)->Name("multiply/float");
BENCHMARK(BM_MultiplyReference<float>)->Name("multiply/float/reference");
BENCHMARK(BM_Multiply<double, matMultiply4x4d>)->Name("multiply/double");
BENCHMARK(BM_MultiplyReference<double>)->Name("multiply/double/reference");
// Argument 1: affine matrix (our affine path), 0: general matrix (full-pivot Gauss-Jordan).
BENCHMARK(BM_Invert<float, matInvert4x4f>)->Name("invert/float")->Arg(1)->Arg(0);
BENCHMARK(BM_InvertReference<float>)->Name("invert/float/reference")->Arg(1)->Arg(0);
BENCHMARK(BM_Invert<double, matInvert4x4d>)->Name("invert/double")->Arg(1)->Arg(0);
BENCHMARK(BM_InvertReference<double>)->Name("invert/double/reference")->Arg(1)->Arg(0);
