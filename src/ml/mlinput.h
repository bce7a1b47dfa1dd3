#pragma once
// Questions about the own vehicle's engines and the engine start logic the engine run asks each
// tick. Main thread only.
#include <cstdint>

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
