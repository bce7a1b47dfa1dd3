#pragma once
// The vehicle control table: every control a crew position may use, with its mapped function
// code and handler. Each vehicle type's control file says which positions may use which controls;
// one generic handler, bound to every code of the table, lets input through only for the player's
// crew position and filters it by the control lock. The table is process-wide; main thread only.
#include <cstdint>

struct VehicleType;

enum {
    VISDAM_CONTROL_BUTTON = 0, // acts on a press, its handler gets 0
    VISDAM_CONTROL_AXIS = 1,
    VISDAM_CONTROL_VALUE = 2,
    VISDAM_CONTROL_UNBOUND = 3, // named for control files, never bound through the table
};
// Crew positions a control file can name: "position" 1 to 17.
constexpr int VISDAM_CONTROL_POSITIONS = 17;

// One control. mode says what the control does while the controls are locked: 1 ignores presses
// (and, for an axis, all input), 2 and 5 force an axis to 0, 3 to 1000, 4 to -1000; 5 also scales
// by the control scale. enables[k] is 1 when crew position k (0 to 16) may use the control.
struct VehicleControlDef {
    char name[32];
    uint32_t code;
    void (*handler)(int value, int code, const int* data); // null: none
    uint32_t kind;
    uint32_t mode;
    int32_t enables[VISDAM_CONTROL_POSITIONS];
};
static_assert(sizeof(VehicleControlDef) == 128);

// The rows, ended by a row of code 0 (192 controls).
const VehicleControlDef* visdamControlTable();
// Clears every enable and reads the type's control file ("vehicles\<folder>\<control file>").
// 0 when read; 1 for a null type, a refused path, a file that can't be opened or one without a
// "position" line (then every control stays disabled).
int visdamLoadControlFile(const VehicleType* type);
// Binds the generic handler to every bound row's code, and the view, crew-position, HUD, chat and
// clone keys to theirs.
void visdamBindControls();
// Vehicle start-up: visdamBindControls; returns 0.
int visdamInitControls();
void visdamClearControlEnables();
// The table's code of a control name, or -1 for no name or a name the table doesn't hold (exact,
// case-sensitive).
int visdamFindControlCode(const char* name);
// The player bails out: the enabled stick axes ("aileron", "elevator") are centred through their
// handlers, then every enable is cleared.
void visdamReleaseControls();
// Once a frame: the enables follow the own vehicle. A new own vehicle (record, simulation data or
// type) has its type's control file read and, without a simplified controller, the table bound
// again; a bail-out releases the controls once; with no own vehicle (or an ended one) every
// enable is cleared. The generic handler follows too (without binding) before it filters.
void visdamFollowOwnVehicle();
// The generic handler bound to the table's codes; returns 0.
int visdamControlHandler(int value, int code, const int* data);
