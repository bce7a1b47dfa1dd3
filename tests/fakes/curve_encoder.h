/*
 * Turns integer knot steps and float controls into a packed byte record plus the heap arrays that
 * the record points to. encode() writes a header, finds the range of each component, rounds
 * controls to integers, appends them behind the knots and stores the array's length and address.
 * Alongside, it works out the values a reader should get back and the size of one quantisation
 * step, so a test can compare within a tolerance. The small put and array helpers in detail do the
 * writing, and the result owns all the memory involved.
 */
#pragma once
// Test encoder of animation curves: float knots and controls into the packed curve records
// (8-byte pointers), written from the record layouts and kept apart from the runtime's decoder.
// It also reports what each stored control decodes to, so a decoder can be checked on its own
// quantisation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace encoder {

// The numeric value goes into byte 0 of each record, so the order of the enumerators is part of
// the encoding. encode() has no case for DaKeyframes32f, DaIdentity or the three constant formats.
enum Format {
    DaKeyframes32f, DaK32fC32f, DaIdentity, DaConstant32f, D3Constant32f, D4Constant32f, DaK16uC16u, DaK8uC8u,
    D4nK16uC15u, D4nK8uC7u, D3K16uC16u, D3K8uC8u, D9I1K16uC16u, D9I3K16uC16u, D9I1K8uC8u, D9I3K8uC8u,
    D3I1K32fC32f, D3I1K16uC16u, D3I1K8uC8u, FormatCount
};

// Number of floats one knot decodes to, which can exceed what is stored: a D9I1 knot stores one
// value and expands to nine. Formats without a fixed size use the caller's dimension.
inline int storedDimension(int format, int dimension)
{
    switch (format) {
    case D4nK16uC15u: case D4nK8uC7u: return 4;
    case D3K16uC16u: case D3K8uC8u: case D3I1K32fC32f: case D3I1K16uC16u: case D3I1K8uC8u: return 3;
    case D9I1K16uC16u: case D9I3K16uC16u: case D9I1K8uC8u: case D9I3K8uC8u: return 9;
    default: return dimension;
    }
}
// These formats store knots as well as controls in bytes, and limit a quantised value to 255 or,
// with a flag bit, 127.
inline bool eightBit(int f)
{
    return f == DaK8uC8u || f == D4nK8uC7u || f == D3K8uC8u || f == D9I1K8uC8u || f == D9I3K8uC8u || f == D3I1K8uC8u;
}
inline bool floatKnots(int f)
{
    return f == DaK32fC32f || f == D3I1K32fC32f;
}

// Input: knots as integer steps (knot value q stands for q / scale), controls per knot. For D3I1
// formats controls are line parameters v (one per knot) with the line's scales and offsets; for
// D9 formats the diagonal (1 or 3 values per knot); for D4n unit quaternions.
struct Input {
    int format = DaK32fC32f;
    int degree = 1;
    int dimension = 1;  // per-knot values given in controls
    float scale = 30.0f;  // knot steps per time unit; its low 16 bits are zero
    // Quantised formats put the steps in the same 8- or 16-bit array as the controls, so they must
    // fit that width; higher bits would be cut off.
    std::vector<uint32_t> knotSteps;
    // Laid out knot by knot. Formats that compute a range read the first knot's values before
    // looping, so at least one knot is needed there.
    std::vector<float> controls;
    float lineScales[3] = {1, 1, 1}, lineOffsets[3] = {0, 0, 0};
};

// The record holds raw addresses into arrays, so this object must outlive any use of the record.
// Moving it is fine, because the heap blocks stay where they are; the unique_ptr members rule out
// copying.
struct Encoded {
    std::vector<uint8_t> record;
    std::vector<std::unique_ptr<uint8_t[]>> arrays;
    std::vector<float> times;         // knot times as the runtime decodes them
    std::vector<float> decoded;       // full controls (storedDimension floats per knot) after storage
    std::vector<float> original;      // full controls before storage
    std::vector<float> step;          // per full component: one quantisation step (0 for floats)
    uint8_t* data() { return record.data(); }
};

