/*
 * Converts the active sight's values to display units and keeps them in one record that the
 * readers share. A setter writes its mode and its own fields and leaves the others as they were,
 * so check the mode before using a field.
 */
#include "ml/mlreadout.h"

namespace {
MlReadout g_readout;
constexpr double kDegrees = 57.29578, kYards = 1.093613, kKnots = 1.9438462, kFeet = 3.28084;
} // namespace

int mlReadoutSetFull(double a, double b, double range, double speed, double height, double f, double g,
                     double value, bool imperial)
{
    MlReadout& r = g_readout;
    r.mode = ML_READOUT_FULL;
    r.angleA = a * kDegrees;
    r.angleB = b * kDegrees;
    r.range = imperial ? range * kYards : range;
    // Knots with or without imperial: 100 m/s gives 194.4.
    r.speed = speed * kKnots;
    r.height = imperial ? height * kFeet : height;
    r.angleF = f * kDegrees;
    r.angleG = g * kDegrees;
    r.value = value;
    r.imperial = imperial;
    return 1;
}

int mlReadoutSetValue(double x)
{
    g_readout.mode = ML_READOUT_VALUE;
    g_readout.range = x;
    return 0;
}

int mlReadoutClear()
{
    g_readout.mode = ML_READOUT_NONE;
    return 0;
}

void mlReadoutSetBombsightMode() { g_readout.mode = ML_READOUT_BOMBSIGHT; }

const MlReadout& mlReadoutGet() { return g_readout; }

MlReadout& mlReadoutEdit() { return g_readout; }
