#pragma once
// Questions about the own vehicle's engines and the engine start logic the engine run asks each
// tick. Main thread only.
#include <cstdint>

struct OBJECT;
struct VehicleComponent;
struct VehicleModelData;

// The first engine component (kind engine) of that engine number, any for -1; null when none.
VehicleComponent* mlFindEngine(VehicleModelData* data, int number);
// 1 when that engine runs at its idle speed or faster (the speed of its linked propeller).
int mlEngineRunning(VehicleModelData* data, int number);
// The engine start key (the "engstart" command): 1 while pressed, cleared at the end of a tick.
void mlSetEngineStartKey(VehicleModelData* data, int on);
// The start logic for engine `number`: *out is 1 while its starter should crank it (start latched,
// not yet at idle) or, unlatched, while a running engine's stop was asked for; 0 otherwise. A
// start key pressed with no fuelled engine left to start asks for a stop. 0, or 1 without a record.
int mlEngineStartState(VehicleModelData* data, int* out, int number);

// The player's control inputs: roll, pitch and rudder limited to -1 .. 1; the throttle at least
// 0 (the throttle channel stops at 1). The flight controls read them.
void mlSetControlInputX(double value);
void mlSetControlInputY(double value);
void mlSetControlInputZ(double value);
void mlSetThrottleInput(double value);
// The throttle set for the player (the automatic take-off, an air start): the throttle keys'
// steps then go on from it, not from where the keys last left the lever.
void mlSetThrottleLever(double value);
void mlResetControlInputs();
double mlControlInput(int axis); // 0 x, 1 y, 2 z
double mlThrottleInput();

// The rangefinder's result, reported once the game clock passes time: the range to the nearest
// 50 m. The heading and bearing (degrees, 0 to 360) of the record's vehicle and current turret.
void mlSetRangeReport(double range, uint32_t time);
void mlComputeRangeBearing(VehicleModelData* data);
float mlReportRange();
double mlReportHeading();
double mlReportBearing();

// Once per frame: an aircraft's flight controls, another vehicle's throttle; the gauges of the
// model object (the record's vehicle's model without one) and a due range report. The game clock
// is gmlpFrameTime.
void mlUpdateOwnVehicleFrame(VehicleModelData* data, OBJECT* object = nullptr);
// 1 when the record's first engine (kind engine, in table order) has a WEP cycle, else 0.
int mlFirstEngineWepActive(VehicleModelData* data);
// 1 when the own engine list's running count has reached its engine count.
int mlAllEnginesRunning(VehicleModelData* data);
