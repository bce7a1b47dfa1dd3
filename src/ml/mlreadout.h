#pragma once
// The sight readout registers: the values the active gunsight or bombsight hands to the HUD
// readout each frame. Main thread only.
enum : int {
    ML_READOUT_NONE = 0,
    ML_READOUT_VALUE = 1,
    ML_READOUT_BOMBSIGHT = 2,        // feet and mph
    ML_READOUT_BOMBSIGHT_METRIC = 3, // metres and km/h
    ML_READOUT_FULL = 4,
};

struct MlReadout {
    int mode = ML_READOUT_NONE;
    // Full set: two angles (degrees), range (m or yd), speed (knots), height (m or ft), two more
    // angles (degrees), a value. One value: in `range`.
    double angleA = 0, angleB = 0, range = 0, speed = 0, height = 0, angleF = 0, angleG = 0, value = 0;
    bool imperial = false;
    // The bombsight: altitude (ft or m) and its four texts (at most 62 characters).
    double altitude = 0;
    wchar_t tasText[63] = {}, iasText[63] = {}, sightText[63] = {}, bayText[63] = {};
};
// The bombsight's texts are written in place.
MlReadout& mlReadoutEdit();

// Angles in radians, range and height in metres, speed in m/s; imperial gives yards and feet. 1.
int mlReadoutSetFull(double angleA, double angleB, double range, double speed, double height, double angleF,
                     double angleG, double value, bool imperial);
// 0.
int mlReadoutSetValue(double x);
// Every frame before the sights set their values. 0.
int mlReadoutClear();
const MlReadout& mlReadoutGet();
// The bombsight's own mode (its texts are the bombsight readout's).
void mlReadoutSetBombsightMode();
