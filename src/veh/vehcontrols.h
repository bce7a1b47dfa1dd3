#pragma once
// The own vehicle's axis and button controls: flight and drive axes, trims, brakes, clutches,
// the WEP and engine start keys and the autopilot buttons, bound to their function codes.
// Main thread only.

// Binds every handler below to its code in the key maps.
void vehBindControls();
// One control's handler: (value, function code, extras of the input). Axis values run from
// -1000 to 1000.
void vehControlAxis(int value, int code, const int* extra);
