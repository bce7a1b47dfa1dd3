// stand-in: the readout panel replaces these; until then the values are kept for it to show.
#include "hud/readout.h"

namespace {
// Holds the latest values of each kind. The call counters let a reader tell a repeated equal value
// from no new call.
ReadoutSightValues g_readoutSight;
}

ReadoutSightValues& readoutSightValues() { return g_readoutSight; }

void bsReadoutSpeed(float altitude, float speed)
{
    g_readoutSight.bombAltitude = altitude;
    g_readoutSight.bombSpeed = speed;
    // Both bombsight setters write the same fields, so this flag alone tells which ran last. The
    // altitude and speed are stored unconverted.
    g_readoutSight.bombImperial = 1;
    ++g_readoutSight.bombCalls;
}

void bsReadoutSpeedMetric(float altitude, float speed)
{
    g_readoutSight.bombAltitude = altitude;
    g_readoutSight.bombSpeed = speed;
    g_readoutSight.bombImperial = 0;
    ++g_readoutSight.bombCalls;
}

void readoutSetRange(float metres)
{
    g_readoutSight.setRange = metres;
    ++g_readoutSight.setRangeCalls;
}

void readoutSetTorpedo(float bearing, float angleOnBow, float range, float targetSpeed, float depth, float gyro,
                       float lead, float runTime, int metric)
{
    // The array follows the parameter order, so slot 0 is the bearing, slot 2 the range and slot 7
    // the run time.
    const float v[8] = {bearing, angleOnBow, range, targetSpeed, depth, gyro, lead, runTime};
    for (int i = 0; i < 8; ++i)
        g_readoutSight.torpedo[i] = v[i];
    g_readoutSight.torpedoMetric = metric;
    ++g_readoutSight.torpedoCalls;
}
