#pragma once
// The aircraft autopilot: its record in the own vehicle's model data, the parameter block of the
// vehicle's autopilot file and the control laws of the five modes (angle, level, speed, wingman,
// automatic take-off). Radians, metres, seconds. Main thread only.
#include "veh/var.h"

#include <cstdint>

struct Vehicle;
struct VehicleModelData;

enum : int32_t {
    AUTOPILOT_OFF = 0,
    AUTOPILOT_ANGLE = 1,
    AUTOPILOT_LEVEL = 2,
    AUTOPILOT_SPEED = 3,
    AUTOPILOT_WINGMAN = 4,
    AUTOPILOT_TAKEOFF = 5,
};

// What a law reads of the wingman's motion.
struct AutopilotWingman {
    double position[3];
    double attitude[3];
    double climbRate;
    double airspeed;
};

struct AutopilotState {
    // Sampled state (signs of the sampling: first and third of the rates negated).
    double acceleration[3], velocity[3], position[3], bodyVelocity[3];
    double bodyAcceleration[3]; // the acceleration in the body axes: [1] is along the nose
    double angularAcceleration[3], rates[3], attitude[3];
    double airspeed, airspeedSquared;
    double rotation[16];
    double engageTime; // game clock, seconds
    int32_t mode, prevMode;
    double bank;      // commanded
    double heldPitch; // the angle mode's pitch, the pitch target of the others
    double speedIntegral, sigma, eas, beta, heldSpeed;
    double trimOffset[3]; // roll, pitch, yaw
    double command[3];    // aileron, elevator, rudder
    double throttle;
    double trim[3]; // aileron, elevator, rudder
    double gLoad, gOffset;
    double limited[3];
    double runwayForward[3], runwaySide[3], startPosition[3], aim[3];
    AutopilotParams params;
    double bestClimb, bestClimb2, rotateSpeed, pitchError, speedError;
    double formation[3], wingmanOffset[3], wingmanAttitude[3], altitudeIntegral;
    int32_t wep, takeoffStarted, airborne;
    // What the take-off asks of the controls this step: press the WEP key, raise the gear,
    // retract the flaps, go over to the speed mode. The caller acts on them and clears them.
    int32_t pressWep, raiseGear, retractFlaps, enterSpeedMode;
    int32_t wepKeyHeld; // the WEP key pressed for the autopilot, let go on the next frame
};

// Defaults, then "<folder>\<file>" through the autopilot table: the failed lines, -1 when it
// can't be opened (the defaults stay). The speeds follow the parameters either way.
int fmAutopilotReadParams(AutopilotState* state, const char* file, const char* folder);
// The defaults alone, as for an aircraft without an autopilot file.
void fmAutopilotDefaults(AutopilotState* state);
void fmAutopilotSample(AutopilotState* state, const VehicleModelData* data);
// The mode to keep, or 0: from 2 s after engaging, roll or pitch beyond 0.25 ends every mode,
// the rudder only the automatic take-off. now in seconds of the game clock.
int fmAutopilotStickCheck(int mode, AutopilotState* state, const double stick[3], double now);
void fmAutopilotAngle(AutopilotState* state, double dt);
void fmAutopilotLevel(AutopilotState* state, double dt);
void fmAutopilotSpeed(AutopilotState* state, double dt);
void fmAutopilotWingman(AutopilotState* state, const AutopilotWingman* wingman, double dt);
// allEnginesRunning: the engine list's running count has reached its count.
void fmAutopilotTakeoff(AutopilotState* state, int allEnginesRunning, double dt);
// 0, -1 without a wingman, -2 beyond 300 m; keeps the formation offset and the attitude.
int fmAutopilotWingmanOffset(AutopilotState* state, const AutopilotWingman* wingman);
void fmAutopilotEndTakeoff(AutopilotState* state);
