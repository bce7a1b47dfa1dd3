#pragma once
// The key mapper: editable copies of every group's and vehicle type's default and user key
// maps, the binding in force for a function, edits stored in the user maps and written back
// as control sets, and the editable calibration set saved as "cfml/global.calib".
// A vehicle is addressed by (group, ordinal): the group's ordinal-th member type; a negative
// ordinal addresses the group's own maps. Main thread only.
#include <cstdint>

#include "input/imap.h"

// Reads every group's and member vehicle's default and user maps and "cfml/global.calib";
// the changed flags start cleared. 0.
int vy7KeymapInit(int unused);
// Frees the editable maps; writes the calibration set to "cfml/global.calib" and frees it.
void vy7KeymapKill();

// The binding (function, id, type) in the vehicle's user then default map (ordinal >= 0 with a
// member), the group's user map, then the group's default map. level (may be null): 2 vehicle,
// 1 group user, 0 group default. 0 found, IMAP_ERR_NOT_FOUND, -1 for a group outside 0..8.
int imapGetKeymapEntry(int group, int ordinal, int32_t function, int32_t id, int32_t type, keymapEntry* out,
                       int* level);
// Stores entry (its type, with this function and id) in the user map unless the same binding
// is in force already; -1 when the group or vehicle does not exist.
int imapSetKeymapEntry(int group, int ordinal, int32_t function, int32_t id, const keymapEntry& entry);
// An empty binding of that type in the user map, hiding the default.
void imapClearKeymap(int group, int ordinal, int32_t function, int32_t id, int32_t type);
// Removes the user binding, so the default is in force again.
void imapResetKeymap(int group, int ordinal, int32_t function, int32_t id, int32_t type);
void imapRemoveAll(int group, int ordinal);
// Reads the user map again (a missing file leaves it as it is) and clears the changed flag. -1.
int imapRestoreKeymap(int group, int ordinal);
// The changed / has-user flags; -1 when the ordinal names no member.
int imapIsDirty(int group, int ordinal);
int imapHasUserKeymap(int group, int ordinal);
// Writes the changed user maps: the last write's result, -1 when nothing was written.
int imapSaveKeymaps();

// The display texts of a binding's controls joined by ", ", in a module buffer valid until
// the next call; empty when unbound.
const char* vy7imapGetFuncKeyname(int group, int vehicleType, int32_t function, int32_t id, int32_t type);

// The editable calibration set's scales (defaults 1.5 and 0.9 when none is held).
float imapGetMouseSensitivity();
float imapGetAimSensitivity();
void imapSetMouseSensitivity(float scale);
void imapSetAimSensitivity(float scale);
void imapSetControlCalibration(uint32_t code, float low, float high, float bendX, float bendY);
void imapGetControlCalibration(uint32_t code, float* low, float* high, float* bendX, float* bendY);

// The binding type and id the key mapper uses to bind slot 0 (axis input) or 1, 2 (keys).
int32_t imapBindingType(int32_t function, int slot);
int32_t imapBindingIndex(int32_t function, int slot);
