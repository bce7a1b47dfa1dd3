#pragma once
// The own vehicle's axis and button controls: flight and drive axes, trims, brakes, clutches,
// the WEP and engine start keys and the autopilot buttons, bound to their function codes.
// Main thread only.
#include <cstdint>

struct Vehicle;

enum { VEH_CONTROL_TOGGLE = 0, VEH_CONTROL_AXIS = 1, VEH_CONTROL_BUTTON = 2, VEH_CONTROL_VIEW = 3 };

// One row of the vehicle control table: the control's name and function code, its handler, its
// kind, the class of the value forced while the player can't act, and a bit per crew position
// on which it works.
struct VehControlRow {
    char name[32];
    int32_t code;
    void (*handler)(int value, int code, const int* extra);
    int32_t kind;
    int32_t forcedClass;
    uint32_t positions;
};
// The rows; the table ends at a row of code 0.
const VehControlRow* vehControlTable();
// The row's handler for a code, straight from code (the key maps go through the vehicle control
// table, fx/visdam_control.h, which filters by the vehicle's control file): a toggle only on a
// press, with value 0; each call posts the input tutorial event.
void vehControlDispatch(int value, int code, const int* extra);
// One control's handler: (value, function code, extras of the input). Axis values run from
// -1000 to 1000.
void vehControlAxis(int value, int code, const int* extra);
// The toggle controls: "gearhandle" (1), "divebrakes" (9), "taillock" (12), "stukasiren" (3584).
void vehControlToggle(int value, int code, const int* extra);
// The game clock (ms) of the last mouse movement on a turret axis.
uint32_t vehTurretLastMouseTime();
// A one-shot sound at the vehicle's model object, non-positional; with a holder the holder is
// set to the slot and back to -1 when it ends. The slot, or 0 when it could not start.
int vehPlayVehicleSound(Vehicle* vehicle, const char* name, int32_t* holder);
