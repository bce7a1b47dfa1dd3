#pragma once
// What the flight and engine model keeps in the own vehicle's record beyond the loop's fields:
// the speed limits the airfoil sections set, the engine-system inputs and the outputs the sound
// and cockpit code read. Zero with the record.
#include "veh/fmautopilot.h"
#include "veh/vehmountstate.h"

#include <cstdint>

constexpr int FM_MAX_ENGINES = 8;

struct FmModelState {
    // Wing stress of the last tick, 0 to 1 (the wing-break check raises it).
    double stressLevel;
    // Opening and closing speed limits, m/s, from the gear, canopy and deploy airfoils.
    double gearOpenSpeed, gearCloseSpeed;
    double canopyOpenSpeed[16], canopyCloseSpeed[16];
    double deployOpenSpeed, deployCloseSpeed;
    // Canopy open per canopy index, 0 to 1 (a canopy airfoil acts only while open).
    double canopyPosition[16];
    // Engine-system inputs.
    double clutch;        // 0 to 1
    int32_t gearStep;     // -1, 0, +1
    int32_t reverseToggle;
    double steerLeft, steerRight; // 0 to 1
    int32_t manualMode;   // aircraft: manual propeller pitch; ground: automatic clutch and gearbox
    int32_t pitchInput;   // -1, 0, +1
    int32_t wepKey;
    int32_t ignition[FM_MAX_ENGINES]; // per engine number - 1: starter cranking or ignition on
    int32_t starter[FM_MAX_ENGINES];  // the starter is engaged
    // The engine start logic: the latched start, a stop asked for (every tick; held while hooked)
    // and the start key (cleared at the end of every tick).
    int32_t startLatch, runRequest, startKey;
    int32_t groundEffectOff;
    int32_t diveBrake;
    double trim; // stabiliser trim sum
    // Outputs.
    float engineFraction, engineLoad;
    // The airfoils' frame state: the largest stall buffet, jammed parts and the wind and rattle
    // loops of flaps and gear out above their damage speed.
    double buffet;
    int32_t flapsJammed, flapWindOn;
    float flapWindVolume;
    int32_t gearJammed, rattleOn;
    float rattleVolume;
    int32_t canopyJammed[16];
    int32_t propellerFailed[FM_MAX_ENGINES + 1]; // per engine number
    // The frame's sound step: the gear and flap motor slots and what it saw the frame before
    // (primed once it has seen a first frame, so a spawn with gear down plays no gear sound).
    int32_t gearMotorSound, flapMotorSound;
    int32_t gearJammedBefore;
    int32_t soundsPrimed;
    double lastGearTarget, lastFlapTarget;
    AutopilotState autopilot;
    // Turret traverse per crew position, fractions of a full turn.
    float turretTraverse[16];
    // The own report's five control channels per control entry of the type, -1 to 1: 1 a
    // turret's traverse (twice its turn fraction, so a half turn either way spans them), 2 its
    // elevation, 3 a one-sided value, 4 and 5 the other values of a surface.
    float controlChannels[5][16];
    // Drive inputs of the controls: steering (-1 to 1) and the anti-tank gun's push (left-right,
    // forward-back).
    double steering;
    double haulInput[2];
    // Moving parts the toggle controls work: the gear rate and jam sound, the siren.
    double gearRate;
    int32_t gearJamSound;
    double flapSelection, flapRate; // the flap position chosen, moved to by "flapexecute"
    int32_t flapJamSound;
    int32_t siren;
    VehicleMountState mount; // mounts, turrets, line colliders, trooper probes
};
