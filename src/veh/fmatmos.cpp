/*
 * Derives air density, temperature and the related speeds from altitude. Density is interpolated
 * in a table built on first use, and the ratio and equivalent airspeed go through it, sharing a
 * cached sea-level value. Temperature and speed of sound are computed directly, without the table.
 */
#include "veh/fmatmos.h"

#include <cmath>

namespace {

// The clamp at 20000 m gives c = 200, and interpolation then reads entry 201, hence the extra
// entry.
constexpr int kEntries = 202; // 0 .. 20100 m in 100 m steps
double densityTable[kEntries];
bool tableBuilt = false;
double seaLevelDensity = 0;

void buildTable()
{
    for (int i = 0; i < kEntries; ++i) {
        const double a = 100.0 * i;
        double ratio;
        if (a < 11000)
            ratio = std::pow(1.0 - a / 44328.6, 5.255876);
        else if (a < 20000)
            ratio = 0.2233422 * std::exp((11000.0 - a) / 6341.36);
        else
            ratio = 0.05402977;
        densityTable[i] = 1.225 * ratio;
    }
    tableBuilt = true;
}

double seaLevel()
{
    // 0 means not yet asked; the real value is 1.225.
    if (seaLevelDensity == 0)
        fmAirDensity(0, &seaLevelDensity);
    return seaLevelDensity;
}

} // namespace

int fmAirDensity(double altitude, double* density)
{
    if (!tableBuilt)
        buildTable();
    if (std::isnan(altitude))
        altitude = 0;
    altitude = altitude < 0 ? 0 : altitude > 20000 ? 20000 : altitude;
    // For 1250 m, c is 12 and f 0.5, the mean of entries 12 and 13.
    const int c = int(altitude / 100);
    const double f = (altitude - 100.0 * c) / 100.0;
    *density = f * densityTable[c + 1] + (1 - f) * densityTable[c];
    return 0;
}

double fmDensityRatio(double altitude)
{
    const double sea = seaLevel();
    double d;
    fmAirDensity(altitude, &d);
    return d / sea;
}

double fmEquivalentAirspeed(double altitude, double trueAirspeed)
{
    return std::sqrt(std::fabs(fmDensityRatio(altitude))) * trueAirspeed;
}

// Falls about 6.5 K per 1000 m, then holds near 216.65 K.
int fmAirTemperature(double altitude, double* temperature)
{
    *temperature = altitude < 11000 ? 288.15 * (1 - altitude / 44330) : 288.15 * 0.751861;
    return 0;
}

int fmSpeedOfSound(double altitude, double* speed)
{
    double t;
    fmAirTemperature(altitude, &t);
    *speed = std::sqrt(t * 401.88399999999996);
    return 0;
}