namespace detail {
inline void put8(std::vector<uint8_t>& r, size_t at, uint8_t v) { r[at] = v; }
inline void put16(std::vector<uint8_t>& r, size_t at, uint16_t v) { std::memcpy(&r[at], &v, 2); }
inline void put32(std::vector<uint8_t>& r, size_t at, int32_t v) { std::memcpy(&r[at], &v, 4); }
inline void putf(std::vector<uint8_t>& r, size_t at, float v) { std::memcpy(&r[at], &v, 4); }
// Pointers land at offsets such as 20 and 12, which are not multiples of 8, so the bytes are
// copied instead of stored through a cast pointer.
inline void putp(std::vector<uint8_t>& r, size_t at, const void* p) { std::memcpy(&r[at], &p, 8); }
template <typename T>
uint8_t* array(Encoded& e, const std::vector<T>& v)
{
    // An empty vector still gets one byte, so the stored address refers to a real block.
    size_t bytes = std::max<size_t>(1, v.size() * sizeof(T));
    e.arrays.emplace_back(new uint8_t[bytes]);
    if (!v.empty())
        std::memcpy(e.arrays.back().get(), v.data(), v.size() * sizeof(T));
    return e.arrays.back().get();
}
// Keeps the sign, exponent and top 7 mantissa bits: 30.0f is 0x41F00000 and becomes 0x41F0. The
// value survives exactly only if the low 16 bits are zero.
inline uint16_t truncScale(float s)
{
    uint32_t b;
    std::memcpy(&b, &s, 4);
    return uint16_t(b >> 16);
}
// Quantise x in [lo, hi] to 0..maxv; returns the stored value; scale/offset out.
inline uint32_t quant(float x, float scale, float offset, uint32_t maxv)
{
    // For a range of -1..1 and maxv 255 the scale is 2/255, so 0.5 gives 191.25, is stored as 191
    // and decodes to about 0.498. The clamp catches results that rounding pushes past either end.
    double v = std::round((double(x) - offset) / scale);
    return uint32_t(std::clamp(v, 0.0, double(maxv)));
}
} // namespace detail

