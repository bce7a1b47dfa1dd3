#pragma once
// The readout values the sights publish each frame (the readout panel shows them). Main thread.

// The bombsight's altitude (m) and speed (m/s), in feet and mph or in metres and km/h.
void bsReadoutSpeed(float altitude, float speed);
void bsReadoutSpeedMetric(float altitude, float speed);
// The gun's set range (m) published by a gunsight.
void readoutSetRange(float metres);
// The torpedo director: bearing, angle on the bow (radians), range (m), target speed (m/s), run
// depth (m), gyro angle, lead (radians), run time (s, -1 none), metric flag.
void readoutSetTorpedo(float bearing, float angleOnBow, float range, float targetSpeed, float depth, float gyro,
                       float lead, float runTime, int metric);

// What was last published (the readout panel and tests read it).
struct ReadoutSightValues {
    float bombAltitude, bombSpeed;
    int bombImperial, bombCalls;
    float setRange;
    int setRangeCalls;
    float torpedo[8];
    int torpedoMetric, torpedoCalls;
};
ReadoutSightValues& readoutSightValues();
