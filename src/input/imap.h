#pragma once
// Key maps: bindings of input action codes to mapped functions, merged from ten source slots,
// evaluated once a frame into function values from -1000 to 1000 that reach the handlers game
// code bound. Main thread only.
#include <cstdint>

#include "input/dimain.h"
#include "input/imapfn.h"

// A handler gets the value, the function code and three extras: the source kind (0 keypress,
// the input's axis kind for axes, 1 keydelta and keyabsolute), the relative input of a relative
// axis, and the binding's emulate-joystick bit.
using ImapHandler = void (*)(int value, int code, const int extra[3]);

enum : int32_t { KEYMAP_KEYPRESS = 1, KEYMAP_AXIS = 2, KEYMAP_KEYDELTA = 3, KEYMAP_KEYABSOLUTE = 4 };
enum : int32_t { IMAP_DELTA_PER_PRESS = 1, IMAP_DELTA_PER_SECOND = 2 };
enum : int { IMAP_SOURCE_SLOTS = 10, IMAP_ERR_MEMORY = -5, IMAP_ERR_NOT_FOUND = -6, IMAP_ERR_SLOT = -10 };
enum : uint32_t {
    IMAP_KEYS_ENABLED = 1,
    IMAP_AXES_ENABLED = 2,
    IMAP_RECOMPILE = 4,
    IMAP_REBIND = 8,
};

// One binding. For KEYMAP_AXIS keys[0] is the axis input and keys[1] the axis flags: bits 0-1
// the range as a two-bit signed number (-1 lower half, 0 whole, +1 upper half), bit 2 invert,
// bit 3 emulate joystick.
struct keymapEntry {
    int32_t functionCode;
    int32_t id; // editable from 0 up; fixed bindings from 0x80000000 up
    // The payload: two bindings are equal when these 36 bytes are.
    int32_t numKeys;
    int32_t keymapType;
    uint32_t keys[4];
    union {
        float percent;     // keyabsolute: target 0 to 1
        int32_t deltaType; // keydelta: IMAP_DELTA_*
    };
    union {
        int32_t onrelease; // keyabsolute: bit 0, go to releasePercent on release
        float rate;        // keydelta: signed fraction of the full range
    };
    float releasePercent;
};
static_assert(sizeof(keymapEntry) == 44);

struct keymap; // ordered by function code, type, id
keymap* keymapCreate();
void keymapFree(keymap* map);
// Replaces any binding with the same function code, id and type; 0 or IMAP_ERR_MEMORY.
int keymapInsert(keymap* map, const keymapEntry& entry);
// Inserts with the first id from entry.id up that the function and type do not use yet.
int keymapInsertNextId(keymap* map, keymapEntry entry);
int keymapFind(const keymap* map, int32_t code, int32_t id, int32_t type, keymapEntry* out);
void keymapRemove(keymap* map, int32_t code, int32_t id, int32_t type);
void keymapClear(keymap* map);
void keymapCopy(keymap* dst, const keymap* src);
int keymapCount(const keymap* map);
const keymapEntry* keymapAt(const keymap* map, int index);

// Start-up and shutdown of the module: handler records of every function, permanent handlers.
void imapInit();
void imapKill();

// Copies map into source slot 0 to 9 (null empties it); IMAP_ERR_SLOT for other slots.
int imapSetSourceSlot(const keymap* map, int slot);
// The frame's events in arrival order; the array is left as it came.
void imapProcessIAC(const IACEvent* queue, int count);
void imapEvaluateFunctions();
void imapSetFunctionHandler(int32_t code, ImapHandler handler);
void imapSetPermanentFunctionHandler(int32_t code, ImapHandler handler);
void imapClearFunctionHandlers();
// The handler bound to a mapped function, or null for none or a code the key map doesn't know.
ImapHandler imapGetFunctionHandler(int32_t code);
// Returns the new flags word.
uint32_t imapEnableInput(int flag);
// The pointer's hand-over between the interface and the game. To the game: the mouse buttons of
// the last poll, read by the interface, and any button it still holds reach no function until
// that button is released. To the interface: mouse buttons held in the game are let go.
void imapPointerToGame();
void imapPointerToInterface();
void imapEnableInputGroup2(int flag);
bool imapSetFunctionValue(int32_t code, float x);
void imapCenterAxis(uint32_t iac);
// A response curve (type 2, four values: low, bend x, bend y, high) for an input.
void imapAddCalibrationCurve(uint32_t iac, int type, int count, const float* values);
void imapClearCalibrationCurves();
// The curve's output for input magnitude 0 to 1000, or -1 without a curve.
int imapCalibrationValue(uint32_t iac, int magnitude);
// The clock the key deltas read (milliseconds); null restores the system's.
void imapSetClock(uint32_t (*clock)());
uint32_t imapFlags();

// Direct keys of the frame: F9 outside the world takes a screenshot.
int imapSetTimeOfDay();
// Fills the source slots for the player's vehicle type (-1: no vehicle); 0, -1 for a vehicle
// type that does not exist.
int imapLoadKeymaps(int vehicleType);

// Bound to "app.aimScalar": the aim sensitivity of the key maps.
extern float imapAimScalar;
// The game's mouse scale: the applied calibration's mouse x scale (view and turret code read it).
extern float imapMouseScale;
// The mouse control's centre: the stick input a mouse at rest gives (aileron, elevator).
extern float imapMouseCentreX, imapMouseCentreY;
