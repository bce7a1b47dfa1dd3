#pragma once
// A motion state integrated over time steps, and moving a value or an angle toward a target at
// a limited rate. Pure functions of their arguments; any thread.
#include "ml/mlmodel.h"

#include <cstdint>

enum : uint32_t {
    FM_MOTION_INIT = 1u << 0,
    FM_MOTION_LINEAR_VELOCITY = 1u << 1,  // the linear input is a velocity, else an acceleration
    FM_MOTION_ANGULAR_VELOCITY = 1u << 2, // the angular input is an angular velocity
    FM_MOTION_SPEED = 1u << 3,            // keep the speed and its square
    FM_MOTION_SPEED_SQUARED = 1u << 4,    // keep the square only
};

struct MotionState {
    uint32_t flags;
    double acceleration[3];
    double velocity[3];
    double position[3];
    double angularAcceleration[3];
    double angularVelocity[3];
    double angles[3]; // radians
    double speed;
    double speedSquared;
    double matrix[16]; // of the attitude
};

void fmMotionInit(MotionState* state, uint32_t flags);
void fmMotionSetAttitude(MotionState* state, const double angles[3]);
void fmMotionSetPosition(MotionState* state, const double position[3]);
void fmMotionSetFlags(MotionState* state, uint32_t flags);
// The linear step, then the angular step; a null input keeps what the state holds.
void fmMotionStep(MotionState* state, const double linear[3], const double angular[3], double dt);
// The value moved toward the target by at most rate x dt.
double fmApproachValue(double value, double target, double rate, double dt);
// The same for angles: the difference is taken in -pi..pi and the result wrapped into it.
double fmApproachAngle(double angle, double target, double rate, double dt);
void fmMotionAverageAdd(MotionAverages* averages, const MotionState* state);
void fmMotionAverageReset(MotionAverages* averages);
