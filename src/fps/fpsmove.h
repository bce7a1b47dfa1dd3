#pragma once
// The own soldier's movement step, velocity, frame step and first-person view, with the own
// vehicle access the body code shares. Main thread only.
#include <cstdint>

struct VehicleModelData;

// The own vehicle's modelling record when the player's vehicle is a soldier, else null.
VehicleModelData* fpFPSOwnModel();
// Heading in radians (the record keeps its negative) and the body's orientation for it: body
// axes x sideways, y forward, z up as rows of a row-vector matrix.
double fpFPSOwnHeading(const VehicleModelData* d);
void fpFPSSetOwnHeading(VehicleModelData* d, double heading);
void fpFPSOwnOrientation(double heading, float m[16]);
// std::sin and std::cos of an angle, the last two angles' values kept: a tick turns by the same
// heading in several steps.
void fpFPSSinCos(double angle, double* s, double* c);
// The soldier's stamina, 0 to 1 (1 - fatigue of his crew position).
float fpFPSStamina();

// The extra velocity of the collision pass (cleared by it) and the launch velocity of a ride.
void fpFPSClearPush();
void fpFPSSetPush(double forward, double sideways);
void fpFPSSetLaunchVelocity(const double velocity[3]);
const double* fpFPSGetLaunchVelocity();

// One movement tick (dt seconds): turning, pitch limits, water, sprint, target speeds and
// acceleration. True.
bool fpFPSStepMovement(VehicleModelData* d, double dt);
// The velocity in body axes: sideways, forward, vertical (m/s).
void fpFPSGetVelocity(double out[3]);
// Once a frame. 1.
int fpFPSFrame();
// A nearby blast shakes the view: the amplitude fades to 0 over the duration.
void fpFPSStartBlastShake(float amplitude, int durationMs);
float fpFPSBlastShake();
// Former name of fpFPSFrame.
inline void fpsPerFrame() { fpFPSFrame(); }
// Computes the eye matrix into the state; copies it out when asked.
void fpFPSUpdateView(float* out);
// The eye's pitch (degrees, up positive) as the view is turned by it: the look terms less the
// recoil, within the view's limits. The view model and the shots take it, so they stay with the eye.
double fpFPSEyePitch();
// After the ground step: the swimming bit by deep water, and a prone swimmer made to stand.
void fpFPSUpdateSwimState(VehicleModelData* d, bool inDeepWater);
// Fatigue gained per second; false without an output or with dt not above 0.
bool fpFPSGetFatigueRate(double dt, double* rate);
// The parachute fall speed downward (m/s); 0 when not falling.
double fpFPSGetDescentSpeed();
void fpFPSUpdateRideShake();
// Adds to look accumulator kind 0 (vertical) or 2 (horizontal) of set 0 or 1.
void fpFPSAddLook(int kind, double amount, int set);
double fpFPSTakeLook(int kind, int set);
// The accumulator itself, unfiltered (the look smoothing keeps its values there).
double fpFPSGetLook(int kind, int set);
void fpFPSSetLook(int kind, int set, double value);
void fpFPSRotateByHeading(double v[3]);
// The eye height of the adjustment table for (pose, move); 1.7 less when offsetFromBase.
float fpFPSGetPoseAdjustment(int pose, int move, bool offsetFromBase);
// The forward target speed chosen by the last movement step.
float fpFPSTargetForwardSpeed();
// A new fall renews the parachute drift at once.
void fpFPSResetParachuteStagger();
// A press of a control fed in by the body code itself (crouch, prone).
void fpFPSFeedPress(int code);