inline Encoded encode(const Input& in)
{
    using namespace detail;
    Encoded e;
    int f = in.format;
    size_t K = in.knotSteps.size();
    int full = storedDimension(f, in.dimension);
    bool eight = eightBit(f);
    uint32_t maxv = eight ? 255u : 65535u;
    float r = 1.0f / in.scale;
    // Quantised knots are multiplied by a float reciprocal, which can differ in the last bits from
    // a division; float-knot formats store the divided value itself, so that is what gets
    // reported.
    for (uint32_t q : in.knotSteps)
        e.times.push_back(floatKnots(f) ? float(double(q) / in.scale) : float(q) * r);
    std::vector<float> floatTimes = e.times;

    auto header = [&](size_t size) {
        // Sizing the record also zeroes it, so header() has to run before any put call; the
        // helpers do not grow the vector.
        e.record.assign(size, 0);
        put8(e.record, 0, uint8_t(f));
        put8(e.record, 1, uint8_t(in.degree));
    };
    // per-component range of the input controls (in.dimension values per knot)
    auto ranges = [&](int n, std::vector<float>& scales, std::vector<float>& offsets, uint32_t mv) {
        scales.assign(n, 1.0f);
        offsets.assign(n, 0.0f);
        for (int d = 0; d < n; ++d) {
            float lo = in.controls[d], hi = lo;
            for (size_t k = 0; k < K; ++k) {
                lo = std::min(lo, in.controls[k * n + d]);
                hi = std::max(hi, in.controls[k * n + d]);
            }
            offsets[d] = lo;
            // A constant component gets scale 1 to avoid dividing by zero later: it is stored as 0
            // and decodes to exactly its offset.
            scales[d] = hi > lo ? (hi - lo) / float(mv) : 1.0f;
        }
    };

    switch (f) {
    case DaK32fC32f: {
        header(28);
        put32(e.record, 4, int32_t(K));
        putp(e.record, 8, array(e, floatTimes));
        // This counts floats, not knots: 4 knots of dimension 3 give 12.
        put32(e.record, 16, int32_t(in.controls.size()));
        putp(e.record, 20, array(e, in.controls));
        e.original = e.decoded = in.controls;
        e.step.assign(full, 0.0f);
        break;
    }
    case DaK16uC16u:
    case DaK8uC8u: {
        int n = in.dimension;
        std::vector<float> s, o;
        ranges(n, s, o, maxv);
        // All scales come first, then all offsets; dimension 2 gives s0, s1, o0, o1 and a count of
        // 4.
        std::vector<float> so(s);
        so.insert(so.end(), o.begin(), o.end());
        header(28);
        put16(e.record, 2, truncScale(in.scale));
        put32(e.record, 4, int32_t(so.size()));
        putp(e.record, 8, array(e, so));
        std::vector<uint32_t> values;
        for (size_t k = 0; k < K; ++k)
            for (int d = 0; d < n; ++d) {
                uint32_t v = quant(in.controls[k * n + d], s[d], o[d], maxv);
                values.push_back(v);
                e.decoded.push_back(float(v) * s[d] + o[d]);
            }
        // Knots lead and controls follow knot by knot. With 3 knots of dimension 2 the count is 3
        // + 6 = 9, and dividing by dimension + 1 gives the knot count back.
        std::vector<uint32_t> all(in.knotSteps);
        all.insert(all.end(), values.begin(), values.end());
        put32(e.record, 16, int32_t(all.size()));
        if (eight)
            putp(e.record, 20, array(e, std::vector<uint8_t>(all.begin(), all.end())));
        else
            putp(e.record, 20, array(e, std::vector<uint16_t>(all.begin(), all.end())));
        e.original = in.controls;
        e.step = s;
        break;
    }
    case D3K16uC16u:
    case D3K8uC8u:
    case D9I3K16uC16u:
    case D9I3K8uC8u:
    case D9I1K16uC16u:
    case D9I1K8uC8u: {
        bool i1 = f == D9I1K16uC16u || f == D9I1K8uC8u;
        int n = i1 ? 1 : 3;
        std::vector<float> s, o;
        ranges(n, s, o, maxv);
        std::vector<uint32_t> all(in.knotSteps);
        std::vector<float> dec(n);
        for (size_t k = 0; k < K; ++k) {
            for (int d = 0; d < n; ++d) {
                uint32_t v = quant(in.controls[k * n + d], s[d], o[d], maxv);
                all.push_back(v);
                dec[d] = float(v) * s[d] + o[d];
            }
            if (full == 3) {
                for (int d = 0; d < 3; ++d) {
                    e.decoded.push_back(dec[d]);
                    e.original.push_back(in.controls[k * 3 + d]);
                }
            } else {
                // The nine values form a 3x3 matrix with its diagonal at indices 0, 4 and 8. The
                // I1 forms repeat their single value there, and the other entries are exact zeros.
                for (int j = 0; j < 9; ++j) {
                    int diag = j == 0 ? 0 : j == 4 ? 1 : j == 8 ? 2 : -1;
                    e.decoded.push_back(diag < 0 ? 0.0f : dec[i1 ? 0 : diag]);
                    e.original.push_back(diag < 0 ? 0.0f : in.controls[k * n + (i1 ? 0 : diag)]);
                }
            }
        }
        // Four header bytes plus the scales and offsets come first: 4 + 8 = 12 for one component,
        // 4 + 24 = 28 for three. A 4-byte count and an 8-byte pointer then make 24 or 40 bytes.
        size_t countAt = i1 ? 12 : 28;
        header(i1 ? 24 : 40);
        put16(e.record, 2, truncScale(in.scale));
        if (i1) {
            putf(e.record, 4, s[0]);
            putf(e.record, 8, o[0]);
        } else {
            for (int d = 0; d < 3; ++d) {
                putf(e.record, 4 + 4 * d, s[d]);
                putf(e.record, 16 + 4 * d, o[d]);
            }
        }
        put32(e.record, countAt, int32_t(all.size()));
        if (eight)
            putp(e.record, countAt + 4, array(e, std::vector<uint8_t>(all.begin(), all.end())));
        else
            putp(e.record, countAt + 4, array(e, std::vector<uint16_t>(all.begin(), all.end())));
        // Off-diagonal entries are not stored, so their step is 0 and they must match exactly.
        for (int j = 0; j < full; ++j) {
            int diag = full == 3 ? j : j == 0 ? 0 : j == 4 ? 1 : j == 8 ? 2 : -1;
            e.step.push_back(diag < 0 ? 0.0f : s[i1 ? 0 : diag]);
        }
        break;
    }
    case D3I1K32fC32f:
    case D3I1K16uC16u:
    case D3I1K8uC8u: {
        // controls: one line parameter per knot
        std::vector<float> s, o;
        bool flt = f == D3I1K32fC32f;
        ranges(1, s, o, maxv);
        header(40);
        if (!flt)
            put16(e.record, 2, truncScale(in.scale));
        for (int d = 0; d < 3; ++d) {
            putf(e.record, 4 + 4 * d, in.lineScales[d]);
            putf(e.record, 16 + 4 * d, in.lineOffsets[d]);
        }
        // the stored value v maps through the line directly; quantised forms store v's steps
        // and fold the step into the line's scale and offset.
        float ls[3], lo[3];
        for (int d = 0; d < 3; ++d) {
            // With v = q * s + o, the line A * v + B becomes q * (A * s) + (A * o + B). For A = 2,
            // B = 1, s = 0.5, o = 3 and q = 4, v is 5 and the point 11; the folded form gives 4 *
            // 1 + 7 = 11.
            ls[d] = flt ? in.lineScales[d] : in.lineScales[d] * s[0];
            lo[d] = flt ? in.lineOffsets[d] : in.lineOffsets[d] + in.lineScales[d] * o[0];
            putf(e.record, 4 + 4 * d, ls[d]);
            putf(e.record, 16 + 4 * d, lo[d]);
        }
        std::vector<float> fl(floatTimes);
        std::vector<uint32_t> all(in.knotSteps);
        for (size_t k = 0; k < K; ++k) {
            float v = in.controls[k];
            // A float holds every integer up to 65535 exactly, so the later cast back to an
            // integer loses nothing.
            float stored = flt ? v : float(quant(v, s[0], o[0], maxv));
            if (flt)
                fl.push_back(v);
            else
                all.push_back(uint32_t(stored));
            for (int d = 0; d < 3; ++d) {
                e.decoded.push_back(stored * ls[d] + lo[d]);
                e.original.push_back(v * in.lineScales[d] + in.lineOffsets[d]);
            }
        }
        put32(e.record, 28, int32_t(flt ? fl.size() : all.size()));
        if (flt)
            putp(e.record, 32, array(e, fl));
        else if (eight)
            putp(e.record, 32, array(e, std::vector<uint8_t>(all.begin(), all.end())));
        else
            putp(e.record, 32, array(e, std::vector<uint16_t>(all.begin(), all.end())));
        for (int d = 0; d < 3; ++d)
            e.step.push_back(flt ? 0.0f : std::fabs(ls[d]));
        break;
    }
    case D4nK16uC15u:
    case D4nK8uC7u: {
        // Every component in the range row 0: -1/sqrt2 .. 1/sqrt2; the largest one is omitted.
        const double rowScale = 1.4142135, rowOffset = -0.70710677;
        // The magnitude leaves the top bit of each stored word free for a flag; unit is 1/127 or
        // 1/32767 to match.
        const uint32_t mags = eight ? 127u : 32767u, flag = eight ? 0x80u : 0x8000u;
        const float unit = eight ? 0.007874016f : 3.051851e-05f;
        const float cs = float(rowScale) * unit, co = float(rowOffset);
        header(20);
        put16(e.record, 2, 0x0000);
        // Here the scale is stored as a whole float, not cut to 16 bits as in the other quantised
        // formats.
        putf(e.record, 4, in.scale);
        std::vector<uint32_t> all(in.knotSteps);
        for (size_t k = 0; k < K; ++k) {
            const float* q = &in.controls[k * 4];
            // Leaving out the largest magnitude keeps the other three of a unit quaternion within
            // 1/sqrt2. On a tie the lowest index wins.
            int o = 0;
            for (int c = 1; c < 4; ++c)
                if (std::fabs(q[c]) > std::fabs(q[o]))
                    o = c;
            uint32_t w[3];
            float dec[4];
            float sum = 0;
            for (int j = 0; j < 3; ++j) {
                // The kept components start after the omitted one and wrap round: o = 2 stores 3,
                // 0, 1.
                int c = (o + 1 + j) % 4;
                uint32_t m = uint32_t(std::clamp(std::round((double(q[c]) - co) / cs), 0.0, double(mags)));
                w[j] = m;
                dec[c] = float(m) * cs + co;
                sum += dec[c] * dec[c];
            }
            // The omitted component follows from unit length. Rounding can push the sum slightly
            // above 1, so the max keeps the square root valid.
            float rest = std::sqrt(std::max(0.0f, 1.0f - sum));
            dec[o] = q[o] < 0 ? -rest : rest;
            // The three top bits carry the omitted component's sign, then the high and low bits of
            // its index: o = 3 sets the flag in w[1] and w[2].
            if (q[o] < 0)
                w[0] |= flag;
            if (o & 2)
                w[1] |= flag;
            if (o & 1)
                w[2] |= flag;
            for (int j = 0; j < 3; ++j)
                all.push_back(w[j]);
            for (int c = 0; c < 4; ++c) {
                e.decoded.push_back(dec[c]);
                e.original.push_back(q[c]);
            }
        }
        put32(e.record, 8, int32_t(all.size()));
        if (eight)
            putp(e.record, 12, array(e, std::vector<uint8_t>(all.begin(), all.end())));
        else
            putp(e.record, 12, array(e, std::vector<uint16_t>(all.begin(), all.end())));
        // The omitted component has no step of its own; its error comes from the errors of the
        // other three.
        e.step.assign(4, cs);
        break;
    }
    // The record stays empty for these formats, though times is already filled.
    default:
        break;
    }
    return e;
}

} // namespace encoder
