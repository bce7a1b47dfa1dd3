#pragma once
// The death camera of the own trooper: the orbit camera's target and centre hooks while the own
// trooper is dead. The eye keeps to a free spot a few metres from the ragdoll; a fall from high
// up is watched from afar until the body is near the ground; in an offline scenario the life
// ends one second after the body lies still. Points returned are render-frame positions with all
// three components negated (the camera's convention). Main thread only.
#include <cstdint>

struct Vehicle;

struct DeathCameraState {
    double lookAt[3] = {0, 0, 0};  // T, world frame
    double eye[3] = {0, 0, 0};     // E, world frame
    double lastBody[3] = {0, 0, 0}; // the own ragdoll's main body; 0: none
    float lastTarget[3] = {0, 0, 0};
    int32_t nextEyeTime = 0;
    int32_t fallHeight = 0;
    int32_t groundLevel = 0;
    bool setUp = false;
    int32_t stillUntil = 0;
};

// The services of the first-person system, the player view, the interface and the scenarios
// that the camera uses; the defaults use what the game has and record the rest.
struct DeathCameraServices {
    bool (*ownDead)();
    Vehicle* (*ownVehicle)();
    double (*heightAboveGround)(); // metres, first-person state
    double (*eyeHeight)();         // of the current posture
    void (*orbit)(float heading, float pitch, float distance);
    void (*sweep)(float degrees, float seconds);
    void (*installCentreHook)();
    bool (*despawnOpen)();
    bool (*scenarioActive)();
    void (*endLife)(); // the scenario's respawn flag and the end of the own vehicle
};
DeathCameraServices& fpTPSDeathCameraServices();
DeathCameraState& fpTPSDeathCameraState();

bool fpTPSDeathCameraUpdate(float* eye, float* lookAt);
bool fpTPSDeathCameraCentre(float* centre, float* orientation);
void fpTPSDeathCameraReset();
void fpTPSDeathCameraPlaceEye(double eye[3], const double lookAt[3], double maxDistance);
// Drops the eye query with the world whose object space it tests.
void fpTPSDeathCameraShutdown();
