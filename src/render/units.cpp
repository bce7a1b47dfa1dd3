/*
 * Parses a leading number and scales it by the suffix directly after it; null, non-numeric or
 * non-finite input gives 0.
 */
#include "render/units.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

float unitsParseValue(const char* text)
{
    if (!text)
        return 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || end == text || !std::isfinite(v))
        return 0;
    // Suffixes match by prefix and case: "36kph" gives about 10.
    if (std::strncmp(end, "mph", 3) == 0)
        return float(v * 0.44694445);
    if (std::strncmp(end, "kph", 3) == 0)
        return float(v * 0.2777778);
    if (std::strncmp(end, "ft", 2) == 0)
        return float(v * 0.3048);
    return float(v);
}
