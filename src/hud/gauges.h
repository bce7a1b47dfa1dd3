#pragma once
// Cockpit model variables: one table of 182 rows (the DOF kind ids of the model's moving parts),
// filled by the setters the flight model, engines, weapons and gear call and by the per-frame
// gauge update, read back by the readouts and moved onto the model's DOF nodes. Indexes outside a
// setter's range (engine 0..7, position 0..15, wheel 0..31) are ignored. Main thread only.
#include <cstdint>

struct VehicleModelData;
struct OBJECT;

constexpr int COCKPIT_VARIABLE_COUNT = 182;

// One row: name (the DOF kind name), element count, id, storage (null: a node marker only) and
// whether the DOF positioning wraps the value.
struct CockpitVariable {
    const char* name;
    int count;
    int id;
    float* storage;
    int cyclic;
};
// The row of an id, null outside 0..181.
const CockpitVariable* cockpitVariableRow(int id);
// The id of a row name, -1 when none.
int cockpitVariableId(const char* name);

// 0 with *out the value (0 for a row without storage or an element outside the row's count);
// 1 with *out 0 for an id outside 0..181.
int cockpitGetVariable(float* out, int id, int element);
// Positions every DOF node of the node, its following siblings and all children whose variable
// id is 1..181 and whose element index is below the row's count.
void cockpitApplyModelVariables(OBJECT* node);
// Per frame from the own-vehicle update: controls, instruments, lights, levers, clock, height
// above ground, propellers and wheels, then the model's DOF nodes. Null data is ignored.
void cockpitUpdateGauges(VehicleModelData* data, OBJECT* object);
// Propeller and wheel turn fractions, propeller transparency, track offsets. The nodes of the
// propeller discs ("propa<n>", "propa<n>_vd") without a DOF draw through cockpitDrawPropeller.
void cockpitUpdatePropellers(VehicleModelData* data, OBJECT* root);
// The propeller nodes' draw callback: the node's own material and world matrix, then its geometry.
// True (drawn) for a node.
bool cockpitDrawPropeller(OBJECT* node);
// Clears every value and the timing state (start-up and tests).
void cockpitResetVariables();

// Engine index 0 .. 7: revolutions, manifold ratio in atmospheres, starter, temperature. 1 for an
// index outside 0 .. 7 (ignored), else 0.
int gaugeSetEngine(int engine, double rpm, double manifoldAtm, int ignition, double temperature);
void gaugeSetPropeller(int engine, double bladeAngle, double targetRpm, double shaftRpm, int pitchInput);
// Engine systems by engine index; the fuel setter also marks the engine as reported this frame.
void gaugeSetFuel(int tank, double fraction);
void gaugeSetOil(int tank, double fraction);
void gaugeSetCoolant(int tank, double fraction);
void gaugeSetOilLevel(int engine, double level);
void gaugeSetLeftSlat(double position);
void gaugeSetRightSlat(double position);
void gaugeSetGear(int gear);
void gaugeSetClutch(double input);
void gaugeSetGearLever(double x, double y, double display);
// Indicated speed in m/s onto the three air-speed dials.
void gaugeSetSpeed(double metresPerSecond);
// Wheels 0 .. 31: strut, castor, turn speed (turns per second; NaN counts as 0).
void gaugeSetWheelStrut(int wheel, double value);
void gaugeSetWheelCastor(int wheel, double value);
void gaugeSetWheelSpeed(int wheel, double turnsPerSecond);
// Track texture offsets 0 .. 3 (two pairs): speed per second, and the offset the track draws with.
void gaugeSetTrackSpeed(int track, double speed);
float gaugeGetTrackOffset(int track);
// Rounds in the magazine of slot 0 .. 15.
void gaugeSetAmmoCounter(int count, int slot);
void gaugeSetBombsight(double speed, double altitude);
// Position and weapon 1 .. 16: the converge rows of that position.
void gaugeSetConvergence(int position, int weapon, double traverse, double elevation);
// Integer switches and turret settings copied each frame (whatever feeds them sets them here).
void gaugeSetSwitch(const char* name, int element, double value);
// Whether the propeller of the engine (0 .. 7) is destroyed (drawn opaque, damage part off).
void gaugeSetPropellerDestroyed(int engine, int destroyed);
