#pragma once
// Third-person soldier tuning read at the trooper start-up: the timing file
// ("vehicles\ground\groundman\tpsData.txt"), the ten surface sound files
// ("vehicles/ground/groundman/surfaces/surface_NN.txt") and the bones' hit locations. The
// trooper animation reads the sounds and distances through tslTPSGetData(). Main thread only.
#include <cstdint>

struct fpTPSTimings {
    float toProneInTime, toProneOutTime, toProneWeight;
    float toStandInTime, toStandOutTime, toStandWeight;
    float emoteCombatMaxDistance, emoteFullBodyMaxDistance;
    const char* waterSound;  // interned; null when not set
    const char* landingSound, *paraLandingSound;  // a fall's landing, under the parachute; interned
    float waterSoundHalfDistance, waterSoundMaxDistance;
    float fireSnapUpTime, fireSnapDownTime, fireHoldTime;
    const char* deathSounds[10];
    float deathSoundFMin, deathSoundFMax;
};

// First-person names of a surface: crawl, creep, creep aiming, trot, trot aiming, sprint.
enum { FP_SURFACE_CRAWL, FP_SURFACE_CREEP, FP_SURFACE_CREEP_AIM, FP_SURFACE_TROT, FP_SURFACE_TROT_AIM,
       FP_SURFACE_SPRINT, FP_SURFACE_SOUNDS };

struct fpSurfaceFirstPerson {
    const char* sounds[FP_SURFACE_SOUNDS];  // interned; null when not set
};

// Hit location of each skeleton bone: 0 head, 1 body, 2 arms, 3 legs, 4 set by the timing file
// only, -1 none.
constexpr int kTslHitLocationTable = 60;

fpTPSTimings& fpTPSGetTimings();
const fpSurfaceFirstPerson& fpGetSurfaceFirstPerson(int surface);  // surface 0 to 9, else 0
// Reads the timing file into the record (and the water and death-sound values the trooper
// animation reads); a missing file leaves the record at 0.
void fpLoadPostureTimings();
// Clears and reads the ten surface files; a missing one leaves that surface without sounds.
void fpLoadSurfaceSounds();
// "bone location": stored for bones 0 to 38 and locations 0 to 4, else logged as bad data.
void fpTPSDataReadHitLocation(const char* text);
// Classifies the bones of "TPS\Inf_BaseSkeleton" by their names; nothing when it does not load.
void tslClassifyHitBones();
// The class of a bone name ("Head" or "Neck" 0, ... -1 for none).
int tslHitClassOfBoneName(const char* name);
