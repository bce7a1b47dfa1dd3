#pragma once
// Double-precision reference for linear-blend skinning, written from the maths and not from the
// runtime: each bone's whole 4x4 matrix (row vectors, translation in row 3) transforms the vertex,
// and the results are summed with the vertex's weights. Points take the translation, direction
// vectors do not. Column 3 of a matrix is never part of a 3-component result.
#include <cmath>
#include <cstdint>

namespace oracle {

// out = a × b for row-vector affine matrices given as 16 floats (a's column 3 taken as 0, 0, 0, 1).
inline void affineProduct(const float* a, const float* b, double* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = r == 3 ? double(b[12 + c]) : 0.0;
            for (int k = 0; k < 3; ++k)
                sum += double(a[r * 4 + k]) * double(b[k * 4 + c]);
            out[r * 4 + c] = sum;
        }
}

// One skinned vector: sum over bones of weight × (v · M), with v's fourth component 1 for a point
// and 0 for a direction. scale receives the sum of the magnitudes of every term, the size against
// which float rounding of the same sum is measured.
inline void skinVector(const float* matrices, const int32_t* matrixIndices, const double* weights, int bones,
                       const double* v, bool point, double* out, double* scale)
{
    for (int c = 0; c < 3; ++c) {
        out[c] = 0.0;
        scale[c] = 0.0;
    }
    for (int j = 0; j < bones; ++j) {
        const float* m = matrices + 16 * int64_t(matrixIndices[j]);
        for (int c = 0; c < 3; ++c) {
            double t = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + (point ? double(m[12 + c]) : 0.0);
            out[c] += weights[j] * t;
            scale[c] += std::fabs(weights[j]) * (std::fabs(v[0] * m[c]) + std::fabs(v[1] * m[4 + c]) +
                                                 std::fabs(v[2] * m[8 + c]) + (point ? std::fabs(double(m[12 + c])) : 0.0));
        }
    }
}

} // namespace oracle
