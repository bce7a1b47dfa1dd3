#pragma once
// The own vehicle's axis and button controls: flight and drive axes, trims, brakes, clutches,
// the WEP and engine start keys and the autopilot buttons, bound to their function codes.
// Main thread only.
#include <cstdint>

struct Vehicle;

// Binds every handler below to its code in the key maps.
void vehBindControls();
// One control's handler: (value, function code, extras of the input). Axis values run from
// -1000 to 1000.
void vehControlAxis(int value, int code, const int* extra);
// The toggle controls: "gearhandle" (1), "divebrakes" (9), "taillock" (12), "stukasiren" (3584).
void vehControlToggle(int value, int code, const int* extra);
// A one-shot sound at the vehicle's model object, non-positional; with a holder the holder is
// set to the slot and back to -1 when it ends. The slot, or 0 when it could not start.
int vehPlayVehicleSound(Vehicle* vehicle, const char* name, int32_t* holder);
