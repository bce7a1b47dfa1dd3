#pragma once
// Automatic guns: the anti-aircraft and anti-vehicle guns of terrain buildings, which the client
// aims and fires itself at enemy vehicles near them. Types come from "vehicles\autogun.txt"; a
// gun is made when the terrain places a building that carries one and removed with it. Every
// frame the 32 guns nearest the eye pick a target, aim with lead and an error that shrinks while
// they track it, turn at their rates and fire bursts through the weapon code. Main thread only;
// the collision worker reads the list, so the list and the guns' models change only while it is
// idle.
#include "veh/vehmount.h"
#include "weap/weap.h"

#include <cstdint>

struct OBJECT;
struct Vehicle;

constexpr int AUTOGUN_TYPES = 32;
constexpr int AUTOGUN_COUNTRIES = 8; // slot = the gun's country; slot 0 is never filled
constexpr int AUTOGUN_GROUPS = 128;
constexpr int AUTOGUN_GROUP_KEYS = 16;
constexpr int AUTOGUN_ACTIVE = 32;
constexpr int AUTOGUN_CANDIDATES = 16;

// One country's row of a gun type. Angles in radians, rates in radians per second (negative:
// no limit), distances in metres.
struct AutoGunSlot {
    float traverseRate, elevationRate;
    char weaponName[64];
    char modelName[64];
    char beltName[64];
    float range, range2;
    float maxError, minError;
    float convergenceTime; // s from the largest error to the smallest
    float elevationTolerance;
    int32_t alwaysFire;
    float speedError; // crossing speed (m/s) that adds one convergence step of error
    float slewError;  // degrees of gun movement that add one convergence step
    int32_t groups[3]; // target groups of priorities 0, 1, 2
    char fireSound[64];
    char cycleSound[64];
};

struct AutoGunType {
    int32_t number;
    AutoGunSlot slots[AUTOGUN_COUNTRIES];
};

struct AutoGun {
    AutoGun* previous;
    AutoGun* next;
    float distance2; // squared horizontal distance from the eye
    int32_t disabled;
    int32_t active;
    AutoGunType* type;
    int32_t country;
    OBJECT* model;
    OBJECT* firePoint;
    OBJECT* viewPoint;
    OBJECT* collideObject;
    float elevation, traverse;
    double pivot[3]; // world
    float viewOffset[3];
    float baseMatrix[16];
    float traverseMin, traverseMax, baseHeading, elevationMin, elevationMax, traverseLimit;
    int32_t firePermitted;
    float errorAngle;
    float errorOffset[3];
    float leadOffset[3];
    int32_t firstAim;
    uint32_t nextBurst, burstEnd, nextAimOffset; // game ms
    Vehicle* candidates[AUTOGUN_CANDIDATES];     // best first
    float candidateDistance[AUTOGUN_CANDIDATES];
    int32_t candidatePriority[AUTOGUN_CANDIDATES];
    uint8_t candidateSeen[AUTOGUN_CANDIDATES];
    uint32_t nextScan, nextChoice; // game ms
    VehicleWeaponSlot slot;
    Vehicle* target;
    Vehicle* previousTarget;
    uint8_t seen;
    OBJECT* base; // the building's world object
    int32_t loopSlot;
    uint32_t lastUpdate, lastLead; // game ms; 0 before the first
};

// Reads the gun types and target groups: 1, or 0 when "vehicles\autogun.txt" cannot be opened.
int trnReadAutoGunFile();
// The guns run from now on exactly when the client is online now.
void trnSetAutoGunsZoduve();
// Makes the gun of a building the terrain placed: 1, or 0 (logged) when none was made.
int trnAddAutoGun(OBJECT* base);
// Stops the gun's fire, releases its model, unlinks and frees it; *gun becomes null.
void trnRemoveAutoGun(AutoGun** gun);
// 0 for no gun, else 1: the gun pauses while flag is non-zero.
int trnDisableAutoGun(AutoGun* gun, int flag);
// 1; *out = the first gun of the list, nearest the eye first (or null).
int trnGetAutoGuns(AutoGun** out);
// 1: no gun keeps the vehicle as target, previous target or candidate.
int trnAutoGunForgetVehicle(const Vehicle* vehicle);
// The per-frame step. 1.
int trnUpdateAutoGuns();
// The same with the eye at a world position (the frame step passes the camera's).
int trnUpdateAutoGunsFrom(const double eye[3]);
// At terrain shutdown: logs the three-line warning when guns are still listed.
void trnCheckAutoGunsKilled();
void trnReportRemainingAutoGuns();
// The gun's aim point for the target position p (in/out): offset by the aim error and, once a
// new offset is due, by a part of the target. 1, or 0 with no target (p unchanged) or a soldier
// target without its animation model.
int _CalculateActualAimPnt(AutoGun* gun, double p[3]);

// The placement node's text "name\nlimit,top,bottom" (degrees) as the traverse limit and the
// elevation range in radians: 1 when all four were read. Missing or unusable numbers give a
// mount that turns all round from level to straight up; the limit stays within 0 to 180
// degrees and the elevations within -90 to 90, the lower not above the upper.
int trnReadAutoGunLimits(const char* text, float* traverseLimit, float* elevationMax, float* elevationMin);

// What the list holds and what the guns read, for tests and tools.
int trnAutoGunCount();
AutoGunType* trnAutoGunType(int number);
// Keys of target group 0 to 127 (count into *count).
const WEAPON_SPEC* trnAutoGunGroup(int group, int* count);
// Replaces the list by guns of the caller's own (null empties it; nothing is freed).
void trnSetAutoGunListForTest(AutoGun* first);
// Forgets the types, groups and run switch (the list must be empty).
void trnResetAutoGunsForTest();
// Runs the guns whatever the online flag (tests).
void trnSetAutoGunsRunForTest(bool run);
// Switches the lead step (the benchmark's frame without it).
void trnSetAutoGunLeadForBench(bool on);
// One step of a gun's lead simulation against its target (the frame step calls it at most every
// 250 ms): the new lead offset from the aim point.
void trnAutoGunLead(AutoGun* gun, const double aim[3]);
