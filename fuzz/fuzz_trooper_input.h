#pragma once
// The byte reader of the trooper fuzz targets: bytes, big-endian words and doubles drawn from
// small steps, raw floats and the awkward values (NaN, infinities, huge, tiny).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct TrooperFuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    uint32_t word()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | next();
        return v;
    }
    double real()
    {
        static const double kValues[] = {0.0, 1.0, -1.0, 0.5, 1e300, -1e300, 3e38, NAN, INFINITY, -INFINITY, 1e-300};
        uint8_t choice = next();
        if (choice < 160)
            return double(int(next()) - 128) / 16.0;
        if (choice < 200) {
            uint32_t w = word();
            float f;
            memcpy(&f, &w, sizeof f);
            return double(f);
        }
        return kValues[choice % (sizeof kValues / sizeof kValues[0])];
    }
};
