#pragma once
// The aircraft's flight controls, once per frame: stick, rudder and throttle (or the autopilot's
// commands) into the positions of the elevator, rudder, aileron and throttle channels, with the
// pilot's force limit, the surfaces' lag and the lock beyond their compressibility speed.
struct ControlChannel;
struct VehicleModelData;

// The channel's new position, -1 to 1, for command u at speed v (m/s), Mach number mach and
// density ratio k (sea level over altitude); with lag it moves at most the reachable deflection
// over its response time per second (a response time of 0: no lag). Stores the tab deflection.
double mlControlDeflection(ControlChannel* channel, double v, double mach, double k, double u, double dt, int lag);
// One frame of dt seconds; a frame of no time moves nothing.
void mlUpdateFlightControls(VehicleModelData* data, double dt);
