#pragma once
// Double-precision reference for B-spline curves, written from the maths (Cox-de Boor / de Boor),
// not from the runtime: extends a curve past its ends (clamped, or repeated every `loop` time
// units without its last knot), finds the knot interval and evaluates by de Boor's algorithm.
#include <cmath>
#include <cstdint>
#include <vector>

namespace oracle {

struct Curve {
    int degree = 0;
    int dimension = 0;
    std::vector<double> knots;     // ascending, at least 2
    std::vector<double> controls;  // knots.size() * dimension
};

// Knot and control of extended index e (may be outside 0..K-1).
inline double extendedKnot(const Curve& c, long e, bool wrapBefore, bool wrapAfter, double loop, double* control)
{
    long K = long(c.knots.size());
    long index = e;
    double shift = 0;
    bool periodic = (e < 0 && wrapBefore) || (e >= K - 1 && wrapAfter);
    if (periodic) {
        long P = K - 1;  // the last knot belongs to the next repetition
        long q = e >= 0 ? e / P : -((-e + P - 1) / P);
        index = e - q * P;
        shift = double(q) * loop;
    } else if (e < 0) {
        index = 0;
    } else if (e >= K) {
        index = K - 1;
    }
    for (int d = 0; d < c.dimension; ++d)
        control[d] = c.controls[size_t(index) * c.dimension + d];
    return c.knots[size_t(index)] + shift;
}

// Value at t of the segment whose right knot is curve knot i (the window of 2 * degree knots
// around it), written into out (dimension values).
inline void evaluateAt(const Curve& c, long i, double t, bool wrapBefore, bool wrapAfter, double loop, double* out)
{
    int D = c.degree, N = c.dimension;
    if (D == 0) {
        extendedKnot(c, i, wrapBefore, wrapAfter, loop, out);
        return;
    }
    std::vector<double> u(2 * D), p((D + 1) * N);
    std::vector<double> tmp(N);
    for (int j = 0; j < 2 * D; ++j)
        u[j] = extendedKnot(c, i - D + j, wrapBefore, wrapAfter, loop, tmp.data());
    for (int j = 0; j <= D; ++j)
        extendedKnot(c, i - D + j, wrapBefore, wrapAfter, loop, &p[j * N]);
    // de Boor: segment [u[D-1], u[D]]
    for (int r = 1; r <= D; ++r)
        for (int j = D; j >= r; --j) {
            double a = (t - u[j - 1]) / (u[j + D - r] - u[j - 1]);
            for (int d = 0; d < N; ++d)
                p[j * N + d] = (1 - a) * p[(j - 1) * N + d] + a * p[j * N + d];
        }
    for (int d = 0; d < N; ++d)
        out[d] = p[D * N + d];
}

// First knot greater than |t|, clamped to the last (float-knot curves).
inline long findKnot(const Curve& c, double t)
{
    double a = std::fabs(t);
    long K = long(c.knots.size());
    for (long i = 0; i < K; ++i)
        if (c.knots[size_t(i)] > a)
            return i;
    return K - 1;
}

// The same for integer knot values and a key already reduced to the knot width.
inline long findKnotInteger(const std::vector<uint32_t>& q, uint32_t key)
{
    long K = long(q.size());
    for (long i = 0; i < K; ++i)
        if (q[size_t(i)] > key)
            return i;
    return K - 1;
}

inline void normalise(double* v, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    s = std::sqrt(s);
    for (int i = 0; i < n; ++i)
        v[i] /= s;
}

} // namespace oracle
